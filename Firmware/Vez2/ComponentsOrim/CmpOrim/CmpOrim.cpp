/*
 * Joins the controller firmware to the component manager's runtime: HookFunction receives the
 * life-cycle hooks and passes them to the Hook functions. CH_INIT applies settings and builds the
 * single CL_IoDrvOrim, CH_INIT2 creates the events and registers handlers, and CH_INIT_COMM
 * subscribes the instance to those events, so it relies on both earlier hooks. The first
 * CH_COMM_CYCLE with an object registry then walks through the object start-up phases, and the
 * exit hooks undo the set-up. The hooks share s_pIBase, s_pIoDrvOrim and s_hEvent, and imported
 * interface pointers are tested for null because a provider may be absent.
 */
#include "CmpOrim.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "CmpOrimBase.h"
#include "CmpOrimImports.h"
#include "DiagPropertiesContr.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "IOAreaResetController.h"
#include "IoDrvOrim.h"
#include "Kel7Parameter.h"
#include "NetUtility.h"
#include "Kel7StringIPPar.h"
#include "ObjVerwBootStatus.h"
#include "ObjVerwObjektContr.h"
#include "QuorvaneHwType.h"
#include "SysTarget.h"
#include "Vez2.h"
#include "Vez2ComBaseServiceTask.h"
#include "Vez2ComOrimBaseServiceDispatcher.h"
#include "Vez2ComServiceManager.h"
#include "ifLib.h"
#include "semLib.h"

CMP_CM_STATICS

#define CMPORIM_IMPORT_DEFINE_(Itf, cid, iid) Itf* cmporim::p##Itf = nullptr;
CMPORIM_IMPORTS(CMPORIM_IMPORT_DEFINE_)
PF_CREATEINSTANCE g_pfCmpOrimCMCreateInstance = nullptr;

extern "C" {
// Nonzero turns on the console lines of Progress.
int g_CmpOrimHookPrintFState = 0;
}
IoExtendedConfiguration* s_pCmpOrimExtendedConfig = nullptr;
// Declared early because CreateDriverInstance calls it before its definition.
static IBase* CreateInstance(CLASSID cid, RTS_RESULT* pResult);
// Belongs to s_pCmpOrimExtendedConfig; CmpOrimResetStatics clears both together, so no count
// outlives its list.
RTS_I32 s_diCmpOrimExtendedConfigCount = 0;

namespace {

constexpr int kDebugComponent = 73;
constexpr int kDebugModule = 2;
constexpr CMPID kCmpIdApp = 2;
constexpr CMPID kCmpIdRetain = 23;
constexpr CMPID kCmpIdSchedule = 25;
constexpr int kSettingSize = 30;
constexpr int kIpSettingSize = 16;
constexpr const char* kDefaultIpAddress = "192.168.100.1";
constexpr int kDeviceIdSimulation = 0x82;

// The life-cycle events in the order of the phases, with the parameter
// id each is posted with.
struct LifeCycleEvent {
  RTS_UI32 ulEvent;
  RTS_UI16 usParamId;
  const char* pcName;
};
// The index is the phase number and also selects s_hEvent and the registry's start and end
// semaphores, so rows must not be reordered. The parameter ids follow their own order: 1, 3, 2, 5,
// 4, 6, 7.
constexpr LifeCycleEvent kLifeCycle[CL_ObjVerwObjektContr::kPhases] = {
    {EVT_ORIM_AfterCreateObject, 1, "s_hEventAfterCreateObject"},
    {EVT_ORIM_SetFatherObject, 3, "s_hEventSetFatherObject"},
    {EVT_ORIM_AfterSetFatherObject, 2, "s_hEventAfterSetFatherObject"},
    {EVT_ORIM_SetPar, 5, "s_hEventSetPar"},
    {EVT_ORIM_AfterSetParFirst, 4, "s_hEventAfterSetParFirst"},
    {EVT_ORIM_AfterSetPar, 6, "s_hEventAfterSetPar"},
    {EVT_ORIM_AfterSetParEnd, 7, "s_hEventAfterSetParEnd"},
};
// s_hEventAfterCreateObject .. s_hEventAfterSetParEnd, in phase order.
RTS_HANDLE s_hEvent[CL_ObjVerwObjektContr::kPhases];

// The events of other providers the instance listens to, in order.
constexpr struct {
  CMPID provider;
  RTS_UI32 ulEvent;
} kSubscriptions[] = {
    {kCmpIdApp, 0x1000A},      {kCmpIdApp, 0x10009},      {kCmpIdApp, 0x10005}, {kCmpIdApp, 0x10006},
    {kCmpIdApp, 0x10003},      {kCmpIdApp, 0x10004},      {kCmpIdApp, 0x10019}, {kCmpIdSchedule, 0x10003},
    {kCmpIdSchedule, 0x10004}, {kCmpIdSchedule, 0x10001}, {kCmpIdApp, 0x10008}, {kCmpIdApp, 0x10014},
};

// Set once the driver interface has given its handle, and cleared first in HookExit; while it is
// null, Callback finds no instance and nothing is subscribed.
IBase* s_pIBase = nullptr;
// The one driver object. CreateInstance builds it on demand, and the last Release clears the
// pointer.
CL_IoDrvOrim* s_pIoDrvOrim = nullptr;

void Progress(const char* pc) {
  if (g_CmpOrimHookPrintFState != 0) {
    puts(pc);
    // Flushed at once, so the last step reached is visible even if the next one hangs.
    fflush(stdout);
  }
}

// A missing boot status counts as a normal boot.
bool MinimalBoot() { return g_pObjVerwBootStatus != nullptr && !g_pObjVerwBootStatus->MinimalBootNotActive(); }

// The name of a component's section in the settings.
// The name of a component's section in the settings; the component's
// usual name when the manager knows none.
void SectionOf(CMPID cmpId, const char* pcUsual, char* pcName, RTS_SIZE nSize) {
  // Cleared first, so a look-up that writes nothing leads to the usual name as well.
  pcName[0] = '\0';
  if (pICM == nullptr || pICM->ICMGetCmpName(cmpId, pcName, nSize) != ERR_OK || pcName[0] == '\0')
    snprintf(pcName, nSize, "%s", pcUsual);
}

void Simulation() {
  char ac[kSettingSize] = "";
  int lSize = sizeof ac;
  pICmpSettings->ISettgGetStringValue(CMPORIM_SETTINGS_SECTION, "Mx03Simulation", ac, &lSize, "", 0);
  // Only the exact text "true" switches the simulation on; "TRUE" or "1" changes nothing.
  if (strcmp(ac, "true") != 0) return;
  g_lVez2CmpOrimDeviceId = kDeviceIdSimulation;
  // The device name is replaced only when its buffer exists and already holds a name.
  if (g_pcVez2CmpOrimDeviceName != nullptr && g_pcVez2CmpOrimDeviceName[0] != '\0')
    snprintf(g_pcVez2CmpOrimDeviceName, CL_Vez2::kDeviceNameSize, "KZT x00C");
  SetHwType(GLOBAL_HW_TYPE_0);
}

// Brings the stored retain settings in line with the area the driver reports. Without an area the
// type becomes "None" and address and size 0; with one the type becomes "InSRAM", and address and
// size are written only where they differ from the stored values.
void RetainSettings() {
  char acApp[kSettingSize], acRetain[kSettingSize];
  SectionOf(kCmpIdApp, "CmpApp", acApp, sizeof acApp);
  SectionOf(kCmpIdRetain, "CmpRetain", acRetain, sizeof acRetain);
  char acType[kSettingSize] = "";
  int lSize = sizeof acType;
  const RTS_RESULT rType =
      pICmpSettings->ISettgGetStringValue(acApp, "RetainType.Applications", acType, &lSize, "OnPowerfail", 0);
  uint8_t* pStart = nullptr;
  const int32_t lSizeArea = CL_IoDrvOrim::GetAppRetainAddrAndSize(&pStart);
  if (pStart == nullptr) {
    pICmpSettings->ISettgSetStringValue(acApp, "RetainType.Applications", "None", 4);
    pICmpSettings->ISettgSetIntValue(acRetain, "Retain.SRAM.Address", 0, 16);
    pICmpSettings->ISettgSetIntValue(acRetain, "Retain.SRAM.Size", 0, 10);
    return;
  }
  if (rType == 1 || strcmp(acType, "InSRAM") != 0)
    pICmpSettings->ISettgSetStringValue(acApp, "RetainType.Applications", "InSRAM", 6);
  RTS_I32 lAddress = 0, lStoredSize = 0;
  pICmpSettings->ISettgGetIntValue(acRetain, "Retain.SRAM.Address", &lAddress, 0, 0);
  pICmpSettings->ISettgGetIntValue(acRetain, "Retain.SRAM.Size", &lStoredSize, 0, 0);
  uint32_t ulStart = 0;
  Addr32From(pStart, &ulStart);
  // Compared as unsigned, because an address from 0x80000000 up is negative in lAddress.
  if (static_cast<uint32_t>(lAddress) != ulStart)
    pICmpSettings->ISettgSetIntValue(acRetain, "Retain.SRAM.Address", static_cast<RTS_I32>(ulStart), 16);
  if (lStoredSize != lSizeArea) pICmpSettings->ISettgSetIntValue(acRetain, "Retain.SRAM.Size", lSizeArea, 10);
}

// A dotted address of four octets that the controller's check takes.
bool AddressValid(const char* pc) {
  // Room for 16 characters, one more than a valid address can have, so an overlong text is still
  // overlong in the copy.
  char ac[kIpSettingSize + 1];
  snprintf(ac, sizeof ac, "%s", pc);
  uint32_t ul = 0;
  return CL_Kel7StringIPPar::CheckIPString(ac) == 0 && ipParseOctets(pc, &ul);
}

// Reads address, mask and gateway, and copies each one that was read into CL_Vez2's configuration.
// The network interface itself is changed only when all three were read.
void IpSettings() {
  char acAddr[kIpSettingSize] = "", acMask[kIpSettingSize] = "", acGateway[kIpSettingSize] = "";
  int lSize = sizeof acAddr;
  const RTS_RESULT rAddr =
      pICmpSettings->ISettgGetStringValue(CMPORIM_SETTINGS_SECTION, "IpAddress", acAddr, &lSize, "", 0);
  // The size is passed by address, so it is set afresh before each read.
  lSize = sizeof acMask;
  const RTS_RESULT rMask =
      pICmpSettings->ISettgGetStringValue(CMPORIM_SETTINGS_SECTION, "SubnetMask", acMask, &lSize, "", 0);
  lSize = sizeof acGateway;
  const RTS_RESULT rGateway =
      pICmpSettings->ISettgGetStringValue(CMPORIM_SETTINGS_SECTION, "GatewayAddress", acGateway, &lSize, "", 0);
  // An unusable address is replaced before it is stored, so the configuration and the interface
  // get the same default.
  if (!AddressValid(acAddr)) snprintf(acAddr, sizeof acAddr, "%s", kDefaultIpAddress);
  if (rAddr == ERR_OK) snprintf(CL_Vez2::m_pcIPAddrConf, CL_Vez2::kIPAddrConfSize, "%s", acAddr);
  if (rMask == ERR_OK) snprintf(CL_Vez2::m_pcIPAddrMaskConf, CL_Vez2::kIPAddrConfSize, "%s", acMask);
  if (rGateway == ERR_OK) snprintf(CL_Vez2::m_pcGatwayIPAddrConf, CL_Vez2::kIPAddrConfSize, "%s", acGateway);
  // A partial set of values never reaches the interface, which then keeps its present address,
  // mask and route.
  if (rAddr != ERR_OK || rMask != ERR_OK || rGateway != ERR_OK) return;
  const int lMask = static_cast<int>(CL_Kel7StringIPPar::IPString2Uint32(acMask));
  ifMaskSet(g_pcEthernetContrName, lMask);
  if (ifAddrSet(g_pcEthernetContrName, acAddr) != ERROR) {
    // One byte more than the length passed to gethostname, so the zero at the end stays and the
    // name is terminated.
    char acHost[51] = "";
    if (vx::gethostname(acHost, 50) == OK) {
      // An older entry for the controller's own name is deleted first, so the name does not keep
      // its former address beside the new one.
      const int lOld = hostGetByName(acHost);
      if (lOld != ERROR) {
        char acOld[INET_ADDR_LEN];
        CL_Kel7StringIPPar::IPUint2String(ntohl(static_cast<uint32_t>(lOld)), acOld);
        hostDelete(acHost, acOld);
      }
      hostAdd(acHost, acAddr);
    }
  }
  // Set a second time so that the mask holds whatever the address change did to it.
  ifMaskSet(g_pcEthernetContrName, lMask);
  // Destination and mask of zero match every address, which makes this the default route.
  mRouteAdd("0.0.0.0", acGateway, 0, 0, 2);
}

void CreateDriverInstance() {
  RTS_RESULT r = ERR_FAILED;
  IBase* pBase = CreateInstance(CLASSID_CCmpOrim, &r);
  if (pBase == nullptr) return;
  // Both references stay with the component until its exit.
  auto* pDrv = static_cast<ICmpIoDrv*>(pBase->QueryInterface(pBase, ITFID_ICmpIoDrv, &r));
  if (pDrv == nullptr) return;
  RTS_HANDLE h = pDrv->IIoDrvCreate(nullptr, CLASSID_CCmpOrim, 0, &r);
  // On failure s_pIBase stays null, and the later hooks go on without an instance.
  if (r != ERR_OK || h == RTS_INVALID_HANDLE) return;
  // The handle is the object's own ICmpOrim pointer, returned by IIoDrvCreate, and is used here
  // through its IBase part.
  s_pIBase = reinterpret_cast<IBase*>(h);
  if (pICM != nullptr) pICM->ICMRegisterInstance(CLASSID_CCmpOrim, 0, s_pIBase);
}

void HookInit() {
  CmpOrimSaveParameterInit();
  Progress("CH_INIT 1");
  if (g_pDiagPropertiesContr == nullptr) new CL_DiagPropertiesContr();
  Progress("CH_INIT 2");
  // The RAM disk and the message logger are made here once their classes
  // exist. The registry comes before every object it keeps: one built
  // earlier is never entered.
  if (g_pIOAreaResetController == nullptr) new (std::nothrow) CL_IOAreaResetController();
  // Without settings no driver instance is created either, so HookInit2 and HookInitComm subscribe
  // to nothing.
  if (pICmpSettings == nullptr) return;
  Simulation();
  Progress("CH_INIT 3");
  RetainSettings();
  Progress("CH_INIT 4");
  IpSettings();
  Progress("CH_INIT 5");
  CreateDriverInstance();
  Progress("CH_INIT 6");
}

ICmpEventCallback* Callback() {
  if (s_pIBase == nullptr) return nullptr;
  RTS_RESULT r = ERR_FAILED;
  auto* p = static_cast<ICmpEventCallback*>(s_pIBase->QueryInterface(s_pIBase, ITFID_ICmpEventCallback, &r));
  // The reference is given back at once; the returned pointer stays usable because the component's
  // own references keep the object alive until HookExit.
  if (p != nullptr) p->Release(p);
  return r == ERR_OK ? p : nullptr;
}

// Returns false only when the event cannot be opened. HookInit2 goes on with its next event then,
// while HookInitComm stops.
bool Subscribe(ICmpEventCallback* pCallback, CMPID provider, RTS_UI32 ulEvent) {
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE h = pICmpEventMgr->IEventOpen(ulEvent, provider, &r);
  if (r != ERR_OK) return false;
  pICmpEventMgr->IEventRegisterCallback(h, pCallback);
  return true;
}

void HookInit2() {
  // The framework's look-ups by address and name answer through the
  // device components from here on, before any of them binds.
  CL_CmpOrimBase::InstallLookups();
  if (pICmpEventMgr != nullptr)
    for (int i = 0; i < CL_ObjVerwObjektContr::kPhases; i++) {
      RTS_RESULT r = ERR_FAILED;
      RTS_HANDLE h = pICmpEventMgr->IEventCreate(kLifeCycle[i].ulEvent, CLASSID_CCmpOrim, &r);
      // A failed creation is marked as invalid, so HookCommCycle leaves out the post but still
      // serves that phase's semaphores.
      s_hEvent[i] = r == ERR_OK && h != nullptr ? h : RTS_INVALID_HANDLE;
    }
  Progress("CH_INIT2 1");
  if (pICmpUserMgr != nullptr)
    for (const char* pc : {"ide0:/", "ide0:", "ram0:/", "ram0:"}) pICmpUserMgr->IUserMgrObjectAdd(pc, nullptr);
  CL_Vez2ComOrimBaseServiceDispatcher::AddObjects();
  // HookExit2 must unregister with the same group and handler.
  if (pICmpSrv != nullptr) pICmpSrv->IServerRegisterServiceHandler(CMPORIM_SERVICE_GROUP, TempServiceHandler);
  Progress("CH_INIT2 2");
  ICmpEventCallback* pCallback = Callback();
  if (pICmpEventMgr != nullptr && pCallback != nullptr)
    for (const auto& s : kSubscriptions) Subscribe(pCallback, s.provider, s.ulEvent);
  Progress("CH_INIT2 3");
  RestoreParameters();
  Progress("CH_INIT2 4");
}

// In a minimal boot the loadable applications are stored and then deleted, in that order, so that
// they are out of the way during start-up. The first communication cycle restores them.
void HookInit3() {
  if (!MinimalBoot() || s_pIoDrvOrim == nullptr) return;
  s_pIoDrvOrim->StoreLoadableApplications();
  s_pIoDrvOrim->DeleteLoadableApplications();
  Progress("CH_INIT3 minimal boot");
}

void HookInitComm() {
  // A node name the card sets stays until a configuration names the
  // device: the name is what programming systems and peers find it by.
  char acNode[CL_IoDrvOrim::kNodeNameSize + 1] = "";
  // The buffer is one byte larger than the size passed, which leaves room for a terminator behind
  // a name of full length.
  int lSize = CL_IoDrvOrim::kNodeNameSize;
  const bool bNamed = pICmpSettings != nullptr &&
                      pICmpSettings->ISettgGetStringValue("SysTarget", "NodeName", acNode, &lSize, "", 0) == ERR_OK &&
                      acNode[0] != '\0';
  // The name is cleared only when no connector is configured and the settings give no name.
  if (s_pIoDrvOrim != nullptr && s_pIoDrvOrim->IGetConnectorCount() == 0 && !bNamed) s_pIoDrvOrim->SetNodeName("");
  // The base service manager's instance is made here once it exists.
  ICmpEventCallback* pCallback = Callback();
  if (pICmpEventMgr == nullptr || pCallback == nullptr) return;
  // These are the component's own events from HookInit2; opening them before that hook has run
  // would find nothing. The first failure ends the loop.
  for (const LifeCycleEvent& e : kLifeCycle)
    if (!Subscribe(pCallback, CLASSID_CCmpOrim, e.ulEvent)) return;
  Progress("CH_INIT_COMM");
}

// The main loop's side of the object start-up handshake, once, on the
// first cycle after the registry exists. Without event manager each
// phase still waits for its start and gives its end, so the registry
// finishes.
void HookCommCycle() {
  // Stands before the registry test and the count, so finished replies go out in each cycle and
  // not just the first.
  CL_Vez2ComBaseServiceTask::SendFinished();
  CL_ObjVerwObjektContr* pReg = g_pObjVerwObjektContr;
  if (pReg == nullptr) return;
  const int32_t lCount = g_lCycleHookCount + 1;
  g_lCycleHookCount = lCount;
  // Later cycles end here. The count starts only once the registry exists, so a late registry
  // still gets its handshake.
  if (lCount != 1) return;
  if (MinimalBoot() && s_pIoDrvOrim != nullptr) s_pIoDrvOrim->RestoreLoadableApplications();
  WriteParameters();
  Progress("CH_COMM_CYCLE WriteParameters");
  // Given after the applications are restored and the parameters written, so a task waiting for it
  // finds both done.
  if (pReg->m_pSemErsterZyklus != nullptr) semGive(pReg->m_pSemErsterZyklus);
  // Static, because the posted event carries its address and the storage must outlast this call.
  static RTS_UI32 s_ulZero = 0;
  for (int i = 0; i < CL_ObjVerwObjektContr::kPhases; i++) {
    // Blocks the communication cycle until the registry opens the phase, so each start semaphore
    // that exists has to be given.
    if (pReg->m_pSemPhaseStart[i] != nullptr) semTake(pReg->m_pSemPhaseStart[i], WAIT_FOREVER);
    if (pICmpEventMgr != nullptr && s_hEvent[i] != RTS_INVALID_HANDLE) {
      Progress((std::string("CH_COMM_CYCLE ") + kLifeCycle[i].pcName).c_str());
      EventParam ep{};
      ep.ulEvent = kLifeCycle[i].ulEvent;
      ep.ulProvider = CLASSID_CCmpOrim;
      ep.usParamKind = kLifeCycle[i].usParamId;
      ep.usParamVersion = EVTVERSION_CmpOrim;
      ep.pParamData.set(&s_ulZero);
      pICmpEventMgr->IEventPost(s_hEvent[i], &ep);
    }
    // Given even when no event was posted; otherwise the registry would wait for this phase
    // without end.
    if (pReg->m_pSemPhaseEnde[i] != nullptr) semGive(pReg->m_pSemPhaseEnde[i]);
  }
}

// Lets the registry start the held boot projects without knowing the driver class. The instance is
// looked up at the time of the call, as it may not exist or may be gone.
GLOBAL_SEAM_LINK(CL_ObjVerwObjektContr, m_pfnStartHeldBootprojects, [] {
  if (s_pIoDrvOrim != nullptr) s_pIoDrvOrim->StartHeldBootprojects();
});

void HookExit2() {
  // The handler goes first, so no new request reaches the base-service task while it stops.
  if (pICmpSrv != nullptr) pICmpSrv->IServerUnRegisterServiceHandler(CMPORIM_SERVICE_GROUP, TempServiceHandler);
  CL_Vez2ComBaseServiceTask::Stop();
  for (RTS_HANDLE& h : s_hEvent) {
    if (h == RTS_INVALID_HANDLE) continue;
    if (pICmpEventMgr != nullptr) pICmpEventMgr->IEventDelete(h);
    // Marking the handle invalid keeps a repeated exit from deleting the event twice.
    h = RTS_INVALID_HANDLE;
  }
}

void HookExit() {
  if (s_pIBase == nullptr) return;
  IBase* pBase = s_pIBase;
  s_pIBase = nullptr;
  // The driver interface is fetched before the release, so the object is still alive for
  // IIoDrvDelete, which gives up this reference.
  auto* pDrv = static_cast<ICmpIoDrv*>(pBase->QueryInterface(pBase, ITFID_ICmpIoDrv, nullptr));
  pBase->Release(pBase);
  if (pDrv != nullptr) pDrv->IIoDrvDelete(nullptr);
}

// IEC: {result}.
struct fccallcmpchannelmgrhookcommcycle_struct {
  RTS_RESULT Result;
};
// Lets an IEC program run one communication cycle of the CmpChannelMgr component by calling that
// component's hook function. Without a component manager the result stays ERR_FAILED; p may be
// null when the caller wants no result.
void FC_CallCmpChannelMgrHookCommCycle(fccallcmpchannelmgrhookcommcycle_struct* p) {
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE h = pICM != nullptr ? pICM->ICMGetComponentByName("CmpChannelMgr", &r) : nullptr;
  auto* pCmp = static_cast<COMPONENT_ENTRY*>(h);
  if (r != ERR_OK || pCmp == nullptr || pCmp->pfHookFunction == nullptr) {
    if (pICmpLog != nullptr) pICmpLog->ILogAdd(nullptr, CMPID_CmpOrim, LOG_INFO, r, 0, "CmpChannelMgr not found.");
  } else {
    pCmp->pfHookFunction(CH_COMM_CYCLE, 0, 0);
  }
  if (p != nullptr) p->Result = r;
}

}  // namespace

// ---- the component object --------------------------------------------------------

RTS_I32 CCmpOrim::AddRef(IBase*) { return ++iRefCount; }

// The last reference deletes the object, so callers must not touch it after a result of 0. The
// shared pointer is cleared before that, and the next CreateInstance builds a new object.
RTS_I32 CCmpOrim::Release(IBase*) {
  if (--iRefCount != 0) return iRefCount;
  if (s_pIoDrvOrim == this) s_pIoDrvOrim = nullptr;
  delete this;
  return 0;
}

// Each success adds a reference that the caller must release. The interfaces are separate base
// parts of one object and can have different addresses, so the returned pointer has to be cast to
// the interface that was asked for.
void* CCmpOrim::QueryInterface(IBase*, ITFID iid, RTS_RESULT* pResult) {
  void* p = nullptr;
  switch (iid) {
    case ITFID_IBase:
    // IBase is reached through ICmpLogBackend, since the object has several bases that lead to it;
    // CreateInstance casts back the same way.
    case ITFID_ICmpLogBackend: p = static_cast<ICmpLogBackend*>(this); break;
    case ITFID_ICmpIoDrv: p = static_cast<ICmpIoDrv*>(this); break;
    case ITFID_ICmpIoDrvParameter: p = static_cast<ICmpIoDrvParameter*>(this); break;
    case ITFID_ICmpEventCallback: p = static_cast<ICmpEventCallback*>(this); break;
    case ITFID_ICmpIoDrvParameter2: p = static_cast<ICmpIoDrvParameter2*>(this); break;
    case ITFID_ICmpOrim: p = static_cast<ICmpOrim*>(this); break;
    default: break;
  }
  if (p != nullptr) AddRef(nullptr);
  if (pResult != nullptr) *pResult = p != nullptr ? ERR_OK : ERR_NOTIMPLEMENTED;
  return p;
}

RTS_HANDLE CCmpOrim::ILogBackendCreate(IBase*, CLASSID, LogOptions*) {
  return static_cast<ICmpLogBackend*>(this);
}
RTS_RESULT CCmpOrim::ILogBackendDelete(void) {
  Release(nullptr);
  return ERR_OK;
}
RTS_HANDLE CCmpOrim::ILogBackendAdd(LogOptions*, LogEntry*, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICmpLogBackend*>(this);
}

RTS_RESULT CCmpOrim::IGetChildConnectorList(IoConfigConnector* pFather, std::vector<IoConfigConnector*>* pList) {
  if (pList == nullptr) return -1;
  IoConfigConnector* pConnectors = IGetConnentorList();
  // Nothing to walk is no error: the list stays as it is and the result is ERR_OK.
  if (pICmpIoMgr == nullptr || pConnectors == nullptr) return ERR_OK;
  // Both child look-ups get the address of the same n, so the count carries over from one step to
  // the next.
  int n = IGetConnectorCount();
  for (IoConfigConnector* c = pICmpIoMgr->IIoMgrConfigGetFirstChild(pConnectors, &n, pFather); c != nullptr;
       c = pICmpIoMgr->IIoMgrConfigGetNextChild(c, &n, pFather))
    pList->push_back(c);
  return ERR_OK;
}

RTS_HANDLE CCmpOrim::IIoDrvCreate(RTS_HANDLE, CLASSID, int, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICmpOrim*>(this);
}

// ---- the instance's share of the component --------------------------------------

RTS_RESULT CL_IoDrvOrim::IIoDrvDelete(RTS_HANDLE) {
  // The handle is invalidated after the memory is freed, so a second call does not free it again.
  if (hCmpOrim != RTS_INVALID_HANDLE && pISysMem != nullptr)
    pISysMem->ISysMemFreeData(CMPORIM_COMPONENT_NAME, reinterpret_cast<void*>(hCmpOrim));
  hCmpOrim = RTS_INVALID_HANDLE;
  // This may delete the object, so no member may be used after it.
  Release(nullptr);
  return ERR_OK;
}

// This accessor and those that follow hand out the pointer without adding a reference; it is null
// while there is no instance or no provider.
ICmpOrim* CL_IoDrvOrim::GetItfRef() {
  return s_pIoDrvOrim != nullptr ? static_cast<ICmpOrim*>(s_pIoDrvOrim) : nullptr;
}
ICM* CL_IoDrvOrim::GetIComponentManagerRef() { return pICM; }
ICmpIoMgr* CL_IoDrvOrim::GetICmpIoMgrRef() { return pICmpIoMgr; }
ICmpEventMgr* CL_IoDrvOrim::GetICmpEventMgrRef() { return pICmpEventMgr; }
ICmpApp* CL_IoDrvOrim::GetICmpAppRef() { return pICmpApp; }
ICmpSettings* CL_IoDrvOrim::GetICmpSettingsRef() { return pICmpSettings; }
ICmpIecTask* CL_IoDrvOrim::GetICmpIecTask() { return pICmpIecTask; }
ISysTask* CL_IoDrvOrim::GetISysTaskRef() { return pISysTask; }
ICmpLog* CL_IoDrvOrim::GetICmpLogOrimRef() { return pICmpLog; }
bool CL_IoDrvOrim::CreateInstance(CLASSID ClassId, IBase** ppInstance) {
  if (pICM == nullptr || ppInstance == nullptr) return false;
  RTS_RESULT r = ERR_FAILED;
  *ppInstance = pICM->ICMCreateInstance(ClassId, &r);
  return r == ERR_OK;
}

// The I/O manager's IEC entry, as an application calls it.
static RTS_RESULT IoMgrUpdateConfigurationByName(IoConfigConnector* pList, int nCount) {
  RTS_VOID_FCTPTR pf = nullptr;
  // The entry is looked up by name at each call. Without it the caller gets ERR_NOTIMPLEMENTED and
  // no call is made.
  if (s_pfCMGetAPI == nullptr || s_pfCMGetAPI("iomgrupdateconfiguration", &pf, 0) != ERR_OK || pf == nullptr)
    return ERR_NOTIMPLEMENTED;
  iomgrupdateconfiguration_struct rec{};
  rec.pConnectorList.set(pList);
  rec.nCount = nCount;
  // The entry takes a single record that holds the inputs and receives the result.
  reinterpret_cast<void (*)(iomgrupdateconfiguration_struct*)>(pf)(&rec);
  return rec.Result;
}
GLOBAL_SEAM_DEFINE_DEFAULT(CL_IoDrvOrim, m_pfnIoMgrUpdateConfiguration, IoMgrUpdateConfigurationByName, "I/O manager",
                           15);

// ---- services ------------------------------------------------------------------------

// The base service group: the manager's reply is sent from here; a
// request it does not serve is answered by the service server (result 1).
// A service that waits on the bus goes to the base-service task (pending:
// its reply is sent from the communication cycle).
RTS_RESULT TempServiceHandler(RTS_UI32 ulChannelId, HEADER_TAG* pHeaderTag, PROTOCOL_DATA_UNIT pduData,
                              PROTOCOL_DATA_UNIT pduSendBuffer) {
  // The header must not claim more content than arrived: a content size of 100 with 60 bytes
  // received is refused before any service reads it.
  if (pHeaderTag == nullptr || pHeaderTag->ulContentSize > pduData.ulCount) return ERR_PARAMETER;
  PROTOCOL_DATA_UNIT pduReply = pduSendBuffer;
  if (pICmpSrv != nullptr && CL_Vez2ComBaseServiceTask::IsLater(pHeaderTag)) {
    const RTS_RESULT r = CL_Vez2ComBaseServiceTask::Submit(ulChannelId, pHeaderTag, pduData, &pduReply);
    // ERR_OK means the reply is already complete and is sent here. Any other result goes back to
    // the server, and a pending reply is sent later by SendFinished.
    if (r == ERR_OK) pICmpSrv->IServerFinishRequest(ulChannelId, pduReply);
    return r;
  }
  CL_Vez2ComServiceManager* pManager = CL_Vez2ComServiceManager::GetInstance();
  if (pICmpSrv == nullptr || pManager == nullptr || !pManager->HandleServiceGroup(pHeaderTag, &pduData, &pduReply))
    return ERR_FAILED;
  pICmpSrv->IServerFinishRequest(ulChannelId, pduReply);
  return ERR_OK;
}

// ---- the component's functions -----------------------------------------------------

static RTS_RESULT ImportFunctions(void) {
// Expands to one import for each entry of the list. The function returns ERR_OK whatever was
// found, so users test the pointers.
#define CMPORIM_IMPORT_ONE_(Itf, cid, iid) CmpImportItf<Itf>(p##Itf, s_pfCMCreateInstance, (cid), (iid));
  CMPORIM_IMPORTS(CMPORIM_IMPORT_ONE_)
  return ERR_OK;
}

static RTS_RESULT ExportFunctions(void) {
  if (s_pfCMRegisterAPI != nullptr &&
      s_pfCMRegisterAPI("FC_CallCmpChannelMgrHookCommCycle",
                        reinterpret_cast<RTS_VOID_FCTPTR>(FC_CallCmpChannelMgrHookCommCycle), 1, 0) == ERR_OK)
    return ERR_OK;
  // A failed or impossible registration is logged where a log exists and reported as 1.
  if (pICmpLog != nullptr)
    pICmpLog->ILogAdd(nullptr, CMPID_CmpOrim, LOG_ERROR, 1, 0,
                      "Export of ApiFunction [FC_CallCmpChannelMgrHookCommCycle] failed\n");
  return 1;
}

static RTS_UI32 CmpGetVersion(void) { return CMP_VERSION_CmpOrim; }

static IBase* CreateInstance(CLASSID cid, RTS_RESULT* pResult) {
  // A foreign class id leaves *pResult unwritten, so callers set it to a failure beforehand, as
  // CreateDriverInstance does.
  if (cid != CLASSID_CCmpOrim) return nullptr;
  // Repeated calls share one object, and each call adds a reference through QueryInterface.
  if (s_pIoDrvOrim == nullptr) {
    s_pIoDrvOrim = new (std::nothrow) CL_IoDrvOrim();
    if (s_pIoDrvOrim == nullptr) {
      if (pResult != nullptr) *pResult = ERR_NOMEMORY;
      return nullptr;
    }
  }
  IBase* pBase = static_cast<ICmpLogBackend*>(s_pIoDrvOrim);
  return static_cast<IBase*>(static_cast<ICmpLogBackend*>(pBase->QueryInterface(pBase, ITFID_IBase, pResult)));
}

static RTS_RESULT DeleteInstance(IBase* pIBase) {
  // Gives up one reference; the object goes only with the last one.
  if (pIBase != nullptr) pIBase->Release(pIBase);
  return ERR_OK;
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  // The communication cycle is left out because it recurs constantly and would flood the debug
  // output.
  if (ulHook != CH_COMM_CYCLE && CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 8, 0x80000000, __LINE__, "Hook= %i \n",
                            static_cast<int>(ulHook));
  switch (ulHook) {
    case CH_INIT: HookInit(); break;
    case CH_INIT2: HookInit2(); break;
    case CH_INIT3: HookInit3(); break;
    case CH_INIT_COMM: HookInitComm(); break;
    case CH_COMM_CYCLE: HookCommCycle(); break;
    case CH_EXIT2: HookExit2(); break;
    case CH_EXIT: HookExit(); break;
    case CH_INIT_TASKS: Progress("CH_INIT_TASKS"); break;
    case CH_EXIT_COMM: Progress("CH_EXIT_COMM"); break;
    case CH_EXIT_TASKS: Progress("CH_EXIT_TASKS"); break;
    case CH_EXIT_SYSTEM: Progress("CH_EXIT_SYSTEM"); break;
    case CH_ON_REGISTER_INSTANCE: Progress("CH_ON_REGISTER_INSTANCE"); break;
    // Hooks without a case are accepted and answered with ERR_OK like the others.
    default: break;
  }
  return ERR_OK;
}

// Puts the file's statics back to their start values, as they would otherwise keep pointers and
// handles from an earlier run of the component.
static void CmpOrimResetStatics() {
#define CMPORIM_IMPORT_NULL_(Itf, cid, iid) p##Itf = nullptr;
  CMPORIM_IMPORTS(CMPORIM_IMPORT_NULL_)
  for (RTS_HANDLE& h : s_hEvent) h = RTS_INVALID_HANDLE;
  // Publishes the manager's create function through a global, so code outside this file can use
  // it.
  g_pfCmpOrimCMCreateInstance = s_pfCMCreateInstance;
  s_pIBase = nullptr;
  // A restarted component starts without the configuration its last run
  // was given.
  s_pCmpOrimExtendedConfig = nullptr;
  s_diCmpOrimExtendedConfigCount = 0;
  g_pConnectorListMinimal = nullptr;
  CmpOrimSaveParameterReset();
}

CMP_ENTRY_WITH(CmpOrim, CMPID_CmpOrim, CLASSID_CCmpOrim, CmpOrimResetStatics)
