#pragma once
// What the three IEC libraries of the maker's firmware share: the
// component (entry, export, a new object per CreateInstance), the export
// table and the shapes of their functions.
//
// A library is one table of rows. A row names the exported text (the
// function's own name), the function, its parameter record and its
// shape; ExportFunctions offers the rows one by one. A row whose callee
// is reached through a seam is offered only while the seam is linked: an
// application that links it while its provider is missing gets the
// download's link error, never a call that does nothing.
//
// A function that only hands the record's fields, in order, to one
// callee and stores what it returns is no function of the library's own:
// its row names the callee and the fields, and makes it
// (CMP_ORIM_IEC_FORWARD, CMP_ORIM_IEC_FORWARD_SEAM).
//
// A library's source, top to bottom:
//   #include "CmpOrimFoo.h"
//   functions Fn(Fn_struct*) { ...; p->Result = ...; return p->Result; } that do more than forward
//   static const S_CmpOrimIecRow s_aCmpOrimFooRows[] = {CMP_ORIM_IEC_ROW(Fn, Result, ManagerForwarder),
//                                                        CMP_ORIM_IEC_FORWARD(Gn, Result, Callee, diA, sB), ...};
//   CmpOrimIecRows CmpOrimFooRows() { return s_aCmpOrimFooRows; }
//   CMP_ORIM_IEC_LIBRARY(CmpOrimFoo, CCmpOrimFoo, ICmpOrimFoo, CmpOrimFooRows())

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <type_traits>

#include "Addr32.h"
#include "CmpItf.h"
#include "CmpOrimIecNeighbours.h"
#include "GlobalSeams.h"
#include "Kel7LogicalAddress.h"

class CL_Kel7ObjMitPar;

// How a function reaches its callee.
enum class E_CmpOrimIecShape : uint8_t {
  Forwarder,         // the inputs in record order as the arguments of one call
  ManagerForwarder,  // a manager's operation through its global pointer; the row's code without it
  FlagAccess,        // a global switch copied out or set
  AddressPacking,    // logical addresses packed to 32 bits before the call
  ConnectorSearch,   // the object at the record's address among the I/O connectors
  RecordedReader,    // a value read and the call recorded for the IEC call test
};

struct S_CmpOrimIecRow {
  const char* pcName;           // the exported text: the function's own name
  RTS_VOID_FCTPTR pfFunction;   // Fn(Fn_struct*)
  uint32_t ulRecordSize;        // sizeof(Fn_struct)
  uint32_t ulResultOffset;      // where the result lies in the record
  E_CmpOrimIecShape eShape;
  bool (*pfnCalleeLinked)();    // null: the callee is always there
};
using CmpOrimIecRows = std::span<const S_CmpOrimIecRow>;

// The function of a row: the overload of Fn that takes its record, where
// the firmware has functions of the same name (a shell entry, say).
template <class S, class R>
RTS_VOID_FCTPTR CmpOrimIecFunction(R (*pf)(S*)) {
  return reinterpret_cast<RTS_VOID_FCTPTR>(pf);
}

#define CMP_ORIM_IEC_ROW(Fn, ResultField, Shape)                                                               \
  S_CmpOrimIecRow {                                                                                            \
    #Fn, CmpOrimIecFunction<Fn##_struct>(&Fn), static_cast<uint32_t>(sizeof(Fn##_struct)),                     \
        static_cast<uint32_t>(offsetof(Fn##_struct, ResultField)), E_CmpOrimIecShape::Shape, nullptr           \
  }
// A row whose callee is the seam Cls::Member, filled by its provider.
#define CMP_ORIM_IEC_ROW_SEAM(Fn, ResultField, Shape, Cls, Member)                                             \
  S_CmpOrimIecRow {                                                                                            \
    #Fn, CmpOrimIecFunction<Fn##_struct>(&Fn), static_cast<uint32_t>(sizeof(Fn##_struct)),                     \
        static_cast<uint32_t>(offsetof(Fn##_struct, ResultField)), E_CmpOrimIecShape::Shape,                  \
        &GlobalSeamIsSet<&Cls::Member>                                                                         \
  }

// A record's field as its callee takes it: a 32-bit pointer field as the
// pointer, a STRING field as its text, terminated in the field's last
// byte (CmpOrimIecText), any other field as it lies in the record.
template <class T>
T* CmpOrimIecArg(Ptr32<T>& p) {
  return p.get();
}
template <unsigned N>
char* CmpOrimIecArg(char (&ac)[N]) {
  CmpOrimIecText(ac);
  return ac;
}
template <class T>
T& CmpOrimIecArg(T& r) {
  return r;
}

// The function of a forwarder row: the callee (a function, or a seam
// read at each call) over the fields, its result stored in the record's
// result field and returned.
template <class S, auto pmResult, auto& rfnCallee, auto... pmFields>
auto CmpOrimIecForward(S* p) -> std::remove_reference_t<decltype(p->*pmResult)> {
  using R = std::remove_reference_t<decltype(p->*pmResult)>;
  p->*pmResult = static_cast<R>(rfnCallee(CmpOrimIecArg(p->*pmFields)...));
  return p->*pmResult;
}

// Whether a range a program hands over is its own memory: one of the
// calling task's application's areas (the application manager's
// AppCheckRange) or the task's stack. True outside applications: the
// shell and the firmware pass their own. A size the program claims for
// its buffer is never trusted instead.
bool CmpOrimIecCallerOwns(const void* p, size_t ulSize);

// Whether the range at the record's address field (none: nullptr) of
// ulSize bytes is the program's own memory (CmpOrimIecCallerOwns).
template <auto pmAddress, class S>
bool CmpOrimIecOwnsField(S* p, size_t ulSize) {
  if constexpr (std::is_null_pointer_v<decltype(pmAddress)>)
    return true;
  else
    return CmpOrimIecCallerOwns((p->*pmAddress).get(), ulSize);
}

// A forwarder whose record holds one or two addresses (pmAddress2
// nullptr: one) and a length (in bytes, times ulUnit) that each range
// has: a negative length or a range outside the program's own memory
// stores the code in the result field, and the callee is not called.
template <class S, auto pmResult, auto lCode, auto pmAddress, auto pmAddress2, auto pmLength, size_t ulUnit,
          auto& rfnCallee, auto... pmFields>
auto CmpOrimIecForwardRanged(S* p) -> std::remove_reference_t<decltype(p->*pmResult)> {
  using R = std::remove_reference_t<decltype(p->*pmResult)>;
  const auto llLength = static_cast<long long>(p->*pmLength);
  const size_t ulSize = static_cast<size_t>(llLength < 0 ? 0 : llLength) * ulUnit;
  if (llLength < 0 || !CmpOrimIecOwnsField<pmAddress>(p, ulSize) || !CmpOrimIecOwnsField<pmAddress2>(p, ulSize)) {
    p->*pmResult = static_cast<R>(lCode);
    return p->*pmResult;
  }
  p->*pmResult = static_cast<R>(rfnCallee(CmpOrimIecArg(p->*pmFields)...));
  return p->*pmResult;
}

// ", &S::f" for each field f.
#define CMP_ORIM_IEC_FIELDS(S, ...) __VA_OPT__(CMP_ORIM_IEC_EXPAND(CMP_ORIM_IEC_FIELDS_NEXT(S, __VA_ARGS__)))
#define CMP_ORIM_IEC_FIELDS_NEXT(S, f, ...) , &S::f __VA_OPT__(CMP_ORIM_IEC_FIELDS_AGAIN CMP_ORIM_IEC_PARENS(S, __VA_ARGS__))
#define CMP_ORIM_IEC_FIELDS_AGAIN() CMP_ORIM_IEC_FIELDS_NEXT
#define CMP_ORIM_IEC_PARENS ()
#define CMP_ORIM_IEC_EXPAND(...) CMP_ORIM_IEC_EXPAND4(CMP_ORIM_IEC_EXPAND4(CMP_ORIM_IEC_EXPAND4(__VA_ARGS__)))
#define CMP_ORIM_IEC_EXPAND4(...) CMP_ORIM_IEC_EXPAND2(CMP_ORIM_IEC_EXPAND2(CMP_ORIM_IEC_EXPAND2(__VA_ARGS__)))
#define CMP_ORIM_IEC_EXPAND2(...) CMP_ORIM_IEC_EXPAND1(CMP_ORIM_IEC_EXPAND1(CMP_ORIM_IEC_EXPAND1(__VA_ARGS__)))
#define CMP_ORIM_IEC_EXPAND1(...) __VA_ARGS__

#define CMP_ORIM_IEC_FORWARD_ROW(Fn, ResultField, Callee, Linked, ...)                                       \
  S_CmpOrimIecRow {                                                                                            \
    #Fn,                                                                                                       \
        CmpOrimIecFunction<Fn##_struct>(                                                                       \
            &CmpOrimIecForward<Fn##_struct, &Fn##_struct::ResultField,                                         \
                               Callee CMP_ORIM_IEC_FIELDS(Fn##_struct __VA_OPT__(, ) __VA_ARGS__)>),            \
        static_cast<uint32_t>(sizeof(Fn##_struct)), static_cast<uint32_t>(offsetof(Fn##_struct, ResultField)), \
        E_CmpOrimIecShape::Forwarder, Linked                                                                   \
  }
// A forwarder row: Fn calls Callee with the fields named, in their order.
#define CMP_ORIM_IEC_FORWARD(Fn, ResultField, Callee, ...) \
  CMP_ORIM_IEC_FORWARD_ROW(Fn, ResultField, Callee, nullptr __VA_OPT__(, ) __VA_ARGS__)
// A forwarder row whose callee is a seam (Cls::Member), filled by its
// provider: offered only while it is linked.
#define CMP_ORIM_IEC_FORWARD_SEAM(Fn, ResultField, Seam, ...) \
  CMP_ORIM_IEC_FORWARD_ROW(Fn, ResultField, Seam, &GlobalSeamIsSet<&Seam> __VA_OPT__(, ) __VA_ARGS__)

// A forwarder row as CMP_ORIM_IEC_FORWARD_ROW whose range (the address
// field Address, and Address2 unless it is nullptr, each of Length items
// of Unit bytes) must lie in the program's memory; else the result field
// takes Code (CmpOrimIecForwardRanged).
#define CMP_ORIM_IEC_FORWARD_RANGED_ROW(Fn, ResultField, Code, Address, Address2, Length, Unit, Callee, Linked, ...) \
  S_CmpOrimIecRow {                                                                                                  \
    #Fn,                                                                                                             \
        CmpOrimIecFunction<Fn##_struct>(                                                                             \
            &CmpOrimIecForwardRanged<Fn##_struct, &Fn##_struct::ResultField, Code, &Fn##_struct::Address, Address2,  \
                                     &Fn##_struct::Length, Unit,                                                     \
                                     Callee CMP_ORIM_IEC_FIELDS(Fn##_struct __VA_OPT__(, ) __VA_ARGS__)>),            \
        static_cast<uint32_t>(sizeof(Fn##_struct)), static_cast<uint32_t>(offsetof(Fn##_struct, ResultField)),       \
        E_CmpOrimIecShape::Forwarder, Linked                                                                         \
  }
// One range of Length bytes at Address.
#define CMP_ORIM_IEC_FORWARD_RANGED(Fn, ResultField, Code, Address, Length, Callee, ...)                       \
  CMP_ORIM_IEC_FORWARD_RANGED_ROW(Fn, ResultField, Code, Address, nullptr, Length, 1, Callee, nullptr __VA_OPT__(, ) \
                                      __VA_ARGS__)
#define CMP_ORIM_IEC_FORWARD_RANGED_SEAM(Fn, ResultField, Code, Address, Length, Seam, ...)                         \
  CMP_ORIM_IEC_FORWARD_RANGED_ROW(Fn, ResultField, Code, Address, nullptr, Length, 1, Seam,                         \
                                  &GlobalSeamIsSet<&Seam> __VA_OPT__(, ) __VA_ARGS__)
// One range of Count items of Unit bytes at Address.
#define CMP_ORIM_IEC_FORWARD_RANGED_ITEMS(Fn, ResultField, Code, Address, Count, Unit, Callee, ...)                 \
  CMP_ORIM_IEC_FORWARD_RANGED_ROW(Fn, ResultField, Code, Address, nullptr, Count, Unit, Callee, nullptr __VA_OPT__(, ) \
                                      __VA_ARGS__)
// Two ranges of Length bytes, at Address and at Address2.
#define CMP_ORIM_IEC_FORWARD_RANGED2_SEAM(Fn, ResultField, Code, Address, Address2, Length, Seam, ...)              \
  CMP_ORIM_IEC_FORWARD_RANGED_ROW(Fn, ResultField, Code, Address, &Fn##_struct::Address2, Length, 1, Seam,          \
                                  &GlobalSeamIsSet<&Seam> __VA_OPT__(, ) __VA_ARGS__)

// Offers each row whose callee is linked as (name, function, 1, 0): an
// external library function without signature. Stops at the first offer
// the manager refuses and returns 1; 0 after the last row.
RTS_RESULT CmpOrimIecExportRows(CmpOrimIecRows rows, PF_REGISTER_API pfRegisterAPI);

/* ---- shapes ------------------------------------------------------------------------ */

// Manager forwarder: the code when the manager is missing, else the call's
// result; stored in the result field and returned.
template <class T, class M, class F>
T CmpOrimIecManagerCall(M* pManager, T& rResult, T code, F call) {
  rResult = pManager == nullptr ? code : static_cast<T>(call(*pManager));
  return rResult;
}

// Address packing: the 32-bit logical address of a record's address.
int32_t CmpOrimIecPackLogAdr(const S_LogicalAddress& stLogAdr);

// Connector search: walks the I/O configuration's connectors of the type
// (within the configured count) and returns the first device object at
// the address (module type and instance) that pfnCast accepts, as pfnCast
// gives it; null when
// none, or while the I/O manager is missing. pcSignature names the
// calling function in the debug log.
void* CmpOrimIecConnectorSearch(const char* pcSignature, RTS_UI16 usType, const S_LogicalAddress& stLogAdr,
                                            void* (*pfnCast)(CL_Kel7ObjMitPar*));
template <class Cls>
Cls* CmpOrimIecFindObject(const char* pcSignature, RTS_UI16 usType, const S_LogicalAddress& stLogAdr) {
  return static_cast<Cls*>(CmpOrimIecConnectorSearch(
      pcSignature, usType, stLogAdr, [](CL_Kel7ObjMitPar* p) -> void* { return dynamic_cast<Cls*>(p); }));
}

// The debug log's module of the IEC libraries.
constexpr int kCmpOrimIecDebugModule = 93;

/* ---- the component ----------------------------------------------------------------- */

// The object a CreateInstance gives: vtable, instance handle (-1, unused),
// reference count. Nothing else holds it; the last Release deletes it.
template <class Itf, ITFID ItfId>
class CCmpOrimIecObject : public Itf {
 public:
  RTS_I32 AddRef(IBase*) override { return ++m_lRefCount; }
  RTS_I32 Release(IBase*) override {
    if (--m_lRefCount == 0) {
      delete this;
      return 0;
    }
    return m_lRefCount;
  }
  void* QueryInterface(IBase*, ITFID iid, RTS_RESULT* pResult) override {
    if (iid == ITFID_IBase || iid == ItfId) {
      AddRef(this);
      if (pResult != nullptr) *pResult = ERR_OK;
      return static_cast<Itf*>(this);
    }
    if (pResult != nullptr) *pResult = ERR_NOTIMPLEMENTED;
    return nullptr;
  }
  int32_t m_hInstance = -1;
  int32_t m_lRefCount = 0;
};

// The component functions of a library: the manager's functions, entry,
// export of the rows, no imports, version 1, hooks ignored, one new object
// per CreateInstance of its own class. The entry is the library's own: it
// succeeds without a register-class function.
#define CMP_ORIM_IEC_LIBRARY(Name, Cls, Itf, rows)                                                            \
  CMP_CM_STATICS                                                                                              \
  static RTS_RESULT ExportFunctions(void) { return CmpOrimIecExportRows((rows), s_pfCMRegisterAPI); }         \
  static RTS_RESULT ImportFunctions(void) { return ERR_OK; }                                                  \
  static RTS_UI32 CmpGetVersion(void) { return 1; }                                                           \
  static RTS_RESULT HookFunction(RTS_UI32, RTS_UINTPTR, RTS_UINTPTR) { return ERR_OK; }                       \
  CMP_OBJECT_PER_INSTANCE(Cls, Itf, CLASSID_##Cls)                                                            \
  RTS_RESULT Name##__Entry(INIT_STRUCT* pInitStruct) {                                                        \
    pInitStruct->CmpId = CMPID_##Name;                                                                        \
    pInitStruct->pfExportFunctions = ExportFunctions;                                                         \
    pInitStruct->pfImportFunctions = ImportFunctions;                                                         \
    pInitStruct->pfGetVersion = CmpGetVersion;                                                                \
    pInitStruct->pfCreateInstance = CreateInstance;                                                           \
    pInitStruct->pfDeleteInstance = DeleteInstance;                                                           \
    pInitStruct->pfHookFunction = HookFunction;                                                               \
    s_pfCMRegisterAPI = pInitStruct->pfCMRegisterAPI;                                                         \
    s_pfCMRegisterAPI2 = pInitStruct->pfCMRegisterAPI2;                                                       \
    s_pfCMGetAPI = pInitStruct->pfCMGetAPI;                                                                   \
    s_pfCMGetAPI2 = pInitStruct->pfCMGetAPI2;                                                                 \
    s_pfCMCallHook = pInitStruct->pfCMCallHook;                                                               \
    s_pfCMRegisterClass = pInitStruct->pfCMRegisterClass;                                                     \
    s_pfCMCreateInstance = pInitStruct->pfCMCreateInstance;                                                   \
    if (s_pfCMRegisterClass != nullptr) s_pfCMRegisterClass(CMPID_##Name, CLASSID_##Cls);                     \
    return ERR_OK;                                                                                            \
  }
