#include "QuorvanePCErrorContr.h"

#include <cstdio>
#include <new>

#include "Diag.h"
#include "ErrorController.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "QuorvanePCFpga.h"
#include "TimeDiff.h"
#include "regAccess.h"
#include "taskLib.h"

GLOBAL_SEAM_DEFINE(CL_QuorvanePCErrorContrNeighbours, m_pfnAnalyzeTolbusRegister, "CL_TolbusPC", 23,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvanePCErrorContrNeighbours, m_pfnAnalyzeVQ5ErrorS, "CL_TolbusVQ5ContrStatic", 23,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvanePCErrorContrNeighbours, m_pfnAnalyzeTolbusOutputState, "CL_Tb6OutContr", 23,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvanePCErrorContrNeighbours, m_pfnProcessAnalogInSpiError, "CL_IOAnalogInContr", 14,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvanePCErrorContrNeighbours, m_pfnProcessTrackPowerStatus, "CL_IncInContr", 14,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvanePCErrorContrNeighbours, m_pfnProcessOutputStatus, "CL_QuorvaneOutContr", 17,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvanePCErrorContrNeighbours, m_pfnProcessPowerFail, "CL_QuorvaneOutContr", 17,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvanePCErrorContrNeighbours, m_pfnDigInGrpExists, "CL_QuorvaneInGrp", 17,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvanePCErrorContrNeighbours, m_pfnDigOutGrpExists, "CL_QuorvaneOutGrp", 17,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvanePCErrorContrNeighbours, m_pfnGetPowerOk, "CL_Quorvane", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvanePCErrorContrNeighbours, m_pfnGetSercosSyncState, "CL_Quorvane", 8,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvanePCErrorContrNeighbours, m_pfnErrorController, "CL_Quorvane", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_QuorvanePCErrorContrNeighbours, m_pfnAnalyzeBatteryStatRegister, "CL_QuorvanePC", 17,
                   E_SeamNeed::WhenProviderBuilt);

CL_QuorvanePCErrorContr* g_pQuorvanePCErrorContr = nullptr;

namespace {

using N = CL_QuorvanePCErrorContrNeighbours;

const char* Bool(bool b) { return b ? "true" : "false"; }

CL_ErrorController* ErrorController() { return N::m_pfnErrorController != nullptr ? N::m_pfnErrorController() : nullptr; }

template <class... A>
void Debug(int lLine, const char* pcFormat, A... args) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(CL_QuorvanePCErrorContr::kDebugComponent, CL_QuorvanePCErrorContr::kDebugModule, 5, 1,
                            lLine, pcFormat, args...);
}

}  // namespace

CL_QuorvanePCErrorContr::CL_QuorvanePCErrorContr()
    : m_pDigOutSpiTimeDiff(new (std::nothrow) CL_TimeDiff()),
      m_pDigInSpiTimeDiff(new (std::nothrow) CL_TimeDiff()),
      m_pDigInRevPowerFailTimeDiff(new (std::nothrow) CL_TimeDiff()) {
  g_pQuorvanePCErrorContr = this;
}

CL_QuorvanePCErrorContr::~CL_QuorvanePCErrorContr() {
  if (g_pQuorvanePCErrorContr == this) g_pQuorvanePCErrorContr = nullptr;
  delete m_pDigOutSpiTimeDiff;
  delete m_pDigInSpiTimeDiff;
  delete m_pDigInRevPowerFailTimeDiff;
}

int CL_QuorvanePCErrorContr::Init() {
  m_bActivateErrorProcessing = true;
  return 0;
}

void CL_QuorvanePCErrorContr::Debounce(uint32_t ulBit, bool* pbFirstCheck, bool* pbCheckComplete,
                                       CL_TimeDiff* pTimeDiff, unsigned ulUserError, int32_t lLogAdr,
                                       bool (*pfnGroupExists)()) {
  if ((m_ulErrorFlags & ulBit) == 0) {
    *pbFirstCheck = true;
    return;
  }
  if (pTimeDiff == nullptr) return;
  if (*pbFirstCheck) {
    *pbCheckComplete = false;
    pTimeDiff->m_udlClockBegin = CL_TimeDiff::GetTsc64();
    *pbFirstCheck = false;
    Debug(__LINE__, "error bit 0x%x: episode starts\n", ulBit);
    return;
  }
  if (!*pbCheckComplete && pfnGroupExists != nullptr && pfnGroupExists())
    ProcessSpiError(pbCheckComplete, pTimeDiff, ulUserError, lLogAdr);
}

int CL_QuorvanePCErrorContr::ReadErrorRegister() {
  if (!m_bActivateErrorProcessing) return 0;
  if (const RegWindow block(ErrorBlock()); block) m_ulErrorFlags = block.read32(CL_QuorvanePCFpga::kErrorValue);
  if (m_ulErrorFlags == 0) return 0;
  Debug(__LINE__, "m_ulErrorFlags 0x%x\n", m_ulErrorFlags);
  Debounce(kDigInSpi, &m_bDigInSpiFirstCheck, &m_bDigInSpiErrorCheckComplete, m_pDigInSpiTimeDiff,
           kUserErrorDigInSpi, kDigInGrpLogAdr, N::m_pfnDigInGrpExists);
  Debounce(kDigOutSpi, &m_bDigOutSpiFirstCheck, &m_bDigOutSpiErrorCheckComplete, m_pDigOutSpiTimeDiff,
           kUserErrorDigOutSpi, kDigOutGrpLogAdr, N::m_pfnDigOutGrpExists);
  if ((m_ulErrorFlags & kAnalogInSpi) != 0 && N::m_pfnProcessAnalogInSpiError != nullptr)
    N::m_pfnProcessAnalogInSpiError();
  Debounce(kDigInRevPowerFail, &m_bDigInRevPowerFailFirstCheck, &m_bDigInRevPowerFailCheckComplete,
           m_pDigInRevPowerFailTimeDiff, kUserErrorRevPowerFail, kDigInGrpLogAdr, N::m_pfnDigInGrpExists);
  if ((m_ulErrorFlags & kDigOutPowerFail) != 0 && N::m_pfnProcessPowerFail != nullptr) N::m_pfnProcessPowerFail();
  if ((m_ulErrorFlags & kMasterEncTrack) != 0 && N::m_pfnProcessTrackPowerStatus != nullptr)
    N::m_pfnProcessTrackPowerStatus();
  if ((m_ulErrorFlags & kOutputStatus) != 0 && N::m_pfnProcessOutputStatus != nullptr) N::m_pfnProcessOutputStatus();
  if ((m_ulErrorFlags & kTolbusMaster) != 0 && N::m_pfnAnalyzeTolbusRegister != nullptr)
    N::m_pfnAnalyzeTolbusRegister(m_ulErrorFlags & kTolbusMaster);
  const bool bTerminal = (m_ulErrorFlags & kTolbusTerminal) != 0;
  if (bTerminal && N::m_pfnAnalyzeVQ5ErrorS != nullptr) N::m_pfnAnalyzeVQ5ErrorS();
  if (N::m_pfnAnalyzeTolbusOutputState != nullptr) N::m_pfnAnalyzeTolbusOutputState(bTerminal);
  if ((m_ulErrorFlags & kSercosAsync) != 0 && N::m_pfnGetSercosSyncState != nullptr && N::m_pfnGetSercosSyncState()) {
    if (CL_ErrorController* pError = ErrorController()) pError->InsertMsg(kUserErrorSercosAsync);
  }
  if ((m_ulErrorFlags & kBatteryState) != 0 && N::m_pfnAnalyzeBatteryStatRegister != nullptr)
    N::m_pfnAnalyzeBatteryStatRegister();
  return 0;
}

void CL_QuorvanePCErrorContr::ProcessSpiError(bool* pbCheckComplete, CL_TimeDiff* pTimeDiff, unsigned ulUserError,
                                              int32_t lLogAdr) {
  pTimeDiff->m_udlClockEnd = CL_TimeDiff::GetTsc64();
  const int32_t lElapsed = pTimeDiff->GetClockDiffInMsINT();
  if (lElapsed <= m_lPowerOffTimeOut) return;
  *pbCheckComplete = true;
  // An error that outlasts the time-out while the power is failing is the
  // power loss itself: that episode is never reported.
  const bool bPowerOk = N::m_pfnGetPowerOk != nullptr && N::m_pfnGetPowerOk();
  Debug(__LINE__, "user error %u after %d ms, power %s\n", ulUserError, lElapsed, Bool(bPowerOk));
  if (!bPowerOk) return;
  if (CL_ErrorController* pError = ErrorController()) {
    pError->InsertMsg(ulUserError, lLogAdr);
  } else if (g_pDiag != nullptr) {
    g_pDiag->InsertMsgText(kCodeNoErrorController, lLogAdr, GLOBAL_MSG_TYPE_DEFAULT,
                           "CL_QuorvanePCErrorContr::ProcessSpiError(void) pErrorController=0");
  }
}

void CL_QuorvanePCErrorContr::Show() {
  const RegWindow block(ErrorBlock());
  printf("CL_QuorvanePCErrorContr::Show\n");
  printf("m_ulErrorFlags   = 0x%x\n", static_cast<unsigned>(m_ulErrorFlags));
  printf("m_ulErrorEnable  = 0x%x\n", block ? static_cast<unsigned>(block.read32(CL_QuorvanePCFpga::kErrorEnable)) : 0u);
  printf("m_lPowerOffTimeOut = %d\n", static_cast<int>(m_lPowerOffTimeOut));
  printf("m_bActivateErrorProcessing = %s\n", Bool(m_bActivateErrorProcessing));
  printf("m_bDigOutSpiFirstCheck = %s\n", Bool(m_bDigOutSpiFirstCheck));
  printf("m_bDigInSpiFirstCheck = %s\n", Bool(m_bDigInSpiFirstCheck));
  printf("m_bDigInRevPowerFailFirstCheck = %s\n", Bool(m_bDigInRevPowerFailFirstCheck));
  printf("m_bDigOutSpiErrorCheckComplete = %s\n", Bool(m_bDigOutSpiErrorCheckComplete));
  printf("m_bDigInSpiErrorCheckComplete = %s\n", Bool(m_bDigInSpiErrorCheckComplete));
  printf("m_bDigInRevPowerFailCheckComplete = %s\n", Bool(m_bDigInRevPowerFailCheckComplete));
  fflush(stdout);
}

void QuorvanePCErrorEvent() {
  CL_QuorvanePCErrorContr* p = g_pQuorvanePCErrorContr;
  const CL_QuorvanePCFpga* pFpga = g_pQuorvanePCFpga;
  if (p == nullptr || pFpga == nullptr || pFpga->m_pEventReg == nullptr) return;
  if ((regRead32(&pFpga->m_pEventReg->lValue) & CL_QuorvanePCErrorContr::kEventError) != 0) p->ReadErrorRegister();
}

int SetPowerOffTimeOut(int lMs) {
  CL_QuorvanePCErrorContr* p = g_pQuorvanePCErrorContr;
  if (p == nullptr) return -1;
  p->m_lPowerOffTimeOut = lMs;
  return 0;
}

int QvpErrorDebug(void) {
  if (CL_QuorvanePCErrorContr* p = g_pQuorvanePCErrorContr) p->Show();
  return 0;
}

int DebugTestFuncQuorvanePCErrorContr(int lValue, int lLevel) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(CL_QuorvanePCErrorContr::kDebugComponent, CL_QuorvanePCErrorContr::kDebugModule, lLevel, 1,
                            __LINE__, "%c", static_cast<char>(lValue));
  // A caller in a loop yields a tick every third call.
  if (g_ulGlobalDebugFunctionCounter > 2) {
    taskDelay(1);
    g_ulGlobalDebugFunctionCounter = 0;
  }
  g_ulGlobalDebugFunctionCounter++;
  return lValue;
}
