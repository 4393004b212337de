// Test output on the console: each value exactly as printf writes it,
// nothing around it, and the shell's call counter.
#include "SysBauTstIo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What the call writes to the console, with its result.
template <class F>
std::string Written(F fnCall, int* plResult = nullptr) {
  testing::internal::CaptureStdout();
  const int lResult = fnCall();
  std::string s = testing::internal::GetCapturedStdout();
  if (plResult != nullptr) *plResult = lResult;
  return s;
}

TEST(SysBauTstIo, EachOutputWritesOnlyItsValue) {
  struct Case {
    const char* pcWhat;
    int (*pfnCall)();
    const char* pcWritten;
  } const cases[] = {
      {"Int32 -5, line end", [] { return SysBauTstIoOutInt32(-5) | SysBauTstIoNewLine(nullptr); }, "-5\n"},
      {"DFloat 0.1", [] { return SysBauTstIoOutDFloat(0.1); }, "0.1"},
      {"DFloat 1234567", [] { return SysBauTstIoOutDFloat(1234567.0); }, "1.23457e+06"},
      {"DFloat -0.000012345678", [] { return SysBauTstIoOutDFloat(-0.000012345678); }, "-1.23457e-05"},
      {"Float 0.5", [] { return SysBauTstIoOutFloat(0.5f); }, "0.5"},
      // Widened first: the float nearest 0.1 shows as 0.1 at six digits.
      {"Float 0.1", [] { return SysBauTstIoOutFloat(0.1f); }, "0.1"},
      {"Int8 0xFF", [] { return SysBauTstIoOutInt8(static_cast<int8_t>(0xFF)); }, "-1"},
      {"UInt8 0xFF", [] { return SysBauTstIoOutUInt8(0xFF); }, "255"},
      {"UInt8 65, a number not a letter", [] { return SysBauTstIoOutUInt8(65); }, "65"},
      {"Int16 0x8000", [] { return SysBauTstIoOutInt16(static_cast<int16_t>(0x8000)); }, "-32768"},
      {"UInt16 0x8000", [] { return SysBauTstIoOutUInt16(0x8000); }, "32768"},
      {"UInt32 0xFFFFFFFF", [] { return SysBauTstIoOutUInt32(0xFFFFFFFFu); }, "4294967295"},
      {"Int32 minimum", [] { return SysBauTstIoOutInt32(INT32_MIN); }, "-2147483648"},
      {"String ab", [] { return SysBauTstIoOutString("ab"); }, "ab"},
      {"String with a percent sign", [] { return SysBauTstIoOutString("50%d"); }, "50%d"},
      {"null string", [] { return SysBauTstIoOutString(nullptr); }, ""},
      {"values one after another",
       [] { return SysBauTstIoOutString("x=") | SysBauTstIoOutInt16(7) | SysBauTstIoOutString(" y=") |
                   SysBauTstIoOutDFloat(2.5) | SysBauTstIoNewLine("ignored"); },
       "x=7 y=2.5\n"},
  };
  for (const Case& c : cases) {
    int lResult = -1;
    EXPECT_EQ(Written(c.pfnCall, &lResult), c.pcWritten) << c.pcWhat;
    EXPECT_EQ(lResult, 0) << c.pcWhat;
  }
}

TEST(SysBauTstIo, DummyCountsItsCalls) {
  lCounter = 0;
  Written(SysBauDummy);
  Written(SysBauDummy);
  int lResult = -1;
  EXPECT_EQ(Written(SysBauDummy, &lResult), "SysBauDummy():3\n");
  EXPECT_EQ(lResult, 0);
  EXPECT_EQ(lCounter, 3);
}

}  // namespace
