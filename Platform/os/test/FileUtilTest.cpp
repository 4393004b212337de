// The shell's file utilities on card volumes: tree copies, deletes by
// pattern, labels, sizes and the device list; nothing outside a volume.
#include "fileUtil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "card.h"
#include "iosLib.h"

namespace fs = std::filesystem;

namespace {

class FileUtil : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/fileutilXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    fs::create_directories(m_dir + "/card");
    fs::create_directories(m_dir + "/usb");
    put("card/QSYSTEM/talo4.cfg", "cfg");
    put("card/a.txt", "A");
    put("card/b.TXT.bak", "B");
    put("card/c.dat", "C");
    put("card/sub/deep/x.bin", "X");
    put("outside.txt", "keep");
    ASSERT_TRUE(host::cardSetRoot((m_dir + "/card").c_str()));
    ASSERT_TRUE(host::volumeAdd("usb2msd0:", (m_dir + "/usb").c_str(), "STICK"));
  }
  void TearDown() override {
    host::volumeRemove("usb2msd0:");
    fs::remove_all(m_dir);
  }
  void put(const std::string& rel, const std::string& text) {
    fs::path p = fs::path(m_dir) / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  std::string get(const std::string& rel) {
    std::ifstream f(fs::path(m_dir) / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  bool there(const std::string& rel) { return fs::exists(fs::path(m_dir) / rel); }
  std::set<std::string> names(const std::string& rel) {
    std::set<std::string> s;
    for (const auto& e : fs::directory_iterator(fs::path(m_dir) / rel)) s.insert(e.path().filename().string());
    return s;
  }
  std::string m_dir;
};

TEST_F(FileUtil, XcopyCopiesAWholeTreeToAnotherVolume) {
  ASSERT_EQ(vx::xcopy("ide0:", "usb2msd0:/backup"), 0);
  EXPECT_EQ(get("usb/backup/QSYSTEM/talo4.cfg"), "cfg");
  EXPECT_EQ(get("usb/backup/sub/deep/x.bin"), "X");
  EXPECT_EQ(names("usb/backup"), names("card"));
  // A file goes into an existing directory under its own name.
  ASSERT_EQ(vx::xcopy("ide0:\\a.txt", "usb2msd0:/backup/sub"), 0);
  EXPECT_EQ(get("usb/backup/sub/a.txt"), "A");
  EXPECT_EQ(vx::copy("ide0:/c.dat", "usb2msd0:/c2.dat"), 0);
  EXPECT_EQ(get("usb/c2.dat"), "C");
}

TEST_F(FileUtil, XcopyNeverCopiesATreeIntoItselfNorLeavesItsVolume) {
  EXPECT_EQ(vx::xcopy("ide0:", "ide0:\\sub\\copy"), -1);
  EXPECT_FALSE(there("card/sub/copy"));
  EXPECT_EQ(vx::xcopy("ide0:\\..\\outside.txt", "ide0:\\stolen.txt"), -1);
  EXPECT_EQ(vx::xcopy("ide0:\\a.txt", "ide0:\\..\\written.txt"), -1);
  EXPECT_FALSE(there("written.txt"));
  EXPECT_EQ(vx::xcopy("ide0:\\missing", "usb2msd0:/x"), -1);
  EXPECT_EQ(vx::xcopy(nullptr, "usb2msd0:/x"), -1);
}

TEST_F(FileUtil, XdeleteByPatternInTheLastComponent) {
  struct Case {
    const char* pcPattern;
    int lResult;
    std::set<std::string> left;  // the card root afterwards
  };
  const Case aCases[] = {
      {"ide0:\\*.txt", 0, {"QSYSTEM", "b.TXT.bak", "c.dat", "sub"}},
      {"ide0:/?.dat", 0, {"QSYSTEM", "b.TXT.bak", "sub"}},
      {"ide0:\\SUB", 0, {"QSYSTEM", "b.TXT.bak"}},  // a whole tree, case-blind
      {"ide0:\\nothing*", 0, {"QSYSTEM", "b.TXT.bak"}},
      {"ide0:\\missing", 0, {"QSYSTEM", "b.TXT.bak"}},
      {"ide0:\\Q*\\*", -1, {"QSYSTEM", "b.TXT.bak"}},  // wildcards only in the last component
      {"ide0:\\..\\*", -1, {"QSYSTEM", "b.TXT.bak"}},
  };
  for (const Case& c : aCases) {
    EXPECT_EQ(vx::xdelete(c.pcPattern), c.lResult) << c.pcPattern;
    EXPECT_EQ(names("card"), c.left) << c.pcPattern;
  }
  EXPECT_EQ(get("outside.txt"), "keep");
  EXPECT_EQ(vx::xdelete("ide0:\\*"), 0);
  EXPECT_TRUE(names("card").empty());
}

TEST_F(FileUtil, NameMatchIsCaseBlindWithStarsAndQuestionMarks) {
  struct Case {
    const char *pcPattern, *pcName;
    bool bMatch;
  };
  const Case aCases[] = {{"*.txt", "A.TXT", true},   {"*.txt", "b.TXT.bak", false}, {"?SYSTEM", "QSYSTEM", true},
                         {"*", "", true},            {"a*b*c", "aXbYbZc", true},     {"a*b*c", "aXbYbZ", false},
                         {"Q?", "Q", false},         {"**x", "abx", true},
                         {"*.*", "QSYSTEM", true},   {"Q*.*", "QSYSTEM", true},      {"*.T*", "QSYSTEM", false},
                         {"a.*", "a.b", true},       {"a.*", "ab", false}};
  for (const Case& c : aCases) EXPECT_EQ(host::fileNameMatch(c.pcPattern, c.pcName), c.bMatch) << c.pcPattern;
}

TEST_F(FileUtil, LabelsSizesAndDeviceList) {
  struct Case {
    const char* pcName;
    const char* pcLabel;
  };
  for (const Case& c : {Case{"ide0:", "TALO4"}, Case{"ide0:\\QSYSTEM", "TALO4"}, Case{"usb2msd0:", "STICK"}}) {
    int fd = vx::open(c.pcName, O_RDONLY, 0);
    ASSERT_GE(fd, 0) << c.pcName;
    char acLabel[12] = "zzzzzzzzzzz";
    EXPECT_EQ(vx::ioctl(fd, FIOLABELGET, reinterpret_cast<intptr_t>(acLabel)), 0) << c.pcName;
    EXPECT_STREQ(acLabel, c.pcLabel);
    unsigned long ulFree = 0, ulTotal = 0;
    EXPECT_EQ(vx::ioctl(fd, FIONFREE, reinterpret_cast<intptr_t>(&ulFree)), 0);
    EXPECT_EQ(vx::ioctl(fd, FIONTOTAL, reinterpret_cast<intptr_t>(&ulTotal)), 0);
    EXPECT_GT(ulTotal, 0u);
    EXPECT_LE(ulFree, ulTotal);
    // A result cell that cannot be written is refused, not written.
    for (int function : {FIOLABELGET, FIONFREE, FIONTOTAL}) {
      EXPECT_EQ(vx::ioctl(fd, function, 8), -1) << function;
      EXPECT_EQ(errno, EFAULT) << function;
    }
    vx::close(fd);
  }
  char aacNames[64][256];
  const int n = iosDevNames(aacNames, 64);
  std::set<std::string> devices(aacNames, aacNames + (n < 64 ? n : 64));
  EXPECT_TRUE(devices.count("ide0:"));
  EXPECT_TRUE(devices.count("usb2msd0:"));
  EXPECT_EQ(iosDevNames(aacNames, 1), 1);
  testing::internal::CaptureStdout();
  iosDvList();
  const std::string sList = testing::internal::GetCapturedStdout();
  EXPECT_NE(sList.find("usb2msd0:"), std::string::npos) << sList;
}

}  // namespace
