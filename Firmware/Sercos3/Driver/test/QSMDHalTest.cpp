// The hardware layer on the simulated master core: version check, IP
// ranges and frames, DIV_CLK, block copies, counters, RAM pointers, DMA,
// the management interface.
#include <cstring>
#include <numeric>
#include <vector>

#include "QSMDFixture.h"

namespace {

using Core = SimSercos3Core;

class QsmdHal : public QsmdBoard {};

// The first row is 0x88CD0063: version 3, release 3. Release 7 passes and release 2 does not, so
// the release is a minimum, while version 4, a set bit 13 or another core id is refused.
TEST_F(QsmdHal, CheckVersionTable) {
  struct Case {
    uint32_t ulIdent;
    bool bOk;
  };
  // Identification: core id << 16, bits 13..15, version in bits 5..9, release in 0..4.
  const Case cases[] = {
      {0x88CD0000 | 3 << 5 | 3, true},  {0x88CD0000 | 3 << 5 | 2, false}, {0x88CD0000 | 3 << 5 | 7, true},
      {0x88CD0000 | 4 << 5 | 3, false}, {0x88CD2000 | 3 << 5 | 3, false}, {0x88CC0000 | 3 << 5 | 3, false},
  };
  for (const Case& c : cases) {
    m_core->setIdentification(c.ulIdent);
    InTask([&] { EXPECT_EQ(QSMD_HAL_CheckVersion(hal()), c.bOk) << std::hex << c.ulIdent; });
  }
}

// Ranges are given in segments of 256 bytes, both ends included: 0x18 to 0x1F becomes 0x1800 to
// 0x1FFF. With 2304 bytes in use, segment 9 is the first free one, so 8 is refused and 9 accepted.
// The port is a bit mask, 3 meaning both. The rows build on each other: a refused call must leave
// the ranges of the row before, and 0, 0 clears both ports although it names only port 1.
TEST_F(QsmdHal, IpTransmitRangeTable) {
  hal()->ulTxRamInUse = 2304;
  struct Case {
    uint16_t usFirst, usLast, usPort;
    uint32_t ulResult;
    uint16_t usP1Start, usP1End, usP2Start, usP2End;
  };
  const Case cases[] = {
      {0x18, 0x1F, 3, 0, 0x1800, 0x1FFF, 0x1800, 0x1FFF},
      {8, 0x0F, 1, 1, 0x1800, 0x1FFF, 0x1800, 0x1FFF},     // below the telegrams' segments
      {0x18, 0x20, 2, 1, 0x1800, 0x1FFF, 0x1800, 0x1FFF},  // past the RAM's end
      {0x1C, 0x1A, 1, 1, 0x1800, 0x1FFF, 0x1800, 0x1FFF},  // first above last
      {9, 0x0A, 1, 0, 0x0900, 0x0AFF, 0x1800, 0x1FFF},
      {0x10, 0x11, 2, 0, 0x0900, 0x0AFF, 0x1000, 0x11FF},
      {0, 0, 1, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QSMD_HAL_ConfigIPTxDescriptor(hal(), c.usFirst, c.usLast, c.usPort), c.ulResult) << c.usFirst;
    EXPECT_EQ(hal()->usIPTxRamP1Start, c.usP1Start) << c.usFirst;
    EXPECT_EQ(hal()->usIPTxRamP1End, c.usP1End) << c.usFirst;
    EXPECT_EQ(hal()->usIPTxRamP2Start, c.usP2Start) << c.usFirst;
    EXPECT_EQ(hal()->usIPTxRamP2End, c.usP2End) << c.usFirst;
  }
}

// The register holds the last segment in its upper half and the first in its lower half. With
// 0x1000 bytes in use, segment 0x0F still belongs to the telegrams; 0x3F is the last segment of
// the 16 KiB RAM. Refused calls leave register and fields as they were, and 0, 0 clears the ranges
// of both ports.
TEST_F(QsmdHal, IpReceiveRangesProgramTheCore) {
  hal()->ulRxRamInUse = 0x1000;
  InTask([&] {
    EXPECT_EQ(QSMD_HAL_ConfigIPRxDescriptor(hal(), 0x30, 0x37, 1), 0u);
    EXPECT_EQ(QSMD_HAL_ConfigIPRxDescriptor(hal(), 0x38, 0x3F, 2), 0u);
    EXPECT_EQ(core().read32(Core::kIpRxRange1), 0x00370030u);
    EXPECT_EQ(core().read32(Core::kIpRxRange2), 0x003F0038u);
    EXPECT_EQ(QSMD_HAL_ConfigIPRxDescriptor(hal(), 0x0F, 0x12, 1), 1u);  // into the telegrams
    EXPECT_EQ(QSMD_HAL_ConfigIPRxDescriptor(hal(), 0x3F, 0x40, 1), 1u);  // past the end
    EXPECT_EQ(core().read32(Core::kIpRxRange1), 0x00370030u);
    EXPECT_EQ(hal()->usIPRxRamP1Start, 0x3000);
    EXPECT_EQ(hal()->usIPRxRamP2End, 0x3FFF);
    EXPECT_EQ(QSMD_HAL_ConfigIPRxDescriptor(hal(), 0, 0, 1), 0u);
    EXPECT_EQ(core().read32(Core::kIpRxRange1), 0u);
    EXPECT_EQ(core().read32(Core::kIpRxRange2), 0u);
    EXPECT_EQ(hal()->usIPRxRamP2Start, 0);
    EXPECT_EQ(hal()->usIPRxRamP2End, 0);
  });
}

TEST_F(QsmdHal, IpFrameReadWrapsToTheRangeStart) {
  InTask([&] { ASSERT_EQ(QSMD_HAL_ConfigIPRxDescriptor(hal(), 0x30, 0x37, 1), 0u); });
  for (int i = 0; i < 0x800; ++i) rx()[0x3000 + i] = static_cast<uint8_t>(i * 7 + 3);
  std::vector<uint8_t> frame(100, 0);
  // The range ends at 0x37FF, so 0x3800 - 0x37C0 = 64 bytes come from its end and the other 36
  // from 0x3000.
  ASSERT_EQ(QSMD_HAL_IPGetPacket(hal(), 0x37C0, frame.data(), 100), 0u);
  EXPECT_EQ(std::memcmp(frame.data(), rx() + 0x37C0, 64), 0);
  EXPECT_EQ(std::memcmp(frame.data() + 64, rx() + 0x3000, 36), 0);
  EXPECT_EQ(QSMD_HAL_IPGetPacket(hal(), 0x2FFF, frame.data(), 10), 1u);  // outside both ranges
  // The range holds 0x800 bytes; one more could not be read without taking some bytes twice.
  std::vector<uint8_t> big(0x801);
  EXPECT_EQ(QSMD_HAL_IPGetPacket(hal(), 0x3000, big.data(), 0x801), 1u);  // longer than the range
}

// A frame longer than what is left of its range is refused whole: the RAM
// behind the range is not touched.
TEST_F(QsmdHal, IpFrameThatPassesTheRangeEndIsRefused) {
  ASSERT_EQ(QSMD_HAL_ConfigIPTxDescriptor(hal(), 0x18, 0x1F, 3), 0u);
  // The fill marks the whole transmit RAM, so that a partial copy by a refused call would show, as
  // would a write in front of the range.
  std::memset(tx(), 0xEE, Core::kTxRamBytes);
  std::vector<uint8_t> jumbo(9000, 0x11);
  EXPECT_EQ(QSMD_HAL_IPPutPacket(hal(), 0x1800, jumbo.data(), 9000), 1u);
  EXPECT_EQ(tx()[0x1800], 0xEE);
  std::vector<uint8_t> tail(0x41, 0x22);
  // From 0x1FC0 there are 0x40 bytes left up to 0x1FFF: 0x41 bytes are refused without writing the
  // first one, 0x40 bytes fit exactly. Unlike the read, the write does not wrap.
  EXPECT_EQ(QSMD_HAL_IPPutPacket(hal(), 0x1FC0, tail.data(), 0x41), 1u);
  EXPECT_EQ(tx()[0x1FC0], 0xEE);
  EXPECT_EQ(QSMD_HAL_IPPutPacket(hal(), 0x1FC0, tail.data(), 0x40), 0u);
  EXPECT_EQ(tx()[0x1FFF], 0x22);
  std::vector<uint8_t> frame(1514, 0x33);
  EXPECT_EQ(QSMD_HAL_IPPutPacket(hal(), 0x1800, frame.data(), 1514), 0u);
  EXPECT_EQ(tx()[0x1800 + 1513], 0x33);
  EXPECT_EQ(tx()[0x17FF], 0xEE);
  EXPECT_EQ(QSMD_HAL_IPPutPacket(hal(), 0x1700, frame.data(), 10), 1u);  // outside the ranges
}

// The refused calls come first, while the registers are still 0, so the period read after them
// shows that they wrote nothing. The pulse count sits in the top 8 bits, above a 24-bit value: 255
// and 0x123456 give 0xFF123456, and 256 would not fit.
TEST_F(QsmdHal, DivClkLimitsAndDisable) {
  InTask([&] {
    RegWindow r = core();
    EXPECT_EQ(QSMD_HAL_ConfigDIVCLK(hal(), true, false, false, true, 4, 65000001, 0), QSMD_DIVCLK_TIME_TOO_LONG);
    EXPECT_EQ(QSMD_HAL_ConfigDIVCLK(hal(), true, false, false, true, 4, 1000, 65000001), QSMD_DIVCLK_TIME_TOO_LONG);
    EXPECT_EQ(QSMD_HAL_ConfigDIVCLK(hal(), true, false, false, true, 256, 1000, 0), QSMD_DIVCLK_TOO_MANY_PULSES);
    EXPECT_EQ(r.read32(Core::kDivClkPeriod), 0u);
    EXPECT_EQ(QSMD_HAL_ConfigDIVCLK(hal(), true, true, false, true, 255, 500000, 0x123456), 0u);
    EXPECT_EQ(r.read32(Core::kDivClkPeriod), 500000u);
    EXPECT_EQ(r.read32(Core::kDivClkPulses), 0xFF123456u);
    EXPECT_EQ(r.read32(Core::kTimerControl) & 0x7000, 0x5000u);
    EXPECT_EQ(QSMD_HAL_ConfigDIVCLK(hal(), false, false, false, false, 0, 0, 0), 0u);
    EXPECT_EQ(r.read32(Core::kTimerControl) & 0x4000, 0u);
    EXPECT_EQ(r.read32(Core::kDivClkPulses), 0u);
  });
}

// Lengths count 16-bit words. Offsets of 2 and 6 and odd lengths leave a single word at the start
// or end of a copy that works in larger units, which is where a word could be lost or written
// twice. The source holds 1 to 80 and the target is zeroed, so a stray byte next to the copy shows
// up as not 0.
TEST_F(QsmdHal, BlockCopiesKeepEveryWordForEveryAlignment) {
  alignas(8) uint8_t src[80];
  alignas(8) uint8_t dst[80];
  for (int i = 0; i < 80; ++i) src[i] = static_cast<uint8_t>(i + 1);
  for (uint32_t so : {0u, 2u, 4u, 6u}) {
    for (uint32_t dof : {0u, 2u, 4u, 6u}) {
      for (uint32_t n : {0u, 1u, 2u, 3u, 7u, 8u}) {
        for (bool bWrite : {false, true}) {
          std::memset(dst, 0, sizeof dst);
          if (bWrite)
            QSMD_HAL_WriteBlock(hal(), dst + dof, src + so, n);
          else
            QSMD_HAL_ReadBlock(hal(), dst + dof, src + so, n);
          EXPECT_EQ(std::memcmp(dst + dof, src + so, 2 * n), 0) << so << " " << dof << " " << n;
          EXPECT_EQ(dst[dof + 2 * n], 0) << "past the end " << so << " " << dof << " " << n;
          // With an offset of 0 there is no byte before the start to look at.
          if (dof) {
            EXPECT_EQ(dst[dof - 1], 0) << "before the start";
          }
        }
      }
    }
  }
  // Into and out of the core's transmit RAM.
  QSMD_HAL_WriteBlock(hal(), tx() + 2, src, 5);
  EXPECT_EQ(std::memcmp(tx() + 2, src, 10), 0);
}

TEST_F(QsmdHal, CommCountersPerPort) {
  InTask([&] {
    QSMD_HAL_COMM_COUNTER c;
    // The fill proves that the call for port 3 writes zeros itself and does not just leave the
    // record alone.
    std::memset(&c, 0x55, sizeof c);
    QSMD_HAL_GetCommCounter(hal(), 3, &c);
    EXPECT_EQ(c.usHeader[0], 0);
    EXPECT_EQ(c.usHeader[1], 0);
    QSMD_HAL_GetCommCounter(hal(), 1, &c);
    EXPECT_EQ(c.usHeader[0], 16);
    EXPECT_EQ(c.usHeader[1], 16);
    EXPECT_EQ(c.usSercosError, 0);
    EXPECT_EQ(QSMD_HAL_GetCounter_SercosError(hal()), 0u);
  });
}

// The table has four rows of four words, at byte 16 * row + 4 * word. A word index of 4 in row 1
// would otherwise hit the first word of row 2, so a bad index has to be dropped, not added up.
TEST_F(QsmdHal, RamPointersOutsideTheTableAreIgnored) {
  InTask([&] {
    QSMD_HAL_SetTxRamPointer(hal(), 1, 4, 0x1234);
    QSMD_HAL_SetRxRamPointer(hal(), 1, 3, 0x1234);  // the reserved fourth word
    QSMD_HAL_SetTxRamPointer(hal(), 4, 0, 0x1234);
    for (uint32_t i = 0; i < 16; ++i) {
      EXPECT_EQ(core().read32(Core::kTxPointers + 4 * i), 0u) << i;
      if (i % 4 != 3) {
        EXPECT_EQ(core().read32(Core::kRxPointers + 4 * i), 0u) << i;
      }
    }
    QSMD_HAL_SetTxRamPointer(hal(), 2, 3, 0x00400040);
    QSMD_HAL_SetRxRamPointer(hal(), 3, 2, 0x00800080);
    // Row 2, word 3 is byte 44 of the table; row 3, word 2 is byte 56.
    EXPECT_EQ(core().read32(Core::kTxPointers + 16 * 2 + 12), 0x00400040u);
    EXPECT_EQ(core().read32(Core::kRxPointers + 16 * 3 + 8), 0x00800080u);
    QSMD_HAL_SetTxDescriptor(hal(), 16, 1, 1, 1, 1, 1);  // no such descriptor
    QSMD_HAL_SetTxDescriptor(hal(), 2, 0x20, 1, 1, 1, 6);
    // Descriptor 2 lies at 4 * 2 = 8. The fields add up to 0xC8410020, with the last argument, 6,
    // in bits 29 to 31.
    EXPECT_EQ(core().read32(Core::kTxDescriptors + 8), 0x20u + (1u << 16) + (1u << 22) + (1u << 27) + (6u << 29));
  });
}

TEST_F(QsmdHal, RamAllocationAnswersOnlyItsInstance) {
  hal()->ulTxRamInUse = 0x400;
  hal()->ulRxRamInUse = 0x800;
  // The sevens show that the refused request below leaves the record untouched.
  QSMD_HAL_RAM_ALLOC a{7, 7, 7, 7};
  int iOther = 0;
  EXPECT_EQ(QSMD_HAL_GetRxTxRamAlloc(hal(), &iOther, &a), 1u);
  EXPECT_EQ(a.ulTxRamInUse, 7u);
  EXPECT_EQ(QSMD_HAL_GetRxTxRamAlloc(hal(), m_inst.get(), &a), 0u);
  EXPECT_EQ(a.ulTxRamInUse, 0x400u);
  EXPECT_EQ(a.ulTxRamSize, 8192u);
  EXPECT_EQ(a.ulRxRamInUse, 0x800u);
  EXPECT_EQ(a.ulRxRamSize, 16384u);
}

int32_t RecordRamAlloc(void*, uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
int32_t RecordEvent(void*, QSMD_SIII_EVENT*) { return 0; }

// Only the hardware record is passed, yet the callbacks have to end up in rPriv of the instance
// around it. The call must therefore be able to tell a record inside an instance from a loose one,
// which it refuses.
TEST_F(QsmdHal, DriverCallbacksAreStoredInTheInstance) {
  int iArg = 0;
  const QSMD_DRIVER_CB cb{&RecordRamAlloc, &RecordEvent, &RecordEvent};
  EXPECT_EQ(QSMD_HAL_InitDriverCB(hal(), &iArg, &cb), 0u);
  EXPECT_EQ(m_inst->rPriv.pvUserArg, &iArg);
  EXPECT_EQ(m_inst->rPriv.rDriverCB.fnRamAlloc, &RecordRamAlloc);
  EXPECT_EQ(m_inst->rPriv.rDriverCB.fnTopologyEvent, &RecordEvent);
  QSMD_HAL_STRUCT loose{};
  EXPECT_NE(QSMD_HAL_InitDriverCB(&loose, &iArg, &cb), 0u);  // a record of no instance
}

// Steps the clock by hand to fix when the engine is busy. The first start finds it idle; the
// second comes before any tick, polls 5 times and counts one collision; the third comes after a
// tick and counts none.
TEST_F(QsmdHal, DmaStartWhileBusyPollsAtMostTheLimit) {
  std::vector<uint8_t> buffer(2048, 0);
  const uint32_t ulPci = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer.data()));
  ASSERT_LT(ulPci, 0x80000000u);
  // The limit and the counters are globals that outlive this test. The limit is saved here and put
  // back below; the ASSERT that can leave the test early stands before the change.
  const int iMax = g_iQSMD_DMA_collision_max;
  g_iQSMD_DMA_collision = 0;
  g_iQSMD_DMA_collision_count = 0;
  g_iQSMD_DMA_collision_max = 5;
  InTask([&] {
    EXPECT_EQ(QSMD_HAL_CheckDMA_PCIVersion(hal()), 0u);
    // 512 words of 32 bits, the 2048 bytes compared at the end.
    QSMD_HAL_SetDMACounter(hal(), 1, 512);
    QSMD_HAL_SetDMALocalAddr(hal(), 1, Core::kRxRam);
    QSMD_HAL_SetDMAPCIAddr(hal(), 1, ulPci);
    QSMD_HAL_SetDMACounter(hal(), 2, 99);  // no such channel
    QSMD_HAL_ConfigDMA(hal(), 1, 1, 0);
    EXPECT_TRUE(QSMD_HAL_IsBusy_DMA_Transfer(hal()));
    EXPECT_EQ(g_iQSMD_DMA_collision, 0);
    // The clock stands still: the engine stays busy through every poll.
    QSMD_HAL_ConfigDMA(hal(), 1, 1, 0);
    EXPECT_EQ(g_iQSMD_DMA_collision, 1);
    EXPECT_EQ(g_iQSMD_DMA_collision_count, 5);
    host::vclockAdvance(1);
    EXPECT_FALSE(QSMD_HAL_IsBusy_DMA_Transfer(hal()));
    QSMD_HAL_SelectDMAInt(hal(), 1);
    // This start also asks for the interrupt, which is pending after the tick and gone once
    // cleared.
    QSMD_HAL_ConfigDMA(hal(), 1, 1, 1);
    EXPECT_EQ(g_iQSMD_DMA_collision, 1);
    host::vclockAdvance(1);
    EXPECT_EQ(QSMD_HAL_CheckDMAInt(hal()), 1u);
    QSMD_HAL_ClearDMAInt(hal(), 1);
    EXPECT_EQ(QSMD_HAL_CheckDMAInt(hal()), 0u);
  });
  g_iQSMD_DMA_collision_max = iMax;
  EXPECT_EQ(std::memcmp(buffer.data(), rx(), 2048), 0);
  // The start after the polls found the engine still busy; the engine
  // refused it.
  auto v = m_board->takeViolations();
  // Taking the violation here also removes it from the board; otherwise TearDown would report it
  // as a failure.
  ASSERT_EQ(v.size(), 1u);
  EXPECT_NE(v[0].find("while a transfer is running"), std::string::npos) << v[0];
}

TEST_F(QsmdHal, ManagementInterfaceWritesAndReadsPhyRegisters) {
  InTask([&] {
    QSMD_HAL_WriteMiiPhy(hal(), 2, 4, 0x0181);
    EXPECT_EQ(QSMD_HAL_ReadMiiPhy(hal(), 2, 4), 0x0181);
    QSMD_HAL_WriteMiiPhy(hal(), 2, 0, 0x3300);
    // The restart of auto-negotiation (bit 9) clears itself in the PHY.
    EXPECT_EQ(QSMD_HAL_ReadMiiPhy(hal(), 2, 0), 0x3100);
    // The same register is read on both PHYs to show that the address is honoured: PHY 2 must
    // still have 0.
    QSMD_HAL_WriteMiiPhy(hal(), 1, 5, 0xA5C3);
    EXPECT_EQ(QSMD_HAL_ReadMiiPhy(hal(), 1, 5), 0xA5C3);
    EXPECT_EQ(QSMD_HAL_ReadMiiPhy(hal(), 2, 5), 0);
    EXPECT_EQ(QSMD_HAL_ReadMiiPhy(hal(), 3, 0), 0xFFFF);  // no PHY there
  });
  // Read from the model directly, so the value is known to have reached the PHY itself and not
  // just to come back through the driver's own read.
  EXPECT_EQ(m_core->phyReg(1, 5), 0xA5C3);
}

TEST_F(QsmdHal, RegisterFieldsTable) {
  InTask([&] {
    RegWindow r = core();
    // Sets the mask of one of the two interrupt lines; the other line's mask must stay 0.
    QSMD_HAL_IntControl(hal(), 0x301, true, false, 0x5);
    uint32_t ulMask = 0, ulCfg = 0;
    QSMD_HAL_GetIntControl(hal(), true, &ulMask, &ulCfg);
    EXPECT_EQ(ulMask, 0x301u);
    EXPECT_EQ(ulCfg, 0x5u);
    QSMD_HAL_GetIntControl(hal(), false, &ulMask, &ulCfg);
    EXPECT_EQ(ulMask, 0u);
    EXPECT_EQ(QSMD_HAL_GetInterrupt(hal(), false, false), 0u);

    // The phase is in the low bits and the switch flag in bit 7, so 0x83 reads as phase 3 with the
    // flag set.
    r.write32(Core::kPhase, 0x83);
    uint16_t usPhase = 0, usSwitch = 0;
    QSMD_HAL_GetPhase(hal(), &usPhase, &usSwitch);
    EXPECT_EQ(usPhase, 3);
    EXPECT_EQ(usSwitch, 1);

    QSMD_HAL_ConfigCONCLK(hal(), true, true, false);
    EXPECT_EQ(r.read32(Core::kTimerControl) & 0x700, 0x500u);
    // Shares a register with the CON_CLK bits set just before, and they must survive: 0x500 stays,
    // false, true, true adds 0x60 in bits 4 to 6.
    QSMD_HAL_ConfigCYCCLK(hal(), false, true, true, 42);
    EXPECT_EQ(r.read32(Core::kTimerControl) & 0x770, 0x560u);
    EXPECT_EQ(r.read32(Core::kCycClkValue), 42u);
    QSMD_HAL_CtrlCYCCLKInput(hal(), 0);
    EXPECT_EQ(r.read32(Core::kTimerControl) & 0x20, 0u);

    QSMD_HAL_SetSVCPort(hal(), 2);
    EXPECT_EQ(r.read32(Core::kSvcControl), 0x2u);
    QSMD_HAL_SetSVCPort(hal(), 1);
    EXPECT_EQ(r.read32(Core::kSvcControl), 0u);

    QSMD_HAL_CtrlDescriptorUnit(hal(), true, false);
    EXPECT_EQ(r.read32(Core::kPortControl) & 0x300, 0x100u);
    EXPECT_EQ(QSMD_HAL_GetRingRuntimeMeasure(hal(), 3), 0u);

    const uint8_t mac[6] = {0x00, 0x30, 0xDE, 0x01, 0x02, 0x04};
    uint8_t back[6] = {};
    QSMD_HAL_SetMacAddress(hal(), mac);
    QSMD_HAL_GetMacAddress(hal(), back);
    EXPECT_EQ(std::memcmp(mac, back, 6), 0);
    // The last two address bytes, 0x02 and 0x04, with the earlier one in the low byte.
    EXPECT_EQ(r.read32(Core::kMacHigh), 0x0402u);

    // With port mask 3 the low half goes to port 1 and the high half to port 2. With a single port
    // the value is taken from the low half: 0x20 for port 2 turns 0x0103 into 0x0123. Passing
    // false clears the given bits, here bit 0 on both ports.
    QSMD_HAL_PutIPControlRegister(hal(), 0x01030503, 3);
    EXPECT_EQ(r.read16(Core::kIpControl1), 0x0503);
    EXPECT_EQ(r.read16(Core::kIpControl2), 0x0103);
    QSMD_HAL_MaskIPControlRegister(hal(), 0x20, true, 2);
    EXPECT_EQ(r.read16(Core::kIpControl2), 0x0123);
    QSMD_HAL_MaskIPControlRegister(hal(), 0x00010001, false, 3);
    EXPECT_EQ(r.read16(Core::kIpControl1), 0x0502);
    EXPECT_EQ(r.read16(Core::kIpControl2), 0x0122);
    // Bit 18 is clear in this start value, so the check below fails if the call does not write the
    // status.
    uint32_t ulStatus = 0xDEAD;
    EXPECT_EQ(QSMD_HAL_GetIPStatusRegister(hal(), &ulStatus, 3), 0u);
    EXPECT_EQ(ulStatus & 0x00040004u, 0x00040004u);  // both transmit buffers free
  });
}

}  // namespace
