// The system functions over objects by logical address: parameters and
// names over a registry whose sized accesses answer as a test says and
// over objects of a test I/O configuration; positions, velocities and
// position exchange over real encoder controllers and a test axis with a
// drive in the configuration; master encoders over the controllers and
// recorders in the links of the outputs; the spline calculators; the
// touch-probe chain over container doubles and a drive's probe input of
// the configuration; the cycle check of the calling IEC task.
#include "SysBauObj.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Axis.h"
#include "CSpline3.h"
#include "CmpOrimIecNeighbours.h"
#include "DiagTestDoubles.h"
#include "DriveTestDrive.h"
#include "GlobalSeams.h"
#include "LogGeb.h"
#include "LogGebBasic.h"
#include "LogGebContr.h"
#include "ObjVerwIECTaskContr.h"
#include "ObjVerwObjektContr.h"
#include "ObjVerwTestObj.h"
#include "ObjVerwTestObjContr.h"
#include "ObjVerwVez.h"
#include "SumEnc.h"
#include "SumEncContr.h"
#include "SumEncIn.h"
#include "SumEncInContr.h"
#include "QuorvaneMInContr.h"
#include "SercosIOMIn.h"
#include "SyncDataOut.h"
#include "SysBauCtrl.h"
#include "Tb6MInContr.h"
// Behind the firmware's headers: the runtime's result macros.
#include "CmpOrimBase.h"
#include "CmpOrimTestDoubles.h"

using diagtest::DiagFixture;

namespace {

using N = CL_SysBauObjNeighbours;

// The registry of the start-up without runtime; its sized accesses
// answer m_lAnswer (writing m_dValue on a read) while m_bAnswer is set,
// and record the packed address and size they were given.
class RegistryDouble final : public CL_ObjVerwObjektContr {
 public:
  struct Call {
    int lLogAdr;
    int lSize;
  };
  RegistryDouble() : CL_ObjVerwObjektContr(0) {}
  int32_t LeseParCom(int lLogAdr, void* pBuffer, int* plSize) override {
    if (!m_bAnswer) return CL_ObjVerwObjektContr::LeseParCom(lLogAdr, pBuffer, plSize);
    m_vCalls.push_back({lLogAdr, *plSize});
    if (m_lAnswer == 0) memcpy(pBuffer, &m_dValue, static_cast<size_t>(*plSize));
    return m_lAnswer;
  }
  int32_t SchreibParCom(int lLogAdr, void* pBuffer, int* plSize) override {
    if (!m_bAnswer) return CL_ObjVerwObjektContr::SchreibParCom(lLogAdr, pBuffer, plSize);
    m_vCalls.push_back({lLogAdr, *plSize});
    return m_lAnswer;
  }
  bool m_bAnswer = false;
  int32_t m_lAnswer = 0;
  double m_dValue = 0.0;
  std::vector<Call> m_vCalls;
};

// An axis of the configuration; its drive is whatever the test hangs in.
class TestAxis final : public CL_Axis {
 public:
  explicit TestAxis(S_LogicalAddress st) : CL_Axis(st, 0xE6, 1) {}
  CL_SercosSlave* GetSercosSlaveRef() override { return m_pSercosSlave; }
};

// An object of the configuration (module type 0x8077) with parameters 1
// and 2 of four bytes each.
class ConfObj final : public CL_Kel7ObjMitPar {
 public:
  ConfObj() : CL_Kel7ObjMitPar(S_LogicalAddress{0x8077, 0, 0}, 30) {
    m_pPar1 = std::make_unique<TestPar>(0x77000001, "ED", "Par1", this, &m_alVar[0]);
    m_pPar2 = std::make_unique<TestPar>(0x77000002, "ED", "Par2", this, &m_alVar[1]);
  }
  std::unique_ptr<TestPar> m_pPar1, m_pPar2;
  int32_t m_alVar[2] = {0x11111111, 0x22222222};
};

// The I/O configuration of the main component's driver: objects bound to
// their connectors, found by GetInstanzFromLogAddr.
class ConfigFixture : public DiagFixture {
 protected:
  void SetUp() override {
    DiagFixture::SetUp();
    m_drv.m_pIoMgr = &m_ioMgr;
    m_drv.m_pConfig = &m_cfg;
    CL_CmpOrimBase::InstallLookups();
  }
  void TearDown() override {
    InTask([this] { m_vObjects.clear(); });
    DiagFixture::TearDown();
  }
  template <class T>
  T* Connect(std::unique_ptr<T> p, uint16_t usType, uint32_t ulInstance) {
    const int i = m_cfg.Add(usType, -1, static_cast<int>(ulInstance));
    m_vDrivers.push_back(std::make_unique<orimtest::ConnectorDrv>());
    orimtest::ConnectorDrv& d = *m_vDrivers.back();
    Addr32From(static_cast<CL_Kel7ObjMitPar*>(p.get()), &d.m_info.hSpecific);
    Addr32From(static_cast<IBase*>(&d), &m_cfg.C(i)->hIoDrv);
    p->SetConnectorWithParRef(m_cfg.C(i));
    T* pRaw = p.get();
    m_vObjects.push_back(std::move(p));
    return pRaw;
  }

  orimtest::IoMgrDouble m_ioMgr;
  orimtest::Config m_cfg;
  orimtest::DrvDouble m_drv;
  std::vector<std::unique_ptr<orimtest::ConnectorDrv>> m_vDrivers;
  std::vector<std::unique_ptr<CL_Kel7ObjMitPar>> m_vObjects;
};

class ParameterTest : public ConfigFixture {
 protected:
  void TearDown() override {
    InTask([] {
      delete g_pObjVerwTestObjContr;
      delete g_pObjVerwObjektContr;
      g_pObjVerwObjektContr = nullptr;
      delete g_pObjVerwIECTaskContr;
      delete g_pObjVerwVez;
    });
    ConfigFixture::TearDown();
  }
  // The registry with the test objects entered, the second named "AXIS1".
  RegistryDouble* Registry() {
    RegistryDouble* p = nullptr;
    InTask([&] {
      p = new RegistryDouble();
      p->AddObjekt(new CL_ObjVerwTestObjContr(3), 0x0E000000);
      g_pObjVerwTestObj[1]->SchreibName("AXIS1");
    });
    return p;
  }
};

}  // namespace

TEST_F(ParameterTest, RegistryResultsMapToTheProgramsCodes) {
  RegistryDouble* r = Registry();
  r->m_bAnswer = true;
  const S_LogicalAddress st{0x800E, 1, 2};
  struct Case {
    int32_t lRegistry, lGet, lSet;
  } const cases[] = {{0, 0, 0}, {-1300, -1, -99}, {-105, -99, -99}, {-200, -99, -99}};
  for (const Case& c : cases) {
    r->m_lAnswer = c.lRegistry;
    r->m_vCalls.clear();
    int32_t l = 0;
    EXPECT_EQ(c.lGet, GetParameterIec(st, &l, 4)) << c.lRegistry;
    EXPECT_EQ(c.lSet, SetParameterIec(st, &l, 4)) << c.lRegistry;
    ASSERT_EQ(2u, r->m_vCalls.size());
    for (const auto& call : r->m_vCalls) {
      EXPECT_EQ(0x0E020002, call.lLogAdr);
      EXPECT_EQ(4, call.lSize);
    }
  }
  // A program's null buffer or negative size reaches no callee.
  r->m_vCalls.clear();
  int32_t l = 0;
  EXPECT_EQ(-99, GetParameterIec(st, nullptr, 4));
  EXPECT_EQ(-99, GetParameterIec(st, &l, -1));
  EXPECT_EQ(-99, SetParameterIec(st, nullptr, 4));
  EXPECT_TRUE(r->m_vCalls.empty());
}

TEST_F(ParameterTest, ALogicalEncodersDoubleReadIntoFourBytesIsAFloat) {
  RegistryDouble* r = Registry();
  r->m_bAnswer = true;
  r->m_dValue = 1.5;
  // Instance 2 of a logical encoder, parameter 4.
  const S_LogicalAddress st{0x800D, 2, 4};
  uint8_t ab[12];
  memset(ab, 0xA5, sizeof ab);
  EXPECT_EQ(0, GetParameterIec(st, ab, 4));
  ASSERT_EQ(1u, r->m_vCalls.size());
  EXPECT_EQ(0x0D030004, r->m_vCalls[0].lLogAdr);
  EXPECT_EQ(8, r->m_vCalls[0].lSize);
  float f = 0.0f;
  memcpy(&f, ab, 4);
  EXPECT_EQ(1.5f, f);
  EXPECT_EQ(0xA5, ab[4]) << "nothing past the four bytes";
  // Size 8: the double as it is.
  double d = 0.0;
  EXPECT_EQ(0, GetParameterIec(st, &d, 8));
  EXPECT_EQ(1.5, d);
  // A refused read stores nothing.
  r->m_lAnswer = -105;
  memset(ab, 0xA5, sizeof ab);
  EXPECT_EQ(-99, GetParameterIec(st, ab, 4));
  EXPECT_EQ(0xA5, ab[0]);
  // Another parameter of the encoder is no special case.
  r->m_lAnswer = 0;
  r->m_vCalls.clear();
  EXPECT_EQ(0, GetParameterIec(S_LogicalAddress{0x800D, 2, 5}, ab, 4));
  EXPECT_EQ(4, r->m_vCalls.at(0).lSize);
}

// The configuration's object answers first, and its refusal is no
// success: a write of the wrong size or to a parameter it lacks, and a
// read into a buffer too small, which gets only its own bytes.
TEST_F(ParameterTest, AConfiguredObjectsRefusalIsReported) {
  ConfObj* pObj = nullptr;
  InTask([&] { pObj = Connect(std::make_unique<ConfObj>(), 0x8077, 0); });
  RegistryDouble* r = Registry();
  r->m_bAnswer = true;
  int32_t l = 0;
  EXPECT_EQ(0, GetParameterIec(S_LogicalAddress{0x8077, 0, 2}, &l, 4));
  EXPECT_EQ(0x22222222, l);
  uint8_t ab[4] = {0, 0, 0xEE, 0xEE};
  EXPECT_EQ(-1, GetParameterIec(S_LogicalAddress{0x8077, 0, 1}, ab, 2));
  EXPECT_EQ(0x11, ab[0]);
  EXPECT_EQ(0xEE, ab[2]);
  EXPECT_EQ(-99, GetParameterIec(S_LogicalAddress{0x8077, 0, 9}, &l, 4));
  l = 77;
  EXPECT_EQ(0, SetParameterIec(S_LogicalAddress{0x8077, 0, 1}, &l, 4));
  EXPECT_EQ(77, pObj->m_alVar[0]);
  l = 78;
  EXPECT_EQ(-99, SetParameterIec(S_LogicalAddress{0x8077, 0, 1}, &l, 2));
  EXPECT_EQ(-99, SetParameterIec(S_LogicalAddress{0x8077, 0, 9}, &l, 4));
  EXPECT_EQ(77, pObj->m_alVar[0]);
  EXPECT_TRUE(r->m_vCalls.empty()) << "the registry is not asked";
}

TEST_F(ParameterTest, WithoutRegistryNothingIsReadOrSaved) {
  int32_t l = 5;
  EXPECT_EQ(-99, GetParameterIec(S_LogicalAddress{0x800E, 1, 2}, &l, 4));
  EXPECT_EQ(-99, SetParameterIec(S_LogicalAddress{0x800E, 1, 2}, &l, 4));
  EXPECT_EQ(5, l);
  EXPECT_EQ(-99, SysSaveParameterIec());
  const S_LogicalAddress st = GetObjLogAdrByNameIec("AXIS1");
  EXPECT_TRUE(CL_Kel7Identifizierbar::CompareStLogicalAddress(cstLogicalAddressInvalid, st));
}

TEST_F(ParameterTest, ObjectNamesFitTheBufferOrAreRefused) {
  Registry();
  const S_LogicalAddress st{0x800E, 1, 0};
  struct Case {
    S_LogicalAddress st;
    int32_t lSize;
    bool bBuffer;
    int32_t lResult;
    const char* pcText;  // the buffer after the call
  } const cases[] = {
      {st, 5, true, -2, ""},
      {st, 6, true, 0, "AXIS1"},
      {st, 40, true, 0, "AXIS1"},
      {{0x800E, 1, 7}, 6, true, 0, "AXIS1"},
      {st, 0, true, -99, "zz"},
      {st, 6, false, -99, nullptr},
      {cstLogicalAddressInvalid, 6, true, -99, "zz"},
      // A test object without name.
      {{0x800E, 2, 0}, 6, true, -99, ""},
  };
  for (const Case& c : cases) {
    char ac[48];
    memset(ac, 'z', sizeof ac);
    ac[2] = '\0';
    EXPECT_EQ(c.lResult, GetObjNameByLogAdrIec(c.st, c.lSize, c.bBuffer ? ac : nullptr)) << c.lSize;
    if (c.pcText != nullptr) {
      EXPECT_STREQ(c.pcText, ac) << c.lSize;
    }
    EXPECT_EQ('z', ac[c.lSize > 0 && c.lSize < 40 ? c.lSize : 47]) << "nothing past the buffer";
  }
  EXPECT_TRUE(CL_Kel7Identifizierbar::CompareStLogicalAddress(st, GetObjLogAdrByNameIec("AXIS1")));
  EXPECT_TRUE(
      CL_Kel7Identifizierbar::CompareStLogicalAddress(cstLogicalAddressInvalid, GetObjLogAdrByNameIec("NOBODY")));
  EXPECT_TRUE(
      CL_Kel7Identifizierbar::CompareStLogicalAddress(cstLogicalAddressInvalid, GetObjLogAdrByNameIec(nullptr)));
}

// Without the runtime's component manager the store cannot be written: a
// failed save is no success.
TEST_F(ParameterTest, AFailedSaveIsReported) {
  Registry();
  EXPECT_EQ(-99, SysSaveParameterIec());
}

// Saving one parameter reads it as programs read it: a configured
// object's refusal stops the save.
TEST_F(ParameterTest, SavingOneParameterReadsThroughTheSystemFunction) {
  EXPECT_EQ(CL_CmpOrimSaveParNeighbours::m_pfnGetParameter, &GetParameterIec);
  RegistryDouble* r = Registry();
  r->m_bAnswer = true;
  r->m_lAnswer = -105;
  InTask([] {
    S_LogicalAddress st{0x800E, 1, 2};
    EXPECT_EQ(-99, SysSaveParByLogAddrIec(&st));
  });
}

TEST(SysBauObjSeams, TheLibraryRowsAreLinked) {
  using I = CL_CmpOrimIecNeighbours;
  EXPECT_EQ(I::m_pfnGetParameter, &GetParameterIec);
  EXPECT_EQ(I::m_pfnSetParameter, &SetParameterIec);
  EXPECT_EQ(I::m_pfnGetObjLogAdrByName, &GetObjLogAdrByNameIec);
  EXPECT_EQ(I::m_pfnGetObjNameByLogAdr, &GetObjNameByLogAdrIec);
  EXPECT_EQ(I::m_pfnSysSaveParameter, &SysSaveParameterIec);
  EXPECT_EQ(I::m_pfnGetPosition, static_cast<double (*)(S_LogicalAddress)>(&GetPositionIec));
  EXPECT_EQ(I::m_pfnGetPositionAddr, &GetPositionAddrIec);
  EXPECT_EQ(I::m_pfnGetVelocity, &GetVelocityIec);
  EXPECT_EQ(I::m_pfnPosVelTimeGet, &PosVelTimeGetIec);
  EXPECT_EQ(I::m_pfnPosVelTimeEnable, &PosVelTimeEnableIec);
  EXPECT_EQ(I::m_pfnSetMasterEncoder, &SetMasterEncoderIec);
  EXPECT_EQ(I::m_pfnCSpline, &CSplineIec);
  EXPECT_EQ(I::m_pfnCSpline2, &CSpline2Iec);
  EXPECT_EQ(I::m_pfnCSpline3, &CSpline3Iec);
}

namespace {

// Two logical encoders, a sum encoder with three inputs (the first two
// in its slots 0 and 1, the third without parent and so without slot)
// and an axis 0x8066 instance 0 with a drive.
class PositionTest : public ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    m_pLog = std::make_unique<CL_LogGebContr>(2);
    m_pSum = std::make_unique<CL_SumEncContr>(1);
    m_pIn = std::make_unique<CL_SumEncInContr>(3);
    m_pLog->Init();
    g_pSumEncIn[0]->SetObjParent(g_pSumEnc[0]);
    g_pSumEncIn[1]->SetObjParent(g_pSumEnc[0]);
    m_pIn->Init();
    InTask([this] {
      m_pAxis = Connect(std::make_unique<TestAxis>(S_LogicalAddress{0x8066, 0, 0}), 0x8066, 0);
      m_pDrive = std::make_unique<drivetest::TestDrive>(m_pAxis);
      m_pAxis->m_pSercosSlave = m_pDrive.get();
    });
  }
  void TearDown() override {
    InTask([this] {
      m_pAxis->m_pSercosSlave = nullptr;
      m_pDrive.reset();
    });
    m_pIn.reset();
    m_pSum.reset();
    m_pLog.reset();
    ConfigFixture::TearDown();
  }
  std::unique_ptr<CL_LogGebContr> m_pLog;
  std::unique_ptr<CL_SumEncContr> m_pSum;
  std::unique_ptr<CL_SumEncInContr> m_pIn;
  TestAxis* m_pAxis = nullptr;
  std::unique_ptr<drivetest::TestDrive> m_pDrive;
};

}  // namespace

TEST_F(PositionTest, EachKindGivesItsObjectsPosition) {
  CL_LogGeb* pEnc = g_pLogGeb[1];
  *pEnc->GetPositionRef() = 12.5;
  g_pSumEnc[0]->m_dPosition = 30.25;
  ASSERT_EQ(1, g_pSumEncIn[1]->m_lIndex);
  g_pSumEnc[0]->m_adInPosition[0] = 1.0;
  g_pSumEnc[0]->m_adInPosition[1] = -4.75;
  *m_pDrive->GetRefPositionRef() = 100.125;
  struct Case {
    S_LogicalAddress st;
    double dPos;
    const double* pdAddr;
  } const cases[] = {
      {{0x800D, 1, 0}, 12.5, pEnc->GetPositionRef()},
      {{0x8021, 0, 0}, 30.25, &g_pSumEnc[0]->m_dPosition},
      {{0x8022, 0, 0}, 1.0, &g_pSumEnc[0]->m_adInPosition[0]},
      {{0x8022, 1, 0}, -4.75, &g_pSumEnc[0]->m_adInPosition[1]},
      {{0x8066, 0, 0}, 100.125, m_pDrive->GetRefPositionRef()},
      // No object there, no position kind, an input without slot.
      {{0x800D, 5, 0}, 0.0, nullptr},
      {{0x800B, 0, 0}, 0.0, nullptr},
      {{0x8066, 4, 0}, 0.0, nullptr},
      {{0x8084, 0, 0}, 0.0, nullptr},
      {{0x8022, 2, 0}, 0.0, nullptr},
      {cstLogicalAddressInvalid, 0.0, nullptr},
  };
  InTask([&] {
    for (const Case& c : cases) {
      EXPECT_EQ(c.dPos, GetPositionIec(c.st)) << std::hex << c.st.ulModuleType << " " << c.st.ulInstance;
      EXPECT_EQ(c.dPos, GetPositionIec(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(c.st)));
      EXPECT_EQ(c.pdAddr, GetPositionAddrIec(c.st)) << std::hex << c.st.ulModuleType << " " << c.st.ulInstance;
    }
  });
  // The sum encoder's position through its "Position" parameter's variable.
  EXPECT_EQ(static_cast<void*>(GetPositionAddrIec(S_LogicalAddress{0x8021, 0, 0})), g_pSumEnc[0]->ErmittleParAdr(1));
}

TEST_F(PositionTest, AnAxisWithoutDriveHasNoPosition) {
  InTask([this] {
    m_pAxis->m_pSercosSlave = nullptr;
    const S_LogicalAddress st{0x8066, 0, 0};
    EXPECT_EQ(0.0, GetPositionIec(st));
    EXPECT_EQ(nullptr, GetPositionAddrIec(st));
    EXPECT_EQ(0.0, GetVelocityIec(st));
    EXPECT_EQ(-99, PosVelTimeEnableIec(st, 1));
    EXPECT_EQ(-99, PosVelTimeGetIec(st, nullptr, nullptr, nullptr, nullptr));
  });
}

TEST_F(PositionTest, VelocitiesOfSumEncodersAndAxesAreFloats) {
  // A velocity word whose value no float holds exactly.
  m_pDrive->m_lVelocity24_8 = 123456789;
  const double dDrive = m_pDrive->Velocity24_8ToUnitsSecNoDir(123456789);
  ASSERT_NE(dDrive, static_cast<double>(static_cast<float>(dDrive)));
  g_pLogGeb[0]->m_lInterneVelocity = 12345679;
  const double dEnc = g_pLogGeb[0]->GetVelocity();
  ASSERT_NE(dEnc, static_cast<double>(static_cast<float>(dEnc)));
  struct Case {
    S_LogicalAddress st;
    double dSum;  // the sum encoder's velocity for the case
    double dVel;
  } const cases[] = {
      {{0x8021, 0, 0}, 250.0, 250.0},
      {{0x8021, 0, 0}, 0.1, static_cast<float>(0.1)},
      {{0x8066, 0, 0}, 0.0, static_cast<float>(dDrive)},
      // A logical encoder's velocity is not rounded.
      {{0x800D, 0, 0}, 0.0, dEnc},
      // Inputs have no velocity of their own.
      {{0x8022, 0, 0}, 5.0, 0.0},
      {{0x8021, 3, 0}, 5.0, 0.0},
  };
  InTask([&] {
    for (const Case& c : cases) {
      g_pSumEnc[0]->m_dVelocity = c.dSum;
      EXPECT_EQ(c.dVel, GetVelocityIec(c.st)) << std::hex << c.st.ulModuleType << " " << c.dSum;
    }
  });
}

TEST_F(PositionTest, PositionExchangeOfEncodersAndAxes) {
  tPOS_VEL_TSC rec{};
  rec.dMechRefPos = 7.5;
  rec.dRefVelocity = -2.0;
  g_pLogGeb[0]->GetPosVelTscXchg().Put(rec);
  rec.dMechRefPos = 9.5;
  m_pDrive->m_PosVelXchg.Put(rec);
  struct Case {
    S_LogicalAddress st;
    CL_Xchg1ToMany<tPOS_VEL_TSC>* pXchg;
    double dPos;
  } const cases[] = {
      {{0x800D, 0, 0}, &g_pLogGeb[0]->GetPosVelTscXchg(), 7.5},
      {{0x8066, 0, 0}, &m_pDrive->m_PosVelXchg, 9.5},
  };
  InTask([&] {
    for (const Case& c : cases) {
      EXPECT_EQ(0, PosVelTimeEnableIec(c.st, 1));
      EXPECT_TRUE(c.pXchg->GetEnable());
      EXPECT_EQ(0, PosVelTimeEnableIec(c.st, 2)) << "only 1 is on";
      EXPECT_FALSE(c.pXchg->GetEnable());
      EXPECT_EQ(0, PosVelTimeEnableIec(c.st, 1));
      EXPECT_EQ(0, PosVelTimeEnableIec(c.st, 0));
      EXPECT_FALSE(c.pXchg->GetEnable());
      double dPos = 0.0, dVel = 0.0, dAge = -1.0;
      uint32_t ulTsc = 0;
      EXPECT_EQ(0, PosVelTimeGetIec(c.st, &dPos, &dVel, &ulTsc, &dAge));
      EXPECT_EQ(c.dPos, dPos);
      EXPECT_EQ(-2.0, dVel);
      EXPECT_GE(dAge, 0.0);
      // An output a program leaves out is skipped.
      EXPECT_EQ(0, PosVelTimeGetIec(c.st, nullptr, nullptr, nullptr, nullptr));
    }
    // Sum encoders and other kinds have no exchange.
    for (S_LogicalAddress st : {S_LogicalAddress{0x8021, 0, 0}, S_LogicalAddress{0x8022, 0, 0},
                                S_LogicalAddress{0x800B, 0, 0}, S_LogicalAddress{0x8066, 4, 0}}) {
      double dPos = 3.0;
      EXPECT_EQ(-99, PosVelTimeEnableIec(st, 1));
      EXPECT_EQ(-99, PosVelTimeGetIec(st, &dPos, nullptr, nullptr, nullptr));
      EXPECT_EQ(3.0, dPos);
    }
  });
}

TEST(SysBauPositions, WithoutControllersEveryKindGivesItsFailureValue) {
  for (uint32_t ulType : {0x800Du, 0x8021u, 0x8022u, 0x8066u, 0x8084u, 0x8097u}) {
    const S_LogicalAddress st{ulType, 0, 0};
    EXPECT_EQ(0.0, GetPositionIec(st));
    EXPECT_EQ(nullptr, GetPositionAddrIec(st));
    EXPECT_EQ(0.0, GetVelocityIec(st));
    EXPECT_EQ(-99, PosVelTimeEnableIec(st, 1));
    EXPECT_EQ(-99, PosVelTimeGetIec(st, nullptr, nullptr, nullptr, nullptr));
  }
}

namespace {

struct MasterCall {
  S_LogicalAddress stSlave, stMaster;
  int32_t lPacked;
};
std::vector<MasterCall>& Calls() {
  static std::vector<MasterCall> v;
  return v;
}
int32_t IncOutRecorder(S_LogicalAddress stSlave, S_LogicalAddress stMaster) {
  Calls().push_back({stSlave, stMaster, 0});
  return 41;
}
int32_t SyncOutRecorder(CL_SyncDataOut* p, int32_t lMaster) {
  EXPECT_EQ(g_pSyncDataOut, p);
  Calls().push_back({{}, {}, lMaster});
  return 42;
}

// An axis master for the logical encoders: anything that is not null.
drivetest::TestDrive* s_pMasterDrive = nullptr;
int32_t s_lMasterWord = 0;
double s_dMasterDelay = 0.0;
bool FindMaster(int32_t, S_LogGebAxisMaster* p) {
  p->pDrive = s_pMasterDrive;
  p->pEncSource = s_pMasterDrive;
  p->pdShaftDelay = &s_dMasterDelay;
  p->plWord = &s_lMasterWord;
  p->pcName = "AX";
  return true;
}

bool Same(S_LogicalAddress a, S_LogicalAddress b) { return CL_Kel7Identifizierbar::CompareStLogicalAddress(a, b); }

class MasterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Calls().clear();
    m_pfnSavedFind = CL_LogGebBasic::m_pfnFindAxisMaster;
  }
  void TearDown() override {
    N::m_pfnIncOutSetMasterEncoder = nullptr;
    N::m_pfnSetMasterEncoderSyncDataOut = nullptr;
    g_pSyncDataOut = nullptr;
    CL_LogGebBasic::m_pfnFindAxisMaster = m_pfnSavedFind;
  }
  decltype(CL_LogGebBasic::m_pfnFindAxisMaster) m_pfnSavedFind = nullptr;
};

}  // namespace

TEST_F(MasterTest, LogicalEncodersTakeTheirMasterFromTheirController) {
  EXPECT_EQ(-1, SetMasterEncoderIec(S_LogicalAddress{0x800D, 0, 0}, S_LogicalAddress{0x800B, 0, 0}));
  EXPECT_EQ(-1, SetMasterEncoder2(0x0D010000, 0x0B010000, 3));
  CL_LogGebContr lg(1);
  drivetest::TestDrive drive;
  s_pMasterDrive = &drive;
  CL_LogGebBasic::m_pfnFindAxisMaster = &FindMaster;
  // The controller's answers: no such virtual encoder, a mode the axis
  // master refuses, an accepted one, an encoder the controller lacks.
  EXPECT_EQ(-2, SetMasterEncoder2(0x0D010000, 0x0B010000, 3));
  EXPECT_EQ(-3, SetMasterEncoder2(0x0D010000, 0x84010000, 4));
  EXPECT_EQ(0, SetMasterEncoder2(0x0D010000, 0x84010000, 5));
  EXPECT_EQ(-1, SetMasterEncoder2(0x0D020000, 0x84010000, 5));
  // The record form couples with mode 3.
  EXPECT_EQ(0, SetMasterEncoderIec(S_LogicalAddress{0x800D, 0, 0}, S_LogicalAddress{0x8084, 0, 0}));
  EXPECT_EQ(-2, SetMasterEncoderIec(S_LogicalAddress{0x800D, 0, 0}, S_LogicalAddress{0x800B, 0, 0}));
  EXPECT_TRUE(Calls().empty());
  s_pMasterDrive = nullptr;
}

TEST_F(MasterTest, TheDataOutputIsTheSingleOne) {
  EXPECT_EQ(-1, SetMasterEncoder2(0x70010000, 0x0D010000, 3)) << "no data output";
  EXPECT_EQ(-1, SetMasterEncoderIec(S_LogicalAddress{0x8070, 0, 0}, S_LogicalAddress{0x800D, 0, 0}));
  CL_SyncDataOut out;
  g_pSyncDataOut = &out;
  EXPECT_EQ(-1, SetMasterEncoder2(0x70010000, 0x0D010000, 3)) << "the output's link is missing";
  N::m_pfnSetMasterEncoderSyncDataOut = &SyncOutRecorder;
  EXPECT_EQ(-1, SetMasterEncoder2(0x70020000, 0x0D010000, 3));
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(42, SetMasterEncoder2(0x70010000, 0x0D020000, 3));
  EXPECT_EQ(42, SetMasterEncoderIec(S_LogicalAddress{0x8070, 0, 0}, S_LogicalAddress{0x8021, 1, 0}));
  ASSERT_EQ(2u, Calls().size());
  EXPECT_EQ(0x0D020000, Calls()[0].lPacked);
  EXPECT_EQ(0x21020000, Calls()[1].lPacked);
}

TEST_F(MasterTest, OtherSlavesAreIncrementalOutputsWithTheAddressesUnpacked) {
  EXPECT_EQ(-1, SetMasterEncoder2(0x28010000, 0x0D020000, 3)) << "outputs not built";
  EXPECT_EQ(-1, SetMasterEncoderIec(S_LogicalAddress{0x8028, 0, 0}, S_LogicalAddress{0x800D, 1, 0}));
  N::m_pfnIncOutSetMasterEncoder = &IncOutRecorder;
  EXPECT_EQ(41, SetMasterEncoder2(0x28010000, 0x0D020000, 9));
  EXPECT_EQ(41, SetMasterEncoderIec(S_LogicalAddress{0x8028, 1, 0}, S_LogicalAddress{0x8021, 0, 0}));
  ASSERT_EQ(2u, Calls().size());
  EXPECT_TRUE(Same(S_LogicalAddress{0x8028, 0, 0}, Calls()[0].stSlave));
  EXPECT_TRUE(Same(S_LogicalAddress{0x800D, 1, 0}, Calls()[0].stMaster));
  EXPECT_TRUE(Same(S_LogicalAddress{0x8028, 1, 0}, Calls()[1].stSlave));
  EXPECT_TRUE(Same(S_LogicalAddress{0x8021, 0, 0}, Calls()[1].stMaster));
}

namespace {

// A calculator that records its arguments and its life.
struct SplineLog {
  int lMade = 0;
  int lDestroyed = 0;
  std::string sArgs;
  int32_t lAnswer = 0;
};
SplineLog& Log() {
  static SplineLog s;
  return s;
}
class TestCalculator {
 public:
  TestCalculator() { Log().lMade++; }
  ~TestCalculator() { Log().lDestroyed++; }
  int32_t CSpline(char* pcIn, char* pcOut) {
    Log().sArgs = std::string(pcIn) + "|" + pcOut;
    return Log().lAnswer;
  }
  int32_t CSpline(int32_t lType, int32_t lN, double dStart, double dEnd, double* pdX, double* pdY) {
    Log().sArgs = std::to_string(lType) + "|" + std::to_string(lN) + "|" + std::to_string(dStart) + "|" +
                  std::to_string(dEnd) + "|" + std::to_string(pdX[0]) + "|" + std::to_string(pdY[0]);
    return Log().lAnswer;
  }
};

}  // namespace

TEST(SysBauSplines, OneCalculatorPerCallWithTheArgumentsInOrder) {
  char acIn[] = "IN", acOut[] = "OUT";
  double dX = 0.5, dY = 0.25;
  for (int32_t lAnswer : {0, -4, 7}) {
    Log() = SplineLog{};
    Log().lAnswer = lAnswer;
    EXPECT_EQ(lAnswer, SysBauSplineOnce<TestCalculator>(acIn, acOut));
    EXPECT_EQ("IN|OUT", Log().sArgs);
    EXPECT_EQ(lAnswer, SysBauSplineOnce<TestCalculator>(int32_t{2}, int32_t{5}, 1.5, -1.5, &dX, &dY));
    EXPECT_EQ("2|5|1.500000|-1.500000|0.500000|0.250000", Log().sArgs);
    EXPECT_EQ(2, Log().lMade);
    EXPECT_EQ(2, Log().lDestroyed);
  }
}

// The real calculators answer for their own checks, so each function is
// seen to reach its own one with its arguments in place.
TEST(SysBauSplines, EachFunctionReachesItsCalculator) {
  char acIn[] = "NOSUCHIN", acOut[] = "OUT";
  EXPECT_EQ(-3, CSplineIec(acIn, acOut));
  EXPECT_EQ(-3, CSpline2Iec(acIn, acOut));
  double adX[3] = {0.0, 1.0, 2.0}, adY[3] = {0.0, 1.0, 0.0};
  EXPECT_EQ(-4, CSpline3Iec(3, 3, 0.0, 0.0, adX, adY)) << "type";
  EXPECT_EQ(-1, CSpline3Iec(0, 2, 0.0, 0.0, adX, adY)) << "count";
  double adBad[3] = {0.0, 2.0, 1.0};
  EXPECT_EQ(ERR_CSPLINE3_X_ORDER, CSpline3Iec(0, 3, 0.0, 0.0, adBad, adY)) << "the x list is the fifth";
  EXPECT_EQ(ERR_CSPLINE3_NO_Y, CSpline3Iec(0, 3, 0.0, 0.0, adX, nullptr)) << "the y list is the sixth";
}

/* ---- touch probes ---- */

namespace {

// Every call a container or a drive's input took, in order.
std::vector<std::string>& ProbeCalls() {
  static std::vector<std::string> v;
  return v;
}

std::string Hex32(int32_t l) {
  char ac[16];
  snprintf(ac, sizeof ac, "0x%08x", static_cast<unsigned>(l));
  return ac;
}

std::string EdgeCall(const char* pcWho, int32_t lProbe, int32_t lSource, int32_t lEdge, bool bVariant, double dLow,
                     double dHigh) {
  char ac[160];
  snprintf(ac, sizeof ac, "%s TPEdge %s %s %d %d %g %g", pcWho, Hex32(lProbe).c_str(), Hex32(lSource).c_str(),
           static_cast<int>(lEdge), bVariant ? 1 : 0, dLow, dHigh);
  return ac;
}

// A touch-probe container answering m_lAnswer to each operation.
template <class TContainer>
class ContainerDouble final : public TContainer {
 public:
  explicit ContainerDouble(const char* pcWho) : m_pcWho(pcWho) {}
  int32_t TPEdge(int32_t lProbe, int32_t lSource, int32_t lEdge, bool bVariant, double dLow, double dHigh) override {
    ProbeCalls().push_back(EdgeCall(m_pcWho, lProbe, lSource, lEdge, bVariant, dLow, dHigh));
    return m_lAnswer;
  }
  int32_t TPReset(int32_t lProbe) override {
    ProbeCalls().push_back(std::string(m_pcWho) + " TPReset " + Hex32(lProbe));
    return m_lAnswer;
  }
  int32_t TPOff(int32_t lProbe) override {
    ProbeCalls().push_back(std::string(m_pcWho) + " TPOff " + Hex32(lProbe));
    return m_lAnswer;
  }
  const char* m_pcWho;
  int32_t m_lAnswer = -1;
};

// A drive's touch-probe input (module type 0x8093) as the configuration
// holds it.
class DriveProbe final : public CL_SercosIOMIn {
 public:
  explicit DriveProbe(uint32_t ulInstance) : CL_SercosIOMIn(S_LogicalAddress{0x8093, ulInstance, 0}, true) {}
  int32_t TPEdge(int32_t lInstance, int32_t lSource, int32_t lEdge, bool bVariant, double dLow,
                 double dHigh) override {
    ProbeCalls().push_back(EdgeCall("input", lInstance, lSource, lEdge, bVariant, dLow, dHigh));
    return 9;
  }
  int32_t TPReset(int32_t lInstance) override {
    ProbeCalls().push_back("input TPReset " + Hex32(lInstance));
    return 9;
  }
  int32_t TPOff(int32_t lInstance) override {
    ProbeCalls().push_back("input TPOff " + Hex32(lInstance));
    return 9;
  }
};

class TouchProbeTest : public ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    ProbeCalls().clear();
  }
  void TearDown() override {
    g_pTb6MInContr = nullptr;
    g_pQuorvaneMInContr = nullptr;
    ConfigFixture::TearDown();
  }
  ContainerDouble<CL_Tb6MInContr> m_bus{"bus"};
  ContainerDouble<CL_QuorvaneMInContr> m_board{"board"};
};

}  // namespace

// The field bus's container first, then the board's, then a drive's
// probe by its instance number: the first answer other than -1; the
// edge's arguments reach the one that answers unchanged.
TEST_F(TouchProbeTest, TheFirstContainerThatTakesTheProbeAnswers) {
  Connect(std::make_unique<DriveProbe>(1), 0x8093, 1);
  const S_LogicalAddress stSource{0x800D, 0, 0};
  const std::string sBus = EdgeCall("bus", 0x93020000, 0x0D010000, 2, true, -1.5, 2.5);
  const std::string sBoard = EdgeCall("board", 0x93020000, 0x0D010000, 2, true, -1.5, 2.5);
  const struct Case {
    bool bBus, bBoard;
    int32_t lBus, lBoard;
    S_LogicalAddress stProbe;
    int32_t lResult;
    std::vector<std::string> vCalls;
  } cases[] = {
      {true, true, 0, 5, {0x8093, 1, 0}, 0, {sBus}},
      {true, true, -1, 7, {0x8093, 1, 0}, 7, {sBus, sBoard}},
      {true, true, -1, -1, {0x8093, 1, 0}, 9, {sBus, sBoard, EdgeCall("input", 1, 0x0D010000, 2, true, -1.5, 2.5)}},
      {false, false, 0, 0, {0x8093, 1, 0}, 9, {EdgeCall("input", 1, 0x0D010000, 2, true, -1.5, 2.5)}},
      // No drive's probe at the address, or no drive's probe type.
      {true, false, -1, 0, {0x8093, 2, 0}, -1, {EdgeCall("bus", 0x93030000, 0x0D010000, 2, true, -1.5, 2.5)}},
      {false, false, 0, 0, {0x8048, 1, 0}, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lBus) + " " + std::to_string(c.lBoard) + " " + Hex32(c.stProbe.ulModuleType) +
                 " " + std::to_string(c.stProbe.ulInstance));
    g_pTb6MInContr = c.bBus ? &m_bus : nullptr;
    g_pQuorvaneMInContr = c.bBoard ? &m_board : nullptr;
    m_bus.m_lAnswer = c.lBus;
    m_board.m_lAnswer = c.lBoard;
    ProbeCalls().clear();
    EXPECT_EQ(c.lResult, TPEdgeIec(c.stProbe, stSource, 2, 7, -1.5, 2.5));
    EXPECT_EQ(c.vCalls, ProbeCalls());
  }
  EXPECT_EQ(-1, TPPulse({0x8093, 1, 0}, stSource, 1, 1, 0.0, 1.0));
}

// Re-arming and switching off take the same way with the probe alone.
TEST_F(TouchProbeTest, ResetAndOffTakeTheSameChain) {
  Connect(std::make_unique<DriveProbe>(1), 0x8093, 1);
  g_pTb6MInContr = &m_bus;
  g_pQuorvaneMInContr = &m_board;
  m_bus.m_lAnswer = 3;
  EXPECT_EQ(3, TPResetIec({0x8093, 1, 0}));
  EXPECT_EQ(3, TPOffIec({0x8093, 1, 0}));
  EXPECT_EQ((std::vector<std::string>{"bus TPReset 0x93020000", "bus TPOff 0x93020000"}), ProbeCalls());
  ProbeCalls().clear();
  m_bus.m_lAnswer = -1;
  EXPECT_EQ(9, TPResetIec({0x8093, 1, 0}));
  EXPECT_EQ(9, TPOffIec({0x8093, 1, 0}));
  EXPECT_EQ((std::vector<std::string>{"bus TPReset 0x93020000", "board TPReset 0x93020000",
                                      "input TPReset 0x00000001", "bus TPOff 0x93020000",
                                      "board TPOff 0x93020000", "input TPOff 0x00000001"}),
            ProbeCalls());
  ProbeCalls().clear();
  EXPECT_EQ(-1, TPResetIec({0x8093, 4, 0}));
  EXPECT_EQ(-1, TPOffIec({0x8093, 4, 0}));
  EXPECT_EQ(4u, ProbeCalls().size()) << "only the containers were asked";
  // The IEC rows reach the chain.
  EXPECT_EQ(&TPEdgeIec, CL_CmpOrimIecNeighbours::m_pfnTPEdge);
  EXPECT_EQ(&TPResetIec, CL_CmpOrimIecNeighbours::m_pfnTPReset);
  EXPECT_EQ(&TPOffIec, CL_CmpOrimIecNeighbours::m_pfnTPOff);
}

/* ---- IEC task cycle check ---- */

namespace {

// An IEC task of the configuration application, its records where the
// scheduler keeps them.
struct IecTask {
  explicit IecTask(const char* pcName) {
    snprintf(acName, sizeof acName, "%s", pcName);
    info.pszName.set(acName);
    info.tInterval = 10000;
    info.tWatchdogTime = 4000;
    desc.pInfo = &info;
  }
  char acName[32];
  Task_Info info{};
  Task_Desc desc{};
};

class CycleCheckTest : public ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    m_drv.m_pIecTask = &m_iecTask;
    m_pTask = std::make_unique<IecTask>("Cyclic");
    m_pOther = std::make_unique<IecTask>("Slow");
    m_iecTask.m_vTasks = {&m_pTask->desc, &m_pOther->desc};
    m_iecTask.m_pCurrent = &m_pTask->desc;
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> v;
    for (const S_DiagMessage& st : diagtest::TakeMessages()) v.push_back(std::to_string(st.lCode) + " " + st.acText);
    return v;
  }
  orimtest::IecTaskDouble m_iecTask;
  std::unique_ptr<IecTask> m_pTask, m_pOther;
};

}  // namespace

// Only 1 switches the check on; every call is reported from the task.
TEST_F(CycleCheckTest, OnlyOneSwitchesTheCheckOnAndEachSwitchIsReported) {
  const struct Case {
    uint8_t byOn;
    uint8_t byWatchdog;
    const char* pcMessage;
    const char* pcCall;
  } cases[] = {{1, 1, "20 check=true", "enable Cyclic"},
               {2, 0, "20 check=false", "disable Cyclic"},
               {0, 0, "20 check=false", "disable Cyclic"},
               {255, 0, "20 check=false", "disable Cyclic"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byOn));
    m_iecTask.m_vCalls.clear();
    EXPECT_EQ(0, CL_CmpOrimIecNeighbours::m_pfnCycleCheckSet(c.byOn));
    EXPECT_EQ(c.byWatchdog, m_pTask->info.bWatchdog);
    EXPECT_EQ(std::vector<std::string>{c.pcMessage}, Messages());
    EXPECT_EQ(std::vector<std::string>{c.pcCall}, m_iecTask.m_vCalls);
  }
  // Switched on, the check waits at least one interval.
  EXPECT_EQ(10000u, m_pTask->info.tWatchdogTime);
}

// The times of the calling task and of a task by name; outside an IEC
// task and for a name no task has: -1, nothing written.
TEST_F(CycleCheckTest, TimesOfTheCallingTaskAndByName) {
  int32_t lTime = 0, lSens = 0;
  EXPECT_EQ(0, CycleCheckTimeSetIec(20, 3));
  EXPECT_EQ(20000u, m_pTask->info.tWatchdogTime);
  EXPECT_EQ(0, CycleCheckTimeGetIec(&lTime, &lSens));
  EXPECT_EQ(20, lTime);
  EXPECT_EQ(3, lSens);
  EXPECT_EQ(0, CycleCheckTimeSetByNameIec("Slow", 15, 2));
  EXPECT_EQ(15000u, m_pOther->info.tWatchdogTime);
  EXPECT_EQ(0, CycleCheckTimeGetByNameIec("Slow", &lTime, &lSens));
  EXPECT_EQ(15, lTime);
  EXPECT_EQ(2, lSens);
  EXPECT_EQ(-1, CycleCheckTimeSetByNameIec("Fast", 5, 1));
  m_iecTask.m_pCurrent = nullptr;
  lTime = lSens = 77;
  EXPECT_EQ(-1, CycleCheckTimeSetIec(30, 4));
  EXPECT_EQ(-1, CycleCheckTimeGetIec(&lTime, &lSens));
  EXPECT_EQ(77, lTime);
  EXPECT_EQ(20000u, m_pTask->info.tWatchdogTime);
  diagtest::TakeMessages();
}
