// talo4 as a user meets it: started on a card, driven through its shell.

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

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Talo4Process.h"

TEST(Talo4Shell, CallsFunctionsByNameWithNumbersAndStrings) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  EXPECT_EQ(t.shell("strlen \"abc\""), "value = 3 = 0x3\n");
  // An unknown name is reported and the shell goes on.
  EXPECT_EQ(t.shell("noSuchFunction 3, \"abc\""), "undefined symbol: noSuchFunction\n");
  EXPECT_EQ(t.shell("strlen(\"abcdef\")"), "value = 6 = 0x6\n");
  // A number and a string: the card's write stand-in on standard output.
  EXPECT_EQ(t.shell("write 1, \"abc\\n\", 4"), "value = 4 = 0x4\n");
  EXPECT_EQ(t.shell("  "), "");
  EXPECT_NE(t.shell("strlen \"unterminated").find("syntax error"), std::string::npos);
  // The firmware's own environment and time zone.
  EXPECT_EQ(t.shell("getenv \"PATH\""), "value = 0 = 0x0\n") << "the host's variables are not seen";
  EXPECT_EQ(t.shell("putenv \"TZ=CET-1CEST,M3.5.0,M10.5.0/3\""), "value = 0 = 0x0\n");
  t.shell("tzset");
  EXPECT_NE(t.shell("timezone").find("value = -3600 "), std::string::npos) << t.shell("timezone");
  EXPECT_NE(t.shell("daylight").find("value = 1 "), std::string::npos);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

TEST(Talo4Start, RuntimeComesUpAndStopsOnSigterm) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  // The firmware's start hook brings the runtime up on the card's settings.
  ASSERT_TRUE(t.waitForOutput("MainLoop entered")) << t.output();
  t.kill(SIGTERM);
  EXPECT_EQ(t.waitExit(10000), 0);
  EXPECT_NE(t.output().find("talo4 stopping"), std::string::npos);
}

TEST(Talo4Start, NoStartFlagLeavesOnlyTheOperatingSystem) {
  Talo4Process t({"--bootline", "fei(0,0)host:talo4 e=127.0.0.1 o=fei0;noStart"});
  ASSERT_TRUE(t.started()) << t.output();
  EXPECT_EQ(t.shell("strlen \"x\""), "value = 1 = 0x1\n");
  EXPECT_EQ(t.output().find("MainLoop entered"), std::string::npos);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

TEST(Talo4Memory, FirmwareMemoryLiesBelowTwoGiB) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  std::string r = t.shell("lowmemShow");
  EXPECT_NE(r.find("value = 0 = 0x0"), std::string::npos) << r << t.output();
  EXPECT_EQ(t.output().find("ABOVE 2 GiB"), std::string::npos) << t.output();
}

namespace {

// talo4 on a terminal: the console shell reads the pseudo-terminal.
// Returns talo4's exit status after `input` was typed, or -1.
int runOnTerminal(const std::string& input, std::string* screen) {
  TempCard card;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    std::string dir = card.cardDir();
    execl(TALO4_BIN, TALO4_BIN, "--card", dir.c_str(), "--nvram", (card.workDir() + "/nvram.bin").c_str(),
          "--serial-ports", "0", static_cast<char*>(nullptr));
    _exit(127);
  }
  auto readSome = [&](int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        char buf[4096];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return;
        screen->append(buf, static_cast<size_t>(n));
        if (screen->find("-> ") != std::string::npos && ms > 0) return;
      }
    }
  };
  readSome(10000);  // up to the first prompt
  ssize_t w = write(master, input.data(), input.size());
  (void)w;
  // The runtime goes down through its exit hooks first; a start still
  // under way finishes before.
  int status = -1;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      close(master);
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    readSome(20);  // a full terminal would hold talo4's output
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(master);
  return -1;
}

}  // namespace

TEST(Talo4Console, ExitAndEndOfInputStopTalo4Cleanly) {
  struct Case {
    const char* typed;
    const char* what;
  } cases[] = {{"exit\n", "exit"}, {"\x04", "Ctrl-D"}};
  for (const Case& c : cases) {
    std::string screen;
    EXPECT_EQ(runOnTerminal(c.typed, &screen), 0) << c.what << ": " << screen;
    EXPECT_NE(screen.find("-> "), std::string::npos) << c.what << ": " << screen;
  }
}

namespace {

struct Talo4Run {
  int status = -1;  // -1: still running after the time given, then killed
  std::string out;
  std::string err;
};

std::string readFile(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// talo4 with the arguments, the text as its whole standard input, and its
// standard output and error apart.
Talo4Run runTalo4(const std::vector<std::string>& args, const std::string& input, int timeoutMs = 60000) {
  char tmpl[] = "/tmp/talo4-run-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  int in[2];
  Talo4Run r;
  if (pipe2(in, O_CLOEXEC) != 0) return r;
  pid_t pid = SpawnTalo4(args, in[0], dir + "/out", dir + "/err");
  close(in[0]);
  signal(SIGPIPE, SIG_IGN);
  ssize_t w = write(in[1], input.data(), input.size());
  (void)w;
  close(in[1]);
  r.status = WaitTalo4(pid, timeoutMs);
  if (r.status == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  r.out = readFile(dir + "/out");
  r.err = readFile(dir + "/err");
  std::filesystem::remove_all(dir);
  return r;
}

}  // namespace

TEST(Talo4Options, HelpAndWrongOptions) {
  for (const char* help : {"--help", "-h"}) {
    Talo4Run r = runTalo4({help}, "");
    EXPECT_EQ(r.status, 0) << help;
    EXPECT_EQ(r.out.rfind("usage: talo4 ", 0), 0u) << help << ": " << r.out;
    EXPECT_EQ(r.err, "") << help;
  }
  struct Case {
    std::vector<std::string> args;
    const char* first;
  } cases[] = {
      {{"--bogus"}, "talo4: unknown option --bogus\n"},
      {{"--card"}, "talo4: option --card needs a value\n"},
      {{"--hwtype", "2"}, "talo4: option --hwtype takes a number from 0 to 1, not \"2\"\n"},
      {{"--shell-port", "80x"}, "talo4: option --shell-port takes a number from 0 to 65535, not \"80x\"\n"},
  };
  for (const Case& c : cases) {
    Talo4Run r = runTalo4(c.args, "");
    EXPECT_EQ(r.status, 2) << c.first;
    EXPECT_EQ(r.err.rfind(std::string(c.first) + "usage: talo4 ", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "") << c.first;
  }
}

TEST(Talo4Console, StandardInputIsAScriptItsEndStopsTalo4) {
  struct Case {
    const char* input;
    bool close;  // end of input instead of "exit"
    const char* what;
  } cases[] = {{"strlen \"abc\"\nexit\nstrlen \"abcd\"\n", false, "exit"},
               {"strlen \"abc\"\nnoSuchFunction\n", true, "end of input"}};
  for (const Case& c : cases) {
    Talo4Process t({"--serial-ports", "0"});
    ASSERT_TRUE(t.started()) << t.output();
    ASSERT_TRUE(t.console(c.input));
    if (c.close) t.closeConsole();
    EXPECT_EQ(t.waitExit(20000), 0) << c.what << ": " << t.output();
    std::string out = t.output();
    EXPECT_NE(out.find("value = 3 = 0x3\n"), std::string::npos) << c.what << ": " << out;
    EXPECT_EQ(out.find("value = 4 = 0x4"), std::string::npos) << c.what << ": lines after exit ran";
    // A script gets no prompts.
    EXPECT_EQ(out.find("-> "), std::string::npos) << c.what;
    EXPECT_NE(out.find("talo4 stopping"), std::string::npos) << c.what;
  }
  // Without a shell port, as a user pipes a script into talo4.
  TempCard card;
  Talo4Run r = runTalo4({"--card", card.cardDir(), "--serial-ports", "0"}, "strlen \"abc\"\n");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("value = 3 = 0x3\n"), std::string::npos) << r.out;
}

TEST(Talo4Start, OneTalo4PerCardAndPerNvram) {
  Talo4Process first({"--serial-ports", "0"});
  ASSERT_TRUE(first.started()) << first.output();
  const std::string nvram = first.workDir() + "/nvram.bin";
  TempCard other;
  const std::string otherNvram = other.workDir() + "/nvram.bin";

  Talo4Run sameCard = runTalo4({"--card", first.cardDir(), "--nvram", otherNvram, "--serial-ports", "0"}, "exit\n");
  EXPECT_EQ(sameCard.status, 1);
  EXPECT_NE(sameCard.err.find("card folder \"" + first.cardDir() + "\" is in use by another talo4"),
            std::string::npos)
      << sameCard.err;
  Talo4Run sameNvram = runTalo4({"--card", other.cardDir(), "--nvram", nvram, "--serial-ports", "0"}, "exit\n");
  EXPECT_EQ(sameNvram.status, 1);
  EXPECT_NE(sameNvram.err.find("NVRAM file \"" + nvram + "\" is in use by another talo4"), std::string::npos)
      << sameNvram.err;
  // Neither touched what the first one holds: it still answers.
  EXPECT_EQ(first.shell("strlen \"x\""), "value = 1 = 0x1\n");

  // A killed talo4 leaves no lock behind.
  first.kill(SIGKILL);
  ASSERT_EQ(first.waitExit(10000), 128 + SIGKILL);
  Talo4Run next = runTalo4({"--card", first.cardDir(), "--nvram", nvram, "--serial-ports", "0"}, "exit\n");
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(next.err.find("in use"), std::string::npos) << next.err;
}

TEST(Talo4Start, BusyOnlinePortIsReportedWithItsCauseAndSetting) {
  // A listening socket holds the port the block driver wants.
  int held = 0;
  int holder = HoldTcpPort(&held);
  ASSERT_GE(holder, 0);
  const std::string port = std::to_string(held);
  Talo4Process t({"--serial-ports", "0"}, {{"CmpMXBlkDrvTcp", "ListenPort", port}});
  ASSERT_TRUE(t.started()) << t.output();
  const std::string line = "CmpMXBlkDrvTcp: Error while creating a server on port " + port + ": address already in use";
  t.waitForOutput("ListenPort in section", 120000);
  std::string out = t.output();
  EXPECT_NE(out.find(line), std::string::npos) << out;
  EXPECT_NE(out.find("another port: key ListenPort in section [CmpMXBlkDrvTcp] of QSYSTEM/talo4.cfg"),
            std::string::npos)
      << out;
  // Nothing says the port is open.
  EXPECT_EQ(out.find("online port "), std::string::npos) << out;
  close(holder);
}
