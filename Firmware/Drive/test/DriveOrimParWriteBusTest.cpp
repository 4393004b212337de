// The drive's settings over the service channel of a simulated drive on
// the bus: which IDN each write reaches with which bytes, the gates that
// keep a value from the drive, and the drive's answers passed on.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DriveOrim.h"
#include "DriveTestDrive.h"
#include "Sercos3SlaveFixture.h"

using namespace drivetest;

namespace {

using S = SimSercos3Slave;
using Method = int32_t (CL_DriveOrim::*)(void*);

std::vector<uint8_t> Le(uint64_t v, unsigned n) {
  std::vector<uint8_t> b;
  for (unsigned i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return b;
}

// A 2-byte datum as the simulated drive takes it: the channel carries
// whole 4-byte words, the drive keeps the attribute's 2 bytes.
std::vector<uint8_t> Word(uint16_t uw) { return Le(uw, 4); }

// A list as the channel carries it: current and maximum length, then the
// elements.
std::vector<uint8_t> List4(std::initializer_list<uint32_t> items) {
  const uint16_t uwLen = static_cast<uint16_t>(4 * items.size());
  std::vector<uint8_t> b = Le(uwLen, 2);
  const std::vector<uint8_t> max = Le(uwLen, 2);
  b.insert(b.end(), max.begin(), max.end());
  for (uint32_t ul : items) {
    const std::vector<uint8_t> e = Le(ul, 4);
    b.insert(b.end(), e.begin(), e.end());
  }
  return b;
}

// A value in the parameter's type.
struct Value {
  enum class T { F32, F64, I32, U32, Byte } eType;
  double d;
  void* Buffer() {
    switch (eType) {
      case T::F32: f = static_cast<float>(d); return &f;
      case T::F64: return &d;
      case T::I32: l = static_cast<int32_t>(d); return &l;
      case T::U32: ul = static_cast<uint32_t>(d); return &ul;
      case T::Byte: uc = static_cast<uint8_t>(d); return &uc;
    }
    return nullptr;
  }
  float f = 0.0f;
  int32_t l = 0;
  uint32_t ul = 0;
  uint8_t uc = 0;
};
Value F32(double d) { return {Value::T::F32, d}; }
Value F64(double d) { return {Value::T::F64, d}; }
Value I32(double d) { return {Value::T::I32, d}; }
Value U32(double d) { return {Value::T::U32, d}; }
Value Byte(double d) { return {Value::T::Byte, d}; }

// A drive on its axis, the axis bound to the simulated drive's Sercos III
// slave, the drive active with its data calculated.
class DriveParOnBus : public S3SlaveBus {
 protected:
  void SetUp() override {
    S3SlaveBus::SetUp();
    Slaves(1);
    InTask([&] { MasterIn(); });
    if (HasFatalFailure()) return;
    InTask([&] {
      m_pAxis = std::make_unique<TestAxis>();
      m_pAxis->m_pSercos3Slave = slave(1);
      m_pDrive = std::make_unique<TestDrive>(m_pAxis.get());
      m_pDrive->Init(m_pAxis.get());
      m_pDrive->SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
      m_pDrive->m_lFWVersion = 2000000;
      m_pDrive->CalculateParams();
    });
    ASSERT_NE(m_pAxis->m_pSercos3Slave, nullptr);
    ASSERT_EQ(m_pDrive->m_ParType, E_PAR_TYPE_CALCULATED);
    sim(0).clearWritten();
    Messages();
  }
  void TearDown() override {
    InTask([&] {
      m_pDrive.reset();
      m_pAxis.reset();
    });
    S3SlaveBus::TearDown();
  }

  // The method's result, run in a task of its own while the bus cycles.
  int32_t Call(Method pfn, Value& v) {
    int32_t lResult = 1;
    void* pBuffer = v.Buffer();
    EXPECT_TRUE(Clocked([&] { lResult = (m_pDrive.get()->*pfn)(pBuffer); }));
    return lResult;
  }
  int32_t Call(const std::function<int32_t()>& f) {
    int32_t lResult = 1;
    EXPECT_TRUE(Clocked([&] { lResult = f(); }));
    return lResult;
  }

  std::unique_ptr<TestAxis> m_pAxis;
  std::unique_ptr<TestDrive> m_pDrive;
};

// Pos_P_Gain through its gates.
TEST_F(DriveParOnBus, PositionGainThroughItsGates) {
  struct Case {
    const char* pcName;
    int32_t lParType, lSlaveType;
    float fValue;
    int32_t lResult;
    float fMember;  // 1 before
    bool bSent;
  } aCases[] = {
      {"before phase 3", E_PAR_TYPE_DEFAULT_INITIALIZED, CL_SercosSlave::SLAVETYPE_ACTIVE, 50, 0, 50, false},
      {"drive data read, not calculated", E_PAR_TYPE_DRIVE_DATA_READ, CL_SercosSlave::SLAVETYPE_ACTIVE, 50, 0, 50,
       false},
      {"calculated and active", E_PAR_TYPE_CALCULATED, CL_SercosSlave::SLAVETYPE_ACTIVE, 50, 0, 50, true},
      {"written in the run-up", E_PAR_TYPE_DRIVE_DATA_WRITTEN, CL_SercosSlave::SLAVETYPE_ACTIVE, 50, 0, 50, true},
      {"virtual", E_PAR_TYPE_CALCULATED, CL_SercosSlave::SLAVETYPE_VIRTUAL, 50, 0, 50, false},
      {"101", E_PAR_TYPE_CALCULATED, CL_SercosSlave::SLAVETYPE_ACTIVE, 101, -103, 1, false},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    sim(0).clearWritten();
    m_pDrive->m_fPosPGain = 1.0f;
    m_pDrive->m_ParType = c.lParType;
    m_pDrive->SetSlaveType(c.lSlaveType);
    Value v = F32(c.fValue);
    EXPECT_EQ(Call(&CL_DriveOrim::SetPosPGain, v), c.lResult);
    EXPECT_EQ(m_pDrive->m_fPosPGain, c.fMember);
    const std::vector<S::Written> w = sim(0).written();
    if (c.bSent) {
      ASSERT_EQ(w.size(), 1u);
      EXPECT_EQ(w[0].idn, S::P(2));
      EXPECT_EQ(w[0].data, Le(873792, 4));
    } else {
      EXPECT_TRUE(w.empty());
    }
  }
}

// Every setting the drive takes: its IDN and bytes once the firmware is
// above the row's threshold, nothing at the threshold itself.
TEST_F(DriveParOnBus, EverySettingReachesItsIdnAboveItsFirmware) {
  struct Case {
    const char* pcName;
    Method pfn;  // null: WriteMainsVoltageMode
    Value v;
    int32_t lFWAtLeast;  // 0: any firmware
    bool bDetected;
    uint32_t ulIdn;
    std::vector<uint8_t> data;
  } aCases[] = {
      {"TrackingDeviationLimit 10", &CL_DriveOrim::SetTrackingDeviationLimit, F64(10), 0, false, S::P(1), Le(14563, 4)},
      {"Pos_P_Gain 50", &CL_DriveOrim::SetPosPGain, F32(50), 0, false, S::P(2), Le(873792, 4)},
      {"Curr_P_Gain 50", &CL_DriveOrim::SetCurrPGain, F32(50), 0, false, S::P(8), Le(17203, 4)},
      {"Curr_I_Gain 50", &CL_DriveOrim::SetCurrIGain, F32(50), 0, false, S::P(10), Le(3686, 4)},
      {"CurrFeedForw 0, detected", &CL_DriveOrim::SetCurrFeedForw, Byte(0), 1190, true, S::P(12), Word(0)},
      {"VelFilter 1", &CL_DriveOrim::SetVelFilter, F32(1), 0, false, S::P(13), Le(126167990, 4)},
      {"VelFilter 0.005: passed through", &CL_DriveOrim::SetVelFilter, F32(0.005), 0, false, S::P(13),
       Le(0x40000000, 4)},
      {"CurrRefFilter 0.5", &CL_DriveOrim::SetCurrRefFilter, F32(0.5), 0, false, S::P(14), Le(237510850, 4)},
      {"Vel_P_Gain 25", &CL_DriveOrim::SetVelPGain, F32(25), 0, false, S::P(19), List4({530, 12, 77})},
      {"Vel_I_Gain 5", &CL_DriveOrim::SetVelIGain, F32(5), 0, false, S::P(19), List4({11, 106, 77})},
      {"StaticFriction 1", &CL_DriveOrim::SetStaticFriction, F32(1), 1330000, false, S::P(27), Le(905, 4)},
      {"ViscousFriction 1", &CL_DriveOrim::SetViscousFriction, F32(1), 1330000, false, S::P(28), Le(651709, 4)},
      {"StopTimeLim 100", &CL_DriveOrim::SetStopTimeLim, I32(100), 1012, false, S::P(626), Word(100)},
      {"TestSwitch", &CL_DriveOrim::SetTestSwitch, U32(0x12345678), 0, false, S::P(616), Le(0x12345678, 4)},
      {"TestSwitch1 -2", &CL_DriveOrim::SetTestSwitch1, I32(-2), 1012, false, S::P(627), Le(0xFFFFFFFE, 4)},
      {"TestSwitch2", &CL_DriveOrim::SetTestSwitch2, I32(0x01020304), 1012, false, S::P(628), Le(0x01020304, 4)},
      {"BrakeDisconnectionTime", &CL_DriveOrim::SetBrakeDisconnectionTime, I32(250), 1330000, false, S::P(621),
       Word(250)},
      {"BrakeCouplingTime", &CL_DriveOrim::SetBrakeCouplingTime, I32(300), 1330000, false, S::P(622), Word(300)},
      {"VoltageFeedForwardMode", &CL_DriveOrim::SetVoltageFeedForwardMode, I32(2), 1330000, false, S::P(1068),
       Word(2)},
      {"EnergyMeasurementEnableSet 0", &CL_DriveOrim::SetEnergyMeasurementEnableSet, Byte(0), 1330000, false,
       S::P(1050), Word(0)},
      {"MotorTemperatureMonitoring", &CL_DriveOrim::SetMotorTemperatureMonitoring, I32(1), 1340000, false,
       S::P(1023), Word(1)},
      {"LoggerMask", &CL_DriveOrim::SetLoggerMask, U32(0x80000001u), 1340000, false, S::P(1017),
       Le(0x80000001u, 4)},
      {"MotorConnectionTest 0", &CL_DriveOrim::SetMotorConnectionTest, Byte(0), 1340000, false, S::P(1057),
       Word(0)},
      {"MotorCommutationControl 2", &CL_DriveOrim::SetMotorCommutationControl, I32(2), 1340000, false,
       S::P(1078, 0, 1), Word(2)},
      {"PhaseCheck 5, detected", &CL_DriveOrim::SetPhaseCheck, Byte(5), 0, true, S::P(606), Word(1)},
      {"MainsVoltageMode: its low 16 bits", nullptr, I32(0x10003), 0, false, S::P(1021), Word(3)},
  };
  ASSERT_EQ(S::P(1078, 0, 1), 0x00018436u);
  for (Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    for (int32_t lFW : {c.lFWAtLeast - 1, c.lFWAtLeast}) {
      if (c.lFWAtLeast == 0 && lFW < 0) continue;
      sim(0).clearWritten();
      TestDrive& d = *m_pDrive;
      d.m_lFWVersion = lFW;
      d.SetType(c.bDetected ? 1 : 0);
      d.m_plVelLoad[0] = 11;
      d.m_plVelLoad[1] = 12;
      d.m_plVelLoad[2] = 77;
      const int32_t lResult =
          c.pfn != nullptr ? Call(c.pfn, c.v) : Call([&] { return d.WriteMainsVoltageMode(0x10003); });
      EXPECT_EQ(lResult, 0) << lFW;
      const std::vector<S::Written> w = sim(0).written();
      if (lFW < c.lFWAtLeast) {
        EXPECT_TRUE(w.empty()) << "sent at firmware " << lFW;
        continue;
      }
      ASSERT_EQ(w.size(), 1u) << lFW;
      EXPECT_EQ(w[0].idn, c.ulIdn);
      EXPECT_EQ(w[0].data, c.data);
    }
  }
}

// A drive that is not active, or whose data are not calculated, gets
// nothing; the value is kept and 0 answered.
TEST_F(DriveParOnBus, NothingGoesToADriveNotActiveOrNotCalculated) {
  struct Case {
    const char* pcName;
    int32_t lParType, lSlaveType;
  } aCases[] = {
      {"virtual", E_PAR_TYPE_CALCULATED, CL_SercosSlave::SLAVETYPE_VIRTUAL},
      {"disabled", E_PAR_TYPE_CALCULATED, CL_SercosSlave::SLAVETYPE_DISABLED},
      {"not calculated", E_PAR_TYPE_DRIVE_VERSION_READ_IN_P3, CL_SercosSlave::SLAVETYPE_ACTIVE},
  };
  struct Row {
    Method pfn;
    Value v;
  } aRows[] = {
      {&CL_DriveOrim::SetTrackingDeviationLimit, F64(1)},
      {&CL_DriveOrim::SetPosPGain, F32(1)},
      {&CL_DriveOrim::SetCurrPGain, F32(1)},
      {&CL_DriveOrim::SetCurrIGain, F32(1)},
      {&CL_DriveOrim::SetVelFilter, F32(1)},
      {&CL_DriveOrim::SetCurrRefFilter, F32(1)},
      {&CL_DriveOrim::SetVelPGain, F32(1)},
      {&CL_DriveOrim::SetVelIGain, F32(1)},
      {&CL_DriveOrim::SetStaticFriction, F32(1)},
      {&CL_DriveOrim::SetViscousFriction, F32(1)},
      {&CL_DriveOrim::SetStopTimeLim, I32(100)},
      {&CL_DriveOrim::SetTestSwitch, U32(1)},
      {&CL_DriveOrim::SetTestSwitch1, I32(1)},
      {&CL_DriveOrim::SetTestSwitch2, I32(1)},
      {&CL_DriveOrim::SetBrakeDisconnectionTime, I32(1)},
      {&CL_DriveOrim::SetBrakeCouplingTime, I32(1)},
      {&CL_DriveOrim::SetVoltageFeedForwardMode, I32(1)},
      {&CL_DriveOrim::SetEnergyMeasurementEnableSet, Byte(1)},
      {&CL_DriveOrim::SetMotorTemperatureMonitoring, I32(1)},
      {&CL_DriveOrim::SetLoggerMask, U32(1)},
      {&CL_DriveOrim::SetMotorConnectionTest, Byte(1)},
      {&CL_DriveOrim::SetMotorCommutationControl, I32(1)},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    sim(0).clearWritten();
    m_pDrive->m_ParType = c.lParType;
    m_pDrive->SetSlaveType(c.lSlaveType);
    for (Row& r : aRows) EXPECT_EQ(Call(r.pfn, r.v), 0);
    EXPECT_EQ(Call([&] { return m_pDrive->WriteMainsVoltageMode(1); }), 0);
    if (c.lSlaveType != CL_SercosSlave::SLAVETYPE_ACTIVE) {
      EXPECT_TRUE(sim(0).written().empty());
    } else {
      // Only the mains voltage mode goes to an active drive whatever its data.
      const std::vector<S::Written> w = sim(0).written();
      ASSERT_EQ(w.size(), 1u);
      EXPECT_EQ(w[0].idn, S::P(1021));
    }
    EXPECT_EQ(m_pDrive->m_lStopTimeLim, 100);
    EXPECT_EQ(m_pDrive->m_fPosPGain, 1.0f);
    EXPECT_EQ(m_pDrive->m_lMotorCommutationControl, 1);
  }
}

// The cases of the conversions and gates that answer without writing.
TEST_F(DriveParOnBus, ConversionsAndGatesThatKeepTheDriveAsItIs) {
  TestDrive& d = *m_pDrive;
  Value v = F32(10);
  EXPECT_EQ(Call(&CL_DriveOrim::SetVelFilter, v), -103);
  v = I32(99);
  EXPECT_EQ(Call(&CL_DriveOrim::SetStopTimeLim, v), -103);
  EXPECT_EQ(d.m_lStopTimeLim, 400);
  // 1000 units at 1e-6 units per increment: 1e9 increments.
  d.m_dUnitsPerIncr = 1e-6;
  v = F64(1000);
  EXPECT_EQ(Call(&CL_DriveOrim::SetTrackingDeviationLimit, v), -217);
  EXPECT_EQ(d.m_dTrackingDeviationLimit, 10.0);
  // The feed-forward switch: not taken below firmware 1190, and only a
  // detected drive is written, which a Sercos III bus never has.
  d.m_bCurrFeedForw = false;
  d.m_lFWVersion = 1189;
  v = Byte(1);
  EXPECT_EQ(Call(&CL_DriveOrim::SetCurrFeedForw, v), 0);
  EXPECT_FALSE(d.m_bCurrFeedForw);
  d.m_lFWVersion = 1190;
  EXPECT_EQ(Call(&CL_DriveOrim::SetCurrFeedForw, v), 0);
  EXPECT_TRUE(d.m_bCurrFeedForw);
  // The phase check likewise.
  EXPECT_EQ(Call(&CL_DriveOrim::SetPhaseCheck, v), 0);
  EXPECT_EQ(d.m_ucPhaseCheck, 1);
  // Commutation control needs the axis's Sercos III slave.
  d.m_lFWVersion = 2000000;
  m_pAxis->m_pSercos3Slave = nullptr;
  v = I32(2);
  EXPECT_EQ(Call(&CL_DriveOrim::SetMotorCommutationControl, v), 0);
  EXPECT_EQ(d.m_lMotorCommutationControl, 2);
  m_pAxis->m_pSercos3Slave = slave(1);
  EXPECT_TRUE(sim(0).written().empty());
  // The two inertias are kept through the setters' common end, which
  // sends the velocity loop's words computed from them.
  v = F32(12.5);
  EXPECT_EQ(Call(&CL_DriveOrim::SetJLoad, v), 0);
  v = F32(3);
  EXPECT_EQ(Call(&CL_DriveOrim::SetJ_Gear, v), 0);
  EXPECT_EQ(d.m_fJLoad, 12.5f);
  EXPECT_EQ(d.m_fJ_Gear, 3.0f);
  const std::vector<S::Written> w = sim(0).written();
  ASSERT_EQ(w.size(), 2u);
  for (const S::Written& x : w) EXPECT_EQ(x.idn, S::P(19));
  // The list's two length words, then the three words as the drive keeps them.
  ASSERT_EQ(w[1].data.size(), 4u + sizeof d.m_plVelLoad);
  EXPECT_EQ(std::memcmp(w[1].data.data() + 4, d.m_plVelLoad, sizeof d.m_plVelLoad), 0);
  EXPECT_NE(d.m_plVelLoad[2], 0);
}

// A drive's refusal is the result as the channel reports it; the member
// holds the new value all the same.
TEST_F(DriveParOnBus, TheDrivesRefusalIsPassedOn) {
  struct Case {
    const char* pcName;
    Method pfn;
    Value v;
    uint32_t ulIdn;
    bool bLong;
  } aCases[] = {
      {"Pos_P_Gain", &CL_DriveOrim::SetPosPGain, F32(50), S::P(2), true},
      {"VelFilter", &CL_DriveOrim::SetVelFilter, F32(1), S::P(13), true},
      {"StopTimeLim", &CL_DriveOrim::SetStopTimeLim, I32(500), S::P(626), false},
      {"MotorCommutationControl", &CL_DriveOrim::SetMotorCommutationControl, I32(3), S::P(1078, 0, 1), false},
  };
  for (Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    sim(0).setIdnError(c.ulIdn, 0x7002);
    // The code the channel gives for this refusal.
    int32_t lCode = 0;
    EXPECT_TRUE(Clocked([&] {
      lCode = c.bLong ? slave(1)->ServiceDataWriteUser4(c.ulIdn, 1, 5000)
                      : slave(1)->ServiceDataWriteUser2(c.ulIdn, 1, 5000);
    }));
    ASSERT_NE(lCode, 0);
    EXPECT_EQ(Call(c.pfn, c.v), lCode);
    sim(0).setIdnError(c.ulIdn, 0);
  }
  EXPECT_EQ(m_pDrive->m_fPosPGain, 50.0f);
  EXPECT_EQ(m_pDrive->m_fVelFilter, 1.0f);
  EXPECT_EQ(m_pDrive->m_lStopTimeLim, 500);
  EXPECT_EQ(m_pDrive->m_lMotorCommutationControl, 3);
  // The mains voltage mode answers 0 whatever the drive says.
  sim(0).setIdnError(S::P(1021), 0x7002);
  EXPECT_EQ(Call([&] { return m_pDrive->WriteMainsVoltageMode(1); }), 0);
  sim(0).setIdnError(S::P(1021), 0);
}

// The display is switched on a change only, and through the slave's slot
// off again.
TEST_F(DriveParOnBus, IdentifyOnlyOnAChange) {
  Value v = Byte(1);
  EXPECT_EQ(Call(&CL_DriveOrim::SetIdentifyDevice, v), 0);
  EXPECT_TRUE(m_pDrive->m_bIdentifyDevice);
  Clocked([] { taskDelay(10); });
  ASSERT_TRUE(sim(0).identifying());
  // Switched off behind the drive's back: a second true must not reach
  // the device.
  Clocked([&] { slave(1)->Identify(false); });
  Clocked([] { taskDelay(10); });
  ASSERT_FALSE(sim(0).identifying());
  EXPECT_EQ(Call(&CL_DriveOrim::SetIdentifyDevice, v), 0);
  Clocked([] { taskDelay(10); });
  EXPECT_FALSE(sim(0).identifying());
  Clocked([&] { slave(1)->Identify(true); });
  CL_SercosSlave& s = *m_pDrive;
  EXPECT_EQ(Call([&] { return s.ResetIdentifyDevice(); }), 0);
  EXPECT_FALSE(m_pDrive->m_bIdentifyDevice);
  Clocked([] { taskDelay(10); });
  EXPECT_FALSE(sim(0).identifying());
  EXPECT_TRUE(sim(0).written().empty());
}

// The drive functions reach the simulated drive's parameters: the
// overload's limit and time, the drive encoder's position and state, the
// power-stage frequency.
TEST_F(DriveParOnBus, TheDriveFunctionsReachTheirParameters) {
  TestDrive& d = *m_pDrive;
  // 4 Nm at 0.8 Nm/A and 0.001381 A a digit.
  EXPECT_EQ(Call([&] { return d.Overload(4000.0, 4.0, 5.0, 100); }), 0);
  EXPECT_EQ(sim(0).idnValue(S::P(18)), 3620);
  EXPECT_EQ(sim(0).idnValue(S::P(30)), 100);
  EXPECT_TRUE(d.m_bOverload);
  // Half a turn of the drive's increments.
  EXPECT_EQ(Call([&] { return d.SetDrvEncSetPosition(d.m_dUnitsPerIncr * 262144.5); }), 0);
  EXPECT_EQ(sim(0).idnValue(S::P(122)), 262144);
  sim(0).setIdnValue(S::P(123), 2);
  EXPECT_EQ(Call([&] { return static_cast<int32_t>(d.GetDrvEncPositionGetState()); }), 2);
  EXPECT_EQ(Call([&] { return d.PowerStageFrequencySet(0); }), 0);
  EXPECT_EQ(sim(0).idnValue(S::P(1040)), 4);
  // A torque limit the drive refuses leaves monitoring off.
  d.m_bOverload = false;
  sim(0).removeIdn(S::P(18));
  EXPECT_NE(Call([&] { return d.Overload(4000.0, 4.0, 5.0, 100); }), 0);
  EXPECT_FALSE(d.m_bOverload);
}

}  // namespace
