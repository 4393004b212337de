// The type controller of Sercos devices: operations addressed by a packed
// address (one device, the whole container, an address outside it), the
// reporting defaults, the info words of the Sercos II telegrams and the
// axis container's own operations.
#include "SercosDeviceContr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Axis.h"
#include "AxisContr.h"
#include "AxisCtrl.h"
#include "AxisSm.h"
#include "PSContr.h"
#include "SercosAT.h"
#include "SercosDPM.h"
#include "SercosHAL.h"
#include "SercosDeviceContrTestSupport.h"
#include "SercosDeviceStaticContr.h"
#include "SercosErrorTexts.h"
#include "SercosSlave.h"
#include "SercosSlaveTestSupport.h"
#include "SercosTestMaster.h"

namespace {

using diagtest::DiagFixture;
using sercostest::Texts;

using sercosdevicetest::RecordingCtrl;

class Sm : public CL_AxisSm {
 public:
  bool GetAxisReady() override { return m_bReady; }
  bool TestStateLTReady() override { return !m_bReady; }
  bool m_bReady = false;
};

// A device of a container at its packed address.
class ContrDevice : public CL_Axis {
 public:
  explicit ContrDevice(int32_t lLogAdr)
      : CL_Axis(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr), 0xE6, nullptr, 1) {}
  CL_SercosSlave* GetSercosSlaveRef() override { return m_pSercosSlave; }
};

// Empties the registry's table: every test's containers register anew.
void ClearRegistry() {
  for (auto& p : CL_SercosDeviceStaticContr::m_spSercosDeviceContr) p = nullptr;
  CL_SercosDeviceStaticContr::m_slNumberOfSercosDevice = 0;
}

class SercosDeviceContrTest : public DiagFixture {
 protected:
  void SetUp() override {
    DiagFixture::SetUp();
    ClearRegistry();
    InTask([this] { m_pContr = std::make_unique<CL_PSContr>(8); });
  }
  void TearDown() override {
    InTask([this] {
      for (auto& p : m_vSlaves) p.reset();
      m_vDevices.clear();
      m_pContr.reset();
    });
    ClearRegistry();
    DiagFixture::TearDown();
  }
  // A device at instance byte lInstance (1 = instance 0) with a recording
  // controller-enable logic.
  ContrDevice* Add(uint32_t ulInstanceByte, bool bCtrl = true) {
    const int32_t lLogAdr = static_cast<int32_t>(0x87000000u | (ulInstanceByte << 16));
    m_vDevices.push_back(std::make_unique<ContrDevice>(lLogAdr));
    ContrDevice* p = m_vDevices.back().get();
    if (bCtrl) {
      m_vCtrls.push_back(std::make_unique<RecordingCtrl>(&m_vLog, "dev" + std::to_string(ulInstanceByte)));
      p->m_pAxisCtrl = m_vCtrls.back().get();
    }
    EXPECT_GE(m_pContr->AddObjekt(p, static_cast<unsigned>(lLogAdr)), 0);
    return p;
  }
  CL_SercosSlave* GiveSlave(ContrDevice* p) {
    m_vSlaves.push_back(slavetest::NewSlave(p));
    p->m_pSercosSlave = m_vSlaves.back().get();
    return p->m_pSercosSlave;
  }

  std::unique_ptr<CL_PSContr> m_pContr;
  std::vector<std::unique_ptr<ContrDevice>> m_vDevices;
  std::vector<std::unique_ptr<RecordingCtrl>> m_vCtrls;
  std::vector<std::unique_ptr<CL_SercosSlave>> m_vSlaves;
  std::vector<std::string> m_vLog;
};

}  // namespace

TEST_F(SercosDeviceContrTest, ConstructionRegistersTheContainerWithItsMask) {
  EXPECT_EQ(CL_SercosDeviceStaticContr::GetNumberOfSercosDeviceContr(), 1);
  EXPECT_EQ(CL_SercosDeviceStaticContr::GetSercosDeviceContr(0), m_pContr.get());
  EXPECT_EQ(m_pContr->GibLogAdr(), static_cast<int32_t>(0x87000000));
  EXPECT_EQ(m_pContr->GetSelectionMask(), 0x40000u);
  EXPECT_EQ(CL_SercosDeviceStaticContr::GetSercosDeviceContrFromType(0x87), m_pContr.get());
  EXPECT_EQ(CL_SercosDeviceStaticContr::GetSercosDeviceContrFromSelection(0x40000), m_pContr.get());
  EXPECT_EQ(CL_SercosDeviceStaticContr::GetSercosDeviceContrFromType(0x84), nullptr);
}

TEST_F(SercosDeviceContrTest, ControllerEnableReachesOneDeviceOrTheWholeContainer) {
  InTask([this] {
    Add(1);
    Add(2);
    Add(3, false);
    // Each device's logic refuses: one device passes the refusal on, the
    // whole container answers 0 after calling every one.
    for (auto& p : m_vCtrls) p->m_lAnswer = -7;
    struct Case {
      int lLogAdr;
      int32_t lResult;
      std::vector<std::string> vCalls;
    };
    const std::vector<Case> cases = {
        {static_cast<int>(0x87010000), -7, {"dev1 SysSet"}},
        {static_cast<int>(0x87020000), -7, {"dev2 SysSet"}},
        {static_cast<int>(0x87000000), 0, {"dev1 SysSet", "dev2 SysSet"}},
        {0, 0, {"dev1 SysSet", "dev2 SysSet"}},
        {static_cast<int>(0x87050000), -1, {}},
        // The device without controller-enable logic is found; nothing to call.
        {static_cast<int>(0x87030000), 0, {}},
    };
    for (const Case& c : cases) {
      m_vLog.clear();
      EXPECT_EQ(m_pContr->SysSetControllerEnable(c.lLogAdr), c.lResult) << std::hex << c.lLogAdr;
      EXPECT_EQ(m_vLog, c.vCalls) << std::hex << c.lLogAdr;
    }
    // Every source reaches the operation of its name.
    m_vLog.clear();
    const int l = static_cast<int>(0x87010000);
    m_pContr->UserSetControllerEnable(l);
    m_pContr->UserResetControllerEnable(l);
    m_pContr->SysResetControllerEnable(l);
    m_pContr->DiagSetControllerEnable(l);
    m_pContr->DiagResetControllerEnable(l);
    m_pContr->SercosSetControllerEnable(l);
    m_pContr->SercosResetControllerEnable(l);
    EXPECT_EQ(m_vLog, (std::vector<std::string>{"dev1 UserSet", "dev1 UserReset", "dev1 SysReset", "dev1 DiagSet",
                                                "dev1 DiagReset", "dev1 SercosSet", "dev1 SercosReset"}));
  });
}

TEST_F(SercosDeviceContrTest, AnEmptyContainerTakesTheWholeContainerCall) {
  EXPECT_EQ(m_pContr->UserSetControllerEnable(static_cast<int>(0x87000000)), 0);
  EXPECT_EQ(m_pContr->UserSetControllerEnable(static_cast<int>(0x87010000)), -1);
  EXPECT_EQ(m_pContr->SercosSlaveServiceTransferTimeoutGet(0), 0);
}

TEST_F(SercosDeviceContrTest, ServiceTransferSettingsGoToTheSlaves) {
  InTask([this] {
    CL_SercosSlave* p1 = GiveSlave(Add(1));
    CL_SercosSlave* p2 = GiveSlave(Add(2));
    Add(3);  // no slave part
    EXPECT_EQ(m_pContr->SercosSlaveServiceTransferTimeoutSet(static_cast<int>(0x87010000), 40), 0);
    EXPECT_EQ(p1->ServiceTransferTimeoutGet(), 40);
    EXPECT_EQ(m_pContr->SercosSlaveServiceTransferTimeoutGet(static_cast<int>(0x87010000)), 40);
    // The slave's refusal is the answer for one device.
    EXPECT_EQ(m_pContr->SercosSlaveServiceTransferTimeoutSet(static_cast<int>(0x87010000), 0), -2);
    // The whole container: every slave, 0; the getter's values dropped.
    EXPECT_EQ(m_pContr->SercosSlaveServiceTransferTimeoutSet(static_cast<int>(0x87000000), 25), 0);
    EXPECT_EQ(p1->ServiceTransferTimeoutGet(), 25);
    EXPECT_EQ(p2->ServiceTransferTimeoutGet(), 25);
    EXPECT_EQ(m_pContr->SercosSlaveServiceTransferTimeoutGet(static_cast<int>(0x87000000)), 0);
    EXPECT_EQ(m_pContr->SercosSlaveServiceTransferTimeoutGet(static_cast<int>(0x87060000)), -1);
    // Service data and the log need the device.
    uint16_t auw[4] = {};
    EXPECT_EQ(m_pContr->SercosWriteServiceData(static_cast<int>(0x87060000), 1300, 7, auw, 4, 100), -1);
    EXPECT_EQ(m_pContr->SercosReadServiceData(static_cast<int>(0x87060000), 1300, 7, auw, 4, nullptr, nullptr, 100),
              -1);
    EXPECT_EQ(m_pContr->SercosStartLog(static_cast<int>(0x87060000), 1, 2, nullptr), -1);
    EXPECT_EQ(m_pContr->SercosStopLog(static_cast<int>(0x87030000)), -1);
  });
}

TEST_F(SercosDeviceContrTest, AnOperationTheContainerLacksReportsAndAnswersNeutrally) {
  InTask([this] {
    EXPECT_EQ(m_pContr->PosStart(static_cast<int>(0x87010000), 1.0, 2.0, 3.0), -1);
    std::vector<S_DiagMessage> v = diagtest::TakeMessages();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].lCode, 308);
    EXPECT_STREQ(v[0].acText, "Wrong signature. Check method PosStart");
    EXPECT_EQ(v[0].eMsgType, 2u);
    EXPECT_EQ(v[0].stSource.ulModuleType, 0x8087u);
    EXPECT_EQ(v[0].stSource.ulInstance, 0xFFFFFFFFu);
    // The neutral answers by kind.
    EXPECT_EQ(m_pContr->GetRefPosition(0), 0.0);
    EXPECT_FALSE(m_pContr->TestStateLTReady(0));
    EXPECT_FALSE(m_pContr->TestAxisReady(0));
    EXPECT_FALSE(m_pContr->AxisBufGetEmpty(0, 1));
    EXPECT_EQ(m_pContr->SetMasterRefPos(0, 5.0), 0.0);
    EXPECT_EQ(m_pContr->FanTempGet(0), -1);
    m_pContr->SysSetControllerStop(0);
    m_pContr->Cycle();
    const std::vector<std::string> vNames = {"GetRefPosition", "TestStateLTReady", "TestAxisReady",
                                             "AxisBufGetEmpty", "SetMasterRefPos", "FanTempGet",
                                             "SysSetControllerStop", "Cycle"};
    v = diagtest::TakeMessages();
    ASSERT_EQ(v.size(), vNames.size());
    for (size_t i = 0; i < v.size(); ++i)
      EXPECT_EQ(std::string(v[i].acText), "Wrong signature. Check method " + vNames[i]);
    // The longest names are cut by the diagnosis, never overflow.
    EXPECT_EQ(m_pContr->BleederThermalParametersGet(0, nullptr, nullptr, nullptr), -1);
    v = diagtest::TakeMessages();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(std::string(v[0].acText).rfind("Wrong signature. Check method Bleeder", 0), 0u) << v[0].acText;
  });
}

TEST_F(SercosDeviceContrTest, WithoutDiagnosisTheDefaultOnlyAnswers) {
  InTask([this] {
    CL_Diag* p = g_pDiag;
    g_pDiag = nullptr;
    EXPECT_EQ(m_pContr->PosStart(0, 1.0, 2.0, 3.0), -1);
    g_pDiag = p;
    EXPECT_TRUE(diagtest::TakeMessages().empty());
  });
}

TEST_F(SercosDeviceContrTest, InfoWordsComeFromTheDevicesTelegrams) {
  InTask([this] {
    EXPECT_EQ(m_pContr->SercosReadSlaveInfoWord(static_cast<int>(0x87010000)), 0xFFFF);
    EXPECT_EQ(m_pContr->SercosReadMasterInfoWord(static_cast<int>(0x87010000)), 0xFFFF);
    CL_SercosSlave* pSlave = GiveSlave(Add(1));
    // Not bound to the ring: no block in the memory.
    EXPECT_EQ(m_pContr->SercosReadSlaveInfoWord(static_cast<int>(0x87010000)), 0);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"213:Err -475", "213:m_puwDPM == NULL"}));
    pSlave->GetErrorController()->Reset();

    // The master's faults go to an error controller of the test's own.
    CL_ErrorController master(sercostest::kErrorTable, 0);
    auto pMaster = std::make_unique<CL_SercosTestMaster>(&master);
    pSlave->m_ulUserAddress = 5;
    ASSERT_EQ(pSlave->InitSlave(&pMaster->HAL(), nullptr, pMaster.get()), 0);
    // The AT's container holds the status word and the info word.
    ASSERT_EQ(pSlave->m_pAT->AddDataContainer(2), 0);
    ASSERT_EQ(pSlave->m_pAT->InitDataContainers(), 0);
    const size_t lAT = pSlave->m_pAT->GetIndex();
    pMaster->Memory()[lAT + 8] = 0x1234;
    pMaster->Memory()[lAT + 7] = 0x5555;
    // As the cyclic read brings them into the shadow.
    pMaster->HAL().m_pDPM->DPMToRAM(pSlave->m_pAT->GetDPMBlock());
    EXPECT_EQ(m_pContr->SercosReadSlaveInfoWord(static_cast<int>(0x87010000)), 0x1234);
    // The master's info word: the slave's place in the MDT, in effect, + 6.
    pSlave->m_pMDT = &pMaster->MDT();
    pSlave->m_uwMDTMemoryOffsetAct = 20;
    pMaster->MDT().WriteWord(26, 0xBEEF);
    EXPECT_EQ(m_pContr->SercosReadMasterInfoWord(static_cast<int>(0x87010000)), 0xBEEF);
    // A place past the MDT block is refused and reported by the
    // allocator with the word (the controller keeps 14 characters).
    pSlave->m_uwMDTMemoryOffsetAct = 0xFFF0;
    EXPECT_EQ(m_pContr->SercosReadMasterInfoWord(static_cast<int>(0x87010000)), 0);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"213:Err -475", "213:invalid index6"}));
    pSlave->m_pMDT = nullptr;
    pSlave->ResetDiag();
    m_vSlaves.clear();
    pMaster.reset();
  });
}

namespace {

// Axes of an axis container with their state machines and logic.
class AxisContrTest : public DiagFixture {
 protected:
  void SetUp() override {
    DiagFixture::SetUp();
    ClearRegistry();
    InTask([this] {
      m_pContr = std::make_unique<CL_AxisContr>(CL_AxisContr::kTypeLogAdrDxS, 4, CL_AxisContr::kSelectionMaskDxS);
      for (uint32_t i = 1; i <= 2; ++i) {
        const int32_t l = static_cast<int32_t>(0x84000000u | (i << 16));
        m_vAxes.push_back(std::make_unique<ContrDevice>(l));
        m_vSm.push_back(std::make_unique<Sm>());
        m_vCtrls.push_back(std::make_unique<RecordingCtrl>(&m_vLog, "ax" + std::to_string(i)));
        m_vAxes.back()->m_pAxisSm = m_vSm.back().get();
        m_vAxes.back()->m_pAxisCtrl = m_vCtrls.back().get();
        m_pContr->AddObjekt(m_vAxes.back().get(), static_cast<unsigned>(l));
      }
    });
  }
  void TearDown() override {
    // The container deletes the axes it holds.
    InTask([this] {
      for (auto& p : m_vAxes) p.release();
      m_pContr.reset();
    });
    ClearRegistry();
    DiagFixture::TearDown();
  }
  std::unique_ptr<CL_AxisContr> m_pContr;
  std::vector<std::unique_ptr<ContrDevice>> m_vAxes;
  std::vector<std::unique_ptr<Sm>> m_vSm;
  std::vector<std::unique_ptr<RecordingCtrl>> m_vCtrls;
  std::vector<std::string> m_vLog;
};

}  // namespace

TEST_F(AxisContrTest, ReadinessAndStopFollowTheAddressedAxes) {
  const int lAll = static_cast<int>(0x84000000);
  const int lFirst = static_cast<int>(0x84010000);
  m_vSm[0]->m_bReady = true;
  EXPECT_FALSE(m_pContr->TestAxisReady(0));
  EXPECT_TRUE(m_pContr->TestAxisReady(lFirst));
  EXPECT_FALSE(m_pContr->TestNotAxisReady(0));
  EXPECT_TRUE(m_pContr->TestNotAxisReady(static_cast<int>(0x84020000)));
  EXPECT_FALSE(m_pContr->TestStateLTReady(0));
  // An axis not in the container is neither ready nor not ready.
  EXPECT_FALSE(m_pContr->TestAxisReady(static_cast<int>(0x84040000)));
  EXPECT_FALSE(m_pContr->TestNotAxisReady(static_cast<int>(0x84040000)));
  diagtest::TakeMessages();
  m_vSm[1]->m_bReady = true;
  EXPECT_TRUE(m_pContr->TestAxisReady(0));
  m_pContr->SysSetControllerStop(lFirst);
  m_pContr->DiagResetControllerStop(lAll);
  EXPECT_EQ(m_vLog, (std::vector<std::string>{"ax1 SysSetStop", "ax1 DiagResetStop", "ax2 DiagResetStop"}));
  // The axes have no diagnosis task yet: nothing refuses.
  EXPECT_TRUE(m_pContr->SetPriority(120));
  EXPECT_TRUE(diagtest::TakeMessages().empty());
}
