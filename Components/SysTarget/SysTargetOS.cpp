#include "SysTarget.h"

#include <cstring>

#include "CM.h"
#include "CmpLog.h"
#include "CmpSettings.h"
#include "SysCpuHandling.h"
#include "SysMem.h"
#include "bootLine.h"
#include "ifLib.h"

CMP_CM_STATICS

// The identity the runtime adapter fills in before the runtime starts.
static char s_szNoName[] = "";
extern "C" {
char* g_pcVez2CmpOrimDeviceName = s_szNoName;
char* g_pcVez2CmpOrimVendorName = s_szNoName;
RTS_I32 g_lVez2CmpOrimDeviceId;
RTS_I32 g_lVez2CmpOrimDeviceVersion;
RTS_I32 g_lVez2CmpOrimVendorId;
}

// This part's own interfaces, obtained at CH_INIT_SYSTEM.
static ICmpLog* pICmpLog;
static ISysCpuHandling* pISysCpuHandling;
static ISysTarget* pISysTarget;
static ISysMem* pISysMem;
static ICmpSettings* pICmpSettings;
static ICMUtils* pICMUtils;
static ICM* pICM;

// The stack's host name: the boot line's target name.
RTS_RESULT SysTargetOSGetHostName(char* pszName, RTS_SIZE size) {
  if (pszName == nullptr || size == 0) return ERR_PARAMETER;
  char szHost[BOOT_HOST_LEN + 16];
  if (vx::gethostname(szHost, sizeof(szHost)) != OK) return ERR_FAILED;
  strncpy(pszName, szHost, size - 1);
  pszName[size - 1] = '\0';
  return ERR_OK;
}

static void SysTargetOSImport(void) {
  CMP_IMPORT(pICmpLog, ICmpLog, CLASSID_CCmpLog, ITFID_ICmpLog);
  CMP_IMPORT(pISysCpuHandling, ISysCpuHandling, CLASSID_CSysCpuHandling, ITFID_ISysCpuHandling);
  CMP_IMPORT(pISysTarget, ISysTarget, CLASSID_CSysTarget, ITFID_ISysTarget);
  CMP_IMPORT(pISysMem, ISysMem, CLASSID_CSysMem, ITFID_ISysMem);
  CMP_IMPORT(pICmpSettings, ICmpSettings, CLASSID_CCmpSettings, ITFID_ICmpSettings);
  CMP_IMPORT(pICMUtils, ICMUtils, CLASSID_CCM, ITFID_ICMUtils);
  CMP_IMPORT(pICM, ICM, CLASSID_CCM, ITFID_ICM);
}

void SysTargetOSInit(INIT_STRUCT* pInit) {
  s_pfCMRegisterAPI = pInit->pfCMRegisterAPI;
  s_pfCMRegisterAPI2 = pInit->pfCMRegisterAPI2;
  s_pfCMGetAPI = pInit->pfCMGetAPI;
  s_pfCMGetAPI2 = pInit->pfCMGetAPI2;
  s_pfCMCallHook = pInit->pfCMCallHook;
  s_pfCMRegisterClass = pInit->pfCMRegisterClass;
  s_pfCMCreateInstance = pInit->pfCMCreateInstance;
  pICmpLog = nullptr;
  pISysCpuHandling = nullptr;
  pISysTarget = nullptr;
  pISysMem = nullptr;
  pICmpSettings = nullptr;
  pICMUtils = nullptr;
  pICM = nullptr;
}

RTS_RESULT SysTargetOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT_SYSTEM:
      SysTargetOSImport();
      return ERR_OK;
    default:
      return ERR_OK;
  }
}
