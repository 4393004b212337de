#pragma once
/*
 * The shape of a runtime component, written once here and expanded into
 * every component.
 *
 * A component is two files: its header (ids, types, the API list and the
 * interface) and one source (the whole component).
 *
 *   CmpFoo.h
 *     #include "CmpItf.h"
 *     #define CMPID_CmpFoo        0x0000ABCD
 *     #define CLASSID_CCmpFoo     0x0000ABCD
 *     #define ITFID_ICmpFoo       0x0000ABCD
 *     #define CMP_VERSION_CmpFoo  0x03040300
 *
 *     // The API, written once, in the interface's slot order:
 *     //   X(return type, Function, (parameters), (arguments))
 *     // A variadic function also names its va_list twin and the last
 *     // fixed parameter:
 *     //   X(return type, Function, (..., fmt, ...), (..., fmt), FunctionArg, fmt)
 *     #define CMPFOO_API(X) \
 *       X(RTS_RESULT, FooDo, (int a, char* b), (a, b)) \
 *       X(RTS_HANDLE, FooOpen, (const char* n, RTS_RESULT* pResult), (n, pResult))
 *
 *     CMP_DECLARE_API(CMPFOO_API)             // the C prototypes
 *     CMP_DECLARE_ITF(ICmpFoo, CMPFOO_API)    // IBase + IFooDo, IFooOpen
 *     CMP_DECLARE_ENTRY(CmpFoo)               // CmpFoo__Entry(INIT_STRUCT*)
 *
 *     // IEC-callable wrappers, offered by name in this order:
 *     //   E(lower-case name, signature, version)   (0 = none)
 *     #define CMPFOO_EXPORTS(E) E(foodo, 0x12345678, 0x03040000)
 *
 *   CmpFoo.cpp, top to bottom:
 *     #include "CmpFoo.h"
 *     CMP_CM_STATICS                           // the manager's functions
 *     #define CMPFOO_IMPORTS(I) I(CmpLog)      // imported interfaces
 *     CMP_IMPORT_POINTERS(CMPFOO_IMPORTS)      // static ICmpLog* pICmpLog;
 *     RTS_RESULT FooDo(int a, char* b) { ... }        // the API
 *     static void foodo(foodo_struct* p) { ... }     // IEC wrappers
 *     static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1,
 *                                    RTS_UINTPTR ulParam2) { switch ... }
 *     static RTS_RESULT ImportFunctions(void) {
 *       CMP_IMPORT_ALL(CMPFOO_IMPORTS);
 *       return ERR_OK;
 *     }
 *     CMP_EXPORTS(CMPFOO_EXPORTS)              // or CMP_NO_EXPORTS
 *     CMP_WRAPPER_CLASS(CCmpFoo, ICmpFoo, ITFID_ICmpFoo, CMPFOO_API)
 *     CMP_SINGLETON(CCmpFoo, ICmpFoo, CLASSID_CCmpFoo)  // Create/DeleteInstance
 *     CMP_VERSION(CMP_VERSION_CmpFoo)
 *     CMP_ENTRY(CmpFoo, CMPID_CmpFoo, CLASSID_CCmpFoo)
 *
 * The entry function is the registration: the manager finds it by its
 * mangled name in the symbol table, so nothing else lists the component.
 * A component with several interfaces, or with one object per handle,
 * writes its class by hand with CMP_IBASE_COUNTING (or ..._COUNTING2) and
 * CMP_FORWARDERS(LIST) for the forwarding part; CMP_OBJECT_PER_INSTANCE
 * gives it a new object per CreateInstance; CMP_ENTRY_WITH calls a function
 * of the component (resetting its statics) before the class is registered.
 */

#include <cstdarg>
#include <new>

#include "CmpStd.h"

// 4 arguments: plain function; 6: variadic function.
#define CMP_PP_SEL6(_1, _2, _3, _4, _5, _6, N, ...) N
#define CMP_PP_DISPATCH(base, ...) \
  CMP_PP_SEL6(__VA_ARGS__, base##_VA, base##_BAD, base##_FN, base##_BAD, base##_BAD, base##_BAD)(__VA_ARGS__)
#define CMP_PP_UNPAREN(...) __VA_ARGS__

// Prototypes of the C functions.
#define CMP_PROTO_FN(ret, name, params, args) ret name params;
#define CMP_PROTO_VA(ret, name, params, args, vafn, last) ret name params;
#define CMP_PROTO(...) CMP_PP_DISPATCH(CMP_PROTO, __VA_ARGS__)
#define CMP_DECLARE_API(LIST) LIST(CMP_PROTO)

// Interface slots: I<Function>, pure virtual, in list order behind IBase.
#define CMP_SLOT_FN(ret, name, params, args) virtual ret I##name params = 0;
#define CMP_SLOT_VA(ret, name, params, args, vafn, last) virtual ret I##name params = 0;
#define CMP_SLOT(...) CMP_PP_DISPATCH(CMP_SLOT, __VA_ARGS__)
#define CMP_DECLARE_ITF(Itf, LIST) \
  struct Itf : public IBase {      \
    LIST(CMP_SLOT)                 \
  };

// Forwarders: each I<Function> calls <Function> with the same arguments.
#define CMP_FWD_FN(ret, name, params, args) \
  ret I##name params override { return ::name args; }
#define CMP_FWD_VA(ret, name, params, args, vafn, last) \
  ret I##name params override {                         \
    va_list cmpAp_;                                     \
    va_start(cmpAp_, last);                             \
    ret cmpR_ = ::vafn(CMP_PP_UNPAREN args, cmpAp_);    \
    va_end(cmpAp_);                                     \
    return cmpR_;                                       \
  }
#define CMP_FWD(...) CMP_PP_DISPATCH(CMP_FWD, __VA_ARGS__)
#define CMP_FORWARDERS(LIST) LIST(CMP_FWD)

#define CMP_DECLARE_ENTRY(Name) RTS_RESULT Name##__Entry(INIT_STRUCT* pInitStruct);

// The manager's functions, kept by every component from its entry call.
#define CMP_CM_STATICS                                 \
  static PF_REGISTER_API s_pfCMRegisterAPI = nullptr;   \
  static PF_REGISTER_API2 s_pfCMRegisterAPI2 = nullptr; \
  static PF_GET_API s_pfCMGetAPI = nullptr;             \
  static PF_GET_API2 s_pfCMGetAPI2 = nullptr;           \
  static PF_CALL_HOOK s_pfCMCallHook = nullptr;         \
  static PF_REGISTER_CLASS s_pfCMRegisterClass = nullptr; \
  static PF_CREATEINSTANCE s_pfCMCreateInstance = nullptr;

// The import step for one interface: only while the pointer is empty and
// the manager's create-instance function is known. The references are
// kept for the life of the runtime.
template <class Itf>
inline void CmpImportItf(Itf*& pItf, PF_CREATEINSTANCE pfCreate, CLASSID cid, ITFID iid) {
  if (pItf != nullptr || pfCreate == nullptr) return;
  IBase* pBase = pfCreate(cid, nullptr);
  if (pBase != nullptr) pItf = static_cast<Itf*>(pBase->QueryInterface(pBase, iid, nullptr));
}
#define CMP_IMPORT(pI, Itf, cid, iid) CmpImportItf<Itf>(pI, s_pfCMCreateInstance, (cid), (iid))

// Imported interfaces, each named once in a list of the component:
//   #define CMPFOO_IMPORTS(I) I(CmpLog) I(SysTime)
//   CMP_IMPORT_POINTERS(CMPFOO_IMPORTS)   // static ICmpLog* pICmpLog; ...
//   CMP_IMPORT_ALL(CMPFOO_IMPORTS);       // in ImportFunctions
//   CMP_IMPORT_RESET(CMPFOO_IMPORTS);     // in the entry: forget a last start
// Interface I<Name> comes from class CLASSID_C<Name> with id ITFID_I<Name>.
#define CMP_IMPORT_PTR_(Name) static I##Name* pI##Name = nullptr;
#define CMP_IMPORT_ONE_(Name) CMP_IMPORT(pI##Name, I##Name, CLASSID_C##Name, ITFID_I##Name);
#define CMP_IMPORT_NULL_(Name) pI##Name = nullptr;
#define CMP_IMPORT_POINTERS(LIST) LIST(CMP_IMPORT_PTR_)
#define CMP_IMPORT_ALL(LIST) \
  do {                       \
    LIST(CMP_IMPORT_ONE_)    \
  } while (0)
#define CMP_IMPORT_RESET(LIST) \
  do {                         \
    LIST(CMP_IMPORT_NULL_)     \
  } while (0)

// Offers each IEC-callable wrapper by name; stops with 1 at the first
// refused offer. The wrapper's export name is its own name.
#define CMP_EXPORT_ONE(fn, sig, ver)                                                     \
  if (s_pfCMRegisterAPI2 == nullptr ||                                                   \
      s_pfCMRegisterAPI2(#fn, reinterpret_cast<RTS_VOID_FCTPTR>(fn), 1, (sig), (ver)) != \
          ERR_OK)                                                                        \
    return ERR_FAILED;
#define CMP_EXPORTS(LIST)                         \
  static RTS_RESULT ExportFunctions(void) {       \
    LIST(CMP_EXPORT_ONE)                          \
    return ERR_OK;                                \
  }
#define CMP_NO_EXPORTS \
  static RTS_RESULT ExportFunctions(void) { return ERR_OK; }

#define CMP_VERSION(v) \
  static RTS_UI32 CmpGetVersion(void) { return (v); }

// Reference counting of a component object: the count starts at 0 and
// the last Release deletes the object.
#define CMP_REFCOUNTING                                      \
  RTS_I32 AddRef(IBase*) override { return ++m_iRefCount; } \
  RTS_I32 Release(IBase*) override {                         \
    if (--m_iRefCount == 0) {                                \
      delete this;                                           \
      return 0;                                              \
    }                                                        \
    return m_iRefCount;                                      \
  }                                                          \
  RTS_I32 m_iRefCount = 0;

// The IBase of a counted object with one interface.
#define CMP_IBASE_COUNTING(Itf, ItfId)                                        \
  CMP_REFCOUNTING                                                             \
  void* QueryInterface(IBase*, ITFID iid, RTS_RESULT* pResult) override {     \
    if (iid == ITFID_IBase || iid == static_cast<ITFID>(ItfId)) {             \
      AddRef(this);                                                           \
      if (pResult != nullptr) *pResult = ERR_OK;                              \
      return static_cast<Itf*>(this);                                         \
    }                                                                         \
    if (pResult != nullptr) *pResult = ERR_NOTIMPLEMENTED;                    \
    return nullptr;                                                           \
  }

// The IBase of a counted object with a second interface (a log back end
// beside the component's own, say); IBase is the first.
#define CMP_IBASE_COUNTING2(Itf, ItfId, Itf2, ItfId2)                              \
  CMP_REFCOUNTING                                                                  \
  void* QueryInterface(IBase*, ITFID iid, RTS_RESULT* pResult) override {          \
    void* p = nullptr;                                                             \
    if (iid == ITFID_IBase || iid == static_cast<ITFID>(ItfId))                    \
      p = static_cast<Itf*>(this);                                                 \
    else if (iid == static_cast<ITFID>(ItfId2))                                    \
      p = static_cast<Itf2*>(this);                                                \
    if (p != nullptr) AddRef(nullptr);                                             \
    if (pResult != nullptr) *pResult = p != nullptr ? ERR_OK : ERR_NOTIMPLEMENTED; \
    return p;                                                                      \
  }

// The usual component object: one interface, forwarding only.
#define CMP_WRAPPER_CLASS(Cls, Itf, ItfId, LIST)                   \
  class Cls final : public Itf {                                   \
   public:                                                         \
    CMP_IBASE_COUNTING(Itf, ItfId)                                 \
    CMP_FORWARDERS(LIST)                                           \
    RTS_HANDLE m_hInstance = RTS_INVALID_HANDLE;                   \
  };

// One shared object per component: made on the first CreateInstance of
// the component's class, forgotten when the last reference goes.
#define CMP_SINGLETON(Cls, Itf, ClassId)                                           \
  static Cls* s_pCmpObject = nullptr;                                              \
  static IBase* CreateInstance(CLASSID cid, RTS_RESULT* pResult) {                 \
    if (cid != static_cast<CLASSID>(ClassId)) return nullptr;                      \
    if (s_pCmpObject == nullptr) s_pCmpObject = new Cls();                         \
    IBase* pBase = static_cast<Itf*>(s_pCmpObject);                                \
    return static_cast<IBase*>(static_cast<Itf*>(                                  \
        pBase->QueryInterface(pBase, ITFID_IBase, pResult)));                      \
  }                                                                                \
  static RTS_RESULT DeleteInstance(IBase* pIBase) {                                \
    if (pIBase != nullptr && pIBase->Release(pIBase) == 0) s_pCmpObject = nullptr; \
    return ERR_OK;                                                                 \
  }

// One new object per CreateInstance, for components with an object per
// handle: the caller holds its only reference and the object goes with
// the last Release.
#define CMP_OBJECT_PER_INSTANCE(Cls, Itf, ClassId)                              \
  static IBase* CreateInstance(CLASSID cid, RTS_RESULT* pResult) {              \
    if (cid != static_cast<CLASSID>(ClassId)) return nullptr;                   \
    Cls* pObj = new (std::nothrow) Cls();                                       \
    if (pObj == nullptr) {                                                      \
      if (pResult != nullptr) *pResult = ERR_NOMEMORY;                          \
      return nullptr;                                                           \
    }                                                                           \
    IBase* pBase = static_cast<Itf*>(pObj);                                     \
    return static_cast<IBase*>(                                                 \
        static_cast<Itf*>(pBase->QueryInterface(pBase, ITFID_IBase, pResult))); \
  }                                                                             \
  static RTS_RESULT DeleteInstance(IBase* pIBase) {                             \
    if (pIBase != nullptr) pIBase->Release(pIBase);                             \
    return ERR_OK;                                                              \
  }

// The entry function: fills the init structure, keeps the manager's
// functions and registers the component's class as its last act.
#define CMP_ENTRY_BODY(CmpIdV, ClassIdV, initCall)                            \
  {                                                                           \
    pInitStruct->CmpId = (CmpIdV);                                            \
    pInitStruct->pfExportFunctions = ExportFunctions;                         \
    pInitStruct->pfImportFunctions = ImportFunctions;                         \
    pInitStruct->pfGetVersion = CmpGetVersion;                                \
    pInitStruct->pfCreateInstance = CreateInstance;                           \
    pInitStruct->pfDeleteInstance = DeleteInstance;                           \
    pInitStruct->pfHookFunction = HookFunction;                               \
    s_pfCMRegisterAPI = pInitStruct->pfCMRegisterAPI;                         \
    s_pfCMRegisterAPI2 = pInitStruct->pfCMRegisterAPI2;                       \
    s_pfCMGetAPI = pInitStruct->pfCMGetAPI;                                   \
    s_pfCMGetAPI2 = pInitStruct->pfCMGetAPI2;                                 \
    s_pfCMCallHook = pInitStruct->pfCMCallHook;                               \
    s_pfCMRegisterClass = pInitStruct->pfCMRegisterClass;                     \
    s_pfCMCreateInstance = pInitStruct->pfCMCreateInstance;                   \
    initCall;                                                                 \
    if (s_pfCMRegisterClass == nullptr ||                                     \
        s_pfCMRegisterClass((CmpIdV), (ClassIdV)) == RTS_INVALID_HANDLE)      \
      return ERR_FAILED;                                                      \
    return ERR_OK;                                                            \
  }
#define CMP_ENTRY(Name, CmpIdV, ClassIdV) \
  RTS_RESULT Name##__Entry(INIT_STRUCT* pInitStruct) CMP_ENTRY_BODY(CmpIdV, ClassIdV, (void)0)
#define CMP_ENTRY_WITH(Name, CmpIdV, ClassIdV, initFn) \
  RTS_RESULT Name##__Entry(INIT_STRUCT* pInitStruct) CMP_ENTRY_BODY(CmpIdV, ClassIdV, initFn())
