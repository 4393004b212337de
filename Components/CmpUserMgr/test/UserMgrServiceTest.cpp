// Service group 12 through the service server's dispatch: reading and
// writing users, groups and object rights, the rights each service asks
// for, the conflict rules of a download, continuation of a long rights
// reply, and what a download does to bound sessions.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "CmpUserDB.h"
#include "CmpUserMgr.h"
#include "UserMgrBench.h"

using namespace umtest;

namespace {

// The same password as Owner has in Users(), so a login as Owner works both with the users file
// and with an owner rebuilt from the settings.
const char kCfg[] = "[CmpUserDB]\r\nInitialOwnerPassword=owner pw\r\n";
const char kUsersHead[] = "#User\r\n#Group,User(user=),MemberGroup(group=)\r\n";
const char kRightsHead[] = "#Object,GroupRights(group=,rights=,deniedrights=)\r\n";

// The line holds the digest of the password, never the plain text, and the property as eight hex
// digits.
std::string UserLine(const std::string& name, const std::string& password, RTS_UI32 prop) {
  char buf[200];
  snprintf(buf, sizeof(buf), "<user name=\"%s\" password=\"%s\" property=0x%08x/>\r\n", name.c_str(),
           Digest(password).c_str(), prop);
  return buf;
}

// Owner (owner pw), Op (op pw) in group Operators, and Everyone.
std::string Users(RTS_UI32 opProperty = 0x0FFFFF7F) {
  return std::string(kUsersHead) + UserLine("Owner", "owner pw", 0x0FFFFF7F) + UserLine("Op", "op pw", opProperty) +
         UserLine("Everyone", "", 0x0FFFFF7F) + "<group name=\"Owner\" property=0x0000008f/>,<user name=\"Owner\"/>\r\n" +
         "<group name=\"Operators\" property=0x0000008f/>,<user name=\"Op\"/>\r\n" +
         "<group name=\"Everyone\" property=0x0000004e/>,<user name=\"Owner\"/>,<user name=\"Op\"/>,"
         "<user name=\"Everyone\"/>\r\n";
}

// Each test calls Start itself because the card files differ; TearDown stops the bench even when
// an assertion ended the test early.
class UserMgmtService : public ::testing::Test {
 protected:
  void TearDown() override { Stop(); }

  // Sends to service group 12. The check on sent matters because a missing reply and an empty one
  // both arrive here with empty content, and some tests take an empty tag list as success. It is
  // an EXPECT because ASSERT cannot be used in a function that returns a value.
  static std::vector<Tag> Serve(RTS_UI32 session, RTS_UI16 service, const std::vector<RTS_UI8>& content = {},
                                RTS_UI32 replySize = 8192, RTS_UI32 channel = 1) {
    Reply r = Call(channel, 12, service, session, content, replySize);
    EXPECT_TRUE(r.sent);
    return ParseReply(r.content);
  }

  static std::set<std::string> Names(const std::vector<Tag>& tags, RTS_UI32 container) {
    std::set<std::string> names;
    for (const Tag& t : tags)
      if (t.id == container) names.insert(Text(Find(t.children, 3)));
    return names;
  }
};

TEST_F(UserMgmtService, ReadListsUsersGroupsAndMembers) {
  Start(kCfg, Users());
  RTS_UI32 s = LoginSession(1, "Owner", "owner pw");
  ASSERT_NE(0u, s);
  std::vector<Tag> tags = Serve(s, 1);
  EXPECT_EQ(0x0FFFFF7Fu, U32(Find(tags, 1)));
  EXPECT_EQ(0x0FFFFF7Fu, U32(Find(tags, 2)));
  EXPECT_EQ((std::set<std::string>{"Owner", "Op", "Everyone"}), Names(tags, 0x81));
  EXPECT_EQ((std::set<std::string>{"Owner", "Operators", "Everyone"}), Names(tags, 0x82));
  for (const Tag& t : tags) {
    if (t.id == 0x81 && Text(Find(t.children, 3)) == "Op") {
      const Tag* digest = Find(t.children, 5);
      ASSERT_NE(nullptr, digest);
      // 32 digest characters and the terminator make 33 bytes, filled up to the next multiple of
      // 4. Text stops at the terminator, so the comparison below does not see the fill.
      EXPECT_EQ(36u, digest->content.size()) << "33 bytes and fill";
      EXPECT_EQ(Digest("op pw"), Text(digest));
    }
    if (t.id == 0x82 && Text(Find(t.children, 3)) == "Operators") {
      EXPECT_EQ(0x8Fu, U32(Find(t.children, 4)));
      EXPECT_EQ("Op", Text(Find(t.children, 7)));
    }
  }
}

TEST_F(UserMgmtService, EachServiceAsksForItsRight) {
  // Everyone may not read user management; Op may read but not write.
  Start(kCfg, Users(),
        std::string(kRightsHead) +
            "<object name=\"Device.UserManagement\"/>,<group name=\"Everyone\" rights=0x00000000 "
            "deniedrights=0x00000003/>,<group name=\"Operators\" rights=0x00000001 deniedrights=0x00000002/>\r\n");
  // Both logins go over channel 1. The requests below select the user by session id, so the two
  // sessions must exist side by side.
  RTS_UI32 everyone = LoginSession(1, "Everyone", "");
  RTS_UI32 op = LoginSession(1, "Op", "op pw");
  ASSERT_NE(0u, everyone);
  ASSERT_NE(0u, op);
  struct Case {
    RTS_UI32 session;
    RTS_UI16 service;
    RTS_UI16 result;
    RTS_UI32 right;
  };
  // Columns are session, service, expected result and the right named in the reply. Services 1 and
  // 3 read and ask for right 1, services 2 and 4 write and ask for right 2. A bound user without
  // the right gets 25, while session 0 or one that was never bound gets 2.
  const Case cases[] = {
      {everyone, 1, 25, 1}, {everyone, 3, 25, 1}, {op, 2, 25, 2}, {op, 4, 25, 2},
      {0, 1, 2, 1},         {0, 4, 2, 2},         {4321, 3, 2, 1},  // never bound
  };
  for (const Case& c : cases) {
    std::vector<Tag> tags = Serve(c.session, c.service);
    // Has to be an ASSERT, because the children of this tag are dereferenced below.
    ASSERT_NE(nullptr, Find(tags, 0x82)) << c.session << "/" << c.service;
    EXPECT_EQ(1u, U32(Find(tags, 0x22)));
    EXPECT_NE(nullptr, Find(tags, 0x23));
    EXPECT_EQ(c.result, U16(Find(Find(tags, 0x82)->children, 0x20))) << c.service;
    ASSERT_NE(nullptr, Find(tags, 0x83));
    EXPECT_EQ("Device.UserManagement", Text(Find(Find(tags, 0x83)->children, 3)));
    EXPECT_EQ(c.right, U32(Find(Find(tags, 0x83)->children, 8))) << c.service;
  }
  // Op's read is granted.
  EXPECT_NE(nullptr, Find(Serve(op, 1), 0x81));
}

TEST_F(UserMgmtService, UnknownServiceAndShortRequest) {
  Start(kCfg, Users());
  // No session is given, yet the answer is 770 in a top-level error tag and not an access error:
  // an unknown service is reported as such even without a login.
  Reply r = Call(1, 12, 5, 0, {});
  ASSERT_TRUE(r.sent);
  EXPECT_EQ(770, U16(Find(ParseReply(r.content), 0xFF7F)));
  HEADER_TAG h{};
  h.usServiceId = 1;
  // The header announces 40 content bytes but the request is only 16 bytes long. The handler is
  // called directly because Call sets the content size from the real content and cannot produce
  // this mismatch.
  h.ulContentSize = 40;
  RTS_UI32 data[4] = {0};
  RTS_UI32 reply[16] = {0};
  InTask([&] {
    EXPECT_EQ(ERR_PARAMETER, UserMgrServiceHandler(1, &h, PROTOCOL_DATA_UNIT{reinterpret_cast<RTS_UI8*>(data), 16},
                                                   PROTOCOL_DATA_UNIT{reinterpret_cast<RTS_UI8*>(reply), 64}));
  });
}

TEST_F(UserMgmtService, ReadThatDoesNotFitSaysSo) {
  Start(kCfg, Users());
  RTS_UI32 s = LoginSession(1, "Owner", "owner pw");
  // An empty reply would read as an empty database.
  std::vector<Tag> tags = Serve(s, 1, {}, 96);
  // Exactly one tag: entries that would still have fitted into the 96 bytes must not be sent along
  // with the error.
  ASSERT_EQ(1u, tags.size());
  EXPECT_EQ(0xFF7Fu, tags[0].id);
  EXPECT_EQ(ERR_BUFFERSIZE, U16(&tags[0]));
}

TEST_F(UserMgmtService, DownloadNamingAProtectedUserChangesNothing) {
  Start(kCfg, Users(0x0FFFFF77));  // Op lacks 0x8
  RTS_UI32 s = LoginSession(1, "Owner", "owner pw");
  // Taken after the login, so that only the download can make the file differ later.
  std::string before = CardFile("UserMgmtDB.csv");
  Request q;
  // Asks for property 1 on Op. The reply must name the property Op has in the database,
  // 0x0FFFFF77, and not the requested one.
  q.Open(0x81).Text(3, "Op").U32(4, 1).Close(0x81);
  // New conflicts with nothing and would be accepted alone. It is here to show that one conflict
  // rejects the whole download, in the file as well as in memory.
  q.Open(0x81).Text(3, "New").U32(4, 0x0FFFFF7F).Close(0x81);
  std::vector<Tag> tags = Serve(s, 2, q.Done());
  ASSERT_EQ(1u, tags.size());
  EXPECT_EQ(0x81u, tags[0].id);
  EXPECT_EQ("Op", Text(Find(tags[0].children, 3)));
  EXPECT_EQ(0x0FFFFF77u, U32(Find(tags[0].children, 4)));
  EXPECT_EQ(before, CardFile("UserMgmtDB.csv"));
  EXPECT_EQ(0u, LoginSession(1, "New", "")) << "the download did not happen";
}

// Covers the full effect of an accepted download: users and groups are replaced, the owner is put
// back, sessions are bound again or ended, and the rights tree loses only the groups that are
// gone.
TEST_F(UserMgmtService, DownloadReplacesUsersKeepsOwnerAndEndsSessionsOfRemovedUsers) {
  Start(kCfg, Users(),
        std::string(kRightsHead) + "<object name=\"Device.Logger\"/>,<group name=\"Operators\" rights=0x00000001 "
                                   "deniedrights=0x00000000/>,<group name=\"Owner\" rights=0x00000003 "
                                   "deniedrights=0x00000000/>\r\n");
  RTS_UI32 owner = LoginSession(1, "Owner", "owner pw");
  RTS_UI32 op = LoginSession(2, "Op", "op pw");
  RTS_UI32 everyone = LoginSession(3, "Everyone", "");
  ASSERT_NE(0u, owner);
  ASSERT_NE(0u, op);

  // New users without "Owner", without Op and without group Operators.
  std::string digest = Digest("ann pw");
  std::vector<RTS_UI8> d(digest.begin(), digest.end());
  // The digest is sent with its terminator, 33 bytes in all.
  d.push_back(0);
  Request q;
  q.Open(0x81).Text(3, "Ann").Bytes(5, d).U32(4, 0x0FFFFF7F).Close(0x81);
  // Everyone is listed again so that its session has a user to be bound to. Owner is left out on
  // purpose, as it must come back by itself.
  q.Open(0x81).Text(3, "Everyone").U32(4, 0x0FFFFF7F).Close(0x81);
  q.Open(0x82).Text(3, "Staff").U32(4, 0x8F).Text(7, "Ann").Close(0x82);
  std::vector<Tag> tags = Serve(owner, 2, q.Done());
  EXPECT_TRUE(tags.empty()) << "no error tags";

  // Sessions of users that are gone end; the others stay bound.
  InTask([&] {
    RTS_RESULT r = ERR_OK;
    // Op is not in the new list, so its session id must no longer lead to a user.
    EXPECT_EQ(RTS_INVALID_HANDLE, UserMgrFindUserBySessionId(op, &r));
    RTS_HANDLE h = UserMgrFindUserBySessionId(owner, &r);
    // Compared with a handle opened now, after the rebuild, because one kept from before the
    // download need not be valid any more.
    EXPECT_EQ(UserDBOpen("Owner", &r), h) << "bound again to the rebuilt owner";
    EXPECT_EQ(UserDBOpen("Everyone", &r), UserMgrFindUserBySessionId(everyone, &r));
    // Right 3 comes from the group Owner entry on Device.Logger, so this passes only if the
    // owner's group membership and the old rights entry both survived.
    EXPECT_EQ(ERR_OK, UserMgrHasAccessRights("Device.Logger", owner, 3));
  });
  EXPECT_NE(nullptr, Find(Serve(owner, 1, {}, 8192, 1), 0x81)) << "the owner's session still works";

  // The owner is there with the initial password and in group Owner.
  EXPECT_NE(0u, LoginSession(4, "Owner", "owner pw"));
  // Only Ann's digest was sent, yet the plain password must log in.
  EXPECT_NE(0u, LoginSession(4, "Ann", "ann pw"));
  std::string file = CardFile("UserMgmtDB.csv");
  EXPECT_NE(std::string::npos, file.find("<group name=\"Owner\" property=0x0000008f/>,<user name=\"Owner\"/>"));
  // The quotes belong to the search text: without them Op would also match inside Operators.
  EXPECT_EQ(std::string::npos, file.find("\"Op\""));
  // The tree is the old one without the entries of the removed group.
  InTask([] {
    RTS_RESULT r = ERR_OK;
    RTS_HANDLE hLogger = UserDBObjectOpen("Device.Logger", &r);
    ASSERT_NE(RTS_INVALID_HANDLE, hLogger);
    std::set<std::string> groups;
    // The walk needs the object as well as the previous group to find the next one, and ends at
    // the invalid handle.
    for (RTS_HANDLE g = UserDBObjectGetFirstGroup(hLogger, &r); g != RTS_INVALID_HANDLE;
         g = UserDBObjectGetNextGroup(hLogger, g, &r)) {
      char name[64];
      RTS_I32 len = sizeof(name);
      UserDBGroupGetName(g, name, &len);
      groups.insert(name);
    }
    EXPECT_EQ(1u, groups.count("Owner"));
    EXPECT_EQ(0u, groups.count("Operators"));
  });
  bool bLogged = false;
  for (const LogLine& l : LogLines()) bLogged = bLogged || l.text == "User database stored successfully";
  EXPECT_TRUE(bLogged);
}

TEST_F(UserMgmtService, ConflictOfAnyEntryMarkedNotToBeReplaced) {
  // Op carries 0x08000000 without 0x10.
  Start(kCfg, Users(0x0800000F));
  RTS_UI32 s = LoginSession(1, "Owner", "owner pw");
  Request q;
  // The request does not mention Op at all, unlike the test with the protected user. Op's property
  // 0x0800000F has 0x8 set, so that other rule cannot be the cause of the refusal here.
  q.Open(0x81).Text(3, "Ann").Close(0x81);
  std::vector<Tag> tags = Serve(s, 2, q.Done());
  ASSERT_EQ(1u, tags.size());
  EXPECT_EQ("Op", Text(Find(tags[0].children, 3)));
  EXPECT_EQ(0u, LoginSession(1, "Ann", ""));
}

// Reads 40 extra objects through replies of 600 bytes, passing the token of each cut reply into
// the next request, and checks that nothing is lost or delivered twice.
TEST_F(UserMgmtService, LongRightsReplyContinuesWithItsToken) {
  std::string rights = kRightsHead;
  for (int i = 0; i < 40; i++) {
    char line[160];
    snprintf(line, sizeof(line),
             "<object name=\"Device.Obj%02d\"/>,<group name=\"Owner\" rights=0x00000003 deniedrights=0x00000000/>\r\n",
             i);
    rights += line;
  }
  Start(kCfg, Users(), rights);
  RTS_UI32 s = LoginSession(1, "Owner", "owner pw");

  std::vector<std::string> all;
  RTS_UI32 token = 0;
  bool bFirst = true;
  int rounds = 0;
  for (;;) {
    // A token that does not advance would repeat the same reply forever; the limit turns that into
    // a failure.
    ASSERT_LT(++rounds, 50) << "the walk must make progress";
    Request q;
    // The first request carries no token, which starts the walk at the beginning.
    if (!bFirst) q.U32(12, token);
    std::vector<Tag> tags = Serve(s, 3, q.Done(), 600);
    bFirst = false;
    bool bMore = false;
    for (const Tag& t : tags) {
      ASSERT_EQ(0x83u, t.id);
      // The continuation sits in the innermost container that was open.
      const Tag* cut = Find(t.children, 0xFF7F) != nullptr ? &t : nullptr;
      // A cut inside a group leaves the error and the token in the group's tag, one level below
      // the object, so both levels are searched.
      for (const Tag& g : t.children)
        if (g.id == 0x82 && Find(g.children, 0xFF7F) != nullptr) cut = &g;
      if (cut == nullptr) {
        // Only complete objects are collected. A cut one is expected again in a later reply,
        // otherwise the total below would fall short.
        all.push_back(Text(Find(t.children, 3)) + "/" + std::to_string(U32(Find(t.children, 11))));
        continue;
      }
      EXPECT_EQ(27, U16(Find(cut->children, 0xFF7F)));
      token = U32(Find(cut->children, 12));
      bMore = true;
    }
    if (!bMore) break;
  }
  EXPECT_GT(rounds, 2);
  // Every object once: the 40, and Device with the children that the
  // components registered (UserManagement, Settings).
  std::set<std::string> unique(all.begin(), all.end());
  EXPECT_EQ(all.size(), unique.size()) << ::testing::PrintToString(all);
  // 40 objects from the file plus Device, UserManagement and Settings.
  EXPECT_EQ(43u, all.size()) << ::testing::PrintToString(all);
  for (int i = 0; i < 40; i++) {
    char name[16];
    // The reply names an object by the last part of its path and gives its father by id, so
    // Device.Obj07 was collected as Obj07/0.
    snprintf(name, sizeof(name), "Obj%02d/0", i);
    EXPECT_EQ(1u, unique.count(name)) << name;
  }
}

TEST_F(UserMgmtService, RightsDownloadRebuildsTheTreeById) {
  Start(kCfg, Users());
  RTS_UI32 s = LoginSession(1, "Owner", "owner pw");
  Request q;
  // A father id of 0xFFFFFFFF marks a root. The ids 7 to 10 are free choices of the request and
  // link its objects: UserManagement names father 7 and so becomes Device.UserManagement.
  q.Open(0x83).U32(10, 7).Text(3, "Device").U32(11, 0xFFFFFFFF).Close(0x83);
  q.Open(0x83).U32(10, 8).Text(3, "UserManagement").U32(11, 7);
  q.Open(0x82).U32(8, 1).U32(9, 2).Text(3, "Operators").Close(0x82).Close(0x83);
  // No object in the request has the id 1234.
  q.Open(0x83).U32(10, 9).Text(3, "Orphan").U32(11, 1234).Close(0x83);
  q.Open(0x83).U32(10, 10).Text(3, "Extra").U32(11, 7);
  // The group does not exist in the users file and comes without a tag 9 for denied rights.
  q.Open(0x82).U32(8, 5).Text(3, "NewGroup").Close(0x82).Close(0x83);
  std::vector<Tag> tags = Serve(s, 4, q.Done());
  EXPECT_TRUE(tags.empty());

  InTask([] {
    RTS_RESULT r = ERR_OK;
    RTS_HANDLE hOrphan = UserDBObjectOpen("Orphan", &r);
    ASSERT_NE(RTS_INVALID_HANDLE, hOrphan) << "an unknown father makes a root";
    EXPECT_EQ(RTS_INVALID_HANDLE, UserDBObjectGetFather(hOrphan, &r));
    // Opening by the full path succeeds only if the father link was rebuilt from the ids.
    RTS_HANDLE hUm = UserDBObjectOpen("Device.UserManagement", &r);
    ASSERT_NE(RTS_INVALID_HANDLE, hUm);
    RTS_UI32 id = 0;
    UserDBObjectGetID(hUm, &id);
    EXPECT_EQ(8u, id);
    RTS_UI32 rights = 0, denied = 0;
    EXPECT_EQ(ERR_OK, UserDBObjectGetGroupRights(hUm, UserDBGroupOpen("Operators", &r), &rights, &denied));
    EXPECT_EQ(1u, rights);
    EXPECT_EQ(2u, denied);
    EXPECT_NE(RTS_INVALID_HANDLE, UserDBGroupOpen("NewGroup", &r)) << "a group named by rights is added";
  });
  // The rebuilt rights now apply to the service itself.
  RTS_UI32 op = LoginSession(2, "Op", "op pw");
  // Operators were given right 1 and denied right 2 by the download, so Op's write must now fail
  // with 25 although the card had no rights file at the start.
  std::vector<Tag> refused = Serve(op, 2, {}, 8192, 2);
  ASSERT_NE(nullptr, Find(refused, 0x82));
  EXPECT_EQ(25, U16(Find(Find(refused, 0x82)->children, 0x20)));
  EXPECT_NE(std::string::npos, CardFile("UserMgmtRightsDB.csv").find("Device.UserManagement"));
  bool bLogged = false;
  for (const LogLine& l : LogLines()) bLogged = bLogged || l.text == "User rights database stored successfully";
  EXPECT_TRUE(bLogged);
}

}  // namespace
