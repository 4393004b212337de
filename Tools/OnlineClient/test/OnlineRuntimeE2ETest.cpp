// The runtime's start and its settings as a client meets them over TCP:
// a start slowed by a large user database still ends with the block
// driver serving clients, and settings written through service group 6
// survive kills at any moment: every restart is reachable and holds the
// last acknowledged value or a later one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "OnlineClient.h"
#include "OnlineController.h"

using namespace talo4client;
namespace fs = std::filesystem;

namespace {

const uint32_t kGroupSettings = 6;
const uint16_t kGetInt = 1;
const uint16_t kSetInt = 2;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A settings request: section, key and, for a write, the value.
Bytes SettingRequest(const std::string& section, const std::string& key, const int32_t* pValue) {
  std::vector<Tag> inner = {DataTag(0x10, TextZ(section)), DataTag(0x11, TextZ(key))};
  if (pValue != nullptr) {
    Bytes v;
    Put32(&v, static_cast<uint32_t>(*pValue));
    inner.push_back(DataTag(0x12, v));
  }
  return EncodeTags({Container(0x81, inner)});
}

// The result of a settings reply and, for a read, the value behind it.
bool SettingReply(const Bytes& content, uint16_t* pResult, int32_t* pValue) {
  std::vector<Tag> tags;
  if (!DecodeTags(content, &tags)) return false;
  for (const Tag& t : tags) {
    if (t.id != 1 || t.data.size() < 2) continue;
    *pResult = Get16(t.data, 0);
    if (pValue != nullptr && t.data.size() >= 6) *pValue = static_cast<int32_t>(Get32(t.data, 2));
    return true;
  }
  return false;
}

// The settings service wants a logged-in user: alice, password secret1.
const char kUsersFile[] =
    "#User\r\n"
    "#Group,User(user=),MemberGroup(group=)\r\n"
    "<user name=\"alice\" password=\"E52D98C459819A11775936D8DFBB7929\" property=0x0fffff7f/>\r\n"
    "<group name=\"Everyone\" property=0x0000004e/>,<user name=\"alice\"/>\r\n";

}  // namespace

// 20000 users make the start take long; the boot task waits for its end
// before it brings the TCP driver up, which then comes up once and
// answers the tool.
TEST(RuntimeStartE2E, SlowStartStillServesClients) {
  std::string users = "#User\r\n#Group,User(user=),MemberGroup(group=)\r\n";
  users.reserve(20000 * 80);
  for (int i = 0; i < 20000; i++)
    users += "<user name=\"user" + std::to_string(i) + "\" password=\"E52D98C459819A11775936D8DFBB7929\" "
             "property=0x0fffff7f/>\r\n";
  users += "<group name=\"Everyone\" property=0x0000004e/>,<user name=\"user0\"/>\r\n";
  Controller ctl({}, {{"UserMgmtDB.csv", users}});
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  ASSERT_TRUE(ctl.WaitLogged("Kavanel Control ready"));
  std::string out;
  std::string cmd = std::string(TALO4_ONLINE_BIN) + " --timeout 5000 --port " + std::to_string(ctl.Port()) +
                    " identify 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(nullptr, p);
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  int status = pclose(p);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  EXPECT_NE(std::string::npos, out.find("Marbleton Vizurudi")) << out;
  std::string log = ctl.Output();
  EXPECT_EQ(std::string::npos, log.find("Error while creating a server")) << log;
  // The driver's init hooks came once: one server, announced once.
  size_t first = log.find("Server successfully created on port");
  ASSERT_NE(std::string::npos, first);
  EXPECT_EQ(std::string::npos, log.find("Server successfully created on port", first + 1)) << log;
}

// As a service manager starts it, standard input at /dev/null: talo4
// serves clients until SIGTERM, then goes down through the exit hooks
// and ends with status 0.
TEST(RuntimeStartE2E, WithoutAConsoleServesUntilSigterm) {
  TempCard card;
  const int port = FreeTcpPort();
  ASSERT_GT(port, 0);
  ASSERT_TRUE(SetIniValue(card.cardDir() + "/QSYSTEM/talo4.cfg", "CmpMXBlkDrvTcp", "ListenPort",
                          std::to_string(port)));
  const std::string out = card.workDir() + "/talo4.out";
  int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_t pid = SpawnTalo4({"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin", "--serial-ports", "0"},
                         null, out, out);
  close(null);
  const std::string ready = "Server successfully created on port " + std::to_string(port);
  int status = -1;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (status == -1 && ReadFile(out).find(ready) == std::string::npos && std::chrono::steady_clock::now() < until)
    status = WaitTalo4(pid, 20);
  ASSERT_EQ(-1, status) << ReadFile(out);
  ASSERT_NE(std::string::npos, ReadFile(out).find(ready)) << ReadFile(out);
  std::string tool;
  EXPECT_EQ(0, RunTool("--port " + std::to_string(port) + " identify", &tool)) << tool;
  EXPECT_NE(std::string::npos, tool.find("Marbleton Vizurudi")) << tool;
  kill(pid, SIGTERM);
  status = WaitTalo4(pid, 30000);
  if (status == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  EXPECT_EQ(0, status);
  const std::string log = ReadFile(out);
  EXPECT_NE(std::string::npos, log.find("no console")) << log;
  EXPECT_NE(std::string::npos, log.find("CH_EXIT done")) << log;
}

// Settings written over TCP while the process is killed at random
// moments: the settings file is replaced in one step, so every restart
// finds it whole, reaches "ready" and serves the last acknowledged value
// or a later one. Each restart runs on the card files the kill left.
// The settings are the runtime's, the same on both boards: the board
// without the Sercos master (hardware type 1) is ready within a second,
// the other one only after its bus ran up, so the rounds start on it.
TEST(RuntimeSettingsE2E, KillDuringSavesLeavesAStartableController) {
  const int port = FreeTcpPort();
  ASSERT_GT(port, 0);
  const std::string ready = "Server successfully created on port " + std::to_string(port);
  std::vector<CardFile> card = {{"UserMgmtDB.csv", kUsersFile}};
  std::mt19937 rng(20261217);
  int32_t acked = 0;
  const int kRounds = 15;
  for (int round = 0; round < kRounds; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<CardSetting> settings;
    if (round == 0) settings.push_back({"CmpMXBlkDrvTcp", "ListenPort", std::to_string(port)});
    Talo4Process rt({"--hwtype", "1"}, settings, card);
    ASSERT_TRUE(rt.started()) << rt.output();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (rt.output().find(ready) == std::string::npos && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(std::string::npos, rt.output().find(ready)) << rt.output();
    EXPECT_NE(std::string::npos, rt.output().find("Kavanel Control ready"));
    auto c = OpenAsAlice(static_cast<uint16_t>(port));
    ASSERT_TRUE(c) << rt.output();
    DeviceIdentity ident;
    ASSERT_TRUE(c->Identify(&ident)) << c->Error();
    EXPECT_EQ("Marbleton Vizurudi", ident.vendorName);
    Bytes reply;
    uint16_t result = 99;
    int32_t value = -1;
    ASSERT_TRUE(c->Call(kGroupSettings, kGetInt, SettingRequest("KillTest", "Value", nullptr), &reply))
        << c->Error();
    ASSERT_TRUE(SettingReply(reply, &result, &value)) << Hex(reply);
    if (round > 0) {
      EXPECT_EQ(0, result);
      EXPECT_GE(value, acked);
    }
    if (value > acked) acked = value;

    // Writes until the kill, which comes at a random moment after the
    // first few.
    std::atomic<bool> bKilled{false};
    int delayMs = std::uniform_int_distribution<int>(5, 120)(rng);
    std::thread killer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      rt.kill(SIGKILL);
      bKilled = true;
    });
    for (int32_t next = acked + 1; !bKilled; next++) {
      if (!c->Call(kGroupSettings, kSetInt, SettingRequest("KillTest", "Value", &next), &reply)) break;
      if (SettingReply(reply, &result, nullptr) && result == 0) acked = next;
    }
    killer.join();
    rt.waitExit(5000);
    // The next start finds the card as the kill left it.
    card.resize(1);
    for (const char* name : {"QSYSTEM/talo4.cfg", "QSYSTEM/talo4.cf_"})
      if (fs::exists(rt.cardDir() + "/" + name)) card.push_back({name, ReadFile(rt.cardDir() + "/" + name)});
    ASSERT_TRUE(fs::exists(rt.cardDir() + "/QSYSTEM/talo4.cfg")) << "only the copy is left";
  }
  EXPECT_GT(acked, kRounds);
}
