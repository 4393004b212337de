// The manager's shell words: a replacement started by hand, the dialog
// switched on and off, the device lists shown and emptied, and the debug
// switches of the manager and of all the replacement's parts.
#include <cstdio>

#include "FastDeviceReplacementBase.h"
#include "FastDeviceReplacementBaseFile.h"
#include "FastDeviceReplacementCommon.h"
#include "FastDeviceReplacementD1D2.h"
#include "FastDeviceReplacementD1D2File.h"
#include "FastDeviceReplacementD3D4.h"
#include "FastDeviceReplacementD3D4File.h"
#include "FastDeviceReplacementException.h"
#include "FastDeviceReplacementExchange.h"
#include "FastDeviceReplacementManager.h"
#include "FastDeviceReplacementSlave.h"
#include "FastDeviceReplacementUtility.h"
#include "Quorvane.h"
#include "Sercos3.h"
#include "Sercos3App.h"
#include "Sercos3Slave.h"
#include "SercosDevice.h"
#include "taskLib.h"

namespace {
constexpr int kDebugManager = 1;
constexpr int kStatePollTicks = 10000;
}  // namespace

int ExecFastDeviceReplacementManager(void) {
  CL_Sercos3App* pApp = g_pSercos3App;
  if (pApp == nullptr || g_pQuorvane == nullptr) {
    printf("failure\n");
    return 0;
  }
  g_pQuorvane->m_lFDRStartMode = CL_FastDeviceReplacementManager::kStartModeAlways;
  uint32_t ulPhase = 0;
  pApp->WritePhaseSetPar(&ulPhase);
  uint32_t ulState = 0;
  do {
    pApp->ReadApplicationStatePar(&ulState);
    taskDelay(kStatePollTicks);
  } while (ulState != 0);
  ulPhase = 4;
  pApp->WritePhaseSetPar(&ulPhase);
  return 0;
}

int ExecFastDeviceReplacementManagerDebug(void) {
  ExecFastDeviceReplacementSetTestSwitch(3);
  FastDeviceReplacementAllDebugOn();
  return ExecFastDeviceReplacementManager();
}

int TestSetFDREnabled(int32_t lEnable) {
  CL_FastDeviceReplacementManager* pM = g_pFastDeviceReplacementManager;
  if (pM == nullptr || g_pSercos3 == nullptr) {
    printf("TestSetFDREnabled(): Failed! => g_pFastDeviceReplacementManager=%p;\n", static_cast<void*>(pM));
    return 0;
  }
  if (lEnable != 0)
    printf("TestSetFDREnabled(): g_pFastDeviceReplacementManager->StartFDR() returned %d;\n",
           static_cast<int>(pM->StartFDR(g_pSercos3)));
  else
    printf("TestSetFDREnabled(): g_pFastDeviceReplacementManager->StopFDR(FALSE,FALSE) returned %d;\n",
           static_cast<int>(pM->StopFDR(0, 0, 0)));
  return 0;
}

int TestFDRShowUnconnectedDevices(void) {
  CL_FastDeviceReplacementManager* pM = g_pFastDeviceReplacementManager;
  std::vector<CL_SercosDevice*>* pLog = pM != nullptr ? pM->GetUnconnectedDevicesLog() : nullptr;
  std::vector<S_FDRDevicePhy>* pPhy = pM != nullptr ? pM->GetUnconnectedDevicesPhy() : nullptr;
  if (pM == nullptr || pLog == nullptr || pPhy == nullptr) {
    printf("TestFDRShowUnconnectedDevices(): FAILED => unexprected NULL pointer(%p, %p, %p);\n",
           static_cast<void*>(pM), static_cast<void*>(pLog), static_cast<void*>(pPhy));
    return 0;
  }
  for (size_t i = 0; i < pLog->size(); i++) {
    CL_SercosDevice* pDev = (*pLog)[i];
    const char* pcName = pDev != nullptr ? pDev->LeseName(pDev->GibStLogAdr()) : nullptr;
    printf("UnconnectedDevices (log) [%d] = %p (%s);\n", static_cast<int>(i), static_cast<void*>(pDev),
           pcName != nullptr ? pcName : "NULL");
  }
  for (size_t i = 0; i < pPhy->size(); i++) {
    const S_FDRDevicePhy& st = (*pPhy)[i];
    printf("UnconnectedDevices (phy) [%d] = %p (SRNC=\"%.80s\",taddr=%d);\n", static_cast<int>(i),
           static_cast<const void*>(&st), st.acSerialNumber,
           st.pSlave != nullptr ? static_cast<int>(st.pSlave->m_uwTopologicalAddress) : -1);
  }
  return 0;
}

int TestFDRShow(void) {
  if (g_pQuorvane == nullptr) {
    printf("TestFDRShow(): FAILED => unexprected NULL pointer [%p];\n", static_cast<void*>(g_pQuorvane));
    return 0;
  }
  printf("Current g_pQuorvane->GetFDRConfirmationMode() = %d;\n", static_cast<int>(g_pQuorvane->m_lFDRConfirmationMode));
  printf("Current unconnected devices:\n");
  return TestFDRShowUnconnectedDevices();
}

int TestFDRClearUnconnectedDevices(void) {
  CL_FastDeviceReplacementManager* pM = g_pFastDeviceReplacementManager;
  std::vector<CL_SercosDevice*>* pLog = pM != nullptr ? pM->GetUnconnectedDevicesLog() : nullptr;
  std::vector<S_FDRDevicePhy>* pPhy = pM != nullptr ? pM->GetUnconnectedDevicesPhy() : nullptr;
  if (pM == nullptr || pLog == nullptr || pPhy == nullptr) {
    printf("TestFDRClearUnconnectedDevices(): FAILED => unexprected NULL pointer(%p, %p, %p);\n",
           static_cast<void*>(pM), static_cast<void*>(pLog), static_cast<void*>(pPhy));
    return 0;
  }
  pM->ClearUnconnectedDevicesLog();
  pM->ClearUnconnectedDevicesPhy();
  return 0;
}

int FastDeviceReplacementManagerDebugOn(void) { return fdr::DebugSwitch(kDebugManager, true); }
int FastDeviceReplacementManagerDebugOff(void) { return fdr::DebugSwitch(kDebugManager, false); }

namespace {
// The switches of the family, family file, drive family, drive file,
// coupler family, coupler file, error, manager, slave and utility.
int (*const kAllOn[])() = {FastDeviceReplacementBaseDebugOn,      FastDeviceReplacementBaseFileDebugOn,
                           FastDeviceReplacementD1D2DebugOn,      FastDeviceReplacementD1D2FileDebugOn,
                           FastDeviceReplacementD3D4DebugOn,      FastDeviceReplacementD3D4FileDebugOn,
                           FastDeviceReplacementExceptionDebugOn, FastDeviceReplacementManagerDebugOn,
                           FastDeviceReplacementSlaveDebugOn,     FastDeviceReplacementUtilityDebugOn};
int (*const kAllOff[])() = {FastDeviceReplacementBaseDebugOff,      FastDeviceReplacementBaseFileDebugOff,
                            FastDeviceReplacementD1D2DebugOff,      FastDeviceReplacementD1D2FileDebugOff,
                            FastDeviceReplacementD3D4DebugOff,      FastDeviceReplacementD3D4FileDebugOff,
                            FastDeviceReplacementExceptionDebugOff, FastDeviceReplacementManagerDebugOff,
                            FastDeviceReplacementSlaveDebugOff,     FastDeviceReplacementUtilityDebugOff};
}  // namespace

int FastDeviceReplacementAllDebugOn(void) {
  for (auto pfn : kAllOn) pfn();
  return 0;
}
int FastDeviceReplacementAllDebugOff(void) {
  for (auto pfn : kAllOff) pfn();
  return 0;
}
