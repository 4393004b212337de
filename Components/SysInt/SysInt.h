#pragma once
// Interrupt lines of the board's interrupt controller: routines in C or
// compiled IEC code attached to a line, lines switched on and off, and the
// global interrupt lock that the runtime's short critical sections use.

#include "Addr32.h"
#include "CmpItf.h"

#define CMPID_SysInt 262
#define CLASSID_CSysInt 262
#define ITFID_ISysInt 262
#define CMP_VERSION_SysInt 0x03040300

// Routine kinds.
#define SYSINT_ROUTINE_IEC 1  // the routine is a cell holding an IEC entry address
#define SYSINT_ROUTINE_C 2    // a C function of one argument (the parameter)

// Written into the caller's word by SysIntDisableAll.
#define SYSINT_LOCK_MARKER 0xBADC0FFEu

// Controller line n is served by vector n + 32.
#define SYSINT_VECTOR_BASE 32

typedef struct tagSYS_INT_DESCRIPTION {
  RTS_UI32 ulDummy;
} SYS_INT_DESCRIPTION;

// A C interrupt routine.
typedef void (*PF_SYSINT_ROUTINE)(RTS_UINTPTR ulParam);

// The record behind an interrupt handle.
typedef struct tagSYS_INT_ROUTINE {
  void* pRoutine;       // C function, or the IEC routine's function cell
  RTS_UI32 ulKind;      // SYSINT_ROUTINE_*; 0 while none is registered
  RTS_UINTPTR ulParam;
  // What is connected to the vector now (the IEC dispatcher and the
  // handle, or the C routine and its parameter): disconnect exactly that.
  void* pConnected;
  RTS_UINTPTR ulConnectedArg;
} SYS_INT_ROUTINE;

// An interrupt handle (a block of the component's pool).
typedef struct tagSYS_INT {
  RTS_I32 iInterrupt;  // controller line; -1 once closed
  SYS_INT_ROUTINE* pRoutine;
} SYS_INT;

#define SYSINT_API(X)                                                                         \
  X(RTS_HANDLE, SysIntOpen,                                                                   \
    (RTS_UI32 ulInterrupt, SYS_INT_DESCRIPTION * pIntDescription, RTS_RESULT * pResult),      \
    (ulInterrupt, pIntDescription, pResult))                                                  \
  X(RTS_HANDLE, SysIntOpenByName, (const char* pszName, RTS_RESULT* pResult),                 \
    (pszName, pResult))                                                                       \
  X(RTS_RESULT, SysIntClose, (RTS_HANDLE hInterrupt), (hInterrupt))                           \
  X(RTS_RESULT, SysIntEnable, (RTS_HANDLE hInterrupt), (hInterrupt))                          \
  X(RTS_RESULT, SysIntDisable, (RTS_HANDLE hInterrupt), (hInterrupt))                         \
  X(RTS_RESULT, SysIntRegister,                                                               \
    (RTS_HANDLE hInterrupt, RTS_UI32 ulKind, void* pRoutine, RTS_UINTPTR ulParam),            \
    (hInterrupt, ulKind, pRoutine, ulParam))                                                  \
  X(RTS_RESULT, SysIntUnregister, (RTS_HANDLE hInterrupt, void* pRoutine),                    \
    (hInterrupt, pRoutine))                                                                   \
  X(RTS_RESULT, SysIntEnableAll, (RTS_UI32 * pulParam), (pulParam))                        \
  X(RTS_RESULT, SysIntDisableAll, (RTS_UI32 * pulParam), (pulParam))                       \
  X(RTS_RESULT, SysIntLevel, (void), ())

CMP_DECLARE_API(SYSINT_API)
CMP_DECLARE_ENTRY(SysInt)

// The interface: one object per opened line; the object carries the
// line's handle.
struct ISysInt : public IBase {
  // Open the line into this object and return the object.
  virtual ISysInt* ISysIntOpen(RTS_UI32 ulInterrupt, SYS_INT_DESCRIPTION* pIntDescription,
                               RTS_RESULT* pResult) = 0;
  virtual ISysInt* ISysIntOpenByName(const char* pszName, RTS_RESULT* pResult) = 0;
  // Closes the object's line and releases the object.
  virtual RTS_RESULT ISysIntClose(void) = 0;
  virtual RTS_RESULT ISysIntEnable(void) = 0;
  virtual RTS_RESULT ISysIntDisable(void) = 0;
  virtual RTS_RESULT ISysIntRegister(RTS_UI32 ulKind, void* pRoutine, RTS_UINTPTR ulParam) = 0;
  virtual RTS_RESULT ISysIntUnregister(void* pRoutine) = 0;
  virtual RTS_RESULT ISysIntEnableAll(RTS_UI32* pulParam) = 0;
  virtual RTS_RESULT ISysIntDisableAll(RTS_UI32* pulParam) = 0;
  virtual RTS_RESULT ISysIntLevel(void) = 0;
};

// Operating-system part.
RTS_RESULT SysIntOSInit(INIT_STRUCT* pInit);
RTS_RESULT SysIntOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2);
// The dispatcher connected for IEC routines; its argument is the handle.
void IntIecIsr(RTS_UINTPTR hInterrupt);

// IEC-callable wrappers: fields 32 bits (handles and pointers), result last.
typedef struct {
  RTS_UI32 ulInterrupt;
  Ptr32<SYS_INT_DESCRIPTION> pIntDescription;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 SysIntOpen;
} sysintopen_struct;

typedef struct {
  Ptr32<const char> pszName;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 SysIntOpenByName;
} sysintopenbyname_struct;

typedef struct {
  RTS_UI32 hInterrupt;
  RTS_RESULT Result;
} sysinthandle_struct;  // sysintclose, sysintenable, sysintdisable
typedef sysinthandle_struct sysintclose_struct;
typedef sysinthandle_struct sysintenable_struct;
typedef sysinthandle_struct sysintdisable_struct;

typedef struct {
  RTS_UI32 hInterrupt;
  Ptr32<RTS_UI32> pRoutine;  // the IEC routine's function cell
  RTS_UI32 ulParam;
  RTS_RESULT SysIntRegister;
} sysintregister_struct;

typedef struct {
  RTS_UI32 hInterrupt;
  Ptr32<RTS_UI32> pRoutine;
  RTS_RESULT SysIntUnregister;
} sysintunregister_struct;

// An IEC object: its first word points to its method table, whose second
// entry is the cell of the interrupt method.
typedef struct {
  RTS_UI32 hInterrupt;
  RTS_UI32 ulUnused;
  RTS_UI32 ulCheck;  // must be 262
  Ptr32<Ptr32<Ptr32<RTS_UI32>>> pObject;
  RTS_UI32 ulParam;
  RTS_RESULT SysIntRegisterInstance;
} sysintregisterinstance_struct;

typedef struct {
  RTS_UI32 hInterrupt;
  Ptr32<Ptr32<Ptr32<RTS_UI32>>> pObject;
  RTS_RESULT SysIntUnregisterInstance;
} sysintunregisterinstance_struct;

typedef struct {
  Ptr32<RTS_UI32> pulParam;
  RTS_RESULT Result;
} sysintlockword_struct;  // sysintenableall, sysintdisableall
typedef sysintlockword_struct sysintenableall_struct;
typedef sysintlockword_struct sysintdisableall_struct;

typedef struct {
  RTS_RESULT SysIntLevel;
} sysintlevel_struct;

static_assert(sizeof(sysintopen_struct) == 16, "IEC record of sysintopen");
static_assert(sizeof(sysintregister_struct) == 16, "IEC record of sysintregister");
static_assert(sizeof(sysintregisterinstance_struct) == 24, "IEC record of sysintregisterinstance");

#define SYSINT_EXPORTS(E)            \
  E(sysintopen, 0, 0)                \
  E(sysintopenbyname, 0, 0)          \
  E(sysintclose, 0, 0)               \
  E(sysintenable, 0, 0)              \
  E(sysintdisable, 0, 0)             \
  E(sysintregister, 0, 0)            \
  E(sysintunregister, 0, 0)          \
  E(sysintregisterinstance, 0, 0)    \
  E(sysintunregisterinstance, 0, 0)  \
  E(sysintenableall, 0, 0)           \
  E(sysintdisableall, 0, 0)          \
  E(sysintlevel, 0, 0)
