// The cam generators over a drive of the test axis and the real profile
// table with straight lines (y = Y0 + YScale * (x - X0) / XScale between
// X0 and X0 + XScale): what they write, their limits in each mode, a
// profile that is missing or busy, and cams without master.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Diag.h"
#include "DriveTestDrive.h"
#include "GlobalDebug.h"
#include "Kel7Identifizierbar.h"
#include "ProfilContr.h"
#include "ProfilGerade.h"
#include "SgCam.h"
#include "TestIecPouCallContr.h"
#include "kernelHost.h"
#include "msgQLib.h"

using namespace drivetest;

namespace {

// The master: a position that the limit lists shift, with its calls.
class Master : public CL_SetposBasis {
 public:
  void SetPosRel(double d) override {
    m_d += d;
    m_vCalls.push_back(d);
  }
  double* GetPositionRef() override { return &m_d; }
  double m_d = 0.0;
  std::vector<double> m_vCalls;  // the shifts, in order
};

struct Rig {
  Rig() : pProfiles(new CL_ProfilContr()) {
    axis.m_pDriveOrim = &drive;
    axis.m_pSgMCam = &mcam;
    axis.m_pSgSCam = &scam;
    mcam.Init(&axis);
    scam.Init(&axis);
    lLine = pProfiles->AddObjekt(new CL_ProfilGerade(), false);
    lLine2 = pProfiles->AddObjekt(new CL_ProfilGerade(), false);
    CL_Diag::Create();
  }
  ~Rig() {
    delete g_pDiag;
    pProfiles->ProfilDeleteAllData();
    delete pProfiles;
  }
  double Ref() { return *drive.GetRefPositionRef(); }
  // The master cam job over [X0, X0 + 1] onto [Y0, Y0 + 1] with the
  // limits and modes given and a limit list shifting the master by dShift.
  S_MJobCamMasterStart2 Job2(double dX0, double dY0, double dXMin, double dXMax, E_CamLimitMode eMin,
                             E_CamLimitMode eMax, double dShift = 0.0) {
    S_MJobCamMasterStart2 st{};
    st.dX0 = dX0;
    st.dY0 = dY0;
    st.dXScale = 1.0;
    st.dYScale = 1.0;
    st.dXMin = dXMin;
    st.dXMax = dXMax;
    st.eLimitModeMin = eMin;
    st.eLimitModeMax = eMax;
    st.lProfilId = lLine;
    st.pdMasterPos = master.GetPositionRef();
    st.SetposLimitList.lCount = 1;
    st.SetposLimitList.pDevice[0] = &master;
    st.SetposLimitList.Mode[0] = SETPOS_REL;
    st.SetposLimitList.Value[0] = dShift;
    return st;
  }
  S_MJobCamMasterStart Job(double dX0, double dY0, double dXMin, double dXMax, E_CamLimitMode eMin,
                           E_CamLimitMode eMax) {
    S_MJobCamMasterStart st{};
    st.dX0 = dX0;
    st.dY0 = dY0;
    st.dXScale = 1.0;
    st.dYScale = 1.0;
    st.dXMin = dXMin;
    st.dXMax = dXMax;
    st.eLimitModeMin = eMin;
    st.eLimitModeMax = eMax;
    st.lProfilId = lLine;
    st.pdMasterPos = master.GetPositionRef();
    return st;
  }
  std::vector<S_DiagMessage> Messages() {
    std::vector<S_DiagMessage> v;
    S_DiagMessage m{};
    while (msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&m), sizeof m, NO_WAIT) ==
           static_cast<int>(sizeof m))
      v.push_back(m);
    return v;
  }

  TestAxis axis;
  TestDrive drive{&axis};
  CL_SgMCam mcam{&axis};
  CL_SgSCam scam{&axis};
  Master master;
  CL_ProfilContr* pProfiles;
  int32_t lLine = 0;
  int32_t lLine2 = 0;
};

template <class F>
void InRig(F&& f) {
  host::runInTaskFn([&] {
    Rig r;
    f(r);
  });
}

TEST(SgCam, MasterFollowsTheProfileAndTheSlaveAddsOnTopInTheSameCycle) {
  InRig([](Rig& r) {
    r.master.m_d = 10.25;
    *r.drive.GetRefPositionRef() = -7.0;
    S_MJobCamMasterStart stJob = r.Job(10.0, 5.0, -1000.0, 1000.0, CAM_LIMIT_END, CAM_LIMIT_END);
    ASSERT_EQ(r.mcam.CamMasterStart(&stJob), 0);
    // The start cycle is already the cam's.
    EXPECT_EQ(r.mcam.m_lState, 1);
    EXPECT_EQ(r.Ref(), 5.25);
    r.master.m_d = 10.5;
    EXPECT_EQ(r.mcam.Cycle(), 1);
    EXPECT_EQ(r.Ref(), 5.5);

    // The slave's X offset is added to the master cam's.
    S_SJobCamSlaveStart stSlave{0.125, 2.0, 1.0, 1.0, -1000.0, 1000.0, false, false, r.lLine2};
    ASSERT_EQ(r.scam.CamSlaveStart(&stSlave), 0);
    EXPECT_EQ(r.scam.m_dX0, 10.125);
    EXPECT_EQ(r.scam.m_pdMasterPos, r.master.GetPositionRef());
    EXPECT_EQ(r.Ref(), 5.5 + 2.375);
    r.master.m_d = 10.75;
    EXPECT_EQ(r.mcam.Cycle(), 1);
    EXPECT_EQ(r.scam.Cycle(), 1);
    EXPECT_EQ(r.Ref(), 5.75 + 2.625);
    EXPECT_TRUE(r.Messages().empty());
  });
}

// Mode 0: a limit is not watched; the cam follows the master beyond it.
TEST(SgCam, LimitNotWatchedGoesOnBeyondIt) {
  InRig([](Rig& r) {
    S_MJobCamMasterStart2 stJob = r.Job2(10.0, 0.0, 10.0, 11.0, CAM_LIMIT_NOT_WATCHED, CAM_LIMIT_NOT_WATCHED, 5.0);
    r.master.m_d = 10.5;
    ASSERT_EQ(r.mcam.CamMasterStart2(&stJob), 0);
    for (double dX : {12.0, 9.0}) {
      r.master.m_d = dX;
      EXPECT_EQ(r.mcam.Cycle(), 1) << dX;
    }
    EXPECT_EQ(r.Ref(), 0.0);  // the straight line below X0
    EXPECT_TRUE(r.master.m_vCalls.empty());
  });
}

// Mode 1: the cam ends when the master passes a limit, not on it; the
// ending cycle writes nothing. The slave cam ends the same way.
TEST(SgCam, LimitModeEndEndsBeyondButNotOnTheLimit) {
  struct Case {
    const char* pcName;
    double dX;
    int32_t lCycle;
  };
  const Case aCases[] = {
      {"on the upper limit", 11.0, 1},
      {"above", 11.0625, 0},
      {"on the lower limit", 10.0, 1},
      {"below", 9.9375, 0},
  };
  for (const Case& c : aCases) {
    InRig([&](Rig& r) {
      S_MJobCamMasterStart2 stJob = r.Job2(10.0, 3.0, 10.0, 11.0, CAM_LIMIT_END, CAM_LIMIT_END, 1.0);
      r.master.m_d = 10.5;
      ASSERT_EQ(r.mcam.CamMasterStart2(&stJob), 0);
      S_SJobCamSlaveStart stSlave{0.0, 0.0, 1.0, 1.0, 10.0, 11.0, true, true, r.lLine2};
      ASSERT_EQ(r.scam.CamSlaveStart(&stSlave), 0);
      ASSERT_EQ(r.Ref(), 3.5 + 0.5);
      r.master.m_d = c.dX;
      *r.drive.GetRefPositionRef() = -1.0;
      EXPECT_EQ(r.mcam.Cycle(), c.lCycle) << c.pcName;
      EXPECT_EQ(r.scam.Cycle(), c.lCycle) << c.pcName;
      if (c.lCycle == 0) {
        EXPECT_EQ(r.Ref(), -1.0) << c.pcName;
        EXPECT_EQ(r.mcam.m_lState, 0) << c.pcName;
      } else {
        EXPECT_EQ(r.Ref(), 3.0 + 2.0 * (c.dX - 10.0)) << c.pcName;
      }
      EXPECT_TRUE(r.master.m_vCalls.empty()) << c.pcName;
    });
  }
}

// Mode 2: each cycle the master is still beyond a limit the limit list
// runs (reversed at the lower limit) and the cam goes on with the master
// position it leaves.
TEST(SgCam, LimitModeSetposRunsTheListEachCycleBeyondTheLimit) {
  InRig([](Rig& r) {
    S_MJobCamMasterStart2 stJob = r.Job2(10.0, 0.0, 10.0, 11.0, CAM_LIMIT_SETPOS, CAM_LIMIT_SETPOS, -0.25);
    r.master.m_d = 11.5;
    ASSERT_EQ(r.mcam.CamMasterStart2(&stJob), 0);
    EXPECT_EQ(r.master.m_vCalls, std::vector<double>{-0.25});
    EXPECT_EQ(r.master.m_d, 11.25);
    EXPECT_EQ(r.mcam.Cycle(), 1);
    // On the limit now: no more list.
    EXPECT_EQ(r.master.m_d, 11.0);
    EXPECT_EQ(r.mcam.Cycle(), 1);
    EXPECT_EQ(r.master.m_vCalls, (std::vector<double>{-0.25, -0.25}));
    EXPECT_EQ(r.Ref(), 1.0);

    // Below: the same list, the shift turned round.
    r.master.m_vCalls.clear();
    r.master.m_d = 9.5;
    EXPECT_EQ(r.mcam.Cycle(), 1);
    EXPECT_EQ(r.master.m_vCalls, std::vector<double>{0.25});
    EXPECT_EQ(r.master.m_d, 9.75);
    EXPECT_EQ(r.Ref(), 0.0);
    EXPECT_EQ(r.mcam.Cycle(), 1);
    EXPECT_EQ(r.mcam.Cycle(), 1);
    EXPECT_EQ(r.master.m_d, 10.0);
    EXPECT_EQ(r.master.m_vCalls, (std::vector<double>{0.25, 0.25}));

    // A cam of the first form has no limit list: nothing left from this
    // one runs at its limits.
    S_MJobCamMasterStart stFirst = r.Job(10.0, 0.0, 10.0, 11.0, CAM_LIMIT_SETPOS, CAM_LIMIT_SETPOS);
    r.master.m_vCalls.clear();
    r.master.m_d = 12.0;
    ASSERT_EQ(r.mcam.CamMasterStart(&stFirst), 0);
    EXPECT_EQ(r.mcam.Cycle(), 1);
    EXPECT_TRUE(r.master.m_vCalls.empty());
    EXPECT_EQ(r.master.m_d, 12.0);
    EXPECT_EQ(r.mcam.m_SetposLimit.lCount, 0);
  });
}

// A missing profile is reported once per start (and again after a
// diagnosis reset); meanwhile the axis holds its reference, and a slave
// cam adds nothing until its profile answers.
TEST(SgCam, MissingProfileIsReportedOncePerStartAndTheReferenceHolds) {
  InRig([](Rig& r) {
    constexpr int32_t kMissing = 26;
    S_MJobCamMasterStart stJob = r.Job(10.0, 5.0, -1000.0, 1000.0, CAM_LIMIT_END, CAM_LIMIT_END);
    stJob.lProfilId = kMissing;
    r.master.m_d = 10.5;
    *r.drive.GetRefPositionRef() = 3.0;
    ASSERT_EQ(r.mcam.CamMasterStart(&stJob), 0);
    for (int i = 0; i < 3; i++) EXPECT_EQ(r.mcam.Cycle(), 1);
    EXPECT_EQ(r.Ref(), 3.0);
    std::vector<S_DiagMessage> v = r.Messages();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].lCode, 176);
    EXPECT_STREQ(v[0].acText, "Prof=0000001a");
    EXPECT_EQ(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(v[0].stSource), 0x10000000);

    ASSERT_EQ(r.mcam.CamMasterStart(&stJob), 0);
    EXPECT_EQ(r.Messages().size(), 1u);
    r.axis.ResetDiag();
    EXPECT_EQ(r.mcam.Cycle(), 1);
    EXPECT_EQ(r.Messages().size(), 1u);

    S_SJobCamSlaveStart stSlave{0.0, 2.0, 1.0, 1.0, -1000.0, 1000.0, false, false, 0x20000 | kMissing};
    ASSERT_EQ(r.scam.CamSlaveStart(&stSlave), 0);
    EXPECT_EQ(r.mcam.Cycle(), 1);
    EXPECT_EQ(r.scam.Cycle(), 1);
    EXPECT_EQ(r.Ref(), 3.0);
    v = r.Messages();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_STREQ(v[0].acText, "Prof=0002001a");
  });
}

// A profile busy for one cycle (the table refuses it while its entry is
// being deleted): the cam keeps its last output that cycle, so neither the
// master's reference nor the slave's share on top steps.
TEST(SgCam, BusyProfileKeepsTheLastOutputForThatCycle) {
  InRig([](Rig& r) {
    S_MJobCamMasterStart stJob = r.Job(10.0, 5.0, -1000.0, 1000.0, CAM_LIMIT_END, CAM_LIMIT_END);
    r.master.m_d = 10.25;
    ASSERT_EQ(r.mcam.CamMasterStart(&stJob), 0);
    S_SJobCamSlaveStart stSlave{0.0, 1.0, 1.0, 1.0, -1000.0, 1000.0, false, false, r.lLine2};
    ASSERT_EQ(r.scam.CamSlaveStart(&stSlave), 0);
    EXPECT_EQ(r.Ref(), 5.25 + 1.25);

    auto busy = [&](int32_t lId, E_PROFILE_EVENT e) {
      CL_Profil* p = nullptr;
      ASSERT_EQ(r.pProfiles->SetProfileState(e, lId, &p), 0);
    };
    struct Case {
      const char* pcName;
      int32_t lBusy;
      double dRef;
    };
    const Case aCases[] = {
        {"master's profile busy", r.lLine, 5.25 + 1.5},
        {"slave's profile busy", r.lLine2, 5.5 + 1.25},
    };
    for (const Case& c : aCases) {
      r.master.m_d = 10.25;
      r.mcam.Cycle();
      r.scam.Cycle();
      r.master.m_d = 10.5;
      busy(c.lBusy, PROFILE_EVENT_DELETE);
      EXPECT_EQ(r.mcam.Cycle(), 1) << c.pcName;
      EXPECT_EQ(r.scam.Cycle(), 1) << c.pcName;
      EXPECT_EQ(r.Ref(), c.dRef) << c.pcName;
      busy(c.lBusy, PROFILE_EVENT_DELETE_ABORT);
      EXPECT_EQ(r.mcam.Cycle(), 1) << c.pcName;
      EXPECT_EQ(r.scam.Cycle(), 1) << c.pcName;
      EXPECT_EQ(r.Ref(), 5.5 + 1.5) << c.pcName;
    }
    const std::vector<S_DiagMessage> v = r.Messages();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].lCode, 176);
    EXPECT_EQ(v[1].lCode, 176);
  });
}

// A cam without master position, and a slave cam started before any
// master cam ran, end at once and write nothing.
TEST(SgCam, WithoutMasterPositionTheCamEndsAndWritesNothing) {
  InRig([](Rig& r) {
    *r.drive.GetRefPositionRef() = 4.0;
    S_SJobCamSlaveStart stSlave{0.0, 2.0, 1.0, 1.0, -1000.0, 1000.0, false, false, r.lLine2};
    EXPECT_EQ(r.scam.CamSlaveStart(&stSlave), 0);
    EXPECT_EQ(r.scam.m_lState, 0);
    EXPECT_EQ(r.scam.Cycle(), 0);
    S_SJobCamSlaveCorrect1 stCorr{2.0, -1000.0, 1000.0, false, false, r.lLine2};
    EXPECT_EQ(r.scam.CamSlaveCorrect1(&stCorr), 0);
    EXPECT_EQ(r.scam.Cycle(), 0);

    S_MJobCamMasterStart stJob = r.Job(10.0, 5.0, -1000.0, 1000.0, CAM_LIMIT_END, CAM_LIMIT_END);
    stJob.pdMasterPos = nullptr;
    EXPECT_EQ(r.mcam.CamMasterStart(&stJob), 0);
    EXPECT_EQ(r.mcam.m_lState, 0);
    EXPECT_EQ(r.mcam.Cycle(), 0);
    EXPECT_EQ(r.Ref(), 4.0);
  });
}

// The correction runs once over the rest of the master cam's range:
// from the master position now to the master cam's upper limit.
TEST(SgCam, SlaveCorrectionSpansTheRestOfTheMasterRange) {
  InRig([](Rig& r) {
    S_MJobCamMasterStart stJob = r.Job(0.0, 0.0, 0.0, 100.0, CAM_LIMIT_END, CAM_LIMIT_END);
    stJob.dXScale = 100.0;
    stJob.dYScale = 100.0;
    r.master.m_d = 40.0;
    ASSERT_EQ(r.mcam.CamMasterStart(&stJob), 0);
    S_SJobCamSlaveCorrect1 stCorr{6.0, 0.0, 100.0, false, true, r.lLine2};
    ASSERT_EQ(r.scam.CamSlaveCorrect1(&stCorr), 0);
    EXPECT_EQ(r.scam.m_dX0, 40.0);
    EXPECT_EQ(r.scam.m_dXScale, 60.0);
    EXPECT_EQ(r.scam.m_dY0, 0.0);
    EXPECT_EQ(r.scam.m_dYScale, 6.0);
    EXPECT_EQ(r.scam.m_eLimitModeMin, CAM_LIMIT_NOT_WATCHED);
    EXPECT_EQ(r.scam.m_eLimitModeMax, CAM_LIMIT_END);
    EXPECT_EQ(r.Ref(), 40.0);
    r.master.m_d = 70.0;
    r.mcam.Cycle();
    r.scam.Cycle();
    EXPECT_EQ(r.Ref(), 70.0 + 3.0);

    // The second correction is accepted and changes nothing.
    const double dX0 = r.scam.m_dX0, dXScale = r.scam.m_dXScale, dRef = r.Ref();
    S_SJobCamSlaveCorrect2 stCorr2{1.0, 2.0, 3.0, true, true, r.lLine};
    EXPECT_EQ(r.scam.CamSlaveCorrect2(&stCorr2), 0);
    EXPECT_EQ(r.scam.m_dX0, dX0);
    EXPECT_EQ(r.scam.m_dXScale, dXScale);
    EXPECT_EQ(r.scam.m_lProfilId, r.lLine2);
    EXPECT_EQ(r.Ref(), dRef);
  });
}

TEST(SgCam, SetXLimKeepsAnEmptyRangeButTakesTheModes) {
  struct Case {
    const char* pcName;
    double dMin, dMax;
    int32_t lResult;
    double dMinAfter, dMaxAfter;
  };
  const Case aCases[] = {
      {"range", 1.0, 2.0, 0, 1.0, 2.0},
      {"empty", 5.0, 5.0, -99, -3.0, 3.0},
      {"reversed", 2.0, 1.0, -99, -3.0, 3.0},
      {"not a number", NAN, 1.0, -99, -3.0, 3.0},
  };
  for (const Case& c : aCases) {
    InRig([&](Rig& r) {
      r.mcam.m_dXMin = -3.0;
      r.mcam.m_dXMax = 3.0;
      r.axis.SetLastIecPou("Before", nullptr, 0);
      CL_TestIecPouCallContr::SetTestIecPouCallEnable(true);
      EXPECT_EQ(r.mcam.CamRSetXLim(c.dMin, c.dMax, CAM_LIMIT_SETPOS, CAM_LIMIT_END), c.lResult) << c.pcName;
      CL_TestIecPouCallContr::SetTestIecPouCallEnable(false);
      EXPECT_EQ(r.mcam.m_dXMin, c.dMinAfter) << c.pcName;
      EXPECT_EQ(r.mcam.m_dXMax, c.dMaxAfter) << c.pcName;
      EXPECT_EQ(r.mcam.m_eLimitModeMin, CAM_LIMIT_SETPOS) << c.pcName;
      EXPECT_EQ(r.mcam.m_eLimitModeMax, CAM_LIMIT_END) << c.pcName;
      ASSERT_NE(r.axis.GetLastIecPouName(), nullptr);
      EXPECT_EQ(std::string(r.axis.GetLastIecPouName()), "CamRSetXLim") << c.pcName;
      int32_t lRecorded = 1;
      ASSERT_EQ(r.axis.GetSizeOfLastIecPouReturn(), static_cast<int32_t>(sizeof lRecorded));
      std::memcpy(&lRecorded, r.axis.GetLastIecPouReturn(), sizeof lRecorded);
      EXPECT_EQ(lRecorded, c.lResult) << c.pcName;

      EXPECT_EQ(r.scam.CamSetXLim(c.dMin, c.dMax, true, false), c.lResult) << c.pcName;
      EXPECT_EQ(r.scam.m_eLimitModeMin, CAM_LIMIT_END) << c.pcName;
      EXPECT_EQ(r.scam.m_eLimitModeMax, CAM_LIMIT_NOT_WATCHED) << c.pcName;
    });
  }
}

TEST(SgCam, StartsWriteTheirDebugLines) {
  InRig([](Rig& r) {
    MSG_Q_ID pSaved = CL_GlobalDebug::m_pMsgQueue;
    MSG_Q_ID pQueue = msgQCreate(16, sizeof(S_GlobalDebugMsg), MSG_Q_FIFO);
    ASSERT_NE(pQueue, nullptr);
    CL_GlobalDebug::m_pMsgQueue = pQueue;
    auto lines = [&] {
      std::string s;
      S_GlobalDebugMsg msg;
      while (msgQReceive(pQueue, reinterpret_cast<char*>(&msg), sizeof msg, NO_WAIT) == static_cast<int>(sizeof msg))
        s += msg.acText;
      return s;
    };
    CL_GlobalDebug::SetGlobalDebug(true);
    CL_GlobalDebug::SetModuleLevel(47, 5, 8);
    CL_GlobalDebug::SetModuleLevel(47, 7, 8);
    S_MJobCamMasterStart stJob = r.Job(0.0, 0.0, 0.0, 1.0, CAM_LIMIT_END, CAM_LIMIT_END);
    stJob.lProfilId = 0x1a0001;
    r.mcam.CamMasterStart(&stJob);
    S_MJobCamMasterStart2 stJob2 = r.Job2(0.0, 0.0, 0.0, 1.0, CAM_LIMIT_END, CAM_LIMIT_END);
    stJob2.lProfilId = 0x2b0001;
    r.mcam.CamMasterStart2(&stJob2);
    S_SJobCamSlaveStart stSlave{0.0, 0.0, 1.0, 1.0, 0.0, 1.0, false, false, 0x3c0001};
    r.scam.CamSlaveStart(&stSlave);
    S_SJobCamSlaveCorrect1 stCorr{1.0, 0.0, 1.0, false, false, 0x4d0001};
    r.scam.CamSlaveCorrect1(&stCorr);
    EXPECT_EQ(lines(),
              "CL_SgMCam::CamMasterStart: lProfilId = 0x1A0001\n"
              "CL_SgMCam::CamMasterStart2: lProfilId = 0x2B0001\n"
              "CL_SgSCam::CamSlaveStart: lProfilId = 0x3C0001\n"
              "CL_SgSCam::CamSlaveCorrect1: lProfilId = 0x4D0001\n");
    CL_GlobalDebug::SetGlobalDebug(false);
    CL_GlobalDebug::SetModuleLevel(47, 5, 0);
    CL_GlobalDebug::SetModuleLevel(47, 7, 0);
    r.mcam.CamMasterStart(&stJob);
    EXPECT_EQ(lines(), "");
    CL_GlobalDebug::m_pMsgQueue = pSaved;
    msgQDelete(pQueue);
  });
}

}  // namespace
