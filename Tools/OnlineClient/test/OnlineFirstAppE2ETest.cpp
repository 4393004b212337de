// The README's first session and the reference's first application, step
// by step as a newcomer runs them: their commands are read from the pages
// themselves and run with the built tools, from the repository's root,
// against talo4 on the default card, which is restarted on the same card
// where the page says so. The reference keeps every name it ever listed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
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

// A page's section of that title, up to the next; empty when it has none.
std::string Section(const std::string& page, const std::string& title) {
  size_t at = page.find("\n## " + title + "\n");
  if (at == std::string::npos) return "";
  size_t end = page.find("\n## ", at + 4);
  return page.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string Replaced(std::string s, const std::string& from, const std::string& to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  return s;
}

// The tool commands of the page's section, continuation lines joined.
std::vector<std::string> SectionCommands(const std::string& page, const std::string& title) {
  std::vector<std::string> out;
  std::istringstream in(Section(page, title));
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
  cmd = Replaced(cmd, "build/Tools/OnlineClient/talo4-online", TALO4_ONLINE_BIN);
  cmd = Replaced(cmd, "build/Tools/AppBuilder/talo4-appbuild", TALO4_APPBUILD_BIN);
  cmd = Replaced(cmd, "--port 1105", "--port " + std::to_string(port));
  cmd = Replaced(cmd, "run/card", card);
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

TEST(OnlineFirstAppE2E, TheFirstApplicationWorksAsWritten) {
  std::vector<std::string> cmds =
      SectionCommands(ReadFile(std::string(TALO4_SOURCE_DIR) + "/docs/applications.md"), "A first application");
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

// A command block of a page ("```sh") and the lines of the output blocks
// ("```text") after it: what the page says the command prints.
struct Step {
  std::string sCommand;
  std::vector<std::string> vShown;
};

std::vector<Step> FencedSteps(const std::string& page, const std::string& title) {
  std::vector<Step> out;
  std::istringstream in(Section(page, title));
  std::string line, kind;
  while (std::getline(in, line)) {
    if (kind.empty()) {
      if (line == "```sh" || line == "```text") kind = line.substr(3);
      if (kind == "sh") out.push_back(Step());
      continue;
    }
    if (line == "```") {
      kind.clear();
    } else if (kind == "sh") {
      const bool bMore = !line.empty() && line.back() == '\\';
      if (bMore) line.pop_back();
      while (!out.back().sCommand.empty() && !line.empty() && line[0] == ' ') line.erase(0, 1);
      out.back().sCommand += line;
    } else if (!out.empty()) {
      out.back().vShown.push_back(line);
    }
  }
  return out;
}

// A client command that only reads: run again while its output still
// differs from the page's, as a user reads again while the axis moves.
bool OnlyReads(const std::string& cmd) {
  std::istringstream in(cmd);
  std::string w;
  while (in >> w)
    if (w.rfind("app-", 0) == 0 || w.rfind("var-write", 0) == 0 || w == "download" || w == "delete") return false;
  return true;
}

// The README's first session typed as written: scripts/run stands for
// talo4 started on a temporary copy of the default card (kept across the
// session's restart), the client commands run with the port rewritten to
// a free one, and every line the README shows after a command appears in
// what it printed.
TEST(OnlineFirstAppE2E, TheReadmesFirstSessionRunsAsWritten) {
  const std::vector<Step> steps = FencedSteps(ReadFile(std::string(TALO4_SOURCE_DIR) + "/README.md"), "A first session");
  ASSERT_GE(steps.size(), 8u) << "start, download, restart, move, read, stop";
  TempCard card;
  const int port = FreeTcpPort();
  ASSERT_GT(port, 0);
  ASSERT_TRUE(SetIniValue(card.cardDir() + "/QSYSTEM/talo4.cfg", "CmpMXBlkDrvTcp", "ListenPort", std::to_string(port)));
  const auto shown = [&](const std::string& line) { return Replaced(line, ":1105 ", ":" + std::to_string(port) + " "); };
  std::unique_ptr<Talo4Process> t;
  size_t from = 0;
  bool bStopped = false;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.sCommand);
    if (s.sCommand == "scripts/run") {
      ASSERT_FALSE(t && !bStopped) << "a second talo4 on the same card";
      t = std::make_unique<Talo4Process>(
          std::vector<std::string>{"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"});
      ASSERT_TRUE(t->started()) << t->output();
      from = 0;
      bStopped = false;
      for (const std::string& line : s.vShown)
        EXPECT_TRUE(t->waitForOutputPast(shown(line), &from, Talo4Process::kBootEndMs)) << line << "\n" << t->output();
      // With the shell on TCP the line names its port too.
      const std::string open = "online port 127.0.0.1:" + std::to_string(port) + " open";
      EXPECT_NE(std::string::npos,
                t->output().find(open + ", kernel shell on port " + std::to_string(t->shellPort()) + "\n"))
          << t->output();
    } else if (s.sCommand.rfind("build/Tools/", 0) == 0) {
      ASSERT_TRUE(t && !bStopped) << "no talo4 to talk to";
      std::string out;
      bool bAll = false;
      for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);;) {
        ASSERT_EQ(0, RunAsWritten(s.sCommand, static_cast<uint16_t>(port), card.cardDir(), &out)) << out;
        bAll = std::all_of(s.vShown.begin(), s.vShown.end(),
                           [&](const std::string& line) { return out.find(shown(line)) != std::string::npos; });
        if (bAll || !OnlyReads(s.sCommand) || std::chrono::steady_clock::now() > until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      EXPECT_TRUE(bAll) << out;
    } else {
      // A word for talo4's kernel shell, typed in the first terminal.
      ASSERT_TRUE(t && !bStopped) << "no talo4 to type into";
      ASSERT_TRUE(t->console(s.sCommand + "\n"));
      for (const std::string& line : s.vShown)
        EXPECT_TRUE(t->waitForOutputPast(shown(line), &from, 60000)) << line << "\n" << t->output();
      if (s.sCommand == "exit") {
        EXPECT_EQ(0, t->waitExit(60000)) << t->output();
        bStopped = true;
      }
    }
  }
  EXPECT_TRUE(bStopped) << "the session ends with talo4 stopped";
}

// Every shell word, option, setting and file that the reference named when
// it moved into docs/ is still on one of its pages.
TEST(Docs, EveryNameOfTheReferenceIsOnAPage) {
  std::string docs;
  for (const auto& e : fs::directory_iterator(std::string(TALO4_SOURCE_DIR) + "/docs"))
    if (e.path().extension() == ".md") docs += ReadFile(e.path().string());
  ASSERT_FALSE(docs.empty());
  std::istringstream names(ReadFile(std::string(TALO4_SOURCE_DIR) + "/Tools/OnlineClient/test/DocsNames.txt"));
  std::string name, missing;
  size_t n = 0;
  while (std::getline(names, name)) {
    if (name.empty() || name[0] == '#') continue;
    n++;
    if (docs.find(name) == std::string::npos) missing += " " + name;
  }
  EXPECT_GT(n, 900u);
  EXPECT_EQ("", missing);
}

}  // namespace
