// Controller enable and stop of an axis on a drive without bus: the
// enable words and the drive-enable bits of the control word by source,
// the stop requests and the deceleration they put in effect, and the stop
// parameters the drive receives for its own stop reaction.
#include "AxisCtrl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Axis.h"
#include "DriveOrim.h"
#include "DriveTestDrive.h"
#include "GlobalDebug.h"
#include "PS.h"
#include "Sercos3Slave.h"
#include "TestIecPouCallContr.h"
#include "kernelHost.h"
#include "msgQLib.h"
#include "sysLib.h"

using drivetest::CycleTime;

namespace {

// Runs a test body in a task of the host kernel. An ASSERT inside leaves the body only, not the
// test around it.
template <class F>
void InTask(F&& f) {
  host::runInTaskFn(std::forward<F>(f));
}

constexpr int32_t kLogAdr = 0x84000001;
// The two kinds of drive use different enable bits in the control word: the first sets 0x8000
// alone, the generic Sercos drive 0xE000.
constexpr uint16_t kMaker = CL_SercosSlave::DEVICE_DRIVE_MODEL_7;
constexpr uint16_t kGeneric = CL_SercosSlave::DEVICE_SERCOS_DRIVE;

// The overrides do nothing or answer 0, so what the tests observe comes from the enable and stop
// logic and the fields set by hand.
class CtrlDrive final : public CL_DriveOrim {
 public:
  CtrlDrive(uint16_t uwType, CL_SercosDevice* pDevice)
      : CL_DriveOrim(kLogAdr, false, "DRIVE", 5, false, false, static_cast<E_SercosDeviceType>(uwType), pDevice) {}
  int32_t SetRtDriveDataType(int32_t, int16_t) override { return 0; }
  int32_t GetRtDriveDataDint(int32_t, int32_t*) override { return 0; }
  void VirtualDevice() override {}
  void InitOrimStatuswort() override {}
};

// Answers with whatever slave the test has put into m_pSercosSlave, so a test must set that
// pointer before it relies on the drive.
class CtrlAxis final : public CL_Axis {
 public:
  CtrlAxis() : CL_Axis(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(kLogAdr), 0xE6, nullptr, 1) {}
  CL_SercosSlave* GetSercosSlaveRef() override { return m_pSercosSlave; }
};

// An axis on its drive (maximum 2e6 units/s², internal maximum 0.02 units
// per cycle²) with its controller enable and stop, at T = 1 ms.
struct Bench {
  // The slave pointer has to be in the axis before Init, which picks the slave up from there.
  // Without it the controller would move its words but write no control word.
  explicit Bench(uint16_t uwType = kMaker) : drive(uwType, &axis) {
    axis.m_pSercosSlave = &drive;
    drive.m_fMaxAcc = 2e6f;
    // This factor is multiplied by a percentage: a stop at 100 percent gives 100 x 0.02 = 2.0,
    // which is also 2e6 units/s² x (0.001 s)².
    drive.m_dIntMaxAcc = 0.02f;
    ctrl.Init(&axis);
  }
  uint16_t Word() const { return drive.m_uwCtrlWord; }
  bool Enabled() {
    // The start value is neither 0 nor 1, so a getter that left the byte alone could not be taken
    // for an enable.
    uint8_t uc = 0xAA;
    ctrl.GetControllerEnable(&uc);
    return uc == 1;
  }
  bool Stopped() {
    uint8_t uc = 0xAA;
    ctrl.GetControllerStop(&uc);
    return uc == 1;
  }
  // Recording on from here; the record starts with a marker.
  void Record() {
    ASSERT_NE(g_pTestIecPouCallContr, nullptr);
    // The marker is written before recording starts. An operation that records nothing leaves
    // "Before" in place, which is how a refused call is recognised.
    axis.SetLastIecPou("Before", nullptr, 0);
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(true);
  }
  std::string Recorded() {
    // The recording switch is static, so it is turned off again before the name is read. Every
    // Record() therefore needs its Recorded(), or recording would run on into other tests.
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(false);
    const char* pc = axis.GetLastIecPouName();
    return pc != nullptr ? pc : "";
  }
  // Despite its name this leaves the user source blocked: the enable word goes from 11 to 2. The
  // test decides itself when UserSetControllerEnable takes the last bit away.
  void ReleaseAll() {
    ctrl.SercosSetControllerEnable();
    ctrl.SysSetControllerEnable();
    ctrl.SysResetControllerStop();
  }

  // The order of the members matters. The cycle time is in force before the axis is built and
  // until the rest is destroyed, and the axis exists before the drive that receives its address.
  CycleTime t{1};
  CtrlAxis axis;
  CtrlDrive drive;
  CL_AxisCtrl ctrl;
};

TEST(AxisCtrlEnable, ANewObjectIsBlockedAndStoppedByTheSystem) {
  CL_AxisCtrl c;
  // The enable word collects blocking sources, so 0 means free: 11 is 1 system + 2 user + 8
  // Sercos. Diagnosis, bit 4, does not block at the start.
  EXPECT_EQ(c.m_ulEnable, 11u);
  EXPECT_EQ(c.m_ulStop, 1u);
  EXPECT_TRUE(c.m_bStopActive);
  EXPECT_TRUE(c.m_bEnableBlocked);
  EXPECT_FALSE(c.m_bUserEnable);
  EXPECT_TRUE(c.m_bStopWithJerk);
  EXPECT_EQ(c.m_fStopDec, 100.0f);
  uint8_t ucEnable = 0xAA, ucStop = 0xAA;
  c.GetControllerEnable(&ucEnable);
  c.GetControllerStop(&ucStop);
  EXPECT_EQ(ucEnable, 0);
  EXPECT_EQ(ucStop, 1);
  c.m_fStopDec = 5.0f;
  // Brings the stop deceleration back to its default of 100 percent after it was changed to 5.
  c.ReInitObjParMembers();
  EXPECT_EQ(c.m_fStopDec, 100.0f);
}

// Every source released: the drive-enable bits of the drive's kind are
// set and the enable reads true; the recorded name is the operation's.
TEST(AxisCtrlEnable, ReleasingEverySourceEnablesTheDrive) {
  struct Case {
    uint16_t uwType;
    uint16_t uwBits;
  } aCases[] = {{kMaker, 0x8000}, {kGeneric, 0xE000}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.uwType);
    InTask([&] {
      Bench b(c.uwType);
      EXPECT_EQ(b.ctrl.GetControllerEnableSetBits(), c.uwBits);
      b.ReleaseAll();
      // The user bit still blocks, so neither the enable nor the drive bits may appear yet.
      EXPECT_FALSE(b.Enabled());
      EXPECT_EQ(b.Word() & 0xE000, 0);
      b.Record();
      EXPECT_EQ(b.ctrl.UserSetControllerEnable(), 0);
      EXPECT_EQ(b.Recorded(), "UserSetControllerEnable");
      EXPECT_EQ(b.Word() & 0xE000, c.uwBits);
      EXPECT_TRUE(b.Enabled());
      EXPECT_FALSE(b.Stopped());
      EXPECT_FALSE(b.ctrl.m_bStopActive);
      EXPECT_FALSE(b.ctrl.m_bEnableBlocked);
      EXPECT_TRUE(b.ctrl.m_bUserEnable);
    });
  }
}

TEST(AxisCtrlEnable, TheUserEnableWaitsForTheSystemRelease) {
  InTask([] {
    Bench b;
    b.ctrl.SercosSetControllerEnable();
    b.ctrl.SysResetControllerStop();
    // The bit is set by hand to show that an enable request made while another source still blocks
    // clears it, rather than just not setting it.
    b.drive.m_uwCtrlWord = 0x8000;
    b.ctrl.UserSetControllerEnable();
    // The user's wish is remembered apart from the enable word. The word goes 11, 3, 1, and the
    // later system release brings it to 0, which sets the drive bit with no second user call.
    EXPECT_TRUE(b.ctrl.m_bUserEnable);
    EXPECT_EQ(b.ctrl.m_ulEnable, 1u);
    EXPECT_EQ(b.Word() & 0x8000, 0);
    EXPECT_TRUE(b.ctrl.m_bEnableBlocked);
    EXPECT_TRUE(b.ctrl.m_bStopActive);
    b.ctrl.SysSetControllerEnable();
    EXPECT_EQ(b.Word() & 0x8000, 0x8000);
    EXPECT_TRUE(b.Enabled());
  });
}

// Any one source blocks again: bit 14 of a generic drive is left alone.
TEST(AxisCtrlEnable, BlockingClearsTheDrivesResetBits) {
  // uwLeft is what remains of 0xE000: clearing 0x8000 leaves 0x6000, while the generic drive loses
  // bits 15 and 13, leaving 0x4000. Bits set and bits reset are thus not the same group on a
  // generic drive.
  struct Case {
    uint16_t uwType;
    int32_t (CL_AxisCtrl::*pfnBlock)();
    uint32_t ulBit;
    uint16_t uwLeft;
  } aCases[] = {
      {kMaker, &CL_AxisCtrl::SysResetControllerEnable, 1, 0x6000},
      {kMaker, &CL_AxisCtrl::UserResetControllerEnable, 2, 0x6000},
      {kGeneric, &CL_AxisCtrl::DiagResetControllerEnable, 4, 0x4000},
      {kGeneric, &CL_AxisCtrl::SercosResetControllerEnable, 8, 0x4000},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.ulBit);
    InTask([&] {
      Bench b(c.uwType);
      b.ReleaseAll();
      b.ctrl.UserSetControllerEnable();
      // All three bits are forced on, so that the cleared ones and the ones left alone both show,
      // whatever the enable had set.
      b.drive.m_uwCtrlWord = 0xE000;
      EXPECT_EQ((b.ctrl.*c.pfnBlock)(), 0);
      EXPECT_EQ(b.Word(), c.uwLeft);
      EXPECT_EQ(b.ctrl.m_ulEnable, c.ulBit);
      EXPECT_TRUE(b.ctrl.m_bEnableBlocked);
      EXPECT_TRUE(b.ctrl.m_bStopActive);
      // Only the user's own block withdraws the user's wish. After a block by another source it
      // stays remembered.
      EXPECT_EQ(b.ctrl.m_bUserEnable, c.ulBit != 2);
      EXPECT_FALSE(b.Enabled());
    });
  }
}

TEST(AxisCtrlEnable, ARefusedDiagnosisBlockChangesNothing) {
  InTask([] {
    Bench b;
    b.ReleaseAll();
    b.ctrl.UserSetControllerEnable();
    // With this stop mode the diagnosis block is not carried out. The call still answers 0, so the
    // caller cannot tell from the result; the untouched record and enable word show it.
    b.drive.m_wStopMode = 0x0008;
    b.Record();
    EXPECT_EQ(b.ctrl.DiagResetControllerEnable(), 0);
    EXPECT_EQ(b.Recorded(), "Before");
    EXPECT_EQ(b.ctrl.m_ulEnable, 0u);
    EXPECT_EQ(b.Word() & 0x8000, 0x8000);
    EXPECT_FALSE(b.ctrl.m_bEnableBlocked);
  });
}

TEST(AxisCtrlEnable, TheEnableParameterGoesToTheUserSource) {
  InTask([] {
    Bench b;
    b.ReleaseAll();
    uint8_t uc = 1;
    // The parameter comes as a pointer to one byte and acts like the user's enable and reset: 1
    // clears the user bit, another value sets it, giving 2 in the enable word.
    EXPECT_EQ(b.ctrl.SetControllerEnableSet(&uc), 0);
    EXPECT_TRUE(b.Enabled());
    uc = 2;  // anything but 1 blocks
    EXPECT_EQ(b.ctrl.SetControllerEnableSet(&uc), 0);
    EXPECT_FALSE(b.Enabled());
    EXPECT_FALSE(b.ctrl.m_bUserEnable);
    EXPECT_EQ(b.ctrl.m_ulEnable, 2u);
  });
}

// An object never initialised has no slave: the words move, the drive's
// control word does not.
TEST(AxisCtrlEnable, WithoutInitNoControlWordIsWritten) {
  InTask([] {
    CycleTime t(1);
    CtrlAxis axis;
    CtrlDrive drive(kGeneric, &axis);
    axis.m_pSercosSlave = &drive;
    drive.m_uwCtrlWord = 0x4001;
    CL_AxisCtrl c;
    // The word runs 11, 3, 2, 0 as the sources are released, then 4 with the diagnosis block.
    c.SercosSetControllerEnable();
    c.SysSetControllerEnable();
    c.UserSetControllerEnable();
    EXPECT_EQ(c.m_ulEnable, 0u);
    c.DiagResetControllerEnable();
    EXPECT_EQ(c.m_ulEnable, 4u);
    EXPECT_EQ(drive.m_uwCtrlWord, 0x4001);
  });
}

// A power supply's logic: its own slave, maker's bits, no acceleration
// for a stop deceleration.
TEST(AxisCtrlEnable, APowerSupplyUsesItsOwnSlave) {
  InTask([] {
    struct TestPS : CL_PS {
      TestPS()
          : CL_PS(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(static_cast<int32_t>(0x87010000u)), false, "PS",
                  2, false, false, CL_SercosSlave::DEVICE_POWER_SUPPLY, nullptr) {}
      void VirtualDevice() override {}
    } ps;
    // The slave is taken as a base reference because Init stores the device and the slave as two
    // pointers of different types, and the address of the base part may differ from that of the
    // whole object.
    CL_SercosSlave& slave = ps;
    CL_AxisCtrl c;
    c.Init(&ps);
    EXPECT_EQ(c.m_pSercosDevice, &ps);
    EXPECT_EQ(c.m_pSercosSlave, &slave);
    EXPECT_EQ(c.m_pIntMaxAcc, nullptr);
    c.SercosSetControllerEnable();
    c.SysSetControllerEnable();
    c.UserSetControllerEnable();
    EXPECT_EQ(slave.m_uwCtrlWord & 0xE000, 0x8000);
    // Without a maximum acceleration to scale by, the deceleration stays 0, but the stop itself
    // still becomes active.
    c.SysSetControllerStop();
    EXPECT_EQ(c.m_fActStopDec, 0.0f);
    EXPECT_TRUE(c.m_bStopActive);
  });
}

// --- stop --------------------------------------------------------------------

TEST(AxisCtrlStop, TheLargerDecelerationHoldsUntilTheLastStopGoes) {
  InTask([] {
    Bench b;
    b.ReleaseAll();
    b.ctrl.UserSetControllerEnable();
    EXPECT_EQ(b.ctrl.m_fActStopDec, 0.0f);
    EXPECT_FALSE(b.ctrl.m_bStopActive);
    // The system stop runs at 100 percent, 100 x 0.02 = 2.0.
    b.ctrl.SysSetControllerStop();
    EXPECT_FLOAT_EQ(b.ctrl.m_fActStopDec, 2.0f);
    EXPECT_TRUE(b.ctrl.m_bStopActive);
    EXPECT_TRUE(b.ctrl.m_bStopWithJerk);
    // The user's 50 percent would be 1.0. The larger 2.0 stays in effect, yet the stop is now one
    // without jerk: the latest request decides that flag even when its deceleration loses.
    EXPECT_EQ(b.ctrl.UserSetControllerStop(50.0f), 0);
    EXPECT_FLOAT_EQ(b.ctrl.m_fActStopDec, 2.0f);
    EXPECT_FALSE(b.ctrl.m_bStopWithJerk);
    EXPECT_EQ(b.ctrl.m_ulStop, 3u);
    // Withdrawing one stop does not recompute the deceleration while another is still requested.
    // The system reset then removes the last bit and takes it to 0.
    b.ctrl.UserResetControllerStop();
    EXPECT_FLOAT_EQ(b.ctrl.m_fActStopDec, 2.0f);
    EXPECT_TRUE(b.ctrl.m_bStopActive);
    b.ctrl.SysResetControllerStop();
    EXPECT_EQ(b.ctrl.m_fActStopDec, 0.0f);
    EXPECT_FALSE(b.ctrl.m_bStopActive);
    EXPECT_FALSE(b.Stopped());
  });
}

TEST(AxisCtrlStop, AWithdrawnStopStaysActiveWhileTheEnableIsBlocked) {
  InTask([] {
    Bench b;
    // The stop word goes 1, 5, 4, 0. The deceleration ends with the last request, but the stop
    // stays active because no enable source was released, so active does not imply that a stop is
    // requested.
    b.ctrl.DiagSetControllerStop();
    EXPECT_EQ(b.ctrl.m_ulStop, 5u);
    b.ctrl.SysResetControllerStop();
    b.ctrl.DiagResetControllerStop();
    EXPECT_EQ(b.ctrl.m_ulStop, 0u);
    EXPECT_EQ(b.ctrl.m_fActStopDec, 0.0f);
    EXPECT_TRUE(b.ctrl.m_bStopActive);
  });
}

// On a fresh object (only the system stop's own request, no deceleration
// in effect): the percentages and shares the user gives.
TEST(AxisCtrlStop, UserPercentagesAreLimited) {
  // Percentages are limited to 0.001 up to 100, and a limited one answers -2 but still takes
  // effect: 0.0001 becomes 0.001 x 0.02 = 0.00002. A share is limited to 0 up to 1 without
  // changing the result. NaN falls to the lower limit in both.
  struct Case {
    bool bTwo;
    double dPercent, dShare;
    int32_t lResult;
    float fDec;
    double dShareWant;
  } aCases[] = {
      {false, 150.0, 0.0, -2, 2.0f, 0.0},     {false, 0.0001, 0.0, -2, 0.00002f, 0.0},
      {false, 50.0, 0.0, 0, 1.0f, 0.0},       {true, 50.0, 150.0, 0, 1.0f, 1.0},
      {true, 50.0, -5.0, 0, 1.0f, 0.0},       {true, 50.0, 40.0, 0, 1.0f, 0.4},
      {true, 200.0, 40.0, -2, 2.0f, 0.4},     {true, std::nan(""), std::nan(""), -2, 0.00002f, 0.0},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(testing::Message() << c.bTwo << " " << c.dPercent << " " << c.dShare);
    InTask([&] {
      Bench b;
      // A value none of the cases expects, so it shows that the operation without a share sets the
      // share to 0 rather than keeping the old one.
      b.ctrl.m_dStopShare = 0.7;
      b.Record();
      const int32_t l = c.bTwo ? b.ctrl.UserSetControllerStop2(c.dPercent, c.dShare)
                               : b.ctrl.UserSetControllerStop(static_cast<float>(c.dPercent));
      EXPECT_EQ(b.Recorded(), c.bTwo ? "UserSetControllerStop2" : "UserSetControllerStop");
      int32_t lRecorded = 0;
      // The recorded return value is kept as raw bytes, so it is copied out into an integer
      // instead of being read through a cast pointer.
      std::memcpy(&lRecorded, b.axis.GetLastIecPouReturn(), sizeof lRecorded);
      EXPECT_EQ(lRecorded, c.lResult);
      EXPECT_EQ(l, c.lResult);
      EXPECT_FLOAT_EQ(b.ctrl.m_fActStopDec, c.fDec);
      EXPECT_DOUBLE_EQ(b.ctrl.m_dStopShare, c.dShareWant);
      EXPECT_EQ(b.ctrl.m_ulStop & 2u, 2u);
      EXPECT_FALSE(b.ctrl.m_bStopWithJerk);
    });
  }
}

// The configured deceleration replaces a larger one in effect; a jerk of
// 0 takes 2 x A / T.
TEST(AxisCtrlStop, TheJerkStopTakesTheConfiguredValues) {
  InTask([] {
    Bench b;
    b.ReleaseAll();
    b.ctrl.SysSetControllerStop();
    b.ctrl.UserSetControllerStop(50.0f);
    ASSERT_FLOAT_EQ(b.ctrl.m_fActStopDec, 2.0f);
    // 1e6 units/s² at 1 ms is 1e6 x 0.001² = 1.0 per cycle², and it replaces the 2.0 in effect.
    // The percentage stops keep the larger value; this one does not.
    b.ctrl.m_dControllerStopDec = 1e6;
    b.ctrl.m_dControllerStopJerk = 0.0;
    b.Record();
    EXPECT_EQ(b.ctrl.UserSetControllerStopJerk(), 0);
    EXPECT_EQ(b.Recorded(), "UserSetControllerStopJerk");
    EXPECT_FLOAT_EQ(b.ctrl.m_fActStopDec, 1.0f);
    // The A in this jerk is the drive's maximum, not the configured deceleration: 2 x 2.0 / 1
    // cycle = 4.0.
    EXPECT_DOUBLE_EQ(b.ctrl.m_dActStopJerk, 4.0);
    EXPECT_TRUE(b.ctrl.m_bStopWithJerk);
    EXPECT_EQ(b.ctrl.m_ulStop, 3u);
    // A deceleration of 0 takes the drive's maximum.
    b.ctrl.m_dControllerStopDec = 0.0;
    b.ctrl.UserSetControllerStopJerk();
    EXPECT_FLOAT_EQ(b.ctrl.m_fActStopDec, 2.0f);
  });
}

// --- stop parameters to the drive --------------------------------------------

struct Write {
  uint32_t ulEidn, ulValue;
  int32_t lTimeout;
};
// The write hook is a plain function pointer and cannot carry state, so the record and the answer
// to give live at file level. Every DriveBench resets both.
std::vector<Write> g_vWrites;
int32_t g_lWriteResult = 0;

// Stands in for the write to the drive. It notes the parameter, value and timeout and answers with
// g_lWriteResult, so a test can play a drive that refuses.
int32_t RecordWrite(CL_Sercos3Slave*, uint32_t ulEidn, uint32_t ulValue, int32_t lTimeout) {
  g_vWrites.push_back({ulEidn, ulValue, lTimeout});
  return g_lWriteResult;
}

// A drive whose data are calculated, active, with firmware 1330007 and its
// Sercos III slave: A = 10000 units/s², V = 1000 units/s, stop-time limit
// 400 ms, feed 360, factors 0.04681 and 46.81.
struct DriveBench : Bench {
  // The Bench part has already run Init with its larger limits. The values set here still count,
  // because the setters read the drive when they are called.
  DriveBench() {
    drive.m_fMaxAcc = 10000.0f;
    drive.m_fMaxVel = 1000.0f;
    drive.m_lStopTimeLim = 400;
    drive.m_dIntFeedConstant = 360.0;
    drive.m_stAccelerationConversionFactor.dNormValue = 0.04681;
    drive.m_stJerkConversionFactor.dNormValue = 46.81;
    drive.m_ParType = E_PAR_TYPE_CALCULATED;
    drive.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    drive.m_lFWVersion = 1330007;
    pS3 = new CL_Sercos3Slave(nullptr, 4, 4, nullptr);
    axis.m_pSercos3Slave = pS3;
    // The hook is static and shared by all controllers, so the old one is kept for the destructor
    // to put back.
    pfnOld = CL_AxisCtrl::m_pfnWriteStopValue;
    CL_AxisCtrl::m_pfnWriteStopValue = &RecordWrite;
    g_vWrites.clear();
    // The answer is reset here, so a test that wants a refusal must set it after building the
    // bench.
    g_lWriteResult = 0;
  }
  ~DriveBench() {
    CL_AxisCtrl::m_pfnWriteStopValue = pfnOld;
    // The axis belongs to the base and outlives this destructor's body, so its pointer is cleared
    // before the slave is deleted.
    axis.m_pSercos3Slave = nullptr;
    delete pS3;
  }
  // The setters take an untyped buffer that must point to a double, so the address of the local
  // copy is passed.
  int32_t Set(bool bJerk, double d) {
    return bJerk ? ctrl.SetControllerStopJerk(&d) : ctrl.SetControllerStopDec(&d);
  }
  double Stored(bool bJerk) const { return bJerk ? ctrl.m_dControllerStopJerk : ctrl.m_dControllerStopDec; }
  CL_Sercos3Slave* pS3;
  decltype(CL_AxisCtrl::m_pfnWriteStopValue) pfnOld;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kUnset = -1.0;  // the stored value before the write
constexpr int64_t kNone = -1;    // nothing sent

TEST(AxisCtrlStopPar, ValuesAreLimitedAndSentInDriveUnits) {
  // A 0 is stored as 0 but sent as the maximum: 10000 for the deceleration, 2 x 10000 / 0.001 =
  // 2e7 for the jerk. Other values are moved into the drive's range first; 1000 rises to V / stop
  // time = 1000 / 0.4 = 2500. Negative, NaN and far too large values are refused with -103.
  struct Case {
    bool bJerk;
    double dValue;
    int32_t lResult;
    double dStored;
    // The value sent is the limited one x 2π / feed / factor with the fraction cut off: 2500 x 2π
    // / 360 / 0.04681 = 932.1, sent as 932.
    int64_t llSent;
  } aCases[] = {
      {false, 0.0, 0, 0.0, 3728},      {false, 20000.0, 0, 10000.0, 3728}, {false, 1000.0, 0, 2500.0, 932},
      {false, 2e8, -103, kUnset, kNone}, {false, kNaN, -103, kUnset, kNone}, {false, -1.0, -103, kUnset, kNone},
      {true, 0.0, 0, 0.0, 7457},       {true, 5e4, 0, 1e5, 37},            {true, 3e7, 0, 2e7, 7457},
      {true, 2e11, -103, kUnset, kNone},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(testing::Message() << (c.bJerk ? "jerk " : "dec ") << c.dValue);
    InTask([&] {
      DriveBench b;
      // Both stored values start at a mark no accepted input can produce, so a refused write is
      // seen to leave them alone.
      b.ctrl.m_dControllerStopDec = kUnset;
      b.ctrl.m_dControllerStopJerk = kUnset;
      EXPECT_EQ(b.Set(c.bJerk, c.dValue), c.lResult);
      EXPECT_EQ(b.Stored(c.bJerk), c.dStored);
      // A refused value must not reach the drive either. The return ends the body for this case,
      // as there is no write to look at.
      if (c.llSent == kNone) {
        EXPECT_TRUE(g_vWrites.empty());
        return;
      }
      ASSERT_EQ(g_vWrites.size(), 1u);
      // Deceleration and jerk are two elements of the same parameter, P 1064 (0x428 in the low
      // part). The upper half holds the element, 1 or 2.
      EXPECT_EQ(g_vWrites[0].ulEidn, c.bJerk ? 0x00028428u : 0x00018428u);
      EXPECT_EQ(g_vWrites[0].ulValue, static_cast<uint32_t>(c.llSent));
      // The timeout is counted in ticks, so the clock rate times 1 is one second.
      EXPECT_EQ(g_vWrites[0].lTimeout, sysClkRateGet() * 1);
    });
  }
}

TEST(AxisCtrlStopPar, AValueTruncatingToZeroIsSentAsOne) {
  InTask([] {
    DriveBench b;
    // With this feed the maximum of 10000 comes to about 0.0013 drive units, which would be cut to
    // 0.
    b.drive.m_dIntFeedConstant = 1e9;
    EXPECT_EQ(b.Set(false, 0.0), 0);
    ASSERT_EQ(g_vWrites.size(), 1u);
    EXPECT_EQ(g_vWrites[0].ulValue, 1u);
  });
}

// Only an active drive with new enough firmware and its Sercos III slave
// takes the values; before its data are calculated nothing is limited.
TEST(AxisCtrlStopPar, DrivesThatTakeNoValueStoreItOnly) {
  // In each case the setter still answers 0, so the result does not tell whether the drive got the
  // value. The 1000 rises to 2500 where the limits apply and stays 1000 where the drive data are
  // not calculated.
  struct Case {
    const char* pcName;
    void (*pfnSetUp)(DriveBench&);
    double dStored;
  } aCases[] = {
      {"firmware 1330006", [](DriveBench& b) { b.drive.m_lFWVersion = 1330006; }, 2500.0},
      {"virtual", [](DriveBench& b) { b.drive.SetSlaveType(CL_SercosSlave::SLAVETYPE_VIRTUAL); }, 2500.0},
      {"no Sercos III slave", [](DriveBench& b) { b.axis.m_pSercos3Slave = nullptr; }, 2500.0},
      {"not calculated", [](DriveBench& b) { b.drive.m_ParType = E_PAR_TYPE_DRIVE_DATA_READ; }, 1000.0},
      {"no feed constant", [](DriveBench& b) { b.drive.m_dIntFeedConstant = 0.0; }, 2500.0},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    InTask([&] {
      DriveBench b;
      CL_Sercos3Slave* pS3 = b.pS3;
      c.pfnSetUp(b);
      EXPECT_EQ(b.Set(false, 1000.0), 0);
      EXPECT_EQ(b.Stored(false), c.dStored);
      EXPECT_TRUE(g_vWrites.empty());
      b.axis.m_pSercos3Slave = pS3;
    });
  }
}

TEST(AxisCtrlStopPar, ADriveRefusingTheWriteAnswersItsCode) {
  InTask([] {
    DriveBench b;
    // Set after the bench, whose constructor clears it. The limited value, 5e4 raised to 1e5,
    // stays stored even though the drive refused it and the caller gets the drive's code.
    g_lWriteResult = -445;
    EXPECT_EQ(b.Set(true, 5e4), -445);
    EXPECT_EQ(b.Stored(true), 1e5);
  });
}

// The setters' lines by the shell's debug switches: the write switch
// passes the entry and the drive write, the read switch the plain exit.
TEST(AxisCtrlStopPar, DebugLinesFollowTheShellsSwitches) {
  InTask([] {
    // The debug queue is a static pointer, so the test's own queue takes its place and the old one
    // is kept for the end.
    MSG_Q_ID pSaved = CL_GlobalDebug::m_pMsgQueue;
    MSG_Q_ID pQueue = msgQCreate(64, sizeof(S_GlobalDebugMsg), MSG_Q_FIFO);
    ASSERT_NE(pQueue, nullptr);
    CL_GlobalDebug::m_pMsgQueue = pQueue;
    // Takes every waiting message without blocking and joins the texts, so each check sees just
    // the lines since the one before.
    auto lines = [&] {
      std::string s;
      S_GlobalDebugMsg msg;
      while (msgQReceive(pQueue, reinterpret_cast<char*>(&msg), sizeof msg, NO_WAIT) == static_cast<int>(sizeof msg))
        s += msg.acText;
      return s;
    };
    DriveBench b;
    AxisCtrlDebugGdmWriteOn();
    // The entry line shows the 1000 as given, the write line the 932 sent after the limit of 2500.
    b.Set(false, 1000.0);
    EXPECT_EQ(lines(),
              "ENTRY INT32 CL_AxisCtrl::SetControllerStopDec(void*), pBuffer=1000.000000\n"
              "lResult 0 ServiceDataWriteUser4-EIDN(P(1064),0,1) :  ulUserDefinedStopDeceleration=932\n");
    // The read switch replaces the write switch, so the entry line is gone. The refused value does
    // not reach the plain exit and writes nothing.
    AxisCtrlDebugGdmReadOn();
    b.Set(true, 2e11);
    EXPECT_EQ(lines(), "");
    // Firmware one below the needed version skips the drive write, and the setter then leaves by
    // the exit that writes a line.
    b.drive.m_lFWVersion = 1330006;
    b.Set(true, 0.0);
    EXPECT_EQ(lines(), "EXIT  SetControllerStopJerk\n");
    AxisCtrlDebugOff();
    b.Set(true, 0.0);
    EXPECT_EQ(lines(), "");
    // The old queue is put back before this one is deleted, so that the static pointer does not
    // refer to a deleted queue.
    CL_GlobalDebug::m_pMsgQueue = pSaved;
    msgQDelete(pQueue);
  });
}

// Without Init there are no drive limits, so 1234.5 is stored as given. The fixed upper bound
// still holds: 2e11 is refused and the jerk keeps its initial 0.
TEST(AxisCtrlStopPar, WithoutADriveTheValueIsOnlyStored) {
  CL_AxisCtrl c;
  double d = 1234.5;
  EXPECT_EQ(c.SetControllerStopDec(&d), 0);
  EXPECT_EQ(c.m_dControllerStopDec, 1234.5);
  d = 2e11;
  EXPECT_EQ(c.SetControllerStopJerk(&d), -103);
  EXPECT_EQ(c.m_dControllerStopJerk, 0.0);
}

}  // namespace
