#include "OnlineController.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <regex>
#include <thread>
#include <utility>

#include "OnlineFile.h"

Controller::Controller(std::vector<CardSetting> settings, const std::vector<CardFile>& files,
                       std::vector<std::string> args) {
  m_port = FreeTcpPort();
  settings.push_back({"CmpMXBlkDrvTcp", "ListenPort", std::to_string(m_port)});
  m_process = std::make_unique<Talo4Process>(std::move(args), settings, files);
  // A bound only a hung boot reaches: a busy host slows a boot a lot.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (m_process->started() && std::chrono::steady_clock::now() < until) {
    if (Logged("Server successfully created on port " + std::to_string(m_port))) {
      m_bReady = true;
      break;
    }
    if (Logged("CmpMXBlkDrvTcp: Error while creating a server")) break;  // the reason is in the output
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

std::unique_ptr<talo4client::OnlineClient> OpenAsAlice(const Controller& ctl) { return OpenAsAlice(ctl.Port()); }

bool WaitForOutput(const Talo4Process& p, const std::string& text, int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (p.output().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::unique_ptr<Talo4Process> StartOnCard(const TempCard& card, int port, const std::string& nvram) {
  auto p = std::make_unique<Talo4Process>(
      std::vector<std::string>{"--card", card.cardDir(), "--nvram", card.workDir() + "/" + nvram});
  if (!WaitForOutput(*p, "Server successfully created on port " + std::to_string(port))) {
    ADD_FAILURE() << p->output();
    return nullptr;
  }
  return p;
}

void StartServed(std::vector<CardSetting> settings, const std::vector<CardFile>& files,
                 std::unique_ptr<Talo4Process>* pp, std::string* pPort) {
  const int lPort = FreeTcpPort();
  ASSERT_GT(lPort, 0);
  settings.push_back({"CmpMXBlkDrvTcp", "ListenPort", std::to_string(lPort)});
  *pp = std::make_unique<Talo4Process>(std::vector<std::string>{}, settings, files);
  Talo4Process& t = **pp;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitForOutput("Server successfully created on port " + std::to_string(lPort), 30000))
      << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  *pPort = "--port " + std::to_string(lPort) + " login alice secret1 ";
}

std::unique_ptr<talo4client::OnlineClient> OpenAsAlice(uint16_t usPort) {
  auto c = std::make_unique<talo4client::OnlineClient>();
  talo4client::OpenResponse open;
  talo4client::LoginReply login;
  if (!c->Connect("127.0.0.1", usPort) || !c->OpenChannel(0x20000, &open) || open.result != 0 ||
      !c->Login("alice", "secret1", &login) || !login.LoggedIn()) {
    ADD_FAILURE() << "no channel or login: " << c->Error();
    return nullptr;
  }
  return c;
}

uint32_t AreaAddress(const Controller& ctl, const std::string& app, int area) {
  ctl.WaitLogged("Allocate area: app=" + app + ", area=" + std::to_string(area) + ",");
  std::regex re("Allocate area: app=" + app + ", area=" + std::to_string(area) + ", size=[0-9]+, type=0x[0-9a-f]+, "
                "addr=0x(?:0x)?([0-9a-fA-F]+)");
  std::string out = ctl.Output();
  uint32_t addr = 0;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), re); it != std::sregex_iterator(); ++it)
    addr = static_cast<uint32_t>(std::stoul((*it)[1].str(), nullptr, 16));
  return addr;
}

uint32_t Word(talo4client::OnlineClient& c, uint32_t address) {
  std::string out;
  uint32_t start = address & ~0xFu;
  EXPECT_TRUE(talo4client::ShellCommand(c, "mem", std::to_string(address) + " " + std::to_string(address - start + 4),
                                        &out))
      << c.Error();
  // Each line: address, two blanks, then the bytes in groups of four.
  std::smatch m;
  std::regex line("([0-9A-F]{8})  ((?:[0-9A-F]{2} ?){1,16})");
  if (!std::regex_search(out, m, line)) {
    ADD_FAILURE() << "no dump: " << out;
    return 0;
  }
  std::string bytes;
  for (char ch : m[2].str())
    if (ch != ' ') bytes += ch;
  size_t at = 2 * (address - start);
  if (bytes.size() < at + 8) {
    ADD_FAILURE() << "short dump: " << out;
    return 0;
  }
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = (v << 8) | static_cast<uint32_t>(std::stoul(bytes.substr(at + 2 * i, 2), nullptr, 16));
  return v;
}

std::string VarReadText(const std::string& sOut, const std::string& sName) {
  const std::string sKey = sName + " = ";
  const size_t at = sOut.find(sKey);
  if (at == std::string::npos) return "";
  const size_t from = at + sKey.size();
  return sOut.substr(from, sOut.find_first_of(" \n", from) - from);
}

int64_t VarReadDint(const std::string& sOut, const std::string& sName) {
  const std::string s = VarReadText(sOut, sName);
  return s.empty() ? INT64_MIN : static_cast<int32_t>(static_cast<uint32_t>(std::stoul(s)));
}

double VarReadLreal(const std::string& sOut, const std::string& sName) {
  const std::string s = VarReadText(sOut, sName);
  return s.empty() ? std::nan("") : std::stod(s);
}

std::map<std::string, std::vector<double>> TraceCsvValues(const std::string& sCsv) {
  std::map<std::string, std::vector<double>> m;
  std::istringstream in(sCsv);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string name, ts, value;
    std::getline(l, name, ',');
    std::getline(l, ts, ',');
    std::getline(l, value);
    if (!value.empty()) m[name].push_back(std::stod(value));
  }
  return m;
}
