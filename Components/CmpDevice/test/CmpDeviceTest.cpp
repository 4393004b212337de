// The device service through the service server's dispatch: the
// identification and its identity check, logins plain and scrambled,
// sessions that belong to the channel they were drawn on, logout and the
// reset to origin.
#include "CmpDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "CmpSettings.h"
#include "CmpSrv.h"
#include "CmpUserMgr.h"
#include "UserMgrBench.h"

using namespace umtest;

namespace {

std::string Cfg(const std::string& extra = "", bool bKey = true) {
  std::string s = "[CmpUserDB]\r\nInitialOwnerPassword=owner pw\r\n";
  if (bKey) s += std::string("[CmpUserMgr]\r\nPasswordTransferKey=") + kTransferKey + "\r\n";
  s += "[SysTarget]\r\nTargetVersion=0x03051200\r\nDeviceName=Talo Controller\r\nVendorName=Vendor\r\n"
       "NodeName=node1\r\n";
  return s + extra;
}

std::vector<RTS_UI8> Ident(RTS_UI32 type, RTS_UI32 id, RTS_UI32 version) {
  TargetIdent t = {type, id, version};
  std::vector<RTS_UI8> b(sizeof(t));
  memcpy(b.data(), &t, sizeof(t));
  return Request().Bytes(1, b).Done();
}

std::u16string WName(const Tag* t) {
  if (t == nullptr || t->content.size() < 4) return u"<none>";
  RTS_UI32 bytes = U32(t);
  std::u16string s;
  for (RTS_UI32 i = 4; i + 1 < 4 + bytes - 2 && i + 1 < t->content.size(); i += 2)
    s.push_back(static_cast<char16_t>(t->content[i] | (t->content[i + 1] << 8)));
  return s;
}

class Device : public ::testing::Test {
 protected:
  void TearDown() override { Stop(); }

  static std::vector<Tag> Serve(RTS_UI16 service, const std::vector<RTS_UI8>& content, RTS_UI32 session = 0,
                                RTS_UI32 channel = 1) {
    Reply r = Call(channel, 1, service, session, content);
    EXPECT_TRUE(r.sent);
    EXPECT_EQ(0x81, r.header.usServiceGroup);
    return ParseReply(r.content);
  }
  static RTS_UI32 OwnVersion() {
    std::vector<Tag> tags = Serve(1, {});
    const Tag* t = Find(tags, 1);
    return t != nullptr ? settgtest::U32At(t->content, 8) : 0;
  }
  // A login request: tags 0x22 and 0x23 when given, then the user.
  static std::vector<RTS_UI8> LoginRequest(const std::string& user, const std::vector<RTS_UI8>& password,
                                           int type = -1, int64_t challenge = -1, bool bChallengeLast = false) {
    Request q;
    if (type >= 0) q.U32(0x22, static_cast<RTS_UI32>(type));
    if (challenge >= 0 && !bChallengeLast) q.U32(0x23, static_cast<RTS_UI32>(challenge));
    q.Open(0x81).Text(0x10, user).Bytes(0x11, password).Close(0x81);
    if (challenge >= 0 && bChallengeLast) q.U32(0x23, static_cast<RTS_UI32>(challenge));
    return q.Done();
  }
  static std::vector<RTS_UI8> Plain(const std::string& s) {
    std::vector<RTS_UI8> b(s.begin(), s.end());
    b.push_back(0);
    return b;
  }
  static std::vector<RTS_UI8> Scrambled(const std::string& s, RTS_UI32 challenge) {
    std::vector<RTS_UI8> b(64);
    RTS_UI32 len = static_cast<RTS_UI32>(b.size());
    InTask([&] { EXPECT_EQ(ERR_OK, UserMgrCryptPassword(s.c_str(), b.data(), &len, 1, challenge)); });
    b.resize(len);
    return b;
  }
  static bool Bound(RTS_UI32 session) {
    bool b = false;
    InTask([&] {
      RTS_RESULT r = ERR_OK;
      b = UserMgrFindUserBySessionId(session, &r) != RTS_INVALID_HANDLE;
    });
    return b;
  }
};

TEST_F(Device, IdentificationAnswersTheIdentityAndItsCheck) {
  Start(Cfg());
  std::vector<Tag> tags = Serve(1, {});
  EXPECT_EQ(0, U16(Find(tags, 5)));
  const Tag* ident = Find(tags, 1);
  ASSERT_NE(nullptr, ident);
  ASSERT_EQ(12u, ident->content.size());
  RTS_UI32 type = settgtest::U32At(ident->content, 0), id = settgtest::U32At(ident->content, 4),
           version = settgtest::U32At(ident->content, 8);
  EXPECT_EQ(0x1000u, type);
  EXPECT_EQ(0x03051200u, version);
  EXPECT_EQ(u"Talo Controller", WName(Find(tags, 2)));
  EXPECT_EQ(2u * 15 + 2, U32(Find(tags, 2)));
  EXPECT_EQ(u"Vendor", WName(Find(tags, 3)));
  EXPECT_EQ(u"node1", WName(Find(tags, 4)));

  struct Case {
    RTS_UI32 type, id, version;
    RTS_UI16 result;
  };
  const Case cases[] = {
      {0, 0, 0, 0},
      {type, id, version, 0},
      {type, id, (version & 0xFF000000u) | 0x00AB0000u, 0},  // below the top byte
      {type, id, version + 0x01000000u, 31},
      {type + 1, id, version, 32},
      {type + 1, id + 1, version + 0x01000000u, 32},  // type first, whatever the id
      {0, id + 1, version, 33},
      {type, id + 1, version, 33},
  };
  for (const Case& c : cases) {
    std::vector<Tag> t = Serve(1, Ident(c.type, c.id, c.version));
    EXPECT_EQ(c.result, U16(Find(t, 5))) << std::hex << c.type << " " << c.id << " " << c.version;
    EXPECT_NE(nullptr, Find(t, 1)) << "the identity comes even when the check fails";
  }
  // A tag 1 too short for an identity is absent.
  EXPECT_EQ(0, U16(Find(Serve(1, Request().U32(1, type + 1).Done()), 5)));
}

TEST_F(Device, VersionMaskComesFromTheSettings) {
  Start(Cfg("[CmpDevice]\r\nTargetVersionMask=0xFFFFFFFF\r\n"));
  RTS_UI32 version = OwnVersion();
  EXPECT_EQ(31, U16(Find(Serve(1, Ident(0, 0, version ^ 0x00000100u)), 5)));
  EXPECT_EQ(0, U16(Find(Serve(1, Ident(0, 0, version)), 5)));
}

TEST_F(Device, WrongPasswordGetsAChallengeAndTheScrambledOneLogsIn) {
  Start(Cfg());
  std::vector<Tag> refused = Serve(2, LoginRequest("Owner", Plain("nope")), 0);
  EXPECT_EQ(1u, U32(Find(refused, 0x22)));
  const Tag* challenge = Find(refused, 0x23);
  ASSERT_NE(nullptr, challenge);
  ASSERT_NE(nullptr, Find(refused, 0x82));
  EXPECT_NE(0, U16(Find(Find(refused, 0x82)->children, 0x20)));
  ASSERT_NE(nullptr, Find(refused, 0x83));
  EXPECT_EQ("Device", Text(Find(Find(refused, 0x83)->children, 3)));
  EXPECT_EQ(1u, U32(Find(Find(refused, 0x83)->children, 8)));

  RTS_UI32 c = U32(challenge);
  std::vector<Tag> ok = Serve(2, LoginRequest("Owner", Scrambled("owner pw", c), 1, static_cast<int64_t>(c)), 0);
  const Tag* reply = Find(ok, 0x82);
  ASSERT_NE(nullptr, reply);
  EXPECT_EQ(nullptr, Find(ok, 0x83));
  EXPECT_EQ(0, U16(Find(reply->children, 0x20)));
  EXPECT_EQ(0u, U32(Find(reply->children, 0x24))) << "no scheduler or monitoring in this image";
  RTS_UI32 session = U32(Find(reply->children, 0x21));
  EXPECT_NE(0u, session);
  EXPECT_TRUE(Bound(session));

  // Scrambled with one challenge, sent with another: refused.
  std::vector<Tag> wrong = Serve(2, LoginRequest("Owner", Scrambled("owner pw", c), 1, static_cast<int64_t>(c + 1)), 0);
  EXPECT_NE(nullptr, Find(wrong, 0x83));
  // A challenge behind the user container is not read, and one the
  // client chose itself is none the controller gave: both are refused.
  RTS_UI32 fresh = 0;
  InTask([&] { UserMgrGetChallenge(&fresh); });
  RTS_UI32 other = fresh ^ 0x5A;
  const std::vector<RTS_UI8> scrambled = Scrambled("owner pw", other);
  EXPECT_NE(nullptr, Find(Serve(2, LoginRequest("Owner", scrambled, 1, static_cast<int64_t>(other), true)), 0x83));
  EXPECT_NE(nullptr, Find(Serve(2, LoginRequest("Owner", scrambled, 1, static_cast<int64_t>(other))), 0x83));
}

// A scrambled login is taken only with the challenge its own channel was
// given in a refused login, and only once: recorded and sent again, on
// the same channel or another, it is refused like a wrong password, with
// a fresh challenge and no session.
TEST_F(Device, RecordedScrambledLoginCannotBeReplayed) {
  Start(Cfg());
  auto challengeOf = [](const std::vector<Tag>& refused) { return U32(Find(refused, 0x23)); };
  auto refusedWith = [](const std::vector<Tag>& tags) -> int {
    if (Find(tags, 0x83) == nullptr) return -1;
    EXPECT_EQ(nullptr, Find(Find(tags, 0x82)->children, 0x21)) << "a refused login has no session";
    EXPECT_NE(nullptr, Find(tags, 0x23)) << "and a fresh challenge";
    return U16(Find(Find(tags, 0x82)->children, 0x20));
  };
  auto scrambledLogin = [](RTS_UI32 c) {
    return LoginRequest("Owner", Scrambled("owner pw", c), 1, static_cast<int64_t>(c));
  };
  RTS_UI32 c1 = challengeOf(Serve(2, LoginRequest("Owner", Plain("nope")), 0, 1));
  const std::vector<RTS_UI8> recorded = scrambledLogin(c1);
  ASSERT_EQ(-1, refusedWith(Serve(2, recorded, 0, 1)));

  struct Case {
    RTS_UI32 channel;
    const char* what;
  } cases[] = {{1, "its own channel, the challenge used"}, {2, "another channel"}, {1, "its own channel again"}};
  for (const Case& k : cases) EXPECT_EQ(1, refusedWith(Serve(2, recorded, 0, k.channel))) << k.what;

  // On channel 3, channel 1's challenge is not its own, and of its own
  // challenges only the one given last counts.
  RTS_UI32 older = challengeOf(Serve(2, LoginRequest("Owner", Plain("nope")), 0, 3));
  EXPECT_EQ(1, refusedWith(Serve(2, recorded, 0, 3)));
  std::vector<Tag> refused = Serve(2, scrambledLogin(older), 0, 3);
  EXPECT_EQ(1, refusedWith(refused)) << "an older challenge of the channel";
  std::vector<Tag> in = Serve(2, scrambledLogin(challengeOf(refused)), 0, 3);
  ASSERT_EQ(-1, refusedWith(in));
  EXPECT_TRUE(Bound(U32(Find(Find(in, 0x82)->children, 0x21))));
  // Plain logins go on as before.
  EXPECT_NE(0u, LoginSession(2, "Owner", "owner pw"));
}

TEST_F(Device, LoginAlwaysDrawsTheSessionId) {
  Start(Cfg());
  for (RTS_UI32 headerSession : {0u, 5u, 17u}) {
    std::vector<Tag> tags = Serve(2, LoginRequest("Owner", Plain("owner pw")), headerSession);
    const Tag* reply = Find(tags, 0x82);
    ASSERT_NE(nullptr, reply);
    RTS_UI32 session = U32(Find(reply->children, 0x21));
    EXPECT_NE(0u, session);
    EXPECT_NE(17u, session);
    if (headerSession == 5) {
      EXPECT_NE(5u, session) << "the client's own id is never taken";
    }
  }
  // An empty password tag is the empty password.
  EXPECT_NE(nullptr, Find(Serve(2, LoginRequest("Everyone", {})), 0x82));
  EXPECT_EQ(nullptr, Find(Serve(2, LoginRequest("Everyone", {})), 0x83));
  // No such user.
  EXPECT_NE(nullptr, Find(Serve(2, LoginRequest("Nobody", Plain(""))), 0x83));
}

TEST_F(Device, ScrambledLoginNeedsTheTransferKey) {
  Start(Cfg("", false));
  std::vector<Tag> refused = Serve(2, LoginRequest("Owner", std::vector<RTS_UI8>(32, 0x41), 1, 0));
  ASSERT_NE(nullptr, Find(refused, 0x83));
  EXPECT_EQ(24, U16(Find(Find(refused, 0x82)->children, 0x20)));
  EXPECT_NE(0u, LoginSession(1, "Owner", "owner pw")) << "plain logins still work";
}

TEST_F(Device, EmptyDatabaseLogsInWithoutBinding) {
  Start(Cfg(), "#User\r\n");
  std::vector<Tag> tags = Serve(2, LoginRequest("Anyone", Plain("x")));
  const Tag* reply = Find(tags, 0x82);
  ASSERT_NE(nullptr, reply);
  EXPECT_EQ(0, U16(Find(reply->children, 0x20)));
  RTS_UI32 session = U32(Find(reply->children, 0x21));
  EXPECT_NE(0u, session);
  EXPECT_FALSE(Bound(session));
  EXPECT_EQ(2, U16(Find(Serve(3, Request().U32(1, session).Done(), session), 0)));
}

TEST_F(Device, SessionBelongsToTheChannelItWasDrawnOn) {
  Start(Cfg());
  RTS_UI32 session = LoginSession(1, "Owner", "owner pw");
  ASSERT_NE(0u, session);
  // The same id on another channel is no session: reset is refused with 2.
  std::vector<Tag> other = Serve(4, {}, session, 2);
  ASSERT_NE(nullptr, Find(other, 0x82));
  EXPECT_EQ(2, U16(Find(Find(other, 0x82)->children, 0x20)));
  EXPECT_EQ("Device.PlcLogic", Text(Find(Find(other, 0x83)->children, 3)));
  EXPECT_EQ(2u, U32(Find(Find(other, 0x83)->children, 8)));
  // Logging out someone else's session from another channel does nothing.
  EXPECT_EQ(2, U16(Find(Serve(3, Request().U32(1, session).Done(), 0, 2), 0)));
  EXPECT_TRUE(Bound(session));
  // On its own channel it works; without an application manager reset
  // answers 24.
  EXPECT_EQ(24, U16(Find(Serve(4, {}, session, 1), 1)));
  // The channel closes: the session ends with it.
  CloseChannel(1);
  EXPECT_FALSE(Bound(session));
  EXPECT_NE(nullptr, Find(Serve(4, {}, session, 1), 0x83));
}

TEST_F(Device, LogoutEndsOnlyTheRequestsOwnSession) {
  Start(Cfg());
  RTS_UI32 session = LoginSession(1, "Owner", "owner pw");
  EXPECT_EQ(0, U16(Find(Serve(3, Request().U32(1, session).Done(), session), 0)));
  EXPECT_FALSE(Bound(session));
  EXPECT_EQ(2, U16(Find(Serve(3, Request().U32(1, session).Done(), session), 0)));
  EXPECT_EQ(0, U16(Find(Serve(3, {}, session), 0))) << "no session named: nothing to do";
}

// A logout gives the session's place on the channel back, and a login
// that finds the channel full is refused: it never ends another session.
TEST_F(Device, LoginsNeverPushOutTheChannelsOtherSessions) {
  Start(Cfg());
  RTS_UI32 first = LoginSession(1, "Owner", "owner pw");
  ASSERT_NE(0u, first);
  for (int i = 0; i < 20; i++) {
    RTS_UI32 s = LoginSession(1, "Owner", "owner pw");
    ASSERT_NE(0u, s) << i;
    EXPECT_EQ(0, U16(Find(Serve(3, Request().U32(1, s).Done(), s), 0))) << i;
  }
  EXPECT_TRUE(Bound(first));
  EXPECT_EQ(24, U16(Find(Serve(4, {}, first, 1), 1))) << "still a session of its channel";

  std::vector<RTS_UI32> held = {first};
  while (held.size() < SRV_MAX_SESSIONS_PER_CHANNEL) {
    held.push_back(LoginSession(1, "Owner", "owner pw"));
    ASSERT_NE(0u, held.back()) << held.size();
  }
  std::vector<Tag> full = Serve(2, LoginRequest("Owner", Plain("owner pw")), 0, 1);
  const Tag* refused = Find(full, 0x82);
  ASSERT_NE(nullptr, refused);
  EXPECT_EQ(ERR_NOMEMORY, U16(Find(refused->children, 0x20)));
  EXPECT_EQ(0u, U32(Find(refused->children, 0x21)));
  for (RTS_UI32 s : held) EXPECT_TRUE(Bound(s)) << s;
  EXPECT_EQ(24, U16(Find(Serve(4, {}, first, 1), 1)));
  // Another channel still logs in; a logout makes room again.
  EXPECT_NE(0u, LoginSession(2, "Owner", "owner pw"));
  EXPECT_EQ(0, U16(Find(Serve(3, Request().U32(1, held.back()).Done(), held.back()), 0)));
  EXPECT_NE(0u, LoginSession(1, "Owner", "owner pw"));
}

TEST_F(Device, UnknownServiceAndShortContent) {
  Start(Cfg());
  Reply r = Call(1, 1, 5, 0, {});
  EXPECT_EQ(770, U16(Find(ParseReply(r.content), 0xFF7F)));
  HEADER_TAG h{};
  h.usServiceId = 1;
  h.ulContentSize = 40;
  RTS_UI32 data[4] = {0};
  RTS_UI32 reply[16] = {0};
  InTask([&] {
    EXPECT_EQ(ERR_PARAMETER,
              DeviceServiceHandler(RTS_INVALID_HANDLE, 1, &h, PROTOCOL_DATA_UNIT{reinterpret_cast<RTS_UI8*>(data), 16},
                                   PROTOCOL_DATA_UNIT{reinterpret_cast<RTS_UI8*>(reply), 64}));
  });
}

TEST_F(Device, DevGetIdentFillsTheCallersBuffers) {
  Start(Cfg());
  InTask([] {
    RTS_WCHAR dev[4], vendor[50], node[50];
    DeviceIdentification d = {0, 0, 0, dev, 4, vendor, 50, node, 50};
    EXPECT_EQ(ERR_OK, DevGetIdent(&d));
    EXPECT_EQ(0x1000u, d.ulTargetType);
    EXPECT_EQ(0, dev[3]) << "a short buffer stays terminated";
    EXPECT_EQ(ERR_PARAMETER, DevGetIdent(nullptr));
  });
}

// The identity is kept between calls: every change of the store, and a
// caller with other buffer sizes, must still see what a fresh read gives.
TEST_F(Device, DevGetIdentFollowsEveryChangeOfTheSettings) {
  Start(Cfg());
  InTask([] {
    auto ident = [](RTS_UI32 devCap) {
      RTS_WCHAR dev[64] = {0}, vendor[50], node[50];
      DeviceIdentification d = {0, 0, 0, dev, devCap, vendor, 50, node, 50};
      EXPECT_EQ(ERR_OK, DevGetIdent(&d));
      return std::make_pair(std::u16string(reinterpret_cast<const char16_t*>(dev)), d.ulDeviceNameLength);
    };
    const RTS_WCHAR wide[] = {'W', 'i', 'd', 'e', 0};
    struct Step {
      std::function<void()> change;
      RTS_UI32 devCap;
      std::u16string name;
      RTS_UI32 len;
    } steps[] = {
        {[] {}, 64, u"Talo Controller", 16},
        {[] {}, 64, u"Talo Controller", 16},
        {[] {}, 5, u"Talo", 5},
        {[] { EXPECT_EQ(ERR_OK, SettgSetStringValue("SysTarget", "DeviceName", "Other", 6)); }, 64, u"Other", 6},
        {[&] { EXPECT_EQ(ERR_OK, SettgSetWStringValue("SysTarget", "DeviceNameUnicode", wide, 5)); }, 64, u"Wide", 5},
        {[] { EXPECT_EQ(ERR_OK, SettgRemoveKey("sysTARGET", "devicenameunicode")); }, 64, u"Other", 6},
        {[] { EXPECT_EQ(ERR_OK, SettgSetIntValue("SysTarget", "TargetVersion", 0x03051300, 16)); }, 64, u"Other", 6},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
      steps[i].change();
      auto got = ident(steps[i].devCap);
      EXPECT_EQ(steps[i].name, got.first) << "step " << i;
      EXPECT_EQ(steps[i].len, got.second) << "step " << i;
    }
    RTS_WCHAR dev[64], vendor[50], node[50];
    DeviceIdentification d = {0, 0, 0, dev, 64, vendor, 50, node, 50};
    EXPECT_EQ(ERR_OK, DevGetIdent(&d));
    EXPECT_EQ(0x03051300u, d.ulTargetVersion);
  });
}

}  // namespace

// The brake on password guessing, on the virtual clock: five failures go
// free; each further one, on a connection or for a user name across
// connections, is answered after a delay doubling up to 2 s; a success
// ends it; a failure after 60 s of quiet starts again. The right password
// still works after any run of failures.
class LoginBrake : public Device {
 protected:
  // A plain login on the channel of a connection: whether it succeeded,
  // and how long its answer took.
  static bool Try(RTS_UINTPTR connection, const std::string& user, const std::string& password,
                  RTS_UI32* pulWaited) {
    SetConnection(connection);
    Reply r = Call(static_cast<RTS_UI32>(connection), 1, 2, 0, LoginRequest(user, Plain(password)));
    EXPECT_TRUE(r.sent);
    *pulWaited = r.ulWaitedMs;
    std::vector<Tag> tags = ParseReply(r.content);
    return Find(tags, 0x83) == nullptr && Find(tags, 0x82) != nullptr &&
           U16(Find(Find(tags, 0x82)->children, 0x20)) == 0;
  }
  // The answer waited about the delay: the clock moves in whole ticks.
  static void ExpectWaited(RTS_UI32 delay, RTS_UI32 waited, const std::string& what) {
    EXPECT_GE(waited, delay) << what;
    EXPECT_LT(waited, delay + 60) << what;
  }
};

TEST_F(LoginBrake, FailuresOnAConnectionAreAnsweredEverLater) {
  Start(Cfg());
  const RTS_UI32 delays[] = {0, 0, 0, 0, 0, 250, 500, 1000, 2000, 2000};
  RTS_UI32 waited = 0;
  for (size_t i = 0; i < sizeof(delays) / sizeof(delays[0]); i++) {
    // Each try a new user name: only the connection counts them all.
    EXPECT_FALSE(Try(7, "guess" + std::to_string(i), "nope", &waited));
    ExpectWaited(delays[i], waited, "failure " + std::to_string(i + 1));
  }
  // Another connection is not braked.
  EXPECT_FALSE(Try(8, "other", "nope", &waited));
  EXPECT_EQ(0u, waited);
  // The right password is still accepted, and ends the brake.
  EXPECT_TRUE(Try(7, "Owner", "owner pw", &waited));
  ExpectWaited(0, waited, "success");
  EXPECT_FALSE(Try(7, "guess", "nope", &waited));
  EXPECT_EQ(0u, waited);
}

TEST_F(LoginBrake, FailuresForAUserNameCountAcrossConnections) {
  Start(Cfg());
  RTS_UI32 waited = 0;
  for (RTS_UINTPTR c = 1; c <= 5; c++) {
    EXPECT_FALSE(Try(c, "Owner", "wrong" + std::to_string(c), &waited));
    EXPECT_EQ(0u, waited);
  }
  EXPECT_FALSE(Try(6, "Owner", "wrong6", &waited));
  ExpectWaited(250, waited, "sixth failure for Owner");
  // Another name on a fresh connection is not braked.
  EXPECT_FALSE(Try(9, "Nobody", "x", &waited));
  EXPECT_EQ(0u, waited);
  // After 60 s of quiet a failure starts the count again.
  AdvanceMs(60000);
  EXPECT_FALSE(Try(10, "Owner", "wrong7", &waited));
  EXPECT_EQ(0u, waited);
  EXPECT_TRUE(Try(10, "Owner", "owner pw", &waited));
}

TEST_F(LoginBrake, EveryFailureIsLoggedWithUserAndPeerNeverThePassword) {
  Start(Cfg());
  RTS_UI32 waited = 0;
  for (int i = 0; i < 7; i++) EXPECT_FALSE(Try(3, "Own\ner", "secret-guess", &waited));
  int failures = 0;
  for (const LogLine& l : LogLines()) {
    EXPECT_EQ(std::string::npos, l.text.find("secret-guess")) << l.text;
    if (l.text.find("Login failed for user <user>Own?er</user> from <peer>") != std::string::npos) failures++;
  }
  EXPECT_EQ(7, failures);
}
