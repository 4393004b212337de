// The IEC system library as an IEC program calls it: by name, with its
// parameter record.
#include "CmpOrimSystemInterfaceIec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "IoDrvOrim.h"
#include "ProfilContr.h"
#include "Sercos3DeviceIecLib.h"
#include "TestCM.h"

TEST(CmpOrimSystemInterfaceIec, UpdateIoExtendedConfigurationKeepsTheProgramsList) {
  testcm::InTask([] {
    testcm::Reset();
    ASSERT_EQ(ERR_OK, testcm::Load({CmpOrimSystemInterfaceIec__Entry}));
    ASSERT_NE(nullptr, testcm::Export(CMPID_CmpOrimSystemInterfaceIec, "UpdateIoExtendedConfiguration"));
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

TEST(CmpOrimSystemInterfaceIec, ProfileRecordsReachTheTable) {
  testcm::InTask([] {
    testcm::Reset();
    ASSERT_EQ(ERR_OK, testcm::Load({CmpOrimSystemInterfaceIec__Entry}));
    const unsigned long ulId = CMPID_CmpOrimSystemInterfaceIec;
    // Without a table every profile function answers -90.
    ASSERT_EQ(nullptr, g_pProfilContr);
    ProfilLoad_struct load = {};
    strcpy(load.sName, "poly5");
    ProfilSetC_struct c = {1, 0.5, 0};
    ProfilSetParam_struct par = {};
    ProfilDelete_struct del = {1, 0};
    ASSERT_TRUE(testcm::CallExport(ulId, "ProfilLoad", &load));
    ASSERT_TRUE(testcm::CallExport(ulId, "ProfilSetC", &c));
    ASSERT_TRUE(testcm::CallExport(ulId, "ProfilSetParam", &par));
    ASSERT_TRUE(testcm::CallExport(ulId, "ProfilDelete", &del));
    EXPECT_EQ(-90, load.diResult);
    EXPECT_EQ(-90, c.diResult);
    EXPECT_EQ(-90, par.diResult);
    EXPECT_EQ(-90, del.diResult);

    auto* pContr = new CL_ProfilContr();
    // A name that fills its field without a terminator is still a name.
    memset(load.sName, 'x', sizeof load.sName);
    ASSERT_TRUE(testcm::CallExport(ulId, "ProfilLoad", &load));
    EXPECT_EQ(-1, load.diResult);
    strcpy(load.sName, "poly5");
    ASSERT_TRUE(testcm::CallExport(ulId, "ProfilLoad", &load));
    ASSERT_GT(load.diResult, 0);
    static double s_dY = 0;  // the program's variable, in firmware memory
    ProfilCompute_struct comp = {load.diResult, 20, 10, 100, 20, 50, {}, 1};
    comp.plrY.set(&s_dY);
    ASSERT_TRUE(testcm::CallExport(ulId, "ProfilCompute", &comp));
    EXPECT_EQ(0, comp.diResult);
    EXPECT_DOUBLE_EQ(125.0, s_dY);
    ProfilSetKoeff_struct k = {load.diResult, {1, 2, 3, 4, 5}, 0};
    ASSERT_TRUE(testcm::CallExport(ulId, "ProfilSetKoeff", &k));
    EXPECT_EQ(-20, k.diResult);
    par.diProfileID = load.diResult;
    ASSERT_TRUE(testcm::CallExport(ulId, "ProfilSetParam", &par));
    EXPECT_EQ(-20, par.diResult);
    ProfilSetLambda_struct l = {load.diResult, 1.5, 0};
    ASSERT_TRUE(testcm::CallExport(ulId, "ProfilSetLambda", &l));
    EXPECT_EQ(-2, l.diResult);
    c.diProfileID = load.diResult;
    c.lrC = 1.5;
    ASSERT_TRUE(testcm::CallExport(ulId, "ProfilSetC", &c));
    EXPECT_EQ(-2, c.diResult);
    del.diProfileID = load.diResult;
    ASSERT_TRUE(testcm::CallExport(ulId, "ProfilDelete", &del));
    EXPECT_EQ(0, del.diResult);
    ASSERT_TRUE(testcm::CallExport(ulId, "ProfilCompute", &comp));
    EXPECT_EQ(-1, comp.diResult);
    delete pContr;
    testcm::Reset();
  });
}

// The Sercos III devices' functions by their names; without an I/O
// configuration each leaves its failure value.
TEST(CmpOrimSystemInterfaceIec, SercosDeviceFunctionsByName) {
  testcm::InTask([] {
    testcm::Reset();
    ASSERT_EQ(ERR_OK, testcm::Load({CmpOrimSystemInterfaceIec__Entry}));
    const unsigned long ulId = CMPID_CmpOrimSystemInterfaceIec;
    std::vector<std::string> vNames;
    for (const testcm::Offer& o : testcm::Exports(ulId)) vNames.push_back(o.name);
#define EXPECT_OFFERED(Name, Access, Selection, Combine) \
  EXPECT_NE(std::find(vNames.begin(), vNames.end(), #Name), vNames.end()) << #Name;
    SERCOS3_DEVICE_IEC_FUNCTIONS(EXPECT_OFFERED)
#undef EXPECT_OFFERED
    ControllerEnableSet_struct enable{{0x8084, 0, 0}, 0};
    ASSERT_TRUE(testcm::CallExport(ulId, "ControllerEnableSet", &enable));
    EXPECT_EQ(-1, enable.Result);
    GetRefPosition_struct pos{{0x8084, 0, 0}, 0.0};
    ASSERT_TRUE(testcm::CallExport(ulId, "GetRefPosition", &pos));
    EXPECT_EQ(-1.0, pos.Result);
    FC_DcBusDischargeState_struct dc{{0x8087, 0, 0}, 0};
    ASSERT_TRUE(testcm::CallExport(ulId, "FC_DcBusDischargeState", &dc));
    EXPECT_EQ(0xFFFF, dc.Result);
    testcm::Reset();
  });
}
