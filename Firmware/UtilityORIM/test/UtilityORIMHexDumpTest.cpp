/*
 * Checks the hex dump by capturing the console output and comparing it as whole text, including
 * padding and line ends. One more test covers the power-of-two helper of the other utility class.
 */
#include "UtilityORIMHexDump.h"
#include "UtilityORIM.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Dump(const void* p, int32_t n) {
  testing::internal::CaptureStdout();
  CL_UtilityORIMHexDump::ToScreen(p, n);
  return testing::internal::GetCapturedStdout();
}

TEST(UtilityORIMHexDump, FullLineThenAPaddedRest) {
  uint8_t ab[36];
  for (int i = 0; i < 36; i++) ab[i] = static_cast<uint8_t>(0x21 + i);
  // These three bytes probe the limits of the character column: 0x0A and 0x80 become '.', while
  // 0x7F is still printed as it is.
  ab[32] = 0x0A;
  ab[33] = 0x7F;
  ab[34] = 0x80;
  const std::string s = Dump(ab, 36);
  const std::string sLine2 =
      "00000010h: 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F 40 ; 123456789:;<=>?@\n";
  // The fourth byte is 0x21 + 35 = 0x44, 'D'. Twelve missing bytes leave 36 blanks.
  const std::string sLine3 = "00000020h: 0A 7F 80 44 " + std::string(36, ' ') + "; .\x7F.D\n";
  EXPECT_EQ("00000000h: 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F 30 ; !\"#$%&'()*+,-./0\n" + sLine2 + sLine3, s);
}

TEST(UtilityORIMHexDump, NothingBelowOneByte) {
  uint8_t b = 1;
  EXPECT_EQ("", Dump(&b, 0));
  EXPECT_EQ("", Dump(&b, -3));
  // One byte leaves 15 gaps of three blanks, 45 in all.
  EXPECT_EQ("00000000h: 01 " + std::string(45, ' ') + "; .\n", Dump(&b, 1));
}

}  // namespace

TEST(UtilityORIM, Value2ModuloPow2GivesTheGreatestPowerOfTwoNotAbove) {
  EXPECT_EQ(8u, CL_UtilityORIM::Value2ModuloPow2(12));
  EXPECT_EQ(0u, CL_UtilityORIM::Value2ModuloPow2(0));
  EXPECT_EQ(1u, CL_UtilityORIM::Value2ModuloPow2(1));
  // 1025 lies just above a power of two, and the next line needs the top bit without overflow.
  EXPECT_EQ(1024u, CL_UtilityORIM::Value2ModuloPow2(1025));
  EXPECT_EQ(0x80000000u, CL_UtilityORIM::Value2ModuloPow2(0xFFFFFFFFu));
}
