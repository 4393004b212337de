// The board FPGA object on a simulated board: the register map over the
// found window or the zero substitute, the subtype from the type plate,
// the Tolbus check, the watchdog with the board's model of it, and the
// reset operations through the board microcontroller.
#include "QuorvanePCFpga.h"
#include "TolbusServiceChannel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Diag.h"
#include "EepromSpiBus.h"
#include "PciSMBus82801.h"
#include "Kel7Identifizierbar.h"
#include "ObjVerwBootStatus.h"
#include "QuorvaneHwType.h"
#include "QuorvaneStart.h"
#include "QuorvaneTestBoard.h"
#include "SimBoardFpga.h"
#include "SimBoardMicro.h"
#include "semLib.h"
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
    if (p[i] != 0) { ADD_FAILURE() << "byte 0x" << std::hex << i; }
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
    if (c.text != nullptr) {
      EXPECT_NE(std::string(GetHwTypeString()).find(c.text), std::string::npos) << c.code;
    }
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

// The service channel binds through the board object's check: channel 0's
// own words and areas, never areas the check refuses.
TEST_F(PCFpgaTest, TolbusServiceChannelBindsThroughTheCheck) {
  Make(*boardVariant(0));
  const CL_QuorvanePCFpga& o = *m_pObj;
  InTask([&] {
    int32_t lState = 0;
    CL_TolbusServiceChannel good(&lState), bad(&lState);
    good.SetServiceChannelTransmitReceiveRef(&o.m_pTolbus0Reg->uwServiceControl, &o.m_pTolbus0Reg->uwServiceStatus,
                                             o.m_pTolbus0DataTransmitReg->ServiceDataModulDataTransmit,
                                             o.m_pTolbus0DataReceiveReg->ServiceDataModulDataTransmitReceive, nullptr);
    // The status word four bytes behind the control word.
    bad.SetServiceChannelTransmitReceiveRef(&o.m_pTolbus0Reg->uwServiceControl, &o.m_pTolbus0Reg->uwServiceControl + 2,
                                            o.m_pTolbus0DataTransmitReg->ServiceDataModulDataTransmit,
                                            o.m_pTolbus0DataReceiveReg->ServiceDataModulDataTransmitReceive, nullptr);
    EXPECT_EQ(good.m_puwServiceStatus, &o.m_pTolbus0Reg->uwServiceStatus);
    EXPECT_EQ(good.m_pTransmitTelegramStruct[0]->m_pQuorvanePCFpgaTolbusData,
              o.m_pTolbus0DataTransmitReg->ServiceDataModulDataTransmit);
    EXPECT_EQ(bad.m_puwServiceStatus, nullptr);
    EXPECT_EQ(bad.m_pTransmitTelegramStruct[0]->m_pQuorvanePCFpgaTolbusData, nullptr);
  });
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

// The reset operations on the virtual clock with the microcontroller's
// commands ignored: what each sends when (ms from its start), the screen,
// the semaphore and the diagnosis at its end.
class ResetWDTest : public PCFpgaTest {
 protected:
  struct Event {
    long lMs;
    std::string sWhat;
    bool operator==(const Event&) const = default;
  };
  void SetUp() override {
    PCFpgaTest::SetUp();
    g_ulSimPicIgnoreCommands = 1;
    s_events.clear();
    s_bBootloader = false;
    s_lTakeAnswer = 0;
    s_ulStart = 0;
  }
  void TearDown() override {
    g_ulSimPicIgnoreCommands = 0;
    UnlinkMicro();
    CL_ObjVerwBootStatus::m_pfnLcdSetPredefinedDisplayMessages = nullptr;
    if (s_sem != nullptr) semDelete(s_sem);
    s_sem = nullptr;
    PCFpgaTest::TearDown();
  }
  static void Note(const std::string& s) {
    s_events.push_back({static_cast<long>((tickGet() - s_ulStart) * 1000 / sysClkRateGet()), s});
  }
  // The display and the microcontroller's seams as doubles that note
  // their calls; the semaphore a real one, taken without waiting.
  static void LinkMicro() {
    CL_ObjVerwBootStatus::m_pfnLcdSetPredefinedDisplayMessages = [](int m, int v, const char* pc) {
      Note("screen " + std::to_string(m) + " " + std::to_string(v) + " '" + pc + "'");
    };
    if (s_sem == nullptr) s_sem = semBCreate(SEM_Q_FIFO, SEM_FULL);
    CL_QuorvanePCResetWDNeighbours::m_pfnPicSemTakeCommunication = [](int) {
      const int r = s_lTakeAnswer != 0 ? s_lTakeAnswer : (semTake(s_sem, NO_WAIT) == OK ? 0 : -1);
      Note("take " + std::to_string(r));
      return r;
    };
    CL_QuorvanePCResetWDNeighbours::m_pfnPicSemGiveCommunication = [](int) {
      Note("give");
      return semGive(s_sem) == OK ? 0 : -1;
    };
    CL_QuorvanePCResetWDNeighbours::m_pfnPicIsBootloaderActive = [] { return s_bBootloader; };
    CL_QuorvaneStartNeighbours::m_pfnPicColdResetInBootloaderMode = [] {
      Note("bootloader cold reset");
      return 0;
    };
  }
  static void UnlinkMicro() {
    CL_QuorvanePCResetWDNeighbours::m_pfnPicSemTakeCommunication = nullptr;
    CL_QuorvanePCResetWDNeighbours::m_pfnPicSemGiveCommunication = nullptr;
    CL_QuorvanePCResetWDNeighbours::m_pfnPicIsBootloaderActive = nullptr;
    CL_QuorvaneStartNeighbours::m_pfnPicColdResetInBootloaderMode = nullptr;
  }
  // Runs the operation while the clock moves tick by tick; each command
  // the microcontroller got is noted at the tick it came. The events, the
  // operation's own end last ("end").
  template <class F>
  std::vector<Event> Run(F&& f) {
    s_events.clear();
    (void)Texts(0);
    SimBoardMicro* pMicro = m_pSimBoard->chip<SimBoardMicro>("board microcontroller");
    InTask([] { s_ulStart = tickGet(); });
    RunWithClock(std::forward<F>(f), 120, [pMicro] {
      if (pMicro == nullptr) return;
      for (const SimBoardMicro::Command& c : pMicro->takeCommands()) {
        char ac[32];
        snprintf(ac, sizeof ac, "0x%02X", c.command);
        Note(ac + std::string(c.data == std::vector<uint8_t>{0xA5} ? "" : " unconfirmed"));
      }
    });
    InTask([] { Note("end"); });
    return s_events;
  }
  // The diagnosis the operation left: code, type and text of each message
  // from the controller's address.
  std::vector<std::string> Reports() {
    std::vector<std::string> v;
    const S_LogicalAddress st = CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(0x3A010000);
    InTask([&] {
      for (const S_DiagMessage& m : TakeMessages())
        if (m.stSource.ulModuleType == st.ulModuleType && m.stSource.ulInstance == st.ulInstance)
          v.push_back(std::to_string(m.lCode) + " " + std::to_string(m.eMsgType) + " " + m.acText);
    });
    return v;
  }
  // The times of the events named s.
  static std::vector<long> Times(const std::vector<Event>& v, const std::string& s) {
    std::vector<long> t;
    for (const Event& e : v)
      if (e.sWhat == s) t.push_back(e.lMs);
    return t;
  }
  // Ten times starting near lFirstMs, lStepMs apart (each attempt's
  // transfer adds a few ms).
  static void ExpectAttempts(const std::vector<long>& t, long lFirstMs, long lStepMs, const char* pc) {
    ASSERT_EQ(t.size(), 10u) << pc;
    for (size_t i = 0; i < t.size(); i++)
      EXPECT_NEAR(t[i], lFirstMs + static_cast<long>(i) * lStepMs, 10 + 3 * static_cast<long>(i)) << pc << " " << i;
  }

  static inline std::vector<Event> s_events;
  static inline bool s_bBootloader = false;
  static inline int s_lTakeAnswer = 0;
  static inline ULONG s_ulStart = 0;
  static inline SEM_ID s_sem = nullptr;
};

// Standard boards: the reset's fifth of a second, then the warm-start
// command, every 3.2 s; the warm start without the wait; the cold reset
// its own command; a running boot loader is asked instead. The early
// board (pin-out below 3, not type 0) sends the cold-reset command in
// every operation.
TEST_F(ResetWDTest, EachResetSendsItsCommandTenTimesThenReportsTheFailure) {
  struct Row {
    const char* what;
    const BoardVariant* board;
    uint32_t firmware;  // pin-out in bits 24 to 27
    bool bootloader;
    void (CL_QuorvanePCResetWD::*op)();
    const char* sent;
    long firstMs, stepMs;
    const char* report;
  };
  using R = CL_QuorvanePCResetWD;
  const Row rows[] = {
      {"p 5, reset", boardVariant(0), 0x05000000, false, &R::ResetQuorvaneM410610, "0x50", 200, 3200,
       "308 2 Reset failed"},
      {"p 2 on type 0 is standard", boardVariant(0), 0x02000000, false, &R::ResetQuorvaneM410610, "0x50", 200,
       3200, "308 2 Reset failed"},
      {"p 5, warm start", boardVariant(0), 0x05000000, false, &R::WarmStartQuorvaneM410610, "0x50", 0, 3000,
       "308 2 WarmStart failed"},
      {"p 5, cold reset", boardVariant(0), 0x05000000, false, &R::ColdResetQuorvaneM410610, "0x35", 0, 3000,
       "308 2 ColdReset failed"},
      {"boot loader, reset", boardVariant(0), 0x05000000, true, &R::ResetQuorvaneM410610, "bootloader cold reset",
       0, 3000, "308 2 Reset failed"},
      {"boot loader, cold reset", boardVariant(0), 0x05000000, true, &R::ColdResetQuorvaneM410610,
       "bootloader cold reset", 0, 3000, "308 2 ColdReset failed"},
      {"early board, reset", boardVariant(1), 0, true, &R::ResetQuorvaneM410610, "0x35", 0, 3000,
       "308 2 Reset failed"},
      {"early board, warm start", boardVariant(1), 0, false, &R::WarmStartQuorvaneM410610, "0x35", 0, 3000,
       "308 2 WarmStart failed"},
      {"early board, cold reset", boardVariant(1), 0, false, &R::ColdResetQuorvaneM410610, "0x35", 0, 3000,
       "308 2 ColdReset failed"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    InTask([] { delete g_pQuorvanePCFpga; });
    if (m_pSimBoard != nullptr) {
      EXPECT_TRUE(m_pSimBoard->takeViolations().empty());
    }
    m_pSimBoard.reset();
    ASSERT_NO_FATAL_FAILURE(Make(*r.board, r.firmware));
    if (m_pObj->m_pSMBus == nullptr) {
      // Type 1 makes no SMBus object: give it one, as a later board could.
      InTask([&] {
        m_pObj->m_pSMBus = new CL_PciSMBus82801();
        m_pObj->m_pSMBus->Init();
      });
    }
    LinkMicro();
    s_bBootloader = r.bootloader;
    const std::vector<Event> v = Run([&] { (m_pObj->*r.op)(); });
    ASSERT_GE(v.size(), 3u);
    EXPECT_EQ(v[0], (Event{0, "screen 4 0 ''"}));
    EXPECT_EQ(v[1], (Event{0, "take 0"}));
    ExpectAttempts(Times(v, r.sent), r.firstMs, r.stepMs, r.sent);
    for (const char* pc : {"0x50", "0x35", "0x34", "bootloader cold reset"})
      if (std::string(pc) != r.sent) {
        EXPECT_TRUE(Times(v, pc).empty()) << pc;
      }
    // Given back after the last attempt's wait, at the end.
    ASSERT_EQ(Times(v, "give").size(), 1u);
    EXPECT_NEAR(Times(v, "give")[0], 10 * r.stepMs, 50);
    EXPECT_NEAR(Times(v, "end")[0], 10 * r.stepMs, 50);
    EXPECT_EQ(Reports(), std::vector<std::string>{r.report});
  }
}

// The switch-off: ten commands a second apart, then the report; the
// semaphore it gave back is free for the next one at once.
TEST_F(ResetWDTest, AShutdownThatIsIgnoredReportsItAndFreesTheMicrocontroller) {
  Make(*boardVariant(0), 0x05000000);
  LinkMicro();
  for (int i = 0; i < 2; i++) {
    SCOPED_TRACE(i);
    const std::vector<Event> v = Run([] { Shutdown(); });
    ASSERT_GE(v.size(), 2u);
    EXPECT_EQ(v[0], (Event{0, "screen 5 0 ''"}));
    EXPECT_EQ(v[1], (Event{0, "take 0"}));
    ExpectAttempts(Times(v, "0x34"), 0, 1000, "0x34");
    EXPECT_EQ(Times(v, "give").size(), 1u);
    EXPECT_NEAR(Times(v, "end")[0], 10000, 50);
    EXPECT_EQ(Reports(), std::vector<std::string>{"308 2 Shutdown failed"});
  }
  // A take that failed is not given back.
  s_lTakeAnswer = -1;
  const std::vector<Event> v = Run([] { Shutdown(); });
  EXPECT_TRUE(Times(v, "give").empty());
  ExpectAttempts(Times(v, "0x34"), 0, 1000, "0x34");
  EXPECT_EQ(Reports(), std::vector<std::string>{"308 2 Shutdown failed"});
}

// Without display and microcontroller seams the same commands and report;
// without the SMBus object no command, the same attempts and report.
TEST_F(ResetWDTest, MissingNeighboursSkipOnlyTheirStep) {
  Make(*boardVariant(0), 0x05000000);
  std::vector<Event> v = Run([&] { m_pObj->ResetQuorvaneM410610(); });
  ExpectAttempts(Times(v, "0x50"), 200, 3200, "0x50");
  EXPECT_EQ(v.front().sWhat, "0x50");
  EXPECT_EQ(Reports(), std::vector<std::string>{"308 2 Reset failed"});
  InTask([&] {
    delete m_pObj->m_pSMBus;
    m_pObj->m_pSMBus = nullptr;
  });
  LinkMicro();
  v = Run([&] { m_pObj->ShutdownM410610(); });
  EXPECT_EQ(v.size(), 4u);  // screen, take, give, end
  EXPECT_TRUE(Times(v, "0x34").empty());
  EXPECT_NEAR(Times(v, "end")[0], 10000, 50);
  EXPECT_EQ(Reports(), std::vector<std::string>{"308 2 Shutdown failed"});
}

// The older board's reset writes its CPLD's stand-in, which is memory:
// the screen, 0x80 in byte 6, nothing sent.
TEST_F(ResetWDTest, TheOlderBoardsResetOnlyWritesTheCpldStandIn) {
  Make(*boardVariant(0));
  LinkMicro();
  const std::vector<Event> v = Run([&] { m_pObj->ResetQuorvaneM210(); });
  EXPECT_EQ(v, (std::vector<Event>{{0, "screen 4 0 ''"}, {v.back().lMs, "end"}}));
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(m_pObj->m_pCpldReg)[6], 0x80);
  EXPECT_TRUE(Reports().empty());
}

// The controller's shut-down and the boot's cold reset reach the
// operations; without the object the shut-down says so.
TEST_F(ResetWDTest, TheControllersShutdownAndTheBootsColdResetReachTheMicrocontroller) {
  bool b = true;
  InTask([&] { b = QuorvanePCShutdown(); });
  EXPECT_FALSE(b);
  Make(*boardVariant(0), 0x05000000);
  ASSERT_NE(CL_QuorvaneStartNeighbours::m_pfnColdReset, nullptr);
  std::vector<Event> v = Run([&] { b = QuorvanePCShutdown(); });
  EXPECT_TRUE(b);
  EXPECT_EQ(Times(v, "0x34").size(), 10u);
  EXPECT_EQ(Reports(), std::vector<std::string>{"308 2 Shutdown failed"});
  v = Run([] { CL_QuorvaneStartNeighbours::m_pfnColdReset(); });
  EXPECT_EQ(Times(v, "0x35").size(), 10u);
  EXPECT_EQ(Reports(), std::vector<std::string>{"308 2 ColdReset failed"});
}

}  // namespace
