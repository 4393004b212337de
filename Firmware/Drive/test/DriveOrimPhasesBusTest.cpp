// The drive's run-up on a simulated drive of the bus: the master's phase
// events through the slave part in the order of a run-up, the drive
// connected to its Sercos III slave by the device's own connection, and
// every service transfer recorded with IDN, length, value and time-out.
#include "DriveOrim.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AxisCtrl.h"
#include "AxisSm.h"
#include "DriveServiceRecord.h"
#include "DriveLogicAxis.h"
#include "DriveTestDrive.h"
#include "Sercos3SlaveFixture.h"
// Last: the runtime's result macros must not meet the firmware's names.
#include "CmpOrimSercos3.h"

using namespace drivetest;

namespace {

using S = SimSercos3Slave;

constexpr int64_t kCP3StartMs = 0x0000012345678ABCll;

std::vector<uint8_t> Le(uint64_t v, unsigned n) {
  std::vector<uint8_t> b;
  for (unsigned i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return b;
}

// The drive's data as a drive with the table's defaults holds them.
struct DriveIdn {
  uint32_t ulIdn;
  uint32_t ulAttribute;
  uint64_t ullValue;
  const char* pcText;  // a text in place of the value
};
const DriveIdn kDriveData[] = {
    {S::S(44), S::kAttrLength2, 10, nullptr},
    {S::S(45), S::kAttrLength2, 27940, nullptr},
    {S::S(46), S::kAttrLength2 | S::kAttrSigned, static_cast<uint16_t>(-9), nullptr},
    {S::P(4), S::kAttrLength2, 2000, nullptr},
    {S::P(6), S::kAttrLength2, 1000, nullptr},
    {S::P(9), S::kAttrLength4, 8400, nullptr},
    {S::P(11), S::kAttrLength4, 1800, nullptr},
    {S::P(40), S::kAttrLength4, 125000, nullptr},
    {S::P(41), S::kAttrLength4, 62500, nullptr},
    {S::P(42), S::kAttrLength4, 0x40000000, nullptr},
    {S::P(101), 0, 0, "MOTOR-TYPE-A"},
    {S::P(102), 0, 0, "MSN-4711"},
    {S::P(103), 0, 0, "MPN-0103"},
    {S::P(109), S::kAttrLength2, 3000, nullptr},
    {S::P(1041), S::kAttrLength2, 4000, nullptr},
    {S::P(110), S::kAttrLength2, 800, nullptr},
    {S::P(111), S::kAttrLength4, 250, nullptr},
    {S::P(121), S::kAttrLength4, 524288, nullptr},
    {S::P(129), S::kAttrLength4, 0xFFFFF, nullptr},
    {S::P(206), S::kAttrLength2, 1000, nullptr},
    {S::P(209), S::kAttrLength2, 1381, nullptr},
    {S::P(1052), S::kAttrLength2, 1390, nullptr},
    {S::P(1025), 0, 0, "EEPROM-V3"},
    {S::P(1034), 0, 0, "TYPEPLATE-V2"},
    {S::S(1300, 0, 11), 0, 0, "CPN-1300-11"},
    {S::P(629), S::kAttrLength2 | S::kAttrSigned, 42, nullptr},
    {S::P(1011), S::kAttrLength2, 4681, nullptr},
    {S::P(1071), S::kAttrLength2, 4681, nullptr},
    {S::P(1026), S::kAttrLength2, 1, nullptr},
    {S::P(1027), S::kAttrLength2, 16, nullptr},
    {S::P(1029), S::kAttrLength2, 1000, nullptr},
    {S::P(1046), S::kAttrLength2, 100, nullptr},
    {S::P(37), S::kAttrLength4 | S::kAttrSigned, 250000, nullptr},
    {S::P(38), S::kAttrLength4 | S::kAttrSigned, static_cast<uint32_t>(-125000), nullptr},
    // Written only.
    {S::P(680), S::kAttrLength8, 0, nullptr},
    {S::P(207), S::kAttrLength2, 0, nullptr},
    {S::P(210), S::kAttrLength2, 0, nullptr},
    {S::P(1040), S::kAttrLength2, 0, nullptr},
    {S::P(1064, 0, 1), S::kAttrLength4, 0, nullptr},
    {S::P(1064, 0, 2), S::kAttrLength4, 0, nullptr},
};

// The test drive, whose data type answer a test chooses, and which notes
// the state its calculation starts from.
class RunUpDrive : public TestDrive {
 public:
  explicit RunUpDrive(CL_SercosDevice* pDevice) : TestDrive(pDevice) {}
  int32_t SetRtDriveDataType(int32_t, int16_t) override { return m_lRtTypeResult; }
  int32_t SetBrakeCouplingTimeInterface(int32_t&) override { return m_lBrakeCouplingResult; }
  int32_t CalculateParams() override {
    m_vCalculatedFrom.push_back(m_ParType);
    return TestDrive::CalculateParams();
  }
  int32_t m_lRtTypeResult = 0;
  int32_t m_lBrakeCouplingResult = 0;
  std::vector<int32_t> m_vCalculatedFrom;
};

using Records = PhaseRecords;

// A diagnosis message as queued: code, source and extended text.
struct Diag {
  int32_t lCode;
  S_LogicalAddress stSource;
  std::string sText;
};

class DriveRunUpOnBus : public S3SlaveBus {
 protected:
  void SetUp() override {
    S3SlaveBus::SetUp();
    Slaves(1);
    InTask([&] { MasterIn(); });
    if (HasFatalFailure()) return;
    for (const DriveIdn& e : kDriveData) {
      S::Idn def;
      if (e.pcText != nullptr) {
        def.attribute = S::kAttrList1 | S::kAttrText;
        def.data.assign(e.pcText, e.pcText + std::strlen(e.pcText));
        def.listMax = 64;
      } else {
        def.attribute = e.ulAttribute;
      }
      sim(0).defineIdn(e.ulIdn, def);
      if (e.pcText == nullptr) sim(0).setIdnValue(e.ulIdn, e.ullValue);
    }
    m_pMaster->m_llCP3StartTimeMs = kCP3StartMs;
    Build();
  }
  void TearDown() override {
    Drop();
    S3SlaveBus::TearDown();
  }

  // A new axis and drive, set up as their device component makes them.
  void Build() {
    InTask([&] {
      m_pAxis = std::make_unique<LogicAxis>();
      m_pDrive = std::make_unique<RunUpDrive>(m_pAxis.get());
      m_pAxis->m_pSercosSlave = m_pDrive.get();
      m_pAxis->m_pDriveOrim = m_pDrive.get();
      m_pDrive->Init(m_pAxis.get());
      m_pAxis->m_Sm.Init(m_pAxis.get());
      m_pAxis->m_Ctrl.Init(m_pAxis.get());
      m_pAxis->m_lWorkingModeActive = CL_SercosDevice::WORKINGMODE_REAL;
      m_pAxis->m_lIdentificationModeActive = CL_SercosDevice::IDENTMODE_TOPOLOGY_ADDRESS;
      m_pAxis->m_uwConfiguredTopologyAddress = 1;
      m_pDrive->m_ulFlags |= CL_DriveOrim::kFlagNoDeviceTypeCheck;
    });
  }
  void Drop() {
    InTask([&] {
      if (CL_Sercos3Slave* p = slave(1)) p->BindDevice(nullptr, 0, nullptr);
      m_pDrive.reset();
      m_pAxis.reset();
    });
  }
  void Rebuild() {
    Drop();
    Build();
  }

  // The phase events of one run-up up to phase 3 (or 4), the master's
  // record of the slave at firmware lFW; the transfers of phase 3 into
  // m_vPhase3.
  void RunUp(int32_t lFW, bool bPhase4 = false, const std::function<void()>& beforePhase3 = nullptr) {
    ServiceRecord rec(m_pDrive.get());
    m_Rec = Records{};
    m_Rec.before.lOldPhase = 4;
    m_Rec.p0.lOldPhase = 10;
    bool bDone = Clocked([&] {
      CL_SercosSlave& s = *m_pDrive;
      s.TasksBeforePhase0(&m_Rec.before);
      m_lAfterBefore = m_pDrive->m_ParType;
      s.TasksPhase0(&m_Rec.p0);
      m_lAfterPhase0 = m_pDrive->m_ParType;
      s.TasksPhase1(&m_Rec.p1);
      m_pAxis->ConnectSercosSlave(&m_Rec.connect);
      slave(1)->m_lFWVersion = lFW;
      s.TasksPhase2(&m_Rec.p2);
      rec.Take();
      if (beforePhase3) beforePhase3();
      s.TasksPhase3(&m_Rec.p3);
      m_vPhase3 = rec.Take();
      if (bPhase4) s.TasksPhase4(&m_Rec.p4);
    });
    ASSERT_TRUE(bDone);
    ASSERT_EQ(m_Rec.connect.ulSlavesConnected, 1u);
  }

  bool Read(uint32_t ulIdn) const { return Find(ulIdn, false).ulIdn == ulIdn; }
  bool Written(uint32_t ulIdn) const { return Find(ulIdn, true).ulIdn == ulIdn; }
  // The first such transfer of phase 3; one with IDN 0 when none was made.
  Transfer Find(uint32_t ulIdn, bool bWrite) const {
    for (const Transfer& t : m_vPhase3)
      if (t.ulIdn == ulIdn && t.bWrite == bWrite) return t;
    return Transfer{0, bWrite, 0, {}, 0, -1, 0};
  }

  // The queued diagnosis messages of one code.
  static std::vector<Diag> Diagnoses(int32_t lCode) {
    std::vector<Diag> v;
    S_DiagMessage st;
    while (g_pDiag != nullptr && msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&st), sizeof st,
                                             NO_WAIT) == static_cast<ssize_t>(sizeof st))
      if (st.lCode == lCode) v.push_back({st.lCode, st.stSource, std::string(st.acText, strnlen(st.acText, 56))});
    return v;
  }
  static bool SameAddress(const S_LogicalAddress& a, int32_t lLogAdr) {
    const S_LogicalAddress b = CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr);
    return std::memcmp(&a, &b, sizeof a) == 0;
  }

  std::unique_ptr<LogicAxis> m_pAxis;
  std::unique_ptr<RunUpDrive> m_pDrive;
  Records m_Rec;
  std::vector<Transfer> m_vPhase3;
  int32_t m_lAfterBefore = -1;
  int32_t m_lAfterPhase0 = -1;
};

TEST_F(DriveRunUpOnBus, ARunUpTakesTheDriveFromItsDefaultsToItsSettings) {
  m_pAxis->m_Sm.m_lMJobId = 5;
  m_pDrive->m_ParType = E_PAR_TYPE_DRIVE_DATA_WRITTEN;
  // The family's trace block, as its connection configures it.
  m_pDrive->m_uwTraceLength = 128;
  m_pDrive->m_pucTraceData = m_pDrive->m_ReceiveImage.aucData + 8;
  RunUp(1340000, true);
  RunUpDrive& d = *m_pDrive;

  EXPECT_EQ(m_lAfterBefore, E_PAR_TYPE_UNDEFINED);
  EXPECT_EQ(m_lAfterPhase0, E_PAR_TYPE_DEFAULT_INITIALIZED);
  // Reads in state 4, the calculation from 5, the settings in 6, then 7.
  ASSERT_FALSE(m_vPhase3.empty());
  EXPECT_EQ(m_vPhase3.front().lParType, E_PAR_TYPE_DRIVE_VERSION_READ_IN_P3);
  EXPECT_EQ(Find(S::P(1046), false).lParType, E_PAR_TYPE_DRIVE_VERSION_READ_IN_P3);
  EXPECT_EQ(d.m_vCalculatedFrom, std::vector<int32_t>{E_PAR_TYPE_DRIVE_DATA_READ});
  EXPECT_EQ(m_vPhase3.back().lParType, E_PAR_TYPE_CALCULATED);
  EXPECT_EQ(d.m_ParType, E_PAR_TYPE_DRIVE_DATA_WRITTEN);

  // Phase 1: the state machine's ids and bit 4 of the control word.
  EXPECT_EQ(m_pAxis->m_Sm.m_lMJobId, 0);
  EXPECT_EQ(d.m_wOrimControlWord & 0x0010, 0x0010);
  // The connection's identification and phase 2's texts.
  EXPECT_STREQ(d.m_cHWVersion, slave(1)->m_szHW_Version);
  EXPECT_STREQ(d.m_cSerialNumberController, slave(1)->m_szSerialNumberController);
  EXPECT_STREQ(d.m_cMotorType, "MOTOR-TYPE-A");
  EXPECT_STREQ(d.m_cSerialNumberMotor, "MSN-4711");
  // Phase 3's values and what follows from them.
  EXPECT_STREQ(d.m_cPartNumberMotor, "MPN-0103");
  EXPECT_STREQ(d.m_cDeviceTypePlateVersion, "EEPROM-V3");
  EXPECT_STREQ(d.m_cMotorTypePlateVersion, "TYPEPLATE-V2");
  EXPECT_STREQ(d.m_cPartNumberController, "CPN-1300-11");
  EXPECT_EQ(d.m_fMaxVel, 18000.0f);
  EXPECT_EQ(d.m_ulFeedbackResolution, 524288u);
  EXPECT_DOUBLE_EQ(d.m_stTorqueConstant.dNormValue, 0.8);
  EXPECT_DOUBLE_EQ(d.m_stSercos16BitEffectiveCurrentConversionFactor.dNormValue, 0.00139);
  EXPECT_EQ(d.m_wFeedBackCurrent, 42);
  EXPECT_EQ(d.m_bBrakeIntegrated, 1);
  EXPECT_EQ(d.m_ulEncoderPositionMask, 0xFFFFFu);
  EXPECT_DOUBLE_EQ(d.GetDrivePosDelayMS(), 0.25);
  EXPECT_DOUBLE_EQ(d.GetDriveRefPosDelayMS(), -0.125);
  // Phase 4: the trace block published.
  EXPECT_EQ(d.m_uwTraceDataSize, 128);
  EXPECT_EQ(d.m_ulTraceDataAdr, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(d.m_ReceiveImage.aucData + 8)));
  // Each phase counted once, none failed.
  EXPECT_EQ(m_Rec.p3.ulCount, 1u);
  EXPECT_EQ(m_Rec.p2.ulErrors + m_Rec.p3.ulErrors + m_Rec.p4.ulErrors, 0u);
  // The CP3 start time as 8 bytes, the peak current in digits: 10 A at
  // 1.39 mA a digit.
  EXPECT_EQ(Find(S::P(680), true).value, Le(kCP3StartMs, 8));
  EXPECT_EQ(sim(0).idnValue(S::P(680)), kCP3StartMs);
  EXPECT_EQ(sim(0).idnValue(S::P(207)), 7194);
  EXPECT_TRUE(Diagnoses(152).empty());
  for (const Transfer& t : m_vPhase3) {
    EXPECT_EQ(t.lTimeout, sysClkRateGet()) << std::hex << t.ulIdn;
    EXPECT_EQ(t.lResult, 0) << std::hex << t.ulIdn;
  }
}

// One phase 3 at firmware 1340000: every read of the drive's data, then
// every write of the settings, in the one order.
TEST_F(DriveRunUpOnBus, PhaseThreeTransfersInItsOrder) {
  RunUp(1340000);
  struct Step {
    uint32_t ulIdn;
    bool bWrite;
    uint16_t uwLength;
  };
  const bool R = false, W = true;
  const std::vector<Step> vExpected = {
      {S::P(680), W, 8},   {S::S(44), R, 2},    {S::S(45), R, 2},    {S::S(46), R, 2},
      {S::P(4), R, 2},     {S::P(6), R, 2},     {S::P(9), R, 4},     {S::P(11), R, 4},
      {S::P(40), R, 4},    {S::P(41), R, 4},    {S::P(42), R, 4},    {S::P(103), R, 20},
      {S::P(109), R, 2},   {S::P(1041), R, 2},  {S::P(110), R, 2},   {S::P(111), R, 4},
      {S::P(121), R, 4},   {S::P(129), R, 4},   {S::P(206), R, 2},   {S::P(209), R, 2},
      {S::P(1052), R, 2},  {S::P(1025), R, 20}, {S::P(1034), R, 20}, {S::S(1300, 0, 11), R, 20},
      {S::P(629), R, 2},   {S::P(1011), R, 2},  {S::P(1071), R, 2},  {S::P(1026), R, 2},
      {S::P(1027), R, 2},  {S::P(1029), R, 2},  {S::P(1046), R, 2},  {S::P(38), R, 4},
      {S::P(37), R, 4},
      // Motorless operation, before the calculation.
      {S::P(623), W, 2},
      // Settings: TrackingDeviationLimit .. CurrRefFilter, J_Load, J_Gear,
      // Vel_P_Gain, Vel_I_Gain (each sending the velocity loop's words),
      // the frictions.
      {S::P(1), W, 4},     {S::P(2), W, 4},     {S::P(8), W, 4},     {S::P(10), W, 4},
      {S::P(13), W, 4},    {S::P(14), W, 4},    {S::P(19), W, 12},   {S::P(19), W, 12},
      {S::P(19), W, 12},   {S::P(19), W, 12},   {S::P(27), W, 4},    {S::P(28), W, 4},
      // Peak current, stop deceleration and jerk, test switch.
      {S::P(207), W, 2},   {S::P(1064, 0, 1), W, 4}, {S::P(1064, 0, 2), W, 4}, {S::P(616), W, 4},
      // Stop time limit, test switches 1 and 2, the options, the frequency.
      {S::P(626), W, 2},   {S::P(627), W, 4},   {S::P(628), W, 4},   {S::P(1021), W, 2},
      {S::P(1017), W, 4},  {S::P(1023), W, 2},  {S::P(1057), W, 2},  {S::P(1068), W, 2},
      {S::P(1050), W, 2},  {S::P(1040), W, 2},
  };
  auto text = [](uint32_t ulIdn, bool bWrite, uint16_t uw) {
    char ac[48];
    std::snprintf(ac, sizeof ac, "%s 0x%08X %u", bWrite ? "W" : "R", ulIdn, uw);
    return std::string(ac);
  };
  std::vector<std::string> vWant, vGot;
  for (const Step& s : vExpected) vWant.push_back(text(s.ulIdn, s.bWrite, s.uwLength));
  for (const Transfer& t : m_vPhase3) vGot.push_back(text(t.ulIdn, t.bWrite, t.uwLength));
  EXPECT_EQ(vGot, vWant);
  // The frequency code 1 as 8 kHz.
  EXPECT_EQ(sim(0).idnValue(S::P(1040)), 8);
}

// What each firmware threshold reads and writes.
TEST_F(DriveRunUpOnBus, FirmwareDecidesWhatIsReadAndWritten) {
  struct Case {
    const char* pcName;
    int32_t lFW;
    int32_t lTestSwitch3;
    uint16_t uwScalingType;
    std::vector<uint32_t> vRead, vNotRead, vWritten, vNotWritten;
  } aCases[] = {
      {"1011", 1011, 0, 10, {}, {S::P(629)}, {S::P(210)}, {}},
      {"1012", 1012, 0, 10, {S::P(629)}, {}, {}, {S::P(210)}},
      {"1319999", 1319999, 0, 10, {}, {S::P(1041), S::P(1052), S::P(1046)}, {}, {S::P(1040)}},
      {"1320000", 1320000, 0, 10, {S::P(1041), S::P(1052), S::P(1046)}, {}, {S::P(1040)}, {}},
      {"1330006", 1330006, 0, 10, {}, {S::P(1071)}, {}, {}},
      {"1330007", 1330007, 0, 10, {S::P(1071)}, {}, {}, {}},
      {"2179", 2179, 0, 10, {}, {S::P(129)}, {}, {}},
      {"2180", 2180, 0, 10, {S::P(129)}, {}, {}, {}},
      {"test switch 3 bit 1", 1340000, 0x2, 10, {}, {}, {}, {S::P(680)}},
      {"scaling type 11", 1340000, 0, 11, {S::S(44)}, {S::S(45), S::S(46)}, {S::P(680)}, {}},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    Rebuild();
    m_pDrive->m_lTestSwitch3 = c.lTestSwitch3;
    sim(0).setIdnValue(S::S(44), c.uwScalingType);
    RunUp(c.lFW);
    for (uint32_t ul : c.vRead) EXPECT_TRUE(Read(ul)) << std::hex << ul;
    for (uint32_t ul : c.vNotRead) EXPECT_FALSE(Read(ul)) << std::hex << ul;
    for (uint32_t ul : c.vWritten) EXPECT_TRUE(Written(ul)) << std::hex << ul;
    for (uint32_t ul : c.vNotWritten) EXPECT_FALSE(Written(ul)) << std::hex << ul;
    RunUpDrive& d = *m_pDrive;
    if (c.lFW == 1319999) {
      EXPECT_EQ(d.m_uwMaxSpeed, d.m_uwNominalSpeed);
      EXPECT_EQ(d.m_stSercos16BitEffectiveCurrentConversionFactor.uwSerc3Value, 1381);
    }
    if (c.lFW == 1320000) {
      EXPECT_EQ(d.m_uwMaxSpeed, 4000);
      EXPECT_EQ(d.m_stSercos16BitEffectiveCurrentConversionFactor.uwSerc3Value, 1390);
    }
    if (c.uwScalingType == 11) {
      EXPECT_EQ(d.m_uwVelocityDataScalingFactor, 27940);
      EXPECT_EQ(d.m_wVelocityDataScalingExponent, -9);
    }
    if (c.lFW == 1011) { EXPECT_EQ(Find(S::P(210), true).value, Le(1, 2)); }
    EXPECT_EQ(d.m_ParType, E_PAR_TYPE_DRIVE_DATA_WRITTEN);
  }
  sim(0).setIdnValue(S::S(44), 10);
}

// A failed read keeps the default and fails the phase; the phase goes on.
TEST_F(DriveRunUpOnBus, AFailedReadKeepsTheDefaultAndTheCalculation) {
  sim(0).setIdnError(S::P(110), 0x1001);
  RunUp(1340000);
  sim(0).setIdnError(S::P(110), 0);
  RunUpDrive& d = *m_pDrive;
  EXPECT_DOUBLE_EQ(d.m_stTorqueConstant.dNormValue, 0.8);
  EXPECT_NE(m_Rec.p3.lLastErrorCode, 0);
  EXPECT_EQ(m_Rec.p3.ulErrors, 1u);
  EXPECT_EQ(d.m_vCalculatedFrom.size(), 1u);
  EXPECT_EQ(d.m_fMaxVel, 18000.0f);
  EXPECT_EQ(d.m_ParType, E_PAR_TYPE_DRIVE_DATA_WRITTEN);
  // The reads after it and the settings were made.
  EXPECT_TRUE(Read(S::P(111)));
  EXPECT_TRUE(Written(S::P(1050)));
  EXPECT_TRUE(Diagnoses(152).empty());
}

// A setting the drive refuses fails the phase with -1; only a value the
// drive's words cannot hold is named in diagnosis 152, and the settings
// after it are written all the same.
TEST_F(DriveRunUpOnBus, RefusedSettingsFailThePhase) {
  struct Case {
    const char* pcName;
    uint32_t ulRefusedIdn;  // 0: none
    double dTrackingLimit, dFeedConstant;
    int32_t lRtTypeResult;
    int32_t lBrakeCouplingResult;
    int32_t lResult;
    const char* pcDiag;  // null: none
  } aCases[] = {
      {"Vel_P_Gain refused by the drive", S::P(19), 10.0, 360.0, 0, 0, -1, nullptr},
      {"StopTimeLim refused", S::P(626), 10.0, 360.0, 0, 0, -1, nullptr},
      {"tracking limit above 262144000 increments", 0, 1000.0, 0.01, 0, 0, -1, "TrackingDeviat"},
      {"data type -1", 0, 10.0, 360.0, -1, 0, -1, nullptr},
      {"data type -2", 0, 10.0, 360.0, -2, 0, -1, "SetRtDriveData"},
      {"data type -3", 0, 10.0, 360.0, -3, 0, -1, "SetRtDriveData"},
      {"data type -4 ignored", 0, 10.0, 360.0, -4, 0, 0, nullptr},
      // The family's brake hook: its code joins the phase's result.
      {"brake coupling time out of limits", 0, 10.0, 360.0, 0, -103, -103, "BrakeCouplingT"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    Rebuild();
    Diagnoses(152);
    m_pDrive->m_dTrackingDeviationLimit = c.dTrackingLimit;
    m_pDrive->m_dFeedConstantUser = c.dFeedConstant;
    m_pDrive->m_lRtTypeResult = c.lRtTypeResult;
    m_pDrive->m_lBrakeCouplingResult = c.lBrakeCouplingResult;
    if (c.ulRefusedIdn != 0) sim(0).setIdnError(c.ulRefusedIdn, 0x7002);
    sim(0).clearWritten();
    RunUp(1340000);
    if (c.ulRefusedIdn != 0) sim(0).setIdnError(c.ulRefusedIdn, 0);
    EXPECT_EQ(m_Rec.p3.lLastErrorCode, c.lResult);
    const std::vector<Diag> v = Diagnoses(152);
    if (c.pcDiag == nullptr) {
      EXPECT_TRUE(v.empty());
    } else {
      ASSERT_EQ(v.size(), 1u);
      EXPECT_EQ(v[0].sText, c.pcDiag);
      EXPECT_TRUE(SameAddress(v[0].stSource, kLogAdr));
    }
    // The settings after the refused one reached the drive.
    for (uint32_t ul : {S::P(27), S::P(207), S::P(616), S::P(628), S::P(1050)}) EXPECT_TRUE(Written(ul)) << std::hex << ul;
    EXPECT_FALSE(sim(0).written().empty());
    EXPECT_EQ(m_pDrive->m_ParType, E_PAR_TYPE_DRIVE_DATA_WRITTEN);
  }
}

// A text from the drive longer than its field is cut to the field, which
// always ends; a maximum length above the field does not let the text
// past it into the next.
TEST_F(DriveRunUpOnBus, ALongTextStaysWithinItsField) {
  const std::string sLong(30, 'M');
  sim(0).setIdnData(S::P(101), std::vector<uint8_t>(sLong.begin(), sLong.end()));
  sim(0).setIdnData(S::P(1034), std::vector<uint8_t>(sLong.begin(), sLong.end()));
  std::string sFPGA;
  RunUp(1340000, false, [&] {
    m_pDrive->m_uwStringLen[7] = 200;
    sFPGA = m_pDrive->m_cFPGA_Version;
  });
  auto text = [](const char (&ac)[21]) { return std::string(ac, strnlen(ac, sizeof ac)); };
  EXPECT_EQ(m_Rec.p2.ulErrors, 0u);
  EXPECT_EQ(text(m_pDrive->m_cMotorType), sLong.substr(0, 20));
  EXPECT_EQ(text(m_pDrive->m_cMotorTypePlateVersion), sLong.substr(0, 20));
  EXPECT_EQ(m_pDrive->m_cFPGA_Version, sFPGA);
  EXPECT_STREQ(m_pDrive->m_cSerialNumberMotor, "MSN-4711");
}

}  // namespace
