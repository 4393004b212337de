// Operating-system part of the raw Ethernet component: slots bound to
// the network multiplexer's adapters as the snooping protocol, one
// receive ring per slot filled by the receive routine, frames sent in
// network buffers of the adapter's pool.
#include "SysEthernet.h"

#include <cstdlib>
#include <cstring>

#include "CmpEventMgr.h"
#include "CmpLog.h"
#include "CmpSrv.h"
#include "SysInt.h"
#include "intLib.h"
#include "muxLib.h"

static PF_CREATEINSTANCE s_pfCMCreateInstance = nullptr;

static ICmpLog* pICmpLog = nullptr;
static IBase* pICmpSettings = nullptr;
static ISysInt* pISysInt = nullptr;
static IBase* pISysTask = nullptr;
static ICmpEventMgr* pICmpEventMgr = nullptr;
static ICmpSrv* pICmpSrv = nullptr;
static ICmpBinTagUtil* pICmpBinTagUtil = nullptr;

#define ETH_MAX_ADAPTERS 32
#define ETH_LOG_CLASS 32  // printed messages of the standard logger

typedef struct {
  void* pCookie;     // the multiplexer's binding; null while closed
  RTS_I32 iAdapter;  // -1 after a close
  char szDevice[END_NAME_MAX];  // the bound driver, to find it again at close
  int iUnit;
  RTS_UI8 abyFrame[ETH_FRAME_BUFFER];  // the last frame handed to the caller
} ETH_SLOT;

typedef struct {
  RTS_UI32 ulLength;
  RTS_UI8 abyFrame[ETH_FRAME_BUFFER];
} ETH_RING_ENTRY;

typedef struct {
  ETH_RING_ENTRY aEntries[ETH_RING_ENTRIES];
  RTS_I32 iRead;
  RTS_I32 iWrite;
} ETH_RING;

static ETH_SLOT* s_pSlots = nullptr;
static ETH_RING* s_pRings = nullptr;
static RTS_I32 s_iSlots = 0;  // adapters at start-up plus one

static void EthLog(const char* pszFormat, RTS_I32 i1 = 0, RTS_I32 i2 = 0) {
  if (pICmpLog != nullptr) pICmpLog->ILogAdd(nullptr, CMPID_SysEthernet, ETH_LOG_CLASS, 0, 0, pszFormat, i1, i2);
}

// The rings are shared with the receive routine, which runs in the
// network task: every index test and copy under the global interrupt lock.
static RTS_UI32 EthLock(void) {
  RTS_UI32 ul = 0;
  if (pISysInt != nullptr)
    pISysInt->ISysIntDisableAll(&ul);
  else
    ul = static_cast<RTS_UI32>(intLock());
  return ul;
}

static void EthUnlock(RTS_UI32 ul) {
  if (pISysInt != nullptr)
    pISysInt->ISysIntEnableAll(&ul);
  else
    intUnlock(static_cast<int>(ul));
}

static int EthAdapters(END_OBJ** pList) { return muxEndListGet(pList, ETH_MAX_ADAPTERS); }

RTS_UI32 SysEthernetAdapterCount(void) {
  END_OBJ* list[ETH_MAX_ADAPTERS];
  return static_cast<RTS_UI32>(EthAdapters(list));
}

static bool EthSlotValid(RTS_I32 iMaster) { return s_pSlots != nullptr && iMaster >= 0 && iMaster < s_iSlots; }

/* ---- The receive routine: a copy of every frame, never consumed ------------------------- */

static int EthReceive(void*, long, M_BLK_ID pNetBuff, LL_HDR_INFO*, void* pSpare) {
  RTS_I32 iMaster = static_cast<RTS_I32>(reinterpret_cast<intptr_t>(pSpare));
  if (!EthSlotValid(iMaster) || pNetBuff == nullptr) return 0;
  const char* pData = pNetBuff->mBlkHdr.mData;
  int len = pNetBuff->mBlkHdr.mLen;
  // A frame longer than a ring entry is dropped, not cut.
  if (pData == nullptr || len < 0 || len > ETH_FRAME_BUFFER) return 0;
  ETH_RING* pRing = &s_pRings[iMaster];
  RTS_UI32 ulKey = EthLock();
  RTS_I32 iNext = (pRing->iWrite + 1) % ETH_RING_ENTRIES;
  if (iNext != pRing->iRead) {
    ETH_RING_ENTRY* e = &pRing->aEntries[pRing->iWrite];
    e->ulLength = static_cast<RTS_UI32>(len);
    memcpy(e->abyFrame, pData, static_cast<size_t>(len));
    pRing->iWrite = iNext;
  }
  EthUnlock(ulKey);
  return 0;  // the stack's own protocols get every frame as well
}

/* ---- Binding a slot --------------------------------------------------------------------- */

static RTS_RESULT EthBind(RTS_I32 iMaster) {
  ETH_SLOT* s = &s_pSlots[iMaster];
  if (muxLibInit() != 0) EthLog("SysEthernet: Failed to initialize mux subsystem\n");
  END_OBJ* list[ETH_MAX_ADAPTERS];
  int n = EthAdapters(list);
  if (s->iAdapter < 0 || s->iAdapter >= n) {
    EthLog("SysEthernet: LLOpen: Adapter not found: master: %d, adapter: %d\n", iMaster, s->iAdapter);
    return ERR_FAILED;
  }
  const DEV_OBJ* dev = &list[s->iAdapter]->devObject;
  if (endFindByName(dev->name, dev->unit) == nullptr) {
    EthLog("SysEthernet: Interface not found\n");
    return ERR_NOT_SUPPORTED;
  }
  void* pCookie = muxBind(dev->name, dev->unit, EthReceive, nullptr, nullptr, nullptr, ETH_PROTOCOL_TYPE,
                          ETH_PROTOCOL_NAME, reinterpret_cast<void*>(static_cast<intptr_t>(iMaster)));
  if (pCookie == nullptr) {
    EthLog("SysEthernet: bind failure\n");
    return ERR_NOT_SUPPORTED;
  }
  memcpy(s->szDevice, dev->name, END_NAME_MAX);
  s->szDevice[END_NAME_MAX - 1] = '\0';
  s->iUnit = dev->unit;
  s->pCookie = pCookie;
  return ERR_OK;
}

static RTS_RESULT EthUnbind(RTS_I32 iMaster) {
  ETH_SLOT* s = &s_pSlots[iMaster];
  if (s->pCookie == nullptr) {
    EthLog("SysEthernet: Failed to close device (not opened).\n");
    return ERR_FAILED;
  }
  if (endFindByName(s->szDevice, s->iUnit) == nullptr) {
    EthLog("SysEthernet: Interface not found.\n");
    return ERR_NOT_SUPPORTED;
  }
  if (muxUnbind(s->pCookie, ETH_PROTOCOL_TYPE, reinterpret_cast<void*>(EthReceive)) != 0) {
    EthLog("SysEthernet: Unbind failed.\n");
    return ERR_NOT_SUPPORTED;
  }
  s->pCookie = nullptr;
  s->iAdapter = -1;
  return ERR_OK;
}

static bool EthReadMac(RTS_I32 iMaster, RTS_UI8* pbyMac) {
  return muxIoctl(s_pSlots[iMaster].pCookie, EIOCGADDR, reinterpret_cast<char*>(pbyMac)) == 0;
}

/* ---- Frame operations ------------------------------------------------------------------- */

void openethernet(OpenEthernetInterface* p) {
  if (p == nullptr) return;
  if (!EthSlotValid(p->iMaster)) {
    p->Result = ERR_PARAMETER;
    return;
  }
  ETH_SLOT* s = &s_pSlots[p->iMaster];
  if (s->pCookie != nullptr) {
    p->Result = ERR_FAILED;
    return;
  }
  p->Result = ERR_FAILED;
  RTS_UI32 ulKey = EthLock();
  s_pRings[p->iMaster].iRead = 0;
  s_pRings[p->iMaster].iWrite = 0;
  EthUnlock(ulKey);
  RTS_I32 n = static_cast<RTS_I32>(SysEthernetAdapterCount());
  for (RTS_I32 a = 0; a < n; a++) {
    s->iAdapter = a;
    if (EthBind(p->iMaster) != ERR_OK) continue;
    RTS_UI8 abyMac[ETH_MAC_LENGTH];
    if (EthReadMac(p->iMaster, abyMac) && memcmp(abyMac, p->abyMac, ETH_MAC_LENGTH) == 0) {
      p->Result = ERR_OK;
      return;
    }
    EthUnbind(p->iMaster);
  }
  s->iAdapter = -1;
}

void sendethframe(SendEthernetInterface* p) {
  if (p == nullptr) return;
  if (!EthSlotValid(p->iMaster) || s_pSlots[p->iMaster].pCookie == nullptr) {
    p->Result = EthSlotValid(p->iMaster) ? ERR_FAILED : ERR_PARAMETER;
    return;
  }
  // A frame the network buffer cannot hold is refused before it is copied.
  RTS_UI8* pFrame = p->pbyFrame.get();
  if (pFrame == nullptr || p->ulLength > ETH_SEND_BUFFER) {
    p->Result = ERR_PARAMETER;
    return;
  }
  ETH_SLOT* s = &s_pSlots[p->iMaster];
  END_OBJ* pEnd = endFindByName(s->szDevice, s->iUnit);
  M_BLK_ID pBuf = pEnd != nullptr ? netTupleGet(pEnd->pNetPool, ETH_SEND_BUFFER, M_DONTWAIT, MT_DATA, 1)
                                  : nullptr;
  if (pBuf == nullptr) {
    EthLog("SysEthernet: Error getting network buffer (send).\n");
    p->Result = ERR_NOBUFFER;
    return;
  }
  pBuf->mBlkHdr.mFlags |= M_PKTHDR;
  memcpy(pBuf->mBlkHdr.mData, pFrame, p->ulLength);
  pBuf->mBlkHdr.mLen = static_cast<int>(p->ulLength);
  pBuf->mBlkPktHdr.len = static_cast<int>(p->ulLength);
  if (muxSend(s->pCookie, pBuf) != 0) {
    EthLog("SysEthernet: Failed to send ethernet frame.\n");
    netMblkClChainFree(pBuf);
    p->Result = ERR_FAILED;
    return;
  }
  p->Result = ERR_OK;  // the buffer is the driver's now
}

void getethframe(GetEthernetInterface* p) {
  if (p == nullptr) return;
  if (!EthSlotValid(p->iMaster)) {
    p->Result = ERR_PARAMETER;
    return;
  }
  ETH_SLOT* s = &s_pSlots[p->iMaster];
  if (s->pCookie == nullptr) {
    p->Result = ERR_FAILED;
    return;
  }
  Ptr32<RTS_UI8>* ppFrame = p->ppbyFrame.get();
  RTS_UI32* pulLength = p->pulLength.get();
  if (ppFrame == nullptr || pulLength == nullptr) {
    p->Result = ERR_PARAMETER;
    return;
  }
  *pulLength = ETH_SEND_BUFFER;
  ppFrame->set(s->abyFrame);
  ETH_RING* pRing = &s_pRings[p->iMaster];
  RTS_RESULT r = ERR_FAILED;
  RTS_UI32 ulKey = EthLock();
  if (pRing->iRead != pRing->iWrite) {
    ETH_RING_ENTRY* e = &pRing->aEntries[pRing->iRead];
    memcpy(s->abyFrame, e->abyFrame, e->ulLength);
    *pulLength = e->ulLength;
    pRing->iRead = (pRing->iRead + 1) % ETH_RING_ENTRIES;
    r = ERR_OK;
  }
  EthUnlock(ulKey);
  p->Result = r;
  if (r == ERR_OK) SysEthernetFrameArrived(s->abyFrame);
}

void closeethernet(CloseEthernetInterface* p) {
  if (p == nullptr) return;
  if (!EthSlotValid(p->iMaster)) {
    p->Result = ERR_PARAMETER;
    return;
  }
  p->Result = EthUnbind(p->iMaster);
}

/* ---- Adapter information ---------------------------------------------------------------- */

// The text cut to the buffer, which always ends with a terminator.
static void EthCopyText(char* pszDest, RTS_UI32 ulSize, const char* pszSrc) {
  if (pszDest == nullptr || ulSize == 0) return;
  size_t n = strlen(pszSrc);
  if (n > ulSize - 1) n = ulSize - 1;
  memcpy(pszDest, pszSrc, n);
  pszDest[n] = '\0';
}

void getadapterinfo(getadapterinfo_struct* p) {
  if (p == nullptr) return;
  p->getadapterinfo = ERR_OK;
  RTS_UI8* pbyMac = p->pbyMac.get();
  if (pbyMac != nullptr) memset(pbyMac, 0, p->ulMacLength);
  END_OBJ* list[ETH_MAX_ADAPTERS];
  int n = EthAdapters(list);
  if (p->iAdapter < 0 || p->iAdapter >= n) {
    EthCopyText(p->pszDescription.get(), p->ulBufferSize, ETH_NO_ADAPTER_TEXT);
    EthCopyText(p->pszName.get(), p->ulBufferSize, ETH_NO_ADAPTER_TEXT);
    return;
  }
  EthCopyText(p->pszDescription.get(), p->ulBufferSize, list[p->iAdapter]->devObject.description);
  EthCopyText(p->pszName.get(), p->ulBufferSize, list[p->iAdapter]->devObject.name);
  // The MAC comes through a binding: a free slot is borrowed for the
  // moment. None free: the MAC stays zero.
  RTS_I32 iFree = -1;
  for (RTS_I32 i = 0; s_pSlots != nullptr && i < s_iSlots; i++) {
    if (s_pSlots[i].pCookie == nullptr) {
      iFree = i;
      break;
    }
  }
  if (iFree < 0) return;
  s_pSlots[iFree].iAdapter = p->iAdapter;
  if (EthBind(iFree) != ERR_OK) return;
  RTS_UI8 abyMac[ETH_MAC_LENGTH];
  if (EthReadMac(iFree, abyMac) && pbyMac != nullptr)
    memcpy(pbyMac, abyMac, p->ulMacLength < ETH_MAC_LENGTH ? p->ulMacLength : ETH_MAC_LENGTH);
  EthUnbind(iFree);
}

void getnumberofadapters(getnumberofadapters_struct* p) {
  if (p == nullptr) return;
  RTS_UI32 n = SysEthernetAdapterCount();
  if (p->pulCount.get() != nullptr) *p->pulCount.get() = n;
  p->getnumberofadapters = n;
}

/* ---- Start and exit --------------------------------------------------------------------- */

static void EthInitSystem(void) {
  CMP_IMPORT(pICmpLog, ICmpLog, CLASSID_CCmpLog, ITFID_ICmpLog);
  CMP_IMPORT(pICmpSettings, IBase, 28, 8);
  CMP_IMPORT(pISysInt, ISysInt, CLASSID_CSysInt, ITFID_ISysInt);
  CMP_IMPORT(pISysTask, IBase, 276, 276);
  CMP_IMPORT(pICmpEventMgr, ICmpEventMgr, CLASSID_CCmpEventMgr, ITFID_ICmpEventMgr);
  CMP_IMPORT(pICmpSrv, ICmpSrv, CLASSID_CCmpSrv, ITFID_ICmpSrv);
  CMP_IMPORT(pICmpBinTagUtil, ICmpBinTagUtil, CLASSID_CCmpBinTagUtil, ITFID_ICmpBinTagUtil);
  RTS_I32 n = static_cast<RTS_I32>(SysEthernetAdapterCount());
  s_pSlots = static_cast<ETH_SLOT*>(calloc(static_cast<size_t>(n + 1), sizeof(ETH_SLOT)));
  if (muxLibInit() != 0) EthLog("SysEthernet: Failed to initialize mux subsystem\n");
  s_pRings = static_cast<ETH_RING*>(calloc(static_cast<size_t>(n + 1), sizeof(ETH_RING)));
  if (s_pSlots == nullptr || s_pRings == nullptr) {
    free(s_pSlots);
    free(s_pRings);
    s_pSlots = nullptr;
    s_pRings = nullptr;
    return;
  }
  for (RTS_I32 i = 0; i <= n; i++) s_pSlots[i].iAdapter = -1;
  s_iSlots = n + 1;
}

// Every slot is unbound before its ring goes. The extra slot too, when it
// is bound: a binding left behind would copy frames into freed memory.
static void EthExitSystem(void) {
  for (RTS_I32 i = 0; s_pSlots != nullptr && i < s_iSlots; i++)
    if (i < s_iSlots - 1 || s_pSlots[i].pCookie != nullptr) EthUnbind(i);
  s_iSlots = 0;
  free(s_pRings);
  free(s_pSlots);
  s_pRings = nullptr;
  s_pSlots = nullptr;
}

RTS_RESULT SysEthernetOSInit(INIT_STRUCT* pInit) {
  s_pfCMCreateInstance = pInit != nullptr ? pInit->pfCMCreateInstance : nullptr;
  pICmpLog = nullptr;
  pICmpSettings = nullptr;
  pISysInt = nullptr;
  pISysTask = nullptr;
  pICmpEventMgr = nullptr;
  pICmpSrv = nullptr;
  pICmpBinTagUtil = nullptr;
  return ERR_OK;
}

RTS_RESULT SysEthernetOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT_SYSTEM:
      EthInitSystem();
      break;
    case CH_EXIT_SYSTEM:
      EthExitSystem();
      break;
    default:
      break;
  }
  return ERR_OK;
}
