#pragma once
// One template for the maker's device components: a row of constants
// (class id, module type, real-time cycle configuration, object factory,
// driver name, debug module, layout) makes the whole component: entry,
// import step, hooks, and the component object that serves one driver
// instance with one maker object to the I/O manager. Everything the
// objects do goes through CL_CmpOrimBase.
//
// A row may add, without leaving the template:
//   static RTS_RESULT AfterHook(RTS_UI32 ulHook, RTS_UINTPTR p1, RTS_UINTPTR p2);
//   static void AfterCreate(IoDrvInfo* pInfo, int iId);
//   static void AfterCreate(IoDrvInfo* pInfo, int iId, ICmpEventCallback* pCallback);
//   static void AfterEvent(EventParam* pEventParam, IoDrvInfo* pInfo);
//   static bool AfterEvent(EventParam* pEventParam, IoDrvInfo* pInfo);   false: no trace of the event
//   static RTS_RESULT SetResetDeviceDiagState(IoDrvInfo* pInfo, RTS_UI32 ulState, bool bSet);
//   static RTS_RESULT ScanModules(IoDrvInfo* pInfo, IoConfigConnector* p, IoConfigConnector** pp, int* pn);
//   static RTS_RESULT ReadInputs(IoConfigConnectorMap* pMaps, int nCount);   the copy of a driver group
//   static RTS_RESULT WriteOutputs(IoConfigConnectorMap* pMaps, int nCount);
//   static void AfterUpdateConfiguration(IoDrvInfo* pInfo, IoConfigConnector* pList, int nCount);
//   static bool RefuseParameterById(IoConfigConnector* pConnector);  true: by-id access answers 1, untouched
//   static S_LogicalAddress Address(int iId);     the object's address, when not (type, iId, 0)
//   static constexpr bool kSingleInstance = true; one instance for the runtime's life: CreateInstance
//                                                 refuses a second, also once the first is gone
//   static constexpr bool kNoObject = true;       drives no device: no factory, object or instance
//   static RTS_RESULT ExportFunctions(PF_REGISTER_API2 pfRegisterAPI2);
//   using OwnItf = ICmpOrimFoo;  // the own interface under its own name
//   static void ResetStatics();
//   static constexpr CMPID kOwnProvider;  // events of it the row's AfterEvent judges itself
//   static bool OwnEventSupported(RTS_UI32 ulEvent);  the trace names the own provider's others
//   static constexpr bool kTraceRtp = false;      the trace has no branch for real-time cycle events
//   static constexpr bool kTraceEventId = true;   an unsupported life-cycle event is traced with its id

#include <concepts>
#include <cstdint>
#include <cstdio>
#include <new>
#include <type_traits>

#include "CM.h"
#include "CmpEventMgr.h"
#include "CmpIoMgr.h"
#include "CmpItf.h"
#include "CmpLog.h"
#include "CmpOrim.h"
#include "CmpOrimBase.h"
#include "GlobalDebug.h"
#include "Kel7LogicalAddress.h"

class CL_Kel7ObjMitPar;

// Builds the maker object of a driver instance at its logical address.
using PF_CMP_ORIM_DEVICE_NEW = CL_Kel7ObjMitPar* (*)(S_LogicalAddress stLogAdr);

// The object factories, one per row; set by the module of the object's
// class. Null while that class is not in the image: the component then
// makes no instance.
struct CL_CmpOrimDeviceNeighbours {
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewIOModuleIn;
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewIOModuleInG;
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewIOModuleMInG;
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewIOModuleOut;
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewIOModuleOutG;
};

// Which interface comes first in the object, and whether the own
// interface has the diagnosis operation.
enum class E_CMP_ORIM_DEVICE_LAYOUT {
  OWN_FIRST,       // own interface first: IShow, IIoDrvReadWriteParameterById
  OWN_FIRST_DIAG,  // own interface first with ISetResetDeviceDiagState before them
  COM,             // ICmpIoDrv first, own interface (with diagnosis) last
};

// The own interface with two operations.
struct ICmpOrimDevice : public IBase {
  virtual void IShow() = 0;
  virtual RTS_RESULT IIoDrvReadWriteParameterById(IoConfigConnector* pConnector, RTS_UI32 dwParameterId, void* pData,
                                                  RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset, bool bRead) = 0;
};
// The own interface with three operations.
struct ICmpOrimDeviceDiag : public IBase {
  virtual RTS_RESULT ISetResetDeviceDiagState(RTS_UI32 ulState, bool bSet) = 0;
  virtual void IShow() = 0;
  virtual RTS_RESULT IIoDrvReadWriteParameterById(IoConfigConnector* pConnector, RTS_UI32 dwParameterId, void* pData,
                                                  RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset, bool bRead) = 0;
};

// What a row leaves unnamed.
struct S_CmpOrimDeviceRowDefaults {
  static constexpr E_CMP_ORIM_BASE_RTP_CYCLE_CONFIG kCycleConfig = RTP_CYCLE_CONFIG_NONE;
  static constexpr int kDebugSubmodule = 1;
  static constexpr E_CMP_ORIM_DEVICE_LAYOUT kLayout = E_CMP_ORIM_DEVICE_LAYOUT::OWN_FIRST;
  static constexpr bool kImportOrim = true;
};

template <class Row>
constexpr ITFID CmpOrimDeviceItfId() {
  if constexpr (requires { Row::kItfId; })
    return Row::kItfId;
  else
    return Row::kClassId;
}

// A row whose own interface other modules call by its own name gives
// it as OwnItf (same operations as the template's).
template <class Row>
struct CmpOrimDeviceOwnItfOf {
  using T = std::conditional_t<Row::kLayout == E_CMP_ORIM_DEVICE_LAYOUT::OWN_FIRST, ICmpOrimDevice,
                               ICmpOrimDeviceDiag>;
};
template <class Row>
  requires requires { typename Row::OwnItf; }
struct CmpOrimDeviceOwnItfOf<Row> {
  using T = typename Row::OwnItf;
};
template <class Row>
using CmpOrimDeviceOwnItf = typename CmpOrimDeviceOwnItfOf<Row>::T;

template <class Row>
class CCmpOrimDevice;

// The diagnosis operation of the three-operation interface.
template <class Row, class Own>
struct CmpOrimDeviceOwn : public Own {};
template <class Row, class Own>
  requires requires(Own* p) { p->ISetResetDeviceDiagState(RTS_UI32{}, bool{}); }
struct CmpOrimDeviceOwn<Row, Own> : public Own {
  RTS_RESULT ISetResetDeviceDiagState(RTS_UI32 ulState, bool bSet) override {
    return static_cast<CCmpOrimDevice<Row>*>(this)->SetResetDeviceDiagState(ulState, bSet);
  }
};

// The interfaces in the row's order.
template <class Row, bool bComLayout = Row::kLayout == E_CMP_ORIM_DEVICE_LAYOUT::COM>
struct CmpOrimDeviceBases : public CmpOrimDeviceOwn<Row, CmpOrimDeviceOwnItf<Row>>,
                            public ICmpIoDrv,
                            public ICmpIoDrvParameter,
                            public ICmpIoDrvParameter2,
                            public ICmpEventCallback {};
template <class Row>
struct CmpOrimDeviceBases<Row, true> : public ICmpIoDrv,
                                       public ICmpIoDrvParameter,
                                       public ICmpIoDrvParameter2,
                                       public ICmpEventCallback,
                                       public CmpOrimDeviceOwn<Row, CmpOrimDeviceOwnItf<Row>> {};

// The component's functions and file-scope data, one set per row.
template <class Row>
struct CL_CmpOrimDevice {
  static constexpr CLASSID kClassId = Row::kClassId;
  static constexpr CMPID kCmpId = 0x10030000u | Row::kClassId;

  static inline PF_REGISTER_API s_pfCMRegisterAPI = nullptr;
  static inline PF_REGISTER_API2 s_pfCMRegisterAPI2 = nullptr;
  static inline PF_GET_API s_pfCMGetAPI = nullptr;
  static inline PF_GET_API2 s_pfCMGetAPI2 = nullptr;
  static inline PF_CALL_HOOK s_pfCMCallHook = nullptr;
  static inline PF_REGISTER_CLASS s_pfCMRegisterClass = nullptr;
  static inline PF_CREATEINSTANCE s_pfCMCreateInstance = nullptr;

  static inline ICmpLog* pICmpLog = nullptr;
  static inline ICmpIoMgr* pICmpIoMgr = nullptr;
  static inline ICmpOrim* pICmpOrim = nullptr;
  static inline ICmpEventMgr* pICmpEventMgr = nullptr;
  static inline ICM* pICM = nullptr;

  // Component objects alive.
  static inline int s_nLive = 0;
  // The single instance while it lives, and whether it was ever made,
  // for a row with kSingleInstance: the pointer is cleared when the
  // object goes, the refusal of a second stays.
  static inline CCmpOrimDevice<Row>* s_pSingle = nullptr;
  static inline bool s_bSingleMade = false;

  static constexpr bool Single() {
    if constexpr (requires { Row::kSingleInstance; })
      return Row::kSingleInstance;
    else
      return false;
  }

  static constexpr bool NoObject() {
    if constexpr (requires { Row::kNoObject; })
      return Row::kNoObject;
    else
      return false;
  }

  static RTS_RESULT ExportFunctions() {
    if constexpr (requires { Row::ExportFunctions(s_pfCMRegisterAPI2); })
      return Row::ExportFunctions(s_pfCMRegisterAPI2);
    else
      return ERR_OK;
  }

  static RTS_RESULT ImportFunctions() {
    CmpImportItf<ICmpLog>(pICmpLog, s_pfCMCreateInstance, CLASSID_CCmpLog, ITFID_ICmpLog);
    CmpImportItf<ICmpIoMgr>(pICmpIoMgr, s_pfCMCreateInstance, CLASSID_CCmpIoMgr, ITFID_ICmpIoMgr);
    if constexpr (Row::kImportOrim)
      CmpImportItf<ICmpOrim>(pICmpOrim, s_pfCMCreateInstance, CLASSID_CCmpOrim, ITFID_ICmpOrim);
    CmpImportItf<ICmpEventMgr>(pICmpEventMgr, s_pfCMCreateInstance, CLASSID_CCmpEventMgr, ITFID_ICmpEventMgr);
    CmpImportItf<ICM>(pICM, s_pfCMCreateInstance, CLASSID_CCM, ITFID_ICM);
    return ERR_OK;
  }

  static RTS_UI32 CmpGetVersion() { return 1; }

  // Null for another class; with the factory missing the class has not
  // landed in this image: no instance, nothing allocated.
  static IBase* CreateInstance(CLASSID cid, RTS_RESULT* pResult) {
    if (cid != kClassId) return nullptr;
    if constexpr (!NoObject()) {
      if (Row::Factory() == nullptr) {
        if (pResult != nullptr) *pResult = ERR_NOT_SUPPORTED;
        return nullptr;
      }
    }
    // A second instance is refused without a result written.
    if constexpr (Single()) {
      if (s_bSingleMade || s_pSingle != nullptr) return nullptr;
    }
    auto* pObj = new (std::nothrow) CCmpOrimDevice<Row>();
    if (pObj == nullptr) {
      if (pResult != nullptr) *pResult = ERR_NOMEMORY;
      return nullptr;
    }
    if constexpr (Single()) {
      s_pSingle = pObj;
      s_bSingleMade = true;
    }
    IBase* pBase = pObj->Base();
    return static_cast<IBase*>(pBase->QueryInterface(pBase, ITFID_IBase, pResult));
  }

  // Only the caller's reference: the event manager and the connectors
  // may still hold the object, which goes with its last Release.
  static RTS_RESULT DeleteInstance(IBase* pIBase) {
    if (pIBase != nullptr) pIBase->Release(pIBase);
    return ERR_OK;
  }

  static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2) {
    RTS_RESULT r = ERR_OK;
    if constexpr (!NoObject())
      r = CL_CmpOrimBase::HookFunction(CreateInstance, kClassId, Row::kModuleType, pICM, pICmpEventMgr, kClassId,
                                       ulHook, ulParam1, ulParam2, Row::kCycleConfig);
    if constexpr (requires { Row::AfterHook(ulHook, ulParam1, ulParam2); })
      Row::AfterHook(ulHook, ulParam1, ulParam2);
    return r;
  }

  static void ResetStatics() {
    pICmpLog = nullptr;
    pICmpIoMgr = nullptr;
    pICmpOrim = nullptr;
    pICmpEventMgr = nullptr;
    pICM = nullptr;
    // A new load starts a new runtime life; an instance still alive
    // keeps a second one out.
    if constexpr (Single()) s_bSingleMade = s_pSingle != nullptr;
    if constexpr (requires { Row::ResetStatics(); }) Row::ResetStatics();
  }

  static RTS_RESULT Entry(INIT_STRUCT* pInitStruct) CMP_ENTRY_BODY(kCmpId, kClassId, ResetStatics())

  // A factory that throws leaves the instance without object; the log
  // says why.
  static CL_Kel7ObjMitPar* NewObject(int iId) {
    S_LogicalAddress st = CL_CmpOrimBase::CreatExtLogicalAddress(Row::kModuleType, static_cast<uint32_t>(iId), 0);
    if constexpr (requires { Row::Address(iId); }) st = Row::Address(iId);
    const char* pcWhy = "no factory";
    try {
      if (Row::Factory() != nullptr) return Row::Factory()(st);
    } catch (const std::bad_alloc&) {
      pcWhy = "out of memory";
    } catch (...) {
      pcWhy = "exception";
    }
    char ac[96];
    snprintf(ac, sizeof ac, "%s %d: no object (%s)", Row::kDriverName, iId, pcWhy);
    printf("%s\n", ac);
    fflush(stdout);
    if (pICmpLog != nullptr) pICmpLog->ILogAdd(nullptr, kCmpId, LOG_ERROR, ERR_FAILED, 0, "%s", ac);
    return nullptr;
  }
};

#define CMP_ORIM_DEVICE_ENTRY_LOG(mask)                                                                        \
  do {                                                                                                         \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                        \
      CL_GlobalDebug::InsertM(Row::kDebugModule, Row::kDebugSubmodule, 5, static_cast<int>(mask), __LINE__,   \
                              "ENTRY %s\n", __PRETTY_FUNCTION__);                                              \
  } while (0)

// One object per driver instance.
template <class Row>
class CCmpOrimDevice final : public CmpOrimDeviceBases<Row> {
  using Cmp = CL_CmpOrimDevice<Row>;
  using Own = CmpOrimDeviceOwnItf<Row>;

 public:
  static constexpr ITFID kItfId = CmpOrimDeviceItfId<Row>();
  static constexpr bool kComLayout = Row::kLayout == E_CMP_ORIM_DEVICE_LAYOUT::COM;

  CCmpOrimDevice() { Cmp::s_nLive++; }
  ~CCmpOrimDevice() override {
    Cmp::s_nLive--;
    if constexpr (Cmp::Single()) {
      if (Cmp::s_pSingle == this) Cmp::s_pSingle = nullptr;
    }
  }
  CCmpOrimDevice(const CCmpOrimDevice&) = delete;
  CCmpOrimDevice& operator=(const CCmpOrimDevice&) = delete;

  // The answer to id 0.
  IBase* Base() {
    if constexpr (kComLayout)
      return static_cast<ICmpIoDrv*>(this);
    else
      return static_cast<Own*>(this);
  }

  RTS_I32 AddRef(IBase*) override { return static_cast<RTS_I32>(++m_ulRefCount); }
  RTS_I32 Release(IBase*) override {
    if (--m_ulRefCount > 0) return static_cast<RTS_I32>(m_ulRefCount);
    delete this;
    return 0;
  }
  void* QueryInterface(IBase*, ITFID iid, RTS_RESULT* pResult) override {
    void* p = nullptr;
    if (iid == ITFID_IBase)
      p = Base();
    else if (iid == kItfId)
      p = static_cast<Own*>(this);
    else if (iid == ITFID_ICmpIoDrv)
      p = static_cast<ICmpIoDrv*>(this);
    else if (iid == ITFID_ICmpIoDrvParameter)
      p = static_cast<ICmpIoDrvParameter*>(this);
    else if (iid == ITFID_ICmpIoDrvParameter2)
      p = static_cast<ICmpIoDrvParameter2*>(this);
    else if (iid == ITFID_ICmpEventCallback)
      p = static_cast<ICmpEventCallback*>(this);
    if (p != nullptr) AddRef(nullptr);
    if (pResult != nullptr) *pResult = p != nullptr ? ERR_OK : ERR_NOTIMPLEMENTED;
    return p;
  }

  RTS_HANDLE IIoDrvCreate(RTS_HANDLE hIoDrv, CLASSID ClassId, int iId, RTS_RESULT* pResult) override {
    CMP_ORIM_DEVICE_ENTRY_LOG(0x10);
    // Without block there is nothing to hold an object: none is made.
    IoDrvInfo* pInfo = CL_CmpOrimBase::IoDrvCreatePrepare(m_hIoDrv, hIoDrv, ClassId, iId, pResult);
    if (pInfo == nullptr) return nullptr;
    if constexpr (!Cmp::NoObject()) {
      CL_Kel7ObjMitPar* pObj = Cmp::NewObject(iId);
      if (pObj == nullptr && pResult != nullptr) *pResult = ERR_FAILED;
      CL_CmpOrimBase::IoDrvCreateEnd(pInfo, pObj, Row::kModuleType, 1, Row::kDriverName, Cmp::pICmpIoMgr);
    }
    if constexpr (requires { Row::AfterCreate(pInfo, iId); }) Row::AfterCreate(pInfo, iId);
    if constexpr (requires { Row::AfterCreate(pInfo, iId, static_cast<ICmpEventCallback*>(this)); })
      Row::AfterCreate(pInfo, iId, static_cast<ICmpEventCallback*>(this));
    if (CL_GlobalDebug::m_bGlobalDebug)
      CL_GlobalDebug::InsertM(Row::kDebugModule, Row::kDebugSubmodule, 5, 0x1000, __LINE__, "EXIT  %s\n",
                              "IIoDrvCreate");
    return static_cast<Own*>(this);
  }

  // The object lives as long as the controller: only the block goes, and
  // the field forgets it.
  RTS_RESULT IIoDrvDelete(RTS_HANDLE) override {
    CMP_ORIM_DEVICE_ENTRY_LOG(0x10);
    if (HasBlock()) delete m_hIoDrv;
    m_hIoDrv = NoBlock();
    return ERR_OK;
  }
  RTS_RESULT IIoDrvGetInfo(IoDrvInfo** ppInfo) override {
    CMP_ORIM_DEVICE_ENTRY_LOG(0x10);
    if (ppInfo == nullptr) return ERR_PARAMETER;
    *ppInfo = m_hIoDrv;
    return ERR_OK;
  }
  RTS_RESULT IIoDrvGetModuleDiagnosis(IoConfigConnector*) override {
    CMP_ORIM_DEVICE_ENTRY_LOG(0x10);
    return ERR_OK;
  }
  RTS_RESULT IIoDrvIdentify(IoConfigConnector*) override {
    CMP_ORIM_DEVICE_ENTRY_LOG(0x10);
    return ERR_OK;
  }
  RTS_RESULT IIoDrvReadInputs(IoConfigConnectorMap* pMaps, int nCount) override {
    CMP_ORIM_DEVICE_ENTRY_LOG(0x10);
    if constexpr (requires { Row::ReadInputs(pMaps, nCount); }) return Row::ReadInputs(pMaps, nCount);
    return ERR_OK;
  }
  RTS_RESULT IIoDrvScanModules(IoConfigConnector* pConnector, IoConfigConnector** ppConnectorList,
                               int* pnCount) override {
    CMP_ORIM_DEVICE_ENTRY_LOG(0x10);
    if constexpr (requires { Row::ScanModules(m_hIoDrv, pConnector, ppConnectorList, pnCount); })
      return Row::ScanModules(m_hIoDrv, pConnector, ppConnectorList, pnCount);
    return ERR_OK;
  }
  RTS_RESULT IIoDrvStartBusCycle(IoConfigConnector*) override {
    CMP_ORIM_DEVICE_ENTRY_LOG(0x10);
    return ERR_OK;
  }
  RTS_RESULT IIoDrvUpdateConfiguration(IoConfigConnector* pConnectorList, int nCount) override {
    CMP_ORIM_DEVICE_ENTRY_LOG(0x10);
    if constexpr (Cmp::NoObject()) {
      return ERR_OK;
    } else {
      const RTS_RESULT r = CL_CmpOrimBase::IIoDrvUpdateConfiguration(Row::kModuleType, Cmp::pICmpIoMgr, m_hIoDrv,
                                                                     static_cast<Own*>(this), pConnectorList, nCount);
      if constexpr (requires { Row::AfterUpdateConfiguration(m_hIoDrv, pConnectorList, nCount); }) {
        if (HasBlock()) Row::AfterUpdateConfiguration(m_hIoDrv, pConnectorList, nCount);
      }
      return r;
    }
  }
  RTS_RESULT IIoDrvUpdateMapping(IoConfigTaskMap*, int) override {
    CMP_ORIM_DEVICE_ENTRY_LOG(0x10);
    return ERR_OK;
  }
  RTS_RESULT IIoDrvWatchdogTrigger(IoConfigConnector*) override {
    CMP_ORIM_DEVICE_ENTRY_LOG(0x10);
    return ERR_OK;
  }
  RTS_RESULT IIoDrvWriteOutputs(IoConfigConnectorMap* pMaps, int nCount) override {
    CMP_ORIM_DEVICE_ENTRY_LOG(0x10);
    if constexpr (requires { Row::WriteOutputs(pMaps, nCount); }) return Row::WriteOutputs(pMaps, nCount);
    return ERR_OK;
  }

  // Without block (before the create, after the delete) a parameter
  // access is refused and touches nothing.
  RTS_RESULT IIoDrvReadParameter(IoConfigConnector* pConnector, IoConfigParameter* pParameter, void* pData,
                                 RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset) override {
    CMP_ORIM_DEVICE_ENTRY_LOG(0x2);
    if (!HasBlock()) return ERR_FAILED;
    return CL_CmpOrimBase::IoDrvReadParameter(Cmp::pICmpIoMgr, m_hIoDrv, pConnector, pParameter, pData, dwBitSize,
                                              dwBitOffset);
  }
  RTS_RESULT IIoDrvWriteParameter(IoConfigConnector* pConnector, IoConfigParameter* pParameter, void* pData,
                                  RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset) override {
    CMP_ORIM_DEVICE_ENTRY_LOG(0x4);
    if (!HasBlock()) return ERR_FAILED;
    return CL_CmpOrimBase::IoDrvWriteParameter(Cmp::pICmpIoMgr, m_hIoDrv, pConnector, pParameter, pData, dwBitSize,
                                               dwBitOffset);
  }
  RTS_RESULT IIoDrvReadParameterById(IoConfigConnector* pConnector, RTS_UI32 dwParameterId, void* pData,
                                     RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset) override {
    CMP_ORIM_DEVICE_ENTRY_LOG(0x2);
    LogById(pConnector, dwParameterId, pData, dwBitSize, dwBitOffset);
    return IIoDrvReadWriteParameterById(pConnector, dwParameterId, pData, dwBitSize, dwBitOffset, true);
  }
  RTS_RESULT IIoDrvWriteParameterById(IoConfigConnector* pConnector, RTS_UI32 dwParameterId, void* pData,
                                      RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset) override {
    CMP_ORIM_DEVICE_ENTRY_LOG(0x4);
    LogById(pConnector, dwParameterId, pData, dwBitSize, dwBitOffset);
    return IIoDrvReadWriteParameterById(pConnector, dwParameterId, pData, dwBitSize, dwBitOffset, false);
  }
  RTS_RESULT IIoDrvReadWriteParameterById(IoConfigConnector* pConnector, RTS_UI32 dwParameterId, void* pData,
                                          RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset, bool bRead) override {
    CMP_ORIM_DEVICE_ENTRY_LOG(0x2);
    if constexpr (requires { Row::RefuseParameterById(pConnector); }) {
      if (Row::RefuseParameterById(pConnector)) return ERR_FAILED;
    }
    if (!HasBlock()) return ERR_FAILED;
    return CL_CmpOrimBase::IoDrvReadWriteParameterById(Cmp::pICmpIoMgr, m_hIoDrv, pConnector, dwParameterId, pData,
                                                       dwBitSize, dwBitOffset, bRead);
  }

  void IEventCallback(EventParam* pEventParam) override {
    CMP_ORIM_DEVICE_ENTRY_LOG(0x80000000u);
    if (pEventParam == nullptr) return;
    // A component without object only logs.
    if constexpr (!Cmp::NoObject()) {
      if (!HasBlock()) return;
      CL_CmpOrimBase::EventCallback(pEventParam, Row::kClassId, Row::kModuleType, Cmp::pICM, m_hIoDrv);
    }
    bool bTrace = true;
    if constexpr (requires {
                    { Row::AfterEvent(pEventParam, m_hIoDrv) } -> std::same_as<bool>;
                  })
      bTrace = Row::AfterEvent(pEventParam, m_hIoDrv);
    else if constexpr (requires { Row::AfterEvent(pEventParam, m_hIoDrv); })
      Row::AfterEvent(pEventParam, m_hIoDrv);
    if (bTrace && CL_GlobalDebug::m_bGlobalDebug) LogEvent(pEventParam);
  }

  void IShow() override { CL_CmpOrimBase::Show(m_hIoDrv); }

  RTS_RESULT SetResetDeviceDiagState(RTS_UI32 ulState, bool bSet) {
    if constexpr (requires { Row::SetResetDeviceDiagState(m_hIoDrv, ulState, bSet); })
      return Row::SetResetDeviceDiagState(m_hIoDrv, ulState, bSet);
    else
      return CL_CmpOrimBase::SetResetDeviceDiagState(Cmp::pICmpIoMgr, m_hIoDrv, ulState, bSet);
  }

  // -1 until IIoDrvCreate, and again after IIoDrvDelete.
  IoDrvInfo* m_hIoDrv = NoBlock();
  RTS_UI32 m_ulRefCount = 0;

 private:
  static IoDrvInfo* NoBlock() { return reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE); }
  bool HasBlock() const { return m_hIoDrv != nullptr && m_hIoDrv != NoBlock(); }
  static unsigned Low32(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

  void LogById(IoConfigConnector* pConnector, RTS_UI32 dwParameterId, void* pData, RTS_UI32 dwBitSize,
               RTS_UI32 dwBitOffset) {
    if (!CL_GlobalDebug::m_bGlobalDebug) return;
    char ac[48];
    snprintf(ac, sizeof ac, "h%s", Row::kName);
    CL_GlobalDebug::InsertM(Row::kDebugModule, Row::kDebugSubmodule, 8, 0x2, __LINE__,
                            "%s 0x%x pConnector 0x%x dwParamId 0x%x pData 0x%x ulBitSize %d ulBitOffset %d\n", ac,
                            Low32(this), Low32(pConnector), dwParameterId, Low32(pData), static_cast<int>(dwBitSize),
                            static_cast<int>(dwBitOffset));
  }

  static constexpr bool RowJudges(RTS_UI32 ulProvider) {
    if constexpr (requires { Row::kOwnProvider; })
      return ulProvider == Row::kOwnProvider;
    else
      return false;
  }

  static constexpr bool TracesRtp() {
    if constexpr (requires { Row::kTraceRtp; })
      return Row::kTraceRtp;
    else
      return true;
  }
  static constexpr bool TracesEventId() {
    if constexpr (requires { Row::kTraceEventId; })
      return Row::kTraceEventId;
    else
      return false;
  }

  static void LogEvent(const EventParam* p) {
    constexpr int kMask = static_cast<int>(0x80000000u);
    auto Line = [](int lLine, const char* pc, unsigned ul) {
      CL_GlobalDebug::InsertM(Row::kDebugModule, Row::kDebugSubmodule, 8, kMask, lLine, pc, ul);
    };
    if constexpr (Cmp::NoObject()) Line(__LINE__, "pEventParam  %x\n", Low32(p));
    Line(__LINE__, "pEventParam->CmpIdProvider  %x\n", p->ulProvider);
    Line(__LINE__, "pEventParam->EventId        %x\n", p->ulEvent);
    Line(__LINE__, "pEventParam->pParameter     %x\n", Low32(p->pParamData.get()));
    Line(__LINE__, "pEventParam->pUserParameter %x\n", Low32(p->pUserData.get()));
    Line(__LINE__, "pEventParam->usParamId      %x\n", p->usParamKind);
    Line(__LINE__, "pEventParam->usVersion      %x\n", p->usParamVersion);
    const RTS_UI32 ul = p->ulEvent;
    if (RowJudges(p->ulProvider)) {
      // The row's own events: it names the ones it supports.
      if constexpr (requires { Row::OwnEventSupported(ul); }) {
        if (!Row::OwnEventSupported(ul))
          CL_GlobalDebug::InsertM(Row::kDebugModule, Row::kDebugSubmodule, 8, kMask, __LINE__,
                                  "EventId nicht unterst\xFCtzt\n");
      }
    } else if (p->ulProvider == CL_CmpOrimBase::kProviderOrim) {
      if (ul != 0x10001 && ul != 0x10002 && (ul < 0x10005 || ul > 0x10007)) {
        if constexpr (TracesEventId())
          Line(__LINE__, "EventId 0x%x nicht unterst\xFCtzt\n", ul);
        else
          CL_GlobalDebug::InsertM(Row::kDebugModule, Row::kDebugSubmodule, 8, kMask, __LINE__,
                                  "EventId nicht unterst\xFCtzt\n");
      }
    } else if (p->ulProvider == CL_CmpOrimBase::kProviderRtp && !Cmp::NoObject() && TracesRtp()) {
      if (ul < 0x10001 || ul > 0x10003)
        CL_GlobalDebug::InsertM(Row::kDebugModule, Row::kDebugSubmodule, 8, kMask, __LINE__,
                                "EventId nicht unterst\xFCtzt\n");
    } else {
      CL_GlobalDebug::InsertM(Row::kDebugModule, Row::kDebugSubmodule, 8, kMask, __LINE__,
                              "CmpIdProvider nicht unterst\xFCtzt\n");
    }
  }
};

// One row with its names: S_CmpOrim<Name>Row, ICmpOrim<Name>,
// CCmpOrim<Name> and the entry's declaration. The trailing members add to
// the row or replace its defaults.
#define CMP_ORIM_DEVICE_ROW(Name, DriverNameV, FactoryV, ClassIdV, ModuleTypeV, DebugV, ...) \
  struct S_CmpOrim##Name##Row : public S_CmpOrimDeviceRowDefaults {                        \
    static constexpr CLASSID kClassId = ClassIdV;                                          \
    static constexpr RTS_UI16 kModuleType = ModuleTypeV;                                   \
    static constexpr const char* kName = "CmpOrim" #Name;                                  \
    static constexpr const char* kDriverName = DriverNameV;                                \
    static constexpr int kDebugModule = DebugV;                                            \
    static PF_CMP_ORIM_DEVICE_NEW& Factory() { return FactoryV; }                          \
    __VA_ARGS__                                                                            \
  };                                                                                       \
  using ICmpOrim##Name = CmpOrimDeviceOwnItf<S_CmpOrim##Name##Row>;                        \
  using CCmpOrim##Name = CCmpOrimDevice<S_CmpOrim##Name##Row>;                             \
  CMP_DECLARE_ENTRY(CmpOrim##Name)

// The serial port's layout, which most members share.
#define CMP_ORIM_DEVICE_COM_LAYOUT static constexpr E_CMP_ORIM_DEVICE_LAYOUT kLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM;
#define CMP_ORIM_DEVICE_CYCLE(e) static constexpr E_CMP_ORIM_BASE_RTP_CYCLE_CONFIG kCycleConfig = e;

// The component's entry, found by name by the component manager.
#define CMP_ORIM_DEVICE_ENTRY(Name, RowT) \
  RTS_RESULT Name##__Entry(INIT_STRUCT* pInitStruct) { return CL_CmpOrimDevice<RowT>::Entry(pInitStruct); }
