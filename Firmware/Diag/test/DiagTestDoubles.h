#pragma once
// Doubles for the diagnosis tests: every neighbour the manager calls
// records its call in one list, a fixture makes a fresh manager and
// register, a ticker moves the virtual clock while a test task sleeps,
// and an owner object with a parameter-name table carries properties.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "Diag.h"
#include "DiagNeighbours.h"
#include "DiagProperties.h"
#include "DiagPropertiesContr.h"
#include "ErrorController.h"
#include "Kel7ObjMitPar.h"
#include "Kel7Par.h"
#include "ObjVerwParNameContr.h"
#include "VirtualTicker.h"
#include "kernelHost.h"
#include "msgQLib.h"
#include "semLib.h"
#include "taskLib.h"

namespace diagtest {

inline std::vector<std::string>& calls() {
  static std::vector<std::string> v;
  return v;
}

// The time stamp of each message given to the logger.
inline std::vector<uint64_t>& logTimes() {
  static std::vector<uint64_t> v;
  return v;
}

inline std::string adr(S_LogicalAddress st) {
  char ac[64];
  snprintf(ac, sizeof ac, "{%x,%x,%x}", st.ulModuleType, st.ulInstance, st.ulParameterId);
  return ac;
}

inline int32_t& statusWord() {
  static int32_t l = -1;
  return l;
}

inline void RecordRuntimeLog(int lClass, int lErr, int lInfo, const char* pcFormat, ...) {
  char ac[256];
  va_list args;
  va_start(args, pcFormat);
  vsnprintf(ac, sizeof ac, pcFormat, args);
  va_end(args);
  calls().push_back("RuntimeLog " + std::to_string(lClass) + " " + std::to_string(lErr) + " " +
                    std::to_string(lInfo) + " " + ac);
}

inline void LinkRecorders() {
  using N = CL_DiagNeighbours;
  N::m_pfnDiagResetControllerEnable = [](S_LogicalAddress st) { calls().push_back("ResetEnable " + adr(st)); };
  N::m_pfnDiagSetControllerEnable = [](S_LogicalAddress st) { calls().push_back("SetEnable " + adr(st)); };
  N::m_pfnDiagResetControllerStop = [](int l) { calls().push_back("ResetStop " + std::to_string(l)); };
  N::m_pfnGetSercosStatusWord = [](S_LogicalAddress) { return statusWord(); };
  N::m_pfnSercos3AppResetDiag = [] { calls().push_back("Sercos3App"); };
  N::m_pfnRtpResetDiag = [] { calls().push_back("Rtp"); };
  N::m_pfnGlobalMemoryResetDiag = [] { calls().push_back("GlobalMemory"); };
  N::m_pfnCamSwitchGroupResetDiag = [] { calls().push_back("CamSwitchGroup"); };
  N::m_pfnVezTaskResetDiag = [] { calls().push_back("VezTask"); };
  N::m_pfnLedErrorOn = [] { calls().push_back("LedOn"); };
  N::m_pfnLedErrorOff = [] { calls().push_back("LedOff"); };
  N::m_pfnSetResetDeviceDiagState = [](S_LogicalAddress st, uint32_t ul, bool b) {
    char ac[32];
    snprintf(ac, sizeof ac, " 0x%x %d", ul, b ? 1 : 0);
    calls().push_back("DeviceDiag " + adr(st) + ac);
  };
  N::m_pfnLoggerDiagInsert = [](S_LogicalAddress st, const char* pc, int l, uint64_t udlTimeMs) {
    calls().push_back("Log " + adr(st) + " " + pc + " " + std::to_string(l));
    logTimes().push_back(udlTimeMs);
  };
  N::m_pfnRuntimeLogAdd = RecordRuntimeLog;
  N::m_pfnDiagQuitCallback = [](S_LogicalAddress st) {
    calls().push_back("QuitCallback " + adr(st));
    return 0;
  };
}

// Calls that start with the prefix.
inline std::vector<std::string> callsOf(const std::string& prefix) {
  std::vector<std::string> v;
  for (const std::string& s : calls())
    if (s.compare(0, prefix.size(), prefix) == 0) v.push_back(s);
  return v;
}

inline bool hasCall(const std::string& prefix) { return !callsOf(prefix).empty(); }

// Handles every queued message in the caller's task.
inline void Drain() {
  while (msgQNumMsgs(g_pDiag->GetMsgQueue()) > 0) g_pDiag->Handler();
}

inline std::vector<S_DiagMessage> TakeMessages() {
  std::vector<S_DiagMessage> v;
  S_DiagMessage st;
  while (msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&st), sizeof st, NO_WAIT) ==
         static_cast<ssize_t>(sizeof st))
    v.push_back(st);
  return v;
}

inline std::vector<S_DiagReport> TakeReports() {
  std::vector<S_DiagReport> v;
  S_DiagReport st;
  while (msgQReceive(g_pDiag->GetReportQueue(), reinterpret_cast<char*>(&st), sizeof st, NO_WAIT) ==
         static_cast<ssize_t>(sizeof st))
    v.push_back(st);
  return v;
}

// Exactly one message queued, with these fields.
inline void ExpectOneMessage(int lCode, int lKind, const std::string& sSource, const std::string& sText) {
  std::vector<S_DiagMessage> v = TakeMessages();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].lCode, lCode);
  EXPECT_EQ(v[0].lKind, lKind);
  EXPECT_EQ(adr(v[0].stSource), sSource);
  EXPECT_EQ(std::string(v[0].acText), sText);
}

// Moves the virtual clock while a test task sleeps.
using Ticker = VirtualTicker;

// An owner with room for parameters 1 to 130 and its own name table.
class Owner : public CL_Kel7ObjMitPar {
 public:
  explicit Owner(int32_t lLogAdr) : CL_Kel7ObjMitPar(lLogAdr, 130, nullptr) {
    m_pObjVerwParNameContr = new CL_ObjVerwParNameContr(130);
  }
  ~Owner() override { delete m_pObjVerwParNameContr; }
};

// Properties as the owners of type 0x27 make them: DiagClass 0x77,
// DiagCode 0x0F, DiagMsg 0x11 (40), DiagExtMsg 0x79 (15), DiagSource 0x78.
inline CL_DiagProperties* NewProperties(Owner* pOwner, int lMsgLen = 40, int lCodeAdr = 0x0F, int lMsgAdr = 0x11,
                                        int lMask = static_cast<int>(0xFFFF0000u)) {
  int32_t lType = static_cast<int32_t>(static_cast<uint32_t>(pOwner->GibLogAdr()) & 0xFF000000u);
  auto par = [lType](int l) { return l != 0 ? lType | l : 0; };
  return new CL_DiagProperties(pOwner->GibLogAdr(), pOwner, true, INT32_MIN, INT32_MAX, 0, par(0x77), "AD",
                               "DiagClass", INT32_MIN, INT32_MAX, 0, par(lCodeAdr), "AD", "DiagCode", lMsgLen,
                               par(lMsgAdr), "AD", "DiagMsg", "", 15, par(0x79), "AD", "DiagExtMsg", "", par(0x78),
                               "AD", "DiagSource", lMask);
}

// A fresh manager and register with recording neighbours for each test.
class DiagFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    calls().clear();
    statusWord() = -1;
    g_ulKel7TestSwitch = 0;
    CL_DiagNeighbours::ClearAll();
    LinkRecorders();
    host::runInTaskFn([this] {
      m_pContr = new CL_DiagPropertiesContr();
      CL_Diag::Create();
    });
  }
  void TearDown() override {
    host::runInTaskFn([this] {
      delete g_pDiag;
      delete m_pContr;
    });
    CL_DiagNeighbours::ClearAll();
    if (CL_DiagProperties::m_spErrorController != nullptr) CL_DiagProperties::m_spErrorController->Reset();
    if (CL_Kel7Par::m_spErrorController != nullptr) CL_Kel7Par::m_spErrorController->Reset();
  }
  template <class F>
  void InTask(F&& f, int lPriority = 100) {
    host::runInTaskFn(std::forward<F>(f), lPriority);
  }

  CL_DiagPropertiesContr* m_pContr = nullptr;
};

}  // namespace diagtest
