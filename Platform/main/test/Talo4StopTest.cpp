// How talo4 is started and stopped as a user or a service manager does
// it: standard input a terminal, a pipe or /dev/null, and each way of
// stopping takes the runtime down through its exit hooks.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Talo4Process.h"

namespace fs = std::filesystem;

namespace {

enum class Input { Terminal, Pipe, DevNull };
enum class Way { PlcExit, Exit, EndOfInput, Sigterm };

const char* name(Input i) { return i == Input::Terminal ? "terminal" : i == Input::Pipe ? "pipe" : "/dev/null"; }
const char* name(Way w) {
  return w == Way::PlcExit ? "PlcExit" : w == Way::Exit ? "exit" : w == Way::EndOfInput ? "end of input" : "SIGTERM";
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// A trace packet listed in the settings, with its file: the runtime
// restores it at its start and writes it again at its exit.
const char kPacket[] =
    "[key]; [value]\nVersion; 0x03040315\nName; keep\nApplicationName; \n"
    "ApplicationDataGuid; 00000000-00000000-00000000-00000000\nIecTaskName; \nComment; \nTrigger.Flags; 0\n"
    "Condition.Name; \nCondition.AddrFlags; 0x0\nCondition.Class; 0\nCondition.Size; 0\nEveryNCycles; 1\n"
    "BufferEntries; 100\nFlags; 0\n";

// talo4 on a temporary card with its standard input as asked; its output
// is collected (from the terminal by a thread, so that it never blocks).
class Started {
 public:
  explicit Started(Input input) : m_input(input) {
    const std::string cfg = m_card.cardDir() + "/QSYSTEM/talo4.cfg";
    SetIniValue(cfg, "CmpTraceMgr", "Packet.0", "keep");
    std::ofstream(m_card.cardDir() + "/keep.trace.csv", std::ios::binary) << kPacket;
    std::vector<std::string> args = {"--card",       m_card.cardDir(), "--nvram", m_card.workDir() + "/nvram.bin",
                                     "--shell-port", "0",              "--serial-ports", "0"};
    m_log = m_card.workDir() + "/talo4.out";
    if (input == Input::Terminal) {
      m_pid = forkpty(&m_master, nullptr, nullptr, nullptr);
      if (m_pid == 0) ExecTalo4(args);
      m_reader = std::thread([this] { readTerminal(); });
    } else if (input == Input::Pipe) {
      int p[2];
      if (pipe2(p, O_CLOEXEC) != 0) return;
      m_pid = SpawnTalo4(args, p[0], m_log, m_log);
      close(p[0]);
      m_console = p[1];
    } else {
      int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
      m_pid = SpawnTalo4(args, null, m_log, m_log);
      close(null);
    }
  }
  ~Started() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    m_stop = true;
    if (m_reader.joinable()) m_reader.join();
    if (m_master >= 0) close(m_master);
    if (m_console >= 0) close(m_console);
  }

  std::string output() {
    if (m_input != Input::Terminal) return readFile(m_log);
    std::lock_guard<std::mutex> l(m_lock);
    return m_screen;
  }
  bool waitFor(const std::string& text, int ms = 30000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (output().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > until || m_status != -1) return false;
      int s = WaitTalo4(m_pid, 20);
      if (s != -1) {
        m_status = s;
        m_pid = -1;
      }
    }
    return true;
  }
  // Types on the terminal or writes into the pipe.
  void type(const std::string& text) {
    int fd = m_input == Input::Terminal ? m_master : m_console;
    ssize_t n = write(fd, text.data(), text.size());
    (void)n;
  }
  void closeInput() {
    if (m_input == Input::Terminal) {
      type("\x04");
    } else if (m_console >= 0) {
      close(m_console);
      m_console = -1;
    }
  }
  // One line to the shell on its TCP port; what came back (prompts
  // included) up to the next prompt or its end.
  std::string remoteShell(const std::string& line) {
    std::string out = output();
    size_t at = out.find("shell port ");
    if (at == std::string::npos) return "";
    int port = atoi(out.c_str() + at + 11);
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    std::string got, l = line + "\n";
    if (connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
        send(s, l.data(), l.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(l.size())) {
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (std::chrono::steady_clock::now() < until && got.find("-> ", 3) == std::string::npos) {
        pollfd p{s, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buf[512];
        ssize_t n = recv(s, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
      }
    }
    close(s);
    return got;
  }
  int waitExit(int ms) {
    if (m_status == -1 && m_pid > 0) {
      m_status = WaitTalo4(m_pid, ms);
      if (m_status != -1) m_pid = -1;
    }
    return m_status;
  }
  void signal(int sig) {
    if (m_pid > 0) kill(m_pid, sig);
  }
  const std::string& cardDir() const { return m_card.cardDir(); }

 private:
  void readTerminal() {
    while (!m_stop) {
      pollfd p{m_master, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      ssize_t n = read(m_master, buf, sizeof buf);
      if (n <= 0) return;
      std::lock_guard<std::mutex> l(m_lock);
      m_screen.append(buf, static_cast<size_t>(n));
    }
  }

  Input m_input;
  TempCard m_card;
  std::string m_log;
  pid_t m_pid = -1;
  int m_status = -1;
  int m_master = -1;
  int m_console = -1;
  std::thread m_reader;
  std::atomic<bool> m_stop{false};
  std::mutex m_lock;
  std::string m_screen;
};

TEST(Talo4Stop, EveryWayOfStoppingRunsTheExitHooksAndSavesTracePackets) {
  struct Case {
    Way way;
    Input input;
  } cases[] = {
      {Way::PlcExit, Input::Terminal},    {Way::PlcExit, Input::Pipe}, {Way::PlcExit, Input::DevNull},
      {Way::Exit, Input::Terminal},       {Way::Exit, Input::Pipe},    {Way::Exit, Input::DevNull},
      {Way::EndOfInput, Input::Terminal}, {Way::EndOfInput, Input::Pipe},
      {Way::Sigterm, Input::Terminal},    {Way::Sigterm, Input::Pipe}, {Way::Sigterm, Input::DevNull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(name(c.way)) + " from " + name(c.input));
    Started t(c.input);
    ASSERT_TRUE(t.waitFor("Kavanel Control ready")) << t.output();
    // The packet was restored at the start; its file is written anew.
    ASSERT_TRUE(fs::remove(t.cardDir() + "/keep.trace.csv"));
    switch (c.way) {
      case Way::PlcExit:
      case Way::Exit: {
        const char* line = c.way == Way::PlcExit ? "PlcExit" : "exit";
        // Without a console the shell on the TCP port takes the line.
        if (c.input == Input::DevNull)
          t.remoteShell(line);
        else
          t.type(std::string(line) + "\n");
        break;
      }
      case Way::EndOfInput:
        t.closeInput();
        break;
      case Way::Sigterm:
        t.signal(SIGTERM);
        break;
    }
    EXPECT_EQ(t.waitExit(30000), 0) << t.output();
    std::string out = t.output();
    EXPECT_NE(out.find("CH_EXIT done"), std::string::npos) << out;
    EXPECT_NE(out.find("Kavanel Control shutdown done"), std::string::npos) << out;
    EXPECT_NE(out.find("talo4 stopping"), std::string::npos) << out;
    EXPECT_NE(readFile(t.cardDir() + "/keep.trace.csv").find("Name; keep\n"), std::string::npos);
    EXPECT_NE(readFile(t.cardDir() + "/QSYSTEM/talo4.cfg").find("Packet.0=keep"), std::string::npos);
  }
}

TEST(Talo4Stop, WithoutAConsoleTalo4RunsAndAnswersUntilStopped) {
  Started t(Input::DevNull);
  ASSERT_TRUE(t.waitFor("Kavanel Control ready")) << t.output();
  EXPECT_NE(t.output().find("no console"), std::string::npos) << t.output();
  // The end of that input stopped nothing: the shell still answers.
  EXPECT_EQ(t.remoteShell("strlen \"abcde\""), "-> value = 5 = 0x5\n-> ");
  EXPECT_EQ(t.waitExit(200), -1);
  t.signal(SIGTERM);
  EXPECT_EQ(t.waitExit(30000), 0) << t.output();
}

// A start-up failure after the host layer's threads run ends talo4 with
// status 1 and one line naming the cause, nothing left running.
TEST(Talo4Stop, ShellPortThatCannotBeHadEndsTalo4WithStatusOne) {
  int held = 0;
  int holder = HoldTcpPort(&held);
  ASSERT_GE(holder, 0);
  const std::string busy = std::to_string(held);
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--shell-port", busy}, "talo4: shell port " + busy + " on 127.0.0.1 not available: Address already in use\n"},
      // An address of no interface of this host.
      {{"--listen", "192.0.2.1", "--shell-port", "0"},
       "talo4: shell port 0 on 192.0.2.1 not available: Cannot assign requested address\n"},
  };
  for (const Case& c : cases) {
    TempCard card;
    std::vector<std::string> args = {"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin",
                                     "--serial-ports", "2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string out = card.workDir() + "/out", err = card.workDir() + "/err";
    int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_t pid = SpawnTalo4(args, null, out, err);
    close(null);
    int status = WaitTalo4(pid, 20000);
    if (status == -1) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    EXPECT_EQ(status, 1) << readFile(out) << readFile(err);
    EXPECT_EQ(readFile(err), c.line);
  }
  close(holder);
}

}  // namespace
