#pragma once
// The manager's own view of the interfaces it imports from the system
// components. Only the slot positions and the operations the manager
// calls matter; the other slots are placeholders. Each slot list follows
// the component's interface definition, so a real component object of
// that interface is called correctly through this view.

#include <cstdarg>

#include "CmpStd.h"

#define CM_SLOT_PAD(n) virtual void cmPad##n() = 0;

namespace cmimp {

// Class and interface ids of the imports.
enum : RTS_UI32 {
  CLASSID_CCmpLog = 21, ITFID_ICmpLog = 10,
  CLASSID_CSysTask = 276, ITFID_ISysTask = 276,
  CLASSID_CSysCpuHandling = 257, ITFID_ISysCpuHandling = 257,
  CLASSID_CSysTarget = 274, ITFID_ISysTarget = 274,
  CLASSID_CSysOut = 267, ITFID_ISysOut = 267,
  CLASSID_CCmpEventMgr = 45, ITFID_ICmpEventMgr = 36,
  CLASSID_CSysTime = 277, ITFID_ISysTime = 277,
  CLASSID_CCmpMemGC = 40, ITFID_ICmpMemGC = 18,
  CLASSID_CCmpMemPool = 39, ITFID_ICmpMemPool = 19,
  CLASSID_CSysMem = 264, ITFID_ISysMem = 264,
  CLASSID_CCmpSettings = 28, ITFID_ICmpSettings = 8,
};

// Logger: slots 5..28, LogAdd at 14.
struct ICmpLog : public IBase {
  CM_SLOT_PAD(5) CM_SLOT_PAD(6) CM_SLOT_PAD(7) CM_SLOT_PAD(8) CM_SLOT_PAD(9)
  CM_SLOT_PAD(10) CM_SLOT_PAD(11) CM_SLOT_PAD(12) CM_SLOT_PAD(13)
  virtual RTS_RESULT ILogAdd(RTS_HANDLE hLogger, CMPID CmpId, int iClassID, RTS_RESULT iErrorID,
                             int iInfoID, const char* pszInfo, ...) = 0;
  virtual RTS_RESULT ILogAddArg(RTS_HANDLE hLogger, CMPID CmpId, int iClassID,
                                RTS_RESULT iErrorID, int iInfoID, const char* pszInfo,
                                va_list argList) = 0;
};

// Settings: slots 5..14.
struct ICmpSettings : public IBase {
  virtual RTS_RESULT ISettgSetDatabaseName(const char* pszName) = 0;
  virtual RTS_RESULT ISettgSetOptions(int iOptions) = 0;
  virtual int ISettgIsOptionSplitDatabases(void) = 0;
  virtual RTS_RESULT ISettgGetIntValue(const char* pszSection, const char* pszKey,
                                       RTS_I32* piValue, int iDefault, int bCached) = 0;
  CM_SLOT_PAD(9)
  virtual RTS_RESULT ISettgGetStringValue(const char* pszSection, const char* pszKey,
                                          char* pszValue, int* piLen, const char* pszDefault,
                                          int bCached) = 0;
};

// Memory pools: slots 5..25.
struct ICmpMemPool : public IBase {
  virtual RTS_HANDLE IMemPoolCreateDynamic(const char* pszComponentName, RTS_UI32 ulNumBlocks,
                                           RTS_SIZE ulBlockSize, RTS_RESULT* pResult) = 0;
  virtual RTS_HANDLE IMemPoolCreateStatic(RTS_SIZE ulBlockSize, RTS_SIZE ulMemSize,
                                          void* pMemory, RTS_RESULT* pResult) = 0;
  virtual RTS_RESULT IMemPoolExtendDynamic(RTS_HANDLE hMemPool, const char* pszComponentName,
                                           RTS_UI32 ulNumBlocks) = 0;
  CM_SLOT_PAD(8)
  virtual RTS_RESULT IMemPoolDelete(RTS_HANDLE hMemPool, const char* pszComponentName) = 0;
  virtual void* IMemPoolGetBlock(RTS_HANDLE hMemPool, RTS_RESULT* pResult) = 0;
  CM_SLOT_PAD(11) CM_SLOT_PAD(12)
  virtual RTS_RESULT IMemPoolPutBlock(void* pBlock) = 0;
  CM_SLOT_PAD(14)
  virtual RTS_RESULT IMemPoolAppendUsedBlock(void* pBlock) = 0;
  CM_SLOT_PAD(16) CM_SLOT_PAD(17) CM_SLOT_PAD(18) CM_SLOT_PAD(19) CM_SLOT_PAD(20)
  CM_SLOT_PAD(21) CM_SLOT_PAD(22)
  virtual RTS_RESULT IMemPoolLock(RTS_HANDLE hMemPool) = 0;
  virtual RTS_RESULT IMemPoolUnlock(RTS_HANDLE hMemPool) = 0;
};

// Memory: slots 5..14.
struct ISysMem : public IBase {
  virtual void* ISysMemAllocData(const char* pszComponentName, RTS_SIZE ulSize,
                                 RTS_RESULT* pResult) = 0;
  CM_SLOT_PAD(6)
  virtual RTS_RESULT ISysMemFreeData(const char* pszComponentName, void* pData) = 0;
};

// Time base: slots 5..7.
struct ISysTime : public IBase {
  virtual RTS_UI32 ISysTimeGetMs(void) = 0;
};

// Console output: slots 5..11.
struct ISysOut : public IBase {
  CM_SLOT_PAD(5)
  virtual RTS_RESULT ISysOutVPrintf(const char* pszFormat, va_list pargList) = 0;
};


// Events: slots 5..23.
struct ICmpEventMgr : public IBase {
  virtual RTS_HANDLE IEventCreate(RTS_UI32 ulEventId, CMPID CmpIdProvider,
                                  RTS_RESULT* pResult) = 0;
  CM_SLOT_PAD(6)
  virtual RTS_RESULT IEventDelete(RTS_HANDLE hEvent) = 0;
  CM_SLOT_PAD(8) CM_SLOT_PAD(9) CM_SLOT_PAD(10) CM_SLOT_PAD(11) CM_SLOT_PAD(12)
  CM_SLOT_PAD(13) CM_SLOT_PAD(14) CM_SLOT_PAD(15) CM_SLOT_PAD(16) CM_SLOT_PAD(17)
  CM_SLOT_PAD(18) CM_SLOT_PAD(19) CM_SLOT_PAD(20)
  virtual RTS_RESULT IEventPost(RTS_HANDLE hEvent, void* pEventParam) = 0;
  virtual RTS_RESULT IEventPost2(RTS_HANDLE hEvent, RTS_UI16 usParamId, RTS_UI16 usVersion,
                                 void* pParameter) = 0;
};

}  // namespace cmimp
