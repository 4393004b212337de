// The drive's setting write methods without bus: their limits, what each
// keeps before the drive data are known, and the settings that act on the
// control word, the MDT image, the axis's controller logic and its Y-offset
// generator. What goes to the drive is tested on the simulated bus.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "AxisCtrl.h"
#include "AxisSm.h"
#include "DriveOrim.h"
#include "DriveTestDrive.h"
#include "TestIecPouCallContr.h"
#include "kernelHost.h"

using namespace drivetest;

namespace {

// Hands the callable on to host::runInTaskFn with its value category kept. The bodies capture loop
// variables and locals by reference, so they rely on having ended before this returns. A failing
// ASSERT_ inside a body leaves that lambda only, not the test around it.
template <class F>
void InTask(F&& f) {
  host::runInTaskFn(std::forward<F>(f));
}

using Method = int32_t (CL_DriveOrim::*)(void*);
// A comparison with NaN is false, so a range check written as "below minimum or above maximum"
// would let it through. The NaN rows make sure that such a value is refused like one that is too
// large.
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An active drive on its axis, its drive data calculated unless told.
struct Drive {
  // Init comes first because it writes the settings' defaults and would undo what is set before
  // it. m_ParType is set directly, without CalculateParams, so a test that needs the derived
  // values has to call CalculateParams itself.
  explicit Drive(int32_t lParType = E_PAR_TYPE_CALCULATED) : d(&axis) {
    d.Init(&axis);
    d.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    d.m_lFWVersion = 2000000;
    d.m_ParType = lParType;
  }
  // Declared before d, so it is constructed first and destroyed last; d is given its address.
  TestAxis axis;
  TestDrive d;
};

// A value in the parameter's type.
struct Value {
  // The row's number is held as a double and is narrowed only when the buffer is asked for, so one
  // table can mix float, double and int32 settings.
  enum class T { F32, F64, I32 } eType;
  double d;
  // Returns a pointer into this object, valid only as long as the Value lives. It writes f or l on
  // the way, so it cannot be const, and neither can the rows that hold a Value.
  void* Buffer() {
    switch (eType) {
      case T::F32: f = static_cast<float>(d); return &f;
      case T::F64: return &d;
      case T::I32: l = static_cast<int32_t>(d); return &l;
    }
    // Reached only for an eType outside the three enumerators, as each case returns.
    return nullptr;
  }
  float f = 0.0f;
  int32_t l = 0;
};
Value F32(double d) { return {Value::T::F32, d}; }
Value F64(double d) { return {Value::T::F64, d}; }
Value I32(double d) { return {Value::T::I32, d}; }

// The member a row keeps its value in, as bytes.
template <class M>
std::string Bytes(const M& m) {
  // Compares by representation: a NaN equals itself and 0.0 differs from -0.0, unlike with ==. An
  // array argument binds as an array, so sizeof covers its elements too.
  return std::string(reinterpret_cast<const char*>(&m), sizeof m);
}

// Each row is tried in two parameter states on a fresh drive, first with the value and then with a
// null buffer. Both have to answer -103 and leave the snapshot of the settings byte for byte as it
// was. Most values lie just past a limit, such as StopTimeLim 99 and 10001 around the range 100 to
// 10000.
TEST(DriveParWrite, OutsideTheLimitsNothingChanges) {
  struct Case {
    const char* pcName;
    Method pfn;
    Value v;
  } aCases[] = {
      {"Pos_P_Gain -0.1", &CL_DriveOrim::SetPosPGain, F32(-0.1)},
      {"Pos_P_Gain 101", &CL_DriveOrim::SetPosPGain, F32(101)},
      {"Pos_P_Gain NaN", &CL_DriveOrim::SetPosPGain, F32(kNaNf)},
      {"Curr_P_Gain 100.5", &CL_DriveOrim::SetCurrPGain, F32(100.5)},
      {"Curr_I_Gain -1", &CL_DriveOrim::SetCurrIGain, F32(-1)},
      {"VelFilter 10", &CL_DriveOrim::SetVelFilter, F32(10)},
      {"CurrRefFilter NaN", &CL_DriveOrim::SetCurrRefFilter, F32(kNaNf)},
      {"Vel_P_Gain 251", &CL_DriveOrim::SetVelPGain, F32(251)},
      {"Vel_I_Gain -0.5", &CL_DriveOrim::SetVelIGain, F32(-0.5)},
      {"J_Load 1000001", &CL_DriveOrim::SetJLoad, F32(1000001)},
      {"J_Gear 1001", &CL_DriveOrim::SetJ_Gear, F32(1001)},
      {"StaticFriction 1001", &CL_DriveOrim::SetStaticFriction, F32(1001)},
      {"ViscousFriction 101", &CL_DriveOrim::SetViscousFriction, F32(101)},
      {"TrackingDeviationLimit 1000.5", &CL_DriveOrim::SetTrackingDeviationLimit, F64(1000.5)},
      {"TrackingDeviationLimit NaN", &CL_DriveOrim::SetTrackingDeviationLimit, F64(kNaN)},
      {"StopTimeLim 99", &CL_DriveOrim::SetStopTimeLim, I32(99)},
      {"StopTimeLim 10001", &CL_DriveOrim::SetStopTimeLim, I32(10001)},
      {"BrakeDisconnectionTime -1", &CL_DriveOrim::SetBrakeDisconnectionTime, I32(-1)},
      {"BrakeCouplingTime 1001", &CL_DriveOrim::SetBrakeCouplingTime, I32(1001)},
      {"VoltageFeedForwardMode 0", &CL_DriveOrim::SetVoltageFeedForwardMode, I32(0)},
      {"VoltageFeedForwardMode 4", &CL_DriveOrim::SetVoltageFeedForwardMode, I32(4)},
      {"MotorTemperatureMonitoring 3", &CL_DriveOrim::SetMotorTemperatureMonitoring, I32(3)},
      {"MotorCommutationControl 5", &CL_DriveOrim::SetMotorCommutationControl, I32(5)},
      {"MotorCommutationControl -1", &CL_DriveOrim::SetMotorCommutationControl, I32(-1)},
      {"UserCurrentLimit 100.1", &CL_DriveOrim::SetUserCurrentLimit, F32(100.1)},
      {"UserDrivePeakCurrent 1000001", &CL_DriveOrim::SetUserDrivePeakC, I32(1000001)},
      {"UserDrivePeakCurrent -1", &CL_DriveOrim::SetUserDrivePeakC, I32(-1)},
      {"IdentificationMode 6", &CL_DriveOrim::SetIdentificationModeUser, I32(6)},
      {"WorkingMode 4", &CL_DriveOrim::SetWorkingModeUser, I32(4)},
      {"YOffsetRefPosition 1e7", &CL_DriveOrim::SetYOffsetRefPosition, F64(1e7)},
      {"YOffsetRefPosition NaN", &CL_DriveOrim::SetYOffsetRefPosition, F64(kNaN)},
  };
  // The reference is not const because Buffer() stores the narrowed value in the row.
  for (Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    // Before the calculation a setter merely keeps the value, afterwards it also converts it. The
    // limits have to hold on both paths, or a bad value stored early would only show up in the
    // run-up.
    for (int32_t lParType : {int32_t{E_PAR_TYPE_DEFAULT_INITIALIZED}, int32_t{E_PAR_TYPE_CALCULATED}}) {
      InTask([&] {
        Drive x(lParType);
        uint16_t uwLimitWord = 0x1234;
        // Points the MDT reference at a local word, so that a current limit written in spite of
        // its refusal would show as a change from 0x1234.
        x.d.m_puwUserCurrentLimitRef = &uwLimitWord;
        // Arbitrary distinct raw values, so that a velocity gain converted before its limit check
        // would be seen overwriting them.
        x.d.m_plVelLoad[0] = 11;
        x.d.m_plVelLoad[1] = 12;
        // Every setting the drive keeps, before and after.
        auto state = [](const CL_DriveOrim& d, const CL_Axis& a) {
          // The pieces have fixed sizes and a fixed order, so two snapshots are equal exactly when
          // each listed member is. The identification and working modes come from the axis, where
          // their setters keep them. A new setting has to be added here to be covered.
          return Bytes(d.m_fPosPGain) + Bytes(d.m_fCurrPGain) + Bytes(d.m_fCurrIGain) + Bytes(d.m_fVelFilter) +
                 Bytes(d.m_fCurrRefFilter) + Bytes(d.m_fVelPGain) + Bytes(d.m_fVelIGain) + Bytes(d.m_plVelLoad) +
                 Bytes(d.m_fJLoad) + Bytes(d.m_fJ_Gear) + Bytes(d.m_fStaticFriction) + Bytes(d.m_fViscousFriction) +
                 Bytes(d.m_dTrackingDeviationLimit) + Bytes(d.m_lStopTimeLim) + Bytes(d.m_lBrakeDisconnectionTime) +
                 Bytes(d.m_lBrakeCouplingTime) + Bytes(d.m_lVoltageFeedForwardMode) +
                 Bytes(d.m_lMotorTemperatureMonitoring) + Bytes(d.m_lMotorCommutationControl) +
                 Bytes(d.m_fUserCurrentLimit) + Bytes(d.m_lDrivePeakCUser) + Bytes(a.m_lIdentificationMode) +
                 Bytes(a.m_lWorkingMode) + Bytes(d.m_dYOffsetRefPosition);
        };
        // Taken after the preparation above, so that the markers belong to the reference state.
        const std::string before = state(x.d, x.axis);
        EXPECT_EQ((x.d.*c.pfn)(c.v.Buffer()), -103);
        EXPECT_EQ(state(x.d, x.axis), before);
        // No buffer: refused the same way.
        EXPECT_EQ((x.d.*c.pfn)(nullptr), -103);
        EXPECT_EQ(state(x.d, x.axis), before);
        EXPECT_EQ(uwLimitWord, 0x1234);
      });
    }
  }
}

// Before the drive data are calculated every setting is kept and 0
// answered: the run-up writes it in phase 3.
TEST(DriveParWrite, BeforeTheDriveDataAreCalculatedTheValueIsKept) {
  InTask([] {
    // The three states before E_PAR_TYPE_CALCULATED that a setter can meet; each gets its own
    // drive.
    for (int32_t lParType : {int32_t{E_PAR_TYPE_UNDEFINED}, int32_t{E_PAR_TYPE_DEFAULT_INITIALIZED},
                             int32_t{E_PAR_TYPE_DRIVE_DATA_READ}}) {
      SCOPED_TRACE(lParType);
      Drive x(lParType);
      // Values that would not convert once calculated.
      x.d.m_dUnitsPerIncr = 1e-6;
      // On a calculated drive this factor makes SetPosPGain answer -217, as the overflow test
      // shows. An answer of 0 here therefore proves that no conversion was tried.
      x.d.m_dVelocityConversionFactor = 0.0;
      float f = 50.0f;
      EXPECT_EQ(x.d.SetPosPGain(&f), 0);
      EXPECT_EQ(x.d.m_fPosPGain, 50.0f);
      f = 7.5f;
      EXPECT_EQ(x.d.SetVelFilter(&f), 0);
      EXPECT_EQ(x.d.m_fVelFilter, 7.5f);
      f = 9.0f;
      EXPECT_EQ(x.d.SetVelPGain(&f), 0);
      EXPECT_EQ(x.d.m_fVelPGain, 9.0f);
      // The gain is kept, but its raw word stays 0 because it is not formed yet.
      EXPECT_EQ(x.d.m_plVelLoad[0], 0);
      // The upper limit itself is accepted; 1000.5 is refused in the limits test.
      double dLimit = 1000.0;
      EXPECT_EQ(x.d.SetTrackingDeviationLimit(&dLimit), 0);
      EXPECT_EQ(x.d.m_dTrackingDeviationLimit, 1000.0);
      uint8_t uc = 0;
      // The low firmware number must not matter while the value is only being kept.
      x.d.m_lFWVersion = 1000;
      EXPECT_EQ(x.d.SetCurrFeedForw(&uc), 0);
      EXPECT_FALSE(x.d.m_bCurrFeedForw);
      f = 12.5f;
      EXPECT_EQ(x.d.SetJLoad(&f), 0);
      f = 3.0f;
      EXPECT_EQ(x.d.SetJ_Gear(&f), 0);
      // Checked after both writes, so that setting the gear inertia is also shown to leave the
      // load inertia alone.
      EXPECT_EQ(x.d.m_fJLoad, 12.5f);
      EXPECT_EQ(x.d.m_fJ_Gear, 3.0f);
    }
  });
}

// "Stored first" members hold the new value when the raw word overflows,
// "stored after" ones keep the old.
TEST(DriveParWrite, OverflowKeepsOnlyTheMembersStoredFirst) {
  struct Case {
    const char* pcName;
    Method pfn;
    Value v;
    // True where the setter assigns its member before it converts, so that the new value survives
    // the -217.
    bool bStoredFirst;
    void (*pfnBreak)(CL_DriveOrim&);  // makes the conversion overflow
  } aCases[] = {
      {"Pos_P_Gain", &CL_DriveOrim::SetPosPGain, F32(50), true,
       [](CL_DriveOrim& d) { d.m_dVelocityConversionFactor = 0.0; }},
      {"Curr_P_Gain", &CL_DriveOrim::SetCurrPGain, F32(50), true,
       [](CL_DriveOrim& d) { d.m_stMaxCurrentControlPGain.dNormValue = 1e9; }},
      {"Curr_I_Gain", &CL_DriveOrim::SetCurrIGain, F32(50), true,
       [](CL_DriveOrim& d) { d.m_stMaxCurrentControlIGain.dNormValue = 1e12; }},
      {"Vel_P_Gain", &CL_DriveOrim::SetVelPGain, F32(50), true, [](CL_DriveOrim& d) { d.m_dJLoadFactor = 1e9; }},
      {"Vel_I_Gain", &CL_DriveOrim::SetVelIGain, F32(50), true, [](CL_DriveOrim& d) { d.m_dJLoadFactor = 1e9; }},
      {"VelFilter", &CL_DriveOrim::SetVelFilter, F32(0.005), false,
       [](CL_DriveOrim& d) { d.m_ulFilterConversionFactor = 0x80000000u; }},
      {"CurrRefFilter", &CL_DriveOrim::SetCurrRefFilter, F32(0), false,
       [](CL_DriveOrim& d) { d.m_ulFilterConversionFactor = 0xFFFFFFFFu; }},
      {"StaticFriction", &CL_DriveOrim::SetStaticFriction, F32(500), false,
       [](CL_DriveOrim& d) { d.m_stTorqueConstant.dNormValue = 0.0; }},
      {"ViscousFriction", &CL_DriveOrim::SetViscousFriction, F32(50), false,
       [](CL_DriveOrim& d) { d.m_lGearIn = 1000000; }},
      {"TrackingDeviationLimit", &CL_DriveOrim::SetTrackingDeviationLimit, F64(1000), false,
       [](CL_DriveOrim& d) { d.m_dUnitsPerIncr = 1e-6; }},
  };
  // Each row calculates a sound drive, breaks one conversion input and then writes a value that is
  // within the limits. The answer has to be -217, which sets an overflow apart from the -103 of a
  // limit violation.
  for (Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    InTask([&] {
      Drive x;
      // Has to run before pfnBreak: it derives m_dUnitsPerIncr, m_dJLoadFactor and
      // m_dVelocityConversionFactor itself and would overwrite the broken values.
      x.d.CalculateParams();
      x.d.m_plVelLoad[0] = 11;
      x.d.m_plVelLoad[1] = 12;
      c.pfnBreak(x.d);
      // The old values of the members that a failed conversion may have to leave alone.
      const float fPosPGain = x.d.m_fPosPGain, fVelFilter = x.d.m_fVelFilter;
      const double dLimit = x.d.m_dTrackingDeviationLimit;
      const float fStatic = x.d.m_fStaticFriction, fViscous = x.d.m_fViscousFriction;
      EXPECT_EQ((x.d.*c.pfn)(c.v.Buffer()), -217);
      // The raw velocity words have to survive in each row, also where the gain itself has already
      // been replaced.
      EXPECT_EQ(x.d.m_plVelLoad[0], 11);
      EXPECT_EQ(x.d.m_plVelLoad[1], 12);
      // Comparing a float member with this double is exact for 50, the value in the rows stored
      // first. 0.005 has no exact float, but its row expects the old value.
      const double dNew = c.v.d;
      // The method pointer selects the member to look at. A new row needs its own line here,
      // otherwise only its answer and the raw velocity words are checked.
      if (c.pfn == &CL_DriveOrim::SetPosPGain) { EXPECT_EQ(x.d.m_fPosPGain, c.bStoredFirst ? dNew : fPosPGain); }
      if (c.pfn == &CL_DriveOrim::SetCurrPGain) { EXPECT_EQ(x.d.m_fCurrPGain, dNew); }
      if (c.pfn == &CL_DriveOrim::SetCurrIGain) { EXPECT_EQ(x.d.m_fCurrIGain, dNew); }
      if (c.pfn == &CL_DriveOrim::SetVelPGain) { EXPECT_EQ(x.d.m_fVelPGain, dNew); }
      if (c.pfn == &CL_DriveOrim::SetVelIGain) { EXPECT_EQ(x.d.m_fVelIGain, dNew); }
      if (c.pfn == &CL_DriveOrim::SetVelFilter) { EXPECT_EQ(x.d.m_fVelFilter, fVelFilter); }
      // Compared with the default 0.5 that Init sets; the row writes 0, so a stored value would
      // differ.
      if (c.pfn == &CL_DriveOrim::SetCurrRefFilter) { EXPECT_EQ(x.d.m_fCurrRefFilter, 0.5f); }
      if (c.pfn == &CL_DriveOrim::SetStaticFriction) { EXPECT_EQ(x.d.m_fStaticFriction, fStatic); }
      if (c.pfn == &CL_DriveOrim::SetViscousFriction) { EXPECT_EQ(x.d.m_fViscousFriction, fViscous); }
      if (c.pfn == &CL_DriveOrim::SetTrackingDeviationLimit) { EXPECT_EQ(x.d.m_dTrackingDeviationLimit, dLimit); }
    });
  }
}

// The options' members take every value within the limits, whatever the
// drive's state.
TEST(DriveParWrite, OptionsAreKeptInEveryState) {
  InTask([] {
    // Type 0, active and virtual: these setters depend neither on the slave type nor on the
    // firmware number, which is set low below.
    for (int32_t lSlaveType :
         {0, int32_t{CL_SercosSlave::SLAVETYPE_ACTIVE}, int32_t{CL_SercosSlave::SLAVETYPE_VIRTUAL}}) {
      SCOPED_TRACE(lSlaveType);
      Drive x(E_PAR_TYPE_CALCULATED);
      x.d.SetSlaveType(lSlaveType);
      x.d.m_lFWVersion = 1000;
      // Bit 31 is set, so a detour through a signed or narrower type with a range check would
      // show.
      uint32_t ul = 0xFEDCBA98u;
      int32_t l = -5;
      EXPECT_EQ(x.d.SetTestSwitch(&ul), 0);
      EXPECT_EQ(x.d.m_ulTestSwitch, 0xFEDCBA98u);
      EXPECT_EQ(x.d.SetTestSwitch1(&l), 0);
      EXPECT_EQ(x.d.m_lTestSwitch1, -5);
      l = 7;
      EXPECT_EQ(x.d.SetTestSwitch2(&l), 0);
      EXPECT_EQ(x.d.m_lTestSwitch2, 7);
      l = 9;
      EXPECT_EQ(x.d.SetTestSwitch3(&l), 0);
      EXPECT_EQ(x.d.m_lTestSwitch3, 9);
      // The upper limit for one brake time and the lower limit 0 for the other; 1001 and -1 are
      // refused in the limits test.
      l = 1000;
      EXPECT_EQ(x.d.SetBrakeDisconnectionTime(&l), 0);
      EXPECT_EQ(x.d.m_lBrakeDisconnectionTime, 1000);
      l = 0;
      EXPECT_EQ(x.d.SetBrakeCouplingTime(&l), 0);
      EXPECT_EQ(x.d.m_lBrakeCouplingTime, 0);
      l = 3;
      EXPECT_EQ(x.d.SetVoltageFeedForwardMode(&l), 0);
      EXPECT_EQ(x.d.m_lVoltageFeedForwardMode, 3);
      l = 1;
      EXPECT_EQ(x.d.SetMotorTemperatureMonitoring(&l), 0);
      EXPECT_EQ(x.d.m_lMotorTemperatureMonitoring, 1);
      l = 4;
      EXPECT_EQ(x.d.SetMotorCommutationControl(&l), 0);
      EXPECT_EQ(x.d.m_lMotorCommutationControl, 4);
      // Both switches default to true, so false afterwards proves that the write arrived.
      uint8_t uc = 0;
      EXPECT_EQ(x.d.SetEnergyMeasurementEnableSet(&uc), 0);
      EXPECT_FALSE(x.d.m_bEnergyMeasurementEnable);
      EXPECT_EQ(x.d.SetMotorConnectionTest(&uc), 0);
      EXPECT_FALSE(x.d.m_bMotorConnectionTest);
      ul = 0x80000001u;
      EXPECT_EQ(x.d.SetLoggerMask(&ul), 0);
      EXPECT_EQ(x.d.m_ulLoggerMask, 0x80000001u);
      l = 100;
      EXPECT_EQ(x.d.SetStopTimeLim(&l), 0);
      EXPECT_EQ(x.d.m_lStopTimeLim, 100);
      // Takes its value directly instead of through a buffer. 0x10003 needs more than 16 bits, so
      // a cut to a word would leave 3.
      EXPECT_EQ(x.d.WriteMainsVoltageMode(0x10003), 0);
      EXPECT_EQ(x.d.m_lMainsVoltageMode, 0x10003);
    }
  });
}

// None of the methods records an IEC call, though the slave's own bit
// operations would.
TEST(DriveParWrite, NothingIsRecordedAsAnIecCall) {
  InTask([] {
    Drive x(E_PAR_TYPE_DEFAULT_INITIALIZED);
    // Without the call controller nothing could be recorded and the test would pass emptily.
    ASSERT_NE(g_pTestIecPouCallContr, nullptr);
    // The marker is set before recording is switched on; a recorded call would replace the name.
    x.axis.SetLastIecPou("Before", nullptr, 0);
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(true);
    float f = 1.0f;
    double d = 1.0;
    int32_t l = 1;
    uint8_t uc0 = 0, uc1 = 1;
    x.d.SetPosPGain(&f);
    x.d.SetVelPGain(&f);
    x.d.SetTrackingDeviationLimit(&d);
    x.d.SetStopTimeLim(&l);
    x.d.SetTestSwitch(&l);
    x.d.SetMotorCommutationControl(&l);
    // Off and then on, so that both the clearing and the setting path of the control word run
    // while recording is enabled.
    x.d.SetTorqueEnable(&uc0);
    x.d.SetTorqueEnable(&uc1);
    x.d.SetIdentifyDevice(&uc1);
    x.d.SetYOffsetEnable(&uc1);
    x.d.SetYOffsetRefPosition(&d);
    x.d.SetUserCurrentLimit(&f);
    x.d.SetEnableAdditionalLoad(&uc1);
    x.d.SetPhaseCheck(&uc1);
    x.d.WriteMainsVoltageMode(1);
    // The switch is static, so leaving it on would carry over into later tests.
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(false);
    EXPECT_STREQ(x.axis.GetLastIecPouName(), "Before");
  });
}

// ---------------------------------------------------------------------
// Own behaviour.

TEST(DriveParWrite, TorqueDisableHoldsBitFourteenOffUntilEnabled) {
  // Follows bit 14 of the control word through disable, a blocked attempt to set it, enable and a
  // second attempt. Disabling clears the bit and also masks later SetCtrlBits calls.
  InTask([] {
    Drive x;
    CL_SercosSlave& s = x.d;
    s.SetCtrlBits(0xE000);
    ASSERT_EQ(s.m_uwCtrlWord & 0x4000, 0x4000);
    uint8_t uc = 0;
    EXPECT_EQ(x.d.SetTorqueEnable(&uc), 0);
    EXPECT_FALSE(x.d.m_bTorqueEnable);
    // 0xE000 without 0x4000 is 0xA000; bits 15 and 13 stay.
    EXPECT_EQ(s.m_uwCtrlWord, 0xA000);
    s.SetCtrlBits(0x4000);
    EXPECT_EQ(s.m_uwCtrlWord, 0xA000);
    // Preset to neither 0 nor 1, so that a getter that writes nothing is noticed.
    uint8_t ucRead = 0xAA;
    EXPECT_EQ(x.d.GetTorqueEnable(&ucRead), 0);
    EXPECT_EQ(ucRead, 0);
    // Any byte but 1 disables.
    uc = 2;
    EXPECT_EQ(x.d.SetTorqueEnable(&uc), 0);
    s.SetCtrlBits(0x4000);
    EXPECT_EQ(s.m_uwCtrlWord, 0xA000);
    uc = 1;
    EXPECT_EQ(x.d.SetTorqueEnable(&uc), 0);
    EXPECT_TRUE(x.d.m_bTorqueEnable);
    // Enabling lifts the lock only: the control logic sets the bit again.
    EXPECT_EQ(s.m_uwCtrlWord, 0xA000);
    // With the lock lifted the same call now works: 0xA000 with 0x4000 gives 0xE000.
    s.SetCtrlBits(0x4000);
    EXPECT_EQ(s.m_uwCtrlWord, 0xE000);
    EXPECT_EQ(x.d.GetTorqueEnable(&ucRead), 0);
    EXPECT_EQ(ucRead, 1);
  });
}

// The word is the percentage of the peak current in digits, cut to an integer: 7241.13 * 50 / 100
// = 3620.565 gives 3620, where rounding would give 3621. Results above 65535 or below 0 answer
// -217 and leave both member and word, so -0.5 is refused although cutting it would give 0.
TEST(DriveParWrite, UserCurrentLimitFormsTheMdtWord) {
  struct Case {
    const char* pcName;
    bool bWord;
    double dDigits;
    float fPercent;
    int32_t lResult;
    float fMember;     // 100 before
    uint16_t uwWord;   // 0x5555 before
  } aCases[] = {
      {"50 % of 7241.13 digits", true, 7241.13, 50.0f, 0, 50.0f, 3620},
      {"100 % of 65535 digits", true, 65535.0, 100.0f, 0, 100.0f, 65535},
      {"0 %", true, 7241.13, 0.0f, 0, 0.0f, 0},
      {"50 % of 200000 digits", true, 200000.0, 50.0f, -217, 100.0f, 0x5555},
      {"100 % of 65536 digits", true, 65536.0, 100.0f, -217, 100.0f, 0x5555},
      {"negative digits", true, -1.0, 50.0f, -217, 100.0f, 0x5555},
      {"no MDT word", false, 200000.0, 50.0f, 0, 50.0f, 0x5555},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    InTask([&] {
      Drive x;
      // The word the connection configuration reserves in the MDT image.
      uint16_t* puw = x.d.GetMdtCyclicDataRef() + 6;
      *puw = 0x5555;
      // Without a configured word there is nothing to convert. The last row therefore keeps its 50
      // % and answers 0, although its 200000 digits would overflow.
      if (c.bWord) x.d.m_puwUserCurrentLimitRef = puw;
      // Set directly instead of through CalculateParams, so that the row decides the digits.
      x.d.m_dDrivePeakCurrentDigit = c.dDigits;
      float f = c.fPercent;
      EXPECT_EQ(x.d.SetUserCurrentLimit(&f), c.lResult);
      EXPECT_EQ(x.d.m_fUserCurrentLimit, c.fMember);
      EXPECT_EQ(*puw, c.uwWord);
    });
  }
}

// Writes the largest permitted values of three settings, then repeats some setters on a drive
// without an axis, and last checks the additional load bit.
TEST(DriveParWrite, PlainSettings) {
  InTask([] {
    Drive x;
    int32_t l = 1000000;
    EXPECT_EQ(x.d.SetUserDrivePeakC(&l), 0);
    EXPECT_EQ(x.d.m_lDrivePeakCUser, 1000000);
    l = 5;
    EXPECT_EQ(x.d.SetIdentificationModeUser(&l), 0);
    // Kept on the axis, not on the drive.
    EXPECT_EQ(x.axis.m_lIdentificationMode, 5);
    l = 3;
    EXPECT_EQ(x.d.SetWorkingModeUser(&l), 0);
    EXPECT_EQ(x.axis.m_lWorkingMode, 3);
    // Without an axis nothing is there to keep them.
    TestDrive alone;
    EXPECT_EQ(alone.SetIdentificationModeUser(&l), 0);
    EXPECT_EQ(alone.SetWorkingModeUser(&l), 0);
    uint8_t uc = 1;
    EXPECT_EQ(alone.SetControllerStopSet(&uc), 0);
    // The drive's own flag is set even though there is no axis logic to pass the stop to.
    EXPECT_TRUE(alone.m_bControllerStopSet);
    EXPECT_EQ(alone.SetYOffsetEnable(&uc), 0);
    EXPECT_TRUE(alone.m_bYOffsetEnable);
    EXPECT_EQ(alone.SetIdentifyDevice(&uc), 0);
    // Answers 0 as well, but unlike the two flags above this one is not set without an axis.
    EXPECT_FALSE(alone.m_bIdentifyDevice);
    // Additional load: bit 6 of the ORIM control word, for byte 1 only.
    x.d.m_wOrimControlWord = 0x1001;
    EXPECT_EQ(x.d.SetEnableAdditionalLoad(&uc), 0);
    EXPECT_EQ(x.d.m_wOrimControlWord, 0x1041);
    // The member keeps the byte as written, so 2 reads back as 2 below while the control word bit
    // is cleared: 0x1041 becomes 0x1001.
    EXPECT_EQ(x.d.m_ucAdditionalLoad, 1);
    uc = 2;
    EXPECT_EQ(x.d.SetEnableAdditionalLoad(&uc), 0);
    EXPECT_EQ(x.d.m_wOrimControlWord, 0x1001);
    EXPECT_EQ(x.d.m_ucAdditionalLoad, 2);
    EXPECT_EQ(x.d.SetDCLowCheck(&uc), 0);
    // Null is accepted here, whereas the setters in the limits test answer it with -103.
    EXPECT_EQ(x.d.SetDCLowCheck(nullptr), 0);
  });
}

TEST(DriveParWrite, ControllerStopGoesToTheAxisLogic) {
  InTask([] {
    CycleTime t(1);
    Drive x;
    CL_AxisCtrl ctrl;
    // ctrl is declared after x and so is destroyed first. The pointer is taken back at the end, so
    // that the axis never holds a dead address.
    x.axis.m_pAxisCtrl = &ctrl;
    ctrl.m_ulStop = 0;
    ctrl.m_bStopWithJerk = false;
    uint8_t uc = 1;
    EXPECT_EQ(x.d.SetControllerStopSet(&uc), 0);
    EXPECT_TRUE(x.d.m_bControllerStopSet);
    // The stop is entered under the user's source, and releasing it with a byte other than 1
    // leaves the word at 0.
    EXPECT_EQ(ctrl.m_ulStop, uint32_t{AXISCTRL_SRC_USER});
    EXPECT_TRUE(ctrl.m_bStopWithJerk);  // the jerk-limited stop
    uc = 2;
    EXPECT_EQ(x.d.SetControllerStopSet(&uc), 0);
    EXPECT_FALSE(x.d.m_bControllerStopSet);
    EXPECT_EQ(ctrl.m_ulStop, 0u);
    x.axis.m_pAxisCtrl = nullptr;
  });
}

TEST(DriveParWrite, YOffsetEnableSetsUpOrClearsTheGenerator) {
  InTask([] {
    Drive x;
    CL_PhaseSg& sg = x.axis.m_YOffsetSg;
    // A started generator with an offset and a target, so that each reset below is visible.
    sg.m_lState = CL_PhaseSg::STATE_STARTED;
    sg.m_dPosition = 3.0;
    sg.m_dRefPos = 4.0;
    uint8_t uc = 1;
    EXPECT_EQ(x.d.SetYOffsetEnable(&uc), 0);
    EXPECT_TRUE(sg.m_bEnable);
    EXPECT_EQ(sg.m_lState, 0);
    EXPECT_TRUE(x.d.m_bYOffsetEnable);
    EXPECT_EQ(sg.m_dPosition, 3.0);  // enabling keeps the offset
    // Set again, so that the 0 expected after disabling cannot be left over from before.
    x.d.m_dYOffsetRefPosition = 4.0;
    uc = 0;
    EXPECT_EQ(x.d.SetYOffsetEnable(&uc), 0);
    EXPECT_FALSE(sg.m_bEnable);
    EXPECT_FALSE(x.d.m_bYOffsetEnable);
    EXPECT_EQ(sg.m_lState, 0);
    EXPECT_EQ(sg.m_dPosition, 0.0);
    EXPECT_EQ(sg.m_dRefPos, 0.0);
    EXPECT_EQ(x.d.m_dYOffsetRefPosition, 0.0);
  });
}

// The target is kept in the drive in each row, but the generator starts only in states 3 to 6,
// when enabled and with velocity, acceleration and deceleration above 0. Each refusing row breaks
// one of these conditions.
TEST(DriveParWrite, YOffsetTargetMovesTheGeneratorOnlyOnAReadyAxis) {
  struct Case {
    const char* pcName;
    int32_t lState;
    bool bEnable;
    double dVel;
    float fAcc, fDec;
    bool bStarts;
  } aCases[] = {
      {"state 2", 2, true, 10.0, 100.0f, 100.0f, false},
      {"state 3", 3, true, 10.0, 100.0f, 100.0f, true},
      {"state 6", 6, true, 10.0, 100.0f, 100.0f, true},
      {"state 7", 7, true, 10.0, 100.0f, 100.0f, false},
      {"generator off", 3, false, 10.0, 100.0f, 100.0f, false},
      {"velocity 0", 3, true, 0.0, 100.0f, 100.0f, false},
      {"acceleration 0", 3, true, 10.0, 0.0f, 100.0f, false},
      {"deceleration 0", 4, true, 10.0, 100.0f, 0.0f, false},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    InTask([&] {
      CycleTime t(1);
      Drive x;
      CL_AxisSm sm;
      sm.m_eState = static_cast<E_AxisState>(c.lState);
      // Borrowed from the stack and taken back at the end of the row, as sm is destroyed before x.
      x.axis.m_pAxisSm = &sm;
      CL_PhaseSg& sg = x.axis.m_YOffsetSg;
      sg.m_bEnable = c.bEnable;
      // Position and target both start at 1, so the new target 5 shows whether the generator was
      // moved.
      sg.m_dPosition = 1.0;
      sg.m_dRefPos = 1.0;
      sg.m_dVelPar = c.dVel;
      sg.m_fAccPar = c.fAcc;
      sg.m_fDecPar = c.fDec;
      double d = 5.0;
      // The answer is 0 even if nothing moves, so a caller cannot tell from it whether the
      // generator started.
      EXPECT_EQ(x.d.SetYOffsetRefPosition(&d), 0);
      EXPECT_EQ(x.d.m_dYOffsetRefPosition, 5.0);
      if (c.bStarts) {
        // Absolute, with the limits of the last start.
        EXPECT_EQ(sg.m_dRefPos, 5.0);
        EXPECT_EQ(sg.m_dVelPar, c.dVel);
        EXPECT_EQ(sg.m_fAccPar, c.fAcc);
        EXPECT_EQ(sg.m_fDecPar, c.fDec);
        EXPECT_TRUE(sg.m_bStart);
      } else {
        EXPECT_EQ(sg.m_dRefPos, 1.0);
        EXPECT_FALSE(sg.m_bStart);
      }
      x.axis.m_pAxisSm = nullptr;
    });
  }
}

}  // namespace
