// The message log of a booted talo4, saved from its shell.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Talo4Process.h"

namespace {

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> v;
  for (std::string s; std::getline(in, s);) v.push_back(s);
  return v;
}

bool HasMessage(const std::vector<std::string>& lines, const std::string& code) {
  for (size_t i = 2; i < lines.size(); i++) {
    // No;Timestamp;Type;Object;Instance;Code;...
    size_t p = 0;
    for (int f = 0; f < 5 && p != std::string::npos; f++) p = lines[i].find(';', p + (f > 0 ? 1 : 0));
    if (p != std::string::npos && lines[i].compare(p + 1, code.size(), code) == 0) return true;
  }
  return false;
}

const std::string kColumns = "No;Timestamp;Type;Object;Instance;Code;Message1;Message2";

TEST(LoggerShell, SavesTheBootsMessagesResetsAndRefusesAnUnwritableFile) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  const std::string abc = t.cardDir() + "/ABC.MEL";
  std::vector<std::string> lines;
  // The shell answers before the boot has made the logger (a save then
  // gives -1); the end of the boot is logged once the boot task got that far.
  std::string r;
  for (int i = 0; i < 300; i++) {
    r = t.shell("MsgLogSave \"ABC\", 0");
    lines = r == "value = 0 = 0x0\n" ? Lines(abc) : std::vector<std::string>{};
    if (HasMessage(lines, "8003;")) break;
    usleep(100 * 1000);
  }
  ASSERT_EQ(r, "value = 0 = 0x0\n");
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "ABC      MEL 01 00000000 Logging" + std::string(31, ' '));
  EXPECT_EQ(lines[1], kColumns);
  for (size_t i = 2; i < lines.size(); i++)
    EXPECT_EQ(lines[i].rfind(std::to_string(i - 1) + ";", 0), 0u) << lines[i];
  EXPECT_TRUE(HasMessage(lines, "8002;")) << t.output();
  EXPECT_TRUE(HasMessage(lines, "8003;")) << t.output();

  EXPECT_EQ(t.shell("MsgLogReset"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("MsgLogSave \"EMPTY\", 0"), "value = 0 = 0x0\n");
  std::vector<std::string> empty = Lines(t.cardDir() + "/EMPTY.MEL");
  ASSERT_EQ(empty.size(), 2u);
  EXPECT_EQ(empty[0], "EMPTY    MEL 01 00000000 Logging" + std::string(31, ' '));
  EXPECT_EQ(empty[1], kColumns);

  // A folder of the file's name that the delete before the save cannot
  // remove: nothing can be written.
  ASSERT_EQ(mkdir((t.cardDir() + "/BAD.MEL").c_str(), 0777), 0);
  std::ofstream(t.cardDir() + "/BAD.MEL/keep") << "x";
  EXPECT_EQ(t.shell("MsgLogSave \"BAD\", 0"), "value = -1 = 0xffffffff\n");
  EXPECT_EQ(t.shell("MsgLogDelete \"ABC\""), "value = 0 = 0x0\n");
  struct stat st;
  EXPECT_NE(stat(abc.c_str(), &st), 0);

  // Names that reach other card files are refused and logged; the
  // settings file stays as it was.
  const std::string cfgPath = t.cardDir() + "/QSYSTEM/talo4.cfg";
  const std::vector<std::string> cfg = Lines(cfgPath);
  for (const char* name : {"ide0:\\\\QSYSTEM\\\\talo4.cfg", "..\\\\x", "/abs", "a:b"}) {
    EXPECT_EQ(t.shell(std::string("MsgLogSave \"") + name + "\", 0"), "value = -1 = 0xffffffff\n") << name;
    EXPECT_EQ(t.shell(std::string("MsgLogDelete \"") + name + "\""), "value = -1 = 0xffffffff\n") << name;
  }
  EXPECT_EQ(Lines(cfgPath), cfg);
  EXPECT_NE(t.output().find("Message log: file name \"ide0:\\QSYSTEM\\talo4.cfg\" refused"), std::string::npos)
      << t.output();
  EXPECT_EQ(t.shell("MsgLogSave \"LOG1\", 0"), "value = 0 = 0x0\n");
  std::vector<std::string> log1 = Lines(t.cardDir() + "/LOG1.MEL");
  ASSERT_GE(log1.size(), 2u);
  EXPECT_EQ(log1[0], "LOG1     MEL 01 00000000 Logging" + std::string(31, ' '));
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
