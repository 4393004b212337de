// The registry of Sercos device containers over a test I/O configuration:
// two axes (0x8084 instances 0 and 1), a power supply (0x8087), an I/O
// station (0x808C) and an axis connector whose object is not bound to its
// parameter data. The operations find the devices by walking the
// configuration; the registry's own table only serves the show function.
#include "SercosDeviceStaticContr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Axis.h"
#include "AxisCtrl.h"
#include "AxisSm.h"
#include "DiagNeighbours.h"
#include "DriveTestDrive.h"
#include "GlobalDebug.h"
#include "PS.h"
#include "PSContr.h"
#include "Quorvane.h"
#include "QuorvaneStart.h"
#include "SercosDeviceContr.h"
#include "SercosDeviceContrTestSupport.h"
#include "SercosDiag.h"
#include "SercosSlave.h"
#include "SercosSlaveTestSupport.h"
#include "Setpos.h"
// Behind the firmware's headers: the runtime's result macros.
#include "CmpOrimTestDoubles.h"

namespace {

using diagtest::DiagFixture;

// One log for all doubles, so its entries show the order of calls across devices, not just per
// device. It is static and outlives a test; SetUp empties it.
std::vector<std::string>& Log() {
  static std::vector<std::string> v;
  return v;
}

// Writes into the test's log.
class Ctrl : public sercosdevicetest::RecordingCtrl {
 public:
  explicit Ctrl(std::string s) : RecordingCtrl(&Log(), std::move(s)) {}
};

// Each query is logged before it is answered. The log thus tells how far a walk over the axes came
// before one answer ended it.
class Sm : public CL_AxisSm {
 public:
  explicit Sm(std::string s) : m_s(std::move(s)) {}
  bool GetAxisReady() override {
    Log().push_back(m_s + " ready?");
    return m_bReady;
  }
  // The exact opposite of GetAxisReady, so the one flag m_bReady sets both answers and an axis is
  // never both ready and below.
  bool TestStateLTReady() override {
    Log().push_back(m_s + " below?");
    return !m_bReady;
  }
  std::string m_s;
  bool m_bReady = false;
};

// An axis of the I/O configuration with its logic, state machine and the
// four IEC handlers the registry's all-axes operations use.
class TestAxis : public CL_Axis {
 public:
  // The base gets pointers to this object's own members, set in the body because the members are
  // constructed after the base. The object must therefore stay at its address; the fixture holds
  // it by unique_ptr.
  TestAxis(const std::string& s, uint32_t ulInstance)
      : CL_Axis(S_LogicalAddress{0x8084, ulInstance, 0}, 0xE6, 1), m_Ctrl(s), m_Sm(s), m_s(s) {
    m_pAxisCtrl = &m_Ctrl;
    m_pAxisSm = &m_Sm;
  }
  CL_SercosSlave* GetSercosSlaveRef() override { return m_pSercosSlave; }
  void AxisBufClear(AxisBufClear_struct* p) override { p->Result = Note("AxisBufClear"); }
  void AxisBufSetMaxEntries(AxisBufSetMaxEntries_struct* p) override {
    // The number of entries becomes part of the logged text, so a comparison of the log also
    // checks the argument the registry passed.
    p->Result = Note(("AxisBufSetMaxEntries " + std::to_string(p->lNumberOfEntries)).c_str());
  }
  void JobClear(JobClear_struct* p) override { p->Result = Note("JobClear"); }
  void OverloadOff(OverloadOff_struct* p) override { p->Result = Note("OverloadOff"); }
  // The answer here is the axis's own m_lAnswer, which feeds the Result of the IEC handlers. The
  // enable and stop calls answer with m_Ctrl.m_lAnswer instead; a test must set the one its
  // operation uses.
  int32_t Note(const char* pc) {
    Log().push_back(m_s + " " + pc);
    return m_lAnswer;
  }
  Ctrl m_Ctrl;
  Sm m_Sm;
  std::string m_s;
  int32_t m_lAnswer = 0;
};

// A power supply or an I/O station: a device with controller-enable logic.
class TestDevice : public CL_SercosDevice {
 public:
  TestDevice(const std::string& s, uint32_t ulType)
      : CL_SercosDevice(S_LogicalAddress{ulType, 0, 0}, 0xE6, 1), m_Ctrl(s) {
    m_pAxisCtrl = &m_Ctrl;
  }
  CL_SercosSlave* GetSercosSlaveRef() override { return m_pSercosSlave; }
  // Logs although it is no axis: an all-axes operation that wrongly reached a power supply or I/O
  // station would leave an entry.
  void JobClear(JobClear_struct* p) override {
    Log().push_back(m_Ctrl.m_sName + " JobClear");
    p->Result = 0;
  }
  Ctrl m_Ctrl;
};

// The driver of one connector: its information's handle is the object.
using IoDrvDouble = orimtest::ConnectorDrv;

// The object comes back without Init having been called, thus without a task. The priority test
// needs both states and calls Init itself where it wants the task.
std::unique_ptr<CL_SercosDiag> NewDiag() {
  return std::make_unique<CL_SercosDiag>(static_cast<int>(0x84010000), nullptr, true, 0, 4, 0, 0, "", "", 0, 338, 0,
                                         0, "", "", 0, 0, "", "", "", 0, 0, "", "", "", 0, "", "", 0, nullptr,
                                         nullptr, nullptr, nullptr, 0, 0, 0, 11, 12, 13, false);
}

// Table and counter are static and belong together: a counter left behind would make the next
// container register at a later index, and a pointer left behind could name a container already
// deleted.
void ClearRegistry() {
  for (auto& p : CL_SercosDeviceStaticContr::m_spSercosDeviceContr) p = nullptr;
  CL_SercosDeviceStaticContr::m_slNumberOfSercosDevice = 0;
}

const S_LogicalAddress kAll = CL_SercosDeviceStaticContr::cstLogicalAddressAllTypes;

class SercosRegistryTest : public DiagFixture {
 protected:
  // Each test starts with an empty log, an empty registry and a configuration without connectors;
  // devices appear only once a test calls Configure or Connect.
  void SetUp() override {
    DiagFixture::SetUp();
    Log().clear();
    ClearRegistry();
    m_drv.m_pIoMgr = &m_ioMgr;
    m_drv.m_pConfig = &m_cfg;
    CL_CmpOrimBase::InstallLookups();
  }
  void TearDown() override {
    // The devices are destroyed in the task context and before the base fixture is taken down, as
    // they were also made there.
    InTask([this] { m_vObjects.clear(); });
    ClearRegistry();
    DiagFixture::TearDown();
  }
  // A connector of the type for the object; bound to its parameter data
  // unless bBind is false.
  template <class T>
  T* Connect(std::unique_ptr<T> p, uint16_t usType, uint32_t ulInstance, bool bBind = true) {
    // The index is the connector's place in the configuration, so the order of the Connect calls
    // decides what m_cfg.C(i) means and in which order a walk meets the devices.
    const int i = m_cfg.Add(usType, -1, static_cast<int>(ulInstance));
    m_vDrivers.push_back(std::make_unique<IoDrvDouble>());
    IoDrvDouble& d = *m_vDrivers.back();
    // The handle carries no type, so the pointer is converted first to the base class that the
    // reader of the handle expects. With several bases the address of a base can differ from that
    // of the object; the same holds for the IBase handle below.
    Addr32From(static_cast<CL_Kel7ObjMitPar*>(p.get()), &d.m_info.hSpecific);
    Addr32From(static_cast<IBase*>(&d), &m_cfg.C(i)->hIoDrv);
    if (bBind) p->SetConnectorWithParRef(m_cfg.C(i));
    // Taken before the move, which leaves p empty. The caller gets a plain pointer; m_vObjects
    // owns the device until TearDown.
    T* pRaw = p.get();
    m_vObjects.push_back(std::move(p));
    return pRaw;
  }
  // The configuration of the tests.
  void Configure() {
    // The order gives connectors 0 to 4 and the sequence ax0, ax1, ps, io that the expected logs
    // rely on. The fifth, "loose", has a valid handle but no parameter data and must never show up
    // in a log.
    InTask([this] {
      m_pAxis0 = Connect(std::make_unique<TestAxis>("ax0", 0), 0x8084, 0);
      m_pAxis1 = Connect(std::make_unique<TestAxis>("ax1", 1), 0x8084, 1);
      m_pPS = Connect(std::make_unique<TestDevice>("ps", 0x8087), 0x8087, 0);
      m_pIO = Connect(std::make_unique<TestDevice>("io", 0x808C), 0x808C, 0);
      m_pLoose = Connect(std::make_unique<TestAxis>("loose", 2), 0x8084, 2, false);
    });
  }

  orimtest::IoMgrDouble m_ioMgr;
  orimtest::Config m_cfg;
  orimtest::DrvDouble m_drv;
  // The connectors keep the addresses of these doubles as handles. Holding them by unique_ptr
  // keeps each in place when the vector grows.
  std::vector<std::unique_ptr<IoDrvDouble>> m_vDrivers;
  std::vector<std::unique_ptr<CL_Kel7ObjMitPar>> m_vObjects;
  // Shortcuts into m_vObjects, null until Configure has run; they own nothing.
  TestAxis* m_pAxis0 = nullptr;
  TestAxis* m_pAxis1 = nullptr;
  TestDevice* m_pPS = nullptr;
  TestDevice* m_pIO = nullptr;
  TestAxis* m_pLoose = nullptr;
};

using R = CL_SercosDeviceStaticContr;

}  // namespace

TEST_F(SercosRegistryTest, WithoutAxesEveryAxisIsReadyAndNothingIsReached) {
  // With no axis to contradict, each of the three questions is answered true, even ready and not
  // ready at once. A caller can't conclude from true that an axis exists.
  EXPECT_TRUE(R::TestAxisReady(0));
  EXPECT_TRUE(R::TestNotAxisReady(0));
  EXPECT_TRUE(R::TestStateLTReady(0));
  EXPECT_EQ(R::SysSetControllerEnable(kAll), 0);
  EXPECT_EQ(R::DiagSetControllerStop(0), 0);
  EXPECT_TRUE(R::SetPriority(120));
  // Unlike the enable and stop calls, which answer 0 when they reach nobody, this one reports that
  // there was no axis.
  EXPECT_EQ(R::JobClearAllAxis(), -1);
  EXPECT_EQ(R::GetMaxNumOfAxis(), 0);
  EXPECT_EQ(R::GetAxisInstanceFromAllSercosDevices(static_cast<int>(0x84010000)), nullptr);
  EXPECT_EQ(R::GetDrivePosDelayMS(S_LogicalAddress{0x8084, 0, 0}), 0.0);
  EXPECT_EQ(R::GetSercosStatusWord(S_LogicalAddress{0x8084, 0, 0}), -1);
  // Without the runtime's I/O manager the walk finds nothing either.
  Configure();
  // The devices are configured by now, so an empty log can only come from the missing I/O manager,
  // not from an empty configuration.
  m_drv.m_pIoMgr = nullptr;
  EXPECT_EQ(R::SysSetControllerEnable(kAll), 0);
  EXPECT_TRUE(Log().empty());
}

TEST_F(SercosRegistryTest, ReadinessStopsAtTheFirstAxisThatDecides) {
  Configure();
  m_pAxis0->m_Sm.m_bReady = true;
  // Axis 0 is ready and decides nothing, so axis 1 has to be asked and its "no" settles it.
  EXPECT_FALSE(R::TestAxisReady(0));
  EXPECT_EQ(Log(), (std::vector<std::string>{"ax0 ready?", "ax1 ready?"}));
  Log().clear();
  // The question is whether no axis is ready. Axis 0 being ready already refutes that, and axis 1
  // is not asked.
  EXPECT_FALSE(R::TestNotAxisReady(0));
  EXPECT_EQ(Log(), (std::vector<std::string>{"ax0 ready?"}));
  Log().clear();
  EXPECT_FALSE(R::TestStateLTReady(0));
  EXPECT_EQ(Log(), (std::vector<std::string>{"ax0 below?"}));
  Log().clear();
  m_pAxis0->m_Sm.m_bReady = false;
  // Now axis 0 is below as well, so the walk must go on to the last axis before it may answer
  // true.
  EXPECT_TRUE(R::TestStateLTReady(0));
  EXPECT_EQ(Log(), (std::vector<std::string>{"ax0 below?", "ax1 below?"}));
  m_pAxis0->m_Sm.m_bReady = true;
  m_pAxis1->m_Sm.m_bReady = true;
  EXPECT_TRUE(R::TestAxisReady(0));
  // One axis by its address; the power supply is no axis for these.
  EXPECT_TRUE(R::TestAxisReady(static_cast<int>(0x84020000)));
  // The packed address counts instances from 1: 0x84020000 has type byte 0x84 and instance byte 2,
  // which is instance 1 of type 0x8084, hence m_pAxis1.
  m_pAxis1->m_Sm.m_bReady = false;
  EXPECT_FALSE(R::TestAxisReady(static_cast<int>(0x84020000)));
  // No axis matches this address, so the answer is the same true as without any axes, although
  // axis 1 is not ready at this point.
  EXPECT_TRUE(R::TestAxisReady(static_cast<int>(0x87010000)));
}

TEST_F(SercosRegistryTest, EnableAndStopReachTheDevicesTheirSelectionAdmits) {
  Configure();
  struct Case {
    const char* pcWhat;
    // The lambdas bring operations taking a packed int and operations taking an S_LogicalAddress
    // under one signature.
    std::function<int32_t()> fn;
    std::vector<std::string> vCalls;
  };
  const std::vector<Case> cases = {
      {"enable of the power supply", [] { return R::SysSetControllerEnable(S_LogicalAddress{0x8087, 0, 0}); },
       {"ps SysSet"}},
      {"stop of the power supply: no axis", [] { return R::SysSetControllerStop(static_cast<int>(0x87010000)); }, {}},
      {"stop of axis 0", [] { return R::SysSetControllerStop(static_cast<int>(0x84010000)); }, {"ax0 SysSetStop"}},
      {"every axis of a type is not admitted",
       [] { return R::SysSetControllerStop(static_cast<int>(0x84000000)); },
       {}},
      {"every axis of a type, unpacked",
       [] { return R::UserSetControllerEnable(S_LogicalAddress{0x8084, 0xFFFFFFFF, 0}); },
       {}},
      {"all devices", [] { return R::DiagResetControllerEnable(kAll); },
       {"ax0 DiagReset", "ax1 DiagReset", "ps DiagReset", "io DiagReset"}},
      {"all axes by 0", [] { return R::DiagResetControllerStop(0); }, {"ax0 DiagResetStop", "ax1 DiagResetStop"}},
      {"the reset of the user's enable by a packed address",
       [] { return R::ControllerEnableReset(static_cast<int>(0x8C010000)); },
       {"io UserReset"}},
      {"an instance nobody has", [] { return R::SercosSetControllerEnable(S_LogicalAddress{0x8084, 5, 0}); }, {}},
  };
  for (const Case& c : cases) {
    Log().clear();
    // The answer is 0 whether devices were reached or the address was not admitted. Only the log
    // tells these apart.
    EXPECT_EQ(c.fn(), 0) << c.pcWhat;
    EXPECT_EQ(Log(), c.vCalls) << c.pcWhat;
  }
}

TEST_F(SercosRegistryTest, TheFirstRefusalIsTheAnswerAndEveryDeviceIsStillCalled) {
  Configure();
  // Two different refusals, so the test sees which one wins: axis 1 comes before the power supply
  // in the walk, so -3 is kept and the later -9 does not replace it.
  m_pAxis1->m_Ctrl.m_lAnswer = -3;
  m_pPS->m_Ctrl.m_lAnswer = -9;
  EXPECT_EQ(R::SysResetControllerEnable(kAll), -3);
  EXPECT_EQ(Log(), (std::vector<std::string>{"ax0 SysReset", "ax1 SysReset", "ps SysReset", "io SysReset"}));
  Log().clear();
  // A stop goes to axes only, so the refusal set for the power supply plays no part and there is
  // no entry for it.
  EXPECT_EQ(R::SysResetControllerStop(0), -3);
  EXPECT_EQ(Log(), (std::vector<std::string>{"ax0 SysResetStop", "ax1 SysResetStop"}));
}

TEST_F(SercosRegistryTest, LookupsGiveTheObjectAtTheAddressWhateverItIs) {
  Configure();
  EXPECT_EQ(R::GetAxisInstanceFromAllSercosDevices(S_LogicalAddress{0x8084, 1, 0}), m_pAxis1);
  EXPECT_EQ(R::GetAxisInstanceFromAllSercosDevices(static_cast<int>(0x84010000)), m_pAxis0);
  // The result has the type of an axis pointer, but the object is a power supply. Only the
  // addresses are compared; code that uses axis members must check the type first.
  EXPECT_EQ(static_cast<void*>(R::GetAxisInstanceFromAllSercosDevices(S_LogicalAddress{0x8087, 0, 0})),
            static_cast<void*>(static_cast<CL_SercosDevice*>(m_pPS)));
  EXPECT_EQ(R::GetSercosDeviceInstanceFromAllSercosDevices(S_LogicalAddress{0x808C, 0, 0}), m_pIO);
  EXPECT_EQ(R::GetSercosDeviceInstanceFromAllSercosDevices(S_LogicalAddress{0x808C, 3, 0}), nullptr);
  // A device without slave part has no status word or drive.
  EXPECT_EQ(R::GetSercosStatusWord(S_LogicalAddress{0x8084, 0, 0}), -1);
  EXPECT_EQ(R::GetDriveRefPosDelayMS(S_LogicalAddress{0x8084, 0, 0}), 0.0);
  InTask([this] {
    auto pSlave = slavetest::NewSlave(m_pAxis0);
    m_pAxis0->m_pSercosSlave = pSlave.get();
    // The top bit is set on purpose: the word must come back as 49170, not sign-extended to
    // -16366, so that it can't be mistaken for the -1 of a device without slave part.
    pSlave->m_ReceiveImage.uwDriveWord = 0xC012;
    EXPECT_EQ(R::GetSercosStatusWord(S_LogicalAddress{0x8084, 0, 0}), 0xC012);
    // The slave lives only in this lambda, so the axis must let go of it before it is destroyed
    // here.
    m_pAxis0->m_pSercosSlave = nullptr;
  });
}

// A device that is no axis, its memory past the device base as long as an
// axis and all set: what an axis would keep there is no pointer to use.
class FilledDevice : public CL_SercosDevice {
 public:
  explicit FilledDevice(uint32_t ulInstance) : CL_SercosDevice(S_LogicalAddress{0x8087, ulInstance, 0}, 0xE6, 1) {
    std::memset(m_aucFill, 0xA5, sizeof m_aucFill);
  }
  CL_SercosSlave* GetSercosSlaveRef() override { return nullptr; }
  // As many bytes as a whole axis, so a member that code would look up past the device base by
  // treating this object as an axis lies in the 0xA5 pattern, not in memory that might happen to
  // be zero.
  unsigned char m_aucFill[sizeof(CL_Axis)];
};

// The shell's drive display takes any address: a power supply or an I/O
// station there is no axis and has no drive to show, nor has an axis
// without its drive.
TEST_F(SercosRegistryTest, TheDriveDisplayShowsOnlyTheDriveOfAnAxis) {
  Configure();
  InTask([this] { Connect(std::make_unique<FilledDevice>(1), 0x8087, 1); });
  // In turn: the power supply, the filled device (instance byte 2 is instance 1), the I/O station,
  // axis 0 without a slave part, and instance 6, which no connector has. Each must give 0 and
  // print nothing.
  for (uint32_t ul : {0x87010000u, 0x87020000u, 0x8C010000u, 0x84010000u, 0x84070000u}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(ShowDriveOrimPar(static_cast<int>(ul), 0), 0) << std::hex << ul;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << std::hex << ul;
  }
}

// The position setting's lookup in the image: the drive of the axis at
// the address; none for an axis without drive, another type or no device.
TEST_F(SercosRegistryTest, ThePositionSettingFindsTheDriveOfTheAxisAtTheAddress) {
  Configure();
  // The lookup is reached through this pointer, so the test ends here if it is not set; the
  // expectations below would then say nothing about the registry.
  ASSERT_NE(CL_Setpos::m_pfnAxisDriveFind, nullptr);
  InTask([this] {
    drivetest::TestDrive drive(m_pAxis0);
    m_pAxis0->m_pSercosSlave = &drive;
    EXPECT_EQ(CL_Setpos::GetDevice(S_LogicalAddress{0x8084, 0, 0}), static_cast<CL_SetposBasis*>(&drive));
    // Goes through the same lookup. The 100.0 found in the drive afterwards shows that the pointer
    // led to this very drive.
    EXPECT_EQ(CL_Setpos::Setpos1(S_LogicalAddress{0x8084, 0, 0}, SETPOS_ABS, 100.0), 0);
    EXPECT_EQ(*drive.GetRefPositionRef(), 100.0);
    // Axis 1 exists without a drive, instance 7 does not exist, and 0x8087 is another type; all
    // three give the same null.
    EXPECT_EQ(CL_Setpos::GetDevice(S_LogicalAddress{0x8084, 1, 0}), nullptr);
    EXPECT_EQ(CL_Setpos::GetDevice(S_LogicalAddress{0x8084, 7, 0}), nullptr);
    EXPECT_EQ(CL_Setpos::GetDevice(S_LogicalAddress{0x8087, 0, 0}), nullptr);
    // The drive is a local of this lambda and is destroyed right after this line, while the axis
    // lives on until TearDown.
    m_pAxis0->m_pSercosSlave = nullptr;
  });
}

TEST_F(SercosRegistryTest, AllAxesOperationsReachEveryAxis) {
  Configure();
  struct Case {
    int32_t (*pfn)();
    const char* pcCall;
  };
  for (const Case& c : {Case{R::AxisBufClearAllAxisBoth, "AxisBufClear"},
                        Case{R::AxisBufSetMaxEntriesTo1AllAxisBoth, "AxisBufSetMaxEntries 1"},
                        Case{R::JobClearAllAxis, "JobClear"}, Case{R::OverloadOffAll, "OverloadOff"}}) {
    Log().clear();
    // The previous round left -5 here; without the reset the success check of the next operation
    // would fail.
    m_pAxis0->m_lAnswer = 0;
    EXPECT_EQ(c.pfn(), 0) << c.pcCall;
    // Only the axes: the power supply's own JobClear is not asked.
    EXPECT_EQ(Log(), (std::vector<std::string>{std::string("ax0 ") + c.pcCall, std::string("ax1 ") + c.pcCall}));
    // A failure of the first axis is not hidden by the second's success.
    m_pAxis0->m_lAnswer = -5;
    // Axis 0 answers -5 and axis 1 still 0, so a result taken from the last axis alone would be 0
    // and fail here.
    EXPECT_EQ(c.pfn(), -5) << c.pcCall;
  }
}

TEST_F(SercosRegistryTest, PriorityIsTakenOnlyWhenEveryDiagnosisTaskTakesIt) {
  Configure();
  InTask([this] {
    // Ownership leaves the unique_ptr: from here the axis's plain pointer is the only one to the
    // object, which is why the exchange below has to delete it by hand.
    m_pAxis0->m_pSercosDiag = NewDiag().release();
    m_pAxis1->m_pSercosDiag = NewDiag().release();
    // Init answers nonzero when it succeeded. The priority below can only be taken by an object
    // whose Init has run.
    ASSERT_NE(m_pAxis0->m_pSercosDiag->Init(), 0);
    ASSERT_NE(m_pAxis1->m_pSercosDiag->Init(), 0);
  });
  EXPECT_TRUE(R::SetPriority(120));
  EXPECT_EQ(m_pAxis0->m_pSercosDiag->m_lPriority, 120);
  EXPECT_EQ(m_pAxis1->m_pSercosDiag->m_lPriority, 120);
  // A diagnosis object without task refuses; the others still change.
  InTask([this] {
    delete m_pAxis0->m_pSercosDiag;
    m_pAxis0->m_pSercosDiag = NewDiag().release();
  });
  // Axis 0 comes first and refuses, yet axis 1 ends up at 115: the walk does not stop at a refusal
  // as the readiness questions do. False therefore does not mean that nothing was changed.
  EXPECT_FALSE(R::SetPriority(115));
  EXPECT_EQ(m_pAxis1->m_pSercosDiag->m_lPriority, 115);
}

TEST_F(SercosRegistryTest, AdmissionFollowsTheAddressKindAndTheSelection) {
  struct Case {
    S_LogicalAddress st;
    uint32_t ulEntry;
    // Bits for the kinds of address an operation accepts, as the rows show: 1 for a single device,
    // 2 for every device of one type, 4 for all types. With 5, for example, the type-wide address
    // is still refused because bit 2 is missing.
    uint32_t ulAdmission;
    uint32_t ulSelection;
    bool bAdmitted;
  };
  // Three conditions must hold together: the address kind is admitted, the entry has the type of
  // the address, and the selection includes the entry. The two 0x8087 rows differ in the selection
  // alone. An address of all zeros is refused even with all three admission bits set.
  const std::vector<Case> cases = {
      {{0x8084, 0, 0}, 0, 1, 0xFF, true},
      {{0x8084, 0, 0}, 0, 4, 0xFF, false},
      {{0x8084, 0xFFFFFFFF, 0}, 0, 5, 0xFF, false},
      {{0x8084, 0xFFFFFFFF, 0}, 0, 2, 0xFF, true},
      {{0x8084, 0, 0}, 1, 7, 0xFF, false},
      {{0x8087, 0, 0}, 3, 1, 0xFF, false},
      {{0x8087, 0, 0}, 3, 1, 0xF00F00FF, true},
      {{0, 0xFFFFFFFF, 0}, 5, 4, 0xF00F00FF, true},
      {{0, 0xFFFFFFFF, 0}, 5, 3, 0xF00F00FF, false},
      {{0, 0, 0}, 0, 7, 0xFF, false},
      {{0x8084, 0, 0}, 6, 7, 0xFFFFFFFF, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TestAccessMaskAndAllowedCall(c.st, c.ulEntry, c.ulAdmission, c.ulSelection), c.bAdmitted)
        << std::hex << c.st.ulModuleType << " " << c.st.ulInstance << " entry " << c.ulEntry << " adm "
        << c.ulAdmission << " sel " << c.ulSelection;
  // The position in this list is the ulEntry of the rows above: entry 3 is 0x8087, so 0x8084 with
  // entry 1 fails on the type. Index 6 lies behind the six types and answers 0.
  const std::vector<uint32_t> vTypes = {0x8084, 0x8097, 0x8066, 0x8087, 0x808C, 0x8094, 0};
  for (uint32_t i = 0; i < vTypes.size(); ++i) EXPECT_EQ(GetSercos3DeviceConnectorType(i), vTypes[i]);
}

TEST_F(SercosRegistryTest, TheLooseConnectorAndOtherTypesAreSkipped) {
  Configure();
  int n = 0;
  // Instance 0xFFFFFFFF with admission 2 means every device of the type. Three connectors have
  // type 0x8084, but the callback runs for two, and the result matches that number.
  const int32_t l = R::ForEachSercosDevice(S_LogicalAddress{0x8084, 0xFFFFFFFF, 0}, 2, 0xFF, [&](CL_SercosDevice* p) {
    EXPECT_NE(p, static_cast<CL_SercosDevice*>(m_pLoose));
    ++n;
    return true;
  });
  EXPECT_EQ(l, 2);
  EXPECT_EQ(n, 2);
  // Connector 4 is the loose one. Even the address for all devices does not yield its object.
  EXPECT_EQ(GetSercosDeviceFromConnector(m_cfg.C(4), kAll, false), nullptr);
  // Connector 0 carries instance 0, so a request for instance 1 gets null, not the nearest device.
  EXPECT_EQ(GetSercosDeviceFromConnector(m_cfg.C(0), S_LogicalAddress{0x8084, 1, 0}, true), nullptr);
  EXPECT_EQ(GetSercosDeviceFromConnector(m_cfg.C(0), S_LogicalAddress{0x8084, 0, 0}, false), m_pAxis0);
  EXPECT_EQ(GetSercosDeviceFromConnector(nullptr, kAll, false), nullptr);
}

TEST_F(SercosRegistryTest, SixContainersAreKeptAndShown) {
  std::vector<std::unique_ptr<CL_PSContr>> v;
  InTask([&] {
    // One more than the table holds. The seventh is constructed normally but not entered: the
    // number stays at 6 and index 6 gives null.
    for (int i = 0; i < 7; ++i) v.push_back(std::make_unique<CL_PSContr>(2));
  });
  EXPECT_EQ(R::GetNumberOfSercosDeviceContr(), 6);
  EXPECT_EQ(R::GetSercosDeviceContr(5), v[5].get());
  EXPECT_EQ(R::GetSercosDeviceContr(6), nullptr);
  testing::internal::CaptureStdout();
  SercosDeviceContrShow();
  // Brings the text still held in stdio's buffer into the captured output before it is read back.
  fflush(stdout);
  const std::string s = testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.rfind("CL_SercosDeviceStaticContr::Show\nSERCOSDEVICE_CONTR_MAXNUMOF_SERCOSDEVICECONTR 6\n", 0), 0u)
      << s;
  char ac[96];
  // The container address carries the type and no instance, so all six show 0x87000000 and only
  // the index identifies the line.
  snprintf(ac, sizeof ac, "CL_SercosDeviceStaticContr::m_spSercosDeviceContr[5]->GibLogAdr() 0x87000000\n");
  EXPECT_NE(s.find(ac), std::string::npos) << s;
  EXPECT_EQ(s.find("m_spSercosDeviceContr[6]"), std::string::npos) << s;
  // Each container shows its devices.
  EXPECT_NE(s.find("CL_PSContr 0x87000000: 0 devices"), std::string::npos) << s;
  InTask([&] { v.clear(); });
}

TEST_F(SercosRegistryTest, DebugSwitchesOfTheDeviceBase) {
  SercosDeviceDebugNRTIPAddrOn();
  EXPECT_TRUE(CL_GlobalDebug::GetGlobalDebug());
  EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(76, 1), 8);
  EXPECT_EQ(CL_GlobalDebug::GetModuleMask(76, 1), 0xBFFFFFFFu);
  SercosDeviceDebugOff();
  EXPECT_FALSE(CL_GlobalDebug::GetGlobalDebug());
  EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(76, 1), 0);
  SercosDeviceDebugLowOn();
  EXPECT_TRUE(CL_GlobalDebug::GetGlobalDebug());
  EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(76, 1), 8);
  // This show function raises the level of entry 4 and leaves it raised, so the test has to set it
  // back at the end.
  ShowSercosDeviceStaticContr();
  EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(76, 4), 0xFF);
  // The container's show function leaves the settings as it found them.
  CL_GlobalDebug::SetModuleLevel(76, 2, 3);
  ShowSercosDeviceContr();
  EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(76, 2), 3);
  EXPECT_TRUE(CL_GlobalDebug::GetGlobalDebug());
  // The debug settings are static and would carry over into later tests. The switch does not cover
  // what was set for entries 2 and 4, nor is the mask relied on to be cleared by it.
  SercosDeviceDebugOff();
  CL_GlobalDebug::SetModuleLevel(76, 4, 0);
  CL_GlobalDebug::SetModuleLevel(76, 2, 0);
  CL_GlobalDebug::SetModuleMask(76, 1, 0);
}

TEST_F(SercosRegistryTest, TheBootStepConnectsTheControllerAndTheDiagnosis) {
  EXPECT_EQ(CL_QuorvaneStartNeighbours::m_pfnSercosDeviceStaticContrCreate, &R::Create);
  CL_QuorvaneStartNeighbours::m_pfnSercosDeviceStaticContrCreate();
  EXPECT_NE(g_pSercosDeviceStaticContr, nullptr);
  using Q = CL_QuorvaneNeighbours;
  using D = CL_DiagNeighbours;
  ASSERT_NE(D::m_pfnDiagResetControllerStop, nullptr);
  // The devices are connected only after the boot step. The calls below still find them because
  // the configuration is walked at each call.
  Configure();
  Q::m_pfnSysSetControllerEnable(kAll);
  Q::m_pfnSysResetControllerEnable(S_LogicalAddress{0x8087, 0, 0});
  Q::m_pfnUserResetControllerEnable(S_LogicalAddress{0x8084, 1, 0});
  EXPECT_EQ(Q::m_pfnSysResetControllerStop(static_cast<int>(0x84010000)), 0);
  D::m_pfnDiagSetControllerEnable(S_LogicalAddress{0x808C, 0, 0});
  D::m_pfnDiagResetControllerEnable(S_LogicalAddress{0x808C, 0, 0});
  D::m_pfnDiagResetControllerStop(0);
  // Each hook was called with an address that reaches a different set of devices or operation, so
  // a hook wired to the wrong function would change this sequence.
  EXPECT_EQ(Log(), (std::vector<std::string>{"ax0 SysSet", "ax1 SysSet", "ps SysSet", "io SysSet", "ps SysReset",
                                             "ax1 UserReset", "ax0 SysResetStop", "io DiagSet", "io DiagReset",
                                             "ax0 DiagResetStop", "ax1 DiagResetStop"}));
  Log().clear();
  // Both axes start as not ready, so the answer is true and both have to be asked.
  EXPECT_TRUE(Q::m_pfnTestStateLTReady(0));
  Q::m_pfnJobClearAllAxis();
  Q::m_pfnOverloadOffAll();
  Q::m_pfnAxisBufSetMaxEntriesTo1AllAxisBoth();
  EXPECT_EQ(Log(), (std::vector<std::string>{"ax0 below?", "ax1 below?", "ax0 JobClear", "ax1 JobClear",
                                             "ax0 OverloadOff", "ax1 OverloadOff", "ax0 AxisBufSetMaxEntries 1",
                                             "ax1 AxisBufSetMaxEntries 1"}));
  EXPECT_EQ(D::m_pfnGetSercosStatusWord(S_LogicalAddress{0x8087, 0, 0}), -1);
  InTask([] { CL_PSContr c(1); });
  // The container was a local and is already destroyed, yet the number stays 1: it counts
  // registrations and does not fall with the container's end.
  EXPECT_EQ(Q::m_pfnNumberOfSercosDevice(), 1);
  // Cleared by the fixture's diagnosis clean-up; the controller's stay.
  Q::m_pfnSysResetControllerEnable = nullptr;
  // The hooks are static too and would still lead into the registry in whatever test runs next in
  // this process.
  Q::m_pfnSysSetControllerEnable = nullptr;
  Q::m_pfnSysResetControllerStop = nullptr;
  Q::m_pfnUserResetControllerEnable = nullptr;
  Q::m_pfnJobClearAllAxis = nullptr;
  Q::m_pfnOverloadOffAll = nullptr;
  Q::m_pfnTestStateLTReady = nullptr;
  Q::m_pfnAxisBufSetMaxEntriesTo1AllAxisBoth = nullptr;
  Q::m_pfnNumberOfSercosDevice = nullptr;
}
