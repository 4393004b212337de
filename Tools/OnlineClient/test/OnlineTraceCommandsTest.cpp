// The trace command's own parts: the variables it is given and the CSV
// it writes from the samples read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "OnlineTraceCommands.h"

using namespace talo4client;

TEST(TraceCommand, VariablesAreNamedWithAreaOffsetClassAndSize) {
  struct Case {
    const char* text;
    bool ok;
    size_t n;
  } cases[] = {{"speed@0:4:8:4", true, 1},       {"a@1:0x10:14:4,b@0:0:0:1", true, 2},
               {"speed@0:4:8", false, 0},        {"@0:4:8:4", false, 0},
               {"speed@0:4:8:9", false, 0},      {"speed@0:4:8:0", false, 0},
               {"speed@0:4:8:4:1", false, 0},    {"speed@x:4:8:4", false, 0},
               {"", false, 0}};
  for (const Case& k : cases) {
    std::vector<TraceVar> v;
    EXPECT_EQ(k.ok, ParseTraceVars(k.text, &v)) << k.text;
    if (k.ok) {
      EXPECT_EQ(k.n, v.size()) << k.text;
    }
  }
  std::vector<TraceVar> v;
  ASSERT_TRUE(ParseTraceVars("a@1:0x10:14:4", &v));
  EXPECT_EQ("a", v[0].name);
  EXPECT_EQ(1u, v[0].area);
  EXPECT_EQ(16u, v[0].offset);
  EXPECT_EQ(14u, v[0].typeClass);
}

TEST(TraceCommand, SamplesAreWrittenByTheirType) {
  std::vector<TraceVar> vars;
  ASSERT_TRUE(ParseTraceVars("d@0:0:8:4,i@0:4:7:2,r@0:8:14:4,u@0:12:12:4", &vars));
  float f = 1.5f;
  Bytes real(4);
  memcpy(real.data(), &f, 4);
  std::vector<TraceSample> s = {{0, 10, {0xFB, 0xFF, 0xFF, 0xFF}},
                                {1, 10, {0xFB, 0xFF}},
                                {2, 20, real},
                                {3, 30, {0xFF, 0xFF, 0xFF, 0xFF}}};
  EXPECT_EQ("variable,timestamp,value\nd,10,-5\ni,10,-5\nr,20,1.5\nu,30,4294967295\n", TraceCsv(vars, s));
}
