// The clock master's remote-controller modules without a network: their
// parameter writes, limits, hand-overs by source address, supervision,
// status combination, diagnosis answers and user data.
#include "SyncModul.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ErrorController.h"
#include "SyncBench.h"
#include "SyncCommProt.h"
#include "SyncMaster.h"
#include "Kel7ParameterNeighbours.h"
#include "sysLib.h"
#include "tickLib.h"
#include "Quorvane.h"
#include "kernelHost.h"
#include "taskLib.h"

namespace {

// The second field picks the module and the third the parameter, here 0 for none in particular.
// Connector(1) names the module created second, because Add numbers its modules from 0.
S_LogicalAddress Connector(uint32_t ulInstance) { return {0x806F, ulInstance, 0}; }

class SyncModulTest : public ::testing::Test {
 protected:
  // The modules are destroyed inside a task function, as they were built, and before the derived
  // members go. With the last one gone, g_pSyncModulContr must be null again, so that the next
  // test starts without a controller.
  void TearDown() override {
    host::runInTaskFn([this] { m_modules.clear(); });
    EXPECT_EQ(g_pSyncModulContr, nullptr);
  }
  // A module enabled at an address, prepared as by a configuration run.
  CL_SyncModul& Add(const char* pcAddress, bool bEnable = true) {
    CL_SyncModul* p = nullptr;
    host::runInTaskFn([&] {
      // The instance number is the vector's size before the insertion: 0 for the first module, 1
      // for the second. After m_modules.clear() the count starts at 0 again.
      m_modules.push_back(std::make_unique<CL_SyncModul>(Connector(static_cast<uint32_t>(m_modules.size()))));
      p = m_modules.back().get();
      char ac[16] = {};
      std::strncpy(ac, pcAddress, sizeof ac - 1);
      EXPECT_EQ(p->SetIPAddressString(ac), 0);
      p->SetEnable(bEnable ? 1 : 0);
      // Has to follow the writes: they change the user values, and this call takes them over into
      // the active ones.
      p->InitModule();
    });
    // The reference survives later Add calls, since the vector may move its unique_ptrs but not
    // the modules they own. It dangles once m_modules is cleared.
    return *p;
  }
  // Valid only while a module exists, because the pointer is null without one. A test that needs
  // the list before its first Add goes through CL_SyncModulList::Instance().
  CL_SyncModulContr& Contr() { return *g_pSyncModulContr; }
  template <class F>
  void Run(F f) {
    host::runInTaskFn(f);
  }

  std::vector<std::unique_ptr<CL_SyncModul>> m_modules;
};

TEST_F(SyncModulTest, ConstructorLeavesOneMillisecondAndDisabled) {
  CL_SyncModul& m = Add("192.168.10.2", false);
  EXPECT_EQ(m.m_lUserSlaveCycleTime, 1);
  EXPECT_EQ(m.m_uiUserSlaveCycleErrorLimit, 10);
  EXPECT_EQ(m.Enable, 0);
  EXPECT_EQ(g_pSyncModulContr, &CL_SyncModulList::Instance());
}

// The type has one table of parameter names, made by the first module;
// a later module has no type controller to hand it over.
TEST_F(SyncModulTest, LaterModulesNameTheirParametersThroughTheFirstModulesTable) {
  CL_SyncModul& a = Add("192.168.10.2");
  CL_SyncModul& b = Add("192.168.10.3");
  CL_SyncModul& c = Add("192.168.10.4");
  ASSERT_NE(a.GetNameContr(), nullptr);
  EXPECT_EQ(b.GetNameContr(), a.GetNameContr());
  EXPECT_EQ(c.GetNameContr(), a.GetNameContr());
  for (uint32_t ulPar : {uint32_t(CL_SyncModul::kParEnable), uint32_t(CL_SyncModul::kParDiagCode)}) {
    // The third module has instance 2. Asking it, rather than the first, shows that the lookup
    // works from a module that did not make the table.
    const char* pc = c.LeseName(S_LogicalAddress{0x806F, 2, ulPar});
    ASSERT_NE(pc, nullptr);
    EXPECT_STREQ(pc, ulPar == CL_SyncModul::kParEnable ? "Enable" : "DiagCode");
  }
}

// pcWhat selects the setter: "cycle" means the cycle time, and any other text falls to the error
// limit. A result of -1 also demands that the stored value stays as it was.
struct WriteCase {
  const char* pcWhat;
  int32_t lValue;
  int32_t lResult;
};

TEST_F(SyncModulTest, CycleTimeAndErrorLimitWritesAreRangeChecked) {
  CL_SyncModul& m = Add("192.168.10.2");
  const WriteCase cases[] = {{"cycle", 0, -1},   {"cycle", 101, -1}, {"cycle", 1, 0},  {"cycle", 100, 0},
                             {"cycle", -5, -1},  {"limit", 101, -1}, {"limit", 0, 0},  {"limit", 100, 0}};
  // The cases run on one module and build on each other, so the old value is read anew in each.
  // For example, cycle 100 is accepted, and the refused -5 after it must leave 100 in place.
  for (const WriteCase& c : cases) {
    Run([&] {
      if (std::strcmp(c.pcWhat, "cycle") == 0) {
        const int32_t lOld = m.m_lUserSlaveCycleTime;
        int32_t l = c.lValue;
        EXPECT_EQ(m.SetSlaveCycleTime(&l), c.lResult) << c.lValue;
        EXPECT_EQ(m.m_lUserSlaveCycleTime, c.lResult == 0 ? c.lValue : lOld);
      } else {
        const uint16_t uwOld = m.m_uiUserSlaveCycleErrorLimit;
        // The limit is written as an unsigned 16-bit value. A negative entry in the table would
        // arrive as a large one, -5 as 65531, and so would not test a sign.
        uint16_t uw = static_cast<uint16_t>(c.lValue);
        EXPECT_EQ(m.SetParSlaveCycleErrorLimit(&uw), c.lResult) << c.lValue;
        EXPECT_EQ(m.m_uiUserSlaveCycleErrorLimit, c.lResult == 0 ? uw : uwOld);
      }
    });
  }
}

TEST_F(SyncModulTest, AddressWritesRefuseNoAddressAndTakeEffectAtTheNextRun) {
  CL_SyncModul& m = Add("192.168.10.2");
  const char* bad[] = {"255.255.255.255", "0.0.0.0", "192.168.100.1234", "no address"};
  for (const char* pc : bad) {
    Run([&] {
      // 20 bytes, not 16: "192.168.100.1234" has 16 characters, and cut to 15 it would become the
      // valid address 192.168.100.123.
      char ac[20] = {};
      std::strncpy(ac, pc, sizeof ac - 1);
      EXPECT_EQ(m.SetIPAddressString(ac), -1) << pc;
    });
    EXPECT_STREQ(m.m_psz_UserIPAddress, "192.168.10.2") << pc;
  }
  Run([&] {
    char ac[16] = "192.168.10.3";
    // A value other than zero is planted first, so that the zero expected below proves that the
    // address write drops the old Ethernet address.
    m.m_udlEtherAddress = 0x123456;
    EXPECT_EQ(m.SetIPAddressString(ac), 0);
  });
  // Nothing resolves it without a protocol object.
  EXPECT_EQ(m.m_udlEtherAddress, 0u);
  EXPECT_STREQ(m.m_psz_UserIPAddress, "192.168.10.3");
  // The new text is held as the user address only; the active address keeps the old one until
  // InitModule runs.
  EXPECT_STREQ(m.m_psz_IPAddress, "192.168.10.2");
  Run([&] { m.InitModule(); });
  EXPECT_STREQ(m.m_psz_IPAddress, "192.168.10.3");
  EXPECT_EQ(m.GetIPAddress(), SyncAddressNumber("192.168.10.3"));
}

// The error limit is configured in slave cycles and applied as cycles times cycle time, with the
// warning at half of it: 10 cycles of 10 ms give 100 and 50, and 10 cycles of 100 ms give 1000 and
// 500.
TEST_F(SyncModulTest, LimitsFollowTheCycleTimeInForceAndZeroRestoresTheConfiguredOne) {
  CL_SyncModul& m = Add("192.168.10.2");
  Run([&] {
    int32_t l = 10;
    uint16_t uw = 10;
    m.SetSlaveCycleTime(&l);
    m.SetParSlaveCycleErrorLimit(&uw);
    m.InitModule();
  });
  EXPECT_EQ(m.m_uiSlaveCycleErrorLimit, 100);
  EXPECT_EQ(m.m_uiSlaveCycleWarningLimit, 50);
  Run([&] { Contr().SetUserSlaveCycleTime(100); });
  EXPECT_EQ(m.m_uiSlaveCycleErrorLimit, 1000);
  EXPECT_EQ(m.m_uiSlaveCycleWarningLimit, 500);
  // Zero is no cycle time here but the request to go back to the module's own value. That works
  // because the override of 100 left the configured 10 untouched.
  Run([&] { Contr().SetUserSlaveCycleTime(0); });
  EXPECT_EQ(m.m_lSlaveCycleTime, 10);
  EXPECT_EQ(m.m_uiSlaveCycleErrorLimit, 100);
}

SyncClockDataSlave ClockFrom(uint16_t uwStatus, uint32_t ulLocalTimer1) {
  SyncClockDataSlave st{};
  st.ulLocalTimer1 = ulLocalTimer1;
  st.stSlave.uwStatusWord = uwStatus;
  st.stSlave.ulState = 4;
  // A bit above the low 16 is set on purpose: the module keeps the low word only, so 0x10063 must
  // arrive as 0x0063.
  st.stSlave.ulSyncQuality = 0x10063;
  for (uint32_t i = 0; i < 4; ++i) st.stSlave.aulUserData[i] = 0x11111111u * (i + 1);
  st.stSlave.ulGlobalTimer1 = 777;
  return st;
}

TEST_F(SyncModulTest, ClockTelegramsReachOnlyTheModuleOfTheirSource) {
  CL_SyncModul& b = Add("192.168.10.2");
  CL_SyncModul& c = Add("192.168.10.3");
  CL_SyncModul& off = Add("192.168.10.4", false);
  // c gets no Ethernet address and stays at 0, while the disabled module gets one. That separates
  // the two reasons for refusing a telegram: an unresolved address and a disabled module.
  b.m_udlEtherAddress = 0xB;
  off.m_udlEtherAddress = 0xD;
  const SyncClockDataSlave st = ClockFrom(0x0007, 1234);
  Run([&] {
    Contr().SetSyncSlaveClock(&st, 0xB);
    Contr().SetSyncSlaveClock(&st, 0xD);  // disabled
    // Source 0 equals c's unresolved address. A plain comparison would hand the telegram to c,
    // whose status and receive time must stay 0.
    Contr().SetSyncSlaveClock(&st, 0);    // c's unresolved address
    Contr().SetSyncSlaveClock(&st, 0xE);  // nobody's
  });
  EXPECT_EQ(b.SyncStatusWord, 0x0007);
  EXPECT_EQ(b.m_uwSyncQuality, 0x0063);
  EXPECT_EQ(b.m_ulSlaveDataTimestamp, 777u);
  EXPECT_EQ(b.m_ulReceivedTimer1, 1234u);
  EXPECT_EQ(c.SyncStatusWord, 0);
  EXPECT_EQ(c.m_ulReceivedTimer1, 0u);
  EXPECT_EQ(off.SyncStatusWord, 0);
}

TEST_F(SyncModulTest, StatusCombinesAgreedLowBitsWithAnyHighBit) {
  unsigned short uw = 0;
  // No module exists yet, so the list is reached through Instance(). With nothing to combine, the
  // three low bits stay set and the result is 7.
  Run([&] { CL_SyncModulList::Instance().GetSlaveStatus(uw); });
  EXPECT_EQ(uw, 7);
  CL_SyncModul& b = Add("192.168.10.2");
  CL_SyncModul& c = Add("192.168.10.3");
  CL_SyncModul& off = Add("192.168.10.4", false);
  b.SyncStatusWord = 0x0003;
  c.SyncStatusWord = 0x2007;
  off.SyncStatusWord = 0x8000;
  // The low three bits are ANDed and the higher ones ORed over the enabled modules: 3 & 7 gives 3,
  // and c's 0x2000 is added, hence 0x2003. The 0x8000 of the disabled module must not show up.
  Run([&] { Contr().GetSlaveStatus(uw); });
  EXPECT_EQ(uw, 0x2003);
}

TEST_F(SyncModulTest, UserDataIsReadByConnectorAddressFromEnabledModulesOnly) {
  CL_SyncModul& b = Add("192.168.10.2");
  Add("192.168.10.3", false);
  for (uint32_t i = 0; i < 4; ++i) b.SlaveUserData[i] = 0xA0 + i;
  Run([&] {
    // The length is in bytes: 16 covers the four user data words. The fifth word is a guard that
    // must still be 0 after the copy, and a length of 17 is refused rather than shortened.
    unsigned int aul[5] = {};
    EXPECT_EQ(CL_SyncModulList::ReadSlaveUserData(Connector(0), aul, 16), 0);
    EXPECT_EQ(aul[3], 0xA3u);
    EXPECT_EQ(aul[4], 0u);
    EXPECT_EQ(CL_SyncModulList::ReadSlaveUserData(Connector(0), aul, 17), -1);
    EXPECT_EQ(CL_SyncModulList::ReadSlaveUserData(Connector(0), aul, 0), -1);
    EXPECT_EQ(CL_SyncModulList::ReadSlaveUserData(Connector(0), nullptr, 4), -1);
    EXPECT_EQ(CL_SyncModulList::ReadSlaveUserData(Connector(1), aul, 4), -1);  // disabled
    EXPECT_EQ(CL_SyncModulList::ReadSlaveUserData(Connector(7), aul, 4), -1);  // no module
  });
}

// The supervision after the first clock telegram: e ms without one.
struct SuperviseCase {
  uint16_t uwErrorLimit;  // slave cycles
  uint32_t ulSilentMs;
  bool bWarning;
  bool bError;
};

TEST_F(SyncModulTest, SilentControllerIsReportedFromTheWarningAndTheErrorLimit) {
  // With a 10 ms cycle, a limit of 10 cycles means a warning from 50 ms and an error from 100 ms.
  // At the error limit the warning bit is expected clear, as the error takes its place. A limit of
  // 0 reports the error without any silence.
  const SuperviseCase cases[] = {
      {10, 40, false, false}, {10, 50, true, false}, {10, 100, false, true}, {0, 0, false, true}};
  for (const SuperviseCase& c : cases) {
    // Each case gets a fresh module, removed at the end of the loop body, so that bits reported in
    // one case cannot satisfy the next.
    CL_SyncModul& m = Add("192.168.10.2");
    Run([&] {
      int32_t l = 10;
      uint16_t uw = c.uwErrorLimit;
      m.SetSlaveCycleTime(&l);
      m.SetParSlaveCycleErrorLimit(&uw);
      m.InitModule();
      m.SyncStatusWord = 0x0007;
      m.SupervizeSlaveTelegrams();  // nothing received yet: never reported
      EXPECT_FALSE(m.GetErrorController()->TestState(CL_SyncModul::kBitSync));
      m.m_uwModuleTimerDiag = 0;
      // The subtraction is unsigned and may wrap without harm. Time passing before the check only
      // lengthens the silence; the 40 ms case has 10 ms to spare before the warning.
      m.m_ulReceivedTimer1 = static_cast<uint32_t>(QuorvaneGetTimer1Iec()) - c.ulSilentMs;
      // A receive time of 0 means that no telegram has come yet and would switch the supervision
      // off. 0xFFFFFFFF lies one step before 0 in wrapping arithmetic, so the silence grows by
      // just 1 ms.
      if (m.m_ulReceivedTimer1 == 0) m.m_ulReceivedTimer1 = 0xFFFFFFFFu;  // keep "received"
      m.SupervizeSlaveTelegrams();
    });
    EXPECT_EQ(m.GetErrorController()->TestState(CL_SyncModul::kBitDisturbance), c.bWarning) << c.ulSilentMs;
    EXPECT_EQ(m.GetErrorController()->TestState(CL_SyncModul::kBitSync), c.bError) << c.ulSilentMs;
    // The error replaces the whole status word: the low bits of 0x0007 are gone and 0x8000 stands
    // alone. A warning leaves the word unchanged.
    EXPECT_EQ(m.SyncStatusWord, c.bError ? 0x8000 : 0x0007) << c.ulSilentMs;
    Run([&] { m_modules.clear(); });
  }
}

TEST_F(SyncModulTest, ErrorWithoutSynchronisedBitIsReportedWithoutARequest) {
  CL_SyncModul& m = Add("192.168.10.2");
  // The module has received no clock telegram, a state in which the supervision reports nothing.
  // The bit checked below must therefore come from the status word.
  m.SyncStatusWord = 0x8000;
  Run([&] { m.Cycle(); });
  EXPECT_TRUE(m.GetErrorController()->TestState(CL_SyncModul::kBitSync));
}

TEST_F(SyncModulTest, DiagnosisAnswersAreReportedByCode) {
  CL_SyncModul& b = Add("192.168.10.2");
  b.m_udlEtherAddress = 0xB;
  auto diag = [&](uint16_t uwCode, uint64_t udlSource) {
    SyncSubTelDataDiagnosis st{};
    st.uwDiagCode = uwCode;
    // The %s is deliberate: if the remote text were ever used as a format string, it would ask for
    // an argument that nobody passes.
    std::memcpy(st.acDiagText, "Remote %s text", 14);
    Run([&] { Contr().SetDiagCode(&st, udlSource); });
  };
  diag(100, 0xB);
  for (unsigned int i = 0; i <= 12; ++i) EXPECT_FALSE(b.GetErrorController()->TestState(i)) << i;
  // Must come before the same code is sent from 0xB. Once b's bit is set, a telegram wrongly
  // delivered to b could no longer be noticed.
  diag(193, 0xC);  // nobody's
  EXPECT_FALSE(b.GetErrorController()->TestState(CL_SyncModul::kBitSync));
  diag(191, 0xB);
  EXPECT_EQ(b.m_bActualizeDataErr, 0u);
  diag(193, 0xB);
  EXPECT_TRUE(b.GetErrorController()->TestState(CL_SyncModul::kBitSync));
  diag(194, 0xB);
  EXPECT_TRUE(b.GetErrorController()->TestState(CL_SyncModul::kBitDisturbance));
  diag(57, 0xB);
  EXPECT_TRUE(b.GetErrorController()->TestState(CL_SyncModul::kBitDiag57));
  // One reset clears the reported error and sets m_bActualizeDataErr, which was still 0 after code
  // 191.
  Run([&] { Contr().ResetDiag(); });
  EXPECT_EQ(b.m_bActualizeDataErr, 1u);
  EXPECT_FALSE(b.GetErrorController()->TestState(CL_SyncModul::kBitSync));
}

TEST_F(SyncModulTest, SlaveConfigGoesToTheModuleOfItsAddressText) {
  CL_SyncModul& b = Add("192.168.10.2");
  CL_SyncModul& c = Add("192.168.10.3");
  SyncDataSlaveConfig st{};
  std::strcpy(st.acIPAdd, "192.168.10.3");
  // Copies as many bytes as the field holds, without regard to a terminator. The module is
  // expected to keep 21 characters and to end the text itself.
  std::memcpy(st.acFWVersion, "FW 01.02.03 with a tail", sizeof st.acFWVersion);
  st.uwDataID = 42;
  // The source address is passed as 0 and neither module has an Ethernet address, so the match can
  // only come from the address text in the telegram.
  Run([&] { Contr().SetSlaveConfig(&st, 0); });
  EXPECT_EQ(b.m_bUpdateSlaveConfig, 0u);
  EXPECT_EQ(c.m_bUpdateSlaveConfig, 1u);
  EXPECT_EQ(c.m_uwPublisherID, 42);
  EXPECT_EQ(std::string(c.m_psz_SlaveFW_Version), std::string("FW 01.02.03 with a ta"));
  std::strcpy(st.acIPAdd, "192.168.10.9");
  st.uwDataID = 7;
  Run([&] { Contr().SetSlaveConfig(&st, 0); });
  EXPECT_EQ(b.m_uwPublisherID, 0);
  EXPECT_EQ(c.m_uwPublisherID, 42);
}

TEST_F(SyncModulTest, VersionsStatesAndDuplicateAddressesAreCheckedOverEnabledModules) {
  CL_SyncModul& b = Add("192.168.10.2");
  CL_SyncModul& c = Add("192.168.10.3");
  Add("192.168.10.2", false);  // a disabled twin is no duplicate
  b.m_udlEtherAddress = 0xB;
  c.m_udlEtherAddress = 0xC;
  Run([&] {
    EXPECT_TRUE(Contr().CheckDoubleIPAddress());
    // False because no version has been entered yet. After both are set the same call returns true
    // although 0x0101 and 0x0102 differ; comparing them with a wanted version is left to
    // VerifyModuleProtVersion.
    EXPECT_FALSE(Contr().CheckModuleProtVersion());
    Contr().SetProtVersion(0xB, 0x0101);
    Contr().SetProtVersion(0xC, 0x0102);
    EXPECT_TRUE(Contr().CheckModuleProtVersion());
    EXPECT_FALSE(Contr().VerifyModuleProtVersion(0x0101));
    Contr().SetCrtState(0xC, 2);
    EXPECT_FALSE(c.VerifyModuleCrtState(SYNC_CLOCK_STATE_CONFIG));
  });
  EXPECT_FALSE(b.GetErrorController()->TestState(CL_SyncModul::kBitState));
  EXPECT_TRUE(c.GetErrorController()->TestState(CL_SyncModul::kBitState));
  // An enabled module with c's address makes a real duplicate. The check looks at d's bit, since
  // c's is already set by the state comparison above.
  CL_SyncModul& d = Add("192.168.10.3");
  Run([&] { EXPECT_FALSE(Contr().CheckDoubleIPAddress()); });
  EXPECT_TRUE(d.GetErrorController()->TestState(CL_SyncModul::kBitState));
  // Nothing can be sent without a protocol object: the clock-state check
  // fails, and with no module enabled it fails as well.
  Run([&] { EXPECT_EQ(CL_SyncModulList::CheckSlaveCrtState(&b, 10), -1); });
}

TEST_F(SyncModulTest, ClockStateCheckFailsWithoutAnEnabledModule) {
  Add("192.168.10.2", false);
  Run([&] {
    EXPECT_FALSE(Contr().CheckModEnable());
    EXPECT_EQ(Contr().CheckSlaveCrtState(10u), -1);
  });
}

// The master's checks that talk to the remote controllers, over the tests'
// synchronisation object on fei0 beside a clock master: a responder in
// the receive task's place answers every clock-state request with the
// state it is given, from the module's Ethernet address. The module's
// active address is the broadcast address, so that a request needs no
// address resolution; a master configuration to it is never sent (no
// address number), which counts as no answer.
class SyncModulProtTest : public SyncBench {
 protected:
  // The order matters: the clock, master and module must be in place before the responder starts,
  // as its thread works with the fixture from its first pass.
  void SetUp() override {
    SyncBench::SetUp();
    if (HasFatalFailure()) return;
    m_pSync->SetClockState(SYNC_CLOCK_STATE_CONFIG);
    // The motion cycle's millisecond timer, on which the time-outs run.
    m_pfnSavedMs = CL_Kel7ParameterNeighbours::m_pfnRtpGibZeitInMs;
    // Converts system ticks to milliseconds, multiplying first so that the division loses less: at
    // 60 ticks per second, 90 ticks give 1500 ms.
    CL_Kel7ParameterNeighbours::m_pfnRtpGibZeitInMs = [] {
      return static_cast<int64_t>(tick64Get() * 1000 / static_cast<uint64_t>(sysClkRateGet()));
    };
    m_pMaster = MasterBeside();
    g_pSyncMaster = m_pMaster.get();
    m_pMaster->m_ulMasterCycleTime = 2;
    host::runInTaskFn([this] {
      m_pModul = new CL_SyncModul(Connector(0));
      char ac[16] = "192.168.10.3";
      EXPECT_EQ(m_pModul->SetIPAddressString(ac), 0);
      m_pModul->SetEnable(1);
      m_pModul->InitModule();
      // Written after InitModule, which would otherwise overwrite it with the user address
      // 192.168.10.3.
      std::strcpy(m_pModul->m_psz_IPAddress, "255.255.255.255");
      // Answers are matched to a module by their source, so this has to be the address from which
      // the responder injects its frames.
      m_pModul->m_udlEtherAddress = SyncEtherAddToNumber(kPeerMac);
    });
    m_responder = std::thread([this] {
      while (!m_bStop) {
        for (const auto& f : Sent()) {
          // The length is tested first and protects the reads at 24 and 28. Only requests for the
          // clock state pass; a request for anything else stays unanswered.
          if (f.size() < 30 || f[24] != SYNC_REQUEST_TEL_CODE || f[28] != SYNC_CRT_STATE_TEL_CODE) continue;
          ++m_nRequests;
          const SyncDataCrtState st{m_ulAnswer};
          // State 0 is the fixture's sign for silence: the request is counted but gets no answer.
          // It is also the initial value, so nothing is sent until a test chooses a state.
          if (st.ulState != 0) Inject(SyncFrame(m_abOwn, kPeerMac, SYNC_CRT_STATE_TEL_CODE, Bytes(st)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  void TearDown() override {
    // The responder is stopped and joined before anything is taken down, because it still uses the
    // bench's frames. The global master pointer is cleared before the master itself is destroyed.
    m_bStop = true;
    if (m_responder.joinable()) m_responder.join();
    host::runInTaskFn([this] { delete m_pModul; });
    g_pSyncMaster = nullptr;
    m_pMaster.reset();
    CL_Kel7ParameterNeighbours::m_pfnRtpGibZeitInMs = m_pfnSavedMs;
    SyncBench::TearDown();
  }
  bool MasterReported() const { return m_pMaster->GetMasterErrorController()->TestState(CL_SyncMaster::kBitSlaveConfig); }

  MasterPtr m_pMaster;
  int64_t (*m_pfnSavedMs)() = nullptr;
  CL_SyncModul* m_pModul = nullptr;
  std::thread m_responder;
  // These three are atomic because the responder thread and the test access them at the same time.
  std::atomic<bool> m_bStop{false};
  std::atomic<uint32_t> m_ulAnswer{0};
  std::atomic<int> m_nRequests{0};
};

TEST_F(SyncModulProtTest, ClockStateOneAnswersTheFirstTry) {
  m_ulAnswer = SYNC_CLOCK_STATE_CONFIG;
  // 99 is neither of the results 0 and -1, so a check that never ran cannot pass for one that did.
  int32_t l = 99;
  host::runInTaskFn([&] { l = CL_SyncModulList::CheckSlaveCrtState(m_pModul, 2000); });
  EXPECT_EQ(l, 0);
  EXPECT_EQ(m_nRequests.load(), 1);
  EXPECT_FALSE(m_pModul->GetErrorController()->TestState(CL_SyncModul::kBitState));
}

// Another state is reported at each poll; after three tries of the
// time-out each the check fails.
TEST_F(SyncModulProtTest, AnotherClockStateFailsAfterThreeTries) {
  m_ulAnswer = SYNC_CLOCK_STATE_SYNC_COMMANDED;
  int32_t l = 99;
  const auto t0 = std::chrono::steady_clock::now();
  host::runInTaskFn([&] { l = CL_SyncModulList::CheckSlaveCrtState(m_pModul, 60); });
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(l, -1);
  EXPECT_EQ(m_nRequests.load(), 3);
  // Three tries of 60 ms take at least 180 ms. There is no upper bound, since a loaded host may
  // need longer.
  EXPECT_GE(ms, 3 * 60);
  EXPECT_TRUE(m_pModul->GetErrorController()->TestState(CL_SyncModul::kBitState));
}

// Reachable in state 1 but without its slave configuration: "Wrong
// config" on the master, and the exchange fails.
TEST_F(SyncModulProtTest, ReachableButSilentControllerIsAWrongConfiguration) {
  m_ulAnswer = SYNC_CLOCK_STATE_CONFIG;
  unsigned int ul = 0;
  int32_t l = 99;
  // The responder confirms the state at the first request, hence a count of 1, but supplies no
  // slave configuration. The wait for that runs out after 60 ms.
  host::runInTaskFn([&] { l = g_pSyncModulContr->GetSlaveConfiguration(60, &ul); });
  EXPECT_EQ(l, -1);
  EXPECT_TRUE(MasterReported());
  EXPECT_EQ(m_nRequests.load(), 1);
}

// A slave cycle must be a whole number of master cycles (2 ms here).
TEST_F(SyncModulProtTest, SlaveCycleNoMultipleOfTheMasterCycleIsReportedOnTheMaster) {
  struct Case {
    int32_t lSlaveCycle;
    // 4 is two master cycles of 2 ms, while 3 leaves a remainder. The good case comes first, so
    // that the bit expected clear cannot be left over from the bad one.
    int32_t lResult;
  } cases[] = {{4, 0}, {3, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lSlaveCycle);
    int32_t l = 99;
    host::runInTaskFn([&] {
      int32_t lCycle = c.lSlaveCycle;
      m_pModul->SetSlaveCycleTime(&lCycle);
      // Puts the new cycle time in force before the configuration is checked.
      m_pModul->InitModule();
      l = g_pSyncModulContr->CheckSlaveConfiguration();
    });
    EXPECT_EQ(l, c.lResult);
    EXPECT_EQ(MasterReported(), c.lResult != 0);
  }
}

}  // namespace
