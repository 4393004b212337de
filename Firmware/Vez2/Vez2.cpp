#include "Vez2.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CM.h"
#include "CMMain.h"
#include "CmpApp.h"
#include "CmpRetain.h"
#include "CmpSettings.h"
#include "Diag.h"
#include "DiagNeighbours.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "GlobalVersion.h"
#include "IoDrvOrim.h"
#include "NvramController.h"
#include "QuorvaneHwType.h"
#include "SysTarget.h"
#include "TimeOut.h"
#include "VezSrv.h"
#include "card.h"
#include "taskLib.h"

namespace {

// The adapter's debug-log component and module.
constexpr int kDebugComponent = 73;
constexpr int kDebugModule = 0;
// The complete copy a save leaves while it replaces the settings file;
// the settings store takes it up when the file itself is missing.
constexpr const char* kSettingsCopy = "ide0:\\QSYSTEM\\talo4.cf_";
char s_szVendorName[] = "Marbleton Vizurudi";
constexpr const char* kSection = "CmpOrim";

const char* TrueFalse(bool b) { return b ? "true" : "false"; }

// The settings file, or the complete copy a save left behind it.
bool SettingsPresent() {
  struct stat st;
  if (vx::stat(CL_Vez2::kSettingsFile, &st) == 0) return true;
  return vx::stat(kSettingsCopy, &st) == 0 && st.st_size > 0;
}

// One entry in the runtime log through the main component's log
// interface, while the runtime runs and both are there.
void RuntimeLogAdd(int lClass, int lErrorId, int lInfoId, const char* pcFormat, ...) {
  if (!CL_Vez2::m_bIsStarted || pcFormat == nullptr) return;
  ICmpOrim* pOrim = CL_Vez2::GetICmpOrimRef();
  ICmpLog* pLog = CL_Vez2::GetICmpLogOrimRef();
  if (pOrim == nullptr || pLog == nullptr) return;
  char ac[256];
  va_list ap;
  va_start(ap, pcFormat);
  vsnprintf(ac, sizeof ac, pcFormat, ap);
  va_end(ap);
  pLog->ILogAdd(nullptr, pOrim->IGetComponentId(), lClass, lErrorId, lInfoId, "%s", ac);
}

}  // namespace

bool CL_Vez2::m_bIsStarted = false;
bool CL_Vez2::m_bIsActiv = false;
bool CL_Vez2::m_bIsConfigOK = false;
char CL_Vez2::m_pcIPAddrConf[kIPAddrConfSize];
char CL_Vez2::m_pcIPAddrMaskConf[kIPAddrConfSize];
char CL_Vez2::m_pcGatwayIPAddrConf[kIPAddrConfSize];

// ---- start and readiness ---------------------------------------------------

void CL_Vez2::StartVez2() {
  strncpy(m_pcIPAddrConf, "192.168.100.1", kIPAddrConfSize);
  strncpy(m_pcIPAddrMaskConf, "255.255.0.0", kIPAddrConfSize);
  memset(m_pcGatwayIPAddrConf, 0, 10);
  if (!SettingsPresent()) {
    printf("%s missing: runtime not started\n", kSettingsFile);
    fflush(stdout);
    return;
  }
  // The device name text is the adapter's own, from the heap (low memory).
  char* pcDeviceName = static_cast<char*>(calloc(1, kDeviceNameSize));
  if (pcDeviceName != nullptr) {
    strcpy(pcDeviceName, GetHwType() == GLOBAL_HW_TYPE_1 ? "KZT x01C" : "KZT x00C");
    g_pcVez2CmpOrimDeviceName = pcDeviceName;
  }
  g_lVez2CmpOrimDeviceId = kDeviceId;
  // The controller object's version word: the object itself comes later.
  g_lVez2CmpOrimDeviceVersion = static_cast<int32_t>(kGlobalFWVersion);
  g_lVez2CmpOrimVendorId = kVendorId;
  g_pcVez2CmpOrimVendorName = s_szVendorName;
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 5, 0x80000000, __LINE__,
                            "g_lVez2CmpOrimDeviceVersion 0x%x g_lVez2CmpOrimVendorId=0x%x \n"
                            "g_pcVez2CmpOrimVendorName=%s g_pcVez2CmpOrimDeviceName=%s\n",
                            static_cast<unsigned>(g_lVez2CmpOrimDeviceVersion),
                            static_cast<unsigned>(g_lVez2CmpOrimVendorId), g_pcVez2CmpOrimVendorName,
                            g_pcVez2CmpOrimDeviceName);
  m_bIsStarted = true;
  GLOBAL_SEAM_LINK(CL_DiagNeighbours, m_pfnRuntimeLogAdd, RuntimeLogAdd);
  StartVez2Tsk();
}

int CL_Vez2::StartVez2Tsk() { return PlcStart(kSettingsFile); }

int CL_Vez2::WaitOnVezReady() {
  if (!m_bIsStarted) return 0;
  CL_TimeOut timeOut(kReadyTimeoutUs);
  while (g_lCycleHookCount == 0) {
    if (timeOut.IsTimeOutExpired()) {
      if (g_pDiag != nullptr) {
        g_pDiag->InsertMsgText(CL_Diag::kCodeSoftwareError, 0, GLOBAL_MSG_TYPE_DEFAULT,
                               "CL_Vez2::WaitOnVezReady TIMEOUT");
      } else {
        printf("!!!!!!!!!!!!!! CL_Vez2::WaitOnVezReady TIMEOUT\n");
        fflush(stdout);
      }
      return kErrNotReady;
    }
    taskDelay(1);
  }
  m_bIsActiv = true;
  if (g_pCIoDrvOrim != nullptr && g_pCIoDrvOrim->IGetConnectorCount() > 0) m_bIsConfigOK = true;
  return 0;
}

void CL_Vez2::Show() {
  printf("CL_Vez2::Show\n");
  printf("m_bIsActiv %s\n", TrueFalse(m_bIsActiv));
  printf("m_bIsStarted %s\n", TrueFalse(m_bIsStarted));
  printf("m_bIsConfigOK %s\n", TrueFalse(m_bIsConfigOK));
  printf("m_pcIPAddrConf %s\n", m_pcIPAddrConf);
  printf("GetIPAddrConfSize() %d\n", GetIPAddrConfSize());
  printf("m_pcIPAddrMaskConf %s\n", m_pcIPAddrMaskConf);
  printf("m_pcGatwayIPAddrConf %s\n", m_pcGatwayIPAddrConf);
  fflush(stdout);
}

int CL_Vez2::GetIPData(char* pcIPAddr, int lIPAddrSize, char* pcMask, int lMaskSize, char* pcGateway,
                       int lGatewaySize, int lLogAdr1, int lLogAdr2, int lLogAdr3) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 5, 0x80000000, __LINE__,
                            "GetIPData %p %d %p %d %p %d 0x%x 0x%x 0x%x\n", static_cast<void*>(pcIPAddr),
                            lIPAddrSize, static_cast<void*>(pcMask), lMaskSize, static_cast<void*>(pcGateway),
                            lGatewaySize, static_cast<unsigned>(lLogAdr1), static_cast<unsigned>(lLogAdr2),
                            static_cast<unsigned>(lLogAdr3));
  return 0;
}

// ---- the runtime's interfaces ------------------------------------------------

ICmpOrim* CL_Vez2::GetICmpOrimRef() { return g_pCIoDrvOrim != nullptr ? g_pCIoDrvOrim->GetItfRef() : nullptr; }
ICM* CL_Vez2::GetIComponentManagerRef() {
  return g_pCIoDrvOrim != nullptr ? g_pCIoDrvOrim->GetIComponentManagerRef() : nullptr;
}
ICmpIoMgr* CL_Vez2::GetICmpIoMgrRef() {
  return g_pCIoDrvOrim != nullptr ? g_pCIoDrvOrim->GetICmpIoMgrRef() : nullptr;
}
ICmpEventMgr* CL_Vez2::GetICmpEventMgrRef() {
  return g_pCIoDrvOrim != nullptr ? g_pCIoDrvOrim->GetICmpEventMgrRef() : nullptr;
}
ICmpApp* CL_Vez2::GetICmpAppRef() { return g_pCIoDrvOrim != nullptr ? g_pCIoDrvOrim->GetICmpAppRef() : nullptr; }
ICmpSettings* CL_Vez2::GetCmpSettingsRef() {
  return g_pCIoDrvOrim != nullptr ? g_pCIoDrvOrim->GetICmpSettingsRef() : nullptr;
}
ICmpIecTask* CL_Vez2::GetICmpIecTask() {
  return g_pCIoDrvOrim != nullptr ? g_pCIoDrvOrim->GetICmpIecTask() : nullptr;
}
ISysTask* CL_Vez2::GetISysTaskRef() { return g_pCIoDrvOrim != nullptr ? g_pCIoDrvOrim->GetISysTaskRef() : nullptr; }
ICmpLog* CL_Vez2::GetICmpLogOrimRef() {
  return g_pCIoDrvOrim != nullptr ? g_pCIoDrvOrim->GetICmpLogOrimRef() : nullptr;
}
bool CL_Vez2::CreateInstance(CLASSID ClassId, IBase** ppInstance) {
  return g_pCIoDrvOrim != nullptr && g_pCIoDrvOrim->CreateInstance(ClassId, ppInstance);
}

CL_Kel7ObjMitPar* CL_Vez2::GetDriverInstanceObject(ICM* pCM, CLASSID ClassId, int i) {
  if (pCM == nullptr) return nullptr;
  RTS_RESULT r = ERR_FAILED;
  IBase* pInstance = pCM->ICMGetInstance(ClassId, static_cast<OBJID>(i), &r);
  if (pInstance == nullptr) return nullptr;
  auto* pDrv = static_cast<ICmpIoDrv*>(pInstance->QueryInterface(pInstance, ITFID_ICmpIoDrv, &r));
  if (pDrv == nullptr) return nullptr;
  IoDrvInfo* pInfo = nullptr;
  CL_Kel7ObjMitPar* pObj = nullptr;
  if (pDrv->IIoDrvGetInfo(&pInfo) == ERR_OK && pInfo != nullptr &&
      pInfo != reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE))
    pObj = reinterpret_cast<CL_Kel7ObjMitPar*>(static_cast<uintptr_t>(pInfo->hSpecific));
  pDrv->Release(pDrv);
  return pObj;
}

// ---- the I/O configuration -----------------------------------------------------

int CL_Vez2::GetConnectorCount() { return g_pCIoDrvOrim != nullptr ? g_pCIoDrvOrim->IGetConnectorCount() : 0; }
IoConfigConnector* CL_Vez2::GetConnentorList() {
  return g_pCIoDrvOrim != nullptr ? g_pCIoDrvOrim->IGetConnentorList() : nullptr;
}
bool CL_Vez2::GetConnectorCountWithType(uint16_t usModuleType, int* plCount) {
  return g_pCIoDrvOrim != nullptr && g_pCIoDrvOrim->GetConnectorCountWithType(usModuleType, plCount);
}
bool CL_Vez2::GetObjIndexFromConnector(IoConfigConnector* pConnector, uint32_t* pulIndex) {
  return g_pCIoDrvOrim != nullptr && g_pCIoDrvOrim->GetObjIndexFromConnector(pConnector, pulIndex);
}
bool CL_Vez2::GetObjTypeNameFromConnector(IoConfigConnector* pConnector, char** ppcName) {
  return g_pCIoDrvOrim != nullptr && g_pCIoDrvOrim->GetObjTypeNameFromConnector(pConnector, ppcName);
}
int CL_Vez2::GetTaskMapListCount() { return g_pCIoDrvOrim != nullptr ? g_pCIoDrvOrim->m_lTaskMapListCount : 0; }
IoConfigTaskMap* CL_Vez2::GetTaskMapList() {
  return g_pCIoDrvOrim != nullptr ? g_pCIoDrvOrim->m_pTaskMapListOrim : nullptr;
}
uint32_t CL_Vez2::GetCrcConfigAll() { return g_pCIoDrvOrim != nullptr ? g_pCIoDrvOrim->m_ulCrcConfigAll : 0; }
void* CL_Vez2::GetExtendedConfigList() {
  return g_pCIoDrvOrim != nullptr ? g_pCIoDrvOrim->IGetExtendedConfigList() : nullptr;
}
int CL_Vez2::GetExtendedConfigCount() {
  return g_pCIoDrvOrim != nullptr ? g_pCIoDrvOrim->IGetExtendedConfigCount() : 0;
}
// Without the main component nobody can tell: a reset is the safe answer.
bool CL_Vez2::ConfigChangeNeedsReset() {
  return g_pCIoDrvOrim == nullptr || g_pCIoDrvOrim->ConfigChangeNeedsReset();
}
void CL_Vez2::SetResetRelevant(bool bRelevant) {
  if (g_pCIoDrvOrim != nullptr) g_pCIoDrvOrim->m_bResetRelevant = bRelevant;
}
// The three enumerations share one position.
void CL_Vez2::ResetReadObjAndParentObjIndex() {
  if (g_pCIoDrvOrim != nullptr) g_pCIoDrvOrim->ResetConnectorIndex();
}
void CL_Vez2::ResetReadObjCountIndex() { ResetReadObjAndParentObjIndex(); }
void CL_Vez2::ResetReadObjNameIndex() { ResetReadObjAndParentObjIndex(); }
bool CL_Vez2::GetObjAndParentObjWithLogAdr(S_LogicalAddress* pstObj, S_LogicalAddress* pstParent) {
  return g_pCIoDrvOrim != nullptr && g_pCIoDrvOrim->GetObjAndParentObjWithStLogAdr(pstObj, pstParent);
}
bool CL_Vez2::GetObjNameWithLogAdr(S_LogicalAddress* pstObj, char** ppcName, int* plLength) {
  return g_pCIoDrvOrim != nullptr && g_pCIoDrvOrim->GetObjNameWithStLogAdr(pstObj, ppcName, plLength);
}
void CL_Vez2::ResetReadParameterIndex() {
  if (g_pCIoDrvOrim != nullptr) g_pCIoDrvOrim->ResetReadParameterIndex();
}
int CL_Vez2::GetParameterWithLogAdr(S_LogicalAddress* pstPar, void** ppValue, uint16_t* pusSize,
                                    uint16_t* pusType) {
  if (g_pCIoDrvOrim == nullptr) return 0;
  return g_pCIoDrvOrim->GetParameterWithStLogAdr(pstPar, ppValue, pusSize, pusType) ? 1 : 0;
}

int CL_Vez2::GetParameterFromLogAdr(S_LogicalAddress stPar, void* pBuffer, uint32_t ulBufferSize,
                                    uint16_t* pusSize, uint16_t* pusType) {
  if (g_pCIoDrvOrim == nullptr) return -1;
  void* pValue = nullptr;
  int lResult = g_pCIoDrvOrim->GetParameterFromStLogAdr(stPar, &pValue, pusSize, pusType);
  if (pValue != nullptr && pusSize != nullptr && pBuffer != nullptr && *pusSize <= ulBufferSize)
    memcpy(pBuffer, pValue, *pusSize);
  return lResult;
}

// ---- IEC tasks -------------------------------------------------------------------

int CL_Vez2::VezTaskGetCycleCountIec() {
  return g_pCIoDrvOrim != nullptr ? g_pCIoDrvOrim->VezTaskGetCycleCountIec() : 0;
}
int CL_Vez2::VezTaskGetPriorityIec() { return g_pCIoDrvOrim != nullptr ? g_pCIoDrvOrim->VezTaskGetPriorityIec() : 0; }
int CL_Vez2::VezTaskGetCurrentIntervalIec() {
  return g_pCIoDrvOrim != nullptr ? g_pCIoDrvOrim->VezTaskGetCurrentIntervalIec() : 0;
}
int CL_Vez2::VezTaskGetIntervalIec() { return g_pCIoDrvOrim != nullptr ? g_pCIoDrvOrim->VezTaskGetIntervalIec() : 0; }
SYS_TASK_INFO* CL_Vez2::GetCurrentSysTaskInfo() {
  return g_pCIoDrvOrim != nullptr ? g_pCIoDrvOrim->GetCurrentSysTaskInfo() : nullptr;
}
int CL_Vez2::SetExternalEvent(EVTPARAM_CmpSchedule* pEvent, int lTrigger, int lArgument) {
  return g_pCIoDrvOrim != nullptr ? g_pCIoDrvOrim->SetExternalEvent(pEvent, lTrigger, lArgument) : 0;
}
void CL_Vez2::ReplaceExternVezEvents() {
  if (g_pCIoDrvOrim != nullptr) g_pCIoDrvOrim->ReplaceExternVezEvents();
}

// ---- settings of the main component ------------------------------------------------

int CL_Vez2::GetCmpOrimKey(const char* pcKey, char* pcValue, int* plSize) {
  ICmpSettings* pSettings = GetCmpSettingsRef();
  if (pSettings == nullptr) return ERR_NOTINITIALIZED;
  return pSettings->ISettgGetStringValue(kSection, pcKey, pcValue, plSize, "", 0);
}

int CL_Vez2::SetCmpOrimKey(const char* pcValue, int lValueSize, const char* pcKey) {
  ICmpSettings* pSettings = GetCmpSettingsRef();
  if (pSettings == nullptr) return ERR_NOTINITIALIZED;
  return pSettings->ISettgSetStringValue(kSection, pcKey, pcValue, lValueSize);
}

// ---- marker area ----------------------------------------------------------------------

tagAPPLICATION* CL_Vez2::GetApplicationWithConfig() {
  ICmpApp* pApp = GetICmpAppRef();
  if (pApp == nullptr) return nullptr;
  RTS_RESULT r = ERR_FAILED;
  APPLICATION* p = pApp->IAppGetFirstApp(&r);
  return r == ERR_OK ? p : nullptr;
}

int CL_Vez2::MAreaCopy(uint32_t ulOffset, uint16_t usCount, void* pDest, const void* pSrc, bool bToArea,
                       bool bPriority, bool bCheckWindow) {
  APPLICATION* pAppl = GetApplicationWithConfig();
  ICmpApp* pApp = GetICmpAppRef();
  if (pAppl == nullptr || pApp == nullptr) return -1;
  RTS_RESULT rSize = ERR_FAILED;
  RTS_RESULT rAddr = ERR_FAILED;
  uint32_t ulSize = pApp->IAppGetAreaSize(pAppl, kMAreaType, &rSize);
  uint8_t* pArea = pApp->IAppGetAreaAddress(pAppl, kMAreaType, &rAddr);
  // Offset (32 bits) and count come from clients of the legacy server and
  // the base service: tested without a sum, which could wrap.
  if (rSize != ERR_OK || rAddr != ERR_OK || ulOffset >= ulSize || usCount > ulSize - ulOffset) return -1;
  if (bCheckWindow) {
    const uint32_t ulStart = CL_VezSrv::m_ulCstServiceMAreaWriteAddr;
    const uint32_t ulLength = CL_VezSrv::m_ulCstServiceMAreaWriteByteCount;
    if (ulOffset < ulStart || ulOffset - ulStart > ulLength || usCount > ulLength - (ulOffset - ulStart))
      return -1;
  }
  if (pArea == nullptr) return -1;
  int lOldPriority = 0;
  const TASK_ID tid = taskIdSelf();
  if (bPriority) {
    taskPriorityGet(tid, &lOldPriority);
    taskPrioritySet(tid, kMAreaPriority);
  }
  // An IEC task must never see a half-written value.
  taskCpuLock();
  if (bToArea)
    memcpy(pArea + ulOffset, pSrc, usCount);
  else
    memcpy(pDest, pArea + ulOffset, usCount);
  taskCpuUnlock();
  if (bPriority) taskPrioritySet(tid, lOldPriority);
  return 0;
}

int CL_Vez2::M_Area_Read(uint32_t ulOffset, uint16_t usCount, void* pDest, bool bPriority) {
  return MAreaCopy(ulOffset, usCount, pDest, nullptr, false, bPriority, false);
}

int CL_Vez2::M_Area_Write(uint32_t ulOffset, uint16_t usCount, const void* pSrc, bool bPriority,
                          bool bCheckWindow) {
  return MAreaCopy(ulOffset, usCount, nullptr, pSrc, true, bPriority, bCheckWindow);
}

int CL_Vez2::MAreaRead(uint32_t ulOffset, uint16_t usCount, void* pDest) {
  return M_Area_Read(ulOffset, usCount, pDest, false);
}

int CL_Vez2::MAreaWrite(uint32_t ulOffset, uint16_t usCount, const void* pSrc) {
  return M_Area_Write(ulOffset, usCount, pSrc, false, false);
}

int CL_Vez2::IecMAreaWriteAccessGet(unsigned* pulStart, unsigned* pulLength) {
  unsigned ulStart = 0, ulLength = 0;
  int r = CL_VezSrv::MAreaWriteAccessParGet(ulStart, ulLength);
  if (pulStart != nullptr) *pulStart = ulStart;
  if (pulLength != nullptr) *pulLength = ulLength;
  return r;
}

int CL_Vez2::MAreaWriteAccessSet(unsigned ulStart, unsigned ulLength) {
  return CL_VezSrv::MAreaWriteAccessParSet(ulStart, ulLength);
}

// The active NVRAM segment's area less what the retain blocks hold.
int CL_Vez2::GetIECRetainSizeFree() {
  const int64_t llArea = g_pNvramController != nullptr ? g_pNvramController->GetActualNvramSegApplSize() : 0;
  const int64_t llFree = llArea - static_cast<int64_t>(RetainGetSramUsed());
  return llFree > 0 ? static_cast<int>(llFree) : 0;
}

// ---- operations kept for the legacy layer's callers ------------------------------------

int CL_Vez2::GetIECDataSizeFree() { return 0; }
int CL_Vez2::GetIECCodeSizeFree() { return 0; }
int CL_Vez2::StopProgramm() { return 0; }
int CL_Vez2::GetNumOfLoadedSymbols() { return 0; }
void* CL_Vez2::GetLoadSymbolsRef() { return nullptr; }
int CL_Vez2::SysCallFunctionBlockByIndex() { return 0; }
int CL_Vez2::SysCallFunctionByIndex() { return 0; }
void CL_Vez2::SetLoadSymbols(bool) {}
void CL_Vez2::SaveProtokoll2File(const char*, const void*, int) {}
