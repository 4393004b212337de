#pragma once
// The fixture the user database tests share: the doubles reset, the
// component started as the manager starts it, and at the end every file
// object, lock and block given back. Readers of the lists by name.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "CmpCryptMD5.h"
#include "CmpUserDB.h"
#include "UserDBDoubles.h"

namespace userdbtest {

using Names = std::vector<std::string>;

// The digest as the users file keeps it: upper-case hex.
inline std::string UpperMd5(const std::string& s) {
  char buf[CRYPTMD5_TEXT_SIZE];
  CryptMD5Calculate(reinterpret_cast<const RTS_UI8*>(s.data()), static_cast<RTS_I32>(s.size()), buf, sizeof buf);
  for (char& c : buf) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return buf;
}

inline std::string Name(RTS_RESULT (*get)(RTS_HANDLE, char*, RTS_I32*), RTS_HANDLE h) {
  char buf[256];
  RTS_I32 len = sizeof buf;
  return get(h, buf, &len) == ERR_OK ? buf : "?";
}
inline std::string UserName(RTS_HANDLE h) { return Name(UserDBGetName, h); }
inline std::string GroupName(RTS_HANDLE h) { return Name(UserDBGroupGetName, h); }
inline std::string Path(RTS_HANDLE h) { return Name(UserDBObjectGetPath, h); }

// Walks a list from its first to its last handle, naming each.
template <class First, class Next>
Names Walk(First first, Next next, std::string (*name)(RTS_HANDLE)) {
  Names v;
  RTS_RESULT r;
  for (RTS_HANDLE h = first(&r); h != RTS_INVALID_HANDLE; h = next(h, &r)) v.push_back(name(h));
  return v;
}

inline Names Users() { return Walk(UserDBGetFirst, UserDBGetNext, UserName); }
inline Names Groups() { return Walk(UserDBGroupGetFirst, UserDBGroupGetNext, GroupName); }
inline Names Objects() { return Walk(UserDBObjectGetFirst, UserDBObjectGetNext, Path); }
inline Names GroupUsers(RTS_HANDLE g) {
  return Walk([g](RTS_RESULT* pr) { return UserDBGroupGetFirstUser(g, pr); },
              [g](RTS_HANDLE h, RTS_RESULT* pr) { return UserDBGroupGetNextUser(g, h, pr); }, UserName);
}
inline Names GroupMembers(RTS_HANDLE g) {
  return Walk([g](RTS_RESULT* pr) { return UserDBGroupGetFirstMember(g, pr); },
              [g](RTS_HANDLE h, RTS_RESULT* pr) { return UserDBGroupGetNextMember(g, h, pr); }, GroupName);
}

class UserDBBench : public ::testing::Test {
 protected:
  void SetUp() override {
    g_files.clear();
    g_readOnly.clear();
    g_settings.clear();
    g_blockBudget = -1;
    g_lockDepth = 0;
  }

  // Starts the component as the manager does: entry, import, CH_INIT
  // (which loads whatever files the test has put on the card).
  void Start() {
    m_is = INIT_STRUCT{};
    m_is.pfCMRegisterClass = RegisterClass;
    m_is.pfCMCreateInstance = CreateInstance;
    ASSERT_EQ(ERR_OK, CmpUserDB__Entry(&m_is));
    ASSERT_EQ(ERR_OK, m_is.pfImportFunctions());
    m_blocksBefore = g_blocksInUse;
    m_is.pfHookFunction(CH_INIT, 0, 0);
    m_bStarted = true;
  }

  void TearDown() override {
    EXPECT_EQ(0, g_fileObjects) << "every file object is given back";
    EXPECT_EQ(0, g_lockDepth) << "the database lock must be free between operations";
    if (m_bStarted) {
      m_is.pfHookFunction(CH_EXIT, 0, 0);
      EXPECT_EQ(m_blocksBefore, g_blocksInUse) << "every record and name is freed at exit";
    }
  }

  INIT_STRUCT m_is{};
  bool m_bStarted = false;
  int m_blocksBefore = 0;
};

}  // namespace userdbtest
