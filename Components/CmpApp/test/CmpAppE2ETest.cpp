// The application manager in the running image: loaded from the default
// card, its settings moved at start, applications made and found from
// the kernel shell, and an orderly exit through its hooks.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Talo4Process.h"

namespace {

bool WaitFor(Talo4Process& t, const std::string& text) {
  for (int i = 0; i < 400 && t.output().find(text) == std::string::npos; ++i)
    if (t.waitExit(50) != -1) return false;
  return t.output().find(text) != std::string::npos;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The number of a shell answer "value = N = 0x..".
std::string Value(const std::string& answer) {
  size_t at = answer.find("value = ");
  if (at == std::string::npos) return answer;
  return answer.substr(at + 8, answer.find(' ', at + 8) - at - 8);
}

TEST(CmpAppE2E, OldKeyIsMovedAtStartAndApplicationsLiveUntilAnOrderlyExit) {
  Talo4Process t({"--bootline", "fei(0,0)host:talo4 e=127.0.0.1 o=fei0;WDDisabled"},
                 {{"CmpApp", "CreateBootprojectOnDownload", "0"}}, {{"Shell.xml", "<left over/>"}});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(WaitFor(t, "Kavanel Control ready")) << t.output();
  std::string cfg = ReadFile(t.cardDir() + "/QSYSTEM/talo4.cfg");
  EXPECT_NE(cfg.find("Bootproject.CreateOnDownload=0"), std::string::npos) << cfg;
  EXPECT_EQ(cfg.find("CreateBootprojectOnDownload"), std::string::npos) << cfg;

  EXPECT_EQ(Value(t.shell("AppGetNumOfApplications")), "0");
  std::string app = Value(t.shell("AppCreateApplication \"Shell\", 0, g_lMallocArg5"));
  EXPECT_NE(app, "0") << t.shell("g_lMallocArg5") << t.output();
  EXPECT_EQ(Value(t.shell("AppFindApplicationByName \"SHELL\", 0")), app);
  EXPECT_EQ(Value(t.shell("AppGetNumOfApplications")), "1");
  std::ifstream leftOver(t.cardDir() + "/Shell.xml");
  EXPECT_FALSE(leftOver.good()) << "the file an earlier application of that name left";

  EXPECT_EQ(t.shell("PlcExit"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.waitExit(20000), 0) << t.output();
}

}  // namespace
