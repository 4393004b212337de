/*
 * Brings up the driver instances of a component, binds each to its connector in the I/O
 * configuration and passes runtime events on to the object behind it. HookFunction does the
 * start-up: it links the look-ups, creates and registers the instances and gives them the
 * configuration; later work reaches an object through the IoDrvInfo handle and ObjectOf. The
 * binding made by IIoDrvUpdateConfiguration has to exist before the father event, because
 * SetParent starts from the stored connector. Parameter access goes either to the object or to the
 * configuration's own memory, depending on the id. The code also keeps a locked list of devices
 * with diagnosis and handles the watchdog of IEC tasks.
 */
#include "CmpOrimBase.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CM.h"
#include "CmpIecTask.h"
#include "CmpOrimShell.h"
#include "Diag.h"
#include "DiagNeighbours.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "IoDrvOrim.h"
#include "Kel7ObjMitPar.h"
#include "Kel7Par.h"
#include "ObjVerwBootStatus.h"
#include "Quorvane.h"
#include "SysTime.h"
#include "Vez2.h"
#include "semLib.h"
#include "taskLib.h"

// Non-zero makes HookFunction print its progress. It is read once at the start of a call, so a
// change takes effect with the next hook.
volatile int32_t g_CmpOrimBaseHookPrintFState = 0;
// Counts calls of the overrun callback, including those that return early for a null description
// or a watchdog that is off.
volatile uint32_t g_CmpOrimBaseOverrunCheckCallbackCount = 0;

namespace {

constexpr int kDebugComponent = 89;
constexpr int kDebugModule = 6;
// Text length without the terminator; the buffers are one larger. The longest text built here, two
// signed 32-bit numbers and a slash, takes 23 characters.
constexpr int kMsgChars = 80;

// The addresses of the devices whose error messages the diagnosis task
// showed. Its own lock: the diagnosis task and a configuration update
// use it at once.
std::vector<S_LogicalAddress> s_vecDiagStLogAdr;
// Stays null until the first DiagListLock is constructed, so code that touches the list has to go
// through that class.
SEM_ID s_semDiagStLogAdr = nullptr;

// Scope guard for s_vecDiagStLogAdr: the constructor takes the mutex and the destructor gives it
// back on every way out, early returns included. If the semaphore cannot be created, the guard
// does nothing and the list is used without a lock.
class DiagListLock {
 public:
  DiagListLock() {
    if (s_semDiagStLogAdr == nullptr) {
      // Made once, before a second task can get here: under the CPU lock.
      taskCpuLock();
      // The second test is needed because another task may have made the semaphore between the
      // first test and the CPU lock. SEM_INVERSION_SAFE lets a low-priority holder inherit the
      // priority of a waiting task, so the list does not hold up a more urgent one for long.
      if (s_semDiagStLogAdr == nullptr) s_semDiagStLogAdr = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
      taskCpuUnlock();
    }
    if (s_semDiagStLogAdr != nullptr) semTake(s_semDiagStLogAdr, WAIT_FOREVER);
  }
  ~DiagListLock() {
    if (s_semDiagStLogAdr != nullptr) semGive(s_semDiagStLogAdr);
  }
};

// Since __LINE__ is expanded here, every entry message carries the same line number; the function
// name in the text tells them apart.
void Entry(const char* pcFunction) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 5, 0x80000000, __LINE__, "ENTRY %s\n", pcFunction);
}
#define CMP_ORIM_BASE_ENTRY() Entry(__PRETTY_FUNCTION__)

// Stores the driver in its 32-bit form, which is what the connector's hIoDrv field holds. A null
// connector is skipped.
void SetDriver(IoConfigConnector* pConnector, IBase* pIBase) {
  if (pConnector != nullptr) Addr32From(pIBase, &pConnector->hIoDrv);
}

// Sets the flags of kDiagBound one at a time. The manager is not tested here, so the caller must
// have ruled out null.
void SetBoundFlags(ICmpIoMgr* pICmpIoMgr, IoConfigConnector* pConnector) {
  for (RTS_UI32 ul : CL_CmpOrimBase::kDiagBound) pICmpIoMgr->IIoMgrConfigSetDiagnosis(pConnector, ul);
}

// The events of a cycle configuration, in the order they are registered.
std::vector<RTS_UI32> CycleEvents(int eCycleConfig) {
  using B = CL_CmpOrimBase;
  // Combined configurations give several events, for example AXIS_RTREAD gives the axis cycle
  // first and then the real-time read. An unknown value gives an empty list: the instance then
  // gets no cycle events but still its life-cycle events.
  switch (eCycleConfig) {
    case RTP_CYCLE_CONFIG_INCOUT: return {B::kEvtIncOutCycle};
    case RTP_CYCLE_CONFIG_SYNCMODUL: return {B::kEvtSyncModulCycle};
    case RTP_CYCLE_CONFIG_INCIN: return {B::kEvtIncInCycle};
    case RTP_CYCLE_CONFIG_AXIS: return {B::kEvtAxisCycle};
    case RTP_CYCLE_CONFIG_AXIS_RTREAD_RTWRITE:
      return {B::kEvtAxisCycle, B::kEvtRTDataReadCycle, B::kEvtRTDataWriteCycle};
    case RTP_CYCLE_CONFIG_AXIS_RTREAD: return {B::kEvtAxisCycle, B::kEvtRTDataReadCycle};
    case RTP_CYCLE_CONFIG_AXIS_RTWRITE: return {B::kEvtAxisCycle, B::kEvtRTDataWriteCycle};
    case RTP_CYCLE_CONFIG_RTREAD_RTWRITE: return {B::kEvtRTDataReadCycle, B::kEvtRTDataWriteCycle};
    case RTP_CYCLE_CONFIG_RTREAD: return {B::kEvtRTDataReadCycle};
    case RTP_CYCLE_CONFIG_RTWRITE: return {B::kEvtRTDataWriteCycle};
    case RTP_CYCLE_CONFIG_PENC: return {B::kEvtPEncCycle};
    case RTP_CYCLE_CONFIG_WAITRT: return {B::kEvtWaitOnRealtimeDataReceiviedCycle};
    case RTP_CYCLE_CONFIG_VERIFYRT: return {B::kEvtVerifyRealtimeDataCycle};
    case RTP_CYCLE_CONFIG_VERIFYRT_WAITRT:
      return {B::kEvtVerifyRealtimeDataCycle, B::kEvtWaitOnRealtimeDataReceiviedCycle};
    case RTP_CYCLE_CONFIG_IOMIN: return {B::kEvtIOMInCycle};
    case RTP_CYCLE_CONFIG_SYNC: return {B::kEvtSyncCycle};
    default: return {};
  }
}

// Opens and registers while the result stays 0.
void Register(ICmpEventMgr* pIEventMgr, RTS_UI32 ulEvent, CMPID Provider, ICmpEventCallback* pCallback,
              RTS_RESULT& r) {
  // The result is shared by a whole series of calls, so the first failure stops the registrations
  // after it and those already made stay. A callback query that reported an error blocks the
  // series in the same way.
  if (pIEventMgr == nullptr || r != ERR_OK) return;
  RTS_HANDLE hEvent = pIEventMgr->IEventOpen(ulEvent, Provider, &r);
  if (r != ERR_OK) return;
  r = pIEventMgr->IEventRegisterCallback(hEvent, pCallback);
}

// The life-cycle events that run a step of the object, and the flag
// that tells the registry the step is done.
struct LifeStep {
  RTS_UI32 ulEvent;
  // Pointers to members let one table serve any object: EventCallback applies them to the instance
  // it was called for.
  int32_t (CL_Kel7ParZugriffe::*pfnStep)();
  bool CL_Kel7ParZugriffe::*pbDone;
};
// The father and SetPar events are missing here on purpose of their form: they need the driver
// info or the connector as arguments, so EventCallback handles them before it searches this table.
constexpr LifeStep kLifeSteps[] = {
    {CL_CmpOrimBase::kEvtAfterCreateObject, &CL_Kel7ParZugriffe::InitAfterNewObject,
     &CL_Kel7ParZugriffe::m_bInitAfterNewObjectDone},
    {CL_CmpOrimBase::kEvtAfterSetFatherObject, &CL_Kel7ParZugriffe::InitAfterSetFatherObject,
     &CL_Kel7ParZugriffe::m_bInitAfterSetFatherObjectDone},
    {CL_CmpOrimBase::kEvtAfterSetParFirst, &CL_Kel7ParZugriffe::InitAfterSetParFirst,
     &CL_Kel7ParZugriffe::m_bInitAfterSetParFirstDone},
    {CL_CmpOrimBase::kEvtAfterSetPar, &CL_Kel7ParZugriffe::InitAfterSetPar,
     &CL_Kel7ParZugriffe::m_bInitAfterSetParDone},
    {CL_CmpOrimBase::kEvtAfterSetParEnd, &CL_Kel7ParZugriffe::InitAfterIecProgLoaded,
     &CL_Kel7ParZugriffe::m_bInitAfterIecProgLoadedDone},
};

// Hooks without a case return before the flush and print nothing. CH_INIT_COMM is among them
// because HookFunction prints that one itself with more detail.
void PrintHook(RTS_UI32 ulHook, CLASSID ClassId) {
  switch (ulHook) {
    case CH_INIT_SYSTEM: printf("CH_INIT_SYSTEM \n"); break;
    case CH_INIT: printf("CH_INIT ulCLASSID=0x%x\n", ClassId); break;
    case CH_INIT2: printf("CH_INIT2 ulCLASSID=0x%x\n", ClassId); break;
    case CH_INIT3: printf("CH_INIT3 ulCLASSID=0x%x\n", ClassId); break;
    case CH_INIT_TASKS: printf("CH_INIT_TASKS ulCLASSID=0x%x\n", ClassId); break;
    case CH_EXIT_COMM: printf("CH_EXIT_COMM \n"); break;
    case CH_EXIT_TASKS: printf("CH_EXIT_TASKS \n"); break;
    case CH_EXIT3: printf("CH_EXIT3 \n"); break;
    case CH_EXIT2: printf("CH_EXIT2 \n"); break;
    case CH_EXIT: printf("CH_EXIT \n"); break;
    case CH_EXIT_SYSTEM: printf("CH_EXIT_SYSTEM \n"); break;
    case CH_ON_REGISTER_INSTANCE: printf("CH_ON_REGISTER_INSTANCE CLASSID=0x%x\n", ClassId); break;
    default: return;
  }
  fflush(stdout);
}

}  // namespace

// ---- hooks and driver instances ---------------------------------------------

RTS_RESULT CL_CmpOrimBase::HookFunction(PF_CREATEINSTANCE pfCreateInstance, CLASSID ClassId, RTS_UI16 usModuleType,
                                        ICM* pICM, ICmpEventMgr* pICmpEventMgr, CLASSID, RTS_UI32 ulHook,
                                        RTS_UINTPTR, RTS_UINTPTR, E_CMP_ORIM_BASE_RTP_CYCLE_CONFIG eCycleConfig) {
  const bool bPrint = g_CmpOrimBaseHookPrintFState != 0;
  // Instances are made in this one hook; the others are at most printed and answered with ERR_OK.
  if (ulHook != CH_INIT_COMM) {
    if (bPrint) PrintHook(ulHook, ClassId);
    return ERR_OK;
  }
  // Linked before the first instance exists, so that objects created below can already resolve
  // addresses and configuration values.
  InstallLookups();
  if (bPrint) printf("CH_INIT_COMM ulQRV_CONFIG_DEFS_GH_CON_TYPE=0x%x\n", usModuleType);
  int nInstances = 0;
  CL_Vez2::GetConnectorCountWithType(usModuleType, &nInstances);
  // Type 0 gets exactly one instance whatever the count says. Type 0x1000 gets one when the
  // configuration has no such connector, and otherwise one per connector. Other types with a count
  // of 0 get none.
  if (usModuleType == 0 || (usModuleType == 0x1000 && nInstances == 0)) nInstances = 1;
  if (bPrint) printf("CH_INIT_COMM ulCLASSID=0x%x\n", ClassId);
  for (int i = 0; i < nInstances && pfCreateInstance != nullptr; i++) {
    IBase* pCmp = pfCreateInstance(ClassId, nullptr);
    // A failed creation does not shift the numbering: i still moves on, so a later instance keeps
    // the number that InstanceConnector compares with the device index.
    if (pCmp == nullptr) continue;
    auto* pIoDrv = static_cast<ICmpIoDrv*>(pCmp->QueryInterface(pCmp, ITFID_ICmpIoDrv, nullptr));
    if (pIoDrv == nullptr) {
      pCmp->Release(pCmp);
      continue;
    }
    RTS_RESULT r = ERR_OK;
    auto* pInstance = static_cast<IBase*>(pIoDrv->IIoDrvCreate(nullptr, ClassId, i, &r));
    // An instance that could not be made is skipped; the references
    // handed out for it go back, so the object does not leak.
    if (pInstance == nullptr) {
      pIoDrv->Release(pIoDrv);
      pCmp->Release(pCmp);
      continue;
    }
    auto* pCallback =
        static_cast<ICmpEventCallback*>(pInstance->QueryInterface(pInstance, ITFID_ICmpEventCallback, &r));
    for (RTS_UI32 ulEvent : CycleEvents(eCycleConfig)) Register(pICmpEventMgr, ulEvent, kProviderRtp, pCallback, r);
    for (RTS_UI32 ulEvent : {kEvtAfterCreateObject, kEvtSetFatherObject, kEvtAfterSetFatherObject, kEvtSetPar,
                             kEvtAfterSetParFirst, kEvtAfterSetPar, kEvtAfterSetParEnd})
      Register(pICmpEventMgr, ulEvent, kProviderOrim, pCallback, r);
    // The object id is the loop index, the same number that was given to IIoDrvCreate.
    if (pICM != nullptr) pICM->ICMRegisterInstance(ClassId, static_cast<OBJID>(i), pInstance);
    // Comes after IIoDrvCreate because the binding is found by the instance number that creation
    // stored. The result is not used, so one instance without a connector does not stop the
    // others.
    pIoDrv->IIoDrvUpdateConfiguration(CL_Vez2::GetConnentorList(), CL_Vez2::GetConnectorCount());
  }
  if (bPrint) {
    printf("CH_INIT_COMM 2\n");
    fflush(stdout);
  }
  return ERR_OK;
}

// First half of creating a driver: allocates the zeroed info record and stores its instance
// number, which later selects the connector. When memory runs out, the result is ERR_NOMEMORY,
// null is returned and rpHandle keeps its old value. IoDrvCreateEnd fills in the rest once the
// object exists.
IoDrvInfo* CL_CmpOrimBase::IoDrvCreatePrepare(IoDrvInfo*& rpHandle, RTS_HANDLE, CLASSID, int iId,
                                              RTS_RESULT* pResult) {
  CMP_ORIM_BASE_ENTRY();
  if (pResult != nullptr) *pResult = ERR_OK;
  auto* pInfo = new (std::nothrow) IoDrvInfo{};
  if (pInfo == nullptr) {
    if (pResult != nullptr) *pResult = ERR_NOMEMORY;
    return nullptr;
  }
  rpHandle = pInfo;
  pInfo->wId = static_cast<RTS_UI16>(iId);
  return pInfo;
}

// Second half of creating a driver. Storing pObj in hSpecific ties the handle to its object. Names
// too long for their field are cut by snprintf and stay terminated, and a null driver name becomes
// an empty one.
void CL_CmpOrimBase::IoDrvCreateEnd(IoDrvInfo* pInfo, CL_Kel7ObjMitPar* pObj, RTS_UI16 usModuleType,
                                    RTS_UI32 ulVersion, const char* pcDriverName, ICmpIoMgr*) {
  CMP_ORIM_BASE_ENTRY();
  if (!IsHandle(pInfo)) return;
  pInfo->wModuleType = usModuleType;
  Addr32From(pObj, &pInfo->hSpecific);
  pInfo->dwVersion = ulVersion;
  snprintf(pInfo->szDriverName, sizeof pInfo->szDriverName, "%s", pcDriverName != nullptr ? pcDriverName : "");
  snprintf(pInfo->szVendorName, sizeof pInfo->szVendorName, "%s", kVendorName);
  snprintf(pInfo->szDeviceName, sizeof pInfo->szDeviceName, "%s", kDeviceName);
  // Eight characters fill the field; the zero word behind it ends them.
  memset(pInfo->szFirmwareVersion, 0, sizeof pInfo->szFirmwareVersion + sizeof pInfo->szIdentification);
  memcpy(pInfo->szFirmwareVersion, kFirmwareVersion, strlen(kFirmwareVersion));
}

namespace {

// The connector of type usType whose device (itself with bSelf, else its
// father) has the instance wId; null when none has.
IoConfigConnector* InstanceConnector(ICmpIoMgr* pICmpIoMgr, IoConfigConnector* pConnectorList, int nCount,
                                     RTS_UI16 usType, RTS_UI16 wId, bool bSelf) {
  // The iteration calls get a pointer to the count, so they work on a copy and the caller's nCount
  // stays usable for a second search.
  int n = nCount;
  IoConfigConnector* pConnector = pICmpIoMgr->IIoMgrConfigGetFirstConnector(pConnectorList, &n, usType);
  uint32_t ulIndex = 0;
  while (pConnector != nullptr) {
    uint32_t ul = 0;
    IoConfigConnector* pDevice = bSelf ? pConnector : pConnector->pFather.get();
    // A device without an index leaves ulIndex as it was, 0 at the start. Instance 0 is therefore
    // also found when the first connector of the type has a device that gives no index.
    if (pDevice != nullptr && CL_Vez2::GetObjIndexFromConnector(pDevice, &ul)) ulIndex = ul;
    if (ulIndex == wId) return pConnector;
    pConnector = pICmpIoMgr->IIoMgrConfigGetNextConnector(pConnector, &n, usType);
  }
  return nullptr;
}

}  // namespace

// Binds an instance to its connector and enters its driver in the neighbouring connectors. Missing
// arguments or a missing connector also end in ERR_OK, so the caller cannot tell from the result
// whether a binding was made.
RTS_RESULT CL_CmpOrimBase::IIoDrvUpdateConfiguration(RTS_UI16 usModuleType, ICmpIoMgr* pICmpIoMgr, IoDrvInfo* pInfo,
                                                     IBase* pIBase, IoConfigConnector* pConnectorList, int nCount,
                                                     bool bDeviceConnector) {
  CMP_ORIM_BASE_ENTRY();
  // A device's own connector is the child of type 0xC0xx below it.
  const RTS_UI16 usType = (usModuleType & 0x8000) != 0 ? static_cast<RTS_UI16>(usModuleType | 0xC000) : usModuleType;
  if (pICmpIoMgr == nullptr || !IsHandle(pInfo) || pIBase == nullptr) return ERR_OK;
  IoConfigConnector* pConnector = InstanceConnector(pICmpIoMgr, pConnectorList, nCount, usType, pInfo->wId, false);
  // Without one, the device connector itself: it has no father to bind.
  const bool bSelf = pConnector == nullptr && bDeviceConnector && usType != usModuleType;
  if (bSelf) pConnector = InstanceConnector(pICmpIoMgr, pConnectorList, nCount, usModuleType, pInfo->wId, true);
  // Starts as a failure, so a query that leaves the result unwritten does not count as a success.
  RTS_RESULT r = ERR_FAILED;
  auto* pDriver = static_cast<IBase*>(pIBase->QueryInterface(pIBase, ITFID_IBase, &r));
  if (pConnector == nullptr || r != ERR_OK || pDriver == nullptr) return ERR_OK;
  IoConfigConnector* pFather = bSelf ? nullptr : pConnector->pFather.get();
  CL_Kel7ObjMitPar* pObj = ObjectOf(pInfo);
  if (pObj != nullptr) {
    pObj->m_pIoDrvConnector = pConnector;
    // The object takes its parameters from the device connector, which is the father, while
    // m_pIoDrvConnector keeps the connector that was matched. Without a father both are the same.
    pObj->SetConnectorWithParRef(pFather != nullptr ? pFather : pConnector);
  }
  SetBoundFlags(pICmpIoMgr, pConnector);
  SetDriver(pConnector, pDriver);
  // An online change after the boot; during the boot the SetPar event
  // brings the values.
  if (pObj != nullptr && CL_ObjVerwBootStatus::GetQuorvaneBootState() && !CL_Vez2::ConfigChangeNeedsReset())
    SetConnectorParameterToKel7ObjMitPar(pObj);
  // The father gets the same driver as its child. SetParent relies on this when it goes one level
  // further up to find the parent object.
  if (pFather != nullptr) {
    SetBoundFlags(pICmpIoMgr, pFather);
    SetDriver(pFather, pDriver);
  } else {
    // A top connector's own bus is its first child of a 0xC0xx type; a
    // device below it (0x8xxx) keeps the driver it has.
    int nChild = nCount;
    IoConfigConnector* pChild = pICmpIoMgr->IIoMgrConfigGetFirstChild(pConnectorList, &nChild, pConnector);
    while (pChild != nullptr && (pChild->wType & 0xC000) != 0xC000)
      pChild = pICmpIoMgr->IIoMgrConfigGetNextChild(pChild, &nChild, pConnector);
    if (pChild != nullptr) SetDriver(pChild, pDriver);
  }
  return ERR_OK;
}

// Routes an event by provider first and by event id second. An event whose provider or id has no
// branch ends at the debug message; the wait and verify events that CycleEvents can register are
// among these.
void CL_CmpOrimBase::EventCallback(EventParam* pEventParam, CLASSID, RTS_UI16, ICM*, IoDrvInfo* pInfo) {
  CL_Kel7ObjMitPar* pObj = ObjectOf(pInfo);
  if (pEventParam == nullptr || pObj == nullptr) return;
  if (pEventParam->ulProvider == kProviderOrim) {
    if (pEventParam->ulEvent == kEvtSetFatherObject) {
      SetParent(pInfo);
      return;
    }
    if (pEventParam->ulEvent == kEvtSetPar) {
      SetParameter(pObj, pObj->m_pConnector);
      return;
    }
    for (const LifeStep& st : kLifeSteps)
      if (st.ulEvent == pEventParam->ulEvent) {
        (pObj->*st.pfnStep)();
        // Set after the step has returned, and whatever it returned, so the flag says that the
        // step ran and not that it succeeded.
        pObj->*st.pbDone = true;
        return;
      }
  } else if (pEventParam->ulProvider == kProviderRtp) {
    switch (pEventParam->ulEvent) {
      // These cycle sources all drive the same Cycle() method; the configuration chosen at
      // registration decides which of them reach an instance.
      case kEvtAxisCycle:
      case kEvtPEncCycle:
      case kEvtSyncCycle:
      case kEvtIncInCycle:
      case kEvtSyncModulCycle:
      case kEvtIncOutCycle: pObj->Cycle(); return;
      case kEvtRTDataReadCycle: pObj->RTDataReadCycle(); return;
      case kEvtRTDataWriteCycle: pObj->RTDataWriteCycle(); return;
      case kEvtIOMInCycle: pObj->IOMInCycle(); return;
      default: break;
    }
  }
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 8, 0x80000000, __LINE__,
                            "CmpIdProvider nicht unterst\xC3\xBCtzt\n");
}

// Links the object with its parent object in both directions. Any missing link in the chain ends
// the call with ERR_OK and leaves the object without a parent.
RTS_RESULT CL_CmpOrimBase::SetParent(IoDrvInfo* pInfo) {
  CMP_ORIM_BASE_ENTRY();
  CL_Kel7ObjMitPar* pObj = ObjectOf(pInfo);
  if (pObj == nullptr || pObj->m_pIoDrvConnector == nullptr) return ERR_OK;
  IoConfigConnector* pFather = pObj->m_pIoDrvConnector->pFather.get();
  if (!HasDriver(pFather)) return ERR_OK;
  IoConfigConnector* pGrandFather = pFather->pFather.get();
  // The father connector carries this instance's own driver, so the parent's driver is looked up
  // at the grandfather. If a grandfather exists but has no driver, there is no step back to the
  // father and no link is made.
  IBase* pParentDrv = pGrandFather != nullptr ? DriverOf(pGrandFather) : DriverOf(pFather);
  if (pParentDrv == nullptr) return ERR_OK;
  auto* pIoDrv = static_cast<ICmpIoDrv*>(pParentDrv->QueryInterface(pParentDrv, ITFID_ICmpIoDrv, nullptr));
  if (pIoDrv == nullptr) return ERR_OK;
  // Starts as null because the result of IIoDrvGetInfo is not looked at; ObjectOf then decides
  // whether there is a parent.
  IoDrvInfo* pParentInfo = nullptr;
  pIoDrv->IIoDrvGetInfo(&pParentInfo);
  CL_Kel7ObjMitPar* pParent = ObjectOf(pParentInfo);
  if (pParent == nullptr) return ERR_OK;
  pObj->SetObjParent(pParent);
  pParent->SetObjChildren(pObj);
  return ERR_OK;
}

// Writes the connector's configured values into the object, in list order. One refused value does
// not stop the rest; its result goes to the debug output. Entries without a value or with no size
// are passed over.
void CL_CmpOrimBase::SetParameter(CL_Kel7ObjMitPar* pObj, IoConfigConnector* pConnector) {
  CMP_ORIM_BASE_ENTRY();
  if (pObj == nullptr || pConnector == nullptr || pConnector->pParameterList.get() == nullptr) return;
  IoConfigParameter* pPar = pConnector->pParameterList.get();
  for (RTS_UI32 i = 0; i < pConnector->dwNumOfParameters; i++) {
    void* pValue = ParameterValue(&pPar[i]);
    // Set anew for every parameter because SchreibParCom gets its address and may change it.
    int lSize = static_cast<int>(CL_CmpOrimBase::ParameterValueBytes(&pPar[i]));
    if (pValue == nullptr || lSize == 0) continue;
    int32_t r = pObj->SchreibParCom(S_LogicalAddress{0, 0, pPar[i].dwParameterId}, pValue, &lSize);
    if (CL_GlobalDebug::m_bGlobalDebug)
      CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 8, 0x80000000, __LINE__, "SetParameter 0x%x %d\n",
                              pPar[i].dwParameterId, r);
  }
}

// Sized like SetParameter: a downloaded value shorter than the parameter
// is refused by the object instead of read past.
RTS_RESULT CL_CmpOrimBase::SetConnectorParameterToKel7ObjMitPar(CL_Kel7ObjMitPar* pObj) {
  CMP_ORIM_BASE_ENTRY();
  if (pObj == nullptr || pObj->m_pConnector == nullptr) return ERR_OK;
  IoConfigConnector* pConnector = pObj->m_pConnector;
  IoConfigParameter* pPar = pConnector->pParameterList.get();
  if (pPar == nullptr) return ERR_OK;
  for (RTS_UI32 i = 0; i < pConnector->dwNumOfParameters; i++) {
    void* pValue = ParameterValue(&pPar[i]);
    // Ids from kParIdLogAdrPacked upwards belong to the configuration and not to the object, the
    // same border that IoDrvReadWriteParameterById uses.
    if (pValue == nullptr || pPar[i].dwParameterId >= kParIdLogAdrPacked) continue;
    int lSize = static_cast<int>(CL_CmpOrimBase::ParameterValueBytes(&pPar[i]));
    pObj->SchreibParCom(S_LogicalAddress{0, 0, pPar[i].dwParameterId}, pValue, &lSize);
  }
  return ERR_OK;
}

// ---- parameters for the I/O manager ---------------------------------------------

RTS_RESULT CL_CmpOrimBase::IoDrvReadParameter(ICmpIoMgr* pICmpIoMgr, IoDrvInfo* pInfo, IoConfigConnector* pConnector,
                                              IoConfigParameter* pParameter, void* pData, RTS_UI32 dwBitSize,
                                              RTS_UI32 dwBitOffset) {
  // The id is read from the parameter, so null has to be refused before the call. The value itself
  // is found again by that id.
  if (pParameter == nullptr) return ERR_PARAMETER;
  return IoDrvReadWriteParameterById(pICmpIoMgr, pInfo, pConnector, pParameter->dwParameterId, pData, dwBitSize,
                                     dwBitOffset, true);
}

RTS_RESULT CL_CmpOrimBase::IoDrvWriteParameter(ICmpIoMgr* pICmpIoMgr, IoDrvInfo* pInfo,
                                               IoConfigConnector* pConnector, IoConfigParameter* pParameter,
                                               void* pData, RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset) {
  if (pParameter == nullptr) return ERR_PARAMETER;
  return IoDrvReadWriteParameterById(pICmpIoMgr, pInfo, pConnector, pParameter->dwParameterId, pData, dwBitSize,
                                     dwBitOffset, false);
}

// Common path for reads and writes. Ids below kParIdLogAdrPacked are served by the object, the
// rest by the value stored in the configuration. An instance without an object answers ERR_OK and
// leaves pData untouched.
RTS_RESULT CL_CmpOrimBase::IoDrvReadWriteParameterById(ICmpIoMgr* pICmpIoMgr, IoDrvInfo* pInfo,
                                                       IoConfigConnector* pConnector, RTS_UI32 dwParameterId,
                                                       void* pData, RTS_UI32 dwBitSize, RTS_UI32 dwBitOffset,
                                                       bool bRead) {
  CMP_ORIM_BASE_ENTRY();
  if (dwParameterId < kParIdLogAdrPacked) {
    CL_Kel7ObjMitPar* pObj = ObjectOf(pInfo);
    if (pObj == nullptr) return ERR_OK;
    // Module type and instance are 0 because the object is already known; the id alone selects the
    // parameter.
    const S_LogicalAddress st{0, 0, dwParameterId};
    if (bRead) return static_cast<RTS_RESULT>(pObj->LesePar(st, pData, dwBitSize, dwBitOffset));
    // The client's data must hold the whole value: the object copies its
    // parameter's size from it.
    CL_Kel7Par* pPar = pObj->ErmittleParInstanz(st);
    // Bits are rounded up to bytes: 12 bits give (12 + 7) / 8 = 2 bytes, enough for a two-byte
    // parameter and too few for a four-byte one. The sum is done in 64 bits because a size near
    // the 32-bit limit would wrap to a small number.
    if (pPar != nullptr && (static_cast<uint64_t>(dwBitSize) + 7) / 8 < static_cast<uint64_t>(pPar->GibGroesse()))
      return ERR_PARAMETER;
    return static_cast<RTS_RESULT>(pObj->SchreibPar(st, pData));
  }
  IoConfigParameter* pPar =
      pICmpIoMgr != nullptr ? pICmpIoMgr->IIoMgrConfigGetParameter(pConnector, dwParameterId) : nullptr;
  return CopyParameterValue(pPar, pData, dwBitSize, dwBitOffset, bRead);
}

// Writes into the first map of each run the number of neighbouring maps that share its driver. For
// the drivers A, A, B, entry 0 gets 2 and entry 2 gets 1, while entry 1 is not written. Equal
// drivers that are not neighbours form separate runs.
RTS_RESULT CL_CmpOrimBase::IoMgrUpdateMapping(IoConfigTaskMap* pTaskMapList, int nCount) {
  CMP_ORIM_BASE_ENTRY();
  if (pTaskMapList == nullptr) return ERR_OK;
  for (int t = 0; t < nCount; t++) {
    IoConfigConnectorMap* pMaps = pTaskMapList[t].pConnectorMapList.get();
    const int n = pTaskMapList[t].wNumOfConnectorMap;
    if (pMaps == nullptr) continue;
    for (int i = 0; i < n;) {
      IoConfigConnector* pC = pMaps[i].pConnector.get();
      // A map without a connector counts as driver 0, so it falls into one run with neighbours
      // that have no driver.
      const RTS_UI32 hDrv = pC != nullptr ? pC->hIoDrv : 0;
      int j = i + 1;
      while (j < n) {
        IoConfigConnector* pNext = pMaps[j].pConnector.get();
        if ((pNext != nullptr ? pNext->hIoDrv : 0) != hDrv) break;
        j++;
      }
      pMaps[i].dwIoMgrSpecific = static_cast<RTS_UI32>(j - i);
      i = j;
    }
  }
  return ERR_OK;
}

// ---- look-ups ---------------------------------------------------------------------

S_LogicalAddress CL_CmpOrimBase::GetLogicalAddressFromTypeName(const char* pcTypeName) {
  IoConfigConnector* pList = CL_Vez2::GetConnentorList();
  const int n = CL_Vez2::GetConnectorCount();
  if (pcTypeName == nullptr || CL_Vez2::GetICmpIoMgrRef() == nullptr || pList == nullptr || n <= 0 ||
      g_pCIoDrvOrim == nullptr)
    return Invalid();
  for (int i = 0; i < n; i++) {
    char* pcType = nullptr;
    if (!g_pCIoDrvOrim->GetObjTypeNameFromConnector(&pList[i], &pcType) || pcType == nullptr ||
        strcmp(pcType, pcTypeName) != 0)
      continue;
    S_LogicalAddress st;
    if (!g_pCIoDrvOrim->GetStLogigalAddressFromConnector(&pList[i], &st)) continue;
    // The first connector with this type name supplies module type and parameter id. Its own
    // instance is replaced, so the address stands for the objects of the type as a whole.
    return {st.ulModuleType, MIDENT_LOG_ADDR_ALL_TYPE_OBJECTS, st.ulParameterId};
  }
  return Invalid();
}

// Completes a logical address stored as a parameter value: module type and instance are
// overwritten in place and the parameter id stays as configured. If the connector lacks the
// parameter, its father's is used.
RTS_RESULT CL_CmpOrimBase::SetExtLogicalAddress(IoConfigConnector* pConnector, RTS_UI32 dwParameterId,
                                                ICmpIoMgr* pICmpIoMgr, IoDrvInfo* pInfo) {
  CMP_ORIM_BASE_ENTRY();
  if (pICmpIoMgr == nullptr || pConnector == nullptr || !IsHandle(pInfo)) return ERR_OK;
  IoConfigParameter* pPar = pICmpIoMgr->IIoMgrConfigGetParameter(pConnector, dwParameterId);
  if (pPar == nullptr) pPar = pICmpIoMgr->IIoMgrConfigGetParameter(pConnector->pFather.get(), dwParameterId);
  void* pValue = ParameterValue(pPar);
  // 96 bits are the three 32-bit words of an S_LogicalAddress. The stored bytes are checked as
  // well as the declared length, so the copies below stay inside the value.
  if (pValue == nullptr || pPar->wLen != 96 || CL_CmpOrimBase::ParameterValueBytes(pPar) < sizeof(S_LogicalAddress)) return ERR_OK;
  uint32_t ulType = pConnector->wType;
  // Turns a child type back into its device type: 0xC010 & 0x1FFF is 0x0010, and adding 0x8000
  // gives 0x8010. Types without the top bit are kept.
  if ((ulType & 0x8000) != 0) ulType = (ulType & 0x1FFF) + 0x8000;
  const uint32_t ulInstance = pInfo->wId;
  memcpy(static_cast<uint8_t*>(pValue) + offsetof(S_LogicalAddress, ulModuleType), &ulType, 4);
  memcpy(static_cast<uint8_t*>(pValue) + offsetof(S_LogicalAddress, ulInstance), &ulInstance, 4);
  return ERR_OK;
}

// ---- device diagnosis ------------------------------------------------------------

RTS_RESULT CL_CmpOrimBase::StoreDeviceDiagState(S_LogicalAddress stLogAdr) {
  // Adds the address unless the same object is already listed, so repeated errors of one device do
  // not make the list grow.
  DiagListLock lock;
  for (const S_LogicalAddress& st : s_vecDiagStLogAdr)
    if (SameObject(st, stLogAdr)) return ERR_OK;
  s_vecDiagStLogAdr.push_back(stLogAdr);
  return ERR_OK;
}

RTS_RESULT CL_CmpOrimBase::SetDeviceDiagState(S_LogicalAddress stLogAdr) {
  // Remembered before the connector is looked up, so a device that cannot be found yet is still
  // marked when RestoreDeviceDiagState runs later.
  StoreDeviceDiagState(stLogAdr);
  IoConfigConnector* pConnector = GetConnectorFromLogAddr(stLogAdr);
  ICmpIoMgr* pIoMgr = CL_Vez2::GetICmpIoMgrRef();
  if (pConnector == nullptr || pIoMgr == nullptr) return ERR_OK;
  pIoMgr->IIoMgrConfigSetDiagnosis(pConnector, kDiagDevice);
  // A bounded climb: a father chain that loops must not hang the caller.
  int nMax = CL_Vez2::GetConnectorCount();
  // The connector count is enough as a bound, since a chain without a loop cannot have more
  // fathers than there are connectors.
  for (IoConfigConnector* p = pConnector->pFather.get(); p != nullptr && nMax-- > 0; p = p->pFather.get())
    pIoMgr->IIoMgrConfigSetDiagnosis(p, kDiagBelow);
  return ERR_OK;
}

RTS_RESULT CL_CmpOrimBase::SetResetDeviceDiagState(S_LogicalAddress stLogAdr, RTS_UI32, bool bSet) {
  if (bSet) return SetDeviceDiagState(stLogAdr);
  {
    DiagListLock lock;
    // Swapping with an empty vector also frees the memory, which clear() need not do. The lock
    // ends with this block and is not held during the manager calls below.
    std::vector<S_LogicalAddress>().swap(s_vecDiagStLogAdr);
  }
  ICmpIoMgr* pIoMgr = CL_Vez2::GetICmpIoMgrRef();
  IoConfigConnector* pList = CL_Vez2::GetConnentorList();
  if (pIoMgr == nullptr || pList == nullptr) return ERR_OK;
  const int n = CL_Vez2::GetConnectorCount();
  for (int i = 0; i < n; i++) {
    // The reset covers the whole connector list and not just stLogAdr. Connectors of type 0 lose
    // only the flag for an error below them.
    if (pList[i].wType != 0) pIoMgr->IIoMgrConfigResetDiagnosis(&pList[i], kDiagDevice);
    pIoMgr->IIoMgrConfigResetDiagnosis(&pList[i], kDiagBelow);
  }
  return ERR_OK;
}

RTS_RESULT CL_CmpOrimBase::SetResetDeviceDiagState(ICmpIoMgr*, IoDrvInfo*, RTS_UI32, bool) { return ERR_OK; }

// Sets the flags again for the remembered devices. It works on a copy because SetDeviceDiagState
// uses the same list, and another task could empty or extend it during the loop.
RTS_RESULT CL_CmpOrimBase::RestoreDeviceDiagState() {
  std::vector<S_LogicalAddress> v;
  {
    DiagListLock lock;
    v = s_vecDiagStLogAdr;
  }
  for (const S_LogicalAddress& st : v) SetDeviceDiagState(st);
  return ERR_OK;
}

int CL_CmpOrimBase::GetDeviceDiagStateCount() {
  DiagListLock lock;
  return static_cast<int>(s_vecDiagStLogAdr.size());
}

S_LogicalAddress CL_CmpOrimBase::GetDeviceDiagState(int lIndex) {
  DiagListLock lock;
  // The list can shrink between a call for the count and this one, so an index that was valid a
  // moment ago gets the invalid address instead of a read past the end.
  if (lIndex < 0 || lIndex >= static_cast<int>(s_vecDiagStLogAdr.size())) return Invalid();
  return s_vecDiagStLogAdr[static_cast<size_t>(lIndex)];
}

// ---- IEC task watchdog ----------------------------------------------------------

namespace {

// The task's description when the caller is an IEC task; null otherwise.
Task_Desc* CallersTask(const char* pcName, RTS_HANDLE* phTask) {
  // Even a search by name needs an IEC task as the caller. The handle given back is the caller's
  // own, also when the description belongs to the named task.
  if (g_pCIoDrvOrim == nullptr || CL_Vez2::GetICmpIecTask() == nullptr) return nullptr;
  RTS_HANDLE hTask = g_pCIoDrvOrim->GetCurrentIecTask();
  Task_Desc* pCurrent = g_pCIoDrvOrim->GetCurrentIecTaskDesc();
  if (hTask == nullptr || hTask == RTS_INVALID_HANDLE || pCurrent == nullptr || pCurrent->pInfo == nullptr)
    return nullptr;
  if (phTask != nullptr) *phTask = hTask;
  if (pcName == nullptr) return pCurrent;
  Task_Desc* p = g_pCIoDrvOrim->GetIecTaskDescByName(pcName);
  return p != nullptr && p->pInfo != nullptr ? p : nullptr;
}

void SendTaskMsg(int lCode, E_GlobalMsgType eType, TASK_ID tid, const char* pcText) {
  if (g_pDiag == nullptr) return;
  // The task id takes the place of the instance, so the message shows which task it concerns.
  const S_LogicalAddress st{CL_CmpOrimBase::kIecTaskModuleType, static_cast<uint32_t>(tid), 0};
  g_pDiag->InsertMsgText(lCode, st, eType, pcText);
}

}  // namespace

namespace {

// The task's watchdog time in ms and its sensitivity, read together.
void ReadWatchdog(const Task_Desc* p, int* plTimeMs, int* plSensitivity) {
  // The CPU lock keeps time and sensitivity a matching pair while another task writes them. The
  // time is stored in microseconds, so 2500 is returned as 2 ms.
  taskCpuLock();
  const uint32_t ulTime = p->pInfo->tWatchdogTime / 1000u;
  const uint32_t ulSens = p->pInfo->dwWatchdogSensitivity;
  taskCpuUnlock();
  if (plTimeMs != nullptr) *plTimeMs = static_cast<int>(ulTime);
  if (plSensitivity != nullptr) *plSensitivity = static_cast<int>(ulSens);
}

void WriteWatchdog(Task_Desc* p, int lTimeMs, int lSensitivity) {
  // Takes the same lock as ReadWatchdog, so a reader sees both values old or both new. The time
  // must lie between 0 and 4294967 ms, because the product with 1000 has to fit into 32 bits.
  taskCpuLock();
  p->pInfo->dwWatchdogSensitivity = static_cast<uint32_t>(lSensitivity);
  p->pInfo->tWatchdogTime = static_cast<uint32_t>(lTimeMs) * 1000u;
  taskCpuUnlock();
}

// Message 21 with "<ms>/<sensitivity>" from the task.
void SendWatchdogTime(TASK_ID tid, int lTimeMs, int lSensitivity) {
  char ac[kMsgChars + 1];
  snprintf(ac, sizeof ac, "%d/%d", lTimeMs, lSensitivity);
  SendTaskMsg(CL_CmpOrimBase::kDiagWatchdogTime, GLOBAL_MSG_TYPE_1, tid, ac);
}

}  // namespace

int CL_CmpOrimBase::GetIecTaskWatchDogTime(int* plTimeMs, int* plSensitivity) {
  CMP_ORIM_BASE_ENTRY();
  Task_Desc* p = CallersTask(nullptr, nullptr);
  if (p == nullptr) return -1;
  ReadWatchdog(p, plTimeMs, plSensitivity);
  return 0;
}

// Applies to the calling IEC task and reports the new pair as a message. From any other task it
// changes nothing and returns -1.
int CL_CmpOrimBase::SetIecTaskWatchDogTime(int lTimeMs, int lSensitivity) {
  CMP_ORIM_BASE_ENTRY();
  Task_Desc* p = CallersTask(nullptr, nullptr);
  if (p == nullptr) return -1;
  WriteWatchdog(p, lTimeMs, lSensitivity);
  SendWatchdogTime(taskIdSelf(), lTimeMs, lSensitivity);
  return 0;
}

int CL_CmpOrimBase::GetIecTaskWatchDogTimeByName(const char* pcTaskName, int* plTimeMs, int* plSensitivity) {
  CMP_ORIM_BASE_ENTRY();
  // A null name is replaced first because CallersTask takes null to mean the calling task, and its
  // values would be returned for the wrong one.
  Task_Desc* p = CallersTask(pcTaskName == nullptr ? "" : pcTaskName, nullptr);
  if (p == nullptr) return -1;
  // Read into locals because the message needs both numbers even when the caller passed null for
  // one of them.
  int lTime = 0, lSens = 0;
  ReadWatchdog(p, &lTime, &lSens);
  if (plTimeMs != nullptr) *plTimeMs = lTime;
  if (plSensitivity != nullptr) *plSensitivity = lSens;
  SendWatchdogTime(taskNameToId(pcTaskName), lTime, lSens);
  return 0;
}

int CL_CmpOrimBase::SetIecTaskWatchDogTimeByName(const char* pcTaskName, int lTimeMs, int lSensitivity) {
  CMP_ORIM_BASE_ENTRY();
  Task_Desc* p = CallersTask(pcTaskName == nullptr ? "" : pcTaskName, nullptr);
  if (p == nullptr) return -1;
  WriteWatchdog(p, lTimeMs, lSensitivity);
  return 0;
}

// Switches the watchdog of the calling IEC task; outside an IEC task nothing happens. The task's
// own fields are changed under the CPU lock, and the runtime is told after the lock is released.
void CL_CmpOrimBase::SetIecTaskWatchDog(bool bOn, bool bReport) {
  CMP_ORIM_BASE_ENTRY();
  RTS_HANDLE hTask = nullptr;
  Task_Desc* p = CallersTask(nullptr, &hTask);
  ICmpIecTask* pIecTask = CL_Vez2::GetICmpIecTask();
  if (p == nullptr || pIecTask == nullptr) return;
  taskCpuLock();
  if (bOn) {
    p->pInfo->bWatchdog = 1;
    // A limit shorter than the interval is raised to it: with an interval of 4000 and a limit of
    // 1000 microseconds, the limit becomes 4000. A longer limit stays.
    if (p->pInfo->tWatchdogTime < p->pInfo->tInterval) p->pInfo->tWatchdogTime = p->pInfo->tInterval;
  } else {
    p->pInfo->bWatchdog = 0;
    // Makes CmpOrimBaseOverrunCheckCallback pass over the task, so that a cycle already running
    // too long is not reported.
    p->bIgnoreWatchdogInCycle = 1;
  }
  taskCpuUnlock();
  if (bOn)
    pIecTask->IIecTaskEnableWatchdog(hTask);
  else
    pIecTask->IIecTaskDisableWatchdog(hTask);
  if (bReport) SendTaskMsg(kDiagWatchdogSwitch, GLOBAL_MSG_TYPE_1, taskIdSelf(), bOn ? "check=true" : "check=false");
}

void CmpOrimBaseOverrunCheckCallback(tagTask_Desc* pTaskDesc) {
  g_CmpOrimBaseOverrunCheckCallbackCount = g_CmpOrimBaseOverrunCheckCallbackCount + 1;
  if (pTaskDesc == nullptr || pTaskDesc->pInfo == nullptr || pTaskDesc->bIgnoreWatchdogInCycle != 0 ||
      pTaskDesc->pInfo->bWatchdog == 0)
    return;
  RTS_UI64 tNow = 0;
  SysTimeGetUs(&tNow);
  // Unsigned 32-bit subtraction stays right when the counter wraps: a start at 0xFFFFFF00 and a
  // time of 0x00000100 give 0x200, 512 microseconds. This holds for cycles shorter than about 71
  // minutes.
  const uint32_t ulElapsed = static_cast<uint32_t>(tNow) - static_cast<uint32_t>(pTaskDesc->tCycleStart);
  Task_Info* pInfo = pTaskDesc->pInfo;
  // A cycle that takes exactly the limit is not an overrun. Once the flag is set no further
  // message is sent until it is cleared, so a hanging task does not flood the diagnosis.
  if (ulElapsed <= pInfo->tWatchdogTime || pInfo->bOverrunReported != 0) return;
  char ac[kMsgChars + 1];
  // Both times are cut to whole milliseconds: 12500 microseconds against a limit of 10000 gives
  // "12/10".
  snprintf(ac, sizeof ac, "%u/%u", ulElapsed / 1000u, pInfo->tWatchdogTime / 1000u);
  SendTaskMsg(CL_CmpOrimBase::kDiagOverrun, GLOBAL_MSG_TYPE_DEFAULT, taskIdSelf(), ac);
  pInfo->bOverrunReported = 1;
}

// ---- shell ------------------------------------------------------------------------

void CL_CmpOrimBase::Show(IoDrvInfo* pInfo) {
  printf("CL_CmpOrimBase::IShow\n");
  printf("pInfo 0x%x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(pInfo)));
  // Tested before the first access because a failed or unfinished driver can hand in either value.
  if (pInfo == reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE) || pInfo == nullptr) {
    fflush(stdout);
    return;
  }
  printf("pInfo->dwVersion 0x%x\n", pInfo->dwVersion);
  printf("pInfo->hSpecific 0x%x\n", pInfo->hSpecific);
  printf("pInfo->szDeviceName %s\n", pInfo->szDeviceName);
  printf("pInfo->szDriverName %s\n", pInfo->szDriverName);
  printf("pInfo->szFirmwareVersion %s\n", pInfo->szFirmwareVersion);
  printf("pInfo->szVendorName %s\n", pInfo->szVendorName);
  printf("pInfo->wId 0x%x\n", pInfo->wId);
  printf("pInfo->wModuleType 0x%x\n", pInfo->wModuleType);
  CL_Kel7ObjMitPar* pObj = ObjectOf(pInfo);
  if (pObj == nullptr) {
    ShowConnector(nullptr);
    fflush(stdout);
    return;
  }
  printf("pKel7ObjMitPar 0x%x\n", pInfo->hSpecific);
  pObj->ShowParTab(0, 0);
  pObj->ShowProperties(0);
  // The two flags are raised only around Show(), since the table and the properties were already
  // printed by the direct calls above; afterwards they go back to false.
  pObj->m_bShowParTabOff = true;
  pObj->m_bShowPropertiesOff = true;
  pObj->Show();
  pObj->m_bShowParTabOff = false;
  pObj->m_bShowPropertiesOff = false;
  ShowConnector(pObj->m_pIoDrvConnector);
  if (pObj->m_pIoDrvConnector != nullptr) {
    printf("pConnector->pFather:\n");
    ShowConnector(pObj->m_pIoDrvConnector->pFather.get());
  }
  fflush(stdout);
}

// Copies whole bytes between the caller's buffer and the value in the configuration. An offset of
// 8 bits and a size of 16 move 2 bytes starting at byte 1; a size under 8 bits copies nothing and
// returns ERR_OK.
RTS_RESULT CL_CmpOrimBase::CopyParameterValue(IoConfigParameter* pParameter, void* pData, RTS_UI32 dwBitSize,
                                              RTS_UI32 dwBitOffset, bool bRead) {
  void* pValue = ParameterValue(pParameter);
  if (pValue == nullptr) return static_cast<RTS_RESULT>(kErrNoConfigParameter);
  const uint64_t ulOffset = dwBitOffset / 8u;
  const uint64_t ulBytes = dwBitSize / 8u;
  // Checked before the empty case, so an offset past the end is refused even when no byte would be
  // copied. Offset and size are already divided by 8, so their sum cannot wrap.
  if (ulOffset + ulBytes > ParameterValueBytes(pParameter)) return ERR_PARAMETER;
  if (ulBytes == 0) return ERR_OK;
  uint8_t* pAt = static_cast<uint8_t*>(pValue) + ulOffset;
  if (bRead)
    memcpy(pData, pAt, ulBytes);
  else
    memcpy(pAt, pData, ulBytes);
  return ERR_OK;
}

namespace {

bool ConnectorFromLogAddr(const S_LogicalAddress& st) { return CL_CmpOrimBase::GetConnectorFromLogAddr(st) != nullptr; }
CL_Kel7ParZugriffe* InstanzFromLogAddr(const S_LogicalAddress& st) {
  // The look-up gets a copy, so the caller's constant address stays as it is whatever happens to
  // the argument.
  S_LogicalAddress stCopy = st;
  return CL_CmpOrimBase::GetInstanzFromLogAddr(stCopy, false);
}
// Gives objects a value straight from the configuration: the pointer refers to the stored value
// and not to a copy.
void* IoMgrParameterValue(tagIoConfigConnector* pConnector, uint32_t ulParameterId) {
  ICmpIoMgr* pIoMgr = CL_Vez2::GetICmpIoMgrRef();
  if (pIoMgr == nullptr) return nullptr;
  return CL_CmpOrimBase::ParameterValue(pIoMgr->IIoMgrConfigGetParameter(pConnector, ulParameterId));
}
void DiagSetResetDeviceDiagState(S_LogicalAddress st, uint32_t ulFlag, bool bSet) {
  CL_CmpOrimBase::SetResetDeviceDiagState(st, ulFlag, bSet);
}

}  // namespace

// Connects function pointers of other classes with the look-ups here, so those classes can use
// them without calling this one by name. It runs at every CH_INIT_COMM and therefore has to bear
// being repeated.
void CL_CmpOrimBase::InstallLookups() {
  GLOBAL_SEAM_LINK(CL_Kel7Identifizierbar, m_pfnConnectorFromLogAddr, ConnectorFromLogAddr);
  GLOBAL_SEAM_LINK(CL_Kel7Identifizierbar, m_pfnInstanzFromLogAddr, InstanzFromLogAddr);
  GLOBAL_SEAM_LINK(CL_Kel7Identifizierbar, m_pfnLogicalAddressFromName, GetLogicalAddressFromName);
  GLOBAL_SEAM_LINK(CL_Kel7Identifizierbar, m_pfnLogicalAddressFromTypeName, GetLogicalAddressFromTypeName);
  // Linked only while still empty, so a function that was set earlier keeps its place.
  if (CL_Kel7ObjMitPar::m_pfnIoMgrConfigGetParameterValue == nullptr)
    GLOBAL_SEAM_LINK(CL_Kel7ObjMitPar, m_pfnIoMgrConfigGetParameterValue, IoMgrParameterValue);
  GLOBAL_SEAM_LINK(CL_DiagNeighbours, m_pfnSetResetDeviceDiagState, DiagSetResetDeviceDiagState);
  GLOBAL_SEAM_LINK(CL_IoDrvOrim, m_pfnGetNameFromConnector, GetNameFromConnector);
  GLOBAL_SEAM_LINK(CL_IoDrvOrim, m_pfnRestoreDeviceDiagState, [] { RestoreDeviceDiagState(); });
  GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnSetIecTaskWatchDog, SetIecTaskWatchDog);
}
