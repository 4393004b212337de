#include <gtest/gtest.h>

#include "UtilityORIM.h"

namespace {

struct StrNICmpCase {
  const char* pcA;
  const char* pcB;
  int n;
  int iExpected;
};

TEST(UtilityORIMStrNICmp, ComparesAtMostNCharactersIgnoringCase) {
  const StrNICmpCase cases[] = {
      {"ABC", "abc", 10, 0},  // case ignored, both end together
      {"ab", "abc", 10, -1},  // first ends first
      {"abc", "ab", 10, 1},   // second ends first
      {"abc", "ab", 2, 0},    // only n characters count
      {"abc", "xyz", 0, 0},   // n below 1
      {"abc", "xyz", -3, 0},
      {"abd", "ABC", 10, 1},  // difference of the lowered characters
      {"a", "c", 1, -2},
      {nullptr, "a", 5, -1},  // missing texts
      {"a", nullptr, 5, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CL_UtilityORIM::StrNICmp(c.pcA, c.pcB, c.n), c.iExpected)
        << (c.pcA ? c.pcA : "(null)") << " / " << (c.pcB ? c.pcB : "(null)") << " n=" << c.n;
  }
}

}  // namespace
