/*
 * Routes commands and queries, addressed by logical address, to the axis objects held in the
 * device table of the base class. A call usually traces its entry, resolves the address with
 * Axis(), checks that the needed sub-object (job, state machine, generator, drive) exists and
 * hands the work to it. Calls that can address a whole group run the same lambda over the table
 * with EachAxis or ForAxes instead. Sub-objects are optional, so a missing one becomes a return
 * code or a neutral value. Where a check and the action that depends on it must not be separated,
 * the pair runs under a CPU lock.
 */
#include "AxisContr.h"

#include <cstdio>
#include <type_traits>

#include "Axis.h"
#include "AxisContrFrame.h"
#include "AxisCtrl.h"
#include "AxisMJob.h"
#include "AxisSJob.h"
#include "AxisSm.h"
#include "Diag.h"
#include "DriveOrim.h"
#include "SercosDiag.h"
#include "SgCam.h"
#include "SgPos.h"
#include "SgPos3.h"
#include "TestIecPouCallContr.h"
#include "intLib.h"
#include "taskLib.h"

// Cycle() takes both of its time stamps through this pointer, so it must never be null, and a
// replacement has to count in the unit that m_CycleTime converts to nanoseconds.
uint64_t (*CL_AxisContr::m_pfnGetTsc64)() = &CL_TimeDiff::GetTsc64;

namespace axiscontr {

// Tells one axis from a group: bits 16 to 23 must not all be zero. 0x84010000 masks to 0x00010000
// and names a single axis; 0x84000000 masks to 0 and, like address 0, means all axes. The job
// buffer calls and ReadyTest do not use this rule: there only address 0 means all, and 0x84000000
// is looked up like any other address.
bool Single(int lLogAdr) { return lLogAdr != 0 && (static_cast<uint32_t>(lLogAdr) & 0x00FF0000u) != 0; }

void Entry(const char* pcSignature) { AXISCONTR_DEBUG(kTraceLevel, "ENTRY %s\n", pcSignature); }
void Entry(const char* pcSignature, int lAxisId) {
  Entry(pcSignature);
  AXISCONTR_DEBUG(kTraceLevel, "lAxisId: 0x%X\n", static_cast<unsigned>(lAxisId));
}

// pAxis is dereferenced once recording is on, so callers pass an axis they have already found. An
// axis without a record object is skipped silently.
void Record(CL_Axis* pAxis, const char* pcName, const void* pValue, int32_t lSize) {
  if (!CL_TestIecPouCallContr::Recording()) return;
  CL_TestIecPouCall* pRecord = pAxis->GetTestIecPouCallRef();
  if (pRecord != nullptr) pRecord->SetLastIecPou(pcName, pValue, lSize);
}
// pValue points at this function's own parameter and is valid only until the call returns. The
// overload also decides the recorded size, sizeof(int32_t) here and sizeof(bool) in the next one,
// which is why callers without a value to report write int32_t{0}.
void Record(CL_Axis* pAxis, const char* pcName, int32_t lValue) { Record(pAxis, pcName, &lValue, sizeof lValue); }
void Record(CL_Axis* pAxis, const char* pcName, bool bValue) { Record(pAxis, pcName, &bValue, sizeof bValue); }

}  // namespace axiscontr

using namespace axiscontr;

namespace {

// The wrong-address diagnosis's text buffer.
constexpr size_t kWrongAxisIdText = 40;

// Turns the flag of the bool interfaces into the mode the R variants take, so those interfaces can
// express just these two modes.
E_CamLimitMode LimitMode(bool b) { return b ? CAM_LIMIT_END : CAM_LIMIT_NOT_WATCHED; }

// Only axis types carry a Y offset.
bool AxisType(int lAxisId) {
  // The cast to unsigned comes before the shift because addresses such as 0x84010000 are negative
  // as int. Shifting the signed value would normally give 0xFFFFFF84, which matches none of the
  // types; unsigned, it gives 0x84.
  const uint32_t ulType = static_cast<uint32_t>(lAxisId) >> 24;
  return ulType == 0x84 || ulType == 0x97 || ulType == 0x66;
}

// BOTH satisfies this test and SelectsSlave alike, so a call that may touch two buffers asks both.
// OnOneBuffer compares directly instead, because it has a single answer to give.
bool SelectsMaster(int32_t lBufSelect) {
  return lBufSelect == AXIS_BUF_SELECT_MASTER || lBufSelect == AXIS_BUF_SELECT_BOTH;
}
bool SelectsSlave(int32_t lBufSelect) {
  return lBufSelect == AXIS_BUF_SELECT_SLAVE || lBufSelect == AXIS_BUF_SELECT_BOTH;
}

// An axis without state machine is not ready (state 0).
bool AxisReady(CL_Axis* p) { return p->m_pAxisSm != nullptr && p->m_pAxisSm->GetAxisReady(); }
// Without a state machine this is true while AxisReady is false, so such an axis holds up a wait
// for "all ready" and passes a wait for "all below ready".
bool StateLTReady(CL_Axis* p) { return p->m_pAxisSm == nullptr || p->m_pAxisSm->TestStateLTReady(); }

}  // namespace

CL_AxisContr::CL_AxisContr(int32_t lTypeLogAdr, int32_t lMaxAnzahl, uint32_t ulSelectionMask)
    : CL_SercosDeviceContr(lTypeLogAdr, lMaxAnzahl, ulSelectionMask) {}

// m_lLetzteObjIndex is the index of the last object, not a count, hence the <=: with a value of 2
// the slots 0, 1 and 2 are visited. Slots in between may be empty and are skipped.
CL_AxisContr::~CL_AxisContr() {
  // The entry is emptied before its axis goes, so nothing finds it half
  // destroyed.
  for (int32_t i = 0; i <= m_lLetzteObjIndex; ++i)
    if (ErmittleInstanzVonIndexOT(i) != nullptr) DelObjekt(i);
}

// Null has two causes callers cannot tell apart: no device has this address, or the device found
// is not an axis. Both lead to the same "not found" path.
CL_Axis* CL_AxisContr::Axis(int lAxisId) { return dynamic_cast<CL_Axis*>(GetSercosDevice(lAxisId)); }

// Runs fn on one axis or on the whole table, as Single() decides. False comes back only for a
// single address that finds no axis; the group case answers true even if the table holds no axis.
// What fn itself returns is not passed on, so a lambda hands out its result through a captured
// variable.
template <class F>
bool CL_AxisContr::ForAxes(int lLogAdr, F fn) {
  if (Single(lLogAdr)) {
    CL_Axis* pAxis = Axis(lLogAdr);
    if (pAxis == nullptr) return false;
    // fn may take the axis alone or the axis and its table index. if constexpr drops the branch
    // that does not fit, otherwise one-parameter lambdas would not compile. A single axis was
    // found by address and has no index at hand, so it gets -1.
    if constexpr (std::is_invocable_v<F, CL_Axis*, int32_t>)
      fn(pAxis, -1);
    else
      fn(pAxis);
    return true;
  }
  EachAxis(fn);
  return true;
}

// --- cycle -----------------------------------------------------------------

void CL_AxisContr::Cycle() {
  // The two time stamps enclose the cycles of all axes together, so the measured time is that of
  // the whole container and not of one axis.
  m_CycleTime.m_udlClockBegin = m_pfnGetTsc64();
  EachAxis([](CL_Axis* p) {
    p->Cycle();
    return true;
  });
  m_CycleTime.m_udlClockEnd = m_pfnGetTsc64();
  // The difference passes through uint32_t before it becomes a double, so the stored time can be
  // at most 4294967295 ns, about 4.29 s; a longer cycle would wrap.
  m_dCycleTimeNs = static_cast<double>(static_cast<uint32_t>(m_CycleTime.GetClockDiffInNsINT()));
}

void CL_AxisContr::CycleRead() {}
void CL_AxisContr::CycleWriteData() {}

// --- Y offset ----------------------------------------------------------------

int32_t CL_AxisContr::AxisYOffsetStart(int lAxisId, double dPos, float fVelocity, float fAcceleration,
                                       float fDeceleration, int32_t lMode) {
  Entry("virtual INT32 CL_AxisContr::AxisYOffsetStart(INT32, DFLOAT, FLOAT, FLOAT, FLOAT, INT32)", lAxisId);
  // The type is checked before the lookup, so an address of another type gets the same kNotFound
  // as an unknown axis, even if a device with that address exists.
  if (!AxisType(lAxisId)) return kNotFound;
  CL_Axis* p = Axis(lAxisId);
  if (p == nullptr) return kNotFound;
  return p->YOffsetStart(dPos, fVelocity, fAcceleration, fDeceleration, lMode);
}

// The 0 says that the axis was found and the call was made; nothing about the course of the stop
// is reported back.
int32_t CL_AxisContr::AxisYOffsetStop(int lAxisId, float fDeceleration) {
  Entry("virtual INT32 CL_AxisContr::AxisYOffsetStop(INT32, FLOAT)", lAxisId);
  if (!AxisType(lAxisId)) return kNotFound;
  CL_Axis* p = Axis(lAxisId);
  if (p == nullptr) return kNotFound;
  p->YOffsetStop(fDeceleration);
  return 0;
}

// --- job buffers ---------------------------------------------------------------

bool CL_AxisContr::TestMasterBuffer(int lAxisId) {
  // Answers true for an unknown axis and for an axis without a master job: what does not exist
  // holds no jobs. AxisBufGetEmpty answers false in both cases, so the two calls are not
  // interchangeable, although they record under the same name.
  Entry("virtual bool CL_AxisContr::TestMasterBuffer(INT32)", lAxisId);
  CL_Axis* p = Axis(lAxisId);
  if (p == nullptr) return true;
  const bool bEmpty = p->m_pAxisMJob == nullptr || p->m_pAxisMJob->GetEmpty();
  Record(p, "GetEmpty", bEmpty);
  return bEmpty;
}

bool CL_AxisContr::TestSlaveBuffer(int lAxisId) {
  Entry("virtual bool CL_AxisContr::TestSlaveBuffer(INT32)", lAxisId);
  CL_Axis* p = Axis(lAxisId);
  if (p == nullptr) return true;
  // The null test must stay to the left of ||, since GetEmpty() is reached only if the slave job
  // exists. The value recorded below is therefore also true when there is no job.
  const bool bEmpty = p->m_pAxisSJob == nullptr || p->m_pAxisSJob->GetEmpty();
  Record(p, "GetEmpty", bEmpty);
  return bEmpty;
}

// Picks exactly one job and returns what fn gets from it. rNone answers for an unknown axis,
// rOther for a missing job and for any other selection, AXIS_BUF_SELECT_BOTH included, because two
// buffers cannot share one answer. The master and slave job pointers may be of different types, so
// fn has to be a generic lambda with an auto& job.
template <class R, class F>
R CL_AxisContr::OnOneBuffer(int lAxisId, int32_t lBufSelect, R rNone, R rOther, F fn) {
  CL_Axis* p = Axis(lAxisId);
  if (p == nullptr) return rNone;
  if (lBufSelect == AXIS_BUF_SELECT_MASTER && p->m_pAxisMJob != nullptr) return fn(p, *p->m_pAxisMJob);
  if (lBufSelect == AXIS_BUF_SELECT_SLAVE && p->m_pAxisSJob != nullptr) return fn(p, *p->m_pAxisSJob);
  return rOther;
}

// False also stands for an unknown axis, a missing job or an unsuitable selection, so it does not
// prove that there is room for another job.
bool CL_AxisContr::AxisBufGetFull(int lAxisId, int32_t lBufSelect) {
  Entry("virtual bool CL_AxisContr::AxisBufGetFull(INT32, INT32)", lAxisId);
  AXISCONTR_DEBUG(kTraceLevel, "lBufSelect: %d\n", static_cast<int>(lBufSelect));
  return OnOneBuffer(lAxisId, lBufSelect, false, false, [](CL_Axis* p, auto& job) {
    const bool b = job.GetFull();
    Record(p, "GetFull", b);
    return b;
  });
}

// False covers "has entries" as well as "no such axis or job". A caller that waits for empty with
// a wrong address or with AXIS_BUF_SELECT_BOTH would wait forever; TestMasterBuffer and
// TestSlaveBuffer treat the missing case as empty.
bool CL_AxisContr::AxisBufGetEmpty(int lAxisId, int32_t lBufSelect) {
  Entry("virtual bool CL_AxisContr::AxisBufGetEmpty(INT32, INT32)", lAxisId);
  return OnOneBuffer(lAxisId, lBufSelect, false, false, [](CL_Axis* p, auto& job) {
    const bool b = job.GetEmpty();
    Record(p, "GetEmpty", b);
    return b;
  });
}

// kNotFound shares the return value with the capacity, so callers must compare against it before
// they use the number.
int32_t CL_AxisContr::AxisBufGetMaxEntries(int lAxisId, int32_t lBufSelect) {
  Entry("virtual INT32 CL_AxisContr::AxisBufGetMaxEntries(INT32, INT32)", lAxisId);
  return OnOneBuffer(lAxisId, lBufSelect, kNotFound, kNotFound, [](CL_Axis* p, auto& job) {
    const int32_t l = static_cast<int32_t>(job.GetMaxEntries());
    Record(p, "GetMaxEntries", l);
    return l;
  });
}

int32_t CL_AxisContr::AxisBufGetActualEntries(int lAxisId, int32_t lBufSelect) {
  Entry("virtual INT32 CL_AxisContr::AxisBufGetActualEntries(INT32, INT32)", lAxisId);
  return OnOneBuffer(lAxisId, lBufSelect, kNotFound, kNotFound, [](CL_Axis* p, auto& job) {
    const int32_t l = static_cast<int32_t>(job.GetActualEntries());
    Record(p, "GetActualEntries", l);
    return l;
  });
}

// The answer is the job's own return code, or kNotFound if no single buffer could be picked.
// Unlike the queries above, this call leaves no test record.
int32_t CL_AxisContr::AxisBufInsert(int lAxisId, int32_t lBufSelect) {
  Entry("virtual INT32 CL_AxisContr::AxisBufInsert(INT32, INT32)", lAxisId);
  return OnOneBuffer(lAxisId, lBufSelect, kNotFound, kNotFound, [](CL_Axis*, auto& job) { return job.Insert(); });
}

int32_t CL_AxisContr::AxisBufRemove(int lAxisId, int32_t lBufSelect) {
  Entry("virtual INT32 CL_AxisContr::AxisBufRemove(INT32, INT32)", lAxisId);
  return OnOneBuffer(lAxisId, lBufSelect, kNotFound, kNotFound, [](CL_Axis*, auto& job) { return job.Remove(); });
}

// Applies fn to the buffers chosen by lBufSelect, of one axis or, with address 0, of every axis.
// Missing jobs are passed over, but an existing job must have its m_pBuf set, as only the job
// pointer is tested. The answer is 0 once the axis is found, even if no buffer matched the
// selection, and with address 0 it is always 0.
template <class F>
int32_t CL_AxisContr::OnSelectedBuffers(int lAxisId, int32_t lBufSelect, const char* pcRecord, F fn) {
  auto handle = [&](CL_Axis* p) {
    if (SelectsMaster(lBufSelect) && p->m_pAxisMJob != nullptr) fn(*p->m_pAxisMJob->m_pBuf);
    if (SelectsSlave(lBufSelect) && p->m_pAxisSJob != nullptr) fn(*p->m_pAxisSJob->m_pBuf);
    // Recorded per axis, so a call with address 0 leaves a record on each axis visited. The 0 is a
    // fixed value and does not tell whether a buffer was changed.
    Record(p, pcRecord, int32_t{0});
    return true;
  };
  if (lAxisId == 0) {
    EachAxis(handle);
    return 0;
  }
  CL_Axis* p = Axis(lAxisId);
  if (p == nullptr) return kNotFound;
  handle(p);
  return 0;
}

// The cast keeps negative counts out of range: -1 becomes 4294967295, far above 16. The caller
// still gets 0 for a refused count, so success has to be checked with AxisBufGetMaxEntries.
int32_t CL_AxisContr::AxisBufSetMaxEntries(int lAxisId, int32_t lBufSelect, int32_t lEntries) {
  Entry("virtual INT32 CL_AxisContr::AxisBufSetMaxEntries(INT32, INT32, INT32)", lAxisId);
  // A count outside 1..16 is refused by the buffer, which keeps its
  // capacity.
  return OnSelectedBuffers(lAxisId, lBufSelect, "AxisBufSetMaxEntries",
                           [&](auto& buf) { buf.SetMaxEntries(static_cast<uint32_t>(lEntries)); });
}

int32_t CL_AxisContr::AxisBufClear(int lAxisId, int32_t lBufSelect) {
  Entry("virtual INT32 CL_AxisContr::AxisBufClear(INT32, INT32)", lAxisId);
  return OnSelectedBuffers(lAxisId, lBufSelect, "AxisBufClear", [](auto& buf) { buf.Clear(); });
}

// Clears the buffers of an axis that is already at hand. Each flag acts on its own, and with both
// false nothing happens and the answer is still 0. Unlike AxisBufClear, this path writes no test
// record.
int32_t CL_AxisContr::JobClearInstanz(CL_Axis* pAxis, bool bMaster, bool bSlave) {
  Entry("INT32 CL_AxisContr::JobClearInstanz(CL_Axis*, bool, bool)");
  if (pAxis == nullptr) return kNotFound;
  if (bMaster && pAxis->m_pAxisMJob != nullptr) pAxis->m_pAxisMJob->m_pBuf->Clear();
  if (bSlave && pAxis->m_pAxisSJob != nullptr) pAxis->m_pAxisSJob->m_pBuf->Clear();
  return 0;
}

int32_t CL_AxisContr::JobClear(int lAxisId, bool bMaster, bool bSlave) {
  Entry("virtual INT32 CL_AxisContr::JobClear(INT32, bool, bool)");
  AXISCONTR_DEBUG(kTraceLevel, "lAxisId 0x%X bMaster %d bSlave %d\n", static_cast<unsigned>(lAxisId), bMaster ? 1 : 0,
                  bSlave ? 1 : 0);
  // Address 0 clears the chosen buffers on every axis. The individual results are dropped, since
  // JobClearInstanz can fail only on a null axis.
  if (lAxisId == 0) {
    EachAxis([&](CL_Axis* p) {
      JobClearInstanz(p, bMaster, bSlave);
      return true;
    });
    return 0;
  }
  CL_Axis* p = Axis(lAxisId);
  if (p == nullptr) return kNotFound;
  return JobClearInstanz(p, bMaster, bSlave);
}

// Address 0 with both buffers selected sets the capacity of every master and slave job buffer to
// one entry, whatever was set before.
void CL_AxisContr::ResetIECTasks() { AxisBufSetMaxEntries(0, AXIS_BUF_SELECT_BOTH, 1); }

// --- master cams -----------------------------------------------------------------

int32_t CL_AxisContr::CamMasterStart(int lAxisId, int32_t lMaster, int32_t lProfilId, double dXOffset,
                                     double dYOffset, double dXScale, double dYScale, double dXMin, double dXMax,
                                     bool bLimitMin, bool bLimitMax, E_SetPosMode eMasterMode, double dMasterPos,
                                     E_SetPosMode eSlaveMode, double dSlavePos) {
  Entry("virtual INT32 CL_AxisContr::CamMasterStart(INT32, INT32, INT32, DFLOAT, DFLOAT, DFLOAT, DFLOAT, DFLOAT, "
        "DFLOAT, bool, bool, E_SetPosMode, DFLOAT, E_SetPosMode, DFLOAT)",
        lAxisId);
  // The two limit flags are the only arguments that change on the way: true becomes CAM_LIMIT_END,
  // false CAM_LIMIT_NOT_WATCHED. The answer is that of the R variant.
  return CamMasterRStart(lAxisId, lMaster, lProfilId, dXOffset, dYOffset, dXScale, dYScale, dXMin, dXMax,
                         LimitMode(bLimitMin), LimitMode(bLimitMax), eMasterMode, dMasterPos, eSlaveMode, dSlavePos);
}

int32_t CL_AxisContr::CamMasterRStart(int lAxisId, int32_t, int32_t, double, double, double, double, double, double,
                                      E_CamLimitMode, E_CamLimitMode, E_SetPosMode, double, E_SetPosMode, double) {
  Entry("virtual INT32 CL_AxisContr::CamMasterRStart(INT32, INT32, INT32, DFLOAT, DFLOAT, DFLOAT, DFLOAT, DFLOAT, "
        "DFLOAT, E_CamLimitMode, E_CamLimitMode, E_SetPosMode, DFLOAT, E_SetPosMode, DFLOAT)",
        lAxisId);
  return kNotFound;
}

int32_t CL_AxisContr::CamMasterStartTest(int lAxisId, int32_t lMaster, int32_t lProfilId, double dXOffset,
                                         double dYOffset, double dXScale, double dYScale, double dXMin, double dXMax,
                                         bool bLimitMin, bool bLimitMax, E_SetPosMode eMasterMode, double dMasterPos,
                                         E_SetPosMode eSlaveMode, double dSlavePos, int32_t lJobId) {
  Entry("virtual INT32 CL_AxisContr::CamMasterStartTest(INT32, INT32, INT32, DFLOAT, DFLOAT, DFLOAT, DFLOAT, "
        "DFLOAT, DFLOAT, bool, bool, E_SetPosMode, DFLOAT, E_SetPosMode, DFLOAT, INT32)",
        lAxisId);
  return CamMasterRStartTest(lAxisId, lMaster, lProfilId, dXOffset, dYOffset, dXScale, dYScale, dXMin, dXMax,
                             LimitMode(bLimitMin), LimitMode(bLimitMax), eMasterMode, dMasterPos, eSlaveMode,
                             dSlavePos, lJobId);
}

int32_t CL_AxisContr::CamMasterRStartTest(int lAxisId, int32_t, int32_t, double, double, double, double, double,
                                          double, E_CamLimitMode, E_CamLimitMode, E_SetPosMode, double, E_SetPosMode,
                                          double, int32_t) {
  Entry("virtual INT32 CL_AxisContr::CamMasterRStartTest(INT32, INT32, INT32, DFLOAT, DFLOAT, DFLOAT, DFLOAT, "
        "DFLOAT, DFLOAT, E_CamLimitMode, E_CamLimitMode, E_SetPosMode, DFLOAT, E_SetPosMode, DFLOAT, INT32)",
        lAxisId);
  return kNotFound;
}

int32_t CL_AxisContr::CamMasterSlaveStart(int lAxisId, int32_t lMaster, int32_t lProfilId, double dXOffset,
                                          double dYOffset, double dXScale, double dYScale, double dXMin, double dXMax,
                                          bool bLimitMin, bool bLimitMax, E_SetPosMode eMasterMode, double dMasterPos,
                                          E_SetPosMode eSlaveMode, double dSlavePos, int32_t lSlaveJob) {
  Entry("virtual INT32 CL_AxisContr::CamMasterSlaveStart(INT32, INT32, INT32, DFLOAT, DFLOAT, DFLOAT, DFLOAT, "
        "DFLOAT, DFLOAT, bool, bool, E_SetPosMode, DFLOAT, E_SetPosMode, DFLOAT, INT32)",
        lAxisId);
  return CamMasterRSlaveStart(lAxisId, lMaster, lProfilId, dXOffset, dYOffset, dXScale, dYScale, dXMin, dXMax,
                              LimitMode(bLimitMin), LimitMode(bLimitMax), eMasterMode, dMasterPos, eSlaveMode,
                              dSlavePos, lSlaveJob);
}

int32_t CL_AxisContr::CamMasterRSlaveStart(int lAxisId, int32_t, int32_t, double, double, double, double, double,
                                           double, E_CamLimitMode, E_CamLimitMode, E_SetPosMode, double,
                                           E_SetPosMode, double, int32_t) {
  Entry("virtual INT32 CL_AxisContr::CamMasterRSlaveStart(INT32, INT32, INT32, DFLOAT, DFLOAT, DFLOAT, DFLOAT, "
        "DFLOAT, DFLOAT, E_CamLimitMode, E_CamLimitMode, E_SetPosMode, DFLOAT, E_SetPosMode, DFLOAT, INT32)",
        lAxisId);
  return kNotFound;
}

int32_t CL_AxisContr::CamMasterStartGroup(int lAxisId, int32_t lMaster, int32_t lProfilId, double dXOffset,
                                          double dYOffset, double dXScale, double dYScale, double dXMin, double dXMax,
                                          bool bLimitMin, bool bLimitMax, __EncoderList* pList, int32_t lCount,
                                          __EncoderList*, int32_t) {
  Entry("virtual INT32 CL_AxisContr::CamMasterStartGroup(INT32, INT32, INT32, DFLOAT, DFLOAT, DFLOAT, DFLOAT, "
        "DFLOAT, DFLOAT, bool, bool, __EncoderList*, INT32, INT32)",
        lAxisId);
  return CamMasterRStartGroup(lAxisId, lMaster, lProfilId, dXOffset, dYOffset, dXScale, dYScale, dXMin, dXMax,
                              LimitMode(bLimitMin), LimitMode(bLimitMax), pList, lCount, pList, lCount);
}

int32_t CL_AxisContr::CamMasterRStartGroup(int lAxisId, int32_t, int32_t, double, double, double, double, double,
                                           double, E_CamLimitMode, E_CamLimitMode, __EncoderList*, int32_t,
                                           __EncoderList*, int32_t) {
  Entry("virtual INT32 CL_AxisContr::CamMasterRStartGroup(INT32, INT32, INT32, DFLOAT, DFLOAT, DFLOAT, DFLOAT, "
        "DFLOAT, DFLOAT, E_CamLimitMode, E_CamLimitMode, __EncoderList*, INT32, __EncoderList*, INT32, INT32)",
        lAxisId);
  return kNotFound;
}

// --- cam limits --------------------------------------------------------------------

int32_t CL_AxisContr::CamMasterSetXLim(int lAxisId, double dX1, double dX2, bool bLimit1, bool bLimit2) {
  Entry("virtual INT32 CL_AxisContr::CamMasterSetXLim(INT32, DFLOAT, DFLOAT, bool, bool)", lAxisId);
  return CamMasterRSetXLim(lAxisId, dX1, dX2, LimitMode(bLimit1), LimitMode(bLimit2));
}

int32_t CL_AxisContr::CamMasterRSetXLim(int lAxisId, double dX1, double dX2, E_CamLimitMode eMode1,
                                        E_CamLimitMode eMode2) {
  Entry("virtual INT32 CL_AxisContr::CamMasterRSetXLim(INT32, DFLOAT, DFLOAT, E_CamLimitMode, E_CamLimitMode)",
        lAxisId);
  CL_Axis* p = Axis(lAxisId);
  // The limits go straight to the master cam generator, whichever job is running. Use the variants
  // ending in 2 if the change is meant for one particular job.
  if (p == nullptr || p->m_pSgMCam == nullptr) return kNotFound;
  return p->m_pSgMCam->CamRSetXLim(dX1, dX2, eMode1, eMode2);
}

// Common part of the two job-bound limit calls. The job id is compared before the cam generator is
// looked at, so a wrong id gives kErrJobIdNotRunning even on an axis without a master cam. An axis
// without a state machine gives kNotFound, as there is no running job to compare with.
int32_t CL_AxisContr::MasterCamXLim2(int lAxisId, int32_t lJobId, double dX1, double dX2, E_CamLimitMode eMode1,
                                     E_CamLimitMode eMode2) {
  AXISCONTR_DEBUG(kTraceLevel, "lJobId: 0x%X\n", static_cast<unsigned>(lJobId));
  CL_Axis* p = Axis(lAxisId);
  if (p == nullptr || p->m_pAxisSm == nullptr) return kNotFound;
  // Read once, so that the comparison and the trace below show the same id even if the running job
  // changes in between.
  const int32_t lRunning = p->m_pAxisSm->m_lMJobId;
  if (lRunning != lJobId) {
    AXISCONTR_DEBUG(kTraceLevel, "pAxisSmRef->GetMasterJobid() %d\n", static_cast<int>(lRunning));
    return kErrJobIdNotRunning;
  }
  if (p->m_pSgMCam == nullptr) return kNotFound;
  return p->m_pSgMCam->CamRSetXLim(dX1, dX2, eMode1, eMode2);
}

int32_t CL_AxisContr::CamMasterSetXLim2(int lAxisId, int32_t lJobId, double dX1, double dX2, bool bLimit1,
                                        bool bLimit2) {
  Entry("virtual INT32 CL_AxisContr::CamMasterSetXLim2(INT32, INT32, DFLOAT, DFLOAT, bool, bool)", lAxisId);
  return MasterCamXLim2(lAxisId, lJobId, dX1, dX2, LimitMode(bLimit1), LimitMode(bLimit2));
}

int32_t CL_AxisContr::CamMasterRSetXLim2(int lAxisId, int32_t lJobId, double dX1, double dX2, E_CamLimitMode eMode1,
                                         E_CamLimitMode eMode2) {
  Entry("virtual INT32 CL_AxisContr::CamMasterRSetXLim2(INT32, INT32, DFLOAT, DFLOAT, E_CamLimitMode, "
        "E_CamLimitMode)",
        lAxisId);
  return MasterCamXLim2(lAxisId, lJobId, dX1, dX2, eMode1, eMode2);
}

int32_t CL_AxisContr::CamSlaveSetXLim(int lAxisId, double dX1, double dX2, bool bLimit1, bool bLimit2) {
  Entry("virtual INT32 CL_AxisContr::CamSlaveSetXLim(INT32, DFLOAT, DFLOAT, bool, bool)", lAxisId);
  CL_Axis* p = Axis(lAxisId);
  if (p == nullptr || p->m_pSgSCam == nullptr) return kNotFound;
  // The slave cam takes the flags as they are, so no conversion with LimitMode is needed here.
  return p->m_pSgSCam->CamSetXLim(dX1, dX2, bLimit1, bLimit2);
}

// --- positioning and slave cam jobs ---------------------------------------------------

int32_t CL_AxisContr::PosStart(int lAxisId, double dPos, double dVelocity, double dAcceleration) {
  Entry("virtual INT32 CL_AxisContr::PosStart(INT32, DFLOAT, DFLOAT, DFLOAT)", lAxisId);
  CL_Axis* p = Axis(lAxisId);
  if (p == nullptr || p->m_pAxisMJob == nullptr) return kNotFound;
  // Callers of this interface have no job id to give, so -1 goes to the job in its place.
  // PosStartTest makes the same call with the caller's own id; the slave cam starts further down
  // are paired in the same way.
  return p->m_pAxisMJob->PosStart(dPos, dVelocity, dAcceleration, -1);
}

int32_t CL_AxisContr::PosStartTest(int lAxisId, double dPos, double dVelocity, double dAcceleration, int32_t lJobId) {
  Entry("virtual INT32 CL_AxisContr::PosStartTest(INT32, DFLOAT, DFLOAT, DFLOAT, INT32)", lAxisId);
  CL_Axis* p = Axis(lAxisId);
  if (p == nullptr || p->m_pAxisMJob == nullptr) return kNotFound;
  return p->m_pAxisMJob->PosStart(dPos, dVelocity, dAcceleration, lJobId);
}

int32_t CL_AxisContr::PosStartNew(int lAxisId, double dPos, float fVelocity, float fEndVelocity, float fAcceleration,
                                  float fDeceleration, float fSmoothing, int32_t lMode, int32_t lJobId) {
  Entry("virtual INT32 CL_AxisContr::PosStartNew(INT32, DFLOAT, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT, INT32, INT32)",
        lAxisId);
  CL_Axis* p = Axis(lAxisId);
  if (p == nullptr || p->m_pAxisMJob == nullptr) return kNotFound;
  // The job's method has another name than this one: PosStartNew maps to PosStart2, while
  // PosStart3 and PosStart4 keep theirs.
  return p->m_pAxisMJob->PosStart2(dPos, fVelocity, fEndVelocity, fAcceleration, fDeceleration, fSmoothing, lMode,
                                   lJobId);
}

int32_t CL_AxisContr::PosStart3(int lAxisId, double dPos, double dVelocity, double dEndVelocity,
                                double dAcceleration, double dDeceleration, double dEndAcceleration, double dJerk,
                                int32_t lMode, int32_t lJobId) {
  Entry("virtual INT32 CL_AxisContr::PosStart3(INT32, DFLOAT, DFLOAT, DFLOAT, DFLOAT, DFLOAT, DFLOAT, DFLOAT, INT32, "
        "INT32)",
        lAxisId);
  CL_Axis* p = Axis(lAxisId);
  if (p == nullptr || p->m_pAxisMJob == nullptr) return kNotFound;
  // This variant takes its motion values as double and ends with a jerk; PosStart4 takes them as
  // float and has a smoothing value in that place. The argument order is otherwise the same, so a
  // mix-up of the two would compile.
  return p->m_pAxisMJob->PosStart3(dPos, dVelocity, dEndVelocity, dAcceleration, dDeceleration, dEndAcceleration,
                                   dJerk, lMode, lJobId);
}

int32_t CL_AxisContr::PosStart4(int lAxisId, double dPos, float fVelocity, float fEndVelocity, float fAcceleration,
                                float fDeceleration, float fEndAcceleration, float fSmoothing, int32_t lMode,
                                int32_t lJobId) {
  Entry("virtual INT32 CL_AxisContr::PosStart4(INT32, DFLOAT, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT, INT32, "
        "INT32)",
        lAxisId);
  CL_Axis* p = Axis(lAxisId);
  if (p == nullptr || p->m_pAxisMJob == nullptr) return kNotFound;
  return p->m_pAxisMJob->PosStart4(dPos, fVelocity, fEndVelocity, fAcceleration, fDeceleration, fEndAcceleration,
                                   fSmoothing, lMode, lJobId);
}

// Ends positioning whatever job is running. Both generators are told because nothing here checks
// which one is active, and 0 is returned even if the axis has neither. PosTerminate2 is stricter:
// it checks the job id and reports a missing generator.
int32_t CL_AxisContr::PosTerminate(int lAxisId) {
  Entry("virtual INT32 CL_AxisContr::PosTerminate(INT32)", lAxisId);
  CL_Axis* p = Axis(lAxisId);
  if (p == nullptr) return kNotFound;
  if (p->m_pSgPos != nullptr) p->m_pSgPos->PosTerminate();
  if (p->m_pSgPos3 != nullptr) p->m_pSgPos3->PosTerminate();
  return 0;
}

// Stops the motion only if lJobId is still the running master job, so a late call cannot stop its
// successor. For example, if job 7 has ended and job 8 runs, a call with 7 answers
// kJobIdNotRunning and touches nothing. That code is a separate constant from the
// kErrJobIdNotRunning of MasterCamXLim2.
int32_t CL_AxisContr::PosTerminate2(int lAxisId, int32_t lJobId) {
  Entry("virtual INT32 CL_AxisContr::PosTerminate2(INT32, INT32)");
  AXISCONTR_DEBUG(kTraceLevel, "PosTerminate2(lAxisId = 0x%X, lJobId = 0x%X\n", static_cast<unsigned>(lAxisId),
                  static_cast<unsigned>(lJobId));
  CL_Axis* p = Axis(lAxisId);
  if (p == nullptr) return kNotFound;
  int32_t lResult = 0;
  if (p->m_pAxisSm == nullptr) {
    lResult = kErrNoGenerator;
  } else {
    // The real-time task may neither start the next job nor cycle the
    // generators between the job check and the stop.
    taskCpuLock();
    // From here to the unlock there must be no return, or the task would leave with the lock still
    // held. That is why the outcome is collected in lResult.
    if (p->m_pAxisSm->m_lMJobId != lJobId) {
      lResult = kJobIdNotRunning;
    } else {
      if (p->m_pSgPos != nullptr)
        p->m_pSgPos->PosTerminate();
      else
        lResult = kErrNoGenerator;
      // The second generator is handled even if the first was missing. If just one exists it is
      // stopped, and the answer is still kErrNoGenerator, so that code does not mean that nothing
      // was stopped.
      if (p->m_pSgPos3 != nullptr)
        p->m_pSgPos3->PosTerminate();
      else
        lResult = kErrNoGenerator;
      // A running cam job ends too: an answer 0 says the job is over.
      if (p->m_pAxisSm->m_eMGenType == MGEN_CAM && p->m_pSgMCam != nullptr) p->m_pSgMCam->Terminate();
    }
    taskCpuUnlock();
  }
  // Recorded after the unlock, which keeps the locked stretch short, and on every path that found
  // the axis, errors included.
  Record(p, "PosTerminate2", lResult);
  return lResult;
}

int32_t CL_AxisContr::CamSlaveStart(int lAxisId, int32_t lProfilId, double dXOffset, double dYOffset, double dXScale,
                                    double dYScale, double dXMin, double dXMax, bool bLimitMin, bool bLimitMax) {
  Entry("virtual INT32 CL_AxisContr::CamSlaveStart(INT32, INT32, DFLOAT, DFLOAT, DFLOAT, DFLOAT, DFLOAT, DFLOAT, "
        "bool, bool)",
        lAxisId);
  CL_Axis* p = Axis(lAxisId);
  if (p == nullptr || p->m_pAxisSJob == nullptr) return kNotFound;
  // -1 takes the place of a job id, since this interface has none; CamSlaveStartTest passes the
  // caller's.
  return p->m_pAxisSJob->CamSlaveStart(lProfilId, dXOffset, dYOffset, dXScale, dYScale, dXMin, dXMax, bLimitMin,
                                       bLimitMax, -1);
}

int32_t CL_AxisContr::CamSlaveStartTest(int lAxisId, int32_t lProfilId, double dXOffset, double dYOffset,
                                        double dXScale, double dYScale, double dXMin, double dXMax, bool bLimitMin,
                                        bool bLimitMax, int32_t lJobId) {
  Entry("virtual INT32 CL_AxisContr::CamSlaveStartTest(INT32, INT32, DFLOAT, DFLOAT, DFLOAT, DFLOAT, DFLOAT, "
        "DFLOAT, bool, bool, INT32)",
        lAxisId);
  CL_Axis* p = Axis(lAxisId);
  if (p == nullptr || p->m_pAxisSJob == nullptr) return kNotFound;
  return p->m_pAxisSJob->CamSlaveStart(lProfilId, dXOffset, dYOffset, dXScale, dYScale, dXMin, dXMax, bLimitMin,
                                       bLimitMax, lJobId);
}

int32_t CL_AxisContr::CamSlaveCorrect1(int lAxisId, int32_t lProfilId, double dYScale, double dXMin, double dXMax,
                                       bool bLimitMin, bool bLimitMax) {
  Entry("virtual INT32 CL_AxisContr::CamSlaveCorrect1(INT32, INT32, DFLOAT, DFLOAT, DFLOAT, bool, bool)", lAxisId);
  CL_Axis* p = Axis(lAxisId);
  if (p == nullptr || p->m_pAxisSJob == nullptr) return kNotFound;
  // Shorter than CamSlaveStart: neither the offsets nor the X scale are given, just the Y scale
  // and the X range with its two flags.
  return p->m_pAxisSJob->CamSlaveCorrect1(lProfilId, dYScale, dXMin, dXMax, bLimitMin, bLimitMax, -1);
}

int32_t CL_AxisContr::CamSlaveCorrect1Test(int lAxisId, int32_t lProfilId, double dYScale, double dXMin,
                                           double dXMax, bool bLimitMin, bool bLimitMax, int32_t lJobId) {
  Entry("virtual INT32 CL_AxisContr::CamSlaveCorrect1Test(INT32, INT32, DFLOAT, DFLOAT, DFLOAT, bool, bool, INT32)",
        lAxisId);
  CL_Axis* p = Axis(lAxisId);
  if (p == nullptr || p->m_pAxisSJob == nullptr) return kNotFound;
  return p->m_pAxisSJob->CamSlaveCorrect1(lProfilId, dYScale, dXMin, dXMax, bLimitMin, bLimitMax, lJobId);
}

// --- reference position ----------------------------------------------------------------

double CL_AxisContr::GetRefPosition(int lAxisId) {
  Entry("virtual DFLOAT CL_AxisContr::GetRefPosition(INT32)", lAxisId);
  CL_Axis* p = Axis(lAxisId);
  // 0.0 is also a possible reference position, so a caller cannot recognise a missing axis or
  // drive by this value. The changing calls below use -1.0 for that case instead.
  if (p == nullptr || p->m_pDriveOrim == nullptr) return 0.0;
  return p->m_pDriveOrim->GetRefPosition();
}

// Changes the reference through fnSet and returns the position read back, not the value that was
// asked for. fnSet runs with interrupts locked on this CPU, so it must be short and must not
// block. -1.0 stands for a missing axis or drive, but can also be a real position. A null pcRecord
// means that the call is not recorded.
template <class F>
double CL_AxisContr::ChangeRefPos(int lAxisId, const char* pcRecord, F fnSet) {
  CL_Axis* p = Axis(lAxisId);
  if (p == nullptr || p->m_pDriveOrim == nullptr) return -1.0;
  // Neither an interrupt nor another task may move the reference between
  // the change and its read-back.
  const int iKey = intCpuLock();
  fnSet(*p->m_pDriveOrim);
  const double d = p->m_pDriveOrim->GetRefPosition();
  intCpuMicroUnlock(iKey);
  // Stays behind the unlock so that the recording does not lengthen the time with interrupts off.
  if (pcRecord != nullptr) Record(p, pcRecord, int32_t{0});
  return d;
}

double CL_AxisContr::SetRefPosFromPos(int lAxisId) {
  Entry("virtual DFLOAT CL_AxisContr::SetRefPosFromPos(INT32)", lAxisId);
  return ChangeRefPos(lAxisId, nullptr, [](CL_DriveOrim& d) { d.SetRefPosFromPos(); });
}

double CL_AxisContr::SetMasterRefPos(int lAxisId, double dPos) {
  Entry("virtual DFLOAT CL_AxisContr::SetMasterRefPos(INT32, DFLOAT)", lAxisId);
  return ChangeRefPos(lAxisId, "SetMasterRefPos", [&](CL_DriveOrim& d) { d.SetMasterRefPos(dPos); });
}

double CL_AxisContr::SetSlaveRefPos(int lAxisId, double dDelta) {
  Entry("virtual DFLOAT CL_AxisContr::SetSlaveRefPos(INT32, DFLOAT)", lAxisId);
  return ChangeRefPos(lAxisId, "SetSlaveRefPos", [&](CL_DriveOrim& d) { d.SetSlaveRefPos(dDelta); });
}

// --- readiness and state -------------------------------------------------------------------

void CL_AxisContr::ReportWrongAxisId(const char* pcName) const {
  if (g_pDiag == nullptr) return;
  char acText[kWrongAxisIdText] = {};
  // snprintf cuts off what does not fit and always terminates the text. The prefix takes 14
  // characters, which leaves 25 for the name; the longest one passed here,
  // DiagResetControllerStop, has 23.
  std::snprintf(acText, sizeof acText, "Wrong Axis_ID %s", pcName);
  g_pDiag->InsertMsgText(kDiagWrongAxisId, GibLogAdr(), static_cast<E_GlobalMsgType>(kDiagWrongAxisIdType), acText);
}

// Common part of the three state tests: pfn reads the state of one axis and bWanted is the answer
// it must give. With address 0 every axis has to match, so TestNotAxisReady(0) is not the opposite
// of TestAxisReady(0): with one axis ready and one not, both are false. If there is no axis at
// all, both are true.
bool CL_AxisContr::ReadyTest(int lAxisId, bool (*pfn)(CL_Axis*), bool bWanted, const char* pcName,
                             const char* pcSignature) {
  Entry(pcSignature, lAxisId);
  const bool bNotReadyTest = !bWanted;
  if (bNotReadyTest) {
    AXISCONTR_DEBUG(kTraceLevel, "AxisContr LogAdr: 0x%X\n", static_cast<unsigned>(GibLogAdr()));
    AXISCONTR_DEBUG(kTraceLevel, "AxisContr GibLetzteObjIndex: %d\n", static_cast<int>(GibLetzteObjIndex()));
  }
  if (lAxisId == 0) {
    bool bAll = true;
    EachAxis([&](CL_Axis* p, int32_t lIndex) {
      if (bNotReadyTest) AXISCONTR_DEBUG(kTraceLevel, "Test lAxisIndex: 0x%X\n", static_cast<unsigned>(lIndex));
      // bAll is overwritten and not accumulated, so the result depends on the walk ending at the
      // first mismatch. If the lambda returned true after a mismatch, a later matching axis would
      // hide it.
      bAll = pfn(p) == bWanted;
      return bAll;
    });
    return bAll;
  }
  CL_Axis* p = Axis(lAxisId);
  if (p == nullptr) {
    // An unknown axis is reported and fails every one of the tests, TestNotAxisReady included, so
    // "not found" is never taken for "not ready".
    ReportWrongAxisId(pcName);
    if (!bNotReadyTest) AXISCONTR_DEBUG(kTraceLevel, "EXIT  %s\n", pcName);
    return false;
  }
  return pfn(p) == bWanted;
}

bool CL_AxisContr::TestAxisReady(int lAxisId) {
  return ReadyTest(lAxisId, &AxisReady, true, "TestAxisReady", "virtual bool CL_AxisContr::TestAxisReady(INT32)");
}

bool CL_AxisContr::TestNotAxisReady(int lAxisId) {
  return ReadyTest(lAxisId, &AxisReady, false, "TestNotAxisReady",
                   "virtual bool CL_AxisContr::TestNotAxisReady(INT32)");
}

bool CL_AxisContr::TestStateLTReady(int lAxisId) {
  return ReadyTest(lAxisId, &StateLTReady, true, "TestStateLTReady",
                   "virtual bool CL_AxisContr::TestStateLTReady(INT32)");
}

int32_t CL_AxisContr::GetAxisState(int lAxisId) {
  Entry("virtual INT32 CL_AxisContr::GetAxisState(INT32)", lAxisId);
  CL_Axis* p = Axis(lAxisId);
  // An axis without a state machine gives kNotFound here, while the tests above count it as not
  // ready.
  if (p == nullptr || p->m_pAxisSm == nullptr) return kNotFound;
  return static_cast<int32_t>(p->m_pAxisSm->m_eState);
}

// --- controller stop by source -------------------------------------------------------------

void CL_AxisContr::StopBySource(int lLogAdr, int32_t (CL_AxisCtrl::*pfn)(), const char* pcName,
                                const char* pcSignature, bool bDiag) {
  AXISCONTR_DEBUG(8, "ENTRY %s\n", pcSignature);
  AXISCONTR_DEBUG(8, "lAxisId 0x%X\n", static_cast<unsigned>(lLogAdr));
  if (bDiag && !Single(lLogAdr)) AXISCONTR_DEBUG(8, "Alle Achsen \n");
  const bool bFound = ForAxes(lLogAdr, [&](CL_Axis* p, int32_t lSlot) {
    // An axis without a control is passed over and still counts as found, so it raises no
    // wrong-address message.
    if (p->m_pAxisCtrl != nullptr) (p->m_pAxisCtrl->*pfn)();
    if (bDiag && Single(lLogAdr))
      AXISCONTR_DEBUG(8, "Axis with lAxisId 0x%X was found\n", static_cast<unsigned>(lLogAdr));
    if (bDiag && !Single(lLogAdr))
      AXISCONTR_DEBUG(8, "l: %d gef. Achsen LogAdr: 0x%X\n", static_cast<int>(lSlot),
                      static_cast<unsigned>(p->GibLogAdr()));
    return true;
  });
  // Can happen for a single address only, because ForAxes answers true for a group even when it is
  // empty.
  if (!bFound) ReportWrongAxisId(pcName);
  if (bDiag) AXISCONTR_DEBUG(8, "EXIT  %s\n", pcName);
}

void CL_AxisContr::SysSetControllerStop(int lLogAdr) {
  StopBySource(lLogAdr, &CL_AxisCtrl::SysSetControllerStop, "SysSetControllerStop",
               "void CL_AxisContr::SysSetControllerStop(int)", false);
}
void CL_AxisContr::SysResetControllerStop(int lLogAdr) {
  StopBySource(lLogAdr, &CL_AxisCtrl::SysResetControllerStop, "SysResetControllerStop",
               "void CL_AxisContr::SysResetControllerStop(int)", false);
}
void CL_AxisContr::DiagSetControllerStop(int lLogAdr) {
  StopBySource(lLogAdr, &CL_AxisCtrl::DiagSetControllerStop, "DiagSetControllerStop",
               "void CL_AxisContr::DiagSetControllerStop(int)", true);
}
void CL_AxisContr::DiagResetControllerStop(int lLogAdr) {
  StopBySource(lLogAdr, &CL_AxisCtrl::DiagResetControllerStop, "DiagResetControllerStop",
               "void CL_AxisContr::DiagResetControllerStop(int)", true);
}

// Common part of the user stops, which do return a result: for a single axis that of its control,
// for a group always 0, whatever the individual axes answered. A caller that needs to know whether
// each axis accepted the stop has to address them one by one.
template <class F>
int32_t CL_AxisContr::UserStop(int lLogAdr, F fn) {
  const bool bSingle = Single(lLogAdr);
  // The starting value is the answer if no axis is found: ForAxes then never runs the lambda and a
  // single address keeps its -1. An axis without a control gives the same -1.
  int32_t lResult = bSingle ? -1 : 0;
  ForAxes(lLogAdr, [&](CL_Axis* p, int32_t lSlot) {
    const int32_t r = p->m_pAxisCtrl != nullptr ? fn(p->m_pAxisCtrl) : -1;
    if (bSingle) {
      lResult = r;
    } else {
      AXISCONTR_DEBUG(8, "l: %d gef. Achsen LogAdr: 0x%X\n", static_cast<int>(lSlot),
                      static_cast<unsigned>(p->GibLogAdr()));
    }
    return true;
  });
  return lResult;
}

int32_t CL_AxisContr::UserSetControllerStop(int lLogAdr, float fPercent) {
  AXISCONTR_DEBUG(8, "ENTRY %s\n", "INT32 CL_AxisContr::UserSetControllerStop(int, float)");
  AXISCONTR_DEBUG(8, "lAxisId 0x%X\n", static_cast<unsigned>(lLogAdr));
  return UserStop(lLogAdr, [&](CL_AxisCtrl* p) { return p->UserSetControllerStop(fPercent); });
}

int32_t CL_AxisContr::UserSetControllerStop2(int lLogAdr, double dPercent, double dSharePercent) {
  AXISCONTR_DEBUG(8, "ENTRY %s\n", "INT32 CL_AxisContr::UserSetControllerStop2(int, double, double)");
  AXISCONTR_DEBUG(8, "lAxisId 0x%X; %f; %f\n", static_cast<unsigned>(lLogAdr), dPercent, dSharePercent);
  return UserStop(lLogAdr, [&](CL_AxisCtrl* p) { return p->UserSetControllerStop2(dPercent, dSharePercent); });
}

int32_t CL_AxisContr::UserResetControllerStop(int lLogAdr) {
  AXISCONTR_DEBUG(8, "ENTRY %s\n", "INT32 CL_AxisContr::UserResetControllerStop(int)");
  AXISCONTR_DEBUG(8, "lAxisId 0x%X\n", static_cast<unsigned>(lLogAdr));
  return UserStop(lLogAdr, [](CL_AxisCtrl* p) { return p->UserResetControllerStop(); });
}

bool CL_AxisContr::TestControllerEnableNotSet(int lLogAdr) {
  AXISCONTR_DEBUG(5, "ENTRY %s\n", "bool CL_AxisContr::TestControllerEnableNotSet(int)");
  AXISCONTR_DEBUG(5, "lAxisId: 0x%X\n", static_cast<unsigned>(lLogAdr));
  bool bNoneEnabled = true;
  const bool bFound = ForAxes(lLogAdr, [&](CL_Axis* p) {
    uint8_t ucEnabled = 0;
    // The parameter is read where the axis registered it, else its logic
    // is asked directly.
    if (p->LesePar(kParControllerEnable, &ucEnabled) != 0) {
      // Set back to 0 because a failed read may have left something in the variable. If there is
      // no axis control to ask either, the axis counts as not enabled.
      ucEnabled = 0;
      if (p->m_pAxisCtrl != nullptr) p->m_pAxisCtrl->GetControllerEnable(&ucEnabled);
    }
    if (ucEnabled != 0) bNoneEnabled = false;
    // One enabled axis settles the answer, so the walk need not go on after it.
    return bNoneEnabled;
  });
  // An unknown single axis gives false, so a wrong address is not mistaken for "controller off". A
  // group without any axis gives true.
  return bFound && bNoneEnabled;
}

bool CL_AxisContr::SetPriority(int32_t lPriority) {
  bool bAll = true;
  EachAxis([&](CL_Axis* p) {
    // A failure is remembered, but the walk goes on so that the remaining axes still get the new
    // priority. True can therefore also mean that no axis had a diagnosis object to set, while
    // false leaves the other axes changed.
    if (p->m_pSercosDiag != nullptr && !p->m_pSercosDiag->SetPriority(lPriority)) bAll = false;
    return true;
  });
  return bAll;
}

// --- shell ----------------------------------------------------------------------------------

void CL_AxisContr::Show() {
  printf("CL_AxisContr::Show\n");
  EachAxis([](CL_Axis* p) {
    p->Show();
    return true;
  });
}

void CL_AxisContr::ShowDriveOrim() {
  EachAxis([](CL_Axis* p) {
    if (p->m_pDriveOrim != nullptr) p->m_pDriveOrim->Show(-1);
    return true;
  });
}

void CL_AxisContr::DriveOrimShow(int lIndex, int lSelect) {
  // lIndex is a position in the device table, not a logical address. The cast turns an empty slot
  // and a device that is not an axis into the same null, and the call then prints nothing.
  auto* p = dynamic_cast<CL_Axis*>(GetSercosDeviceAtIndex(lIndex));
  if (p == nullptr || p->m_pDriveOrim == nullptr) return;
  CL_DriveOrim& d = *p->m_pDriveOrim;
  switch (lSelect) {
    case 1: d.ShowObjParRead(); break;
    case 2: d.ShowObjParWrite(); break;
    case 3: d.ShowSercosParRead(); break;
    case 4: d.ShowSercosParWrite(); break;
    case 5: d.ShowConversionCoefficients(); break;
    case 6: d.ShowInternalMember(); break;
    case 7: d.ShowOverloadData(); break;
    case 8: d.ShowPositionData(); break;
    default: break;
  }
}

int32_t CL_AxisContr::SercosBugfixShow(int lAxisId) {
  AXISCONTR_DEBUG(0, "%s lAxisId: 0x%X\n", "SercosBugfixShow", static_cast<unsigned>(lAxisId));
  CL_Axis* p = Axis(lAxisId);
  if (p == nullptr) return kBugfixShowNoAxis;
  // A missing drive object is not an error: nothing is shown and the answer stays 0.
  // kBugfixShowNoAxis is kept for an address without an axis.
  if (p->m_pDriveOrim != nullptr) p->m_pDriveOrim->SlaveBugfixShow();
  return 0;
}

CL_AxisContrStaticFunc::CL_AxisContrStaticFunc(CL_AxisContr*) {}

// Sets two things, the global debug switch and the level of this module. AxisContrDebugOff resets
// both to fixed values and does not restore what was set before, so it also clears a global switch
// that someone else had turned on.
int AxisContrDebugOn(void) {
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleLevel(kComp, kMod, 255);
  return 0;
}

int AxisContrDebugOff(void) {
  CL_GlobalDebug::SetGlobalDebug(false);
  CL_GlobalDebug::SetModuleLevel(kComp, kMod, 0);
  return 0;
}

int AxisShowPt(void) { return 0; }
int DriveOrimShow(void) { return 0; }
