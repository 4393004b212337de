// The axis job buffers: the ring buffer, the checks and conversions of the
// queuing operations against a drive with known maxima, a real profile
// table and the bus phase, the hand-over to the generators (doubles
// here) and the queuing from an IEC task while the real-time task starts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AxisMJob.h"
#include "AxisSJob.h"
#include "Diag.h"
#include "DriveTestDrive.h"
#include "ProfilContr.h"
#include "ProfilGerade.h"
#include "Sercos3.h"
#include "SgCam.h"
#include "SgPos.h"
#include "SgPos3.h"
#include "SgUser.h"
#include "TestIecPouCallContr.h"
#include "kernelHost.h"
#include "semLib.h"
#include "taskLib.h"

using namespace drivetest;

// ---------------------------------------------------------------------
// Generator doubles: they record what they were handed and answer
// s_lAnswer.
namespace {

// One call into a generator double. pSg tells which object was called and lets a test compare it
// with the pointer Start() hands out. lType stays -1 for calls that pass no job type. Only the
// record itself is copied, not the buffer entry around it, so the entry's type and job id cannot
// be read from stM or stS.
struct SgCall {
  std::string name;
  const CL_Sg* pSg;
  int32_t lType;
  S_AxisMJobBuf stM;  // a copy of the master record handed over
  S_AxisSJobBuf stS;
};
// Both are shared by the doubles and the tests. The World constructor clears the list and sets the
// answer back to 0, so a test that wants a refusal must set s_lAnswer after its world exists.
std::vector<SgCall> s_calls;
int32_t s_lAnswer = 0;

// Copies the record by value, because the slot it points into may be filled again after the job
// has started. pRec is read as raw bytes, so it must not be null.
template <class R>
int32_t Called(const char* pcName, const CL_Sg* pSg, const R* pRec, int32_t lType = -1) {
  SgCall c{pcName, pSg, lType, {}, {}};
  // The size test keeps the copy inside the target and lets one template serve master and slave
  // records. A record small enough for both lands in both, so a test must read the side that
  // matches the generator: stM for master jobs, stS for slave jobs.
  if constexpr (sizeof(R) <= sizeof(c.stM.u)) std::memcpy(&c.stM.u, pRec, sizeof(R));
  if constexpr (sizeof(R) <= sizeof(c.stS.u)) std::memcpy(&c.stS.u, pRec, sizeof(R));
  s_calls.push_back(c);
  return s_lAnswer;
}

}  // namespace

// The doubles need nothing from the axis but its drive pointer, so m_pDriveOrim on the axis must
// be set before a generator's Init() runs.
void CL_Sg::Init(CL_Axis* pAxis) { m_pDriveOrim = pAxis->m_pDriveOrim; }
int32_t CL_SgPos::Cycle() { return 0; }
int32_t CL_SgPos::StartPosStart(const S_MJobPosStart* p) { return Called("SgPos::StartPosStart", this, p); }
void CL_SgPos::StartPosStop(float, double) {}
void CL_SgPos::PosTerminate() {}
int32_t CL_SgPos3::Cycle() { return 0; }
// The one double that passes the job type on. PosStart3 and PosStart4 share this record and this
// generator, so the type is what tells a jerk in dJerk from a smoothing value.
int32_t CL_SgPos3::StartPosStart(const S_MJobPosStart3* p, E_MJobType e) {
  return Called("SgPos3::StartPosStart", this, p, e);
}
void CL_SgPos3::StartPosStop(float, double) {}
void CL_SgPos3::PosTerminate() {}
int32_t CL_SgCam::CamRSetXLim(double, double, E_CamLimitMode, E_CamLimitMode) { return 0; }
void CL_SgCam::ResetDiag() {}
int32_t CL_SgMCam::Cycle() { return 0; }
int32_t CL_SgMCam::CamMasterStart(const S_MJobCamMasterStart* p) { return Called("SgMCam::CamMasterStart", this, p); }
int32_t CL_SgMCam::CamMasterStart2(const S_MJobCamMasterStart2* p) {
  return Called("SgMCam::CamMasterStart2", this, p);
}
int32_t CL_SgSCam::Cycle() { return 0; }
void CL_SgSCam::Init(CL_Axis* pAxis) { CL_Sg::Init(pAxis); }
int32_t CL_SgSCam::CamSlaveStart(const S_SJobCamSlaveStart* p) { return Called("SgSCam::CamSlaveStart", this, p); }
int32_t CL_SgSCam::CamSlaveCorrect1(const S_SJobCamSlaveCorrect1* p) {
  return Called("SgSCam::CamSlaveCorrect1", this, p);
}
CL_SgUser::CL_SgUser(CL_SercosDevice* p) : CL_Sg(p), m_pEvent(nullptr) {}
CL_SgUser::~CL_SgUser() = default;
int32_t CL_SgUser::Cycle() { return 0; }
int32_t CL_SgUser::Initialize() { return 0; }
int32_t CL_SgUser::Start(const S_MJobUserRefGeneratorStart* p) { return Called("SgUser::Start", this, p); }
int32_t CL_SgUser::Remove() { return 0; }

namespace {

// A logical encoder as master: a double for the encoders' container.
double s_dMasterPos = 0.0;
// Hands out the address of s_dMasterPos instead of its value. The cam record keeps that pointer,
// and a test compares it with &s_dMasterPos to see that the right master was resolved.
class MasterEnc : public CL_SetposBasis {
 public:
  double* GetPositionRef() override { return &s_dMasterPos; }
};
MasterEnc s_master;
// Looks only at bits 16 to 23 of the packed address: 1 yields the single master, anything else
// yields null. The type part is ignored here, so the refusal of a wrong master type has to come
// from the job operation itself.
CL_SetposBasis* FindLogGeb(int32_t lLogAdr) { return (lLogAdr & 0x00FF0000) == 0x00010000 ? &s_master : nullptr; }

constexpr S_LogicalAddress kLogGeb{0x800D, 0, 0};   // type 0x0D instance 0
constexpr S_LogicalAddress kMissing{0x800D, 7, 0};  // no object there
// Same instance as kLogGeb, so only the type differs and a refusal cannot be put down to a missing
// object.
constexpr S_LogicalAddress kOther{0x8041, 0, 0};    // another type

// One axis with its drive (internal maxima 0.18 units/cycle and
// 0.03642805 units/cycle², i.e. 18000 units/s and 3642805 units/s² at
// T = 1), its generators and buffers; the master in phase 4; a profile
// table holding one straight line.
struct World {
  // Members are built in the order written: the cycle time first, then the axis, then the drive
  // and generators that are handed its address. They are destroyed in the reverse order, so the
  // axis outlives all that points to it. Keep this order when adding members.
  CycleTime t{1};
  TestAxis axis;
  TestDrive drive{&axis};
  CL_SgPos sgPos{&axis};
  CL_SgPos3 sgPos3{&axis};
  CL_SgMCam sgMCam{&axis};
  CL_SgSCam sgSCam{&axis};
  CL_SgUser sgUser{&axis};
  CL_AxisMJob mjob;
  CL_AxisSJob sjob;
  CL_Sercos3* pMaster;
  CL_ProfilContr* pProfiles;
  int32_t lProfil;

  // pProfiles must stand before lProfil among the members, because lProfil is the id that the new
  // table returns for its one straight line. Tests pass that id wherever a valid profile is
  // needed.
  World()
      : pMaster(new CL_Sercos3(S_LogicalAddress{0x8086, 0, 0})), pProfiles(new CL_ProfilContr()),
        lProfil(pProfiles->AddObjekt(new CL_ProfilGerade(), false)) {
    g_pSercos3 = pMaster;
    // The positioning calls and the master cam are refused in phases 2 and 3 where the tests try
    // them, so the world starts in phase 4 and a case lowers the phase when it wants the refusal.
    pMaster->m_lPhase = 4;
    // The field holds the velocity per percent: 100 % gives 100 * 0.18 = 18 units per cycle, which
    // is 18000 units/s at a cycle of 1 ms. The acceleration works alike: 100 * 0.03642805
    // units/cycle² times 1e6 gives 3642805 units/s².
    drive.m_fIntMaxVel = 0.18f;
    drive.m_dIntMaxAcc = 0.03642805f;
    axis.m_pDriveOrim = &drive;
    axis.m_pSgPos = &sgPos;
    axis.m_pSgPos3 = &sgPos3;
    axis.m_pSgMCam = &sgMCam;
    axis.m_pSgSCam = &sgSCam;
    axis.m_pSgUser = &sgUser;
    // The buffers are initialised last, when the axis already points to its drive and to each
    // generator.
    mjob.Init(&axis);
    sjob.Init(&axis);
    CL_AxisMJob::m_pfnLogGebFind = &FindLogGeb;
    s_calls.clear();
    s_lAnswer = 0;
  }
  // Puts back the process-wide state that a test may have changed: the encoder lookup, the call
  // recording and the trace switch. Without this a later test would start with recording or
  // console output switched on. The profile table is emptied before it is deleted.
  ~World() {
    CL_AxisMJob::m_pfnLogGebFind = nullptr;
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(false);
    g_ulKel7TestSwitch = 0;
    pProfiles->ProfilDeleteAllData();
    delete pProfiles;
    delete pMaster;
  }

  // Each numeric argument has its own value, so a swapped pair shows up in the record: offsets 1
  // and 2, Y scale 4, limits 5 and 6, set positions 7 and 8. The two limit modes differ for the
  // same reason.
  int32_t Cam(S_LogicalAddress stMaster, int32_t lProfil, double dXScale, E_SetPosMode eMaster = SETPOS_NONE,
              int32_t lJobId = -1) {
    return mjob.CamMasterStart(stMaster, lProfil, 1.0, 2.0, dXScale, 4.0, 5.0, 6.0, CAM_LIMIT_END,
                               CAM_LIMIT_SETPOS, eMaster, 7.0, SETPOS_REL, 8.0, lJobId);
  }
  // Both lists are zero-filled and valid, so a refusal comes from the counts or the scale under
  // test and not from what the lists hold.
  int32_t Cam2(int32_t lStartCount, int32_t lLimitCount, double dXScale = 1.0, int32_t lJobId = -1) {
    __EncoderList stStart{}, stLimit{};
    return mjob.CamMasterStart2(kLogGeb, lProfil, 1.0, 2.0, dXScale, 4.0, 5.0, 6.0, CAM_LIMIT_END, CAM_LIMIT_END,
                                &stStart, lStartCount, &stLimit, lLimitCount, lJobId);
  }
  // The job id doubles as target position, and the other values lie well inside the drive's range.
  // The call therefore succeeds in a fresh world, with 0 if there was room and 1 if it replaced an
  // entry. An id of -1 asks for an automatic one.
  int32_t Pos(int32_t lJobId) { return mjob.PosStart2(lJobId, 1000.0, 0.0, 1000.0, 1000.0, 0.0, 2, lJobId); }
  // The job ids in the master buffer, oldest first, started and dropped.
  std::vector<int32_t> Drain() {
    std::vector<int32_t> v;
    CL_Sg* pSg = nullptr;
    E_MGenType e = MGEN_NONE;
    int32_t lId = 0, lLink = 0;
    // Start() takes an entry out whether or not the generator accepts it, so the loop ends even
    // when s_lAnswer is a refusal. Each drained job also adds a call to s_calls.
    while (!mjob.m_pBuf->GetEmpty()) {
      mjob.Start(&pSg, &e, &lId, &lLink);
      v.push_back(lId);
    }
    return v;
  }
};

// Runs the body inside a kernel task with a world built there, since the code under test uses the
// kernel's services. Each call gets a new world, so the cases of a table cannot influence one
// another through buffers, job counters or drive state.
template <class F>
void InWorld(F&& f) {
  host::runInTaskFn([&] {
    World w;
    f(w);
  });
}

// ---------------------------------------------------------------------
// The ring buffer.

TEST(AxisBuf, AFullBufferKeepsItsOldestEntriesAndReplacesTheNewest) {
  struct Case {
    uint32_t ulCapacity;
    std::vector<int32_t> vQueued, vResults, vKept;
  } aCases[] = {
      {1, {1, 2}, {0, 1}, {2}},
      {3, {1, 2, 3, 4}, {0, 0, 0, 1}, {1, 2, 4}},
      {3, {1, 2, 3, 4, 5}, {0, 0, 0, 1, 1}, {1, 2, 5}},
      {16, {1, 2, 3}, {0, 0, 0}, {1, 2, 3}},
  };
  for (const Case& c : aCases) {
    InWorld([&](World& w) {
      SCOPED_TRACE(c.ulCapacity);
      ASSERT_EQ(w.mjob.m_pBuf->SetMaxEntries(c.ulCapacity), c.ulCapacity);
      for (size_t i = 0; i < c.vQueued.size(); i++) EXPECT_EQ(w.Pos(c.vQueued[i]), c.vResults[i]) << i;
      // Replacing does not change the number of entries, so the buffer still reports full after
      // more jobs than it can hold.
      EXPECT_EQ(w.mjob.GetFull(), c.vQueued.size() >= c.ulCapacity);
      EXPECT_EQ(w.Drain(), c.vKept);
    });
  }
}

// Taking and queuing in turn walks the slots around the ring.
TEST(AxisBuf, EntriesComeOutInOrderAcrossTheWrap) {
  InWorld([](World& w) {
    w.mjob.m_pBuf->SetMaxEntries(3);
    std::vector<int32_t> vOut;
    int32_t lNext = 1;
    for (int round = 0; round < 7; round++) {
      while (!w.mjob.m_pBuf->GetFull()) ASSERT_EQ(w.Pos(lNext++), 0);
      CL_Sg* pSg;
      E_MGenType e;
      int32_t lId, lLink;
      w.mjob.Start(&pSg, &e, &lId, &lLink);
      vOut.push_back(lId);
    }
    for (int32_t lId : w.Drain()) vOut.push_back(lId);
    ASSERT_EQ(vOut.size(), static_cast<size_t>(lNext - 1));
    for (size_t i = 0; i < vOut.size(); i++) EXPECT_EQ(vOut[i], static_cast<int32_t>(i + 1));
  });
}

TEST(AxisBuf, SetMaxEntriesOutsideOneToSixteenKeepsTheCapacityAndEmptiesTheBuffer) {
  InWorld([](World& w) {
    CL_AxisBuf<S_AxisMJobBuf>& b = *w.mjob.m_pBuf;
    EXPECT_EQ(b.GetMaxEntries(), 1u);
    struct Case {
      // The cases build on each other: 4 is accepted, then 0, 17 and 0xFFFFFFFF leave it at 4,
      // then the two ends of the range, 16 and 1, are accepted.
      uint32_t ulAsk, ulWant;
    } aCases[] = {{4, 4}, {0, 4}, {17, 4}, {0xFFFFFFFF, 4}, {16, 16}, {1, 1}};
    for (const Case& c : aCases) {
      // Queues one job before each call, so that an empty buffer afterwards is the work of
      // SetMaxEntries. This holds for refused sizes too: a call with a bad size still throws away
      // the waiting jobs.
      w.Pos(-1);
      ASSERT_FALSE(b.GetEmpty());
      EXPECT_EQ(b.SetMaxEntries(c.ulAsk), c.ulWant) << c.ulAsk;
      EXPECT_TRUE(b.GetEmpty()) << c.ulAsk;
      EXPECT_EQ(b.m_ulNextInsertIndex, 0u);
      EXPECT_EQ(b.m_ulNextRemoveIndex, 0u);
    }
  });
}

// An id of -1 draws the next number from the buffer's own counter, starting at 1. The explicit 7
// does not move that counter, so the sequence is 1, 7, 2, 3. Explicit ids can therefore coincide
// with automatic ones.
TEST(AxisBuf, AutomaticJobIdsCountOnPastExplicitOnes) {
  InWorld([](World& w) {
    w.mjob.m_pBuf->SetMaxEntries(16);
    EXPECT_EQ(w.Pos(-1), 0);
    EXPECT_EQ(w.Pos(7), 0);
    EXPECT_EQ(w.Pos(-1), 0);
    // The world's address serves only as a pointer that is not null. The generator double copies
    // the record and does not call through it.
    EXPECT_EQ(w.mjob.UserRefGeneratorStart(&w, 0, -1), 0);
    EXPECT_EQ(w.Drain(), (std::vector<int32_t>{1, 7, 2, 3}));
    // The counter is per buffer and never reset.
    w.mjob.m_pBuf->Clear();
    EXPECT_EQ(w.Pos(-1), 0);
    // The slave buffer counts by itself: its first automatic id is 1 although the master buffer
    // has already reached 4.
    EXPECT_EQ(w.sjob.CamSlaveStart(w.lProfil, 0, 0, 1, 1, 0, 1, false, false, -1), 0);
    EXPECT_EQ(w.Drain(), (std::vector<int32_t>{4}));
    EXPECT_EQ(w.sjob.GetJobId(), 1);
  });
}

// One job in a buffer of five puts the insert index at 1 and leaves the remove index at 0, so the
// four printed numbers are not all alike.
TEST(AxisBuf, ShowPrintsTheCounters) {
  InWorld([](World& w) {
    w.mjob.m_pBuf->SetMaxEntries(5);
    w.Pos(-1);
    testing::internal::CaptureStdout();
    w.mjob.m_pBuf->BufShow();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "MJobBufShow()\n  m_ulActualEntries  =1\n  m_ulMaxEntries     =5\n  m_ulNextInsertIndex=1\n"
              "  m_ulNextRemoveIndex=0\n");
  });
}

// ---------------------------------------------------------------------
// The checks of the queuing operations. A refused job leaves the buffer
// as it was: one entry queued before each case stays the only one.

struct CheckCase {
  const char* pcName;
  int32_t (*f)(World&);
  int32_t lWant;
};

void RunChecks(const CheckCase* p, size_t n) {
  for (size_t i = 0; i < n; i++) {
    const CheckCase& c = p[i];
    InWorld([&](World& w) {
      // Room for four means that an accepted job is added and does not replace the entry put in
      // beforehand. With capacity 1 the number of entries would stay the same and tell nothing.
      w.mjob.m_pBuf->SetMaxEntries(4);
      w.sjob.m_pBuf->SetMaxEntries(4);
      w.mjob.Insert();
      w.sjob.Insert();
      const int32_t r = c.f(w);
      EXPECT_EQ(r, c.lWant) << c.pcName;
      // Each buffer holds one entry before the case. The case touches one of them, which then
      // holds 2 if the job was accepted and 1 if not; the + 1 below is the other buffer. So the
      // sum is 3 after an accepted job and 2 after a refused one.
      const uint32_t ulWantEntries = (c.lWant >= 0) ? 2 : 1;
      EXPECT_EQ(w.mjob.m_pBuf->GetActualEntries() + w.sjob.m_pBuf->GetActualEntries(), ulWantEntries + 1)
          << c.pcName;
      // Queuing must not reach a generator. Only Start() does that, in the real-time task.
      EXPECT_TRUE(s_calls.empty()) << c.pcName;
    });
  }
}

// Goes through float just as the drive's field does. The limit then carries the same rounding, and
// factors as close as 1.00005 still fall on the intended side of it.
constexpr double kAmax = 100.0 * static_cast<double>(0.03642805f) * 1e6;  // units/s²

// The codes are the same in each positioning call: -3 velocity, -4 acceleration, -5 bus phase, -6
// jerk. The limits differ. PosStart takes up to 100 % velocity but 120 % acceleration. PosStart2
// refuses a negative end velocity, while PosStart3 allows a negative velocity. PosStart4 accepts
// 1.00005 times the maximum acceleration and refuses 1.0002 times, where PosStart3 already refuses
// the smaller excess.
TEST(AxisMJobChecks, Positioning) {
  static const CheckCase aCases[] = {
      {"PosStart 100 %", [](World& w) { return w.mjob.PosStart(1, 100.0, 100.0, -1); }, 0},
      {"PosStart 100.1 %", [](World& w) { return w.mjob.PosStart(1, 100.1, 100.0, -1); }, -3},
      {"PosStart 0 %", [](World& w) { return w.mjob.PosStart(1, 0.0, 100.0, -1); }, -3},
      {"PosStart NaN %", [](World& w) { return w.mjob.PosStart(1, NAN, 100.0, -1); }, -3},
      {"PosStart acc 120 %", [](World& w) { return w.mjob.PosStart(1, 50.0, 120.0, -1); }, 0},
      {"PosStart acc 121 %", [](World& w) { return w.mjob.PosStart(1, 50.0, 121.0, -1); }, -4},
      {"PosStart acc 0 %", [](World& w) { return w.mjob.PosStart(1, 50.0, 0.0, -1); }, -4},
      {"PosStart phase 2",
       [](World& w) {
         g_pSercos3->m_lPhase = 2;
         return w.mjob.PosStart(1, 50.0, 50.0, -1);
       },
       -5},
      {"PosStart no master",
       [](World& w) {
         // With no master object at all the answer is the same -5 as for a phase that is too low.
         // The pointer is put back before the case returns, so the rest of the world's life sees
         // its master again.
         g_pSercos3 = nullptr;
         const int32_t r = w.mjob.PosStart(1, 50.0, 50.0, -1);
         g_pSercos3 = w.pMaster;
         return r;
       },
       -5},
      {"PosStart2 18000", [](World& w) { return w.mjob.PosStart2(1, 18000, 0, 1000, 1000, 0, 2, -1); }, 0},
      {"PosStart2 18001", [](World& w) { return w.mjob.PosStart2(1, 18001, 0, 1000, 1000, 0, 2, -1); }, -3},
      {"PosStart2 velocity 0", [](World& w) { return w.mjob.PosStart2(1, 0, 0, 1000, 1000, 0, 2, -1); }, -3},
      {"PosStart2 end velocity 18000",
       [](World& w) { return w.mjob.PosStart2(1, 100, 18000, 1000, 1000, 0, 2, -1); }, 0},
      {"PosStart2 end velocity -1", [](World& w) { return w.mjob.PosStart2(1, 100, -1, 1000, 1000, 0, 2, -1); }, -3},
      {"PosStart2 acc 0", [](World& w) { return w.mjob.PosStart2(1, 100, 0, 0, 1000, 0, 2, -1); }, -4},
      {"PosStart2 dec above", [](World& w) { return w.mjob.PosStart2(1, 100, 0, 1000, kAmax * 1.001, 0, 2, -1); },
       -4},
      {"PosStart2 phase 3",
       [](World& w) {
         g_pSercos3->m_lPhase = 3;
         return w.mjob.PosStart2(1, 100, 0, 1000, 1000, 0, 2, -1);
       },
       -5},
      {"PosStart3 velocity -100", [](World& w) { return w.mjob.PosStart3(1, -100, 0, 1000, 1000, 0, 1e6, 2, -1); },
       0},
      {"PosStart3 velocity 0", [](World& w) { return w.mjob.PosStart3(1, 0, 0, 1000, 1000, 0, 1e6, 2, -1); }, -3},
      {"PosStart3 end velocity -18001",
       [](World& w) { return w.mjob.PosStart3(1, 100, -18001, 1000, 1000, 0, 1e6, 2, -1); }, -3},
      {"PosStart3 end acc -Amax*1.001",
       [](World& w) { return w.mjob.PosStart3(1, 100, 0, 1000, 1000, -kAmax * 1.001, 1e6, 2, -1); }, -4},
      {"PosStart3 jerk 0", [](World& w) { return w.mjob.PosStart3(1, 100, 0, 1000, 1000, 0, 0, 2, -1); }, -6},
      {"PosStart3 jerk 1e11", [](World& w) { return w.mjob.PosStart3(1, 100, 0, 1000, 1000, 0, 1e11, 2, -1); }, 0},
      {"PosStart3 jerk above 1e11",
       [](World& w) { return w.mjob.PosStart3(1, 100, 0, 1000, 1000, 0, 1.001e11, 2, -1); }, -6},
      {"PosStart3 1.00005 Amax",
       [](World& w) { return w.mjob.PosStart3(1, 100, 0, kAmax * 1.00005, 1000, 0, 1e6, 2, -1); }, -4},
      {"PosStart4 1.00005 Amax",
       [](World& w) { return w.mjob.PosStart4(1, 100, 0, kAmax * 1.00005, 1000, 0, 50, 2, -1); }, 0},
      {"PosStart4 1.0002 Amax",
       [](World& w) { return w.mjob.PosStart4(1, 100, 0, kAmax * 1.0002, 1000, 0, 50, 2, -1); }, -4},
      {"PosStart4 phase 2",
       [](World& w) {
         g_pSercos3->m_lPhase = 2;
         return w.mjob.PosStart4(1, 100, 0, 1000, 1000, 0, 50, 2, -1);
       },
       -5},
  };
  RunChecks(aCases, std::size(aCases));
}

// The codes differ between the two buffers. On the master side -3 is the profile, -4 the scale, -5
// the phase, -7 the master or a set-position mode and -8 a position list. On the slave side -2 is
// the profile and -3 the scale. The scale is judged by its magnitude: -0.1 passes, while 0.05 and
// -0.05 are refused.
TEST(AxisMJobChecks, Cams) {
  static const CheckCase aCases[] = {
      {"CamMasterStart", [](World& w) { return w.Cam(kLogGeb, w.lProfil, 1.0); }, 0},
      {"CamMasterStart X scale -0.1", [](World& w) { return w.Cam(kLogGeb, w.lProfil, -0.1); }, 0},
      {"CamMasterStart X scale 0.05", [](World& w) { return w.Cam(kLogGeb, w.lProfil, 0.05); }, -4},
      {"CamMasterStart X scale NaN", [](World& w) { return w.Cam(kLogGeb, w.lProfil, NAN); }, -4},
      {"CamMasterStart master type 0x41", [](World& w) { return w.Cam(kOther, w.lProfil, 1.0); }, -7},
      {"CamMasterStart no master there", [](World& w) { return w.Cam(kMissing, w.lProfil, 1.0); }, -7},
      {"CamMasterStart sum encoders not built", [](World& w) { return w.Cam({0x8021, 0, 0}, w.lProfil, 1.0); }, -7},
      {"CamMasterStart set-position mode 9",
       [](World& w) { return w.Cam(kLogGeb, w.lProfil, 1.0, static_cast<E_SetPosMode>(9)); }, -7},
      {"CamMasterStart set-position mode -1",
       [](World& w) { return w.Cam(kLogGeb, w.lProfil, 1.0, static_cast<E_SetPosMode>(-1)); }, -7},
      {"CamMasterStart profile 0", [](World& w) { return w.Cam(kLogGeb, 0, 1.0); }, -3},
      {"CamMasterStart another id in the entry", [](World& w) { return w.Cam(kLogGeb, w.lProfil + 1, 1.0); }, -3},
      {"CamMasterStart index beyond the table", [](World& w) { return w.Cam(kLogGeb, 0x7FFF0001, 1.0); }, -3},
      {"CamMasterStart phase 2",
       [](World& w) {
         g_pSercos3->m_lPhase = 2;
         return w.Cam(kLogGeb, w.lProfil, 1.0);
       },
       -5},
      {"CamMasterSlaveStart",
       [](World& w) {
         return w.mjob.CamMasterSlaveStart(kLogGeb, w.lProfil, 0, 0, 1, 1, 0, 1, CAM_LIMIT_END, CAM_LIMIT_END,
                                           SETPOS_NONE, 0, SETPOS_NONE, 0, -1, 5);
       },
       0},
      {"CamMasterStart2", [](World& w) { return w.Cam2(1, 1); }, 0},
      {"CamMasterStart2 start count 0", [](World& w) { return w.Cam2(0, 1); }, -8},
      {"CamMasterStart2 limit count 9", [](World& w) { return w.Cam2(1, 9); }, -8},
      {"CamMasterStart2 X scale 0.05", [](World& w) { return w.Cam2(1, 1, 0.05); }, -4},
      {"CamMasterStart2 no start list",
       [](World& w) {
         // The limit list is valid and the count of 1 is allowed, so the -8 is due to the null
         // start list alone.
         __EncoderList l{};
         return w.mjob.CamMasterStart2(kLogGeb, w.lProfil, 0, 0, 1, 1, 0, 1, CAM_LIMIT_END, CAM_LIMIT_END, nullptr,
                                       1, &l, 1, -1);
       },
       -8},
      {"CamSlaveStart", [](World& w) { return w.sjob.CamSlaveStart(w.lProfil, 0, 0, 1, 1, 0, 1, 0, 0, -1); }, 0},
      {"CamSlaveStart X scale -0.05",
       [](World& w) { return w.sjob.CamSlaveStart(w.lProfil, 0, 0, -0.05, 1, 0, 1, 0, 0, -1); }, -3},
      {"CamSlaveStart unknown profile",
       [](World& w) { return w.sjob.CamSlaveStart(w.lProfil + 0x10000, 0, 0, 1, 1, 0, 1, 0, 0, -1); }, -2},
      {"CamSlaveStart phase 2",
       [](World& w) {
         // Unlike the master cam, a slave cam may be queued below phase 4.
         g_pSercos3->m_lPhase = 2;
         return w.sjob.CamSlaveStart(w.lProfil, 0, 0, 1, 1, 0, 1, 0, 0, -1);
       },
       0},
      {"CamSlaveCorrect1 unknown profile",
       [](World& w) { return w.sjob.CamSlaveCorrect1(0, 1, 0, 1, false, false, -1); }, -2},
      {"CamSlaveCorrect1", [](World& w) { return w.sjob.CamSlaveCorrect1(w.lProfil, 1, 0, 1, false, false, -1); },
       0},
  };
  RunChecks(aCases, std::size(aCases));
}

// A value that is no finite number, in any argument of a positioning or
// cam job, is refused at the call with the code the call gives that
// argument's range (a target: the velocity's; a cam's offsets, limits and
// set positions: its scale's), and nothing is queued.
TEST(AxisMJobChecks, ValuesThatAreNoFiniteNumbersAreRefusedAtTheCall) {
  // Each case puts the bad value into one argument and keeps the others valid, so the code that
  // comes back belongs to that argument.
  struct Case {
    const char* pcName;
    std::function<int32_t(World&, double)> f;
    int32_t lWant;
  };
  using W = World;
  const std::vector<Case> cases = {
      {"PosStart target", [](W& w, double x) { return w.mjob.PosStart(x, 50, 50, -1); }, -3},
      {"PosStart velocity", [](W& w, double x) { return w.mjob.PosStart(1, x, 50, -1); }, -3},
      {"PosStart acceleration", [](W& w, double x) { return w.mjob.PosStart(1, 50, x, -1); }, -4},
      {"PosStart2 target", [](W& w, double x) { return w.mjob.PosStart2(x, 100, 0, 1000, 1000, 0, 2, -1); }, -3},
      {"PosStart2 velocity", [](W& w, double x) { return w.mjob.PosStart2(1, x, 0, 1000, 1000, 0, 2, -1); }, -3},
      {"PosStart2 end velocity", [](W& w, double x) { return w.mjob.PosStart2(1, 100, x, 1000, 1000, 0, 2, -1); },
       -3},
      {"PosStart2 acceleration", [](W& w, double x) { return w.mjob.PosStart2(1, 100, 0, x, 1000, 0, 2, -1); }, -4},
      {"PosStart2 deceleration", [](W& w, double x) { return w.mjob.PosStart2(1, 100, 0, 1000, x, 0, 2, -1); }, -4},
      {"PosStart3 target", [](W& w, double x) { return w.mjob.PosStart3(x, 100, 0, 1000, 1000, 0, 1e6, 2, -1); },
       -3},
      {"PosStart3 velocity", [](W& w, double x) { return w.mjob.PosStart3(1, x, 0, 1000, 1000, 0, 1e6, 2, -1); }, -3},
      {"PosStart3 end velocity",
       [](W& w, double x) { return w.mjob.PosStart3(1, 100, x, 1000, 1000, 0, 1e6, 2, -1); }, -3},
      {"PosStart3 acceleration", [](W& w, double x) { return w.mjob.PosStart3(1, 100, 0, x, 1000, 0, 1e6, 2, -1); },
       -4},
      {"PosStart3 deceleration", [](W& w, double x) { return w.mjob.PosStart3(1, 100, 0, 1000, x, 0, 1e6, 2, -1); },
       -4},
      {"PosStart3 end acceleration",
       [](W& w, double x) { return w.mjob.PosStart3(1, 100, 0, 1000, 1000, x, 1e6, 2, -1); }, -4},
      {"PosStart3 jerk", [](W& w, double x) { return w.mjob.PosStart3(1, 100, 0, 1000, 1000, 0, x, 2, -1); }, -6},
      {"PosStart4 target", [](W& w, double x) { return w.mjob.PosStart4(x, 100, 0, 1000, 1000, 0, 50, 2, -1); },
       -3},
      {"PosStart4 velocity", [](W& w, double x) { return w.mjob.PosStart4(1, x, 0, 1000, 1000, 0, 50, 2, -1); }, -3},
      {"PosStart4 acceleration", [](W& w, double x) { return w.mjob.PosStart4(1, 100, 0, x, 1000, 0, 50, 2, -1); },
       -4},
      {"CamMasterStart X offset",
       [](W& w, double x) {
         return w.mjob.CamMasterStart(kLogGeb, w.lProfil, x, 0, 1, 1, 0, 1, CAM_LIMIT_END, CAM_LIMIT_END,
                                      SETPOS_NONE, 0, SETPOS_NONE, 0, -1);
       },
       -4},
      {"CamMasterStart X scale", [](W& w, double x) { return w.Cam(kLogGeb, w.lProfil, x); }, -4},
      {"CamMasterStart upper limit",
       [](W& w, double x) {
         return w.mjob.CamMasterStart(kLogGeb, w.lProfil, 0, 0, 1, 1, 0, x, CAM_LIMIT_END, CAM_LIMIT_END,
                                      SETPOS_NONE, 0, SETPOS_NONE, 0, -1);
       },
       -4},
      {"CamMasterSlaveStart Y scale",
       [](W& w, double x) {
         return w.mjob.CamMasterSlaveStart(kLogGeb, w.lProfil, 0, 0, 1, x, 0, 1, CAM_LIMIT_END, CAM_LIMIT_END,
                                           SETPOS_NONE, 0, SETPOS_NONE, 0, -1, 5);
       },
       -4},
      {"CamMasterStart slave set position",
       [](W& w, double x) {
         return w.mjob.CamMasterStart(kLogGeb, w.lProfil, 0, 0, 1, 1, 0, 1, CAM_LIMIT_END, CAM_LIMIT_END,
                                      SETPOS_NONE, 0, SETPOS_ABS, x, -1);
       },
       -4},
      {"CamMasterStart2 Y offset",
       [](W& w, double x) {
         __EncoderList stStart{}, stLimit{};
         return w.mjob.CamMasterStart2(kLogGeb, w.lProfil, 0, x, 1, 1, 0, 1, CAM_LIMIT_END, CAM_LIMIT_END, &stStart,
                                       1, &stLimit, 1, -1);
       },
       -4},
      {"CamMasterStart2 limit list value",
       [](W& w, double x) {
         __EncoderList stStart{}, stLimit{};
         // The bad value sits in the second element and the count is 2, so a check of the first
         // element alone would miss it. The same value beyond the count would not be part of the
         // job.
         stLimit.Encoder[1].Value = x;
         return w.mjob.CamMasterStart2(kLogGeb, w.lProfil, 0, 0, 1, 1, 0, 1, CAM_LIMIT_END, CAM_LIMIT_END, &stStart,
                                       1, &stLimit, 2, -1);
       },
       -4},
      {"CamSlaveStart X offset",
       [](W& w, double x) { return w.sjob.CamSlaveStart(w.lProfil, x, 0, 1, 1, 0, 1, 0, 0, -1); }, -3},
      {"CamSlaveStart X scale",
       [](W& w, double x) { return w.sjob.CamSlaveStart(w.lProfil, 0, 0, x, 1, 0, 1, 0, 0, -1); }, -3},
      {"CamSlaveStart lower limit",
       [](W& w, double x) { return w.sjob.CamSlaveStart(w.lProfil, 0, 0, 1, 1, x, 1, 0, 0, -1); }, -3},
      {"CamSlaveCorrect1 stroke",
       [](W& w, double x) { return w.sjob.CamSlaveCorrect1(w.lProfil, x, 0, 1, false, false, -1); }, -3},
      {"CamSlaveCorrect1 upper limit",
       [](W& w, double x) { return w.sjob.CamSlaveCorrect1(w.lProfil, 1, 0, x, false, false, -1); }, -3},
  };
  // NaN compares false with everything, so a test that only refuses values above a maximum or
  // below a minimum would let it through. The infinities matter most for targets, offsets and set
  // positions, where a finite value of any size might be accepted.
  for (double x : {std::nan(""), HUGE_VAL, -HUGE_VAL})
    for (const Case& c : cases) {
      InWorld([&](World& w) {
        SCOPED_TRACE(testing::Message() << c.pcName << " " << x);
        w.mjob.m_pBuf->SetMaxEntries(4);
        w.sjob.m_pBuf->SetMaxEntries(4);
        EXPECT_EQ(c.f(w, x), c.lWant);
        // Nothing is queued beforehand here, unlike in RunChecks, so a refusal must leave both
        // buffers empty.
        EXPECT_EQ(w.mjob.m_pBuf->GetActualEntries() + w.sjob.m_pBuf->GetActualEntries(), 0u);
        EXPECT_TRUE(s_calls.empty());
      });
    }
}

// Modes 0 and 1 are the ones accepted. The bus phase does not matter for this job, so mode 1 is
// queued in phase 2 as well.
TEST(AxisMJobChecks, UserRefGenerator) {
  static const CheckCase aCases[] = {
      {"mode 0", [](World& w) { return w.mjob.UserRefGeneratorStart(&w, 0, -1); }, 0},
      {"mode 1 in phase 2",
       [](World& w) {
         g_pSercos3->m_lPhase = 2;
         return w.mjob.UserRefGeneratorStart(&w, 1, -1);
       },
       0},
      {"mode 2", [](World& w) { return w.mjob.UserRefGeneratorStart(&w, 2, -1); }, -2},
      {"mode -1", [](World& w) { return w.mjob.UserRefGeneratorStart(&w, -1, -1); }, -2},
      {"no callback", [](World& w) { return w.mjob.UserRefGeneratorStart(nullptr, 0, -1); }, -3},
  };
  RunChecks(aCases, std::size(aCases));
}

// The values queued are the drive's per-cycle units (T = 2 here: a wrong
// conversion shows).
TEST(AxisMJobChecks, QueuedValuesAreInTheDrivesUnits) {
  InWorld([](World& w) {
    // From here a cycle lasts 2 ms, so velocities scale by 2e-3, accelerations by 4e-6 and jerks
    // by 8e-9. At T = 1 the powers of T would all be 1 and a missing factor would go unseen.
    CycleTime t2(2);
    w.mjob.m_pBuf->SetMaxEntries(8);
    ASSERT_EQ(w.mjob.PosStart(10.0, 50.0, 10.0, 3), 0);
    ASSERT_EQ(w.mjob.PosStart2(11.0, 1000.0, 500.0, 5e5, 2e5, 150.0, 1, -1), 0);
    ASSERT_EQ(w.mjob.PosStart2(12.0, 1000.0, 0.0, 5e5, 5e5, -5.0, 1, -1), 0);
    ASSERT_EQ(w.mjob.PosStart3(13.0, -1000.0, 10.0, 5e5, 5e5, -1e5, 1e9, 2, -1), 0);
    ASSERT_EQ(w.mjob.PosStart4(14.0, 1000.0, 0.0, 5e5, 5e5, 0.0, 150.0, 2, -1), 0);
    // The five jobs fill slots 0 to 4 of a new buffer in the order queued, so the slots can be
    // read directly without starting anything.
    const S_AxisMJobBuf* e = w.mjob.m_pBuf->m_aEntries;
    EXPECT_EQ(e[0].eType, MJOB_POS_START);
    EXPECT_EQ(e[0].lJobId, 3);
    // Percentages are multiplied by the drive's per-cycle maxima, so the cycle time does not
    // enter: 50 % gives 0.18 * 50 = 9 units per cycle. PosStart has one acceleration argument,
    // which fills both dAcc and dDec, and it sets position mode 2 by itself.
    EXPECT_DOUBLE_EQ(e[0].u.PosStart.dVel, 0.18f * 50.0);
    EXPECT_DOUBLE_EQ(e[0].u.PosStart.dAcc, 0.03642805f * 10.0);
    EXPECT_DOUBLE_EQ(e[0].u.PosStart.dDec, 0.03642805f * 10.0);
    EXPECT_EQ(e[0].u.PosStart.lPosMode, 2);
    // Worked out for T = 2: 1000 units/s * 2e-3 = 2, 500 units/s gives 1, 5e5 units/s² * 4e-6 = 2
    // and 2e5 units/s² gives 0.8.
    EXPECT_DOUBLE_EQ(e[1].u.PosStart.dVel, 2.0);
    EXPECT_DOUBLE_EQ(e[1].u.PosStart.dEndVel, 1.0);
    EXPECT_DOUBLE_EQ(e[1].u.PosStart.dAcc, 2.0);
    EXPECT_DOUBLE_EQ(e[1].u.PosStart.dDec, 0.8);
    // The argument was 150 and is limited to 1.0; the -5 of the next job is limited to 0.0. Values
    // outside the range are clamped here and do not lead to a refusal.
    EXPECT_DOUBLE_EQ(e[1].u.PosStart.dVerschl, 1.0);
    EXPECT_EQ(e[1].u.PosStart.lPosMode, 1);
    EXPECT_DOUBLE_EQ(e[2].u.PosStart.dVerschl, 0.0);
    EXPECT_EQ(e[3].eType, MJOB_POS_START3);
    // The sign survives the conversion: -1000 units/s becomes -2 and the end acceleration -1e5
    // units/s² becomes -0.4.
    EXPECT_DOUBLE_EQ(e[3].u.PosStart3.dVel, -2.0);
    EXPECT_DOUBLE_EQ(e[3].u.PosStart3.dEndAcc, -0.4);
    EXPECT_DOUBLE_EQ(e[3].u.PosStart3.dJerk, 1e9 * 8e-9);
    EXPECT_EQ(e[4].eType, MJOB_POS_START4);
    // PosStart4 puts its smoothing into the jerk field and limits it to 100, whereas PosStart2
    // limits its own value to 1.0. The job type has to travel with the record so that the field is
    // read correctly.
    EXPECT_DOUBLE_EQ(e[4].u.PosStart3.dJerk, 100.0);  // the smoothing, clamped
  });
}

// ---------------------------------------------------------------------
// Starting the oldest job.

TEST(AxisMJobStart, EachTypeStartsItsGenerator) {
  struct Case {
    const char* pcName;
    int32_t (*queue)(World&);
    const char* pcGenerator;
    int32_t lTypeHanded;
    E_MGenType eGen;
    int32_t lLink;
    E_REF_ACCELERATION_MODE eMode;
  } aCases[] = {
      {"type 0", [](World& w) { return w.Cam(kLogGeb, w.lProfil, 1.0, SETPOS_ABS, 21); }, "SgMCam::CamMasterStart",
       -1, MGEN_CAM, 0, REF_ACCELERATION_MODE_INTERNAL},
      {"type 0 with link",
       [](World& w) {
         return w.mjob.CamMasterSlaveStart(kLogGeb, w.lProfil, 1, 2, 3, 4, 5, 6, CAM_LIMIT_END, CAM_LIMIT_END,
                                           SETPOS_NONE, 0, SETPOS_NONE, 0, 21, 9);
       },
       "SgMCam::CamMasterStart", -1, MGEN_CAM, 9, REF_ACCELERATION_MODE_INTERNAL},
      {"type 1", [](World& w) { return w.Cam2(1, 1, 1.0, 21); }, "SgMCam::CamMasterStart2", -1, MGEN_CAM, 0,
       REF_ACCELERATION_MODE_INTERNAL},
      {"type 2", [](World& w) { return w.Pos(21); }, "SgPos::StartPosStart", -1, MGEN_OTHER, 0,
       REF_ACCELERATION_MODE_INTERNAL},
      {"type 3", [](World& w) { return w.mjob.PosStart3(1, 100, 0, 1000, 1000, 0, 1e6, 2, 21); },
       "SgPos3::StartPosStart", 3, MGEN_OTHER, 0, REF_ACCELERATION_MODE_INTERNAL},
      {"type 4", [](World& w) { return w.mjob.PosStart4(1, 100, 0, 1000, 1000, 0, 5, 2, 21); },
       "SgPos3::StartPosStart", 4, MGEN_OTHER, 0, REF_ACCELERATION_MODE_INTERNAL},
      {"type 5 mode 1", [](World& w) { return w.mjob.UserRefGeneratorStart(&w, 1, 21); }, "SgUser::Start", -1,
       MGEN_OTHER, 0, REF_ACCELERATION_MODE_EXTERNAL},
      {"type 5 mode 0", [](World& w) { return w.mjob.UserRefGeneratorStart(&w, 0, 21); }, "SgUser::Start", -1,
       MGEN_OTHER, 0, REF_ACCELERATION_MODE_INTERNAL},
  };
  for (const Case& c : aCases) {
    InWorld([&](World& w) {
      ASSERT_EQ(c.queue(w), 0) << c.pcName;
      // Set to external beforehand, so that finding the internal mode afterwards shows that
      // Start() itself set it back.
      w.drive.m_eRefAccelerationMode = REF_ACCELERATION_MODE_EXTERNAL;
      CL_Sg* pSg = nullptr;
      E_MGenType eGen = MGEN_NONE;
      // The link starts at -7, so a 0 afterwards shows that Start() writes it for jobs without a
      // link too, and the caller does not keep the link of an earlier job.
      int32_t lId = 0, lLink = -7;
      EXPECT_EQ(w.mjob.Start(&pSg, &eGen, &lId, &lLink), 0) << c.pcName;
      ASSERT_EQ(s_calls.size(), 1u) << c.pcName;
      EXPECT_EQ(s_calls[0].name, c.pcGenerator) << c.pcName;
      // The pointer handed out must be the very object that was started, since it tells the caller
      // which generator is now in charge.
      EXPECT_EQ(s_calls[0].pSg, pSg) << c.pcName;
      EXPECT_EQ(s_calls[0].lType, c.lTypeHanded) << c.pcName;
      EXPECT_EQ(eGen, c.eGen) << c.pcName;
      EXPECT_EQ(lId, 21) << c.pcName;
      EXPECT_EQ(lLink, c.lLink) << c.pcName;
      EXPECT_EQ(w.drive.m_eRefAccelerationMode, c.eMode) << c.pcName;
      EXPECT_TRUE(w.mjob.m_pBuf->GetEmpty()) << c.pcName;
    });
  }
}

// The generator gets the record the check built: the cam's values, the
// master's position value and the prepared list with both entries.
TEST(AxisMJobStart, TheCamRecordCarriesMasterAndPositionList) {
  InWorld([](World& w) {
    ASSERT_EQ(w.Cam(kLogGeb, w.lProfil, 3.0, SETPOS_ABS), 0);
    // All four outputs are optional: null pointers are skipped and the job still starts.
    w.mjob.Start(nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(s_calls.size(), 1u);
    const S_MJobCamMasterStart& c = s_calls[0].stM.u.CamMasterStart;
    EXPECT_EQ(c.dX0, 1.0);
    EXPECT_EQ(c.dY0, 2.0);
    EXPECT_EQ(c.dXScale, 3.0);
    EXPECT_EQ(c.dYScale, 4.0);
    EXPECT_EQ(c.dXMin, 5.0);
    EXPECT_EQ(c.dXMax, 6.0);
    EXPECT_EQ(c.eLimitModeMin, CAM_LIMIT_END);
    EXPECT_EQ(c.eLimitModeMax, CAM_LIMIT_SETPOS);
    EXPECT_EQ(c.lProfilId, w.lProfil);
    // The record holds the address of the master's position, not the position at the time of
    // queuing, so the generator can follow it while the master moves.
    EXPECT_EQ(c.pdMasterPos, &s_dMasterPos);
    // Entry 0 is the master's set position and entry 1 the slave's. Cam() passes 7 and 8, and both
    // entries are present whatever their modes are.
    EXPECT_EQ(c.SetposJobList.lCount, 2);
    EXPECT_EQ(c.SetposJobList.Mode[0], SETPOS_ABS);
    EXPECT_EQ(c.SetposJobList.Value[0], 7.0);
    EXPECT_EQ(c.SetposJobList.Mode[1], SETPOS_REL);
    EXPECT_EQ(c.SetposJobList.Value[1], 8.0);
  });
}

TEST(AxisMJobStart, NothingToStartOrAGeneratorRefusing) {
  // -99 has several sources: an empty buffer, an entry of unknown type, or a generator that
  // answers with it. A caller cannot tell them apart by the value, so the test looks at s_calls
  // and at the buffer as well.
  InWorld([](World& w) {
    CL_Sg* pSg = nullptr;
    E_MGenType eGen = MGEN_NONE;
    int32_t lId = -5, lLink = -5;
    // Empty: only the acceleration mode is set back.
    w.drive.m_eRefAccelerationMode = REF_ACCELERATION_MODE_EXTERNAL;
    EXPECT_EQ(w.mjob.Start(&pSg, &eGen, &lId, &lLink), -99);
    EXPECT_EQ(w.drive.m_eRefAccelerationMode, REF_ACCELERATION_MODE_INTERNAL);
    EXPECT_EQ(pSg, nullptr);
    EXPECT_EQ(eGen, MGEN_NONE);
    EXPECT_EQ(lId, -5);
    EXPECT_EQ(lLink, -5);
    // A generator's refusal comes through; the entry is gone all the same.
    w.Pos(-1);
    s_lAnswer = -99;
    EXPECT_EQ(w.mjob.Start(&pSg, &eGen, &lId, &lLink), -99);
    EXPECT_TRUE(w.mjob.m_pBuf->GetEmpty());
    EXPECT_EQ(s_calls.size(), 1u);
    // A slot of no known type is dropped without a start.
    w.Pos(-1);
    // Overwrites the type in the slot that will be taken next, found through the remove index,
    // because the queuing operations do not produce such an entry.
    w.mjob.m_pBuf->m_aEntries[w.mjob.m_pBuf->m_ulNextRemoveIndex].eType = static_cast<E_MJobType>(9);
    EXPECT_EQ(w.mjob.Start(&pSg, &eGen, &lId, &lLink), -99);
    EXPECT_TRUE(w.mjob.m_pBuf->GetEmpty());
    // Still the one call from the step before, so no generator was given the unknown entry.
    EXPECT_EQ(s_calls.size(), 1u);
  });
}

TEST(AxisMJobStart, RemoveDropsTheOldestAndSetsTheModeBack) {
  InWorld([](World& w) {
    w.mjob.m_pBuf->SetMaxEntries(3);
    w.Pos(1);
    w.Pos(2);
    w.drive.m_eRefAccelerationMode = REF_ACCELERATION_MODE_EXTERNAL;
    // Recording is off unless it is switched on, and the name below would then not be written. The
    // World destructor switches it off again.
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(true);
    EXPECT_EQ(w.mjob.Remove(), 0);
    EXPECT_STREQ(w.axis.GetLastIecPouName(), "Remove");
    EXPECT_EQ(w.drive.m_eRefAccelerationMode, REF_ACCELERATION_MODE_INTERNAL);
    EXPECT_EQ(w.Drain(), (std::vector<int32_t>{2}));
    // Removing from an empty buffer also answers 0, so the result does not tell whether an entry
    // was dropped.
    EXPECT_EQ(w.mjob.Remove(), 0);  // empty: nothing to drop
  });
}

TEST(AxisSJobStart, SlaveJobsStartOnTheSlaveCam) {
  InWorld([](World& w) {
    EXPECT_EQ(w.sjob.Start(), -99);
    // -1 stands for no job waiting. Otherwise GetJobId() gives the id of the oldest entry without
    // taking it out, as the 11 and then the 12 below show.
    EXPECT_EQ(w.sjob.GetJobId(), -1);
    w.sjob.m_pBuf->SetMaxEntries(4);
    ASSERT_EQ(w.sjob.CamSlaveStart(w.lProfil, 1, 2, 3, 4, 5, 6, true, false, 11), 0);
    ASSERT_EQ(w.sjob.CamSlaveCorrect1(w.lProfil, 7, 8, 9, false, true, 12), 0);
    // Insert() queues a test entry with fixed values: a slave correction with Y scale 1 and
    // profile id 0. It passes without the profile check that CamSlaveCorrect1 makes.
    ASSERT_EQ(w.sjob.Insert(), 0);
    // Fills a slot by hand: InsertBegin() gives the slot to write and InsertEnd() makes it count
    // as an entry. It is the fourth and takes the last free place, so nothing is replaced.
    w.sjob.m_pBuf->InsertBegin()->eType = static_cast<E_SJobType>(5);
    w.sjob.m_pBuf->InsertEnd();
    EXPECT_EQ(w.sjob.GetJobId(), 11);
    EXPECT_EQ(w.sjob.Start(), 0);
    EXPECT_EQ(w.sjob.GetJobId(), 12);
    EXPECT_EQ(w.sjob.Start(), 0);
    EXPECT_EQ(w.sjob.Start(), 0);
    // With the generators answering 0, the -99 on the next line can come only from the slave
    // buffer's own handling of the unknown type.
    s_lAnswer = 0;
    EXPECT_EQ(w.sjob.Start(), -99);  // the unknown type, dropped
    EXPECT_TRUE(w.sjob.m_pBuf->GetEmpty());
    ASSERT_EQ(s_calls.size(), 3u);
    EXPECT_EQ(s_calls[0].name, "SgSCam::CamSlaveStart");
    EXPECT_EQ(s_calls[0].pSg, &w.sgSCam);
    const S_SJobCamSlaveStart& s = s_calls[0].stS.u.CamSlaveStart;
    EXPECT_EQ(s.dX0, 1.0);
    EXPECT_EQ(s.dXMax, 6.0);
    EXPECT_TRUE(s.bLimitMin);
    EXPECT_FALSE(s.bLimitMax);
    EXPECT_EQ(s.lProfilId, w.lProfil);
    EXPECT_EQ(s_calls[1].name, "SgSCam::CamSlaveCorrect1");
    EXPECT_EQ(s_calls[1].stS.u.CamSlaveCorrect1.dYScale, 7.0);
    EXPECT_TRUE(s_calls[1].stS.u.CamSlaveCorrect1.bLimitMax);
    EXPECT_EQ(s_calls[2].stS.u.CamSlaveCorrect1.dYScale, 1.0);  // the test entry
    EXPECT_EQ(s_calls[2].stS.u.CamSlaveCorrect1.lProfilId, 0);
  });
}

// ---------------------------------------------------------------------
// The last-IEC-call record.

TEST(AxisJobRecording, NamesAndSizesOfTheRecordedCalls) {
  // Refused calls are recorded as well as accepted ones, so several cases use bad arguments on
  // purpose. The size is that of the result: 1 for a yes or no, 4 for a 32-bit number.
  // UserRefGeneratorStart leaves no record.
  InWorld([](World& w) {
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(true);
    struct Case {
      const char* pcName;
      void (*f)(World&);
      const char* pcWant;  // null: nothing recorded
      int32_t lSize;
    } aCases[] = {
        {"GetEmpty", [](World& w) { w.mjob.GetEmpty(); }, "GetEmpty", 1},
        {"GetFull", [](World& w) { w.mjob.GetFull(); }, "GetFull", 1},
        {"GetMaxEntries", [](World& w) { w.mjob.GetMaxEntries(); }, "GetMaxEntries", 4},
        {"GetActualEntries", [](World& w) { w.mjob.GetActualEntries(); }, "GetActualEntries", 4},
        {"slave GetEmpty", [](World& w) { w.sjob.GetEmpty(); }, "GetEmpty", 1},
        {"slave GetMaxEntries", [](World& w) { w.sjob.GetMaxEntries(); }, "GetMaxEntries", 4},
        {"PosStart refused", [](World& w) { w.mjob.PosStart(0, 0, 0, -1); }, "PosStart", 4},
        {"PosStart2", [](World& w) { w.Pos(-1); }, "PosStart2", 4},
        {"CamMasterStart", [](World& w) { w.Cam(kOther, w.lProfil, 1.0); }, "CamMasterStart", 4},
        {"CamMasterSlaveStart",
         [](World& w) {
           w.mjob.CamMasterSlaveStart(kLogGeb, 0, 0, 0, 1, 1, 0, 1, CAM_LIMIT_END, CAM_LIMIT_END, SETPOS_NONE, 0,
                                      SETPOS_NONE, 0, -1, 0);
         },
         "CamMasterSlaveStart", 4},
        {"CamMasterStart2", [](World& w) { w.Cam2(0, 0); }, "CamMasterStart2", 4},
        {"CamSlaveStart", [](World& w) { w.sjob.CamSlaveStart(0, 0, 0, 0, 1, 0, 1, 0, 0, -1); }, "CamSlaveStart", 4},
        {"Insert", [](World& w) { w.mjob.Insert(); }, "Insert", 4},
        {"UserRefGeneratorStart", [](World& w) { w.mjob.UserRefGeneratorStart(&w, 0, -1); }, nullptr, 0},
    };
    for (const Case& c : aCases) {
      // Writes a known name with size 0 before each case. A call that records nothing then leaves
      // "Before" in place, and a leftover from the previous case cannot pass for a new record.
      w.axis.SetLastIecPou("Before", nullptr, 0);
      c.f(w);
      const char* pcName = w.axis.GetLastIecPouName();
      ASSERT_NE(pcName, nullptr) << c.pcName;
      EXPECT_STREQ(pcName, c.pcWant != nullptr ? c.pcWant : "Before") << c.pcName;
      EXPECT_EQ(w.axis.GetSizeOfLastIecPouReturn(), c.lSize) << c.pcName;
    }
    // The recorded result is the answer.
    w.mjob.PosStart(0, 0, 0, -1);
    int32_t lRecorded = 0;
    // The result is kept as plain bytes, so it is copied into an integer of the recorded size
    // before it is compared.
    std::memcpy(&lRecorded, w.axis.GetLastIecPouReturn(), 4);
    EXPECT_EQ(lRecorded, -3);
  });
}

TEST(AxisJobRecording, ConsoleLinesOnlyUnderTheTestSwitch) {
  // The first call runs with the switch at 0 and must print nothing. The second capture covers an
  // accepted job and a refused one. Pos() asks for 1000 units/s, which at a cycle of 1 ms is
  // printed as 1.0 units per cycle.
  InWorld([](World& w) {
    testing::internal::CaptureStdout();
    w.Pos(-1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    g_ulKel7TestSwitch = kAxisJobTraceBit;
    testing::internal::CaptureStdout();
    w.Pos(-1);
    w.Cam(kLogGeb, 0, 1.0);
    const std::string s = testing::internal::GetCapturedStdout();
    EXPECT_NE(s.find("CL_AxisMJob::PosStart2\n"), std::string::npos) << s;
    EXPECT_NE(s.find("SetVel [U/T] = 1.0"), std::string::npos) << s;
    EXPECT_NE(s.find("dVerschl = "), std::string::npos) << s;
    EXPECT_NE(s.find("CamMasterStart : lProfilId not OK!"), std::string::npos) << s;
  });
}

// ---------------------------------------------------------------------
// An IEC task queues while the real-time task starts, on the virtual
// clock: every started job is whole, none is lost but those a full
// buffer replaced (each answered with 1), and the order holds.

struct RtRun {
  World* pWorld;
  volatile bool bStop = false;
  std::vector<int32_t> vStarted;
  int32_t lTorn = 0;
  SEM_ID semDone = nullptr;
};

int RtTask(RtRun* p) {
  // Goes on after bStop until the buffer is empty, so jobs still waiting at the end are started
  // and counted too.
  while (!p->bStop || !p->pWorld->mjob.m_pBuf->GetEmpty()) {
    // One tick per round: at most one job is started per cycle, and the queuing task gets to run
    // in between. The delay stands first, so nothing is started before the first tick.
    taskDelay(1);
    CL_Sg* pSg;
    E_MGenType e;
    int32_t lId = 0, lLink;
    // Index of the call that the next Start() will add. Only this task starts jobs, so s_calls
    // does not change between here and the read below.
    const size_t nBefore = s_calls.size();
    if (p->pWorld->mjob.Start(&pSg, &e, &lId, &lLink) == -99) continue;
    p->vStarted.push_back(lId);
    // The queuing loop derives target, velocity and both accelerations from the same number as the
    // id. A record mixed from two jobs therefore has a field that does not match lId. The expected
    // values use the drive's own conversions, so they can be compared exactly.
    const S_MJobPosStart& r = s_calls[nBefore].stM.u.PosStart;
    // Every field was written from the job id by one queuing.
    if (r.dPos != lId || r.dVel != CL_DriveOrim::Vel_UpS2UpT(lId) || r.dEndVel != 0.0 ||
        r.dAcc != CL_DriveOrim::Acc_UpSS2UpTT(lId) || r.dDec != r.dAcc ||
        r.lPosMode != 2)
      p->lTorn++;
  }
  // Given as the last access to the shared record; after this the other task may let it go.
  semGive(p->semDone);
  return 0;
}

TEST(AxisJobConcurrency, QueuingInAnIecTaskWhileTheRealTimeTaskStarts) {
  // The test relies on ticks passing only when it advances the clock. With real time the bursts
  // would not fill the buffer in a repeatable way.
  if (host::kernelClockMode() != host::ClockMode::Virtual) { GTEST_SKIP() << "needs the virtual clock"; }
  host::runInTaskFn(
      [] {
        World w;
        // Four slots are fewer than the longest burst, so some jobs are replaced and the answer 1
        // is put to use.
        w.mjob.m_pBuf->SetMaxEntries(4);
        RtRun run;
        run.pWorld = &w;
        run.semDone = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        // Priority 20 in VxWorks terms, where the lower number is the more urgent. The run record
        // is passed as an integer argument, as taskSpawn expects.
        taskSpawn("tAxisRt", 20, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(RtTask),
                  static_cast<_Vx_usr_arg_t>(reinterpret_cast<uintptr_t>(&run)), 0, 0, 0, 0, 0, 0, 0, 0, 0);
        std::vector<int32_t> vReplaced;
        int32_t lQueued = 0;
        for (int i = 1; i <= 600; i++) {
          // With i at most 600 each value stays far below the drive's maxima, so no job may be
          // refused and a negative answer is an error.
          const int32_t r = w.mjob.PosStart2(i, i, 0.0, i, i, 0.0, 2, -1);
          ASSERT_GE(r, 0);
          lQueued++;
          // A replaced entry is the newest before this one.
          if (r == 1) vReplaced.push_back(i - 1);
          // Bursts of one to five jobs per cycle: the buffer fills now and then.
          if (i % (1 + i % 5) == 0) host::vclockAdvance(1);
        }
        run.bStop = true;
        // Polls without waiting, because this task drives the clock: if it blocked on the
        // semaphore, the other task's delays would not run out. The bound of 10000 ticks keeps a
        // failure from hanging the test.
        for (int n = 0; semTake(run.semDone, NO_WAIT) != OK && n < 10000; n++) host::vclockAdvance(1);
        semDelete(run.semDone);
        EXPECT_EQ(run.lTorn, 0);
        EXPECT_FALSE(vReplaced.empty());
        // Each queued job must have been either started or replaced, so the two counts add up to
        // 600. A lost job makes the sum too small, one started twice makes it too large.
        EXPECT_EQ(run.vStarted.size() + vReplaced.size(), static_cast<size_t>(lQueued));
        // Strictly rising ids show that the order was kept and that no job came out twice. Gaps
        // are allowed where a job was replaced.
        for (size_t i = 1; i < run.vStarted.size(); i++) EXPECT_LT(run.vStarted[i - 1], run.vStarted[i]);
      },
      150);
}

}  // namespace
