// Files on the card: handles and their errors, the path mapping from the
// settings, IEC names kept below their directory, short writes, rename
// and copy without losing data, file CRCs, the component object with its
// log back-end seam, and the IEC wrappers.
#include "SysFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "CmpChecksum.h"
#include "CmpLog.h"
#include "CmpSettings.h"
#include "SysMem.h"
#include "TestCM.h"
#include "card.h"

namespace fs = std::filesystem;

namespace {

// Settings of section "SysFile", keys without regard to case.
std::map<std::string, std::string> g_settings;
// Keys are folded here both when Start stores them and when a lookup comes in, so "FilePath.1" is
// found under any spelling. The cast matters because tolower is undefined for a negative char.
std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}
// Settings component for the tests: only string reads are served, from g_settings; integer,
// wide-string, write and remove calls fail. It is one static object, so the reference counts are
// constant and nothing ever deletes it.
struct SettingsDouble final : public ICmpSettings {
  RTS_I32 AddRef(IBase*) override { return 1; }
  RTS_I32 Release(IBase*) override { return 1; }
  void* QueryInterface(IBase*, ITFID, RTS_RESULT* r) override {
    if (r != nullptr) *r = ERR_OK;
    return this;
  }
  RTS_RESULT ISettgSetDatabaseName(const char*) override { return ERR_OK; }
  RTS_RESULT ISettgSetOptions(int) override { return ERR_OK; }
  int ISettgIsOptionSplitDatabases(void) override { return 0; }
  RTS_RESULT ISettgGetIntValue(const char*, const char*, RTS_I32*, int, int) override {
    return ERR_FAILED;
  }
  RTS_RESULT ISettgSetIntValue(const char*, const char*, RTS_I32, int) override { return ERR_FAILED; }
  // piLen is the buffer size on entry and the length of the stored value on success:
  // "ide0:/CFG,.cfg" gives 14. An unknown section or key copies the default, leaves piLen as it
  // was and returns ERR_FAILED.
  RTS_RESULT ISettgGetStringValue(const char* pszSection, const char* pszKey, char* pszValue,
                                  int* piLen, const char* pszDefault, int) override {
    auto it = g_settings.find(Lower(pszKey));
    if (std::string(pszSection) != "SysFile" || it == g_settings.end()) {
      if (pszDefault != nullptr && pszValue != nullptr && *piLen > 0)
        snprintf(pszValue, static_cast<size_t>(*piLen), "%s", pszDefault);
      return ERR_FAILED;
    }
    snprintf(pszValue, static_cast<size_t>(*piLen), "%s", it->second.c_str());
    *piLen = static_cast<int>(it->second.size());
    return ERR_OK;
  }
  RTS_RESULT ISettgSetStringValue(const char*, const char*, const char*, int) override {
    return ERR_FAILED;
  }
  RTS_RESULT ISettgGetWStringValue(const char*, const char*, RTS_WCHAR*, int*, const RTS_WCHAR*,
                                   int) override {
    return ERR_FAILED;
  }
  RTS_RESULT ISettgSetWStringValue(const char*, const char*, const RTS_WCHAR*, int) override {
    return ERR_FAILED;
  }
  RTS_RESULT ISettgRemoveKey(const char*, const char*) override { return ERR_FAILED; }
};
SettingsDouble g_settingsDouble;
// Hands out the same object on each request, so what a test puts into g_settings is seen by
// whoever asks for the settings.
IBase* CreateSettings(CLASSID, RTS_RESULT*) { return &g_settingsDouble; }

// Each test gets a fresh temporary directory as the root of the card: "ide0:/PLC/a.txt" for the
// component is m_dir + "/PLC/a.txt" for Put, Get and Exists.
class SysFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array, not a pointer to a literal: mkdtemp writes the generated name over the X
    // characters.
    char tmpl[] = "/tmp/sysfileXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    m_dir = tmpl;
    // Opening a file for writing does not create its directory, so those used by the tests must
    // exist beforehand.
    fs::create_directories(m_dir + "/PLC");
    fs::create_directories(m_dir + "/CFG");
    ASSERT_TRUE(host::cardSetRoot(m_dir.c_str()));
    // The map is global and would otherwise carry the entries of one test into the next.
    g_settings.clear();
  }
  void TearDown() override {
    // The exit hook runs while the directory still exists; removing it first would take the card
    // away under the components.
    testcm::InTask([] { testcm::CallHook(CH_EXIT, 0, 0, true); });
    fs::remove_all(m_dir);
  }

  // Loads the component with the given settings and delivers its start
  // hooks.
  void Start(std::map<std::string, std::string> settings = {}) {
    // Stored before the load, so the entries are there whichever start step reads them.
    for (auto& [k, v] : settings) g_settings[Lower(k)] = v;
    // An ASSERT inside the lambda leaves only the lambda: after a failed load the hooks are
    // skipped, but the body of the test still goes on.
    testcm::InTask([] {
      testcm::Reset();
      // The settings class has to be known before the load, so that the component can already get
      // it from its entry on.
      testcm::AddClass(CLASSID_CCmpSettings, CreateSettings);
      ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysFile__Entry}));
      testcm::CallHook(CH_INIT_SYSTEM);
      testcm::CallHook(CH_INIT);
    });
  }

  // Writes past the component, straight into the host directory. The temporary stream closes at
  // the end of the statement, so the bytes are in the file when Put returns; binary mode keeps
  // line ends as given.
  void Put(const std::string& rel, const std::string& text) {
    std::ofstream(m_dir + "/" + rel, std::ios::binary) << text;
  }
  // A missing file also reads as "", so a test that must tell it from an empty one asks Exists.
  std::string Get(const std::string& rel) {
    std::ifstream f(m_dir + "/" + rel, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  bool Exists(const std::string& rel) { return fs::exists(m_dir + "/" + rel); }

  std::string m_dir;
};

TEST_F(SysFileTest, WriteSeekReadByHandle) {
  Start();
  testcm::InTask([] {
    // 77 is none of the results expected here: an operation that forgets to set its result is
    // noticed.
    RTS_RESULT r = 77;
    RTS_HANDLE h = SysFileOpen("ide0:/PLC/data.bin", AM_WRITE_PLUS, &r);
    ASSERT_EQ(ERR_OK, r);
    ASSERT_NE(RTS_INVALID_HANDLE, h);
    const unsigned char abyText[] = "0123456789";
    // The array has 11 bytes with its terminator; only the 10 digits are written.
    EXPECT_EQ(10u, SysFileWrite(h, abyText, 10, &r));
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ(10u, SysFileGetSizeByHandle(h, &r));  // buffered bytes count
    EXPECT_EQ(ERR_OK, SysFileSetPos(h, 4));
    RTS_SIZE pos = 0;
    EXPECT_EQ(ERR_OK, SysFileGetPos(h, &pos));
    EXPECT_EQ(4u, pos);
    unsigned char buf[16] = {};
    // Reading 3 bytes from position 4 leaves the position at 7. The write that follows replaces
    // bytes 7 and 8, turning "0123456789" into "0123456xy9". SysFileWrite does a seek by 0 first,
    // since stdio does not allow a write directly after a read.
    EXPECT_EQ(3u, SysFileRead(h, buf, 3, &r));
    EXPECT_EQ(0, memcmp(buf, "456", 3));
    // Writing straight after reading goes where the reading stopped.
    EXPECT_EQ(2u, SysFileWrite(h, reinterpret_cast<const unsigned char*>("xy"), 2, &r));
    EXPECT_EQ(ERR_OK, SysFileSetPos(h, 0));
    EXPECT_EQ(10u, SysFileRead(h, buf, sizeof buf, &r));  // fewer at the end: result 0
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ(0, memcmp(buf, "0123456xy9", 10));
    EXPECT_EQ(ERR_OK, SysFileFlush(h));
    // The name is the part after the last slash and points into the record of the open file, so it
    // may be used only until the close.
    EXPECT_STREQ("data.bin", SysFileGetName(h, &r));
    EXPECT_EQ(FS_OK, SysFileGetStatus(h, &r));
    EXPECT_EQ(ERR_OK, SysFileClose(h));
  });
  EXPECT_EQ("0123456xy9", Get("PLC/data.bin"));
}

TEST_F(SysFileTest, OpenModes) {
  Start();
  Put("PLC/a.txt", "abc");
  testcm::InTask([] {
    // "rb+" needs an existing file just as "rb" does, while "ab" creates it. Mode 6 lies one past
    // AM_APPEND_PLUS and is refused before it can index the mode table. A null name gives
    // ERR_PARAMETER here, although SysFileOpen_ itself would answer ERR_NO_OBJECT.
    struct {
      RTS_ACCESS_MODE am;
      const char* name;
      RTS_RESULT result;
    } const cases[] = {
        {AM_READ, "ide0:/PLC/a.txt", ERR_OK},
        {AM_READ, "ide0:/PLC/missing.txt", ERR_NO_OBJECT},
        {AM_READ_PLUS, "ide0:/PLC/missing.txt", ERR_NO_OBJECT},
        {AM_APPEND, "ide0:/PLC/new.txt", ERR_OK},
        {static_cast<RTS_ACCESS_MODE>(6), "ide0:/PLC/a.txt", ERR_NO_OBJECT},
        {AM_READ, nullptr, ERR_PARAMETER},
    };
    for (const auto& c : cases) {
      RTS_RESULT r = 77;
      RTS_HANDLE h = SysFileOpen(c.name, c.am, &r);
      EXPECT_EQ(c.result, r) << (c.name ? c.name : "null") << " " << c.am;
      // Result and handle must agree: a valid handle exactly when the result is ERR_OK.
      EXPECT_EQ(c.result == ERR_OK, h != RTS_INVALID_HANDLE);
      if (h != RTS_INVALID_HANDLE) SysFileClose(h);
    }
    // The loop opened a.txt only for reading, so it still holds "abc"; two appended bytes make 5.
    // A null result pointer is accepted throughout.
    RTS_HANDLE h = SysFileOpen("ide0:/PLC/a.txt", AM_APPEND, nullptr);
    SysFileWrite(h, reinterpret_cast<const unsigned char*>("de"), 2, nullptr);
    SysFileClose(h);
    EXPECT_EQ(5u, SysFileGetSize("ide0:/PLC/a.txt", nullptr));
  });
}

// SysFileEOF reports the end flag of the stream, which is set by a read that wants more than there
// is, not by the position. A loop that tests it before reading therefore runs once more and gets 0
// bytes.
TEST_F(SysFileTest, EofOnlyAfterAReadHitTheEnd) {
  Start();
  Put("PLC/e.txt", "abcd");
  testcm::InTask([] {
    RTS_HANDLE h = SysFileOpen("ide0:/PLC/e.txt", AM_READ, nullptr);
    unsigned char buf[8];
    EXPECT_EQ(ERR_FAILED, SysFileEOF(h));
    EXPECT_EQ(4u, SysFileRead(h, buf, 4, nullptr));
    EXPECT_EQ(ERR_FAILED, SysFileEOF(h));  // all read, but no read hit the end yet
    EXPECT_EQ(0u, SysFileRead(h, buf, 4, nullptr));
    EXPECT_EQ(ERR_OK, SysFileEOF(h));
    SysFileClose(h);
    EXPECT_EQ(ERR_PARAMETER, SysFileEOF(RTS_INVALID_HANDLE));
  });
}

TEST_F(SysFileTest, ClosedAndMadeUpHandlesAreRefused) {
  Start();
  testcm::InTask([] {
    // No file is opened after this close: a new record could get the same address, and the old
    // handle would then name the new file.
    RTS_HANDLE hClosed = SysFileOpen("ide0:/PLC/c.txt", AM_WRITE, nullptr);
    ASSERT_EQ(ERR_OK, SysFileClose(hClosed));
    // Larger than one file record and not in the list. Record only compares addresses with the
    // list, so the contents of this buffer are never looked at.
    static char s_notAFile[600];
    RTS_HANDLE handles[] = {nullptr, RTS_INVALID_HANDLE, hClosed, s_notAFile};
    for (RTS_HANDLE h : handles) {
      RTS_RESULT r = 77;
      // Buffer and position pointer are valid on purpose: ERR_PARAMETER can then come only from
      // the handle.
      unsigned char buf[4] = {};
      RTS_SIZE pos = 0;
      EXPECT_EQ(ERR_PARAMETER, SysFileClose(h));
      EXPECT_EQ(0u, SysFileRead(h, buf, 4, &r));
      EXPECT_EQ(ERR_PARAMETER, r);
      EXPECT_EQ(0u, SysFileWrite(h, buf, 4, &r));
      EXPECT_EQ(ERR_PARAMETER, r);
      EXPECT_EQ(ERR_PARAMETER, SysFileSetPos(h, 0));
      EXPECT_EQ(ERR_PARAMETER, SysFileGetPos(h, &pos));
      EXPECT_EQ(0u, SysFileGetSizeByHandle(h, &r));
      EXPECT_EQ(ERR_PARAMETER, r);
      EXPECT_EQ(ERR_PARAMETER, SysFileEOF(h));
      EXPECT_EQ(ERR_PARAMETER, SysFileFlush(h));
      EXPECT_EQ(nullptr, SysFileGetName(h, &r));
      EXPECT_EQ(FS_NO_FILE, SysFileGetStatus(h, &r));
      EXPECT_EQ(ERR_PARAMETER, r);
      EXPECT_EQ(ERR_PARAMETER, SysFileDeleteByHandle(h));
    }
  });
}

TEST_F(SysFileTest, BareNamesArePlacedByExtension) {
  // The entry without extensions is the default. The other one is split at the comma: "a.cfg" goes
  // to ide0:/CFG/, while "a.app" matches no list and goes to ide0:/PLC/.
  Start({{"FilePath", "ide0:/PLC"}, {"FilePath.1", "ide0:/CFG,.cfg"}});
  testcm::InTask([] {
    for (const char* name : {"a.cfg", "a.app", "ide0:/CFG/b.app"}) {
      RTS_HANDLE h = SysFileOpen(name, AM_WRITE, nullptr);
      ASSERT_NE(RTS_INVALID_HANDLE, h) << name;
      SysFileClose(h);
    }
  });
  EXPECT_TRUE(Exists("CFG/a.cfg"));
  EXPECT_TRUE(Exists("PLC/a.app"));
  EXPECT_TRUE(Exists("CFG/b.app"));  // a name with a directory stays as it is
  EXPECT_FALSE(Exists("a.cfg"));
  testcm::InTask([] {
    char sz[256];
    // Names without an extension, and even the empty name, get the default directory. A colon also
    // ends a directory part, so "c:a.app" yields "c:" and is not mapped.
    struct {
      const char* name;
      RTS_RESULT result;
      const char* path;
    } const cases[] = {
        {"a.cfg", ERR_OK, "ide0:/CFG/"},
        {"a.app", ERR_OK, "ide0:/PLC/"},
        {"noext", ERR_OK, "ide0:/PLC/"},
        {"", ERR_OK, "ide0:/PLC/"},
        {"ide0:/x/a.app", ERR_OK, "ide0:/x/"},
        {"c:a.app", ERR_OK, "c:"},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(c.result, SysFileGetPath(c.name, sz, sizeof sz)) << c.name;
      EXPECT_STREQ(c.path, sz) << c.name;
    }
    EXPECT_EQ(ERR_PARAMETER, SysFileGetPath(nullptr, sz, sizeof sz));
    // "ide0:/PLC/" needs 11 bytes with its terminator, so 5 are refused.
    EXPECT_EQ(ERR_PARAMETER, SysFileGetPath("a.app", sz, 5));  // too long to hold: not cut
  });
}

TEST_F(SysFileTest, EntryValueForms) {
  // Entries are numbered FilePath, FilePath.1, FilePath.2 and so on, and the search ends at the
  // first number missing. FilePath.4 is thus never read, and "x.nev" falls to the default.
  Start({{"FilePath", "ide0:/BIN\\"},
         {"FilePath.1", "ide0:/CSV, .csv"},
         {"FilePath.2", "ide0:/LOG ,.log"},
         {"FilePath.4", "ide0:/NEVER,.nev"}});  // after the missing .3
  testcm::InTask([] {
    char sz[256];
    // A "/" is added only when the directory does not already end in a separator. The blank before
    // ".csv" does no harm, because the extension is searched for inside the list; for the same
    // reason ".c" is found in ".csv".
    struct {
      const char* name;
      const char* path;
    } const cases[] = {
        {"x.bin", "ide0:/BIN\\"},  // already ends in a separator
        {"x.csv", "ide0:/CSV/"},
        {"x.c", "ide0:/CSV/"},  // a substring of the list selects it
        {"x.cs", "ide0:/CSV/"},
        {"x.log", "ide0:/LOG /"},  // the space stays in the directory
        {"x.nev", "ide0:/BIN\\"},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(ERR_OK, SysFileGetPath(c.name, sz, sizeof sz)) << c.name;
      EXPECT_STREQ(c.path, sz) << c.name;
    }
  });
}

TEST_F(SysFileTest, WithoutEntriesNamesAreUnchanged) {
  Start();
  Put("plain.txt", "p");
  testcm::InTask([] {
    char sz[256];
    // On ERR_FAILED the buffer holds the whole file name and not a directory, so the result must
    // be checked before anything is appended to it.
    EXPECT_EQ(ERR_FAILED, SysFileGetPath("plain.txt", sz, sizeof sz));
    EXPECT_STREQ("plain.txt", sz);
    // With a default entry the same empty name gives ERR_OK and the default directory.
    EXPECT_EQ(ERR_PARAMETER, SysFileGetPath("", sz, sizeof sz));  // no default entry
    EXPECT_EQ(1u, SysFileGetSize("plain.txt", nullptr));
  });
}

template <class R>
void Call(const char* pszName, R* p) {
  // The wrapper puts its result into the record it was given, so the caller reads it from there. A
  // name that is not exported fails the test with that name shown.
  EXPECT_TRUE(testcm::CallExport(CMPID_SysFile, pszName, p)) << pszName;
}

// Text for an IEC record: it must lie in low memory.
const char* Low(const char* psz) {
  // The count includes the terminator. The copy comes from SysMem, so Start must have loaded the
  // components before Low is used.
  size_t n = strlen(psz) + 1;
  char* p = static_cast<char*>(SysMemAllocData("Test", n, nullptr));
  memcpy(p, psz, n);
  return p;
}

TEST_F(SysFileTest, IecNamesStayBelowTheIecDirectory) {
  Start({{"FilePath", "ide0:/PLC"}, {"IecFilePath", "ide0:/IEC"}});
  fs::create_directories(m_dir + "/IEC/a");
  fs::create_directories(m_dir + "/QSYSTEM");
  // This file lies beside the IEC directory. Opening it with AM_WRITE would empty it, so its
  // unchanged text at the end proves that no refused name got through.
  Put("QSYSTEM/talo4.cfg", "secret");
  testcm::InTask([] {
    // Static rather than on the stack of the task, because the record carries its address in 32
    // bits.
    static RTS_RESULT s_r;
    // Names are taken relative to ide0:/IEC, also with a leading separator, and "\" separates like
    // "/". In "a/./../d.txt" the ".." only cancels "a", leaving d.txt. "a/../../QSYSTEM/talo4.cfg"
    // goes one level down and two up, so it leaves the directory and is refused.
    struct {
      const char* name;
      RTS_RESULT result;
    } const cases[] = {
        {"/a/b.txt", ERR_OK},
        {"\\a\\c.txt", ERR_OK},
        {"a/./../d.txt", ERR_OK},
        {"bare.txt", ERR_OK},
        {"../QSYSTEM/talo4.cfg", ERR_PARAMETER},
        {"a/../../QSYSTEM/talo4.cfg", ERR_PARAMETER},
        {"..", ERR_PARAMETER},
    };
    for (const auto& c : cases) {
      sysfileopen_struct o{};
      o.pszFileName.set(Low(c.name));
      o.am = AM_WRITE;
      o.pResult.set(&s_r);
      // Set anew for each name; otherwise the result of the previous name could pass for this one.
      s_r = 77;
      Call("sysfileopen", &o);
      EXPECT_EQ(c.result, s_r) << c.name;
      EXPECT_EQ(c.result == ERR_OK, o.SysFileOpen != 0xFFFFFFFFu) << c.name;
      sysfileclose_struct cl{o.SysFileOpen, 77};
      if (o.SysFileOpen != 0xFFFFFFFFu) Call("sysfileclose", &cl);
    }
    sysfilegetsize_struct gs{};
    gs.pszFileName.set(Low("../QSYSTEM/talo4.cfg"));
    gs.pResult.set(&s_r);
    // Neither 0 nor the size of the file, so the 0 checked below must have been written by the
    // wrapper.
    gs.SysFileGetSize = 99;
    Call("sysfilegetsize", &gs);
    EXPECT_EQ(ERR_PARAMETER, s_r);
    EXPECT_EQ(0u, gs.SysFileGetSize);
    sysfiledelete_struct del{};
    del.pszFileName.set(Low("../QSYSTEM/talo4.cfg"));
    Call("sysfiledelete", &del);
    // ERR_PARAMETER comes from the mapping; a removal that was tried and failed would give
    // ERR_FAILED.
    EXPECT_EQ(ERR_PARAMETER, del.SysFileDelete);
  });
  EXPECT_TRUE(Exists("IEC/a/b.txt"));
  EXPECT_TRUE(Exists("IEC/a/c.txt"));
  EXPECT_TRUE(Exists("IEC/d.txt"));
  EXPECT_TRUE(Exists("IEC/bare.txt"));
  EXPECT_EQ("secret", Get("QSYSTEM/talo4.cfg"));
}

// A full medium shows at the write itself, not at the close: a write
// that does not reach the file whole reports 0 bytes and result 1.
TEST_F(SysFileTest, WriteOnAFullMediumReportsNothingWritten) {
  Start();
  testcm::InTask([] {
    RTS_HANDLE h = SysFileOpen("ide0:/PLC/full.bin", AM_WRITE, nullptr);
    ASSERT_NE(RTS_INVALID_HANDLE, h);
    static unsigned char s_data[4096];
    memset(s_data, 'x', sizeof s_data);
    // 4090 bytes fit below 4096. The next 10 would end at 4100: 6 of them reach the file, the
    // flush fails and the write reports 0. The third finds no room at all. The reported sum is
    // thus 4090 while the file has 4096 bytes.
    struct Case {
      RTS_SIZE size;
      RTS_SIZE written;
      RTS_RESULT result;
    } cases[] = {{4090, 4090, ERR_OK}, {10, 0, ERR_FAILED}, {10, 0, ERR_FAILED}};
    // A medium with room for 4096 bytes only.
    host::cardLimitFileSize(4096);
    for (const Case& c : cases) {
      RTS_RESULT r = 77;
      EXPECT_EQ(c.written, SysFileWrite(h, s_data, c.size, &r)) << c.size;
      EXPECT_EQ(c.result, r) << c.size;
    }
    // Closed while the limit still holds: the stream may have bytes left over, and after lifting
    // the limit they could still reach the file. For the same reason the result of the close is
    // not checked.
    SysFileClose(h);
    // Lifted again so that later tests can write files of any size.
    host::cardLimitFileSize(-1);
    EXPECT_EQ(4096u, SysFileGetSize("ide0:/PLC/full.bin", nullptr));
  });
}

TEST_F(SysFileTest, RenameFallsBackToACompleteCopy) {
  Start({{"FilePath", "ide0:/PLC"}});
  Put("PLC/old.txt", "payload");
  Put("PLC/taken.txt", "previous");
  Put("PLC/empty.txt", "");
  Put("PLC/other.txt", "x");
  testcm::InTask([] {
    // The new name is free, so the file system renames directly and nothing is copied.
    EXPECT_EQ(ERR_OK, SysFileRename("old.txt", "new.txt"));
    // dosFs does not replace an existing name: the file is copied over it
    // and the old one removed.
    EXPECT_EQ(ERR_OK, SysFileRename("new.txt", "taken.txt"));
    // Nothing copied from an empty file: refused, the old one stays.
    EXPECT_EQ(ERR_FAILED, SysFileRename_("ide0:/PLC/empty.txt", "ide0:/PLC/other.txt"));
    EXPECT_EQ(ERR_PARAMETER, SysFileRename(nullptr, "x.txt"));
  });
  EXPECT_FALSE(Exists("PLC/old.txt"));
  EXPECT_FALSE(Exists("PLC/new.txt"));
  EXPECT_EQ("payload", Get("PLC/taken.txt"));
  EXPECT_TRUE(Exists("PLC/empty.txt"));
}

TEST_F(SysFileTest, CopyDeleteSizeAndTime) {
  Start({{"FilePath", "ide0:/PLC"}});
  // The copy works in blocks of 1024 bytes: 3000 bytes take reads of 1024, 1024 and 952, and a
  // fourth that returns 0 ends the loop.
  std::string big(3000, 'q');
  big[2999] = 'z';
  Put("PLC/src.bin", big);
  testcm::InTask([] {
    RTS_SIZE copied = 0;
    EXPECT_EQ(ERR_OK, SysFileCopy("dst.bin", "src.bin", &copied));
    EXPECT_EQ(3000u, copied);
    // The source is opened first, so a missing one ends the copy before a destination is created.
    // The size is set to 0 at the start and does not keep the 3000 from before.
    EXPECT_EQ(ERR_NO_OBJECT, SysFileCopy("dst2.bin", "nothing.bin", &copied));
    EXPECT_EQ(0u, copied);
    // Onto itself (also in another case): refused, the file is kept.
    EXPECT_EQ(ERR_PARAMETER, SysFileCopy("SRC.BIN", "src.bin", &copied));
    EXPECT_EQ(3000u, SysFileGetSize("src.bin", nullptr));

    RTS_RESULT r = 77;
    EXPECT_EQ(0u, SysFileGetSize(nullptr, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    EXPECT_EQ(0u, SysFileGetSize("nothing.bin", &r));
    EXPECT_EQ(ERR_NO_OBJECT, r);
    SYS_FILETIME ft{};
    EXPECT_EQ(ERR_OK, SysFileGetTime("dst.bin", &ft));
    EXPECT_NE(0u, ft.tLastModification);
    // The same missing file is ERR_NO_OBJECT for the size but ERR_FAILED for the times.
    EXPECT_EQ(ERR_FAILED, SysFileGetTime("nothing.bin", &ft));
    EXPECT_EQ(ERR_PARAMETER, SysFileGetTime(nullptr, &ft));

    EXPECT_EQ(ERR_OK, SysFileDelete("dst.bin"));
    EXPECT_EQ(ERR_FAILED, SysFileDelete("dst.bin"));
    EXPECT_EQ(ERR_NO_OBJECT, SysFileDelete(nullptr));
    EXPECT_EQ(ERR_NO_OBJECT, SysFileDelete_(nullptr));

    RTS_HANDLE h = SysFileOpen("byhandle.bin", AM_WRITE, nullptr);
    // The name is copied out of the record before the close frees it, and is then used unmapped,
    // as it was mapped at the open. The handle is gone afterwards, which the next line checks.
    EXPECT_EQ(ERR_OK, SysFileDeleteByHandle(h));
    EXPECT_EQ(ERR_PARAMETER, SysFileClose(h));
  });
  EXPECT_EQ(big, Get("PLC/src.bin"));
  EXPECT_FALSE(Exists("PLC/byhandle.bin"));
}

TEST_F(SysFileTest, FileCrcs) {
  Start({{"FilePath", "ide0:/PLC"}});
  std::string data;
  // The products exceed the range of a char and wrap, so the data has bytes with the high bit set
  // as well.
  for (int i = 0; i < 600; i++) data += static_cast<char>(i * 7);
  Put("PLC/600.bin", data);
  Put("PLC/256.bin", data.substr(0, 256));
  const auto* p = reinterpret_cast<const RTS_UI8*>(data.data());
  testcm::InTask([p] {
    RTS_UI32 crc = 0;
    // The second form is the standard CRC-32 of the bytes.
    EXPECT_EQ(ERR_OK, SysFileGenerateCRC2("600.bin", 0, &crc));
    EXPECT_EQ(CRC32Finish2(CRC32Update2(CRC32Init(), p, 600)), crc);
    // The size is an upper limit: 0 means the whole file, 100 the first 100 bytes, and 9999 on a
    // file of 600 bytes again the whole file.
    EXPECT_EQ(ERR_OK, SysFileGenerateCRC2("600.bin", 100, &crc));
    EXPECT_EQ(CRC32Finish2(CRC32Update2(CRC32Init(), p, 100)), crc);
    EXPECT_EQ(ERR_OK, SysFileGenerateCRC2("600.bin", 9999, &crc));
    EXPECT_EQ(CRC32Finish2(CRC32Update2(CRC32Init(), p, 600)), crc);

    // The first form follows the 256-byte blocks and the last, possibly
    // empty, read.
    RTS_UI32 expect = CRC32Update(CRC32Update(CRC32Update(CRC32Init(), p, 256), p + 256, 256),
                                  p + 512, 88);
    // 600 bytes are read as 256, 256 and 88, with one update for each read and no finishing step.
    EXPECT_EQ(ERR_OK, SysFileGenerateCRC("600.bin", 0, &crc));
    EXPECT_EQ(expect, crc);
    // A file of exactly 256 bytes fills the first block, so a second read returning nothing
    // follows. Its update with length 0 belongs to the expected value and must be kept for the
    // checksums to stay the same.
    expect = CRC32Update(CRC32Update(CRC32Init(), p, 256), p, 0);
    EXPECT_EQ(ERR_OK, SysFileGenerateCRC("256.bin", 0, &crc));
    EXPECT_EQ(expect, crc);

    // The value must survive the failing calls: they return before writing to the checksum.
    crc = 0x1234;
    EXPECT_EQ(ERR_PARAMETER, SysFileGenerateCRC("missing.bin", 0, &crc));
    EXPECT_EQ(ERR_PARAMETER, SysFileGenerateCRC2(nullptr, 0, &crc));
    EXPECT_EQ(ERR_PARAMETER, SysFileGenerateCRC("600.bin", 0, nullptr));
    EXPECT_EQ(0x1234u, crc);
    // Only the unmapped name ends in the operating-system part, which offers no checksum; the
    // mapped form computed its values above without it.
    EXPECT_EQ(ERR_NOTIMPLEMENTED, SysFileGenerateCRC2_("600.bin", 0, &crc));
  });
}

TEST_F(SysFileTest, OpenFilesAreClosedAtTheEnd) {
  Start();
  testcm::InTask([] {
    RTS_HANDLE h = SysFileOpen("ide0:/PLC/late.txt", AM_WRITE, nullptr);
    SysFileWrite(h, reinterpret_cast<const unsigned char*>("buffered"), 8, nullptr);
    // SysFileWrite has already flushed the 8 bytes, so it is the refused handle that shows the
    // file was closed: the hook empties the list of open files.
    testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true);
    EXPECT_EQ(ERR_PARAMETER, SysFileClose(h));
  });
  EXPECT_EQ("buffered", Get("PLC/late.txt"));
}

// The log-file back end plugged into the object.
int g_creates, g_adds, g_deletes;
// The handle passed in is not needed. The one returned is kept by the object and handed to LogAdd
// and LogDelete.
RTS_HANDLE LogCreate(RTS_HANDLE, tagLogOptions*) {
  g_creates++;
  return SysFileOpen("ide0:/PLC/log.csv", AM_APPEND, nullptr);
}
// The result of the write becomes the result of the log entry. Returning the handle unchanged
// keeps the file open for the next entry.
RTS_HANDLE LogAdd(RTS_HANDLE h, tagLogOptions*, tagLogEntry*, RTS_RESULT* pResult) {
  g_adds++;
  SysFileWrite(h, reinterpret_cast<const unsigned char*>("line\r\n"), 6, pResult);
  return h;
}
RTS_RESULT LogDelete(RTS_HANDLE h) {
  g_deletes++;
  return SysFileClose(h);
}

TEST_F(SysFileTest, ComponentObject) {
  Start();
  testcm::InTask([] {
    IBase* a = testcm::CreateInstance(CLASSID_CSysFile, nullptr);
    IBase* b = testcm::CreateInstance(CLASSID_CSysFile, nullptr);
    ASSERT_NE(nullptr, a);
    EXPECT_NE(a, b);  // one object per request
    b->Release(b);
    RTS_RESULT r = 77;
    auto* f = static_cast<ISysFile*>(a->QueryInterface(a, ITFID_ISysFile, &r));
    EXPECT_EQ(static_cast<void*>(a), static_cast<void*>(f));
    // The successful query added a reference; giving it back leaves the one held through a.
    f->Release(f);
    EXPECT_EQ(nullptr, a->QueryInterface(a, 99, &r));
    EXPECT_EQ(ERR_NOTIMPLEMENTED, r);

    EXPECT_EQ(f, f->ISysFileOpen("ide0:/PLC/obj.txt", AM_WRITE_PLUS, &r));
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ(3u, f->ISysFileWrite(reinterpret_cast<const unsigned char*>("abc"), 3, &r));
    EXPECT_EQ(ERR_OK, f->ISysFileSetPos(1));
    unsigned char buf[4] = {};
    EXPECT_EQ(2u, f->ISysFileRead(buf, 4, &r));
    EXPECT_STREQ("obj.txt", f->ISysFileGetName(&r));
    EXPECT_EQ(3u, f->ISysFileGetSize("ide0:/PLC/obj.txt", &r));
    // ISysFileClose gives up one reference, so a second is taken to keep the object alive for the
    // next call. The count goes from 1 to 2, to 1 by the close and to 0 by the release, which
    // returns 0.
    f->AddRef(f);
    EXPECT_EQ(ERR_OK, f->ISysFileClose());  // closes and releases
    EXPECT_EQ(1, f->Release(f) + 1);         // that was the last reference

    // Without a back end the object attaches but writes nothing.
    IBase* c = testcm::CreateInstance(CLASSID_CSysFile, nullptr);
    auto* lb = static_cast<ICmpLogBackend*>(c->QueryInterface(c, ITFID_ICmpLogBackend, &r));
    ASSERT_NE(nullptr, lb);
    EXPECT_EQ(ERR_OK, r);
    lb->ILogBackendCreate(c, CLASSID_CSysFile, nullptr);
    lb->ILogBackendAdd(nullptr, nullptr, &r);
    // Creating and deleting succeed without a back end, but an entry is reported as failed, not
    // silently dropped.
    EXPECT_EQ(ERR_FAILED, r);
    EXPECT_EQ(ERR_OK, lb->ILogBackendDelete());

    SYSFILE_LOGBACKEND be = {LogCreate, LogAdd, LogDelete};
    SysFileSetLogBackend(&be);
    RTS_HANDLE hObj = lb->ILogBackendCreate(c, CLASSID_CSysFile, nullptr);
    // Create returns the object itself as the handle, while ILogBackendAdd below returns the file
    // handle that came from the back end.
    EXPECT_EQ(static_cast<void*>(static_cast<ISysFile*>(c)), static_cast<void*>(hObj));
    RTS_HANDLE hFile = lb->ILogBackendAdd(nullptr, nullptr, &r);
    EXPECT_EQ(ERR_OK, r);
    EXPECT_NE(RTS_INVALID_HANDLE, hFile);
    lb->ILogBackendAdd(nullptr, nullptr, &r);
    EXPECT_EQ(ERR_OK, lb->ILogBackendDelete());
    // Taken out before be goes out of scope and before other tests use the component.
    SysFileSetLogBackend(nullptr);
    // The calls made before the back end was set do not count, so one create, two entries and one
    // delete remain.
    EXPECT_EQ(1, g_creates);
    EXPECT_EQ(2, g_adds);
    EXPECT_EQ(1, g_deletes);
  });
  EXPECT_EQ("line\r\nline\r\n", Get("PLC/log.csv"));
}

TEST_F(SysFileTest, IecExportsInOrderAndByHandle) {
  Start();
  testcm::InTask([] {
    RTS_RESULT r = ERR_FAILED;
    auto offers = testcm::Exports(CMPID_SysFile, &r);
    EXPECT_EQ(ERR_OK, r);
    const char* names[] = {"sysfilegetpath",    "sysfilecopy",       "sysfileeof",
                           "sysfilegettime",    "sysfilegetsizebyhandle", "sysfilegetsize",
                           "sysfilegetpos",     "sysfilesetpos",     "sysfilerename",
                           "sysfiledeletebyhandle", "sysfiledelete", "sysfilewrite",
                           "sysfileread",       "sysfilegetname2",   "sysfilegetname",
                           "sysfilegetstatus2", "sysfilegetstatus",  "sysfileclose",
                           "sysfileopen"};
    // Must stop here on a different count, because the loop indexes names by the number of
    // exports.
    ASSERT_EQ(std::size(names), offers.size());
    for (size_t i = 0; i < offers.size(); i++) {
      EXPECT_EQ(names[i], offers[i].name);
      EXPECT_EQ(1, offers[i].ext);
      EXPECT_EQ(0u, offers[i].sig);
    }
    // With the very first offer refused, the component has to report the failure and register
    // nothing. The -1 below ends this for the calls that follow.
    testcm::FailOfferAfter(0);
    EXPECT_EQ(0u, testcm::Exports(CMPID_SysFile, &r).size());
    EXPECT_EQ(ERR_FAILED, r);
    testcm::FailOfferAfter(-1);

    static RTS_RESULT s_r;
    static RTS_UI32 s_pos;
    // Buffers travel as 32-bit addresses too, so this one comes from SysMem like the texts made by
    // Low.
    auto* buf = static_cast<unsigned char*>(SysMemAllocData("Test", 16, nullptr));
    sysfileopen_struct o{};
    o.pszFileName.set(Low("ide0:/PLC/iec.bin"));
    o.am = AM_WRITE_PLUS;
    o.pResult.set(&s_r);
    Call("sysfileopen", &o);
    ASSERT_EQ(ERR_OK, s_r);
    memcpy(buf, "hello", 5);
    sysfilewrite_struct w{};
    w.hFile = o.SysFileOpen;
    w.pbyBuffer.set(buf);
    w.ulSize = 5;
    w.pResult.set(&s_r);
    Call("sysfilewrite", &w);
    EXPECT_EQ(5u, w.SysFileWrite);
    sysfilegetpos_struct gp{o.SysFileOpen, {}, 77};
    gp.pulPos.set(&s_pos);
    Call("sysfilegetpos", &gp);
    EXPECT_EQ(ERR_OK, gp.SysFileGetPos);
    EXPECT_EQ(5u, s_pos);
    sysfilesetpos_struct sp{o.SysFileOpen, 1, 77};
    Call("sysfilesetpos", &sp);
    EXPECT_EQ(ERR_OK, sp.SysFileSetPos);
    sysfileread_struct rd{};
    rd.hFile = o.SysFileOpen;
    rd.pbyBuffer.set(buf);
    rd.ulSize = 16;
    rd.pResult.set(&s_r);
    Call("sysfileread", &rd);
    // From position 1 only 4 of the 16 bytes wanted are left. The same short read sets the end
    // flag that sysfileeof reports next.
    EXPECT_EQ(4u, rd.SysFileRead);
    EXPECT_EQ(0, memcmp(buf, "ello", 4));
    sysfileeof_struct eof{o.SysFileOpen, 77};
    Call("sysfileeof", &eof);
    EXPECT_EQ(ERR_OK, eof.SysFileEOF);
    sysfilegetname_struct gn{o.SysFileOpen, {}};
    Call("sysfilegetname", &gn);
    // Read before the close: the address points into the record of the open file, which the close
    // frees.
    EXPECT_STREQ("iec.bin", gn.SysFileGetName.get());
    sysfilegetstatus2_struct st{o.SysFileOpen, {}, 77};
    st.pResult.set(&s_r);
    Call("sysfilegetstatus2", &st);
    EXPECT_EQ(FS_OK, st.SysFileGetStatus2);
    sysfilegetsizebyhandle_struct sz{o.SysFileOpen, {}, 0};
    sz.pResult.set(&s_r);
    Call("sysfilegetsizebyhandle", &sz);
    EXPECT_EQ(5u, sz.SysFileGetSizeByHandle);
    sysfileclose_struct cl{o.SysFileOpen, 77};
    Call("sysfileclose", &cl);
    EXPECT_EQ(ERR_OK, cl.SysFileClose);
    // The record still holds ERR_OK from the first close, so ERR_PARAMETER shows that the second
    // call ran and refused the handle.
    Call("sysfileclose", &cl);
    EXPECT_EQ(ERR_PARAMETER, cl.SysFileClose);

    // The IEC record points to a 32-bit size, whereas SysFileCopy takes an RTS_SIZE, so the
    // wrapper has to convert it.
    static RTS_UI32 s_copied;
    sysfilecopy_struct cp{};
    // The destination comes first here, unlike sysfilerename, whose record starts with the old
    // name.
    cp.pszDestFileName.set(Low("ide0:/PLC/iec2.bin"));
    cp.pszSourceFileName.set(Low("ide0:/PLC/iec.bin"));
    cp.pulCopySize.set(&s_copied);
    Call("sysfilecopy", &cp);
    EXPECT_EQ(ERR_OK, cp.SysFileCopy);
    EXPECT_EQ(5u, s_copied);
  });
}

}  // namespace
