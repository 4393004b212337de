// The user database on the real memory, pool, file and settings
// components: every call crosses their interfaces, so a slot called
// wrongly shows up as a lost user, a missing file or a wrong password.
#include <gtest/gtest.h>

#include <string>

#include "CmpBinTagUtil.h"
#include "CmpCryptMD5.h"
#include "CmpMemPool.h"
#include "CmpSettings.h"
#include "CmpUserDB.h"
#include "SettgTestEnv.h"
#include "SysFile.h"
#include "SysMem.h"
#include "SysSem.h"
#include "TestCM.h"

using namespace settgtest;

namespace {

class UserDBOnRealComponents : public ::testing::Test {
 protected:
  void Start(const std::string& cfg) {
    NewCard();
    PutFile("QSYSTEM/talo4.cfg", cfg);
    testcm::Reset();
    ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, SysFile__Entry,
                                    CmpBinTagUtil__Entry, CmpSettings__Entry, CmpCryptMD5__Entry,
                                    CmpUserDB__Entry}));
    InTask([] {
      testcm::StartUp(SettgSetDatabaseName, CH_INIT);
    });
  }
  void TearDown() override {
    InTask([] {
      testcm::CallHook(CH_EXIT, 0, 0, true);
      testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true);
    });
  }
};

// Without files the database makes its owner, whose password is read
// through the settings interface.
TEST_F(UserDBOnRealComponents, DefaultOwnerTakesThePasswordFromTheSettings) {
  Start("[CmpUserDB]\r\nInitialOwnerPassword=Gr33n\r\n");
  InTask([] {
    RTS_RESULT r = ERR_FAILED;
    RTS_HANDLE hOwner = UserDBOpen(USERDB_USER_OWNER, &r);
    ASSERT_EQ(ERR_OK, r);
    EXPECT_EQ(ERR_OK, UserDBCheckPassword(hOwner, "Gr33n"));
    EXPECT_NE(ERR_OK, UserDBCheckPassword(hOwner, "gr33n"));
    UserDBClose(hOwner);
  });
}

// Users, groups and rights go to the card through one file object per
// file and come back from it; names and records live in the pools and
// the heap of the real components.
TEST_F(UserDBOnRealComponents, StoredUsersAndRightsComeBackFromTheCard) {
  Start("[CmpUserDB]\r\n");
  InTask([] {
    RTS_HANDLE hUser = UserDBAdd("alice", nullptr);
    ASSERT_NE(RTS_INVALID_HANDLE, hUser);
    ASSERT_EQ(ERR_OK, UserDBSetPassword(hUser, "pw1"));
    RTS_HANDLE hGroup = UserDBGroupAdd("Service", nullptr);
    ASSERT_EQ(ERR_OK, UserDBGroupAddUser(hGroup, hUser));
    RTS_HANDLE hObject = UserDBObjectAdd("Device.Logger", nullptr);
    ASSERT_EQ(ERR_OK, UserDBObjectAddGroup(hObject, hGroup));
    ASSERT_EQ(ERR_OK, UserDBObjectSetGroupRights(hObject, hGroup, 0x3));
    ASSERT_EQ(ERR_OK, UserDBStore());
    ASSERT_EQ(ERR_OK, UserDBRightsStore());
    RTS_RESULT r = ERR_FAILED;
    EXPECT_GT(SysFileGetSize(USERDB_FILE_USERS, &r), 0u);
    EXPECT_GT(SysFileGetSize(USERDB_FILE_RIGHTS, &r), 0u);

    UserDBRightsRelease();
    UserDBRelease();
    EXPECT_EQ(RTS_INVALID_HANDLE, UserDBOpen("alice", &r));
    ASSERT_EQ(ERR_OK, UserDBLoad());
    ASSERT_EQ(ERR_OK, UserDBRightsLoad());

    hUser = UserDBOpen("alice", &r);
    ASSERT_NE(RTS_INVALID_HANDLE, hUser);
    EXPECT_EQ(ERR_OK, UserDBCheckPassword(hUser, "pw1"));
    EXPECT_EQ(ERR_OK, UserDBObjectHasRights("Device.Logger", hUser, 0x2));
    RTS_UI32 ulRights = 0, ulDenied = 0;
    EXPECT_EQ(ERR_OK, UserDBObjectGetRights("Device.Logger", hUser, &ulRights, &ulDenied));
    EXPECT_EQ(0x3u, ulRights);
    EXPECT_EQ(0u, ulDenied);
    UserDBClose(hUser);
  });
}

}  // namespace
