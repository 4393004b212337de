#include "ErrorController.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Diag.h"
#include "Error.h"
#include "Global.h"
#include "GlobalSeams.h"
#include "Kel7Identifizierbar.h"
#include "Kel7Par.h"
#include "sysLib.h"
#include "taskLib.h"

const UserError ERROR_KEL7PAR_MAINERRORS[32] = {
    {0, CL_Diag::kCodeSoftwareError, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT},
    {1, 0, nullptr, END_OF_ERROR_TABLE, 0, GLOBAL_MSG_TYPE_DEFAULT},
};

namespace {

constexpr int kExtMsgBuffer = 15;

CL_ErrorController* newKel7ParController() {
  CL_ErrorController* p = new (std::nothrow) CL_ErrorController(ERROR_KEL7PAR_MAINERRORS, 0);
  if (p == nullptr) _assert_suspend("CL_Kel7Par: no memory for the error controller\n");
  return p;
}

void reportKel7Par(CL_ErrorController* pController, int32_t lSource, const char* pcText) {
  pController->InsertMsgText(0, lSource, true, true, "%s", pcText);
}

}  // namespace

void CL_ErrorController::LinkKel7Par(bool bLink) {
  GLOBAL_SEAM_LINK(CL_Kel7Par, m_spfnNewErrorController, bLink ? newKel7ParController : nullptr);
  GLOBAL_SEAM_LINK(CL_Kel7Par, m_spfnReport, bLink ? reportKel7Par : nullptr);
}

CL_ErrorController::CL_ErrorController(const UserError (&aTable)[32], int lLogAdr) : m_lLogAdr(lLogAdr) {
  for (unsigned i = 0; i < 32; ++i) {
    const UserError& st = aTable[i];
    unsigned bit = st.ulErrorBitNumber;
    if (st.eBlockingError != END_OF_ERROR_TABLE && (bit > kMaxBit || m_pError[bit] == nullptr)) {
      if (bit > kMaxBit) {
        SendSwError(CL_Diag::kCodeSoftwareErrorFatal, m_lLogAdr, "ErrMsk=0 %d", static_cast<int>(bit));
        continue;
      }
      m_pError[bit] = new (std::nothrow) CL_Error(st);
      if (m_pError[bit] == nullptr) _assert_suspend("CL_ErrorController: no memory for an error\n");
      if (st.eBlockingError == BLOCKING_ERROR) m_ulBlockingErrorState |= GetBitMask(bit);
      ++m_lNumOfErrors;
      continue;
    }
    if (bit > kMaxBit) {
      SendSwError(CL_Diag::kCodeSoftwareErrorFatal, m_lLogAdr, "ErrMsk=0 %d", static_cast<int>(bit));
    } else if (m_pError[bit] != nullptr && m_pError[i] != nullptr) {
      // A second row for a bit. All-zero rows behind the table repeat
      // bit 0 at an index without an error and pass without a word.
      SendSwError(CL_Diag::kCodeSoftwareErrorFatal, m_lLogAdr, "d Msk %don%d", static_cast<int>(bit),
                  static_cast<int>(i));
    }
    if (st.eBlockingError == END_OF_ERROR_TABLE) break;
  }
}

CL_ErrorController::~CL_ErrorController() {
  for (CL_Error*& p : m_pError) {
    delete p;
    p = nullptr;
  }
}

void CL_ErrorController::RegHighPrioErrorController(CL_ErrorController* pHigh) {
  if (pHigh != nullptr) m_pHighErrorController = pHigh;
}

void CL_ErrorController::Reset() {
  m_ulErrorState = 0;
  m_ulActualMsgPriority = 0;
}

void CL_ErrorController::SetActualPriority(unsigned int ulPriority) {
  if (ulPriority >= m_ulActualMsgPriority) m_ulActualMsgPriority = ulPriority;
}

bool CL_ErrorController::TestState(unsigned int ulBit) const {
  return ulBit <= kMaxBit && m_pError[ulBit] != nullptr && (m_ulErrorState & GetBitMask(ulBit)) != 0;
}

bool CL_ErrorController::TestHigherErrorState(unsigned int ulBit) const {
  if (ulBit <= kMaxBit && m_pError[ulBit] != nullptr && !m_pError[ulBit]->IsOwnPrioHigherOrEqual(m_ulActualMsgPriority))
    return true;
  return TestState(ulBit);
}

bool CL_ErrorController::TestBlockingError() const {
  if (m_pHighErrorController != nullptr && m_pHighErrorController->TestBlockingError()) return true;
  return CheckOwnBlockErrors();
}

unsigned int CL_ErrorController::GetIntFromBitMask(unsigned int ulMask) {
  unsigned int n = 0;
  while (ulMask > 1) {
    ulMask >>= 1;
    ++n;
  }
  return n;
}

void CL_ErrorController::SendSwError(int lCode, int lLogAdr, const char* pcFormat, ...) {
  char ac[kExtMsgBuffer];
  va_list args;
  va_start(args, pcFormat);
  vsnprintf(ac, sizeof ac, pcFormat, args);
  va_end(args);
  if (g_pDiag != nullptr) g_pDiag->InsertMsg(lCode, lLogAdr, static_cast<const char*>(ac));
}

void CL_ErrorController::Wait10ms() {
  // The controller's clock rate once it is known; the system's until then.
  int lTicks = sysClkRateGet() * 10 / 1000;
  taskDelay(lTicks > 0 ? lTicks : 1);
}

bool CL_ErrorController::InsertMsgVaList(unsigned int ulBit, int lLogAdr, const char* pcFormat, va_list args,
                                         E_ErrorControllerDiagMsgText eText, bool bSelfNonBlocking) {
  if (ulBit > kMaxBit) {
    SendSwError(CL_Diag::kCodeSoftwareErrorFatal, m_lLogAdr, "ErrC %d > max%d", static_cast<int>(ulBit),
                static_cast<int>(kMaxBit));
    return false;
  }
  if (!bSelfNonBlocking && m_pHighErrorController != nullptr && m_pHighErrorController->TestBlockingError())
    return false;
  if (m_pError[ulBit] == nullptr) {
    SendSwError(CL_Diag::kCodeSoftwareErrorFatal, m_lLogAdr, "no Err %4d", static_cast<int>(ulBit));
    return false;
  }
  if (!bSelfNonBlocking && !m_pError[ulBit]->IsOwnPrioHigherOrEqual(m_ulActualMsgPriority)) return false;
  char ac[kFormatChars + 1];
  const char* pcText = nullptr;
  if (pcFormat != nullptr) {
    vsnprintf(ac, sizeof ac, pcFormat, args);
    pcText = ac;
  } else {
    eText = ERROR_CONTROLLER_DIAG_EXT_MSG;
  }
  return SendMsgToDiag(ulBit, lLogAdr, bSelfNonBlocking, pcText, eText);
}

bool CL_ErrorController::SendMsgToDiag(unsigned int ulBit, int lLogAdr, bool bForce, const char* pcMessage,
                                       E_ErrorControllerDiagMsgText eText) {
  uint32_t ulMask = GetBitMask(ulBit);
  if ((m_ulErrorState & ulMask) != 0 && !bForce) return false;
  CL_Error* pError = m_pError[ulBit];
  m_ulErrorState |= ulMask;
  SetActualPriority(pError->GetError().ulPriority);
  if (pcMessage == nullptr) pcMessage = pError->GetExtDiagCode();
  if ((g_ulKel7TestSwitch & 0x2) != 0) {
    printf("CL_ErrorController::SendMsgToDiag\n");
    printf("                  ulErrorBitNumber= %u\n", ulBit);
    printf("                  lLogAdr= 0x%X\n", static_cast<unsigned>(lLogAdr));
    printf("                  sMessage= %s\n", pcMessage);
    printf("                  ErrorControllerDiagMsgText= %d\n", static_cast<int>(eText));
    fflush(stdout);
  }
  if (g_pDiag != nullptr) {
    int lCode = pError->GetError().lInternalCode;
    if (eText == ERROR_CONTROLLER_DIAG_EXT_MSG)
      g_pDiag->InsertMsg(lCode, lLogAdr, pError->GetMsgType(), pcMessage);
    else
      g_pDiag->InsertMsgText(lCode, lLogAdr, pError->GetMsgType(), pcMessage);
  }
  return true;
}

bool CL_ErrorController::InsertMsgPlain(unsigned int ulBit, int lLogAdr) {
  if (ulBit > kMaxBit) return false;
  if (m_pError[ulBit] == nullptr) {
    SendSwError(CL_Diag::kCodeSoftwareErrorFatal, m_lLogAdr, "Error n.exist");
    return false;
  }
  va_list none{};
  return InsertMsgVaList(ulBit, lLogAdr, nullptr, none, ERROR_CONTROLLER_DIAG_EXT_MSG, false);
}

bool CL_ErrorController::InsertMsg(unsigned int ulBit) { return InsertMsgPlain(ulBit, m_lLogAdr); }

bool CL_ErrorController::InsertMsg(unsigned int ulBit, int lLogAdr) { return InsertMsgPlain(ulBit, lLogAdr); }

bool CL_ErrorController::InsertMsg(unsigned int ulBit, const char* pcFormat, ...) {
  if (ulBit > kMaxBit) return false;
  // Formatted once; the result is never used as a format again.
  char ac[kExtMsgBuffer];
  va_list args;
  va_start(args, pcFormat);
  vsnprintf(ac, sizeof ac, pcFormat != nullptr ? pcFormat : "", args);
  va_end(args);
  return InsertMsg(ulBit, m_lLogAdr, "%s", ac);
}

bool CL_ErrorController::InsertMsg(unsigned int ulBit, int lLogAdr, const char* pcFormat, ...) {
  va_list args;
  va_start(args, pcFormat);
  bool b = InsertMsgVaList(ulBit, lLogAdr, pcFormat, args, ERROR_CONTROLLER_DIAG_EXT_MSG, false);
  va_end(args);
  return b;
}

bool CL_ErrorController::InsertMsgNonBlock(unsigned int ulBit, int lLogAdr, const char* pcFormat, ...) {
  ResetState(GetBitMask(ulBit));
  va_list args;
  va_start(args, pcFormat);
  bool b = InsertMsgVaList(ulBit, lLogAdr, pcFormat, args, ERROR_CONTROLLER_DIAG_EXT_MSG, false);
  va_end(args);
  return b;
}

bool CL_ErrorController::InsertMsgText(unsigned int ulBit, int lLogAdr, bool bWait, bool bSelfNonBlocking,
                                       const char* pcFormat, ...) {
  va_list args;
  va_start(args, pcFormat);
  bool b = InsertMsgVaList(ulBit, lLogAdr, pcFormat, args, ERROR_CONTROLLER_DIAG_TEXT, bSelfNonBlocking);
  va_end(args);
  if (bWait) Wait10ms();
  return b;
}

bool CL_ErrorController::InsertMsgText(unsigned int ulBit, S_LogicalAddress stLogAdr, bool bWait,
                                       bool bSelfNonBlocking, const char* pcFormat, ...) {
  va_list args;
  va_start(args, pcFormat);
  bool b = InsertMsgVaList(ulBit, CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr), pcFormat, args,
                           ERROR_CONTROLLER_DIAG_TEXT, bSelfNonBlocking);
  va_end(args);
  if (bWait) Wait10ms();
  return b;
}

bool CL_ErrorController::InsertMsgText(unsigned int ulBit, int lLogAdr, bool bWait, const char* pcFormat, ...) {
  va_list args;
  va_start(args, pcFormat);
  bool b = InsertMsgVaList(ulBit, lLogAdr, pcFormat, args, ERROR_CONTROLLER_DIAG_TEXT, false);
  va_end(args);
  if (bWait) Wait10ms();
  return b;
}

void CL_ErrorController::ShowErrorController() const {
  printf("this 0x%X\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
  printf("m_pHighErrorController 0x%X\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_pHighErrorController)));
  printf("m_ulErrorState 0x%X\n", m_ulErrorState);
  printf("m_ulBlockingErrorState 0x%X\n", m_ulBlockingErrorState);
  printf("m_ulActualMsgPriority %d\n", static_cast<int>(m_ulActualMsgPriority));
  printf("m_lLogAdr 0x%X\n", static_cast<unsigned>(m_lLogAdr));
  printf("m_lNumOfErrors %d\n", m_lNumOfErrors);
  fflush(stdout);
}
