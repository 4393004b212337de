// The replacement manager off the bus: its phase hooks by start mode, the
// firmware check with no downloads and the replacement of families found
// by the check, the identity dialog on a 20 x 4 display with its frames
// (virtual clock), and the device lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FastDeviceReplacementD1D2.h"
#include "FastDeviceReplacementManager.h"
#include "FastDeviceReplacementUtility.h"
#include "FrameHandlerMainDisplay.h"
#include "FrameTestDisplay.h"
#include "LcdNeighbours.h"
#include "PIC.h"
#include "Quorvane.h"
#include "QuorvaneTestBoard.h"
#include "Sercos3.h"
#include "Sercos3ConfigInfo.h"
#include "Sercos3Slave.h"
#include "SercosDevice.h"
#include "ipcomNet.h"
#include "lowmem.h"
#include "sysLib.h"

namespace {

using M = CL_FastDeviceReplacementManager;
using U = CL_FastDeviceReplacementUtility;

// The manager with the flags a run-up sets reachable.
class TestManager : public CL_FastDeviceReplacementManager {
 public:
  using M::m_bFastDeviceReplacementExecuted;
  using M::m_bFastDeviceReplacementPending;
  using M::m_pFDRMutex;
};

// The display, recording each progress line with the state at that moment.
class RecordingLcd : public frametest::ScreenLcd {
 public:
  explicit RecordingLcd(M* pM) : ScreenLcd(pM) {}
  using CL_LcdM410M610N610::SetDisplayMessage;
  int SetDisplayMessage(char cClearMask, const char* pcText, int lLine, int lColumn, unsigned ulLength) override {
    char ac[96];
    std::snprintf(ac, sizeof ac, "%d|%s|%d|%d|%u|state %d", cClearMask, pcText, lLine, lColumn, ulLength,
                  g_pQuorvane != nullptr ? static_cast<int>(g_pQuorvane->m_lFDRState) : -1);
    m_vLines.push_back(ac);
    return ScreenLcd::SetDisplayMessage(cClearMask, pcText, lLine, lColumn, ulLength);
  }
  std::vector<std::string> m_vLines;
};

class Dev final : public CL_SercosDevice {
 public:
  explicit Dev(uint32_t ulInstance) : CL_SercosDevice(S_LogicalAddress{0x8011, ulInstance, 0}, 0, nullptr, 1) {}
  CL_SercosSlave* GetSercosSlaveRef() override { return nullptr; }
};

std::vector<S_LogicalAddress>& Saved() {
  static std::vector<S_LogicalAddress> v;
  return v;
}

constexpr int kRate = 100;  // ticks per second: the dialog waits 30000

class FdrManager : public quorvanetest::QuorvaneFixture {
 protected:
  void SetUp() override {
    QuorvaneFixture::SetUp();
    for (const char* pc : {"D1", "D2", "D3", "D4", "D5"})
      std::filesystem::create_directories(m_dir + "/QSYSTEM/FirmwareDatabase/" + pc);
    Saved().clear();
    CL_LcdNeighbours::m_pfnSysSaveParByLogAddr = [](const S_LogicalAddress* p) {
      Saved().push_back(*p);
      return 0;
    };
    Board();
    InTask([this] {
      sysClkRateSet(kRate);
      m_pManager = new TestManager();
      m_pLcd = new RecordingLcd(m_pManager);
      m_pMaster = new CL_Sercos3(S_LogicalAddress{0x8086, 0, 0});
    });
    RunWithClock([this] { m_pPic = new CL_PIC(); });
    g_pPIC = m_pPic;
    quorvanetest::TakeMessages();
  }
  void TearDown() override {
    g_pPIC = nullptr;
    InTask([this] {
      m_vDevices.clear();
      delete m_pMaster;  // with its slaves
      delete m_pLcd;
      delete m_pManager;
      delete m_pPic;
    });
    CL_LcdNeighbours::m_pfnSysSaveParByLogAddr = nullptr;
    g_ulFastDeviceReplacementTestSwitch = 0;
    U::s_pfnPingCommand = ipnet_cmd_ping;
    QuorvaneFixture::TearDown();
  }

  // The diagnosis messages since the last call, as "code text".
  static std::vector<std::string> Messages() {
    std::vector<std::string> v;
    for (const S_DiagMessage& m : quorvanetest::TakeMessages()) v.push_back(std::to_string(m.lCode) + " " + m.acText);
    return v;
  }
  int32_t& State() { return m_pBoard->m_lFDRState; }

  // Configured devices that found no slave, and slaves of the master
  // without a device (serial numbers SN<topology address>).
  void Lists(int lDevices, std::vector<uint16_t> vSlaves) {
    InTask([&] {
      for (int i = 0; i < lDevices; i++) {
        m_vDevices.push_back(std::make_unique<Dev>(static_cast<uint32_t>(i)));
        ASSERT_EQ(m_pManager->AddUnconnectedDeviceLog(m_vDevices.back().get()), 0);
      }
      for (uint16_t uw : vSlaves) {
        auto* p = new CL_Sercos3Slave(m_pMaster, uw, uw, nullptr);
        std::snprintf(p->m_szSerialNumberController, sizeof p->m_szSerialNumberController, "SN%u", uw);
        m_pMaster->AddSlave(p);
        m_vSlaves.push_back(p);
      }
    });
  }
  // StartFDR in a task of its own on the virtual clock; onTick(tick) runs
  // after each tick from the test's task. The ticks it took.
  template <class T>
  ULONG Dialog(int32_t* pResult, T onTick) {
    ULONG ulTick = 0;
    return RunWithClock([&] { *pResult = m_pManager->StartFDR(m_pMaster); }, 120,
                        [&] { onTick(++ulTick); });
  }
  int Key(int32_t lKey) {
    int r = 0;
    InTask([&] {
      r = lKey == CL_Lcd::kKeyDown ? m_pLcd->ButtonDownClick()
          : lKey == CL_Lcd::kKeyUp ? m_pLcd->ButtonUpClick()
                                   : m_pLcd->ButtonEnterClick();
    });
    return r;
  }
  CL_Frame* Frame(int32_t l) {
    CL_Frame* p = nullptr;
    m_pLcd->GetFrameHandler()->GetFrame(l, &p);
    return p;
  }

  TestManager* m_pManager = nullptr;
  RecordingLcd* m_pLcd = nullptr;
  CL_Sercos3* m_pMaster = nullptr;
  CL_PIC* m_pPic = nullptr;
  std::vector<std::unique_ptr<Dev>> m_vDevices;
  std::vector<CL_Sercos3Slave*> m_vSlaves;  // the master's
};

// --- the phase hooks ------------------------------------------------------------------

TEST_F(FdrManager, ThePhaseTwoHookChecksByStartModeAndSkipsOnceAfterAReplacement) {
  struct Row {
    const char* pcWhat;
    int32_t lMode;
    bool bExecuted;
    bool bChecks;
    int32_t lStateAfter;
  };
  // Without the boot-status object start mode 1 cannot tell the start-up
  // from a later run-up: nothing happens.
  const Row aRows[] = {
      {"mode 0", 0, false, false, 7},
      {"mode 0 after a replacement", 0, true, false, 7},
      {"mode 1 without boot status", 1, false, false, 7},
      {"mode 2", 2, false, true, 0},
      {"mode 2 after a replacement", 2, true, false, 7},
      {"mode 3", 3, false, false, 7},
  };
  for (const Row& r : aRows) {
    m_pBoard->m_lFDRStartMode = r.lMode;
    State() = 7;
    m_pManager->m_bFastDeviceReplacementExecuted = r.bExecuted;
    m_pLcd->m_vLines.clear();
    InTask([&] { m_pManager->CallBackPhase2(); });
    EXPECT_EQ(State(), r.lStateAfter) << r.pcWhat;
    EXPECT_EQ(Messages(), r.bChecks ? (std::vector<std::string>{"330 start", "330 end"}) : std::vector<std::string>{})
        << r.pcWhat;
    EXPECT_EQ(m_pLcd->m_vLines.size(), r.bChecks ? 2u : 0u) << r.pcWhat;
    // The skip is for one run-up only; mode 0 leaves the flag alone.
    EXPECT_EQ(m_pManager->m_bFastDeviceReplacementExecuted, r.bExecuted && r.lMode != 2) << r.pcWhat;
    EXPECT_FALSE(m_pManager->GetPending()) << r.pcWhat;
  }
  // The run-up after the skipped one checks again.
  m_pBoard->m_lFDRStartMode = 2;
  InTask([&] { m_pManager->CallBackPhase2(); });
  EXPECT_EQ(Messages(), (std::vector<std::string>{"330 start", "330 end"}));
}

TEST_F(FdrManager, ACheckWithoutDownloadsShowsItsLineThenClearsItAndRequestsNoPhase) {
  m_pBoard->m_lFDRStartMode = 2;
  InTask([&] { m_pManager->CallBackPhase2(); });
  EXPECT_EQ(m_pLcd->m_vLines, (std::vector<std::string>{"4|FDR checking|3|5|12|state 1", "4||3|1|1|state 1"}));
  EXPECT_EQ(State(), 0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"330 start", "330 end"}));
  EXPECT_EQ(m_pManager->GetFamilyCount(), 0u);
  EXPECT_EQ(m_pLcd->Screen()[2], std::string(20, ' '));
}

TEST_F(FdrManager, WithoutADisplayTheCheckStillRunsAndReportsItsEnd) {
  InTask([&] { m_pManager->SetLcd(nullptr); });
  m_pBoard->m_lFDRStartMode = 2;
  InTask([&] { m_pManager->CallBackPhase2(); });
  EXPECT_EQ(State(), 0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"330 start", "330 end"}));
  InTask([&] { m_pManager->SetLcd(m_pLcd); });
}

TEST_F(FdrManager, ThePhaseZeroHookActsOnlyOnAPendingCheckInModeOneOrTwo) {
  for (int32_t lMode : {0, 3}) {
    m_pBoard->m_lFDRStartMode = lMode;
    m_pManager->m_bFastDeviceReplacementPending = true;
    State() = 2;
    InTask([&] { m_pManager->CallBackPhase0(); });
    EXPECT_EQ(State(), 2) << lMode;
    EXPECT_TRUE(m_pManager->GetPending()) << lMode;
    EXPECT_EQ(Messages(), std::vector<std::string>{}) << lMode;
  }
  m_pBoard->m_lFDRStartMode = 2;
  m_pManager->m_bFastDeviceReplacementPending = false;
  InTask([&] { m_pManager->CallBackPhase0(); });
  EXPECT_EQ(State(), 2);
  EXPECT_EQ(Messages(), std::vector<std::string>{});
}

// A drive file of version T01.33.04.04 in D2 and a configuration with one
// integrated drive on V01.33.04.00 that reports its MAC: the drive family
// has one download. Without a master there is no broadcast address, so
// the exchange ends with an error after the transfer (switched off here).
TEST_F(FdrManager, AReplacementReleasesItsFamiliesAndSlavesSoRunsDoNotGrowTheHeap) {
  std::string h = "Version: 144CE4\nDevType: KMR48/\nDescription: Drive Firmware\n";
  if (h.size() % 2) h += '\n';
  std::string f = {static_cast<char>(h.size() / 2), 0};
  f += h + "image";
  std::ofstream(m_dir + "/QSYSTEM/FirmwareDatabase/D2/KMR48.dat", std::ios::binary) << f;
  auto pSci = std::make_unique<tSercos3ConfigInfo>();
  pSci->NumOfEntries = 1;
  tSercos3ConfigInfoEntry& e = pSci->aSCIEntry[0];
  e.stLogicalAddress = S_LogicalAddress{0x8097, 1, 0};
  e.VendorCode = 1;
  e.WorkingState = 1;
  std::snprintf(e.VendorDeviceId, sizeof e.VendorDeviceId, "KMR48");
  std::snprintf(e.FW_Version, sizeof e.FW_Version, "V01.33.04.00");
  std::snprintf(e.IPAddress, sizeof e.IPAddress, "172.20.0.2");
  std::snprintf(e.MACAddress, sizeof e.MACAddress, "02:1a:2b:3c:4d:5e");
  g_ulFastDeviceReplacementTestSwitch = 1;
  U::s_pfnPingCommand = [](int, char**) { return 0; };
  m_pBoard->m_lFDRStartMode = 2;
  std::vector<std::string> vIds = {"KMR48"};
  auto oneRun = [&] {
    InTask([&] {
      m_pManager->executeOnPhase2(new CL_FastDeviceReplacementD1D2(m_pManager->GetFirmwareDatabasePath() + "/D2",
                                                                   "KMR48/", "dat", vIds, pSci.get()));
    });
    ASSERT_EQ(m_pManager->GetFamilyCount(), 1u);
    m_pManager->m_bFastDeviceReplacementPending = true;
    m_pLcd->m_vLines.clear();
    State() = 2;
    RunWithClock([&] { m_pManager->CallBackPhase0(); });
    EXPECT_EQ(m_pManager->GetFamilyCount(), 0u);
    EXPECT_EQ(State(), 4);
    EXPECT_TRUE(m_pManager->GetExecuted());
    EXPECT_EQ(m_pLcd->m_vLines, (std::vector<std::string>{"4|FDR in progress|3|5|15|state 2", "4||3|1|1|state 4"}));
    const std::vector<std::string> v = Messages();
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v.back(), "330 end");
  };
  oneRun();
  const size_t ulBlocks = lowmem::heapStats().usedBlocks;
  oneRun();
  oneRun();
  oneRun();
  oneRun();
  // The family, its file and its slave left behind are ten blocks a run;
  // the tasks' own bookkeeping moves by a block or two.
  EXPECT_LE(lowmem::heapStats().usedBlocks, ulBlocks + 4);
}

// --- the identity dialog --------------------------------------------------------------

TEST_F(FdrManager, NothingToReplaceIsReportedWithoutADialog) {
  struct Row {
    int lDevices;
    std::vector<uint16_t> vSlaves;
  };
  for (const Row& r : {Row{2, {5}}, Row{0, {5}}}) {
    InTask([&] {
      m_pManager->ClearUnconnectedDevicesLog();
      m_pManager->ClearUnconnectedDevicesPhy();
    });
    Lists(r.lDevices, r.vSlaves);
    int32_t l = 0;
    InTask([&] { l = m_pManager->StartFDR(m_pMaster); });
    EXPECT_EQ(l, ERR_FDR_NOTHINGTOREPLACE) << r.lDevices;
    EXPECT_TRUE(m_pManager->GetFDRDone());
    EXPECT_FALSE(m_pManager->GetFDRError());
    EXPECT_FALSE(m_pLcd->GetFDRInProgress());
  }
}

TEST_F(FdrManager, SlavesWithADeviceOrMatchedInThisPassAreInUse) {
  Lists(0, {1, 2, 3});
  InTask([&] {
    m_vSlaves[0]->m_bMatched = true;
    m_vSlaves[1]->m_pDevice = reinterpret_cast<CL_SercosDevice*>(m_pMaster);  // only compared with null
    std::memset(m_vSlaves[2]->m_szSerialNumberController, 'x', sizeof m_vSlaves[2]->m_szSerialNumberController);
    EXPECT_EQ(m_pManager->AddUnconnectedDevicePhyNotUsedSlaves(m_pMaster), 0);
    m_vSlaves[1]->m_pDevice = nullptr;
  });
  const std::vector<S_FDRDevicePhy>& v = *m_pManager->GetUnconnectedDevicesPhy();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].pSlave, m_vSlaves[2]);
  // At most 80 characters, always ended.
  EXPECT_EQ(std::string(v[0].acSerialNumber), std::string(80, 'x'));
}

TEST_F(FdrManager, AnAcceptedExchangeWritesTheSerialNumberAndEndsTheDialog) {
  Lists(1, {4});
  int32_t l = -1;
  std::vector<int32_t> vStates;
  Dialog(&l, [&](ULONG ulTick) {
    if (ulTick == 10) {
      EXPECT_EQ(m_pLcd->GetCurrentFrame(), Frame(DISPLAY_FRAMEID_FDRSTART));
      EXPECT_TRUE(m_pLcd->GetFDRInProgress());
      EXPECT_EQ(m_pManager->GetDevicesToReplace(), 1u);
      EXPECT_EQ(m_pManager->GetCurrentDevice(), 1u);
      vStates.push_back(State());
      EXPECT_EQ(Key(CL_Lcd::kKeyDown), 0);
      EXPECT_EQ(Key(CL_Lcd::kKeyEnter), 0);
      EXPECT_EQ(m_pLcd->GetCurrentFrame(), Frame(DISPLAY_FRAMEID_FDR));
      EXPECT_EQ(Key(CL_Lcd::kKeyEnter), 0);
    }
  });
  EXPECT_EQ(l, 0);
  EXPECT_EQ(vStates, std::vector<int32_t>{3});
  EXPECT_EQ(State(), 0);
  EXPECT_TRUE(m_pManager->GetFDRDone());
  EXPECT_FALSE(m_pManager->GetFDRError());
  EXPECT_STREQ(m_vDevices[0]->m_szConfiguredSerialNumber, "SN4");
  ASSERT_EQ(Saved().size(), 1u);
  EXPECT_EQ(Saved()[0].ulParameterId, 180u);
  EXPECT_TRUE(m_pManager->GetUnconnectedDevicesLog()->empty());
  EXPECT_FALSE(m_pLcd->GetFDRInProgress());
}

TEST_F(FdrManager, DecliningOnTheStartFrameEndsTheDialogWithError) {
  Lists(1, {4});
  int32_t l = -1;
  Dialog(&l, [&](ULONG ulTick) {
    if (ulTick == 10) { EXPECT_EQ(Key(CL_Lcd::kKeyEnter), 0); }
  });
  EXPECT_EQ(l, 0);
  EXPECT_TRUE(m_pManager->GetFDRDone());
  EXPECT_TRUE(m_pManager->GetFDRError());
  EXPECT_EQ(State(), 0);
  EXPECT_TRUE(Saved().empty());
  EXPECT_STREQ(m_vDevices[0]->m_szConfiguredSerialNumber, "");
}

TEST_F(FdrManager, WithoutAKeyForThreeHundredSecondsTheDialogEndsAndEachKeyGivesThemAgain) {
  struct Row {
    ULONG ulKeyAt;  // tick of an up key, 0 none
    ULONG ulEndsAt;
  };
  const ULONG T = 300 * kRate;
  for (const Row& r : {Row{0, T}, Row{299 * kRate, 299 * kRate + T}}) {
    InTask([&] {
      m_pManager->ClearUnconnectedDevicesLog();
      m_pManager->ClearUnconnectedDevicesPhy();
    });
    Lists(1, {static_cast<uint16_t>(4 + m_vSlaves.size())});
    int32_t l = -1;
    ULONG ulEnded = 0;
    Dialog(&l, [&](ULONG ulTick) {
      if (ulTick == r.ulKeyAt) { EXPECT_EQ(Key(CL_Lcd::kKeyUp), 0); }
      if (ulEnded == 0 && !m_pLcd->GetFDRInProgress()) ulEnded = ulTick;
    });
    EXPECT_EQ(l, 0);
    EXPECT_NEAR(static_cast<double>(ulEnded), static_cast<double>(r.ulEndsAt), 2.0) << r.ulKeyAt;
    EXPECT_FALSE(m_pManager->GetFDRDone());
    EXPECT_TRUE(m_pManager->GetFDRError());
    EXPECT_EQ(State(), 0);
  }
}

TEST_F(FdrManager, MissingObjectsAndArgumentsGiveTheirCodes) {
  Lists(1, {4});
  InTask([&] {
    EXPECT_EQ(m_pManager->StartFDR(nullptr), ERR_FDR_NULLPOINTER);
    EXPECT_EQ(m_pManager->AddUnconnectedDeviceLog(nullptr), ERR_FDR_NULLPOINTER);
    EXPECT_EQ(m_pManager->AddUnconnectedDevicePhy(nullptr), ERR_FDR_NULLPOINTER);
    EXPECT_EQ(m_pManager->AddUnconnectedDevicePhyNotUsedSlaves(nullptr), ERR_FDR_NULLPOINTER);
    EXPECT_EQ(m_pManager->GetUnconnectedDevicesLog()->size(), 1u);
    m_pManager->SetLcd(nullptr);
    EXPECT_EQ(m_pManager->StartFDR(m_pMaster), ERR_FDR_INTERNAL);
    EXPECT_EQ(m_pManager->StopFDR(1, 0, 0), ERR_FDR_INTERNAL);
    m_pManager->SetLcd(m_pLcd);
    g_pPIC = nullptr;
    EXPECT_EQ(m_pManager->StartFDR(m_pMaster), ERR_FDR_INTERNAL);
    EXPECT_EQ(m_pManager->StopFDR(1, 0, 0), ERR_FDR_INTERNAL);
    g_pPIC = m_pPic;
    SEM_ID sem = m_pManager->m_pFDRMutex;
    m_pManager->m_pFDRMutex = nullptr;
    EXPECT_EQ(m_pManager->FDRTimeoutTrigger(), ERR_FDR_INTERNAL);
    m_pManager->m_pFDRMutex = sem;
    EXPECT_EQ(m_pManager->FDRTimeoutTrigger(), 0);
  });
  // No dialog was shown.
  EXPECT_FALSE(m_pLcd->GetFDRInProgress());
}

}  // namespace
