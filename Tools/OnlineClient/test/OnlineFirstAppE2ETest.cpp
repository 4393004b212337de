// The README's first application, step by step as a newcomer runs it: its
// commands are read from the README itself and run with the built tools,
// from the repository's root, against talo4 on the default card, which is
// restarted on the same card where the README says so.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "OnlineController.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The tool commands of the README's section, continuation lines joined.
std::vector<std::string> SectionCommands(const std::string& readme, const std::string& title) {
  std::vector<std::string> out;
  size_t at = readme.find("\n## " + title + "\n");
  if (at == std::string::npos) return out;
  size_t end = readme.find("\n## ", at + 4);
  std::istringstream in(readme.substr(at, end == std::string::npos ? std::string::npos : end - at));
  std::string line, cmd;
  while (std::getline(in, line)) {
    if (line.rfind("    ", 0) != 0) continue;
    line = line.substr(4);
    while (!line.empty() && line[0] == ' ') line.erase(0, 1);
    bool bMore = !line.empty() && line.back() == '\\';
    if (bMore) line.pop_back();
    cmd += line;
    if (bMore) continue;
    if (cmd.rfind("build/Tools/", 0) == 0) out.push_back(cmd);
    cmd.clear();
  }
  return out;
}

// A command as the README gives it, run in the repository's root with the
// tools of this build and the test controller's port.
int RunAsWritten(std::string cmd, uint16_t port, const std::string& card, std::string* pOut) {
  auto replace = [&](const std::string& from, const std::string& to) {
    for (size_t p = cmd.find(from); p != std::string::npos; p = cmd.find(from, p + to.size()))
      cmd.replace(p, from.size(), to);
  };
  replace("build/Tools/OnlineClient/talo4-online", TALO4_ONLINE_BIN);
  replace("build/Tools/AppBuilder/talo4-appbuild", TALO4_APPBUILD_BIN);
  replace("--port 1105", "--port " + std::to_string(port));
  replace("run/card", card);
  std::string line = "cd " + std::string(TALO4_SOURCE_DIR) + " && " + cmd + " 2>&1";
  FILE* p = popen(line.c_str(), "r");
  if (p == nullptr) return -1;
  char buf[512];
  size_t n;
  pOut->clear();
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) pOut->append(buf, n);
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// talo4 on a card of these files, its driver on a port of its own: the
// settings file is the card's, as the last run left it.
class Run4 {
 public:
  explicit Run4(std::vector<CardFile> files) {
    m_port = FreeTcpPort();
    fs::path tmp = fs::temp_directory_path() / ("talo4-firstapp-cfg-" + std::to_string(getpid()));
    for (CardFile& f : files) {
      if (f.path != "QSYSTEM/talo4.cfg") continue;
      std::ofstream(tmp, std::ios::binary | std::ios::trunc) << f.content;
      SetIniValue(tmp.string(), "CmpMXBlkDrvTcp", "ListenPort", std::to_string(m_port));
      f.content = ReadFile(tmp.string());
      fs::remove(tmp);
    }
    m_process = std::make_unique<Talo4Process>(std::vector<std::string>{}, std::vector<CardSetting>{}, files);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (m_process->started() && std::chrono::steady_clock::now() < until &&
           m_process->output().find("Server successfully created on port " + std::to_string(m_port)) ==
               std::string::npos)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  bool Ready() const {
    return m_process->output().find("Server successfully created on port " + std::to_string(m_port)) !=
           std::string::npos;
  }
  uint16_t Port() const { return static_cast<uint16_t>(m_port); }
  std::string Output() const { return m_process->output(); }
  const std::string& CardDir() const { return m_process->cardDir(); }
  bool WaitLogged(const std::string& text) const {
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         Output().find(text) == std::string::npos && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return Output().find(text) != std::string::npos;
  }
  // Everything on the card now; talo4 is stopped first, as a user would.
  std::vector<CardFile> Stop() {
    m_process->console("exit\n");
    m_process->waitExit(15000);
    std::vector<CardFile> files;
    for (const auto& e : fs::recursive_directory_iterator(CardDir()))
      if (e.is_regular_file())
        files.push_back({fs::relative(e.path(), CardDir()).string(), ReadFile(e.path().string())});
    return files;
  }

 private:
  int m_port = -1;
  std::unique_ptr<Talo4Process> m_process;
};

// The values of the counter as the tool printed them.
std::vector<unsigned long> Counters(const std::string& out) {
  std::vector<unsigned long> v;
  std::regex re("PLC_PRG\\.counter = ([0-9]+)");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), re); it != std::sregex_iterator(); ++it)
    v.push_back(std::stoul((*it)[1].str()));
  return v;
}

TEST(OnlineFirstAppE2E, TheReadmesFirstApplicationWorksAsWritten) {
  std::vector<std::string> cmds = SectionCommands(ReadFile(std::string(TALO4_SOURCE_DIR) + "/README.md"),
                                                  "A first application");
  ASSERT_EQ(4u, cmds.size()) << "download, after the restart, online change, builder";
  std::string cfg = ReadFile(std::string(TALO4_CARD_TEMPLATE) + "/QSYSTEM/talo4.cfg");
  std::vector<CardFile> card = {{"QSYSTEM/talo4.cfg", cfg}};
  std::string out;

  // The download, started and set to start with the controller.
  auto rt = std::make_unique<Run4>(card);
  ASSERT_TRUE(rt->Ready()) << rt->Output();
  ASSERT_EQ(0, RunAsWritten(cmds[0], rt->Port(), rt->CardDir(), &out)) << cmds[0] << "\n" << out;
  EXPECT_NE(std::string::npos, out.find("app-download \"Counter\"")) << out;
  EXPECT_NE(std::string::npos, out.find("app-state: run (1)")) << out;
  EXPECT_EQ(1u, Counters(out).size()) << out;
  EXPECT_NE(std::string::npos, out.find("app-autostart \"Counter\" on: result 0")) << out;

  // exit, scripts/run again: loaded, started, counting.
  card = rt->Stop();
  rt = std::make_unique<Run4>(card);
  ASSERT_TRUE(rt->Ready()) << rt->Output();
  EXPECT_TRUE(rt->WaitLogged("Application <app>Counter</app> started")) << rt->Output();
  ASSERT_EQ(0, RunAsWritten(cmds[1], rt->Port(), rt->CardDir(), &out)) << cmds[1] << "\n" << out;
  EXPECT_TRUE(std::regex_search(out, std::regex("Counter +run"))) << out;
  ASSERT_EQ(1u, Counters(out).size()) << out;

  // The online change keeps the count, the reset starts it over.
  ASSERT_EQ(0, RunAsWritten(cmds[2], rt->Port(), rt->CardDir(), &out)) << cmds[2] << "\n" << out;
  std::vector<unsigned long> v = Counters(out);
  ASSERT_EQ(3u, v.size()) << out;
  // Right after the switch the changed build may not have cycled yet.
  EXPECT_GE(v[1] % 1000, v[0]) << "from where the first build left it";
  EXPECT_EQ(0u, v[2]) << "global init of the reset";
  EXPECT_NE(std::string::npos, out.find("app-bootproject: result 0")) << out;

  // The builder onto the stopped card; the next start runs its boot project.
  card = rt->Stop();
  fs::path offline = fs::temp_directory_path() / ("talo4-firstapp-card-" + std::to_string(getpid()));
  fs::remove_all(offline);
  for (const CardFile& f : card) {
    fs::create_directories((offline / f.path).parent_path());
    std::ofstream(offline / f.path, std::ios::binary) << f.content;
  }
  fs::remove(offline / "Counter.app");
  int status = RunAsWritten(cmds[3], 0, offline.string(), &out);
  EXPECT_EQ(0, status) << cmds[3] << "\n" << out;
  EXPECT_TRUE(fs::exists(offline / "Counter.app"));
  card.clear();
  for (const auto& e : fs::recursive_directory_iterator(offline))
    if (e.is_regular_file()) card.push_back({fs::relative(e.path(), offline).string(), ReadFile(e.path().string())});
  fs::remove_all(offline);
  rt = std::make_unique<Run4>(card);
  ASSERT_TRUE(rt->Ready()) << rt->Output();
  EXPECT_TRUE(rt->WaitLogged("Application <app>Counter</app> started")) << rt->Output();
  EXPECT_TRUE(rt->WaitLogged("Bootproject of application <app>Keeper</app> loaded")) << rt->Output();
  // The boot project that app-bootproject wrote runs the changed build.
  EXPECT_TRUE(rt->WaitLogged("application=<app>Keeper</app>, codeid=<codeid>{5d7a2e90-")) << rt->Output();
  ASSERT_EQ(0, RunAsWritten("build/Tools/OnlineClient/talo4-online --port 1105 login Everyone \"\" app-login Keeper "
                            "app-start app-state app-state app-state var-read PLC_PRG.counter",
                            rt->Port(), rt->CardDir(), &out))
      << out;
  v = Counters(out);
  ASSERT_EQ(1u, v.size()) << out;
  EXPECT_EQ(0u, v[0] % 1000) << out;
}

}  // namespace
