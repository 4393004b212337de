// The device service as a programming system meets it over TCP: talo4 on
// a temporary card that holds a user database, the client identifying the
// controller, logging in with a plain or scrambled password, using its
// session in later requests and logging out; refused logins answered with
// the access error and a challenge, never a session. Also the command-line
// tool end to end.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "OnlineClient.h"
#include "OnlineController.h"

using namespace talo4client;

namespace {

const char kKey[] = "Kq3.Zr8_Wm5-Tx1Lb7Hv2Pn9Fd4Gs6Jc";
const char kOtherKey[] = "Zz9_Yy8.Xx7-Ww6Vv5Uu4Tt3Ss2Rr1Qq";

// A client with its channel open on the controller.
std::unique_ptr<OnlineClient> Open(const Controller& ctl, const std::string& key = "") {
  auto c = std::make_unique<OnlineClient>();
  c->SetTransferKey(key);
  OpenResponse open;
  if (!c->Connect("127.0.0.1", ctl.Port()) || !c->OpenChannel(0x20000, &open) || open.result != 0) {
    ADD_FAILURE() << "no channel: " << c->Error() << " (result " << open.result << ")";
    return nullptr;
  }
  return c;
}

// A refused login: the access error on "Device" for the login right,
// the scrambling type and a challenge to scramble with, no session.
void ExpectRefused(const LoginReply& r, uint16_t result, const std::string& what) {
  EXPECT_TRUE(r.bRefused) << what;
  EXPECT_FALSE(r.bSession) << what;
  EXPECT_FALSE(r.LoggedIn()) << what;
  if (result != 0) {
    EXPECT_EQ(result, r.error.result) << what;
  }
  EXPECT_NE(0, r.error.result) << what;
  EXPECT_EQ("Device", r.error.object) << what;
  EXPECT_EQ(1u, r.error.rights) << what;
  EXPECT_TRUE(r.error.bChallenge) << what;
  EXPECT_EQ(kCryptXor, r.error.cryptType) << what;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// One controller per card for all tests of a suite: starting talo4 is
// the slow part, and every test works on channels of its own.
class UserCardE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_ctl = new Controller({{"SysTarget", "NodeName", "press-7"}}, UserCard()); }
  static void TearDownTestSuite() {
    delete s_ctl;
    s_ctl = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(s_ctl->Ready()) << s_ctl->Output(); }
  static Controller* s_ctl;
};
Controller* UserCardE2E::s_ctl = nullptr;

// The same card with the password transfer key set.
class KeyedCardE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_ctl = new Controller({{"CmpUserMgr", "PasswordTransferKey", kKey}}, UserCard()); }
  static void TearDownTestSuite() {
    delete s_ctl;
    s_ctl = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(s_ctl->Ready()) << s_ctl->Output(); }
  static Controller* s_ctl;
};
Controller* KeyedCardE2E::s_ctl = nullptr;

}  // namespace

TEST_F(UserCardE2E, IdentificationAndTheIdentityCheck) {
  auto c = Open(*s_ctl);
  ASSERT_TRUE(c);
  DeviceIdentity d;
  ASSERT_TRUE(c->Identify(&d)) << c->Error();
  EXPECT_EQ(0, d.checkResult);
  ASSERT_TRUE(d.bIdent);
  EXPECT_EQ(0x1000u, d.ident.type);         // a programmable controller
  EXPECT_EQ(0x10030082u, d.ident.id);       // vendor 0x1003, device 130
  EXPECT_EQ(0x01220104u, d.ident.version);  // firmware 1.34.1.4
  EXPECT_EQ("KZT x00C", d.deviceName);
  EXPECT_EQ("Marbleton Vizurudi", d.vendorName);
  EXPECT_EQ("press-7", d.nodeName);

  // The project's expected identity against the controller's; the default
  // mask compares the version's top byte only. The identity comes back
  // whatever the check says.
  struct Case {
    TargetIdent expected;
    uint16_t check;
  } cases[] = {
      {{0x1000, 0x10030082, 0x01220104}, 0},
      {{0, 0, 0}, 0},
      {{0x1000, 0x10030082, 0x01FFFFFF}, 0},
      {{0x1000, 0x10030082, 0x02220104}, 31},
      {{0, 0x10030083, 0x01220104}, 33},
      {{0x1001, 0x10030083, 0x02220104}, 32},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.expected.type) + " " + std::to_string(k.expected.id) + " " +
                 std::to_string(k.expected.version));
    ASSERT_TRUE(c->Identify(&d, &k.expected)) << c->Error();
    EXPECT_EQ(k.check, d.checkResult);
    EXPECT_TRUE(d.bIdent);
    EXPECT_EQ(0x10030082u, d.ident.id);
    EXPECT_EQ("Marbleton Vizurudi", d.vendorName);
  }
}

// alice logs in with her password in clear, her session opens the user
// database to the same channel's later requests, and her logout closes it
// again: the old session id is then unbound.
TEST_F(UserCardE2E, ConfiguredUserLogsInUsesTheSessionAndLogsOut) {
  auto c = Open(*s_ctl);
  ASSERT_TRUE(c);
  AccessError e;
  ASSERT_TRUE(ReadUsersRefused(*c, &e));
  EXPECT_EQ(2, e.result);  // no session
  EXPECT_EQ("Device.UserManagement", e.object);

  LoginReply r;
  ASSERT_TRUE(c->Login("alice", "secret1", &r)) << c->Error();
  ASSERT_TRUE(r.LoggedIn()) << "refused with " << r.error.result;
  EXPECT_NE(0u, r.sessionId);
  EXPECT_EQ(r.sessionId, c->SessionId());
  const uint32_t session = r.sessionId;

  std::vector<std::string> users;
  ASSERT_FALSE(ReadUsersRefused(*c, &e, &users)) << "refused with " << e.result;
  std::sort(users.begin(), users.end());
  EXPECT_EQ((std::vector<std::string>{"alice", "bob", "carol"}), users);

  uint16_t result = 99;
  ASSERT_TRUE(c->Logout(&result)) << c->Error();
  EXPECT_EQ(0, result);
  EXPECT_EQ(0u, c->SessionId());
  c->SetSessionId(session);
  ASSERT_TRUE(ReadUsersRefused(*c, &e));
  EXPECT_EQ(2, e.result);
  ASSERT_TRUE(c->Logout(&result)) << c->Error();
  EXPECT_EQ(2, result);  // nobody bound to it any more
}

// bob's password came in clear in the users file: he logs in with it,
// and the file on the card now holds his digest instead.
TEST_F(UserCardE2E, UserWithAClearPasswordInTheFileLogsIn) {
  auto c = Open(*s_ctl);
  ASSERT_TRUE(c);
  LoginReply r;
  ASSERT_TRUE(c->Login("bob", "hunter22", &r)) << c->Error();
  EXPECT_TRUE(r.LoggedIn()) << "refused with " << r.error.result;
  std::string file = ReadFile(s_ctl->CardDir() + "/UserMgmtDB.csv");
  EXPECT_EQ(std::string::npos, file.find("passwordstring")) << file;
  EXPECT_NE(std::string::npos, file.find("<user name=\"bob\" password=\"")) << file;
}

// Every refused login is an answered request with the access error and a
// challenge, and leaves the channel without a session.
TEST_F(UserCardE2E, RefusedLoginsGetTheAccessErrorAndNoSession) {
  auto c = Open(*s_ctl);
  ASSERT_TRUE(c);
  struct Case {
    const char* user;
    const char* password;
    uint16_t result;  // 0: any refusal
  } cases[] = {
      {"alice", "secret2", 1},
      {"alice", "", 1},
      {"alice", "secret1 ", 1},
      {"Alice", "secret1", 0},
      {"nobody", "secret1", 0},
      {"carol", "carol-pw", 25},  // the right password, but the login right is denied
  };
  for (const Case& k : cases) {
    std::string what = std::string(k.user) + "/" + k.password;
    LoginReply r;
    ASSERT_TRUE(c->Login(k.user, k.password, &r)) << what << ": " << c->Error();
    ExpectRefused(r, k.result, what);
    EXPECT_EQ(0u, c->SessionId()) << what;
    AccessError e;
    ASSERT_TRUE(ReadUsersRefused(*c, &e)) << what;
    EXPECT_EQ(2, e.result) << what;
  }
  // The channel still takes the right password afterwards.
  LoginReply r;
  ASSERT_TRUE(c->Login("alice", "secret1", &r)) << c->Error();
  EXPECT_TRUE(r.LoggedIn());
}

// A session works only on the channel it was drawn on: another client
// naming it is unbound and cannot log it out, and it ends with its channel.
TEST_F(UserCardE2E, SessionBelongsToItsChannel) {
  auto a = Open(*s_ctl);
  auto b = Open(*s_ctl);
  ASSERT_TRUE(a && b);
  LoginReply r;
  ASSERT_TRUE(a->Login("alice", "secret1", &r)) << a->Error();
  ASSERT_TRUE(r.LoggedIn());
  const uint32_t session = r.sessionId;

  b->SetSessionId(session);
  AccessError e;
  ASSERT_TRUE(ReadUsersRefused(*b, &e));
  EXPECT_EQ(2, e.result);
  uint16_t result = 0;
  ASSERT_TRUE(b->Logout(&result)) << b->Error();
  EXPECT_NE(0, result);
  ASSERT_FALSE(ReadUsersRefused(*a, &e)) << "refused with " << e.result;

  // Closed without a logout: the same id on a new channel is unbound.
  ASSERT_TRUE(a->CloseChannel());
  OpenResponse open;
  ASSERT_TRUE(a->OpenChannel(0x20000, &open) && open.result == 0) << a->Error();
  a->SetSessionId(session);
  ASSERT_TRUE(ReadUsersRefused(*a, &e));
  EXPECT_EQ(2, e.result);
}

// While the controller holds no transfer key a scrambled password is
// refused as not supported; the plain login still works.
TEST_F(UserCardE2E, ScrambledLoginIsRefusedWithoutAKeyOnTheController) {
  auto c = Open(*s_ctl, kKey);
  ASSERT_TRUE(c);
  LoginReply r;
  ASSERT_TRUE(c->Login("alice", "secret1", &r)) << c->Error();
  ExpectRefused(r, 24, "scrambled");
  c->SetTransferKey("");
  ASSERT_TRUE(c->Login("alice", "secret1", &r)) << c->Error();
  EXPECT_TRUE(r.LoggedIn()) << "refused with " << r.error.result;
}

// With the same key on both sides the password goes scrambled with the
// controller's challenge; a wrong password or another key is refused.
TEST_F(KeyedCardE2E, ScrambledLoginWithTheSharedKey) {
  struct Case {
    const char* key;
    const char* user;
    const char* password;
    bool bIn;
  } cases[] = {
      {kKey, "alice", "secret1", true},
      {kKey, "bob", "hunter22", true},
      {kKey, "alice", "secret2", false},
      {kOtherKey, "alice", "secret1", false},
      {"", "alice", "secret1", true},  // in clear: still taken
  };
  for (const Case& k : cases) {
    std::string what = std::string(k.key) + " " + k.user + "/" + k.password;
    auto c = Open(*s_ctl, k.key);
    ASSERT_TRUE(c);
    LoginReply r;
    ASSERT_TRUE(c->Login(k.user, k.password, &r)) << what << ": " << c->Error();
    AccessError e;
    if (k.bIn) {
      EXPECT_TRUE(r.LoggedIn()) << what << ": refused with " << r.error.result;
      EXPECT_FALSE(ReadUsersRefused(*c, &e)) << what;
      uint16_t result = 99;
      ASSERT_TRUE(c->Logout(&result)) << c->Error();
      EXPECT_EQ(0, result) << what;
    } else {
      ExpectRefused(r, 1, what);
      EXPECT_TRUE(ReadUsersRefused(*c, &e)) << what;
    }
  }
}

// A scrambled login recorded off the wire and sent again, on another
// connection or on its own channel, is refused as a wrong password would
// be: the controller takes only the challenge it gave that channel, once.
TEST_F(KeyedCardE2E, RecordedScrambledLoginCannotBeReplayed) {
  auto a = Open(*s_ctl);
  ASSERT_TRUE(a);
  Bytes content;
  LoginReply r;
  ASSERT_TRUE(a->Call(kGroupDevice, kDevLogin, LoginRequest("alice", nullptr), &content)) << a->Error();
  ASSERT_TRUE(DecodeLoginReply(content, &r));
  ASSERT_TRUE(r.bRefused && r.error.bChallenge);
  const uint32_t challenge = r.error.challenge;
  const std::string password = "secret1";
  Bytes scrambled;
  ASSERT_TRUE(ScramblePassword(Bytes(password.begin(), password.end() + 1), kKey, challenge, &scrambled));
  const Bytes recorded = ScrambledLoginRequest("alice", scrambled, kCryptXor, challenge);
  ASSERT_TRUE(a->Call(kGroupDevice, kDevLogin, recorded, &content)) << a->Error();
  ASSERT_TRUE(DecodeLoginReply(content, &r));
  ASSERT_TRUE(r.LoggedIn()) << "refused with " << r.error.result;

  auto b = Open(*s_ctl);
  ASSERT_TRUE(b);
  OnlineClient* replayers[] = {b.get(), a.get()};
  for (OnlineClient* c : replayers) {
    const std::string what = c == b.get() ? "another connection" : "the same channel";
    ASSERT_TRUE(c->Call(kGroupDevice, kDevLogin, recorded, &content)) << what << ": " << c->Error();
    ASSERT_TRUE(DecodeLoginReply(content, &r)) << what;
    ExpectRefused(r, 1, what);
    EXPECT_NE(challenge, r.error.challenge) << what;
  }
  AccessError e;
  ASSERT_TRUE(ReadUsersRefused(*b, &e));
  EXPECT_EQ(2, e.result);

  // The documented flow goes on working on both.
  for (OnlineClient* c : replayers) {
    c->SetTransferKey(kKey);
    ASSERT_TRUE(c->Login("alice", "secret1", &r)) << c->Error();
    EXPECT_TRUE(r.LoggedIn()) << "refused with " << r.error.result;
  }
}

// The command-line tool: a login's session serves the commands after it
// on the same channel; a refused login stops it with status 1.
TEST_F(KeyedCardE2E, ToolIdentifiesLogsInAndOut) {
  const std::string port = "--port " + std::to_string(s_ctl->Port()) + " ";
  std::string out;
  EXPECT_EQ(0, RunTool(port + "--key " + kKey + " identify login alice secret1 request 12 1 logout", &out)) << out;
  EXPECT_NE(std::string::npos, out.find("identity: check 0, type 0x1000, id 0x10030082, version 0x01220104")) << out;
  EXPECT_NE(std::string::npos, out.find("vendor \"Marbleton Vizurudi\"")) << out;
  // Features 0x1 and 0x2: the default card loads the scheduler and the monitoring service.
  EXPECT_NE(std::string::npos, out.find("login: user \"alice\", result 0, features 0x3, session 0x")) << out;
  EXPECT_NE(std::string::npos, out.find("tag 0x81 container")) << out;  // the users, read in the session
  EXPECT_EQ(std::string::npos, out.find("tag 0x83 container")) << out;
  EXPECT_NE(std::string::npos, out.find("logout: result 0")) << out;

  EXPECT_EQ(1, RunTool(port + "--key " + kKey + " login alice wrong logout", &out)) << out;
  EXPECT_NE(std::string::npos, out.find("login refused: result 1 on \"Device\" (rights 0x1), scrambling type 1, "
                                        "challenge 0x"))
      << out;
  EXPECT_EQ(std::string::npos, out.find("logout:")) << out;

  // A key of another length is refused before anything is sent, and not echoed.
  EXPECT_EQ(2, RunTool(port + "--key short-key-1 login alice secret1", &out)) << out;
  EXPECT_EQ(std::string::npos, out.find("short-key-1")) << out;
  EXPECT_EQ(2, RunTool(port + "login alice", &out)) << out;
}

// The identity the boot sets before the runtime starts, as the tool
// shows it: the device name follows the board's hardware type.
TEST(IdentityE2E, ToolShowsTheIdentityOfEachHardwareType) {
  struct Case {
    const char* hwtype;
    const char* device;
  } cases[] = {{"0", "KZT x00C"}, {"1", "KZT x01C"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.hwtype);
    Controller ctl({}, {}, {"--hwtype", k.hwtype});
    ASSERT_TRUE(ctl.Ready()) << ctl.Output();
    std::string out;
    ASSERT_EQ(0, RunTool("--port " + std::to_string(ctl.Port()) + " identify", &out)) << out;
    EXPECT_NE(out.find("identity: check 0, type 0x1000, id 0x10030082, version 0x01220104\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find(std::string("device \"") + k.device + "\", vendor \"Marbleton Vizurudi\""),
              std::string::npos)
        << out;
  }
}
