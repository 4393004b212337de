// The IEC function library of the Sercos III devices over a fake I/O
// configuration: two axes 0x8084 (instances 0 and 1), a power supply
// 0x8087, an I/O station 0x808C, a third 0x8084 whose object is not bound
// to its connector, and a device under a type outside the table. Each
// connector's driver gives its device, as the device components do.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Axis.h"
#include "AxisCtrl.h"
#include "CmpOrimTestDoubles.h"
#include "DiagNeighbours.h"
#include "IoMgrTestEnv.h"
#include "Sercos3DeviceIecLib.h"
#include "SercosDevice.h"
#include "kernelHost.h"

namespace {

std::vector<std::string>& Calls() {
  static std::vector<std::string> v;
  return v;
}

// Controller-enable logic that records each request and answers m_lResult.
class RecordingCtrl final : public CL_AxisCtrl {
 public:
  explicit RecordingCtrl(std::string sName) : m_sName(std::move(sName)) {}
  int32_t UserSetControllerEnable() override { return Note("UserSetControllerEnable"); }
  int32_t UserResetControllerEnable() override { return Note("UserResetControllerEnable"); }
  int32_t Note(const char* pc) {
    Calls().push_back(m_sName + " " + pc);
    return m_lResult;
  }
  std::string m_sName;
  int32_t m_lResult = 0;
};

// A device of any kind: its handlers record the call and answer
// m_lResult; the controller-enable handlers are the device base's own,
// through the recording logic.
template <class Base>
class TestDev final : public Base {
 public:
  TestDev(S_LogicalAddress st, std::string sName) : Base(st, 0xE6, 0), m_ctrl(sName), m_sName(std::move(sName)) {
    this->m_pAxisCtrl = &m_ctrl;
  }
  CL_SercosSlave* GetSercosSlaveRef() override { return nullptr; }

  void AxisBufClear(AxisBufClear_struct* p) override { p->Result = Note("AxisBufClear"); }
  void AxisBufSetMaxEntries(AxisBufSetMaxEntries_struct* p) override { p->Result = Note("AxisBufSetMaxEntries"); }
  void ControllerStopReset(ControllerStopReset_struct* p) override { p->Result = Note("ControllerStopReset"); }
  void ControllerStopSet2(ControllerStopSet2_struct* p) override { p->Result = Note("ControllerStopSet2"); }
  void DiagConfigSubClassSet(DiagConfigSubClassSet_struct* p) override {
    m_lSubClass = p->lSubClass;
    p->Result = Note("DiagConfigSubClassSet");
  }
  void DiagConfigSubClassRead(DiagConfigSubClassRead_struct* p) override {
    if (p->plSubClass) *p->plSubClass.get() = m_lSubClass;
    p->Result = Note("DiagConfigSubClassRead");
  }
  void DiagConfigFatalErrorSet(DiagConfigFatalErrorSet_struct* p) override {
    p->Result = Note("DiagConfigFatalErrorSet");
  }
  void FanTempSet(FanTempSet_struct* p) override { p->Result = Note("FanTempSet"); }
  void PowerStageFrequencySet(PowerStageFrequencySet_struct* p) override { p->Result = Note("PowerStageFrequencySet"); }
  void JobClear(JobClear_struct* p) override { p->Result = Note("JobClear"); }
  void AxisBufGetNumberOfEntries(AxisBufGetNumberOfEntries_struct* p) override {
    Note("AxisBufGetNumberOfEntries");
    p->Result = m_lValue;
  }
  void FanTempGet(FanTempGet_struct* p) override {
    Note("FanTempGet");
    p->Result = m_lValue;
  }
  void PosStart3(PosStart3_struct* p) override {
    Note("PosStart3");
    p->Result = static_cast<int32_t>(p->ulJobId) + m_lResult;
  }
  void FC_SercosWriteServiceData(FC_SercosWriteServiceData_struct* p) override {
    p->Result = Note("FC_SercosWriteServiceData");
  }
  void FC_SercosReadServiceData(FC_SercosReadServiceData_struct* p) override {
    Note("FC_SercosReadServiceData");
    if (p->puwData && p->uwLength >= 2) *p->puwData.get() = 0xBEEF;
    if (p->puwActLength) *p->puwActLength.get() = 2;
    if (p->puwMaxLength) *p->puwMaxLength.get() = 8;
    p->Result = m_lResult;
  }
  int32_t Note(const char* pc) {
    Calls().push_back(m_sName + " " + pc);
    return m_lResult;
  }

  RecordingCtrl m_ctrl;
  std::string m_sName;
  int32_t m_lResult = 0;
  int32_t m_lValue = 0;
  int32_t m_lSubClass = 0;
};
using TestAxis = TestDev<CL_Axis>;
using TestDevice = TestDev<CL_SercosDevice>;

class Sercos3DeviceIecLibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    m_drv.m_pIoMgr = &m_ioMgr;
    m_drv.m_pConfig = &m_cfg;
    Calls().clear();
  }

  // A connector of the type with its driver, whose information names a
  // new device; bBind binds the device to its connector's parameters.
  template <class D>
  D* Add(uint16_t usType, uint32_t ulInstance, const std::string& sName, bool bBind = true) {
    const int i = m_cfg.Add(usType, -1, static_cast<int>(ulInstance));
    auto pDrv = std::make_unique<iotest::TestDriver>(usType);
    auto pDev = std::make_unique<D>(S_LogicalAddress{usType, ulInstance, 0}, sName);
    Addr32From(pDev.get(), &pDrv->info.hSpecific);
    m_cfg.C(i)->hIoDrv = pDrv->Raw();
    if (bBind) pDev->SetConnectorWithParRef(m_cfg.C(i));
    D* p = pDev.get();
    m_vDrv.push_back(std::move(pDrv));
    m_vDev.emplace_back(std::move(pDev));
    return p;
  }

  // The configuration of the walk.
  void Standard() {
    m_pAxis0 = Add<TestAxis>(0x8084, 0, "axis0");
    m_pAxis1 = Add<TestAxis>(0x8084, 1, "axis1");
    m_pPS = Add<TestDevice>(0x8087, 0, "ps");
    m_pIO = Add<TestDevice>(0x808C, 0, "io");
    m_pUnbound = Add<TestAxis>(0x8084, 2, "unbound", false);
    m_pOther = Add<TestDevice>(0x8092, 0, "other");
  }

  orimtest::IoMgrDouble m_ioMgr;
  orimtest::Config m_cfg;
  orimtest::DrvDouble m_drv;
  std::vector<std::unique_ptr<iotest::TestDriver>> m_vDrv;
  std::vector<std::unique_ptr<CL_SercosDevice>> m_vDev;
  TestAxis* m_pAxis0 = nullptr;
  TestAxis* m_pAxis1 = nullptr;
  TestDevice* m_pPS = nullptr;
  TestDevice* m_pIO = nullptr;
  TestAxis* m_pUnbound = nullptr;
  TestDevice* m_pOther = nullptr;
};

S_LogicalAddress Adr(uint32_t ulType, uint32_t ulInstance) { return {ulType, ulInstance, 0}; }
constexpr uint32_t kAll = 0xFFFFFFFFu;
const S_LogicalAddress kAllTypes = CL_SercosDeviceStaticContr::cstLogicalAddressAllTypes;

template <class R>
R Call(void (*pfn)(R*), S_LogicalAddress st) {
  R r{};
  r.stLogAdr = st;
  pfn(&r);
  return r;
}

}  // namespace

TEST_F(Sercos3DeviceIecLibTest, DeviceFromConnector) {
  Standard();
  IoConfigConnector* pAxis1 = m_cfg.C(1);
  EXPECT_EQ(m_pAxis1, GetSercosDeviceFromConnector(pAxis1, Adr(0x8084, 1), true));
  EXPECT_EQ(m_pAxis1, GetSercosDeviceFromConnector(pAxis1, Adr(0x8084, kAll), false));
  EXPECT_EQ(m_pAxis1, GetSercosDeviceFromConnector(pAxis1, kAllTypes, false));
  EXPECT_EQ(nullptr, GetSercosDeviceFromConnector(pAxis1, Adr(0x8084, 0), false));
  // Not bound to its connector's parameters.
  EXPECT_EQ(nullptr, GetSercosDeviceFromConnector(m_cfg.C(4), Adr(0x8084, 2), false));
  // No driver, or a driver without information.
  const int iBare = m_cfg.Add(0x8084, -1, 3);
  EXPECT_EQ(nullptr, GetSercosDeviceFromConnector(m_cfg.C(iBare), Adr(0x8084, 3), false));
  m_vDrv[0]->bInfo = false;
  EXPECT_EQ(nullptr, GetSercosDeviceFromConnector(m_cfg.C(0), Adr(0x8084, 0), false));
  EXPECT_EQ(nullptr, GetSercosDeviceFromConnector(nullptr, kAllTypes, false));
}

// Each row: the call, the result it leaves and the handlers it reached.
TEST_F(Sercos3DeviceIecLibTest, WalkTable) {
  Standard();
  struct Row {
    const char* pcWhat;
    std::function<std::string()> call;
    std::string sResult;
    std::vector<std::string> vCalls;
  } const aRows[] = {
      {"JobClear refuses a whole type (admission 1)",
       [] { return std::to_string(Call(JobClear, Adr(0x8084, kAll)).Result); },
       "-1",
       {}},
      {"JobClear on one axis",
       [] { return std::to_string(Call(JobClear, Adr(0x8084, 1)).Result); },
       "0",
       {"axis1 JobClear"}},
      {"ControllerEnableSet on a whole type reaches both bound axes",
       [] { return std::to_string(Call(ControllerEnableSet, Adr(0x8084, kAll)).Result); },
       "0",
       {"axis0 UserSetControllerEnable", "axis1 UserSetControllerEnable"}},
      {"ControllerEnableSet on all types reaches axes and the power supply",
       [] { return std::to_string(Call(ControllerEnableSet, kAllTypes).Result); },
       "0",
       {"axis0 UserSetControllerEnable", "axis1 UserSetControllerEnable", "ps UserSetControllerEnable"}},
      {"FC_SercosWriteServiceData refuses the wildcard (admission 1)",
       [] { return std::to_string(Call(FC_SercosWriteServiceData, kAllTypes).Result); },
       "-1",
       {}},
      {"FC_SercosWriteServiceData reaches the I/O station",
       [] { return std::to_string(Call(FC_SercosWriteServiceData, Adr(0x808C, 0)).Result); },
       "0",
       {"io FC_SercosWriteServiceData"}},
      {"FC_DcBusDischarge serves power supplies only",
       [] { return std::to_string(Call(FC_DcBusDischarge, Adr(0x8084, 0)).Result); },
       "65535",
       {}},
      {"FC_DcBusDischarge on the power supply keeps its default",
       [] { return std::to_string(Call(FC_DcBusDischarge, Adr(0x8087, 0)).Result); },
       "65535",
       {}},
      {"AxisBufGetEmpty without device",
       [] { return std::to_string(Call(AxisBufGetEmpty, Adr(0x8084, 5)).Result); },
       "255",
       {}},
      {"AxisBufGetEmpty on an axis without the handler",
       [] { return std::to_string(Call(AxisBufGetEmpty, Adr(0x8084, 0)).Result); },
       "255",
       {}},
      {"GetRefPosition on a power supply is not selected",
       [] { return std::to_string(Call(GetRefPosition, Adr(0x8087, 0)).Result); },
       std::to_string(-1.0),
       {}},
      {"the unbound connector is skipped",
       [] { return std::to_string(Call(JobClear, Adr(0x8084, 2)).Result); },
       "-1",
       {}},
      {"a type outside the table reaches nothing",
       [] { return std::to_string(Call(JobClear, Adr(0x8092, 0)).Result); },
       "-1",
       {}},
      {"ControllerStopReset serves axes only, the wildcard reaches both",
       [] { return std::to_string(Call(ControllerStopReset, kAllTypes).Result); },
       "0",
       {"axis0 ControllerStopReset", "axis1 ControllerStopReset"}},
  };
  for (const Row& r : aRows) {
    Calls().clear();
    EXPECT_EQ(r.sResult, r.call()) << r.pcWhat;
    EXPECT_EQ(r.vCalls, Calls()) << r.pcWhat;
  }
}

// The records as the IEC program lays them out: the preset lands at the
// result's offset and nothing else is written; the handler reads the
// pointers where the program put them.
TEST_F(Sercos3DeviceIecLibTest, RecordOffsetsAsTheProgramSeesThem) {
  Standard();
  auto Bytes = [](size_t n) { return std::vector<uint8_t>(n, 0xAA); };
  auto PutAdr = [](std::vector<uint8_t>& v, S_LogicalAddress st) { memcpy(v.data(), &st, sizeof st); };
  auto I32At = [](const std::vector<uint8_t>& v, size_t n) {
    int32_t l;
    memcpy(&l, &v[n], 4);
    return l;
  };
  auto OnlyTouched = [](const std::vector<uint8_t>& v, size_t nFrom, size_t nTo) {
    for (size_t i = 12; i < v.size(); i++)
      if ((i < nFrom || i >= nTo) && v[i] != 0xAA) return false;
    return true;
  };

  std::vector<uint8_t> v = Bytes(sizeof(PosStart3_struct));
  PutAdr(v, Adr(0x8084, 7));
  PosStart3(reinterpret_cast<PosStart3_struct*>(v.data()));
  EXPECT_EQ(-1, I32At(v, 52));
  EXPECT_TRUE(OnlyTouched(v, 52, 56));
  // The job id at 48 reaches the handler.
  const uint32_t ulJob = 40;
  memcpy(&v[48], &ulJob, 4);
  PutAdr(v, Adr(0x8084, 0));
  PosStart3(reinterpret_cast<PosStart3_struct*>(v.data()));
  EXPECT_EQ(40, I32At(v, 52));

  v = Bytes(sizeof(CamMasterRStartGroup_struct));
  PutAdr(v, Adr(0x8084, 0));
  CamMasterRStartGroup(reinterpret_cast<CamMasterRStartGroup_struct*>(v.data()));
  EXPECT_EQ(-1, I32At(v, 476));
  EXPECT_TRUE(OnlyTouched(v, 476, 480));

  // The program's buffers lie in firmware memory, as its data area does.
  static uint16_t s_auwData[4];
  static uint16_t s_uwAct, s_uwMax;
  s_auwData[0] = s_uwAct = s_uwMax = 0;
  v = Bytes(sizeof(FC_SercosReadServiceData_struct));
  PutAdr(v, Adr(0x8087, 0));
  uint32_t ul = 0;
  ASSERT_TRUE(Addr32From(s_auwData, &ul));
  memcpy(&v[20], &ul, 4);
  const uint16_t uwLength = sizeof s_auwData;
  memcpy(&v[24], &uwLength, 2);
  ASSERT_TRUE(Addr32From(&s_uwAct, &ul));
  memcpy(&v[28], &ul, 4);
  ASSERT_TRUE(Addr32From(&s_uwMax, &ul));
  memcpy(&v[32], &ul, 4);
  m_pPS->m_lResult = -17;
  FC_SercosReadServiceData(reinterpret_cast<FC_SercosReadServiceData_struct*>(v.data()));
  EXPECT_EQ(-17, I32At(v, 36));
  EXPECT_EQ(0xBEEF, s_auwData[0]);
  EXPECT_EQ(2, s_uwAct);
  EXPECT_EQ(8, s_uwMax);
}

// With a group address every device writes into the one record: a
// function whose result is an error code keeps the first failure, and
// every device is still called; a function that returns a value leaves
// the last device's.
TEST_F(Sercos3DeviceIecLibTest, GroupCallKeepsTheFirstError) {
  Standard();
  using Fn = std::function<int32_t(S_LogicalAddress)>;
#define ERRORCODE_CASE(Name)                                                                      \
  {                                                                                               \
#Name, [](S_LogicalAddress st) { return static_cast<int32_t>(Call(Name, st).Result); }, #Name \
  }
  struct Case {
    const char* pcName;
    Fn call;
    const char* pcHandler;
  } const aCases[] = {
      ERRORCODE_CASE(AxisBufClear),
      ERRORCODE_CASE(AxisBufSetMaxEntries),
      {"ControllerEnableSet", [](S_LogicalAddress st) { return Call(ControllerEnableSet, st).Result; },
       "UserSetControllerEnable"},
      {"ControllerEnableReset", [](S_LogicalAddress st) { return Call(ControllerEnableReset, st).Result; },
       "UserResetControllerEnable"},
      ERRORCODE_CASE(ControllerStopSet2),
      ERRORCODE_CASE(ControllerStopReset),
      ERRORCODE_CASE(DiagConfigSubClassSet),
      ERRORCODE_CASE(DiagConfigFatalErrorSet),
      ERRORCODE_CASE(FanTempSet),
      ERRORCODE_CASE(PowerStageFrequencySet),
  };
#undef ERRORCODE_CASE
  struct Results {
    int32_t l0, l1, lExpected;
  } const aResults[] = {{-5, 0, -5}, {0, -6, -6}, {-5, -6, -5}, {0, 0, 0}};
  for (const Case& c : aCases) {
    for (const Results& r : aResults) {
      m_pAxis0->m_lResult = m_pAxis0->m_ctrl.m_lResult = r.l0;
      m_pAxis1->m_lResult = m_pAxis1->m_ctrl.m_lResult = r.l1;
      Calls().clear();
      EXPECT_EQ(r.lExpected, c.call(kAllTypes)) << c.pcName << " " << r.l0 << "," << r.l1;
      const std::vector<std::string> vBoth = {std::string("axis0 ") + c.pcHandler, std::string("axis1 ") + c.pcHandler};
      std::vector<std::string> vAxes;
      for (const std::string& s : Calls())
        if (s.rfind("axis", 0) == 0) vAxes.push_back(s);
      EXPECT_EQ(vBoth, vAxes) << c.pcName;
    }
  }

  // A device that leaves the result alone counts as failed, whatever its
  // predecessor answered.
  m_pAxis0->m_ctrl.m_lResult = 0;
  m_pAxis1->m_pAxisCtrl = nullptr;
  EXPECT_EQ(-1, Call(ControllerEnableSet, Adr(0x8084, kAll)).Result);
  m_pAxis1->m_pAxisCtrl = &m_pAxis1->m_ctrl;

  // Values: the last device found.
  m_pAxis0->m_lValue = 3;
  m_pAxis1->m_lValue = -2;
  m_pPS->m_lValue = 9;
  EXPECT_EQ(-2, Call(AxisBufGetNumberOfEntries, kAllTypes).Result);
  EXPECT_EQ(9, Call(FanTempGet, kAllTypes).Result);
}

TEST_F(Sercos3DeviceIecLibTest, NothingFoundWithoutIoManagerOrRecord) {
  Standard();
  // A null record is not touched.
  JobClear(nullptr);
  GetRefPosition(nullptr);
  m_drv.m_pIoMgr = nullptr;
  EXPECT_EQ(-1, Call(JobClear, Adr(0x8084, 0)).Result);
  EXPECT_EQ(-1, Call(ControllerEnableSet, kAllTypes).Result);
  EXPECT_TRUE(Calls().empty());
}

// The diagnosis manager's per-object sub-class goes through the walk.
TEST_F(Sercos3DeviceIecLibTest, DiagnosisSubClassThroughTheWalk) {
  Standard();
  ASSERT_EQ(&Sercos3DeviceDiagConfigSubClassSet, CL_DiagNeighbours::m_pfnDiagConfigSubClassSet);
  ASSERT_EQ(&Sercos3DeviceDiagConfigSubClassRead, CL_DiagNeighbours::m_pfnDiagConfigSubClassRead);
  host::runInTaskFn([&] {
    EXPECT_EQ(0, CL_DiagNeighbours::m_pfnDiagConfigSubClassSet(Adr(0x8087, 0), 4711, 5));
    EXPECT_EQ(5, m_pPS->m_lSubClass);
    int lSub = -9;
    EXPECT_EQ(0, CL_DiagNeighbours::m_pfnDiagConfigSubClassRead(Adr(0x8087, 0), 4711, &lSub));
    EXPECT_EQ(5, lSub);
    // The I/O station is not among the devices with a diagnosis
    // configuration: nothing takes the call.
    lSub = -9;
    EXPECT_EQ(-1, CL_DiagNeighbours::m_pfnDiagConfigSubClassRead(Adr(0x808C, 0), 4711, &lSub));
    EXPECT_EQ(-9, lSub);
    m_pAxis0->m_lResult = -4;
    EXPECT_EQ(-4, CL_DiagNeighbours::m_pfnDiagConfigSubClassSet(kAllTypes, 4711, 7));
  });
}
