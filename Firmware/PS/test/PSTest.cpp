// The power supply: its telegram layout, cyclic DC-bus values, settings
// and their limits, the measuring time, device values, the parameter
// table and the container; then, against a simulated supply on the bus,
// the service-channel values and the phase-3 writes.
#include "PS.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "Kel7BitPar.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "Kel7Par.h"
#include "Kel7StringIPPar.h"
#include "Kel7StringPar.h"
#include "ObjVerwParNameContr.h"
#include "PSContr.h"
#include "PSTestObjects.h"
#include "PSTvr48.h"
#include "QSMD.h"
#include "SercosSlaveExtDiag.h"
#include "RunUpFixture.h"
#include "Sercos3SlaveFixture.h"
#include "TestIecPouCallContr.h"
#include "kernelHost.h"
#include "msgQLib.h"
// Last: the runtime's result macros.
#include "CmpOrimSercos3.h"
#include "MasterRunUp.h"

namespace {

using Sim = SimSercos3Slave;

using pstest::kLogAdr;
using pstest::TestPS;

template <class F>
void InTask(F f) {
  host::runInTaskFn(f);
}

// Stdout of f, as the shell shows it.
template <class F>
std::string Output(F f) {
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  f();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

void SetAT(CL_PS& ps, unsigned uWord, uint16_t uw) { std::memcpy(ps.ATWordAddress(uWord), &uw, sizeof uw); }

int32_t Write(CL_PS& ps, int32_t lPar, int32_t l) { return ps.SchreibPar(CL_PS::kParType | lPar, &l); }
int32_t Read(CL_PS& ps, int32_t lPar) {
  int32_t l = -12345;
  ps.LesePar(CL_PS::kParType | lPar, &l);
  return l;
}

// --- bus configuration ---------------------------------------------------------

TEST(PSConnection, TheLayoutOfBothTelegramsAndTheTraceBlock) {
  InTask([] {
    struct Case {
      int32_t lTestSwitch3;
      uint16_t uwAT;
      std::vector<uint32_t> vAT;
    } const aCases[] = {
        {0, 8, {CL_PS::IDN_STATUS_WORD, CL_PS::IDN_DC_BUS_VOLTAGE, CL_PS::IDN_DC_BUS_CURRENT}},
        {0x10, 136,
         {CL_PS::IDN_STATUS_WORD, CL_PS::IDN_DC_BUS_VOLTAGE, CL_PS::IDN_DC_BUS_CURRENT, CL_PS::IDN_TRACE_BLOCK}},
    };
    for (const Case& c : aCases) {
      TestPS ps;
      ps.m_lTestSwitch3 = c.lTestSwitch3;
      QSMD_CONNECTION mdt{}, at{};
      bool b = true;
      EXPECT_EQ(ps.ConfigureConnection(true, &mdt, &at, &b), 0);
      EXPECT_EQ(mdt.usLength, 4);
      EXPECT_EQ(mdt.usMaxLength, 4);
      EXPECT_EQ(mdt.usConfigListActLength, 4);
      EXPECT_EQ(mdt.usConfigListMaxLength, 4);
      EXPECT_EQ(mdt.aulConfigList[0], 0x8000u | 1008u);
      EXPECT_EQ(at.usLength, c.uwAT);
      EXPECT_EQ(at.usMaxLength, c.uwAT);
      EXPECT_EQ(at.usConfigListActLength, 4 * c.vAT.size());
      EXPECT_EQ(std::vector<uint32_t>(at.aulConfigList, at.aulConfigList + c.vAT.size()), c.vAT);
      EXPECT_EQ(ps.GetRealTimeDataSize(), c.uwAT);
      EXPECT_EQ(ps.GetMDTRealTimeDataSize(), 4);
      // Phase 4 publishes the trace block of a connected supply.
      ps.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
      ps.TasksPhase4();
      EXPECT_EQ(ps.m_uwTraceDataSize, c.lTestSwitch3 ? 128 : 0);
      EXPECT_EQ(ps.m_ulTraceDataAdr,
                c.lTestSwitch3 ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ps.ATWordAddress(2))) : 0u);
    }
    // The bit set only after the connection was configured: no trace.
    TestPS ps;
    QSMD_CONNECTION mdt{}, at{};
    ps.ConfigureConnection(true, &mdt, &at, nullptr);
    ps.m_lTestSwitch3 = 0x10;
    ps.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    ps.TasksPhase4();
    EXPECT_EQ(ps.m_uwTraceDataSize, 0);
    EXPECT_EQ(ps.m_ulTraceDataAdr, 0u);
    // Without the configure flag only the default set-up.
    TestPS plain;
    QSMD_CONNECTION m2{}, a2{};
    plain.ConfigureConnection(false, &m2, &a2, nullptr);
    EXPECT_EQ(m2.usConfigListActLength, 0);
    EXPECT_EQ(a2.usLength, 8);
  });
}

// --- cyclic --------------------------------------------------------------------

TEST(PSCyclic, DcBusValuesFromTheAnswerTelegram) {
  InTask([] {
    TestPS ps(kLogAdr, true);
    ps.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    SetAT(ps, 0, 0x8000);
    SetAT(ps, 1, static_cast<uint16_t>(-5));
    ps.RTDataReadCycle();
    EXPECT_EQ(ps.m_lDC_BusVoltage, -32768);
    EXPECT_EQ(ps.m_lDC_BusCurrent, -50);
    EXPECT_EQ(ps.m_nVirtual, 0);
    // Disconnected: both 0 in the next cycle, the device simulated.
    ps.SetSlaveType(CL_SercosSlave::SLAVETYPE_NONE);
    ps.RTDataReadCycle();
    EXPECT_EQ(ps.m_lDC_BusVoltage, 0);
    EXPECT_EQ(ps.m_lDC_BusCurrent, 0);
    EXPECT_EQ(ps.m_nVirtual, 1);
  });
}

TEST(PSCyclic, WithoutCyclicDataTheImagesAreNeverTouched) {
  InTask([] {
    TestPS ps;
    ps.SetSlaveType(CL_SercosSlave::SLAVETYPE_NONE);
    SetAT(ps, 0, 400);
    ps.m_SendImage.uwDriveWord = 0x1234;
    ps.RTDataReadCycle();
    ps.RTDataWriteCycle();
    EXPECT_EQ(ps.ATWord(0), 400);
    EXPECT_EQ(ps.m_SendImage.uwDriveWord, 0x1234);
    EXPECT_EQ(ps.m_lDC_BusVoltage, 0);
    EXPECT_EQ(ps.m_nVirtual, 0);
  });
}

// --- settings ------------------------------------------------------------------

// A registered supply, as the framework makes it.
class PSRegistered : public ::testing::Test {
 protected:
  void SetUp() override {
    InTask([&] {
      m_pPS = std::make_unique<TestPS>();
      m_pPS->InitAfterNewObject();
    });
  }
  void TearDown() override {
    InTask([&] { m_pPS.reset(); });
    CL_TestIecPouCallContr::m_bTestIecPouCallEnable = false;
  }
  std::unique_ptr<TestPS> m_pPS;
};

TEST_F(PSRegistered, SettersRefuseValuesOutsideTheirRangeAndKeepTheOldOne) {
  InTask([&] {
    TestPS& ps = *m_pPS;
    struct Case {
      int32_t lPar;
      int32_t lValue;
      int32_t lResult;
      int32_t lStored;  // the variable afterwards
      int32_t* plVar;
    } const aCases[] = {
        {0x14, 0, -103, 100, &ps.m_lRealTimeBusAdr},   {0x14, 200, -103, 100, &ps.m_lRealTimeBusAdr},
        {0x14, 1, 0, 1, &ps.m_lRealTimeBusAdr},        {0x14, 199, 0, 199, &ps.m_lRealTimeBusAdr},
        {0xD0, 0, -103, 2, &ps.m_lMainsVoltageMode},   {0xD0, 1, 0, 1, &ps.m_lMainsVoltageMode},
        {0x12, 3, -103, 2, &ps.m_lPhaseCheckMode},     {0x12, -1, -103, 2, &ps.m_lPhaseCheckMode},
        {0x12, 0, 0, 0, &ps.m_lPhaseCheckMode},        {0xBF, 4, -103, 0, &ps.m_lWorkingMode},
        {0xBF, 3, 0, 3, &ps.m_lWorkingMode},           {0xBE, 6, -103, 2, &ps.m_lIdentificationMode},
        {0xBE, 5, 0, 5, &ps.m_lIdentificationMode},    {0x1A, 0x10, 0, 0x10, &ps.m_lTestSwitch3},
    };
    for (const Case& c : aCases) {
      EXPECT_EQ(Write(ps, c.lPar, c.lValue), c.lResult) << std::hex << c.lPar << " " << c.lValue;
      EXPECT_EQ(*c.plVar, c.lStored) << std::hex << c.lPar << " " << c.lValue;
    }
    // The bus address is also the slave part's.
    EXPECT_EQ(ps.m_ulAddress, 199u);
    uint16_t uw = 0;
    EXPECT_EQ(ps.SchreibPar(CL_PS::kParType | 0xB5, &uw), -103);
    EXPECT_EQ(ps.m_uwConfiguredTopologyAddress, 1);
    uw = 513;
    EXPECT_EQ(ps.SchreibPar(CL_PS::kParType | 0xB9, &uw), -103);
    EXPECT_EQ(ps.m_uwConfiguredSercosAddress, 100);
    uw = 512;
    EXPECT_EQ(ps.SchreibPar(CL_PS::kParType | 0xB9, &uw), 0);
    EXPECT_EQ(ps.m_uwConfiguredSercosAddress, 512);
  });
}

TEST_F(PSRegistered, AutoDischargeBeforeAndAfterPhaseThree) {
  InTask([&] {
    TestPS& ps = *m_pPS;
    uint8_t uc = 0;
    // Before phase 3 the value is only stored, for phase 3 to send.
    EXPECT_EQ(ps.SetAutoDischarge(&uc), 0);
    EXPECT_FALSE(ps.m_bAutoDischarge);
    ps.m_eParaState = CL_PS::eParaStatePhase3Begun;
    // After it, on a disconnected supply: neither stored nor written.
    uc = 1;
    EXPECT_EQ(ps.SetAutoDischarge(&uc), 0);
    EXPECT_FALSE(ps.m_bAutoDischarge);
    // Connected to a device too old for it.
    ps.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    ps.m_lFWVersion = 1319999;
    EXPECT_EQ(ps.SetAutoDischarge(&uc), -472);
    EXPECT_FALSE(ps.m_bAutoDischarge);
  });
}

TEST(PSMeasureTime, TheTimeBecomesAWholeNumberOfTacts) {
  InTask([] {
    struct Case {
      uint16_t uwFrequency;
      uint32_t ulTime;
      uint32_t ulAfter;
      int32_t lResult;
    } const aCases[] = {
        {1, 500, 1000, -620},     {1, 1, 1000, -620},   {8, 300, 500, -620},    {8, 250, 250, 0},
        {8, 125, 125, 0},         {1, 2000, 2000, 0},   {1, 999, 1000, -620},   {1, 65534000, 65534000, 0},
        {1, 65535000, 65535000, -621}, {8, 8191000, 8191000, 0}, {8, 8192000, 8192000, -621},
    };
    for (const Case& c : aCases) {
      TestPS ps;
      ps.m_uwMaxSamplingFrequency = c.uwFrequency;
      uint32_t ul = c.ulTime;
      EXPECT_EQ(ps.SetMeasureTime(ul, false), c.lResult) << c.uwFrequency << " " << c.ulTime;
      EXPECT_EQ(ul, c.ulAfter) << c.uwFrequency << " " << c.ulTime;
    }
  });
}

TEST_F(PSRegistered, DeviceValuesBelowTheirStateAndTheRealTimeData) {
  CL_TestIecPouCallContr::m_bTestIecPouCallEnable = true;
  InTask([&] {
    TestPS& ps = *m_pPS;
    ps.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    ps.m_eParaState = CL_PS::eParaStatePhase2Done;
    // Nothing is asked below the state of its row.
    for (int32_t lPar : {0x0C, 0x0E, 0x13, 0xC5, 0xD1, 0xD2, 0xD4}) EXPECT_EQ(Read(ps, lPar), 0) << std::hex << lPar;
    EXPECT_EQ(Read(ps, 0x10), 1);  // the device state as re-initialised
    double d = -1.0;
    ps.LesePar(CL_PS::kParType | 0xDD, &d);
    EXPECT_EQ(d, 0.0);  // no Sercos III record
    // The real-time data type cannot be set.
    EXPECT_EQ(ps.SetRtDriveDataType(0, 3), -4);
    EXPECT_EQ(ps.m_uwRtDriveDataType, 0);
    int l = 77;
    EXPECT_EQ(ps.GetRtDriveDataDint(1, &l), -3);
    EXPECT_EQ(l, 77);
    EXPECT_STREQ(ps.GetLastIecPouName(), "GetRtDriveDataDint");
    SetAT(ps, 3, 0x1234);
    EXPECT_EQ(ps.GetRtDriveDataDint(0, &l), 0);
    EXPECT_EQ(l, 0);
    short w = 5;
    EXPECT_EQ(ps.GetRtDriveDataType(2, &w), -3);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(ps.GetRtDriveDataType(0, &w), 0);
    EXPECT_EQ(w, 0);
    EXPECT_STREQ(ps.GetLastIecPouName(), "GetRtDriveDataType");
    EXPECT_EQ(ps.SetReadyOption(true), 0);  // type code 0: nothing to write
    EXPECT_STREQ(ps.GetLastIecPouName(), "SetReadyOption");
    // The re-initialisation of phase 0.
    ps.m_lDeviceState = 9;
    ps.m_lDC_BusVoltage = 600;
    std::strcpy(ps.m_szPartNumberController, "X");
    ps.m_SendImage.uwDriveWord = 0xC001;
    ps.TasksPhase0(0);
    EXPECT_EQ(ps.m_lDeviceState, 1);
    EXPECT_EQ(ps.m_lDC_BusVoltage, 0);
    EXPECT_STREQ(ps.m_szPartNumberController, "");
    EXPECT_EQ(ps.m_SendImage.uwDriveWord, 0x0001);
    EXPECT_EQ(ps.m_eParaState, 0);
    // NeedsNRTHSBOrder without a Sercos III record.
    EXPECT_EQ(ps.NeedsNRTHSBOrder(), 0);
  });
}

// --- the parameter table -------------------------------------------------------

TEST_F(PSRegistered, EightyFiveParametersUnderTheirTypeWithTheSuppliesInstance) {
  InTask([&] {
    TestPS& ps = *m_pPS;
    int n = 0;
    for (int32_t lPar = 1; lPar <= CL_PS::kMaxParameter; ++lPar) {
      CL_Kel7Par* p = ps.ErmittleParInstanz(lPar);
      if (p == nullptr) continue;
      ++n;
      EXPECT_EQ(static_cast<uint32_t>(p->GibLogAdr()), 0x76010000u | static_cast<uint32_t>(lPar)) << std::hex << lPar;
    }
    EXPECT_EQ(n, 85);
    char ac[20] = {};
    const struct {
      int32_t lPar;
      const char* pcText;
    } aTexts[] = {{0xD9, "172.20.0.4"}, {0xDA, "255.255.252.0"}, {0xDB, "172.20.0.1"}};
    for (const auto& t : aTexts) {
      ps.LesePar(CL_PS::kParType | t.lPar, ac);
      EXPECT_STREQ(ac, t.pcText);
    }
    // The MAC address is read from the device; until then its default.
    EXPECT_STREQ(ps.m_szMACAddress, "00:00:00:00:00:00");
    uint16_t uw = 0;
    ps.LesePar(CL_PS::kParType | 0xBA, &uw);
    EXPECT_EQ(uw, 1);  // the vendor code
    // The registered defaults.
    EXPECT_EQ(ps.m_lRealTimeBusAdr, 100);
    EXPECT_TRUE(ps.m_bDC_LowCheck);
    EXPECT_TRUE(ps.m_bAutoDischarge);
    EXPECT_TRUE(ps.m_bEnergyMeasurementEnableSet);
    EXPECT_EQ(ps.m_lPhaseCheckMode, 2);
    EXPECT_EQ(ps.m_lMainsVoltageMode, 2);
    EXPECT_EQ(ps.m_lIdentificationMode, 2);
    EXPECT_EQ(ps.m_uwConfiguredSercosAddress, 100);
  });
}

// The registered limits of the table's rows: a write just outside is
// refused and changes nothing, the limit itself is taken.
TEST_F(PSRegistered, RangesOfTheTable) {
  InTask([&] {
    TestPS& ps = *m_pPS;
    struct Row {
      int32_t lPar;
      int32_t lMin, lMax;
    } const aRows[] = {{0x12, 0, 2}, {0x14, 1, 199}, {0xBE, 0, 5}, {0xBF, 0, 3}, {0xD0, 1, 2}, {0xD8, 0, 2}};
    for (const Row& r : aRows) {
      for (int32_t l : {r.lMin - 1, r.lMax + 1}) {
        const int32_t lBefore = Read(ps, r.lPar);
        EXPECT_EQ(Write(ps, r.lPar, l), -103) << std::hex << r.lPar << " " << l;
        EXPECT_EQ(Read(ps, r.lPar), lBefore) << std::hex << r.lPar;
      }
      for (int32_t l : {r.lMin, r.lMax}) {
        EXPECT_EQ(Write(ps, r.lPar, l), 0) << std::hex << r.lPar << " " << l;
        EXPECT_EQ(Read(ps, r.lPar), l) << std::hex << r.lPar;
      }
    }
    // Read-only rows refuse every write.
    for (int32_t lPar : {0x0D, 0x0F, 0x11, 0xC4}) EXPECT_NE(Write(ps, lPar, 1), 0) << std::hex << lPar;
    EXPECT_EQ(ps.m_lDC_BusVoltage, 0);
  });
}

// The supply's table as the tools expect it: every row's number, name,
// class, access code, limits and the value it reads once registered.
// VendorDeviceId is as large as the slave's buffer.
enum class T { Str, StrIP, U32, U16, I32, F64, Bool, Bit };

struct Row {
  int32_t lPar;
  const char* pcName;
  T eType;
  const char* pcAccess;
  double dMin, dMax, dReads;  // Str: size in dMin; Bit: bit number in dMin
  const char* pcText = nullptr;  // StrIP: the text it reads
};

constexpr double kI0 = -2147483648.0, kI1 = 2147483647.0;
constexpr double kD0 = 2.2e-308, kD1 = 1.7e+308;

const Row kTable[] = {
    {0x04, "PowerSupplyCheckSet", T::Bool, "EF", 0, 1, 0},
    {0x05, "PowerSupplyCheck", T::Bool, "AF", 0, 1, 0},
    {0x08, "Ready", T::Bit, "AD", 2, 0, 0},
    {0x09, "Class1", T::I32, "AD", kI0, kI1, 0},
    {0x0A, "Class2", T::I32, "AD", kI0, kI1, 0},
    {0x0B, "Class3", T::I32, "AD", kI0, kI1, 0},
    {0x0C, "Bleeder", T::I32, "AS", kI0, kI1, 0},
    {0x0D, "DC_BusVoltage", T::I32, "AD", kI0, kI1, 0},
    {0x0E, "DC_BusOverload", T::I32, "AS", kI0, kI1, 0},
    {0x0F, "GroupState", T::I32, "AD", kI0, kI1, 0},
    {0x10, "InternalDeviceState", T::I32, "AS", kI0, kI1, 1},  // as re-initialised
    {0x11, "RectifierCurrent", T::I32, "AD", kI0, kI1, 0},
    {0x12, "PhaseCheckMode", T::I32, "EF", 0, 2, 2},
    {0x13, "ControlSupplyCurrent", T::I32, "AS", kI0, kI1, 0},
    {0x14, "RealTimeBusAdr", T::I32, "EF", 1, 199, 100},
    {0x16, "DC_LowCheck", T::Bool, "EF", 0, 1, 1},
    {0x17, "TestSwitch", T::I32, "EF", kI0, kI1, 0},
    {0x18, "TestSwitch1", T::I32, "EF", kI0, kI1, 0},
    {0x19, "TestSwitch2", T::I32, "EF", kI0, kI1, 0},
    {0x1A, "TestSwitch3", T::I32, "EF", kI0, kI1, 0},
    {0x1B, "ControllerType", T::Str, "AK", 21, 0, 0},
    {0x1C, "FW_Version", T::Str, "AK", 21, 0, 0},
    {0x1D, "HW_Version", T::Str, "AK", 21, 0, 0},
    {0x1E, "PartNumberController", T::Str, "AK", 21, 0, 0},
    {0x1F, "SerialNumber", T::Str, "AK", 81, 0, 0},
    {0x20, "GroupReady", T::Bool, "AD", 0, 1, 0},
    {0x28, "StatusWord", T::U16, "AD", 0, 65535, 0},
    {0x29, "ControlWord", T::U16, "AD", 0, 65535, 0},
    {0x2C, "AT_0", T::U16, "AD", 0, 65535, 0},
    {0x2D, "AT_1", T::U16, "AD", 0, 65535, 0},
    {0x2E, "AT_2", T::U16, "AD", 0, 65535, 0},
    {0x2F, "AT_3", T::U16, "AD", 0, 65535, 0},
    {0x30, "MDT_0", T::U16, "ED", 0, 65535, 0},
    {0x31, "MDT_1", T::U16, "ED", 0, 65535, 0},
    {0x32, "MDT_2", T::U16, "ED", 0, 65535, 0},
    {0x33, "MDT_3", T::U16, "ED", 0, 65535, 0},
    {0x34, "BootloaderVersion", T::Str, "AK", 21, 0, 0},
    {0x35, "RDISTCounter", T::U16, "AS", 0, 65535, 0},
    {0x36, "RERRCounter", T::U16, "AS", 0, 65535, 0},
    {0x37, "FIBBRCounter", T::U16, "AS", 0, 65535, 0},
    {0x38, "MSTLateCounter", T::U16, "AS", 0, 65535, 0},
    {0x39, "MSTEarlyCounter", T::U16, "AS", 0, 65535, 0},
    {0x3A, "TopologyAddress", T::U16, "AD", 0, 65535, 0},
    {0x3B, "FPGA_Version", T::Str, "AD", 21, 0, 0},
    {0x3D, "Name", T::Str, "ED", 41, 0, 0},
    {0x3E, "IdentifyDevice", T::Bool, "ES", 0, 1, 0},
    {0xB4, "ConfiguredSerialNumber", T::Str, "ED", 81, 0, 0},
    {0xB5, "ConfiguredTopologyAddress", T::U16, "ED", 1, 512, 1},
    {0xB6, "ApplicationType", T::Str, "AD", 41, 0, 0},
    {0xB7, "ConfiguredApplicationType", T::Str, "ED", 41, 0, 0},
    {0xB8, "SercosAddress", T::U16, "AD", 1, 299, 1},
    {0xB9, "ConfiguredSercosAddress", T::U16, "ED", 1, 512, 100},
    {0xBA, "VendorCode", T::U16, "AD", 0, 65535, 1},
    {0xBC, "VendorDeviceId", T::Str, "AD", CL_SercosSlave::kIdTextSize, 0, 0},
    {0xBE, "IdentificationMode", T::I32, "ED", 0, 5, 2},
    {0xBF, "WorkingMode", T::I32, "ED", 0, 3, 0},
    {0xC2, "TraceDataAdr", T::U32, "AD", 0, 4294967295.0, 0},
    {0xC3, "TraceDataSize", T::U16, "AD", 0, 128, 0},
    {0xC4, "WorkingState", T::I32, "AD", 0, 2, 0},
    {0xC5, "OperationalHours", T::I32, "AS", 0, -1, 0},
    {0xC6, "DeviceStatusWord", T::I32, "AF", 0, 65535, 0},
    {0xC7, "DeviceControlWord", T::I32, "AF", 0, 65535, 0},
    {0xC8, "ConnectionControlMDT", T::U16, "AD", 0, 65535, 0},
    {0xC9, "ConnectionControlAT", T::U16, "AD", 0, 65535, 0},
    {0xD0, "MainsVoltageMode", T::I32, "ES", 0, 2, 2},
    {0xD1, "ControlBoardTemp", T::I32, "AS", -10, 150, 0},
    {0xD2, "RectifierTemp", T::I32, "AS", -10, 150, 0},
    {0xD3, "DeviceTypePlateVersion", T::Str, "AK", 21, 0, 0},
    {0xD4, "PowerSupplyOverload", T::I32, "AS", -32768, 32767, 0},
    {0xD5, "AutoDischarge", T::Bool, "ES", 0, 1, 1},
    {0xD8, "IPConfigMode", T::I32, "EF", 0, 2, 0},
    {0xD9, "IPAddress", T::StrIP, "EF", 16, 0, 0, "172.20.0.4"},
    {0xDA, "Subnetmask", T::StrIP, "EF", 16, 0, 0, "255.255.252.0"},
    {0xDB, "Gateway", T::StrIP, "EF", 16, 0, 0, "172.20.0.1"},
    {0xDC, "VizurudialEnergyPowerSupply", T::F64, "AS", kD0, kD1, 0},
    {0xDD, "DissipatedEnergyPowerSupply", T::F64, "AS", kD0, kD1, 0},
    {0xDE, "EnergyMeasurementEnableSet", T::Bool, "ES", 0, 1, 1},
    {0xDF, "MACAddress", T::StrIP, "AS", 18, 0, 0, "00:00:00:00:00:00"},
    {0xE0, "LoggerMask", T::I32, "ES", 0, -1, 0},
    {0xEB, "AdditionalIDNListATAdr", T::U32, "AD", 0, 4294967295.0, 0},
    {0xEC, "AdditionalIDNListAT", T::Str, "EF", 255, 0, 0},
    {0xED, "AdditionalIDNListMDTAdr", T::U32, "AD", 0, 4294967295.0, 0},
    {0xEE, "AdditionalIDNListMDT", T::Str, "EF", 255, 0, 0},
    {0xEF, "AdditionalIDNListATLength", T::Str, "AD", 255, 0, 0},
    {0xF0, "AdditionalIDNListMDTLength", T::Str, "AD", 255, 0, 0},
};
static_assert(std::size(kTable) == 85);

// Read as the tools read it: through the supply, so read methods run.
int32_t ReadRow(CL_PS& ps, const Row& r, void* pBuffer) { return ps.LesePar(CL_PS::kParType | r.lPar, pBuffer); }

template <class P, class V>
void ExpectNum(CL_PS& ps, CL_Kel7Par* p, const Row& r) {
  auto* pTyped = dynamic_cast<P*>(p);
  ASSERT_NE(pTyped, nullptr) << "class";
  // Int32 limits as signed values: -1 is the pattern of all ones.
  const auto as = [](double d) { return d < 0 && std::is_unsigned_v<V> ? V{} : static_cast<V>(d); };
  EXPECT_EQ(pTyped->GibMin(), as(r.dMin));
  EXPECT_EQ(pTyped->GibMax(), as(r.dMax));
  V v{};
  ASSERT_EQ(ReadRow(ps, r, &v), 0);
  EXPECT_EQ(v, as(r.dReads)) << "reads";
}

TEST_F(PSRegistered, EveryRowAsTheToolsExpectIt) {
  InTask([&] {
    TestPS& ps = *m_pPS;
    for (const Row& row : kTable) {
      SCOPED_TRACE(row.pcName);
      CL_Kel7Par* p = ps.ErmittleParInstanz(row.lPar);
      ASSERT_NE(p, nullptr);
      const char* pcName = ps.LeseName(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(p->GibLogAdr()));
      EXPECT_STREQ(pcName != nullptr ? pcName : "", row.pcName);
      EXPECT_STREQ(p->GetAccessType(), row.pcAccess);
      switch (row.eType) {
        case T::Str:
          ASSERT_NE(dynamic_cast<CL_Kel7StringPar*>(p), nullptr);
          EXPECT_EQ(dynamic_cast<CL_Kel7StringIPPar*>(p), nullptr);
          EXPECT_EQ(p->GibGroesse(), static_cast<int32_t>(row.dMin));
          break;
        case T::StrIP: {
          ASSERT_NE(dynamic_cast<CL_Kel7StringIPPar*>(p), nullptr);
          EXPECT_EQ(p->GibGroesse(), static_cast<int32_t>(row.dMin));
          std::vector<char> v(static_cast<size_t>(p->GibGroesse()) + 1, '\0');
          // The stored text: the MAC address's read method asks the device.
          ASSERT_EQ(p->LesePar(v.data()), 0);
          EXPECT_STREQ(v.data(), row.pcText);
          break;
        }
        case T::U32: ExpectNum<CL_Kel7Uint32Par, uint32_t>(ps, p, row); break;
        case T::U16: ExpectNum<CL_Kel7Uint16Par, uint16_t>(ps, p, row); break;
        case T::I32: ExpectNum<CL_Kel7Int32Par, int32_t>(ps, p, row); break;
        case T::F64: ExpectNum<CL_Kel7DFloatPar, double>(ps, p, row); break;
        case T::Bool: {
          ASSERT_NE(dynamic_cast<CL_Kel7BoolPar*>(p), nullptr);
          uint8_t uc = 0xAA;
          ASSERT_EQ(ReadRow(ps, row, &uc), 0);
          EXPECT_EQ(uc, static_cast<uint8_t>(row.dReads));
          break;
        }
        case T::Bit: {
          ASSERT_NE(dynamic_cast<CL_Kel7BitPar*>(p), nullptr);
          EXPECT_EQ(p->GibBitnummer(), static_cast<int32_t>(row.dMin));
          // The bit follows the low byte of the status word.
          ps.m_ReceiveImage.uwDriveWord = 0x0004;
          uint8_t uc = 0;
          ASSERT_EQ(ReadRow(ps, row, &uc), 0);
          EXPECT_EQ(uc, 1);
          ps.m_ReceiveImage.uwDriveWord = 0x0400;
          ASSERT_EQ(ReadRow(ps, row, &uc), 0);
          EXPECT_EQ(uc, 0);
          ps.m_ReceiveImage.uwDriveWord = 0;
          break;
        }
      }
    }
  });
}

TEST_F(PSRegistered, ShowPrintsTheSupplyAndTheShellFindsNoContainer) {
  InTask([&] {
    const std::string s = Output([&] { m_pPS->Show(); });
    EXPECT_EQ(s.rfind("CL_PS::Show\n" + std::string(34, '=') + "\n", 0), 0u) << s;
    EXPECT_NE(s.find("CL_GlobalArray::Show()"), std::string::npos);
    EXPECT_EQ(Output([] { ShowPS(); }), "No g_pPSContr!\n");
  });
}

// --- the container -------------------------------------------------------------

TEST(PSContr, ForwardsByDeviceId) {
  CL_TestIecPouCallContr::m_bTestIecPouCallEnable = true;
  InTask([] {
    CL_PSContr contr(CL_PSContr::kTypeLogAdr, 4, CL_PSContr::kSelectionMask);
    EXPECT_TRUE(contr.SetPriority(120));  // nothing to fail
    EXPECT_EQ(contr.RtDriveDataTypeSet(kLogAdr, 0, 1), -1);
    int16_t w = 0;
    EXPECT_EQ(contr.RtDriveDataTypeGet(kLogAdr, 0, &w), -1);
    int32_t l = 0;
    EXPECT_EQ(contr.RtDriveDataDintGet(kLogAdr, 0, &l), -1);
    TestPS a(kLogAdr), b(static_cast<int32_t>(0x87020000u));
    ASSERT_GE(contr.AddObjekt(&a, static_cast<unsigned>(kLogAdr)), 0);
    ASSERT_GE(contr.AddObjekt(&b, 0x87020000u), 0);
    EXPECT_EQ(contr.RtDriveDataTypeSet(kLogAdr, 0, 1), -4);
    EXPECT_EQ(contr.RtDriveDataDintGet(static_cast<int>(0x87020000u), 1, &l), -3);
    EXPECT_EQ(contr.SetReadyOption(0, true), 0);
    EXPECT_STREQ(a.GetLastIecPouName(), "SetReadyOption");
    EXPECT_STREQ(b.GetLastIecPouName(), "SetReadyOption");
    // Diagnosis tasks that do not exist cannot take a priority.
    EXPECT_FALSE(contr.SetPriority(120));
    g_pPSContr = &contr;
    const std::string s = Output([] { ShowPS(); });
    g_pPSContr = nullptr;
    EXPECT_NE(s.find("CL_PS::Show"), std::string::npos);
    contr.ResetTab();
  });
  CL_TestIecPouCallContr::m_bTestIecPouCallEnable = false;
}

// --- on the simulated bus ------------------------------------------------------

// One simulated supply at address 1, the master in CP2 with the channel
// open, a supply object bound to it.
class PSOnBus : public S3SlaveBus {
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
      m_pPS = std::make_unique<TestPS>();
      m_pPS->InitAfterNewObject();
    });
    m_pPS->m_lWorkingMode = 1;
    m_pPS->m_lIdentificationMode = 2;
    m_pPS->m_uwConfiguredTopologyAddress = 1;
    EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp prep{};
    EVTPARAM_CmpOrimSercos3_ConnectSlaves rec{};
    InTask([&] {
      m_pPS->PreparePhaseRunUp(&prep);
      m_pPS->ConnectSercosSlave(&rec);
    });
    ASSERT_EQ(m_pPS->m_pSercos3Slave, slave(1));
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
  // The writes the supply took, of the IDNs given, in order.
  std::vector<uint32_t> Written(const std::vector<uint32_t>& vOf) {
    std::vector<uint32_t> v;
    for (const Sim::Written& w : sim(0).written())
      if (std::find(vOf.begin(), vOf.end(), w.idn) != vOf.end()) v.push_back(w.idn);
    return v;
  }

  std::unique_ptr<TestPS> m_pPS;
};

TEST_F(PSOnBus, PhaseThreeReadsTheIdentityAndWritesTheStoredSettingsInOrder) {
  TestPS& ps = *m_pPS;
  std::vector<int32_t> vStates;
  g_ulKel7TestSwitch1 = 1;
  Run([&] {
    // The record's identification, as the master's phase 2 reads it.
    slave(1)->SercosDriverTasksPhase2();
    ps.TasksBeforePhase0(10);
    vStates.push_back(ps.m_eParaState);
    ps.TasksPhase0(0);
    ps.TasksPhase1();
    ps.SercosDriverTasksPhase2();
    ps.TasksPhase2();
    vStates.push_back(ps.m_eParaState);
    // Settings made now are stored and sent in phase 3.
    int32_t l = 1;
    EXPECT_EQ(ps.WritePhaseCheckMode(&l), 0);
    l = 0x5A;
    EXPECT_EQ(ps.WriteTestSwitch1(&l), 0);
    uint32_t ul = 0x8001;
    EXPECT_EQ(ps.SetLoggerMask(&ul), 0);
    sim(0).clearWritten();
    ps.TasksPhase3();
    vStates.push_back(ps.m_eParaState);
  });
  EXPECT_EQ(vStates, (std::vector<int32_t>{0, 3, 7}));
  EXPECT_EQ(ps.m_lFWVersion, 1340000);
  EXPECT_STREQ(ps.m_szDeviceTypePlateVersion, "TP-02");
  EXPECT_STREQ(ps.m_szPartNumberController, "SPS-48-0001");
  const std::vector<uint32_t> vOrder = {Sim::P(638), Sim::P(1017), Sim::P(1001), Sim::P(1050),
                                        Sim::P(616), Sim::P(627),  Sim::P(628),  Sim::P(624)};
  // Ready option: type code 1 only, which a Sercos III run-up does not set.
  EXPECT_EQ(Written(vOrder), (std::vector<uint32_t>(vOrder.begin(), vOrder.end() - 1)));
  EXPECT_EQ(sim(0).idnValue(Sim::P(638)), 1);
  EXPECT_EQ(sim(0).idnValue(Sim::P(627)), 0x5A);
  EXPECT_EQ(sim(0).idnValue(Sim::P(1017)), 0x8001);
  EXPECT_EQ(sim(0).idnValue(Sim::P(1001)), 1);
  EXPECT_EQ(sim(0).idnValue(Sim::P(1050)), 1);
  g_ulKel7TestSwitch1 = 0;
}

// The telegram-error counters are read in phase 3 where the device's
// firmware knows them; the diagnosis trace is loaded only on the
// controller's test switch.
TEST_F(PSOnBus, PhaseThreeReadsTheDiagnosisCountersAndLoadsTheTraceOnTheSwitch) {
  TestPS& ps = *m_pPS;
  CL_SercosSlaveExtDiag& diag = *ps.m_pExtDiag;
  const uint32_t ulSaved = g_ulKel7TestSwitch1;
  for (uint32_t ulSwitch : {0u, 1u}) {
    SCOPED_TRACE(ulSwitch);
    g_ulKel7TestSwitch1 = ulSwitch;
    diag.m_uwRDISTCounter = diag.m_uwRERRCounter = diag.m_uwMSTEarlyCounter = 0;
    diag.m_SaveTrace = {};
    ps.m_eParaState = CL_PS::eParaStatePhase2Done;
    ps.m_lFWVersion = 1700;  // a firmware with the counters
    ps.SetType(1);
    sim(0).clearWritten();
    Run([&] { ps.TasksPhase3(); });
    EXPECT_EQ(ps.m_eParaState, CL_PS::eParaStatePhase3Done);
    EXPECT_EQ(diag.m_uwRDISTCounter, 3);
    EXPECT_EQ(diag.m_uwFIBBRCounter, 4);
    EXPECT_EQ(diag.m_uwMSTEarlyCounter, 5);
    EXPECT_EQ(diag.m_uwMSTLateCounter, 6);
    EXPECT_EQ(diag.m_uwRERRCounter, 7);
    EXPECT_EQ(diag.m_SaveTrace.bValid, ulSwitch != 0);
    EXPECT_EQ(diag.m_SaveTrace.uwRERRCounter, ulSwitch != 0 ? 7 : 0);
    // The trace is read between its two commands.
    EXPECT_EQ(Written({Sim::P(655)}).size(), ulSwitch != 0 ? 2u : 0u);
  }
  g_ulKel7TestSwitch1 = ulSaved;
  Messages();
}

TEST_F(PSOnBus, DeviceValuesOverTheServiceChannel) {
  TestPS& ps = *m_pPS;
  ps.m_eParaState = CL_PS::eParaStateIdentified;
  ps.m_lFWVersion = 1340000;
  struct Case {
    int32_t lPar;
    int32_t lValue;
  } const aCases[] = {{0xD4, 17}, {0xD1, 35}, {0xD2, 41}, {0x10, 2}, {0x0C, 3}, {0xC5, 1234},
                      // Type code 1 only.
                      {0x13, 0},  {0x0E, 0}};
  for (const Case& c : aCases) {
    int32_t l = -1;
    Run([&] { ps.LesePar(CL_PS::kParType | c.lPar, &l); });
    EXPECT_EQ(l, c.lValue) << std::hex << c.lPar;
  }
  EXPECT_EQ(ps.m_lBleeder, 3);
  // A failed read keeps the last device state.
  sim(0).setIdnError(Sim::P(615), 0x1001);
  int32_t l = -1;
  Run([&] { ps.ReadDeviceState(&l); });
  EXPECT_EQ(l, 2);
  sim(0).setIdnError(Sim::P(615), 0);
  // The energies from 1340000 on.
  struct Energy {
    int32_t lFW;
    double dDissipated, dFedBack;
  } const aEnergy[] = {{1339999, 0.0, 0.0}, {1340000, 12.5, 1000.0}};
  for (const Energy& e : aEnergy) {
    ps.m_lFWVersion = e.lFW;
    double d1 = -1.0, d2 = -1.0;
    Run([&] {
      ps.GetDissipatedEnergyPowerSupply(&d1);
      ps.GetVizurudialEnergyPowerSupply(&d2);
    });
    EXPECT_EQ(d1, e.dDissipated) << e.lFW;
    EXPECT_EQ(d2, e.dFedBack) << e.lFW;
  }
  // The record's device words.
  Run([&] { ps.GetDeviceStatusWord(&l); });
  EXPECT_EQ(l, slave(1)->GetDeviceStatusWord());
}

TEST_F(PSOnBus, NewEnoughFirmwareTakesTheAutoDischargeAndARefusalKeepsTheOldValue) {
  TestPS& ps = *m_pPS;
  ps.m_eParaState = CL_PS::eParaStatePhase3Begun;
  ps.m_lFWVersion = 1320000;
  uint8_t uc = 0;
  int32_t r = 1;
  Run([&] { r = ps.SetAutoDischarge(&uc); });
  EXPECT_EQ(r, 0);
  EXPECT_FALSE(ps.m_bAutoDischarge);
  EXPECT_EQ(sim(0).idnValue(Sim::P(1001)), 0);
  sim(0).setIdnError(Sim::P(1001), 0x7004);
  uc = 1;
  Run([&] { r = ps.SetAutoDischarge(&uc); });
  EXPECT_NE(r, 0);
  EXPECT_FALSE(ps.m_bAutoDischarge);
}

// A test-switch or DC-low-check write the device refused must not look
// written.
TEST_F(PSOnBus, ARefusedSettingWriteGivesTheTransfersResult) {
  TestPS& ps = *m_pPS;
  ps.m_eParaState = CL_PS::eParaStateIdentified;
  ps.SetType(1);
  struct Case {
    uint32_t ulIdn;
    int32_t (CL_PS::*pfn)(void*);
  } const aCases[] = {{Sim::P(616), &CL_PS::WriteTestSwitch},
                      {Sim::P(627), &CL_PS::WriteTestSwitch1},
                      {Sim::P(628), &CL_PS::WriteTestSwitch2},
                      {Sim::P(605), &CL_PS::WriteDC_LowCheck}};
  for (const Case& c : aCases) {
    int32_t l = 0;
    int32_t r = 1;
    Run([&] { r = (ps.*c.pfn)(&l); });
    EXPECT_EQ(r, 0) << std::hex << c.ulIdn;
    sim(0).setIdnError(c.ulIdn, 0x7004);
    l = 1;
    Run([&] { r = (ps.*c.pfn)(&l); });
    EXPECT_NE(r, 0) << std::hex << c.ulIdn;
    sim(0).setIdnError(c.ulIdn, 0);
  }
  Messages();
}

// The supply takes its own stored mode once it is parameterised, the
// connected drives of its group the mode they are given.
TEST_F(PSOnBus, MainsVoltageModeToTheSupplyAndItsConnectedDrives) {
  TestPS& ps = *m_pPS;
  psgroup::GroupDrive on(0);
  psgroup::GroupDrive off(1);
  off->SetSlaveType(CL_SercosSlave::SLAVETYPE_VIRTUAL);
  on->m_lMainsVoltageMode = off->m_lMainsVoltageMode = 7;
  ps.RegisterDrive(&on.Drive());
  ps.RegisterDrive(&off.Drive());
  int32_t lMode = 1;
  ASSERT_EQ(ps.WriteParameterMainsVoltageMode(&lMode), 0);
  struct Case {
    int32_t lParaState;
    int32_t lArgument;
    bool bWritten;
  } const aCases[] = {{CL_PS::eParaStatePhase2Done, 2, false}, {4, 2, true}, {CL_PS::eParaStateIdentified, 1, true}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.lParaState);
    sim(0).clearWritten();
    sim(0).setIdnValue(Sim::P(1021), 2);
    ps.m_eParaState = c.lParaState;
    int32_t l = -1;
    Run([&] { l = ps.WriteMainsVoltageMode(c.lArgument); });
    EXPECT_EQ(l, 0);
    EXPECT_EQ(Written({Sim::P(1021)}).size(), c.bWritten ? 1u : 0u);
    EXPECT_EQ(sim(0).idnValue(Sim::P(1021)), c.bWritten ? 1 : 2);
    EXPECT_EQ(on->m_lMainsVoltageMode, c.lArgument);
    EXPECT_EQ(off->m_lMainsVoltageMode, 7);
  }
}

TEST_F(PSOnBus, MeasuringTimeIsWrittenAsTactsWithTypeCodeOne) {
  TestPS& ps = *m_pPS;
  ps.m_eParaState = CL_PS::eParaStateIdentified;
  ps.SetType(1);
  ps.m_uwMaxSamplingFrequency = 8;
  uint32_t ul = 300;
  int32_t r = 1;
  Run([&] { r = ps.SetMeasureTime(ul, false); });
  EXPECT_EQ(r, 0);  // the write replaces the adjustment's -620
  EXPECT_EQ(ul, 500u);
  EXPECT_EQ(sim(0).idnValue(Sim::P(613)), 4);
  // More tacts than the device counts: refused before anything is sent.
  sim(0).clearWritten();
  ul = 70000000;
  Run([&] { r = ps.SetMeasureTime(ul, false); });
  EXPECT_EQ(r, -621);
  EXPECT_EQ(ul, 70000000u);
  EXPECT_TRUE(Written({Sim::P(613)}).empty());
  EXPECT_EQ(sim(0).idnValue(Sim::P(613)), 4);
  sim(0).setIdnError(Sim::P(613), 0x7004);
  ul = 2000;
  Run([&] { r = ps.SetMeasureTime(ul, false); });
  EXPECT_EQ(r, -622);
  EXPECT_EQ(sim(0).idnValue(Sim::P(613)), 4);
  Messages();
}

TEST_F(PSOnBus, HSBOrderByTheRecordsFirmwareAndTheConnectionsTexts) {
  TestPS& ps = *m_pPS;
  CL_Sercos3Slave* p = slave(1);
  const int32_t lSaved = p->m_lFWVersion;
  struct Case {
    int32_t lFW;
    int32_t lNeeds;
  } const aCases[] = {{1320000, 1}, {1320200, 1}, {1320201, 0}, {1340000, 0}};
  for (const Case& c : aCases) {
    p->m_lFWVersion = c.lFW;
    EXPECT_EQ(ps.NeedsNRTHSBOrder(), c.lNeeds) << c.lFW;
  }
  p->m_lFWVersion = lSaved;
  std::strcpy(p->m_szFPGA_Version, "FPGA-1");
  std::strcpy(p->m_szHW_Version, "HW-0123456789-0123456789");
  ps.TasksConnectSercosSlave();
  EXPECT_STREQ(ps.m_szFPGA_Version, "FPGA-1");
  EXPECT_STREQ(ps.m_szHW_Version, "HW-0123456789-012345");  // cut to its 21 bytes
}

TEST_F(PSOnBus, IdentifyingTheDeviceOnlyOnAChange) {
  TestPS& ps = *m_pPS;
  uint8_t uc = 1;
  Run([&] {
    EXPECT_EQ(ps.SchreibPar(CL_PS::kParType | 0x3E, &uc), 0);
    EXPECT_EQ(ps.SchreibPar(CL_PS::kParType | 0x3E, &uc), 0);
  });
  EXPECT_TRUE(ps.m_bIdentifyDevice);
  Run([] { taskDelay(10); });
  EXPECT_TRUE(sim(0).identifying());  // its LED blinks
  Run([&] { ps.ResetIdentifyDevice(); });
  EXPECT_FALSE(ps.m_bIdentifyDevice);
  Run([] { taskDelay(10); });
  EXPECT_FALSE(sim(0).identifying());
}

}  // namespace

// --- the master's run-up -------------------------------------------------------

namespace {

template <class R>
R* Record(EventParam* p) {
  return static_cast<R*>(p->pParamData.get());
}

// The phase events handed to the supply as its device component does.
struct SupplyEventMgr final : public masterrunup::EventMgrDefaults {
  RTS_HANDLE IEventOpen(RTS_UI32 ulEvent, CMPID provider, RTS_RESULT* pResult) override {
    const bool b = ulEvent == EVT_CmpOrimSercos3_Phase && provider == CLASSID_CCmpOrimSercos3;
    if (pResult != nullptr) *pResult = b ? ERR_OK : ERR_FAILED;
    return b ? this : RTS_INVALID_HANDLE;
  }
  RTS_RESULT IEventClose(RTS_HANDLE) override { return ERR_OK; }
  RTS_RESULT IEventPost(RTS_HANDLE, EventParam* p) override {
    if (ps == nullptr) return ERR_OK;
    switch (p->usParamKind) {
      case EVTPARAMID_CmpOrimSercos3_PreparePhaseRunUp:
        ps->PreparePhaseRunUp(Record<EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp>(p));
        break;
      case EVTPARAMID_CmpOrimSercos3_ConnectSlaves:
        ps->ConnectSercosSlave(Record<EVTPARAM_CmpOrimSercos3_ConnectSlaves>(p));
        break;
      case EVTPARAMID_CmpOrimSercos3_DisconnectSlaves:
        ps->DisconnectSercosSlave(Record<EVTPARAM_CmpOrimSercos3_DisconnectSlaves>(p));
        break;
      case EVTPARAMID_CmpOrimSercos3_TasksBeforePhase0:
        ps->TasksBeforePhase0(Record<EVTPARAM_CmpOrimSercos3_TasksBeforePhase0>(p));
        break;
      case EVTPARAMID_CmpOrimSercos3_TasksPhase0:
        ps->TasksPhase0(Record<EVTPARAM_CmpOrimSercos3_TasksPhase0>(p));
        break;
      case EVTPARAMID_CmpOrimSercos3_TasksPhase1:
        ps->TasksPhase1(Record<EVTPARAM_CmpOrimSercos3_TasksPhase1>(p));
        break;
      case EVTPARAMID_CmpOrimSercos3_TasksPhase2:
        ps->TasksPhase2(Record<EVTPARAM_CmpOrimSercos3_TasksPhase2>(p));
        break;
      case EVTPARAMID_CmpOrimSercos3_TasksPhase3:
        ps->TasksPhase3(Record<EVTPARAM_CmpOrimSercos3_TasksPhase3>(p));
        break;
      case EVTPARAMID_CmpOrimSercos3_TasksPhase4:
        ps->TasksPhase4(Record<EVTPARAM_CmpOrimSercos3_TasksPhase4>(p));
        break;
      default:
        break;
    }
    return ERR_OK;
  }
  CL_PS* ps = nullptr;
};

class PSRunUp : public RunUpBoard, public MasterRunUp {
 protected:
  void SetUp() override {
    RunUpBoard::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Open(m_bar1, ::testing::TempDir() + "ps-runup-card-" + std::to_string(getpid())));
    m_pDrv->m_pEventMgr = &m_supplyMgr;
  }
  void TearDown() override {
    InTask([&] {
      StopPump();
      core().write32(SimSercos3Core::kTimerControl, 0);
      m_pPS.reset();
    });
    Close();
    RunUpBoard::TearDown();
  }

  SupplyEventMgr m_supplyMgr;
  std::unique_ptr<TestPS> m_pPS;
};

}  // namespace

TEST_F(PSRunUp, ASimulatedSupplyReachesPhaseFourWithItsSettingsAndItsDcBusValues) {
  SimSercos3Bus::Description d = DriverRunUp::Drives(1);
  d.slaves[0].kind = Sim::Kind::Supply;
  m_bus->configure(d);
  ASSERT_EQ(InitCore(), 0);
  ASSERT_TRUE(StartPump());
  InTask([&] {
    m_pPS = std::make_unique<TestPS>(kLogAdr, true);
    m_pPS->InitAfterNewObject();
  });
  TestPS& ps = *m_pPS;
  int32_t l = CL_SercosDevice::WORKINGMODE_REAL;
  ASSERT_EQ(ps.SchreibPar(CL_PS::kParType | CL_SercosDevice::PAR_WORKING_MODE, &l), 0);
  l = CL_SercosDevice::IDENTMODE_TOPOLOGY_ADDRESS;
  ASSERT_EQ(ps.SchreibPar(CL_PS::kParType | CL_SercosDevice::PAR_IDENTIFICATION_MODE, &l), 0);
  uint16_t uw = 1;
  ASSERT_EQ(ps.SchreibPar(CL_PS::kParType | CL_SercosDevice::PAR_CONFIGURED_TOPOLOGY_ADDRESS, &uw), 0);
  l = 1;
  ASSERT_EQ(ps.SchreibPar(CL_PS::kParType | 0x12, &l), 0);  // PhaseCheckMode, sent in phase 3
  m_supplyMgr.ps = &ps;
  Sim& sim = *m_bus->slave(0);
  sim.setIdnValue(Sim::S(380), 560);
  sim.setIdnValue(Sim::P(639), static_cast<uint64_t>(-5));

  int iFailed = -1;
  ASSERT_EQ(Through(4, &iFailed), 0) << "phase " << iFailed;
  EXPECT_EQ(m_pMaster->m_lPhase, 4);
  EXPECT_EQ(ps.m_eParaState, CL_PS::eParaStatePhase3Done);
  EXPECT_EQ(ps.m_lSlaveType, CL_SercosSlave::SLAVETYPE_ACTIVE);
  EXPECT_STREQ(ps.m_szDeviceTypePlateVersion, "TP-02");
  EXPECT_EQ(sim.idnValue(Sim::P(638)), 1);
  EXPECT_EQ(sim.idnValue(Sim::P(1050)), 1);
  // The supply's own connections.
  EXPECT_EQ(ps.GetRealTimeDataSize(), 8);
  EXPECT_EQ(ps.GetMDTRealTimeDataSize(), 4);

  // The answer telegram's words reach the DC-bus values.
  InTask([&] {
    ASSERT_TRUE(Clocked([] { taskDelay(20); }, 100));
    ps.RTDataReadCycle();
  });
  EXPECT_EQ(ps.m_lDC_BusVoltage, 560);
  EXPECT_EQ(ps.m_lDC_BusCurrent, -50);
  EXPECT_EQ(ps.m_ReceiveImage.uwDriveWord & 0x4000, 0x4000);
  int32_t lRead = 0;
  ps.LesePar(CL_PS::kParType | 0x11, &lRead);
  EXPECT_EQ(lRead, -50);
  m_supplyMgr.ps = nullptr;
}

// The drive system's supply on the simulated supply, through the master's
// whole run-up: identified by its device id, its fan temperature and the
// master's phase-3 start time sent in phase 3, its values read in phase 4.
TEST_F(PSRunUp, TheDriveSystemsSupplyReachesPhaseFourWithItsFanAndTheStartTime) {
  SimSercos3Bus::Description d = DriverRunUp::Drives(1);
  d.slaves[0].kind = Sim::Kind::Supply;
  m_bus->configure(d);
  ASSERT_EQ(InitCore(), 0);
  ASSERT_TRUE(StartPump());
  std::unique_ptr<CL_PSTvr48> pPS;
  InTask([&] {
    pPS = std::make_unique<CL_PSTvr48>(S_LogicalAddress{0x8087, 0, 0});
    pPS->InitAfterNewObject();
  });
  CL_PSTvr48& ps = *pPS;
  int32_t l = CL_SercosDevice::WORKINGMODE_REAL;
  ASSERT_EQ(ps.SchreibPar(CL_PS::kParType | CL_SercosDevice::PAR_WORKING_MODE, &l), 0);
  l = CL_SercosDevice::IDENTMODE_TOPOLOGY_ADDRESS;
  ASSERT_EQ(ps.SchreibPar(CL_PS::kParType | CL_SercosDevice::PAR_IDENTIFICATION_MODE, &l), 0);
  uint16_t uw = 1;
  ASSERT_EQ(ps.SchreibPar(CL_PS::kParType | CL_SercosDevice::PAR_CONFIGURED_TOPOLOGY_ADDRESS, &uw), 0);
  m_supplyMgr.ps = &ps;
  Sim& sim = *m_bus->slave(0);

  int iFailed = -1;
  ASSERT_EQ(Through(4, &iFailed), 0) << "phase " << iFailed;
  EXPECT_EQ(ps.m_lSlaveType, CL_SercosSlave::SLAVETYPE_ACTIVE);
  EXPECT_EQ(ps.m_eParaState, CL_PS::eParaStatePhase3Done);
  EXPECT_EQ(ps.FanTempGet(), 75);
  EXPECT_EQ(sim.idnData(Sim::P(667)), (std::vector<uint8_t>{75, 0, 65, 0}));
  // Written once, with the time the master took as it entered phase 3.
  size_t nStart = 0;
  for (const Sim::Written& w : sim.written()) nStart += w.idn == Sim::P(680) ? 1 : 0;
  EXPECT_EQ(nStart, 1u);
  EXPECT_EQ(sim.idnValue(Sim::P(680)), m_pMaster->GetCP3StartTimeMs());

  int32_t r = -1;
  float f = 0.0f;
  uint32_t ul = 0;
  InTask([&] {
    ASSERT_TRUE(Clocked([&] {
      r = ps.FanTempSet(40);
      ps.LesePar(CL_PS::kParType | 0x40, &f);
      ps.LesePar(CL_PS::kParType | 0x3F, &ul);
    }));
  });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(sim.idnData(Sim::P(667)), (std::vector<uint8_t>{40, 0, 30, 0}));
  EXPECT_EQ(f, 24.0f);
  EXPECT_EQ(ul, 12u);

  // A class-1 diagnosis: the status word's bit wakes the supply's
  // diagnosis task, which reads P-0-0501 and raises the table's messages.
  while (msgQNumMsgs(g_pDiag->GetMsgQueue()) > 0) {
    S_DiagMessage m{};
    msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&m), sizeof m, NO_WAIT);
  }
  sim.setIdnValue(Sim::P(501), (1u << 3) | (1u << 27));
  sim.setStatusBits(0x2000);
  std::vector<int32_t> vCodes;
  InTask([&] {
    ASSERT_TRUE(Clocked([&] {
      for (int i = 0; i < 200 && vCodes.size() < 2; ++i) {
        taskDelay(1);
        ps.RTDataReadCycle();
        S_DiagMessage m{};
        while (msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&m), sizeof m, NO_WAIT) ==
               static_cast<ssize_t>(sizeof m))
          vCodes.push_back(m.lCode);
      }
    }));
  });
  EXPECT_EQ(vCodes, (std::vector<int32_t>{103, 67}));
  sim.setStatusBits(0);
  m_supplyMgr.ps = nullptr;
  InTask([&] {
    StopPump();
    pPS.reset();
  });
}
