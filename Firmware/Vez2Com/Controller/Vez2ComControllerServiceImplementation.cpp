// The controller and application services: the controller's identity,
// its reset and diagnosis acknowledge, and the start, stop and state of
// the applications of the runtime's application manager.
#include <cstring>
#include <string>
#include <vector>

#include "CmpApp.h"
#include "CmpLog.h"
#include "CmpOrim.h"
#include "CmpOrimIecNeighbours.h"
#include "Diag.h"
#include "ObjVerwObjektContr.h"
#include "Quorvane.h"
#include "Vez2.h"
#include "Vez2ComFrame.h"
#include "Vez2ComOrimBaseServiceImplementation.h"

using Impl = CL_Vez2ComOrimBaseServiceImplementation;

namespace {

// The text of a controller parameter: at most ulSize bytes, up to the
// first NUL. The registry answers kBufferTooSmall for a longer value and
// copies the bytes that fit.
std::string ControllerText(INT32 lLogAdr, int lSize, const char* pcFunction) {
  if (g_pObjVerwObjektContr == nullptr)
    CL_Vez2ComFrame::Raise(-1, "g_pObjVerwObjektContr == NULL\n", pcFunction, __LINE__);
  std::vector<char> buffer(static_cast<size_t>(lSize), '\0');
  int lLen = lSize;
  const int32_t r = g_pObjVerwObjektContr->LeseParCom(lLogAdr, buffer.data(), &lLen);
  if (r != 0 && r != Impl::kBufferTooSmall) {
    char ac[16];
    snprintf(ac, sizeof ac, "%x", static_cast<unsigned>(lLogAdr));
    CL_Vez2ComFrame::Raise(-1, "LeseParCom result=" + std::to_string(r) + " LogAdr=0x" + ac + "\n", pcFunction,
                           __LINE__);
  }
  return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

ICmpApp* AppManagerOrRaise(const char* pcFunction) {
  ICmpApp* p = CL_Vez2::GetICmpAppRef();
  if (p == nullptr) CL_Vez2ComFrame::Raise(-1, "pICmpApp=0\n", pcFunction, __LINE__);
  return p;
}

// The application of that name; raises "<service>(<name>) failed
// pAPPLICATION=0" without one, and "<prefix>lResultFindApp=  <r>" when
// the search fails.
APPLICATION* FindOrRaise(ICmpApp* pIApp, const char* pcName, const char* pcService, const char* pcFindFailed,
                         const char* pcFunction) {
  RTS_RESULT r = ERR_FAILED;
  APPLICATION* pApp = pIApp->IAppFindApplicationByName(pcName, &r);
  if (pApp == nullptr)
    CL_Vez2ComFrame::Raise(-1, std::string(pcService) + "(" + pcName + ") failed pAPPLICATION=0\n", pcFunction,
                           __LINE__);
  if (r != ERR_OK)
    CL_Vez2ComFrame::Raise(-1, std::string(pcFindFailed) + "lResultFindApp=  " + std::to_string(r) + "\n", pcFunction,
                           __LINE__);
  return pApp;
}

// The runtime log's entry of a start (10) or stop (32), when the main
// component and its logger are there.
void LogStateChange(const APPLICATION* pApp, bool bStarted) {
  ICmpLog* pLog = CL_Vez2::GetICmpLogOrimRef();
  ICmpOrim* pOrim = CL_Vez2::GetICmpOrimRef();
  if (pLog == nullptr || pOrim == nullptr) return;
  char acName[APP_NAME_LEN + 1];
  memcpy(acName, pApp->szName, APP_NAME_LEN);
  acName[APP_NAME_LEN] = '\0';
  pLog->ILogAdd(nullptr, pOrim->IGetComponentId(), LOG_INFO, 0, bStarted ? 10 : 32,
                bStarted ? "Application <%s> started" : "Application <%s> stopped", acName);
}

constexpr RTS_I32 kStopTimeoutMs = 1000;
constexpr RTS_UI32 kStopReason = 4;

RTS_RESULT StartOrStop(ICmpApp* pIApp, APPLICATION* pApp, bool bStart) {
  return bStart ? pIApp->IAppStartApplication(pApp) : pIApp->IAppStopApplication(pApp, kStopTimeoutMs, kStopReason);
}

// One application started or stopped by name, and logged.
void StartOrStopByName(const char* pcName, bool bStart, const char* pcFunction) {
  ICmpApp* pIApp = AppManagerOrRaise(pcFunction);
  const char* pcCall = bStart ? "IAppStartApplication failed !\n" : "IAppStopApplication failed !\n";
  APPLICATION* pApp = FindOrRaise(pIApp, pcName, bStart ? "StartApplication" : "StopApplication", pcCall, pcFunction);
  const RTS_RESULT r = StartOrStop(pIApp, pApp, bStart);
  if (r != ERR_OK)
    CL_Vez2ComFrame::Raise(-1, std::string(pcCall) + "Result=  " + std::to_string(r) + "\n", pcFunction, __LINE__);
  LogStateChange(pApp, bStart);
}

// Every application in the manager's order, once; fnVisit false ends the
// walk.
template <class F>
void ForEachApplication(ICmpApp* pIApp, F fnVisit) {
  RTS_RESULT r = ERR_FAILED;
  APPLICATION* pApp = pIApp->IAppGetFirstApp(&r);
  while (r == ERR_OK && pApp != nullptr) {
    if (!fnVisit(pApp)) return;
    pApp = pIApp->IAppGetNextApp(pApp, &r);
  }
}

INT8 EveryApplicationIn(RTS_UI32 ulState, const char* pcFunction) {
  ICmpApp* pIApp = AppManagerOrRaise(pcFunction);
  bool bEvery = true;
  ForEachApplication(pIApp, [&](APPLICATION* pApp) {
    bEvery = pApp->ulState == ulState;
    return bEvery;
  });
  return bEvery ? 1 : 0;
}

void StartOrStopAll(bool bStart, const char* pcFunction) {
  ICmpApp* pIApp = AppManagerOrRaise(pcFunction);
  ForEachApplication(pIApp, [&](APPLICATION* pApp) {
    const RTS_RESULT r = StartOrStop(pIApp, pApp, bStart);
    if (r != ERR_OK)
      CL_Vez2ComFrame::Raise(-1,
                             std::string(bStart ? "IAppStartApplication" : "IAppStopApplication") +
                                 " failed Result= !\nResult=  " + std::to_string(r) + "\n",
                             pcFunction, __LINE__);
    LogStateChange(pApp, bStart);
    return true;
  });
}

}  // namespace

std::string CL_Vez2ComOrimBaseServiceImplementation::GetControllerType() {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  return ControllerText(static_cast<INT32>(kControllerTypeLogAdr), kControllerTypeSize, __PRETTY_FUNCTION__);
}

std::string CL_Vez2ComOrimBaseServiceImplementation::GetFirmwareVersion() {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  return ControllerText(static_cast<INT32>(kFirmwareVersionLogAdr), kFirmwareVersionSize, __PRETTY_FUNCTION__);
}

INT8 CL_Vez2ComOrimBaseServiceImplementation::NeedsReset() {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  return CL_Vez2::ConfigChangeNeedsReset() ? 0 : -1;
}

void CL_Vez2ComOrimBaseServiceImplementation::ResetController(UINT32 ulDelayMs) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  // The reset task takes a signed delay: a longer one would reset at once.
  if (ulDelayMs > static_cast<UINT32>(INT32_MAX))
    CL_Vez2ComFrame::Raise(-1, "delay=" + std::to_string(ulDelayMs) + " too long\n", __PRETTY_FUNCTION__, __LINE__);
  if (g_pQuorvane == nullptr) CL_Vez2ComFrame::Raise(-1, "g_pQuorvane == NULL\n", __PRETTY_FUNCTION__, __LINE__);
  using N = CL_CmpOrimIecNeighbours;
  if (N::m_pfnDisplayClear != nullptr) N::m_pfnDisplayClear();
  if (N::m_pfnDisplayLineWrite != nullptr) {
    char ac[32];
    snprintf(ac, sizeof ac, "in %d ms", static_cast<int>(ulDelayMs));
    N::m_pfnDisplayLineWrite(0, 0, "Resetting Controller");
    N::m_pfnDisplayLineWrite(1, 0, ac);
  }
  if (g_pQuorvane->SysResetDelayedAsync(static_cast<int>(ulDelayMs)) == ERROR)
    CL_Vez2ComFrame::Raise(-1, "SysResetDelayedAsync failed\n", __PRETTY_FUNCTION__, __LINE__);
}

void CL_Vez2ComOrimBaseServiceImplementation::DiagQuit() {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  if (g_pDiag == nullptr) CL_Vez2ComFrame::Raise(-1, "g_pDiag == NULL\n", __PRETTY_FUNCTION__, __LINE__);
  g_pDiag->DiagQuit();
}

INT8 CL_Vez2ComOrimBaseServiceImplementation::IsApplicationRunning(const char* pcName) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  ICmpApp* pIApp = AppManagerOrRaise(__PRETTY_FUNCTION__);
  APPLICATION* pApp =
      FindOrRaise(pIApp, pcName, "IsApplicationRunning", "IsApplicationRunning failed !\n", __PRETTY_FUNCTION__);
  return pApp->ulState == AS_RUN ? 1 : 0;
}

void CL_Vez2ComOrimBaseServiceImplementation::StartApplication(const char* pcName) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  StartOrStopByName(pcName, true, __PRETTY_FUNCTION__);
}

void CL_Vez2ComOrimBaseServiceImplementation::StopApplication(const char* pcName) {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  StartOrStopByName(pcName, false, __PRETTY_FUNCTION__);
}

INT8 CL_Vez2ComOrimBaseServiceImplementation::IsEveryApplicationRunning() {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  return EveryApplicationIn(AS_RUN, __PRETTY_FUNCTION__);
}

INT8 CL_Vez2ComOrimBaseServiceImplementation::IsEveryApplicationStopped() {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  return EveryApplicationIn(AS_STOP, __PRETTY_FUNCTION__);
}

void CL_Vez2ComOrimBaseServiceImplementation::StartAllIECPrograms() {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  StartOrStopAll(true, __PRETTY_FUNCTION__);
}

void CL_Vez2ComOrimBaseServiceImplementation::StopAllIECPrograms() {
  CL_Vez2ComTrace trace(CL_Vez2ComFrame::kSubImplementation, __PRETTY_FUNCTION__);
  StartOrStopAll(false, __PRETTY_FUNCTION__);
}
