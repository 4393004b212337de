#pragma once
// The user database's own view of the interfaces it imports: only the
// slot positions and the operations it calls matter, the other slots are
// placeholders. Each slot list follows the component's interface
// definition, so the real component object is called correctly through
// this view.

#include "CmpStd.h"

#define USERDB_SLOT_PAD(n) \
  virtual void userdbPad##n() {}

namespace userdbimp {

enum : RTS_UI32 {
  kClassMemPool = 39, kItfMemPool = 19,
  kClassSysMem = 264, kItfSysMem = 264,
  kClassSysFile = 260, kItfSysFile = 260,
  kClassSettings = 28, kItfSettings = 8,
};

// File access modes.
enum : RTS_UI32 { kAmRead = 0, kAmWrite = 1 };

// Memory pools: slots 5..25.
struct ICmpMemPool : public IBase {
  USERDB_SLOT_PAD(5)
  virtual RTS_HANDLE IMemPoolCreateStatic(RTS_SIZE ulBlockSize, RTS_SIZE ulMemSize, void* pMemory,
                                          RTS_RESULT* pResult) = 0;
  USERDB_SLOT_PAD(7) USERDB_SLOT_PAD(8)
  virtual RTS_RESULT IMemPoolDelete(RTS_HANDLE hMemPool, const char* pszComponentName) = 0;
  USERDB_SLOT_PAD(10)
  virtual void* IMemPoolGetBlock2(RTS_HANDLE hMemPool, int iUnused, const char* pszComponentName,
                                  RTS_RESULT* pResult) = 0;
  USERDB_SLOT_PAD(12)
  virtual RTS_RESULT IMemPoolPutBlock(void* pBlock) = 0;
  USERDB_SLOT_PAD(14) USERDB_SLOT_PAD(15) USERDB_SLOT_PAD(16) USERDB_SLOT_PAD(17)
  USERDB_SLOT_PAD(18) USERDB_SLOT_PAD(19) USERDB_SLOT_PAD(20) USERDB_SLOT_PAD(21)
  USERDB_SLOT_PAD(22)
  virtual RTS_RESULT IMemPoolLock(RTS_HANDLE hMemPool) = 0;
  virtual RTS_RESULT IMemPoolUnlock(RTS_HANDLE hMemPool) = 0;
};

// Memory: slots 5..14.
struct ISysMem : public IBase {
  virtual void* ISysMemAllocData(const char* pszComponentName, RTS_SIZE ulSize, RTS_RESULT* pResult) = 0;
  USERDB_SLOT_PAD(6)
  virtual RTS_RESULT ISysMemFreeData(const char* pszComponentName, void* pData) = 0;
};

// Files: slots 5..35. One object per open file: its operations work on
// the file that the object opened, and its close also gives the object's
// reference back.
struct ISysFile : public IBase {
  virtual ISysFile* ISysFileOpen(const char* pszFile, RTS_UI32 am, RTS_RESULT* pResult) = 0;
  USERDB_SLOT_PAD(6)
  virtual RTS_RESULT ISysFileClose(void) = 0;
  USERDB_SLOT_PAD(8) USERDB_SLOT_PAD(9)
  virtual RTS_SIZE ISysFileRead(unsigned char* pbyBuffer, RTS_SIZE ulSize, RTS_RESULT* pResult) = 0;
  virtual RTS_SIZE ISysFileWrite(const unsigned char* pbyBuffer, RTS_SIZE ulSize, RTS_RESULT* pResult) = 0;
};

// Settings: slots 5..14.
struct ICmpSettings : public IBase {
  USERDB_SLOT_PAD(5) USERDB_SLOT_PAD(6) USERDB_SLOT_PAD(7) USERDB_SLOT_PAD(8) USERDB_SLOT_PAD(9)
  virtual RTS_RESULT ISettgGetStringValue(const char* pszSection, const char* pszKey, char* pszValue,
                                          int* piLen, const char* pszDefault, int bCached) = 0;
};

}  // namespace userdbimp
