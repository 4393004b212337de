#include "CmpOrimNetX.h"

#include <new>

#include "CM.h"
#include "CmpApp.h"
#include "CmpLog.h"
#include "CmpOrimBase.h"
#include "CmpSettings.h"
#include "GlobalDebug.h"
#include "NetXDrv.h"

CMP_CM_STATICS

#define CMPORIMNETX_IMPORTS(I) I(CmpLog) I(CmpEventMgr) I(CM) I(CmpIoMgr) I(CmpSettings)
CMP_IMPORT_POINTERS(CMPORIMNETX_IMPORTS)

CCmpOrimNetX* s_pCCmpOrimNetX = nullptr;
IBase* pICmpNetXCanDlDrv = nullptr;
bool s_bDownloadActive = false;
RTS_HANDLE s_hEventCreate = RTS_INVALID_HANDLE;
RTS_HANDLE s_hEventDelete = RTS_INVALID_HANDLE;
RTS_HANDLE s_hEventPrepareUpdateConfiguration = RTS_INVALID_HANDLE;
RTS_HANDLE s_hEventBeforeCheckFirmware = RTS_INVALID_HANDLE;
RTS_HANDLE s_hEventStartNetXConfig = RTS_INVALID_HANDLE;

namespace {

constexpr int kDebugModule = 89;
constexpr int kDebugLevel = 5;

// The driver object lives as long as the controller.
CL_NetXDrv* s_pNetXDrv = nullptr;
// This component's own event-callback interface.
ICmpEventCallback* s_pICallback = nullptr;

#define NETXCMP_DEBUG(...) CL_GlobalDebug::InsertM(kDebugModule, 1, kDebugLevel, 1, __LINE__, __VA_ARGS__)

void Log(const char* pszText) {
  if (pICmpLog != nullptr) pICmpLog->ILogAdd(nullptr, CMPID_CmpOrimNetX, LOG_INFO, ERR_OK, 0, pszText);
}

// Opens an event and registers this component on it when it opened
// without error; the handle, or RTS_INVALID_HANDLE.
RTS_HANDLE OpenAndRegister(RTS_UI32 ulEvent, CMPID provider) {
  if (pICmpEventMgr == nullptr || s_pICallback == nullptr) return RTS_INVALID_HANDLE;
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE h = pICmpEventMgr->IEventOpen(ulEvent, provider, &r);
  if (r != ERR_OK || h == RTS_INVALID_HANDLE) return RTS_INVALID_HANDLE;
  pICmpEventMgr->IEventRegisterCallback(h, s_pICallback);
  return h;
}

void Unregister(RTS_HANDLE* ph) {
  if (pICmpEventMgr != nullptr) pICmpEventMgr->IEventUnregisterCallback(*ph, s_pICallback);
  *ph = RTS_INVALID_HANDLE;
}

// The configuration events of the card's I/O driver and of the CAN
// driver come and go with their owners.
void OnEventCreated(const EVTPARAM_CmpEventMgr& t) {
  if (t.ulEventId != EVT_BeforeCheckFirmware) return;
  if (t.ulProvider == CMPID_IoDrvCifX && s_hEventBeforeCheckFirmware == RTS_INVALID_HANDLE) {
    s_hEventBeforeCheckFirmware = OpenAndRegister(EVT_BeforeCheckFirmware, CMPID_IoDrvCifX);
    if (s_hEventBeforeCheckFirmware != RTS_INVALID_HANDLE)
      Log("Event EVTPARAM_BeforeCheckFirmware von IoDrvCifX angemeldet");
  } else if (t.ulProvider == CLASSID_CCmpNetXCanDlDrv && s_hEventStartNetXConfig == RTS_INVALID_HANDLE) {
    s_hEventStartNetXConfig = OpenAndRegister(EVT_START_NETX_CONFIG, CLASSID_CCmpNetXCanDlDrv);
    if (s_hEventStartNetXConfig != RTS_INVALID_HANDLE)
      Log("Event EVT_START_NETX_CONFIG von NetXCanDlDrv angemeldet");
  }
}

void OnEventDeleted(const EVTPARAM_CmpEventMgr& t) {
  if (t.ulEventId != EVT_BeforeCheckFirmware) return;
  if (t.ulProvider == CMPID_IoDrvCifX && s_hEventBeforeCheckFirmware != RTS_INVALID_HANDLE) {
    Unregister(&s_hEventBeforeCheckFirmware);
    Log("Event EVTPARAM_BeforeCheckFirmware von IoDrvCifX abgemeldet");
  } else if (t.ulProvider == CLASSID_CCmpNetXCanDlDrv && s_hEventStartNetXConfig != RTS_INVALID_HANDLE) {
    Unregister(&s_hEventStartNetXConfig);
    Log("Event EVT_START_NETX_CONFIG von NetXCanDlDrv abgemeldet");
  }
}

void OnBeforeCheckFirmware(const EventParam* p) {
  const auto* pParam = static_cast<const EVTPARAM_BeforeCheckFirmware*>(p->pParamData.get());
  IoConfigConnector* pConnector = pParam != nullptr ? pParam->pConnector.get() : nullptr;
  if (pConnector == nullptr || (pConnector->dwFlags & 1u) == 0 || g_pNetXDrv == nullptr) return;
  Log("Load netX-Firmware Start");
  g_pNetXDrv->LoadFirmwareOnNetX(s_bDownloadActive, pConnector);
  Log("Load netX-Firmware End");
}

void OnStartNetXConfig(const EventParam* p) {
  auto* pParam = static_cast<EVTPARAM_StartNetXConfig*>(p->pParamData.get());
  if (pParam == nullptr) return;
  IoConfigConnector* pConnector = pParam->pConnector.get();
  NETXCMP_DEBUG("pParam->pConnector: %x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(pConnector)));
  NETXCMP_DEBUG("NetId: %i\n", static_cast<int>(pParam->ulNetId));
  RTS_I16* pBoard = pParam->pBoardNumber.get();
  RTS_I16* pChannel = pParam->pChannelNumber.get();
  NETXCMP_DEBUG("Boardnumber: %i\n", pBoard != nullptr ? *pBoard : -1);
  NETXCMP_DEBUG("Channelnumber: %i\n", pChannel != nullptr ? *pChannel : -1);
  NETXCMP_DEBUG("InitialConfig: %i\n", pParam->bInitialConfig);
  if (pConnector == nullptr || pBoard == nullptr || pChannel == nullptr) return;
  if ((pConnector->dwFlags & 1u) == 0 || g_pNetXDrv == nullptr) return;
  unsigned int uiNetId = pParam->ulNetId;
  Log("Load netX-Firmware Start");
  g_pNetXDrv->LoadCANFirmwareOnNetX(pConnector, pBoard, pChannel, &uiNetId, pParam->bInitialConfig != 0,
                                    s_bDownloadActive);
  Log("Load netX-Firmware End");
}

}  // namespace

CCmpOrimNetX::~CCmpOrimNetX() {
  if (s_pCCmpOrimNetX == this) s_pCCmpOrimNetX = nullptr;
}

RTS_I32 CCmpOrimNetX::Release(IBase*) {
  const RTS_I32 iCount = --m_iRefCount;
  if (iCount == 0) delete this;
  return iCount;
}

void CCmpOrimNetX::IEventCallback(EventParam* p) {
  if (p == nullptr) return;
  NETXCMP_DEBUG("ENTRY %s\n", "IEventCallback");
  NETXCMP_DEBUG("pEventParam->CmpIdProvider  %x\n", p->ulProvider);
  NETXCMP_DEBUG("pEventParam->EventId        %x\n", p->ulEvent);
  NETXCMP_DEBUG("pEventParam->pParameter     %x\n", static_cast<unsigned>(p->pParamData.raw()));
  NETXCMP_DEBUG("pEventParam->pUserParameter %x\n", static_cast<unsigned>(p->pUserData.raw()));
  NETXCMP_DEBUG("pEventParam->usParamId      %x\n", p->usParamKind);
  NETXCMP_DEBUG("pEventParam->usVersion      %x\n", p->usParamVersion);
  switch (p->ulProvider) {
    case CMPID_CmpEventMgr: {
      const auto* pParam = static_cast<const EVTPARAM_CmpEventMgr*>(p->pParamData.get());
      if (pParam == nullptr) return;
      if (p->ulEvent == EVT_EventCreate) OnEventCreated(*pParam);
      else if (p->ulEvent == EVT_EventDelete) OnEventDeleted(*pParam);
      return;
    }
    case CMPID_IoDrvCifX:
      if (p->ulEvent == EVT_BeforeCheckFirmware) OnBeforeCheckFirmware(p);
      return;
    case CLASSID_CCmpNetXCanDlDrv:
      if (p->ulEvent == EVT_START_NETX_CONFIG) OnStartNetXConfig(p);
      return;
    case CMPID_CmpApp:
      if (p->ulEvent == EVT_PrepareReset || p->ulEvent == EVT_PrepareDownload) {
        s_bDownloadActive = true;
        if (g_pNetXDrv != nullptr) g_pNetXDrv->CleanUsedChannel();
      } else if (p->ulEvent == EVT_ResetDone || p->ulEvent == EVT_DownloadDone) {
        s_bDownloadActive = false;
      }
      return;
    case CL_CmpOrimBase::kProviderOrim:
      if (p->ulEvent == CL_CmpOrimBase::kEvtAfterSetParFirst) {
        if (g_pNetXDrv != nullptr) g_pNetXDrv->WriteOpt();
      } else if (p->ulEvent == CL_CmpOrimBase::kEvtSetFatherObject || p->ulEvent == CL_CmpOrimBase::kEvtSetPar) {
        Log("EventId nicht unterstützt");
      }
      return;
    case CMPID_CmpIoMgr:
      if (p->ulEvent == EVT_PrepareUpdateConfiguration) Log("Event: PrepareUpdateConfiguration");
      return;
    default:
      Log("CmpIdProvider nicht unterstützt");
      return;
  }
}

void CCmpOrimNetX::IShow() {}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPORIMNETX_IMPORTS);
  CMP_IMPORT(pICmpNetXCanDlDrv, IBase, CLASSID_CCmpNetXCanDlDrv, ITFID_ICmpNetXCanDlDrv);
  return ERR_OK;
}

static RTS_RESULT ExportFunctions(void) { return ERR_OK; }

static RTS_UI32 CmpGetVersion(void) { return CMP_VERSION_CmpOrimNetX; }

// One object at most: a later call makes none.
static IBase* CreateInstance(CLASSID cid, RTS_RESULT* pResult) {
  if (cid != CLASSID_CCmpOrimNetX || s_pCCmpOrimNetX != nullptr) {
    if (pResult != nullptr) *pResult = ERR_FAILED;
    return nullptr;
  }
  auto* pObj = new (std::nothrow) CCmpOrimNetX();
  if (pObj == nullptr) {
    if (pResult != nullptr) *pResult = ERR_NOMEMORY;
    return nullptr;
  }
  s_pCCmpOrimNetX = pObj;
  return static_cast<IBase*>(static_cast<ICmpEventCallback*>(pObj->QueryInterface(nullptr, ITFID_IBase, pResult)));
}

// Released, and destroyed when other references still hold it.
static RTS_RESULT DeleteInstance(IBase* pIBase) {
  if (pIBase == nullptr) return ERR_OK;
  auto* pObj = static_cast<CCmpOrimNetX*>(static_cast<ICmpEventCallback*>(pIBase));
  if (pObj->Release(pIBase) > 0) delete pObj;
  return ERR_OK;
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT:
      CreateInstance(CLASSID_CCmpOrimNetX, nullptr);
      if (s_pNetXDrv == nullptr) s_pNetXDrv = new (std::nothrow) CL_NetXDrv();
      if (s_pNetXDrv != nullptr) {
        s_pNetXDrv->m_pIoMgr = pICmpIoMgr;
        s_pNetXDrv->m_pSettings = pICmpSettings;
      }
      if (g_pNetXDrv != nullptr) g_pNetXDrv->Init();
      return ERR_OK;
    case CH_INIT2:
      if (s_pCCmpOrimNetX != nullptr && s_pICallback == nullptr)
        s_pICallback = static_cast<ICmpEventCallback*>(s_pCCmpOrimNetX);
      for (RTS_UI32 ulEvent : {EVT_DownloadDone, EVT_PrepareDownload, EVT_PrepareReset, EVT_ResetDone})
        OpenAndRegister(ulEvent, CMPID_CmpApp);
      s_hEventCreate = OpenAndRegister(EVT_EventCreate, CMPID_CmpEventMgr);
      s_hEventDelete = OpenAndRegister(EVT_EventDelete, CMPID_CmpEventMgr);
      return ERR_OK;
    case CH_INIT3:
      s_hEventPrepareUpdateConfiguration = OpenAndRegister(EVT_PrepareUpdateConfiguration, CMPID_CmpIoMgr);
      return ERR_OK;
    case CH_INIT_COMM:
      OpenAndRegister(CL_CmpOrimBase::kEvtAfterSetParFirst, CL_CmpOrimBase::kProviderOrim);
      return ERR_OK;
    default:
      return ERR_OK;
  }
}

// A new start of the runtime makes its own objects.
static void CmpOrimNetXResetStatics() {
  CMP_IMPORT_RESET(CMPORIMNETX_IMPORTS);
  pICmpNetXCanDlDrv = nullptr;
  s_pCCmpOrimNetX = nullptr;
  s_pNetXDrv = nullptr;
  s_pICallback = nullptr;
  s_bDownloadActive = false;
  s_hEventCreate = s_hEventDelete = s_hEventPrepareUpdateConfiguration = RTS_INVALID_HANDLE;
  s_hEventBeforeCheckFirmware = s_hEventStartNetXConfig = RTS_INVALID_HANDLE;
}

CMP_ENTRY_WITH(CmpOrimNetX, CMPID_CmpOrimNetX, CLASSID_CCmpOrimNetX, CmpOrimNetXResetStatics)
