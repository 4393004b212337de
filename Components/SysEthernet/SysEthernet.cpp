// Common part of the raw Ethernet component: the shared object, the
// events, the adapter list of service group 7, hooks and entry.
#include "SysEthernet.h"

#include <cstring>

#include "CmpEventMgr.h"
#include "CmpLog.h"
#include "CmpSrv.h"
#include "SysInt.h"

CMP_CM_STATICS

static ICmpLog* pICmpLog = nullptr;
static IBase* pICmpSettings = nullptr;  // obtained, not used: no settings
static ISysInt* pISysInt = nullptr;
static IBase* pISysTask = nullptr;      // obtained, not used
static ICmpEventMgr* pICmpEventMgr = nullptr;
static ICmpSrv* pICmpSrv = nullptr;
static ICmpBinTagUtil* pICmpBinTagUtil = nullptr;

static RTS_HANDLE s_hEventEthPacketArrived = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEventEthPacketSent = RTS_INVALID_HANDLE;

#define ETH_CLASSID_CCmpSettings 28
#define ETH_ITFID_ICmpSettings 8
#define ETH_CLASSID_CSysTask 276
#define ETH_ITFID_ISysTask 276
#define ETH_ALIGN BTAG_ALIGN(4, 0)
#define ETH_TAG_ADAPTER 0x81
#define ETH_TAG_MAC 4
#define ETH_TAG_DESCRIPTION 2
#define ETH_TAG_NAME 3
#define ETH_TAG_LEN_BYTES 3

void sendIPethframe(SendIPEthernetInterface* p) {
  if (p != nullptr) p->Result = ERR_NOTIMPLEMENTED;
}

void getIPethframe(GetIPEthernetInterface* p) {
  if (p != nullptr) p->Result = ERR_NOTIMPLEMENTED;
}

void SysEthernetFrameArrived(RTS_UI8* pbyFrame) {
  if (pICmpEventMgr == nullptr || s_hEventEthPacketArrived == RTS_INVALID_HANDLE) return;
  EVTPARAM_SysEthernet param;
  param.pbyFrame.set(pbyFrame);
  pICmpEventMgr->IEventPost2(s_hEventEthPacketArrived, 1, 1, &param);
}

/* ---- Service group 7: the adapter list -------------------------------------------------- */

static RTS_RESULT EthDataTag(BINTAGWRITER* w, RTS_UI32 ulTag, const void* pData, RTS_UI32 ulSize) {
  ICmpBinTagUtil* bt = pICmpBinTagUtil;
  RTS_RESULT r = bt->IBTagWriterStartTag(w, ulTag, ETH_ALIGN, ETH_TAG_LEN_BYTES);
  if (r == ERR_OK) r = bt->IBTagWriterAppendBlob(w, pData, ulSize);
  if (r == ERR_OK) r = bt->IBTagWriterAppendFillBytes(w, 0, ETH_ALIGN);
  if (r == ERR_OK) r = bt->IBTagWriterEndTag(w, ulTag);
  return r;
}

// One container per adapter with a hardware address: MAC, description,
// device name.
static void EthWriteAdapters(BINTAGWRITER* w, RTS_UI32 ulAdapters) {
  ICmpBinTagUtil* bt = pICmpBinTagUtil;
  for (RTS_UI32 i = 0; i < ulAdapters; i++) {
    char szDescription[ETH_SERVICE_TEXT_SIZE];
    char szName[ETH_SERVICE_TEXT_SIZE];
    RTS_UI8 abyMac[ETH_MAC_LENGTH];
    getadapterinfo_struct info{};
    info.iAdapter = static_cast<RTS_I32>(i);
    info.pszDescription.set(szDescription);
    info.pszName.set(szName);
    info.ulBufferSize = ETH_SERVICE_TEXT_SIZE;
    info.ulMacLength = ETH_MAC_LENGTH;
    info.pbyMac.set(abyMac);
    getadapterinfo(&info);
    static const RTS_UI8 abyZero[ETH_MAC_LENGTH] = {0};
    if (memcmp(abyMac, abyZero, ETH_MAC_LENGTH) == 0) continue;
    bt->IBTagWriterStartTag(w, ETH_TAG_ADAPTER, ETH_ALIGN, ETH_TAG_LEN_BYTES);
    EthDataTag(w, ETH_TAG_MAC, abyMac, ETH_MAC_LENGTH);
    EthDataTag(w, ETH_TAG_DESCRIPTION, szDescription, static_cast<RTS_UI32>(strlen(szDescription) + 1));
    EthDataTag(w, ETH_TAG_NAME, szName, static_cast<RTS_UI32>(strlen(szName) + 1));
    bt->IBTagWriterEndTag(w, ETH_TAG_ADAPTER);
  }
}

RTS_RESULT EtcServiceHandler(RTS_UI32 ulChannelId, HEADER_TAG* pHeaderTag, PROTOCOL_DATA_UNIT pduData,
                             PROTOCOL_DATA_UNIT pduSendBuffer) {
  if (pHeaderTag == nullptr || pHeaderTag->ulContentSize > pduData.ulCount) return ERR_PARAMETER;
  if (pHeaderTag->usServiceId != ETH_SERVICE_READ_ADAPTERS) return ERR_NO_APPLICATION_SERVICE;
  if (pICmpSrv == nullptr || pICmpBinTagUtil == nullptr) return ERR_NOTIMPLEMENTED;
  // An empty list, or one the reply buffer cannot hold, completes with
  // empty content.
  PROTOCOL_DATA_UNIT pduReply = {pduSendBuffer.pData, 0};
  RTS_UI32 ulAdapters = SysEthernetAdapterCount();
  if (ulAdapters > 0) {
    BINTAGWRITER writer;
    if (pICmpBinTagUtil->IBTagWriterInit(&writer, pduSendBuffer.pData, pduSendBuffer.ulCount) == ERR_OK) {
      EthWriteAdapters(&writer, ulAdapters);
      RTS_UI8* pData = nullptr;
      RTS_UI32 ulCount = 0;
      if (pICmpBinTagUtil->IBTagWriterFinish(&writer, &pData, &ulCount) == ERR_OK && pData != nullptr)
        pduReply = PROTOCOL_DATA_UNIT{pData, ulCount};
    }
  }
  pICmpSrv->IServerFinishRequest(ulChannelId, pduReply);
  return ERR_OK;
}

/* ---- Hooks, import, object, entry ------------------------------------------------------- */

static void EthInit2(void) {
  if (pICmpEventMgr != nullptr) {
    s_hEventEthPacketArrived =
        pICmpEventMgr->IEventCreate(EVT_SysEthernet_PacketArrived, CMPID_SysEthernet, nullptr);
    s_hEventEthPacketSent = pICmpEventMgr->IEventCreate(EVT_SysEthernet_PacketSent, CMPID_SysEthernet, nullptr);
  }
  if (pICmpSrv != nullptr) pICmpSrv->IServerRegisterServiceHandler(ETH_SERVICE_GROUP, EtcServiceHandler);
}

static void EthExit2(void) {
  if (pICmpEventMgr != nullptr) {
    if (s_hEventEthPacketArrived != RTS_INVALID_HANDLE) pICmpEventMgr->IEventDelete(s_hEventEthPacketArrived);
    if (s_hEventEthPacketSent != RTS_INVALID_HANDLE) pICmpEventMgr->IEventDelete(s_hEventEthPacketSent);
  }
  s_hEventEthPacketArrived = RTS_INVALID_HANDLE;
  s_hEventEthPacketSent = RTS_INVALID_HANDLE;
  if (pICmpSrv != nullptr) pICmpSrv->IServerUnRegisterServiceHandler(ETH_SERVICE_GROUP, EtcServiceHandler);
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2) {
  switch (ulHook) {
    case CH_INIT2:
      EthInit2();
      break;
    case CH_EXIT2:
      EthExit2();
      break;
    default:
      break;
  }
  SysEthernetOSHookFunction(ulHook, ulParam1, ulParam2);
  return ERR_OK;
}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT(pICmpLog, ICmpLog, CLASSID_CCmpLog, ITFID_ICmpLog);
  CMP_IMPORT(pICmpSettings, IBase, ETH_CLASSID_CCmpSettings, ETH_ITFID_ICmpSettings);
  CMP_IMPORT(pISysInt, ISysInt, CLASSID_CSysInt, ITFID_ISysInt);
  CMP_IMPORT(pISysTask, IBase, ETH_CLASSID_CSysTask, ETH_ITFID_ISysTask);
  CMP_IMPORT(pICmpEventMgr, ICmpEventMgr, CLASSID_CCmpEventMgr, ITFID_ICmpEventMgr);
  CMP_IMPORT(pICmpSrv, ICmpSrv, CLASSID_CCmpSrv, ITFID_ICmpSrv);
  CMP_IMPORT(pICmpBinTagUtil, ICmpBinTagUtil, CLASSID_CCmpBinTagUtil, ITFID_ICmpBinTagUtil);
  return ERR_OK;
}

// A new start forgets the interfaces and events of the last one.
static void EthEntryInit(INIT_STRUCT* pInitStruct) {
  pICmpLog = nullptr;
  pICmpSettings = nullptr;
  pISysInt = nullptr;
  pISysTask = nullptr;
  pICmpEventMgr = nullptr;
  pICmpSrv = nullptr;
  pICmpBinTagUtil = nullptr;
  s_hEventEthPacketArrived = RTS_INVALID_HANDLE;
  s_hEventEthPacketSent = RTS_INVALID_HANDLE;
  SysEthernetOSInit(pInitStruct);
}

CMP_EXPORTS(SYSETHERNET_EXPORTS)
CMP_WRAPPER_CLASS(CSysEthernet, ISysEthernet, ITFID_ISysEthernet, SYSETHERNET_API)
CMP_SINGLETON(CSysEthernet, ISysEthernet, CLASSID_CSysEthernet)
CMP_VERSION(CMP_VERSION_SysEthernet)

RTS_RESULT SysEthernet__Entry(INIT_STRUCT* pInitStruct)
    CMP_ENTRY_BODY(CMPID_SysEthernet, CLASSID_CSysEthernet, EthEntryInit(pInitStruct))
