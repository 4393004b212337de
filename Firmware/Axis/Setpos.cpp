/*
 * Resolves a logical address to the object whose position is to be set and applies a mode and a
 * value to it under the task lock. GetDevice chooses the finder by the address's type byte, and
 * Apply maps the mode to the object's operation. Single and paired requests run in one call. Group
 * requests are split: SetposGroupPrep checks and resolves, SetposGroupSet applies, and the job
 * list carries the state between them. The finders are static hooks linked by other modules, so an
 * unlinked hook answers like an address that names nothing.
 */
#include "Setpos.h"

#include <cstdio>

#include "AxisMJob.h"
#include "Diag.h"
#include "GlobalDebug.h"
#include "Kel7Identifizierbar.h"
#include "taskLib.h"

GLOBAL_SEAM_DEFINE(CL_Setpos, m_pfnAxisDriveFind, "Sercos device registry", 9, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_Setpos, m_pfnSumEncCycle2, "sum encoders", 14, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_Setpos, m_pfnSyncDataOut, "controller synchronisation", 25, E_SeamNeed::WhenProviderBuilt);

namespace {

constexpr int kDebugComp = 77;
constexpr int kDebugMod = 1;
constexpr int kDebugLevel = 7;
constexpr int kDebugMask = static_cast<int>(0x80000000u);

// A macro, so that __LINE__ is the caller's line and the arguments are evaluated only while the
// global flag is on; they must have no side effects. The do/while makes it one statement, usable
// after an if without braces.
#define SETPOS_DEBUG(...)                                                                           \
  do {                                                                                              \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                             \
      CL_GlobalDebug::InsertM(kDebugComp, kDebugMod, kDebugLevel, kDebugMask, __LINE__, __VA_ARGS__); \
  } while (0)

constexpr int16_t kMaxMode = SETPOS_REL_COUPLING;

// The mode is signed, so both ends are tested: an IEC 0xFFFF arrives as -1 and fails the lower
// one. Mode 0 passes, and Apply then does nothing with it.
bool ModeValid(int16_t wMode) { return wMode >= 0 && wMode <= kMaxMode; }

const char* TrueFalse(bool b) { return b ? "true" : "false"; }

// One entry's mode on its object; in reverse mode only the two relative
// shifts of the actual position turn round, not those of phase or
// coupling. A mode outside 0..8 does nothing.
void Apply(CL_SetposBasis* p, int16_t wMode, double dValue, bool bReverseMode) {
  // With 5.0 in reverse mode, SETPOS_REL shifts by -5.0 and SETPOS_REL_PHASE still by 5.0.
  const double dRel = bReverseMode ? -dValue : dValue;
  switch (wMode) {
    case SETPOS_ABS:
      p->SetPosAbs(dValue);
      break;
    case SETPOS_REL:
      p->SetPosRel(dRel);
      break;
    case SETPOS_ABS_VIRT:
      p->SetPosAbs(dValue);
      p->SetPosAbsVirtuell(0.0);
      break;
    case SETPOS_REL_VIRT:
      p->SetPosRel(dRel);
      p->SetPosAbsVirtuell(0.0);
      break;
    case SETPOS_ABS_PHASE:
      p->SetPosAbsPhase(dValue);
      break;
    case SETPOS_REL_PHASE:
      p->SetPosRelPhase(dValue);
      break;
    case SETPOS_ABS_COUPLING:
      p->SetPosAbsCoupling(dValue);
      break;
    case SETPOS_REL_COUPLING:
      p->SetPosRelCoupling(dValue);
      break;
    default:
      break;
  }
}

// Sums that contain a set object follow it inside the same lock.
void SumEncCycle2() {
  // Call with the task lock held and after the objects are set; earlier, the sums would be formed
  // from the old positions.
  if (CL_Setpos::m_pfnSumEncCycle2 != nullptr) CL_Setpos::m_pfnSumEncCycle2();
}

}  // namespace

CL_SetposBasis* CL_Setpos::GetDevice(S_LogicalAddress stLogAdr) {
  const int32_t lLogAdr = CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr);
  // The cast comes before the shift because these addresses can be negative as int32_t: 0x84010000
  // shifted as a signed value would give 0xFFFFFF84 and match no case.
  switch (static_cast<uint32_t>(lLogAdr) >> 24) {
    case 0x84:
    case 0x97:
    case 0x66:
      return m_pfnAxisDriveFind != nullptr ? m_pfnAxisDriveFind(lLogAdr) : nullptr;
    case 0x0D:
      return CL_AxisMJob::m_pfnLogGebFind != nullptr ? CL_AxisMJob::m_pfnLogGebFind(lLogAdr) : nullptr;
    case 0x21:
      return CL_AxisMJob::m_pfnSumEncFind != nullptr ? CL_AxisMJob::m_pfnSumEncFind(lLogAdr) : nullptr;
    case 0x70:
      // One output per controller, whatever instance the caller names.
      return m_pfnSyncDataOut != nullptr ? m_pfnSyncDataOut() : nullptr;
    default:
      return nullptr;
  }
}

// The address is judged before the mode, so a request wrong in both answers -1. Mode 0 on a valid
// object answers 0 and still recomputes the sum encoders.
int32_t CL_Setpos::Setpos1(S_LogicalAddress stLogAdr, int16_t wMode, double dValue) {
  SETPOS_DEBUG("Setpos1\n");
  CL_SetposBasis* p = GetDevice(stLogAdr);
  if (p == nullptr) return -1;
  if (!ModeValid(wMode)) return -2;
  taskLock();
  Apply(p, wMode, dValue, false);
  SumEncCycle2();
  taskUnlock();
  return 0;
}

// When both addresses name the same object, both modes are applied to it in argument order. The
// sum encoders are recomputed once, after the second.
int32_t CL_Setpos::Setpos2(S_LogicalAddress stLogAdr1, int16_t wMode1, double dValue1, S_LogicalAddress stLogAdr2,
                           int16_t wMode2, double dValue2) {
  CL_SetposBasis* p1 = GetDevice(stLogAdr1);
  CL_SetposBasis* p2 = GetDevice(stLogAdr2);
  if (p1 == nullptr || p2 == nullptr) return -1;
  // Both modes first: the pair is one step, never half of it.
  if (!ModeValid(wMode1) || !ModeValid(wMode2)) return -2;
  taskLock();
  Apply(p1, wMode1, dValue1, false);
  Apply(p2, wMode2, dValue2, false);
  SumEncCycle2();
  taskUnlock();
  return 0;
}

// Resolves without setting anything, so a caller may keep the job and apply it later through
// SetposGroupSet. The object pointers are stored, not the addresses, so the objects must live as
// long as the job.
int32_t CL_Setpos::SetposGroupPrep(__EncoderList* pList, int32_t lCount, tSETPOS_JOB_LIST* pJob) {
  SETPOS_DEBUG("CL_Setpos::SetposGroupPrep   lDeciveCount = %i\n", static_cast<int>(lCount));
  if (lCount < 1 || lCount > 8 || pList == nullptr || pJob == nullptr) return -3;
  // Every mode before any entry: a refused request leaves the job as it was.
  for (int32_t i = 0; i < lCount; i++)
    if (!ModeValid(pList->Encoder[i].SetPosMode)) return -2;
  // Built locally and copied out at the end. The braces zero the entries past lCount: with a count
  // of 3, entries 3 to 7 stay null with mode 0.
  tSETPOS_JOB_LIST stJob{};
  stJob.lCount = lCount;
  for (int32_t i = 0; i < lCount; i++) {
    const __SetposInfo& e = pList->Encoder[i];
    SETPOS_DEBUG("CL_Setpos::SetposGroupPrep   Mode[%i] = %i\n", static_cast<int>(i), static_cast<int>(e.SetPosMode));
    SETPOS_DEBUG("CL_Setpos::SetposGroupPrep   Value[%i] = %f\n", static_cast<int>(i), e.Value);
    SETPOS_DEBUG(
        "CL_Setpos::SetposGroupPrep   stEncoderId[%i]:ulModuleType = 0x%x, ulInstance = 0x%x, ulParameterId = 0x%x\n",
        static_cast<int>(i), e.stEncoderId.ulModuleType, e.stEncoderId.ulInstance, e.stEncoderId.ulParameterId);
    stJob.Mode[i] = e.SetPosMode;
    stJob.Value[i] = e.Value;
    stJob.pDevice[i] = GetDevice(e.stEncoderId);
  }
  *pJob = stJob;
  return 0;
}

// Has no result, since its caller may be a running cam. A null list is ignored, and a count of 12
// is cut to 8, a negative one to 0.
void CL_Setpos::SetposGroupSet(tSETPOS_JOB_LIST* pJob, bool bReverseMode) {
  SETPOS_DEBUG("CL_Setpos::SetposGroupSet(tSETPOS_JOB_LIST* ..., bReverseMode=%s\n", TrueFalse(bReverseMode));
  if (pJob == nullptr) return;
  // A list is at most eight entries, whatever its count says.
  const int32_t lCount = pJob->lCount < 0 ? 0 : (pJob->lCount > 8 ? 8 : pJob->lCount);
  taskLock();
  for (int32_t i = 0; i < lCount; i++) {
    if (pJob->pDevice[i] == nullptr) {
      if (g_pDiag != nullptr) {
        // The text takes 39 characters with a one-digit index, so 48 leaves room for the
        // terminator; snprintf would cut a longer one.
        char acText[48];
        snprintf(acText, sizeof acText, "CL_Setpos::SetposGroupSet pDevice[%i] =0", static_cast<int>(i));
        g_pDiag->InsertMsgText(CL_Diag::kCodeSoftwareError, 0, GLOBAL_MSG_TYPE_DEFAULT, acText);
      }
    } else {
      Apply(pJob->pDevice[i], pJob->Mode[i], pJob->Value[i], bReverseMode);
    }
    // Inside the loop, because a later entry may itself be a sum encoder: it must start from the
    // sum that already contains the entries set before it.
    SumEncCycle2();
  }
  taskUnlock();
}

// The debug loop prints all eight entries whatever lCount is, as the count has not been checked
// yet and the array has a fixed size.
int32_t CL_Setpos::SetposGroup(__EncoderList stList, int32_t lCount) {
  SETPOS_DEBUG("CL_Setpos::SetposGroup\n");
  for (int i = 0; i < 8; i++) {
    const __SetposInfo& e = stList.Encoder[i];
    SETPOS_DEBUG("EncoderList.Encoder[%i].stEncoderId.ulModuleType 0x%x\n", i, e.stEncoderId.ulModuleType);
    SETPOS_DEBUG("EncoderList.Encoder[%i].stEncoderId.ulInstance 0x%x\n", i, e.stEncoderId.ulInstance);
    SETPOS_DEBUG("EncoderList.Encoder[%i].stEncoderId.ulParameterId 0x%x\n", i, e.stEncoderId.ulParameterId);
    SETPOS_DEBUG("EncoderList.Encoder[%i].SetPosMode 0x%x\n", i, static_cast<unsigned>(static_cast<uint16_t>(e.SetPosMode)));
    SETPOS_DEBUG("EncoderList.Encoder[%i].Value %f\n", i, e.Value);
  }
  tSETPOS_JOB_LIST stJob{};
  // Refusals rank differently here than in Setpos1: count first (-3), then modes (-2), then
  // addresses (-1). A mode of 9 at an unknown address answers -2.
  const int32_t r = SetposGroupPrep(&stList, lCount, &stJob);
  if (r != 0) return r;
  // An IEC program is told of an address that names nothing, as by
  // Setpos1, before anything of its group is set.
  for (int32_t i = 0; i < stJob.lCount; i++)
    if (stJob.pDevice[i] == nullptr) return -1;
  SetposGroupSet(&stJob, false);
  return 0;
}

// Success is 1 here, not the 0 of the other calls. bRetain goes only into the debug line.
int32_t CL_Setpos::SetEncoderInit(__SetposInfo& rInfo, bool bRetain) {
  SETPOS_DEBUG("CL_Setpos::SetEncoderInit bRetain = %s\n", TrueFalse(bRetain));
  rInfo.stEncoderId = cstLogicalAddressInvalid;
  rInfo.SetPosMode = SETPOS_NONE;
  rInfo.Value = 0.0;
  return 1;
}

int32_t Setpos1Iec(S_LogicalAddress stLogAdr, uint16_t uwMode, double dValue) {
  return CL_Setpos::Setpos1(stLogAdr, static_cast<int16_t>(uwMode), dValue);
}

int32_t Setpos2Iec(S_LogicalAddress stLogAdr1, uint16_t uwMode1, double dValue1, S_LogicalAddress stLogAdr2,
                   uint16_t uwMode2, double dValue2) {
  return CL_Setpos::Setpos2(stLogAdr1, static_cast<int16_t>(uwMode1), dValue1, stLogAdr2,
                            static_cast<int16_t>(uwMode2), dValue2);
}

int32_t SetposGroupIec(__EncoderList stList, int32_t lCount) { return CL_Setpos::SetposGroup(stList, lCount); }

// --- shell -------------------------------------------------------------------

int ShowSetpos(unsigned int ulModuleType, unsigned int ulInstance, unsigned int ulParameterId, double* pdPos) {
  // Reads without the task lock. The three words are the members of S_LogicalAddress in their
  // order.
  CL_SetposBasis* p = CL_Setpos::GetDevice(S_LogicalAddress{ulModuleType, ulInstance, ulParameterId});
  if (p == nullptr || pdPos == nullptr) return -1;
  *pdPos = p->GetPositionData();
  return 0;
}

int SetposDebugOn(void) {
  // The module level alone shows nothing, because SETPOS_DEBUG tests the global flag first.
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleLevel(kDebugComp, kDebugMod, 255);
  return 0;
}

int SetposDebugOff(void) {
  CL_GlobalDebug::SetGlobalDebug(false);
  CL_GlobalDebug::SetModuleLevel(kDebugComp, kDebugMod, 0);
  return 0;
}
