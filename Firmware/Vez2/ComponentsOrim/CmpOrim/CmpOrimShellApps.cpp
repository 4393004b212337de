// The shell's dumps of the IEC applications and of the runtime's tasks.
// The labels and their order are fixed; a label whose field the records
// here do not have shows 0.
#include <cstdio>
#include <cstring>

#include "CmpApp.h"
#include "CmpIecTask.h"
#include "CmpOrimShell.h"
#include "CmpSchedule.h"
#include "IoDrvOrim.h"
#include "SysTask.h"
#include "Vez2.h"
#include "semLib.h"

namespace {

unsigned Hex(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

void ShowGuid(const char* pcName, const RTS_GUID& g) {
  printf("%s.data1 0x%x \n", pcName, g.Data1);
  printf("%s.data2 0x%x \n", pcName, g.Data2);
  printf("%s.data3 0x%x \n", pcName, g.Data3);
  printf("%s.data4 :", pcName);
  for (RTS_UI8 b : g.Data4) printf(" %02x", b);
  printf("\n");
}

void ShowApp(ICmpApp* pApp, APPLICATION* p) {
  printf("pApplication 0x%x \n", Hex(p));
  printf("AppName %s\n", p->szName);
  for (RTS_I32 i = 0; i < APP_NUM_OF_AREAS && i < 10; i++) {
    RTS_UI8* pucData = nullptr;
    const RTS_RESULT lResult = pApp->IAppGetAreaPointer(p, i, &pucData);
    printf("lResult %d pucData 0x%x lSize %d lType %d\n", static_cast<int>(lResult), Hex(pucData),
           static_cast<int>(p->aulAreaSize[i]), p->ausAreaType[i]);
  }
  ShowGuid("CodeGuid", p->CodeGuid);
  ShowGuid("DataGuid", p->DataGuid);
  printf("bInitRetains 0x%x \n", 0u);
  printf("bInvalidateByRename 0x%x \n", static_cast<unsigned>(p->bInvalidateByRename));
  printf("bInvalidateBySetting 0x%x \n", static_cast<unsigned>(p->bInvalidateBySetting));
  printf("ulConsistencyFlags 0x%x \n", p->ulConsistency);
  printf("pfGetBooleanProperty 0x%x \n", p->pfGetBooleanProperty.raw());
  printf("pfGetTextProperty 0x%x \n", p->pfGetTextProperty.raw());
  printf("pfGetNumberProperty 0x%x \n", p->pfGetNumberProperty.raw());
  printf("pfGetVersionProperty 0x%x \n", p->pfGetVersionProperty.raw());
  printf("ulException 0x%x \n", p->ulException);
  printf("rtRetainType 0x%x\n", p->ulRetainType);
  printf("ulPSVersion 0x%x \n", 0u);
  printf("ulTargetSettingVersion 0x%x \n", 0u);
  printf("bPersistentForce 0x%x \n", static_cast<unsigned>(p->bPersistentForce));
  printf("hBPPool 0x%x \n", p->hBreakpointList);
  printf("hForcePool 0x%x \n", p->hForceList);
  printf("hSessionIdPool 0x%x \n", p->hSessionIds);
  printf("pfGlobalExit 0x%x \n", p->pfGlobalExit);
  printf("pfGlobalInit 0x%x \n", p->pfGlobalInit);
  printf("hDebugTask 0x%x \n", p->hDebugTask);
  printf("hBootproject 0x%x \n", p->hBootproject);
  printf("ulOpState 0x%x \n", p->ulOperatingState);
  printf("ulState 0x%x \n", p->ulState);
  printf("iId 0x%x \n", static_cast<unsigned>(p->iId));
  printf("pAppParent 0x%x \n", p->pParent.raw());
  if (p->pParent) printf("pAppParent Name %s \n", p->pParent->szName);
  printf("szBootprojectName %s \n", p->szBootproject);
  printf("flowControl.bDo %d \n", static_cast<int>(p->bFlowActive));
  printf("flowControl.bDoAtBreak %d \n", static_cast<int>(p->bFlowKeep));
  printf("flowControl.bMemPoolService %d \n", static_cast<int>(p->bFlowBufferFromPool));
  printf("flowControl.hPool %d \n", static_cast<int>(p->hFlowList));
  printf("flowControl.iTaskIndex %d \n", static_cast<int>(p->ulFlowTaskId));
  printf("flowControl.pbyService 0x%x \n", p->pFlowBuffer.raw());
  printf("flowControl.byPool 0x%x \n", Hex(p->FlowListPool));
  printf("pouMemorySegmentInfo.DUMMY 0x%x \n", 0u);
  printf("pouMemorySegmentInfo.ulOffset 0x%x \n", p->ulSegmentTableOffset);
  printf("pouMemorySegmentInfo.usArea 0x%x \n", p->usSegmentTableArea);
}

// The tasks whose parameter is no IEC task description.
bool NoTaskDesc(const SYS_TASK_INFO* p) {
  return strcmp(p->szName, "ProcessorLoad") == 0 || strcmp(p->szName, "SchedExceptionTask") == 0 ||
         p->tp.pParam == 0 || p->tp.pParam == 0xFFFFFFFFu;
}

// The IEC task description a task's parameter stands for: the
// description itself or the scheduler's record of it. Only descriptions
// the IEC task manager holds are taken; any other parameter is not read,
// since a task's parameter may point at anything.
const Task_Desc* KnownTaskDesc(RTS_UI32 ulParam) {
  ICmpApp* pApp = CL_Vez2::GetICmpAppRef();
  ICmpIecTask* pIecTask = CL_Vez2::GetICmpIecTask();
  if (pApp == nullptr || pIecTask == nullptr) return nullptr;
  RTS_RESULT r = ERR_FAILED;
  for (APPLICATION* pA = pApp->IAppGetFirstApp(&r); pA != nullptr && r == ERR_OK; pA = pApp->IAppGetNextApp(pA, &r)) {
    RTS_RESULT rt = ERR_FAILED;
    const RTS_I32 n = pIecTask->IIecTaskGetNumOfTasks(pA, &rt);
    for (RTS_I32 i = 0; rt == ERR_OK && i < n; i++) {
      const Task_Desc* pTd = pIecTask->IIecTaskGetByIndex(pA, i, &rt);
      if (pTd == nullptr || rt != ERR_OK) continue;
      if (Hex(pTd) == ulParam || Hex(pTd->hSched) == ulParam) return pTd;
    }
  }
  return nullptr;
}

void ShowSchedTask(const Task_Desc* pTd) {
  const auto* pSchedTask = static_cast<const SchedTaskTag*>(pTd->hSched);
  printf("SchedTask pSchedTask 0x%x\n", Hex(pSchedTask));
  if (pSchedTask == nullptr || Hex(pSchedTask) == 0xFFFFFFFFu) return;
  printf("hEvent             0x%x\n", Hex(pSchedTask->hEvent));
  printf("hTask              0x%x\n", Hex(pSchedTask->hTask));
  printf("ptd                0x%x\n", Hex(pSchedTask->ptd));
  printf("tLastActivate      %d\n", static_cast<int>(pSchedTask->tLastActivate));
  if (pSchedTask->hEvent == nullptr || pSchedTask->hEvent == RTS_INVALID_HANDLE) return;
  // The layer's event is its semaphore, held once.
  printf("pSysEvent = (CSysEvent*)pSchedTask->hEvent;\n");
  printf("pSysEvent->hEvent 0x%x\n", Hex(pSchedTask->hEvent));
  printf("pSysEvent->iRefCount %d\n", 1);
  semShow(static_cast<SEM_ID>(pSchedTask->hEvent), 1);
}

void ShowTaskInfo(const Task_Info* pInfo) {
  printf("Task_Info\n");
  if (pInfo == nullptr) return;
  printf("bProfiling                  0x%x\n", pInfo->bProfiling);
  printf("bWatchdog                   0x%x\n", pInfo->bWatchdog);
  printf("dwCycleCount                %d\n", static_cast<int>(pInfo->dwCycleCount));
  printf("dwEventFunctionPointer      0x%x\n", pInfo->dwEventFunctionPointer.raw());
  printf("dwTaskEntryFunctionPointer  0x%x\n", pInfo->dwTaskEntryFunctionPointer.raw());
  printf("dwVersion                   0x%x\n", pInfo->dwVersion);
  printf("dwWatchdogSensitivity       %d\n", static_cast<int>(pInfo->dwWatchdogSensitivity));
  printf("iJitter                     %d\n", static_cast<int>(pInfo->iJitter));
  printf("iJitterMax                  %d\n", static_cast<int>(pInfo->iJitterMax));
  printf("iJitterMin                  %d\n", static_cast<int>(pInfo->iJitterMin));
  printf("iState                      %d\n", pInfo->iState);
  printf("KindOfTask                  %d\n", pInfo->KindOfTask);
  printf("nPriority                   %d\n", pInfo->nPriority);
  printf("pJitterDistribution         0x%x\n", pInfo->pJitterDistribution.raw());
  printf("pszExternalEvent            0x%x\n", pInfo->pszExternalEvent.raw());
  if (pInfo->pszExternalEvent) printf("pszExternalEvent            %s\n", pInfo->pszExternalEvent.get());
  printf("pszName                     %s\n", pInfo->pszName ? pInfo->pszName.get() : "");
  // The word behind the cycle time, as a 32-bit state.
  printf("iState                      %d\n", static_cast<int>(pInfo->tAverageCycleTime));
  printf("tCycleTime                  %d\n", static_cast<int>(pInfo->tCycleTime));
  printf("tInterval                   %d\n", static_cast<int>(pInfo->tInterval));
  printf("tMaxCycleTime               %d\n", static_cast<int>(pInfo->tMaxCycleTime));
  printf("tMinCycleTime               %d\n", static_cast<int>(pInfo->tMinCycleTime));
  printf("tWatchdogTime               %d\n", static_cast<int>(pInfo->tWatchdogTime));
  printf("wNumOfJitterDistributions   %d\n", pInfo->wNumOfJitterDistributions);
}

void ShowTaskDesc(const Task_Desc* p) {
  printf("bIgnoreWatchdogInCycle  0x%x\n", p->bIgnoreWatchdogInCycle);
  printf("ulWatchdogCycleCount    0x%x\n", p->ulWatchdogCycleCount);
  printf("iWatchdogHitCount       0x%x\n", static_cast<unsigned>(p->iWatchdogHitCount));
  printf("hIecTask                0x%x\n", Hex(p->hIecTask));
  printf("ulStackSize             0x%x\n", p->ulStackSize);
  printf("pCppInstance            0x%x\n", Hex(p->pCppInstance));
  printf("hSched                  0x%x\n", Hex(p->hSched));
  printf("hSlotPOUPool            0x%x\n", Hex(p->hSlotPOUPool));
  printf("iId                     0x%x\n", static_cast<unsigned>(p->iId));
  printf("pAppl                   0x%x\n", Hex(p->pAppl));
  printf("pInfo                   0x%x\n", Hex(p->pInfo));
  printf("StaticSlotPool          0x%x\n", Hex(p->StaticSlotPool));
  printf("tAccumulatedCycleTime   %d\n", static_cast<int>(p->tAccumulatedCycleTime));
  printf("tCycleStart             0x%x\n", static_cast<unsigned>(p->tCycleStart));
  printf("ulStackSize              %d\n", static_cast<int>(p->ulStackSize));
  printf("Context.BP              0x%x\n", p->Context.BP);
  printf("Context.IP              0x%x\n", p->Context.IP);
  printf("Context.SP              0x%x\n", p->Context.SP);
  ShowSchedTask(p);
  ShowTaskInfo(p->pInfo);
}

void ShowSysTask(const SYS_TASK_INFO* p) {
  printf("SYS_TASK_INFO\n");
  printf("psysTaskInfo 0x%x\n", Hex(p));
  if (p == nullptr) return;
  printf("iOldState    0x%x\n", 0u);
  printf("iState       0x%x\n", p->ulFlags);
  printf("pFunction    0x%x\n", p->pfTaskFunction);
  printf("pExceptionHandler 0x%x\n", p->pfExceptionHandler);
  printf("TP.bExit     0x%x\n", p->tp.bExit);
  printf("TP.hTask     0x%x\n", p->tp.hTask);
  printf("TP.pParam    0x%x\n", p->tp.pParam);
  printf("szName       %s\n", p->szName);
  printf("uiOSHandle   0x%x\n", p->ulOSHandle);
  const RTS_UI64 ullCycleStart = p->pOSData ? p->pOSData->ullCycleStart : 0;
  printf("ulCycleStart %d\n", static_cast<int>(ullCycleStart));
  printf("ulCycleTime  %d\n", 0);
  printf("ulInterval   %d\n", static_cast<int>(p->ulInterval));
  printf("ulOSPriority %d\n", static_cast<int>(p->ulOSPriority));
  printf("ulPriority   %d\n", static_cast<int>(p->ulPriority));
  printf("ulStackSize  0x%x\n", p->ulStackSize);
  printf("Context.BP   0x%x\n", p->Context.BP);
  printf("Context.IP   0x%x\n", p->Context.IP);
  printf("Context.SP   0x%x\n", p->Context.SP);
  printf("Task_Desc\n");
  printf("ptaskdec = psysTaskInfo->TP.pParam\n");
  if (NoTaskDesc(p)) return;
  if (const Task_Desc* pTd = KnownTaskDesc(p->tp.pParam)) ShowTaskDesc(pTd);
}

}  // namespace

extern "C" {

int ShowApplication(void) {
  ICmpApp* pApp = CL_Vez2::GetICmpAppRef();
  if (pApp == nullptr) {
    printf("lAppCount %d lResult %d \n", 0, static_cast<int>(ERR_NOTINITIALIZED));
    return 0;
  }
  printf("lAppCount %d lResult %d \n", static_cast<int>(pApp->IAppGetNumOfApplications()), 0);
  RTS_RESULT r = ERR_FAILED;
  for (APPLICATION* p = pApp->IAppGetFirstApp(&r); p != nullptr && r == ERR_OK; p = pApp->IAppGetNextApp(p, &r))
    ShowApp(pApp, p);
  return 0;
}

int ShowVez2Tasks(void) {
  const int n = TaskGetNumOfTasks();
  printf("NumTasks=%d\n", n);
  for (int i = 0; i < n; i++) ShowSysTask(TaskGet(i));
  return 0;
}

}  // extern "C"
