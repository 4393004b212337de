// The drive's parameter table in its axis, the scaled drive values and
// their conversions, and the working values derived from them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "DriveOrim.h"
#include "DriveTestDrive.h"
#include "Kel7Bit16Par.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "ObjVerwParNameContr.h"
#include "kernelHost.h"

using namespace drivetest;

namespace {

// Runs a test body through host::runInTaskFn. A fatal assertion in the body ends that body only,
// so clean-up placed after the call is still reached.
template <class F>
void InTask(F&& f) {
  host::runInTaskFn(std::forward<F>(f));
}

// An axis with a table of the axis size and its own name table, as the
// axis type controller gives it.
class ParAxis : public CL_Axis {
 public:
  // Builds an axis at a fixed logical address with a table of kParTableSize entries and a name
  // table of the same size. The base pointer and m_pNames share that one name table, and ParAxis
  // owns it.
  ParAxis()
      : CL_Axis(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(static_cast<int32_t>(0x84010000u)), kParTableSize,
                nullptr, 1) {
    m_pObjVerwParNameContr = m_pNames = new CL_ObjVerwParNameContr(kParTableSize);
  }
  // The base class destructor runs after this one. Its pointer is cleared before the delete, so
  // that it cannot reach the freed table.
  ~ParAxis() override {
    m_pObjVerwParNameContr = nullptr;
    delete m_pNames;
  }
  // Hands out the slave pointer that the axis already holds.
  CL_SercosSlave* GetSercosSlaveRef() override { return m_pSercosSlave; }
  CL_ObjVerwParNameContr* m_pNames;
};

// A drive whose status-word initialisation is counted.
class CountingDrive : public TestDrive {
 public:
  // Replaces the base method without calling it, so the status word itself is not initialised,
  // only counted. This lets a test tell a virtual slave, which gets one call, from a disabled one,
  // which gets none.
  void InitOrimStatuswort() override { ++m_nStatusInit; }
  int m_nStatusInit = 0;
};

// ---------------------------------------------------------------------
// Conversions.

TEST(DriveOrimScaling, NormValues) {
  // The norm value is raw times factor, divided by ten to the exponent: 250 * 1 / 10^3 = 0.25, and
  // exponent -2 gives 250 * 100 = 25000. The product is formed in 32 bits, so 0x80000000 * 2
  // becomes 0, while 0xFFFF * 0x10001 = 0xFFFFFFFF just fits.
  struct Case {
    uint32_t ulRaw, ulFactor;
    int32_t lExponent;
    double dNorm;
  } aCases[] = {
      {250, 1, 3, 0.25},
      {250, 1, -2, 25000.0},
      {0x80000000u, 2, 0, 0.0},  // the product wraps at 32 bits
      {1381, 1, 6, 0.001381},
      {0xFFFF, 0x10001, 0, 4294901760.0 + 65535.0},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.ulRaw);
    // The norm starts at -1, which no row expects, so an untouched field fails.
    S_SercParameterUINT32 st32{c.ulRaw, c.ulFactor, c.lExponent, -1.0};
    CL_DriveOrim::SetSercosUINT32NormValue(st32);
    EXPECT_DOUBLE_EQ(st32.dNormValue, c.dNorm);
    // Rows whose raw value fits into 16 bits also go through the 16-bit variant. The last one
    // shows that its product is 32 bits wide as well, not cut to the width of the raw value.
    if (c.ulRaw <= 0xFFFF) {
      S_SercParameterUINT16 st16{static_cast<uint16_t>(c.ulRaw), c.ulFactor, c.lExponent, -1.0};
      CL_DriveOrim::SetSercosUINT16NormValue(st16);
      EXPECT_DOUBLE_EQ(st16.dNormValue, c.dNorm);
    }
  }
}

TEST(DriveOrimScaling, RawValues16) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double dNorm;
    uint32_t ulFactor;
    int32_t lExponent;
    int32_t lResult;
    uint16_t uwRaw;  // the old raw value is 0x1234
  } aCases[] = {
      {10.0, 1, 2, 1, 1000},         {400.0, 1, 2, 0, 0x1234},   {-5.0, 1, 2, 1, 0xFE0C},
      {327.67, 1, 2, 1, 32767},      {-327.68, 1, 2, 1, 0x8000}, {10.0, 0, 2, 0, 0x1234},
      {kNaN, 1, 0, 0, 0x1234},       {1e300, 1, 300, 0, 0x1234}, {5120.0, 1, 0, 1, 5120},
      {1.65570159526333, 1, 1, 1, 16},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.dNorm);
    S_SercParameterUINT16 st{0x1234, c.ulFactor, c.lExponent, c.dNorm};
    EXPECT_EQ(CL_DriveOrim::SetSercosUINT16Serc3Value(st), c.lResult);
    EXPECT_EQ(st.uwSerc3Value, c.uwRaw);
  }
}

// The same rule with the limits of int32: 2147483647 is stored and 2147483648 refused, while -1
// becomes 0xFFFFFFFF. The factor divides, so 10 / 4 = 2.5 is stored as 2.
TEST(DriveOrimScaling, RawValues32) {
  const double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double dNorm;
    uint32_t ulFactor;
    int32_t lExponent;
    int32_t lResult;
    uint32_t ulRaw;  // the old raw value is 77
  } aCases[] = {
      {3e9, 1, 0, 0, 77},          {-3e9, 1, 0, 0, 77},          {0.25, 1, 3, 1, 250},
      {-1.0, 1, 0, 1, 0xFFFFFFFFu}, {2147483647.0, 1, 0, 1, 0x7FFFFFFF}, {-2147483648.0, 1, 0, 1, 0x80000000u},
      {2147483648.0, 1, 0, 0, 77}, {100.0, 0, 0, 0, 77},         {kInf, 1, 0, 0, 77},
      {8.4, 1, 3, 1, 8400},        {10.0, 4, 0, 1, 2},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.dNorm);
    S_SercParameterUINT32 st{77, c.ulFactor, c.lExponent, c.dNorm};
    EXPECT_EQ(CL_DriveOrim::SetSercosUINT32Serc3Value(st), c.lResult);
    EXPECT_EQ(st.ulSerc3Value, c.ulRaw);
  }
}

// ---------------------------------------------------------------------
// Encoder mask.

TEST(DriveOrimScaling, EncoderPositionMask) {
  // One drive serves all rows; the mask written before each call is the only input that changes
  // besides the type.
  TestDrive d;
  // The drive's own mask counts only if it is an unbroken run of ones from bit 0, such as 0x1 or
  // 0x000FFFFF. 0, 0x000FFFFE, 0x80000000 and 0x00FF00FF do not qualify, and then the encoder type
  // decides: 7, 39 and 55 give 31 bits, the other types listed give 19.
  struct Case {
    uint32_t ulFromDrive;
    uint16_t uwType;
    uint32_t ulMask;
  } aCases[] = {
      {0x000FFFFF, 2, 0x000FFFFF}, {0x000FFFFE, 2, 0x7FFFF},    {0xFFFFFFFF, 2, 0xFFFFFFFF},
      {0, 7, 0x7FFFFFFF},          {0, 3, 0x7FFFF},             {0, 34, 0x7FFFF},
      {0, 39, 0x7FFFFFFF},         {0, 50, 0x7FFFF},            {0, 55, 0x7FFFFFFF},
      {0x1, 55, 0x1},              {0x80000000u, 7, 0x7FFFFFFF}, {0x00FF00FF, 0, 0x7FFFF},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.ulFromDrive);
    d.m_ulEncoderPositionMaskFromDrive = c.ulFromDrive;
    EXPECT_EQ(d.GetEncoderPositionMask(c.uwType), c.ulMask);
  }
}

// ---------------------------------------------------------------------
// Parameter table.

enum class T { Str, U32, U16, I32, I16, F32, F64, Bool, Bit };

// One expected parameter. The numbers are doubles because a double holds each 32-bit integer
// exactly, so one row type serves every parameter type.
struct Row {
  int lNo;
  const char* pcName;
  int32_t lId;
  T eType;
  const char* pcAccess;
  double dMin, dMax, dDefault;  // Str: size in dMin; Bit: bit number in dMin
};

// Bounds of the rows without a narrower range: roughly the smallest normal and the largest finite
// double.
constexpr double kD0 = 2.2e-308, kD1 = 1.7e+308;
// The same for float. ExpectNum casts them to float before comparing, so they match a limit
// written as the same decimal in float.
constexpr double kF0 = 1.17e-38, kF1 = 3.4e+38;
// The two ends of int32, both exact as double.
constexpr double kI0 = -2147483648.0, kI1 = 2147483647.0;

// The drive's table as the tools expect it. VendorDeviceId is as large
// as the slave's buffer.
const Row kTable[] = {
    {1, "ApplicationType", 0xB6, T::Str, "AD", 41, 0, 0},
    {2, "ATAdr", 0xF1, T::U32, "AD", 0, 4294967295.0, 0},
    {3, "MDTAdr", 0xF2, T::U32, "AD", 0, 4294967295.0, 0},
    {4, "BrakeState", 0x3D, T::Bit, "AD", 3, 0, 0},
    {5, "ConnectionControlAT", 0xC9, T::U16, "AD", 0, 65535, 0},
    {6, "ConnectionControlMDT", 0xC8, T::U16, "AD", 0, 65535, 0},
    {7, "EncoderRange", 0xCC, T::F64, "AD", kD0, kD1, 0},
    {8, "InverterEnable", 0x05, T::Bit, "AD", 1, 0, 0},
    {9, "MechPosition", 0x62, T::F64, "AD", kD0, kD1, 0},
    {10, "MechRefPosition", 0x61, T::F64, "AD", kD0, kD1, 0},
    {11, "TopologyAddress", 0xA4, T::U16, "AD", 0, 65535, 0},
    {12, "Position", 0x12, T::F64, "AD", kD0, kD1, 0},
    {13, "RefPosition", 0x11, T::F64, "AD", kD0, kD1, 0},
    {14, "SercosAddress", 0xB8, T::U16, "AD", 1, 299, 1},
    {15, "ShaftDelay", 0xA1, T::F64, "AD", -100, 100, 0},
    {16, "ShaftMechPosition", 0xA0, T::F64, "AD", kD0, kD1, 0},
    {17, "ShaftMechRefPosition", 0x9F, T::F64, "AD", kD0, kD1, 0},
    {18, "ShaftRefDelay", 0xA2, T::F64, "AD", -100, 100, 0},
    {19, "TraceDataAdr", 0xC2, T::U32, "AD", 0, 4294967295.0, 0},
    {20, "TraceDataSize", 0xC3, T::U16, "AD", 0, 128, 0},
    {21, "WorkingState", 0xC4, T::I32, "AD", 0, 2, 0},
    {22, "UserCurrentLimit", 0x20, T::F32, "EF", 0, 100, 100},
    {23, "EncoderPosition", 0x13, T::F64, "AF", kD0, kD1, 0},
    {24, "TrackingDeviation", 0x14, T::F64, "AF", kD0, kD1, 0},
    {25, "MechRefVelocity", 0x65, T::F64, "AF", kD0, kD1, 0},
    {26, "MechVelocity", 0x66, T::F64, "AF", kD0, kD1, 0},
    {27, "RefAcceleration", 0x42, T::F64, "AF", kD0, kD1, 0},
    {28, "RefVelocity", 0x15, T::F64, "AF", kD0, kD1, 0},
    {29, "Velocity", 0x16, T::F64, "AF", kD0, kD1, 0},
    {30, "DeviceStatusWord", 0xC6, T::U16, "AF", 0, 65535, 0},
    {31, "DeviceControlWord", 0xC7, T::U16, "AF", 0, 65535, 0},
    {32, "BootloaderVersion", 0x7E, T::Str, "AK", 21, 0, 0},
    {33, "BrakeIntegrated", 0xD0, T::Bool, "AD", 0, 0, 0},
    {34, "ControllerType", 0x31, T::Str, "AK", 21, 0, 0},
    {35, "MaxDrivePeakCurrent", 0x1E, T::I32, "AK", kI0, kI1, 0},
    {36, "MotorTypePlateVersion", 0xA7, T::Str, "AK", 21, 0, 0},
    {37, "FW_Version", 0x33, T::Str, "AK", 21, 0, 0},
    {38, "HW_Version", 0x34, T::Str, "AK", 21, 0, 0},
    {39, "MotorInertia", 0x3B, T::F64, "AK", kD0, kD1, 0},
    {40, "MaxAcc", 0x1C, T::F32, "AK", kF0, kF1, 3642805},
    {41, "MaxSpeed", 0x39, T::F32, "AK", kF0, kF1, 0},
    {42, "NominalSpeed", 0xD2, T::F64, "AK", kD0, kD1, 0},
    {43, "MaxVel", 0x1B, T::F32, "AK", kF0, kF1, 18000},
    {44, "MotorType", 0x37, T::Str, "AK", 21, 0, 0},
    {45, "PartNumberController", 0x35, T::Str, "AK", 21, 0, 0},
    {46, "DeviceTypePlateVersion", 0xA8, T::Str, "AK", 21, 0, 0},
    {47, "FPGA_Version", 0xAA, T::Str, "AD", 21, 0, 0},
    {48, "PartNumberMotor", 0x3F, T::Str, "AK", 21, 0, 0},
    {49, "SerialNumber", 0x36, T::Str, "AK", 81, 0, 0},
    {50, "SerialNumberMotor", 0x40, T::Str, "AK", 21, 0, 0},
    {51, "TorqueConstant", 0x38, T::F64, "AK", kD0, kD1, 0},
    {52, "VendorDeviceId", 0xBC, T::Str, "AD", CL_SercosSlave::kIdTextSize, 0, 0},
    {53, "VendorCode", 0xBA, T::U16, "AD", 0, 65535, 1},  // 1 once registered
    {54, "ControlBoardTemp", 0x7A, T::I32, "AS", -10, 150, 0},
    {55, "ControlSupplyVoltage", 0xB0, T::F32, "AS", kF0, kF1, 0},
    {56, "Current", 0x17, T::I32, "AF", kI0, kI1, 0},
    {57, "DC_BusVoltage", 0x0C, T::I32, "AS", kI0, kI1, 0},
    {58, "DissipatedEnergyDrive", 0xDE, T::F64, "AS", kD0, kD1, 0},
    {59, "DriveOverload", 0x0E, T::I32, "AS", kI0, kI1, 0},
    {60, "InternalDeviceState", 0x76, T::I32, "AS", kI0, kI1, 0},
    {61, "VizurudialEnergyDrive", 0xDD, T::F64, "AS", kD0, kD1, 0},
    {62, "EncoderTemp", 0x7C, T::I32, "AS", -10, 150, 0},
    {63, "FeedbackCurrent", 0x51, T::I32, "AS", kI0, kI1, 0},
    {64, "MechanicalEnergy", 0xDF, T::F64, "AS", kD0, kD1, 0},
    {65, "MotorCommutationState", 0xEA, T::I16, "AS", -32768, 32767, 0},
    {66, "MotorTemp", 0x0D, T::I32, "AS", -10, 999, 0},
    {67, "PA_Temp", 0x7B, T::I32, "AS", -10, 150, 0},
    {68, "PhaseUpCounter", 0xAF, T::U32, "AS", 0, 4294967295.0, 0},
    {69, "OperationalHours", 0xC5, T::I32, "AS", 0, -1, 0},
    {70, "PowerStageFrequency", 0xD1, T::I32, "AS", 0, -1, 0},
    {71, "ConfiguredTopologyAddress", 0xB5, T::U16, "EF", 1, 512, 1},
    {72, "ConfiguredSercosAddress", 0xB9, T::U16, "EF", 1, 512, 100},
    {73, "ConfiguredSerialNumber", 0xB4, T::Str, "ED", 81, 0, 0},
    {74, "ConfiguredSerialNumberMotor", 0xB3, T::Str, "ED", 21, 0, 0},
    {75, "ConfiguredApplicationType", 0xB7, T::Str, "ED", 41, 0, 0},
    {76, "ControllerStopSet", 0xE5, T::Bool, "EF", 0, 0, 0},
    {77, "Direction", 0x3A, T::Bool, "EF", 0, 0, 1},
    {78, "FeedConstant", 0x22, T::F64, "EF", 0.01, 999999.999, 360},
    {79, "GearIn", 0x23, T::I32, "EF", 1, 999999, 1},
    {80, "GearOut", 0x24, T::I32, "EF", 1, 999999, 1},
    {81, "IdentificationMode", 0xBE, T::I32, "EF", 0, 5, 2},
    {82, "MotorIdentification", 0x4E, T::I32, "EF", 0, 2, 0},
    {83, "TestSwitch3", 0x73, T::I32, "EF", kI0, kI1, 0},
    {84, "UserDrivePeakCurrent", 0xA9, T::I32, "EF", 0, 1000000, 0},
    {85, "UserMaxAcc", 0xA6, T::F32, "EF", 0, 100000000, 0},
    {86, "UserMaxVel", 0xA5, T::F32, "EF", 0, 10000000, 0},
    {87, "WorkingMode", 0xBF, T::I32, "EF", 0, 3, 0},
    {88, "YOffsetEnable", 0x53, T::Bool, "EF", 0, 0, 0},
    {89, "YOffsetRefPosition", 0x54, T::F64, "EF", -9999999.999, 9999999.999, 0},
    {90, "BrakeCouplingTime", 0x4D, T::I32, "ES", 0, 1000, 0},
    {91, "BrakeDisconnectionTime", 0x4C, T::I32, "ES", 0, 1000, 0},
    {92, "Curr_I_Gain", 0x2C, T::F32, "ES", 0, 100, 100},
    {93, "Curr_P_Gain", 0x2B, T::F32, "ES", 0, 100, 100},
    {94, "CurrFeedForw", 0x2D, T::Bool, "ES", 0, 0, 1},
    {95, "CurrRefFilter", 0x2F, T::F32, "ES", 0, 9.9, 0.5},
    {96, "VoltageFeedForwardMode", 0xE2, T::I32, "EF", 1, 3, 1},
    {97, "EnergyMeasurementEnableSet", 0xE0, T::Bool, "ES", 0, 0, 1},
    {98, "LoggerMask", 0xE8, T::I32, "ES", 0, -1, 0},
    {99, "MotorConnectionTest", 0xE7, T::Bool, "ES", 0, 0, 1},
    {100, "MotorTemperatureMonitoring", 0xE6, T::I32, "ES", 1, 2, 2},
    {101, "MotorCommutationControl", 0xE9, T::I32, "ES", 0, 4, 0},
    {102, "TorqueEnable", 0xE1, T::Bool, "EF", 0, 0, 1},
    {103, "TrackingDeviationLimit", 0x28, T::F64, "ES", 0, 1000, 10},
    {104, "IdentifyDevice", 0xAE, T::Bool, "ES", 0, 0, 0},
    {105, "J_Gear", 0x72, T::F32, "ES", 0, 1000, 0},
    {106, "J_Load", 0x25, T::F32, "ES", 0, 1000000, 0},
    {107, "Pos_P_Gain", 0x27, T::F32, "ES", 0, 100, 1},
    {108, "StaticFriction", 0x6F, T::F32, "ES", 0, 1000, 0},
    {109, "StopTimeLim", 0x50, T::I32, "ES", 100, 10000, 400},
    {110, "TestSwitch", 0x26, T::U32, "ES", 0, 4294967295.0, 0},
    {111, "TestSwitch1", 0x52, T::I32, "ES", kI0, kI1, 0},
    {112, "TestSwitch2", 0x4F, T::I32, "ES", kI0, kI1, 0},
    {113, "Vel_I_Gain", 0x2A, T::F32, "ES", 0, 250, 5},
    {114, "Vel_P_Gain", 0x29, T::F32, "ES", 0, 250, 25},
    {115, "VelFilter", 0x2E, T::F32, "ES", 0, 9.9, 0.5},
    {116, "ViscousFriction", 0x70, T::F32, "ES", 0, 100, 0},
};

// Checks one numeric parameter: its class P, its limits and its present value, which is the
// default right after registration. V has to be the type P stores, because LesePar writes through
// an untyped pointer.
template <class P, class V>
void ExpectNum(CL_Kel7Par* p, const Row& r) {
  auto* pTyped = dynamic_cast<P*>(p);
  // Leaves this function only; the loop over the table goes on with the next row.
  ASSERT_NE(pTyped, nullptr) << "type";
  // Int32 limits as signed values: -1 is the pattern of all ones.
  EXPECT_EQ(pTyped->GibMin(), static_cast<V>(r.dMin));
  // For unsigned rows the cast of 4294967295.0 is exact and gives the full 32-bit range.
  EXPECT_EQ(pTyped->GibMax(), static_cast<V>(r.dMax));
  V v{};
  // A failed read ends the check, as v would then still hold its initial zero and could pass for a
  // default of 0.
  ASSERT_EQ(p->LesePar(&v), 0);
  EXPECT_EQ(v, static_cast<V>(r.dDefault)) << "default";
}

// A drive with its axis, initialised and registered as the axis
// registers it, under the axis parameter type.
struct Registered {
  // The axis is declared before the drive that is initialised with its address.
  ParAxis axis;
  CountingDrive drive;
  // Kept for the test to look at, because an ASSERT_ cannot be used in a constructor.
  int32_t lResult;
  Registered() {
    drive.Init(&axis);
    // Has to be set before RegisterParameter: the axis is the one called, and it reaches the
    // drive's table through this pointer.
    axis.m_pDriveOrim = &drive;
    lResult = axis.RegisterParameter(static_cast<int>(CL_Axis::kParType));
  }
  // Looks a parameter up by the low part of its address, the lId of the table. Tests compare the
  // result with null before they use it.
  CL_Kel7Par* Par(int32_t lId) const { return drive.GetOwnParameter(lId); }
  // The full address a caller of the axis needs. It dereferences the parameter found, so lId has
  // to exist in the table.
  S_LogicalAddress Adr(int32_t lId) const {
    return CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(Par(lId)->GibLogAdr());
  }
};

// Read as their parameters, which are 32 bits wide, the temperatures an
// active drive answers in 16 bits fill all four bytes: a reader's value
// that held -1 reads the temperature, above and below zero.
int16_t s_wTemperature = 0;
// Stands in for the service channel of an active drive. It supplies exactly two bytes and answers
// -1 to a request of another length, so a parameter that asked for its own four bytes would fail
// to read. The value comes from a static variable because a plain function pointer cannot capture
// one.
int32_t AnswerTemperature(CL_DriveOrim*, CL_DriveOrim::S_DriveServiceData& rst) {
  if (rst.uwLength != sizeof s_wTemperature) return -1;
  std::memcpy(rst.pData, &s_wTemperature, sizeof s_wTemperature);
  return 0;
}

// Two values are needed to pin the widening down. If only two bytes were written over the -1, 35
// would read as 0xFFFF0023, which is -65501, while -5 would look right. If the upper bytes were
// filled with zeros, 35 would be right and -5 would read as 65531.
TEST(DriveOrimParameterTable, TemperaturesFillTheirFourBytes) {
  // The hook is static and shared by all drives, so the old one is saved here and put back at the
  // end.
  const auto pfnOld = CL_DriveOrim::m_pfnServiceData;
  CL_DriveOrim::m_pfnServiceData = &AnswerTemperature;
  for (int32_t lId : {0x7B, 0x7A, 0x0D, 0x7C})  // PA_Temp, ControlBoardTemp, MotorTemp, EncoderTemp
    for (int16_t wValue : {int16_t{35}, int16_t{-5}}) {
      SCOPED_TRACE(std::to_string(lId) + " " + std::to_string(wValue));
      InTask([&] {
        Registered r;
        r.drive.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
        // The state is set by hand instead of through a run-up, so that the read goes to the hook.
        r.drive.m_ParType = E_PAR_TYPE_DRIVE_DATA_WRITTEN;
        s_wTemperature = wValue;
        ASSERT_NE(r.Par(lId), nullptr);
        ASSERT_EQ(r.Par(lId)->GibGroesse(), 4);
        // All four bytes are 0xFF beforehand, which exposes any byte that the read leaves out.
        int32_t l = -1;
        EXPECT_EQ(r.axis.LesePar(r.Adr(lId), &l), 0);
        EXPECT_EQ(l, wValue);
      });
    }
  // Reached even after a failed ASSERT_ above, since that leaves only the lambda given to InTask.
  CL_DriveOrim::m_pfnServiceData = pfnOld;
}

// Walks the registered parameters and the expected table side by side, so the order counts as well
// as the content. For each row it checks address, lookup by address, name, access type, and then
// class, limits and default by type.
TEST(DriveOrimParameterTable, EveryRowAsTheToolsExpectIt) {
  InTask([] {
    Registered r;
    ASSERT_EQ(r.lResult, 0);
    // Fatal, so that the loop cannot run past the end of the shorter list.
    ASSERT_EQ(r.drive.GetOwnParameterCount(), static_cast<int>(std::size(kTable)));
    for (int i = 0; i < static_cast<int>(std::size(kTable)); i++) {
      const Row& row = kTable[i];
      SCOPED_TRACE(std::to_string(row.lNo) + " " + row.pcName);
      // Guards the table itself: a row left out or inserted without renumbering is reported here
      // instead of as a chain of mismatches.
      ASSERT_EQ(row.lNo, i + 1);
      CL_Kel7Par* p = r.drive.GetOwnParameterAt(i);
      ASSERT_NE(p, nullptr);
      const uint32_t ulAdr = static_cast<uint32_t>(p->GibLogAdr());
      // The mask drops bits 16 to 23, so that part of the address is not checked. BrakeState, for
      // instance, has to give 0x3900003D.
      EXPECT_EQ(ulAdr & 0xFF00FFFFu, 0x39000000u + static_cast<uint32_t>(row.lId));
      // Filed under the axis, by name both ways.
      EXPECT_EQ(r.axis.ErmittleParInstanz(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(p->GibLogAdr())), p);
      const char* pcName = r.axis.LeseName(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(p->GibLogAdr()));
      // A missing name is compared as an empty text and so fails against the row without a null
      // pointer being used.
      EXPECT_STREQ(pcName != nullptr ? pcName : "", row.pcName);
      EXPECT_STREQ(p->GetAccessType(), row.pcAccess);
      switch (row.eType) {
        case T::Str:
          ASSERT_NE(dynamic_cast<CL_Kel7StringPar*>(p), nullptr);
          // For texts dMin holds the buffer size in bytes, so 21 leaves room for 20 characters and
          // the terminating zero.
          EXPECT_EQ(p->GibGroesse(), static_cast<int32_t>(row.dMin));
          break;
        case T::U32: ExpectNum<CL_Kel7Uint32Par, uint32_t>(p, row); break;
        case T::U16: ExpectNum<CL_Kel7Uint16Par, uint16_t>(p, row); break;
        case T::I32: ExpectNum<CL_Kel7Int32Par, int32_t>(p, row); break;
        case T::I16: ExpectNum<CL_Kel7Int16Par, int16_t>(p, row); break;
        case T::F32: ExpectNum<CL_Kel7FloatPar, float>(p, row); break;
        case T::F64: ExpectNum<CL_Kel7DFloatPar, double>(p, row); break;
        case T::Bool: {
          ASSERT_NE(dynamic_cast<CL_Kel7BoolPar*>(p), nullptr);
          // 0xAA is no boolean value, so a read that answers 0 but writes nothing is caught.
          uint8_t uc = 0xAA;
          ASSERT_EQ(p->LesePar(&uc), 0);
          EXPECT_EQ(uc, static_cast<uint8_t>(row.dDefault));
          break;
        }
        case T::Bit: {
          ASSERT_NE(dynamic_cast<CL_Kel7Bit16Par*>(p), nullptr);
          // For bits dMin holds the position in the word: 3 for the brake, 1 for the inverter.
          EXPECT_EQ(p->GibBitnummer(), static_cast<int32_t>(row.dMin));
          uint8_t uc = 0xAA;
          ASSERT_EQ(p->LesePar(&uc), 0);
          EXPECT_EQ(uc, 0);
          break;
        }
      }
    }
  });
}

// Puts a status word into the receive image by hand and reads the two bit parameters through the
// axis, so the way from address to image is covered.
TEST(DriveOrimParameterTable, BitsFollowTheOrimStatusWord) {
  InTask([] {
    Registered r;
    const uint16_t uw = 0x0008;  // bit 3: brake
    // The word lies at byte offset 4 of the image. memcpy is used because the bytes need not be
    // aligned for a uint16_t.
    std::memcpy(r.drive.m_ReceiveImage.aucData + 4, &uw, sizeof uw);
    // Both start with the opposite of the expected value, so that each read has to change its
    // byte.
    uint8_t ucBrake = 0, ucInverter = 1;
    EXPECT_EQ(r.axis.LesePar(r.Adr(0x3D), &ucBrake), 0);
    EXPECT_EQ(r.axis.LesePar(r.Adr(0x05), &ucInverter), 0);
    EXPECT_EQ(ucBrake, 1);
    EXPECT_EQ(ucInverter, 0);
  });
}

// Writes through the axis as a tool would, so both the limits of the parameter and the checks of
// the drive's write methods are in play. A refused write has to answer -103 and leave the value as
// it was.
TEST(DriveOrimParameterTable, WritesOutsideTheLimitsAreRefused) {
  InTask([] {
    Registered r;
    struct Case {
      const char* pcName;
      int32_t lId;
      int32_t lValue;  // as int32 or uint16
      // Chooses the width of the write. The buffer is passed without a type, so it has to match
      // the parameter.
      bool bUint16;
      int32_t lResult;
    } aCases[] = {
        {"ConfiguredTopologyAddress 0", 0xB5, 0, true, -103},
        {"ConfiguredTopologyAddress 513", 0xB5, 513, true, -103},
        {"ConfiguredTopologyAddress 512", 0xB5, 512, true, 0},
        {"ConfiguredSercosAddress 0", 0xB9, 0, true, -103},
        {"ConfiguredSercosAddress 1", 0xB9, 1, true, 0},
        {"GearIn 0 (framework)", 0x23, 0, false, -103},
        {"GearIn 5", 0x23, 5, false, 0},
        {"StopTimeLim 99 (write method)", 0x50, 99, false, -103},
        {"StopTimeLim 10000", 0x50, 10000, false, 0},
        {"MotorTemperatureMonitoring 0", 0xE6, 0, false, -103},
        {"UserDrivePeakCurrent 1000001", 0xA9, 1000001, false, -103},
    };
    // The rows share one drive, so accepted values stay. The checks after the loop rely on the
    // last accepted row of each parameter, for example 512 for the topology address.
    for (const Case& c : aCases) {
      SCOPED_TRACE(c.pcName);
      CL_Kel7Par* p = r.Par(c.lId);
      ASSERT_NE(p, nullptr);
      // Zeroed and larger than the two or four bytes read here, so comparing all eight bytes is
      // well defined.
      uint8_t aucBefore[8] = {}, aucAfter[8] = {};
      p->LesePar(aucBefore);
      int32_t lResult;
      if (c.bUint16) {
        uint16_t uw = static_cast<uint16_t>(c.lValue);
        lResult = r.axis.SchreibPar(r.Adr(c.lId), &uw);
      } else {
        int32_t l = c.lValue;
        lResult = r.axis.SchreibPar(r.Adr(c.lId), &l);
      }
      EXPECT_EQ(lResult, c.lResult);
      p->LesePar(aucAfter);
      if (c.lResult != 0) {
        // Compared as bytes, which works for both widths.
        EXPECT_EQ(std::memcmp(aucBefore, aucAfter, sizeof aucBefore), 0) << "changed";
      } else if (c.bUint16) {
        EXPECT_EQ(*reinterpret_cast<uint16_t*>(aucAfter), c.lValue);
      } else {
        EXPECT_EQ(*reinterpret_cast<int32_t*>(aucAfter), c.lValue);
      }
    }
    // The two configured addresses end up in the axis, whereas the stop time below is a member of
    // the drive.
    EXPECT_EQ(r.axis.m_uwConfiguredTopologyAddress, 512);
    EXPECT_EQ(r.axis.m_uwConfiguredSercosAddress, 1);
    EXPECT_EQ(r.drive.m_lStopTimeLim, 10000);
    // The logger mask's whole range.
    uint32_t ul = 0xFFFFFFFFu;
    // The table gives this parameter the limits 0 and -1 as int32, the pattern of all ones. A
    // signed comparison would refuse nearly everything, so the topmost value is tried.
    EXPECT_EQ(r.axis.SchreibPar(r.Adr(0xE8), &ul), 0);
    EXPECT_EQ(r.drive.m_ulLoggerMask, 0xFFFFFFFFu);
    // A float NaN never passes.
    float f = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(r.axis.SchreibPar(r.Adr(0x2A), &f), -103);
    // Still the default from Init, as the NaN was refused before it could be stored.
    EXPECT_EQ(r.drive.m_fVelIGain, 5.0f);
  });
}

// Without an axis the Sercos address has nowhere to go, yet a valid buffer is answered with 0. A
// null buffer gives -103 whether or not there is an axis, and registering the table gives -1.
TEST(DriveOrimParameterTable, AddressWriteMethodsWithoutAxisOrBuffer) {
  TestDrive d;
  uint16_t uw = 7;
  EXPECT_EQ(d.SetConfiguredRealTimeBusPosition(nullptr), -103);
  EXPECT_EQ(d.SetParConfiguredSercosAddress(nullptr), -103);
  EXPECT_EQ(d.SetParConfiguredSercosAddress(&uw), 0);
  EXPECT_EQ(d.RegisterParameter(), -1);
}

// Spoils a selection of settings first, so that Init has to restore them and cannot pass on values
// left by the constructor.
TEST(DriveOrimParameterTable, InitSetsTheSettingsAndWorkingCopies) {
  InTask([] {
    ParAxis axis;
    TestDrive d;
    d.m_fMaxAcc = d.m_fMaxVel = 1.0f;
    d.m_dFeedConstantUser = 7.0;
    d.m_lStopTimeLim = 9;
    d.m_bCurrFeedForw = false;
    d.m_dDirection = -1.0;
    d.Init(&axis);
    EXPECT_EQ(d.m_fMaxAcc, 3642805.0f);
    EXPECT_EQ(d.m_fMaxVel, 18000.0f);
    EXPECT_EQ(d.m_dFeedConstantUser, 360.0);
    // The working copy of the user's feed constant, which Init has to bring into line as well.
    EXPECT_EQ(d.m_dFeedConstant, 360.0);
    EXPECT_EQ(d.m_lStopTimeLim, 400);
    EXPECT_TRUE(d.m_bCurrFeedForw);
    // The Direction setting defaults to true, which is held here as the factor 1.
    EXPECT_EQ(d.m_dDirection, 1.0);
    // Feed constant times gear input, 360 * 1 with the default gear; the ReInitMembers test shows
    // 720 for a gear input of 2.
    EXPECT_EQ(d.m_dIntFeedConstant, 360.0);
  });
}

// ---------------------------------------------------------------------
// Derived values.

TEST(DriveOrimCalculateParams, UnitsAtTwoMilliseconds) {
  InTask([] {
    // A cycle other than 1 ms is chosen on purpose, because a forgotten division by the cycle time
    // would not show at 1.
    CycleTime t(2);
    ParAxis axis;
    TestDrive d;
    d.Init(&axis);
    d.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    d.m_dNormVelConst = 0.5;
    d.CalculateParams();
    // Units for one encoder increment: the feed constant divided by the default resolution of
    // 524288.
    const double dUpi = 360.0 / 524288.0;
    EXPECT_DOUBLE_EQ(d.m_dUnitsPerIncr, dUpi);
    EXPECT_DOUBLE_EQ(d.m_dUnitsPerIncrDirection, dUpi);
    // Cycles per second: 1000 / 2 = 500.
    EXPECT_DOUBLE_EQ(d.m_dIncr2Unit, 500.0);
    EXPECT_DOUBLE_EQ(d.m_dUnitsSecPerIncrCyc, 500.0 * dUpi);
    // Acceleration carries the cycle time twice, so the factor is 500 * 500 = 250000.
    EXPECT_DOUBLE_EQ(d.m_dUnitsSecSecPerIncrCycCyc, 250000.0 * dUpi);
    EXPECT_DOUBLE_EQ(d.m_dSpeedToUnitsSec, 0.5 * dUpi);
    EXPECT_FLOAT_EQ(d.m_fMaxVel, 18000.0f);
    EXPECT_FLOAT_EQ(d.m_fIntMaxVel, 0.36f);
    // One cycle, with a negative sign.
    EXPECT_EQ(d.m_dRefAccDelayMs, -2.0);
    EXPECT_DOUBLE_EQ(d.m_dAccUnitsToDrive, 2.0 * M_PI / (360.0 * 11.984));
    // The reciprocal of the factor above, so converting there and back gives the same
    // acceleration.
    EXPECT_DOUBLE_EQ(d.m_dAccDriveToUnits, 360.0 * 11.984 / (2.0 * M_PI));
    // The same factor divided by the cycle of 2 ms.
    EXPECT_DOUBLE_EQ(d.m_dAccDriveToUnitsPerMs, 360.0 * 11.984 / (2.0 * M_PI) / 2.0);
    // The motor inertia 0.25 scaled by 1e-4, with neither gear nor load inertia added.
    EXPECT_DOUBLE_EQ(d.m_dTotalReducedInertia, 2.5e-05);
    // Inertia divided by the product of torque constant 0.8 and current conversion factor
    // 0.001381.
    EXPECT_DOUBLE_EQ(d.m_dJLoadFactor, 2.5e-05 / (0.8 * 0.001381));
    EXPECT_EQ(d.m_lEncoderType, 2);
    EXPECT_EQ(d.m_ulEncoderPositionMask, 0x7FFFFu);
    // Mask plus one over the resolution: 524288 / 524288 = 1 revolution.
    EXPECT_DOUBLE_EQ(d.m_dEncoderRange, 1.0);
    // Scaling factor 27940 with exponent -9.
    EXPECT_DOUBLE_EQ(d.m_dVelocityConversionFactor, 27940 * 1e-9);
    EXPECT_EQ(d.m_lNomVoltage, 400);
    // The calculation itself moves the state on, and from then on the setters convert their values
    // at once.
    EXPECT_EQ(d.m_ParType, E_PAR_TYPE_CALCULATED);
  });
}

// Speeds turn into units by 360 / 60, so 3000 becomes 18000. Without a user value the smaller of
// maximum and nominal speed counts. A user value is bounded by the maximum speed alone: 30000 is
// cut to 4000 * 6 = 24000, above the nominal 18000. A virtual slave takes the user's value uncut,
// and type 0 ignores it.
TEST(DriveOrimCalculateParams, MaximumVelocity) {
  struct Case {
    const char* pcName;
    int lSlaveType;
    float fUser;
    uint16_t uwMax, uwNominal;
    float fMaxVel;
  } aCases[] = {
      {"min of maximum and nominal", CL_SercosSlave::SLAVETYPE_ACTIVE, 0, 4000, 3000, 18000},
      {"nominal above maximum", CL_SercosSlave::SLAVETYPE_ACTIVE, 0, 2000, 3000, 12000},
      {"user below the motor", CL_SercosSlave::SLAVETYPE_ACTIVE, 10000, 4000, 3000, 10000},
      {"user above the motor", CL_SercosSlave::SLAVETYPE_ACTIVE, 30000, 4000, 3000, 24000},
      {"virtual takes the user's", CL_SercosSlave::SLAVETYPE_VIRTUAL, 30000, 4000, 3000, 30000},
      {"type 0 keeps the motor's", CL_SercosSlave::SLAVETYPE_NONE, 30000, 4000, 3000, 18000},
  };
  InTask([&] {
    // Each row gets a new axis and drive, so that no derived value of the previous row is carried
    // along.
    for (const Case& c : aCases) {
      SCOPED_TRACE(c.pcName);
      ParAxis axis;
      TestDrive d;
      d.Init(&axis);
      d.SetSlaveType(c.lSlaveType);
      // Set after Init, which would reset it to 0, the value for "no user limit".
      d.m_fMaxVelUser = c.fUser;
      // Only an active slave keeps the drive's speeds.
      d.m_uwMaxSpeed = c.uwMax;
      d.m_uwNominalSpeed = c.uwNominal;
      d.CalculateParams();
      EXPECT_FLOAT_EQ(d.m_fMaxVel, c.fMaxVel);
    }
  });
}

// The limit is formed in mA: 10 A gives 10000, raised to 11000 by bit 14 of the test switch and
// then cut to the user's limit if that is smaller and not 0. Digits follow by dividing by 1.381,
// so 10000 gives 7241.13.
TEST(DriveOrimCalculateParams, PeakCurrent) {
  struct Case {
    const char* pcName;
    double dDrivePeak;  // normalised A
    uint32_t ulTestSwitch;
    int32_t lUser;
    int32_t lmA;
  } aCases[] = {
      {"the drive's", 10.0, 0, 0, 10000},         {"bit 14: 10 % more", 10.0, 0x4000, 0, 11000},
      {"a smaller user limit", 10.0, 0, 8000, 8000}, {"a larger user limit", 10.0, 0, 12000, 10000},
      {"user 1", 10.0, 0, 1, 1},                   {"other bits", 10.0, 0xBFFF, 0, 10000},
  };
  InTask([&] {
    for (const Case& c : aCases) {
      SCOPED_TRACE(c.pcName);
      ParAxis axis;
      TestDrive d;
      d.Init(&axis);
      d.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
      // Survives the calculation because the slave is active; other slave types have their drive
      // data replaced by defaults.
      d.m_stMaxDrivePeakCurrent.dNormValue = c.dDrivePeak;
      d.m_ulTestSwitch = c.ulTestSwitch;
      d.m_lDrivePeakCUser = c.lUser;
      d.CalculateParams();
      EXPECT_EQ(d.m_lDrivePeakCurrentmA, c.lmA);
      EXPECT_DOUBLE_EQ(d.m_dDrivePeakCurrentDigit, c.lmA / 1.381);
      // The norm value is cut to whole digits as well, while m_dDrivePeakCurrentDigit above keeps
      // the fraction.
      EXPECT_EQ(d.m_stDrivePeakCurrentDigit.dNormValue, std::trunc(c.lmA / 1.381));
      EXPECT_EQ(d.m_stDrivePeakCurrentDigit.uwSerc3Value, static_cast<uint16_t>(c.lmA / 1.381));
      // The limit in mA times the default torque constant 0.8.
      EXPECT_DOUBLE_EQ(d.m_dMaxTorqueLimit, c.lmA * 0.8);
    }
    // The ten ampere drive: 7241 digits for P-0-0207.
    ParAxis axis;
    TestDrive d;
    d.Init(&axis);
    d.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    d.CalculateParams();
    EXPECT_EQ(d.m_stDrivePeakCurrentDigit.uwSerc3Value, 7241);
    // A drive that reports no current conversion factor gives no digits.
    d.m_stSercos16BitEffectiveCurrentConversionFactor.dNormValue = 0.0;
    // Calculated a second time on the same drive, so the 7241 from before has to be replaced by 0
    // and must not remain as a stale limit.
    d.CalculateParams();
    EXPECT_EQ(d.m_stDrivePeakCurrentDigit.dNormValue, 0.0);
    EXPECT_EQ(d.m_stDrivePeakCurrentDigit.uwSerc3Value, 0);
  });
}

// The total is motor plus gear plus load, times 1e-4, where the load counts with the square of
// gear input over gear output. A load of 8 at 1:2 adds 8 * 0.25 = 2, and a load of 1 at 3:1 adds
// 9.
TEST(DriveOrimCalculateParams, Inertia) {
  struct Case {
    float fJGear, fJLoad;
    int32_t lGearIn, lGearOut;
    double dMotor;
    double dTotal;
  } aCases[] = {
      {0, 0, 1, 1, 0.25, 2.5e-05},
      {1, 0, 1, 1, 0.25, 1.25e-04},
      {0, 8, 1, 2, 0.25, (0.25 + 2.0) * 1e-4},
      {0, 1, 3, 1, 0.0, 9e-4},
  };
  InTask([&] {
    for (const Case& c : aCases) {
      SCOPED_TRACE(c.dTotal);
      ParAxis axis;
      TestDrive d;
      d.Init(&axis);
      d.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
      d.m_fJ_Gear = c.fJGear;
      d.m_fJLoad = c.fJLoad;
      d.m_lGearIn = c.lGearIn;
      d.m_lGearOut = c.lGearOut;
      // Set after Init and kept because the slave is active; the last row uses 0 so that the load
      // stands alone.
      d.m_stMotorInertia.dNormValue = c.dMotor;
      d.CalculateParams();
      EXPECT_DOUBLE_EQ(d.m_dTotalReducedInertia, c.dTotal);
    }
  });
}

// Drive data that do not come from a real drive are replaced by defaults when the parameters are
// calculated. Foreign values are planted first to prove the replacement. The three types differ in
// their texts and in whether the status word is initialised, which happens for the virtual slave
// only.
TEST(DriveOrimCalculateParams, SlavesThatAreNotActiveGetTheDefaults) {
  struct Case {
    int lSlaveType;
    const char* pcText;  // the eight texts but FPGA
    const char* pcFpga;
    int nStatusInit;
  } aCases[] = {
      {CL_SercosSlave::SLAVETYPE_VIRTUAL, "DRIVE_VIRTUAL", "DRIVE_VIRTUAL", 1},
      {CL_SercosSlave::SLAVETYPE_DISABLED, "DRIVE_DISABLED", "DRIVE_VIRTUAL", 0},
  };
  InTask([&] {
    for (const Case& c : aCases) {
      SCOPED_TRACE(c.pcText);
      ParAxis axis;
      CountingDrive d;
      d.Init(&axis);
      d.SetSlaveType(c.lSlaveType);
      // Values that differ from the defaults 3000, 0.25 and 524288 expected below.
      d.m_uwNominalSpeed = 1;
      d.m_stMotorInertia.dNormValue = 9.0;
      d.m_ulFeedbackResolution = 3;
      d.CalculateParams();
      // The eight texts share one expectation; the FPGA version is compared separately because it
      // reads DRIVE_VIRTUAL for the disabled slave too.
      for (const char* pc : {d.m_cHWVersion, d.m_cMotorType, d.m_cPartNumberController, d.m_cDeviceTypePlateVersion,
                             d.m_cMotorTypePlateVersion, d.m_cPartNumberMotor, d.m_cSerialNumberController,
                             d.m_cSerialNumberMotor})
        EXPECT_STREQ(pc, c.pcText);
      EXPECT_STREQ(d.m_cFPGA_Version, c.pcFpga);
      EXPECT_EQ(d.m_nStatusInit, c.nStatusInit);
      EXPECT_EQ(d.m_uwNominalSpeed, 3000);
      EXPECT_EQ(d.m_stMotorInertia.dNormValue, 0.25);
      EXPECT_EQ(d.m_ulFeedbackResolution, 524288u);
    }
    ParAxis axis;
    CountingDrive d;
    d.Init(&axis);
    // Type 0 gets its own block, since here each text has its own default.
    d.SetSlaveType(CL_SercosSlave::SLAVETYPE_NONE);
    d.m_stTorqueConstant.dNormValue = 3.0;
    d.m_stMaxDrivePeakCurrent.uwSerc3Value = 1;
    d.m_stMotorPeakTorque.uwSerc3Value = 1;
    d.CalculateParams();
    // The two trailing blanks belong to the text and are compared; they fill it up to 20
    // characters.
    EXPECT_STREQ(d.m_cHWVersion, "HW_VERSION_DEFAULT  ");
    EXPECT_STREQ(d.m_cMotorType, "MOTOR_TYPE_DEFAULT  ");
    EXPECT_STREQ(d.m_cPartNumberController, "CONTR_PARTNUMBER_DEF");
    EXPECT_STREQ(d.m_cDeviceTypePlateVersion, "EEPROM_VERSION_DEF");
    EXPECT_STREQ(d.m_cMotorTypePlateVersion, "MOTOR_TYPEPLATE_DEF");
    EXPECT_STREQ(d.m_cPartNumberMotor, "MOTOR_PARTNUMBER_DEF");
    EXPECT_STREQ(d.m_cSerialNumberController, "CONTR_SER_NUMBER_DEF");
    EXPECT_STREQ(d.m_cSerialNumberMotor, "MOTOR_SER_NUMBER_DEF");
    EXPECT_STREQ(d.m_cFPGA_Version, "MOTOR_PARTNUMBER_DEF");
    EXPECT_EQ(d.m_nStatusInit, 0);
    EXPECT_EQ(d.m_stTorqueConstant.dNormValue, 0.8);
    EXPECT_EQ(d.m_stMaxDrivePeakCurrent.uwSerc3Value, 1000);
    EXPECT_EQ(d.m_stMotorPeakTorque.uwSerc3Value, 16);
    // The calculation also completes for a slave without a drive, so its settings can be converted
    // afterwards.
    EXPECT_EQ(d.m_ParType, E_PAR_TYPE_CALCULATED);
  });
}

// The counterpart to the test before: what was read from a real drive must not be replaced by
// defaults.
TEST(DriveOrimCalculateParams, AnActiveSlaveKeepsItsDriveData) {
  InTask([] {
    ParAxis axis;
    TestDrive d;
    d.Init(&axis);
    d.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    std::strcpy(d.m_cMotorType, "MOT-100");
    d.m_ulFeedbackResolution = 1048576;
    // With no mask from the drive, type 7 selects the 31-bit mask.
    d.m_wEncoderType = 7;
    d.CalculateParams();
    EXPECT_STREQ(d.m_cMotorType, "MOT-100");
    EXPECT_EQ(d.m_ulFeedbackResolution, 1048576u);
    EXPECT_EQ(d.m_ulEncoderPositionMask, 0x7FFFFFFFu);
    // Mask plus one over the resolution, 2^31 / 2^20 = 2048 revolutions.
    EXPECT_DOUBLE_EQ(d.m_dEncoderRange, 2147483648.0 / 1048576.0);
  });
}

// ---------------------------------------------------------------------
// ReInitMembers.

TEST(DriveOrimReInit, RestoresEveryDefault) {
  InTask([] {
    ParAxis axis;
    TestDrive d;
    d.Init(&axis);
    // Connected and registered as on a real axis, because ReInitMembers also resets members of the
    // axis.
    axis.m_pDriveOrim = &d;
    axis.RegisterParameter(static_cast<int>(CL_Axis::kParType));
    d.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    // A run that changed everything.
    d.m_ulTestSwitch = 0x4000;
    d.m_lDrivePeakCUser = 0;
    // Together with the user limit 0 and bit 14 this gives a peak current far from the default, so
    // that the derived members have something to lose.
    d.m_stMaxDrivePeakCurrent.dNormValue = 20.0;
    d.m_stTorqueConstant = {5, 1, 0, 5.0};
    d.m_stMotorInertia = {5, 1, 0, 5.0};
    d.m_stEffectiveCurrentConversionFactor = {5, 1, 0, 5.0};
    d.m_stSercos16BitEffectiveCurrentConversionFactor = {5, 1, 0, 5.0};
    d.m_stAccelerationConversionFactor = {5, 1, 0, 5.0};
    d.m_stJerkConversionFactor = {5, 1, 0, 5.0};
    d.m_stMotorPeakTorque = {5, 1, 0, 5.0};
    d.m_stMotorPeakCurrent = {5, 1, 0, 5.0};
    d.m_stMotorContStallCurrent = {5, 1, 0, 5.0};
    d.m_stMaxVelocityContolPGain = {5, 1, 0, 5.0};
    d.m_stCycleTimeCurrentControl = {5, 1, 0, 5.0};
    d.m_uwVelocityDataScalingFactor = 1;
    d.m_uwNominalSpeed = d.m_uwMaxSpeed = 1;
    d.m_wEncoderType = 7;
    d.m_ulFeedbackResolution = 7;
    d.m_uwNomVoltage = 7;
    d.m_ulFilterConversionFactor = 7;
    // An unbroken run of ones, so the calculation takes it over and the default mask has to be
    // restored later.
    d.m_ulEncoderPositionMaskFromDrive = 0xFFFF;
    // Run between the two groups of assignments, so that the derived members are filled from the
    // changed drive data as well.
    d.CalculateParams();
    d.m_dPosition = d.m_dRefPos = d.m_dMechPos = d.m_dShaftMechRefPos = 3.0;
    d.m_bYOffsetEnable = true;
    d.m_dYOffsetRefPosition = 3.0;
    d.m_lRefVelocity24_8 = d.m_lVelocity24_8 = d.m_lRefPosition[2] = 3;
    std::strcpy(d.m_cSerialNumberController, "SN");
    std::strcpy(d.m_cFPGA_Version, "FP");
    // Index 5 and index 127 are samples from inside the two buffers; the reset is checked at the
    // same places.
    d.m_pwReadBuffer1[5] = d.m_pwReadBuffer2[127] = 3;
    d.m_uwStringLen[7] = 3;
    d.m_uwMaxSamplingFrequency = 8;
    d.m_wFeedBackCurrent = 3;
    d.m_bBrakeIntegrated = 1;
    d.m_bOverload = true;
    d.m_bOverloadQuit = false;
    d.m_lMotorNomCurrFactor = d.m_lMainsVoltageMode = 3;
    d.m_bEnableTorqueProfile = true;
    d.m_stPosVel.dMechRefPos = 3.0;
    strcpy(axis.m_szApplicationType, "APP");
    axis.m_uwSercosAddress = 3;
    // What ReInitMembers keeps.
    d.m_dShaftRefExtrapolation = 0.5;
    d.m_dMechRefPosHist[1] = d.m_dMechRefVelHist[0] = 0.5;
    d.m_dRefPosLastCycle = 0.5;
    // A setting, not drive data. It is kept, which shows below in the feed constant.
    d.m_lGearIn = 2;

    // Everything above differs from its default at this point. The checks after it fall into three
    // groups: drive data back at their defaults, derived and cyclic values at neutral ones, and
    // the history that has to stay.
    d.ReInitMembers();

    EXPECT_FALSE(d.m_bEnableTorqueProfile);
    EXPECT_EQ(d.m_stPosVel.dMechRefPos, 0.0);
    // The axis holds the address and the application type, but the drive's reset clears them.
    EXPECT_EQ(axis.m_uwSercosAddress, 0);
    EXPECT_STREQ(axis.m_szApplicationType, "");
    // Compares all four fields, because the norm value cannot always be worked out from the raw
    // word. The motor peak torque is the example: its raw word 16 would give 1.6, but the norm
    // keeps 1.6557.
    auto expect16 = [](const S_SercParameterUINT16& st, uint16_t uwRaw, uint32_t ulF, int32_t lE, double dNorm) {
      EXPECT_EQ(st.uwSerc3Value, uwRaw);
      EXPECT_EQ(st.ulFactor, ulF);
      EXPECT_EQ(st.lExponent, lE);
      EXPECT_DOUBLE_EQ(st.dNormValue, dNorm);
    };
    auto expect32 = [](const S_SercParameterUINT32& st, uint32_t ulRaw, uint32_t ulF, int32_t lE, double dNorm) {
      EXPECT_EQ(st.ulSerc3Value, ulRaw);
      EXPECT_EQ(st.ulFactor, ulF);
      EXPECT_EQ(st.lExponent, lE);
      EXPECT_DOUBLE_EQ(st.dNormValue, dNorm);
    };
    // 2000 with exponent 1 stands for 200.
    expect16(d.m_stMaxVelocityContolPGain, 2000, 1, 1, 200);
    expect16(d.m_stMaxVelocityContolIGain, 1000, 1, 1, 100);
    expect32(d.m_stMaxCurrentControlPGain, 8400, 1, 3, 8.4);
    expect32(d.m_stMaxCurrentControlIGain, 1800, 1, 0, 1800);
    expect32(d.m_stCycleTimeVelocityControlMs, 125000, 1, 6, 0.125);
    expect32(d.m_stCycleTimeCurrentControl, 62500, 1, 9, 6.25e-05);
    // Changed to 5 above, so this shows a real reset, whereas the gains of the current control
    // were left alone before.
    expect16(d.m_stTorqueConstant, 800, 1, 3, 0.8);
    expect32(d.m_stMotorInertia, 250, 1, 3, 0.25);
    expect16(d.m_stMaxDrivePeakCurrent, 1000, 1, 2, 10.0);
    expect16(d.m_stDrivePeakCurrentDigit, 5120, 1, 0, 5120.0);
    expect16(d.m_stEffectiveCurrentConversionFactor, 1381, 1, 6, 0.001381);
    expect16(d.m_stSercos16BitEffectiveCurrentConversionFactor, 1381, 1, 6, 0.001381);
    expect16(d.m_stAccelerationConversionFactor, 4681, 1, 5, 0.04681);
    expect16(d.m_stJerkConversionFactor, 4681, 1, 2, 46.81);
    expect16(d.m_stMotorPeakTorque, 16, 1, 1, 1.65570159526333);
    expect16(d.m_stMotorPeakCurrent, 1000, 1, 2, 10.0);
    expect16(d.m_stMotorContStallCurrent, 100, 1, 2, 1.0);
    EXPECT_EQ(d.m_uwVelocityDataScalingType, 10);
    EXPECT_EQ(d.m_uwVelocityDataScalingFactor, 27940);
    EXPECT_EQ(d.m_wVelocityDataScalingExponent, -9);
    EXPECT_DOUBLE_EQ(d.m_dVelocityConversionFactor, 2.794e-05);
    EXPECT_EQ(d.m_ulFilterConversionFactor, 0x40000000u);
    EXPECT_EQ(d.m_uwNominalSpeed, 3000);
    EXPECT_EQ(d.m_uwMaxSpeed, 4000);
    EXPECT_EQ(d.m_wEncoderType, 2);
    EXPECT_EQ(d.m_ulFeedbackResolution, 524288u);
    EXPECT_EQ(d.m_uwNomVoltage, 400);
    EXPECT_EQ(d.m_lNomVoltage, 400);
    // Here the derived inertia gets its default directly, equal to what the calculation gives for
    // the default motor.
    EXPECT_EQ(d.m_dTotalReducedInertia, 2.5e-05);
    EXPECT_DOUBLE_EQ(d.m_dJLoadFactor, 2.5e-05 / (0.001381 * 0.8));
    // Zero, not the 10000 mA that belongs to the default drive data: the reset does not calculate,
    // and the limit comes back with the next CalculateParams.
    EXPECT_EQ(d.m_lDrivePeakCurrentmA, 0);
    EXPECT_EQ(d.m_fMaxSpeed, 0.0f);
    EXPECT_EQ(d.m_dNominalSpeed, 0.0);
    EXPECT_EQ(d.m_dMaxTorqueLimit, 0.0);
    EXPECT_EQ(d.m_dPosition, 0.0);
    EXPECT_EQ(d.m_dRefPos, 0.0);
    EXPECT_EQ(d.m_dMechPos, 0.0);
    EXPECT_EQ(d.m_dShaftMechRefPos, 0.0);
    EXPECT_FALSE(d.m_bYOffsetEnable);
    EXPECT_EQ(d.m_dYOffsetRefPosition, 0.0);
    // 360 times the gear input of 2 that was kept.
    EXPECT_EQ(d.m_dIntFeedConstant, 720.0);
    EXPECT_EQ(d.m_fIntMaxVel, 0.0f);
    EXPECT_EQ(d.m_lRefVelocity24_8, 0);
    EXPECT_EQ(d.m_lVelocity24_8, 0);
    EXPECT_EQ(d.m_lRefPosition[2], 0);
    EXPECT_STREQ(d.m_cSerialNumberController, "");
    EXPECT_STREQ(d.m_cFPGA_Version, "");
    EXPECT_STREQ(d.m_cMotorType, "");
    EXPECT_EQ(d.m_pwReadBuffer1[5], 0);
    EXPECT_EQ(d.m_pwReadBuffer2[127], 0);
    // Each entry is checked, not only the one changed above, since their default is 20 and not 0.
    for (uint16_t uw : d.m_uwStringLen) EXPECT_EQ(uw, 20);
    EXPECT_EQ(d.m_uwMaxSamplingFrequency, 1);
    EXPECT_EQ(d.m_wFeedBackCurrent, 0);
    EXPECT_EQ(d.m_bBrakeIntegrated, 0);
    // Set to 1 and not 0, unlike most of the derived values.
    EXPECT_EQ(d.m_dDrivePeakCurrentDigit, 1.0);
    EXPECT_EQ(d.m_lMotorNomCurrFactor, 100);
    EXPECT_EQ(d.m_lMainsVoltageMode, 2);
    // Conversion factors go back to 1, so that a use before the next calculation multiplies
    // neutrally.
    EXPECT_EQ(d.m_dUnitsPerIncr, 1.0);
    EXPECT_EQ(d.m_dIncr2Unit, 1.0);
    EXPECT_FALSE(d.m_bOverload);
    // The acknowledge flag rests at true, the opposite of the overload flag above it.
    EXPECT_TRUE(d.m_bOverloadQuit);
    EXPECT_EQ(d.m_ulEncoderPositionMaskFromDrive, 0u);
    // The working mask returns to the 19 bits of the default encoder, while the mask reported by
    // the drive goes to 0, meaning none given.
    EXPECT_EQ(d.m_ulEncoderPositionMask, 0x7FFFFu);
    EXPECT_EQ(d.m_dEncoderRange, 0.0);
    // Kept.
    EXPECT_EQ(d.m_dShaftRefExtrapolation, 0.5);
    EXPECT_EQ(d.m_dMechRefPosHist[1], 0.5);
    EXPECT_EQ(d.m_dMechRefVelHist[0], 0.5);
    EXPECT_EQ(d.m_dRefPosLastCycle, 0.5);
  });
}

// The drive values' raw words from normalised values no raw word holds.
TEST(DriveOrimScaling, RawValuesOfUnrepresentableNormValuesStay) {
  // NaN, infinities and huge values must be sorted out before the cast, since converting a double
  // that does not fit into an integer is undefined in C++.
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // The rows reach this in different ways. Factor 0 makes 1 / 0 infinite and 0 / 0 NaN. Ten to the
  // power of 400 is beyond double, so even 1e-300 does not bring the result back into range.
  struct Case {
    double dNorm;
    uint32_t ulFactor;
    int32_t lExponent;
  } const aCases[] = {{kNaN, 1, 0}, {kInf, 1, 0}, {-kInf, 1, 0}, {1e300, 1, 0}, {-1e300, 1, 0},
                      {1.0, 0, 0},  {0.0, 0, 0},  {1.0, 1, 400}, {1e-300, 1, 400}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.dNorm);
    // Both widths are tried with a recognisable old word, which a refusal with answer 0 has to
    // leave in place.
    S_SercParameterUINT16 st16{0x1234, c.ulFactor, c.lExponent, c.dNorm};
    EXPECT_EQ(CL_DriveOrim::SetSercosUINT16Serc3Value(st16), 0);
    EXPECT_EQ(st16.uwSerc3Value, 0x1234);
    S_SercParameterUINT32 st32{0x12345678, c.ulFactor, c.lExponent, c.dNorm};
    EXPECT_EQ(CL_DriveOrim::SetSercosUINT32Serc3Value(st32), 0);
    EXPECT_EQ(st32.ulSerc3Value, 0x12345678u);
  }
}

}  // namespace
