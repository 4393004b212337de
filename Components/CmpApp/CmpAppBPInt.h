#pragma once
// What the debugging services take from the breakpoint component: its
// imported interfaces, the flow-buffer pool and the checked code address.

#include "CmpAppBP.h"

struct ICM;
struct ICmpBinTagUtil;
struct ICmpIecTask;
struct ICmpMemPool;
struct ICmpSrv;
struct ISysMem;

template <class T>
inline T* SetResultNull(RTS_RESULT* pResult, RTS_RESULT r) {
  if (pResult != nullptr) *pResult = r;
  return nullptr;
}

// The address of ulSize bytes at the offset of a code area; null when the
// area is no code area of the application or they pass its end.
RTS_UI8* AppBPCodeAddress(APPLICATION* pApp, RTS_UI16 usArea, RTS_UI32 ulOffset, RTS_UI32 ulSize);
RTS_RESULT AppBPGetCode(void* pAddress, RTS_UI8* pbyCode, RTS_I32* piSize);
bool AppFlowListEmpty(APPLICATION* pApp);
// The debug semaphore: a task that reaches a breakpoint looks it up under it.
void AppBPDebugLock(bool bTake);
void AppBPLog(int iClass, RTS_RESULT iError, int iInfo, const char* pszFormat, ...);
RTS_HANDLE AppBPFlowServicePool(void);
ICmpMemPool* AppBPMemPool(void);
ICmpIecTask* AppBPIecTask(void);
ICmpBinTagUtil* AppBPBinTagUtil(void);
ICmpSrv* AppBPSrv(void);
ICM* AppBPCM(void);
ISysMem* AppBPSysMem(void);
