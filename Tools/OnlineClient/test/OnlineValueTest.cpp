// Values by their type class: what var-read prints for the bytes the
// controller sends, and the bytes var-write sends for a text, or why it
// sends none.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "OnlineValue.h"

using namespace talo4client;

namespace {

template <class T>
Bytes Of(T v) {
  Bytes b(sizeof(T));
  memcpy(b.data(), &v, sizeof(T));
  return b;
}

Bytes Text(const char* s, uint32_t size) {
  Bytes b(size, 0);
  memcpy(b.data(), s, strlen(s));
  return b;
}

}  // namespace

TEST(OnlineValue, ReadValuesPrintByTheirClass) {
  struct Case {
    uint32_t cls, size;
    Bytes value;
    const char* text;
  } cases[] = {
      {0, 1, {1}, "TRUE"},
      {0, 1, {0}, "FALSE"},
      {1, 1, {1}, "TRUE"},
      {2, 1, {0xFF}, "255"},
      {3, 2, {0x34, 0x12}, "4660"},
      {4, 4, {0xFF, 0xFF, 0xFF, 0xFF}, "4294967295"},
      {5, 8, Of<uint64_t>(UINT64_MAX), "18446744073709551615"},
      {6, 1, {0x80}, "-128"},
      {7, 2, {0xFB, 0xFF}, "-5"},
      {8, 4, Of<int32_t>(INT32_MIN), "-2147483648"},
      {9, 8, Of<int64_t>(INT64_MIN), "-9223372036854775808"},
      {10, 1, {0xFF}, "255"},
      {11, 2, {0xFF, 0xFF}, "65535"},
      {12, 4, Of<uint32_t>(3000000000u), "3000000000"},
      {13, 8, Of<uint64_t>(1ULL << 63), "9223372036854775808"},
      {14, 4, Of<float>(1.5f), "1.5"},
      {14, 4, Of<float>(0.1f), "0.1"},
      {14, 4, Of<float>(16777215.0f), "16777215.0"},
      {15, 8, Of<double>(500.0), "500.0"},
      {15, 8, Of<double>(-0.0), "-0.0"},
      {15, 8, Of<double>(0.1), "0.1"},
      {15, 8, Of<double>(1e300), "1e+300"},
      {16, 8, Text("abc", 8), "'abc'"},
      {16, 8, Text("", 8), "''"},
      {16, 6, Text("a'$\x01", 6), "'a$'$$$01'"},
      // No zero within the size: the text ends there.
      {16, 3, {'x', 'y', 'z'}, "'xyz'"},
      // Other classes, and sizes that are not the class's, as bytes.
      {18, 4, {0xE8, 0x03, 0, 0}, "e8 03 00 00"},
      {17, 4, {'a', 0, 'b', 0}, "61 00 62 00"},
      {26, 3, {1, 2, 3}, "01 02 03"},
      {99, 2, {0xAB, 0xCD}, "ab cd"},
      {8, 2, {0xFF, 0xFF}, "ff ff"},
      // Fewer bytes than the variable's size came.
      {8, 4, {1, 2}, "01 02"},
  };
  for (const Case& k : cases)
    EXPECT_EQ(k.text, ValueText(k.cls, k.size, k.value)) << "class " << k.cls << " size " << k.size;
}

TEST(OnlineValue, WrittenTextsGiveTheBytesOfTheirClass) {
  struct Case {
    uint32_t cls, size;
    const char* text;
    Bytes value;
  } cases[] = {
      {0, 1, "TRUE", {1}},
      {0, 1, "false", {0}},
      {0, 1, "1", {1}},
      {1, 1, "FALSE", {0}},
      {2, 1, "0xFF", {0xFF}},
      {3, 2, "4660", {0x34, 0x12}},
      {5, 8, "18446744073709551615", Of<uint64_t>(UINT64_MAX)},
      {6, 1, "-128", {0x80}},
      {6, 1, "+127", {0x7F}},
      {7, 2, "-5", {0xFB, 0xFF}},
      {8, 4, "-2147483648", Of<int32_t>(INT32_MIN)},
      {9, 8, "-9223372036854775808", Of<int64_t>(INT64_MIN)},
      {9, 8, "9223372036854775807", Of<int64_t>(INT64_MAX)},
      {10, 1, "255", {0xFF}},
      {12, 4, "4294967295", Of<uint32_t>(UINT32_MAX)},
      {12, 4, "-0", Of<uint32_t>(0)},
      {14, 4, "1.5", Of<float>(1.5f)},
      {14, 4, "3.4028234e38", Of<float>(FLT_MAX)},
      {14, 4, "-7", Of<float>(-7.0f)},
      {15, 8, "500.0", Of<double>(500.0)},
      {15, 8, "1e300", Of<double>(1e300)},
      {15, 8, "+0.1", Of<double>(0.1)},
      {16, 4, "abc", Text("abc", 4)},
      {16, 4, "", Text("", 4)},
      {18, 4, "1000", {0xE8, 0x03, 0, 0}},
      {18, 4, "-1", {0xFF, 0xFF, 0xFF, 0xFF}},
      {25, 2, "3", {3, 0}},
  };
  for (const Case& k : cases) {
    Bytes b;
    std::string why;
    EXPECT_TRUE(ValueFromText(k.cls, k.size, k.text, &b, &why)) << k.text << ": " << why;
    EXPECT_EQ(k.value, b) << "class " << k.cls << " " << k.text;
  }
}

// A text that the variable's type does not hold is refused with the type
// named; no bytes come out to be written.
TEST(OnlineValue, TextsThatDoNotFitTheTypeAreRefusedWithTheTypeNamed) {
  struct Case {
    uint32_t cls, size;
    const char* text;
    const char* why;
  } cases[] = {
      {0, 1, "2", "2 is no BOOL (TRUE or FALSE)"},
      {0, 1, "yes", "yes is no BOOL (TRUE or FALSE)"},
      {6, 1, "128", "128 does not fit SINT (-128 to 127)"},
      {6, 1, "-129", "-129 does not fit SINT (-128 to 127)"},
      {7, 2, "32768", "32768 does not fit INT (-32768 to 32767)"},
      {8, 4, "2147483648", "2147483648 does not fit DINT (-2147483648 to 2147483647)"},
      {9, 8, "9223372036854775808", "9223372036854775808 does not fit LINT"},
      {10, 1, "256", "256 does not fit USINT (0 to 255)"},
      {11, 2, "-1", "-1 does not fit UINT (0 to 65535)"},
      {13, 8, "18446744073709551616", "18446744073709551616 does not fit ULINT (0 to 18446744073709551615)"},
      {8, 4, "1.5", "1.5 is no DINT (a whole number)"},
      {8, 4, "", " is no DINT (a whole number)"},
      {8, 4, "0x", "0x is no DINT (a whole number)"},
      {8, 4, "12abc", "12abc is no DINT (a whole number)"},
      {14, 4, "1e40", "1e40 does not fit REAL"},
      {14, 4, "-1e40", "-1e40 does not fit REAL"},
      {14, 4, "inf", "inf does not fit REAL"},
      {14, 4, "nan", "nan does not fit REAL"},
      {14, 4, "1,5", "1,5 is no REAL (a decimal)"},
      {14, 4, "0x10", "0x10 is no REAL (a decimal)"},
      {15, 8, "1e400", "1e400 does not fit LREAL"},
      {15, 8, "TRUE", "TRUE is no LREAL (a decimal)"},
      {16, 4, "abcd", "a text of 4 characters does not fit STRING(3)"},
      {18, 4, "4294967296", "4294967296 does not fit TIME"},
      {26, 12, "1", "ARRAY of 12 bytes takes no value from text"},
      {17, 0, "a", "WSTRING of 0 bytes takes no value from text"},
  };
  for (const Case& k : cases) {
    Bytes b = {0xAA};
    std::string why;
    EXPECT_FALSE(ValueFromText(k.cls, k.size, k.text, &b, &why)) << k.text;
    EXPECT_TRUE(b.empty()) << k.text;
    EXPECT_EQ(0u, why.find(k.why)) << k.text << ": " << why;
  }
}

// What var-read prints, var-write takes back to the same bytes: REAL and
// LREAL in their shortest digits lose nothing.
TEST(OnlineValue, PrintedValuesReadBackToTheSameBytes) {
  std::mt19937_64 rnd(17);
  for (int i = 0; i < 2000; i++) {
    const uint64_t bits = rnd();
    for (uint32_t cls : {5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u}) {
      const uint32_t size = FindTypeClass(cls)->width;
      Bytes value(size);
      for (uint32_t k = 0; k < size; k++) value[k] = static_cast<uint8_t>(bits >> (8 * k));
      if (cls == 14) {
        float f;
        memcpy(&f, value.data(), 4);
        if (!std::isfinite(f)) continue;
      }
      if (cls == 15) {
        double d;
        memcpy(&d, value.data(), 8);
        if (!std::isfinite(d)) continue;
      }
      const std::string text = ValueText(cls, size, value);
      Bytes back;
      std::string why;
      ASSERT_TRUE(ValueFromText(cls, size, text, &back, &why)) << text << ": " << why;
      EXPECT_EQ(value, back) << "class " << cls << " " << text;
    }
  }
}
