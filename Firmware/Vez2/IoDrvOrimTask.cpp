// The main component's queries of the calling IEC task.
#include <cstring>

#include "CmpIecTask.h"
#include "IoDrvOrim.h"
#include "Vez2.h"

RTS_HANDLE CL_IoDrvOrim::GetCurrentIecTask() {
  ICmpIecTask* pIecTask = GetICmpIecTask();
  if (pIecTask == nullptr) return nullptr;
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE hTask = pIecTask->IIecTaskGetCurrent(&r);
  return r == ERR_OK && hTask != RTS_INVALID_HANDLE ? hTask : nullptr;
}

tagTask_Desc* CL_IoDrvOrim::GetCurrentIecTaskDesc() {
  RTS_HANDLE hTask = GetCurrentIecTask();
  if (hTask == nullptr) return nullptr;
  return GetICmpIecTask()->IIecTaskGetDesc(hTask);
}

tagTask_Desc* CL_IoDrvOrim::GetIecTaskDescByName(const char* pcName) {
  ICmpIecTask* pIecTask = GetICmpIecTask();
  if (pcName == nullptr || pIecTask == nullptr) return nullptr;
  tagAPPLICATION* pAppl = CL_Vez2::GetApplicationWithConfig();
  RTS_RESULT r = ERR_FAILED;
  const RTS_I32 n = pIecTask->IIecTaskGetNumOfTasks(pAppl, &r);
  for (RTS_I32 i = 0; i < n; i++) {
    Task_Desc* p = pIecTask->IIecTaskGetByIndex(pAppl, i, &r);
    if (p == nullptr || p->pInfo == nullptr || p->pInfo->pszName.get() == nullptr) continue;
    if (strcmp(p->pInfo->pszName.get(), pcName) == 0) return p;
  }
  return nullptr;
}
