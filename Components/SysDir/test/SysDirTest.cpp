// Directories on the card: listing with each entry's status, the end of
// the list, short name buffers, the current directory, open failures and
// handles that are not open; create, delete, rename; the IEC functions in
// the directory configured for IEC files, which they cannot leave or
// remove; the object per open directory.
#include "SysDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CmpBinTagUtil.h"
#include "CmpSettings.h"
#include "SettgTestEnv.h"
#include "SysFile.h"
#include "SysMem.h"
#include "TestCM.h"
#include "card.h"

namespace fs = std::filesystem;

namespace {

using namespace settgtest;

struct Entry {
  DirInfo info;
  std::string name;
};

class SysDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_card = NewCard();
    fs::create_directories(m_card + "/List/sub");
    std::ofstream(m_card + "/List/a.txt") << "hello";
    std::ofstream(m_card + "/List/b.bin") << std::string(300, 'x');
  }
  void TearDown() override {
    InTask([] { testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true); });
    fs::remove_all(m_card);
  }
  void Start(const std::string& cfg) {
    PutFile("QSYSTEM/talo4.cfg", cfg);
    testcm::Reset();
    ASSERT_EQ(testcm::Load({CmpBinTagUtil__Entry, CmpSettings__Entry, SysMem__Entry, SysFile__Entry,
                            SysDir__Entry}),
              ERR_OK);
    InTask([] {
      SettgSetDatabaseName("ide0:/QSYSTEM/talo4.cfg");
      testcm::CallHook(CH_INIT_SYSTEM);
      testcm::CallHook(CH_INIT);
    });
  }
  // Every entry of a directory except "." and "..", by name.
  static std::map<std::string, DirInfo> List(const char* pszDir) {
    std::map<std::string, DirInfo> out;
    InTask([&] {
      char name[64];
      DirInfo info;
      memset(&info, 0xAB, sizeof(info));
      RTS_RESULT r = ERR_FAILED;
      RTS_HANDLE h = SysDirOpen(pszDir, name, sizeof(name), &info, &r);
      ASSERT_NE(h, RTS_INVALID_HANDLE);
      while (r == ERR_OK) {
        if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0) out[name] = info;
        memset(&info, 0xAB, sizeof(info));
        r = SysDirRead(h, name, sizeof(name), &info);
      }
      EXPECT_EQ(r, ERR_END_OF_OBJECT);
      EXPECT_EQ(SysDirRead(h, name, sizeof(name), &info), ERR_END_OF_OBJECT);
      EXPECT_EQ(SysDirClose(h), ERR_OK);
    });
    return out;
  }
  bool Exists(const std::string& rel) { return fs::exists(m_card + "/" + rel); }

  std::string m_card;
};

TEST_F(SysDirTest, ListingGivesEveryEntryWithItsStatus) {
  Start("[SysFile]\r\n");
  auto entries = List("ide0:/List");
  ASSERT_EQ(entries.size(), 3u);
  struct ::stat st;
  ASSERT_EQ(::stat((m_card + "/List/b.bin").c_str(), &st), 0);
  const DirInfo& b = entries["b.bin"];
  EXPECT_EQ(b.ulSize, 300u);
  EXPECT_EQ(b.dwFlags, 0u);
  EXPECT_EQ(b.tModification, static_cast<RTS_UI32>(st.st_mtime));
  EXPECT_EQ(b.tAccess, static_cast<RTS_UI32>(st.st_atime));
  EXPECT_EQ(b.tChange, static_cast<RTS_UI32>(st.st_ctime));
  EXPECT_EQ(entries["a.txt"].ulSize, 5u);
  // A directory sets its flags and leaves the caller's other words.
  const DirInfo& sub = entries["sub"];
  EXPECT_EQ(sub.dwFlags, static_cast<RTS_UI32>(DF_DIRECTORY));
  EXPECT_EQ(sub.ulSize, 0xABABABABu);
  EXPECT_EQ(sub.tModification, 0xABABABABu);
  // Either slash, any case, as on dosFs.
  EXPECT_EQ(List("ide0:\\LIST").size(), 3u);
}

TEST_F(SysDirTest, CurrentDirectoryByDotEmptyOrNullName) {
  Start("[SysFile]\r\n");
  InTask([] { ASSERT_EQ(SysDirSetCurrent("ide0:/List"), ERR_OK); });
  EXPECT_EQ(List(".").size(), 3u);
  EXPECT_EQ(List("").size(), 3u);
  EXPECT_EQ(List(nullptr).size(), 3u);
  // Entries are looked up where the directory was when it was opened.
  InTask([] {
    char name[32];
    DirInfo info{};
    RTS_RESULT r = ERR_FAILED;
    RTS_HANDLE h = SysDirOpen(".", name, sizeof(name), &info, &r);
    ASSERT_NE(h, RTS_INVALID_HANDLE);
    ASSERT_EQ(SysDirSetCurrent("ide0:/"), ERR_OK);
    for (; r == ERR_OK; r = SysDirRead(h, name, sizeof(name), &info)) {
      if (strcmp(name, "b.bin") == 0) {
        EXPECT_EQ(info.ulSize, 300u);
      }
    }
    SysDirClose(h);
  });
}

TEST_F(SysDirTest, ShortNameBuffersAndReadsWithoutInfo) {
  Start("[SysFile]\r\n");
  fs::create_directories(m_card + "/One");
  std::ofstream(m_card + "/One/longername.txt") << "x";
  std::ofstream(m_card + "/One/zz") << "x";
  InTask([] {
    char name[8];
    memset(name, '#', sizeof(name));
    DirInfo info{};
    RTS_RESULT r = ERR_FAILED;
    std::vector<std::string> names;
    RTS_HANDLE h = SysDirOpen("ide0:/One", name, 4, &info, &r);
    ASSERT_EQ(r, ERR_OK);
    do {
      if (name[0] != '.') names.push_back(name);
      EXPECT_EQ(name[4], '#');  // nothing beyond the buffer
      r = SysDirRead(h, name, 4, &info);
    } while (r == ERR_OK);
    std::set<std::string> got(names.begin(), names.end());
    EXPECT_EQ(got, (std::set<std::string>{"lon", "zz"}));
    SysDirClose(h);

    // Size 1: an empty name; size 0: the buffer is untouched.
    h = SysDirOpen("ide0:/One", name, 1, &info, &r);
    EXPECT_EQ(name[0], 0);
    memset(name, '#', sizeof(name));
    EXPECT_EQ(SysDirRead(h, name, 0, &info), ERR_OK);
    EXPECT_EQ(name[0], '#');
    // Without DirInfo the entry is consumed, not reported.
    int left = 0;
    while (SysDirRead(h, name, sizeof(name), nullptr) == ERR_FAILED) left++;
    EXPECT_GE(left, 1);
    EXPECT_EQ(SysDirRead(h, name, sizeof(name), &info), ERR_END_OF_OBJECT);
    SysDirClose(h);
  });
}

TEST_F(SysDirTest, OpenFailuresAndHandlesNotOpen) {
  Start("[SysFile]\r\n");
  InTask([] {
    char name[16];
    DirInfo info{};
    RTS_RESULT r = ERR_OK;
    EXPECT_EQ(SysDirOpen("ide0:/Missing", name, sizeof(name), &info, &r), RTS_INVALID_HANDLE);
    EXPECT_EQ(r, ERR_FAILED);
    EXPECT_EQ(SysDirOpen("ide0:/List/a.txt", name, sizeof(name), &info, &r), RTS_INVALID_HANDLE);
    EXPECT_EQ(r, ERR_FAILED);
    std::string tooLong = "ide0:/" + std::string(520, 'd');
    EXPECT_EQ(SysDirOpen(tooLong.c_str(), name, sizeof(name), &info, &r), RTS_INVALID_HANDLE);
    EXPECT_EQ(r, ERR_PARAMETER);

    RTS_HANDLE h = SysDirOpen("ide0:/List", name, sizeof(name), &info, &r);
    ASSERT_NE(h, RTS_INVALID_HANDLE);
    EXPECT_EQ(SysDirClose(h), ERR_OK);
    const RTS_HANDLE bad[] = {RTS_INVALID_HANDLE, nullptr, h /* closed */, static_cast<RTS_HANDLE>(name)};
    for (RTS_HANDLE b : bad) {
      EXPECT_EQ(SysDirRead(b, name, sizeof(name), &info), ERR_PARAMETER);
      EXPECT_EQ(SysDirClose(b), ERR_PARAMETER);
    }
  });
}

TEST_F(SysDirTest, CreateDeleteRenameAndTheCurrentDirectory) {
  Start("[SysFile]\r\n");
  InTask([] {
    EXPECT_EQ(SysDirCreate("ide0:/New"), ERR_OK);
    EXPECT_EQ(SysDirCreate("ide0:/New"), ERR_FAILED);
    EXPECT_EQ(SysDirRename("ide0:/New", "ide0:/Renamed"), ERR_OK);
    EXPECT_EQ(SysDirRename("ide0:/New", "ide0:/Other"), ERR_FAILED);
    EXPECT_EQ(SysDirDelete("ide0:/List"), ERR_FAILED);  // not empty
    EXPECT_EQ(SysDirDelete("ide0:/Missing"), ERR_FAILED);
    EXPECT_EQ(SysDirCreate(nullptr), ERR_PARAMETER);
    EXPECT_EQ(SysDirDelete(nullptr), ERR_PARAMETER);
    EXPECT_EQ(SysDirRename(nullptr, "x"), ERR_PARAMETER);
    EXPECT_EQ(SysDirRename("x", nullptr), ERR_PARAMETER);
    // No name leaves the card.
    EXPECT_EQ(SysDirCreate("ide0:/../Outside"), ERR_FAILED);

    char cwd[64];
    EXPECT_EQ(SysDirSetCurrent("ide0:/Renamed"), ERR_OK);
    ASSERT_EQ(SysDirGetCurrent(cwd, sizeof(cwd)), ERR_OK);
    EXPECT_NE(strstr(cwd, "Renamed"), nullptr) << cwd;
    EXPECT_EQ(SysDirSetCurrent("ide0:/Missing"), ERR_FAILED);
    EXPECT_EQ(SysDirSetCurrent(nullptr), ERR_PARAMETER);
    EXPECT_EQ(SysDirGetCurrent(cwd, 0), ERR_PARAMETER);
    EXPECT_EQ(SysDirGetCurrent(nullptr, 10), ERR_PARAMETER);
    EXPECT_EQ(SysDirGetCurrent(cwd, 3), ERR_FAILED);  // does not fit
    EXPECT_EQ(SysDirSetCurrent("ide0:/"), ERR_OK);
  });
  EXPECT_TRUE(Exists("Renamed"));
  EXPECT_FALSE(Exists("New"));
  InTask([] { EXPECT_EQ(SysDirDelete("ide0:/Renamed"), ERR_OK); });
  EXPECT_FALSE(Exists("Renamed"));
}

typedef void (*NameFn)(sysdirname_struct*);

class SysDirIec : public SysDirTest {
 protected:
  void SetUp() override {
    SysDirTest::SetUp();
    fs::create_directories(m_card + "/PlcLogic");
    Start("[SysFile]\r\nIecFilePath=ide0:/PlcLogic/\r\n");
  }
  static RTS_RESULT CallName(const char* pszFn, const char* pszName) {
    auto fn = reinterpret_cast<NameFn>(testcm::Export(CMPID_SysDir, pszFn));
    EXPECT_NE(fn, nullptr) << pszFn;
    static char s_name[600];  // IEC data lies low
    sysdirname_struct p{};
    if (pszName != nullptr) {
      snprintf(s_name, sizeof(s_name), "%s", pszName);
      p.pszDir.set(s_name);
    }
    p.Result = 99;
    InTask([&] { fn(&p); });
    return p.Result;
  }
  static RTS_RESULT Rename(const char* pszOld, const char* pszNew) {
    auto fn = reinterpret_cast<void (*)(sysdirrename_struct*)>(testcm::Export(CMPID_SysDir, "sysdirrename"));
    static char s_old[64], s_new[64];
    snprintf(s_old, sizeof(s_old), "%s", pszOld);
    snprintf(s_new, sizeof(s_new), "%s", pszNew);
    sysdirrename_struct p{};
    p.pszOldDir.set(s_old);
    p.pszNewDir.set(s_new);
    InTask([&] { fn(&p); });
    return p.SysDirRename;
  }
};

TEST_F(SysDirIec, NamesArePlacedInTheIecDirectory) {
  EXPECT_EQ(CallName("sysdircreate", "Data"), ERR_OK);
  EXPECT_TRUE(Exists("PlcLogic/Data"));
  EXPECT_EQ(CallName("sysdircreate", "x/y/Deep"), ERR_OK);  // reduced to its last component
  EXPECT_TRUE(Exists("PlcLogic/Deep"));
  EXPECT_EQ(CallName("sysdircreate", "x\\Deep2"), ERR_OK);
  EXPECT_TRUE(Exists("PlcLogic/Deep2"));
  EXPECT_FALSE(Exists("x"));
  EXPECT_EQ(CallName("sysdircreate", "ide0:/Elsewhere"), ERR_OK);
  EXPECT_TRUE(Exists("PlcLogic/Elsewhere"));
  EXPECT_EQ(Rename("Data", "Moved"), ERR_OK);
  EXPECT_TRUE(Exists("PlcLogic/Moved"));
  EXPECT_EQ(CallName("sysdirdelete", "sub/Moved"), ERR_OK);
  EXPECT_FALSE(Exists("PlcLogic/Moved"));
  EXPECT_EQ(CallName("sysdircreate", nullptr), ERR_PARAMETER);
}

TEST_F(SysDirIec, TheIecDirectoryCannotBeLeftOrRemoved) {
  struct Case {
    const char* fn;
    const char* name;
  };
  const Case cases[] = {
      {"sysdirdelete", ".."},     {"sysdirdelete", "a/.."},   {"sysdirdelete", ""},
      {"sysdirdelete", "a/"},     {"sysdirdelete", "."},      {"sysdirdelete", "a\\."},
      {"sysdircreate", ".."},     {"sysdircreate", ""},       {"sysdirsetcurrent", ".."},
      {"sysdirsetcurrent", "x/.."},  {"sysdirdelete", "a/b\\.."}, {"sysdirdelete", "a/..\\b"},
      {"sysdirdelete", "b\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(CallName(c.fn, c.name), ERR_PARAMETER) << c.fn << " \"" << c.name << "\"";
  EXPECT_EQ(Rename("..", "x"), ERR_PARAMETER);
  EXPECT_EQ(Rename("Data", ""), ERR_PARAMETER);
  EXPECT_TRUE(Exists("PlcLogic"));
  // A name too long for the combined path is refused, not cut.
  EXPECT_EQ(CallName("sysdircreate", std::string(520, 'n').c_str()), ERR_PARAMETER);
}

TEST_F(SysDirIec, CurrentDirectoryAndListingOfTheIecDirectory) {
  std::ofstream(m_card + "/PlcLogic/app.bin") << "12345678";
  EXPECT_EQ(CallName("sysdirsetcurrent", ""), ERR_OK);
  char cwd[64];
  InTask([&] { ASSERT_EQ(SysDirGetCurrent(cwd, sizeof(cwd)), ERR_OK); });
  EXPECT_NE(strstr(cwd, "PlcLogic"), nullptr) << cwd;

  auto get = reinterpret_cast<void (*)(sysdirgetcurrent_struct*)>(testcm::Export(CMPID_SysDir, "sysdirgetcurrent"));
  ASSERT_NE(get, nullptr);
  static char s_buf[32];
  InTask([&] { SysDirSetCurrent("ide0:/List"); });
  sysdirgetcurrent_struct g{};
  g.pszDir.set(s_buf);
  g.iMaxDirLen = sizeof(s_buf);
  InTask([&] { get(&g); });
  EXPECT_EQ(g.SysDirGetCurrent, ERR_OK);
  EXPECT_STREQ(s_buf, "ide0:/PlcLogic/");  // the IEC directory, not the operating system's
  memset(s_buf, '#', sizeof(s_buf));
  g.iMaxDirLen = 6;
  InTask([&] { get(&g); });
  EXPECT_STREQ(s_buf, "ide0:");
  EXPECT_EQ(s_buf[6], '#');
  g.iMaxDirLen = 0;
  InTask([&] { get(&g); });
  EXPECT_EQ(g.SysDirGetCurrent, ERR_PARAMETER);

  auto open = reinterpret_cast<void (*)(sysdiropen_struct*)>(testcm::Export(CMPID_SysDir, "sysdiropen"));
  auto read = reinterpret_cast<void (*)(sysdirread_struct*)>(testcm::Export(CMPID_SysDir, "sysdirread"));
  auto close = reinterpret_cast<void (*)(sysdirclose_struct*)>(testcm::Export(CMPID_SysDir, "sysdirclose"));
  static char s_name[32];
  static DirInfo s_info;
  static RTS_RESULT s_r;
  static char s_dir[] = "";
  sysdiropen_struct o{};
  o.pszDir.set(s_dir);
  o.pszDirEntry.set(s_name);
  o.iMaxDirEntry = sizeof(s_name);
  o.pDirInfo.set(&s_info);
  o.pResult.set(&s_r);
  InTask([&] { open(&o); });
  ASSERT_NE(o.SysDirOpen, 0xFFFFFFFFu);
  std::set<std::string> names;
  sysdirread_struct rd{};
  rd.hDir = o.SysDirOpen;
  rd.pszDirEntry.set(s_name);
  rd.iMaxDirEntry = sizeof(s_name);
  rd.pDirInfo.set(&s_info);
  for (RTS_RESULT r = s_r; r == ERR_OK; r = rd.SysDirRead) {
    names.insert(s_name);
    InTask([&] { read(&rd); });
  }
  EXPECT_EQ(rd.SysDirRead, ERR_END_OF_OBJECT);
  EXPECT_EQ(names.count("app.bin"), 1u);
  sysdirclose_struct cl{};
  cl.hDir = o.SysDirOpen;
  InTask([&] { close(&cl); });
  EXPECT_EQ(cl.SysDirClose, ERR_OK);
  InTask([] { SysDirSetCurrent("ide0:/"); });
}

TEST_F(SysDirTest, WithoutAnIecDirectoryNamesAreUsedUnchanged) {
  Start("[SysFile]\r\n");
  auto create = reinterpret_cast<NameFn>(testcm::Export(CMPID_SysDir, "sysdircreate"));
  static char s_name[] = "ide0:/Plain";
  sysdirname_struct p{};
  p.pszDir.set(s_name);
  InTask([&] { create(&p); });
  EXPECT_EQ(p.Result, ERR_OK);
  EXPECT_TRUE(Exists("Plain"));
  auto get = reinterpret_cast<void (*)(sysdirgetcurrent_struct*)>(testcm::Export(CMPID_SysDir, "sysdirgetcurrent"));
  static char s_buf[32];
  sysdirgetcurrent_struct g{};
  g.pszDir.set(s_buf);
  g.iMaxDirLen = sizeof(s_buf);
  InTask([&] {
    SysDirSetCurrent("ide0:/List");
    get(&g);
    SysDirSetCurrent("ide0:/");
  });
  EXPECT_EQ(g.SysDirGetCurrent, ERR_OK);
  EXPECT_NE(strstr(s_buf, "List"), nullptr) << s_buf;  // the operating system's
}

TEST_F(SysDirTest, ExportsObjectsAndExitClosingWhatIsOpen) {
  Start("[SysFile]\r\n");
  std::vector<std::string> names;
  for (const testcm::Offer& o : testcm::Exports(CMPID_SysDir)) names.push_back(o.name);
  const std::vector<std::string> expect = {"sysdirsetcurrent", "sysdirgetcurrent", "sysdirrename", "sysdirdelete",
                                           "sysdircreate",     "sysdirread",       "sysdirclose",  "sysdiropen"};
  EXPECT_EQ(names, expect);

  ISysDir* a = testcm::Get<ISysDir>(CLASSID_CSysDir, ITFID_ISysDir);
  ISysDir* b = testcm::Get<ISysDir>(CLASSID_CSysDir, ITFID_ISysDir);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  a->Release(a);
  b->Release(b);
  RTS_HANDLE left = RTS_INVALID_HANDLE;
  InTask([&] {
    char name[32];
    DirInfo info{};
    RTS_RESULT r = ERR_FAILED;
    EXPECT_EQ(a->ISysDirOpen("ide0:/List", name, sizeof(name), &info, &r), a);
    EXPECT_EQ(r, ERR_OK);
    while (r == ERR_OK) r = a->ISysDirRead(name, sizeof(name), &info);
    EXPECT_EQ(r, ERR_END_OF_OBJECT);
    EXPECT_EQ(a->ISysDirClose(), ERR_OK);
    EXPECT_EQ(b->ISysDirCreate("ide0:/ByObject"), ERR_OK);
    b->Release(b);
    left = SysDirOpen("ide0:/List", name, sizeof(name), &info, &r);
    ASSERT_NE(left, RTS_INVALID_HANDLE);
    testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true);
    EXPECT_EQ(SysDirRead(left, name, sizeof(name), &info), ERR_PARAMETER);
  });
  EXPECT_TRUE(Exists("ByObject"));
}

}  // namespace
