#include "SysTarget.h"

#include <climits>
#include <cstring>

#include "CM.h"
#include "CmpLog.h"
#include "CmpSettings.h"
#include "SysCpuHandling.h"
#include "SysMem.h"

CMP_CM_STATICS

static ICmpLog* pICmpLog;
static ISysCpuHandling* pISysCpuHandling;
static ISysTarget* pISysTarget;
static ISysMem* pISysMem;
static ICmpSettings* pICmpSettings;
static ICMUtils* pICMUtils;
static ICM* pICM;

#define SYSTARGET_SECTION "SysTarget"
// Capacity of an 8-bit setting or host name, in bytes.
#define SYSTARGET_NAME_BYTES 100

// Node name when neither the settings nor the host name give one.
static const RTS_WCHAR s_wszOsName[] = {'V', 'x', 'W', 'o', 'r', 'k', 's', '.', 0};
static const RTS_WCHAR s_wszCpuName[] = {'x', '8', '6', ' ', 0};
#define SYSTARGET_DEFAULT_NODE_LENGTH 13
// The operating system's host name when nobody set one: no name at all.
#define SYSTARGET_NO_HOST_NAME "vxTarget"

/* ---- settings and strings ---- */

static int CapacityOf(RTS_SIZE n) { return n > static_cast<RTS_SIZE>(INT_MAX) ? INT_MAX : static_cast<int>(n); }

// A 16-bit setting into the caller's buffer; true when the key exists
// (also when its value was cut to the buffer). *pnLength: its length.
static bool GetWideSetting(const char* pszKey, RTS_WCHAR* pwszBuffer, RTS_SIZE nCapacity,
                           RTS_SIZE* pnLength) {
  if (pICmpSettings == nullptr) return false;
  int iLen = CapacityOf(nCapacity);
  RTS_RESULT r = pICmpSettings->ISettgGetWStringValue(SYSTARGET_SECTION, pszKey, pwszBuffer, &iLen,
                                                      nullptr, 0);
  if (r != ERR_OK && !(r == ERR_NOBUFFER && pwszBuffer != nullptr)) return false;
  *pnLength = iLen > 0 ? static_cast<RTS_SIZE>(iLen) : 0;
  return true;
}

// An 8-bit setting into a local buffer of SYSTARGET_NAME_BYTES; the
// settings component's result (ERR_OK when the key exists).
static RTS_RESULT GetSetting(const char* pszKey, char* pszBuffer) {
  if (pICmpSettings == nullptr) return ERR_FAILED;
  int iLen = SYSTARGET_NAME_BYTES;
  RTS_RESULT r = pICmpSettings->ISettgGetStringValue(SYSTARGET_SECTION, pszKey, pszBuffer, &iLen,
                                                     nullptr, 0);
  pszBuffer[SYSTARGET_NAME_BYTES - 1] = '\0';
  return r;
}

static RTS_SIZE WideLength(const RTS_WCHAR* pwsz) {
  return pICMUtils != nullptr ? pICMUtils->ICMUtlwstrlen(pwsz) : CMUtlwstrlen(pwsz);
}

// Widens an 8-bit text into the buffer, cut to the capacity less one and
// always terminated; returns the characters written.
static RTS_SIZE Widen(const char* psz, RTS_WCHAR* pwszBuffer, RTS_SIZE nCapacity) {
  if (pwszBuffer == nullptr || nCapacity == 0) return 0;
  if (pICMUtils != nullptr)
    pICMUtils->ICMUtlStrToW(psz, pwszBuffer, nCapacity);
  else
    CMUtlStrToW(psz, pwszBuffer, nCapacity);
  return WideLength(pwszBuffer);
}

// The 8-bit name into the buffer (when given); the length word gets the
// characters written plus one, or without a buffer the name's length
// plus one.
static void PutName(const char* psz, RTS_WCHAR* pwszName, RTS_SIZE* pnMaxLength) {
  if (pwszName != nullptr)
    *pnMaxLength = Widen(psz, pwszName, *pnMaxLength) + 1;
  else
    *pnMaxLength = strlen(psz) + 1;
}

// Device and vendor name: 16-bit setting, 8-bit setting, then the
// adapter's text, whose full length is reported even when it was cut.
static RTS_RESULT GetIdentityName(const char* pszWideKey, const char* pszKey, const char* pszAdapter,
                                  RTS_WCHAR* pwszName, RTS_SIZE* pnMaxLength) {
  if (pnMaxLength == nullptr) return ERR_PARAMETER;
  RTS_SIZE nLength = 0;
  if (GetWideSetting(pszWideKey, pwszName, *pnMaxLength, &nLength)) {
    *pnMaxLength = nLength + 1;
    return ERR_OK;
  }
  char szValue[SYSTARGET_NAME_BYTES];
  if (GetSetting(pszKey, szValue) == ERR_OK) {
    PutName(szValue, pwszName, pnMaxLength);
    return ERR_OK;
  }
  if (pszAdapter == nullptr) pszAdapter = "";
  if (pwszName != nullptr) Widen(pszAdapter, pwszName, *pnMaxLength);
  *pnMaxLength = strlen(pszAdapter) + 1;
  return ERR_OK;
}

/* ---- the identity ---- */

RTS_RESULT SysTargetGetConfiguredNodeName(RTS_WCHAR* pwszName, RTS_SIZE* pnMaxLength) {
  if (pnMaxLength == nullptr) return ERR_PARAMETER;
  RTS_SIZE nLength = 0;
  if (GetWideSetting("NodeNameUnicode", pwszName, *pnMaxLength, &nLength)) {
    *pnMaxLength = nLength + 1;
    return ERR_OK;
  }
  char szValue[SYSTARGET_NAME_BYTES];
  RTS_RESULT r = GetSetting("NodeName", szValue);
  if (r != ERR_OK) return r;
  PutName(szValue, pwszName, pnMaxLength);
  return ERR_OK;
}

RTS_RESULT SysTargetGetNodeName(RTS_WCHAR* pwszName, RTS_SIZE* pnMaxLength) {
  if (pnMaxLength == nullptr) return ERR_PARAMETER;
  RTS_SIZE nLength = *pnMaxLength;
  if (SysTargetGetConfiguredNodeName(pwszName, &nLength) == ERR_OK) {
    *pnMaxLength = nLength;
    return ERR_OK;
  }
  char szHost[SYSTARGET_NAME_BYTES];
  if (SysTargetOSGetHostName(szHost, sizeof(szHost)) == ERR_OK && szHost[0] != '\0' &&
      strcmp(szHost, SYSTARGET_NO_HOST_NAME) != 0) {
    PutName(szHost, pwszName, pnMaxLength);
    return ERR_OK;
  }
  if (pwszName == nullptr) {
    *pnMaxLength = SYSTARGET_DEFAULT_NODE_LENGTH;
    return ERR_OK;
  }
  RTS_SIZE nCapacity = *pnMaxLength;
  if (nCapacity == 0) {
    *pnMaxLength = 1;
    return ERR_OK;
  }
  // The processor part is left off when the whole does not fit.
  CMUtlwstrcpy(pwszName, nCapacity, s_wszOsName);
  CMUtlwstrcat(pwszName, nCapacity, s_wszCpuName);
  *pnMaxLength = WideLength(pwszName) + 1;
  return ERR_OK;
}

RTS_RESULT SysTargetGetType(RTS_UI32* pulType) {
  if (pulType == nullptr) return ERR_PARAMETER;
  *pulType = SYSTARGET_TYPE_PLC;
  return ERR_OK;
}

RTS_RESULT SysTargetGetId(RTS_UI32* pulTargetId) {
  if (pulTargetId == nullptr) return ERR_PARAMETER;
  *pulTargetId = (static_cast<RTS_UI32>(g_lVez2CmpOrimVendorId) << 16) +
                 static_cast<RTS_UI32>(g_lVez2CmpOrimDeviceId);
  return ERR_OK;
}

RTS_RESULT SysTargetGetVersion(RTS_UI32* pulVersion) {
  if (pulVersion == nullptr) return ERR_PARAMETER;
  RTS_I32 iValue = static_cast<RTS_I32>(*pulVersion);
  if (pICmpSettings != nullptr &&
      pICmpSettings->ISettgGetIntValue(SYSTARGET_SECTION, "TargetVersion", &iValue,
                                       static_cast<int>(*pulVersion), 0) == ERR_OK)
    *pulVersion = static_cast<RTS_UI32>(iValue);
  else
    *pulVersion = static_cast<RTS_UI32>(g_lVez2CmpOrimDeviceVersion);
  return ERR_OK;
}

RTS_RESULT SysTargetGetDeviceName(RTS_WCHAR* pwszName, RTS_SIZE* pnMaxLength) {
  return GetIdentityName("DeviceNameUnicode", "DeviceName", g_pcVez2CmpOrimDeviceName, pwszName,
                         pnMaxLength);
}

RTS_RESULT SysTargetGetVendorName(RTS_WCHAR* pwszName, RTS_SIZE* pnMaxLength) {
  return GetIdentityName("VendorNameUnicode", "VendorName", g_pcVez2CmpOrimVendorName, pwszName,
                         pnMaxLength);
}

RTS_RESULT SysTargetGetOperatingSystemId(RTS_UI32* pulOperatingSystemId) {
  if (pulOperatingSystemId == nullptr) return ERR_PARAMETER;
  *pulOperatingSystemId = SYSTARGET_OS_VXWORKS;
  return ERR_OK;
}

RTS_RESULT SysTargetGetProcessorId(RTS_UI32* pulProcessorId) {
  if (pulProcessorId == nullptr) return ERR_PARAMETER;
  *pulProcessorId = SYSTARGET_CPU_X86;
  return ERR_OK;
}

// The board has no serial number: the text pointer is left alone.
RTS_RESULT SysTargetGetSerialNumber(char** ppszSerial, RTS_I32* pnMaxLength) {
  (void)ppszSerial;
  if (pnMaxLength == nullptr) return ERR_PARAMETER;
  *pnMaxLength = 0;
  return ERR_NOTIMPLEMENTED;
}

RTS_RESULT SysTargetGetDeviceMask(RTS_UI16* pusDeviceMask) {
  if (pusDeviceMask == nullptr) return ERR_PARAMETER;
  *pusDeviceMask = 0;
  return ERR_OK;
}

/* ---- IEC wrappers ---- */

// The IEC length word is 32 bits wide: the call works on a copy.
static RTS_RESULT CallName(RTS_RESULT (*pf)(RTS_WCHAR*, RTS_SIZE*), RTS_WCHAR* pwszName,
                           RTS_UI32* pnMaxLength) {
  if (pnMaxLength == nullptr) return pf(pwszName, nullptr);
  RTS_SIZE n = *pnMaxLength;
  RTS_RESULT r = pf(pwszName, &n);
  *pnMaxLength = n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<RTS_UI32>(n);
  return r;
}

static void systargetgetnodename(systargetgetname_struct* p) {
  p->Result = CallName(SysTargetGetNodeName, p->pwszName.get(), p->pnMaxLength.get());
}
static void systargetgetnodename2(systargetgetname2_struct* p) {
  p->Result = CallName(SysTargetGetNodeName, p->pwszName.get(), p->pnMaxLength.get());
}
static void systargetgetdevicename(systargetgetname_struct* p) {
  p->Result = CallName(SysTargetGetDeviceName, p->pwszName.get(), p->pnMaxLength.get());
}
static void systargetgetdevicename2(systargetgetname2_struct* p) {
  p->Result = CallName(SysTargetGetDeviceName, p->pwszName.get(), p->pnMaxLength.get());
}
static void systargetgetvendorname(systargetgetname_struct* p) {
  p->Result = CallName(SysTargetGetVendorName, p->pwszName.get(), p->pnMaxLength.get());
}
static void systargetgetvendorname2(systargetgetname2_struct* p) {
  p->Result = CallName(SysTargetGetVendorName, p->pwszName.get(), p->pnMaxLength.get());
}
static void systargetgettype(systargetgetvalue_struct* p) { p->Result = SysTargetGetType(p->pulValue.get()); }
static void systargetgettype2(systargetgetvalue2_struct* p) { p->Result = SysTargetGetType(p->pulValue.get()); }
static void systargetgetid(systargetgetvalue_struct* p) { p->Result = SysTargetGetId(p->pulValue.get()); }
static void systargetgetid2(systargetgetvalue2_struct* p) { p->Result = SysTargetGetId(p->pulValue.get()); }
static void systargetgetversion(systargetgetvalue_struct* p) {
  p->Result = SysTargetGetVersion(p->pulValue.get());
}
static void systargetgetversion2(systargetgetvalue2_struct* p) {
  p->Result = SysTargetGetVersion(p->pulValue.get());
}
static void systargetgetoperatingsystemid(systargetgetvalue_struct* p) {
  p->Result = SysTargetGetOperatingSystemId(p->pulValue.get());
}
static void systargetgetprocessorid(systargetgetvalue_struct* p) {
  p->Result = SysTargetGetProcessorId(p->pulValue.get());
}
static void systargetgetserialnumber(systargetgetserialnumber_struct* p) {
  char* pszSerial = nullptr;
  p->Result = SysTargetGetSerialNumber(&pszSerial, p->pnMaxLength.get());
}

/* ---- the component ---- */

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2) {
  return SysTargetOSHookFunction(ulHook, ulParam1, ulParam2);
}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT(pICmpLog, ICmpLog, CLASSID_CCmpLog, ITFID_ICmpLog);
  CMP_IMPORT(pISysCpuHandling, ISysCpuHandling, CLASSID_CSysCpuHandling, ITFID_ISysCpuHandling);
  CMP_IMPORT(pISysTarget, ISysTarget, CLASSID_CSysTarget, ITFID_ISysTarget);
  CMP_IMPORT(pISysMem, ISysMem, CLASSID_CSysMem, ITFID_ISysMem);
  CMP_IMPORT(pICmpSettings, ICmpSettings, CLASSID_CCmpSettings, ITFID_ICmpSettings);
  CMP_IMPORT(pICMUtils, ICMUtils, CLASSID_CCM, ITFID_ICMUtils);
  CMP_IMPORT(pICM, ICM, CLASSID_CCM, ITFID_ICM);
  return ERR_OK;
}

// A fresh start forgets the interfaces of an earlier one.
static void EntryInit() {
  pICmpLog = nullptr;
  pISysCpuHandling = nullptr;
  pISysTarget = nullptr;
  pISysMem = nullptr;
  pICmpSettings = nullptr;
  pICMUtils = nullptr;
  pICM = nullptr;
}

CMP_EXPORTS(SYSTARGET_EXPORTS)
CMP_WRAPPER_CLASS(CSysTarget, ISysTarget, ITFID_ISysTarget, SYSTARGET_API)
CMP_SINGLETON(CSysTarget, ISysTarget, CLASSID_CSysTarget)
CMP_VERSION(CMP_VERSION_SysTarget)

RTS_RESULT SysTarget__Entry(INIT_STRUCT* pInitStruct) {
  SysTargetOSInit(pInitStruct);
  CMP_ENTRY_BODY(CMPID_SysTarget, CLASSID_CSysTarget, EntryInit())
}
