// talo4 as a user meets it: started on a card, driven through its shell.

#include <gtest/gtest.h>
#include <signal.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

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
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

TEST(Talo4Start, RuntimeComesUpAndStopsOnSigterm) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  // The firmware's start hook brings the runtime up on the card's settings.
  for (int i = 0; i < 200 && t.output().find("MainLoop entered") == std::string::npos; ++i) t.shell("");
  EXPECT_NE(t.output().find("MainLoop entered"), std::string::npos) << t.output();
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
  int status = -1;
  for (int i = 0; i < 500; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      close(master);
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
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
