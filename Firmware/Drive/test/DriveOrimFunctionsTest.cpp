// The drive functions for IEC programs without bus: their results, what
// they keep, what goes to the drive and what is recorded as the axis's
// last IEC call. A stand-in channel records every transfer and answers
// a code per IDN.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "DriveOrim.h"
#include "DriveTestDrive.h"
#include "Sercos3.h"
#include "TestIecPouCallContr.h"
#include "kernelHost.h"
#include "taskLib.h"

using namespace drivetest;

namespace {

// The body runs as a task because the bench reads lockCnt through taskTcb(0), which in VxWorks
// stands for the calling task. An ASSERT inside the body leaves only the body, so a loop around it
// goes on with its next case.
template <class F>
void InTask(F&& f) {
  host::runInTaskFn(std::forward<F>(f));
}

// A comparison with NaN is false, so a plain "value > limit" refusal would let it through. The
// rows that use it demand the same refusal code as for a value out of range.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Bit 15 marks the drive's own parameters: P(18) is 0x8012. It holds for numbers below 0x8000.
constexpr uint32_t P(uint32_t n) { return 0x8000u | n; }

// One transfer as the channel saw it. A read has no bytes. The defaulted comparison lets a whole
// sequence be compared at once, so order and number of transfers count as well as their content.
struct Sent {
  uint32_t ulIdn;
  bool bWrite;
  std::vector<uint8_t> bytes;
  bool operator==(const Sent&) const = default;
};

// Lays values out low byte first, as they stand in the drive's buffers. A negative value goes
// through uint32_t, so the shifts work on its two's complement: -1250 becomes 1E FB. Parameters of
// 32 bits need uBytes 4: 262144 is then 00 00 04 00.
std::vector<uint8_t> Words(std::initializer_list<int> l, unsigned uBytes = 2) {
  std::vector<uint8_t> v;
  for (int i : l)
    for (unsigned b = 0; b < uBytes; b++) v.push_back(static_cast<uint8_t>(static_cast<uint32_t>(i) >> (8 * b)));
  return v;
}

// An active drive on its axis with its data written, firmware 2420000,
// not detected, and round normalisation values; recording on.
struct Bench {
  Bench() : d(&axis) {
    // The channel hook is a plain function pointer without a context, so the bench reaches itself
    // through s_pThis, which is set before the hook goes in. Only one Bench may exist at a time; a
    // second would take over the first one's transfers.
    s_pThis = this;
    m_pfnOld = CL_DriveOrim::m_pfnServiceData;
    CL_DriveOrim::m_pfnServiceData = &OnData;
    d.Init(&axis);
    d.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    d.m_ParType = E_PAR_TYPE_DRIVE_DATA_WRITTEN;
    d.m_lFWVersion = 2420000;
    d.m_eDeviceType = CL_SercosSlave::DEVICE_SERCOS_DRIVE;
    // With 0.001 A a digit, a torque of 1000 mNm is 1 Nm / 0.8 = 1.25 A, so word 1250. Every
    // expected torque word in the table rests on this pair; a change here shifts them all.
    d.m_stTorqueConstant.dNormValue = 0.8;  // Nm/A
    d.m_stEffectiveCurrentConversionFactor.dNormValue = 1.0;
    d.m_stSercos16BitEffectiveCurrentConversionFactor.dNormValue = 0.001;  // A a digit
    // Overload takes its limit in mNm, so 20001 is just too much. SpeedTorqueCurve takes its
    // torque in Nm against the same field, which is why 30 is already too high there.
    d.m_dMaxTorqueLimit = 20000.0;  // mNm
    d.m_dDirection = 1.0;
    d.m_dIntFeedConstant = 360.0;
    d.m_fMaxVel = 10000.0f;
    d.m_dNormTorqueVelGradientConst = 1.0;
    // 524288 increments a turn: 180 degrees is increment 262144, and the extra 0.0001 degree in
    // one row is about 0.15 increment and is cut off.
    d.m_dUnitsPerIncr = 360.0 / 524288.0;
    // The mask is also the largest position that can be set, 1048575 increments. One row asks for
    // 0x100000, the first value beyond it.
    d.m_ulEncoderPositionMask = 0xFFFFF;
    d.m_dNormInvMotorNomCurrFactorConst = 0.01;
    // A marker for "nothing recorded": a call that leaves no record leaves this name standing. It
    // is set before recording is switched on.
    axis.SetLastIecPou("Before", nullptr, 0);
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(true);
  }
  // Runs before the members go, so no transfer can reach a bench half destroyed. It also runs when
  // an ASSERT ends the body early, so the next bench saves the true old hook and not OnData.
  ~Bench() {
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(false);
    CL_DriveOrim::m_pfnServiceData = m_pfnOld;
    s_pThis = nullptr;
  }
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  // The drive's own status word lies at byte 4 of the received data, apart from uwDriveWord.
  // memcpy keeps the access valid whatever the alignment of the byte array.
  void SetOrimStatus(uint16_t uw) { std::memcpy(d.m_ReceiveImage.aucData + 4, &uw, sizeof uw); }
  // A null name becomes "", because a std::string must not be built from a null pointer.
  std::string Recorded() const { return axis.GetLastIecPouName() != nullptr ? axis.GetLastIecPouName() : ""; }
  // Reads four bytes whatever was recorded, so it suits only calls that return an int32_t.
  // GetDrvEncPositionGetState records two bytes and is read apart from this.
  int32_t RecordedInt() const {
    int32_t l = 0;
    std::memcpy(&l, axis.GetLastIecPouReturn(), sizeof l);
    return l;
  }

  // Must stay ahead of d, which gets its address: members are built in this order and destroyed in
  // reverse, so the axis outlives the drive.
  TestAxis axis;
  TestDrive d;
  std::vector<Sent> sent;
  std::map<uint32_t, int32_t> answer;  // the channel's code per IDN
  uint16_t uwRead = 0;                 // what a read gets
  // Counts transfers made while the calling task holds the task lock. It must stay 0: a transfer
  // may have to wait, and a wait inside the lock gives up the protection the lock is there for.
  int iLockedTransfers = 0;

 private:
  // Stands in for the service channel. The transfer is noted before the answer is looked up, so a
  // refused write shows in sent too. An IDN without an entry in answer succeeds with 0.
  static int32_t OnData(CL_DriveOrim*, CL_DriveOrim::S_DriveServiceData& rst) {
    Bench& b = *s_pThis;
    using K = CL_DriveOrim::S_DriveServiceData;
    const bool bWrite = rst.eKind == K::WRITE || rst.eKind == K::WRITE_VARIABLE;
    const uint8_t* puc = static_cast<const uint8_t*>(rst.pData);
    // The bytes are copied at once, since pData belongs to the caller and may be a local that is
    // gone when the test compares.
    b.sent.push_back({rst.ulIdn, bWrite, bWrite ? std::vector<uint8_t>(puc, puc + rst.uwLength) : std::vector<uint8_t>{}});
    if (static_cast<WIND_TCB*>(taskTcb(0))->lockCnt != 0) b.iLockedTransfers++;
    const auto it = b.answer.find(rst.ulIdn);
    const int32_t l = it != b.answer.end() ? it->second : 0;
    // A read delivers two bytes, and only on success. A failed one leaves the caller's buffer
    // alone, which the row about keeping the old state depends on.
    if (l == 0 && !bWrite) std::memcpy(rst.pData, &b.uwRead, sizeof b.uwRead);
    return l;
  }
  static inline Bench* s_pThis = nullptr;
  decltype(CL_DriveOrim::m_pfnServiceData) m_pfnOld;
};

// One row: arrange, call, the result, the record ("" none, null checked
// by the row), the transfers
// and what else it must have kept.
struct Row {
  const char* pcName;
  std::function<void(Bench&)> arrange;
  std::function<int32_t(CL_DriveOrim&)> call;
  int32_t lResult;
  const char* pcRecorded;
  std::vector<Sent> vSent;
  std::function<void(Bench&)> check;
};

// Each row gets a new Bench in a task of its own, so nothing a row sets or sends reaches the next.
// The name goes into the trace because all rows fail on the same source lines.
void RunRows(const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    SCOPED_TRACE(r.pcName);
    InTask([&] {
      Bench b;
      if (r.arrange) r.arrange(b);
      EXPECT_EQ(r.call(b.d), r.lResult);
      if (r.pcRecorded == nullptr) {
      } else if (r.pcRecorded[0] == '\0') {
        EXPECT_EQ(b.Recorded(), "Before");
      } else {
        EXPECT_EQ(b.Recorded(), r.pcRecorded);
        // The size comes first and as an ASSERT, because RecordedInt would otherwise read four
        // bytes from a shorter record. The recorded value must equal what the call returned,
        // refusals included.
        ASSERT_EQ(b.axis.GetSizeOfLastIecPouReturn(), 4);
        EXPECT_EQ(b.RecordedInt(), r.lResult);
      }
      EXPECT_EQ(b.sent, r.vSent);
      EXPECT_EQ(b.iLockedTransfers, 0);
      if (r.check) r.check(b);
    });
  }
}

// Gives the limits values that no row asks for, so that WindowKept can tell "left alone" from "set
// to the new value". Both belong to the same row, as arrange and check.
void Window(Bench& b) {
  b.d.m_dLowLimit = 1.0;
  b.d.m_dHighLimit = 2.0;
}
// A refused call must change nothing: neither limit may have moved, and monitoring must still be
// off.
void WindowKept(Bench& b) {
  EXPECT_EQ(b.d.m_dLowLimit, 1.0);
  EXPECT_EQ(b.d.m_dHighLimit, 2.0);
  EXPECT_FALSE(b.d.m_bOverload);
}
// A type other than 0 counts as a detected drive. It opens the writes that some functions make
// only then, such as those of SetStopMode, TorqueCamSet and SetReadyOption.
void Detected(Bench& b) { b.d.SetType(1); }
// Puts the drive in the state where the gates in the table stay shut. The calls still answer 0,
// but what they keep differs: Overload leaves its window, SetMotorNomCurrFactor stores even a 9 it
// would otherwise refuse, UzkInfluenceSet stores nothing, and BrakeReleaseSet turns a 2 into 0.
void NotVersionRead(Bench& b) { b.d.m_ParType = E_PAR_TYPE_DRIVE_VERSION_READ; }

// Where several arguments are bad, the code tells which test wins: SpeedTorqueCurve (0, 20000, 30,
// 360) has too much torque and too much speed and answers -5, for the speed. Overload of 30000 mNm
// with the drive's limit raised to 1e6 still gives -3, since 30 / 0.8 = 37.5 A is 37500 digits and
// a word ends at 32767. TorqueCamSet meets the same end at 26215 mNm, which is 32768.75 digits.
TEST(DriveFunctions, TheResultTable) {
  // Names for the bWrite flag of a Sent, so that the expected transfers read as writes and reads.
  const bool W = true, R = false;
  // The stop mode is built from its arguments: the first gives 1 or 8, the second adds 2, the
  // third adds 4. So (1, 1, 1) is 7 and (2, 1, 0) is 10. A first argument of 2 needs device type
  // 1; on the bench's type it answers -2 without a record, while 3 answers -2 with one. A value is
  // kept even when the drive refuses the write, as the 10 with -445 shows.
  RunRows({
      {"OverloadLimit (5, 5)", Window, [](CL_DriveOrim& d) { return d.OverloadLimit(5, 5); }, -2, "OverloadLimit",
       {}, WindowKept},
      {"OverloadLimit not a number", Window, [](CL_DriveOrim& d) { return d.OverloadLimit(kNaN, 5); }, -2,
       "OverloadLimit", {}, WindowKept},
      {"OverloadLimit (4, 5)", Window, [](CL_DriveOrim& d) { return d.OverloadLimit(4, 5); }, 0, "OverloadLimit", {},
       [](Bench& b) { EXPECT_EQ(b.d.m_dLowLimit, 4.0); EXPECT_EQ(b.d.m_dHighLimit, 5.0); }},
      {"Overload time 1001", Window, [](CL_DriveOrim& d) { return d.Overload(1000, 4, 5, 1001); }, -4, "Overload", {},
       WindowKept},
      {"Overload FW 1499 time 0 proceeds", [](Bench& b) { b.d.m_lFWVersion = 1499; },
       [](CL_DriveOrim& d) { return d.Overload(1000, 4, 5, 0); }, 0, "Overload", {{P(18), W, Words({1250})}},
       [](Bench& b) { EXPECT_TRUE(b.d.m_bOverload); EXPECT_EQ(b.d.m_dHighLimit, 5.0); }},
      {"Overload FW 1499 time 1", [](Bench& b) { Window(b), b.d.m_lFWVersion = 1499; },
       [](CL_DriveOrim& d) { return d.Overload(1000, 4, 5, 1); }, -5, "Overload", {}, WindowKept},
      {"Overload limit above the drive's", Window, [](CL_DriveOrim& d) { return d.Overload(20001, 4, 5, 10); }, -3,
       "Overload", {}, WindowKept},
      {"Overload limit not a number", Window, [](CL_DriveOrim& d) { return d.Overload(kNaN, 4, 5, 10); }, -3,
       "Overload", {}, WindowKept},
      {"Overload limit beyond the current word", [](Bench& b) { Window(b), b.d.m_dMaxTorqueLimit = 1e6; },
       [](CL_DriveOrim& d) { return d.Overload(30000, 4, 5, 10); }, -3, "Overload", {}, WindowKept},
      {"Overload of 4 Nm on a drive of 0.001381 A a digit",
       [](Bench& b) { b.d.m_stSercos16BitEffectiveCurrentConversionFactor.dNormValue = 0.001381; },
       [](CL_DriveOrim& d) { return d.Overload(4000, 4, 5, 100); }, 0, "Overload",
       {{P(18), W, Words({3620})}, {P(30), W, Words({100})}}, nullptr},
      {"Overload with a window refused", Window, [](CL_DriveOrim& d) { return d.Overload(1000, 5, 4, 10); }, -2,
       "Overload", {}, WindowKept},
      {"Overload gate not met", [](Bench& b) { Window(b), NotVersionRead(b); },
       [](CL_DriveOrim& d) { return d.Overload(1000, 4, 5, 10); }, 0, "Overload", {}, WindowKept},
      {"Overload", nullptr, [](CL_DriveOrim& d) { return d.Overload(-1000, 4, 5, 100); }, 0, "Overload",
       {{P(18), W, Words({-1250})}, {P(30), W, Words({100})}}, [](Bench& b) { EXPECT_TRUE(b.d.m_bOverload); }},
      {"SetStopMode (2, 0, 0) kind not 1", nullptr, [](CL_DriveOrim& d) { return d.SetStopMode(2, 0, 0); }, -2, "",
       {}, [](Bench& b) { EXPECT_EQ(b.d.m_wStopMode, 0); }},
      {"SetStopMode (3, 0, 0)", nullptr, [](CL_DriveOrim& d) { return d.SetStopMode(3, 0, 0); }, -2, "SetStopMode",
       {}, [](Bench& b) { EXPECT_EQ(b.d.m_wStopMode, 0); }},
      {"SetStopMode (0, 2, 0)", nullptr, [](CL_DriveOrim& d) { return d.SetStopMode(0, 2, 0); }, -3, "SetStopMode",
       {}, nullptr},
      {"SetStopMode (1, 0, 2)", nullptr, [](CL_DriveOrim& d) { return d.SetStopMode(1, 0, 2); }, -4, "SetStopMode",
       {}, [](Bench& b) { EXPECT_EQ(b.d.m_wStopMode, 0); }},
      {"SetStopMode (1, 1, 1) not detected", nullptr, [](CL_DriveOrim& d) { return d.SetStopMode(1, 1, 1); }, 0,
       "SetStopMode", {}, [](Bench& b) { EXPECT_EQ(b.d.m_wStopMode, 7); }},
      {"SetStopMode (2, 1, 0) kind 1 detected",
       [](Bench& b) { Detected(b), b.d.m_eDeviceType = 1, b.answer[P(625)] = -445; },
       [](CL_DriveOrim& d) { return d.SetStopMode(2, 1, 0); }, -445, "SetStopMode", {{P(625), W, Words({10})}},
       [](Bench& b) { EXPECT_EQ(b.d.m_wStopMode, 10); }},
      {"SetCoastOption (1, 0, 7)", nullptr, [](CL_DriveOrim& d) { return d.SetCoastOption(1, 0, 7); }, 0,
       "SetCoastOption", {}, [](Bench& b) { EXPECT_EQ(b.d.m_wStopMode, 1); }},
      {"SpeedTorqueCurve vc < 0 with other faults", nullptr,
       [](CL_DriveOrim& d) { return d.SpeedTorqueCurve(2, 20000, 1, -1); }, -7, "SpeedTorqueCurve", {}, nullptr},
      {"SpeedTorqueCurve torque and speed too high: the later check", nullptr,
       [](CL_DriveOrim& d) { return d.SpeedTorqueCurve(0, 20000, 30, 360); }, -5, "SpeedTorqueCurve", {}, nullptr},
      {"SpeedTorqueCurve gradient above 32767", [](Bench& b) { b.d.m_pwSCD_SpeedTorque[1] = 5; },
       [](CL_DriveOrim& d) { return d.SpeedTorqueCurve(0, 720, 0.001, 360); }, -10, "SpeedTorqueCurve", {},
       [](Bench& b) { EXPECT_EQ(b.d.m_pwSCD_SpeedTorque[1], 5); }},
      {"SpeedTorqueCurve not a number", [](Bench& b) { b.d.m_pwSCD_SpeedTorque[0] = 5; },
       [](CL_DriveOrim& d) { return d.SpeedTorqueCurve(kNaN, 720, 1, 360); }, -2, "SpeedTorqueCurve", {},
       [](Bench& b) { EXPECT_EQ(b.d.m_pwSCD_SpeedTorque[0], 5); }},
      {"SpeedTorqueCurve end speed infinite", nullptr,
       [](CL_DriveOrim& d) { return d.SpeedTorqueCurve(0, -HUGE_VAL, 1, -HUGE_VAL); }, -7, "SpeedTorqueCurve", {},
       nullptr},
      {"SpeedTorqueCurveOn FW 1499", [](Bench& b) { b.d.m_lFWVersion = 1499; },
       [](CL_DriveOrim& d) { return d.SpeedTorqueCurveOn(); }, -11, "", {},
       [](Bench& b) { EXPECT_EQ(b.d.m_wOrimControlWord & 0x1000, 0); }},
      {"SpeedTorqueCurve FW 1499", [](Bench& b) { b.d.m_lFWVersion = 1499; },
       [](CL_DriveOrim& d) { return d.SpeedTorqueCurve(0, 720, 1, 360); }, -11, "", {}, nullptr},
      {"TorqueCamSet (1, 2, 3) negative direction", [](Bench& b) { b.d.m_dDirection = -1.0; },
       [](CL_DriveOrim& d) { return d.TorqueCamSet(1, 2, 3); }, 0, "TorqueCamSet", {},
       [](Bench& b) {
         // With the direction reversed the values change sign and also places, so the cam stays in
         // ascending order; a mere sign change would give -1, -2, -3. Digits are cut toward zero:
         // 3 mNm is 3.75 and becomes -3, 2 is 2.5 and becomes -2.
         EXPECT_EQ(b.d.m_pwCurrCam[0], -3); EXPECT_EQ(b.d.m_pwCurrCam[1], -2); EXPECT_EQ(b.d.m_pwCurrCam[2], -1);
       }},
      {"TorqueCamSet detected", Detected, [](CL_DriveOrim& d) { return d.TorqueCamSet(-8, 0, 8); }, 0,
       "TorqueCamSet", {{P(21), W, Words({-10, 0, 10})}}, nullptr},
      {"TorqueCamSet (2, 1, 3)", nullptr, [](CL_DriveOrim& d) { return d.TorqueCamSet(2, 1, 3); }, -3, "TorqueCamSet",
       {}, nullptr},
      {"TorqueCamSet beyond the word", [](Bench& b) { b.d.m_pwCurrCam[2] = 7; },
       [](CL_DriveOrim& d) { return d.TorqueCamSet(1, 2, 26215); }, -2, "TorqueCamSet", {},
       [](Bench& b) { EXPECT_EQ(b.d.m_pwCurrCam[2], 7); }},
      {"TorqueCamSet not a number", [](Bench& b) { b.d.m_pwCurrCam[1] = 7; },
       [](CL_DriveOrim& d) { return d.TorqueCamSet(1, kNaN, 3); }, -2, "TorqueCamSet", {},
       [](Bench& b) { EXPECT_EQ(b.d.m_pwCurrCam[1], 7); }},
      {"BrakingJerkLimitSet (false, any) not detected", nullptr,
       [](CL_DriveOrim& d) { return d.BrakingJerkLimitSet(0, 123456); }, 0, "BrakingJerkLimitSet",
       {{P(233), W, Words({0})}}, nullptr},
      {"BrakingJerkLimitSet (true, 0)", nullptr, [](CL_DriveOrim& d) { return d.BrakingJerkLimitSet(1, 0); }, -2,
       "BrakingJerkLimitSet", {}, nullptr},
      {"BrakingJerkLimitSet FW 1499", [](Bench& b) { b.d.m_lFWVersion = 1499; },
       [](CL_DriveOrim& d) { return d.BrakingJerkLimitSet(0, 10); }, -4, "BrakingJerkLimitSet", {}, nullptr},
      {"BrakingJerkLimitSet detected", Detected, [](CL_DriveOrim& d) { return d.BrakingJerkLimitSet(1, 8000); }, 0,
       "BrakingJerkLimitSet", {{P(233), W, Words({10})}}, nullptr},
      {"BrakingJerkLimitSet detected below the raw range", Detected,
       [](CL_DriveOrim& d) { return d.BrakingJerkLimitSet(1, 100); }, -3, "BrakingJerkLimitSet", {}, nullptr},
      {"PowerStageFrequencySet (3) before calculation", [](Bench& b) { b.d.m_ParType = E_PAR_TYPE_DRIVE_DATA_READ; },
       [](CL_DriveOrim& d) { return d.PowerStageFrequencySet(3); }, 0, "", {}, nullptr},
      {"PowerStageFrequencySet (3) after calculation", nullptr,
       [](CL_DriveOrim& d) { return d.PowerStageFrequencySet(3); }, -5, "", {}, nullptr},
      {"PowerStageFrequencySet (2) FW 1320000", [](Bench& b) { b.d.m_lFWVersion = 1320000; },
       [](CL_DriveOrim& d) { return d.PowerStageFrequencySet(2); }, 0, "", {{P(1040), W, Words({16})}}, nullptr},
      {"SetMotorNomCurrFactor (9) gate met", nullptr, [](CL_DriveOrim& d) { return d.SetMotorNomCurrFactor(9); }, -2,
       "SetMotorNomCurrFactor", {}, [](Bench& b) { EXPECT_EQ(b.d.m_lMotorNomCurrFactor, 100); }},
      {"SetMotorNomCurrFactor (9) gate not met", NotVersionRead,
       [](CL_DriveOrim& d) { return d.SetMotorNomCurrFactor(9); }, 0, "SetMotorNomCurrFactor", {},
       [](Bench& b) { EXPECT_EQ(b.d.m_lMotorNomCurrFactor, 9); }},
      {"SetMotorNomCurrFactor (50) detected", Detected, [](CL_DriveOrim& d) { return d.SetMotorNomCurrFactor(50); },
       0, "SetMotorNomCurrFactor", {{P(620), W, Words({200})}},
       [](Bench& b) { EXPECT_EQ(b.d.m_lMotorNomCurrFactor, 50); }},
      {"SetDrvEncSetPosition to -1 increment", nullptr,
       [](CL_DriveOrim& d) { return d.SetDrvEncSetPosition(-360.0 / 524288.0); }, -2, "", {}, nullptr},
      {"SetDrvEncSetPosition beyond the mask", nullptr,
       [](CL_DriveOrim& d) { return d.SetDrvEncSetPosition(0x100000 * 360.0 / 524288.0); }, -2, "", {}, nullptr},
      {"SetDrvEncSetPosition not a number", nullptr, [](CL_DriveOrim& d) { return d.SetDrvEncSetPosition(kNaN); },
       -2, "", {}, nullptr},
      {"SetDrvEncSetPosition FW 1011", [](Bench& b) { b.d.m_lFWVersion = 1011; },
       [](CL_DriveOrim& d) { return d.SetDrvEncSetPosition(180.0 + 0.0001); }, 0, "SetDrvEncSetPosition",
       {{P(122), W, Words({262144}, 4)}}, nullptr},
      {"SetDrvEncSetPosition FW 1010", [](Bench& b) { b.d.m_lFWVersion = 1010; },
       [](CL_DriveOrim& d) { return d.SetDrvEncSetPosition(180.0); }, 0, "SetDrvEncSetPosition", {}, nullptr},
      {"UzkInfluenceSet detected", Detected, [](CL_DriveOrim& d) { return d.UzkInfluenceSet(true); }, 0,
       "UzkInfluenceSet", {{P(22), W, Words({1})}}, [](Bench& b) { EXPECT_EQ(b.d.m_wUzkInfluence, 1.0); }},
      {"UzkInfluenceSet gate not met", NotVersionRead, [](CL_DriveOrim& d) { return d.UzkInfluenceSet(true); }, 0,
       "UzkInfluenceSet", {}, [](Bench& b) { EXPECT_EQ(b.d.m_wUzkInfluence, 0.0); }},
      {"BrakeReleaseSet (1) active", [](Bench& b) { b.answer[P(617)] = -461; },
       [](CL_DriveOrim& d) { return d.BrakeReleaseSet(1); }, -461, "BrakeReleaseSet", {{P(617), W, Words({1})}},
       [](Bench& b) { EXPECT_EQ(b.d.m_wBrakeRelease, 1); }},
      {"BrakeReleaseSet (2) gate not met", [](Bench& b) { NotVersionRead(b), b.d.m_wBrakeRelease = 1; },
       [](CL_DriveOrim& d) { return d.BrakeReleaseSet(2); }, 0, "BrakeReleaseSet", {},
       [](Bench& b) { EXPECT_EQ(b.d.m_wBrakeRelease, 0); }},
      {"SetReadyOption detected", Detected, [](CL_DriveOrim& d) { return d.SetReadyOption(true); }, 0,
       "SetReadyOption", {{P(624), W, Words({1})}}, nullptr},
      {"SetReadyOption not detected", nullptr, [](CL_DriveOrim& d) { return d.SetReadyOption(true); }, 0,
       "SetReadyOption", {}, nullptr},
      {"SetMotorless", [](Bench& b) { b.d.m_lMotorIdentification = 2; },
       [](CL_DriveOrim& d) { return d.SetMotorless(); }, 0, "", {{P(623), W, Words({2})}}, nullptr},
      {"GetDrvEncPositionGetState FW 1011", [](Bench& b) { b.d.m_lFWVersion = 1011, b.uwRead = 3; },
       [](CL_DriveOrim& d) { return static_cast<int32_t>(d.GetDrvEncPositionGetState()); }, 3, nullptr,
       {{P(123), R, {}}},
       [](Bench& b) {
         // The row passes null for the record because this call returns a 16-bit state: the record
         // is two bytes long, and the four-byte path in RunRows would stop at its size.
         EXPECT_EQ(b.Recorded(), "GetDrvEncPositionGetState");
         ASSERT_EQ(b.axis.GetSizeOfLastIecPouReturn(), 2);
         uint16_t uw = 0;
         std::memcpy(&uw, b.axis.GetLastIecPouReturn(), sizeof uw);
         EXPECT_EQ(uw, 3);
       }},
      {"GetDrvEncPositionGetState not active",
       [](Bench& b) { b.d.SetSlaveType(CL_SercosSlave::SLAVETYPE_VIRTUAL), b.d.m_uwDrvEncPositionGetState = 3; },
       [](CL_DriveOrim& d) { return static_cast<int32_t>(d.GetDrvEncPositionGetState()); }, 0, nullptr, {},
       [](Bench& b) { EXPECT_EQ(b.Recorded(), "GetDrvEncPositionGetState"); }},
      {"GetDrvEncPositionGetState a failed read keeps the state",
       [](Bench& b) { b.d.m_uwDrvEncPositionGetState = 4, b.answer[P(123)] = -431; },
       [](CL_DriveOrim& d) { return static_cast<int32_t>(d.GetDrvEncPositionGetState()); }, 4, nullptr,
       {{P(123), R, {}}}, nullptr},
  });
}

// What the drive's overload bits and its readiness say.
TEST(DriveFunctions, OverloadStateAndTorqueCamState) {
  // Both top bits of the drive word must be set, otherwise the state is 0 even with monitoring on.
  // Ready but not monitoring is 1. After that 0x0030 decides: both bits give 4, 0x0020 alone 3,
  // anything else 2. The last case sets every other bit to show that they play no part.
  struct Case {
    uint16_t uwSercosStatus, uwOrimStatus;
    bool bOverload;
    int32_t lState;
  } aCases[] = {
      {0x8000, 0x0030, true, 0}, {0x4000, 0x0000, false, 0}, {0xC000, 0x0030, false, 1},
      {0xC000, 0x0030, true, 4}, {0xC000, 0x0020, true, 3},  {0xC000, 0x0010, true, 2},
      {0xFFFF, 0xFFCF, true, 2},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.uwSercosStatus << " " << c.uwOrimStatus << " " << c.bOverload);
    InTask([&] {
      Bench b;
      b.d.m_ReceiveImage.uwDriveWord = c.uwSercosStatus;
      b.SetOrimStatus(c.uwOrimStatus);
      b.d.m_bOverload = c.bOverload;
      EXPECT_EQ(b.d.OverloadState(), c.lState);
      EXPECT_EQ(b.Recorded(), "OverloadState");
      EXPECT_EQ(b.RecordedInt(), c.lState);
    });
  }
  // Bits 0x0080 and 0x0100 form a number from 0 to 3, and a negative direction turns it into 3
  // minus that number. So 0x0000 reads 3, 0x0080 reads 2, and both bits together read 0. 0xFE7F
  // has all the other bits set and still gives 0.
  struct Cam {
    uint16_t uwOrimStatus;
    double dDirection;
    int32_t lState;
  } aCams[] = {{0x0000, 1.0, 0}, {0x0000, -1.0, 3}, {0x0080, 1.0, 1}, {0x0080, -1.0, 2},
               {0x0100, 1.0, 2}, {0x0100, -1.0, 1}, {0xFE7F, 1.0, 0}, {0x0180, -1.0, 0}};
  for (const Cam& c : aCams) {
    SCOPED_TRACE(testing::Message() << std::hex << c.uwOrimStatus << " " << c.dDirection);
    InTask([&] {
      Bench b;
      b.SetOrimStatus(c.uwOrimStatus);
      b.d.m_dDirection = c.dDirection;
      EXPECT_EQ(b.d.TorqueCamGet(), c.lState);
      EXPECT_EQ(b.Recorded(), "TorqueCamGet");
    });
  }
}

// A write the drive refuses leaves monitoring as it was and names the
// write's code; the overload time follows only a taken torque limit.
TEST(DriveFunctions, OverloadIsOnOnlyOnceTheDriveTookLimitAndTime) {
  // When P(18) is refused, P(30) must not follow. When P(30) is refused, the drive already has the
  // new torque limit, yet monitoring stays off and the call returns the code of the second write.
  struct Case {
    uint32_t ulRefusing;
    std::vector<uint32_t> vSent;
  } aCases[] = {{P(18), {P(18)}}, {P(30), {P(18), P(30)}}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.ulRefusing);
    InTask([&] {
      Bench b;
      b.answer[c.ulRefusing] = -445;
      EXPECT_EQ(b.d.Overload(1000, 4, 5, 100), -445);
      EXPECT_FALSE(b.d.m_bOverload);
      EXPECT_EQ(b.Recorded(), "Overload");
      EXPECT_EQ(b.RecordedInt(), -445);
      std::vector<uint32_t> v;
      // Only the numbers are compared here, in order; the table already covers the bytes.
      for (const Sent& s : b.sent) v.push_back(s.ulIdn);
      EXPECT_EQ(v, c.vSent);
    });
  }
}

// The three words of the curve through its ends, and the curve switched
// off and on through its bit and the same words.
TEST(DriveFunctions, SpeedTorqueCurveWordsAndItsBit) {
  // The gradient is raw speed per current digit, times 1000. In the first case 1 Nm is 1250 digits
  // over 524.288 - 262.144 raw, so 262.144 / 1250 x 1000 = 209.7, cut to 209. In the second only
  // 0.5 Nm, 625 digits, covers the same interval, which gives 419, and zero torque lies at 1080
  // units/s, 786 raw.
  struct Case {
    double dTe, dVe, dTc, dVc;
    std::vector<int> vWords;  // zero-torque speed, gradient, corner speed
  } aCases[] = {
      // 720 units/s at 360 units a turn is 120 rpm: 524.288 raw.
      {0.0, 720.0, 1.0, 360.0, {524, 209, 262}},
      // Half the torque at the end: the line reaches 0 half an interval on.
      {0.5, 720.0, 1.0, 360.0, {786, 419, 262}},
      {0.0, 720.0, 1.0, 0.0, {524, 419, 0}},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(testing::Message() << c.dTe << " " << c.dVe << " " << c.dTc << " " << c.dVc);
    InTask([&] {
      Bench b;
      // Without this the call would keep the words and send nothing, and there would be no
      // transfer to compare.
      Detected(b);
      EXPECT_EQ(b.d.SpeedTorqueCurve(c.dTe, c.dVe, c.dTc, c.dVc), 0);
      const std::vector<uint8_t> v = Words({c.vWords[0], c.vWords[1], c.vWords[2]});
      EXPECT_EQ(b.sent, (std::vector<Sent>{{P(23), true, v}}));
      EXPECT_EQ(b.Recorded(), "SpeedTorqueCurve");
    });
  }
  InTask([] {
    Bench b;
    Detected(b);
    EXPECT_EQ(b.d.SpeedTorqueCurveOn(), 0);
    EXPECT_EQ(b.d.m_wOrimControlWord & 0x1000, 0x1000);
    EXPECT_EQ(b.Recorded(), "SpeedTorqueCurveOn");
    // Switching off ignores the curve given: three zero words go to the drive and the bit is
    // cleared. The corner points are the same as in the next call to show that only the first
    // argument matters.
    EXPECT_EQ(b.d.SetSpeedTorqueCurve(0, 0, 720, 1, 360), 0);
    EXPECT_EQ(b.d.m_wOrimControlWord & 0x1000, 0);
    EXPECT_EQ(b.Recorded(), "SetSpeedTorqueCurve");
    EXPECT_EQ(b.d.SetSpeedTorqueCurve(1, 0, 720, 1, 360), 0);
    EXPECT_EQ(b.d.m_wOrimControlWord & 0x1000, 0x1000);
    // A bad corner speed while the curve is on must not disturb it: the bit stays set and the
    // words stay those of the call before.
    EXPECT_EQ(b.d.SetSpeedTorqueCurve(1, 0, 720, 1, -1), -7);
    EXPECT_EQ(b.d.m_wOrimControlWord & 0x1000, 0x1000);
    EXPECT_EQ(b.d.m_pwSCD_SpeedTorque[0], 524);
    // Two transfers in all: SpeedTorqueCurveOn only sets the bit, and the refused call sent
    // nothing.
    EXPECT_EQ(b.sent, (std::vector<Sent>{{P(23), true, Words({0, 0, 0})}, {P(23), true, Words({524, 209, 262})}}));
    EXPECT_EQ(b.d.SpeedTorqueCurveOff(), 0);
    EXPECT_EQ(b.d.m_wOrimControlWord & 0x1000, 0);
    // Not detected: the words are kept, nothing is written and the bit stays.
    b.d.SetType(0);
    // Drops the two earlier transfers, so that the empty list below speaks for the undetected call
    // alone.
    b.sent.clear();
    EXPECT_EQ(b.d.SetSpeedTorqueCurve(1, 0, 720, 1, 360), 0);
    EXPECT_TRUE(b.sent.empty());
    EXPECT_EQ(b.d.m_wOrimControlWord & 0x1000, 0);
  });
}

TEST(DriveFunctions, OverloadAcknowledgeIsBitThree) {
  InTask([] {
    Bench b;
    // Bits on both sides of bit 3 are set beforehand, so that a plain assignment in place of
    // setting and clearing one bit would show: 0x0101 must become 0x0109 and return to 0x0101.
    b.d.m_wOrimControlWord = 0x0101;
    // Any value other than 0 counts as true; 7 must not end up in the word as three bits.
    EXPECT_EQ(b.d.SetOverloadQuit(7), 0);
    EXPECT_TRUE(b.d.m_bOverloadQuit);
    EXPECT_EQ(b.d.m_wOrimControlWord, 0x0109);
    EXPECT_EQ(b.Recorded(), "SetOverloadQuit");
    EXPECT_EQ(b.d.SetOverloadQuit(0), 0);
    EXPECT_FALSE(b.d.m_bOverloadQuit);
    EXPECT_EQ(b.d.m_wOrimControlWord, 0x0101);
    EXPECT_EQ(b.d.OverloadOn(), 0);
    EXPECT_TRUE(b.d.m_bOverload);
    EXPECT_EQ(b.Recorded(), "OverloadOn");
    EXPECT_EQ(b.d.OverloadOff(), 0);
    EXPECT_FALSE(b.d.m_bOverload);
    EXPECT_EQ(b.Recorded(), "OverloadOff");
  });
}

// The first mask leaves its bit in place, so the answer is 0x0200 and not 1. The state mask takes
// bits 10 to 13 and shifts them down: 0x1400 has bits 10 and 12, hence 5. 0xFDFF and 0xC3FF set
// everything but the masked bits and must give 0.
TEST(DriveFunctions, TorqueProfileMasks) {
  EXPECT_EQ(CL_DriveOrim::MskSignalStatusWordTorqueProfil(0xFFFF), 0x0200);
  EXPECT_EQ(CL_DriveOrim::MskSignalStatusWordTorqueProfil(0xFDFF), 0);
  EXPECT_EQ(CL_DriveOrim::MskSignalStatusWordTorqueProfilState(0xFFFF), 15);
  EXPECT_EQ(CL_DriveOrim::MskSignalStatusWordTorqueProfilState(0x1400), 5);
  EXPECT_EQ(CL_DriveOrim::MskSignalStatusWordTorqueProfilState(0xC3FF), 0);
  InTask([] {
    TestDrive d;
    d.SetEnableTorqueProfile(true);
    EXPECT_TRUE(d.m_bEnableTorqueProfile);
    d.SetEnableTorqueProfile(false);
    EXPECT_FALSE(d.m_bEnableTorqueProfile);
  });
}

// ---------------------------------------------------------------------
// Inertia and maximum acceleration.

// Kt 0.8 Nm/A, a motor of 3 Nm at 5 A peak and 1 A stall, 2 kg cm2, a
// gear 2:1; gains of 1 so that the words are the factor's own.
void Motor(Bench& b) {
  CL_DriveOrim& d = b.d;
  d.m_stMotorPeakTorque.dNormValue = 3.0;
  d.m_stMotorPeakCurrent.dNormValue = 5.0;
  d.m_stMotorContStallCurrent.dNormValue = 1.0;
  d.m_stMotorInertia.dNormValue = 2.0;
  // The load's inertia counts with the square of the ratio, (2 / 1)^2 = 4; the gear's own inertia
  // is added as it is.
  d.m_lGearIn = 2;
  d.m_lGearOut = 1;
  d.m_fVelPGain = 100.0f;
  d.m_fVelIGain = 100.0f;
  d.m_stMaxVelocityContolPGain.dNormValue = 1.0;
  d.m_stMaxVelocityContolIGain.dNormValue = 1.0;
  d.m_stCycleTimeVelocityControlMs.dNormValue = 1.0;
  d.m_stAccelerationConversionFactor.dNormValue = 1.0;
  d.m_dVelocityConversionFactor = 1.0;
  // Equal to the motor's peak current in mA, so the computed maximum rests on the full 3 Nm. The
  // curve test lowers it to reach other points.
  d.m_lDrivePeakCurrentmA = 5000;
  // 0 means no maximum from the user; it is not taken as a limit smaller than the computed one.
  d.m_fMaxAccUser = 0.0f;
}

constexpr double kTwoPi = 2.0 * 3.14159265358979323846;

TEST(DriveFunctions, InertiaGivesTheLoopWordsAndTheMaximumAcceleration) {
  InTask([] {
    Bench b;
    Motor(b);
    EXPECT_EQ(b.d.SetJLoadAndJ_Gear(1.0f, 0.5f), 0);
    // (0.5 + 2 + 1 x 4) kg cm2; per normalised current unit.
    const double J = 6.5e-4, F = J / 0.8;
    EXPECT_DOUBLE_EQ(b.d.m_dTotalReducedInertia, J);
    EXPECT_DOUBLE_EQ(b.d.m_dJLoadFactor, F);
    EXPECT_EQ(b.d.m_fJLoad, 1.0f);
    EXPECT_EQ(b.d.m_fJ_Gear, 0.5f);
    // Truncated, not rounded. With F = 8.125e-4 the three words are 13631, 218103 and 851, the
    // last one cut from 851.9.
    EXPECT_EQ(b.d.m_plVelLoad[0], static_cast<int32_t>(F * 1e12 / 59605));
    EXPECT_EQ(b.d.m_plVelLoad[1], static_cast<int32_t>(F * 1e13 / 37253));
    EXPECT_EQ(b.d.m_plVelLoad[2], static_cast<int32_t>(F * 1e10 / 9537));
    ASSERT_EQ(b.sent.size(), 1u);
    EXPECT_EQ(b.sent[0].ulIdn, P(19));
    // The three 32-bit words go out in one transfer, so the drive cannot take some of them and
    // refuse the rest as separate writes.
    EXPECT_EQ(b.sent[0].bytes.size(), 12u);
    EXPECT_EQ(std::memcmp(b.sent[0].bytes.data(), b.d.m_plVelLoad, 12), 0);
    EXPECT_EQ(b.iLockedTransfers, 0);
    // The peak current is the motor's: its peak torque.
    EXPECT_FLOAT_EQ(b.d.m_fMaxAcc, static_cast<float>(3.0 / J * 0.96 * 360.0 / kTwoPi));
    // The value per cycle at a cycle time of 1: about 253900 / 1e8 = 0.0025.
    EXPECT_FLOAT_EQ(b.d.m_dIntMaxAcc, b.d.m_fMaxAcc / 1e8f);
    // Not recorded.
    EXPECT_EQ(b.Recorded(), "Before");
  });
}

// The peak torque follows the motor's curve through its points: the
// parabola through the stall point for newer drives, through the origin
// with the torque constant's slope for older ones.
TEST(DriveFunctions, PeakTorqueCurvePassesThroughItsPoints) {
  // Firmware 1320000 is the first with the newer curve. Both curves agree at 0 and at the peak, so
  // only the 1 A cases tell them apart: 0.8 Nm against 0.76.
  struct Case {
    int32_t lFW;
    int32_t lPeakmA;
    double dTorque;
  } aCases[] = {
      {1320000, 0, 0.0},   {1320000, 1000, 0.8}, {1320000, 5000, 3.0},
      {1319999, 0, 0.0},   {1319999, 5000, 3.0},
      // Kt x I + (Tm/Im - Kt) x I^2 / Im at 1 A: 0.8 - 0.2 / 5.
      {1319999, 1000, 0.76},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(testing::Message() << c.lFW << " " << c.lPeakmA);
    InTask([&] {
      Bench b;
      Motor(b);
      b.d.m_lFWVersion = c.lFW;
      b.d.m_lDrivePeakCurrentmA = c.lPeakmA;
      EXPECT_EQ(b.d.SetJLoadAndJ_Gear(1.0f, 0.5f), 0);
      // An absolute tolerance, because the first case expects exactly 0. It is still narrow: the
      // 0.04 Nm between the two curves at 1 A makes about 3400 units/s^2.
      EXPECT_NEAR(b.d.m_fMaxAcc, c.dTorque / 6.5e-4 * 0.96 * 360.0 / kTwoPi, 0.5);
    });
  }
}

// The user's maximum replaces the computed one: always on a virtual
// slave, on an active one only when it is smaller. The cycle time counts
// squared in the per-cycle value.
TEST(DriveFunctions, UserMaximumAccelerationAndCycleTime) {
  const double dComputed = 3.0 / 6.5e-4 * 0.96 * 360.0 / kTwoPi;  // about 253900
  // 1e9 lies above the computed value and 500 below it, so the pair shows the different rules for
  // a virtual and an active slave. An inactive one ignores the user's value.
  struct Case {
    int lSlaveType;
    float fUser;
    double dMaxAcc;
  } aCases[] = {
      {CL_SercosSlave::SLAVETYPE_VIRTUAL, 500.0f, 500.0},
      {CL_SercosSlave::SLAVETYPE_VIRTUAL, 1e9f, 1e9},
      {CL_SercosSlave::SLAVETYPE_ACTIVE, 500.0f, 500.0},
      {CL_SercosSlave::SLAVETYPE_ACTIVE, 1e9f, dComputed},
      {CL_SercosSlave::SLAVETYPE_INACTIVE, 500.0f, dComputed},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(testing::Message() << c.lSlaveType << " " << c.fUser);
    InTask([&] {
      // Held for the whole body, since the per-cycle value is worked out inside the call. A cycle
      // time of 2 gives the factor 4: 500 becomes 2e-5.
      CycleTime t(2);
      CL_Sercos3* pOld = g_pSercos3;
      g_pSercos3 = reinterpret_cast<CL_Sercos3*>(0x1000);  // only its existence is asked
      Bench b;
      Motor(b);
      b.d.SetSlaveType(c.lSlaveType);
      b.d.m_fMaxAccUser = c.fUser;
      EXPECT_EQ(b.d.SetJLoadAndJ_Gear(1.0f, 0.5f), 0);
      // Put back straight after the call. The address is not a real object, so any later code that
      // followed the global pointer would crash. The EXPECT before it does not return early, so
      // this line is reached.
      g_pSercos3 = pOld;
      EXPECT_FLOAT_EQ(b.d.m_fMaxAcc, static_cast<float>(c.dMaxAcc));
      EXPECT_FLOAT_EQ(b.d.m_dIntMaxAcc, static_cast<float>(c.dMaxAcc * 4.0 / 1e8));
      // Only an active slave is written.
      EXPECT_EQ(b.sent.size(), c.lSlaveType == CL_SercosSlave::SLAVETYPE_ACTIVE ? 1u : 0u);
    });
  }
}

// A gain that does not fit its word, or an inertia that is no number,
// keeps everything and leaves the task lock as it was; before the data
// are calculated only the inertias are kept.
TEST(DriveFunctions, InertiaThatDoesNotFitKeepsEverything) {
  // Both refusals come from the range of the words: 1e30 gives a gain far beyond 32 bits, and NaN
  // must not slip past the same test. The second case also shows that the calculation already runs
  // in the CALCULATED state, before anything was written to the drive.
  struct Case {
    const char* pcName;
    float fJLoad;
    int32_t lParType;
    int32_t lResult;
  } aCases[] = {
      {"gain beyond its word", 1e30f, E_PAR_TYPE_DRIVE_DATA_WRITTEN, -217},
      {"no number", std::numeric_limits<float>::quiet_NaN(), E_PAR_TYPE_CALCULATED, -217},
      {"not calculated", 7.0f, E_PAR_TYPE_DRIVE_DATA_READ, 0},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    InTask([&] {
      Bench b;
      Motor(b);
      b.d.m_ParType = c.lParType;
      // Values the calculation would not produce, so that any partial update shows.
      b.d.m_plVelLoad[0] = 11;
      b.d.m_fMaxAcc = 5.0f;
      b.d.m_dTotalReducedInertia = 1.0;
      EXPECT_EQ(b.d.SetJLoadAndJ_Gear(c.fJLoad, 0.5f), c.lResult);
      // The refusal must give back any lock taken on the way; a count left above 0 would keep
      // other tasks from running.
      EXPECT_EQ(static_cast<WIND_TCB*>(taskTcb(0))->lockCnt, 0);
      EXPECT_EQ(b.d.m_plVelLoad[0], 11);
      EXPECT_EQ(b.d.m_fMaxAcc, 5.0f);
      EXPECT_EQ(b.d.m_dTotalReducedInertia, 1.0);
      EXPECT_TRUE(b.sent.empty());
      // After a refusal the load is still the 0 it started with, so the new inertia may be stored
      // only once the words are known to fit.
      if (c.lResult == 0) {
        EXPECT_EQ(b.d.m_fJLoad, 7.0f);
      } else {
        EXPECT_EQ(b.d.m_fJLoad, 0.0f);
      }
    });
  }
}

// On a Sercos III bus no slave is detected: the run-up's calls keep their
// values and answer 0 without writing what that gate guards.
TEST(DriveFunctions, ASercosThreeSlaveKeepsTheDetectedGatesValues) {
  InTask([] {
    Bench b;
    // The slave is active and its data are written, yet its type is 0. The two are independent,
    // and the calls below depend on the type.
    EXPECT_EQ(b.d.m_lType, 0);
    // The codes are combined with OR, so the sum is 0 only if each call answered 0. C++ does not
    // fix the order of these calls; that is harmless here because each one keeps its value in a
    // field of its own.
    EXPECT_EQ(b.d.UzkInfluenceSet(true) | b.d.SetMotorNomCurrFactor(200) | b.d.SetReadyOption(true) |
                  b.d.SetStopMode(1, 1, 0) | b.d.TorqueCamSet(1, 2, 3) | b.d.SpeedTorqueCurve(0, 720, 1, 360),
              0);
    EXPECT_TRUE(b.sent.empty());
    EXPECT_EQ(b.d.m_wUzkInfluence, 1.0);
    EXPECT_EQ(b.d.m_lMotorNomCurrFactor, 200);
    EXPECT_EQ(b.d.m_wStopMode, 3);
    // Kept as digits and not as the 3 mNm passed in: 3 mNm is 3.75 digits, cut to 3.
    EXPECT_EQ(b.d.m_pwCurrCam[2], 3);
    EXPECT_EQ(b.d.m_pwSCD_SpeedTorque[0], 524);
  });
}

}  // namespace
