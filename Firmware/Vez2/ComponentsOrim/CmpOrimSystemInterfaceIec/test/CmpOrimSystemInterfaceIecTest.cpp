// The IEC system library as an IEC program calls it: by name, with its
// parameter record.
#include "CmpOrimSystemInterfaceIec.h"

#include <gtest/gtest.h>

#include "IoDrvOrim.h"
#include "TestCM.h"

TEST(CmpOrimSystemInterfaceIec, UpdateIoExtendedConfigurationKeepsTheProgramsList) {
  testcm::InTask([] {
    testcm::Reset();
    ASSERT_EQ(ERR_OK, testcm::Load({CmpOrimSystemInterfaceIec__Entry}));
    std::vector<testcm::Offer> offers = testcm::Exports(CMPID_CmpOrimSystemInterfaceIec);
    ASSERT_EQ(1u, offers.size());
    IoExtendedConfiguration* pOld = s_pCmpOrimExtendedConfig;
    const RTS_I32 lOld = s_diCmpOrimExtendedConfigCount;
    // The program's list lies in firmware memory, as its data area does.
    static IoExtendedConfiguration s_ext[2] = {};
    UpdateIoExtendedConfiguration_struct r = {};
    r.pList.set(s_ext);
    r.diCount = 2;
    ASSERT_TRUE(testcm::CallExport(CMPID_CmpOrimSystemInterfaceIec, "UpdateIoExtendedConfiguration", &r));
    EXPECT_EQ(1, r.bResult);
    EXPECT_EQ(s_ext, s_pCmpOrimExtendedConfig);
    EXPECT_EQ(2, s_diCmpOrimExtendedConfigCount);
    s_pCmpOrimExtendedConfig = pOld;
    s_diCmpOrimExtendedConfigCount = lOld;
    testcm::Reset();
  });
}
