#pragma once
// The runtime's lock: a recursive, priority-inheriting, deletion-safe
// mutual-exclusion semaphore of the operating system, as a plain handle
// or wrapped in a semaphore object (one object per instance).

#include "Addr32.h"
#include "CmpItf.h"

#define CMPID_SysSem 271
#define CLASSID_CSysSem 271
#define ITFID_ISysSem 271
#define CMP_VERSION_SysSem 0x03040300

#define SYSSEM_API(X)                                                  \
  X(RTS_HANDLE, SysSemCreate, (RTS_RESULT* pResult), (pResult))        \
  X(RTS_RESULT, SysSemDelete, (RTS_HANDLE hSem), (hSem))               \
  X(RTS_RESULT, SysSemEnter, (RTS_HANDLE hSem), (hSem))                \
  X(RTS_RESULT, SysSemLeave, (RTS_HANDLE hSem), (hSem))                \
  X(RTS_RESULT, SysSemTry, (RTS_HANDLE hSem), (hSem))

CMP_DECLARE_API(SYSSEM_API)

// The semaphore object: create it through the component manager
// (class 271), call ISysSemCreate and keep the object returned.
struct ISysSem : public IBase {
  // Creates the object's semaphore; returns the object itself, also when
  // the creation failed (its handle then stays invalid, see the result).
  virtual ISysSem* ISysSemCreate(RTS_RESULT* pResult) = 0;
  // Deletes the semaphore and releases the object.
  virtual RTS_RESULT ISysSemDelete(void) = 0;
  virtual RTS_RESULT ISysSemTry(void) = 0;
  virtual RTS_RESULT ISysSemEnter(void) = 0;
  virtual RTS_RESULT ISysSemLeave(void) = 0;
};

CMP_DECLARE_ENTRY(SysSem)

// A new semaphore object with its semaphore created, made through the
// component manager's create function; it holds the one reference that
// ISysSemDelete gives back. Null (result 1) when either step fails.
inline ISysSem* SysSemCreateObject(PF_CREATEINSTANCE pfCMCreateInstance, RTS_RESULT* pResult) {
  IBase* pBase = pfCMCreateInstance != nullptr ? pfCMCreateInstance(CLASSID_CSysSem, nullptr) : nullptr;
  ISysSem* pSem = nullptr;
  if (pBase != nullptr) {
    pSem = static_cast<ISysSem*>(pBase->QueryInterface(pBase, ITFID_ISysSem, nullptr));
    pBase->Release(pBase);
  }
  RTS_RESULT r = ERR_FAILED;
  if (pSem != nullptr) pSem->ISysSemCreate(&r);
  if (r != ERR_OK) {
    if (pSem != nullptr) pSem->ISysSemDelete();
    pSem = nullptr;
    r = ERR_FAILED;
  }
  if (pResult != nullptr) *pResult = r;
  return pSem;
}

// Operating-system part.
RTS_RESULT SysSemOSInit(INIT_STRUCT* pInit);
RTS_RESULT SysSemOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2);

// IEC-callable wrappers. A handle is a 32-bit field; all bits set is the
// invalid handle.
typedef struct {
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 SysSemCreate;
} syssemcreate_struct;

typedef struct {
  RTS_UI32 hSem;
  RTS_RESULT SysSemDelete;
} syssemdelete_struct;

typedef struct {
  RTS_UI32 hSem;
  RTS_RESULT SysSemEnter;
} syssementer_struct;

typedef struct {
  RTS_UI32 hSem;
  RTS_RESULT SysSemLeave;
} syssemleave_struct;

typedef struct {
  RTS_UI32 hSem;
  RTS_RESULT SysSemTry;
} syssemtry_struct;

static_assert(sizeof(syssemcreate_struct) == 8, "IEC record of syssemcreate");
static_assert(sizeof(syssemtry_struct) == 8, "IEC record of syssemtry");

#define SYSSEM_EXPORTS(E)   \
  E(syssemcreate, 0, 0)     \
  E(syssemdelete, 0, 0)     \
  E(syssementer, 0, 0)      \
  E(syssemleave, 0, 0)      \
  E(syssemtry, 0, 0)
