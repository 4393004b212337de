#include "LogGebBasic.h"

#include <cstring>
#include <new>

#include "DriveOrim.h"
#include "Global.h"
#include "GlobalSeams.h"
#include "Kel7StringPar.h"
#include "ObjVerwObjektContr.h"
#include "VirtGeb.h"
#include "VirtGebContr.h"
#include "taskLib.h"

namespace {

constexpr uint32_t kTypMask = 0xFF000000u;
constexpr uint32_t kTypVirtGeb = 0x0B000000u;
constexpr uint32_t kTypPhyGeb = 0x0C000000u;
constexpr uint32_t kTypIncIn = 0x27000000u;
constexpr uint32_t kTypSumMEnc = 0x54000000u;
constexpr uint32_t kTypSyncDataIn = 0x71000000u;
constexpr uint32_t kTypAxis84 = 0x84000000u;
constexpr uint32_t kTypAxis97 = 0x97000000u;
constexpr uint32_t kTypAxis66 = 0x66000000u;

}  // namespace

GLOBAL_SEAM_DEFINE(CL_LogGebBasic, m_pfnFindAxisMaster, "logical encoders' axis masters", 9, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_LogGebBasic, m_pfnFindIncIn, "incremental inputs", 14, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_LogGebBasic, m_pfnFindPhyGeb, "physical encoders", 14, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_LogGebBasic, m_pfnFindSumMEnc, "multi-input sum encoders", 14, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_LogGebBasic, m_pfnFindSyncDataIn, "controller synchronisation", 25,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_LogGebBasic, m_pfnAxisVelocityRef, "axis", 12, E_SeamNeed::WhenProviderBuilt);

CL_LogGebBasic::CL_LogGebBasic(int32_t lLogAdr, int32_t lMaxParAnzahl, unsigned ulNameSize, int32_t lNameParAdr,
                               const char* pcAccess, const char* pcName, CL_ObjVerwIdContr* pContr)
    : CL_Kel7ObjMitPar(lLogAdr, lMaxParAnzahl, pContr),
      m_plMasterVelocity(&m_lNoMasterVelocity),
      m_plAttachedMasterVelocity(&m_lNoMasterVelocity),
      m_pMasterEncSource(&m_sNoMasterEncSource) {
  NeuNamePar(ulNameSize, lNameParAdr, pcAccess, pcName);
}

CL_LogGebBasic::CL_LogGebBasic(S_LogicalAddress stLogAdr, int32_t lMaxParAnzahl, unsigned ulNameSize,
                               int32_t lNameParAdr, const char* pcAccess, const char* pcName)
    : CL_Kel7ObjMitPar(stLogAdr, lMaxParAnzahl),
      m_plMasterVelocity(&m_lNoMasterVelocity),
      m_plAttachedMasterVelocity(&m_lNoMasterVelocity),
      m_pMasterEncSource(&m_sNoMasterEncSource) {
  NeuNamePar(ulNameSize, lNameParAdr, pcAccess, pcName);
}

CL_LogGebBasic::~CL_LogGebBasic() {
  delete m_pMasterNamePar;
  delete[] m_pcMasterName;
}

void CL_LogGebBasic::NeuNamePar(unsigned ulNameSize, int32_t lNameParAdr, const char* pcAccess, const char* pcName) {
  m_pcMasterName = new (std::nothrow) char[ulNameSize]();
  if (m_pcMasterName == nullptr) {
    _assert_suspend("CL_LogGebBasic: no memory for the master's name\n");
    return;
  }
  m_pMasterNamePar = new (std::nothrow) CL_Kel7StringPar(ulNameSize, lNameParAdr, pcAccess, pcName, this,
                                                         m_pcMasterName, nullptr, nullptr, nullptr, nullptr);
  if (m_pMasterNamePar == nullptr) _assert_suspend("CL_LogGebBasic: no memory for the master-name parameter\n");
  m_ulMasterNameSize = ulNameSize;
}

void CL_LogGebBasic::SetMasterName(const char* pcName) {
  if (m_pcMasterName == nullptr || m_ulMasterNameSize == 0) return;
  // A longer name is cut: the buffer is the parameter's, its size fixed.
  std::strncpy(m_pcMasterName, pcName != nullptr ? pcName : "", m_ulMasterNameSize - 1);
  m_pcMasterName[m_ulMasterNameSize - 1] = '\0';
}

int32_t CL_LogGebBasic::SetMasterEncoder(int32_t lMasterAdr) { return SetMasterEncoder2(lMasterAdr, 3); }

int32_t CL_LogGebBasic::SetMasterEncoder2(int32_t lMasterAdr, int32_t lMode) {
  m_pMasterDrive = nullptr;
  m_pdMasterShaftDelay = nullptr;
  const uint32_t ulAdr = static_cast<uint32_t>(lMasterAdr);
  const uint32_t ulTyp = ulAdr & kTypMask;
  if (ulAdr == 0) {
    m_pMasterEncSource = &m_sNoMasterEncSource;
    PutMasterAdr(&m_lNoMasterVelocity);
    SetMasterName("");
    SetDelays(0.0, 0.0);
    return 0;
  }
  if (ulTyp == kTypVirtGeb) {
    const int32_t lIndex = static_cast<int32_t>((ulAdr >> 16) & 0xFF) - 1;
    int32_t* plWord = g_pVirtGebContr != nullptr ? g_pVirtGebContr->GetVelocityRef(lIndex) : nullptr;
    if (plWord == nullptr || lIndex < 0 || g_pVirtGeb[lIndex] == nullptr) return -2;
    m_pMasterEncSource = &m_sNoMasterEncSource;
    PutMasterAdr(plWord);
    SetMasterName(g_pVirtGeb[lIndex]->GibName());
    SetDelays(0.0, 0.0);
    return 0;
  }
  if (ulTyp == kTypIncIn || ulTyp == kTypSumMEnc || ulTyp == kTypPhyGeb || ulTyp == kTypSyncDataIn) {
    // Followed through its word with no position delay.
    auto* pfnFind = ulTyp == kTypIncIn     ? m_pfnFindIncIn
                    : ulTyp == kTypPhyGeb  ? m_pfnFindPhyGeb
                    : ulTyp == kTypSumMEnc ? m_pfnFindSumMEnc
                                           : m_pfnFindSyncDataIn;
    int32_t* plWord = nullptr;
    const char* pcName = nullptr;
    if (pfnFind == nullptr || !pfnFind(lMasterAdr, &plWord, &pcName) || plWord == nullptr) return -2;
    m_pMasterEncSource = &m_sNoMasterEncSource;
    PutMasterAdr(plWord);
    SetMasterName(pcName);
    SetDelays(0.0, 0.0);
    return 0;
  }
  if (ulTyp == kTypAxis84 || ulTyp == kTypAxis97 || ulTyp == kTypAxis66) {
    // An axis without drive has no word to follow: refused as not found.
    S_LogGebAxisMaster st = {};
    if (m_pfnFindAxisMaster == nullptr || !m_pfnFindAxisMaster(lMasterAdr, &st) || st.plWord == nullptr ||
        st.pDrive == nullptr || st.pEncSource == nullptr || st.pdShaftDelay == nullptr)
      return -2;
    // The mode first: a refused coupling must leave the encoder following
    // its old master with its old delays.
    if (lMode != 3 && lMode != 5) return -3;
    m_pMasterEncSource = st.pEncSource;
    PutMasterAdr(st.plWord);
    m_pMasterDrive = st.pDrive;
    m_pdMasterShaftDelay = st.pdShaftDelay;
    SetMasterName(st.pcName);
    SetDelays(EncCycleTimeMs(), lMode == 5 ? *st.pdShaftDelay : 0.0);
    return 0;
  }
  return -2;
}

void CL_LogGebBasic::SetDelays(double, double) {}

double CL_LogGebBasic::GetPosDelayMS() {
  if (g_pObjVerwObjektContr == nullptr) return 1.40025;
  switch (CL_ObjVerwObjektContr::s_lSercosCycleTime) {
    case 1:
      return 1.40025;
    case 2:
      return 3.14025;
    case 4:
      return 6.60025;
    default:
      return 0.0;
  }
}

void CL_LogGebBasic::PutMasterAdr(int32_t* plWord) {
  taskLock();
  m_plAttachedMasterVelocity = plWord;
  if (m_bMasterConnected) m_plMasterVelocity = plWord;
  taskUnlock();
}

void CL_LogGebBasic::DisconnectAttachedMaster() {
  taskLock();
  m_plMasterVelocity = &m_lNoMasterVelocity;
  m_bMasterConnected = false;
  taskUnlock();
}

void CL_LogGebBasic::ConnectAttachedMaster() {
  taskLock();
  m_plMasterVelocity = m_plAttachedMasterVelocity;
  m_bMasterConnected = true;
  taskUnlock();
}
