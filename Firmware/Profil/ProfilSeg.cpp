#include "ProfilSeg.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "GlobalDebug.h"
#include "ProfilAnwender.h"
#include "ProfilContr.h"
#include "taskLib.h"

namespace {

constexpr int kDebugModule = 55;
constexpr int kTraceSubModule = 14;
constexpr int kDebugLevel = 5;      // entry and exit
constexpr int kDebugLevelData = 8;  // what a load takes
constexpr int kDebugMask = 1;

void Trace(int lLevel, const char* pcFormat, ...) __attribute__((format(printf, 2, 3)));
void Trace(int lLevel, const char* pcFormat, ...) {
  if (!CL_GlobalDebug::m_bGlobalDebug) return;
  char acLine[256];
  va_list args;
  va_start(args, pcFormat);
  vsnprintf(acLine, sizeof acLine, pcFormat, args);
  va_end(args);
  CL_GlobalDebug::InsertM(kDebugModule, kTraceSubModule, lLevel, kDebugMask, __LINE__, "%s", acLine);
}

// The ENTRY and EXIT lines of an operation.
class C_TraceOp {
 public:
  explicit C_TraceOp(const char* pcFunction) : m_pcFunction(pcFunction) {
    Trace(kDebugLevel, "ENTRY %s\n", m_pcFunction);
  }
  ~C_TraceOp() { Trace(kDebugLevel, "EXIT  %s\n", m_pcFunction); }

 private:
  const char* m_pcFunction;
};

// The count an IEC caller passes, or 0 when there is none; only 1..32
// ever indexes the segment records.
int32_t CountOf(const int32_t* plCount) {
  const int32_t lCount = plCount != nullptr ? *plCount : 0;
  return lCount >= 1 && lCount <= kProfilMaxSegments ? lCount : 0;
}

double EndOf(const __tProfilSegPar* pPar, int32_t i, int32_t lLast) {
  return i < lLast ? pPar[i + 1].lrULimit : 1.0;
}

// True when the table's entry of the id holds this very id and a
// profile. The caller holds the task lock.
S_PROFILE_ELEMENT* EntryOf(int32_t lId) {
  if (lId == 0 || g_pProfilContr == nullptr) return nullptr;
  const int32_t lIndex = CL_ProfilContr::ProfilGetIndex(lId);
  if (lIndex < 0) return nullptr;
  S_PROFILE_ELEMENT* pEntry = &g_pProfilContr->m_pProfileTable[lIndex];
  return pEntry->lProfileID == lId && pEntry->lProfileInstance.get() != nullptr ? pEntry : nullptr;
}

// Segmented profiles may nest, but an id that names a new profile again
// once its entry's check values have come round can close a ring of them:
// an evaluation goes no deeper than this instead of running the task's
// stack over.
constexpr int kMaxNesting = 16;
thread_local int t_lNesting = 0;

int32_t CodeOfRefusal(int32_t r) { return r == PROFILE_REFUSED_STATE ? ERR_PROFIL_NOT_READY : ERR_PROFIL_NO_SUCH_ID; }

}  // namespace

CL_ProfilSeg::CL_ProfilSeg() {
  C_TraceOp t(__PRETTY_FUNCTION__);
  strncpy(m_szProfilName, "profile_seg", sizeof m_szProfilName - 1);
}

// The members are the table's: by id they stay, by name the table's
// deletion has removed them before.
CL_ProfilSeg::~CL_ProfilSeg() { C_TraceOp t(__PRETTY_FUNCTION__); }

int32_t CL_ProfilSeg::TestLimits(int32_t lCount, const __tProfilSegPar* pPar) {
  double dPrev = 0.0;
  for (int32_t i = 0; i < lCount; i++) {
    const double dStart = pPar[i].lrULimit;
    // Written so that a NaN fails.
    if (!(dStart >= dPrev && dStart <= EndOf(pPar, i, lCount - 1))) return ERR_PROFIL_SEG_LIMIT;
    dPrev = dStart;
  }
  return 0;
}

void CL_ProfilSeg::TakeLimits(int32_t lCount, const __tProfilSegPar* pPar) {
  taskLock();
  memcpy(m_aSegPar, pPar, sizeof(__tProfilSegPar) * lCount);
  taskUnlock();
  for (int32_t i = 0; i < lCount; i++) {
    if (i == lCount - 1)
      Trace(kDebugLevelData, "lrOLimit[%d] = 1\n", static_cast<int>(i));
    else
      Trace(kDebugLevelData, "lrOLimit[%d] = %g\n", static_cast<int>(i), pPar[i + 1].lrULimit);
  }
}

int32_t CL_ProfilSeg::LoadProfilSegById(int32_t* plCount, __talProfilSegId* palIds, __taProfilSegPar* paPar) {
  C_TraceOp t(__PRETTY_FUNCTION__);
  const int32_t lCount = CountOf(plCount);
  Trace(kDebugLevelData, "NoOfSeg = %d\n", static_cast<int>(plCount != nullptr ? *plCount : 0));
  if (lCount == 0) return ERR_PROFIL_SEG_COUNT;
  if (palIds == nullptr) return ERR_PROFIL_NO_SUCH_ID;
  for (int32_t i = 0; i < lCount; i++) {
    const int32_t lId = (*palIds)[i];
    taskLock();
    const bool bHeld = EntryOf(lId) != nullptr;
    taskUnlock();
    if (!bHeld) return ERR_PROFIL_NO_SUCH_ID;
    m_lProfilId[i] = lId;
    Trace(kDebugLevelData, "m_lProfilId[%d] = 0x%X\n", static_cast<int>(i), static_cast<unsigned>(lId));
  }
  if (paPar == nullptr) return ERR_PROFIL_SEG_LIMIT;
  // Tested and taken from one copy: the caller's array may change meanwhile.
  __taProfilSegPar aPar;
  memcpy(aPar, *paPar, sizeof(__tProfilSegPar) * lCount);
  const int32_t r = TestLimits(lCount, aPar);
  if (r != 0) return r;
  TakeLimits(lCount, aPar);
  m_lNoOfSeg = lCount - 1;
  Trace(kDebugLevelData, "m_lNoOfSeg = %d\n", static_cast<int>(m_lNoOfSeg));
  SetProfileSegmentedProfileById();
  return 0;
}

int32_t CL_ProfilSeg::LoadProfilSegByName(int32_t* plCount, __tasProfileSegName* pasNames,
                                          __taProfilSegPar* paPar) {
  C_TraceOp t(__PRETTY_FUNCTION__);
  const int32_t lCount = CountOf(plCount);
  Trace(kDebugLevelData, "NoOfSeg = %d\n", static_cast<int>(plCount != nullptr ? *plCount : 0));
  if (lCount == 0) return ERR_PROFIL_SEG_COUNT;
  if (paPar == nullptr) return ERR_PROFIL_SEG_LIMIT;
  __taProfilSegPar aPar;
  memcpy(aPar, *paPar, sizeof(__tProfilSegPar) * lCount);
  const int32_t r = TestLimits(lCount, aPar);
  if (r != 0) return r;
  if (pasNames == nullptr || g_pProfilContr == nullptr) return ERR_PROFIL_NO_SUCH_ID;
  TakeLimits(lCount, aPar);
  for (int32_t k = 0; k < lCount; k++) {
    // A name that fills its 21 bytes is cut to 20 characters, never read
    // on into the next one.
    char acName[kProfilSegNameSize];
    memcpy(acName, (*pasNames)[k], kProfilSegNameSize - 1);
    acName[kProfilSegNameSize - 1] = '\0';
    const int32_t lId = g_pProfilContr->ProfilLoad(acName, true);
    if (lId < 0) {
      for (int32_t j = k - 1; j >= 0; j--) {
        g_pProfilContr->ProfilDelete_WithoutSegTest(m_lProfilId[j]);
        m_lProfilId[j] = 0;
      }
      return lId;
    }
    m_lProfilId[k] = lId;
    Trace(kDebugLevelData, "m_lProfilId[%d] = 0x%X\n", static_cast<int>(k), static_cast<unsigned>(lId));
  }
  m_lNoOfSeg = lCount - 1;
  Trace(kDebugLevelData, "m_lNoOfSeg = %d\n", static_cast<int>(m_lNoOfSeg));
  SetProfileSegmentedProfileByName();
  return 0;
}

// A running cam must never evaluate a mix of old and new segments: the
// whole set is tested and every member opened before anything is
// replaced, and then all segments change under one task lock.
int32_t CL_ProfilSeg::ProfilSegSetData(int32_t* plCount, __taProfilSegPar* paPar) {
  C_TraceOp t(__PRETTY_FUNCTION__);
  const int32_t lCount = m_lNoOfSeg + 1;
  if (plCount == nullptr || lCount < 1 || *plCount != lCount) return ERR_PROFIL_SEG_COUNT;
  if (paPar == nullptr) return ERR_PROFIL_SEG_LIMIT;
  __taProfilSegPar aPar;
  memcpy(aPar, *paPar, sizeof(__tProfilSegPar) * lCount);
  int32_t lResult = TestLimits(lCount, aPar);
  if (lResult != 0) return lResult;
  if (g_pProfilContr == nullptr) return ERR_PROFIL_NO_SUCH_ID;
  CL_Profil* apMember[kProfilMaxSegments] = {};
  int32_t lOpened = 0;
  for (; lOpened < lCount; lOpened++) {
    const int32_t r = g_pProfilContr->SetProfileState(PROFILE_EVENT_ACCESS_BEGIN, m_lProfilId[lOpened],
                                                      &apMember[lOpened]);
    if (r != 0) {
      lResult = CodeOfRefusal(r);
      break;
    }
  }
  if (lResult == 0) {
    taskLock();
    memcpy(m_aSegPar, aPar, sizeof(__tProfilSegPar) * lCount);
    taskUnlock();
  }
  for (int32_t i = lOpened - 1; i >= 0; i--)
    g_pProfilContr->SetProfileState(PROFILE_EVENT_ACCESS_END, m_lProfilId[i], &apMember[i]);
  return lResult;
}

int32_t CL_ProfilSeg::Compute(double dX, double* pdY) {
  if (dX < 0.0) dX = 0.0;
  if (dX > 1.0) dX = 1.0;
  const int32_t lLast = m_lNoOfSeg;
  int32_t i = 0;
  if (lLast > 0 && !(m_aSegPar[1].lrULimit > dX)) {
    i = 1;
    while (i < lLast && !(m_aSegPar[i + 1].lrULimit > dX)) i++;
  }
  const __tProfilSegPar& seg = m_aSegPar[i];
  const double dStart = seg.lrULimit;
  const double dWidth = EndOf(m_aSegPar, i, lLast) - dStart;
  const double dOffset = seg.lrYOffset;
  const double dFactor = seg.lrYFactor;
  // A last segment that starts at 1.0 has no width: at x = 1 its member
  // gives its start value, with no division by zero.
  const double dU = dWidth > 0.0 ? (dX - dStart) / dWidth : 0.0;
  const int32_t lId = m_lProfilId[i];
  CL_Profil* pMember = nullptr;
  if (g_pProfilContr == nullptr || t_lNesting >= kMaxNesting) return ERR_PROFIL_NO_SUCH_ID;
  const int32_t r = g_pProfilContr->SetProfileState(PROFILE_EVENT_COMPUTE_BEGIN, lId, &pMember);
  if (r != 0) return CodeOfRefusal(r);
  double dYm = 0.0;
  ++t_lNesting;
  const int32_t lResult = pMember->Compute(dU, &dYm);
  --t_lNesting;
  if (lResult == 0) *pdY = dFactor * dYm + dOffset;
  g_pProfilContr->SetProfileState(PROFILE_EVENT_COMPUTE_END, lId, &pMember);
  return lResult;
}

// A member deleted by an earlier attempt is not tried again: its id is
// stale, and the segmented profile could otherwise never be deleted.
int32_t CL_ProfilSeg::ProfilSegDeleteAll() {
  C_TraceOp t(__PRETTY_FUNCTION__);
  if (g_pProfilContr == nullptr) return ERR_PROFIL_NO_SUCH_ID;
  int32_t lResult = 0;
  for (int32_t i = m_lNoOfSeg; i >= 0; i--) {
    if (m_lProfilId[i] == 0) continue;
    const int32_t r = g_pProfilContr->ProfilDelete_WithoutSegTest(m_lProfilId[i]);
    if (r == 0)
      m_lProfilId[i] = 0;
    else
      lResult = r;
  }
  return lResult;
}

int32_t CL_ProfilSeg::ProfilSegFreeAll() {
  C_TraceOp t(__PRETTY_FUNCTION__);
  taskLock();
  for (int32_t i = m_lNoOfSeg; i >= 0; i--) {
    S_PROFILE_ELEMENT* pEntry = EntryOf(m_lProfilId[i]);
    if (pEntry != nullptr) pEntry->lProfileInstance->SetProfileDeletable();
  }
  taskUnlock();
  return 0;
}

int32_t CL_ProfilSeg::Show(bool bAll) {
  if (bAll) {
    printf("m_lNoOfSeg = %d\n", static_cast<int>(m_lNoOfSeg));
    CL_Profil::Show(bAll);
  }
  printf("    Seg-Id   ProfileId    Instance  CheckValue   State  ProfileName\n");
  for (int32_t i = 0; i <= m_lNoOfSeg; i++) {
    // Copied under the lock, printed after it; a member no longer in the
    // table shows no object.
    S_PROFILE_ELEMENT e{};
    taskLock();
    if (const S_PROFILE_ELEMENT* pEntry = EntryOf(m_lProfilId[i])) e = *pEntry;
    taskUnlock();
    printf("    %d%12X%12X%12X%8X\n", static_cast<int>(i), static_cast<unsigned>(m_lProfilId[i]),
           static_cast<unsigned>(e.lProfileInstance.raw()), static_cast<unsigned>(e.lCheckValue),
           static_cast<unsigned>(e.lCurrentState));
  }
  fflush(stdout);
  return 0;
}
