// The drive system's power supply: its construction and parameters, the
// simulated device, the refusals that leave device and values alone, the
// diagnosis codes, the device component's diagnosis flag, the container
// and the shell's debug switches; then, against a simulated supply on the
// bus, the fan temperature, the phase-3 writes, the DC-bus discharge, the
// bleeder's thermal values and the device values.
#include "PSTvr48.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CmpOrimDevice.h"
#include "CmpOrimTestDoubles.h"
#include "Diag.h"
#include "GlobalDebug.h"
#include "Kel7NumPar.h"
#include "Kel7Par.h"
#include "Kel7StringPar.h"
#include "PSTvr48Contr.h"
#include "PSTvr48Diag.h"
#include "Sercos3.h"
#include "Sercos3SlaveFixture.h"
#include "kernelHost.h"
#include "kernelHostClocked.h"
#include "msgQLib.h"
// Last: the runtime's result macros.
#include "CmpOrimSercos3.h"

namespace {

using Sim = SimSercos3Slave;

template <class F>
void InTask(F f) {
  host::runInTaskFn(f);
}

template <class F>
std::string Output(F f) {
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  f();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

const S_LogicalAddress kSupply0{0x8087, 0, 0};

// A supply of no family, for the container's type checks.
class PlainPS final : public CL_PS {
 public:
  explicit PlainPS(int32_t lLogAdr)
      : CL_PS(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr), false, "", 0, false, false,
              CL_SercosSlave::DEVICE_POWER_SUPPLY, nullptr) {
    m_bCyclicDataEnabled = true;
  }
  void VirtualDevice() override { ++m_nVirtual; }
  int m_nVirtual = 0;
};

// A drive-system supply that counts its deletion.
class CountedTvr48 final : public CL_PSTvr48 {
 public:
  explicit CountedTvr48(S_LogicalAddress st, int* pnDeleted) : CL_PSTvr48(st), m_pnDeleted(pnDeleted) {}
  ~CountedTvr48() override { ++*m_pnDeleted; }
  int* m_pnDeleted;
};

// A supply made and initialised as its device component does, and a
// master whose phase the supply reads.
class Tvr48 : public ::testing::Test {
 protected:
  void SetUp() override {
    InTask([&] {
      CL_Diag::Create();
      m_pMaster = new CL_Sercos3(S_LogicalAddress{0x8086, 0, 0});
      m_pPS = std::make_unique<CL_PSTvr48>(kSupply0);
      m_pPS->InitAfterNewObject();
    });
  }
  void TearDown() override {
    InTask([&] {
      m_pPS.reset();
      delete m_pMaster;
      m_pMaster = nullptr;
      delete g_pDiag;
    });
  }
  CL_PSTvr48Diag* Diag() { return dynamic_cast<CL_PSTvr48Diag*>(m_pPS->m_pSercosDiag); }

  CL_Sercos3* m_pMaster = nullptr;
  std::unique_ptr<CL_PSTvr48> m_pPS;
};

TEST_F(Tvr48, MadeWithItsDiagnosisItsCyclicDataAndTheDrivesFollowing) {
  CL_PSTvr48& ps = *m_pPS;
  EXPECT_EQ(ps.m_lFanTemp, 75);
  EXPECT_EQ(ps.m_fThermalResistance, 0.0f);
  EXPECT_EQ(ps.m_fThermalCapacity, 0.0f);
  EXPECT_EQ(ps.m_fMaxTemperature, 0.0f);
  EXPECT_TRUE(ps.m_bDrivesAfterSupply);
  EXPECT_TRUE(ps.m_bCyclicDataEnabled);
  EXPECT_STREQ(ps.m_szExpectedVendorDeviceId, "TVR48PS");
  EXPECT_EQ(ps.m_lExpectedVendorDeviceIdLength, 7);
  EXPECT_TRUE(ps.m_bCheckFirmwareVersion);
  EXPECT_TRUE(ps.m_bRejectBuildFirmware);
  EXPECT_EQ(ps.E_DeviceType, CL_SercosSlave::DEVICE_POWER_SUPPLY);
  CL_PSTvr48Diag* pDiag = Diag();
  ASSERT_NE(pDiag, nullptr);
  EXPECT_EQ(static_cast<uint32_t>(pDiag->GetLogAdr()), 0x87010000u);
  EXPECT_EQ(static_cast<uint32_t>(pDiag->GetFilterMask()), 0xFFFF0000u);
  EXPECT_EQ(pDiag->m_pSlave, static_cast<CL_SercosSlave*>(&ps));
  EXPECT_EQ(pDiag->m_pPSTvr48, &ps);
  EXPECT_NE(pDiag->m_tid, 0);  // the task runs
  EXPECT_EQ(pDiag->m_uwClass1IDN, 0x8000u | 501u);
  EXPECT_EQ(pDiag->m_uwClass2IDN, 0x8000u | 502u);
  EXPECT_EQ(pDiag->m_uwClass3IDN, 0x8000u | 503u);
  EXPECT_FALSE(pDiag->m_bSercos3Device);
  ASSERT_EQ(pDiag->m_lClass1Count, 32);
  ASSERT_EQ(pDiag->m_lClass2Count, 32);
  ASSERT_EQ(pDiag->m_lClass3Count, 1);
  EXPECT_EQ(pDiag->m_plClass3Codes[0], 0);
}

// The supply's own rows after the power supply's, and the diagnosis
// properties in the supply's table under type byte 0x87.
TEST_F(Tvr48, ItsRowsAndTheDiagnosisPropertiesAsTheToolsExpectThem) {
  CL_PSTvr48& ps = *m_pPS;
  struct Row {
    int32_t lPar;
    uint32_t ulLogAdr;
    const char* pcName;
    const char* pcAccess;
    int32_t lSize;
  } const aRows[] = {
      {0x3F, 0x7601003F, "PhaseUpCounter", "AS", 4},   {0x40, 0x76010040, "ControlSupplyVoltage", "AS", 4},
      {0x41, 0x76010041, "RDISTCounterS", "AS", 2},    {0x42, 0x76010042, "FIBBRCounterS", "AS", 2},
      {0x01, 0x87010001, "DiagCode", "AD", 4},         {0x03, 0x87010003, "DiagMsg", "AD", 40},
      {0xCD, 0x870100CD, "DiagClass", "AD", 4},        {0xCE, 0x870100CE, "DiagSource", "AD", 12},
      {0xCF, 0x870100CF, "DiagExtMsg", "AD", 15},
  };
  InTask([&] {
    for (const Row& r : aRows) {
      SCOPED_TRACE(r.pcName);
      CL_Kel7Par* p = ps.ErmittleParInstanz(r.lPar);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(static_cast<uint32_t>(p->GibLogAdr()), r.ulLogAdr);
      const char* pcName = ps.LeseName(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(p->GibLogAdr()));
      EXPECT_STREQ(pcName != nullptr ? pcName : "", r.pcName);
      EXPECT_STREQ(p->GetAccessType(), r.pcAccess);
      EXPECT_EQ(p->GibGroesse(), r.lSize);
    }
    auto* pUp = dynamic_cast<CL_Kel7Uint32Par*>(ps.ErmittleParInstanz(0x3F));
    ASSERT_NE(pUp, nullptr);
    EXPECT_EQ(pUp->GibMax(), 0xFFFFFFFFu);
    auto* pVolt = dynamic_cast<CL_Kel7FloatPar*>(ps.ErmittleParInstanz(0x40));
    ASSERT_NE(pVolt, nullptr);
    EXPECT_EQ(pVolt->GibMin(), 1.17e-38f);
    EXPECT_EQ(pVolt->GibMax(), 3.4e+38f);
    auto* pCode = dynamic_cast<CL_Kel7Int32Par*>(ps.ErmittleParInstanz(0x01));
    ASSERT_NE(pCode, nullptr);
    EXPECT_EQ(pCode->GibMin(), INT32_MIN);
    EXPECT_EQ(pCode->GibMax(), INT32_MAX);
    // Read-only: a write is refused and the value stays.
    uint32_t ul = 5;
    EXPECT_NE(ps.SchreibPar(CL_PS::kParType | 0x3F, &ul), 0);
    ps.LesePar(CL_PS::kParType | 0x3F, &ul);
    EXPECT_EQ(ul, 0u);
    // The power supply's table is still whole, its class words the
    // diagnosis object's.
    EXPECT_NE(ps.ErmittleParInstanz(0xF0), nullptr);
    Diag()->m_ulLastClass1 = 0x10;
    int32_t l = 0;
    ps.LesePar(CL_PS::kParType | 0x09, &l);
    EXPECT_EQ(l, 0x10);
    Diag()->m_ulLastClass1 = 0;
  });
}

// Not connected, the device is simulated in the cycle: idle until the
// master is in phase 4, then ready with the group bits the control word
// asks for. A virtual slave reads that word as its status word in the
// next cycle.
TEST_F(Tvr48, TheSimulatedDeviceFollowsTheMastersPhaseAndTheControlWord) {
  CL_PSTvr48& ps = *m_pPS;
  struct Case {
    int32_t lSlaveType;
    int32_t lPhase;
    uint16_t uwControl;
    uint16_t uwStatus;  // after the second cycle
    uint16_t uwVirtual;
    int32_t lDeviceState;
  } const aCases[] = {
      {CL_SercosSlave::SLAVETYPE_NONE, 2, 0x8000, 0x0000, 0x0000, 1},
      {CL_SercosSlave::SLAVETYPE_NONE, 3, 0xC000, 0x0000, 0x0000, 1},
      {CL_SercosSlave::SLAVETYPE_NONE, 4, 0x8000, 0x0005, 0xC000, 192},
      {CL_SercosSlave::SLAVETYPE_NONE, 4, 0x4000, 0x0005, 0xC000, 192},
      {CL_SercosSlave::SLAVETYPE_NONE, 4, 0x3FFF, 0x0005, 0x8000, 160},
      {CL_SercosSlave::SLAVETYPE_NONE, 4, 0x0000, 0x0005, 0x8000, 160},
      {CL_SercosSlave::SLAVETYPE_VIRTUAL, 4, 0x8000, 0xC005, 0xC000, 192},
      {CL_SercosSlave::SLAVETYPE_VIRTUAL, 4, 0x0000, 0x8005, 0x8000, 160},
      {CL_SercosSlave::SLAVETYPE_VIRTUAL, 3, 0x8000, 0x0000, 0x0000, 1},
  };
  InTask([&] {
    for (const Case& c : aCases) {
      SCOPED_TRACE(testing::Message() << c.lSlaveType << " " << c.lPhase << " " << std::hex << c.uwControl);
      ps.SetSlaveType(c.lSlaveType);
      m_pMaster->m_lPhase = c.lPhase;
      ps.m_uwVirtualStatusWord = 0x1234;
      ps.m_lDeviceState = 9;
      ps.m_SendImage.uwDriveWord = c.uwControl;
      ps.RTDataReadCycle();
      ps.RTDataReadCycle();
      EXPECT_EQ(ps.m_ReceiveImage.uwDriveWord, c.uwStatus);
      EXPECT_EQ(ps.GetVirtualSercosStatusWord(), c.uwVirtual);
      EXPECT_EQ(ps.m_lDeviceState, c.lDeviceState);
    }
    m_pMaster->m_lPhase = 0;
  });
}

// Every refusal leaves the stored values alone and sends nothing (there
// is no device to send to: a transfer would fail, not be refused).
TEST_F(Tvr48, RefusalsBeforeTheParameterisationLeaveEverythingAsItWas) {
  CL_PSTvr48& ps = *m_pPS;
  InTask([&] {
    ps.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    ps.m_lFWVersion = 1340000;
    for (int32_t lState : {0, 3, 4}) {
      ps.m_eParaState = lState;
      EXPECT_EQ(ps.FC_DcBusDischarge(kSupply0, 1), -461) << lState;
      EXPECT_EQ(ps.FC_DcBusDischargeState(kSupply0), -461) << lState;
    }
    // The handlers' 16-bit result.
    FC_DcBusDischarge_struct d{kSupply0, 1, 0};
    ps.FC_DcBusDischarge(&d);
    EXPECT_EQ(d.Result, static_cast<uint16_t>(-461));
    FC_DcBusDischargeState_struct s{kSupply0, 0};
    ps.FC_DcBusDischargeState(&s);
    EXPECT_EQ(s.Result, static_cast<uint16_t>(-461));

    // Bleeder: no bleeder of its own (type code not 1) reads zeros.
    float a[3] = {1.0f, 2.0f, 3.0f};
    EXPECT_EQ(ps.BleederThermalParametersGet(&a[0], &a[1], &a[2]), 0);
    EXPECT_EQ(std::vector<float>(a, a + 3), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    ps.SetType(1);
    struct Case {
      int32_t lState;
      int32_t lFW;
      int32_t lResult;
    } const aBleeder[] = {{3, 2420, -2}, {0, 1340000, -2}, {4, 2419, -3}, {7, 2419, -3}};
    for (const Case& c : aBleeder) {
      ps.m_eParaState = c.lState;
      ps.m_lFWVersion = c.lFW;
      float b[3] = {1.0f, 2.0f, 3.0f};
      EXPECT_EQ(ps.BleederThermalParametersGet(&b[0], &b[1], &b[2]), c.lResult) << c.lState << " " << c.lFW;
      EXPECT_EQ(std::vector<float>(b, b + 3), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    }
    // The values given are kept as given, nothing more.
    EXPECT_EQ(ps.BleederThermalParametersSet(0.5f, 80.0f, 120.0f), 0);
    EXPECT_EQ(ps.m_fThermalResistance, 0.5f);
    EXPECT_EQ(ps.m_fThermalCapacity, 80.0f);
    EXPECT_EQ(ps.m_fMaxTemperature, 120.0f);

    // Device values below their state or firmware read 0 without asking.
    struct Value {
      int32_t lState;
      int32_t lFW;
    } const aValues[] = {{3, 1340000}, {4, 2379}, {7, 2379}};
    for (const Value& v : aValues) {
      ps.m_eParaState = v.lState;
      ps.m_lFWVersion = v.lFW;
      uint32_t ul = 77;
      EXPECT_EQ(ps.GetPhaseUpCounter(&ul), 0);
      EXPECT_EQ(ul, 0u) << v.lState << " " << v.lFW;
    }
    for (const Value& v : {Value{4, 1340000}, Value{7, 2419}}) {
      ps.m_eParaState = v.lState;
      ps.m_lFWVersion = v.lFW;
      float f = 7.0f;
      EXPECT_EQ(ps.GetControlSupplyVoltage(&f), 0);
      EXPECT_EQ(f, 0.0f) << v.lState << " " << v.lFW;
    }
  });
}

// The fan temperature without a device: before the parameterisation only
// stored, phase 0 resets it, after it limited but not sent.
TEST_F(Tvr48, FanTemperatureStoredLimitedAndResetByPhaseZero) {
  CL_PSTvr48& ps = *m_pPS;
  InTask([&] {
    ps.SetSlaveType(CL_SercosSlave::SLAVETYPE_NONE);
    EXPECT_EQ(ps.FanTempSet(30), 0);
    EXPECT_EQ(ps.FanTempGet(), 30);
    EXPECT_EQ(ps.FanTempSet(5), 0);  // not limited yet: phase 3 limits it
    EXPECT_EQ(ps.m_lFanTemp, 5);
    ps.TasksPhase0(0);
    EXPECT_EQ(ps.m_lFanTemp, 75);
    ps.m_eParaState = CL_PS::eParaStatePhase3Done;
    struct Case {
      int lValue;
      int32_t lStored;
    } const aCases[] = {{9, 10}, {10, 10}, {-5, 10}, {75, 75}, {76, 75}, {80, 75}, {42, 42}};
    for (const Case& c : aCases) {
      FanTempSet_struct s{kSupply0, c.lValue, -1};
      ps.FanTempSet(&s);
      EXPECT_EQ(s.Result, 0) << c.lValue;
      FanTempGet_struct g{kSupply0, -1};
      ps.FanTempGet(&g);
      EXPECT_EQ(g.Result, c.lStored) << c.lValue;
    }
  });
}

// The class words' bits become the table's messages; an entry 0 gives the
// diagnosis base's message with the bit named.
TEST_F(Tvr48, DiagnosisBitsBecomeTheirMessages) {
  CL_PSTvr48Diag& diag = *Diag();
  struct Case {
    int iClass;
    int iBit;
    int32_t lCode;
    const char* pcText;  // null: not checked
  } const aCases[] = {
      {1, 3, 103, nullptr},  {1, 26, 336, nullptr}, {1, 27, 67, nullptr}, {1, 31, 143, nullptr},
      {2, 3, 122, nullptr},  {2, 27, 320, nullptr}, {2, 31, 321, nullptr}, {1, 0, 307, "ZK1 Bit 0"},
      {2, 7, 307, "ZK2 Bit 7"},
  };
  InTask([&] {
    for (const Case& c : aCases) {
      SCOPED_TRACE(testing::Message() << c.iClass << "." << c.iBit);
      diag.m_ulLastClass1 = diag.m_ulLastClass2 = 0;
      if (c.iClass == 1)
        diag.DoZK(1u << c.iBit, diag.m_lClass1Count, diag.m_plClass1Codes, &diag.m_ulLastClass1, 3);
      else
        diag.DoZK(1u << c.iBit, diag.m_lClass2Count, diag.m_plClass2Codes, &diag.m_ulLastClass2, 2);
      S_DiagMessage m{};
      ASSERT_EQ(msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&m), sizeof m, NO_WAIT),
                static_cast<ssize_t>(sizeof m));
      EXPECT_EQ(m.lCode, c.lCode);
      if (c.pcText != nullptr) {
        EXPECT_EQ(std::string(m.acText, strnlen(m.acText, sizeof m.acText)), c.pcText);
      }
      EXPECT_EQ(msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&m), sizeof m, NO_WAIT), ERROR);
    }
    diag.m_ulLastClass1 = diag.m_ulLastClass2 = 0;
  });
  // Every entry of both tables as the diagnosis object holds them.
  const std::vector<int> v1(diag.m_plClass1Codes, diag.m_plClass1Codes + 32);
  const std::vector<int> v2(diag.m_plClass2Codes, diag.m_plClass2Codes + 32);
  EXPECT_EQ(v1, (std::vector<int>{0,   0,   0,   103, 0,   0,   0,   68,  69,  70,  0,   0,   73,  0,   0,   0,
                                  75,  137, 106, 105, 100, 111, 112, 113, 144, 107, 336, 67,  114, 145, 319, 143}));
  EXPECT_EQ(v2, (std::vector<int>{0,   0,   0,   122, 0,   0,   0,   0,   0,   96,  0,   0,   130, 0,   0,   0,
                                  0,   140, 139, 0,   0,   115, 116, 117, 141, 118, 146, 320, 120, 142, 95,  321}));
}

// The device component that made the supply: found by its class and the
// supply's instance, it gets the diagnosis flag.
struct PsComponent final : public ICmpOrimDeviceDiag {
  RTS_I32 AddRef(IBase*) override { return ++m_nRefs; }
  RTS_I32 Release(IBase*) override { return --m_nRefs; }
  void* QueryInterface(IBase*, ITFID iid, RTS_RESULT* pResult) override {
    const bool b = iid == m_ItfId;
    if (b) ++m_nRefs;
    if (pResult != nullptr) *pResult = b ? ERR_OK : ERR_NOTIMPLEMENTED;
    return b ? static_cast<ICmpOrimDeviceDiag*>(this) : nullptr;
  }
  RTS_RESULT ISetResetDeviceDiagState(RTS_UI32 ulState, bool bSet) override {
    m_vCalls.push_back({ulState, bSet});
    return ERR_OK;
  }
  void IShow() override {}
  RTS_RESULT IIoDrvReadWriteParameterById(IoConfigConnector*, RTS_UI32, void*, RTS_UI32, RTS_UI32, bool) override {
    return ERR_OK;
  }
  ITFID m_ItfId = 0x2015;
  int m_nRefs = 0;
  std::vector<std::pair<RTS_UI32, bool>> m_vCalls;
};

struct InstanceCM final : public orimtest::CMStub {
  IBase* ICMGetInstance(CLASSID ClassId, OBJID ObjId, RTS_RESULT* pResult) override {
    m_vAsked.push_back({ClassId, ObjId});
    if (pResult != nullptr) *pResult = m_p != nullptr && ClassId == m_ClassId && ObjId == m_ObjId ? ERR_OK : ERR_FAILED;
    return ClassId == m_ClassId && ObjId == m_ObjId ? m_p : nullptr;
  }
  CLASSID m_ClassId = 0x2015;
  OBJID m_ObjId = 0;
  IBase* m_p = nullptr;
  std::vector<std::pair<CLASSID, OBJID>> m_vAsked;
};

TEST_F(Tvr48, TheDiagnosisFlagGoesToTheDeviceComponentOfItsInstanceOnly) {
  struct Case {
    const char* pcName;
    bool bCM;
    OBJID registeredAs;
    ITFID itf;
    size_t nCalls;
  } const aCases[] = {
      {"its component", true, 0, 0x2015, 1},
      {"another instance", true, 1, 0x2015, 0},
      {"an instance without the interface", true, 0, 0x2005, 0},
      {"no component manager", false, 0, 0x2015, 0},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    InTask([&] {
      orimtest::DrvDouble drv;
      InstanceCM cm;
      PsComponent comp;
      comp.m_ItfId = c.itf;
      cm.m_ObjId = c.registeredAs;
      cm.m_p = static_cast<ICmpOrimDeviceDiag*>(&comp);
      if (c.bCM) drv.m_pCM = &cm;
      m_pPS->SetResetDeviceDiagState(true);
      ASSERT_EQ(comp.m_vCalls.size(), c.nCalls);
      if (c.nCalls != 0) {
        EXPECT_EQ(comp.m_vCalls[0].first, 0x200u);
        EXPECT_TRUE(comp.m_vCalls[0].second);
        m_pPS->SetResetDeviceDiagState(false);
        ASSERT_EQ(comp.m_vCalls.size(), 2u);
        EXPECT_FALSE(comp.m_vCalls[1].second);
      }
      if (c.bCM) {
        EXPECT_EQ(cm.m_vAsked.at(0), (std::pair<CLASSID, OBJID>{0x2015, 0}));
      }
      EXPECT_EQ(comp.m_nRefs, 0);  // every interface asked for is released
    });
  }
}

// The shell's switches of the debug log (module 18).
TEST(PSTvr48Shell, DebugSwitchesSetTheSwitchLevelAndMask) {
  using Fn = int (*)();
  struct Case {
    const char* pcName;
    Fn pfn;
    bool bOn;
    unsigned char ucModule;
    unsigned char ucLevel;
    bool bMask;  // false: the mask is left as it was
    uint32_t ulMaskInv;
  } const aCases[] = {
      {"PSDebugGdmReadOn", &PSDebugGdmReadOn, true, 7, 8, true, 0x4},
      {"PSDebugGdmWriteOn", &PSDebugGdmWriteOn, true, 7, 8, true, 0x2},
      {"PSTvr48DebugGdmReadOn", &PSTvr48DebugGdmReadOn, true, 9, 8, true, 0x4},
      {"PSTvr48DebugGdmWriteOn", &PSTvr48DebugGdmWriteOn, true, 9, 8, true, 0x2},
      {"PSTvr48DebugGdmSercosReadOn", &PSTvr48DebugGdmSercosReadOn, true, 9, 7, true, 0x20},
      {"PSTvr48DebugGdmSercosWriteOn", &PSTvr48DebugGdmSercosWriteOn, true, 9, 7, true, 0x10},
      {"PSTvr48DebugGdmDriveWriteParOrSercosReadOn", &PSTvr48DebugGdmDriveWriteParOrSercosReadOn, true, 9, 8, true,
       0x24},
      {"PSTvr48DebugGdmDriveWriteParOrSercosWriteOn", &PSTvr48DebugGdmDriveWriteParOrSercosWriteOn, true, 9, 8,
       true, 0x12},
      {"PSTvr48DebugCyclicHighOn", &PSTvr48DebugCyclicHighOn, true, 9, 10, false, 0},
      {"PSTvr48DebugOff", &PSTvr48DebugOff, false, 9, 0, true, 0},
      {"PSTvr48TestDebugLowOn", &PSTvr48TestDebugLowOn, true, 12, 255, false, 0},
      {"PSTvr48TestDebugOff", &PSTvr48TestDebugOff, false, 12, 0, false, 0},
  };
  const bool bSaved = CL_GlobalDebug::GetGlobalDebug();
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    CL_GlobalDebug::SetGlobalDebug(!c.bOn);
    CL_GlobalDebug::SetModuleLevel(18, c.ucModule, 3);
    CL_GlobalDebug::SetModuleMask(18, c.ucModule, 0x5A5A5A5A);
    EXPECT_EQ(c.pfn(), 0);
    EXPECT_EQ(CL_GlobalDebug::GetGlobalDebug(), c.bOn);
    EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(18, c.ucModule), c.ucLevel);
    EXPECT_EQ(CL_GlobalDebug::GetModuleMask(18, c.ucModule), c.bMask ? ~c.ulMaskInv : 0x5A5A5A5Au);
  }
  for (unsigned char uc : {7, 9, 12}) {
    CL_GlobalDebug::SetModuleLevel(18, uc, 0);
    CL_GlobalDebug::SetModuleMask(18, uc, 0);
  }
  CL_GlobalDebug::SetGlobalDebug(bSaved);
  // No container is made: the show prints nothing.
  ASSERT_EQ(g_pPSTvr48Contr, nullptr);
  EXPECT_EQ(Output([] { ShowPSTvr48(); }), "");
}

// --- the container -------------------------------------------------------------

TEST_F(Tvr48, TheContainerServesOnlyItsDriveSystemSuppliesAndShowsEverySlot) {
  constexpr int32_t kAdr0 = static_cast<int32_t>(0x87010000u);
  constexpr int32_t kAdr1 = static_cast<int32_t>(0x87020000u);
  constexpr int32_t kAdr2 = static_cast<int32_t>(0x87030000u);
  int nDeleted = 0;
  // Clocked: a second supply made without a registry reports its missing
  // name table, and a report waits a little.
  InTask([&] { ASSERT_TRUE(host::runClocked([&] {
    auto* pContr = new CL_PSTvr48Contr(4);
    EXPECT_EQ(static_cast<uint32_t>(pContr->GibLogAdr()), 0x87000000u);
    float a[3] = {1.0f, 2.0f, 3.0f};
    EXPECT_EQ(pContr->BleederThermalParametersSet(kAdr0, 1.0f, 2.0f, 3.0f), -1);
    EXPECT_EQ(pContr->BleederThermalParametersGet(kAdr0, &a[0], &a[1], &a[2]), -1);
    auto* pA = new CountedTvr48(S_LogicalAddress{0x8087, 0, 0}, &nDeleted);
    auto* pGone = new CountedTvr48(S_LogicalAddress{0x8087, 1, 0}, &nDeleted);
    auto* pPlain = new PlainPS(kAdr2);
    ASSERT_EQ(pContr->AddObjekt(pA, static_cast<unsigned>(kAdr0)), 0);
    ASSERT_EQ(pContr->AddObjekt(pGone, static_cast<unsigned>(kAdr1)), 1);
    ASSERT_EQ(pContr->AddObjekt(pPlain, static_cast<unsigned>(kAdr2)), 2);
    // A plain supply is not asked.
    EXPECT_EQ(pContr->BleederThermalParametersSet(kAdr2, 1.0f, 2.0f, 3.0f), -1);
    EXPECT_EQ(pContr->BleederThermalParametersGet(kAdr2, &a[0], &a[1], &a[2]), -1);
    EXPECT_EQ(std::vector<float>(a, a + 3), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(pContr->BleederThermalParametersSet(kAdr0, 0.25f, 2.0f, 3.0f), 0);
    EXPECT_EQ(pA->m_fThermalResistance, 0.25f);
    EXPECT_EQ(pContr->BleederThermalParametersGet(kAdr0, &a[0], &a[1], &a[2]), 0);  // type code 0
    EXPECT_EQ(a[0], 0.0f);
    // The cycle reaches only the drive-system supplies.
    pA->InitAfterNewObject();
    pA->m_lDeviceState = 9;
    pContr->CycleRead();
    pContr->CycleWrite();
    EXPECT_EQ(pA->m_lDeviceState, 1);  // simulated: the master is not in phase 4
    EXPECT_EQ(pPlain->m_nVirtual, 0);
    // An emptied slot is still numbered.
    ASSERT_EQ(pContr->DelObjekt(1), 0);
    EXPECT_EQ(nDeleted, 1);
    const std::string s = Output([&] { pContr->ShowProperties(); });
    EXPECT_EQ(s.rfind("Properties of all PSTvr48\n" + std::string(21, '=') + "\n\nNumber of PSTvr48's: 3\n"
                      " PSTvr48 Number: 1\n\nProperties of PSTvr48\n" + std::string(17, '=') +
                          "\n\nLogical Address: 0x87010000\nCL_PS::Show\n",
                      0),
              0u)
        << s;
    const size_t u2 = s.find(" PSTvr48 Number: 2\n");
    ASSERT_NE(u2, std::string::npos) << s;
    EXPECT_EQ(s.compare(u2, 38, " PSTvr48 Number: 2\n PSTvr48 Number: 3\n"), 0) << s.substr(u2);
    EXPECT_NE(s.find(std::string(48, '-') + "\n PSTvr48 Number: 2\n"), std::string::npos);
    // Deleting it deletes its supplies.
    delete pContr;
    EXPECT_EQ(nDeleted, 2);
  }, 20000)); });
}

// --- on the bus ----------------------------------------------------------------

// One simulated supply at address 1, the master in CP2 with the channel
// open, a drive-system supply bound to it.
class Tvr48OnBus : public S3SlaveBus {
 protected:
  void SetUp() override {
    S3SlaveBus::SetUp();
    SimSercos3Bus::Description d = DriverRunUp::Drives(1);
    d.slaves[0].kind = Sim::Kind::Supply;
    m_bus->configure(d);
    m_nSlaves = 1;
    InTask([&] { MasterIn(); });
    if (HasFatalFailure()) return;
    InTask([&] {
      m_pPS = std::make_unique<CL_PSTvr48>(kSupply0);
      m_pPS->InitAfterNewObject();
    });
    m_pPS->m_lWorkingMode = 1;
    m_pPS->m_lIdentificationMode = 2;
    m_pPS->m_uwConfiguredTopologyAddress = 1;
    EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp prep{};
    EVTPARAM_CmpOrimSercos3_ConnectSlaves rec{};
    // The identity the master reads in phase 2, which the supply's
    // device type is checked against.
    InTask([&] { ASSERT_TRUE(Clocked([&] { slave(1)->SercosDriverTasksPhase2(); })); });
    InTask([&] {
      m_pPS->PreparePhaseRunUp(&prep);
      m_pPS->ConnectSercosSlave(&rec);
    });
    ASSERT_EQ(m_pPS->m_lSlaveType, CL_SercosSlave::SLAVETYPE_ACTIVE);
    Messages();
  }
  void TearDown() override {
    InTask([&] { m_pPS.reset(); });
    S3SlaveBus::TearDown();
  }
  template <class F>
  void Run(F f) {
    InTask([&] { ASSERT_TRUE(Clocked(f)); });
  }
  // The data written to one IDN, in order, as the channel carried it
  // (a list behind its two length words).
  std::vector<std::vector<uint8_t>> Written(uint32_t ulIdn) {
    std::vector<std::vector<uint8_t>> v;
    for (const Sim::Written& w : sim(0).written())
      if (w.idn == ulIdn) v.push_back(w.data);
    return v;
  }
  // The list of two words as written: current and maximum length 4.
  static std::vector<uint8_t> List(uint16_t a, uint16_t b) {
    std::vector<uint8_t> v = {4, 0, 4, 0};
    const std::vector<uint8_t> w = Words(a, b);
    v.insert(v.end(), w.begin(), w.end());
    return v;
  }
  static std::vector<uint8_t> Words(uint16_t a, uint16_t b) {
    return {static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(b),
            static_cast<uint8_t>(b >> 8)};
  }

  std::unique_ptr<CL_PSTvr48> m_pPS;
};

TEST_F(Tvr48OnBus, FanTemperatureThroughThePhasesAndPhaseThreeSendsTheStartTime) {
  CL_PSTvr48& ps = *m_pPS;
  const uint64_t ullStart = 0x0000000123456789ull;
  m_pMaster->m_llCP3StartTimeMs = static_cast<int64_t>(ullStart);
  int32_t r = -1;
  Run([&] {
    ps.TasksBeforePhase0(10);
    EXPECT_EQ(ps.FanTempSet(30), 0);
    EXPECT_EQ(ps.m_lFanTemp, 30);
    ps.TasksPhase0(0);
    EXPECT_EQ(ps.m_lFanTemp, 75);
    ps.TasksPhase1();
    ps.SercosDriverTasksPhase2();
    ps.TasksPhase2();
    sim(0).clearWritten();
    EXPECT_EQ(ps.FanTempSet(5), 0);
    EXPECT_EQ(ps.m_lFanTemp, 5);
    EXPECT_TRUE(Written(Sim::P(667)).empty());
    r = ps.TasksPhase3();
  });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(ps.m_lFanTemp, 10);
  EXPECT_EQ(Written(Sim::P(667)), (std::vector<std::vector<uint8_t>>{List(10, 0)}));
  EXPECT_EQ(sim(0).idnData(Sim::P(667)), Words(10, 0));
  EXPECT_EQ(static_cast<uint64_t>(sim(0).idnValue(Sim::P(680))), ullStart);

  // After phase 3, connected: limited and sent.
  sim(0).clearWritten();
  FanTempSet_struct s{kSupply0, 100, -1};
  Run([&] { ps.FanTempSet(&s); });
  EXPECT_EQ(s.Result, 0);
  EXPECT_EQ(ps.FanTempGet(), 75);
  EXPECT_EQ(Written(Sim::P(667)), (std::vector<std::vector<uint8_t>>{List(75, 65)}));
  EXPECT_EQ(sim(0).idnData(Sim::P(667)), Words(75, 65));
  // A refused write is the handler's result.
  sim(0).setIdnError(Sim::P(667), 0x7004);
  s.lValue = 50;
  Run([&] { ps.FanTempSet(&s); });
  EXPECT_NE(s.Result, 0);
  sim(0).setIdnError(Sim::P(667), 0);
  // Not connected: stored, nothing sent.
  sim(0).clearWritten();
  ps.SetSlaveType(CL_SercosSlave::SLAVETYPE_NONE);
  Run([&] { r = ps.FanTempSet(80); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(ps.FanTempGet(), 75);
  EXPECT_TRUE(sim(0).written().empty());
  Messages();
}

// The start time not written under bit 1 of the local test switch; a
// failed write of either IDN is in the phase's result.
TEST_F(Tvr48OnBus, PhaseThreeResultIsTheOrOfItsWrites) {
  CL_PSTvr48& ps = *m_pPS;
  m_pMaster->m_llCP3StartTimeMs = 4242;
  struct Case {
    int32_t lTestSwitch3;
    uint32_t ulFailing;  // 0: none
    size_t nStartWrites;
    bool bFails;
  } const aCases[] = {
      {0, 0, 1, false}, {0x2, 0, 0, false}, {0, Sim::P(680), 0, true}, {0, Sim::P(667), 1, true},
      {0x2, Sim::P(680), 0, false},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(testing::Message() << c.lTestSwitch3 << " " << std::hex << c.ulFailing);
    ps.m_lTestSwitch3 = c.lTestSwitch3;
    ps.m_eParaState = CL_PS::eParaStatePhase2Done;
    if (c.ulFailing != 0) sim(0).setIdnError(c.ulFailing, 0x7004);
    sim(0).clearWritten();
    int32_t r = 0;
    Run([&] { r = ps.TasksPhase3(); });
    EXPECT_EQ(r != 0, c.bFails) << r;
    EXPECT_EQ(Written(Sim::P(680)).size(), c.nStartWrites);
    if (c.ulFailing != 0) sim(0).setIdnError(c.ulFailing, 0);
  }
  EXPECT_EQ(sim(0).idnValue(Sim::P(680)), 4242);
  Messages();
}

TEST_F(Tvr48OnBus, DcBusDischargeByFirmwareAndItsTransferResults) {
  CL_PSTvr48& ps = *m_pPS;
  ps.m_eParaState = CL_PS::eParaStatePhase3Done;
  // Too old a device: nothing asked.
  ps.m_lFWVersion = 1320000;
  sim(0).clearWritten();
  int32_t r = -1, rState = -1;
  Run([&] {
    r = ps.FC_DcBusDischarge(kSupply0, 1);
    rState = ps.FC_DcBusDischargeState(kSupply0);
  });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(rState, 0);
  EXPECT_TRUE(sim(0).written().empty());
  // New enough: the enable written, the state read back.
  ps.m_lFWVersion = 1330000;
  FC_DcBusDischarge_struct d{kSupply0, 1, 0xFFFF};
  Run([&] { ps.FC_DcBusDischarge(&d); });
  EXPECT_EQ(Written(Sim::P(1063)).size(), 1u);
  EXPECT_EQ(sim(0).idnValue(Sim::P(1063)), 1);
  EXPECT_EQ(d.Result, 1);
  FC_DcBusDischargeState_struct s{kSupply0, 0xFFFF};
  Run([&] { ps.FC_DcBusDischargeState(&s); });
  EXPECT_EQ(s.Result, 1);
  d.uwValue = 0;
  Run([&] { ps.FC_DcBusDischarge(&d); });
  EXPECT_EQ(d.Result, 0);
  // A refused enable: its code as 16 bits, no state read.
  int32_t lCode = 0;
  sim(0).setIdnError(Sim::P(1063), 0x7004);
  Run([&] {
    lCode = ps.ServiceDataWriteUser2(CL_PSTvr48::IDN_DC_BUS_DISCHARGE, 1, CL_SercosDevice::ServiceTimeout());
    r = ps.FC_DcBusDischarge(kSupply0, 1);
  });
  ASSERT_NE(lCode, 0);
  EXPECT_EQ(r, static_cast<int32_t>(static_cast<uint16_t>(lCode)));
  sim(0).setIdnError(Sim::P(1063), 0);
  // A failed state read: the switch gives 0, the state its code.
  sim(0).setIdnError(Sim::P(1067), 0x1001);
  Run([&] {
    uint16_t uw = 0;
    lCode = ps.ServiceDataReadUser2(CL_PSTvr48::IDN_DC_BUS_DISCHARGE_STATE, &uw, CL_SercosDevice::ServiceTimeout(),
                                    true);
    r = ps.FC_DcBusDischarge(kSupply0, 1);
    rState = ps.FC_DcBusDischargeState(kSupply0);
  });
  ASSERT_NE(lCode, 0);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(rState, static_cast<int32_t>(static_cast<uint16_t>(lCode)));
  sim(0).setIdnError(Sim::P(1067), 0);
  Messages();
}

TEST_F(Tvr48OnBus, BleederThermalValuesFromTheDeviceAndAFailureLeavesTheOutputs) {
  CL_PSTvr48& ps = *m_pPS;
  ps.SetType(1);
  ps.m_eParaState = CL_PS::eParaStatePhase3Done;
  ps.m_lFWVersion = 2420;
  float a[3] = {-1.0f, -1.0f, -1.0f};
  int32_t r = 1;
  Run([&] { r = ps.BleederThermalParametersGet(&a[0], &a[1], &a[2]); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(std::vector<float>(a, a + 3), (std::vector<float>{0.75f, 120.0f, 150.0f}));
  // A failed read, or one shorter than the three values: -4, untouched.
  const float afBefore[3] = {-1.0f, -2.0f, -3.0f};
  sim(0).setIdnError(Sim::P(676), 0x1001);
  std::memcpy(a, afBefore, sizeof a);
  Run([&] { r = ps.BleederThermalParametersGet(&a[0], &a[1], &a[2]); });
  EXPECT_EQ(r, -4);
  EXPECT_EQ(std::memcmp(a, afBefore, sizeof a), 0);
  sim(0).setIdnError(Sim::P(676), 0);
  sim(0).setIdnData(Sim::P(676), std::vector<uint8_t>(8, 0x11));
  Run([&] { r = ps.BleederThermalParametersGet(&a[0], &a[1], &a[2]); });
  EXPECT_EQ(r, -4);
  EXPECT_EQ(std::memcmp(a, afBefore, sizeof a), 0);
  Messages();
}

// The device values as the tools read them: through the parameters.
TEST_F(Tvr48OnBus, PhaseUpCounterAndControlSupplyVoltageByFirmware) {
  CL_PSTvr48& ps = *m_pPS;
  struct Case {
    int32_t lState;
    int32_t lFW;
    uint32_t ulCounter;
    float fVoltage;
  } const aCases[] = {
      {7, 2379, 0, 0.0f}, {7, 2380, 12, 0.0f}, {7, 2419, 12, 0.0f}, {7, 2420, 12, 24.0f}, {4, 2420, 12, 0.0f},
      {3, 2420, 0, 0.0f},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(testing::Message() << c.lState << " " << c.lFW);
    ps.m_eParaState = c.lState;
    ps.m_lFWVersion = c.lFW;
    uint32_t ul = 77;
    float f = 7.0f;
    Run([&] {
      EXPECT_EQ(ps.LesePar(CL_PS::kParType | 0x3F, &ul), 0);
      EXPECT_EQ(ps.LesePar(CL_PS::kParType | 0x40, &f), 0);
    });
    EXPECT_EQ(ul, c.ulCounter);
    EXPECT_EQ(f, c.fVoltage);
  }
  // A failed read gives 0.
  ps.m_lFWVersion = 2420;
  ps.m_eParaState = CL_PS::eParaStatePhase3Done;
  sim(0).setIdnError(Sim::P(666), 0x1001);
  sim(0).setIdnError(Sim::P(671), 0x1001);
  uint32_t ul = 77;
  float f = 7.0f;
  Run([&] {
    ps.GetPhaseUpCounter(&ul);
    ps.GetControlSupplyVoltage(&f);
  });
  EXPECT_EQ(ul, 0u);
  EXPECT_EQ(f, 0.0f);
  sim(0).setIdnError(Sim::P(666), 0);
  sim(0).setIdnError(Sim::P(671), 0);
  Messages();
}

}  // namespace
