/*
 * Queues the slave cam jobs of an axis, start and correction, and passes the oldest to the slave
 * cam generator. It follows the master job buffer's pattern and shares its profile check, but its
 * codes differ: -2 is an unknown profile and -3 a bad number or scale. The bus phase is not
 * checked here. GetJobId looks at the oldest job without dropping it, so it has to be called
 * before Start, which releases the slot.
 */
#include "AxisSJob.h"

#include <cmath>
#include <cstdio>

#include "Axis.h"
#include "AxisMJob.h"
#include "Diag.h"
#include "SgCam.h"
#include "TestIecPouCallContr.h"
#include "taskLib.h"

CL_AxisSJob::CL_AxisSJob() : m_pBuf(new CL_AxisBuf<S_AxisSJobBuf>()) {}

CL_AxisSJob::~CL_AxisSJob() { delete m_pBuf; }

// The drive and the slave cam generator must already exist on the axis, as their pointers are
// copied only here.
void CL_AxisSJob::Init(CL_Axis* pAxis) {
  m_pAxis = pAxis;
  if (pAxis == nullptr) return;
  m_pDriveOrim = pAxis->m_pDriveOrim;
  m_pSgSCam = pAxis->m_pSgSCam;
}

// Takes address and size, so that results, counts and flags can share one recording path.
void CL_AxisSJob::RecordBytes(const char* pcName, const void* pValue, int32_t lSize) {
  if (m_pAxis != nullptr && CL_TestIecPouCallContr::Recording()) m_pAxis->SetLastIecPou(pcName, pValue, lSize);
}

int32_t CL_AxisSJob::Record(const char* pcName, int32_t lResult) {
  RecordBytes(pcName, &lResult, sizeof lResult);
  return lResult;
}

template <class F>
int32_t CL_AxisSJob::Queue(E_SJobType eType, int32_t lJobId, F fill) {
  return m_pBuf->Queue(eType, lJobId, &m_lJobIdCounter, fill);
}

int32_t CL_AxisSJob::CamSlaveStart(int32_t lProfilId, double dX0, double dY0, double dXScale, double dYScale,
                                   double dXMin, double dXMax, bool bLimitMin, bool bLimitMax, int32_t lJobId) {
  // Values that are no finite numbers are refused with the scale's code.
  if (!CL_Sg::AllFinite({dX0, dY0, dXScale, dYScale, dXMin, dXMax})) return Record("CamSlaveStart", -3);
  // Negative scales pass if their magnitude is at least 0.1: -0.1 is queued, 0.05 answers -3.
  if (!(std::fabs(dXScale) >= 0.1)) return Record("CamSlaveStart", -3);
  if (!axisjob::ProfileKnown(lProfilId)) {
    if ((g_ulKel7TestSwitch & kAxisJobTraceBit) != 0) printf("CamSlaveStart : lProfilId not OK!\n");
    return Record("CamSlaveStart", -2);
  }
  return Record("CamSlaveStart", Queue(SJOB_CAM_SLAVE_START, lJobId, [&](S_AxisSJobBuf& e) {
                  e.u.CamSlaveStart = {dX0, dY0, dXScale, dYScale, dXMin, dXMax, bLimitMin, bLimitMax, lProfilId};
                }));
}

// Carries no offsets and no X scale, so the 0.1 limit does not apply, and a Y scale of 0 is
// accepted.
int32_t CL_AxisSJob::CamSlaveCorrect1(int32_t lProfilId, double dYScale, double dXMin, double dXMax,
                                      bool bLimitMin, bool bLimitMax, int32_t lJobId) {
  // Values that are no finite numbers are refused as the slave start
  // refuses them.
  if (!CL_Sg::AllFinite({dYScale, dXMin, dXMax})) return Record("CamSlaveCorrect1", -3);
  if (!axisjob::ProfileKnown(lProfilId)) return Record("CamSlaveCorrect1", -2);
  return Record("CamSlaveCorrect1", Queue(SJOB_CAM_SLAVE_CORRECT1, lJobId, [&](S_AxisSJobBuf& e) {
                  e.u.CamSlaveCorrect1 = {dYScale, dXMin, dXMax, bLimitMin, bLimitMax, lProfilId};
                }));
}

int32_t CL_AxisSJob::GetJobId() {
  // RemoveBegin without RemoveEnd leaves the job in the buffer; -1 means that there is none.
  const S_AxisSJobBuf* p = m_pBuf->RemoveBegin();
  return p == nullptr ? -1 : p->lJobId;
}

int32_t CL_AxisSJob::Start() {
  S_AxisSJobBuf* p = m_pBuf->RemoveBegin();
  if (p == nullptr) return -99;
  int32_t lResult = -99;
  if (m_pSgSCam != nullptr) {
    if (p->eType == SJOB_CAM_SLAVE_START)
      lResult = m_pSgSCam->CamSlaveStart(&p->u.CamSlaveStart);
    else if (p->eType == SJOB_CAM_SLAVE_CORRECT1)
      lResult = m_pSgSCam->CamSlaveCorrect1(&p->u.CamSlaveCorrect1);
  }
  // Reached also with a missing generator or an unknown type, so such a job gives -99 and cannot
  // block those behind it.
  m_pBuf->RemoveEnd();
  return lResult;
}

int32_t CL_AxisSJob::Remove() {
  taskLock();
  if (m_pBuf->RemoveBegin() != nullptr) m_pBuf->RemoveEnd();
  taskUnlock();
  return Record("Remove", 0);
}

int32_t CL_AxisSJob::Insert() {
  if ((g_ulKel7TestSwitch & kAxisJobTraceBit) != 0) printf("Insert: lProfilId = 0x%X\n", 0u);
  // As the master's test entry, the job id is left as the slot held it.
  taskLock();
  const bool bFull = m_pBuf->GetFull();
  S_AxisSJobBuf* p = m_pBuf->InsertBegin();
  p->eType = SJOB_CAM_SLAVE_CORRECT1;
  // Profile id 0 would be refused by CamSlaveCorrect1, so this entry can only be queued here.
  p->u.CamSlaveCorrect1 = {1.0, 0.0, 0.0, false, false, 0};
  m_pBuf->InsertEnd();
  taskUnlock();
  return Record("Insert", bFull ? 1 : 0);
}

uint32_t CL_AxisSJob::GetActualEntries() {
  const uint32_t ul = m_pBuf->GetActualEntries();
  RecordBytes("GetActualEntries", &ul, sizeof ul);
  return ul;
}

uint32_t CL_AxisSJob::GetMaxEntries() {
  const uint32_t ul = m_pBuf->GetMaxEntries();
  RecordBytes("GetMaxEntries", &ul, sizeof ul);
  return ul;
}

bool CL_AxisSJob::GetFull() {
  const bool b = m_pBuf->GetFull();
  RecordBytes("GetFull", &b, sizeof b);
  return b;
}

bool CL_AxisSJob::GetEmpty() {
  const bool b = m_pBuf->GetEmpty();
  RecordBytes("GetEmpty", &b, sizeof b);
  return b;
}
