#include "DiagProperties.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Diag.h"
#include "DiagPropertiesContr.h"
#include "ErrorController.h"
#include "Global.h"
#include "Kel7Identifizierbar.h"
#include "Kel7LogicalAddressPar.h"
#include "Kel7NumPar.h"
#include "Kel7ParZugriffe.h"
#include "Kel7StringPar.h"
#include "taskLib.h"

CL_ErrorController* CL_DiagProperties::m_spErrorController = nullptr;

namespace {

const UserError kPropertiesErrors[32] = {
    {0, CL_Diag::kCodeSoftwareError, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_1},
    {1, 0, nullptr, END_OF_ERROR_TABLE, 0, GLOBAL_MSG_TYPE_1},
};

const char* codeText(int lCode) {
  const char* pc = g_pDiag != nullptr ? g_pDiag->GetDiagText(lCode) : nullptr;
  return pc != nullptr ? pc : "";
}

// A name from the object registry, "" when unknown.
const char* registryName(S_LogicalAddress st) {
  const char* pc = CL_Kel7Identifizierbar::m_pObjVerwRegistry != nullptr
                       ? CL_Kel7Identifizierbar::m_pObjVerwRegistry->LeseName(st)
                       : nullptr;
  return pc != nullptr ? pc : "";
}

char* newText(int lLen) {
  if (lLen <= 0) return nullptr;
  char* pc = new (std::nothrow) char[lLen]();
  if (pc == nullptr) _assert_suspend("CL_DiagProperties: no memory for a text\n");
  return pc;
}

}  // namespace

CL_DiagProperties::CL_DiagProperties() {}

CL_DiagProperties::CL_DiagProperties(int lLogAdr, CL_Kel7ObjMitPar* pOwner, bool bSetDiagInfo, int lClassMin,
                                     int lClassMax, int lClassInit, int lClassAdr, const char* pcClassAccess,
                                     const char* pcClassName, int lCodeMin, int lCodeMax, int lCodeInit,
                                     int lCodeAdr, const char* pcCodeAccess, const char* pcCodeName, int lMsgLen,
                                     int lMsgAdr, const char* pcMsgAccess, const char* pcMsgName,
                                     const char* pcMsgInit, int lExtLen, int lExtAdr, const char* pcExtAccess,
                                     const char* pcExtName, const char* pcExtInit, int lSourceAdr,
                                     const char* pcSourceAccess, const char* pcSourceName, int lFilterMask)
    : m_lLogAdr(lLogAdr),
      m_stLogAdr(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr)),
      m_lFilterMask(lFilterMask),
      m_bSetDiagInfo(bSetDiagInfo) {
  if (m_spErrorController == nullptr) {
    m_spErrorController = new (std::nothrow) CL_ErrorController(kPropertiesErrors, lLogAdr);
    if (m_spErrorController == nullptr) _assert_suspend("CL_DiagProperties: no memory for the error controller\n");
  }
  if (ValidateDiagParameter(lCodeAdr, lMsgAdr, lExtAdr)) {
    if (lClassAdr != 0)
      m_pDiagClass = new (std::nothrow) CL_Kel7Int32Par(lClassMin, lClassMax, lClassInit, lClassAdr, pcClassAccess,
                                                        pcClassName, pOwner, nullptr, nullptr, nullptr, nullptr);
    if (lCodeAdr != 0)
      m_pDiagCode = new (std::nothrow) CL_Kel7Int32Par(lCodeMin, lCodeMax, lCodeInit, lCodeAdr, pcCodeAccess,
                                                       pcCodeName, pOwner, nullptr, nullptr, nullptr, nullptr);
    if (lMsgAdr != 0) {
      m_pcDiagMsg = newText(lMsgLen);
      m_pDiagMsg = new (std::nothrow) CL_Kel7StringPar(lMsgLen, lMsgAdr, pcMsgAccess, pcMsgName, pOwner, m_pcDiagMsg,
                                                       nullptr, nullptr, nullptr, nullptr);
      if (m_pDiagMsg != nullptr && pcMsgInit != nullptr && pcMsgInit[0] != '\0') WriteText(m_pDiagMsg, pcMsgInit);
    }
    if (lExtAdr != 0) {
      m_pcDiagExtMsg = newText(lExtLen);
      m_pDiagExtMsg = new (std::nothrow) CL_Kel7StringPar(lExtLen, lExtAdr, pcExtAccess, pcExtName, pOwner,
                                                          m_pcDiagExtMsg, nullptr, nullptr, nullptr, nullptr);
      if (m_pDiagExtMsg != nullptr && pcExtInit != nullptr && pcExtInit[0] != '\0')
        WriteText(m_pDiagExtMsg, pcExtInit);
    }
    if (lSourceAdr != 0)
      m_pDiagSource = new (std::nothrow) CL_Kel7LogicalAddressPar(lSourceAdr, pcSourceAccess, pcSourceName, pOwner,
                                                                  nullptr, nullptr, nullptr, nullptr);
  }
  if (g_pDiagPropertiesContr != nullptr) g_pDiagPropertiesContr->Register(this);
}

CL_DiagProperties::~CL_DiagProperties() {
  if (g_pDiagPropertiesContr != nullptr) g_pDiagPropertiesContr->UnRegister(this);
  delete m_pDiagMsg;
  delete m_pDiagClass;
  delete m_pDiagCode;
  delete m_pDiagExtMsg;
  delete m_pDiagSource;
  delete[] m_pcDiagMsg;
  delete[] m_pcDiagExtMsg;
}

void CL_DiagProperties::RegisterCreator() {
  RWFactoryAddCreator(kClassId, []() -> RWCollectable* { return new (std::nothrow) CL_DiagProperties(); });
}

bool CL_DiagProperties::ValidateDiagParameter(int lCodeAdr, int lMsgAdr, int lExtAdr) {
  if (lCodeAdr != 0 || (lMsgAdr == 0 && lExtAdr == 0)) return true;
  m_spErrorController->InsertMsgText(0, m_lLogAdr, true, true, "It is necessary to register the parameter DiagCode");
  return false;
}

RWCollectable* CL_DiagProperties::newSpecies() const { return new (std::nothrow) CL_DiagProperties(); }

RWCollectable* CL_DiagProperties::copy() const {
  CL_DiagProperties* p = new (std::nothrow) CL_DiagProperties();
  if (p == nullptr) return nullptr;
  p->m_lLogAdr = m_lLogAdr;
  p->m_stLogAdr = m_stLogAdr;
  p->m_lFilterMask = m_lFilterMask;
  p->m_bSetDiagInfo = m_bSetDiagInfo;
  return p;
}

int CL_DiagProperties::CompareLogAdr(int32_t lOwn, int32_t lOther) {
  if (lOwn == lOther) return 0;
  return lOwn > lOther ? 1 : -1;
}

int CL_DiagProperties::compareTo(const RWCollectable* pOther) const {
  if (pOther == nullptr || pOther->isA() != kClassId || pOther == this) return 0;
  const auto* p = static_cast<const CL_DiagProperties*>(pOther);
  if (m_bSetDiagInfo != p->m_bSetDiagInfo) return m_bSetDiagInfo ? -1 : 1;
  return CompareLogAdr(m_lLogAdr, p->m_lLogAdr);
}

int32_t CL_DiagProperties::GetDiagCode() const { return m_pDiagCode != nullptr ? m_pDiagCode->GibWert() : 0; }
int32_t CL_DiagProperties::GetDiagClass() const { return m_pDiagClass != nullptr ? m_pDiagClass->GibWert() : 0; }

S_LogicalAddress CL_DiagProperties::GetDiagSource() const {
  S_LogicalAddress st = cstLogicalAddressInvalid;
  if (m_pDiagSource != nullptr) m_pDiagSource->LesePar(&st);
  return st;
}

void CL_DiagProperties::WriteText(CL_Kel7StringPar* pPar, const char* pcText) {
  if (pPar == nullptr || pPar->GibParAdr() == nullptr) return;
  int32_t lSize = pPar->GibGroesse();
  if (lSize <= 0) return;
  // Cut to what the parameter holds, in a stream of its own.
  char* pc = new (std::nothrow) char[lSize]();
  if (pc == nullptr) return;
  strncpy(pc, pcText != nullptr ? pcText : "", static_cast<size_t>(lSize) - 1);
  pPar->SchreibPar(pc);
  // The register is reached from more than one task.
  taskCpuLock();
  delete[] pc;
  taskCpuUnlock();
}

void CL_DiagProperties::SetDiag(S_DiagMessage* pMsg) { SetDiag(pMsg, m_lFilterMask); }

void CL_DiagProperties::SetDiag(S_DiagMessage* pMsg, int lMask) {
  if (pMsg == nullptr) return;
  int32_t lSource = CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(pMsg->stSource) & lMask;
  int32_t lOwn = m_lLogAdr & lMask;
  if (lSource != lOwn && (lSource == 0 || lMask == m_lFilterMask)) return;
  if (m_pDiagCode == nullptr) return;
  int32_t lOld = GetDiagClass();
  int32_t lClass;
  int32_t lNumber;
  if (pMsg->lKind == DIAG_KIND_USER_CLASS) {
    lClass = pMsg->lCode;
    lNumber = pMsg->lUserCode;
  } else {
    lClass = g_pDiag != nullptr ? g_pDiag->ConvertInternalCodeToDiagClass(pMsg->lCode) : 0;
    lNumber = pMsg->lKind == DIAG_KIND_IEC_USER
                  ? pMsg->lUserCode
                  : (g_pDiag != nullptr ? g_pDiag->ConvertInternalCodeToDiagCode(pMsg->lCode) : 0);
  }
  if (lOld != 0 && lClass <= lOld) return;
  m_pDiagCode->SchreibPar(&lNumber);
  if (m_pDiagClass != nullptr) m_pDiagClass->SchreibPar(&lClass);
  if (m_pDiagSource != nullptr) m_pDiagSource->SchreibPar(&pMsg->stSource);
  if (m_pDiagMsg != nullptr && m_pcDiagMsg != nullptr) {
    const char* pcText;
    if (pMsg->lKind == DIAG_KIND_TEXT) {
      S_LogicalAddress stType = {m_stLogAdr.ulModuleType, MIDENT_LOG_ADDR_ALL_TYPE_OBJECTS, 0};
      size_t n = strlen(registryName(stType)) + strlen(registryName(m_stLogAdr)) +
                 strnlen(pMsg->acText, kDiagTextArea) + 3;
      pcText = static_cast<size_t>(m_pDiagMsg->GibGroesse()) > n ? pMsg->acText : codeText(pMsg->lCode);
    } else if (pMsg->lKind == DIAG_KIND_IEC_USER || pMsg->lKind == DIAG_KIND_USER_CLASS) {
      pcText = pMsg->acText;
    } else {
      pcText = codeText(pMsg->lCode);
    }
    WriteText(m_pDiagMsg, pcText);
  }
  if (m_pDiagExtMsg != nullptr && m_pcDiagExtMsg != nullptr) {
    const char* pcExt = pMsg->lKind == DIAG_KIND_IEC_USER     ? ""
                        : pMsg->lKind == DIAG_KIND_USER_CLASS ? pMsg->acText + kDiagKind3ExtOffset
                                                              : pMsg->acText;
    WriteText(m_pDiagExtMsg, pcExt);
  }
}

void CL_DiagProperties::ResetDiag() {
  int32_t l0 = 0;
  if (m_pDiagCode != nullptr) m_pDiagCode->SchreibPar(&l0);
  if (m_pDiagClass != nullptr) m_pDiagClass->SchreibPar(&l0);
  WriteText(m_pDiagExtMsg, "");
  if (g_pDiag != nullptr) WriteText(m_pDiagMsg, codeText(0));
  if (m_pDiagSource != nullptr) {
    S_LogicalAddress st = cstLogicalAddressInvalid;
    m_pDiagSource->SchreibPar(&st);
  }
}

void CL_DiagProperties::ResetDiagEnd() {}

void CL_DiagProperties::ResetParInit(int lLogAdr) {
  if (lLogAdr != m_lLogAdr) return;
  WriteText(m_pDiagExtMsg, "");
  WriteText(m_pDiagMsg, codeText(0));
}

bool CL_DiagProperties::CheckParLogAdr(const RWCollectable* pOther) const {
  if (pOther == nullptr || pOther->isA() != kClassId) return true;
  const auto* p = static_cast<const CL_DiagProperties*>(pOther);
  auto report = [this](const char* pcFormat, auto... args) {
    if (m_spErrorController != nullptr) m_spErrorController->InsertMsgText(0, m_lLogAdr, true, pcFormat, args...);
  };
  if (p == this) {
    report("DplRegister DiagProp 0x%lX", static_cast<unsigned long>(static_cast<uint32_t>(m_lLogAdr)));
    return false;
  }
  struct Par {
    const CL_Kel7Par* pPar;
    const char* pcName;
  };
  const Par aOwn[3] = {{m_pDiagMsg, "DiagMsg"},
                       {m_pDiagCode, "DiagCode"},
                       {m_pDiagExtMsg, "DiagExt"}};
  const Par aOther[3] = {{p->m_pDiagMsg, "DiagMsg"},
                         {p->m_pDiagCode, "DiagCode"},
                         {p->m_pDiagExtMsg, "DiagExt"}};
  bool bOk = true;
  // Each own parameter against the same kind first, then the others.
  static const int aaOrder[3][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}};
  for (int i = 0; i < 3; ++i) {
    const Par& a = aOwn[i];
    if (a.pPar == nullptr) continue;
    for (int j : aaOrder[i]) {
      const Par& b = aOther[j];
      if (b.pPar == nullptr || a.pPar->GibLogAdr() != b.pPar->GibLogAdr() || a.pPar->GibLogAdr() == 0) continue;
      char acFormat[64];
      snprintf(acFormat, sizeof acFormat, "DplLogAdr %%lX %s %%lX, %s %%lX", a.pcName, b.pcName);
      report(acFormat, static_cast<unsigned long>(static_cast<uint32_t>(a.pPar->GibLogAdr())),
             static_cast<unsigned long>(static_cast<uint32_t>(m_lLogAdr)),
             static_cast<unsigned long>(static_cast<uint32_t>(p->m_lLogAdr)));
      bOk = false;
    }
  }
  return bOk;
}

void CL_DiagProperties::ShowProperties() const {
  S_LogicalAddress stType = {m_stLogAdr.ulModuleType, MIDENT_LOG_ADDR_ALL_TYPE_OBJECTS, 0};
  printf("ObjectName: %s.%s\n", registryName(stType), registryName(m_stLogAdr));
  printf("Log Adr 0x%X\n", static_cast<unsigned>(m_lLogAdr));
  struct Par {
    CL_Kel7Par* pPar;
    const char* pcName;
  };
  const Par aPar[3] = {{m_pDiagCode, "DiagCode "},
                       {m_pDiagMsg, "DiagMsg "},
                       {m_pDiagExtMsg, "DiagExtMsg "}};
  for (const Par& a : aPar) {
    if (a.pPar == nullptr) continue;
    printf("%s", a.pcName);
    a.pPar->ShowProperties();
    printf("------------------------\n");
  }
  printf("SetDiag-Info needed : %s\n", m_bSetDiagInfo ? "true" : "false");
  printf("FilterMasc 0x%X\n", static_cast<unsigned>(m_lFilterMask));
  fflush(stdout);
}
