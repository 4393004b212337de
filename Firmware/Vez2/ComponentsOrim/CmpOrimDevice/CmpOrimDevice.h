#pragma once
// One template for the maker's device components: a row of constants
// (class id, module type, real-time cycle configuration, object factory,
// driver name, debug module, layout) makes the whole component: entry,
// import step, hooks, and the component object that serves one driver
// instance with one maker object to the I/O manager. Everything the
// objects do goes through CL_CmpOrimBase.
//
// A row is made by CMP_ORIM_DEVICE_ROW: its constants, its factory, and
// its options and optional hooks as the designated fields of one
// S_CmpOrimDeviceHooks, so that a misspelt or mistyped hook does not
// compile. Its entry, CMP_ORIM_DEVICE_ENTRY, also records the row in the
// image's list of device rows.

#include <cstdint>
#include <cstdio>
#include <new>
#include <span>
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

// A row's options and hooks. Designated initialisers name them in this
// order; what a row leaves out keeps its default, a hook left out does
// nothing.
struct S_CmpOrimDeviceHooks {
  // The own interface's id; 0: the class id.
  ITFID ulItfId = 0;
  // The real-time cycle events the instances subscribe to.
  E_CMP_ORIM_BASE_RTP_CYCLE_CONFIG eCycleConfig = RTP_CYCLE_CONFIG_NONE;
  int lDebugSubmodule = 1;
  E_CMP_ORIM_DEVICE_LAYOUT eLayout = E_CMP_ORIM_DEVICE_LAYOUT::OWN_FIRST;
  bool bImportOrim = true;
  // One instance for the runtime's life: CreateInstance refuses a second,
  // also once the first is gone.
  bool bSingleInstance = false;
  // Drives no device: no factory, object or instance.
  bool bNoObject = false;
  // The trace has a branch for real-time cycle events.
  bool bTraceRtp = true;
  // An unsupported life-cycle event is traced with its id.
  bool bTraceEventId = false;
  // Events of this provider the row's pfnAfterEvent judges itself (0:
  // none); pfnOwnEventSupported lets the trace name the others.
  CMPID ulOwnProvider = 0;
  // A device without a connector of its own (type 0xC0xx) below its
  // device connector binds to the device connector.
  bool bDeviceConnector = false;

  // After the base's IIoDrvCreate; pCallback is the instance's event
  // callback.
  void (*pfnAfterCreate)(IoDrvInfo* pInfo, int iId, ICmpEventCallback* pCallback) = nullptr;
  // After the base's event handling; false: no trace of the event.
  bool (*pfnAfterEvent)(EventParam* pEventParam, IoDrvInfo* pInfo) = nullptr;
  bool (*pfnOwnEventSupported)(RTS_UI32 ulEvent) = nullptr;
  // After the base's hook function; its result is not used.
  RTS_RESULT (*pfnAfterHook)(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2) = nullptr;
  RTS_RESULT (*pfnScanModules)(IoDrvInfo* pInfo, IoConfigConnector* pConnector, IoConfigConnector** ppConnectorList,
                               int* pnCount) = nullptr;
  // The copy of a driver group's process data.
  RTS_RESULT (*pfnReadInputs)(IoConfigConnectorMap* pMaps, int nCount) = nullptr;
  RTS_RESULT (*pfnWriteOutputs)(IoConfigConnectorMap* pMaps, int nCount) = nullptr;
  void (*pfnAfterUpdateConfiguration)(IoDrvInfo* pInfo, IoConfigConnector* pList, int nCount) = nullptr;
  // True: by-id access answers 1 and touches nothing.
  bool (*pfnRefuseParameterById)(IoConfigConnector* pConnector) = nullptr;
  // Instead of the base's, which marks the connectors.
  RTS_RESULT (*pfnSetResetDeviceDiagState)(IoDrvInfo* pInfo, RTS_UI32 ulState, bool bSet) = nullptr;
  // The object's address, when not (module type, iId, 0).
  S_LogicalAddress (*pfnAddress)(int iId) = nullptr;
  RTS_RESULT (*pfnExportFunctions)(PF_REGISTER_API2 pfRegisterAPI2) = nullptr;
  void (*pfnResetStatics)() = nullptr;
};

template <class Row>
constexpr ITFID CmpOrimDeviceItfId() {
  return Row::kItfId;
}

// A row whose own interface other modules call by its own name gives
// it as OwnItf (same operations as the template's).
template <class Row>
struct CmpOrimDeviceOwnItfOf {
  using T = std::conditional_t<Row::kHooks.eLayout == E_CMP_ORIM_DEVICE_LAYOUT::OWN_FIRST, ICmpOrimDevice,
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
template <class Row, bool bComLayout = Row::kHooks.eLayout == E_CMP_ORIM_DEVICE_LAYOUT::COM>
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

  static constexpr bool Single() { return Row::kHooks.bSingleInstance; }
  static constexpr bool NoObject() { return Row::kHooks.bNoObject; }

  static RTS_RESULT ExportFunctions() {
    if constexpr (Row::kHooks.pfnExportFunctions != nullptr)
      return Row::kHooks.pfnExportFunctions(s_pfCMRegisterAPI2);
    else
      return ERR_OK;
  }

  static RTS_RESULT ImportFunctions() {
    CmpImportItf<ICmpLog>(pICmpLog, s_pfCMCreateInstance, CLASSID_CCmpLog, ITFID_ICmpLog);
    CmpImportItf<ICmpIoMgr>(pICmpIoMgr, s_pfCMCreateInstance, CLASSID_CCmpIoMgr, ITFID_ICmpIoMgr);
    if constexpr (Row::kHooks.bImportOrim)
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
                                       ulHook, ulParam1, ulParam2, Row::kHooks.eCycleConfig);
    if constexpr (Row::kHooks.pfnAfterHook != nullptr) Row::kHooks.pfnAfterHook(ulHook, ulParam1, ulParam2);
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
    if constexpr (Row::kHooks.pfnResetStatics != nullptr) Row::kHooks.pfnResetStatics();
  }

  static RTS_RESULT Entry(INIT_STRUCT* pInitStruct) CMP_ENTRY_BODY(kCmpId, kClassId, ResetStatics())

  // A factory that throws leaves the instance without object; the log
  // says why.
  static CL_Kel7ObjMitPar* NewObject(int iId) {
    S_LogicalAddress st = CL_CmpOrimBase::CreatExtLogicalAddress(Row::kModuleType, static_cast<uint32_t>(iId), 0);
    if constexpr (Row::kHooks.pfnAddress != nullptr) st = Row::kHooks.pfnAddress(iId);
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
  static constexpr bool kComLayout = Row::kHooks.eLayout == E_CMP_ORIM_DEVICE_LAYOUT::COM;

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
    if constexpr (Row::kHooks.pfnAfterCreate != nullptr)
      Row::kHooks.pfnAfterCreate(pInfo, iId, static_cast<ICmpEventCallback*>(this));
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
    if constexpr (Row::kHooks.pfnReadInputs != nullptr) return Row::kHooks.pfnReadInputs(pMaps, nCount);
    return ERR_OK;
  }
  RTS_RESULT IIoDrvScanModules(IoConfigConnector* pConnector, IoConfigConnector** ppConnectorList,
                               int* pnCount) override {
    CMP_ORIM_DEVICE_ENTRY_LOG(0x10);
    if constexpr (Row::kHooks.pfnScanModules != nullptr)
      return Row::kHooks.pfnScanModules(m_hIoDrv, pConnector, ppConnectorList, pnCount);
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
      const RTS_RESULT r =
          CL_CmpOrimBase::IIoDrvUpdateConfiguration(Row::kModuleType, Cmp::pICmpIoMgr, m_hIoDrv, static_cast<Own*>(this),
                                                    pConnectorList, nCount, Row::kHooks.bDeviceConnector);
      if constexpr (Row::kHooks.pfnAfterUpdateConfiguration != nullptr) {
        if (HasBlock()) Row::kHooks.pfnAfterUpdateConfiguration(m_hIoDrv, pConnectorList, nCount);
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
    if constexpr (Row::kHooks.pfnWriteOutputs != nullptr) return Row::kHooks.pfnWriteOutputs(pMaps, nCount);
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
    if constexpr (Row::kHooks.pfnRefuseParameterById != nullptr) {
      if (Row::kHooks.pfnRefuseParameterById(pConnector)) return ERR_FAILED;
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
    if constexpr (Row::kHooks.pfnAfterEvent != nullptr) bTrace = Row::kHooks.pfnAfterEvent(pEventParam, m_hIoDrv);
    if (bTrace && CL_GlobalDebug::m_bGlobalDebug) LogEvent(pEventParam);
  }

  void IShow() override { CL_CmpOrimBase::Show(m_hIoDrv); }

  RTS_RESULT SetResetDeviceDiagState(RTS_UI32 ulState, bool bSet) {
    if constexpr (Row::kHooks.pfnSetResetDeviceDiagState != nullptr)
      return Row::kHooks.pfnSetResetDeviceDiagState(m_hIoDrv, ulState, bSet);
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
    return Row::kHooks.ulOwnProvider != 0 && ulProvider == Row::kHooks.ulOwnProvider;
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
      if constexpr (Row::kHooks.pfnOwnEventSupported != nullptr) {
        if (!Row::kHooks.pfnOwnEventSupported(ul))
          CL_GlobalDebug::InsertM(Row::kDebugModule, Row::kDebugSubmodule, 8, kMask, __LINE__,
                                  "EventId nicht unterst\xFCtzt\n");
      }
    } else if (p->ulProvider == CL_CmpOrimBase::kProviderOrim) {
      if (ul != 0x10001 && ul != 0x10002 && (ul < 0x10005 || ul > 0x10007)) {
        if constexpr (Row::kHooks.bTraceEventId)
          Line(__LINE__, "EventId 0x%x nicht unterst\xFCtzt\n", ul);
        else
          CL_GlobalDebug::InsertM(Row::kDebugModule, Row::kDebugSubmodule, 8, kMask, __LINE__,
                                  "EventId nicht unterst\xFCtzt\n");
      }
    } else if (p->ulProvider == CL_CmpOrimBase::kProviderRtp && !Cmp::NoObject() && Row::kHooks.bTraceRtp) {
      if (ul < 0x10001 || ul > 0x10003)
        CL_GlobalDebug::InsertM(Row::kDebugModule, Row::kDebugSubmodule, 8, kMask, __LINE__,
                                "EventId nicht unterst\xFCtzt\n");
    } else {
      CL_GlobalDebug::InsertM(Row::kDebugModule, Row::kDebugSubmodule, 8, kMask, __LINE__,
                              "CmpIdProvider nicht unterst\xFCtzt\n");
    }
  }
};

// The image's device rows: each entry records its row, in one linker
// section ("talo4_device_rows"), beside its own code. Tests walk them
// instead of naming the rows again.
struct S_CmpOrimDeviceRecord {
  const char* pcName;  // the component: the card's list names it, its entry is <name>__Entry
  CLASSID ClassId;
  RTS_UI16 usModuleType;
  const char* pcDriverName;
  ITFID ItfId;  // the own interface
  PF_COMPONENT_ENTRY pfEntry;
  PF_CMP_ORIM_DEVICE_NEW& (*pfnFactory)();
  const S_CmpOrimDeviceHooks* pHooks;
  int lDebugModule;
};

// Every device row of the image, in link order.
std::span<const S_CmpOrimDeviceRecord* const> CmpOrimDeviceRecords();

#if defined(__has_attribute) && __has_attribute(retain)
#define CMP_ORIM_DEVICE_KEEP __attribute__((used, retain, section("talo4_device_rows")))
#else
#define CMP_ORIM_DEVICE_KEEP __attribute__((used, section("talo4_device_rows")))
#endif

// The factory of a row that makes no object.
PF_CMP_ORIM_DEVICE_NEW& CmpOrimDeviceNoFactory();

#define CMP_ORIM_DEVICE_UNPAREN(...) __VA_ARGS__

// One row with its names: CmpOrim<Name>Row, ICmpOrim<Name>,
// CCmpOrim<Name> and the entry's declaration. Hooks is the parenthesised
// list of the row's S_CmpOrimDeviceHooks fields, () for none; the
// trailing members add to the row (a hook's function, the row's own
// data) and may name the row as Self.
#define CMP_ORIM_DEVICE_ROW(Name, DriverNameV, FactoryV, ClassIdV, ModuleTypeV, DebugV, Hooks, ...) \
  struct CmpOrim##Name##Row {                                                                       \
    using Self = CmpOrim##Name##Row;                                                                \
    static constexpr CLASSID kClassId = ClassIdV;                                                   \
    static constexpr RTS_UI16 kModuleType = ModuleTypeV;                                            \
    static constexpr const char* kName = "CmpOrim" #Name;                                           \
    static constexpr const char* kDriverName = DriverNameV;                                         \
    static constexpr int kDebugModule = DebugV;                                                     \
    static PF_CMP_ORIM_DEVICE_NEW& Factory() { return FactoryV; }                                   \
    __VA_ARGS__                                                                                     \
    static constexpr S_CmpOrimDeviceHooks kHooks{CMP_ORIM_DEVICE_UNPAREN Hooks};                    \
    static constexpr ITFID kItfId = kHooks.ulItfId != 0 ? kHooks.ulItfId : kClassId;                \
    static constexpr int kDebugSubmodule = kHooks.lDebugSubmodule;                                  \
  };                                                                                                \
  using ICmpOrim##Name = CmpOrimDeviceOwnItf<CmpOrim##Name##Row>;                                   \
  using CCmpOrim##Name = CCmpOrimDevice<CmpOrim##Name##Row>;                                        \
  CMP_DECLARE_ENTRY(CmpOrim##Name)

// The component's entry, found by name by the component manager, for the
// row of CMP_ORIM_DEVICE_ROW(<Name without the prefix>), and its record.
#define CMP_ORIM_DEVICE_ENTRY(Name)                                                                              \
  RTS_RESULT Name##__Entry(INIT_STRUCT* pInitStruct) { return CL_CmpOrimDevice<Name##Row>::Entry(pInitStruct); } \
  static constexpr S_CmpOrimDeviceRecord s_st##Name##Record = {                                                  \
      Name##Row::kName,    Name##Row::kClassId, Name##Row::kModuleType, Name##Row::kDriverName,                  \
      Name##Row::kItfId,   Name##__Entry,       &Name##Row::Factory,    &Name##Row::kHooks,                      \
      Name##Row::kDebugModule};                                                                                  \
  CMP_ORIM_DEVICE_KEEP static const S_CmpOrimDeviceRecord* const s_p##Name##Record = &s_st##Name##Record;
