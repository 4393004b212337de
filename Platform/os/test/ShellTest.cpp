// The shell's lines: variables shown and set by name, what it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "kernelHost.h"
#include "shell.h"

// Variables the shell finds by name (the image exports every symbol).
extern "C" {
uint32_t g_ulShellTestWord = 7;
bool g_bShellTestFlag = false;
uint8_t g_aucShellTestAfterFlag[3] = {0x11, 0x22, 0x33};
int16_t g_wShellTestHalf = 0;
uint64_t g_ullShellTestWide = 0;
int ShellTestFunction() { return 42; }
// Reads three bytes of the calling shell's input: their sum, -1 at its
// end before three came.
int ShellTestAsk() {
  char ac[3];
  int n = 0;
  while (n < 3) {
    const int k = host::shellInputRead(ac + n, 3 - n);
    if (k <= 0) return -1;
    n += k;
  }
  return ac[0] + ac[1] + ac[2];
}
}

namespace {

void Append(const char* text, void* ctx) { static_cast<std::string*>(ctx)->append(text); }

std::string Line(const std::string& line) {
  std::string s;
  host::runInTaskFn([&] { host::shellExecute(line.c_str(), Append, &s); });
  return s;
}

std::string Shown(const char* name, const void* p, long v, unsigned hex) {
  char ac[160];
  snprintf(ac, sizeof ac, "%s = %p: value = %ld = 0x%x\n", name, p, v, hex);
  return ac;
}

TEST(Shell, AssignmentSetsAVariableOfItsOwnSize) {
  struct Case {
    const char* line;
    const char* name;
    const void* p;
    long shown;
    unsigned hex;
  } const aCases[] = {
      {"g_ulShellTestWord = 1", "g_ulShellTestWord", &g_ulShellTestWord, 1, 0x1},
      {"g_ulShellTestWord=0x80000000", "g_ulShellTestWord", &g_ulShellTestWord, -2147483648L, 0x80000000u},
      {"g_ulShellTestWord = -1", "g_ulShellTestWord", &g_ulShellTestWord, -1, 0xFFFFFFFFu},
      {"g_bShellTestFlag = 1", "g_bShellTestFlag", &g_bShellTestFlag, 1, 0x1},
      {"g_wShellTestHalf = 0x1234", "g_wShellTestHalf", &g_wShellTestHalf, 0x1234, 0x1234},
  };
  for (const Case& c : aCases) EXPECT_EQ(Line(c.line), Shown(c.name, c.p, c.shown, c.hex)) << c.line;
  EXPECT_EQ(g_ulShellTestWord, 0xFFFFFFFFu);
  EXPECT_TRUE(g_bShellTestFlag);
  EXPECT_EQ(g_wShellTestHalf, 0x1234);
  // A one-byte variable takes one byte: its neighbours keep theirs.
  EXPECT_EQ(g_aucShellTestAfterFlag[0], 0x11);
  // The name alone shows it again, by its own size.
  EXPECT_EQ(Line("g_bShellTestFlag"), Shown("g_bShellTestFlag", &g_bShellTestFlag, 1, 0x1));
  g_bShellTestFlag = false;
}

TEST(Shell, AssignmentRefusesWhatItCannotSet) {
  g_ulShellTestWord = 7;
  g_wShellTestHalf = 5;
  g_ullShellTestWide = 9;
  struct Case {
    const char* line;
    const char* text;
  } const aCases[] = {
      {"g_noSuchShellVariable = 1", "undefined symbol: g_noSuchShellVariable\n"},
      {"ShellTestFunction = 1", "ShellTestFunction is a function, not a variable\n"},
      {"g_ullShellTestWide = 1", "g_ullShellTestWide: not a variable of 1, 2 or 4 bytes, left unchanged\n"},
      {"g_wShellTestHalf = 0x10000", "g_wShellTestHalf: 65536 does not fit in 2 bytes, left unchanged\n"},
      {"g_ulShellTestWord = 0x100000000", "g_ulShellTestWord: 4294967296 does not fit in 4 bytes, left unchanged\n"},
      {"g_ulShellTestWord = \"text\"", "syntax error: an assignment is \"name = number\"\n"},
      {"g_ulShellTestWord = ", "syntax error: an assignment is \"name = number\"\n"},
      {"= 5", "syntax error: an assignment is \"name = number\"\n"},
      {"g_ulShellTestWord = g_wShellTestHalf", "syntax error: an assignment is \"name = number\"\n"},
  };
  for (const Case& c : aCases) EXPECT_EQ(Line(c.line), c.text) << c.line;
  EXPECT_EQ(g_ulShellTestWord, 7u);
  EXPECT_EQ(g_wShellTestHalf, 5);
  EXPECT_EQ(g_ullShellTestWide, 9u);
}

TEST(Shell, FunctionsAreStillCalled) {
  EXPECT_EQ(Line("ShellTestFunction"), "value = 42 = 0x2a\n");
  EXPECT_EQ(Line("ShellTestFunction()"), "value = 42 = 0x2a\n");
}

// Every answer is one line that ends with its line end: one quoting a
// long line or a long name is cut to 511 bytes with a visible mark.
TEST(Shell, ALongAnswerIsCutWithAMarkAndKeepsItsLineEnd) {
  struct Case {
    const char* pcName;
    std::string line;
    std::string prefix;  // what the answer begins with
  };
  const std::string sLong(600, 'x');
  const Case kCases[] = {
      {"undefined name", sLong, "undefined symbol: xxx"},
      {"undefined argument", "ShellTestFunction " + sLong, "undefined symbol: xxx"},
      {"syntax error", "ShellTestFunction 1, " + std::string(600, '#'), "syntax error: syntax error near \"###"},
  };
  for (const Case& c : kCases) {
    const std::string s = Line(c.line);
    EXPECT_EQ(s.size(), 511u) << c.pcName;
    EXPECT_EQ(s.rfind(c.prefix, 0), 0u) << c.pcName << ": " << s;
    EXPECT_EQ(s.find('\n'), s.size() - 1) << c.pcName;
    EXPECT_EQ(s.substr(s.size() - 5), " ...\n") << c.pcName;
  }
  // One that fits is whole.
  const std::string sFits(400, 'y');
  EXPECT_EQ(Line(sFits), "undefined symbol: " + sFits + "\n");
}

}  // namespace

namespace {

// What a remote shell session answers to what was sent.
std::string Remote(int port, const std::string& sent) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return "no connection";
  }
  ::send(fd, sent.data(), sent.size(), 0);
  // The input ends there: the session answers and closes.
  ::shutdown(fd, SHUT_WR);
  std::string got;
  char buf[256];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return got;
}

}  // namespace

// A function reading an answer gets what follows its line on the input of
// the shell that called it; outside a shell line there is none.
TEST(Shell, AnAnswerComesFromTheCallingShellsInput) {
  int port = -1;
  host::runInTaskFn([&] { port = host::shellStartTcp("127.0.0.1", 0); });
  ASSERT_GT(port, 0);
  EXPECT_NE(Remote(port, "ShellTestAsk\nabc\n").find("value = 294 = 0x126\n"), std::string::npos);
  // Typed ahead with the line itself.
  EXPECT_NE(Remote(port, "ShellTestAsk\nAB").find("value = -1"), std::string::npos);
  int r = 0;
  char c = 0;
  host::runInTaskFn([&] { r = host::shellInputRead(&c, 1); });
  EXPECT_EQ(r, -1);
  host::runInTaskFn([] { host::shellStopTcp(); });
}
