// The users and rights files: format, tolerant reading, default database.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "UserDBFixture.h"

using namespace userdbtest;

namespace {

const RTS_HANDLE kInvalid = RTS_INVALID_HANDLE;

Names GroupUsers(const char* group) { return userdbtest::GroupUsers(UserDBGroupOpen(group, nullptr)); }
Names GroupMembers(const char* group) { return userdbtest::GroupMembers(UserDBGroupOpen(group, nullptr)); }

RTS_UI32 UserProperty(const char* name) {
  RTS_UI32 v = 0;
  UserDBGetProperty(UserDBOpen(name, nullptr), &v);
  return v;
}

RTS_UI32 GroupProperty(const char* name) {
  RTS_UI32 v = 0;
  UserDBGroupGetProperty(UserDBGroupOpen(name, nullptr), &v);
  return v;
}

std::string Digest(const char* user) {
  char buf[40] = {};
  RTS_I32 len = sizeof buf;
  UserDBGetPasswordMD5(UserDBOpen(user, nullptr), buf, &len);
  return buf;
}

class UserDBFiles : public UserDBBench {
 protected:
  void ReleaseAll() {
    UserDBRightsRelease();
    UserDBRelease();
  }
};

const char* const kHead = "#User\r\n#Group,User(user=),MemberGroup(group=)\r\n";

// ---------------------------------------------------------------------
// The default database

TEST_F(UserDBFiles, NoUsersFileGivesTheDefaultDatabaseAndWritesNothing) {
  Start();
  EXPECT_EQ((Names{"Owner", "Everyone"}), Users());
  EXPECT_EQ((Names{"Owner", "Everyone"}), Groups());
  EXPECT_EQ((Names{"Owner", "Everyone"}), GroupUsers("Everyone"));
  EXPECT_EQ((Names{"Owner"}), GroupUsers("Owner"));
  EXPECT_EQ(0x8Fu, GroupProperty("Owner"));
  EXPECT_EQ(0x4Eu, GroupProperty("Everyone"));
  EXPECT_EQ(0x0FFFFF7Fu, UserProperty("Owner"));
  EXPECT_EQ(0x0FFFFF7Fu, UserProperty("Everyone"));
  EXPECT_EQ(UpperMd5(""), Digest("Everyone")) << "Everyone has the empty password";
  EXPECT_EQ(ERR_OK, UserDBCheckPassword(UserDBOpen("Everyone", nullptr), ""));
  EXPECT_EQ((Names{}), Objects());
  EXPECT_TRUE(g_files.empty());
}

// The owner's initial password is a setting without default: while it
// is unset, nobody can log in as the owner.
TEST_F(UserDBFiles, OwnerWithoutConfiguredPasswordMatchesNothing) {
  Start();
  RTS_HANDLE owner = UserDBOpen("Owner", nullptr);
  for (const char* pw : {"", "Owner", "admin"}) EXPECT_EQ(ERR_FAILED, UserDBCheckPassword(owner, pw)) << pw;
  EXPECT_EQ("", Digest("Owner"));
}

TEST_F(UserDBFiles, OwnerGetsTheConfiguredPassword) {
  g_settings["CmpUserDB.InitialOwnerPassword"] = "s3cret";
  Start();
  RTS_HANDLE owner = UserDBOpen("Owner", nullptr);
  EXPECT_EQ(ERR_OK, UserDBCheckPassword(owner, "s3cret"));
  EXPECT_EQ(ERR_FAILED, UserDBCheckPassword(owner, ""));
  // For an "Owner" created later (a download without one).
  RTS_HANDLE other = UserDBAdd("Owner2", nullptr);
  EXPECT_EQ(ERR_OK, UserDBSetInitialOwnerPassword(other));
  EXPECT_EQ(ERR_OK, UserDBCheckPassword(other, "s3cret"));
  g_settings.clear();
  EXPECT_EQ(ERR_OK, UserDBSetInitialOwnerPassword(other));
  EXPECT_EQ(ERR_FAILED, UserDBCheckPassword(other, "s3cret"));
  EXPECT_EQ(ERR_FAILED, UserDBCheckPassword(other, ""));
  EXPECT_EQ(ERR_PARAMETER, UserDBSetInitialOwnerPassword(kInvalid));
}

// ---------------------------------------------------------------------
// Storing

TEST_F(UserDBFiles, StoreWritesOneLinePerUserAndGroup) {
  Start();
  RTS_HANDLE g = UserDBGroupAdd("Service", nullptr);
  UserDBGroupAddMember(g, UserDBGroupOpen("Owner", nullptr));
  UserDBGroupAddUser(g, UserDBOpen("Owner", nullptr));
  ASSERT_EQ(ERR_OK, UserDBStore());
  const std::string expected =
      std::string(kHead) +
      "<user name=\"Owner\" password=\"\" property=0x0fffff7f/>\r\n"
      "<user name=\"Everyone\" password=\"" + UpperMd5("") + "\" property=0x0fffff7f/>\r\n"
      "<group name=\"Service\" property=0x0fffff7f/>,<user name=\"Owner\"/>,<group name=\"Owner\"/>\r\n"
      "<group name=\"Owner\" property=0x0000008f/>,<user name=\"Owner\"/>\r\n"
      "<group name=\"Everyone\" property=0x0000004e/>,<user name=\"Owner\"/>,<user name=\"Everyone\"/>\r\n";
  EXPECT_EQ(expected, g_files["UserMgmtDB.csv"]);
}

TEST_F(UserDBFiles, StoreToAFileThatCannotBeOpenedKeepsTheOldOne) {
  Start();
  g_files["UserMgmtDB.csv"] = "old";
  g_readOnly["UserMgmtDB.csv"] = true;
  g_readOnly["UserMgmtRightsDB.csv"] = true;
  EXPECT_EQ(ERR_NO_OBJECT, UserDBStore());
  EXPECT_EQ(ERR_NO_OBJECT, UserDBRightsStore());
  EXPECT_EQ("old", g_files["UserMgmtDB.csv"]);
}

TEST_F(UserDBFiles, StoreThenLoadGivesTheSameDatabaseReversed) {
  Start();
  ReleaseAll();
  RTS_HANDLE a = UserDBAdd("A", nullptr);
  RTS_HANDLE b = UserDBAdd("B", nullptr);
  UserDBSetPassword(a, "pa");
  UserDBSetProperty(b, 0x12345678);
  RTS_HANDLE g = UserDBGroupAdd("G", nullptr);
  RTS_HANDLE m = UserDBGroupAdd("M", nullptr);
  UserDBGroupSetProperty(m, 0x5);
  UserDBGroupAddUser(g, a);
  UserDBGroupAddUser(g, b);
  UserDBGroupAddMember(g, m);
  ASSERT_EQ(ERR_OK, UserDBStore());
  ReleaseAll();
  ASSERT_EQ((Names{}), Users());

  ASSERT_EQ(ERR_OK, UserDBLoad());
  EXPECT_EQ((Names{"A", "B"}), Users());
  EXPECT_EQ((Names{"G", "M", "Everyone"}), Groups());
  EXPECT_EQ((Names{"A", "B"}), GroupUsers("G"));
  EXPECT_EQ((Names{"M"}), GroupMembers("G"));
  EXPECT_EQ(0x5u, GroupProperty("M"));
  EXPECT_EQ(0x12345678u, UserProperty("B"));
  EXPECT_EQ(ERR_OK, UserDBCheckPassword(UserDBOpen("A", nullptr), "pa"));
  EXPECT_EQ(ERR_FAILED, UserDBCheckPassword(UserDBOpen("B", nullptr), ""));
}

// ---------------------------------------------------------------------
// Loading

TEST_F(UserDBFiles, ClearPasswordBecomesDigestAndTheFileIsRewritten) {
  g_files["UserMgmtDB.csv"] = std::string(kHead) + "<user name=\"Op\" passwordstring=\"op pw\" property=0x00000001/>\r\n";
  Start();
  EXPECT_EQ(UpperMd5("op pw"), Digest("Op"));
  EXPECT_EQ(0x1u, UserProperty("Op"));
  const std::string& file = g_files["UserMgmtDB.csv"];
  EXPECT_EQ(std::string::npos, file.find("passwordstring"));
  EXPECT_EQ(std::string::npos, file.find("op pw"));
  EXPECT_NE(std::string::npos, file.find("<user name=\"Op\" password=\"" + UpperMd5("op pw") + "\" property=0x00000001/>"));
}

TEST_F(UserDBFiles, BuiltInGroupsGetTheirPropertiesWhateverTheFileSays) {
  g_files["UserMgmtDB.csv"] = std::string(kHead) +
                              "<group name=\"Owner\" property=0x00000001/>\r\n"
                              "<group name=\"Everyone\" property=0xffffffff/>\r\n";
  Start();
  EXPECT_EQ(0x8Fu, GroupProperty("Owner"));
  EXPECT_EQ(0x4Eu, GroupProperty("Everyone"));
  EXPECT_TRUE(g_files.count("UserMgmtRightsDB.csv") == 0);
}

TEST_F(UserDBFiles, GroupLinesCreateWhatTheyName) {
  g_files["UserMgmtDB.csv"] = std::string(kHead) +
                              "<group name=\"G\" property=0x00000002/>,<user name=\"Ghost\"/>,<group name=\"M\"/>\r\n"
                              "<group name=\"M\" property=0x00000007/>\r\n";
  Start();
  EXPECT_EQ((Names{"Ghost"}), GroupUsers("G"));
  EXPECT_EQ((Names{"M"}), GroupMembers("G"));
  EXPECT_EQ(0x7u, GroupProperty("M"));
  EXPECT_EQ(0x2u, GroupProperty("G"));
  EXPECT_EQ("", Digest("Ghost")) << "a user known only from a group line has no password";
}

// Where the tolerant reader stops, and what it reads past.
TEST_F(UserDBFiles, ReaderStopsAtTheFirstEntryItCannotRead) {
  struct Case {
    const char* what;
    std::string body;
    Names users;
  };
  const std::string u1 = "<user name=\"U1\"/>\r\n";
  const std::string u2 = "<user name=\"U2\"/>\r\n";
  const Case cases[] = {
      {"plain", u1 + u2, {"U2", "U1"}},
      {"empty line", u1 + "\r\n" + u2, {"U1"}},
      {"comma at line end", "<user name=\"U1\"/>,\r\n" + u2, {"U1"}},
      {"two commas", "<user name=\"U1\"/>,,<user name=\"U3\"/>\r\n" + u2, {"U1"}},
      {"0xFF ends the data", u1 + "\xff" + u2, {"U1"}},
      {"entry of 255 characters", u1 + "<user name=\"" + std::string(240, 'x') + "\" p=\"\"/>\r\n" + u2, {"U1"}},
      {"comment lines", u1 + "; note\r\n# more\r\n" + u2, {"U2", "U1"}},
      {"LF line ends", "<user name=\"U1\"/>\n<user name=\"U2\"/>\n", {"U2", "U1"}},
      {"no line end at the end", u1 + "<user name=\"U2\"/>", {"U2", "U1"}},
      {"entry without name", u1 + "<user password=\"\"/>\r\n" + u2, {"U2", "U1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_files.clear();
    g_files["UserMgmtDB.csv"] = std::string(kHead) + c.body;
    Start();
    EXPECT_EQ(c.users, Users());
    m_is.pfHookFunction(CH_EXIT, 0, 0);
    m_bStarted = false;
  }
}

TEST_F(UserDBFiles, CommentInsideAnEntryIsSkipped) {
  g_files["UserMgmtDB.csv"] = std::string(kHead) +
                              "<user name=\"C\" property=0x00000003 # cut here\r\n"
                              "/>\r\n"
                              "<user name=\"D\"/>\r\n";
  Start();
  EXPECT_EQ((Names{"D", "C"}), Users());
  EXPECT_EQ(0x3u, UserProperty("C"));
}

TEST_F(UserDBFiles, AttributeValuesAreReadTolerantly) {
  struct Case {
    const char* what;
    const char* line;
    RTS_UI32 property;
  };
  const Case cases[] = {
      {"bare value before end mark", "<user name=\"V\" property=0x0000abcd/>", 0xABCD},
      {"without 0x", "<user name=\"V\" property=1f />", 0x1F},
      {"not a number", "<user name=\"V\" property=0xzz/>", 0x0FFFFF7F},
      {"beyond 32 bits", "<user name=\"V\" property=0x100000000/>", 0x0FFFFF7F},
      {"no end at all", "<user name=\"V\" property=0x5", 0x0FFFFF7F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_files.clear();
    g_files["UserMgmtDB.csv"] = std::string(kHead) + c.line + "\r\n";
    Start();
    EXPECT_EQ(c.property, UserProperty("V"));
    m_is.pfHookFunction(CH_EXIT, 0, 0);
    m_bStarted = false;
  }
}

TEST_F(UserDBFiles, ShortDigestInTheFileLeavesNoPassword) {
  g_files["UserMgmtDB.csv"] = std::string(kHead) + "<user name=\"S\" password=\"ABC\"/>\r\n";
  Start();
  EXPECT_EQ("", Digest("S"));
  EXPECT_EQ(ERR_FAILED, UserDBCheckPassword(UserDBOpen("S", nullptr), ""));
}

// ---------------------------------------------------------------------
// Rights file

TEST_F(UserDBFiles, RightsStoreWritesOneLinePerObject) {
  Start();
  RTS_HANDLE um = UserDBObjectAdd("Device.UserManagement", nullptr);
  RTS_HANDLE owner = UserDBGroupOpen("Owner", nullptr);
  UserDBObjectAddGroup(um, owner);
  UserDBObjectSetGroupRights(um, owner, 0x3);
  UserDBObjectSetGroupDeniedRights(um, owner, 0x4);
  UserDBObjectAdd("/dir", nullptr);
  ASSERT_EQ(ERR_OK, UserDBRightsStore());
  const std::string all = ",<group name=\"Everyone\" rights=0xffffffff deniedrights=0x00000000/>";
  const std::string expected =
      "#Object,GroupRights(group=,rights=,deniedrights=)\r\n"
      "<object name=\"/dir\"/>" + all + "\r\n"
      "<object name=\"/\"/>" + all + "\r\n"
      "<object name=\"Device.UserManagement\"/>,<group name=\"Owner\" rights=0x00000003 deniedrights=0x00000004/>" +
      all + "\r\n"
      "<object name=\"Device\"/>" + all + "\r\n";
  EXPECT_EQ(expected, g_files["UserMgmtRightsDB.csv"]);
}

TEST_F(UserDBFiles, RightsStoreThenLoadGivesTheSameRights) {
  Start();
  RTS_HANDLE g = UserDBGroupAdd("G", nullptr);
  RTS_HANDLE app = UserDBObjectAdd("Device.PlcLogic.App", nullptr);
  RTS_HANDLE dev = UserDBObjectOpen("Device", nullptr);
  RTS_HANDLE everyone = UserDBGroupOpen("Everyone", nullptr);
  UserDBObjectAddGroup(dev, g);
  UserDBObjectSetGroupRights(dev, g, 0x1);
  UserDBObjectSetGroupRights(app, everyone, 0);
  UserDBObjectSetGroupDeniedRights(app, everyone, 0x2);
  ASSERT_EQ(ERR_OK, UserDBRightsStore());
  UserDBRightsRelease();
  ASSERT_EQ(ERR_OK, UserDBRightsLoad());
  EXPECT_EQ((Names{"Device.PlcLogic.App", "Device.PlcLogic", "Device"}), Objects());
  RTS_UI32 rights = 0, denied = 0;
  EXPECT_EQ(ERR_OK, UserDBObjectGetGroupRights(UserDBObjectOpen("Device", nullptr), g, &rights, &denied));
  EXPECT_EQ(0x1u, rights);
  EXPECT_EQ(ERR_PARAMETER, UserDBObjectGetGroupRights(UserDBObjectOpen("Device.PlcLogic", nullptr), g, &rights, &denied));
  EXPECT_EQ(ERR_OK,
            UserDBObjectGetGroupRights(UserDBObjectOpen("Device.PlcLogic.App", nullptr), everyone, &rights, &denied));
  EXPECT_EQ(0u, rights);
  EXPECT_EQ(0x2u, denied);
}

TEST_F(UserDBFiles, RightsLoadSkipsWhatItCannotPlace) {
  g_files["UserMgmtRightsDB.csv"] =
      "#Object,GroupRights(group=,rights=,deniedrights=)\r\n"
      "<group name=\"Everyone\" rights=0x00000001 deniedrights=0x00000000/>\r\n"  // no object yet
      "<object name=\"A.B\"/>,<group name=\"Nobody\" rights=0x1 deniedrights=0x0/>,"
      "<group name=\"Owner\" rights=0x00000005 deniedrights=0x00000002/>\r\n"
      // A nameless object must not pass its rights to A.B.
      "<object/>,<group name=\"Owner\" rights=0x00000000 deniedrights=0xffffffff/>\r\n";
  Start();
  EXPECT_EQ((Names{"A.B", "A"}), Objects());
  RTS_UI32 rights = 0, denied = 0;
  RTS_HANDLE owner = UserDBGroupOpen("Owner", nullptr);
  EXPECT_EQ(ERR_OK, UserDBObjectGetGroupRights(UserDBObjectOpen("A.B", nullptr), owner, &rights, &denied));
  EXPECT_EQ(0x5u, rights);
  EXPECT_EQ(0x2u, denied);
  EXPECT_EQ(ERR_PARAMETER, UserDBObjectGetGroupRights(UserDBObjectOpen("A", nullptr), owner, &rights, &denied));
  EXPECT_EQ(kInvalid, UserDBGroupOpen("Nobody", nullptr)) << "groups are not created by the rights file";
}

TEST_F(UserDBFiles, MissingRightsFileChangesNothing) {
  Start();
  UserDBObjectAdd("Device", nullptr);
  EXPECT_EQ(ERR_NO_OBJECT, UserDBRightsLoad());
  EXPECT_EQ((Names{"Device"}), Objects());
}

}  // namespace
