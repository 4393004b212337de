#pragma once
// What every runtime component includes: basic types, result codes,
// handles, id types, hook numbers, the init structure exchanged with the
// component manager and the root interface IBase. Keep it small and
// stable: more than a hundred components depend on it.

#include <cstddef>
#include <cstdint>

// Fixed-size types; the component manager checks their sizes at start.
typedef int8_t RTS_I8;
typedef int16_t RTS_I16;
typedef int32_t RTS_I32;
typedef int64_t RTS_I64;
typedef uint8_t RTS_UI8;
typedef uint16_t RTS_UI16;
typedef uint32_t RTS_UI32;
typedef uint64_t RTS_UI64;
typedef uintptr_t RTS_UINTPTR;
typedef intptr_t RTS_INTPTR;
typedef size_t RTS_SIZE;
typedef uint16_t RTS_WCHAR;  // one unit of an IEC WSTRING
typedef RTS_I32 RTS_BOOL;

typedef RTS_UI32 RTS_RESULT;

// A handle is pointer-sized; all bits set is the invalid handle everywhere.
typedef void* RTS_HANDLE;
#define RTS_INVALID_HANDLE (reinterpret_cast<RTS_HANDLE>(~static_cast<uintptr_t>(0)))

// Component, class and interface ids are three separate number spaces.
typedef RTS_UI32 CMPID;
typedef RTS_UI32 CLASSID;
typedef RTS_UI32 ITFID;
typedef RTS_UI32 OBJID;

// Any function, stored or passed by address (exports, entry functions).
typedef void (*RTS_VOID_FCTPTR)(void);

// Result codes.
#define ERR_OK 0
#define ERR_FAILED 1                // failed, not found or refused
#define ERR_PARAMETER 2             // bad parameter or invalid handle
#define ERR_NOTINITIALIZED 3        // store or server not started
#define ERR_TIMEOUT 5
#define ERR_NOBUFFER 6              // out of memory or network buffers
#define ERR_PENDING 10              // busy: a hook wants to be called again
#define ERR_NOTIMPLEMENTED 12       // also: interface not supported
#define ERR_BUFFERSIZE 15           // buffer too small, text cut
#define ERR_NO_OBJECT 16            // end of list or no such object
#define ERR_NOMEMORY 17
#define ERR_DUPLICATE 18            // already exists or already done
#define ERR_MEMORYOVERWRITE 19      // memory guard damaged
#define ERR_INVALID_HANDLE 20       // invalid or empty pool
#define ERR_END_OF_OBJECT 21
#define ERR_NO_CHANGE 22
#define ERR_NOT_SUPPORTED 24        // switched off or not on this target
#define ERR_WRITE_PROTECTED 25
#define ERR_OVERFLOW 26             // limit reached
#define ERR_SIGNATURE_MISMATCH 30   // function found by name, other declaration
#define ERR_VERSION_MISMATCH 31
#define ERR_EXCEPTION 36
#define ERR_SERVICE_GROUP_NOT_REGISTERED 769
#define ERR_NO_APPLICATION_SERVICE 770

// Hooks the component manager delivers to every component.
#define CH_INIT_SYSTEM 1
#define CH_INIT 2                   // param 1: pointer to the take-over flag
#define CH_INIT2 3
#define CH_INIT3 4
#define CH_INIT_TASKS 5
#define CH_INIT_COMM 6
#define CH_INIT201 7
#define CH_INIT_SYSTEM2 8
#define CH_EXIT_COMM 10
#define CH_EXIT_TASKS 11
#define CH_EXIT3 12
#define CH_EXIT2 13
#define CH_EXIT 14
#define CH_EXIT_SYSTEM 15
#define CH_MEMORY_REPORT 16         // only to the memory garbage collector
#define CH_SHUTDOWN_DONE 17
#define CH_COMM_CYCLE 20
#define CH_COMPONENT_INITIALISED 23 // param 1: the component's name
#define CH_COMPONENT_EXITING 24     // param 1: the component's name
#define CH_COMPONENT_LOADED 25      // param 1: the component's name
#define CH_ON_REGISTER_INSTANCE 27  // params: class id, the IBase object
#define CH_ON_UNREGISTER_INSTANCE 28

// Interface id 0 always means IBase.
#define ITFID_IBase 0

// The root interface of every component object. The IBase* argument is
// the object itself; callers pass it and objects ignore it. The virtual
// destructor gives the two destructor slots behind QueryInterface.
struct IBase {
  virtual RTS_I32 AddRef(IBase* pIBase) = 0;
  virtual RTS_I32 Release(IBase* pIBase) = 0;
  // Returns the interface of that id (as the interface's own pointer) with
  // one more reference, or null with ERR_NOTIMPLEMENTED.
  virtual void* QueryInterface(IBase* pIBase, ITFID iid, RTS_RESULT* pResult) = 0;
  virtual ~IBase() {}
};

// Functions a component offers the manager, and the manager's functions
// every component keeps.
typedef RTS_RESULT (*PF_EXPORT_FUNCTIONS)(void);
typedef RTS_RESULT (*PF_IMPORT_FUNCTIONS)(void);
typedef RTS_UI32 (*PF_GET_VERSION)(void);
typedef IBase* (*PF_CREATEINSTANCE)(CLASSID cid, RTS_RESULT* pResult);
typedef RTS_RESULT (*PF_DELETEINSTANCE)(IBase* pIBase);
typedef RTS_RESULT (*PF_HOOK_FUNCTION)(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2);

typedef RTS_RESULT (*PF_REGISTER_API)(const char* pszAPIName, RTS_VOID_FCTPTR pfAPIFunction,
                                      int bExternalLibrary, RTS_UI32 ulSignatureID);
typedef RTS_RESULT (*PF_REGISTER_API2)(const char* pszAPIName, RTS_VOID_FCTPTR pfAPIFunction,
                                       int bExternalLibrary, RTS_UI32 ulSignatureID,
                                       RTS_UI32 ulVersion);
typedef RTS_RESULT (*PF_GET_API)(const char* pszAPIName, RTS_VOID_FCTPTR* ppfAPIFunction,
                                 RTS_UI32 ulSignatureID);
typedef RTS_RESULT (*PF_GET_API2)(const char* pszAPIName, RTS_VOID_FCTPTR* ppfAPIFunction,
                                  int bExternalLibrary, RTS_UI32 ulSignatureID, RTS_UI32 ulVersion);
typedef RTS_RESULT (*PF_CALL_HOOK)(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2,
                                   int bReverse);
typedef RTS_HANDLE (*PF_REGISTER_CLASS)(CMPID CmpId, CLASSID ClassId);

// Filled once by a component's entry function (the first seven) and by
// the manager before the call (the last seven). The tag name is part of
// every entry function's symbol: <Name>__Entry(tagINIT_STRUCT*).
typedef struct tagINIT_STRUCT {
  CMPID CmpId;
  PF_EXPORT_FUNCTIONS pfExportFunctions;
  PF_IMPORT_FUNCTIONS pfImportFunctions;
  PF_GET_VERSION pfGetVersion;
  PF_CREATEINSTANCE pfCreateInstance;
  PF_DELETEINSTANCE pfDeleteInstance;
  PF_HOOK_FUNCTION pfHookFunction;

  PF_REGISTER_API pfCMRegisterAPI;
  PF_GET_API pfCMGetAPI;
  PF_CALL_HOOK pfCMCallHook;
  PF_REGISTER_CLASS pfCMRegisterClass;
  PF_CREATEINSTANCE pfCMCreateInstance;
  PF_REGISTER_API2 pfCMRegisterAPI2;
  PF_GET_API2 pfCMGetAPI2;
} INIT_STRUCT;

typedef RTS_RESULT (*PF_COMPONENT_ENTRY)(INIT_STRUCT* pInitStruct);
