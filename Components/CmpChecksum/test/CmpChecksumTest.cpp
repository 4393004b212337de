// CRC-16/AUG-CCITT and the two CRC-32 forms, with the check values of
// the nine ASCII digits; the IEC wrappers and their registration.
#include "CmpChecksum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TestCM.h"

namespace {

const RTS_UI8* Digits() { return reinterpret_cast<const RTS_UI8*>("123456789"); }

TEST(CmpChecksum, Crc16CheckValueNeedsTheFinishStep) {
  RTS_UI16 run = CRC16Update(CRC16Init(), Digits(), 9);
  EXPECT_EQ(0xE5CC, CRC16Finish(run));
  EXPECT_NE(0xE5CC, run);
  // Pieces give the same CRC: the running value carries everything.
  RTS_UI16 pieces = CRC16Update(CRC16Update(CRC16Init(), Digits(), 4), Digits() + 4, 5);
  EXPECT_EQ(0xE5CC, CRC16Finish(pieces));
}

TEST(CmpChecksum, Crc16OfNoDataIsTheAugmentedStartValue) {
  EXPECT_EQ(0xFFFF, CRC16Init());
  EXPECT_EQ(0x1D0F, CRC16Finish(CRC16Init()));
  EXPECT_EQ(0x1234, CRC16Update(0x1234, Digits(), 0));
}

TEST(CmpChecksum, Crc32BothFormsInOnePiece) {
  EXPECT_EQ(0xCBF43926u, CRC32Finish(CRC32Update(CRC32Init(), Digits(), 9)));
  EXPECT_EQ(0xCBF43926u, CRC32Finish2(CRC32Update2(CRC32Init(), Digits(), 9)));
}

TEST(CmpChecksum, Crc32InPiecesDiffersOnlyForTheInvertingForm) {
  RTS_UI32 a = CRC32Update(CRC32Update(CRC32Init(), Digits(), 4), Digits() + 4, 5);
  EXPECT_EQ(0xF22931C4u, CRC32Finish(a));
  RTS_UI32 b = CRC32Update2(CRC32Update2(CRC32Init(), Digits(), 4), Digits() + 4, 5);
  EXPECT_EQ(0xCBF43926u, CRC32Finish2(b));
}

TEST(CmpChecksum, LengthZeroPerForm) {
  EXPECT_EQ(0x12345678u, CRC32Update2(0x12345678u, Digits(), 0));
  EXPECT_EQ(~0x12345678u, CRC32Update(0x12345678u, Digits(), 0));
  EXPECT_EQ(0x12345678u, CRC32Finish(0x12345678u));
  EXPECT_EQ(~0x12345678u, CRC32Finish2(0x12345678u));
}

TEST(CmpChecksum, Crc32OverAllByteValues) {
  // Every table entry is used once; value from zlib's crc32 over 0..255.
  RTS_UI8 all[256];
  for (int i = 0; i < 256; i++) all[i] = static_cast<RTS_UI8>(i);
  EXPECT_EQ(0x29058C73u, CRC32Finish2(CRC32Update2(CRC32Init(), all, sizeof all)));
}

// The reflected CRC-32 register one bit a step.
RTS_UI32 BitwiseCrc32Register(RTS_UI32 reg, const RTS_UI8* p, RTS_UI32 n) {
  for (RTS_UI32 i = 0; i < n; i++) {
    reg ^= p[i];
    for (int k = 0; k < 8; k++) reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : (reg >> 1);
  }
  return reg;
}

// Eight bytes a step give the register of one byte a step at every
// length and alignment, whole or in pieces.
TEST(CmpChecksum, Crc32OfEveryLengthAndAlignmentMatchesTheBitwiseRegister) {
  RTS_UI8 b[70];
  for (RTS_UI32 i = 0; i < sizeof b; i++) b[i] = static_cast<RTS_UI8>(i * 37 + 11);
  for (RTS_UI32 at = 0; at < 3; at++)
    for (RTS_UI32 n = 0; at + n <= sizeof b; n++) {
      RTS_UI32 want = BitwiseCrc32Register(CRC32Init(), b + at, n);
      ASSERT_EQ(want, CRC32Update2(CRC32Init(), b + at, n)) << at << " " << n;
      RTS_UI32 k = n / 3;
      ASSERT_EQ(want, CRC32Update2(CRC32Update2(CRC32Init(), b + at, k), b + at + k, n - k)) << at << " " << n;
      ASSERT_EQ(~want, CRC32Update(CRC32Init(), b + at, n));
    }
}

// Both ways to the register, table and carry-less fold, against one bit
// a step: around the fold's edges (its 64-byte first block, 16-byte
// steps, the rest under 16 left to the table) at every alignment of a
// 16-byte load, and a file-sized piece, whole and split.
TEST(CmpChecksum, Crc32TableAndFoldMatchTheBitwiseRegisterAroundTheirEdges) {
  std::vector<RTS_UI8> b(70000);
  for (size_t i = 0; i < b.size(); i++) b[i] = static_cast<RTS_UI8>(i * 131 + (i >> 8) * 7 + 3);
  std::vector<RTS_UI32> lengths;
  for (RTS_UI32 n = 0; n <= 300; n++) lengths.push_back(n);
  for (RTS_UI32 n : {511u, 512u, 513u, 4095u, 4096u, 4097u, 65535u, 65536u, 65537u}) lengths.push_back(n);
  for (RTS_UI32 at = 0; at < 17; at++)
    for (RTS_UI32 n : lengths) {
      if (at + n > b.size() || (n > 300 && at % 5 != 0)) continue;
      for (RTS_UI32 seed : {0xFFFFFFFFu, 0x12345678u}) {
        const RTS_UI32 want = BitwiseCrc32Register(seed, b.data() + at, n);
        ASSERT_EQ(want, Crc32RegisterByTable(seed, b.data() + at, n)) << at << " " << n;
        ASSERT_EQ(want, Crc32RegisterByFold(seed, b.data() + at, n)) << at << " " << n;
        const RTS_UI32 k = n / 3 + 1 < n ? n / 3 + 1 : n;
        ASSERT_EQ(want, Crc32RegisterByFold(Crc32RegisterByFold(seed, b.data() + at, k), b.data() + at + k, n - k))
            << at << " " << n;
      }
    }
  if (!Crc32HasFold()) { GTEST_SKIP() << "no carry-less multiply here: the fold is the table"; }
}

TEST(CmpChecksum, IecWrappersAreRegisteredInOrderWithSignatures) {
  testcm::Reset();
  ASSERT_EQ(ERR_OK, testcm::Load({CmpChecksum__Entry}));
  RTS_RESULT r = ERR_FAILED;
  auto offers = testcm::Exports(CMPID_CmpChecksum, &r);
  EXPECT_EQ(ERR_OK, r);
  struct {
    const char* name;
    RTS_UI32 sig;
  } const expected[] = {
      {"crc32finish", 0x4BF5AEF0}, {"crc32init", 0x4847BC72},   {"crc32update", 0x832DED01},
      {"crc16update", 0xA9951AFD}, {"crc16init", 0xED70411E},   {"crc32update2", 0x3135AD44},
      {"crc16finish", 0x614D590C},
  };
  ASSERT_EQ(std::size(expected), offers.size());
  for (size_t i = 0; i < offers.size(); i++) {
    EXPECT_EQ(expected[i].name, offers[i].name);
    EXPECT_EQ(expected[i].sig, offers[i].sig);
    EXPECT_EQ(0x03030000u, offers[i].ver);
    EXPECT_EQ(1, offers[i].ext);
  }

  // The third offer is refused: the export step stops there with 1.
  testcm::FailOfferAfter(2);
  auto partial = testcm::Exports(CMPID_CmpChecksum, &r);
  testcm::FailOfferAfter(-1);
  EXPECT_EQ(ERR_FAILED, r);
  EXPECT_EQ(2u, partial.size());
}

TEST(CmpChecksum, IecWrappersWriteTheLastField) {
  testcm::Reset();
  ASSERT_EQ(ERR_OK, testcm::Load({CmpChecksum__Entry}));
  // The data lies in low memory, as IEC data does.
  static RTS_UI8 s_digits[10];
  memcpy(s_digits, "123456789", 9);

  crc32init_struct init{};
  reinterpret_cast<void (*)(crc32init_struct*)>(testcm::Export(CMPID_CmpChecksum, "crc32init"))(&init);
  EXPECT_EQ(0xFFFFFFFFu, init.CRC32Init);

  crc32update_struct up{};
  up.ulCRC = init.CRC32Init;
  ASSERT_TRUE(up.pData.set(s_digits));
  up.ulSize = 9;
  reinterpret_cast<void (*)(crc32update_struct*)>(testcm::Export(CMPID_CmpChecksum, "crc32update"))(&up);
  EXPECT_EQ(0xCBF43926u, up.CRC32Update);

  crc32update2_struct up2{};
  up2.ulCRC = 0xFFFFFFFFu;
  ASSERT_TRUE(up2.pData.set(s_digits));
  up2.ulSize = 9;
  reinterpret_cast<void (*)(crc32update2_struct*)>(testcm::Export(CMPID_CmpChecksum, "crc32update2"))(&up2);
  EXPECT_EQ(0xCBF43926u, ~up2.CRC32Update2);

  crc16update_struct up16{};
  up16.usCRC = 0xFFFF;
  ASSERT_TRUE(up16.pData.set(s_digits));
  up16.ulSize = 9;
  reinterpret_cast<void (*)(crc16update_struct*)>(testcm::Export(CMPID_CmpChecksum, "crc16update"))(&up16);
  crc16finish_struct fin16{up16.CRC16Update, 0};
  reinterpret_cast<void (*)(crc16finish_struct*)>(testcm::Export(CMPID_CmpChecksum, "crc16finish"))(&fin16);
  EXPECT_EQ(0xE5CC, fin16.CRC16Finish);
}

}  // namespace
