// The axis container's operations by axis address over two generic test
// axes (0x66010000, 0x66020000) with their real job objects, state
// machines and generators, the master in phase 4: the lookup, what each
// operation hands its axis, the job-id checks, the buffers, readiness,
// reference position and Y offset, the cycle's timing, ownership, the
// trace and the shell switches.
#include "AxisContr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Axis.h"
#include "AxisCtrl.h"
#include "AxisMJob.h"
#include "AxisSJob.h"
#include "AxisSm.h"
#include "AxisTestAxis.h"
#include "AxisVariantChecks.h"
#include "DiagTestDoubles.h"
#include "GlobalDebug.h"
#include "ProfilContr.h"
#include "ProfilGerade.h"
#include "Sercos3.h"
#include "SercosDeviceStaticContr.h"
#include "SgCam.h"
#include "SgPos.h"
#include "SgPos3.h"
#include "TestIecPouCallContr.h"
#include "kernelHostClocked.h"
#include "msgQLib.h"

namespace {

using axistest::SimAxis;
using diagtest::DiagFixture;

// An address is the type byte, then the instance byte, then 16 parameter bits. kType has instance
// 0 and stands for the container itself.
constexpr int kType = 0x66000000;
constexpr int kAxis1 = 0x66010000;
constexpr int kAxis2 = 0x66020000;

// The registry is static and outlives a test. The pointers are only dropped, not deleted, since
// the container under test owns the axes.
void ClearRegistry() {
  for (auto& p : CL_SercosDeviceStaticContr::m_spSercosDeviceContr) p = nullptr;
  CL_SercosDeviceStaticContr::m_slNumberOfSercosDevice = 0;
}

// A test axis has no parameter-name table: its name's registration is
// reported, and the report waits for the clock.
template <class A = SimAxis, class... R>
A* MakeAxis(int32_t lLogAdr, R... r) {
  // Made through the clocked host because the constructor waits. The messages it leaves are thrown
  // away, so that a test that later expects none sees just its own.
  A* p = nullptr;
  EXPECT_TRUE(host::runClocked([&] { p = new A(lLogAdr, r...); }, 1000));
  diagtest::TakeMessages();
  return p;
}

using axistest::ToReady;

// A std::string must not be built from a null pointer, so an axis without a recorded name gives an
// empty one.
std::string LastCall(SimAxis* p) {
  const char* pc = p->GetLastIecPouName();
  return pc != nullptr ? pc : "";
}
// Copies four bytes of the recorded result. Use it only after an operation that recorded an INT32;
// memcpy avoids any demand on the alignment of the record.
int32_t LastInt(SimAxis* p) {
  int32_t l = 0;
  std::memcpy(&l, p->GetLastIecPouReturn(), sizeof l);
  return l;
}

// A container of the generic drives' type (device class 4) holding two
// test axes; the master in phase 4; IEC calls recorded.
class AxisContrBench : public DiagFixture {
 protected:
  // The master exists and is in phase 4 before any axis is made or any job is given: the job
  // object refuses positioning in a lower phase, as a test below shows with phase 3.
  void SetUp() override {
    DiagFixture::SetUp();
    ClearRegistry();
    InTask([this] {
      m_pMaster = new CL_Sercos3(S_LogicalAddress{0x8086, 0, 0});
      g_pSercos3 = m_pMaster;
      m_pMaster->m_lPhase = 4;
      m_pContr = new CL_AxisContr(kType, 4, 4);
      // The container takes ownership with AddObjekt; m_vAxes keeps plain pointers for access. The
      // insertion order makes A(0) the axis with instance 1 and A(1) the one with instance 2.
      for (int l : {kAxis1, kAxis2}) {
        m_vAxes.push_back(MakeAxis(l));
        m_pContr->AddObjekt(m_vAxes.back(), static_cast<unsigned>(l));
      }
      CL_TestIecPouCallContr::SetTestIecPouCallEnable(true);
    });
  }
  // The container goes first and takes its axes with it, so the pointers in m_vAxes dangle from
  // here on. The global master pointer is cleared before its object is deleted.
  void TearDown() override {
    InTask([this] {
      CL_TestIecPouCallContr::SetTestIecPouCallEnable(false);
      delete m_pContr;
      g_pSercos3 = nullptr;
      delete m_pMaster;
    });
    ClearRegistry();
    DiagFixture::TearDown();
  }
  SimAxis* A(int i) { return m_vAxes[static_cast<size_t>(i)]; }
  // Master and slave jobs of one axis wait in separate buffers. Reading them directly shows what
  // an operation left behind, independent of the container's own buffer queries.
  CL_AxisBuf<S_AxisMJobBuf>& MBuf(int i) { return *A(i)->m_pAxisMJob->m_pBuf; }
  CL_AxisBuf<S_AxisSJobBuf>& SBuf(int i) { return *A(i)->m_pAxisSJob->m_pBuf; }
  // One cycle for each axis, in container order but without the container, so these steps do not
  // involve CL_AxisContr::Cycle.
  void Step() {
    for (SimAxis* p : m_vAxes) p->Step();
  }

  CL_Sercos3* m_pMaster = nullptr;
  CL_AxisContr* m_pContr = nullptr;
  std::vector<SimAxis*> m_vAxes;
};

// Runs each operation in the table at three addresses that resolve to no axis, then checks that
// neither axis noticed. A new operation by axis address can be covered by adding a row.
TEST_F(AxisContrBench, AnAddressNamingNoAxisReachesNoneAndAnswersTheNotFoundResult) {
  // The lambdas return double so that INT32, bool and DFLOAT results fit one table; a bool is
  // turned into 1 or 0 first.
  struct Case {
    const char* pcName;
    std::function<double(CL_AxisContr&, int)> fn;
    double dNone;
  };
  // The not-found answer is not uniform. Most rows expect -1, the full and empty queries false,
  // TestMasterBuffer and TestSlaveBuffer true, GetRefPosition 0.0 and SercosBugfixShow -99.
  // Callers that poll a buffer test therefore see true for a wrong address.
  const Case aCases[] = {
      {"PosStart", [](CL_AxisContr& c, int l) { return c.PosStart(l, 10.0, 50.0, 10.0); }, -1},
      {"PosStartTest", [](CL_AxisContr& c, int l) { return c.PosStartTest(l, 10.0, 50.0, 10.0, 7); }, -1},
      {"PosStartNew",
       [](CL_AxisContr& c, int l) { return c.PosStartNew(l, 10.0, 1000.f, 0.f, 5e5f, 5e5f, 0.f, 2, 7); }, -1},
      {"PosStart3",
       [](CL_AxisContr& c, int l) { return c.PosStart3(l, 10.0, 1000.0, 0.0, 5e5, 5e5, 0.0, 1e9, 2, 7); }, -1},
      {"PosStart4",
       [](CL_AxisContr& c, int l) { return c.PosStart4(l, 10.0, 1000.f, 0.f, 5e5f, 5e5f, 0.f, 50.f, 2, 7); }, -1},
      {"PosTerminate", [](CL_AxisContr& c, int l) { return c.PosTerminate(l); }, -1},
      {"PosTerminate2", [](CL_AxisContr& c, int l) { return c.PosTerminate2(l, 0); }, -1},
      {"CamSlaveStart",
       [](CL_AxisContr& c, int l) { return c.CamSlaveStart(l, 1, 0, 0, 1, 1, 0, 10, false, false); }, -1},
      {"CamSlaveCorrect1Test",
       [](CL_AxisContr& c, int l) { return c.CamSlaveCorrect1Test(l, 1, 1, 0, 10, false, false, 3); }, -1},
      {"CamMasterRSetXLim",
       [](CL_AxisContr& c, int l) { return c.CamMasterRSetXLim(l, 1, 2, CAM_LIMIT_END, CAM_LIMIT_END); }, -1},
      {"CamMasterSetXLim2", [](CL_AxisContr& c, int l) { return c.CamMasterSetXLim2(l, 0, 1, 2, true, true); }, -1},
      {"CamSlaveSetXLim", [](CL_AxisContr& c, int l) { return c.CamSlaveSetXLim(l, 1, 2, true, true); }, -1},
      {"JobClear", [](CL_AxisContr& c, int l) { return c.JobClear(l, true, true); }, -1},
      {"AxisBufSetMaxEntries", [](CL_AxisContr& c, int l) { return c.AxisBufSetMaxEntries(l, 3, 4); }, -1},
      {"AxisBufClear", [](CL_AxisContr& c, int l) { return c.AxisBufClear(l, 3); }, -1},
      {"AxisBufGetMaxEntries", [](CL_AxisContr& c, int l) { return c.AxisBufGetMaxEntries(l, 1); }, -1},
      {"AxisBufGetActualEntries", [](CL_AxisContr& c, int l) { return c.AxisBufGetActualEntries(l, 2); }, -1},
      {"AxisBufInsert", [](CL_AxisContr& c, int l) { return c.AxisBufInsert(l, 1); }, -1},
      {"AxisBufRemove", [](CL_AxisContr& c, int l) { return c.AxisBufRemove(l, 2); }, -1},
      {"AxisBufGetFull", [](CL_AxisContr& c, int l) { return c.AxisBufGetFull(l, 1) ? 1 : 0; }, 0},
      {"AxisBufGetEmpty", [](CL_AxisContr& c, int l) { return c.AxisBufGetEmpty(l, 1) ? 1 : 0; }, 0},
      {"TestMasterBuffer", [](CL_AxisContr& c, int l) { return c.TestMasterBuffer(l) ? 1 : 0; }, 1},
      {"TestSlaveBuffer", [](CL_AxisContr& c, int l) { return c.TestSlaveBuffer(l) ? 1 : 0; }, 1},
      {"GetAxisState", [](CL_AxisContr& c, int l) { return c.GetAxisState(l); }, -1},
      {"GetRefPosition", [](CL_AxisContr& c, int l) { return c.GetRefPosition(l); }, 0.0},
      {"SetRefPosFromPos", [](CL_AxisContr& c, int l) { return c.SetRefPosFromPos(l); }, -1.0},
      {"SetMasterRefPos", [](CL_AxisContr& c, int l) { return c.SetMasterRefPos(l, 5.0); }, -1.0},
      {"SetSlaveRefPos", [](CL_AxisContr& c, int l) { return c.SetSlaveRefPos(l, 5.0); }, -1.0},
      {"AxisYOffsetStart",
       [](CL_AxisContr& c, int l) { return c.AxisYOffsetStart(l, 1.0, 1.f, 1.f, 1.f, 0); }, -1},
      {"AxisYOffsetStop", [](CL_AxisContr& c, int l) { return c.AxisYOffsetStop(l, 1.f); }, -1},
      {"SercosBugfixShow", [](CL_AxisContr& c, int l) { return c.SercosBugfixShow(l); }, -99},
  };
  // Another type byte with a valid instance; the type address (instance
  // byte 0); an instance past the last entry.
  const int alAddresses[] = {static_cast<int>(0x84010000u), kType, 0x66030000};
  InTask([&] {
    for (const Case& c : aCases) {
      for (int l : alAddresses) {
        SCOPED_TRACE(std::string(c.pcName) + " at " + std::to_string(static_cast<unsigned>(l)));
        // Plants a marker: if an operation reached this axis and recorded its call, LastCall would
        // no longer be "none".
        for (SimAxis* p : m_vAxes) p->SetLastIecPou("none", nullptr, 0);
        const double dRef1 = *A(0)->m_pDrive->GetRefPositionRef();
        EXPECT_EQ(c.fn(*m_pContr, l), c.dNone);
        for (int i = 0; i < 2; i++) {
          EXPECT_EQ(LastCall(A(i)), "none");
          EXPECT_TRUE(MBuf(i).GetEmpty());
          EXPECT_TRUE(SBuf(i).GetEmpty());
          // Still the initial capacity of 1, which catches an AxisBufSetMaxEntries row that got
          // through with its 4.
          EXPECT_EQ(MBuf(i).GetMaxEntries(), 1u);
          EXPECT_EQ(A(i)->m_pSgPos->m_bTerminate.load(), 0);
        }
        EXPECT_EQ(*A(0)->m_pDrive->GetRefPositionRef(), dRef1);
        // TakeMessages also empties the queue, so each case starts without messages. These
        // operations answer by result only; the readiness tests, checked further down, report a
        // diagnosis as well.
        EXPECT_TRUE(diagtest::TakeMessages().empty());
      }
    }
    // The parameter bits do not count: the axis is found.
    EXPECT_EQ(m_pContr->GetAxisState(kAxis2 | 0x1234), AXIS_STATE_NOT_READY);
    // The address is 0x6602FFFF: the low 16 bits are ignored and the job must land in the second
    // axis's buffer only.
    EXPECT_EQ(m_pContr->PosStartTest(kAxis2 | 0xFFFF, 10.0, 50.0, 10.0, 7), 0);
    EXPECT_EQ(MBuf(1).GetActualEntries(), 1u);
    EXPECT_EQ(MBuf(0).GetActualEntries(), 0u);
  });
}

// Gives the same five jobs once through the container to axis 1 and once directly to axis 2's job
// object, then compares the buffers entry by entry. This checks the passing on of arguments
// without repeating the job object's own rules.
TEST_F(AxisContrBench, PositioningJobsReachTheMasterBufferWithTheirIdsAndWidenedValues) {
  InTask([&] {
    // The initial capacity of one entry would not hold the five jobs. Nothing steps the axes here,
    // so the jobs stay queued for comparison.
    MBuf(0).SetMaxEntries(8);
    MBuf(1).SetMaxEntries(8);
    CL_AxisMJob& direct = *A(1)->m_pAxisMJob;
    // ASSERT leaves the lambda on failure, so the entries below are read only if every job was
    // accepted.
    ASSERT_EQ(m_pContr->PosStartTest(kAxis1, 10.0, 50.0, 10.0, 7), 0);
    ASSERT_EQ(m_pContr->PosStart(kAxis1, 11.0, 50.0, 10.0), 0);
    ASSERT_EQ(m_pContr->PosStartNew(kAxis1, 12.0, 1000.3f, 10.7f, 5e5f, 2e5f, 33.3f, 1, 21), 0);
    ASSERT_EQ(m_pContr->PosStart3(kAxis1, 13.0, -1000.0, 10.0, 5e5, 5e5, -1e5, 1e9, 2, 22), 0);
    ASSERT_EQ(m_pContr->PosStart4(kAxis1, 14.0, 1000.3f, 0.1f, 5e5f, 4e5f, 0.f, 77.7f, 2, 23), 0);
    // The same jobs handed to the second axis's job object directly, the
    // FLOAT values as the widened doubles.
    ASSERT_EQ(direct.PosStart(10.0, 50.0, 10.0, 7), 0);
    ASSERT_EQ(direct.PosStart(11.0, 50.0, 10.0, -1), 0);
    // 1000.3f widened is 1000.29998779296875, not the double 1000.3. The comparison below is
    // exact, so the expected side must start from the same FLOAT.
    ASSERT_EQ(direct.PosStart2(12.0, double{1000.3f}, double{10.7f}, double{5e5f}, double{2e5f}, double{33.3f}, 1, 21),
              0);
    ASSERT_EQ(direct.PosStart3(13.0, -1000.0, 10.0, 5e5, 5e5, -1e5, 1e9, 2, 22), 0);
    ASSERT_EQ(direct.PosStart4(14.0, double{1000.3f}, double{0.1f}, double{5e5f}, double{4e5f}, 0.0, double{77.7f}, 2,
                               23),
              0);
    const S_AxisMJobBuf* e = MBuf(0).m_aEntries;
    const S_AxisMJobBuf* d = MBuf(1).m_aEntries;
    ASSERT_EQ(MBuf(0).GetActualEntries(), 5u);
    EXPECT_EQ(e[0].lJobId, 7);
    // PosStart lets the job object number the job.
    EXPECT_EQ(e[1].lJobId, d[1].lJobId);
    // Guards against two slips the comparison with d[1] could hide: reusing the id of the job
    // before, or storing the -1 that asks for a number.
    EXPECT_NE(e[1].lJobId, 7);
    EXPECT_NE(e[1].lJobId, -1);
    for (int i = 0; i < 5; i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(e[i].eType, d[i].eType);
      EXPECT_EQ(e[i].lJobId, d[i].lJobId);
    }
    // The payload is a union, so the member read must fit the job type: the first three jobs use
    // PosStart, and those from PosStart3 and PosStart4 use PosStart3.
    for (int i : {0, 1, 2}) {
      SCOPED_TRACE(i);
      const S_MJobPosStart& a = e[i].u.PosStart;
      const S_MJobPosStart& b = d[i].u.PosStart;
      EXPECT_EQ(a.dPos, b.dPos);
      EXPECT_EQ(a.dVel, b.dVel);
      EXPECT_EQ(a.dEndVel, b.dEndVel);
      EXPECT_EQ(a.dAcc, b.dAcc);
      EXPECT_EQ(a.dDec, b.dDec);
      EXPECT_EQ(a.dVerschl, b.dVerschl);
      EXPECT_EQ(a.lPosMode, b.lPosMode);
    }
    // A fixed number as well as the comparison: PosStartNew was given mode 1, where the other
    // calls with a mode were given 2.
    EXPECT_EQ(e[2].u.PosStart.lPosMode, 1);
    for (int i : {3, 4}) {
      SCOPED_TRACE(i);
      const S_MJobPosStart3& a = e[i].u.PosStart3;
      const S_MJobPosStart3& b = d[i].u.PosStart3;
      EXPECT_EQ(a.dPos, b.dPos);
      EXPECT_EQ(a.dVel, b.dVel);
      EXPECT_EQ(a.dEndVel, b.dEndVel);
      EXPECT_EQ(a.dAcc, b.dAcc);
      EXPECT_EQ(a.dDec, b.dDec);
      EXPECT_EQ(a.dEndAcc, b.dEndAcc);
      EXPECT_EQ(a.dJerk, b.dJerk);
      EXPECT_EQ(a.lPosMode, b.lPosMode);
    }
    // A refusal of the job object comes back unchanged: the bus left phase 4.
    m_pMaster->m_lPhase = 3;
    // Last in the test, since the phase is not put back. The fixture makes a new master for each
    // test.
    EXPECT_EQ(m_pContr->PosStart(kAxis1, 1.0, 50.0, 10.0), -5);
  });
}

// The slave counterpart of the test above: four cam jobs through the container, the same four
// directly, then a comparison by entry.
TEST_F(AxisContrBench, SlaveCamJobsReachTheSlaveBufferWithTheirIds) {
  InTask([&] {
    auto* pProfiles = new CL_ProfilContr();
    // The jobs name the profile by the id AddObjekt returns, so a real profile must exist before
    // the first start; an unknown id is refused with -2.
    const int32_t lProfil = pProfiles->AddObjekt(new CL_ProfilGerade(), false);
    SBuf(0).SetMaxEntries(4);
    SBuf(1).SetMaxEntries(4);
    CL_AxisSJob& direct = *A(1)->m_pAxisSJob;
    // The values 1 to 6 are all different and the two flags are opposite, so a swapped pair of
    // arguments shows up in the comparison.
    EXPECT_EQ(m_pContr->CamSlaveStartTest(kAxis1, lProfil, 1, 2, 3, 4, 5, 6, true, false, 9), 0);
    EXPECT_EQ(m_pContr->CamSlaveStart(kAxis1, lProfil, 1, 2, 3, 4, 5, 6, false, true), 0);
    EXPECT_EQ(m_pContr->CamSlaveCorrect1Test(kAxis1, lProfil, 7, 8, 9, true, true, 11), 0);
    EXPECT_EQ(m_pContr->CamSlaveCorrect1(kAxis1, lProfil, 7, 8, 9, false, false), 0);
    ASSERT_EQ(direct.CamSlaveStart(lProfil, 1, 2, 3, 4, 5, 6, true, false, 9), 0);
    ASSERT_EQ(direct.CamSlaveStart(lProfil, 1, 2, 3, 4, 5, 6, false, true, -1), 0);
    ASSERT_EQ(direct.CamSlaveCorrect1(lProfil, 7, 8, 9, true, true, 11), 0);
    ASSERT_EQ(direct.CamSlaveCorrect1(lProfil, 7, 8, 9, false, false, -1), 0);
    ASSERT_EQ(SBuf(0).GetActualEntries(), 4u);
    const S_AxisSJobBuf* e = SBuf(0).m_aEntries;
    const S_AxisSJobBuf* d = SBuf(1).m_aEntries;
    EXPECT_EQ(e[0].lJobId, 9);
    EXPECT_EQ(e[2].lJobId, 11);
    for (int i = 0; i < 4; i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(e[i].eType, d[i].eType);
      EXPECT_EQ(e[i].lJobId, d[i].lJobId);
    }
    // Entries 0 and 1 are starts and 2 and 3 are corrections, each with its own union member. A
    // correction has no offsets or X scale to compare.
    for (int i : {0, 1}) {
      const S_SJobCamSlaveStart& a = e[i].u.CamSlaveStart;
      const S_SJobCamSlaveStart& b = d[i].u.CamSlaveStart;
      EXPECT_EQ(a.dX0, b.dX0);
      EXPECT_EQ(a.dY0, b.dY0);
      EXPECT_EQ(a.dXScale, b.dXScale);
      EXPECT_EQ(a.dYScale, b.dYScale);
      EXPECT_EQ(a.dXMin, b.dXMin);
      EXPECT_EQ(a.dXMax, b.dXMax);
      EXPECT_EQ(a.bLimitMin, b.bLimitMin);
      EXPECT_EQ(a.bLimitMax, b.bLimitMax);
      EXPECT_EQ(a.lProfilId, lProfil);
    }
    for (int i : {2, 3}) {
      const S_SJobCamSlaveCorrect1& a = e[i].u.CamSlaveCorrect1;
      const S_SJobCamSlaveCorrect1& b = d[i].u.CamSlaveCorrect1;
      EXPECT_EQ(a.dYScale, b.dYScale);
      EXPECT_EQ(a.dXMin, b.dXMin);
      EXPECT_EQ(a.dXMax, b.dXMax);
      EXPECT_EQ(a.bLimitMin, b.bLimitMin);
      EXPECT_EQ(a.bLimitMax, b.bLimitMax);
    }
    // The job object's refusal comes back: an unknown profile.
    EXPECT_EQ(m_pContr->CamSlaveStart(kAxis1, lProfil + 1, 1, 2, 3, 4, 5, 6, false, false), -2);
    // Slave jobs must never appear in the master buffer of the same axis.
    EXPECT_TRUE(MBuf(0).GetEmpty());
    pProfiles->ProfilDeleteAllData();
    delete pProfiles;
  });
}

// First the four ways to start a master cam, each answering -1 and queuing nothing, then the limit
// setters, checked on the cam generators themselves.
TEST_F(AxisContrBench, MasterCamStartsAreRefusedAndTheLimitsGoToTheMasterCam) {
  InTask([&] {
    CL_SgMCam& cam = *A(0)->m_pSgMCam;
    EXPECT_EQ(m_pContr->CamMasterStart(kAxis1, 0x0D010000, 1, 0, 0, 1, 1, 0, 10, true, true, SETPOS_NONE, 0,
                                       SETPOS_NONE, 0),
              -1);
    EXPECT_EQ(m_pContr->CamMasterStartTest(kAxis1, 0x0D010000, 1, 0, 0, 1, 1, 0, 10, true, true, SETPOS_NONE, 0,
                                           SETPOS_NONE, 0, 5),
              -1);
    EXPECT_EQ(m_pContr->CamMasterSlaveStart(kAxis1, 0x0D010000, 1, 0, 0, 1, 1, 0, 10, true, true, SETPOS_NONE, 0,
                                            SETPOS_NONE, 0, 5),
              -1);
    EXPECT_EQ(m_pContr->CamMasterStartGroup(kAxis1, 0x0D010000, 1, 0, 0, 1, 1, 0, 10, true, true, nullptr, 0,
                                            nullptr, 0),
              -1);
    EXPECT_TRUE(MBuf(0).GetEmpty());

    // The flag form is translated to limit modes: true becomes CAM_LIMIT_END and false
    // CAM_LIMIT_NOT_WATCHED. The recorded name is that of the mode form, so both forms end in the
    // same operation of the cam.
    EXPECT_EQ(m_pContr->CamMasterSetXLim(kAxis1, 1.5, 2.5, true, false), 0);
    EXPECT_EQ(cam.m_dXMin, 1.5);
    EXPECT_EQ(cam.m_dXMax, 2.5);
    EXPECT_EQ(cam.m_eLimitModeMin, CAM_LIMIT_END);
    EXPECT_EQ(cam.m_eLimitModeMax, CAM_LIMIT_NOT_WATCHED);
    EXPECT_EQ(LastCall(A(0)), "CamRSetXLim");
    // x2 not above x1: the cam's refusal, the limits kept.
    EXPECT_EQ(m_pContr->CamMasterRSetXLim(kAxis1, 3.0, 3.0, CAM_LIMIT_SETPOS, CAM_LIMIT_SETPOS), -99);
    // Equal limits count as refused too. The 2.5 of the call before shows that the check comes
    // before the store.
    EXPECT_EQ(cam.m_dXMax, 2.5);
    // The slave cam's limits on the slave cam only.
    EXPECT_EQ(m_pContr->CamSlaveSetXLim(kAxis1, -4.0, 4.0, false, true), 0);
    EXPECT_EQ(A(0)->m_pSgSCam->m_dXMin, -4.0);
    EXPECT_EQ(A(0)->m_pSgSCam->m_eLimitModeMax, CAM_LIMIT_END);
    // The master cam still has its 1.5, although the slave cam of the same axis just got -4.0.
    EXPECT_EQ(cam.m_dXMin, 1.5);
  });
}

// A job with id 7 running on axis 1.
class AxisContrRunning : public AxisContrBench {
 protected:
  // Both axes are brought to ready, but just the first gets a job. With target 1000.0 and velocity
  // 1.0 the move is slow enough to be still running when the test bodies step a few more cycles.
  void SetUp() override {
    AxisContrBench::SetUp();
    InTask([this] {
      ToReady(*A(0));
      ToReady(*A(1));
      ASSERT_EQ(A(0)->m_pAxisSm->m_eState, AXIS_STATE_READY);
      ASSERT_EQ(m_pContr->PosStartTest(kAxis1, 1000.0, 1.0, 1.0, 7), 0);
      // Steps until the state machine has taken the job from the buffer; the asserts that follow
      // stop the preparation if it has not.
      for (int i = 0; i < 5; i++) Step();
      ASSERT_EQ(A(0)->m_pAxisSm->m_eState, AXIS_STATE_MASTER_JOB);
      ASSERT_EQ(A(0)->m_pAxisSm->m_lMJobId, 7);
    });
  }
};

TEST_F(AxisContrRunning, XLim2ActsOnlyForTheRunningMasterJob) {
  InTask([&] {
    CL_SgMCam& cam = *A(0)->m_pSgMCam;
    // The limits before the refused calls are read, not assumed, so the test does not depend on
    // the cam's initial values.
    const double dMin = cam.m_dXMin, dMax = cam.m_dXMax;
    // Ids 8 and 6 lie on both sides of the running 7, so a comparison by order instead of equality
    // would let one of them through.
    EXPECT_EQ(m_pContr->CamMasterSetXLim2(kAxis1, 8, 1.0, 2.0, true, true), -2);
    EXPECT_EQ(m_pContr->CamMasterRSetXLim2(kAxis1, 6, 1.0, 2.0, CAM_LIMIT_END, CAM_LIMIT_END), -2);
    EXPECT_EQ(cam.m_dXMin, dMin);
    EXPECT_EQ(cam.m_dXMax, dMax);
    EXPECT_EQ(m_pContr->CamMasterSetXLim2(kAxis1, 7, 1.0, 2.0, false, true), 0);
    EXPECT_EQ(cam.m_dXMin, 1.0);
    EXPECT_EQ(cam.m_dXMax, 2.0);
    EXPECT_EQ(cam.m_eLimitModeMin, CAM_LIMIT_NOT_WATCHED);
    EXPECT_EQ(cam.m_eLimitModeMax, CAM_LIMIT_END);
  });
}

TEST_F(AxisContrRunning, PosTerminate2EndsOnlyTheRunningJob) {
  InTask([&] {
    // First proves that the reference moves from step to step; without this the standstill checked
    // at the end would mean nothing.
    const double dBefore = *A(0)->m_pDrive->GetRefPositionRef();
    Step();
    ASSERT_NE(*A(0)->m_pDrive->GetRefPositionRef(), dBefore);
    // A stale id: nothing ended, recorded 1.
    EXPECT_EQ(m_pContr->PosTerminate2(kAxis1, 6), 1);
    EXPECT_EQ(LastCall(A(0)), "PosTerminate2");
    EXPECT_EQ(LastInt(A(0)), 1);
    // Neither positioning generator may be asked to stop by a stale id, because the flags would
    // end the job that is running now.
    EXPECT_EQ(A(0)->m_pSgPos->m_bTerminate.load(), 0);
    EXPECT_EQ(A(0)->m_pSgPos3->m_bTerminate.load(), 0);
    // The running id: both positioning generators end, recorded 0.
    EXPECT_EQ(m_pContr->PosTerminate2(kAxis1, 7), 0);
    EXPECT_EQ(LastInt(A(0)), 0);
    EXPECT_EQ(A(0)->m_pSgPos->m_bTerminate.load(), 1);
    EXPECT_EQ(A(0)->m_pSgPos3->m_bTerminate.load(), 1);
    EXPECT_EQ(A(1)->m_pSgPos->m_bTerminate.load(), 0);
    // One step lets the generator act on the flag. The end position is read after it, and five
    // more steps must not change it.
    Step();
    // The reference stays where the move ended.
    const double dEnd = *A(0)->m_pDrive->GetRefPositionRef();
    for (int i = 0; i < 5; i++) Step();
    EXPECT_EQ(*A(0)->m_pDrive->GetRefPositionRef(), dEnd);
    // Short of the target of 1000.0, so the axis stands because it was terminated and not because
    // it arrived.
    EXPECT_LT(dEnd, 1000.0);
  });
}

TEST_F(AxisContrRunning, ReadinessStateAndTheMasterBuffer) {
  InTask([&] {
    // Address 0 asks about all axes together. An axis with a running job still counts as ready for
    // TestAxisReady, while TestStateLTReady already fails for it.
    EXPECT_TRUE(m_pContr->TestAxisReady(0));
    EXPECT_FALSE(m_pContr->TestNotAxisReady(0));
    EXPECT_FALSE(m_pContr->TestStateLTReady(0));  // axis 1 runs a job
    EXPECT_TRUE(m_pContr->TestStateLTReady(kAxis2));
    EXPECT_FALSE(m_pContr->TestNotAxisReady(kAxis2));
    EXPECT_EQ(m_pContr->GetAxisState(kAxis1), AXIS_STATE_MASTER_JOB);
    EXPECT_EQ(m_pContr->GetAxisState(kAxis2), AXIS_STATE_READY);
    // Axis 2 loses its enable: not every axis is ready any more.
    A(1)->m_pAxisCtrl->UserResetControllerEnable();
    // The state machine sees the missing enable only as it is stepped. TestAxisReady(0) then fails
    // through axis 2 alone, as the next line shows for axis 1.
    for (int i = 0; i < 3; i++) Step();
    EXPECT_FALSE(m_pContr->TestAxisReady(0));
    EXPECT_TRUE(m_pContr->TestAxisReady(kAxis1));
    EXPECT_TRUE(m_pContr->TestNotAxisReady(kAxis2));
    EXPECT_TRUE(diagtest::TakeMessages().empty());

    // True means empty: the running job has left the buffer. With a capacity of 1, a single insert
    // then makes the buffer full and this test false.
    EXPECT_TRUE(m_pContr->TestMasterBuffer(kAxis1));
    EXPECT_EQ(LastCall(A(0)), "GetEmpty");
    ASSERT_EQ(m_pContr->AxisBufInsert(kAxis1, AXIS_BUF_SELECT_MASTER), 0);
    EXPECT_FALSE(m_pContr->TestMasterBuffer(kAxis1));
    EXPECT_TRUE(m_pContr->AxisBufGetFull(kAxis1, AXIS_BUF_SELECT_MASTER));
    EXPECT_EQ(LastCall(A(0)), "GetFull");
    // False although the master buffer is full: the selector for both is not answered with the
    // state of one of them.
    EXPECT_FALSE(m_pContr->AxisBufGetFull(kAxis1, AXIS_BUF_SELECT_BOTH));
    EXPECT_EQ(m_pContr->AxisBufGetActualEntries(kAxis1, AXIS_BUF_SELECT_MASTER), 1);
    EXPECT_EQ(LastCall(A(0)), "GetActualEntries");
    EXPECT_EQ(m_pContr->AxisBufGetActualEntries(kAxis1, AXIS_BUF_SELECT_SLAVE), 0);
    EXPECT_EQ(m_pContr->AxisBufRemove(kAxis1, AXIS_BUF_SELECT_MASTER), 0);
    EXPECT_TRUE(m_pContr->AxisBufGetEmpty(kAxis1, AXIS_BUF_SELECT_MASTER));
  });
}

// First the selector values on one axis, then address 0 for all axes, then the reset. Each part
// relies on the capacities the one before left.
TEST_F(AxisContrBench, BufferSelectorsAndTheWholeContainer) {
  struct Case {
    // The selector is compared as a whole value, not by bits: 5 has the bit of 1 set and still
    // changes neither buffer. Unknown selectors do nothing but answer 0.
    int32_t lSelect;
    uint32_t ulMaster, ulSlave;  // capacities after setting 5
  } aCases[] = {{1, 5, 1}, {2, 1, 5}, {3, 5, 5}, {0, 1, 1}, {5, 1, 1}, {-1, 1, 1}};
  InTask([&] {
    for (const Case& c : aCases) {
      SCOPED_TRACE(c.lSelect);
      // Puts both buffers of both axes back to 1, so a capacity left by the case before cannot
      // pass for a result of this one.
      ASSERT_EQ(m_pContr->AxisBufSetMaxEntries(0, AXIS_BUF_SELECT_BOTH, 1), 0);
      A(0)->SetLastIecPou("none", nullptr, 0);
      EXPECT_EQ(m_pContr->AxisBufSetMaxEntries(kAxis1, c.lSelect, 5), 0);
      EXPECT_EQ(LastCall(A(0)), "AxisBufSetMaxEntries");
      EXPECT_EQ(LastInt(A(0)), 0);
      EXPECT_EQ(MBuf(0).GetMaxEntries(), c.ulMaster);
      EXPECT_EQ(SBuf(0).GetMaxEntries(), c.ulSlave);
      EXPECT_EQ(MBuf(1).GetMaxEntries(), 1u);
    }
    // Only selectors 1 and 2 are read back.
    EXPECT_EQ(m_pContr->AxisBufGetMaxEntries(kAxis2, AXIS_BUF_SELECT_MASTER), 1);
    EXPECT_EQ(LastCall(A(1)), "GetMaxEntries");
    // Reading or inserting needs one definite buffer, so the selector for both, which setting the
    // capacity accepts, is refused here.
    EXPECT_EQ(m_pContr->AxisBufGetMaxEntries(kAxis2, AXIS_BUF_SELECT_BOTH), -1);
    EXPECT_EQ(m_pContr->AxisBufInsert(kAxis2, AXIS_BUF_SELECT_BOTH), -1);

    // Address 0: every axis.
    ASSERT_EQ(m_pContr->AxisBufSetMaxEntries(0, AXIS_BUF_SELECT_BOTH, 4), 0);
    // Two calls per axis, as an insert takes one buffer at a time. Afterwards each of the four
    // buffers holds one entry for the clearing to work on.
    for (int i = 0; i < 2; i++) {
      m_pContr->AxisBufInsert(A(i)->GibLogAdr(), AXIS_BUF_SELECT_MASTER);
      m_pContr->AxisBufInsert(A(i)->GibLogAdr(), AXIS_BUF_SELECT_SLAVE);
    }
    // Only the master flag is set: at address 0 the master buffers of both axes are emptied and
    // the slave entries remain.
    EXPECT_EQ(m_pContr->JobClear(0, true, false), 0);
    for (int i = 0; i < 2; i++) {
      EXPECT_TRUE(MBuf(i).GetEmpty());
      EXPECT_EQ(SBuf(i).GetActualEntries(), 1u);
    }
    EXPECT_EQ(m_pContr->AxisBufClear(kAxis2, AXIS_BUF_SELECT_SLAVE), 0);
    EXPECT_EQ(SBuf(0).GetActualEntries(), 1u);
    EXPECT_TRUE(SBuf(1).GetEmpty());
    EXPECT_EQ(m_pContr->JobClearInstanz(nullptr, true, true), -1);
    // The reset of the IEC tasks: one entry in every buffer again.
    m_pContr->ResetIECTasks();
    // The slave buffer of the first axis still held an entry before the reset, so finding it empty
    // shows that the reset drops entries as well as capacity.
    for (int i = 0; i < 2; i++) {
      EXPECT_EQ(MBuf(i).GetMaxEntries(), 1u);
      EXPECT_EQ(SBuf(i).GetMaxEntries(), 1u);
      EXPECT_TRUE(SBuf(i).GetEmpty());
    }
  });
}

TEST_F(AxisContrBench, ReferencePositionChangesAnswerTheValueReadBack) {
  InTask([&] {
    CL_DriveOrim& d = *A(0)->m_pDrive;
    EXPECT_EQ(m_pContr->SetMasterRefPos(kAxis1, 12.5), 12.5);
    EXPECT_EQ(LastCall(A(0)), "SetMasterRefPos");
    EXPECT_EQ(LastInt(A(0)), 0);
    // The master call sets the value and the slave call adds to it: 12.5 + 2.0 = 14.5. The answer
    // is the new reference position, while the recorded IEC result is the status 0.
    EXPECT_EQ(m_pContr->SetSlaveRefPos(kAxis1, 2.0), 14.5);
    EXPECT_EQ(LastCall(A(0)), "SetSlaveRefPos");
    EXPECT_EQ(LastInt(A(0)), 0);
    EXPECT_EQ(m_pContr->GetRefPosition(kAxis1), 14.5);
    EXPECT_EQ(*A(1)->m_pDrive->GetRefPositionRef(), 0.0);
    EXPECT_EQ(m_pContr->SetRefPosFromPos(kAxis1), d.GetRefPosition());
  });
}

TEST_F(AxisContrBench, YOffsetTakesOnlyAxisTypes) {
  InTask([&] {
    // A container of address 0 would find its first axis at any type byte.
    CL_AxisContr any(0, 2, 0);
    // The axis is entered under 0x00010000, not its own address, so that type byte 0 of this
    // container matches; it lands at index 0.
    any.AddObjekt(MakeAxis(kAxis1), 0x00010000u);
    auto* p = static_cast<SimAxis*>(any.GetSercosDeviceAtIndex(0));
    ASSERT_NE(p, nullptr);
    p->SetLastIecPou("none", nullptr, 0);
    EXPECT_EQ(any.AxisYOffsetStop(0x39010000, 1.f), -1);
    EXPECT_EQ(any.AxisYOffsetStart(0x39010000, 1.0, 1.f, 1.f, 1.f, 0), -1);
    EXPECT_EQ(LastCall(p), "none");
    // The container finds its axis for 0x39 as well as for 0x97, so only the type check can
    // explain that the first is refused and the second accepted.
    EXPECT_EQ(any.AxisYOffsetStop(static_cast<int>(0x97010000u), 1.f), 0);
    EXPECT_EQ(LastCall(p), "YOffsetStop");
    // The axis's own refusal is passed on: not ready.
    EXPECT_EQ(m_pContr->AxisYOffsetStart(kAxis1, 1.0, 1.f, 1.f, 1.f, 0), -5);
    // The call is recorded even though it was refused, which shows that the -5 comes from the axis
    // and not from the container.
    EXPECT_EQ(LastCall(A(0)), "YOffsetStart");
  });
}

TEST_F(AxisContrBench, AnUnresolvedReadyTestReportsWrongAxisId) {
  // The three tests have the same signature, so a table of member pointers runs them through the
  // same checks.
  struct Case {
    const char* pcName;
    bool (CL_AxisContr::*pfn)(int);
  } aCases[] = {{"TestAxisReady", &CL_AxisContr::TestAxisReady},
                {"TestNotAxisReady", &CL_AxisContr::TestNotAxisReady},
                {"TestStateLTReady", &CL_AxisContr::TestStateLTReady}};
  InTask([&] {
    // With no axis to contradict it, a question about all axes is true, even for both
    // TestAxisReady and TestNotAxisReady.
    CL_AxisContr empty(static_cast<int>(0x97000000u), 2, 0x20);
    for (const Case& c : aCases) {
      SCOPED_TRACE(c.pcName);
      EXPECT_TRUE((empty.*c.pfn)(0));
      // Instance 5 lies past the entries. The answer is false for TestNotAxisReady too, so its
      // false does not mean that the axis is ready.
      EXPECT_FALSE((m_pContr->*c.pfn)(0x66050000));
      std::vector<S_DiagMessage> v = diagtest::TakeMessages();
      // Taken after both calls: the one message belongs to the unknown address, and the empty
      // container reported nothing.
      ASSERT_EQ(v.size(), 1u);
      EXPECT_EQ(v[0].lCode, 307);
      EXPECT_EQ(std::string(v[0].acText), std::string("Wrong Axis_ID ") + c.pcName);
      EXPECT_EQ(v[0].eMsgType, 2u);
      // The low byte is the container's type byte 0x66; the instance is all ones, as no single
      // axis is the source.
      EXPECT_EQ(v[0].stSource.ulModuleType, 0x8066u);
      EXPECT_EQ(v[0].stSource.ulInstance, 0xFFFFFFFFu);
    }
  });
}

// An axis that counts its destruction.
class CountedAxis final : public SimAxis {
 public:
  // The counter belongs to the test and must outlive the axis, whose destructor writes to it.
  CountedAxis(int32_t l, int* pn) : SimAxis(l), m_pn(pn) {}
  ~CountedAxis() override { ++*m_pn; }
  int* m_pn;
};

TEST_F(AxisContrBench, TheContainerDeletesItsAxesAndSkipsEmptyEntries) {
  InTask([&] {
    int n = 0;
    auto* p = new CL_AxisContr(kType, 4, 0);
    // Instances 1 and 3 go to indexes 0 and 2. The gap at index 1 is the empty entry that
    // SetPriority and the destructor have to step over.
    p->AddObjekt(MakeAxis<CountedAxis>(kAxis1, &n), static_cast<unsigned>(kAxis1));
    p->AddObjekt(MakeAxis<CountedAxis>(0x66030000, &n), 0x66030000u);
    ASSERT_EQ(p->GetSercosDeviceAtIndex(1), nullptr);
    // The priority goes to no diagnosis task: the test axes have none.
    EXPECT_TRUE(p->SetPriority(100));
    delete p;
    // Two deletions for two axes: none is left over and none is deleted twice.
    EXPECT_EQ(n, 2);
    CL_AxisContr empty(kType, 2, 0);
    EXPECT_TRUE(empty.SetPriority(100));
  });
}

// A time-stamp count the test sets; each reading advances by a step.
uint64_t s_ullTsc = 0;
// With a step of 1000 from 5000, readings give 5000, 6000, 7000 and so on, so the measured times
// are exact and do not depend on the host.
uint64_t s_ullTscStep = 0;
uint64_t TestTsc() {
  const uint64_t ull = s_ullTsc;
  s_ullTsc += s_ullTscStep;
  return ull;
}

TEST_F(AxisContrBench, CycleRunsEveryAxisAndTimesItself) {
  InTask([&] {
    // The clock source and the conversion factors are static and shared with other tests, so they
    // are saved here and put back at the end.
    const auto pfnOld = CL_AxisContr::m_pfnGetTsc64;
    const uint64_t ullOldFactor = CL_TimeDiff::m_udlTimeNsPerClockInt;
    const double dOldNs = CL_TimeDiff::m_dNsPerClock;
    CL_TimeDiff::SetClocksPerSeconds(1000000000ull);  // one count per ns
    CL_AxisContr::m_pfnGetTsc64 = &TestTsc;
    s_ullTsc = 5000;
    s_ullTscStep = 1000;
    ToReady(*A(0));
    ASSERT_EQ(m_pContr->PosStartTest(kAxis1, 1000.0, 1.0, 1.0, 3), 0);
    A(0)->RTDataReadCycle();
    m_pContr->Cycle();
    // 6000 - 5000 counts at 1 ns each. This holds only while Cycle reads the counter exactly
    // twice; a third reading between them would give 2000.
    EXPECT_EQ(m_pContr->m_dCycleTimeNs, 1000.0);
    EXPECT_EQ(m_pContr->m_CycleTime.m_udlClockBegin, 5000u);
    EXPECT_EQ(m_pContr->m_CycleTime.m_udlClockEnd, 6000u);
    // The axis's cycle started the job.
    EXPECT_EQ(A(0)->m_pAxisSm->m_lMJobId, 3);
    // Taken by the state machine within a single Cycle, so the container did run its axis between
    // the two readings.
    EXPECT_TRUE(MBuf(0).GetEmpty());
    CL_AxisContr::m_pfnGetTsc64 = pfnOld;
    CL_TimeDiff::m_udlTimeNsPerClockInt = ullOldFactor;
    CL_TimeDiff::m_dNsPerClock = dOldNs;
  });
}

using axistest::DebugCapture;

// Compares the trace text to the letter, including its spacing and brackets, so a changed debug
// line in CL_AxisContr must be changed here too.
TEST_F(AxisContrBench, TraceNamesTheOperationAndItsAddress) {
  InTask([&] {
    DebugCapture cap;
    // Level 5 is the lowest that lets these lines through; the end of the test checks that level 4
    // shows none.
    CL_GlobalDebug::SetModuleLevel(3, 2, 5);
    m_pContr->PosStart(kAxis1, 1.0, 1.0, 1.0);
    EXPECT_EQ(cap.Lines(),
              "ENTRY virtual INT32 CL_AxisContr::PosStart(INT32, DFLOAT, DFLOAT, DFLOAT)\nlAxisId: 0x66010000\n");
    m_pContr->PosTerminate2(kAxis2, 9);
    EXPECT_EQ(cap.Lines(),
              "ENTRY virtual INT32 CL_AxisContr::PosTerminate2(INT32, INT32)\n"
              "PosTerminate2(lAxisId = 0x66020000, lJobId = 0x9\n");
    m_pContr->JobClear(kAxis1, true, false);
    EXPECT_EQ(cap.Lines(),
              "ENTRY virtual INT32 CL_AxisContr::JobClear(INT32, bool, bool)\n"
              "lAxisId 0x66010000 bMaster 1 bSlave 0\n"
              "ENTRY INT32 CL_AxisContr::JobClearInstanz(CL_Axis*, bool, bool)\n");
    // At address 0 the trace lists each index it visits, 0 and 1 for the two axes, after the last
    // index in use.
    m_pContr->TestNotAxisReady(0);
    EXPECT_EQ(cap.Lines(),
              "ENTRY virtual bool CL_AxisContr::TestNotAxisReady(INT32)\nlAxisId: 0x0\n"
              "AxisContr LogAdr: 0x66000000\nAxisContr GibLetzteObjIndex: 1\n"
              "Test lAxisIndex: 0x0\nTest lAxisIndex: 0x1\n");
    m_pContr->TestAxisReady(0x66070000);
    EXPECT_EQ(cap.Lines(),
              "ENTRY virtual bool CL_AxisContr::TestAxisReady(INT32)\nlAxisId: 0x66070000\nEXIT  TestAxisReady\n");
    // The unknown address in the call before left a diagnosis message; it is removed so that it
    // does not remain for later.
    diagtest::TakeMessages();
    // No job runs in this fixture, so the state machine reports job id 0, and that is the number
    // the trace shows beside the requested 4.
    m_pContr->CamMasterSetXLim2(kAxis1, 4, 1.0, 2.0, true, true);
    EXPECT_EQ(cap.Lines(),
              "ENTRY virtual INT32 CL_AxisContr::CamMasterSetXLim2(INT32, INT32, DFLOAT, DFLOAT, bool, bool)\n"
              "lAxisId: 0x66010000\nlJobId: 0x4\npAxisSmRef->GetMasterJobid() 0\n");
    m_pContr->AxisBufGetFull(kAxis1, 2);
    EXPECT_EQ(cap.Lines(),
              "ENTRY virtual bool CL_AxisContr::AxisBufGetFull(INT32, INT32)\nlAxisId: 0x66010000\n"
              "lBufSelect: 2\n");
    // Below level 5 nothing.
    CL_GlobalDebug::SetModuleLevel(3, 2, 4);
    m_pContr->PosStart(kAxis1, 1.0, 1.0, 1.0);
    EXPECT_EQ(cap.Lines(), "");
    CL_GlobalDebug::SetModuleLevel(3, 2, 0);
  });
}

TEST_F(AxisContrBench, ShellSwitchesAndDisplays) {
  // The flag is global to all modules. It is kept and put back because AxisContrDebugOff leaves it
  // off whatever it was before.
  const bool bOld = CL_GlobalDebug::GetGlobalDebug();
  EXPECT_EQ(AxisContrDebugOn(), 0);
  EXPECT_TRUE(CL_GlobalDebug::GetGlobalDebug());
  EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(3, 2), 255);
  EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(3, 1), 0);
  EXPECT_EQ(AxisContrDebugOff(), 0);
  EXPECT_FALSE(CL_GlobalDebug::GetGlobalDebug());
  EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(3, 2), 0);
  CL_GlobalDebug::SetGlobalDebug(bOld);
  EXPECT_EQ(AxisShowPt(), 0);
  EXPECT_EQ(DriveOrimShow(), 0);
  InTask([&] {
    testing::internal::CaptureStdout();
    // Index -1 and index 2 name none of the two axes, and views 9 and -1 do not exist. All four
    // must print nothing at all.
    m_pContr->DriveOrimShow(-1, 1);
    m_pContr->DriveOrimShow(2, 1);
    m_pContr->DriveOrimShow(0, 9);
    m_pContr->DriveOrimShow(0, -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Views 5 to 8: conversion factors, internal members, overload and
    // position data of the drive, each without the display's header.
    const char* const apcView[] = {"Umrechungsfaktoren\n", "interne Member\n", "Overload\n",
                                   "GetEncoderPosition()= "};
    for (int i = 0; i < 4; i++) {
      testing::internal::CaptureStdout();
      m_pContr->DriveOrimShow(0, 5 + i);
      const std::string sView = testing::internal::GetCapturedStdout();
      // rfind with position 0 can match only at the start, so this is a test for the prefix, and a
      // header printed before the view would fail it.
      EXPECT_EQ(sView.rfind(apcView[i], 0), 0u) << sView;
    }
    testing::internal::CaptureStdout();
    m_pContr->Show();
    const std::string s = testing::internal::GetCapturedStdout();
    EXPECT_EQ(s.rfind("CL_AxisContr::Show\n", 0), 0u) << s;
    EXPECT_EQ(m_pContr->SercosBugfixShow(kAxis1), 0);
  });
}

}  // namespace
