// The channel copy of the I/O station and the safety controller: exactly
// the channel's bits move, every neighbour bit on both sides stays, and
// a channel that passes the device data moves nothing at all.
#include "Sercos3ProcessData.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

constexpr size_t kBytes = 64;
using Bytes = std::array<uint8_t, kBytes>;

bool Bit(const Bytes& a, uint32_t n) { return ((a[n / 8] >> (n % 8)) & 1u) != 0; }

// Every bit of the destination: the channel's bits from the source, the
// others as before.
void ExpectCopied(const Bytes& before, const Bytes& after, uint32_t ulDstBit, const Bytes& src, uint32_t ulSrcBit,
                  uint32_t ulBits) {
  for (uint32_t n = 0; n < kBytes * 8; n++) {
    const bool bInChannel = n >= ulDstBit && n < ulDstBit + ulBits;
    const bool bWant = bInChannel ? Bit(src, ulSrcBit + (n - ulDstBit)) : Bit(before, n);
    ASSERT_EQ(bWant, Bit(after, n)) << "destination bit " << n;
  }
}

// A source whose neighbouring bits all differ, so a shifted or widened
// copy shows.
Bytes Pattern() {
  Bytes a{};
  for (size_t i = 0; i < kBytes; i++) a[i] = static_cast<uint8_t>(0x3C ^ (i * 37));
  return a;
}

struct Device {
  Device() {
    at = Pattern();
    mdt.fill(0xA5);
    d.m_pucATData = at.data();
    d.m_ulATDataBytes = kBytes;
    d.m_pucMDTData = mdt.data();
    d.m_ulMDTDataBytes = kBytes;
  }
  Bytes at{}, mdt{};
  CL_Sercos3ProcessData d;
};

}  // namespace

TEST(Sercos3ProcessData, ChannelBitsMoveAndNeighboursStay) {
  struct Case {
    const char* pcName;
    uint16_t uwIecBit, uwDeviceBit, uwBits;
  } cases[] = {
      {"12 bits, IEC bit 4, device bit 3", 4, 3, 12},
      {"16 bits byte-aligned", 16, 8, 16},
      {"1 bit at device bit 7 to IEC bit 0", 0, 7, 1},
      {"9 bits across a destination byte", 6, 0, 9},
      {"32 bits, both sides unaligned", 13, 27, 32},
      {"the last bit of the data", 0, kBytes * 8 - 1, 1},
      {"whole data", 0, 0, kBytes * 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    {
      Device dev;
      Bytes iec;
      iec.fill(0xA5);
      const Bytes before = iec;
      ASSERT_EQ(0, dev.d.InBitCopy(iec.data(), c.uwIecBit, c.uwDeviceBit, c.uwBits));
      ExpectCopied(before, iec, c.uwIecBit, dev.at, c.uwDeviceBit, c.uwBits);
    }
    {
      Device dev;
      const Bytes iec = Pattern();
      const Bytes before = dev.mdt;
      ASSERT_EQ(0, dev.d.OutBitCopy(iec.data(), c.uwIecBit, c.uwDeviceBit, c.uwBits));
      ExpectCopied(before, dev.mdt, c.uwDeviceBit, iec, c.uwIecBit, c.uwBits);
    }
  }
}

// The case of the fixture written out: device bits 3 to 14 of 0x5A 0xC3
// land at IEC bits 4 to 15 of 0xA5 0xA5.
TEST(Sercos3ProcessData, TwelveBitsAtOddOffsetsByValue) {
  uint8_t at[kBytes] = {0x5A, 0xC3};
  uint8_t iec[2] = {0xA5, 0xA5};
  CL_Sercos3ProcessData d;
  d.m_pucATData = at;
  d.m_ulATDataBytes = kBytes;
  ASSERT_EQ(0, d.InBitCopy(iec, 4, 3, 12));
  // (0xC35A >> 3) & 0xFFF = 0x86B; placed at bit 4 over the low nibble 0x5.
  EXPECT_EQ(0xB5, iec[0]);
  EXPECT_EQ(0x86, iec[1]);
}

// Offsets and sizes come from the downloaded configuration: a channel
// reaching past the device data is not copied, not even in part.
TEST(Sercos3ProcessData, ChannelPastTheDeviceDataMovesNothing) {
  struct Case {
    const char* pcName;
    uint16_t uwDeviceBit, uwBits;
  } cases[] = {
      {"16 bits at device bit 8000", 8000, 16},
      {"one bit past the end", kBytes * 8 - 7, 8},
      {"the largest offset and size", 0xFFFF, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    Device dev;
    Bytes iec;
    iec.fill(0xA5);
    const Bytes iecBefore = iec, atBefore = dev.at, mdtBefore = dev.mdt;
    EXPECT_EQ(CL_Sercos3ProcessData::kErrOutsideData, dev.d.InBitCopy(iec.data(), 0, c.uwDeviceBit, c.uwBits));
    EXPECT_EQ(CL_Sercos3ProcessData::kErrOutsideData, dev.d.OutBitCopy(iec.data(), 0, c.uwDeviceBit, c.uwBits));
    EXPECT_EQ(iecBefore, iec);
    EXPECT_EQ(atBefore, dev.at);
    EXPECT_EQ(mdtBefore, dev.mdt);
  }
  // Without data (no connection yet) every channel is refused.
  CL_Sercos3ProcessData none;
  uint8_t uc = 0xA5;
  EXPECT_EQ(CL_Sercos3ProcessData::kErrOutsideData, none.InBitCopy(&uc, 0, 0, 1));
  EXPECT_EQ(CL_Sercos3ProcessData::kErrOutsideData, none.OutBitCopy(&uc, 0, 0, 1));
  EXPECT_EQ(0xA5, uc);
}
