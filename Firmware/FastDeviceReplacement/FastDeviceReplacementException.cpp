// The replacement error, its texts and its diagnosis message.
#include "FastDeviceReplacementException.h"

#include <cstdarg>
#include <cstdio>

#include "Diag.h"
#include "DiagMessage.h"
#include "FastDeviceReplacementCommon.h"
#include "GlobalDebug.h"
#include "Quorvane.h"
#include "sysLib.h"

std::map<CL_FastDeviceReplacementException::E_FDR_ERROR, std::string>
    CL_FastDeviceReplacementException::s_mapFastDeviceReplacementError;

namespace {

using E = CL_FastDeviceReplacementException;

S_LogicalAddress ControllerAddress() {
  return g_pQuorvane != nullptr ? g_pQuorvane->GibStLogAdr() : E::kNoControllerAddress;
}

}  // namespace

CL_FastDeviceReplacementException::CL_FastDeviceReplacementException(E_FDR_ERROR eError)
    : m_eError(eError), m_stLogicalAddress(ControllerAddress()) {
  initMap();
}

CL_FastDeviceReplacementException::CL_FastDeviceReplacementException(E_FDR_ERROR eError,
                                                                     S_LogicalAddress stLogicalAddress)
    : m_eError(eError), m_stLogicalAddress(stLogicalAddress) {
  initMap();
}

CL_FastDeviceReplacementException::~CL_FastDeviceReplacementException() = default;

void CL_FastDeviceReplacementException::initMap() {
  // Slaves throw from tasks of their own: the map is filled once, and
  // only read after that.
  static const bool s_bFilled = [] {
    static const struct {
      E_FDR_ERROR eError;
      const char* pcText;
    } kTexts[] = {{E_FDR_ERROR_NONE, "None"},
                  {static_cast<E_FDR_ERROR>(1), "tftp err"},
                  {static_cast<E_FDR_ERROR>(2), "tftp err"},
                  {static_cast<E_FDR_ERROR>(3), "tftp err"},
                  {static_cast<E_FDR_ERROR>(4), "tftp err"},
                  {static_cast<E_FDR_ERROR>(5), "tftp err"},
                  {static_cast<E_FDR_ERROR>(6), "tftp err"},
                  {static_cast<E_FDR_ERROR>(7), "tftp err"},
                  {static_cast<E_FDR_ERROR>(8), "tftp err"},
                  {E_FDR_ERROR_TFTP_9, "tftp err"},
                  {E_FDR_ERROR_NO_CONTROLLER, "internal"},
                  {E_FDR_ERROR_NOT_P1, "not P1"},
                  {E_FDR_ERROR_NO_FW_FILE, "no fw file"},
                  {E_FDR_ERROR_CONFIG_INFO, "internal"},
                  {E_FDR_ERROR_INTERNAL_14, "internal"},
                  {E_FDR_ERROR_NULL_POINTER, "null point"},
                  {E_FDR_ERROR_NO_DIAG, "internal"},
                  {E_FDR_ERROR_STD_EXCEPTION, "internal"},
                  {E_FDR_ERROR_NO_ERROR_CODE, "internal"},
                  {E_FDR_ERROR_NO_PING, "no ping"},
                  {E_FDR_ERROR_FW_DATABASE, "fw datab."},
                  {E_FDR_ERROR_ARP_RESOLVE, "arpResolve"},
                  {E_FDR_ERROR_ARP_NULL_POINTER, "null point"},
                  {E_FDR_ERROR_BROADCAST_ADDRESS, "internal"},
                  {E_FDR_ERROR_NO_SOCKET, "no socket"},
                  {E_FDR_ERROR_NO_PING_MAC, "no ping"},
                  {E_FDR_ERROR_RESET, "err reset"}};
    for (const auto& t : kTexts) s_mapFastDeviceReplacementError.emplace(t.eError, t.pcText);
    return true;
  }();
  (void)s_bFilled;
}

std::string CL_FastDeviceReplacementException::ErrorText(uint32_t ulError) {
  initMap();
  const auto it = s_mapFastDeviceReplacementError.find(static_cast<E_FDR_ERROR>(ulError));
  char acCode[16];
  std::snprintf(acCode, sizeof acCode, "/%02x", ulError);
  return (it != s_mapFastDeviceReplacementError.end() ? it->second : std::string()) + acCode;
}

void CL_FastDeviceReplacementException::InsertErrorInMsgLogger() const { InsertErrorInMsgLogger(m_stLogicalAddress); }

void CL_FastDeviceReplacementException::InsertErrorInMsgLogger(S_LogicalAddress stLogicalAddress) const {
  if (g_pDiag == nullptr) return;
  const std::string strText = ErrorText(m_eError);
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(fdr::kDebugModule, fdr::kDebugException, 8, 0x1, __LINE__,
                            "CL_FastDeviceReplacementException: error %u \"%s\" for {0x%x, %u, %u}\n",
                            static_cast<unsigned>(m_eError), strText.c_str(), stLogicalAddress.ulModuleType,
                            stLogicalAddress.ulInstance, stLogicalAddress.ulParameterId);
  g_pDiag->InsertMsg(kDiagCode, stLogicalAddress, GLOBAL_MSG_TYPE_1, strText.c_str());
}

int fdr::DebugSwitch(int lSubmodule, bool bOn) {
  CL_GlobalDebug::SetGlobalDebug(bOn);
  CL_GlobalDebug::SetModuleLevel(kDebugModule, static_cast<unsigned char>(lSubmodule), bOn ? 8 : 0);
  return 0;
}

void fdr::Trace(int lSubmodule, int lLine, const char* pcFormat, ...) {
  if (!CL_GlobalDebug::m_bGlobalDebug) return;
  char ac[256];
  va_list args;
  va_start(args, pcFormat);
  vsnprintf(ac, sizeof ac, pcFormat, args);
  va_end(args);
  CL_GlobalDebug::InsertM(kDebugModule, lSubmodule, 8, 0x1, lLine, "%s", ac);
}

int fdr::ClockRate() {
  const int lRate = g_pQuorvane != nullptr ? g_pQuorvane->GetSysClkRate() : 0;
  return lRate > 0 ? lRate : sysClkRateGet();
}

int FastDeviceReplacementExceptionDebugOn(void) { return fdr::DebugSwitch(fdr::kDebugException, true); }
int FastDeviceReplacementExceptionDebugOff(void) { return fdr::DebugSwitch(fdr::kDebugException, false); }
