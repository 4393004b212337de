#include "OnlineController.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

Controller::Controller(std::vector<CardSetting> settings, const std::vector<CardFile>& files,
                       std::vector<std::string> args) {
  m_port = FreeTcpPort();
  settings.push_back({"CmpMXBlkDrvTcp", "ListenPort", std::to_string(m_port)});
  m_process = std::make_unique<Talo4Process>(std::move(args), settings, files);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (m_process->started() && std::chrono::steady_clock::now() < until) {
    if (Logged("Server successfully created on port " + std::to_string(m_port))) {
      m_bReady = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

Controller::~Controller() = default;

const std::string& Controller::CardDir() const { return m_process->cardDir(); }

bool Controller::Logged(const std::string& text) const {
  return m_process->output().find(text) != std::string::npos;
}

bool Controller::WaitLogged(const std::string& text, int ms) const {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!Logged(text)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string Controller::Output() const { return m_process->output(); }

namespace {

// alice's digest is the upper-case MD5 of "secret1", as the database
// stores it; bob and carol come as clear passwords that the load turns
// into digests. carol is only in a group that is denied the login right.
const char kUsersFile[] =
    "#User\r\n"
    "#Group,User(user=),MemberGroup(group=)\r\n"
    "<user name=\"alice\" password=\"E52D98C459819A11775936D8DFBB7929\" property=0x0fffff7f/>\r\n"
    "<user name=\"bob\" passwordstring=\"hunter22\" property=0x0fffff7f/>\r\n"
    "<user name=\"carol\" passwordstring=\"carol-pw\" property=0x0fffff7f/>\r\n"
    "<group name=\"Everyone\" property=0x0000004e/>,<user name=\"alice\"/>,<user name=\"bob\"/>\r\n"
    "<group name=\"Guests\" property=0x0000004e/>,<user name=\"carol\"/>\r\n";
const char kRightsFile[] =
    "#Object,GroupRights(group=,rights=,deniedrights=)\r\n"
    "<object name=\"Device\"/>,<group name=\"Guests\" rights=0x00000000 deniedrights=0x00000001/>\r\n";

}  // namespace

const std::vector<CardFile>& UserCard() {
  static const std::vector<CardFile> card = {{"UserMgmtDB.csv", kUsersFile}, {"UserMgmtRightsDB.csv", kRightsFile}};
  return card;
}

bool ReadUsersRefused(talo4client::OnlineClient& c, talo4client::AccessError* pError,
                      std::vector<std::string>* pUsers) {
  using namespace talo4client;
  Bytes content;
  EXPECT_TRUE(c.Call(kGroupUserMgmt, kReadUsers, {}, &content)) << c.Error();
  std::vector<Tag> tags;
  EXPECT_TRUE(DecodeTags(content, &tags)) << Hex(content);
  if (FindAccessError(tags, pError)) return true;
  for (const Tag& t : tags) {
    if (t.id != 0x81 || pUsers == nullptr) continue;
    for (const Tag& inner : t.tags)
      if (inner.id == 3) pUsers->push_back(std::string(reinterpret_cast<const char*>(inner.data.data())));
  }
  return false;
}

int RunTool(const std::string& args, std::string* pOut) {
  std::string cmd = std::string(TALO4_ONLINE_BIN) + " --timeout 5000 " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return -1;
  char buf[512];
  pOut->clear();
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) pOut->append(buf, n);
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
