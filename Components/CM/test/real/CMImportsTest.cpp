// The manager on the real system components and the event manager: its
// log lines, console output, settings, pools and events all cross their
// interfaces, so a slot called wrongly shows up here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CM.h"
#include "CMUtils.h"
#include "CmpEventMgr.h"
#include "CmpLog.h"
#include "card.h"
#include "kernelHost.h"

namespace fs = std::filesystem;

namespace {

std::vector<EventParam> s_posted;
void OnExitEvent(EventParam* p) { s_posted.push_back(*p); }

bool StdLogHas(CMPID cmpId, const std::string& text) {
  LogEntry e;
  RTS_RESULT r = ERR_FAILED;
  for (int i = LogGetFirstEntry(nullptr, &e, &r); i >= 0; i = LogGetNextEntry(nullptr, i, &e, &r))
    if (e.CmpId == cmpId && text == e.szInfo) return true;
  return false;
}

// One start and exit of the runtime: the manager's statics live for the
// process.
TEST(CMOnRealComponents, LogConsoleSettingsAndEventsGoThroughTheInterfaces) {
  char tmpl[] = "/tmp/cmimpXXXXXX";
  ASSERT_NE(nullptr, mkdtemp(tmpl));
  std::string dir = tmpl;
  fs::create_directories(dir + "/QSYSTEM");
  std::ofstream(dir + "/QSYSTEM/talo4.cfg", std::ios::binary)
      << "[ComponentManager]\r\nComponent.1=CmpEventMgr\r\n";
  ASSERT_TRUE(host::cardSetRoot(dir.c_str()));
  if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);

  RTS_RESULT rInit = 99;
  RTS_HANDLE hEventMgr = RTS_INVALID_HANDLE;
  RTS_HANDLE hExit2 = RTS_INVALID_HANDLE;
  host::runInTaskFn([&] {
    rInit = CMInit("ide0:\\QSYSTEM\\talo4.cfg", nullptr);
    // Listed in the settings: its name came through the settings interface.
    hEventMgr = CMGetComponentByName("CmpEventMgr", nullptr);
    // Created by the manager through the event manager's interface.
    RTS_RESULT r = ERR_FAILED;
    hExit2 = EventOpen(EVT_CM_Exit2, CMPID_CM, &r);
    if (r == ERR_OK) EventRegisterCallbackFunction(hExit2, OnExitEvent, 0);
  });
  ASSERT_EQ(ERR_OK, rInit);
  EXPECT_NE(RTS_INVALID_HANDLE, hEventMgr);
  ASSERT_NE(RTS_INVALID_HANDLE, hExit2);
  ASSERT_NE(nullptr, hExit2);

  // The manager's lines reach the standard logger as component 1.
  EXPECT_TRUE(StdLogHas(CMPID_CM, "CH_INIT done"));
  EXPECT_TRUE(StdLogHas(CMPID_CM, "Kavanel Control ready"));

  testing::internal::CaptureStdout();
  host::runInTaskFn([] { CMDebugOut("debug <%d>\n", 42); });
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("debug <42>"));

  s_posted.clear();
  host::runInTaskFn([] { CMExit(); });
  ASSERT_EQ(1u, s_posted.size());
  EXPECT_EQ(static_cast<RTS_UI32>(EVT_CM_Exit2), s_posted[0].ulEvent);
  EXPECT_EQ(static_cast<RTS_UI32>(CMPID_CM), s_posted[0].ulProvider);
  EXPECT_EQ(1, s_posted[0].usParamKind);
  EXPECT_EQ(1, s_posted[0].usParamVersion);
  fs::remove_all(dir);
}

}  // namespace
