#include "ProfilContr.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

#include "FileSys.h"
#include "Global.h"
#include "GlobalSeams.h"
#include "Kel7NumPar.h"
#include "ObjVerwObjektContr.h"
#include "Profil.h"
#include "ProfilAnwender.h"
#include "ProfilAnwenderExt.h"
#include "ProfilEinfSinus.h"
#include "ProfilGenSinus.h"
#include "ProfilGerade.h"
#include "ProfilHarmKombi.h"
#include "ProfilModSinus.h"
#include "ProfilModSinusAllg.h"
#include "ProfilModTrapez.h"
#include "ProfilModTrapezAllg.h"
#include "QuorvaneHwType.h"
#include "ProfilPoly5.h"
#include "ProfilPoly5Allg.h"
#include "ProfilQuad.h"
#include "ProfilSeg.h"
#include "ProfilSinGerKombi.h"
#include "card.h"
#include "sysLib.h"
#include "taskLib.h"

CL_ProfilContr* g_pProfilContr = nullptr;
GLOBAL_SEAM_DEFINE(CL_ProfilContr, m_pfnSysClkRate, "object registry", 7, E_SeamNeed::AtBootEnd);

namespace {

constexpr int32_t kParStackArray = 1;
constexpr int32_t kParCheckValueArray = 101;
constexpr int32_t kParInstanceArray = 201;
constexpr int32_t kParCurrentStackPointer = 301;
constexpr int32_t kParNumberOfUsedProfiles = 302;
constexpr int32_t kParStateArray = 303;
constexpr int32_t kParProfileIDArray = 403;
constexpr int32_t kParEntries = 100;  // entries shown as parameters
constexpr int32_t kParCount = 502;
constexpr int kMaxDeleteWaits = 50;

template <class T>
CL_Profil* Neu() {
  return new (std::nothrow) T();
}

// The key words of the analytic laws, compared case-sensitively in this
// order. A law whose class is not built here has no factory: its name is
// looked up as a file like any other.
struct S_KeyWord {
  const char* pcName;
  CL_Profil* (*pfnNeu)();
};
const S_KeyWord kKeyWords[] = {
    {"simplsin", Neu<CL_ProfilEinfSinus>},
    {"inclisin", Neu<CL_ProfilGenSinus>},
    {"modisin", Neu<CL_ProfilModSinus>},
    {"modacctr", Neu<CL_ProfilModTrapez>},
    {"poly5", Neu<CL_ProfilPoly5>},
    {"straight", Neu<CL_ProfilGerade>},
    {"poly5allg", Neu<CL_ProfilPoly5Allg>},
    {"poly5com", Neu<CL_ProfilPoly5Allg>},
    {"parable2", Neu<CL_ProfilQuad>},
    {"modisincom", Neu<CL_ProfilModSinusAllg>},
    {"modisinallg", Neu<CL_ProfilModSinusAllg>},
    {"modacctrcom", Neu<CL_ProfilModTrapezAllg>},
    {"modacctrallg", Neu<CL_ProfilModTrapezAllg>},
    {"harmocomb", Neu<CL_ProfilHarmKombi>},
    {"sinstraightcomb", Neu<CL_ProfilSinGerKombi>},
    {"anwenderext", Neu<CL_ProfilAnwenderExt>},
};

const S_KeyWord* FindKeyWord(const char* pcName) {
  for (const S_KeyWord& k : kKeyWords)
    if (k.pfnNeu != nullptr && strcmp(k.pcName, pcName) == 0) return &k;
  return nullptr;
}

int ClockRate() {
  const int lRate = CL_ProfilContr::m_pfnSysClkRate != nullptr ? CL_ProfilContr::m_pfnSysClkRate() : 0;
  return lRate > 0 ? lRate : sysClkRateGet();
}

unsigned Hex(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

int32_t CodeOfRefusal(int32_t r) { return r == PROFILE_REFUSED_STATE ? ERR_PROFIL_NOT_READY : ERR_PROFIL_NO_SUCH_ID; }

}  // namespace

// ---- construction ----------------------------------------------------------------

CL_ProfilContr::CL_ProfilContr() : CL_Kel7ObjMitPar(kLogAdr, kParAnzahl, nullptr) {
  g_pProfilContr = this;
  m_pProfileTable = new (std::nothrow) S_PROFILE_ELEMENT[m_lMaxNumberOfProfiles]();
  m_plFreeIndexStack = new (std::nothrow) int32_t[m_lMaxNumberOfProfiles]();
  m_apPar = new (std::nothrow) CL_Kel7Par*[kParCount]();
  if (m_pProfileTable == nullptr || m_plFreeIndexStack == nullptr || m_apPar == nullptr) {
    _assert_suspend("CL_ProfilContr: no memory for the profile table\n");
    return;
  }
  for (int32_t i = 0; i < m_lMaxNumberOfProfiles; i++) m_plFreeIndexStack[i] = i;
  RegisterTableParameters();
  SchreibName(kTypLogAdr, "PROFIL");
  m_pSemProfilContr = semBCreate(SEM_Q_FIFO, SEM_FULL);
  if (m_pSemProfilContr == nullptr) _assert_suspend("CL_ProfilContr: no container semaphore\n");
}

CL_ProfilContr::~CL_ProfilContr() {
  if (g_pProfilContr == this) g_pProfilContr = nullptr;
  if (m_pSemProfilContr != nullptr) semDelete(m_pSemProfilContr);
  for (int32_t i = 0; i < m_nPar; i++) delete m_apPar[i];
  delete[] m_apPar;
  delete[] m_pProfileTable;
  delete[] m_plFreeIndexStack;
}

void CL_ProfilContr::NeuPar(CL_Kel7Par* pPar) {
  if (pPar == nullptr) {
    _assert_suspend("CL_ProfilContr: no memory for a parameter\n");
    return;
  }
  if (m_nPar < kParCount) m_apPar[m_nPar++] = pPar;
}

// Read-only views of the first entries. The framework writes each
// default into its variable, so the stack's defaults are its contents.
void CL_ProfilContr::RegisterTableParameters() {
  const Kel7ParMethode kNone = nullptr;
  char acName[40];
  auto par = [&](int32_t lNummer, const char* pcBase, int32_t lIndex, int32_t lMax, int32_t lInit, int32_t* pl) {
    if (lIndex >= 0)
      snprintf(acName, sizeof acName, "%s[%X]", pcBase, static_cast<unsigned>(lIndex));
    else
      snprintf(acName, sizeof acName, "%s", pcBase);
    NeuPar(new (std::nothrow) CL_Kel7Int32Par(0, lMax, lInit, kTypLogAdr | lNummer, "AD", acName, this, pl, kNone,
                                              kNone, nullptr, nullptr));
  };
  for (int32_t i = 0; i < kParEntries; i++) {
    S_PROFILE_ELEMENT& e = m_pProfileTable[i];
    par(kParStackArray + i, "StackArray", i, m_lMaxNumberOfProfiles, i, &m_plFreeIndexStack[i]);
    par(kParCheckValueArray + i, "CheckValueArray", i, m_lMaxNumberOfProfiles, 0, &e.lCheckValue);
    // The entry's object as the number that its 32-bit field holds.
    par(kParInstanceArray + i, "InstanceArray", i, -1, 0, reinterpret_cast<int32_t*>(&e.lProfileInstance));
    par(kParStateArray + i, "StateArray", i, -1, 0, &e.lCurrentState);
    par(kParProfileIDArray + i, "ProfileIDArray", i, -1, 0, &e.lProfileID);
  }
  par(kParCurrentStackPointer, "CurrentStackPointer", -1, m_lMaxNumberOfProfiles, 0,
      &m_lCurrentStackProfileIndexPointer);
  par(kParNumberOfUsedProfiles, "NumberOfUsedProfiles", -1, m_lMaxNumberOfProfiles, 0, &m_lNumberOfUsedProfiles);
}

// ---- entries ---------------------------------------------------------------------

int32_t CL_ProfilContr::ProfilGetIndex(int32_t lProfileID) {
  const int32_t lIndex = static_cast<int32_t>(((static_cast<uint32_t>(lProfileID) >> 16) - 1) & 0xFFFFu);
  return lIndex < m_lMaxNumberOfProfiles ? lIndex : -200;
}

int32_t CL_ProfilContr::ReserveProfileElement(int32_t* plIndex) {
  taskLock();
  if (m_lCurrentStackProfileIndexPointer >= m_lMaxNumberOfProfiles) {
    taskUnlock();
    return ERR_PROFIL_TABLE_FULL;
  }
  *plIndex = m_plFreeIndexStack[m_lCurrentStackProfileIndexPointer];
  m_plFreeIndexStack[m_lCurrentStackProfileIndexPointer] = 0;
  m_lCurrentStackProfileIndexPointer++;
  m_lNumberOfUsedProfiles++;
  taskUnlock();
  return 0;
}

int32_t CL_ProfilContr::ReleaseProfileElement(int32_t lIndex) {
  taskLock();
  // Never below the stack's bottom: a second release of one index would
  // hand it out twice.
  if (m_lCurrentStackProfileIndexPointer > 0) {
    m_lCurrentStackProfileIndexPointer--;
    m_plFreeIndexStack[m_lCurrentStackProfileIndexPointer] = lIndex;
    m_lNumberOfUsedProfiles--;
  }
  taskUnlock();
  return 0;
}

int32_t CL_ProfilContr::AddObjekt(CL_Profil* pProfil, bool bSegmentOnly) {
  int32_t lIndex = 0;
  if (ReserveProfileElement(&lIndex) != 0) return ERR_PROFIL_TABLE_FULL;
  const int32_t lIndexId = (lIndex + 1) << 16;
  SetProfileState(PROFILE_EVENT_RESERVE, lIndexId, nullptr);
  S_PROFILE_ELEMENT& e = m_pProfileTable[lIndex];
  if (!e.lProfileInstance.set(pProfil)) {
    // An object the 32-bit field cannot name is never entered.
    SetProfileState(PROFILE_EVENT_DELETED, lIndexId, nullptr);
    ReleaseProfileElement(lIndex);
    return ERR_PROFIL_NO_MEMORY;
  }
  if (m_lNextCheckValue > kMaxCheckValue) m_lNextCheckValue = 1;
  e.lCheckValue = m_lNextCheckValue++;
  int32_t lId = lIndexId | e.lCheckValue;
  if (bSegmentOnly) {
    pProfil->SetSingleProfileSegmentOnly();
    lId |= kSegmentOnlyBit;
  }
  e.lProfileID = lId;
  SetProfileState(PROFILE_EVENT_LOADED, lId, nullptr);
  return lId;
}

int32_t CL_ProfilContr::DelObjekt(int32_t lProfileID) {
  const int32_t lIndex = ProfilGetIndex(lProfileID);
  if (lIndex < 0) return 0;
  S_PROFILE_ELEMENT& e = m_pProfileTable[lIndex];
  // Cleared as one step, so that no caller meets an entry whose id still
  // matches while its object is gone.
  taskLock();
  CL_Profil* p = e.lProfileInstance.get();
  const bool bHeld = e.lProfileID != 0;
  e.lProfileInstance.setRaw(0);
  e.lCheckValue = 0;
  e.lProfileID = 0;
  taskUnlock();
  if (bHeld && p != nullptr) delete p;
  if (bHeld) ReleaseProfileElement(lIndex);
  return 0;
}

int32_t CL_ProfilContr::ResetTab() {
  taskLock();
  memset(static_cast<void*>(m_pProfileTable), 0, sizeof(S_PROFILE_ELEMENT) * m_lMaxNumberOfProfiles);
  for (int32_t i = 0; i < m_lMaxNumberOfProfiles; i++) m_plFreeIndexStack[i] = i;
  m_lCurrentStackProfileIndexPointer = 0;
  m_lNumberOfUsedProfiles = 0;
  m_lInstanzZaehler = 0;
  taskUnlock();
  return 0;
}

int32_t CL_ProfilContr::SetProfileState(E_PROFILE_EVENT eEvent, int32_t lProfileID, CL_Profil** ppProfil) {
  if (lProfileID == 0) return PROFILE_REFUSED_ID;
  const int32_t lIndex = ProfilGetIndex(lProfileID);
  if (lIndex < 0) return PROFILE_REFUSED_ID;
  taskLock();
  S_PROFILE_ELEMENT& e = m_pProfileTable[lIndex];
  CL_Profil* p = nullptr;
  if (eEvent == PROFILE_EVENT_DELETE || eEvent == PROFILE_EVENT_COMPUTE_BEGIN ||
      eEvent == PROFILE_EVENT_ACCESS_BEGIN) {
    if (e.lProfileID != lProfileID) {
      taskUnlock();
      return PROFILE_REFUSED_ID;
    }
    p = e.lProfileInstance.get();
    if (ppProfil != nullptr) *ppProfil = p;
    if (p == nullptr) {
      taskUnlock();
      return PROFILE_REFUSED_NO_OBJECT;
    }
  } else if (eEvent == PROFILE_EVENT_COMPUTE_END || eEvent == PROFILE_EVENT_ACCESS_END) {
    p = ppProfil != nullptr && *ppProfil != nullptr ? *ppProfil : e.lProfileInstance.get();
  }
  int32_t r = 0;
  int32_t& s = e.lCurrentState;
  switch (eEvent) {
    case PROFILE_EVENT_RESERVE:
      s = PROFILE_STATE_RESERVED;
      break;
    case PROFILE_EVENT_LOADED:
    case PROFILE_EVENT_DELETE_ABORT:
      s = PROFILE_STATE_READY;
      break;
    case PROFILE_EVENT_DELETE:
      if (s == PROFILE_STATE_READY)
        s = PROFILE_STATE_DELETING;
      else
        r = PROFILE_REFUSED_IN_USE;
      break;
    case PROFILE_EVENT_DELETED:
      s = PROFILE_STATE_FREE;
      break;
    case PROFILE_EVENT_COMPUTE_BEGIN:
      if (s == PROFILE_STATE_READY || s == PROFILE_STATE_COMPUTING) {
        s = PROFILE_STATE_COMPUTING;
        p->m_lComputeCount++;
      } else if (s == PROFILE_STATE_ACCESSED || s == PROFILE_STATE_COMPUTING_ACCESSED) {
        s = PROFILE_STATE_COMPUTING_ACCESSED;
        p->m_lComputeCount++;
      } else {
        r = PROFILE_REFUSED_STATE;
      }
      break;
    case PROFILE_EVENT_COMPUTE_END:
      // Only an entry that counts evaluations touches its object: a
      // cleared entry's object may be gone.
      if ((s == PROFILE_STATE_COMPUTING || s == PROFILE_STATE_COMPUTING_ACCESSED) && p != nullptr &&
          --p->m_lComputeCount <= 0) {
        p->m_lComputeCount = 0;
        s = s == PROFILE_STATE_COMPUTING ? PROFILE_STATE_READY : PROFILE_STATE_ACCESSED;
      }
      break;
    case PROFILE_EVENT_ACCESS_BEGIN:
      if (s == PROFILE_STATE_READY || s == PROFILE_STATE_ACCESSED) {
        s = PROFILE_STATE_ACCESSED;
        p->m_lAccessCount++;
      } else if (s == PROFILE_STATE_COMPUTING || s == PROFILE_STATE_COMPUTING_ACCESSED) {
        s = PROFILE_STATE_COMPUTING_ACCESSED;
        p->m_lAccessCount++;
      } else {
        r = PROFILE_REFUSED_STATE;
      }
      break;
    case PROFILE_EVENT_ACCESS_END:
      if ((s == PROFILE_STATE_ACCESSED || s == PROFILE_STATE_COMPUTING_ACCESSED) && p != nullptr &&
          --p->m_lAccessCount <= 0) {
        p->m_lAccessCount = 0;
        s = s == PROFILE_STATE_ACCESSED ? PROFILE_STATE_READY : PROFILE_STATE_COMPUTING;
      }
      break;
    default:
      break;
  }
  taskUnlock();
  return r;
}

// ---- loading and deleting --------------------------------------------------------

int32_t CL_ProfilContr::ProfilLoad(char* pcName, bool bSegmentOnly) {
  if (pcName == nullptr) return ERR_PROFIL_NO_SUCH_ID;
  const S_KeyWord* pKey = FindKeyWord(pcName);
  char acPath[CL_FileSys::kPathChars];
  CL_Profil* p = nullptr;
  if (pKey != nullptr) {
    p = pKey->pfnNeu();
  } else {
    CL_FileSys::PrepareFileName(pcName, ".QVK", acPath, sizeof acPath);
    FILE* pFile = vx::fopen(acPath, "rb");
    if (pFile == nullptr) return ERR_PROFIL_NO_SUCH_ID;
    fclose(pFile);
    p = new (std::nothrow) CL_ProfilAnwender();
  }
  if (p == nullptr) return ERR_PROFIL_NO_MEMORY;
  if (pKey == nullptr) {
    const int32_t r = p->LoadProfilAnwender(acPath);
    if (r != 0) {
      delete p;
      return r;
    }
  }
  const int32_t lId = AddObjekt(p, bSegmentOnly);
  if (lId < 0) delete p;
  return lId;
}

int32_t CL_ProfilContr::ProfilLoadIEC(char* pcName) {
  semTake(m_pSemProfilContr, WAIT_FOREVER);
  const int32_t r = ProfilLoad(pcName, false);
  semGive(m_pSemProfilContr);
  return r;
}

int32_t CL_ProfilContr::Delete(int32_t lProfileID, bool bTestNotDeletable) {
  CL_Profil* p = nullptr;
  int32_t r = SetProfileState(PROFILE_EVENT_DELETE, lProfileID, &p);
  const int lWait = ClockRate() / 1000 > 0 ? ClockRate() / 1000 : 1;
  for (int lWaits = 0; r == PROFILE_REFUSED_IN_USE && lWaits < kMaxDeleteWaits; lWaits++) {
    taskDelay(lWait);
    r = SetProfileState(PROFILE_EVENT_DELETE, lProfileID, &p);
  }
  if (r == PROFILE_REFUSED_IN_USE) return ERR_PROFIL_NOT_READY;
  // An entry without object is no profile: the deletion did nothing.
  if (r != 0) return ERR_PROFIL_NO_SUCH_ID;
  const int32_t lType = p->GetProfileType();
  if (bTestNotDeletable && (lType & PROFIL_TYPE_NOT_DELETABLE) != 0) {
    SetProfileState(PROFILE_EVENT_DELETE_ABORT, lProfileID, nullptr);
    return ERR_PROFIL_NO_SUCH_ID;
  }
  if ((lType & PROFIL_TYPE_SEG_BY_NAME) != 0) {
    r = p->ProfilSegDeleteAll();
    if (r != 0) {
      SetProfileState(PROFILE_EVENT_DELETE_ABORT, lProfileID, nullptr);
      return r;
    }
  }
  DelObjekt(lProfileID);
  SetProfileState(PROFILE_EVENT_DELETED, lProfileID, nullptr);
  return 0;
}

int32_t CL_ProfilContr::ProfilDelete(int32_t lProfileID) { return Delete(lProfileID, true); }

int32_t CL_ProfilContr::ProfilDelete_WithoutSegTest(int32_t lProfileID) { return Delete(lProfileID, false); }

int32_t CL_ProfilContr::ProfilDeleteIEC(int32_t lProfileID) {
  semTake(m_pSemProfilContr, WAIT_FOREVER);
  const int32_t r = ProfilDelete(lProfileID);
  semGive(m_pSemProfilContr);
  return r;
}

// Runs after an application reset, possibly while a cam of the real-time
// task still evaluates: each entry is cleared under the task lock before
// its object goes, so a later evaluation is refused (-1) instead of
// reaching a destroyed profile.
void CL_ProfilContr::ProfilDeleteAllData() {
  semTake(m_pSemProfilContr, WAIT_FOREVER);
  if (m_lNumberOfUsedProfiles > 0) {
    for (int32_t i = m_lMaxNumberOfProfiles - 1; i >= 0; i--) {
      S_PROFILE_ELEMENT& e = m_pProfileTable[i];
      taskLock();
      CL_Profil* p = e.lProfileInstance.get();
      const bool bHeld = e.lProfileID != 0;
      e.lProfileInstance.setRaw(0);
      e.lProfileID = 0;
      e.lCheckValue = 0;
      e.lCurrentState = PROFILE_STATE_FREE;
      taskUnlock();
      if (bHeld && p != nullptr) delete p;
    }
  }
  ResetTab();
  semGive(m_pSemProfilContr);
}

// ---- evaluation and shape --------------------------------------------------------

int32_t CL_ProfilContr::ProfilCompute(int32_t lProfileID, double dX, double dX0, double dY0, double dXScale,
                                      double dYScale, double* pdY) {
  CL_Profil* p = nullptr;
  const int32_t r = SetProfileState(PROFILE_EVENT_COMPUTE_BEGIN, lProfileID, &p);
  if (r != 0) return CodeOfRefusal(r);
  int32_t lResult = ERR_PROFIL_OUT_OF_RANGE;
  if (dXScale != 0.0) {
    double dF = 0.0;
    lResult = p->Compute((dX - dX0) / dXScale, &dF);
    if (lResult == 0 && pdY != nullptr) *pdY = dYScale * dF + dY0;
  }
  SetProfileState(PROFILE_EVENT_COMPUTE_END, lProfileID, &p);
  return lResult;
}

template <class F>
int32_t CL_ProfilContr::Access(int32_t lProfileID, F f) {
  CL_Profil* p = nullptr;
  const int32_t r = SetProfileState(PROFILE_EVENT_ACCESS_BEGIN, lProfileID, &p);
  if (r != 0) return CodeOfRefusal(r);
  const int32_t lResult = f(p);
  SetProfileState(PROFILE_EVENT_ACCESS_END, lProfileID, &p);
  return lResult;
}

int32_t CL_ProfilContr::ProfilSetKoeff(int32_t lProfileID, double d0, double d1, double d2, double d3, double d4) {
  return Access(lProfileID, [&](CL_Profil* p) { return p->SetProfilKoeff(d0, d1, d2, d3, d4); });
}

int32_t CL_ProfilContr::ProfilSetParam(int32_t lProfileID, int32_t lMirror, int32_t lParamCode, double* pd1,
                                       double* pd2, double* pd3, double* pd4, double* pd5, double* pd6,
                                       double* pd7) {
  return Access(lProfileID, [&](CL_Profil* p) {
    return p->SetProfilParam(lMirror, lParamCode, pd1, pd2, pd3, pd4, pd5, pd6, pd7);
  });
}

// The ranges are written so that a NaN fails them.
int32_t CL_ProfilContr::ProfilSetC(int32_t lProfileID, double dC) {
  return Access(lProfileID, [&](CL_Profil* p) {
    if (!(dC >= 0.0001 && dC <= 1.0)) return ERR_PROFIL_OUT_OF_RANGE;
    return p->SetProfilC(dC);
  });
}

int32_t CL_ProfilContr::ProfilSetLambda(int32_t lProfileID, double dLambda) {
  return Access(lProfileID, [&](CL_Profil* p) {
    if (!(dLambda >= 0.0 && dLambda <= 1.0)) return ERR_PROFIL_OUT_OF_RANGE;
    p->SetProfilLambda(dLambda);
    return 0;
  });
}

int32_t CL_ProfilContr::SetMembers(int32_t lProfileID, int32_t lN, double* pdX, double* pdA, double* pdB,
                                   double* pdC, double* pdD) {
  return Access(lProfileID, [&](CL_Profil* p) { return p->SetMembers(lN, pdX, pdA, pdB, pdC, pdD); });
}

// ---- segmented profiles ----------------------------------------------------------

int32_t CL_ProfilContr::ProfilSegLoadById(int32_t* plCount, __talProfilSegId* palIds, __taProfilSegPar* paPar) {
  semTake(m_pSemProfilContr, WAIT_FOREVER);
  CL_ProfilSeg* p = new (std::nothrow) CL_ProfilSeg();
  int32_t r = ERR_PROFIL_NO_MEMORY;
  if (p != nullptr) {
    r = p->LoadProfilSegById(plCount, palIds, paPar);
    if (r == 0) r = AddObjekt(p, false);
    if (r < 0) delete p;
  }
  semGive(m_pSemProfilContr);
  return r;
}

int32_t CL_ProfilContr::ProfilSegLoadByName(int32_t* plCount, __tasProfileSegName* pasNames,
                                            __taProfilSegPar* paPar) {
  semTake(m_pSemProfilContr, WAIT_FOREVER);
  CL_ProfilSeg* p = new (std::nothrow) CL_ProfilSeg();
  int32_t r = ERR_PROFIL_NO_MEMORY;
  if (p != nullptr) {
    r = p->LoadProfilSegByName(plCount, pasNames, paPar);
    if (r >= 0) {
      r = AddObjekt(p, false);
      // The members it loaded go with it.
      if (r < 0) p->ProfilSegDeleteAll();
    }
    if (r < 0) delete p;
  }
  semGive(m_pSemProfilContr);
  return r;
}

int32_t CL_ProfilContr::ProfilSegSetData(int32_t* plProfileID, int32_t* plCount, __taProfilSegPar* paPar) {
  if (plProfileID == nullptr) return ERR_PROFIL_NO_SUCH_ID;
  return Access(*plProfileID, [&](CL_Profil* p) { return p->ProfilSegSetData(plCount, paPar); });
}

int32_t CL_ProfilContr::ProfilSegParInit(__tProfilSegPar* pPar, uint8_t) {
  if (pPar == nullptr) return 0;
  pPar->lrULimit = 0.0;
  pPar->lrYOffset = 0.0;
  pPar->lrYFactor = 0.0;
  return 1;
}

// ---- the system function table's entries ----------------------------------------

int32_t CL_ProfilContr::IecProfilLoad(char* pcName) {
  return g_pProfilContr != nullptr ? g_pProfilContr->ProfilLoadIEC(pcName) : ERR_PROFIL_NO_TABLE;
}

int32_t CL_ProfilContr::IecProfilDelete(int32_t lProfileID) {
  return g_pProfilContr != nullptr ? g_pProfilContr->ProfilDeleteIEC(lProfileID) : ERR_PROFIL_NO_TABLE;
}

int32_t CL_ProfilContr::IecProfilSetLambda(int32_t lProfileID, double dLambda) {
  return g_pProfilContr != nullptr ? g_pProfilContr->ProfilSetLambda(lProfileID, dLambda) : ERR_PROFIL_NO_TABLE;
}

int32_t CL_ProfilContr::IecProfilSetC(int32_t lProfileID, double dC) {
  return g_pProfilContr != nullptr ? g_pProfilContr->ProfilSetC(lProfileID, dC) : ERR_PROFIL_NO_TABLE;
}

int32_t CL_ProfilContr::IecProfilSetParam(int32_t lProfileID, int32_t lMirror, int32_t lParamCode, double* pd1,
                                          double* pd2, double* pd3, double* pd4, double* pd5, double* pd6,
                                          double* pd7) {
  if (g_pProfilContr == nullptr) return ERR_PROFIL_NO_TABLE;
  return g_pProfilContr->ProfilSetParam(lProfileID, lMirror, lParamCode, pd1, pd2, pd3, pd4, pd5, pd6, pd7);
}

int32_t CL_ProfilContr::IecProfilCompute(int32_t lProfileID, double dX, double dX0, double dY0, double dXScale,
                                         double dYScale, double* pdY) {
  if (g_pProfilContr == nullptr) return ERR_PROFIL_NO_TABLE;
  return g_pProfilContr->ProfilCompute(lProfileID, dX, dX0, dY0, dXScale, dYScale, pdY);
}

int32_t CL_ProfilContr::IecProfilSetKoeff(int32_t lProfileID, double d0, double d1, double d2, double d3,
                                          double d4) {
  if (g_pProfilContr == nullptr) return ERR_PROFIL_NO_TABLE;
  return g_pProfilContr->ProfilSetKoeff(lProfileID, d0, d1, d2, d3, d4);
}

int32_t CL_ProfilContr::IecProfilSegLoadById(int32_t* plCount, __talProfilSegId* palIds, __taProfilSegPar* paPar) {
  if (g_pProfilContr == nullptr) return ERR_PROFIL_NO_TABLE;
  return g_pProfilContr->ProfilSegLoadById(plCount, palIds, paPar);
}

int32_t CL_ProfilContr::IecProfilSegLoadByName(int32_t* plCount, __tasProfileSegName* pasNames,
                                               __taProfilSegPar* paPar) {
  if (g_pProfilContr == nullptr) return ERR_PROFIL_NO_TABLE;
  return g_pProfilContr->ProfilSegLoadByName(plCount, pasNames, paPar);
}

int32_t CL_ProfilContr::IecProfilSegSetData(int32_t* plProfileID, int32_t* plCount, __taProfilSegPar* paPar) {
  if (g_pProfilContr == nullptr) return ERR_PROFIL_NO_TABLE;
  return g_pProfilContr->ProfilSegSetData(plProfileID, plCount, paPar);
}

int32_t CL_ProfilContr::IecProfilSegParInit(__tProfilSegPar* pPar, uint8_t ucUnused) {
  if (g_pProfilContr == nullptr) return ERR_PROFIL_NO_TABLE;
  return g_pProfilContr->ProfilSegParInit(pPar, ucUnused);
}

// ---- shell -----------------------------------------------------------------------

void CL_ProfilContr::ShowAll() {
  printf("*****Tabellen der Profile werden ausgegeben*****\n");
  for (int32_t i = 0; i < m_lMaxNumberOfProfiles; i++) {
    const S_PROFILE_ELEMENT& e = m_pProfileTable[i];
    CL_Profil* p = e.lProfileInstance.get();
    if (p == nullptr) continue;
    printf("Index=0x%X ProfileID=0x%X Instance=0x%X CheckValue=0x%X State=0x%X Name=%s\n", static_cast<unsigned>(i),
           static_cast<unsigned>(e.lProfileID), Hex(p), static_cast<unsigned>(e.lCheckValue),
           static_cast<unsigned>(e.lCurrentState), p->m_szProfilName);
    // A segmented profile also lists its segments, held as an access so
    // that it cannot go meanwhile.
    if ((p->m_lProfileType & (PROFIL_TYPE_SEG_BY_ID | PROFIL_TYPE_SEG_BY_NAME)) != 0)
      Access(e.lProfileID, [](CL_Profil* pSeg) { return pSeg->Show(false); });
  }
  fflush(stdout);
}

int32_t CL_ProfilContr::ShowProfil(int32_t lProfileID) {
  if (lProfileID == 0) {
    printf("CL_ProfilContr this=0x%X m_pProfileTable=0x%X\n", Hex(this), Hex(m_pProfileTable));
    printf("m_lCurrentStackProfileIndexPointer = %d\n", static_cast<int>(m_lCurrentStackProfileIndexPointer));
    printf("m_lNumberOfUsedProfiles = %d\n", static_cast<int>(m_lNumberOfUsedProfiles));
    printf("m_lInstanzZaehler = %d\n", static_cast<int>(m_lInstanzZaehler));
    printf("m_lMaxNumberOfProfiles = %d\n", static_cast<int>(m_lMaxNumberOfProfiles));
    int32_t lLast = -1;
    for (int32_t i = 0; i < m_lMaxNumberOfProfiles; i++)
      if (m_pProfileTable[i].lProfileID != 0) lLast = i;
    for (int32_t i = 0; i <= lLast; i++) {
      const S_PROFILE_ELEMENT& e = m_pProfileTable[i];
      printf("[%d] lProfileInstance=0x%X lCurrentState=%d lCheckValue=%d lProfileID=0x%X\n", static_cast<int>(i),
             static_cast<unsigned>(e.lProfileInstance.raw()), static_cast<int>(e.lCurrentState),
             static_cast<int>(e.lCheckValue), static_cast<unsigned>(e.lProfileID));
    }
    fflush(stdout);
    return 0;
  }
  // Held as an access, so that the profile cannot go while it is shown.
  const int32_t r = Access(lProfileID, [](CL_Profil* p) { return p->Show(true); });
  if (r == ERR_PROFIL_NO_SUCH_ID || r == ERR_PROFIL_NOT_READY) {
    printf("invalid ProfilId = 0x%X\n", static_cast<unsigned>(lProfileID));
    fflush(stdout);
    return -2;
  }
  fflush(stdout);
  return r;
}

int GetAddrOfProfileElementByIndex(int lIndex) {
  if (g_pProfilContr == nullptr) return -1;
  if (lIndex < 0 || lIndex >= CL_ProfilContr::m_lMaxNumberOfProfiles) return 0;
  return static_cast<int>(Hex(&g_pProfilContr->m_pProfileTable[lIndex]));
}

int GetAddrOfProfileNameByIndex(int lIndex) {
  if (g_pProfilContr == nullptr) return -1;
  if (lIndex < 0 || lIndex >= CL_ProfilContr::m_lMaxNumberOfProfiles) return 0;
  CL_Profil* p = g_pProfilContr->m_pProfileTable[lIndex].lProfileInstance.get();
  return p != nullptr ? static_cast<int>(Hex(p->m_szProfilName)) : 0;
}

int SetStateOfProfileElementeByIndex(int lIndex, int lState) {
  if (g_pProfilContr == nullptr) return -1;
  if (lIndex >= 0 && lIndex < CL_ProfilContr::m_lMaxNumberOfProfiles) {
    taskLock();
    g_pProfilContr->m_pProfileTable[lIndex].lCurrentState = lState;
    taskUnlock();
  }
  return 0;
}

int ProfilContrShowAll(void) {
  if (g_pProfilContr == nullptr) return -1;
  g_pProfilContr->ShowAll();
  return 0;
}

int ProfilContrShow(int lProfileID) {
  if (g_pProfilContr == nullptr) return -1;
  return g_pProfilContr->ShowProfil(lProfileID);
}

// The registry makes the table first of all, at its start, and enters it
// at its type byte.
GLOBAL_SEAM_LINK(CL_ObjVerwObjektContr, m_pfnProfilContr, [](bool bMake) -> CL_Kel7ParZugriffe* {
  if (bMake) {
    if (g_pProfilContr == nullptr && new (std::nothrow) CL_ProfilContr() == nullptr) return nullptr;
    GLOBAL_SEAM_LINK(CL_ProfilContr, m_pfnSysClkRate, [] { return static_cast<int>(QuorvaneSysClkRate(0)); });
  }
  return g_pProfilContr;
});
