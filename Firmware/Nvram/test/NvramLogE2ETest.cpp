// The message log of a booted talo4, saved from its shell: every entry
// names its object as the registry does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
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

std::vector<std::string> Fields(const std::string& s) {
  std::vector<std::string> v;
  size_t p = 0;
  for (size_t q; (q = s.find(';', p)) != std::string::npos; p = q + 1) v.push_back(s.substr(p, q - p));
  v.push_back(s.substr(p));
  return v;
}

TEST(NvramLogShell, SavedEntriesNameTheirObjects) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  // Saved once the boot has logged its end.
  std::vector<std::string> lines;
  bool bEnd = false;
  for (int i = 0; i < 300 && !bEnd; i++) {
    if (t.shell("MsgLogSave \"NAMES\", 0") == "value = 0 = 0x0\n") {
      lines = Lines(t.cardDir() + "/NAMES.MEL");
      for (const std::string& s : lines) bEnd = bEnd || s.find(";8003;") != std::string::npos;
    }
    if (!bEnd) usleep(100 * 1000);
  }
  ASSERT_TRUE(bEnd) << t.output();
  // A text from the shell is logged for the calling task, which the
  // registry names as an IEC program by its task name.
  ASSERT_EQ(t.shell("MsgLogInsert \"from the shell\""), "value = 0 = 0x0\n");
  ASSERT_EQ(t.shell("MsgLogSave \"NAMES\", 0"), "value = 0 = 0x0\n");
  lines = Lines(t.cardDir() + "/NAMES.MEL");
  ASSERT_GE(lines.size(), 5u);
  int lBoot = 0;
  for (size_t i = 2; i < lines.size(); i++) {
    const std::vector<std::string> f = Fields(lines[i]);
    ASSERT_GE(f.size(), 6u) << lines[i];
    EXPECT_EQ(f[0], std::to_string(i - 1));
    if (f[5] == "8002" || f[5] == "8003") {
      // The boot's messages come from the controller object, which
      // carries the name its configuration gives it: without an
      // application, the minimal configuration's.
      EXPECT_EQ(f[4], "Quorvane3") << lines[i];
      lBoot++;
    }
  }
  EXPECT_EQ(lBoot, 2);
  const std::vector<std::string> last = Fields(lines.back());
  EXPECT_EQ(last.back(), "from the shell");
  EXPECT_EQ(last[3], "IECPRG") << lines.back();
  EXPECT_EQ(last[4].rfind("tShell", 0), 0u) << lines.back();
  // The log's trace switches are shell entries.
  EXPECT_EQ(t.shell("NvramLogDebugLowOn"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("NvramLogDebugLowOff"), "value = 0 = 0x0\n");
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
