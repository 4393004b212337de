// Calls of controller functions by name in a booted talo4 on a copy of
// the default card that lists five of them, through talo4-online: the
// clock rate read, the message log saved into the card folder, the
// serving task and its priority during and after a call, a fault in the
// function that ends only its request, and what is refused: a name not
// listed (said on the console and in the log), a priority outside the
// band, no login, a user database that denies it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "Vez2ComOnlineE2E.h"

namespace {

namespace fs = std::filesystem;

class Vez2ComExternCallE2E : public Vez2ComOnlineE2E<Vez2ComExternCallE2E> {
 public:
  static std::vector<CardSetting> CardSettings() {
    return {{"CmpOrim", "ExternCall.Allow.1", "sysClkRateGet"},
            {"CmpOrim", "ExternCall.Allow.2", "MsgLogSave"},
            {"CmpOrim", "ExternCall.Allow.3", "taskPriorityGet"},
            {"CmpOrim", "ExternCall.Allow.4", "taskIdSelf"},
            {"CmpOrim", "ExternCall.Allow.5", "bootlineSearchOther"}};
  }
};

// The 32-bit little-endian value of the hex bytes after "code C length L: ".
long long EntryValue(const std::string& sOut, const std::string& sEntry) {
  const size_t at = sOut.find(sEntry);
  if (at == std::string::npos) return -1;
  unsigned b[4] = {};
  if (sscanf(sOut.c_str() + at + sEntry.size(), "%x %x %x %x", &b[0], &b[1], &b[2], &b[3]) != 4) return -1;
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<long long>(b[3]) << 24;
}

TEST_F(Vez2ComExternCallE2E, AListedFunctionIsCalledWithItsDescriptors) {
  int lStatus = -1;
  std::string out = Run("base-call -1 sysClkRateGet ret", true, &lStatus);
  EXPECT_EQ(0, lStatus) << out;
  EXPECT_NE(out.find("base-call -1 sysClkRateGet ret: 1 entries\n  code 3 length 4: a0 0f 00 00\n"),
            std::string::npos)
      << out;

  const fs::path mel = fs::path(m_ctl.CardDir()) / "CLOG.MEL";
  out = Run("base-call -1 MsgLogSave noret 'in:\"CLOG\"' v:0", true, &lStatus);
  EXPECT_EQ(0, lStatus) << out;
  EXPECT_NE(out.find(": 0 entries\n"), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(mel)) << out;
}

TEST_F(Vez2ComExternCallE2E, TheCallRunsInTheServiceTaskAtItsPriority) {
  int lStatus = -1;
  std::string out = Run("base-call -1 taskIdSelf ret base-call -1 taskPriorityGet ret v:0 out:4 "
                        "base-call 200 taskPriorityGet ret v:0 out:4 base-call -1 taskPriorityGet ret v:0 out:4",
                        true, &lStatus);
  EXPECT_EQ(0, lStatus) << out;
  const std::string sTask = m_ctl.Shell("taskNameToId \"TskBaseSrv\"");
  long long llTid = 0;
  ASSERT_EQ(1, sscanf(sTask.c_str(), "value = %lld", &llTid)) << sTask;
  EXPECT_EQ(static_cast<uint32_t>(llTid), static_cast<uint32_t>(EntryValue(out, "ret: 1 entries\n  code 3 length 4: ")))
      << out << sTask;
  // Its own priority, 200 for the call that asked, its own again after it.
  const size_t first = out.find("base-call -1 taskPriorityGet");
  const size_t second = out.find("base-call 200 taskPriorityGet");
  const size_t third = out.find("base-call -1 taskPriorityGet", first + 1);
  ASSERT_TRUE(first != std::string::npos && second != std::string::npos && third != std::string::npos) << out;
  const std::string kOut = "code 4 length 4: ";
  const long long llOwn = EntryValue(out.substr(first, second - first), kOut);
  EXPECT_EQ(200, EntryValue(out.substr(second, third - second), kOut)) << out;
  EXPECT_EQ(llOwn, EntryValue(out.substr(third), kOut)) << out;
  EXPECT_NE(200, llOwn) << out;
  EXPECT_GT(llOwn, 0) << out;
}

// A fault in the function (a null flag to look for) ends its request
// only: the serving task answers the next at its own priority.
TEST_F(Vez2ComExternCallE2E, AFaultEndsOnlyItsRequest) {
  int lStatus = -1;
  std::string out = Run("base-call -1 taskPriorityGet ret v:0 out:4", true, &lStatus);
  ASSERT_EQ(0, lStatus) << out;
  const long long llOwn = EntryValue(out, "code 4 length 4: ");
  out = Run("base-call 200 bootlineSearchOther ret v:0", true, &lStatus);
  EXPECT_EQ(1, lStatus) << out;
  EXPECT_NE(out.find("function bootlineSearchOther faulted, exception 0x"), std::string::npos) << out;
  out = Run("base-call -1 taskPriorityGet ret v:0 out:4 base-call -1 sysClkRateGet ret", true, &lStatus);
  EXPECT_EQ(0, lStatus) << out;
  EXPECT_EQ(llOwn, EntryValue(out, "code 4 length 4: ")) << out;
  EXPECT_NE(out.find("code 3 length 4: a0 0f 00 00"), std::string::npos) << out;
}

TEST_F(Vez2ComExternCallE2E, NamesNotListedPrioritiesAboveTheBandAndNoLoginAreRefused) {
  int lStatus = -1;
  std::string out = Run("base-call -1 BootlineShow ret", true, &lStatus);
  EXPECT_EQ(1, lStatus) << out;
  EXPECT_NE(out.find("unknown Function BootlineShow\\n"), std::string::npos) << out;
  EXPECT_TRUE(m_ctl.WaitLogged("ExternCall: BootlineShow refused, not listed")) << m_ctl.Output();
  // The runtime log says it too: a warning that reaches the message log.
  std::string sMel;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    ASSERT_EQ("value = 0 = 0x0\n", m_ctl.Shell("MsgLogSave \"XREFUSED\", 0"));
    std::ifstream in(fs::path(m_ctl.CardDir()) / "XREFUSED.MEL");
    sMel.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (sMel.find("ExternCall: BootlineShow") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_NE(sMel.find("ExternCall: BootlineShow"), std::string::npos) << sMel;
  out = Run("base-call 20 sysClkRateGet ret", true, &lStatus);
  EXPECT_EQ(1, lStatus) << out;
  EXPECT_NE(out.find("iPriority=20 outside 100..255\\n"), std::string::npos) << out;
  out = Run("base-call -1 sysClkRateGet ret", false, &lStatus);
  EXPECT_EQ(1, lStatus) << out;
  EXPECT_NE(out.find("ORIM:access denied: Device.ExternCall"), std::string::npos) << out;
  // talo4 serves on.
  out = Run("base-call -1 sysClkRateGet ret", true, &lStatus);
  EXPECT_EQ(0, lStatus) << out;
}

// The card's user database can deny the call alone: its object is
// registered at the user manager, apart from "Device" that the other
// services of the group ask.
TEST(Vez2ComExternCallRightE2E, TheUserDatabaseDeniesTheCallOnItsOwnObject) {
  // alice's digest is the upper-case MD5 of "secret1".
  const std::vector<CardFile> files = {
      {"UserMgmtDB.csv",
       "#User\r\n#Group,User(user=),MemberGroup(group=)\r\n"
       "<user name=\"alice\" password=\"E52D98C459819A11775936D8DFBB7929\" property=0x0fffff7f/>\r\n"
       "<group name=\"Everyone\" property=0x0000004e/>,<user name=\"alice\"/>\r\n"},
      {"UserMgmtRightsDB.csv",
       "#Object,GroupRights(group=,rights=,deniedrights=)\r\n"
       "<object name=\"Device.ExternCall\"/>,<group name=\"Everyone\" rights=0x00000000 deniedrights=0x00000002/>\r\n"}};
  Controller ctl({{"CmpOrim", "ExternCall.Allow.1", "sysClkRateGet"}}, files);
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  std::string out;
  const std::string sLogin = "--port " + std::to_string(ctl.Port()) + " login alice secret1 ";
  EXPECT_EQ(1, RunTool(sLogin + "base-call -1 sysClkRateGet ret", &out)) << out;
  EXPECT_NE(out.find("ORIM:access denied: Device.ExternCall"), std::string::npos) << out;
  // The group's other services are hers still.
  EXPECT_EQ(0, RunTool(sLogin + "base-selftest base-msglog RIGHTS", &out)) << out;
  EXPECT_TRUE(fs::exists(fs::path(ctl.CardDir()) / "RIGHTS.MEL")) << out;
}

}  // namespace
