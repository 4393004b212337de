// The board FPGA object on a simulated board: the register map over the
// found window or the zero substitute, the subtype from the type plate,
// the Tolbus check, and the watchdog with the board's model of it.
#include "QuorvanePCFpga.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Diag.h"
#include "EepromSpiBus.h"
#include "PciSMBus82801.h"
#include "QuorvaneHwType.h"
#include "QuorvaneTestBoard.h"
#include "SimBoardFpga.h"
#include "regAccess.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

using namespace quorvanetest;

// A board of type 0 without any PCI function: neither the board FPGA nor
// the chipset's SMBus; the DataFlash on the parallel port stays.
const BoardVariant& BareBoard() {
  static const BoardVariant v = {0, "no PCI", {}, boardVariant(0)->ports, 0, {}, nullptr, nullptr, {}};
  return v;
}

class PCFpgaTest : public QuorvaneFixture {
 protected:
  void TearDown() override {
    InTask([] { delete g_pQuorvanePCFpga; });
    QuorvaneFixture::TearDown();
  }
  // The board of that variant with its firmware word, then the object
  // made as the boot makes it (its set-up waits on the clock).
  void Make(const BoardVariant& variant, uint32_t ulFirmware = 0) {
    m_pSimBoard = ::Board::create(variant, CardFile("nvram.bin").c_str());
    ASSERT_NE(m_pSimBoard, nullptr);
    m_pChip = m_pSimBoard->chip<SimBoardFpga>("board FPGA");
    if (m_pChip != nullptr && ulFirmware != 0) m_pChip->setFirmwareWord(ulFirmware);
    SetHwType(variant.hwType == 1 ? GLOBAL_HW_TYPE_1 : GLOBAL_HW_TYPE_0);
    RunWithClock([] { QuorvanePCFpgaCreate(); });
    ASSERT_NE(g_pQuorvanePCFpga, nullptr);
    m_pObj = g_pQuorvanePCFpga;
  }
  uintptr_t Bar1(int lType) const { return m_pSimBoard->windowBase(0x10EE, lType == 0 ? 0x0302 : 0x0304, 1); }
  std::vector<std::string> Texts(int lCode) {
    std::vector<std::string> v;
    InTask([&] {
      for (const S_DiagMessage& m : TakeMessages())
        if (m.lCode == lCode) v.emplace_back(m.acText);
    });
    return v;
  }
  static uintptr_t A(const volatile void* p) { return reinterpret_cast<uintptr_t>(p); }

  SimBoardFpga* m_pChip = nullptr;
  CL_QuorvanePCFpga* m_pObj = nullptr;
};

TEST_F(PCFpgaTest, TypeZeroLaysTheBlocksOverTheFoundWindow) {
  Make(*boardVariant(0), 0x0A000300);
  const uintptr_t ulBase = Bar1(0);
  ASSERT_NE(ulBase, 0u);
  EXPECT_EQ(CL_QuorvanePCFpga::GetBaseAddr(), ulBase);
  EXPECT_EQ(g_pQuorvanePCResetWD, static_cast<CL_QuorvanePCResetWD*>(m_pObj));
  EXPECT_TRUE(m_pObj->GetQuorvanePCFpgaReady());
  EXPECT_NE(m_pObj->m_pPciDevice, nullptr);
  EXPECT_EQ(CL_QuorvanePCFpga::m_ucPinOutCpld, 0xA);
  EXPECT_EQ(m_pObj->m_usPinOutActivFpga, 3);
  const struct {
    const char* name;
    const void* p;
    uint32_t off;
  } blocks[] = {
      {"DigOut", m_pObj->m_pDigOutReg, 0x000},
      {"DigIn", m_pObj->m_pDigInReg, 0x010},
      {"FastDigIn", m_pObj->m_pFastDigInReg, 0x020},
      {"DigMessIn", m_pObj->m_pDigMessInReg, 0x030},
      {"MasterEnc", m_pObj->m_pMasterEncReg, 0x200},
      {"AnalogInOut", m_pObj->m_pAnalogInOutReg, 0x300},
      {"Tolbus0DataTransmit", m_pObj->m_pTolbus0DataTransmitReg, 0x400},
      {"Tolbus0DataReceive", m_pObj->m_pTolbus0DataReceiveReg, 0x500},
      {"Tolbus0", m_pObj->m_pTolbus0Reg, 0x600},
      {"Tolbus0 module 3", m_pObj->m_pTolbusMessInReg[3], 0x880},
      {"Tolbus1DataTransmit", m_pObj->m_pTolbus1DataTransmitReg, 0x900},
      {"Tolbus1DataReceive", m_pObj->m_pTolbus1DataReceiveReg, 0xA00},
      {"Tolbus1", m_pObj->m_pTolbus1Reg, 0xB00},
      {"Tolbus1 module 0", m_pObj->m_pTolbusMessInReg[4], 0xC00},
      {"Tolbus1 module 3", m_pObj->m_pTolbusMessInReg[7], 0xD80},
      {"Error", m_pObj->m_pErrorReg, 0xE00},
      {"Event", m_pObj->m_pEventReg, 0xE08},
      {"Interrupt", m_pObj->m_pInterruptReg, 0xE10},
      {"PowerLedWatchdogSercSync", m_pObj->m_pPowerLedWatchdogSercSyncReg, 0xE20},
      {"PIC", m_pObj->m_pPICReg, 0xE30},
      {"CanSwitch", m_pObj->m_pCanSwitchReg, 0xE50},
      {"OptionModule", m_pObj->m_pOptionModuleReg, 0xE60},
      {"SercSyncII", m_pObj->m_pSercSyncIIReg, 0xEE0},
      {"UpdateEeprom", m_pObj->m_pUpdateEepromReg, 0xFF0},
      {"Firmware", m_pObj->m_pFirmwareReg, 0xFF8},
      {"BatteryState", m_pObj->m_pBatteryStateReg, 0xFFC},
  };
  for (const auto& b : blocks) EXPECT_EQ(A(b.p), ulBase + b.off) << b.name;
  // The accessors the encoder and analog objects read.
  EXPECT_EQ(CL_QuorvanePCFpga::GetMasterEncReg(), ulBase + 0x200);
  EXPECT_EQ(CL_QuorvanePCFpga::GetAnalogReg(), ulBase + 0x300);
  EXPECT_EQ(CL_QuorvanePCFpga::GetErrorReg(), ulBase + 0xE00);
  EXPECT_EQ(CL_QuorvanePCFpga::GetEventReg(), ulBase + 0xE08);
  // The CPLD's stand-in is memory outside the window.
  ASSERT_NE(m_pObj->m_pCpldReg, nullptr);
  EXPECT_TRUE(A(m_pObj->m_pCpldReg) < ulBase || A(m_pObj->m_pCpldReg) >= ulBase + 0x1000);
  // The firmware register through its block.
  InTask([&] { EXPECT_EQ(regRead32(&m_pObj->m_pFirmwareReg->lValue), 0x0A000300u); });
}

TEST_F(PCFpgaTest, CaptureCountersAreReachedByIndexOnlyInsideTheBlock) {
  Make(*boardVariant(0));
  const uintptr_t ulBase = Bar1(0);
  const struct {
    int32_t index;
    uintptr_t want;
  } cases[] = {{0, ulBase + 0x100}, {15, ulBase + 0x13C}, {16, 0}, {-1, 0}, {INT32_MIN, 0}};
  for (const auto& c : cases) EXPECT_EQ(A(m_pObj->GetDigMessInCaptureCounter(c.index)), c.want) << c.index;
}

TEST_F(PCFpgaTest, WithoutTheDeviceTheZeroSubstituteHasTheSameLayout) {
  Make(BareBoard());
  const uintptr_t ulBase = CL_QuorvanePCFpga::GetBaseAddr();
  ASSERT_NE(ulBase, 0u);
  EXPECT_EQ(m_pObj->m_pPciDevice, nullptr);
  EXPECT_EQ(A(m_pObj->m_pDigOutReg), ulBase);
  EXPECT_EQ(A(m_pObj->m_pPowerLedWatchdogSercSyncReg), ulBase + 0xE20);
  EXPECT_EQ(A(m_pObj->m_pBatteryStateReg), ulBase + 0xFFC);
  EXPECT_EQ(A(m_pObj->GetDigMessInCaptureCounter(15)), ulBase + 0x13C);
  // Zeros everywhere but the watchdog register the set-up wrote.
  EXPECT_EQ(CL_QuorvanePCFpga::m_ucPinOutCpld, 0);
  const auto* p = reinterpret_cast<const uint8_t*>(ulBase);
  for (uint32_t i = 0; i < CL_QuorvanePCFpga::kSubstituteBytes; ++i)
    if (p[i] != 0) ADD_FAILURE() << "byte 0x" << std::hex << i;
  // No chipset SMBus either: the set-up went on without it.
  EXPECT_EQ(m_pObj->m_pSMBus, nullptr);
  EXPECT_EQ(m_pObj->m_ulTriggerMask, 3u);
  EXPECT_TRUE(m_pObj->GetQuorvanePCFpgaReady());
  // Triggering writes the substitute, nothing beyond it.
  m_pObj->m_bEnableWD = true;
  InTask([&] { m_pObj->TriggerWD(); });
  EXPECT_EQ(p[0xE28], 3);
}

TEST_F(PCFpgaTest, TypeOneHasTheWindowButNoBlocks) {
  Make(*boardVariant(1));
  EXPECT_EQ(CL_QuorvanePCFpga::GetBaseAddr(), Bar1(1));
  EXPECT_EQ(CL_QuorvanePCFpga::m_pEeprom, nullptr);
  const void* aBlocks[] = {m_pObj->m_pDigOutReg,     m_pObj->m_pDigInReg,       m_pObj->m_pFastDigInReg,
                           m_pObj->m_pDigMessInReg,  m_pObj->m_pMasterEncReg,   m_pObj->m_pAnalogInOutReg,
                           m_pObj->m_pTolbus0DataTransmitReg, m_pObj->m_pTolbus0DataReceiveReg,
                           m_pObj->m_pTolbus0Reg,    m_pObj->m_pTolbus1DataTransmitReg,
                           m_pObj->m_pTolbus1DataReceiveReg,  m_pObj->m_pTolbus1Reg,
                           m_pObj->m_pErrorReg,      m_pObj->m_pEventReg,       m_pObj->m_pInterruptReg,
                           m_pObj->m_pPowerLedWatchdogSercSyncReg, m_pObj->m_pSercSyncIIReg,
                           m_pObj->m_pPICReg,        m_pObj->m_pOptionModuleReg, m_pObj->m_pUpdateEepromReg,
                           m_pObj->m_pBatteryStateReg, m_pObj->m_pFirmwareReg, m_pObj->m_pCanSwitchReg,
                           m_pObj->m_pCpldReg};
  for (const void* p : aBlocks) EXPECT_EQ(p, nullptr);
  for (const void* p : m_pObj->m_pTolbusMessInReg) EXPECT_EQ(p, nullptr);
  EXPECT_EQ(CL_QuorvanePCFpga::GetMasterEncReg(), 0u);
  EXPECT_EQ(CL_QuorvanePCFpga::GetErrorReg(), 0u);
  EXPECT_EQ(CL_QuorvanePCFpga::GetEventReg(), 0u);
  EXPECT_EQ(CL_QuorvanePCFpga::GetAnalogReg(), 0u);
  EXPECT_EQ(CL_QuorvanePCFpga::GetInterruptReg(), 0u);
  EXPECT_EQ(m_pObj->GetDigMessInCaptureCounter(0), nullptr);
  // No type plate: the defect message at every start.
  EXPECT_EQ(Texts(CL_QuorvanePCFpga::kMsgHwDefect), (std::vector<std::string>{"no hw detect"}));
  // No watchdog register: triggering and disabling write nothing.
  m_pObj->m_bEnableWD = true;
  InTask([&] {
    m_pObj->TriggerWD();
    m_pObj->DisableQuorvaneP();
  });
  EXPECT_FALSE(m_pSimBoard->chip<SimBoardFpga>("board FPGA") == nullptr);
  EXPECT_EQ(m_pSimBoard->chip<SimBoardFpga>("board FPGA")->watchdogWriteCount(), 0u);
}

// The plate's hardware code against hardware type 0: a known model sets
// the subtype silently, the type's own code changes nothing, any other
// code is the defect message.
TEST_F(PCFpgaTest, TheTypePlateSetsTheSubtypeOrReportsTheDefect) {
  Make(*boardVariant(0));
  // The new board's plate names the KZT 300C.
  EXPECT_EQ(GetHwSubType(), GLOBAL_HW_SUBTYPE_KZT300C);
  EXPECT_TRUE(Texts(CL_QuorvanePCFpga::kMsgHwDefect).empty());
  const struct {
    uint16_t code;
    E_GlobalHwSubType subtype;
    const char* text;
    bool defect;
  } cases[] = {
      {0x501, GLOBAL_HW_SUBTYPE_KZT400C, "KZT 400C", false},
      {0x503, GLOBAL_HW_SUBTYPE_KZT800C, "KZT 800C", false},
      {0x0000, GLOBAL_HW_SUBTYPE_NONE, nullptr, false},
      {0x0001, GLOBAL_HW_SUBTYPE_NONE, nullptr, true},
      {0x0504, GLOBAL_HW_SUBTYPE_NONE, nullptr, true},
      {0x04FF, GLOBAL_HW_SUBTYPE_NONE, nullptr, true},
  };
  CL_EepromSpiBus* pEeprom = CL_QuorvanePCFpga::m_pEeprom;
  ASSERT_NE(pEeprom, nullptr);
  for (const auto& c : cases) {
    SetHwSubType(GLOBAL_HW_SUBTYPE_NONE);
    memcpy(pEeprom->m_aucTypePlate + offsetof(S_EepromTypePlate, wInternalHWCode), &c.code, sizeof c.code);
    InTask([] { CL_QuorvanePCFpga::ReSetHWTypeFromEeprom(); });
    EXPECT_EQ(GetHwSubType(), c.subtype) << c.code;
    EXPECT_EQ(GetHwType(), GLOBAL_HW_TYPE_0) << c.code;
    if (c.text != nullptr) EXPECT_NE(std::string(GetHwTypeString()).find(c.text), std::string::npos) << c.code;
    EXPECT_EQ(Texts(CL_QuorvanePCFpga::kMsgHwDefect),
              c.defect ? std::vector<std::string>{"no hw detect"} : std::vector<std::string>{})
        << c.code;
  }
}

TEST_F(PCFpgaTest, TolbusCheckPassesBothChannelsOfTheMapOnly) {
  Make(*boardVariant(0));
  const CL_QuorvanePCFpga& o = *m_pObj;
  EXPECT_TRUE(o.CheckTolbus(A(&o.m_pTolbus0Reg->uwServiceControl), A(&o.m_pTolbus0Reg->uwServiceStatus),
                            A(o.m_pTolbus0DataTransmitReg), A(o.m_pTolbus0DataReceiveReg)));
  EXPECT_TRUE(o.CheckTolbus(A(&o.m_pTolbus1Reg->uwServiceControl), A(&o.m_pTolbus1Reg->uwServiceStatus),
                            A(o.m_pTolbus1DataTransmitReg), A(o.m_pTolbus1DataReceiveReg)));
  // Service words four bytes apart, areas swapped, registers too far away.
  const uintptr_t a = A(&o.m_pTolbus0Reg->uwServiceControl);
  const uintptr_t c = A(o.m_pTolbus0DataTransmitReg), d = A(o.m_pTolbus0DataReceiveReg);
  EXPECT_FALSE(o.CheckTolbus(a, a + 4, c, d));
  EXPECT_FALSE(o.CheckTolbus(a, a + 2, d + 0x200, d));
  EXPECT_FALSE(o.CheckTolbus(c + 4 * 517, c + 4 * 517 + 2, c, d));
}

TEST_F(PCFpgaTest, TolbusCheckFailsWithoutTheBlocks) {
  Make(*boardVariant(1));
  EXPECT_FALSE(m_pObj->CheckTolbus(0, 0, 0, 0));
}

// The trigger writes only while enabled; the software reset's disable
// writes 8 at once and ends triggering.
TEST_F(PCFpgaTest, WatchdogTriggersOnlyWhileEnabledAndDisablingStopsIt) {
  Make(*boardVariant(0));
  EXPECT_NE(m_pObj->m_pSMBus, nullptr);
  EXPECT_EQ(m_pObj->m_ulTriggerMask, 3u);
  EXPECT_FALSE(m_pObj->m_bEnableWD);
  EXPECT_EQ(m_pChip->watchdogChanges(), (std::vector<uint32_t>{0}));
  EXPECT_EQ(m_pChip->watchdogWriteCount(), 1u);
  EXPECT_TRUE(m_pChip->hardwareEnabled());
  InTask([&] { m_pObj->TriggerWD(); });
  EXPECT_EQ(m_pChip->watchdogWriteCount(), 1u);
  InTask([&] {
    EnableWD();
    m_pObj->TriggerWD();
    m_pObj->TriggerWD();
  });
  EXPECT_EQ(m_pChip->watchdogChanges(), (std::vector<uint32_t>{0, 3}));
  EXPECT_EQ(m_pChip->watchdogWriteCount(), 3u);
  InTask([&] {
    DisAbleQrvPc();
    m_pObj->TriggerWD();
  });
  EXPECT_EQ(m_pChip->watchdogChanges(), (std::vector<uint32_t>{0, 3, 8}));
  EXPECT_EQ(m_pChip->watchdogWriteCount(), 4u);
  EXPECT_FALSE(m_pChip->hardwareEnabled());
  EXPECT_EQ(m_pObj->m_ulTriggerMask, 8u);
  EXPECT_FALSE(m_pObj->m_bEnableWD);
  // Only the enable write frees the hardware again.
  InTask([] { unlockQrvHw(); });
  EXPECT_TRUE(m_pChip->hardwareEnabled());
}

// A cycle task that triggers every tick keeps the board up; once it
// stalls, the board's watchdog disables the hardware after 2 s of the
// board's clock and counts one expiry.
TEST_F(PCFpgaTest, AStalledCycleLetsTheWatchdogDisableTheBoard) {
  Make(*boardVariant(0));
  m_pObj->m_bEnableWD = true;
  const uint32_t ulExpired = g_ulSimWatchdogExpired;
  const int lRate = sysClkRateGet();
  static volatile bool s_bStall;
  s_bStall = false;
  InTask([&] {
    taskSpawn("tCycle", 50, VX_FP_TASK, 64 * 1024, reinterpret_cast<FUNCPTR>(+[] {
                while (!s_bStall) {
                  g_pQuorvanePCResetWD->TriggerWD();
                  taskDelay(1);
                }
                return 0;
              }),
              0);
    Advance(3 * lRate);
  });
  EXPECT_TRUE(m_pChip->hardwareEnabled());
  EXPECT_EQ(g_ulSimWatchdogExpired, ulExpired);
  s_bStall = true;
  InTask([&] { Advance(2 * lRate - 10); });
  EXPECT_TRUE(m_pChip->hardwareEnabled());
  InTask([&] { Advance(20); });
  EXPECT_FALSE(m_pChip->hardwareEnabled());
  EXPECT_EQ(g_ulSimWatchdogExpired, ulExpired + 1);
  // Nothing more to count while nobody triggers.
  InTask([&] { Advance(3 * lRate); });
  EXPECT_EQ(g_ulSimWatchdogExpired, ulExpired + 1);
}

}  // namespace
