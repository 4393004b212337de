/*
 * Drives the user database through its public functions and checks result codes, output values and
 * list order. Tests usually call StartEmpty first, build users, groups and objects with the
 * helpers of the fixture, and read the outcome back as lists of names or paths. The rights tests
 * go through SetUpDb, which lays out one user, one group and a two-level object tree whose
 * "Everyone" masks are cleared. Calls are linked by handles, and a handle is good only until its
 * record is removed or released.
 */
#include "CmpUserDB.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "UserDBFixture.h"

using namespace userdbtest;

namespace {

// Not always a sign of failure: the father of a root object is this value with ERR_OK, so tests
// look at the result code as well.
const RTS_HANDLE kInvalid = RTS_INVALID_HANDLE;

// The add helpers only record a failed expectation and still return the handle, so a test runs on
// after a bad add and the message names the record.
class UserDB : public UserDBBench {
 protected:
  // An empty database with its pools: no users file would give the
  // default database, so start and then release everything.
  void StartEmpty() {
    Start();
    // Users and groups go with the first release, objects, rights and the ID counter with the
    // second; both are needed for an empty start.
    UserDBRelease();
    UserDBRightsRelease();
    // Also drops anything the start may have put into the in-memory files, so no stored copy of
    // the default database is left.
    g_files.clear();
  }

  RTS_HANDLE User(const char* name) {
    // Starts as a failure so that an add which never writes its result is noticed. A duplicate is
    // accepted, which lets a test call this for a name that exists.
    RTS_RESULT r = ERR_FAILED;
    RTS_HANDLE h = UserDBAdd(name, &r);
    EXPECT_TRUE(r == ERR_OK || r == ERR_DUPLICATE) << name;
    return h;
  }
  RTS_HANDLE Group(const char* name) {
    RTS_RESULT r = ERR_FAILED;
    RTS_HANDLE h = UserDBGroupAdd(name, &r);
    EXPECT_TRUE(r == ERR_OK || r == ERR_DUPLICATE) << name;
    return h;
  }
  RTS_HANDLE Object(const char* path) {
    RTS_RESULT r = ERR_FAILED;
    // Unlike users and groups, an object that already exists comes back with ERR_OK, so a
    // duplicate needs no separate allowance here.
    RTS_HANDLE h = UserDBObjectAdd(path, &r);
    EXPECT_EQ(ERR_OK, r) << path;
    return h;
  }
};

// ---------------------------------------------------------------------
// Users

TEST_F(UserDB, AddUserJoinsEveryoneAndDuplicateReturnsExisting) {
  StartEmpty();
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE a = UserDBAdd("A", &r);
  ASSERT_EQ(ERR_OK, r);
  ASSERT_NE(kInvalid, a);
  // The test never adds this group: adding the first user has created it and put the user in.
  RTS_HANDLE everyone = UserDBGroupOpen("Everyone", &r);
  ASSERT_EQ(ERR_OK, r);
  EXPECT_EQ(ERR_OK, UserDBGroupHasUser(everyone, a));
  RTS_UI32 prop = 0;
  EXPECT_EQ(ERR_OK, UserDBGroupGetProperty(everyone, &prop));
  EXPECT_EQ(0x4Eu, prop);
  EXPECT_EQ(ERR_OK, UserDBGetProperty(a, &prop));
  EXPECT_EQ(0x0FFFFF7Fu, prop);

  // Both values are changed before the second add. Had that add built a fresh record, the property
  // would be back at 0x0FFFFF7F instead of 5 and the password would be gone.
  UserDBSetProperty(a, 5);
  UserDBSetPassword(a, "pw");
  EXPECT_EQ(a, UserDBAdd("A", &r));
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_DUPLICATE), r);
  EXPECT_EQ(ERR_OK, UserDBGetProperty(a, &prop));
  EXPECT_EQ(5u, prop);
  EXPECT_EQ(ERR_OK, UserDBCheckPassword(a, "pw"));

  EXPECT_EQ(kInvalid, UserDBAdd(nullptr, &r));
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), r);
}

TEST_F(UserDB, IterationYieldsNewestFirst) {
  StartEmpty();
  RTS_RESULT r = ERR_OK;
  EXPECT_EQ(kInvalid, UserDBGetFirst(&r));
  // An empty list is reported as ERR_PARAMETER, whereas running off the end of a filled one gives
  // ERR_NO_OBJECT.
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), r);
  RTS_HANDLE a = User("A");
  User("B");
  EXPECT_EQ((Names{"B", "A"}), Users());
  // New users go to the head of the list, so A, added first, is the last one and has no successor.
  EXPECT_EQ(kInvalid, UserDBGetNext(a, &r));
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_NO_OBJECT), r);
  // This address was never handed out. The database has to look for it among its users and must
  // not read through it, which would crash the test.
  EXPECT_EQ(kInvalid, UserDBGetNext(reinterpret_cast<RTS_HANDLE>(0x1234), &r));
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_NO_OBJECT), r);
}

TEST_F(UserDB, OpenAndClose) {
  RTS_RESULT r = ERR_OK;
  // Before the component is set up, and with no users at all: user
  // management is not in use.
  EXPECT_EQ(kInvalid, UserDBOpen("A", &r));
  StartEmpty();
  // With no user in the list even a lookup by name says ERR_NOTIMPLEMENTED; once one user exists,
  // an unknown name gives ERR_PARAMETER instead.
  EXPECT_EQ(kInvalid, UserDBOpen("A", &r));
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_NOTIMPLEMENTED), r);
  RTS_HANDLE a = User("A");
  EXPECT_EQ(a, UserDBOpen("A", &r));
  EXPECT_EQ(ERR_OK, r);
  EXPECT_EQ(kInvalid, UserDBOpen("a", &r)) << "names compare exactly";
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), r);
  EXPECT_EQ(kInvalid, UserDBOpen(nullptr, &r));
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), r);
  EXPECT_EQ(ERR_OK, UserDBClose(a));
  EXPECT_EQ(ERR_PARAMETER, UserDBClose(kInvalid));
  EXPECT_EQ(ERR_PARAMETER, UserDBClose(reinterpret_cast<RTS_HANDLE>(0x1234)));
}

TEST_F(UserDB, RemovedUserLeavesEveryGroup) {
  StartEmpty();
  RTS_HANDLE a = User("A");
  RTS_HANDLE b = User("B");
  RTS_HANDLE g = Group("G");
  // A is now in two groups, G and "Everyone", and both have to lose the entry, or they would keep
  // a pointer to a released record.
  UserDBGroupAddUser(g, a);
  UserDBGroupAddUser(g, b);
  EXPECT_EQ(ERR_OK, UserDBRemove(a));
  EXPECT_EQ((Names{"B"}), GroupUsers(g));
  EXPECT_EQ((Names{"B"}), GroupUsers(UserDBGroupOpen("Everyone", nullptr)));
  // The handle is stale by now and its block has been overwritten, so the refusal has to come from
  // searching the list.
  EXPECT_EQ(ERR_PARAMETER, UserDBRemove(a));
  EXPECT_EQ(ERR_PARAMETER, UserDBRemove(kInvalid));
}

TEST_F(UserDB, GetNameCopiesCutsAndReportsLength) {
  StartEmpty();
  RTS_HANDLE h = User("Operator");  // 8 characters, 9 bytes
  // One call of the getter: the buffer size passed in, whether the buffer is null, and what is
  // expected. A null text means there is no buffer content to compare.
  struct Case {
    RTS_I32 size;
    bool nullBuffer;
    RTS_RESULT result;
    const char* text;
  };
  // Size 9 holds the name exactly. Size 8 leaves room for 7 characters and the terminator, hence
  // "Operato", and size 1 for the terminator alone. A null buffer only asks for the length and
  // succeeds.
  const Case cases[] = {
      {20, false, ERR_OK, "Operator"},
      {9, false, ERR_OK, "Operator"},
      {8, false, ERR_BUFFERSIZE, "Operato"},
      {1, false, ERR_BUFFERSIZE, ""},
      {0, true, ERR_OK, nullptr},
  };
  for (const Case& c : cases) {
    char buf[32];
    // The filling makes a missing terminator visible: the comparison would run on into the x
    // characters.
    memset(buf, 'x', sizeof buf);
    RTS_I32 len = c.size;
    EXPECT_EQ(c.result, UserDBGetName(h, c.nullBuffer ? nullptr : buf, &len)) << c.size;
    // The length comes back as the full need, 8 + 1, even when the name was cut, so a caller can
    // retry with a buffer that fits.
    EXPECT_EQ(9, len) << c.size;
    if (c.text != nullptr) {
      EXPECT_STREQ(c.text, buf) << c.size;
    }
  }
  char buf[8] = "xxxxxxx";
  RTS_I32 len = sizeof buf;
  EXPECT_EQ(ERR_PARAMETER, UserDBGetName(reinterpret_cast<RTS_HANDLE>(0x1234), buf, &len));
  // Built with an explicit length, so all 8 bytes are compared and not just the first one up to a
  // terminator.
  EXPECT_EQ(std::string(8, '\0'), std::string(buf, 8)) << "an invalid handle clears the buffer";
  EXPECT_EQ(ERR_PARAMETER, UserDBGetName(h, buf, nullptr));
}

// ---------------------------------------------------------------------
// Passwords

TEST_F(UserDB, PasswordIsStoredAsUpperCaseDigest) {
  StartEmpty();
  RTS_HANDLE a = User("A");
  EXPECT_EQ(ERR_OK, UserDBSetPassword(a, "secret"));
  char buf[40];
  RTS_I32 len = sizeof buf;
  ASSERT_EQ(ERR_OK, UserDBGetPasswordMD5(a, buf, &len));
  // 32 hexadecimal digits and the terminator.
  EXPECT_EQ(33, len);
  EXPECT_EQ(UpperMd5("secret"), buf);
  EXPECT_EQ(ERR_OK, UserDBCheckPassword(a, "secret"));
  EXPECT_EQ(ERR_FAILED, UserDBCheckPassword(a, "Secret"));
  // An empty password is compared like any other and fails; only a null pointer or a bad handle
  // counts as a wrong argument.
  EXPECT_EQ(ERR_FAILED, UserDBCheckPassword(a, ""));
  EXPECT_EQ(ERR_PARAMETER, UserDBCheckPassword(a, nullptr));
  EXPECT_EQ(ERR_PARAMETER, UserDBCheckPassword(kInvalid, "secret"));
  EXPECT_EQ(ERR_PARAMETER, UserDBSetPassword(kInvalid, "x"));
}

TEST_F(UserDB, UserWithoutPasswordMatchesNothing) {
  StartEmpty();
  RTS_HANDLE a = User("A");
  // Without a stored digest there is nothing to match, so even the empty password is refused until
  // one has been set.
  for (const char* pw : {"", "x", "A"}) EXPECT_EQ(ERR_FAILED, UserDBCheckPassword(a, pw)) << pw;
}

TEST_F(UserDB, SetPasswordMD5NeedsRoomForDigestAndTerminator) {
  StartEmpty();
  RTS_HANDLE a = User("A");
  // 32 digits and 4 more characters, 36 in all or 37 bytes with the terminator, to show where the
  // stored part ends.
  const std::string digest = UpperMd5("pw") + "TAIL";
  // One byte short of digest and terminator: the call refuses, stores nothing and writes the
  // needed 33 back into the length.
  RTS_I32 len = 32;
  EXPECT_EQ(ERR_BUFFERSIZE, UserDBSetPasswordMD5(a, digest.c_str(), &len));
  EXPECT_EQ(33, len);
  EXPECT_EQ(ERR_FAILED, UserDBCheckPassword(a, "pw")) << "nothing stored";

  len = 37;
  EXPECT_EQ(ERR_OK, UserDBSetPasswordMD5(a, digest.c_str(), &len));
  EXPECT_EQ(33, len);
  EXPECT_EQ(ERR_OK, UserDBCheckPassword(a, "pw")) << "first 32 characters stored";

  char buf[33];
  // The getter keeps the same limit: it refuses 32 bytes and reports 33, although the 32 digits
  // alone would fit.
  len = 32;
  EXPECT_EQ(ERR_BUFFERSIZE, UserDBGetPasswordMD5(a, buf, &len));
  EXPECT_EQ(33, len);

  // Stored unchanged: a lower-case digest never matches.
  char lower[CRYPTMD5_TEXT_SIZE];
  // The digest is right but in lower case. The check compares it as text with an upper-case
  // digest, so the correct password fails.
  CryptMD5Calculate(reinterpret_cast<const RTS_UI8*>("pw"), 2, lower, sizeof lower);
  len = 33;
  EXPECT_EQ(ERR_OK, UserDBSetPasswordMD5(a, lower, &len));
  EXPECT_EQ(ERR_FAILED, UserDBCheckPassword(a, "pw"));
}

TEST_F(UserDB, DigestThatWouldBreakTheUsersFileIsRefused) {
  StartEmpty();
  RTS_HANDLE a = User("A");
  UserDBSetPassword(a, "pw");
  // Each string is exactly 32 characters long, so it passes the length check and is refused for
  // its content: a quote, a comma, a # or a line break.
  for (const char* bad : {"0123456789ABCDEF0123456789ABCDE\"", "0123456789,BCDEF0123456789ABCDEF",
                          "0123456789ABCDEF#123456789ABCDEF", "01234567\r\nABCDEF0123456789ABCDEF"}) {
    RTS_I32 len = 33;
    EXPECT_EQ(ERR_PARAMETER, UserDBSetPasswordMD5(a, bad, &len)) << bad;
  }
  EXPECT_EQ(ERR_OK, UserDBCheckPassword(a, "pw")) << "the old digest stays";
}

// ---------------------------------------------------------------------
// Groups

TEST_F(UserDB, GroupUsersAreKeptOnceMembersAsOftenAsAdded) {
  StartEmpty();
  RTS_HANDLE a = User("A");
  RTS_HANDLE g = Group("G");
  RTS_HANDLE m = Group("M");
  RTS_RESULT r = ERR_OK;
  // As with users, adding a known name returns the existing handle together with ERR_DUPLICATE, so
  // the caller can tell the two cases apart.
  EXPECT_EQ(g, UserDBGroupAdd("G", &r));
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_DUPLICATE), r);
  RTS_UI32 prop = 0;
  UserDBGroupGetProperty(g, &prop);
  EXPECT_EQ(0x0FFFFF7Fu, prop);

  // A second add of the same user succeeds but makes no second entry, so one removal is enough to
  // take the user out.
  EXPECT_EQ(ERR_OK, UserDBGroupAddUser(g, a));
  EXPECT_EQ(ERR_OK, UserDBGroupAddUser(g, a));
  EXPECT_EQ((Names{"A"}), GroupUsers(g));

  // Members are counted differently: two adds make two entries, the first removal leaves one and M
  // is still a member, the second takes it out, and a third finds nothing.
  EXPECT_EQ(ERR_OK, UserDBGroupAddMember(g, m));
  EXPECT_EQ(ERR_OK, UserDBGroupAddMember(g, m));
  EXPECT_EQ(ERR_OK, UserDBGroupRemoveMember(g, m));
  EXPECT_EQ(ERR_OK, UserDBGroupHasMember(g, m));
  EXPECT_EQ(ERR_OK, UserDBGroupRemoveMember(g, m));
  EXPECT_EQ(ERR_PARAMETER, UserDBGroupHasMember(g, m));
  EXPECT_EQ(ERR_PARAMETER, UserDBGroupRemoveMember(g, m));

  EXPECT_EQ(ERR_OK, UserDBGroupRemoveUser(g, a));
  EXPECT_EQ(ERR_PARAMETER, UserDBGroupRemoveUser(g, a));
  EXPECT_EQ(ERR_PARAMETER, UserDBGroupHasUser(g, a));
}

// A member listed twice must not trap a walk over the members.
TEST_F(UserDB, MemberWalkEndsWhenAMemberIsListedTwice) {
  StartEmpty();
  RTS_HANDLE g = Group("G");
  RTS_HANDLE m = Group("M");
  RTS_HANDLE n = Group("N");
  UserDBGroupAddMember(g, m);
  UserDBGroupAddMember(g, n);
  UserDBGroupAddMember(g, m);  // list: M, N, M
  std::vector<std::string> seen;
  RTS_RESULT r;
  // The walk passes the current handle as its position, and a search for M always finds the first
  // M. Without special care the list M, N, M would give M, N, M, N and so on. The limit of 10
  // turns such a loop into a failed comparison instead of a hang.
  for (RTS_HANDLE h = UserDBGroupGetFirstMember(g, &r); h != kInvalid && seen.size() < 10;
       h = UserDBGroupGetNextMember(g, h, &r))
    seen.push_back(GroupName(h));
  EXPECT_EQ((Names{"M", "N"}), seen);
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_NO_OBJECT), r);
}

TEST_F(UserDB, GroupsOfAUserInGroupListOrder) {
  StartEmpty();
  RTS_HANDLE a = User("A");  // also creates Everyone
  RTS_HANDLE g1 = Group("G1");
  Group("G2");
  RTS_HANDLE g3 = Group("G3");
  UserDBGroupAddUser(g1, a);
  UserDBGroupAddUser(g3, a);
  std::vector<std::string> v;
  RTS_RESULT r;
  // The walk goes through the group list, newest first, and passes over G2, which does not contain
  // the user. "Everyone" comes last because adding the user created it before the other groups.
  for (RTS_HANDLE h = UserDBGetFirstGroup(a, &r); h != kInvalid; h = UserDBGetNextGroup(a, h, &r))
    v.push_back(GroupName(h));
  EXPECT_EQ((Names{"G3", "G1", "Everyone"}), v);
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_NO_OBJECT), r);
}

TEST_F(UserDB, RemovedGroupLeavesMemberListsAndRights) {
  StartEmpty();
  RTS_HANDLE g = Group("G");
  RTS_HANDLE m = Group("M");
  UserDBGroupAddMember(g, m);
  // Listed twice on purpose: removing M has to clear both entries, not only the first one found.
  UserDBGroupAddMember(g, m);
  RTS_HANDLE dev = Object("Device");
  UserDBObjectAddGroup(dev, m);
  EXPECT_EQ(ERR_OK, UserDBGroupRemove(m));
  RTS_RESULT r = ERR_OK;
  EXPECT_EQ(kInvalid, UserDBGroupGetFirstMember(g, &r));
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_NO_OBJECT), r);
  EXPECT_EQ(ERR_PARAMETER, UserDBObjectGetGroupRights(dev, m, nullptr, nullptr));
  // "Everyone" stands before G because it did not exist when G was added; creating the object
  // brought it in.
  EXPECT_EQ((Names{"Everyone", "G"}), Groups());
}

// Names the files cannot carry would corrupt them for everything behind.
TEST_F(UserDB, NamesTheFilesCannotCarryAreRefused) {
  StartEmpty();
  // The limits lie at 175 characters for a user, which is still accepted, and below 197 for a
  // group.
  const std::string tooLongUser(176, 'u');
  const std::string longestUser(175, 'u');
  const std::string tooLongGroup(197, 'g');
  // Besides the empty and the overlong name these carry one forbidden character each: a quote,
  // comma, #, semicolon, line break or a byte outside ASCII.
  for (const std::string& bad : {std::string(""), std::string("a\"b"), std::string("a,b"), std::string("a#b"),
                                 std::string("a;b"), std::string("a\nb"), std::string("a\xff"), tooLongUser}) {
    RTS_RESULT r = ERR_OK;
    EXPECT_EQ(kInvalid, UserDBAdd(bad.c_str(), &r)) << bad;
    EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), r) << bad;
  }
  RTS_RESULT r = ERR_FAILED;
  EXPECT_NE(kInvalid, UserDBAdd(longestUser.c_str(), &r));
  EXPECT_EQ(kInvalid, UserDBGroupAdd(tooLongGroup.c_str(), &r));
  EXPECT_EQ(kInvalid, UserDBGroupAdd("x,y", &r));
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), r);
}

TEST_F(UserDB, OutOfMemoryLeavesTheDatabaseAsItWas) {
  StartEmpty();
  User("A");
  // With a budget of 0 the very next request for a pool block fails, so neither a user nor an
  // object can be created.
  g_blockBudget = 0;
  RTS_RESULT r = ERR_OK;
  EXPECT_EQ(kInvalid, UserDBAdd("B", &r));
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_NOMEMORY), r);
  EXPECT_EQ(kInvalid, UserDBObjectAdd("Device", &r));
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_NOMEMORY), r);
  // The user record fits, its entry in "Everyone" does not.
  g_blockBudget = 1;
  // "Everyone" exists already, so this add needs two blocks. The first request uses up the budget
  // and the second fails; the user record must then be given back, or C would show up in the list
  // below.
  EXPECT_EQ(kInvalid, UserDBAdd("C", &r));
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_NOMEMORY), r);
  // A negative budget lifts the limit again.
  g_blockBudget = -1;
  EXPECT_EQ((Names{"A"}), Users());
  EXPECT_EQ((Names{}), Objects());
}

// ---------------------------------------------------------------------
// Objects

TEST_F(UserDB, ObjectAddCreatesThePathWithEveryoneGrantingAll) {
  StartEmpty();
  RTS_RESULT r = ERR_FAILED;
  // One call creates both levels, father first, which is why Device gets ID 0 and PlcLogic ID 1.
  RTS_HANDLE plc = UserDBObjectAdd("Device.PlcLogic", &r);
  ASSERT_EQ(ERR_OK, r);
  RTS_HANDLE dev = UserDBObjectOpen("Device", &r);
  ASSERT_EQ(ERR_OK, r);
  // A root has no father, and that is a valid answer: the handle is invalid but the result is
  // ERR_OK.
  EXPECT_EQ(kInvalid, UserDBObjectGetFather(dev, &r));
  EXPECT_EQ(ERR_OK, r);
  EXPECT_EQ(dev, UserDBObjectGetFather(plc, &r));
  RTS_UI32 id = 99;
  UserDBObjectGetID(dev, &id);
  EXPECT_EQ(0u, id);
  UserDBObjectGetID(plc, &id);
  EXPECT_EQ(1u, id);
  RTS_HANDLE everyone = UserDBGroupOpen("Everyone", &r);
  for (RTS_HANDLE o : {dev, plc}) {
    EXPECT_EQ(everyone, UserDBObjectGetFirstGroup(o, &r));
    EXPECT_EQ(kInvalid, UserDBObjectGetNextGroup(o, everyone, &r)) << "one entry only";
    // The starting values are the opposite of what is expected, so a call that leaves them
    // untouched is caught.
    RTS_UI32 rights = 0, denied = 1;
    EXPECT_EQ(ERR_OK, UserDBObjectGetGroupRights(o, everyone, &rights, &denied));
    EXPECT_EQ(0xFFFFFFFFu, rights);
    EXPECT_EQ(0u, denied);
  }
  EXPECT_EQ(plc, UserDBObjectAdd("Device.PlcLogic", &r)) << "an existing object is returned";
  EXPECT_EQ(ERR_OK, r);
  EXPECT_EQ((Names{"Device.PlcLogic", "Device"}), Objects());
}

TEST_F(UserDB, FileObjectsFormTheSlashTree) {
  StartEmpty();
  // Three objects come into being: the root "/", "dir" below it and "sub" below that.
  RTS_HANDLE sub = Object("/dir/sub");
  RTS_RESULT r;
  RTS_HANDLE dir = UserDBObjectGetFather(sub, &r);
  RTS_HANDLE root = UserDBObjectGetFather(dir, &r);
  EXPECT_EQ(kInvalid, UserDBObjectGetFather(root, &r));
  EXPECT_EQ("/dir/sub", Path(sub));
  EXPECT_EQ("/dir", Path(dir));
  EXPECT_EQ("/", Path(root));
  // The path read back has to find the same object again, including the lone "/", which is a name
  // and a separator at once.
  EXPECT_EQ(sub, UserDBObjectOpen("/dir/sub", &r));
  EXPECT_EQ(root, UserDBObjectOpen("/", &r));
  // Below a "/" object a name with dots is one segment.
  RTS_HANDLE f = UserDBObjectAddChild(dir, "a.txt", &r);
  EXPECT_EQ(ERR_OK, r);
  EXPECT_EQ("/dir/a.txt", Path(f));
  EXPECT_EQ(f, UserDBObjectOpen("/dir/a.txt", &r));
}

TEST_F(UserDB, GetPathSizesAndCuts) {
  StartEmpty();
  RTS_HANDLE sub = Object("/dir/sub");
  RTS_HANDLE app = Object("Device.PlcLogic.App");
  struct Case {
    RTS_HANDLE h;
    RTS_I32 nullLen;  // names + a separator per name below the root + 1
    const char* path;
  };
  // For a null buffer the separators are simply counted. The root "/" already is one, so
  // "/dir/sub" is given as 10 although 9 bytes hold it. For the dotted path, 6 + 8 + 3 + 2 + 1 =
  // 20 is exact.
  const Case cases[] = {{sub, 1 + 3 + 3 + 2 + 1, "/dir/sub"}, {app, 6 + 8 + 3 + 2 + 1, "Device.PlcLogic.App"}};
  for (const Case& c : cases) {
    RTS_I32 len = 0;
    EXPECT_EQ(ERR_OK, UserDBObjectGetPath(c.h, nullptr, &len));
    EXPECT_EQ(c.nullLen, len) << c.path;
    char buf[64];
    len = static_cast<RTS_I32>(strlen(c.path));  // no room for the terminator
    EXPECT_EQ(ERR_BUFFERSIZE, UserDBObjectGetPath(c.h, buf, &len)) << c.path;
    // The exact size is enough for both paths; the larger figure of the null query is not
    // demanded.
    len = static_cast<RTS_I32>(strlen(c.path)) + 1;
    EXPECT_EQ(ERR_OK, UserDBObjectGetPath(c.h, buf, &len));
    EXPECT_STREQ(c.path, buf);
  }
}

TEST_F(UserDB, ChildInheritsFatherRightsOnlyAtCreation) {
  StartEmpty();
  RTS_HANDLE g = Group("G");
  RTS_HANDLE dev = Object("Device");
  UserDBObjectAddGroup(dev, g);
  UserDBObjectSetGroupRights(dev, g, 0x3);
  UserDBObjectSetGroupDeniedRights(dev, g, 0x4);
  // Created after the masks of G were set on Device, so it starts with a copy of them, 0x3 granted
  // and 0x4 denied.
  RTS_HANDLE plc = Object("Device.PlcLogic");
  RTS_UI32 rights = 0, denied = 0;
  EXPECT_EQ(ERR_OK, UserDBObjectGetGroupRights(plc, g, &rights, &denied));
  EXPECT_EQ(0x3u, rights);
  EXPECT_EQ(0x4u, denied);
  // The copy is not a link: Device now grants 0x1 while PlcLogic keeps 0x3.
  UserDBObjectSetGroupRights(dev, g, 0x1);
  EXPECT_EQ(ERR_OK, UserDBObjectGetGroupRights(plc, g, &rights, &denied));
  EXPECT_EQ(0x3u, rights);
  // An existing entry is left as it is.
  EXPECT_EQ(ERR_OK, UserDBObjectAddGroup(plc, g));
  // Adding the group again must not fetch the father's current 0x1. The denied mask can be left
  // out by passing null.
  EXPECT_EQ(ERR_OK, UserDBObjectGetGroupRights(plc, g, &rights, nullptr));
  EXPECT_EQ(0x3u, rights);
  // Once the entry is gone, removing it again fails, and setting rights fails too instead of
  // creating a new entry.
  EXPECT_EQ(ERR_OK, UserDBObjectRemoveGroup(plc, g));
  EXPECT_EQ(ERR_PARAMETER, UserDBObjectRemoveGroup(plc, g));
  EXPECT_EQ(ERR_PARAMETER, UserDBObjectSetGroupRights(plc, g, 1));
}

TEST_F(UserDB, ObjectAddRefusesWhatCouldNotBeStoredOrRead) {
  RTS_RESULT r = ERR_OK;
  // Called before StartEmpty on purpose: without pools there is nowhere to put an object, and that
  // has its own result code.
  EXPECT_EQ(kInvalid, UserDBObjectAdd("Device", &r));
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_NOTINITIALIZED), r) << "before the pools exist";
  StartEmpty();
  struct Case {
    std::string path;
    RTS_RESULT result;
  };
  // The longest path accepted has 237 characters, as checked further down. "..." consists of
  // separators only and names no object, and the last two carry characters that are refused in
  // names.
  const Case cases[] = {
      {std::string(255, 'a'), ERR_BUFFERSIZE},
      {std::string(238, 'a'), ERR_BUFFERSIZE},  // its rights line would pass 254 characters
      {"", ERR_PARAMETER},
      {"...", ERR_PARAMETER},
      {"Device.a,b", ERR_PARAMETER},
      {"/dir/x\"y", ERR_PARAMETER},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kInvalid, UserDBObjectAdd(c.path.c_str(), &r)) << c.path;
    EXPECT_EQ(c.result, r) << c.path;
  }
  EXPECT_EQ(kInvalid, UserDBObjectAdd(nullptr, &r));
  EXPECT_NE(kInvalid, UserDBObjectAdd(std::string(237, 'a').c_str(), &r));
  RTS_HANDLE dev = Object("Device");
  // Stored as "Device.x.y" it would come back as two levels below Device instead of one.
  EXPECT_EQ(kInvalid, UserDBObjectAddChild(dev, "x.y", &r)) << "a dot would split it on reload";
  EXPECT_EQ(kInvalid, UserDBObjectAddChild(reinterpret_cast<RTS_HANDLE>(0x1234), "x", &r));
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_PARAMETER), r);
}

TEST_F(UserDB, RemovingAnObjectRemovesItsWholeSubtree) {
  StartEmpty();
  Object("Device.PlcLogic.App");
  Object("Device.UserManagement");
  Object("Other");
  // A chain as deep as a storable path allows; one more level is refused.
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = Object("/");
  int depth = 0;
  // Each round goes one level deeper until the add is refused. depth counts the root as well, so
  // the number of levels below it is one less.
  for (RTS_HANDLE next = h; next != kInvalid; ++depth) {
    h = next;
    next = UserDBObjectAddChild(h, "d", &r);
  }
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_BUFFERSIZE), r);
  // 118 levels make a path of 236 characters; one more would need 238, past the limit of 237.
  EXPECT_EQ(118, depth - 1);  // "/d/d/...": two characters a level
  // This single call has to take down a chain of 119 objects.
  EXPECT_EQ(ERR_OK, UserDBObjectRemove(UserDBObjectOpen("/", &r)));
  EXPECT_EQ(ERR_OK, UserDBObjectRemove(UserDBObjectOpen("Device", &r)));
  EXPECT_EQ((Names{"Other"}), Objects());
  EXPECT_EQ(ERR_PARAMETER, UserDBObjectRemove(kInvalid));
}

TEST_F(UserDB, ChildrenInListOrder) {
  StartEmpty();
  RTS_HANDLE dev = Object("Device");
  Object("Device.A");
  // A child of another father, placed between the two children of Device, which the walk has to
  // pass over.
  Object("Other.X");
  Object("Device.B");
  std::vector<std::string> v;
  RTS_RESULT r;
  for (RTS_HANDLE h = UserDBObjectGetFirstChild(dev, &r); h != kInvalid; h = UserDBObjectGetNextChild(dev, h, &r))
    v.push_back(Path(h));
  EXPECT_EQ((Names{"Device.B", "Device.A"}), v);
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_NO_OBJECT), r);
}

TEST_F(UserDB, IdCounterRestartsAfterRightsRelease) {
  StartEmpty();
  // Three objects are created and take the IDs 0, 1 and 2, so D gets 3.
  Object("A.B.C");
  RTS_HANDLE d = Object("D");
  RTS_UI32 id = 0;
  UserDBObjectGetID(d, &id);
  EXPECT_EQ(3u, id);
  UserDBObjectSetID(d, 77);
  UserDBObjectGetID(d, &id);
  EXPECT_EQ(77u, id);
  // The release drops the objects and sets the counter back, so the next D starts at 0 again.
  EXPECT_EQ(ERR_OK, UserDBRightsRelease());
  d = Object("D");
  UserDBObjectGetID(d, &id);
  EXPECT_EQ(0u, id);
}

// ---------------------------------------------------------------------
// Rights

class UserDBRights : public UserDB {
 protected:
  // Starting point of the rights tests: U belongs to G and, like each new user, to "Everyone"; G
  // has no entry on either object yet. Must run before the handles below are used.
  void SetUpDb() {
    StartEmpty();
    m_user = User("U");
    m_g = Group("G");
    UserDBGroupAddUser(m_g, m_user);
    m_everyone = UserDBGroupOpen("Everyone", nullptr);
    m_dev = Object("Device");
    m_plc = Object("Device.PlcLogic");
    // New objects grant everything to "Everyone", which would decide each check. Cleared masks say
    // nothing, so the outcome depends only on what a test sets.
    for (RTS_HANDLE o : {m_dev, m_plc}) {
      UserDBObjectSetGroupRights(o, m_everyone, 0);
      UserDBObjectSetGroupDeniedRights(o, m_everyone, 0);
    }
  }
  RTS_HANDLE m_user = kInvalid, m_g = kInvalid, m_everyone = kInvalid, m_dev = kInvalid, m_plc = kInvalid;
};

TEST_F(UserDBRights, GrantAboveAndDenialOnTheWay) {
  SetUpDb();
  // Device.PlcLogic exists already, so it does not inherit this entry.
  UserDBObjectAddGroup(m_dev, m_g);
  UserDBObjectSetGroupRights(m_dev, m_g, 0x1);
  UserDBObjectSetGroupDeniedRights(m_dev, m_g, 0);
  // No entry of G on Device.PlcLogic: undecided there, granted at Device.
  EXPECT_EQ(ERR_OK, UserDBObjectHasRights("Device.PlcLogic.App", m_user, 0x1));
  EXPECT_EQ(ERR_OK, UserDBObjectHasRights("Device.PlcLogic", m_user, 0x1));

  UserDBObjectAddGroup(m_plc, m_g);
  UserDBObjectSetGroupRights(m_plc, m_g, 0);
  UserDBObjectSetGroupDeniedRights(m_plc, m_g, 0x1);
  // App does not exist, so the search begins at its nearest existing ancestor. There 0x1 is
  // denied, and that ends the search before the grant on Device is reached.
  EXPECT_EQ(ERR_USERDB_ACCESS_DENIED, UserDBObjectHasRights("Device.PlcLogic.App", m_user, 0x1));
  EXPECT_EQ(ERR_USERDB_ACCESS_DENIED, UserDBObjectHasRights("Device.PlcLogic", m_user, 0x1));
  // A denial works downwards only; Device itself still grants the right.
  EXPECT_EQ(ERR_OK, UserDBObjectHasRights("Device", m_user, 0x1));
  // A right nobody mentions is granted: no level decides.
  EXPECT_EQ(ERR_OK, UserDBObjectHasRights("Device.PlcLogic.App", m_user, 0x8));
}

TEST_F(UserDBRights, PathsThatNameNothing) {
  SetUpDb();
  struct Case {
    const char* path;
    RTS_RESULT has;
  };
  // The result depends on whether some leading part of the path exists. For
  // "Device.Unknown.Deeper" that is Device, whose masks are empty, so nothing decides and access
  // is granted.
  const Case cases[] = {
      {"Nothing", ERR_OK},            // one segment: no ancestor, nothing decides
      {"Nothing.Below", ERR_PARAMETER},  // no leading part exists
      {"/x", ERR_PARAMETER},          // no "/" root yet
      {"Device.Unknown.Deeper", ERR_OK},
  };
  for (const Case& c : cases) EXPECT_EQ(c.has, UserDBObjectHasRights(c.path, m_user, 0x1)) << c.path;
  RTS_UI32 rights = 1, denied = 1;
  // Both masks are 0 where the check above granted access: empty masks mean undecided, not denied.
  EXPECT_EQ(ERR_OK, UserDBObjectGetRights("Nothing", m_user, &rights, &denied));
  EXPECT_EQ(0u, rights);
  EXPECT_EQ(0u, denied);
  EXPECT_EQ(ERR_PARAMETER, UserDBObjectGetRights("Nothing.Below", m_user, &rights, &denied));
}

TEST_F(UserDBRights, OwnerHasEveryRight) {
  SetUpDb();
  RTS_HANDLE owner = Group("Owner");
  RTS_HANDLE o = User("O");
  UserDBGroupAddUser(owner, o);
  // O is in "Everyone" too, so this full denial would hit O as well if membership in "Owner" did
  // not come first.
  UserDBObjectSetGroupDeniedRights(m_plc, m_everyone, 0xFFFFFFFF);
  RTS_UI32 rights = 0, denied = 1;
  EXPECT_EQ(ERR_OK, UserDBObjectGetRights("Device.PlcLogic", o, &rights, &denied));
  EXPECT_EQ(0xFFFFFFFFu, rights);
  EXPECT_EQ(0u, denied);
  // For U the same kind of path ends in ERR_PARAMETER; an owner is let through even though no part
  // of it exists.
  EXPECT_EQ(ERR_OK, UserDBObjectHasRights("Nothing.Below", o, 0x2));
  EXPECT_EQ(ERR_USERDB_ACCESS_DENIED, UserDBObjectHasRights("Device.PlcLogic", m_user, 0x2));
}

TEST_F(UserDBRights, EveryoneIsTheFallback) {
  SetUpDb();
  UserDBObjectSetGroupRights(m_plc, m_everyone, 0x1);
  UserDBObjectSetGroupDeniedRights(m_plc, m_everyone, 0x2);
  RTS_UI32 rights = 0, denied = 0;
  // Only "Everyone" has an entry for the user there.
  EXPECT_EQ(ERR_OK, UserDBObjectGetRights("Device.PlcLogic", m_user, &rights, &denied));
  EXPECT_EQ(0x1u, rights);
  EXPECT_EQ(0x2u, denied);
  // Another group of the user whose masks are both 0 says nothing.
  UserDBObjectAddGroup(m_plc, m_g);
  UserDBObjectSetGroupRights(m_plc, m_g, 0);
  EXPECT_EQ(ERR_OK, UserDBObjectGetRights("Device.PlcLogic", m_user, &rights, &denied));
  EXPECT_EQ(0x1u, rights);
  EXPECT_EQ(0x2u, denied);
  // Once it says something, "Everyone" no longer counts.
  UserDBObjectSetGroupRights(m_plc, m_g, 0x4);
  EXPECT_EQ(ERR_OK, UserDBObjectGetRights("Device.PlcLogic", m_user, &rights, &denied));
  // The masks are not merged: the 0x1 and 0x2 of "Everyone" disappear completely as soon as G has
  // a mask other than 0.
  EXPECT_EQ(0x4u, rights);
  EXPECT_EQ(0x0u, denied);
}

TEST_F(UserDBRights, MemberGroupsAreNotFollowed) {
  SetUpDb();
  RTS_HANDLE outer = Group("Outer");
  // G is a member of Outer, but U is not a user of Outer. If membership were followed, the denial
  // set below would reach U and the check would fail.
  UserDBGroupAddMember(outer, m_g);
  UserDBObjectAddGroup(m_plc, outer);
  UserDBObjectSetGroupRights(m_plc, outer, 0);
  UserDBObjectSetGroupDeniedRights(m_plc, outer, 0x1);
  EXPECT_EQ(ERR_OK, UserDBObjectHasRights("Device.PlcLogic", m_user, 0x1));
}

TEST_F(UserDBRights, BadArguments) {
  SetUpDb();
  RTS_UI32 rights = 0, denied = 0;
  EXPECT_EQ(ERR_PARAMETER, UserDBObjectGetRights(nullptr, m_user, &rights, &denied));
  EXPECT_EQ(ERR_PARAMETER, UserDBObjectGetRights("Device", kInvalid, &rights, &denied));
  EXPECT_EQ(ERR_PARAMETER, UserDBObjectGetRights("Device", m_user, nullptr, &denied));
  // A user handle that was never issued is refused like the invalid one, even though the path is
  // good.
  EXPECT_EQ(ERR_PARAMETER, UserDBObjectGetRights("Device", reinterpret_cast<RTS_HANDLE>(0x1234), &rights, &denied));
  EXPECT_EQ(ERR_PARAMETER, UserDBObjectHasRights(nullptr, m_user, 1));
  EXPECT_EQ(ERR_PARAMETER, UserDBObjectHasRights("Device", kInvalid, 1));
}

TEST_F(UserDBRights, FileRightsFollowTheSlashTree) {
  SetUpDb();
  RTS_HANDLE root = Object("/");
  UserDBObjectSetGroupRights(root, m_everyone, 0x1);
  UserDBObjectSetGroupDeniedRights(root, m_everyone, 0x2);
  // Neither "/data" nor the file exists as an object, so the masks of "/" decide: 0x1 is granted
  // and 0x2 denied.
  EXPECT_EQ(ERR_OK, UserDBObjectHasRights("/data/file.txt", m_user, 0x1));
  EXPECT_EQ(ERR_USERDB_ACCESS_DENIED, UserDBObjectHasRights("/data/file.txt", m_user, 0x2));
  // A "data" object elsewhere is not the file directory.
  RTS_HANDLE other = Object("Device.data");
  // It grants 0x2. A search by the bare name "data" would find this object and let the user in, so
  // the second check has to stay denied.
  UserDBObjectSetGroupRights(other, m_everyone, 0x3);
  EXPECT_EQ(ERR_USERDB_ACCESS_DENIED, UserDBObjectHasRights("/data/file.txt", m_user, 0x2));
}

// A path's first segment names a root: a newer directory "/Device" must
// not stand in for the object "Device".
TEST_F(UserDBRights, FirstSegmentMatchesOnlyRoots) {
  SetUpDb();
  UserDBObjectSetGroupDeniedRights(m_dev, m_everyone, 0x1);
  // Being newer, this directory comes before the object Device in the list, so a search by name
  // alone would meet it first.
  RTS_HANDLE dir = Object("/Device");
  EXPECT_NE(dir, UserDBObjectOpen("Device", nullptr));
  EXPECT_EQ(m_dev, UserDBObjectOpen("Device", nullptr));
  EXPECT_EQ(ERR_USERDB_ACCESS_DENIED, UserDBObjectHasRights("Device", m_user, 0x1));
  RTS_RESULT r = ERR_FAILED;
  // The add has to walk down from the same root; otherwise it would build a second PlcLogic below
  // the directory.
  EXPECT_EQ(m_plc, UserDBObjectAdd("Device.PlcLogic", &r));
  // A root of a name that a child already bears is a root of its own.
  RTS_HANDLE root = UserDBObjectAddChild(kInvalid, "PlcLogic", &r);
  EXPECT_EQ(ERR_OK, r);
  EXPECT_NE(m_plc, root);
  EXPECT_EQ(kInvalid, UserDBObjectGetFather(root, &r));
}

}  // namespace
