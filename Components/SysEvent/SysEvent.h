#pragma once
// Operating-system events: binary signals with which one task wakes
// another, optionally named (a second creation by the same name gives the
// same event). An event holds at most one pending signal.

#include "Addr32.h"
#include "CmpItf.h"

#define CMPID_SysEvent 258
#define CLASSID_CSysEvent 258
#define ITFID_ISysEvent 258
#define CMP_VERSION_SysEvent 0x03040300

#define SYSEVENT_API(X)                                                                   \
  X(RTS_HANDLE, SysEventCreate, (const char* pszName, RTS_RESULT* pResult), (pszName, pResult)) \
  X(RTS_RESULT, SysEventDelete, (RTS_HANDLE hEvent), (hEvent))                            \
  X(RTS_RESULT, SysEventSet, (RTS_HANDLE hEvent), (hEvent))                               \
  X(RTS_RESULT, SysEventWait, (RTS_HANDLE hEvent, RTS_I32 iTimeoutMs), (hEvent, iTimeoutMs))

CMP_DECLARE_API(SYSEVENT_API)

// The event object: one per instance (class 258); it carries one event.
struct ISysEvent : public IBase {
  // Creates the object's event and returns the object itself; on failure
  // its handle stays invalid (see the result).
  virtual ISysEvent* ISysEventCreate(const char* pszName, RTS_RESULT* pResult) = 0;
  // Deletes the event and releases the object.
  virtual RTS_RESULT ISysEventDelete(void) = 0;
  virtual RTS_RESULT ISysEventSet(void) = 0;
  virtual RTS_RESULT ISysEventWait(RTS_I32 iTimeoutMs) = 0;
};

CMP_DECLARE_ENTRY(SysEvent)

// Operating-system part.
RTS_RESULT SysEventOSInit(INIT_STRUCT* pInit);
RTS_RESULT SysEventOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2);

// IEC-callable wrappers: arguments as 32-bit fields in order, then the
// result; all bits set is the invalid handle.
typedef struct {
  Ptr32<const char> pszName;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 SysEventCreate;
} syseventcreate_struct;

typedef struct {
  RTS_UI32 hEvent;
  RTS_RESULT SysEventDelete;
} syseventdelete_struct;

typedef struct {
  RTS_UI32 hEvent;
  RTS_RESULT SysEventSet;
} syseventset_struct;

typedef struct {
  RTS_UI32 hEvent;
  RTS_I32 iTimeoutMs;
  RTS_RESULT SysEventWait;
} syseventwait_struct;

static_assert(sizeof(syseventcreate_struct) == 12, "IEC record of syseventcreate");
static_assert(sizeof(syseventwait_struct) == 12, "IEC record of syseventwait");

#define SYSEVENT_EXPORTS(E) \
  E(syseventwait, 0, 0)     \
  E(syseventset, 0, 0)      \
  E(syseventdelete, 0, 0)   \
  E(syseventcreate, 0, 0)
