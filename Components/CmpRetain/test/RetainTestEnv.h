#pragma once
// Test doubles shared by the tests of retain memory and of application
// areas: a log that keeps every entry's text, and GUIDs by number.

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CMUtils.h"
#include "CmpLog.h"
#include "CmpLogRecorder.h"
#include "CmpSettings.h"
#include "CmpStubs.h"
#include "SettgTestEnv.h"
#include "TestCM.h"

namespace retaintest {

struct Logged {
  int iClass;
  int iInfo;
  std::string text;
};

struct LogDouble final : public CmpLogRecorder {
  void Record(RTS_HANDLE, CMPID, int iClassID, RTS_RESULT, int iInfoID, const char* sz) override {
    entries.push_back({iClassID, iInfoID, sz});
  }
  bool Has(const std::string& part) const {
    for (const Logged& l : entries)
      if (l.text.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<Logged> entries;
};

// The one log double of a test binary, served as the log class.
inline LogDouble& Log() {
  static LogDouble s_log;
  return s_log;
}
inline IBase* CreateLog(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICmpLog*>(&Log());
}

inline RTS_GUID Guid(RTS_UI32 n) {
  RTS_GUID g;
  memset(&g, 0, sizeof(g));
  g.Data1 = n;
  g.Data4[7] = static_cast<RTS_UI8>(n);
  return g;
}

// The loaded components' start up to their tasks, on the card's settings
// file, and their orderly exit; the communication cycle between.
inline void StartHooks() {
  settgtest::InTask([] {
    testcm::StartUp(SettgSetDatabaseName, CH_INIT_SYSTEM2);
    for (RTS_UI32 h : {CH_INIT, CH_INIT2, CH_INIT3, CH_INIT_TASKS}) testcm::CallHook(h);
  });
}
inline void StopHooks() {
  settgtest::InTask([] {
    for (RTS_UI32 h : {CH_EXIT_COMM, CH_EXIT_TASKS, CH_EXIT3, CH_EXIT2, CH_EXIT, CH_EXIT_SYSTEM})
      testcm::CallHook(h, 0, 0, true);
  });
}
inline void CommCycle() {
  settgtest::InTask([] { testcm::CallHook(CH_COMM_CYCLE); });
}

}  // namespace retaintest
