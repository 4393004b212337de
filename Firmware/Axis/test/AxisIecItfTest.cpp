// The axis's IEC interface handlers over the test axis with its real
// generators: each row's answer and what it changes, the Y offset's start
// and stop, and the termination of a positioning by its job id.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Axis.h"
#include "AxisCtrl.h"
#include "AxisMJob.h"
#include "AxisSJob.h"
#include "AxisSm.h"
#include "AxisTestAxis.h"
#include "DriveOrim.h"
#include "PhaseSg.h"
#include "Sercos3.h"
#include "SgCam.h"
#include "SgPos.h"
#include "SgPos3.h"
#include "TestIecPouCallContr.h"
#include "DriveOrimTorqueProfile.h"
#include "kernelHost.h"

namespace {

// An ASSERT inside f returns from f only; the test itself goes on after InTask.
template <class F>
void InTask(F&& f) {
  host::runInTaskFn(std::forward<F>(f));
}

// The drive's hooks a drive family fills, answering what a test sets and
// keeping what they were given.
class RecDrive final : public axistest::SimDrive {
 public:
  using SimDrive::SimDrive;
  int32_t BrakeReleaseSetInterface(uint8_t uc) override {
    // std::to_string promotes the byte to int, so the value 1 is noted as the digit "1" and not as
    // a control character.
    m_calls.push_back("BrakeReleaseSetInterface " + std::to_string(uc));
    return m_lAnswer;
  }
  int32_t FanTempSet(int32_t l) override {
    m_calls.push_back("FanTempSet " + std::to_string(l));
    return m_lAnswer;
  }
  int32_t FanTempGet() override {
    m_calls.push_back("FanTempGet");
    return m_lAnswer;
  }
  std::vector<std::string> m_calls;
  // Set by a row before the call. Values such as 21 or -7 are neither the preset nor a usual
  // success code, so they show that the handler hands the drive's answer through.
  int32_t m_lAnswer = 0;
};

// A torque profile that keeps its calls and answers 7.
class RecProfile final : public CL_DriveOrimTorqueProfile {
 public:
  // The base gets no drive; the calls that the handlers make are all overridden below.
  RecProfile() : CL_DriveOrimTorqueProfile(nullptr) {}
  int32_t TorqueProfile(int32_t l, DRIVE_ORIM_TORQUE_PROFILE_POINTtag* p, double dLow, double dHigh) override {
    // Doubles are noted with six decimals, which the expected texts must repeat: "TorqueProfile 3
    // 1.000000 2.000000". The pointer is kept apart because its value cannot be foretold.
    m_calls.push_back("TorqueProfile " + std::to_string(l) + " " + std::to_string(dLow) + " " + std::to_string(dHigh));
    m_pPoints = p;
    return 7;
  }
  int32_t TorqueProfileLimit(double dLow, double dHigh) override {
    m_calls.push_back("TorqueProfileLimit " + std::to_string(dLow) + " " + std::to_string(dHigh));
    return 7;
  }
  // The comma operator notes the call first and then yields 7 as the return value. 7 differs from
  // 0, so a handler that hands the answer on can be told from one that replaces it.
  int32_t TorqueProfileOn() override { return m_calls.push_back("TorqueProfileOn"), 7; }
  int32_t TorqueProfileOff() override { return m_calls.push_back("TorqueProfileOff"), 7; }
  int32_t TorqueProfileState() override { return m_calls.push_back("TorqueProfileState"), 7; }
  std::vector<std::string> m_calls;
  void* m_pPoints = nullptr;
};

// The test axis on the recording drive; the Sercos III master in phase 4
// (World), so that jobs are taken.
class TableAxis final : public axistest::SimAxis {
 public:
  // The tag makes SimAxis build a RecDrive, which is what makes the downcast of its drive pointer
  // valid. The base is constructed before the members, so the pointer is already set here.
  TableAxis()
      : SimAxis(std::type_identity<RecDrive>{}, axistest::kLogAdr),
        m_pDrive(static_cast<RecDrive*>(SimAxis::m_pDrive)) {}
  // Hides the base's member of the same name. Both point to one drive, but assigning one does not
  // change the other.
  RecDrive* m_pDrive;
};

// One fresh axis with its master for a single case. It installs the master in a global and may
// switch on the global recording, so two of them must not be alive at once.
struct World {
  World() : pMaster(new CL_Sercos3(S_LogicalAddress{0x8086, 0, 0})) {
    // Runs after the members are constructed, so the axis is built before the global points to
    // this master.
    g_pSercos3 = pMaster.get();
    pMaster->m_lPhase = 4;
  }
  ~World() {
    // The switch is static and would otherwise stay on for the tests that follow.
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(false);
    // A test's profile is a local declared after the World and so dies before it. Clearing the
    // pointer here keeps the drive, destroyed later, from holding the address of a dead object.
    axis.m_pDrive->m_pTorqueProfile = nullptr;
    g_pSercos3 = nullptr;
  }
  // From power-up to state 3; with the drive answering power on only,
  // to state 2.
  void ToReady(bool bPowerOnly = false) {
    // Has to come before the enables, so that the drive's limited answer is in place when the
    // state machine starts to run up.
    if (bPowerOnly) axis.m_pDrive->Inject(0x8000);
    // Three separate enables and the reset of the stop are given, then power, and only then do the
    // cycles run.
    axis.m_pAxisCtrl->SysSetControllerEnable();
    axis.m_pAxisCtrl->UserSetControllerEnable();
    axis.m_pAxisCtrl->SercosSetControllerEnable();
    axis.m_pAxisCtrl->SysResetControllerStop();
    axis.m_pDrive->m_bPower = true;
    for (int i = 0; i < 4; i++) axis.Step();
    // Four cycles must be enough. A failure leaves only this method; the caller continues with an
    // axis in the wrong state, and its own checks then fail as well.
    ASSERT_EQ(axis.m_pAxisSm->m_eState, bPowerOnly ? AXIS_STATE_POWER_READY : AXIS_STATE_READY);
  }
  void EnableYOffset() {
    uint8_t uc = 1;
    ASSERT_EQ(axis.m_pDrive->SetYOffsetEnable(&uc), 0);
    // One cycle passes before a test goes on, so the axis has run once with the switch set.
    axis.Step();
  }
  void Record() {
    // A marker: a handler that records nothing leaves "Before" in place, which the name checks
    // then show.
    axis.SetLastIecPou("Before", nullptr, 0);
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(true);
  }
  std::string Recorded() const { return axis.GetLastIecPouName(); }
  int32_t RecordedInt() const {
    int32_t l;
    // The return value is kept as bytes, so it is copied out instead of read through a cast
    // pointer.
    std::memcpy(&l, axis.GetLastIecPouReturn(), sizeof l);
    return l;
  }
  // n positioning jobs queued with ids 1..n.
  void Queue(int n) {
    // The jobs stay in the buffer because the rows that use this run no cycle afterwards; the
    // entry counts depend on that. The buffer must have room for n jobs, so rows with two raise
    // the capacity first.
    for (int i = 1; i <= n; i++) ASSERT_LE(axis.m_pAxisMJob->PosStart2(100.0, 10.0, 0.0, 100.0, 100.0, 0.0, 0, i), 1);
  }
  uint32_t Entries() const { return axis.m_pAxisMJob->m_pBuf->GetActualEntries(); }

  // Declared before the axis and so destroyed after it.
  std::unique_ptr<CL_Sercos3> pMaster;
  TableAxis axis;
};

// A record with the IEC function's preset, the handler called on it.
template <class R>
R Call(CL_Axis& a, void (CL_Sercos3DeviceSystemInterfaceIecItf::*pfn)(R*), R r) {
  // Presets the result with the failure value, -1 for the integers and -1.0 for the doubles. A
  // handler that leaves the result alone is recognised by it. The record is passed by value, so
  // the caller sees the changes only in the returned copy.
  SetSercos3IecFailure(r.Result);
  (a.*pfn)(&r);
  return r;
}

using Itf = CL_Sercos3DeviceSystemInterfaceIecItf;

// Answers 0 for a refused capacity too, so the rows look at the buffer itself to see what was
// taken.
int32_t SetMax(World& w, int32_t lMax) {
  return Call<AxisBufSetMaxEntries_struct>(w.axis, &Itf::AxisBufSetMaxEntries, {{}, lMax, 0}).Result;
}

// One row of the handler table: arranged, called, the answer, and what
// else must hold afterwards.
struct Row {
  // The wanted answer is a double so that one table can hold both int32_t and double results; a
  // double represents each int32_t exactly.
  const char* pcName;
  std::function<void(World&)> arrange;
  std::function<double(World&)> call;
  double dWant;
  std::function<void(World&)> check;
};

TEST(AxisIecItf, TheHandlerTable) {
  // For rows that need no preparation or have nothing to check beyond the answer.
  const auto none = [](World&) {};
  // The first rows mark the range of the capacity: 0 and 17 leave the 3 set before, 16 is taken.
  // The jobs are cleared even when the capacity is refused. AxisBufGetFull answers 1 after a
  // single job, so a buffer whose capacity was not raised holds just one.
  const std::vector<Row> rows = {
      {"AxisBufSetMaxEntries 0 keeps the capacity and clears",
       [](World& w) { w.axis.m_pAxisMJob->m_pBuf->SetMaxEntries(3), w.Queue(2); },
       [](World& w) { return SetMax(w, 0); },
       0, [](World& w) { EXPECT_EQ(w.axis.m_pAxisMJob->m_pBuf->GetMaxEntries(), 3u); EXPECT_EQ(w.Entries(), 0u); }},
      {"AxisBufSetMaxEntries 17 keeps the capacity and clears",
       [](World& w) { w.axis.m_pAxisMJob->m_pBuf->SetMaxEntries(3), w.Queue(2); },
       [](World& w) { return SetMax(w, 17); },
       0, [](World& w) { EXPECT_EQ(w.axis.m_pAxisMJob->m_pBuf->GetMaxEntries(), 3u); EXPECT_EQ(w.Entries(), 0u); }},
      {"AxisBufSetMaxEntries 16 is taken", none,
       [](World& w) { return SetMax(w, 16); },
       0, [](World& w) { EXPECT_EQ(w.axis.m_pAxisMJob->m_pBuf->GetMaxEntries(), 16u); }},
      {"AxisBufClear empties the master buffer only",
       [](World& w) { w.Queue(1), w.axis.m_pAxisSJob->Insert(); },
       [](World& w) { return Call<AxisBufClear_struct>(w.axis, &Itf::AxisBufClear, {}).Result; }, 0,
       [](World& w) { EXPECT_EQ(w.Entries(), 0u); EXPECT_EQ(w.axis.m_pAxisSJob->m_pBuf->GetActualEntries(), 1u); }},
      {"JobClear empties the master buffer only",
       [](World& w) { w.Queue(1), w.axis.m_pAxisSJob->Insert(); },
       [](World& w) { return Call<JobClear_struct>(w.axis, &Itf::JobClear, {}).Result; }, 0,
       [](World& w) { EXPECT_EQ(w.Entries(), 0u); EXPECT_EQ(w.axis.m_pAxisSJob->m_pBuf->GetActualEntries(), 1u); }},
      {"TestMasterBuffer answers empty as GetEmpty", [](World& w) { w.Record(); },
       [](World& w) { return Call<TestMasterBuffer_struct>(w.axis, &Itf::TestMasterBuffer, {}).Result; }, 1,
       [](World& w) { EXPECT_EQ(w.Recorded(), "GetEmpty"); EXPECT_EQ(w.axis.GetLastIecPouReturn()[0], 1); }},
      {"AxisBufGetEmpty with a job", [](World& w) { w.Queue(1), w.Record(); },
       [](World& w) { return Call<AxisBufGetEmpty_struct>(w.axis, &Itf::AxisBufGetEmpty, {}).Result; }, 0,
       [](World& w) { EXPECT_EQ(w.Recorded(), "GetEmpty"); }},
      {"AxisBufGetFull", [](World& w) { w.Queue(1), w.Record(); },
       [](World& w) { return Call<AxisBufGetFull_struct>(w.axis, &Itf::AxisBufGetFull, {}).Result; }, 1,
       [](World& w) { EXPECT_EQ(w.Recorded(), "GetFull"); }},
      {"AxisBufGetMaxEntries", [](World& w) { w.axis.m_pAxisMJob->m_pBuf->SetMaxEntries(5), w.Record(); },
       [](World& w) { return Call<AxisBufGetMaxEntries_struct>(w.axis, &Itf::AxisBufGetMaxEntries, {}).Result; }, 5,
       [](World& w) { EXPECT_EQ(w.Recorded(), "GetMaxEntries"); EXPECT_EQ(w.RecordedInt(), 5); }},
      {"AxisBufGetNumberOfEntries",
       [](World& w) { w.axis.m_pAxisMJob->m_pBuf->SetMaxEntries(5), w.Queue(2), w.Record(); },
       [](World& w) {
         // Two jobs in a buffer for five: the answer has to be the number queued and not the
         // capacity.
         return Call<AxisBufGetNumberOfEntries_struct>(w.axis, &Itf::AxisBufGetNumberOfEntries, {}).Result;
       },
       2, [](World& w) { EXPECT_EQ(w.Recorded(), "GetActualEntries"); EXPECT_EQ(w.RecordedInt(), 2); }},
      {"OverloadWithTime with equal limits", none,
       [](World& w) {
         // The lower limit must be truly below the upper one; 5.0 and 5.0 already give -2.
         return Call<OverloadWithTime_struct>(w.axis, &Itf::OverloadWithTime, {{}, 1.0, 5.0, 5.0, 100, 0}).Result;
       },
       -2, none},
      {"OverloadWithTime with limits not numbers", none,
       [](World& w) {
         // Comparisons with NaN are false, so a check that only asked whether the lower limit is
         // at or above the upper one would let this through. The row holds the handler to refusing
         // it.
         return Call<OverloadWithTime_struct>(w.axis, &Itf::OverloadWithTime, {{}, 1.0, std::nan(""), 5.0, 100, 0})
             .Result;
       },
       -2, none},
      {"OverloadWithTime with the lower limit below",
       [](World& w) {
         // Prepares the drive so that it takes an overload time. Without these settings the same
         // call ends with -5, as the row after this one shows.
         CL_DriveOrim& d = *w.axis.m_pDrive;
         d.m_lFWVersion = 2420000, d.m_ParType = E_PAR_TYPE_DRIVE_DATA_WRITTEN, d.m_dMaxTorqueLimit = 1000.0;
         d.m_stTorqueConstant.dNormValue = 0.8, d.m_stSercos16BitEffectiveCurrentConversionFactor.dNormValue = 1.0;
       },
       [](World& w) {
         return Call<OverloadWithTime_struct>(w.axis, &Itf::OverloadWithTime, {{}, 1.0, 4.0, 5.0, 100, 0}).Result;
       },
       0,
       [](World& w) {
         // The limits have to arrive in the drive in their order and unscaled, the 4.0 as low and
         // the 5.0 as high.
         EXPECT_TRUE(w.axis.m_pDrive->m_bOverload);
         EXPECT_EQ(w.axis.m_pDrive->m_dLowLimit, 4.0);
         EXPECT_EQ(w.axis.m_pDrive->m_dHighLimit, 5.0);
       }},
      {"OverloadWithTime to a drive without the overload time", none,
       [](World& w) {
         // The same record as in the row before, so the refusal comes from the drive's settings
         // and not from the arguments. It must leave the overload switched off.
         return Call<OverloadWithTime_struct>(w.axis, &Itf::OverloadWithTime, {{}, 1.0, 4.0, 5.0, 100, 0}).Result;
       },
       -5, [](World& w) { EXPECT_FALSE(w.axis.m_pDrive->m_bOverload); }},
      {"TorqueProfileOn without a profile", none,
       [](World& w) { return Call<TorqueProfileOn_struct>(w.axis, &Itf::TorqueProfileOn, {}).Result; }, -3, none},
      {"TorqueProfileOff without a profile", none,
       [](World& w) { return Call<TorqueProfileOff_struct>(w.axis, &Itf::TorqueProfileOff, {}).Result; }, -3, none},
      {"TorqueProfileLimit without a profile", none,
       [](World& w) { return Call<TorqueProfileLimit_struct>(w.axis, &Itf::TorqueProfileLimit, {}).Result; }, -3,
       none},
      {"TorqueProfile without a profile", none,
       [](World& w) { return Call<TorqueProfile_struct>(w.axis, &Itf::TorqueProfile, {}).Result; }, -3, none},
      {"TorqueProfileState without a profile leaves the preset", none,
       [](World& w) { return Call<TorqueProfileState_struct>(w.axis, &Itf::TorqueProfileState, {}).Result; }, -1,
       none},
      {"FC_UserRefGeneratorStart with mode 2", none,
       [](World& w) {
         FC_UserRefGeneratorStart_struct r{};
         // w is no callback, its address merely fills the field. The row runs no cycle, so a
         // queued job is never carried out with it.
         EXPECT_TRUE(r.pEventCallback.set(&w));
         // Mode 2 is refused before anything is queued; the next row differs in mode 1 and a job
         // id, and its job is entered.
         r.lRefAccMode = 2;
         return Call(w.axis, &Itf::FC_UserRefGeneratorStart, r).Result;
       },
       -2, [](World& w) { EXPECT_EQ(w.Entries(), 0u); }},
      {"FC_UserRefGeneratorStart queues its job", none,
       [](World& w) {
         FC_UserRefGeneratorStart_struct r{};
         EXPECT_TRUE(r.pEventCallback.set(&w));
         r.lRefAccMode = 1;
         r.lJobId = 4;
         return Call(w.axis, &Itf::FC_UserRefGeneratorStart, r).Result;
       },
       0, [](World& w) { EXPECT_EQ(w.Entries(), 1u); }},
      {"CamMasterRSetXLim2 with another job id", [](World& w) { w.axis.m_pAxisSm->m_lMJobId = 9; },
       [](World& w) {
         // Id 8 while job 9 runs: the answer is -2, and the cam must keep the limits and modes it
         // had.
         return Call<CamMasterRSetXLim2_struct>(w.axis, &Itf::CamMasterRSetXLim2, {{}, 8, -3.0, 4.0, 1, 2, 0}).Result;
       },
       -2,
       [](World& w) {
         EXPECT_EQ(w.axis.m_pSgMCam->m_dXMin, 0.0); EXPECT_EQ(w.axis.m_pSgMCam->m_eLimitModeMin, CAM_LIMIT_NOT_WATCHED);
       }},
      {"CamMasterRSetXLim2 with the running job id", [](World& w) { w.axis.m_pAxisSm->m_lMJobId = 9; },
       [](World& w) {
         return Call<CamMasterRSetXLim2_struct>(w.axis, &Itf::CamMasterRSetXLim2, {{}, 9, -3.0, 4.0, 1, 2, 0}).Result;
       },
       0,
       [](World& w) {
         // The values go over by position: -3.0 and 4.0 as minimum and maximum, mode 1 to the
         // minimum as CAM_LIMIT_END and mode 2 to the maximum as CAM_LIMIT_SETPOS. Different modes
         // are used so that a swap would show.
         const CL_SgMCam& c = *w.axis.m_pSgMCam;
         EXPECT_EQ(c.m_dXMin, -3.0); EXPECT_EQ(c.m_dXMax, 4.0);
         EXPECT_EQ(c.m_eLimitModeMin, CAM_LIMIT_END); EXPECT_EQ(c.m_eLimitModeMax, CAM_LIMIT_SETPOS);
       }},
      {"CamMasterRSetXLim2 answers the cam's refusal", [](World& w) { w.axis.m_pAxisSm->m_lMJobId = 9; },
       [](World& w) {
         // The id fits this time, so the call reaches the cam. It refuses a minimum equal to the
         // maximum, and the handler passes its -99 on in place of its own -2.
         return Call<CamMasterRSetXLim2_struct>(w.axis, &Itf::CamMasterRSetXLim2, {{}, 9, 4.0, 4.0, 1, 1, 0}).Result;
       },
       -99, none},
      {"PosStart3 writes its result at 52", none,
       [](World& w) {
         // Called without Call because the row reads the record's bytes. The offset follows from
         // the layout: 12 for the address, 8 for the position, 24 for six floats, 2 for the mode
         // with 2 of padding and 4 for the job id make 52.
         PosStart3_struct r{{}, 100.0, 10.0f, 0.0f, 100.0f, 100.0f, 0.0f, 1000.0f, 0, 5, 0};
         SetSercos3IecFailure(r.Result);
         w.axis.PosStart3(&r);
         int32_t l;
         std::memcpy(&l, reinterpret_cast<const uint8_t*>(&r) + 52, sizeof l);
         return l;
       },
       0, [](World& w) { EXPECT_EQ(w.Entries(), 1u); }},
      {"PosStart3 with velocity 0", none,
       [](World& w) {
         // Only the velocity differs from the accepted record above; it is refused with -3 and
         // nothing is queued.
         return Call<PosStart3_struct>(w.axis, &Itf::PosStart3,
                                       {{}, 100.0, 0.0f, 0.0f, 100.0f, 100.0f, 0.0f, 1000.0f, 0, 5, 0})
             .Result;
       },
       -3, [](World& w) { EXPECT_EQ(w.Entries(), 0u); }},
      {"PosStart4 queues", none,
       [](World& w) {
         return Call<PosStart4_struct>(w.axis, &Itf::PosStart4,
                                       {{}, 100.0, 10.0f, 0.0f, 100.0f, 100.0f, 0.0f, 50.0f, 0, 5, 0})
             .Result;
       },
       0, [](World& w) { EXPECT_EQ(w.Entries(), 1u); }},
      {"SetRefPosFromPos on an active slave",
       [](World& w) {
         // The slave type decides: an active slave's reference takes over the measured 12.5, while
         // the virtual one in the next row answers its old reference of 2.0.
         w.axis.m_pDrive->m_lSlaveType = CL_SercosSlave::SLAVETYPE_ACTIVE;
         w.axis.m_pDrive->m_dPosition = 12.5;
       },
       [](World& w) { return Call<SetRefPosFromPos_struct>(w.axis, &Itf::SetRefPosFromPos, {}).Result; }, 12.5,
       [](World& w) { EXPECT_EQ(w.axis.m_pDrive->m_dRefPos, 12.5); }},
      {"SetRefPosFromPos on a virtual slave keeps the reference",
       [](World& w) { w.axis.m_pDrive->m_dRefPos = 2.0, w.axis.m_pDrive->m_dPosition = 12.5; },
       [](World& w) { return Call<SetRefPosFromPos_struct>(w.axis, &Itf::SetRefPosFromPos, {}).Result; }, 2.0, none},
      {"GetRefPosition", [](World& w) { w.axis.m_pDrive->m_dRefPos = 3.25; },
       [](World& w) { return Call<GetRefPosition_struct>(w.axis, &Itf::GetRefPosition, {}).Result; }, 3.25, none},
      {"GetRefPositionLastCycle", [](World& w) { w.axis.m_pDrive->m_dRefPosLastCycle = -1.5; },
       [](World& w) { return Call<GetRefPositionLastCycle_struct>(w.axis, &Itf::GetRefPositionLastCycle, {}).Result; },
       -1.5, none},
      {"GetAxisState", [](World& w) { w.ToReady(); },
       [](World& w) { return Call<GetAxisState_struct>(w.axis, &Itf::GetAxisState, {}).Result; }, 3, none},
      {"FC_DcBusDischarge leaves the result", none,
       [](World& w) {
         // The result is filled by hand and the handler called directly, since Call would
         // overwrite 0x1234 with the preset. An unusual value proves that the handler does not
         // write the field at all.
         FC_DcBusDischarge_struct r{{}, 1, 0x1234};
         w.axis.FC_DcBusDischarge(&r);
         return r.Result;
       },
       0x1234, none},
      {"FC_DcBusDischargeState leaves the result", none,
       [](World& w) {
         FC_DcBusDischargeState_struct r{{}, 0x1234};
         w.axis.FC_DcBusDischargeState(&r);
         return r.Result;
       },
       0x1234, none},
      {"ControllerStopSet2 beyond 100 percent", none,
       [](World& w) {
         // 200 percent in the first value is out of range even though the second, 50, is not.
         return Call<ControllerStopSet2_struct>(w.axis, &Itf::ControllerStopSet2, {{}, 200.0f, 50.0f, 0}).Result;
       },
       -2, none},
      {"ControllerStopReset", none,
       [](World& w) { return Call<ControllerStopReset_struct>(w.axis, &Itf::ControllerStopReset, {}).Result; }, 0,
       none},
      {"BrakeReleaseSet passes the byte", [](World& w) { w.axis.m_pDrive->m_lAnswer = 21; },
       [](World& w) { return Call<BrakeReleaseSet_struct>(w.axis, &Itf::BrakeReleaseSet, {{}, 0x101, 0}).Result; },
       21,
       [](World& w) { EXPECT_EQ(w.axis.m_pDrive->m_calls, std::vector<std::string>{"BrakeReleaseSetInterface 1"}); }},
      {"FanTempSet passes the temperature", [](World& w) { w.axis.m_pDrive->m_lAnswer = -7; },
       [](World& w) { return Call<FanTempSet_struct>(w.axis, &Itf::FanTempSet, {{}, 45, 0}).Result; }, -7,
       [](World& w) { EXPECT_EQ(w.axis.m_pDrive->m_calls, std::vector<std::string>{"FanTempSet 45"}); }},
      {"FanTempGet", [](World& w) { w.axis.m_pDrive->m_lAnswer = 38; },
       [](World& w) { return Call<FanTempGet_struct>(w.axis, &Itf::FanTempGet, {}).Result; }, 38,
       [](World& w) { EXPECT_EQ(w.axis.m_pDrive->m_calls, std::vector<std::string>{"FanTempGet"}); }},
      {"PowerStageFrequencySet with an unknown code",
       [](World& w) { w.axis.m_pDrive->m_ParType = E_PAR_TYPE_CALCULATED; },
       [](World& w) {
         // Code 3 is unknown and gives -5. The parameter type is set in the row's arrangement, as
         // in the next row, so that the two differ only in the code.
         return Call<PowerStageFrequencySet_struct>(w.axis, &Itf::PowerStageFrequencySet, {{}, 3, 0}).Result;
       },
       -5, none},
      {"PowerStageFrequencySet takes the low 16 bits",
       [](World& w) { w.axis.m_pDrive->m_ParType = E_PAR_TYPE_CALCULATED; },
       [](World& w) {
         // 0x10001 cut to its low 16 bits is 1, a known code; the whole number would not be one.
         // The row for BrakeReleaseSet does the same with a byte, where 0x101 becomes 1.
         return Call<PowerStageFrequencySet_struct>(w.axis, &Itf::PowerStageFrequencySet, {{}, 0x10001, 0}).Result;
       },
       0, none},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pcName);
    InTask([&] {
      // Each row gets its own World, so no job, setting or recorded name carries over and rows can
      // be added or moved freely.
      World w;
      row.arrange(w);
      // Compared exactly; the doubles in the table are values that come back unchanged.
      EXPECT_EQ(row.call(w), row.dWant);
      row.check(w);
    });
  }
}

TEST(AxisIecItf, TorqueProfileRowsReachTheProfile) {
  InTask([] {
    // Declared ahead of the profiles so that it is destroyed after them; its destructor then takes
    // the drive's pointer back.
    World w;
    RecProfile profile;
    w.axis.m_pDrive->m_pTorqueProfile = &profile;
    TorqueProfile_struct tp{};
    // This raw value is the only 3 in the record, and it is the 3 that the profile receives as its
    // first argument.
    tp.pPoints.setRaw(3);
    tp.dLow = 1.0;
    tp.dHigh = 2.0;
    // The record is copied into Call, so the address that the profile keeps is valid only during
    // the call. Afterwards it may be compared with null but not followed.
    EXPECT_EQ(Call(w.axis, &Itf::TorqueProfile, tp).Result, 7);
    EXPECT_EQ(Call<TorqueProfileLimit_struct>(w.axis, &Itf::TorqueProfileLimit, {{}, -1.0, 1.0, 0}).Result, 7);
    EXPECT_EQ(Call<TorqueProfileOn_struct>(w.axis, &Itf::TorqueProfileOn, {}).Result, 7);
    // Off answers 0 whatever the profile says.
    EXPECT_EQ(Call<TorqueProfileOff_struct>(w.axis, &Itf::TorqueProfileOff, {}).Result, 0);
    EXPECT_EQ(Call<TorqueProfileState_struct>(w.axis, &Itf::TorqueProfileState, {}).Result, 7);
    // The list is compared as a whole, which checks the order, the arguments and that no handler
    // called the profile twice. It also shows that Off does reach the profile although its answer
    // is replaced.
    EXPECT_EQ(profile.m_calls,
              (std::vector<std::string>{"TorqueProfile 3 1.000000 2.000000", "TorqueProfileLimit -1.000000 1.000000",
                                        "TorqueProfileOn", "TorqueProfileOff", "TorqueProfileState"}));
    // The points are handed on in place, not copied.
    EXPECT_NE(profile.m_pPoints, nullptr);
    // The drive's profile itself: not available.
    CL_DriveOrimTorqueProfile plain(w.axis.m_pDrive);
    // With the plain class in place the answer is its own kNotAvailable, passed on like the 7
    // above; the -3 of the table belongs to a drive with no profile.
    w.axis.m_pDrive->m_pTorqueProfile = &plain;
    EXPECT_EQ(Call<TorqueProfileOn_struct>(w.axis, &Itf::TorqueProfileOn, {}).Result, CL_DriveOrimTorqueProfile::kNotAvailable);
  });
}

// ---------------------------------------------------------------------
// The Y offset.

struct YCase {
  const char* pcName;
  // False runs the axis up to state 2 only.
  bool bReady;
  // Whether the offset generator is switched on before the call.
  bool bEnabled;
  AxisYOffsetStart_struct r;
  int32_t lWant;
};

TEST(AxisIecItf, YOffsetStartChecksInOrderAndRecordsEveryOutcome) {
  // The cases fix the order of the checks: state with -5, generator with -6, then velocity with
  // -2, ramps with -3 and mode with -4. "state 2 before a bad velocity" shows the precedence: a
  // velocity of 0 alone gives -2, but in state 2 the answer is -5.
  const YCase cases[] = {
      {"state 2", false, true, {{}, 10.0, 100.0f, 1000.0f, 1000.0f, 0, 0}, -5},
      {"state 2 before a bad velocity", false, true, {{}, 10.0, 0.0f, 1000.0f, 1000.0f, 0, 0}, -5},
      {"generator disabled", true, false, {{}, 10.0, 100.0f, 1000.0f, 1000.0f, 0, 0}, -6},
      {"velocity 0", true, true, {{}, 10.0, 0.0f, 1000.0f, 1000.0f, 0, 0}, -2},
      {"velocity negative", true, true, {{}, 10.0, -1.0f, 1000.0f, 1000.0f, 0, 0}, -2},
      {"acceleration 0", true, true, {{}, 10.0, 100.0f, 0.0f, 1000.0f, 0, 0}, -3},
      {"deceleration 0", true, true, {{}, 10.0, 100.0f, 1000.0f, 0.0f, 0, 0}, -3},
      {"mode 4", true, true, {{}, 10.0, 100.0f, 1000.0f, 1000.0f, 4, 0}, -4},
      {"mode 0xFFFF", true, true, {{}, 10.0, 100.0f, 1000.0f, 1000.0f, 0xFFFF, 0}, -4},
      // Values that are no finite numbers: the target and the velocity
      // with the velocity's code, the ramps with theirs.
      {"target NaN", true, true, {{}, std::nan(""), 100.0f, 1000.0f, 1000.0f, 0, 0}, -2},
      {"target infinite", true, true, {{}, -HUGE_VAL, 100.0f, 1000.0f, 1000.0f, 0, 0}, -2},
      {"velocity infinite", true, true, {{}, 10.0, HUGE_VALF, 1000.0f, 1000.0f, 0, 0}, -2},
      {"acceleration infinite", true, true, {{}, 10.0, 100.0f, HUGE_VALF, 1000.0f, 0, 0}, -3},
      {"deceleration NaN", true, true, {{}, 10.0, 100.0f, 1000.0f, std::nanf(""), 0, 0}, -3},
  };
  for (const YCase& c : cases) {
    SCOPED_TRACE(c.pcName);
    InTask([&] {
      World w;
      w.ToReady(!c.bReady);
      if (c.bEnabled) w.EnableYOffset();
      // Switched on after the run-up, so that the recorded name and value can only come from the
      // call under test.
      w.Record();
      EXPECT_EQ(Call(w.axis, &Itf::AxisYOffsetStart, c.r).Result, c.lWant);
      EXPECT_EQ(w.Recorded(), "YOffsetStart");
      // A refusal is recorded with its code as well, so a trace shows why a start had no effect.
      EXPECT_EQ(w.RecordedInt(), c.lWant);
      // Nothing moves.
      for (int i = 0; i < 20; i++) w.axis.Step();
      // Checked after 20 cycles, in which a start accepted by mistake would have begun to move.
      EXPECT_EQ(w.axis.m_pYOffsetSg->m_dPosition, 0.0);
      // An accepted start writes its target here at once, so the 0 shows that the refusal came
      // before the drive was touched.
      EXPECT_EQ(w.axis.m_pDrive->m_dYOffsetRefPosition, 0.0);
    });
  }
}

TEST(AxisIecItf, YOffsetStartMovesTheDrivesReferenceNotItsPosition) {
  InTask([] {
    World w;
    w.ToReady();
    w.EnableYOffset();
    w.Record();
    EXPECT_EQ(Call<AxisYOffsetStart_struct>(w.axis, &Itf::AxisYOffsetStart,
                                            {{}, 10.0, 100.0f, 1000.0f, 1000.0f, 0, 0})
                  .Result,
              0);
    EXPECT_EQ(w.Recorded(), "YOffsetStart");
    EXPECT_EQ(w.RecordedInt(), 0);
    // The whole target reaches the drive within the call, before the first cycle; the generator's
    // position follows only with the steps below.
    EXPECT_EQ(w.axis.m_pDrive->m_dYOffsetRefPosition, 10.0);
    // Kept from before the move, as the value that the axis's own reference must hold in each
    // cycle.
    const double dRefPos = w.axis.m_pDrive->m_dRefPos;
    double dLast = 0.0;
    int iRising = 0;
    for (int i = 0; i < 400; i++) {
      w.axis.Step();
      const double dMechRef = w.axis.m_pDrive->m_dMechRefPos;
      // The drive's mechanical reference is the sum of the two, so the offset is added once and in
      // the same cycle.
      EXPECT_DOUBLE_EQ(dMechRef, w.axis.m_pDrive->m_dRefPos + w.axis.m_pYOffsetSg->m_dPosition);
      // Starts from 0 and may never fall back, so an overshoot that is taken back would fail as
      // well.
      EXPECT_GE(dMechRef, dLast);
      if (dMechRef > dLast) iRising++;
      dLast = dMechRef;
      // The axis's own reference does not take the offset.
      EXPECT_EQ(w.axis.m_pDrive->m_dRefPos, dRefPos);
    }
    // 10 units at 100 units/s with 1000 units/s² take 0.2 s: many cycles.
    EXPECT_GT(iRising, 100);
    EXPECT_DOUBLE_EQ(w.axis.m_pYOffsetSg->m_dPosition, 10.0);
  });
}

TEST(AxisIecItf, YOffsetStopBrakesToAnEndPointTheDriveKeeps) {
  InTask([] {
    World w;
    w.ToReady();
    w.EnableYOffset();
    w.Record();
    // 0: nothing, recorded with 0.
    EXPECT_EQ(Call<AxisYOffsetStop_struct>(w.axis, &Itf::AxisYOffsetStop, {{}, 0.0f, 0}).Result, 0);
    EXPECT_EQ(w.Recorded(), "YOffsetStop");
    EXPECT_EQ(w.RecordedInt(), 0);
    // A deceleration of 0 leaves the generator enabled, ready for the start that follows.
    EXPECT_EQ(w.axis.m_pYOffsetSg->m_lState, CL_PhaseSg::STATE_ENABLED);

    // A target of 100 units takes about 1.1 s at this velocity and these ramps, so the stop below
    // meets the move under way.
    ASSERT_EQ(w.axis.YOffsetStart(100.0, 100.0f, 1000.0f, 1000.0f, 0), 0);
    for (int i = 0; i < 150; i++) w.axis.Step();
    const double dAt = w.axis.m_pYOffsetSg->m_dPosition;
    // These two bounds are the condition for the rest: the move has begun, and enough way is left
    // for the braking to end short of the target.
    ASSERT_GT(dAt, 1.0);
    ASSERT_LT(dAt, 90.0);
    // The first stop already left "YOffsetStop" behind; the marker is set again so that the second
    // one has to record itself.
    w.axis.SetLastIecPou("Before", nullptr, 0);
    EXPECT_EQ(Call<AxisYOffsetStop_struct>(w.axis, &Itf::AxisYOffsetStop, {{}, 1000.0f, 0}).Result, 0);
    EXPECT_EQ(w.Recorded(), "YOffsetStop");
    // The stop replaces the generator's target by the point where braking ends. From the full 100
    // units/s at 1000 units/s² that is 5 units further on, hence between the present position and
    // 100.
    const double dEnd = w.axis.m_pYOffsetSg->m_dRefPos;
    EXPECT_LT(dEnd, 100.0);
    EXPECT_GT(dEnd, dAt);
    // The drive must get the same end point, or it would keep the old target of 100 while the
    // generator stands elsewhere.
    EXPECT_EQ(w.axis.m_pDrive->m_dYOffsetRefPosition, dEnd);
    for (int i = 0; i < 400; i++) w.axis.Step();
    EXPECT_NEAR(w.axis.m_pYOffsetSg->m_dPosition, dEnd, 1e-9);
  });
}

// The run-up re-initialises the drive in phase 0 after the configuration
// switched the Y offset on: it stays on, so that a start reaches the drive
// as it reaches the generator.
TEST(AxisIecItf, TheYOffsetSwitchedOnSurvivesTheRunUpsReinitialisation) {
  // Runs with the switch off too, which shows that the reinitialisation keeps the setting and does
  // not simply turn it on.
  for (const bool bOn : {true, false}) {
    SCOPED_TRACE(bOn);
    InTask([&] {
      World w;
      uint8_t uc = bOn ? 1 : 0;
      ASSERT_EQ(w.axis.m_pDrive->SetYOffsetEnable(&uc), 0);
      // Comes between the switch and the run-up; this is the call that could reset the setting.
      ASSERT_EQ(w.axis.m_pDrive->TasksPhase0(0), 0);
      EXPECT_EQ(w.axis.m_pDrive->m_bYOffsetEnable, bOn);
      w.ToReady();
      // The switched-off case is refused with -6, so its reference has to stay at 0 below.
      EXPECT_EQ(w.axis.YOffsetStart(10.0, 100.0f, 1000.0f, 1000.0f, 0), bOn ? 0 : -6);
      for (int i = 0; i < 400; i++) w.axis.Step();
      EXPECT_DOUBLE_EQ(w.axis.m_pDrive->m_dMechRefPos, bOn ? 10.0 : 0.0);
    });
  }
}

// ---------------------------------------------------------------------
// Termination by job id.

TEST(AxisIecItf, PosTerminate2EndsOnlyTheRunningJob) {
  struct Case {
    const char* pcName;
    int32_t lJobId;
    int32_t lWant;
    // The value wanted of the generators' terminate flag after the call.
    int32_t lTerminated;
  };
  for (const Case& c : {Case{"a stale id", 6, 1, 0}, Case{"the running id", 7, 0, 1}}) {
    SCOPED_TRACE(c.pcName);
    InTask([&] {
      World w;
      w.ToReady();
      // Job 7 goes to an idle axis and is accepted with 0. Its 1000 units at 10 units/s leave it
      // far from done after the few cycles below.
      ASSERT_EQ(w.axis.m_pAxisMJob->PosStart2(1000.0, 10.0, 0.0, 100.0, 100.0, 0.0, 0, 7), 0);
      for (int i = 0; i < 5; i++) w.axis.Step();
      // The job must really be running under its id, otherwise both calls would be judged against
      // no job.
      ASSERT_EQ(w.axis.m_pAxisSm->m_eState, AXIS_STATE_MASTER_JOB);
      ASSERT_EQ(w.axis.m_pAxisSm->m_lMJobId, 7);
      EXPECT_EQ(Call<PosTerminate2_struct>(w.axis, &Itf::PosTerminate2, {{}, c.lJobId, 0}).Result, c.lWant);
      // Both position generators get the flag, and for a stale id neither of them may.
      EXPECT_EQ(w.axis.m_pSgPos->m_bTerminate.load(), c.lTerminated);
      EXPECT_EQ(w.axis.m_pSgPos3->m_bTerminate.load(), c.lTerminated);
      w.axis.Step();
      // Only the stale id is checked here: the job goes on in the next cycle. For the running id
      // the flags above are the proof.
      if (c.lTerminated == 0) { EXPECT_EQ(w.axis.m_pAxisSm->m_eState, AXIS_STATE_MASTER_JOB); }
    });
  }
}

// An axis without its sub-objects: the state machine's rows fail, the
// buffer and drive rows leave the preset.
class BareAxis final : public CL_Axis {
 public:
  // Nothing attaches a state machine, job buffers or a drive to this axis, and the method below
  // answers null for the slave, so the handlers must check each pointer before they use it.
  BareAxis() : CL_Axis(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(axistest::kLogAdr), 0xE6, nullptr, 1) {}
  CL_SercosSlave* GetSercosSlaveRef() override { return nullptr; }
};

TEST(AxisIecItf, AnAxisWithoutItsObjectsAnswersTheFailureCodes) {
  InTask([] {
    BareAxis a;
    // Differs from the 1 for a stale id, so a caller can tell an axis without a state machine from
    // a job that is no longer running.
    EXPECT_EQ(Call<PosTerminate2_struct>(a, &Itf::PosTerminate2, {{}, 1, 0}).Result, -90);
    EXPECT_EQ(Call<FC_UserRefGeneratorStart_struct>(a, &Itf::FC_UserRefGeneratorStart, {}).Result, -99);
    // Without a drive the answer is -3, while in the table a drive without a profile leaves the
    // preset of -1.
    EXPECT_EQ(Call<TorqueProfileState_struct>(a, &Itf::TorqueProfileState, {}).Result, -3);
    EXPECT_EQ(Call<TorqueProfileOn_struct>(a, &Itf::TorqueProfileOn, {}).Result, -3);
    // This and the next two are the presets from Call, not codes of the handlers.
    EXPECT_EQ(Call<AxisBufClear_struct>(a, &Itf::AxisBufClear, {}).Result, -1);
    EXPECT_EQ(Call<GetAxisState_struct>(a, &Itf::GetAxisState, {}).Result, -1);
    EXPECT_EQ(Call<GetRefPosition_struct>(a, &Itf::GetRefPosition, {}).Result, -1.0);
    // The same -5 as for an axis that is not ready. It is called directly, without the record.
    EXPECT_EQ(a.YOffsetStart(1.0, 1.0f, 1.0f, 1.0f, 0), -5);
  });
}

}  // namespace
