/*
 * Converts 27-bit position words and per-cycle velocity words into user units, and handles the
 * switches, status word, diagnosis reports and parameters common to the encoder data publisher and
 * subscriber. Both conversion factors derive from the feed constant and the motion cycle, so the
 * methods here that change either of these call SetData afterwards. Parameter writes arrive in the
 * SetPar methods, which refuse a null pointer and hand the value to the plain setters. Status bits
 * change under the task lock, and Report joins such a change with the diagnosis outputs.
 */
#include "SyncDataObject.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "Diag.h"
#include "GlobalDebug.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "Kel7ObjMitPar.h"
#include "LogGebBasic.h"
#include "ObjVerwObjektContr.h"
#include "Sync.h"
#include "taskLib.h"

namespace {

// One feed constant of travel spans this many increments: at 360 units, the word 0x4000000 is 180.
// The mask below must stay exactly one less than this range, or conversion and wrap-around no
// longer agree.
constexpr double kPositionRange = 134217728.0;  // 2^27
constexpr uint32_t kPositionMask = 0x7FFFFFFu;
constexpr int kLevelError = 2;

}  // namespace

const char* SyncDataStateName(int32_t l) {
  switch (l) {
    case eSyncDataState_disabled: return "eSyncDataState_disabled";
    case eSyncDataState_waitSync: return "eSyncDataState_waitSync";
    case eSyncDataState_synchronized: return "eSyncDataState_synchronized";
    case eSyncDataState_waitData: return "eSyncDataState_waitData";
    case eSyncDataState_active: return "eSyncDataState_active";
    case eSyncDataState_error: return "eSyncDataState_error";
    default: return "unknown";
  }
}

bool SyncGroupSynchronised(const CL_Sync* p) {
  return p != nullptr && (p->State == SYNC_CLOCK_STATE_SYNCHRONISED || p->State == SYNC_CLOCK_STATE_DATA_READY ||
                          p->State == SYNC_CLOCK_STATE_RUNNING);
}

template <class TBase>
void TC_SyncDataObject<TBase>::SetLogging(int iSubmodule, int iStatusLevel, const char* pcStatusWord) {
  m_iSubmodule = iSubmodule;
  m_iStatusLevel = iStatusLevel;
  m_pcStatusWord = pcStatusWord;
}

template <class TBase>
void TC_SyncDataObject<TBase>::TakeCycleTime() {
  // The static cycle time is read only once the controller object exists; until then 1 ms stands
  // in for it.
  int32_t l = g_pObjVerwObjektContr != nullptr ? CL_ObjVerwObjektContr::s_lSercosCycleTime : 1;
  if (l < 1) l = 1;
  m_lCycleTime = l;
  m_lDataCycleTime = l;
  // Must follow the assignment of m_lCycleTime, because the velocity factor divides by it.
  SetData();
  taskCpuLock();
  m_uwStatusWord = 0;
  taskCpuUnlock();
}

// Recomputes both derived factors; call it after each change of m_fFeedConstant or m_lCycleTime.
// The velocity word counts increments per motion cycle, hence the 1000 and the division by the
// cycle in ms. At 360 units and 1 ms the factor is about 0.002682, so a velocity word of 134218
// gives about 360 units per second; at 2 ms the same word gives half of that.
template <class TBase>
void TC_SyncDataObject<TBase>::SetData() {
  const double dCycle = m_lCycleTime > 0 ? static_cast<double>(m_lCycleTime) : 1.0;
  m_dVelocityFactor = 1000.0 * static_cast<double>(m_fFeedConstant) / (kPositionRange * dCycle);
  m_dPositionFactor = static_cast<double>(m_fFeedConstant) / kPositionRange;
}

template <class TBase>
int32_t TC_SyncDataObject<TBase>::SetEnable(uint8_t bEnable) {
  taskCpuLock();
  m_bEnable = bEnable;
  SetData();
  taskCpuUnlock();
  return 0;
}

template <class TBase>
int32_t TC_SyncDataObject<TBase>::SetFeedConstant(float fFeedConstant) {
  // The lock keeps other tasks on this CPU from running between the new feed constant and its
  // factors, where they would combine a new value with old ones.
  taskCpuLock();
  m_fFeedConstant = fFeedConstant;
  SetData();
  taskCpuUnlock();
  return 0;
}

template <class TBase>
int32_t TC_SyncDataObject<TBase>::SetDirection(uint8_t bDirection) {
  m_bDirection = bDirection;
  return 0;
}

template <class TBase>
uint32_t TC_SyncDataObject<TBase>::GetSyncTimer() const {
  return g_pSync != nullptr ? g_pSync->GlobalTimer1 : 0;
}

template <class TBase>
float TC_SyncDataObject<TBase>::GetVelocity() const {
  return static_cast<float>(static_cast<double>(m_lVelocity) * m_dVelocityFactor);
}

// Masking first folds the word into one feed constant: 0x8000000 yields 0 again, and upper bits
// left by integration do not matter.
template <class TBase>
double TC_SyncDataObject<TBase>::PositionOf(uint32_t ulPositionWord) const {
  return static_cast<double>(ulPositionWord & kPositionMask) * m_dPositionFactor;
}

template <class TBase>
void TC_SyncDataObject<TBase>::SetStatusBits(uint16_t uwSet, uint16_t uwClear) {
  taskCpuLock();
  // Clears before it sets, so a bit named in both arguments ends up set: uwSet 0x0001 with uwClear
  // 0xFFFF leaves exactly 0x0001. The lock covers the read and the write back, so that a change by
  // another task in between is not lost.
  m_uwStatusWord = static_cast<uint16_t>((m_uwStatusWord & ~uwClear) | uwSet);
  taskCpuUnlock();
  SYNC_OBJECT_LOG(m_iSubmodule, m_iStatusLevel, "%s=%x\n", m_pcStatusWord, m_uwStatusWord);
}

template <class TBase>
void TC_SyncDataObject<TBase>::Report(int iCode, const char* pcText, bool bReport, uint16_t uwSet, uint16_t uwClear,
                                      const char* pcWord) {
  char ac[16] = {};
  // Copies at most 15 characters into a zeroed buffer, so the text is terminated even when it is
  // cut. With a null pcText the buffer stays empty, the diagnosis list gets the code without text
  // and the debug line says "unknown".
  if (pcText != nullptr) std::memcpy(ac, pcText, strnlen(pcText, sizeof ac - 1));
  // bReport holds back only the two diagnosis outputs; the status bits and the debug line follow
  // in either case.
  if (bReport && g_pSync != nullptr) g_pSync->SetLastDiagCode(iCode, ac);
  SetStatusBits(uwSet, uwClear);
  if (bReport && g_pDiag != nullptr) {
    if (pcText != nullptr)
      g_pDiag->InsertMsg(iCode, this->GibLogAdr(), ac);
    else
      g_pDiag->InsertMsg(iCode, this->GibLogAdr());
  }
  SYNC_OBJECT_LOG(m_iSubmodule, kLevelError, "%s: %s\n", pcWord, pcText != nullptr ? ac : "unknown");
}

template <class TBase>
void TC_SyncDataObject<TBase>::RegisterStreamParameters(int32_t lTypLogAdr, int32_t lDataCycleMax,
                                                        Kel7ParMethode pfnSetDelay) {
  const Kel7ParMethode kNone = nullptr;
  // Passed as the object for a getter or setter method, and left null in the position where a
  // parameter has no such method.
  CL_Kel7AnyObjekt* pSelf = static_cast<CL_Kel7ObjMitPar*>(this);
  // Parameter numbers are joined to the type address by OR, so its low bits must be zero:
  // 0x71000000 and 1 give 0x71000001.
  this->Neu(new (std::nothrow) CL_Kel7BoolPar(true, lTypLogAdr | 1, "EF", "Enable", this, &m_bEnable, kNone,
                                              Kel7Methode(&TC_SyncDataObject::SetParEnable), nullptr, pSelf));
  // The error state 6 is written directly, never through the parameter.
  this->Neu(new (std::nothrow) CL_Kel7Int32Par(0, 5, 0, lTypLogAdr | 2, "AD", "State", this, &m_lState, kNone, kNone,
                                               nullptr, nullptr));
  this->Neu(new (std::nothrow) CL_Kel7Uint16Par(0, 255, 1, lTypLogAdr | 3, "EF", "DataID", this, &m_uwDataID, kNone,
                                                kNone, nullptr, nullptr));
  this->Neu(new (std::nothrow) CL_Kel7Int32Par(1, lDataCycleMax, 1, lTypLogAdr | 4, "AD", "DataCycleTime", this,
                                               &m_lDataCycleTime, kNone, kNone, nullptr, nullptr));
  this->Neu(new (std::nothrow) CL_Kel7Int32Par(0, 100, 10, lTypLogAdr | 5, pfnSetDelay != nullptr ? "EF" : "AD",
                                               "DataDelay", this, &m_lDataDelay, kNone, pfnSetDelay, nullptr,
                                               pfnSetDelay != nullptr ? pSelf : nullptr));
}

template <class TBase>
void TC_SyncDataObject<TBase>::RegisterMotionParameters(int32_t lTypLogAdr, Kel7ParMethode pfnGetEncoderPosition) {
  const Kel7ParMethode kNone = nullptr;
  CL_Kel7AnyObjekt* pSelf = static_cast<CL_Kel7ObjMitPar*>(this);
  this->Neu(new (std::nothrow) CL_Kel7FloatPar(kFeedMin, kFeedMax, 360.0f, lTypLogAdr | 7, "EF", "FeedConstant", this,
                                               &m_fFeedConstant, kNone,
                                               Kel7Methode(&TC_SyncDataObject::SetParFeedConstant), nullptr, pSelf));
  this->Neu(new (std::nothrow) CL_Kel7BoolPar(true, lTypLogAdr | 8, "EF", "Direction", this, &m_bDirection, kNone,
                                              Kel7Methode(&TC_SyncDataObject::SetParDirection), nullptr, pSelf));
  this->Neu(new (std::nothrow) CL_Kel7DFloatPar(2.2e-308, 1.7e308, 0.0, lTypLogAdr | 9, "AF", "EncoderPosition",
                                                this, pfnGetEncoderPosition, kNone, pSelf, nullptr));
  this->Neu(new (std::nothrow) CL_Kel7FloatPar(1.17e-38f, 3.4e38f, 0.0f, lTypLogAdr | 10, "AF", "Velocity", this,
                                               Kel7Methode(&TC_SyncDataObject::GetParVelocity), kNone, pSelf,
                                               nullptr));
  this->Neu(new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, 0, lTypLogAdr | 11, "AD", "Velocity24p8", this,
                                               &m_lVelocity, kNone, kNone, nullptr, nullptr));
}

template <class TBase>
void TC_SyncDataObject<TBase>::RegisterUserData(int32_t lFirstParAdr, const char* pcKind) {
  // The four words get consecutive addresses and are bound straight to the array, without a method
  // in between.
  for (int i = 0; i < 4; ++i)
    this->Neu(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFFu, 0, lFirstParAdr + i, pcKind, "UserData", this,
                                                  &m_aulUserData[i], nullptr, nullptr, nullptr, nullptr));
}

template <class TBase>
int32_t TC_SyncDataObject<TBase>::SetParEnable(void* pValue) {
  if (pValue == nullptr) return -1;
  return SetEnable(*static_cast<uint8_t*>(pValue));
}

template <class TBase>
int32_t TC_SyncDataObject<TBase>::SetParFeedConstant(void* pValue) {
  if (pValue == nullptr) return -1;
  // Copied bytewise, so pValue need not be aligned for a float.
  float f;
  std::memcpy(&f, pValue, sizeof f);
  // Written so that a NaN fails too.
  if (!(f >= kFeedMin && f <= kFeedMax)) return -103;
  // Reached only with a value inside the limits; 0.0, for example, has already returned -103 and
  // left the old feed constant and factors in force.
  return SetFeedConstant(f);
}

template <class TBase>
int32_t TC_SyncDataObject<TBase>::SetParDirection(void* pValue) {
  if (pValue == nullptr) return -1;
  return SetDirection(*static_cast<uint8_t*>(pValue));
}

template <class TBase>
int32_t TC_SyncDataObject<TBase>::GetParVelocity(void* pValue) {
  if (pValue == nullptr) return -1;
  const float f = GetVelocity();
  std::memcpy(pValue, &f, sizeof f);
  return 0;
}

// The member definitions live in this source file, so each base class in use needs its own line
// here; a further base would compile against the header but fail to link.
template class TC_SyncDataObject<CL_Kel7ObjMitPar>;
template class TC_SyncDataObject<CL_LogGebBasic>;
