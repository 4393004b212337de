// The axis state machine over the test axis with recording generator
// doubles: one scenario table from power-up through jobs, stops, a lost
// enable and lost readiness; the sampling of the status word around a
// cycle without valid data; a refused start; the slave-job rules; the
// generic-drive rules; and the state test IEC programs ask.
#include "AxisSm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Axis.h"
#include "AxisCtrl.h"
#include "AxisMJob.h"
#include "AxisSJob.h"
#include "AxisTestAxis.h"
#include "DiagTestDoubles.h"
#include "PhaseSg.h"
#include "SgCam.h"
#include "SgPos.h"
#include "SgPos3.h"
#include "SgUser.h"
#include "TestIecPouCallContr.h"

using axistest::SimAxis;

// ---------------------------------------------------------------------
// Generator doubles: they record their calls; a started job or ramp runs
// (Cycle answers 1) until the test ends it.
namespace {

// A started job leaves d1 and d2 at 0; a stop ramp records its deceleration in d1 and its share or
// jerk in d2.
struct SgCall {
  std::string name;
  double d1;
  double d2;
};
std::vector<SgCall> s_calls;
// What the doubles answer to a job start: 0 accepts it, anything else refuses it and leaves the
// run flag alone. Stop ramps do not look at it.
int32_t s_lStartAnswer = 0;
bool s_bPosRuns = false;
bool s_bPos3Runs = false;
bool s_bMCamRuns = false;
bool s_bSCamRuns = false;

// The call is recorded before the answer is considered, so a refused start shows up in Names()
// too.
int32_t Started(const char* pcName, bool* pbRuns) {
  s_calls.push_back({pcName, 0.0, 0.0});
  if (s_lStartAnswer == 0) *pbRuns = true;
  return s_lStartAnswer;
}

std::vector<std::string> Names() {
  std::vector<std::string> v;
  for (const SgCall& c : s_calls) v.push_back(c.name);
  return v;
}

}  // namespace

// These are definitions of the generator classes' own members, so linking the real ones into the
// same binary would define them twice.
void CL_Sg::Init(CL_Axis* pAxis) { m_pDriveOrim = pAxis->m_pDriveOrim; }
int32_t CL_SgPos::Cycle() { return s_bPosRuns ? 1 : 0; }
int32_t CL_SgPos::StartPosStart(const S_MJobPosStart*) { return Started("SgPos::StartPosStart", &s_bPosRuns); }
// Unlike a job start a stop ramp cannot be refused: it sets the run flag whatever s_lStartAnswer
// says.
void CL_SgPos::StartPosStop(float fDec, double dShare) {
  s_calls.push_back({"SgPos::StartPosStop", fDec, dShare});
  s_bPosRuns = true;
}
// Does not clear the run flag, so after a job has been broken off s_bPosRuns stays true until a
// test or a new Rig resets it.
void CL_SgPos::PosTerminate() {}
int32_t CL_SgPos3::Cycle() { return s_bPos3Runs ? 1 : 0; }
int32_t CL_SgPos3::StartPosStart(const S_MJobPosStart3*, E_MJobType) {
  return Started("SgPos3::StartPosStart", &s_bPos3Runs);
}
void CL_SgPos3::StartPosStop(float fDec, double dJerk) {
  s_calls.push_back({"SgPos3::StartPosStop", fDec, dJerk});
  s_bPos3Runs = true;
}
void CL_SgPos3::PosTerminate() {}
int32_t CL_SgCam::CamRSetXLim(double, double, E_CamLimitMode, E_CamLimitMode) { return 0; }
void CL_SgCam::ResetDiag() {}
int32_t CL_SgMCam::Cycle() { return s_bMCamRuns ? 1 : 0; }
int32_t CL_SgMCam::CamMasterStart(const S_MJobCamMasterStart*) { return Started("SgMCam::CamMasterStart", &s_bMCamRuns); }
// Both cam master starts share one run flag, as CL_SgMCam::Cycle answers for either.
int32_t CL_SgMCam::CamMasterStart2(const S_MJobCamMasterStart2*) {
  return Started("SgMCam::CamMasterStart2", &s_bMCamRuns);
}
int32_t CL_SgSCam::Cycle() { return s_bSCamRuns ? 1 : 0; }
void CL_SgSCam::Init(CL_Axis* pAxis) { CL_Sg::Init(pAxis); }
int32_t CL_SgSCam::CamSlaveStart(const S_SJobCamSlaveStart*) { return Started("SgSCam::CamSlaveStart", &s_bSCamRuns); }
int32_t CL_SgSCam::CamSlaveCorrect1(const S_SJobCamSlaveCorrect1*) {
  return Started("SgSCam::CamSlaveCorrect1", &s_bSCamRuns);
}
CL_SgUser::CL_SgUser(CL_SercosDevice* p) : CL_Sg(p), m_pEvent(nullptr) {}
CL_SgUser::~CL_SgUser() = default;
int32_t CL_SgUser::Cycle() { return 0; }
int32_t CL_SgUser::Initialize() { return 0; }
// Refuses every start, so a user generator job could not run unnoticed in these tests.
int32_t CL_SgUser::Start(const S_MJobUserRefGeneratorStart*) { return -99; }
int32_t CL_SgUser::Remove() { return 0; }

namespace {

// The test axis with its parts at hand; jobs are placed into the buffers
// as the queuing operations leave them.
struct Rig {
  // The axis is built first and the doubles' globals are reset afterwards, so calls made during
  // construction are not counted. The globals outlive a Rig, hence the reset for each new one.
  explicit Rig(int32_t lLogAdr = axistest::kLogAdr) : axis(lLogAdr) {
    s_calls.clear();
    s_lStartAnswer = 0;
    s_bPosRuns = s_bPos3Runs = s_bMCamRuns = s_bSCamRuns = false;
  }
  // The recording switch is static and would otherwise stay on for the tests that follow.
  ~Rig() { CL_TestIecPouCallContr::SetTestIecPouCallEnable(false); }
  CL_AxisCtrl& Ctrl() { return *axis.m_pAxisCtrl; }
  CL_AxisSm& Sm() { return *axis.m_pAxisSm; }
  axistest::SimDrive& Drive() { return *axis.m_pDrive; }

  // The entry is cleared and filled between InsertBegin and InsertEnd. The positioning data stays
  // zero, which is enough because the generator doubles ignore it.
  void QueuePos(int32_t lId) {
    S_AxisMJobBuf* p = axis.m_pAxisMJob->m_pBuf->InsertBegin();
    std::memset(p, 0, sizeof *p);
    p->eType = MJOB_POS_START;
    p->lJobId = lId;
    axis.m_pAxisMJob->m_pBuf->InsertEnd();
  }
  // lLink decides which slave job may run beside this cam; the slave job rules are tabulated in
  // SlaveJobsStartOnlyBesideAMasterCamWithAMatchingLink.
  void QueueCam(int32_t lId, int32_t lLink) {
    S_AxisMJobBuf* p = axis.m_pAxisMJob->m_pBuf->InsertBegin();
    std::memset(p, 0, sizeof *p);
    p->eType = MJOB_CAM_MASTER_START;
    p->lJobId = lId;
    p->u.CamMasterStart.lSJobLink = lLink;
    axis.m_pAxisMJob->m_pBuf->InsertEnd();
  }
  void QueueSlave(int32_t lId) {
    S_AxisSJobBuf* p = axis.m_pAxisSJob->m_pBuf->InsertBegin();
    std::memset(p, 0, sizeof *p);
    p->eType = SJOB_CAM_SLAVE_START;
    p->lJobId = lId;
    axis.m_pAxisSJob->m_pBuf->InsertEnd();
  }
  void FreeEnable() {
    Ctrl().SysSetControllerEnable();
    Ctrl().UserSetControllerEnable();
    Ctrl().SercosSetControllerEnable();
    Ctrl().SysResetControllerStop();
  }
  // From power-up to state 3 with S 0xC000 and status bit 3.
  void ToReady() {
    // The status word alone is not enough: with the enable blocked the machine stays in state 1.
    // Three steps are needed because it climbs one state per cycle, 0 to 1 to 2 to 3.
    FreeEnable();
    Drive().Inject(0xC008);
    for (int i = 0; i < 3; i++) axis.Step();
  }
  // Reads an axis parameter by its number within the axis type, such as 0x43 for the running
  // master job's id. The result stays 0 if LesePar writes nothing.
  int32_t Par(uint32_t ulNumber) {
    int32_t l = 0;
    axis.LesePar(static_cast<int>(CL_Axis::kParType | ulNumber), &l);
    return l;
  }

  SimAxis axis;
};

class AxisSmTest : public diagtest::DiagFixture {};

// One row: what the test does before the cycle, the state and readiness
// after it, and what else must hold.
struct Row {
  // A null before leaves the inputs as they were for one more cycle; a null check means that state
  // and readiness say enough.
  const char* pcWhat;
  std::function<void(Rig&)> before;
  int32_t lState;
  bool bReady;
  std::function<void(Rig&)> check;
};

// All rows run on one Rig and each starts from the state the row before it left, so a row cannot
// be moved, added or removed without following the states through the rest.
TEST_F(AxisSmTest, ScenarioFromPowerUpThroughJobsStopsAndLostEnable) {
  InTask([] {
    Rig r;
    r.Drive().m_bEcho = false;
    const std::vector<Row> vRows = {
        {"S 0", [](Rig& g) { g.Drive().Inject(0x0000); }, 0, false, nullptr},
        {"S 0x4000", [](Rig& g) { g.Drive().Inject(0x4000); }, 1, false, nullptr},
        {"S 0x8000 with the enable blocked", [](Rig& g) { g.Drive().Inject(0x8000); }, 1, false, nullptr},
        {"enable freed", [](Rig& g) { g.FreeEnable(); }, 2, false, nullptr},
        {"S 0xC000 without bit 3 waits", [](Rig& g) { g.Drive().Inject(0xC000); }, 2, false, nullptr},
        {"S 0xC000 with bit 3", [](Rig& g) { g.Drive().Inject(0xC008); }, 3, true,
         [](Rig& g) { EXPECT_EQ(g.Par(0x45) & 0xFF, 1); }},
        {"a queued job starts in the same cycle", [](Rig& g) { g.QueuePos(21); }, 5, true,
         [](Rig& g) {
           // The parameters must agree with the machine: 0x43 holds the id of the job just queued,
           // 0x0F the state 5.
           EXPECT_EQ(g.Par(0x43), 21);
           EXPECT_EQ(g.Par(0x0F), 5);
           EXPECT_EQ(Names(), std::vector<std::string>{"SgPos::StartPosStart"});
         }},
        {"the job runs", nullptr, 5, true, nullptr},
        {"the job ends with another queued", [](Rig& g) {
           // Job 22 is in the buffer before job 21 ends, so the machine goes from job to job
           // within one cycle and state 3 is not seen in between.
           g.QueuePos(22);
           s_bPosRuns = false;
         }, 5, true, [](Rig& g) {
           EXPECT_EQ(g.Sm().m_lMJobId, 22);
           EXPECT_TRUE(g.axis.m_pAxisMJob->m_pBuf->GetEmpty());
         }},
        {"a user stop ramps on the positioning generator", [](Rig& g) {
           // Drops the earlier job starts, so that the size check below counts the calls of this
           // cycle alone.
           s_calls.clear();
           g.axis.m_pYOffsetSg->m_fDecPar = 500.0f;
           g.axis.m_pYAmplSg->m_fDecPar = 0.0f;
           g.Ctrl().UserSetControllerStop(10.0f);
         }, 7, false, [](Rig& g) {
           ASSERT_EQ(s_calls.size(), 1u);
           EXPECT_EQ(s_calls[0].name, "SgPos::StartPosStop");
           // Compared with the deceleration the control holds in effect, not with the 10 passed
           // in, since the control decides what value it keeps.
           EXPECT_FLOAT_EQ(static_cast<float>(s_calls[0].d1), g.Ctrl().m_fActStopDec);
           EXPECT_FLOAT_EQ(g.Sm().m_fRampDec, g.Ctrl().m_fActStopDec);
           // The Y offset generator brakes with its own deceleration; the
           // amplitude generator has none and is left alone.
           EXPECT_GT(g.axis.m_pYOffsetSg->m_dRefDec, 0.0);
           EXPECT_EQ(g.axis.m_pYAmplSg->m_dRefDec, 0.0);
         }},
        {"the ramp runs", nullptr, 7, false, nullptr},
        {"a stronger deceleration restarts the ramp", [](Rig& g) {
           s_calls.clear();
           // 50 is stronger than the 10 the ramp was started with, so the generator is started
           // again. The 20 of the next row lies below 50 and starts nothing.
           g.Ctrl().UserSetControllerStop(50.0f);
         }, 7, false, [](Rig& g) {
           ASSERT_EQ(s_calls.size(), 1u);
           EXPECT_FLOAT_EQ(static_cast<float>(s_calls[0].d1), g.Ctrl().m_fActStopDec);
         }},
        {"a weaker one does not", [](Rig& g) {
           s_calls.clear();
           g.Ctrl().UserSetControllerStop(20.0f);
         }, 7, false, [](Rig&) { EXPECT_TRUE(s_calls.empty()); }},
        {"the ramp ends", [](Rig&) { s_bPosRuns = false; }, 8, false,
         [](Rig& g) { EXPECT_EQ(g.Sm().m_fRampDec, 0.0f); }},
        {"stopped while the stop holds", nullptr, 8, false, nullptr},
        {"the stop withdrawn", [](Rig& g) { g.Ctrl().UserResetControllerStop(); }, 3, true, nullptr},
        {"the next job", [](Rig& g) { g.QueuePos(23); }, 5, true, nullptr},
        {"the enable blocked during the job: reference follows actual", [](Rig& g) {
           // An active drive on the bus, whose reference follows.
           g.Drive().SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
           // Marks the received data as valid; without it the status word written next would not
           // be sampled.
           g.Drive().m_ReceiveImage.uwConnectionControl = 1;
           g.Drive().m_ReceiveImage.uwDriveWord = 0xC008;
           *g.Drive().GetRefPositionRef() = 5.0;
           // Low word first, so the actual position becomes 1000. The reference was put at 5 to
           // make it visible that it moves to the actual.
           const uint16_t auw[2] = {1000, 0};
           std::memcpy(g.Drive().m_ReceiveImage.aucData, auw, sizeof auw);
           g.Ctrl().UserResetControllerEnable();
         }, 0, false, [](Rig& g) {
           // Back to a virtual drive, so that the rows below can inject their status words again.
           g.Drive().SetSlaveType(CL_SercosSlave::SLAVETYPE_VIRTUAL);
           EXPECT_DOUBLE_EQ(*g.Drive().GetRefPositionRef(), *g.Drive().GetPositionRef());
           EXPECT_DOUBLE_EQ(*g.Drive().GetRefPositionRef(), 1000.0);
         }},
        {"the enable back: up through 1", [](Rig& g) { g.Ctrl().UserSetControllerEnable(); }, 1, false, nullptr},
        {"and 2", nullptr, 2, false, nullptr},
        {"and 3", nullptr, 3, true, nullptr},
        {"a job again", [](Rig& g) { g.QueuePos(24); }, 5, true, nullptr},
        {"the drive drops to 0x8000", [](Rig& g) { g.Drive().Inject(0x8000); }, 2, false,
         [](Rig&) { EXPECT_EQ(Names().back(), "SgPos::StartPosStart"); }},
        {"S 0xC000 with bit 3 again", [](Rig& g) { g.Drive().Inject(0xC008); }, 3, true,
         [](Rig& g) { EXPECT_TRUE(g.axis.m_pAxisMJob->m_pBuf->GetEmpty()); }},
        {"and a job", [](Rig& g) { g.QueuePos(25); }, 5, true, nullptr},
        {"the drive drops to 0x4000", [](Rig& g) { g.Drive().Inject(0x4000); }, 1, false, nullptr},
        {"S 0: not ready", [](Rig& g) { g.Drive().Inject(0x0000); }, 0, false, nullptr},
    };
    for (const Row& row : vRows) {
      SCOPED_TRACE(row.pcWhat);
      if (row.before) row.before(r);
      // One step per row, so each expected state is the one reached within a single cycle.
      r.axis.Step();
      EXPECT_EQ(r.Sm().m_eState, row.lState);
      EXPECT_EQ(r.Sm().GetAxisReady(), row.bReady);
      if (row.check) row.check(r);
    }
  });
}

TEST_F(AxisSmTest, AJerkStopRampsOnTheJerkLimitedGenerator) {
  InTask([] {
    Rig r;
    r.ToReady();
    r.QueuePos(3);
    r.axis.Step();
    ASSERT_EQ(r.Sm().m_eState, AXIS_STATE_MASTER_JOB);
    s_calls.clear();
    // UserSetControllerStopJerk takes no arguments but works from these two members, so they are
    // set before the call.
    r.Ctrl().m_dControllerStopDec = 1000.0;
    r.Ctrl().m_dControllerStopJerk = 1e6;
    r.Ctrl().UserSetControllerStopJerk();
    r.axis.Step();
    EXPECT_EQ(r.Sm().m_eState, AXIS_STATE_STOPPING);
    ASSERT_EQ(Names(), std::vector<std::string>{"SgPos3::StartPosStop"});
    EXPECT_FLOAT_EQ(static_cast<float>(s_calls[0].d1), r.Ctrl().m_fActStopDec);
    EXPECT_DOUBLE_EQ(s_calls[0].d2, r.Ctrl().m_dActStopJerk);
    // s_bPosRuns is still true from the broken-off job. That the axis stops all the same shows
    // that only the generator carrying the ramp decides when it ends.
    s_bPos3Runs = false;
    r.axis.Step();
    EXPECT_EQ(r.Sm().m_eState, AXIS_STATE_STOPPED);
  });
}

// The jerk flag is set from the start, but until a jerk stop gives one no
// jerk is in effect: a system stop then ramps on the positioning
// generator with the stop's share.
TEST_F(AxisSmTest, AStopWithoutAJerkInEffectRampsOnThePositioningGenerator) {
  InTask([] {
    Rig r;
    r.ToReady();
    r.QueuePos(3);
    r.axis.Step();
    ASSERT_EQ(r.Sm().m_eState, AXIS_STATE_MASTER_JOB);
    // Both halves of the precondition: the flag is set and the jerk in effect is 0. Together they
    // must lead to the generator without jerk.
    ASSERT_TRUE(r.Ctrl().m_bStopWithJerk);
    ASSERT_EQ(r.Ctrl().m_dActStopJerk, 0.0);
    s_calls.clear();
    r.Ctrl().SysSetControllerStop();
    r.axis.Step();
    EXPECT_EQ(r.Sm().m_eState, AXIS_STATE_STOPPING);
    ASSERT_EQ(Names(), std::vector<std::string>{"SgPos::StartPosStop"});
    EXPECT_FLOAT_EQ(static_cast<float>(s_calls[0].d1), r.Ctrl().m_fActStopDec);
    EXPECT_EQ(s_calls[0].d2, r.Ctrl().m_dStopShare);
    s_bPosRuns = false;
    r.axis.Step();
    EXPECT_EQ(r.Sm().m_eState, AXIS_STATE_STOPPED);
  });
}

// The ramp stays on the generator it was started on when the stop's jerk
// flag changes under it; only a restart takes the flag in force.
TEST_F(AxisSmTest, TheRampKeepsItsGeneratorWhenTheJerkFlagChanges) {
  InTask([] {
    Rig r;
    r.ToReady();
    // No job is running here; a stop from ready goes through the stopping state as well.
    r.Ctrl().UserSetControllerStop(50.0f);
    r.axis.Step();
    ASSERT_EQ(r.Sm().m_eState, AXIS_STATE_STOPPING);
    // A jerk stop with a weaker deceleration: the flag turns, no restart.
    r.Ctrl().m_dControllerStopDec = 1.0;
    r.Ctrl().UserSetControllerStopJerk();
    ASSERT_TRUE(r.Ctrl().m_bStopWithJerk);
    ASSERT_LT(r.Ctrl().m_fActStopDec, r.Sm().m_fRampDec);
    s_calls.clear();
    r.axis.Step();
    // s_bPos3Runs is false, so a machine that had changed over to the jerk-limited generator would
    // have found the ramp finished and be in STOPPED by now.
    EXPECT_EQ(r.Sm().m_eState, AXIS_STATE_STOPPING);
    EXPECT_TRUE(s_calls.empty());
    s_bPosRuns = false;
    r.axis.Step();
    EXPECT_EQ(r.Sm().m_eState, AXIS_STATE_STOPPED);
  });
}

TEST_F(AxisSmTest, OneCycleWithoutValidDataKeepsTheStatus) {
  struct Case {
    const char* pcWhat;
    uint16_t uwConnectionControl;
    uint32_t ulErrors;
    int32_t lState;
  };
  // Invalid data is bridged while the error count is 0 or 1 and believed lost from 2 on. In the
  // last case the data is valid, so its status word counts at once.
  const Case aCases[] = {
      {"invalid, first missed cycle", 0, 1, AXIS_STATE_READY},
      {"invalid, no count yet", 0, 0, AXIS_STATE_READY},
      {"invalid, second missed cycle", 0, 2, AXIS_STATE_NOT_READY},
      {"valid", 1, 0, AXIS_STATE_NOT_READY},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcWhat);
    InTask([&] {
      Rig r;
      r.ToReady();
      ASSERT_EQ(r.Sm().m_eState, AXIS_STATE_READY);
      // An active slave: the master writes the image, the drive reads none.
      r.Drive().SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
      // A zero status word means not ready. The state after the cycle therefore tells whether the
      // word was sampled (NOT_READY) or the previous one kept (READY).
      r.Drive().m_ReceiveImage.uwDriveWord = 0;
      r.Drive().m_ReceiveImage.uwConnectionControl = c.uwConnectionControl;
      r.Drive().m_ulConnectionErrorCounter = c.ulErrors;
      r.axis.Cycle();
      EXPECT_EQ(r.Sm().m_eState, c.lState);
    });
  }
}

TEST_F(AxisSmTest, ARefusedStartIsReportedOnceAndDropped) {
  InTask([] {
    Rig r;
    r.ToReady();
    // Throws away what the run-up may have reported, so that the count of one below belongs to the
    // refused start.
    diagtest::TakeMessages();
    s_lStartAnswer = -3;
    r.QueuePos(7);
    r.axis.Step();
    EXPECT_EQ(r.Sm().m_eState, AXIS_STATE_READY);
    EXPECT_TRUE(r.Sm().GetAxisReady());
    // The job leaves the buffer although it was refused; if it stayed, it would be tried and
    // reported again in each cycle.
    EXPECT_TRUE(r.axis.m_pAxisMJob->m_pBuf->GetEmpty());
    std::vector<S_DiagMessage> v = diagtest::TakeMessages();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].lCode, CL_AxisSm::kDiagStartFailed);
    EXPECT_EQ(std::string(v[0].acText), "GT=1,MJId=7");
    EXPECT_EQ(v[0].eMsgType, 2u);
    // Never tried again.
    r.axis.Step();
    r.axis.Step();
    EXPECT_TRUE(diagtest::TakeMessages().empty());
    // Three cycles have run since the job was queued, but only one start is on record.
    EXPECT_EQ(Names(), std::vector<std::string>{"SgPos::StartPosStart"});
  });
}

TEST_F(AxisSmTest, SlaveJobsStartOnlyBesideAMasterCamWithAMatchingLink) {
  struct Case {
    const char* pcWhat;
    bool bCam;
    int32_t lLink;
    int32_t lSlaveId;
    int32_t lState;
  };
  // Link 0 accepts any slave job, here id 3. A positive link must equal the id: 8 takes slave 8, 7
  // does not. A negative link takes none, and neither does a positioning job.
  const Case aCases[] = {
      {"cam, link 0", true, 0, 3, AXIS_STATE_MASTER_SLAVE_JOB},
      {"cam, link 8, slave 8", true, 8, 8, AXIS_STATE_MASTER_SLAVE_JOB},
      {"cam, link 7, slave 8", true, 7, 8, AXIS_STATE_MASTER_JOB},
      {"cam, negative link", true, -1, 3, AXIS_STATE_MASTER_JOB},
      {"positioning", false, 0, 3, AXIS_STATE_MASTER_JOB},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcWhat);
    InTask([&] {
      Rig r;
      r.ToReady();
      // The slave job is queued first and already waits when the master starts, so a matching pair
      // reaches the joint state in a single cycle.
      r.QueueSlave(c.lSlaveId);
      if (c.bCam)
        r.QueueCam(40, c.lLink);
      else
        r.QueuePos(40);
      r.axis.Step();
      EXPECT_EQ(r.Sm().m_eState, c.lState);
      EXPECT_TRUE(r.Sm().GetAxisReady());
      if (c.lState == AXIS_STATE_MASTER_SLAVE_JOB) {
        EXPECT_EQ(r.Sm().m_lSJobId, c.lSlaveId);
      }
      // Still waiting in its buffer unless it started; a running job keeps
      // trying it every cycle.
      EXPECT_EQ(r.axis.m_pAxisSJob->m_pBuf->GetEmpty(), c.lState == AXIS_STATE_MASTER_SLAVE_JOB);
      // A second cycle changes nothing: a slave job that did not match is not let in later.
      r.axis.Step();
      EXPECT_EQ(r.Sm().m_eState, c.lState);
    });
  }
}

TEST_F(AxisSmTest, MasterSlaveJobEndsToTheMasterOrToReady) {
  InTask([] {
    Rig r;
    r.ToReady();
    r.QueueSlave(1);
    r.QueueCam(40, 0);
    r.axis.Step();
    ASSERT_EQ(r.Sm().m_eState, AXIS_STATE_MASTER_SLAVE_JOB);
    // The slave ends: back to the master job, and the next slave job
    // starts in the same cycle.
    r.QueueSlave(2);
    // The first slave job ends with job 2 already queued. Starting job 2 sets this flag again, so
    // the state reads the same as before and only the job id shows the change.
    s_bSCamRuns = false;
    r.axis.Step();
    EXPECT_EQ(r.Sm().m_eState, AXIS_STATE_MASTER_SLAVE_JOB);
    EXPECT_EQ(r.Sm().m_lSJobId, 2);
    // The master ends: ready, the slave no longer cycled.
    s_bMCamRuns = false;
    // s_bSCamRuns is still true here, so it is the end of the master alone that takes the axis to
    // ready.
    r.axis.Step();
    EXPECT_EQ(r.Sm().m_eState, AXIS_STATE_READY);
    EXPECT_TRUE(r.Sm().GetAxisReady());
  });
}

TEST_F(AxisSmTest, AGenericDriveIdleWithoutStatusBit3FallsBackToPowerReady) {
  InTask([] {
    Rig r(axistest::kGenericLogAdr);
    r.ToReady();
    ASSERT_EQ(r.Sm().m_eState, AXIS_STATE_READY);
    // The ready word 0xC008 without bit 3. The drive still has power, so the axis falls back one
    // state to 2 and not further.
    r.Drive().Inject(0xC000);
    r.axis.Step();
    EXPECT_EQ(r.Sm().m_eState, AXIS_STATE_POWER_READY);
    EXPECT_FALSE(r.Sm().GetAxisReady());
  });
}

TEST_F(AxisSmTest, AGenericDriveLogicReadyClearsADriveOnWithoutEnable) {
  struct Case {
    const char* pcWhat;
    int32_t lLogAdr;
    uint16_t uwCtrl;
    uint16_t uwCtrlAfter;
  };
  // 0x4000 is drive on and 0x8000 the enable. Only the generic drive with drive on alone has the
  // bit taken away; with both bits set, or on another drive, the word stays.
  const Case aCases[] = {
      {"generic, drive on only", axistest::kGenericLogAdr, 0x4000, 0x0000},
      {"generic, drive on and enable", axistest::kGenericLogAdr, 0xC000, 0xC000},
      {"other drive", axistest::kLogAdr, 0x4000, 0x4000},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcWhat);
    InTask([&] {
      Rig r(c.lLogAdr);
      r.Drive().Inject(0x4000);
      r.Drive().CycleRead();
      r.axis.Cycle();
      ASSERT_EQ(r.Sm().m_eState, AXIS_STATE_LOGIC_READY);
      // Written only once the logic-ready state is reached, so the next cycle is the one that
      // judges it.
      r.Drive().m_uwCtrlWord = c.uwCtrl;
      r.Drive().CycleRead();
      r.axis.Cycle();
      EXPECT_EQ(r.Sm().m_eState, AXIS_STATE_LOGIC_READY);
      // The mask limits the comparison to the two bits in question; other bits of the control word
      // may change.
      EXPECT_EQ(r.Drive().m_uwCtrlWord & 0xC000, c.uwCtrlAfter);
    });
  }
}

TEST_F(AxisSmTest, TestStateLTReadyIsTrueBelowTheJobStatesAndRecorded) {
  InTask([] {
    Rig r;
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(true);
    for (int32_t l : {0, 1, 2, 3, 5, 6, 7, 8}) {
      SCOPED_TRACE(l);
      // The state is written directly and no cycle runs, so the answer depends on this value
      // alone.
      r.Sm().m_eState = static_cast<E_AxisState>(l);
      const bool b = r.Sm().TestStateLTReady();
      // Ready itself, state 3, still answers true; master job, state 5, is the first to answer
      // false.
      EXPECT_EQ(b, l <= 3);
      EXPECT_STREQ(r.axis.GetLastIecPouName(), "TestStateLTReady");
      ASSERT_EQ(r.axis.GetSizeOfLastIecPouReturn(), 1);
      EXPECT_EQ(r.axis.GetLastIecPouReturn()[0], b ? 1 : 0);
    }
  });
}

TEST_F(AxisSmTest, ADisabledDriveStopsTheWholeAxisCycle) {
  InTask([] {
    Rig r;
    r.Drive().Inject(0x4000);
    r.Drive().m_bYOffsetEnable = true;
    // A started generator at 1 with a target of 100 would move in any cycle that reached it, so a
    // position still at 1 proves that the cycle stopped before the generators.
    r.axis.m_pYOffsetSg->m_dPosition = 1.0;
    r.axis.m_pYOffsetSg->m_lState = CL_PhaseSg::STATE_STARTED;
    r.axis.m_pYOffsetSg->m_dRefPos = 100.0;
    r.Drive().SetSlaveType(CL_SercosSlave::SLAVETYPE_DISABLED);
    r.axis.Cycle();
    EXPECT_EQ(r.Sm().m_eState, AXIS_STATE_NOT_READY);
    EXPECT_EQ(r.axis.m_pYOffsetSg->m_dPosition, 1.0);
    // The counter-check: with the drive no longer disabled the same injected 0x4000 leads to state
    // 1, so it was the slave type that held the axis back.
    r.Drive().SetSlaveType(CL_SercosSlave::SLAVETYPE_VIRTUAL);
    r.Drive().CycleRead();
    r.axis.Cycle();
    EXPECT_EQ(r.Sm().m_eState, AXIS_STATE_LOGIC_READY);
  });
}

}  // namespace
