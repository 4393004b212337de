// The user manager's API on the real user database: sessions bound to
// users, rights checks by session, password scrambling with the transfer
// key, and the access-error fragment.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CmpUserDB.h"
#include "CmpUserMgr.h"
#include "TestCM.h"
#include "UserMgrBench.h"

using namespace umtest;

namespace {

// Without the key the whole CmpUserMgr section is left out, so the user manager finds no setting
// at all.
std::string Cfg(bool bKey = true) {
  std::string s = "[CmpUserDB]\r\nInitialOwnerPassword=owner pw\r\n";
  if (bKey) s += std::string("[CmpUserMgr]\r\nPasswordTransferKey=") + kTransferKey + "\r\n";
  return s;
}

class UserMgr : public ::testing::Test {
 protected:
  void TearDown() override { Stop(); }

  // The result starts as ERR_FAILED so that a login which never writes it is noticed.
  static RTS_HANDLE Login(const char* name) {
    RTS_HANDLE h = RTS_INVALID_HANDLE;
    InTask([&] {
      RTS_RESULT r = ERR_FAILED;
      h = UserMgrLogin(name, &r);
      EXPECT_EQ(ERR_OK, r) << name;
    });
    return h;
  }
};

TEST_F(UserMgr, EmptyNameLogsInAsEveryoneAndAnEmptyDatabaseIsNotInUse) {
  // No users file is given, yet Owner with the password from the settings and Everyone must exist.
  Start(Cfg());
  RTS_HANDLE hEveryone = Login("");
  InTask([&] {
    RTS_RESULT r = ERR_FAILED;
    EXPECT_EQ(hEveryone, UserDBOpen("Everyone", &r));
    EXPECT_EQ(ERR_OK, UserMgrCheckPassword(hEveryone, nullptr)) << "no password is the empty one";
    // Login opens its own InTask, so here it runs nested in the outer one.
    EXPECT_EQ(ERR_FAILED, UserMgrCheckPassword(Login("Owner"), "wrong"));
    EXPECT_EQ(ERR_OK, UserMgrCheckPassword(Login("Owner"), "owner pw"));
  });

  // A users file without a single user: user management is off.
  Start(Cfg(), "#User\r\n#Group,User(user=),MemberGroup(group=)\r\n");
  // The second Start ended the first run, so hEveryone from above must not be used from here on.
  InTask([] {
    RTS_RESULT r = ERR_OK;
    EXPECT_EQ(RTS_INVALID_HANDLE, UserMgrLogin("Owner", &r));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_NOTIMPLEMENTED), r);
    // Nothing is refused where nobody can log in.
    EXPECT_EQ(ERR_OK, UserMgrHasAccessRights("Device", 1234, USERDB_RIGHT_MODIFY));
  });
}

TEST_F(UserMgr, BindingASessionAgainReplacesItsUser) {
  Start(Cfg());
  RTS_HANDLE hOwner = Login("Owner");
  RTS_HANDLE hEveryone = Login("Everyone");
  InTask([&] {
    RTS_UI32 id = 5;
    EXPECT_EQ(ERR_OK, UserMgrAddSessionId(hOwner, &id));
    EXPECT_EQ(ERR_OK, UserMgrAddSessionId(hEveryone, &id));
    RTS_RESULT r = ERR_FAILED;
    EXPECT_EQ(hEveryone, UserMgrFindUserBySessionId(5, &r));
    EXPECT_EQ(ERR_OK, r);
    // One removal must be enough. If the second binding had added an entry instead of replacing
    // the user, the owner would be found under id 5 afterwards.
    EXPECT_EQ(ERR_OK, UserMgrRemoveSessionId(5));
    EXPECT_EQ(RTS_INVALID_HANDLE, UserMgrFindUserBySessionId(5, &r)) << "one entry only";
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), r);
    EXPECT_EQ(ERR_PARAMETER, UserMgrRemoveSessionId(5));
    EXPECT_EQ(ERR_PARAMETER, UserMgrLogoutBySessionId(5));
    // A null id pointer reports ERR_NOTINITIALIZED, not ERR_PARAMETER as the bad user handle below
    // does.
    EXPECT_EQ(ERR_NOTINITIALIZED, UserMgrAddSessionId(hOwner, nullptr));
    // A handle that is no user is not bound.
    RTS_UI32 other = 6;
    EXPECT_EQ(ERR_PARAMETER, UserMgrAddSessionId(reinterpret_cast<RTS_HANDLE>(0x1000), &other));
  });
}

TEST_F(UserMgr, TheTableGrowsBeyondItsStaticRoom) {
  Start(Cfg());
  RTS_HANDLE hOwner = Login("Owner");
  InTask([&] {
    for (RTS_UI32 id = 100; id < 140; id++) ASSERT_EQ(ERR_OK, UserMgrAddSessionId(hOwner, &id));
    // Looked up only after all 40 ids are bound, so the entries made before the table grew are
    // checked as well as the later ones.
    for (RTS_UI32 id = 100; id < 140; id++) {
      RTS_RESULT r = ERR_FAILED;
      EXPECT_EQ(hOwner, UserMgrFindUserBySessionId(id, &r)) << id;
    }
    EXPECT_EQ(ERR_OK, UserMgrLogoutBySessionId(120));
    // After the logout the id counts as never bound, which is ERR_PARAMETER and not a denied
    // access.
    EXPECT_EQ(ERR_PARAMETER, UserMgrHasAccessRights("Device", 120, 1));
  });
}

TEST_F(UserMgr, RightsBySessionFollowTheDatabase) {
  // "Everyone" is denied reading the logger object; the owner may do all.
  Start(Cfg(), "",
        "#Object,GroupRights(group=,rights=,deniedrights=)\r\n"
        "<object name=\"Device.Logger\"/>,<group name=\"Everyone\" rights=0x00000000 deniedrights=0x00000001/>\r\n");
  RTS_HANDLE hOwner = Login("Owner");
  RTS_HANDLE hEveryone = Login("");
  InTask([&] {
    // The ids are chosen by the test; the user manager only links them to a user.
    RTS_UI32 s1 = 11, s2 = 12;
    UserMgrAddSessionId(hOwner, &s1);
    UserMgrAddSessionId(hEveryone, &s2);
    EXPECT_EQ(ERR_OK, UserMgrHasAccessRights("Device.Logger", 11, 1));
    // A bound session without the right is denied, while the unbound id 13 below is a parameter
    // error, so callers can tell the two apart.
    EXPECT_EQ(ERR_USERDB_ACCESS_DENIED, UserMgrHasAccessRights("Device.Logger", 12, 1));
    EXPECT_EQ(ERR_PARAMETER, UserMgrHasAccessRights("Device.Logger", 13, 1)) << "never bound";
    RTS_UI32 rights = 0, denied = 0;
    // Reports the rights and denied masks without judging them, so it succeeds for the same
    // session that was refused above.
    EXPECT_EQ(ERR_OK, UserMgrGetAccessRights("Device.Logger", 12, &rights, &denied));
    EXPECT_EQ(1u, denied);
    EXPECT_EQ(ERR_PARAMETER, UserMgrGetAccessRights("Device.Logger", 13, &rights, &denied));
    // Asks by user handle instead of session id and must reach the same verdict.
    EXPECT_EQ(ERR_USERDB_ACCESS_DENIED, UserMgrHasUserAccessRights("Device.Logger", hEveryone, 1));
  });
}

TEST_F(UserMgr, WithoutTheSessionTableEverythingIsGranted) {
  Start(Cfg());
  RTS_HANDLE hOwner = Login("Owner");
  InTask([&] {
    // Runs only the CH_EXIT2 hooks, which takes the session table away while the components stay
    // loaded. The rights check then grants access, but calls that need the table report
    // ERR_NOTINITIALIZED.
    testcm::CallHook(CH_EXIT2, 0, 0, true);
    EXPECT_EQ(ERR_OK, UserMgrHasAccessRights("Device", 77, 1));
    RTS_UI32 id = 77;
    EXPECT_EQ(ERR_NOTINITIALIZED, UserMgrAddSessionId(hOwner, &id));
    EXPECT_EQ(ERR_NOTINITIALIZED, UserMgrRemoveSessionId(77));
    RTS_RESULT r = ERR_OK;
    EXPECT_EQ(RTS_INVALID_HANDLE, UserMgrFindUserBySessionId(77, &r));
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_NOTINITIALIZED), r);
    RTS_UI32 rights = 0;
    EXPECT_EQ(ERR_NOTINITIALIZED, UserMgrGetAccessRights("Device", 77, &rights, &rights));
    // Brings the components back to the state Stop expects, since TearDown will run the CH_EXIT2
    // hooks once more.
    testcm::CallHook(CH_INIT2);
  });
}

TEST_F(UserMgr, ScramblingLengthsAndRoundTrip) {
  Start(Cfg());
  struct Case {
    const char* password;
    RTS_UI32 bufLen;
    RTS_RESULT result;
    RTS_UI32 outLen;
  };
  // The output is the password with its terminator, at least 32 bytes and rounded up to a multiple
  // of 4: 5 + 1 = 6 gives 32, 32 + 1 = 33 gives 36. A buffer of 31 is refused with the needed 32
  // in the length, and one of exactly 32 is enough.
  const Case cases[] = {
      {"abcde", 64, ERR_OK, 32},
      {"0123456789abcdef0123456789abcdef", 64, ERR_OK, 36},  // 33 rounded up
      {"abcde", 31, ERR_BUFFERSIZE, 32},
      {"", 32, ERR_OK, 32},
  };
  for (const Case& c : cases) {
    InTask([&] {
      // The two buffers start with different fill, 0xEE here and 0 below. They can only match over
      // len bytes if the call wrote every one of them, padding included.
      std::vector<RTS_UI8> buf(64, 0xEE);
      RTS_UI32 len = c.bufLen;
      EXPECT_EQ(c.result, UserMgrCryptPassword(c.password, buf.data(), &len, 1, 0x1234)) << c.password;
      EXPECT_EQ(c.outLen, len) << c.password;
      // Leaves only the lambda; the loop goes on with the next case.
      if (c.result != ERR_OK) return;
      char plain[64];
      RTS_UI32 plainLen = sizeof(plain);
      EXPECT_EQ(ERR_OK, UserMgrDecryptPassword(buf.data(), len, 1, 0x1234, plain, &plainLen));
      EXPECT_STREQ(c.password, plain);
      EXPECT_EQ(0, plain[strlen(c.password)]) << "the terminator comes back";
      // Only the challenge's lowest byte takes part.
      std::vector<RTS_UI8> other(64, 0);
      RTS_UI32 otherLen = c.bufLen;
      // 0x1234 and 0xABCD0034 share nothing but the low byte 0x34.
      UserMgrCryptPassword(c.password, other.data(), &otherLen, 1, 0xABCD0034);
      EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + len, other.begin()));
      // The key is really used: the bytes are not the plain password.
      EXPECT_NE(0, memcmp(buf.data(), c.password, strlen(c.password) + 1));
    });
  }
  InTask([] {
    RTS_UI8 buf[64];
    RTS_UI32 len = sizeof(buf);
    // The fourth argument selects the method, and 1 is the accepted value here; 2 and, further
    // down, 0 are refused.
    EXPECT_EQ(ERR_NOT_SUPPORTED, UserMgrCryptPassword("x", buf, &len, 2, 0));
    EXPECT_EQ(ERR_PARAMETER, UserMgrCryptPassword(nullptr, buf, &len, 1, 0));
    EXPECT_EQ(ERR_PARAMETER, UserMgrCryptPassword("x", buf, nullptr, 1, 0));
    EXPECT_EQ(ERR_PARAMETER, UserMgrDecryptPassword(nullptr, 4, 1, 0, nullptr, &len));
    EXPECT_EQ(ERR_NOT_SUPPORTED, UserMgrDecryptPassword(buf, 4, 0, 0, nullptr, &len));
    len = 0;
    EXPECT_EQ(ERR_OK, UserMgrDecryptPassword(buf, 40, 1, 0, nullptr, &len));
    EXPECT_EQ(40u, len) << "a null buffer asks for the length";
    char out[16];
    len = sizeof(out);
    // 16 bytes cannot take the 40, so the call fails but still reports the needed length.
    EXPECT_EQ(ERR_BUFFERSIZE, UserMgrDecryptPassword(buf, 40, 1, 0, out, &len));
    EXPECT_EQ(40u, len);
    RTS_UI32 c = 0;
    EXPECT_EQ(ERR_OK, UserMgrGetChallenge(&c));
    EXPECT_EQ(ERR_PARAMETER, UserMgrGetChallenge(nullptr));
    // Drawn in the same millisecond (the virtual clock stands), challenges
    // still differ: a challenge is never handed out twice in a row.
    RTS_UI32 c2 = 0, c3 = 0;
    EXPECT_EQ(ERR_OK, UserMgrGetChallenge(&c2));
    EXPECT_EQ(ERR_OK, UserMgrGetChallenge(&c3));
    // Only neighbours are compared, as the rule covers two challenges in a row.
    EXPECT_NE(c, c2);
    EXPECT_NE(c2, c3);
  });
}

TEST_F(UserMgr, WithoutATransferKeyNothingIsScrambled) {
  // A key of 5 characters must behave exactly like no key.
  const std::string shortKey = "[CmpUserDB]\r\nInitialOwnerPassword=owner pw\r\n[CmpUserMgr]\r\nPasswordTransferKey=short\r\n";
  for (const std::string& cfg : {Cfg(false), shortKey}) {
    Start(cfg);
    InTask([] {
      RTS_UI8 buf[64];
      RTS_UI32 len = sizeof(buf);
      EXPECT_EQ(ERR_NOT_SUPPORTED, UserMgrCryptPassword("abc", buf, &len, 1, 0));
      char out[64];
      len = sizeof(out);
      EXPECT_EQ(ERR_NOT_SUPPORTED, UserMgrDecryptPassword(buf, 32, 1, 0, out, &len));
    });
  }
  // Start empties the log, so these lines come from the last run, the one with the short key.
  for (const LogLine& l : LogLines()) EXPECT_EQ(std::string::npos, l.text.find("short")) << "the key is never logged";
}

TEST_F(UserMgr, AccessErrorFragment) {
  Start(Cfg());
  std::vector<RTS_UI8> out;
  InTask([&] {
    // 64 words give the writer an aligned buffer of 256 bytes.
    std::vector<RTS_UI32> buf(64);
    BINTAGWRITER w;
    BTagWriterInit(&w, reinterpret_cast<RTS_UI8*>(buf.data()), 256);
    EXPECT_EQ(ERR_OK, UserMgrAddOnlineAccessError(&w, 25, "Device.UserManagement", 2, 99));
    RTS_UI8* p = nullptr;
    RTS_UI32 n = 0;
    ASSERT_EQ(ERR_OK, BTagWriterFinish(&w, &p, &n));
    // Copied while buf still exists, because it ends with the lambda and the tags are parsed
    // outside.
    out.assign(p, p + n);
  });
  std::vector<Tag> tags = ParseReply(out);
  ASSERT_EQ(4u, tags.size());
  EXPECT_EQ(0x22u, tags[0].id);
  EXPECT_EQ(1u, U32(&tags[0]));
  EXPECT_EQ(0x23u, tags[1].id);
  // Only the size of this tag is checked, not its value.
  EXPECT_EQ(4u, tags[1].content.size());
  ASSERT_EQ(0x82u, tags[2].id);
  EXPECT_EQ(25, U16(Find(tags[2].children, 0x20)));
  ASSERT_EQ(0x83u, tags[3].id);
  const Tag* path = Find(tags[3].children, 3);
  ASSERT_NE(nullptr, path);
  std::string expected("Device.UserManagement");
  // The raw content must include the terminator and nothing after it: 21 characters and the zero
  // make 22 bytes.
  expected.push_back('\0');
  EXPECT_EQ(expected, std::string(path->content.begin(), path->content.end()));
  // It is the end of the content that must be aligned, not its start: with 22 bytes the offset has
  // to leave a remainder of 2 when divided by 4.
  EXPECT_EQ(0u, (path->contentOffset + path->content.size()) % 4) << "padded to a multiple of 4";
  EXPECT_EQ(2u, U32(Find(tags[3].children, 8)));
}

}  // namespace
