#include "CmpTraceMgr.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CMUtils.h"
#include "CmpApp.h"
#include "CmpEventMgr.h"
#include "CmpIecTask.h"
#include "CmpIoMgr.h"
#include "CmpLog.h"
#include "CmpMemPool.h"
#include "CmpSettings.h"
#include "CmpSrv.h"
#include "CmpUserMgr.h"
#include "SysCpuHandling.h"
#include "SysFile.h"
#include "SysInternalLib.h"
#include "SysMem.h"
#include "SysSem.h"
#include "SysTime.h"
#include "SysTimeRtc.h"

CMP_CM_STATICS

#define CMPTRACEMGR_IMPORTS(I) \
  I(CmpApp)                    \
  I(CmpBinTagUtil)             \
  I(CmpEventMgr)               \
  I(CmpIecTask)                \
  I(CmpIoMgr)                  \
  I(CmpLog)                    \
  I(CmpSettings)               \
  I(CmpSrv)                    \
  I(CmpUserMgr)                \
  I(SysTimeRtc)
CMP_IMPORT_POINTERS(CMPTRACEMGR_IMPORTS)

#define NUM_EVENTS 9
// Internal: a sample found the packet past its trigger and stopped it.
#define ERR_TRACE_STOPPED_MARK 0x7FFF0001
#define NO_OFFSET 0xFFFFFFFFu

// Static room for one packet and eight records; both pools grow from the
// heap one block at a time.
alignas(8) static RTS_UI8 s_abyPacketPool[MEM_GET_STATIC_LEN(1, sizeof(TracePacket))];
alignas(8) static RTS_UI8 s_abyRecordPool[MEM_GET_STATIC_LEN(8, sizeof(TraceRecord))];
static RTS_HANDLE s_hPacketPool = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hRecordPool = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hTraceSem = RTS_INVALID_HANDLE;
static RTS_HANDLE s_ahEvents[NUM_EVENTS];
static RTS_HANDLE s_hEvtPrepareDelete = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEvtPrepareExit = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEvtAllLoaded = RTS_INVALID_HANDLE;
static bool s_bRestored = false;

static void Log(int iClass, RTS_RESULT iError, int iInfo, const char* pszFormat, ...) {
  if (pICmpLog == nullptr) return;
  va_list ap;
  va_start(ap, pszFormat);
  pICmpLog->ILogAddArg(nullptr, CMPID_CmpTraceMgr, iClass, iError, iInfo, pszFormat, ap);
  va_end(ap);
}

template <class T>
static T ResultValue(RTS_RESULT* pResult, RTS_RESULT r, T v) {
  if (pResult != nullptr) *pResult = r;
  return v;
}

/* ---- names ------------------------------------------------------------ */

static const char* GetName(const TraceName* p) { return p->bAllocated ? p->psz : p->sz; }

static void DeleteName(TraceName* p) {
  if (p->bAllocated && p->psz != nullptr) SysMemFreeData(TRACE_COMPONENT_NAME, p->psz);
  memset(static_cast<void*>(p), 0, sizeof(*p));
}

static RTS_RESULT SetName(TraceName* p, const char* psz) {
  DeleteName(p);
  if (psz == nullptr) return ERR_OK;
  size_t n = strlen(psz) + 1;
  if (n < TRACE_NAME_INPLACE) {
    memcpy(p->sz, psz, n);
    return ERR_OK;
  }
  RTS_RESULT r = ERR_OK;
  char* pCopy = static_cast<char*>(SysMemAllocData(TRACE_COMPONENT_NAME, n, &r));
  if (pCopy == nullptr) return ERR_NOMEMORY;
  memcpy(pCopy, psz, n);
  p->psz = pCopy;
  p->bAllocated = 1;
  return ERR_OK;
}

// A 32-bit text field of a configuration record pointing at a name.
static void SetTextField(Ptr32<char>* pField, const TraceName* pName) {
  pField->set(const_cast<char*>(GetName(pName)));
}

/* ---- lists ------------------------------------------------------------ */

static void* DataOf(RTS_BCB* b) { return reinterpret_cast<RTS_UI8*>(b) + sizeof(RTS_BCB); }
static RTS_BCB* FirstUsed(RTS_HANDLE hPool) {
  return hPool == RTS_INVALID_HANDLE ? nullptr : static_cast<RTS_PCB*>(hPool)->pUsed.get();
}

#define FOR_PACKETS(p)                                                               \
  for (RTS_BCB* b_##p = FirstUsed(s_hPacketPool); b_##p != nullptr; b_##p = b_##p->pNext.get()) \
    if (TracePacket* p = static_cast<TracePacket*>(DataOf(b_##p)); true)
#define FOR_RECORDS(pk, r)                                                                   \
  for (RTS_BCB* b_##r = FirstUsed((pk)->hRecordList); b_##r != nullptr; b_##r = b_##r->pNext.get()) \
    if (TraceRecord* r = static_cast<TraceRecord*>(DataOf(b_##r)); true)

static void ListLock(void) {
  if (s_hPacketPool != RTS_INVALID_HANDLE) MemPoolLock(s_hPacketPool);
}
static void ListUnlock(void) {
  if (s_hPacketPool != RTS_INVALID_HANDLE) MemPoolUnlock(s_hPacketPool);
}

static bool IsHandle(RTS_HANDLE h) { return h != nullptr && h != RTS_INVALID_HANDLE; }

// Handles come from the network and from IEC code: one names a packet
// only while it is in the list.
static TracePacket* FindPacket(RTS_HANDLE h) {
  if (!IsHandle(h)) return nullptr;
  FOR_PACKETS(p) if (p == h) return p;
  return nullptr;
}

static TraceRecord* FindRecord(TracePacket* pPacket, RTS_HANDLE h) {
  if (pPacket == nullptr || !IsHandle(h)) return nullptr;
  FOR_RECORDS(pPacket, r) if (r == h) return r;
  return nullptr;
}

// Holds the packet list for the life of a call, so that a packet found
// is not deleted under it.
class PacketGuard {
 public:
  explicit PacketGuard(RTS_HANDLE h) {
    ListLock();
    m_p = FindPacket(h);
  }
  ~PacketGuard() { ListUnlock(); }
  PacketGuard(const PacketGuard&) = delete;
  PacketGuard& operator=(const PacketGuard&) = delete;
  TracePacket* operator->() const { return m_p; }
  TracePacket* get() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  TracePacket* m_p = nullptr;
};

/* ---- events and time -------------------------------------------------- */

static void Post(RTS_UI32 ulEvent, TracePacket* p, TraceRecord* r = nullptr) {
  RTS_HANDLE h = s_ahEvents[(ulEvent & 0xFFFF) - 1];
  if (pICmpEventMgr == nullptr || h == RTS_INVALID_HANDLE) return;
  if (r == nullptr) {
    EVTPARAM_TracePacket e;
    e.pPacket.set(p);
    pICmpEventMgr->IEventPost2(h, EVTPARAMID_TracePacket, EVTVERSION_CmpTraceMgr, &e);
  } else {
    EVTPARAM_TraceRecord e;
    e.pPacket.set(p);
    e.pRecord.set(r);
    pICmpEventMgr->IEventPost2(h, EVTPARAMID_TraceRecord, EVTVERSION_CmpTraceMgr, &e);
  }
}

static RTS_UI64 Now(const TracePacket* p) {
  if ((p->Flags & TRACE_PACKET_FLAG_MICROSECONDS) != 0) {
    RTS_UI64 ull = 0;
    SysTimeGetUs(&ull);
    return ull;
  }
  return SysTimeGetMs();
}

static RTS_UI32 Timestamp(const TracePacket* p) {
  return static_cast<RTS_UI32>(Now(p)) - static_cast<RTS_UI32>(p->ullStartTime);
}

static void SemEnter(void) {
  if (s_hTraceSem != RTS_INVALID_HANDLE) SysSemEnter(s_hTraceSem);
}
static void SemLeave(void) {
  if (s_hTraceSem != RTS_INVALID_HANDLE) SysSemLeave(s_hTraceSem);
}

/* ---- packets ---------------------------------------------------------- */

static void ReleasePacket(TracePacket* p) {
  DeleteName(&p->Name);
  DeleteName(&p->ApplicationName);
  DeleteName(&p->IecTaskName);
  DeleteName(&p->Comment);
  DeleteName(&p->TriggerVariableName);
  DeleteName(&p->ConditionVariableName);
  if (p->hRecordList != RTS_INVALID_HANDLE && p->hRecordList != nullptr)
    MemPoolDelete(p->hRecordList, TRACE_COMPONENT_NAME);
  p->hRecordList = RTS_INVALID_HANDLE;
  MemPoolPutBlock(p);
}

static const char* Text(Ptr32<char> psz) { return psz.get(); }

// Packet names are kept in the settings (the packets to restore) and
// name their files: a name the settings cannot give back as written is
// refused, or the packet would be lost at the next start. The settings
// end a value at a line end, ";" or a quote, refuse "[", and trim
// blanks and quotes at both ends.
static bool PacketNameStorable(const char* psz) {
  size_t n = strlen(psz);
  if (n == 0 || psz[0] == ' ' || psz[n - 1] == ' ' || psz[0] == '\t' || psz[n - 1] == '\t') return false;
  for (size_t i = 0; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(psz[i]);
    if (c < 0x20 || c == 0x7F || c == ';' || c == '"' || c == '[') return false;
  }
  return true;
}

RTS_HANDLE TraceMgrPacketCreate(TracePacketConfiguration* pConfig, RTS_RESULT* pResult) {
  if (pConfig == nullptr || !pConfig->pszName || !PacketNameStorable(Text(pConfig->pszName)))
    return ResultValue(pResult, ERR_PARAMETER, RTS_INVALID_HANDLE);
  RTS_RESULT r = ERR_OK;
  if (TraceMgrPacketOpen(Text(pConfig->pszName), &r) != RTS_INVALID_HANDLE)
    return ResultValue(pResult, ERR_DUPLICATE, RTS_INVALID_HANDLE);
  if (s_hPacketPool == RTS_INVALID_HANDLE) return ResultValue(pResult, ERR_NOTINITIALIZED, RTS_INVALID_HANDLE);
  auto* p = static_cast<TracePacket*>(MemPoolGetBlock2(s_hPacketPool, 1, TRACE_COMPONENT_NAME, &r));
  if (p == nullptr) return ResultValue(pResult, ERR_NOMEMORY, RTS_INVALID_HANDLE);
  memset(static_cast<void*>(p), 0, sizeof(*p));
  p->hRecordList = MemPoolCreateStatic(0, sizeof(p->abyRecordList), p->abyRecordList, &r);
  p->ulState = TRACE_PACKET_ENABLED;
  p->ulTriggerState = TRACE_TRIGGER_NONE;
  p->EveryNCycles = pConfig->EveryNCycles;
  p->BufferEntries = pConfig->BufferEntries;
  p->Flags = pConfig->Flags;
  p->hTask = RTS_INVALID_HANDLE;
  bool bFailed = p->hRecordList == RTS_INVALID_HANDLE;
  bFailed = bFailed || SetName(&p->Name, Text(pConfig->pszName)) != ERR_OK;
  bFailed = bFailed || SetName(&p->ApplicationName, Text(pConfig->pszApplicationName)) != ERR_OK;
  bFailed = bFailed || SetName(&p->IecTaskName, Text(pConfig->pszIecTaskName)) != ERR_OK;
  bFailed = bFailed || SetName(&p->Comment, Text(pConfig->pszComment)) != ERR_OK;
  const TraceTrigger* pTrigger = pConfig->pTrigger.get();
  if (!bFailed && pTrigger != nullptr) {
    p->Trigger = *pTrigger;
    bFailed = SetName(&p->TriggerVariableName, Text(pTrigger->Variable.pszName)) != ERR_OK;
  }
  const TraceVariable* pCondition = pConfig->pCondition.get();
  if (!bFailed && pCondition != nullptr) {
    p->Condition = *pCondition;
    bFailed = SetName(&p->ConditionVariableName, Text(pCondition->pszName)) != ERR_OK;
  }
  if (bFailed) {
    ReleasePacket(p);
    return ResultValue(pResult, ERR_NOMEMORY, RTS_INVALID_HANDLE);
  }
  SetTextField(&p->Trigger.Variable.pszName, &p->TriggerVariableName);
  SetTextField(&p->Condition.pszName, &p->ConditionVariableName);
  if (pTrigger != nullptr) {
    p->ulPostTrigger = (p->Trigger.Flags & TRACE_TRIGGER_FLAG_UPDATES) != 0
                           ? p->Trigger.UpdatesAfterTrigger
                           : static_cast<RTS_UI32>(static_cast<RTS_UI64>(p->Trigger.Position) * p->BufferEntries / 100);
    p->ulTriggerState = TRACE_TRIGGER_ENABLED;
    Post(EVT_TracePacketStateChanged, p);
  }
  if (pCondition != nullptr) p->Flags = TRACE_PACKET_FLAG_CONDITION;
  const char* pszApp = GetName(&p->ApplicationName);
  APPLICATION* pApp = pszApp[0] != 0 && pICmpApp != nullptr ? pICmpApp->IAppFindApplicationByName(pszApp, nullptr) : nullptr;
  if (pApp != nullptr) pICmpApp->IAppGetDataGuid(pApp, &p->DataGuid);
  const char* pszTask = GetName(&p->IecTaskName);
  if (pszApp[0] != 0 && pszTask[0] != 0 && pICmpIecTask != nullptr) {
    RTS_RESULT rTask = ERR_OK;
    for (RTS_HANDLE h = pICmpIecTask->IIecTaskGetFirst(pszApp, &rTask); IsHandle(h);
         h = pICmpIecTask->IIecTaskGetNext(pszApp, h, &rTask)) {
      Task_Desc* pDesc = pICmpIecTask->IIecTaskGetDesc(h);
      if (pDesc == nullptr || pDesc->pInfo == nullptr || pDesc->pAppl == nullptr) continue;
      const char* pszName = pDesc->pInfo->pszName.get();
      if (pszName != nullptr && strcmp(pszName, pszTask) == 0 && strcmp(pDesc->pAppl->szName, pszApp) == 0) {
        p->hTask = h;
        break;
      }
    }
  }
  MemPoolAppendUsedBlock(p);
  Post(EVT_TracePacketCreate, p);
  return ResultValue(pResult, ERR_OK, static_cast<RTS_HANDLE>(p));
}

static RTS_RESULT RemoveRecord(TracePacket* p, TraceRecord* r) {
  Post(EVT_TraceRemoveRecord, p, r);
  MemPoolRemoveUsedBlockFromPool(r, p->hRecordList);
  DeleteName(&r->Name);
  if (r->pBuffer != nullptr) SysMemFreeData(TRACE_COMPONENT_NAME, r->pBuffer);
  r->pBuffer = nullptr;
  MemPoolPutBlock(r);
  return ERR_OK;
}

static void SetState(TracePacket* p, RTS_UI32 ulState, bool bAlways) {
  if (!bAlways && p->ulState == ulState) return;
  p->ulState = ulState;
  Post(EVT_TracePacketStateChanged, p);
}

static void SetTriggerStateOf(TracePacket* p, RTS_UI32 ulState) {
  if (p->ulTriggerState == ulState) return;
  p->ulTriggerState = ulState;
  Post(EVT_TracePacketStateChanged, p);
}

RTS_RESULT TraceMgrPacketDelete(RTS_HANDLE hPacket) {
  PacketGuard p(hPacket);
  if (!p) return ERR_PARAMETER;
  Post(EVT_TracePacketDelete, p.get());
  SetState(p.get(), TRACE_PACKET_STOPPED, true);
  SetTriggerStateOf(p.get(), TRACE_TRIGGER_NONE);
  MemPoolLock(p->hRecordList);
  for (RTS_BCB* b = FirstUsed(p->hRecordList); b != nullptr;) {
    RTS_BCB* pNext = b->pNext.get();
    RemoveRecord(p.get(), static_cast<TraceRecord*>(DataOf(b)));
    b = pNext;
  }
  MemPoolUnlock(p->hRecordList);
  MemPoolRemoveUsedBlock(p.get());
  ReleasePacket(p.get());
  return ERR_OK;
}

RTS_HANDLE TraceMgrPacketOpen(const char* pszName, RTS_RESULT* pResult) {
  if (pszName == nullptr) return ResultValue(pResult, ERR_PARAMETER, RTS_INVALID_HANDLE);
  ListLock();
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  FOR_PACKETS(p) if (CMUtlStrICmp(GetName(&p->Name), pszName) == 0) {
    h = p;
    break;
  }
  ListUnlock();
  return ResultValue(pResult, h != RTS_INVALID_HANDLE ? ERR_OK : ERR_NO_OBJECT, h);
}

RTS_RESULT TraceMgrPacketClose(RTS_HANDLE hPacket) { return IsHandle(hPacket) ? ERR_OK : ERR_PARAMETER; }

static void AttachToTask(TracePacket* p);

RTS_RESULT TraceMgrPacketComplete(RTS_HANDLE hPacket) {
  PacketGuard p(hPacket);
  if (!p) return ERR_PARAMETER;
  p->Flags |= TRACE_PACKET_FLAG_COMPLETE;
  if ((p->Flags & TRACE_PACKET_FLAG_STORE) != 0) TraceMgrPacketStore(hPacket, nullptr);
  Post(EVT_TracePacketComplete, p.get());
  return ERR_OK;
}

RTS_RESULT TraceMgrPacketGetConfig(RTS_HANDLE hPacket, TracePacketConfiguration* pConfig) {
  PacketGuard p(hPacket);
  if (!p || pConfig == nullptr) return ERR_PARAMETER;
  memset(static_cast<void*>(pConfig), 0, sizeof(*pConfig));
  SetTextField(&pConfig->pszName, &p->Name);
  SetTextField(&pConfig->pszApplicationName, &p->ApplicationName);
  SetTextField(&pConfig->pszIecTaskName, &p->IecTaskName);
  SetTextField(&pConfig->pszComment, &p->Comment);
  pConfig->pTrigger.set(&p->Trigger);
  pConfig->pCondition.set(&p->Condition);
  pConfig->EveryNCycles = p->EveryNCycles;
  pConfig->BufferEntries = p->BufferEntries;
  pConfig->Flags = p->Flags;
  pConfig->DataGuid = p->DataGuid;
  return ERR_OK;
}

RTS_RESULT TraceMgrPacketGetStartTime(RTS_HANDLE hPacket, RTS_UI64* pullStartTime) {
  PacketGuard p(hPacket);
  if (!p || pullStartTime == nullptr) return ERR_PARAMETER;
  *pullStartTime = p->ullStartTime;
  return ERR_OK;
}

RTS_HANDLE TraceMgrPacketGetFirst(RTS_RESULT* pResult) {
  ListLock();
  RTS_BCB* b = FirstUsed(s_hPacketPool);
  RTS_HANDLE h = b != nullptr ? static_cast<RTS_HANDLE>(DataOf(b)) : RTS_INVALID_HANDLE;
  ListUnlock();
  return ResultValue(pResult, h != RTS_INVALID_HANDLE ? ERR_OK : ERR_NO_OBJECT, h);
}

RTS_HANDLE TraceMgrPacketGetNext(RTS_HANDLE hPrevPacket, RTS_RESULT* pResult) {
  PacketGuard p(hPrevPacket);
  if (!p) return ResultValue(pResult, ERR_PARAMETER, RTS_INVALID_HANDLE);
  RTS_BCB* b = reinterpret_cast<RTS_BCB*>(reinterpret_cast<RTS_UI8*>(p.get()) - sizeof(RTS_BCB))->pNext.get();
  RTS_HANDLE h = b != nullptr ? static_cast<RTS_HANDLE>(DataOf(b)) : RTS_INVALID_HANDLE;
  return ResultValue(pResult, h != RTS_INVALID_HANDLE ? ERR_OK : ERR_NO_OBJECT, h);
}

static void ResetTrigger(TracePacket* p) {
  if (p->ulTriggerState != TRACE_TRIGGER_NONE) p->ulTriggerState = TRACE_TRIGGER_ENABLED;
  p->ulTriggerClockTime = 0;
  p->ullTriggerTime = 0;
  FOR_RECORDS(p, r) r->ulSamplesSinceTrigger = 0;
}

RTS_RESULT TraceMgrPacketStart(RTS_HANDLE hPacket) {
  PacketGuard p(hPacket);
  if (!p) return ERR_PARAMETER;
  SemEnter();
  FOR_RECORDS(p.get(), r) {
    r->ulWriteOffset = 0;
    r->ulOldestOffset = NO_OFFSET;
  }
  SemLeave();
  ResetTrigger(p.get());
  if (p->ullStartTime == 0) p->ullStartTime = Now(p.get());
  SetState(p.get(), TRACE_PACKET_STARTED, true);
  return ERR_OK;
}

RTS_RESULT TraceMgrPacketStop(RTS_HANDLE hPacket) {
  PacketGuard p(hPacket);
  if (!p) return ERR_PARAMETER;
  SetState(p.get(), TRACE_PACKET_STOPPED, true);
  return ERR_OK;
}

RTS_RESULT TraceMgrPacketRestart(RTS_HANDLE hPacket) {
  PacketGuard p(hPacket);
  RTS_RESULT r = TraceMgrPacketStop(hPacket);
  if (r != ERR_OK) return r;
  p->ullStartTime = 0;
  return TraceMgrPacketStart(hPacket);
}

RTS_RESULT TraceMgrPacketEnable(RTS_HANDLE hPacket) {
  PacketGuard p(hPacket);
  if (!p) return ERR_PARAMETER;
  SetState(p.get(), TRACE_PACKET_ENABLED, false);
  return ERR_OK;
}

RTS_RESULT TraceMgrPacketDisable(RTS_HANDLE hPacket) {
  PacketGuard p(hPacket);
  if (!p) return ERR_PARAMETER;
  SetState(p.get(), TRACE_PACKET_DISABLED, false);
  return ERR_OK;
}

RTS_RESULT TraceMgrPacketGetState(RTS_HANDLE hPacket, TraceState* pState) {
  PacketGuard p(hPacket);
  if (!p || pState == nullptr) return ERR_PARAMETER;
  pState->ulState = p->ulState;
  pState->ulReserved = 0;
  pState->ullStartTime = p->ullStartTime;
  pState->ulTriggerState = p->ulTriggerState;
  pState->ulTriggerClockTime = p->ulTriggerClockTime;
  pState->ullTriggerTime = p->ullTriggerTime;
  return ERR_OK;
}

RTS_RESULT TraceMgrPacketSetTriggerState(RTS_HANDLE hPacket, TriggerState* pState) {
  PacketGuard p(hPacket);
  if (!p || pState == nullptr) return ERR_PARAMETER;
  if (pState->ulTriggerState == p->ulTriggerState) return ERR_OK;
  p->ulTriggerState = pState->ulTriggerState;
  p->ulTriggerClockTime = pState->ulTriggerClockTime;
  p->ullTriggerTime = pState->ullTriggerTime;
  if (pState->ulTriggerState == TRACE_TRIGGER_TRIGGERED && pState->ullTriggerTime == 0) {
    p->ullTriggerTime = Now(p.get());
    p->ulTriggerClockTime = pISysTimeRtc != nullptr ? pISysTimeRtc->ISysTimeRtcGet(nullptr) : 0;
    Post(EVT_TracePacketTrigger, p.get());
  }
  Post(EVT_TracePacketStateChanged, p.get());
  return ERR_OK;
}

RTS_RESULT TraceMgrPacketEnableTrigger(RTS_HANDLE hPacket) {
  PacketGuard p(hPacket);
  if (!p) return ERR_PARAMETER;
  SetTriggerStateOf(p.get(), TRACE_TRIGGER_ENABLED);
  return ERR_OK;
}

RTS_RESULT TraceMgrPacketDisableTrigger(RTS_HANDLE hPacket) {
  PacketGuard p(hPacket);
  if (!p) return ERR_PARAMETER;
  SetTriggerStateOf(p.get(), TRACE_TRIGGER_NONE);
  return ERR_OK;
}

RTS_RESULT TraceMgrPacketResetTrigger(RTS_HANDLE hPacket) {
  PacketGuard p(hPacket);
  if (!p) return ERR_PARAMETER;
  ResetTrigger(p.get());
  return ERR_OK;
}

/* ---- records ---------------------------------------------------------- */

static bool RefusedClass(RTS_UI32 ulClass) {
  return ulClass == TYPE3_STRING || ulClass == TYPE3_WSTRING || ulClass == TYPE3_ARRAY || ulClass == TYPE3_USERDEF;
}

RTS_HANDLE TraceMgrRecordAdd(RTS_HANDLE hPacket, TraceRecordConfiguration* pConfig, RTS_RESULT* pResult) {
  PacketGuard p(hPacket);
  if (!p || pConfig == nullptr || !pConfig->pszVariableName || RefusedClass(pConfig->Class) ||
      pConfig->Size > TRACE_MAX_VALUE)
    return ResultValue(pResult, ERR_PARAMETER, RTS_INVALID_HANDLE);
  RTS_UI64 ullBuffer = static_cast<RTS_UI64>(p->BufferEntries) * (pConfig->Size + 4);
  // A buffer beyond 32 bits of offsets could not be addressed by its entries.
  if (ullBuffer > 0x7FFFFFFFu) return ResultValue(pResult, ERR_NOMEMORY, RTS_INVALID_HANDLE);
  RTS_RESULT r = ERR_OK;
  auto* rec = static_cast<TraceRecord*>(MemPoolGetBlock2(s_hRecordPool, 1, TRACE_COMPONENT_NAME, &r));
  if (rec == nullptr) return ResultValue(pResult, ERR_NOMEMORY, RTS_INVALID_HANDLE);
  memset(static_cast<void*>(rec), 0, sizeof(*rec));
  if (SetName(&rec->Name, Text(pConfig->pszVariableName)) != ERR_OK) {
    MemPoolPutBlock(rec);
    return ResultValue(pResult, ERR_NOMEMORY, RTS_INVALID_HANDLE);
  }
  rec->Config = *pConfig;
  SetTextField(&rec->Config.pszVariableName, &rec->Name);
  rec->ulEntrySize = pConfig->Size + 4;
  rec->ulBufferSize = static_cast<RTS_UI32>(ullBuffer);
  rec->ulWriteOffset = 0;
  rec->ulOldestOffset = NO_OFFSET;
  rec->pBuffer = static_cast<RTS_UI8*>(SysMemAllocData(TRACE_COMPONENT_NAME, rec->ulBufferSize > 0 ? rec->ulBufferSize : 1, &r));
  if (rec->pBuffer == nullptr) {
    DeleteName(&rec->Name);
    MemPoolPutBlock(rec);
    return ResultValue(pResult, ERR_NOMEMORY, RTS_INVALID_HANDLE);
  }
  MemPoolAppendUsedBlockToPool(rec, p->hRecordList);
  Post(EVT_TraceAddRecord, p.get(), rec);
  return ResultValue(pResult, ERR_OK, static_cast<RTS_HANDLE>(rec));
}

RTS_RESULT TraceMgrRecordRemove(RTS_HANDLE hPacket, RTS_HANDLE hRecord) {
  PacketGuard p(hPacket);
  if (!p) return ERR_PARAMETER;
  MemPoolLock(p->hRecordList);
  TraceRecord* r = FindRecord(p.get(), hRecord);
  RTS_RESULT res = r != nullptr ? RemoveRecord(p.get(), r) : ERR_PARAMETER;
  MemPoolUnlock(p->hRecordList);
  return res;
}

RTS_RESULT TraceMgrRecordGetConfig(RTS_HANDLE hPacket, RTS_HANDLE hRecord, TraceRecordConfiguration* pConfig) {
  PacketGuard p(hPacket);
  TraceRecord* r = FindRecord(p.get(), hRecord);
  if (r == nullptr || pConfig == nullptr) return ERR_PARAMETER;
  *pConfig = r->Config;
  return ERR_OK;
}

RTS_HANDLE TraceMgrRecordGetFirst(RTS_HANDLE hPacket, RTS_RESULT* pResult) {
  PacketGuard p(hPacket);
  if (!p) return ResultValue(pResult, ERR_PARAMETER, RTS_INVALID_HANDLE);
  RTS_BCB* b = FirstUsed(p->hRecordList);
  RTS_HANDLE h = b != nullptr ? static_cast<RTS_HANDLE>(DataOf(b)) : RTS_INVALID_HANDLE;
  return ResultValue(pResult, h != RTS_INVALID_HANDLE ? ERR_OK : ERR_NO_OBJECT, h);
}

RTS_HANDLE TraceMgrRecordGetNext(RTS_HANDLE hPacket, RTS_HANDLE hPrevRecord, RTS_RESULT* pResult) {
  PacketGuard p(hPacket);
  TraceRecord* r = FindRecord(p.get(), hPrevRecord);
  if (r == nullptr) return ResultValue(pResult, ERR_PARAMETER, RTS_INVALID_HANDLE);
  RTS_BCB* b = reinterpret_cast<RTS_BCB*>(reinterpret_cast<RTS_UI8*>(r) - sizeof(RTS_BCB))->pNext.get();
  RTS_HANDLE h = b != nullptr ? static_cast<RTS_HANDLE>(DataOf(b)) : RTS_INVALID_HANDLE;
  return ResultValue(pResult, h != RTS_INVALID_HANDLE ? ERR_OK : ERR_NO_OBJECT, h);
}

/* ---- fetching values -------------------------------------------------- */

enum Fetch { FETCH_OK, FETCH_FAILED, FETCH_NONE };

static APPLICATION* AppOf(const TracePacket* p) {
  const char* psz = GetName(&p->ApplicationName);
  if (pICmpApp == nullptr || psz[0] == 0) return nullptr;
  return pICmpApp->IAppFindApplicationByName(psz, nullptr);
}

// The bytes [area + offset, + size) when they lie inside the allocated
// area; null otherwise.
static RTS_UI8* InArea(APPLICATION* pApp, RTS_UI32 ulArea, RTS_UI32 ulOffset, RTS_UI32 ulSize) {
  if (pApp == nullptr || ulArea >= APP_NUM_OF_AREAS) return nullptr;
  RTS_UI8* pBase = pApp->apArea[ulArea].get();
  if (pBase == nullptr || static_cast<RTS_UI64>(ulOffset) + ulSize > pApp->aulAreaSize[ulArea]) return nullptr;
  return pBase + ulOffset;
}

// Whether [p, p + size) lies inside one area of the application (with
// bCode, inside one of its code areas).
static bool InAnyArea(APPLICATION* pApp, uintptr_t ul, RTS_UI32 ulSize, bool bCode) {
  if (pApp == nullptr) return false;
  for (int i = 0; i < APP_NUM_OF_AREAS; i++) {
    uintptr_t base = reinterpret_cast<uintptr_t>(pApp->apArea[i].get());
    if (base == 0 || (bCode && (pApp->ausAreaType[i] & DA_CODE) == 0)) continue;
    if (ul >= base && ul - base + ulSize <= pApp->aulAreaSize[i]) return true;
  }
  return false;
}

// The value of an address into pDest (ulSize bytes, at most 8). Reads
// stay inside the packet's application: an absolute address or a stored
// pointer elsewhere is refused, and a property getter is called only
// when its entry lies in the application's code.
static Fetch FetchValue(const TracePacket* p, const TraceVariableAddress* a, RTS_UI32 ulSize, RTS_UI8* pDest) {
  if (ulSize > TRACE_MAX_VALUE) return FETCH_FAILED;
  RTS_UI32 ulFlags = a->AddrFlags;
  if ((ulFlags & TRACE_ADDR_AREA) != 0) {
    APPLICATION* pApp = AppOf(p);
    bool bPointer = (ulFlags & TRACE_ADDR_ABSOLUTE) != 0;
    RTS_UI8* pAt = InArea(pApp, a->AreaOffset.Area, a->AreaOffset.Offset, bPointer ? 4 : ulSize);
    if (pAt == nullptr) return FETCH_FAILED;
    if (bPointer) {
      RTS_UI32 ulTarget = 0;
      memcpy(&ulTarget, pAt, 4);
      if (ulTarget == 0 || !InAnyArea(pApp, ulTarget, ulSize, false)) return FETCH_FAILED;
      pAt = reinterpret_cast<RTS_UI8*>(static_cast<uintptr_t>(ulTarget));
    }
    memcpy(pDest, pAt, ulSize);
    return FETCH_OK;
  }
  if ((ulFlags & TRACE_ADDR_ABSOLUTE) != 0) {
    RTS_UI32 ul = a->Absolute.Address;
    if (ul == 0 || !InAnyArea(AppOf(p), ul, ulSize, false)) return FETCH_FAILED;
    memcpy(pDest, reinterpret_cast<RTS_UI8*>(static_cast<uintptr_t>(ul)), ulSize);
    return FETCH_OK;
  }
  if ((ulFlags & TRACE_ADDR_IOPARAMETER) != 0) {
    if (pICmpIoMgr == nullptr) return FETCH_FAILED;
    RTS_UI64 ullBitOffset = static_cast<RTS_UI64>(a->IoParameter.ByteOffset) * 8;
    if (ullBitOffset > 0xFFFFFFFFu) return FETCH_FAILED;
    RTS_RESULT r = pICmpIoMgr->IIoMgrReadParameter(static_cast<RTS_UI16>(a->IoParameter.ModuleType), a->IoParameter.Instance,
                                                   a->IoParameter.ParameterID, pDest, ulSize * 8,
                                                   static_cast<RTS_UI32>(ullBitOffset));
    return r == ERR_OK ? FETCH_OK : FETCH_FAILED;
  }
  if ((ulFlags & TRACE_ADDR_PROPERTY) != 0) {
    APPLICATION* pApp = AppOf(p);
    RTS_UI8* pInstance = InArea(pApp, a->Property.InstanceArea, a->Property.InstanceOffset, 1);
    auto* pCell = reinterpret_cast<RTS_UI32*>(
        InArea(pApp, a->Property.PropertyFunctionArea, a->Property.PropertyFunctionOffset, 4));
    if (pInstance == nullptr || pCell == nullptr) return FETCH_FAILED;
    RTS_UI32 ulEntry = 0;
    memcpy(&ulEntry, pCell, 4);
    if (ulEntry == 0 || !InAnyArea(pApp, ulEntry, 1, true)) return FETCH_FAILED;
    RTS_UI8 aby[TRACE_MAX_VALUE] = {0};
    if (pICmpApp->IAppCallGetProperty(pInstance, pCell, aby, sizeof(aby)) != ERR_OK) return FETCH_FAILED;
    memcpy(pDest, aby, ulSize);
    return FETCH_OK;
  }
  return FETCH_NONE;
}

/* ---- recording -------------------------------------------------------- */

static bool IsTraceActive(const TracePacket* p, const TraceRecord* r) {
  if ((p->Flags & TRACE_PACKET_FLAG_COMPLETE) == 0 || p->ulState != TRACE_PACKET_STARTED) return false;
  if (p->ulTriggerState != TRACE_TRIGGER_TRIGGERED || r == nullptr) return true;
  return r->ulSamplesSinceTrigger <= p->ulPostTrigger;
}

static bool CheckCondition(const TracePacket* p) {
  if (p->Condition.Size != 1) return true;
  RTS_UI8 by = 0;
  if (FetchValue(p, &p->Condition.Address, 1, &by) != FETCH_OK) return true;
  return by != 0;
}

static void MarkUpdate(TraceRecord* r) { SysCpuTestAndSetBit(&r->ulUpdateMark, 4, 1, 1); }

// Steps 1 to 3 of a sample: 0 to go on, else the result to return.
static RTS_RESULT MayWrite(TracePacket* p, TraceRecord* r) {
  if (!IsTraceActive(p, r)) {
    if (p->ulTriggerState == TRACE_TRIGGER_TRIGGERED && p->ulState != TRACE_PACKET_STOPPED) {
      SetState(p, TRACE_PACKET_STOPPED, true);
      return ERR_TRACE_STOPPED_MARK;
    }
    return ERR_NOTINITIALIZED;
  }
  r->ulUpdateCounter++;
  if (p->EveryNCycles >= 2 && r->ulUpdateCounter % p->EveryNCycles != 0) return ERR_TRACE_SKIPPED;
  return ERR_OK;
}

static void AdvanceWrite(TraceRecord* r, RTS_UI32 ulBytes) {
  RTS_UI32 ulOld = r->ulWriteOffset;
  r->ulWriteOffset = static_cast<RTS_UI32>((static_cast<RTS_UI64>(ulOld) + ulBytes) % r->ulBufferSize);
  bool bReachedEnd = static_cast<RTS_UI64>(ulOld) + ulBytes >= r->ulBufferSize;
  if (r->ulOldestOffset == NO_OFFSET && !bReachedEnd) return;
  r->ulOldestOffset = r->ulWriteOffset;
}

RTS_RESULT TraceMgrRecordUpdate3(RTS_HANDLE hPacket, RTS_HANDLE hRecord, RTS_UI8* pValue, RTS_UI32 ulSize) {
  PacketGuard p(hPacket);
  TraceRecord* r = FindRecord(p.get(), hRecord);
  if (r == nullptr) return ERR_PARAMETER;
  RTS_RESULT res = MayWrite(p.get(), r);
  if (res == ERR_TRACE_STOPPED_MARK) return ERR_OK;
  if (res != ERR_OK) return res;
  if (r->ulBufferSize < r->ulEntrySize) return ERR_OK;
  MarkUpdate(r);
  SemEnter();
  RTS_UI8* pEntry = r->pBuffer + r->ulWriteOffset;
  RTS_UI32 ulSizeOfValue = r->Config.Size;
  if (pValue != nullptr) {
    if (ulSize != ulSizeOfValue) {
      SemLeave();
      return ERR_PARAMETER;
    }
    memcpy(pEntry + 4, pValue, ulSizeOfValue);
  } else {
    RTS_UI8 aby[TRACE_MAX_VALUE];
    Fetch f = FetchValue(p.get(), &r->Config.Address, ulSizeOfValue, aby);
    if (f == FETCH_FAILED) {
      SemLeave();
      return ERR_FAILED;
    }
    if (f == FETCH_OK) memcpy(pEntry + 4, aby, ulSizeOfValue);
  }
  RTS_UI32 ulTimestamp = Timestamp(p.get());
  memcpy(pEntry, &ulTimestamp, 4);
  AdvanceWrite(r, r->ulEntrySize);
  if (p->ulTriggerState == TRACE_TRIGGER_TRIGGERED) r->ulSamplesSinceTrigger++;
  SemLeave();
  return ERR_OK;
}

RTS_RESULT TraceMgrRecordUpdate(RTS_HANDLE hPacket, RTS_HANDLE hRecord) {
  return TraceMgrRecordUpdate3(hPacket, hRecord, nullptr, 0);
}

RTS_RESULT TraceMgrRecordUpdate2(RTS_HANDLE hPacket, RTS_HANDLE hRecord, RTS_UI8* pEntries, RTS_UI32 ulSize) {
  PacketGuard p(hPacket);
  TraceRecord* r = FindRecord(p.get(), hRecord);
  if (r == nullptr || pEntries == nullptr) return ERR_PARAMETER;
  RTS_RESULT res = MayWrite(p.get(), r);
  if (res == ERR_TRACE_STOPPED_MARK) return ERR_OK;
  if (res != ERR_OK) return res;
  if (ulSize % r->ulEntrySize != 0) return ERR_FAILED;
  if (r->ulBufferSize == 0) return ERR_OK;
  // More entries than the buffer holds: only the newest fit.
  if (ulSize > r->ulBufferSize) {
    RTS_UI32 ulDrop = (ulSize - r->ulBufferSize) / r->ulEntrySize * r->ulEntrySize;
    pEntries += ulDrop;
    ulSize -= ulDrop;
  }
  MarkUpdate(r);
  SemEnter();
  RTS_UI32 ulFirst = r->ulBufferSize - r->ulWriteOffset < ulSize ? r->ulBufferSize - r->ulWriteOffset : ulSize;
  memcpy(r->pBuffer + r->ulWriteOffset, pEntries, ulFirst);
  if (ulSize > ulFirst) memcpy(r->pBuffer, pEntries + ulFirst, ulSize - ulFirst);
  if (ulSize > 0) AdvanceWrite(r, ulSize);
  if (p->ulTriggerState == TRACE_TRIGGER_TRIGGERED) r->ulSamplesSinceTrigger++;
  SemLeave();
  return ERR_OK;
}

// Compares by the trigger's class: whether value v crossed level l
// coming from previous q, by edge.
template <class T>
static bool Crossed(const RTS_UI8* pv, const RTS_UI8* pq, const RTS_UI8* pl, RTS_UI8 byEdge) {
  T v, q, l;
  memcpy(&v, pv, sizeof(T));
  memcpy(&q, pq, sizeof(T));
  memcpy(&l, pl, sizeof(T));
  bool bFalling = v <= l && q > l;
  bool bRising = v >= l && q < l;
  switch (byEdge) {
    case TRACE_EDGE_RISING:
      return bRising;
    case TRACE_EDGE_FALLING:
      return bFalling;
    case TRACE_EDGE_BOTH:
      return bFalling || bRising;
    default:
      return false;
  }
}

// How the trace treats a type class: its comparison and its text form.
enum ValueKind { VK_NONE, VK_BOOL, VK_U8, VK_U16, VK_U32, VK_U64, VK_S8, VK_S16, VK_S32, VK_S64, VK_REAL, VK_LREAL };

static ValueKind KindOf(RTS_UI32 ulClass) {
  switch (ulClass) {
    case TYPE3_BOOL:
      return VK_BOOL;
    case TYPE3_BYTE:
    case TYPE3_USINT:
      return VK_U8;
    case TYPE3_WORD:
    case TYPE3_UINT:
      return VK_U16;
    case TYPE3_DWORD:
    case TYPE3_UDINT:
    case TYPE3_TIME:
    case TYPE3_DATE:
    case TYPE3_DATEANDTIME:
    case TYPE3_TIMEOFDAY:
      return VK_U32;
    case TYPE3_LWORD:
    case TYPE3_ULINT:
    case TYPE3_LTIME:
      return VK_U64;
    case TYPE3_SINT:
      return VK_S8;
    case TYPE3_INT:
    case TYPE3_ENUM:
      return VK_S16;
    case TYPE3_DINT:
      return VK_S32;
    case TYPE3_LINT:
      return VK_S64;
    case TYPE3_REAL:
      return VK_REAL;
    case TYPE3_LREAL:
      return VK_LREAL;
    default:
      return VK_NONE;
  }
}

static bool Fires(const TracePacket* p, const RTS_UI8* pv) {
  const RTS_UI8* pq = p->PreviousTriggerValue.abyValue;
  const RTS_UI8* pl = p->Trigger.Level.abyValue;
  RTS_UI8 e = p->Trigger.Edge;
  switch (KindOf(p->Trigger.Variable.Class)) {
    case VK_BOOL: {
      // The level is not used: any change of truth is an edge.
      bool bNow = pv[0] != 0, bPrev = pq[0] != 0;
      bool bRising = bNow && !bPrev, bFalling = !bNow && bPrev;
      return (e == TRACE_EDGE_RISING && bRising) || (e == TRACE_EDGE_FALLING && bFalling) ||
             (e == TRACE_EDGE_BOTH && (bRising || bFalling));
    }
    case VK_U8:
      return Crossed<RTS_UI8>(pv, pq, pl, e);
    case VK_U16:
      return Crossed<RTS_UI16>(pv, pq, pl, e);
    case VK_U32:
      return Crossed<RTS_UI32>(pv, pq, pl, e);
    case VK_U64:
      return Crossed<RTS_UI64>(pv, pq, pl, e);
    case VK_S8:
      return Crossed<RTS_I8>(pv, pq, pl, e);
    case VK_S16:
      return Crossed<RTS_I16>(pv, pq, pl, e);
    case VK_S32:
      return Crossed<RTS_I32>(pv, pq, pl, e);
    case VK_S64:
      return Crossed<RTS_I64>(pv, pq, pl, e);
    case VK_REAL:
      return Crossed<float>(pv, pq, pl, e);
    case VK_LREAL:
      return Crossed<double>(pv, pq, pl, e);
    default:
      return false;
  }
}

RTS_RESULT TraceMgrPacketCheckTrigger(RTS_HANDLE hPacket) {
  PacketGuard p(hPacket);
  if (!p) return ERR_PARAMETER;
  if (p->ulTriggerState == TRACE_TRIGGER_NONE) return ERR_NOTINITIALIZED;
  if (p->ulTriggerState == TRACE_TRIGGER_TRIGGERED) return ERR_OK;
  RTS_UI8 aby[TRACE_MAX_VALUE] = {0};
  RTS_UI32 ulSize = p->Trigger.Variable.Size < TRACE_MAX_VALUE ? p->Trigger.Variable.Size : TRACE_MAX_VALUE;
  if (FetchValue(p.get(), &p->Trigger.Variable.Address, ulSize, aby) == FETCH_FAILED) return ERR_FAILED;
  TriggerState ts = {0, 0, 0};
  if (p->ulTriggerState != TRACE_TRIGGER_ARMED) {
    ts.ulTriggerState = TRACE_TRIGGER_ARMED;
    TraceMgrPacketSetTriggerState(hPacket, &ts);
    memcpy(p->PreviousTriggerValue.abyValue, aby, sizeof(aby));
    return ERR_FAILED;
  }
  bool bFired = Fires(p.get(), aby);
  memcpy(p->PreviousTriggerValue.abyValue, aby, sizeof(aby));
  if (!bFired) return ERR_FAILED;
  ts.ulTriggerState = TRACE_TRIGGER_TRIGGERED;
  TraceMgrPacketSetTriggerState(hPacket, &ts);
  return ERR_OK;
}

static bool Fetched(const TraceRecord* r) {
  return (r->Config.Address.AddrFlags & (TRACE_ADDR_FETCH | TRACE_ADDR_IOPARAMETER | TRACE_ADDR_PROPERTY)) != 0;
}

RTS_RESULT TraceMgrDeviceTaskUpdate(const char* pszTaskName) {
  if (pszTaskName == nullptr) return ERR_PARAMETER;
  ListLock();
  FOR_PACKETS(p) {
    TraceMgrPacketCheckTrigger(p);
    if (!IsTraceActive(p, nullptr) || strcmp(GetName(&p->IecTaskName), pszTaskName) != 0) continue;
    // The update itself stops a packet whose records are full after its trigger.
    FOR_RECORDS(p, r) {
      if (CheckCondition(p) && Fetched(r)) TraceMgrRecordUpdate(p, r);
    }
  }
  ListUnlock();
  return ERR_NO_OBJECT;
}

// The sampling point of an IEC task's cycle, after its outputs are written.
static void CBIecTaskSlots(RTS_HANDLE hTask) {
  auto* pDesc = static_cast<Task_Desc*>(hTask);
  const char* pszTask = pDesc != nullptr && pDesc->pInfo != nullptr ? pDesc->pInfo->pszName.get() : nullptr;
  const char* pszApp = pDesc != nullptr && pDesc->pAppl != nullptr ? pDesc->pAppl->szName : nullptr;
  ListLock();
  FOR_PACKETS(p) {
    TraceMgrPacketCheckTrigger(p);
    if (!IsTraceActive(p, nullptr) || p->hTask == RTS_INVALID_HANDLE || pszTask == nullptr || pszApp == nullptr ||
        strcmp(GetName(&p->ApplicationName), pszApp) != 0 || strcmp(GetName(&p->IecTaskName), pszTask) != 0)
      continue;
    FOR_RECORDS(p, r) Post(EVT_TraceUpdateRecord, p, r);
  }
  ListUnlock();
}

static void AttachToTask(TracePacket* p) {
  if (p->hTask == RTS_INVALID_HANDLE || pICmpIecTask == nullptr) return;
  pICmpIecTask->IIecTaskRegisterSlotCallback(p->hTask, TRACE_TASK_SLOT, reinterpret_cast<void*>(CBIecTaskSlots), 0);
}

static void CBTraceEvents(EventParam* pEventParam) {
  if (pEventParam == nullptr || pEventParam->pParamData.get() == nullptr) return;
  const auto* e = static_cast<const EVTPARAM_TraceRecord*>(pEventParam->pParamData.get());
  switch (pEventParam->ulEvent) {
    case EVT_TracePacketComplete: {
      PacketGuard p(e->pPacket.get());
      if (p) AttachToTask(p.get());
      break;
    }
    case EVT_TraceUpdateRecord: {
      if (pEventParam->usParamKind != EVTPARAMID_TraceRecord) break;
      PacketGuard p(e->pPacket.get());
      TraceRecord* r = FindRecord(p.get(), e->pRecord.get());
      // The update itself stops a packet whose records are full after its
      // trigger, so it is asked also past the post-trigger count.
      if (r != nullptr && CheckCondition(p.get()) && Fetched(r))
        TraceMgrRecordUpdate(p.get(), r);
      break;
    }
    default:
      break;
  }
}

/* ---- reading ---------------------------------------------------------- */

static RTS_UI32 EntryStamp(const TraceRecord* r, RTS_UI32 ulOffset) {
  RTS_UI32 ul = 0;
  memcpy(&ul, r->pBuffer + ulOffset, 4);
  return ul;
}

// Copies the record's entries from the first one stamped at or after
// ulTimestamp (all for 0), oldest first, into pBuffer (null: sizes only).
static RTS_RESULT WriteTrace(TraceRecord* r, RTS_UI8* pBuffer, RTS_UI32 ulTimestamp, RTS_UI32* pulSize) {
  RTS_UI32 ulStart = SysTimeGetMs();
  RTS_UI32 ulWanted = *pulSize / r->ulEntrySize * r->ulEntrySize;
  for (;;) {
    SysCpuTestAndSetBit(&r->ulUpdateMark, 4, 1, 0);
    SemEnter();
    SemLeave();
    bool bWrapped = r->ulOldestOffset != NO_OFFSET;
    RTS_UI32 ulFirst = bWrapped ? r->ulWriteOffset : 0;
    RTS_UI32 ulAll = bWrapped ? r->ulBufferSize : r->ulWriteOffset;
    RTS_UI32 ulSkip = 0;
    if (ulTimestamp != 0) {
      while (ulSkip < ulAll && EntryStamp(r, (ulFirst + ulSkip) % r->ulBufferSize) < ulTimestamp) ulSkip += r->ulEntrySize;
    }
    RTS_UI32 ulAvailable = ulAll - ulSkip;
    RTS_UI32 ulCopy = ulAvailable < ulWanted ? ulAvailable : ulWanted;
    RTS_RESULT res = ulAvailable > ulWanted ? ERR_TRACE_MORE : ERR_OK;
    if (pBuffer != nullptr && ulCopy > 0) {
      RTS_UI32 ulFrom = static_cast<RTS_UI32>((static_cast<RTS_UI64>(ulFirst) + ulSkip) % r->ulBufferSize);
      RTS_UI32 ulPart = r->ulBufferSize - ulFrom < ulCopy ? r->ulBufferSize - ulFrom : ulCopy;
      memcpy(pBuffer, r->pBuffer + ulFrom, ulPart);
      if (ulCopy > ulPart) memcpy(pBuffer + ulPart, r->pBuffer, ulCopy - ulPart);
    }
    if (SysTimeGetMs() - ulStart > TRACE_READ_TIMEOUT_MS) {
      *pulSize = 0;
      return ERR_TIMEOUT;
    }
    if ((__atomic_load_n(&r->ulUpdateMark, __ATOMIC_SEQ_CST) & 2) != 0) continue;
    *pulSize = ulCopy;
    return res;
  }
}

RTS_RESULT TraceMgrPacketRead2(RTS_HANDLE hPacket, RTS_HANDLE hRecord, RTS_UI8* pBuffer, RTS_UI32 ulTimestamp,
                               RTS_UI32* pulSize) {
  PacketGuard p(hPacket);
  TraceRecord* r = FindRecord(p.get(), hRecord);
  if (r == nullptr || pulSize == nullptr) return ERR_PARAMETER;
  if ((p->Flags & TRACE_PACKET_FLAG_COMPLETE) == 0) return ERR_NOTINITIALIZED;
  return WriteTrace(r, pBuffer, ulTimestamp, pulSize);
}

RTS_RESULT TraceMgrPacketRead(RTS_HANDLE hPacket, RTS_HANDLE hRecord, RTS_UI8* pBuffer, RTS_UI32* pulSize) {
  return TraceMgrPacketRead2(hPacket, hRecord, pBuffer, 0, pulSize);
}

static RTS_HANDLE ReadRecord(RTS_HANDLE hPacket, RTS_HANDLE hRecord, RTS_RESULT rLookup, RTS_UI8* pBuffer,
                             RTS_UI32 ulTimestamp, RTS_UI32* pulSize, RTS_RESULT* pResult) {
  if (hRecord == RTS_INVALID_HANDLE) return ResultValue(pResult, rLookup, RTS_INVALID_HANDLE);
  return ResultValue(pResult, TraceMgrPacketRead2(hPacket, hRecord, pBuffer, ulTimestamp, pulSize), hRecord);
}

RTS_HANDLE TraceMgrPacketReadFirst2(RTS_HANDLE hPacket, RTS_UI8* pBuffer, RTS_UI32 ulTimestamp, RTS_UI32* pulSize,
                                    RTS_RESULT* pResult) {
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = TraceMgrRecordGetFirst(hPacket, &r);
  return ReadRecord(hPacket, h, r, pBuffer, ulTimestamp, pulSize, pResult);
}

RTS_HANDLE TraceMgrPacketReadFirst(RTS_HANDLE hPacket, RTS_UI8* pBuffer, RTS_UI32* pulSize, RTS_RESULT* pResult) {
  return TraceMgrPacketReadFirst2(hPacket, pBuffer, 0, pulSize, pResult);
}

RTS_HANDLE TraceMgrPacketReadNext2(RTS_HANDLE hPacket, RTS_HANDLE hPrevRecord, RTS_UI8* pBuffer, RTS_UI32 ulTimestamp,
                                   RTS_UI32* pulSize, RTS_RESULT* pResult) {
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = TraceMgrRecordGetNext(hPacket, hPrevRecord, &r);
  return ReadRecord(hPacket, h, r, pBuffer, ulTimestamp, pulSize, pResult);
}

RTS_HANDLE TraceMgrPacketReadNext(RTS_HANDLE hPacket, RTS_HANDLE hPrevRecord, RTS_UI8* pBuffer, RTS_UI32* pulSize,
                                  RTS_RESULT* pResult) {
  return TraceMgrPacketReadNext2(hPacket, hPrevRecord, pBuffer, 0, pulSize, pResult);
}

// A complete packet is read in any state: the samples a trigger stopped
// or a restore brought back are what the client came for. Only a running
// recording is asked for its newest samples first.
RTS_RESULT TraceMgrPacketReadBegin(RTS_HANDLE hPacket) {
  PacketGuard p(hPacket);
  if (!p) return ERR_PARAMETER;
  if ((p->Flags & TRACE_PACKET_FLAG_COMPLETE) == 0) return ERR_NOTINITIALIZED;
  if (p->ulState == TRACE_PACKET_STARTED) Post(EVT_TracePacketSample, p.get());
  return ERR_OK;
}

RTS_RESULT TraceMgrPacketReadEnd(RTS_HANDLE hPacket) {
  PacketGuard p(hPacket);
  if (!p) return ERR_PARAMETER;
  return (p->Flags & TRACE_PACKET_FLAG_COMPLETE) == 0 ? ERR_NOTINITIALIZED : ERR_OK;
}

/* ---- application events ----------------------------------------------- */

static void DeletePacketsOf(const char* pszApp) {
  ListLock();
  for (bool bAgain = true; bAgain;) {
    bAgain = false;
    FOR_PACKETS(p) if (strcmp(GetName(&p->ApplicationName), pszApp) == 0) {
      TraceMgrPacketDelete(p);
      bAgain = true;
      break;
    }
  }
  ListUnlock();
}

static void CBIecApplication(EventParam* pEventParam) {
  if (pEventParam == nullptr) return;
  if (pEventParam->ulEvent == EVT_AllBootprojectsLoaded) {
    TraceRestoreAll();
    return;
  }
  if (pEventParam->usParamVersion == 0 || pEventParam->pParamData.get() == nullptr) return;
  if (pEventParam->ulEvent != EVT_PrepareDelete && pEventParam->ulEvent != EVT_PrepareExit) return;
  APPLICATION* pApp = static_cast<const EVTPARAM_CmpApp*>(pEventParam->pParamData.get())->pApp.get();
  if (pApp != nullptr) DeletePacketsOf(pApp->szName);
}

/* ---- persistence ------------------------------------------------------ */

bool TraceFileNameAllowed(const char* pszFileName) {
  if (pszFileName == nullptr || pszFileName[0] == 0) return false;
  // An absolute name or a drive could reach files of other components.
  if (pszFileName[0] == '/' || pszFileName[0] == '\\' || strchr(pszFileName, ':') != nullptr) return false;
  for (const char* p = pszFileName; *p != 0;) {
    const char* pEnd = p;
    while (*pEnd != 0 && *pEnd != '/' && *pEnd != '\\') pEnd++;
    if (pEnd - p == 2 && p[0] == '.' && p[1] == '.') return false;
    p = *pEnd != 0 ? pEnd + 1 : pEnd;
  }
  return true;
}

// The lines of a file, each written with one call. A dry run (no file)
// only finds lines the reader could not take back: longer than its
// read-ahead buffer, or with a line break of their own inside.
struct LineOut {
  RTS_HANDLE hFile = RTS_INVALID_HANDLE;
  bool bBad = false;
};

static void Line(LineOut* o, const char* pszFormat, ...) {
  char sz[TRACE_FILE_LINE * 2];
  va_list ap;
  va_start(ap, pszFormat);
  int n = vsnprintf(sz, sizeof(sz), pszFormat, ap);
  va_end(ap);
  if (n <= 0 || n > TRACE_FILE_LINE || memchr(sz, '\n', static_cast<size_t>(n) - 1) != nullptr ||
      memchr(sz, '\r', static_cast<size_t>(n)) != nullptr) {
    o->bBad = true;
    return;
  }
  if (o->hFile != RTS_INVALID_HANDLE) SysFileWrite(o->hFile, reinterpret_cast<unsigned char*>(sz), static_cast<RTS_SIZE>(n), nullptr);
}

// The text of a value by class: "%u", "%i", "%f" or "0", as the format
// has it (an INT of -5 reads 65531).
static void ValueText(RTS_UI32 ulClass, const RTS_UI8* pv, char* psz, size_t size) {
  RTS_UI16 us = 0;
  RTS_UI32 ul = 0;
  float f = 0;
  double d = 0;
  memcpy(&us, pv, 2);
  memcpy(&ul, pv, 4);
  switch (KindOf(ulClass)) {
    case VK_BOOL:
      snprintf(psz, size, "%u", static_cast<unsigned>(static_cast<int>(static_cast<RTS_I8>(pv[0]))));
      break;
    case VK_U8:
      snprintf(psz, size, "%u", static_cast<unsigned>(pv[0]));
      break;
    case VK_S8:  // its one byte as a 16-bit value with the high byte 0
      snprintf(psz, size, "%i", static_cast<int>(pv[0]));
      break;
    case VK_U16:
      snprintf(psz, size, "%u", static_cast<unsigned>(us));
      break;
    case VK_S16:
      snprintf(psz, size, "%i", static_cast<int>(us));
      break;
    case VK_U32:
      snprintf(psz, size, "%u", ul);
      break;
    case VK_S32:
      snprintf(psz, size, "%i", static_cast<int>(ul));
      break;
    case VK_REAL:
      memcpy(&f, pv, 4);
      snprintf(psz, size, "%f", static_cast<double>(f));
      break;
    case VK_LREAL:
      memcpy(&d, pv, 8);
      snprintf(psz, size, "%f", d);
      break;
    default:
      snprintf(psz, size, "0");
      break;
  }
}

static void SerializeTraceVariableAddress(LineOut* o, const TracePacket* p, const char* pszA,
                                          const TraceVariableAddress* pAddr) {
  TraceVariableAddress a = *pAddr;
  if ((a.AddrFlags & TRACE_ADDR_ABSOLUTE) != 0 && (a.AddrFlags & TRACE_ADDR_FETCH) != 0) {
    RTS_UI16 usArea = APP_AREA_NONE;
    RTS_UI32 ulOffset = 0xFFFFFFFFu;
    APPLICATION* pApp = AppOf(p);
    if (pApp != nullptr)
      pICmpApp->IAppGetAreaOffsetByAddress(pApp, reinterpret_cast<void*>(static_cast<uintptr_t>(a.Absolute.Address)),
                                           &usArea, &ulOffset);
    a.AddrFlags = (a.AddrFlags & ~TRACE_ADDR_ABSOLUTE) | TRACE_ADDR_AREA;
    a.AreaOffset.Offset = ulOffset;
    a.AreaOffset.Area = usArea;
  }
  Line(o, "%s.AddrFlags; 0x%08x\n", pszA, a.AddrFlags);
  if ((a.AddrFlags & TRACE_ADDR_AREA) != 0) {
    Line(o, "%s.Area; %u\n", pszA, static_cast<unsigned>(a.AreaOffset.Area));
    Line(o, "%s.Offset; 0x%08x\n", pszA, a.AreaOffset.Offset);
  } else if ((a.AddrFlags & TRACE_ADDR_ABSOLUTE) != 0) {
    Line(o, "%s.Address; 0x%08x\n", pszA, a.Absolute.Address);
  } else if ((a.AddrFlags & TRACE_ADDR_IOPARAMETER) != 0) {
    Line(o, "%s.ParameterID; %u\n", pszA, a.IoParameter.ParameterID);
    Line(o, "%s.ModuleType; %u\n", pszA, a.IoParameter.ModuleType);
    Line(o, "%s.Instance; %u\n", pszA, a.IoParameter.Instance);
    Line(o, "%s.ByteOffset; 0x%08x\n", pszA, a.IoParameter.ByteOffset);
  } else if ((a.AddrFlags & TRACE_ADDR_PROPERTY) != 0) {
    Line(o, "%s.Instance.Area; %u\n", pszA, static_cast<unsigned>(a.Property.InstanceArea));
    Line(o, "%s.Instance.Offset; 0x%08x\n", pszA, a.Property.InstanceOffset);
    Line(o, "%s.PropertyFunction.Area; %u\n", pszA, static_cast<unsigned>(a.Property.PropertyFunctionArea));
    Line(o, "%s.PropertyFunction.Offset; 0x%08x\n", pszA, a.Property.PropertyFunctionOffset);
  }
}

static void SerializeTraceVariable(LineOut* o, const TracePacket* p, const char* pszP, const TraceVariable* v,
                                   const TraceName* pName) {
  Line(o, "%s.Name; %s\n", pszP, GetName(pName));
  SerializeTraceVariableAddress(o, p, pszP, &v->Address);
  Line(o, "%s.Class; %u\n", pszP, v->Class);
  Line(o, "%s.Size; %u\n", pszP, v->Size);
}

static void SerializePacket(LineOut* o, const TracePacket* p) {
  Line(o, "[key]; [value]\n");
  Line(o, "Version; 0x%08x\n", TRACE_FILE_VERSION);
  Line(o, "Name; %s\n", GetName(&p->Name));
  Line(o, "ApplicationName; %s\n", GetName(&p->ApplicationName));
  RTS_UI32 aul[4];
  memcpy(aul, &p->DataGuid, sizeof(aul));
  Line(o, "ApplicationDataGuid; %08x-%08x-%08x-%08x\n", aul[0], aul[1], aul[2], aul[3]);
  Line(o, "IecTaskName; %s\n", GetName(&p->IecTaskName));
  Line(o, "Comment; %s\n", GetName(&p->Comment));
  Line(o, "Trigger.Flags; %u\n", p->Trigger.Flags);
  char szValue[TRACE_FILE_LINE * 2];
  if ((p->Trigger.Flags & TRACE_TRIGGER_FLAG_IN_FILE) != 0) {
    Line(o, "Trigger.Edge; %u\n", static_cast<unsigned>(p->Trigger.Edge));
    Line(o, "Trigger.Position; %u\n", static_cast<unsigned>(p->Trigger.Position));
    Line(o, "Trigger.UpdatesAfterTrigger; %u\n", p->Trigger.UpdatesAfterTrigger);
    SerializeTraceVariable(o, p, "Trigger.Variable", &p->Trigger.Variable, &p->TriggerVariableName);
    ValueText(p->Trigger.Variable.Class, p->Trigger.Level.abyValue, szValue, sizeof(szValue));
    Line(o, "%s; %s\n", "Trigger.Level", szValue);
  }
  SerializeTraceVariable(o, p, "Condition", &p->Condition, &p->ConditionVariableName);
  Line(o, "EveryNCycles; %u\n", p->EveryNCycles);
  Line(o, "BufferEntries; %u\n", p->BufferEntries);
  Line(o, "Flags; %u\n", p->Flags);
  unsigned n = 0;
  FOR_RECORDS(p, r) {
    const TraceRecordConfiguration& c = r->Config;
    char szA[32];
    snprintf(szA, sizeof(szA), "%u.Address", n);
    Line(o, "%u.Variable; %s\n", n, GetName(&r->Name));
    SerializeTraceVariableAddress(o, p, szA, &c.Address);
    Line(o, "%u.Class; %lu\n", n, static_cast<unsigned long>(c.Class));
    Line(o, "%u.Size; %lu\n", n, static_cast<unsigned long>(c.Size));
    Line(o, "%u.GraphColor; %lu\n", n, static_cast<unsigned long>(c.GraphColor));
    Line(o, "%u.GraphType; %lu\n", n, static_cast<unsigned long>(c.GraphType));
    Line(o, "%u.MinWarningColor; %lu\n", n, static_cast<unsigned long>(c.MinWarningColor));
    Line(o, "%u.MaxWarningColor; %lu\n", n, static_cast<unsigned long>(c.MaxWarningColor));
    Line(o, "%u.CriticalLowerLimit; %f\n", n, static_cast<double>(c.CriticalLowerLimit));
    Line(o, "%u.CriticalUpperLimit; %f\n", n, static_cast<double>(c.CriticalUpperLimit));
    Line(o, "%u.ActivateMinWarning; %u\n", n, static_cast<unsigned>(c.ActivateMinWarning));
    Line(o, "%u.ActivateMaxWarning; %u\n", n, static_cast<unsigned>(c.ActivateMaxWarning));
    Line(o, "%u.YAxis; %u\n", n, static_cast<unsigned>(c.YAxis));
    Line(o, "%u.Data;\n", n);
    bool bWrapped = r->ulOldestOffset != NO_OFFSET;
    RTS_UI32 ulFirst = bWrapped ? r->ulWriteOffset : 0;
    RTS_UI32 ulAll = bWrapped ? r->ulBufferSize : r->ulWriteOffset;
    for (RTS_UI32 ul = 0; ul + r->ulEntrySize <= ulAll; ul += r->ulEntrySize) {
      const RTS_UI8* pEntry = r->pBuffer + (ulFirst + ul) % r->ulBufferSize;
      RTS_UI32 ulStamp = 0;
      RTS_UI8 aby[TRACE_MAX_VALUE] = {0};
      memcpy(&ulStamp, pEntry, 4);
      memcpy(aby, pEntry + 4, c.Size);
      ValueText(c.Class, aby, szValue, sizeof(szValue));
      Line(o, "; %lu; %s\n", static_cast<unsigned long>(ulStamp), szValue);
    }
    n++;
  }
}

RTS_RESULT TraceMgrPacketStore(RTS_HANDLE hPacket, const char* pszFileName) {
  PacketGuard p(hPacket);
  if (!p) return ERR_PARAMETER;
  char szDefault[TRACE_FILE_LINE * 2];
  if (pszFileName == nullptr) {
    if (snprintf(szDefault, sizeof(szDefault), "%s%s", GetName(&p->Name), TRACE_FILE_SUFFIX) >=
        static_cast<int>(sizeof(szDefault)))
      return ERR_PARAMETER;
    pszFileName = szDefault;
  }
  if (!TraceFileNameAllowed(pszFileName)) return ERR_PARAMETER;
  LineOut dry;
  SerializePacket(&dry, p.get());
  if (dry.bBad) return ERR_BUFFERSIZE;
  RTS_RESULT r = ERR_OK;
  LineOut out;
  out.hFile = SysFileOpen(pszFileName, AM_WRITE, &r);
  if (out.hFile == RTS_INVALID_HANDLE) return r != ERR_OK ? r : ERR_NO_OBJECT;
  SerializePacket(&out, p.get());
  SysFileClose(out.hFile);
  return ERR_OK;
}

// Lines of a file through the reader's 256-byte read-ahead buffer; a
// line feed not found within it ends the file.
class LineIn {
 public:
  explicit LineIn(RTS_HANDLE h) : m_h(h) { Advance(); }
  bool Has() const { return m_bHas; }
  const char* Get() const { return m_szLine; }
  void Advance() {
    m_bHas = false;
    if (m_bEnd) return;
    if (m_n < sizeof(m_ab)) {
      RTS_RESULT r = ERR_OK;
      m_n += SysFileRead(m_h, reinterpret_cast<unsigned char*>(m_ab + m_n), sizeof(m_ab) - m_n, &r);
    }
    char* pLf = static_cast<char*>(memchr(m_ab, '\n', m_n));
    if (pLf == nullptr) {
      m_bEnd = true;
      return;
    }
    size_t len = static_cast<size_t>(pLf - m_ab);
    memcpy(m_szLine, m_ab, len);
    m_szLine[len] = 0;
    memmove(m_ab, pLf + 1, m_n - len - 1);
    m_n -= len + 1;
    m_bHas = true;
  }

 private:
  RTS_HANDLE m_h;
  char m_ab[TRACE_FILE_LINE];
  size_t m_n = 0;
  char m_szLine[TRACE_FILE_LINE];
  bool m_bHas = false;
  bool m_bEnd = false;
};

// Takes the current line and matches it against a format whose key
// begins with the prefix ("%s" in fmt stands for it).
static bool Scan(LineIn* in, const char* pszFormat, const char* pszPrefix, void* pv) {
  char szFormat[TRACE_FILE_LINE];
  snprintf(szFormat, sizeof(szFormat), pszFormat, pszPrefix);
  bool bOk = in->Has() && sscanf(in->Get(), szFormat, pv) == 1;
  in->Advance();
  return bOk;
}
static RTS_UI32 ScanU32(LineIn* in, const char* pszFormat, const char* pszPrefix = "") {
  unsigned ul = 0;
  return Scan(in, pszFormat, pszPrefix, &ul) ? ul : 0;
}
static void ScanText(LineIn* in, const char* pszFormat, char* psz, const char* pszPrefix = "") {
  psz[0] = 0;
  if (!Scan(in, pszFormat, pszPrefix, psz)) psz[0] = 0;
}

static bool HasTextForm(RTS_UI32 ulClass) {
  ValueKind k = KindOf(ulClass);
  return k != VK_NONE && k != VK_U64 && k != VK_S64;
}

// A value line ("<head>%u" and so on) by class into pv; false when the
// line does not match.
static bool ScanValue(const char* pszLine, const char* pszHead, RTS_UI32 ulClass, RTS_UI32* pulStamp, RTS_UI8* pv) {
  char szFormat[64];
  unsigned u = 0;
  short s = 0;
  int i = 0;
  float f = 0;
  unsigned long ulStamp = 0;
  bool bStamp = pulStamp != nullptr;
  auto Match = [&](const char* pszConv, void* pArg) {
    snprintf(szFormat, sizeof(szFormat), "%s%s", pszHead, pszConv);
    int n = bStamp ? sscanf(pszLine, szFormat, &ulStamp, pArg) : sscanf(pszLine, szFormat, pArg);
    return n == (bStamp ? 2 : 1);
  };
  bool bOk = false;
  switch (KindOf(ulClass)) {
    case VK_BOOL:
    case VK_U8:
    case VK_U16:
    case VK_U32:
      bOk = Match("%u", &u);
      memcpy(pv, &u, 4);
      break;
    case VK_S8:
    case VK_S16:
      bOk = Match("%hi", &s);
      memcpy(pv, &s, 2);
      break;
    case VK_S32:
      bOk = Match("%i", &i);
      memcpy(pv, &i, 4);
      break;
    case VK_REAL:
      bOk = Match("%f", &f);
      memcpy(pv, &f, 4);
      break;
    case VK_LREAL: {
      // Read at full width: a float would cut the written digits.
      double d = 0;
      bOk = Match("%lf", &d);
      memcpy(pv, &d, 8);
      break;
    }
    default:
      return false;
  }
  if (pulStamp != nullptr) *pulStamp = static_cast<RTS_UI32>(ulStamp);
  return bOk;
}

static void DeserializeAddress(LineIn* in, const char* pszA, TraceVariableAddress* a) {
  memset(static_cast<void*>(a), 0, sizeof(*a));
  a->AddrFlags = ScanU32(in, "%s.AddrFlags; 0x%%x", pszA);
  if ((a->AddrFlags & TRACE_ADDR_AREA) != 0) {
    a->AreaOffset.Area = static_cast<RTS_UI16>(ScanU32(in, "%s.Area; %%u", pszA));
    a->AreaOffset.Offset = ScanU32(in, "%s.Offset; 0x%%x", pszA);
  } else if ((a->AddrFlags & TRACE_ADDR_ABSOLUTE) != 0) {
    a->Absolute.Address = ScanU32(in, "%s.Address; 0x%%x", pszA);
  } else if ((a->AddrFlags & TRACE_ADDR_IOPARAMETER) != 0) {
    a->IoParameter.ParameterID = ScanU32(in, "%s.ParameterID; %%u", pszA);
    a->IoParameter.ModuleType = ScanU32(in, "%s.ModuleType; %%u", pszA);
    a->IoParameter.Instance = ScanU32(in, "%s.Instance; %%u", pszA);
    a->IoParameter.ByteOffset = ScanU32(in, "%s.ByteOffset; 0x%%x", pszA);
  } else if ((a->AddrFlags & TRACE_ADDR_PROPERTY) != 0) {
    a->Property.InstanceArea = static_cast<RTS_UI16>(ScanU32(in, "%s.Instance.Area; %%u", pszA));
    a->Property.InstanceOffset = ScanU32(in, "%s.Instance.Offset; 0x%%x", pszA);
    a->Property.PropertyFunctionArea = static_cast<RTS_UI16>(ScanU32(in, "%s.PropertyFunction.Area; %%u", pszA));
    a->Property.PropertyFunctionOffset = ScanU32(in, "%s.PropertyFunction.Offset; 0x%%x", pszA);
  }
}

static void DeserializeVariable(LineIn* in, const char* pszP, TraceVariable* v, char* pszName) {
  ScanText(in, "%s.Name; %%255s", pszName, pszP);
  v->pszName.set(pszName);
  DeserializeAddress(in, pszP, &v->Address);
  v->Class = ScanU32(in, "%s.Class; %%u", pszP);
  v->Size = ScanU32(in, "%s.Size; %%u", pszP);
}

// The texts of a packet read from a file; in a task's stack, so the
// configuration's 32-bit fields can point at them.
struct RestoreTexts {
  char szName[TRACE_FILE_LINE];
  char szApp[TRACE_FILE_LINE];
  char szTask[TRACE_FILE_LINE];
  char szComment[TRACE_FILE_LINE];
  char szTrigger[TRACE_FILE_LINE];
  char szCondition[TRACE_FILE_LINE];
  char szRecord[TRACE_FILE_LINE];
};

static void RestoreRecords(LineIn* in, RTS_HANDLE hPacket, char* pszName) {
  for (unsigned n = 0;; n++) {
    char szFormat[48], szA[32];
    snprintf(szFormat, sizeof(szFormat), "%u.Variable; %%255s", n);
    if (!in->Has() || sscanf(in->Get(), szFormat, pszName) != 1) return;
    in->Advance();
    TraceRecordConfiguration c;
    memset(static_cast<void*>(&c), 0, sizeof(c));
    c.pszVariableName.set(pszName);
    snprintf(szA, sizeof(szA), "%u.Address", n);
    DeserializeAddress(in, szA, &c.Address);
    snprintf(szA, sizeof(szA), "%u", n);
    struct {
      const char* pszKey;
      RTS_UI32* pul;
    } aul[] = {{"Class", &c.Class},           {"Size", &c.Size},
               {"GraphColor", &c.GraphColor}, {"GraphType", &c.GraphType},
               {"MinWarningColor", &c.MinWarningColor}, {"MaxWarningColor", &c.MaxWarningColor}};
    for (const auto& k : aul) {
      snprintf(szFormat, sizeof(szFormat), "%%s.%s; %%%%lu", k.pszKey);
      unsigned long ul = 0;
      if (!Scan(in, szFormat, szA, &ul)) return;
      *k.pul = static_cast<RTS_UI32>(ul);
    }
    if (!Scan(in, "%s.CriticalLowerLimit; %%f", szA, &c.CriticalLowerLimit) ||
        !Scan(in, "%s.CriticalUpperLimit; %%f", szA, &c.CriticalUpperLimit))
      return;
    RTS_UI8* apby[] = {&c.ActivateMinWarning, &c.ActivateMaxWarning, &c.YAxis};
    const char* apszKey[] = {"%s.ActivateMinWarning; %%u", "%s.ActivateMaxWarning; %%u", "%s.YAxis; %%u"};
    for (int i = 0; i < 3; i++) {
      unsigned u = 0;
      if (!Scan(in, apszKey[i], szA, &u)) return;
      *apby[i] = static_cast<RTS_UI8>(u);
    }
    RTS_RESULT r = ERR_OK;
    RTS_HANDLE hRecord = TraceMgrRecordAdd(hPacket, &c, &r);
    if (hRecord == RTS_INVALID_HANDLE) return;
    in->Advance();  // "<n>.Data;"
    for (; in->Has(); in->Advance()) {
      // Samples of a class without text form carry nothing to restore.
      if (!HasTextForm(c.Class)) {
        if (strncmp(in->Get(), "; ", 2) == 0) continue;
        break;
      }
      TraceRecordEntry e;
      RTS_UI8 aby[TRACE_MAX_VALUE] = {0};
      if (!ScanValue(in->Get(), "; %lu; ", c.Class, &e.ulTimestamp, aby)) break;
      memcpy(e.abyValue, aby, c.Size);
      TraceMgrRecordUpdate2(hPacket, hRecord, reinterpret_cast<RTS_UI8*>(&e), 4 + c.Size);
    }
  }
}

RTS_HANDLE TraceMgrPacketRestore(const char* pszFileName, RTS_RESULT* pResult) {
  if (!TraceFileNameAllowed(pszFileName)) return ResultValue(pResult, ERR_PARAMETER, RTS_INVALID_HANDLE);
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE hFile = SysFileOpen(pszFileName, AM_READ, &r);
  if (hFile == RTS_INVALID_HANDLE) return ResultValue(pResult, r != ERR_OK ? r : ERR_NO_OBJECT, RTS_INVALID_HANDLE);
  auto* t = static_cast<RestoreTexts*>(SysMemAllocData(TRACE_COMPONENT_NAME, sizeof(RestoreTexts), &r));
  if (t == nullptr) {
    SysFileClose(hFile);
    return ResultValue(pResult, ERR_NOMEMORY, RTS_INVALID_HANDLE);
  }
  LineIn in(hFile);
  TracePacketConfiguration cfg;
  TraceTrigger trig;
  TraceVariable cond;
  memset(static_cast<void*>(&cfg), 0, sizeof(cfg));
  memset(static_cast<void*>(&trig), 0, sizeof(trig));
  memset(static_cast<void*>(&cond), 0, sizeof(cond));
  in.Advance();  // the header line
  ScanU32(&in, "Version; 0x%%x");
  ScanText(&in, "Name; %%255s", t->szName);
  ScanText(&in, "ApplicationName; %%255s", t->szApp);
  unsigned aul[4] = {0, 0, 0, 0};
  if (in.Has()) sscanf(in.Get(), "ApplicationDataGuid; %x-%x-%x-%x", &aul[0], &aul[1], &aul[2], &aul[3]);
  in.Advance();
  RTS_RESULT res = ERR_OK;
  if (t->szApp[0] != 0) {
    RTS_RESULT rApp = ERR_FAILED;
    APPLICATION* pApp = pICmpApp != nullptr ? pICmpApp->IAppFindApplicationByName(t->szApp, &rApp) : nullptr;
    RTS_GUID guid;
    memset(static_cast<void*>(&guid), 0, sizeof(guid));
    if (pApp == nullptr) {
      Log(LOG_ERROR, rApp, 3, "Restoring Trace Packet failed. Application not found");
      res = ERR_FAILED;
    } else if (pICmpApp->IAppGetDataGuid(pApp, &guid), memcmp(&guid, aul, sizeof(guid)) != 0) {
      Log(LOG_ERROR, ERR_OK, 2, "Restoring Trace Packet failed. Invalid Data Guid");
      res = ERR_FAILED;
    }
  }
  RTS_HANDLE hPacket = RTS_INVALID_HANDLE;
  if (res == ERR_OK) {
    ScanText(&in, "IecTaskName; %%255s", t->szTask);
    ScanText(&in, "Comment; %%255s", t->szComment);
    trig.Flags = ScanU32(&in, "Trigger.Flags; %%u");
    if ((trig.Flags & TRACE_TRIGGER_FLAG_IN_FILE) != 0) {
      trig.Edge = static_cast<RTS_UI8>(ScanU32(&in, "Trigger.Edge; %%u"));
      trig.Position = static_cast<RTS_UI8>(ScanU32(&in, "Trigger.Position; %%u"));
      trig.UpdatesAfterTrigger = ScanU32(&in, "Trigger.UpdatesAfterTrigger; %%u");
      DeserializeVariable(&in, "Trigger.Variable", &trig.Variable, t->szTrigger);
      if (in.Has()) ScanValue(in.Get(), "Trigger.Level; ", trig.Variable.Class, nullptr, trig.Level.abyValue);
      in.Advance();
    }
    DeserializeVariable(&in, "Condition", &cond, t->szCondition);
    cfg.EveryNCycles = ScanU32(&in, "EveryNCycles; %%u");
    cfg.BufferEntries = ScanU32(&in, "BufferEntries; %%u");
    cfg.Flags = ScanU32(&in, "Flags; %%u");
    cfg.pszName.set(t->szName);
    cfg.pszApplicationName.set(t->szApp);
    cfg.pszIecTaskName.set(t->szTask);
    cfg.pszComment.set(t->szComment);
    cfg.pTrigger.set(&trig);
    cfg.pCondition.set(&cond);
    hPacket = TraceMgrPacketCreate(&cfg, &res);
  }
  if (hPacket != RTS_INVALID_HANDLE) {
    TraceMgrPacketComplete(hPacket);
    TraceMgrPacketStart(hPacket);
    RestoreRecords(&in, hPacket, t->szRecord);
    TraceMgrPacketStop(hPacket);
  }
  SysFileClose(hFile);
  SysMemFreeData(TRACE_COMPONENT_NAME, t);
  return ResultValue(pResult, hPacket != RTS_INVALID_HANDLE ? ERR_OK : res, hPacket);
}

#define TRACE_KEY_PACKET "Packet.%u"

// Keys missing in a row after which the restore takes the list as ended:
// a key the settings refused leaves a gap, and the packets behind it
// must not be lost with it.
#define TRACE_RESTORE_GAP 16

RTS_RESULT TraceStoreAll(void) {
  unsigned k = 0;
  ListLock();
  FOR_PACKETS(p) {
    TraceMgrPacketStore(p, nullptr);
    char szKey[32];
    snprintf(szKey, sizeof(szKey), TRACE_KEY_PACKET, k);
    const char* pszName = GetName(&p->Name);
    // A name the settings refused takes no number: the list stays
    // without gaps.
    if (pICmpSettings != nullptr &&
        pICmpSettings->ISettgSetStringValue(TRACE_SETTINGS_SECTION, szKey, pszName, static_cast<int>(strlen(pszName))) ==
            ERR_OK)
      k++;
  }
  ListUnlock();
  return ERR_OK;
}

RTS_RESULT TraceRestoreAll(void) {
  if (pICmpSettings == nullptr) return ERR_NOTINITIALIZED;
  for (unsigned n = 0, nMissing = 0; nMissing < TRACE_RESTORE_GAP; n++) {
    char szKey[32], szName[TRACE_FILE_LINE], szFile[TRACE_FILE_LINE + sizeof(TRACE_FILE_SUFFIX)];
    snprintf(szKey, sizeof(szKey), TRACE_KEY_PACKET, n);
    int iLen = sizeof(szName);
    if (pICmpSettings->ISettgGetStringValue(TRACE_SETTINGS_SECTION, szKey, szName, &iLen, "", 0) != ERR_OK) {
      nMissing++;
      continue;
    }
    nMissing = 0;
    snprintf(szFile, sizeof(szFile), "%s%s", szName, TRACE_FILE_SUFFIX);
    RTS_RESULT r = ERR_OK;
    TraceMgrPacketRestore(szFile, &r);
    pICmpSettings->ISettgRemoveKey(TRACE_SETTINGS_SECTION, szKey);
    if (r == ERR_OK)
      Log(LOG_INFO, ERR_OK, 6, "Packet <packet>%s</packet> restored.", szFile);
    else
      Log(LOG_ERROR, r, 5, "Restoring of Trace Packet failed");
  }
  return ERR_OK;
}

/* ---- services --------------------------------------------------------- */

#define TAG_TRACE_LIST_ENTRY 0x81
#define TAG_TRACE_LIST_NAME 0x01
#define TAG_TRACE_NAME 0x10
#define TAG_TRACE_APPLICATION 0x11
#define TAG_TRACE_TASK 0x12
#define TAG_TRACE_EVERY_N 0x13
#define TAG_TRACE_BUFFER_ENTRIES 0x14
#define TAG_TRACE_FLAGS 0x15
#define TAG_TRACE_COMMENT 0x16
#define TAG_TRACE_PACKET 0x40
#define TAG_TRACE_RECORD 0x41
#define TAG_TRACE_ENTRIES 0x42
#define TAG_TRACE_MORE 0x47
#define TAG_TRACE_STAMP_RECORD 0x48
#define TAG_TRACE_STAMP_OTHERS 0x4A
#define TAG_TRACE_VARIABLE 0x83
#define TAG_TRACE_RECORD_CONFIG 0x84
#define TAG_TRACE_CONDITION 0x85
#define TAG_TRACE_TRIGGER 0x86
#define TAG_TRACE_STATE 0x87
#define TAG_TRACE_RESULT 0xFF7F
// Kept free at the end of a read reply for its closing tags, and for
// the head of each record's tags.
#define TRACE_READ_CLOSING 30
#define TRACE_READ_RECORD_HEAD 16
// Longest text a request may carry (a file line must hold it).
#define TRACE_TEXT TRACE_FILE_LINE

struct TraceText {
  char sz[TRACE_TEXT] = {0};
  bool bSet = false;
};

struct TraceRequest {
  RTS_UI32 hPacket = RTS_IEC_INVALID_HANDLE;
  RTS_UI32 hRecord = RTS_IEC_INVALID_HANDLE;
  bool bRecord = false;
  RTS_UI32 ulStampRecord = 0;
  RTS_UI32 ulStampOthers = 0;
  TraceText name, app, task, comment, condName, trigName, recName;
  bool bTooLong = false;
  TracePacketConfiguration cfg{};
  bool bCondition = false;
  TraceVariable cond{};
  bool bTrigger = false;
  TraceTrigger trig{};
  bool bRecordConfig = false;
  TraceRecordConfiguration rec{};
};

struct TagContent {
  RTS_UI8* p = nullptr;
  RTS_UI32 n = 0;
};

static TagContent Content(BINTAGREADER* r) {
  TagContent c;
  if (pICmpBinTagUtil->IBTagReaderGetContent(r, &c.p, &c.n) != ERR_OK || c.p == nullptr) c = TagContent{};
  return c;
}

// Up to the field's width of the content, low byte first, into a zeroed field.
static void Copy(const TagContent& c, void* pField, size_t width) {
  memset(pField, 0, width);
  if (c.p != nullptr) memcpy(pField, c.p, c.n < width ? c.n : width);
}
static RTS_UI32 U32Of(const TagContent& c) {
  RTS_UI32 ul = 0;
  Copy(c, &ul, 4);
  return ul;
}

static void TextOf(const TagContent& c, TraceText* t, TraceRequest* q) {
  size_t n = c.p != nullptr ? strnlen(reinterpret_cast<const char*>(c.p), c.n) : 0;
  if (n >= sizeof(t->sz)) {
    q->bTooLong = true;
    n = 0;
  }
  if (n > 0) memcpy(t->sz, c.p, n);
  t->sz[n] = 0;
  t->bSet = true;
}

// A variable's sub-tag: the address tags count by the flags read so far.
static void VariableTag(RTS_UI32 ulTag, const TagContent& c, TraceVariableAddress* a, RTS_UI32* pClass,
                        RTS_UI32* pSize, TraceText* pName, TraceRequest* q) {
  RTS_UI32 f = a->AddrFlags;
  switch (ulTag) {
    case 0x20:
      TextOf(c, pName, q);
      return;
    case 0x21:
      a->AddrFlags = U32Of(c);
      return;
    case 0x25:
      if (pClass != nullptr) *pClass = U32Of(c);
      return;
    case 0x26:
      if (pSize != nullptr) *pSize = U32Of(c);
      return;
    default:
      break;
  }
  if ((f & TRACE_ADDR_ABSOLUTE) != 0 && ulTag == 0x22) a->Absolute.Address = U32Of(c);
  if ((f & TRACE_ADDR_AREA) != 0 && ulTag == 0x23) Copy(c, &a->AreaOffset.Area, 2);
  if ((f & TRACE_ADDR_AREA) != 0 && ulTag == 0x24) a->AreaOffset.Offset = U32Of(c);
  if ((f & (TRACE_ADDR_IOPARAMETER | TRACE_ADDR_IOPARAMETER2)) != 0) {
    if (ulTag == 0x29) a->IoParameter.ParameterID = U32Of(c);
    if (ulTag == 0x24) a->IoParameter.ByteOffset = U32Of(c);
    if (ulTag == 0x30) a->IoParameter.ModuleType = U32Of(c);
    if (ulTag == 0x31) a->IoParameter.Instance = U32Of(c);
  }
  if ((f & TRACE_ADDR_PROPERTY) != 0) {
    if (ulTag == 0x43) Copy(c, &a->Property.InstanceArea, 2);
    if (ulTag == 0x44) a->Property.InstanceOffset = U32Of(c);
    if (ulTag == 0x45) Copy(c, &a->Property.PropertyFunctionArea, 2);
    if (ulTag == 0x46) a->Property.PropertyFunctionOffset = U32Of(c);
  }
}

static void ReadCondition(BINTAGREADER* r, TraceRequest* q) {
  q->bCondition = true;
  RTS_UI32 ulTag = 0;
  while (BTagEnterNext(pICmpBinTagUtil, r, 1, &ulTag)) {
    TagContent c = Content(r);
    // In the condition 0x22 and 0x24 go to word 1 and 0x23 to word 2
    // first, whatever the flags.
    if (ulTag == 0x22 || ulTag == 0x24) q->cond.Address.aulWord[0] = U32Of(c);
    if (ulTag == 0x23) Copy(c, &q->cond.Address.aulWord[1], 2);
    VariableTag(ulTag, c, &q->cond.Address, &q->cond.Class, &q->cond.Size, &q->condName, q);
  }
}

static void ReadTrigger(BINTAGREADER* r, TraceRequest* q) {
  q->bTrigger = true;
  RTS_UI32 ulTag = 0;
  while (BTagEnterNext(pICmpBinTagUtil, r, 1, &ulTag)) {
    TagContent c = Content(r);
    switch (ulTag) {
      case 0x30:
        Copy(c, q->trig.Level.abyValue, TRACE_MAX_VALUE);
        break;
      case 0x31:
        Copy(c, &q->trig.Edge, 1);
        break;
      case 0x32:
        Copy(c, &q->trig.Position, 1);
        q->trig.Flags &= ~TRACE_TRIGGER_FLAG_UPDATES;
        break;
      case 0x33:
        q->trig.Flags = U32Of(c);
        break;
      case 0x34:
        q->trig.UpdatesAfterTrigger = U32Of(c);
        q->trig.Flags |= TRACE_TRIGGER_FLAG_UPDATES;
        break;
      case TAG_TRACE_VARIABLE: {
        RTS_UI32 ulSub = 0;
        while (BTagEnterNext(pICmpBinTagUtil, r, 2, &ulSub)) {
          VariableTag(ulSub, Content(r), &q->trig.Variable.Address, &q->trig.Variable.Class, &q->trig.Variable.Size,
                      &q->trigName, q);
        }
        break;
      }
      default:
        break;
    }
  }
}

// The display fields of a record on the wire, in the order the
// configuration reply sends them.
static const struct {
  RTS_UI32 ulTag;
  size_t offset;
  RTS_UI32 ulWidth;
} s_aDisplayFields[] = {
    {0x27, offsetof(TraceRecordConfiguration, GraphType), 4},
    {0x28, offsetof(TraceRecordConfiguration, GraphColor), 4},
    {0x32, offsetof(TraceRecordConfiguration, ActivateMinWarning), 1},
    {0x33, offsetof(TraceRecordConfiguration, CriticalLowerLimit), 4},
    {0x34, offsetof(TraceRecordConfiguration, MinWarningColor), 4},
    {0x35, offsetof(TraceRecordConfiguration, ActivateMaxWarning), 1},
    {0x36, offsetof(TraceRecordConfiguration, CriticalUpperLimit), 4},
    {0x37, offsetof(TraceRecordConfiguration, MaxWarningColor), 4},
    {0x38, offsetof(TraceRecordConfiguration, YAxis), 1},
};

static void ReadRecordConfig(BINTAGREADER* r, TraceRequest* q) {
  q->bRecordConfig = true;
  TraceRecordConfiguration& k = q->rec;
  RTS_UI32 ulTag = 0;
  while (BTagEnterNext(pICmpBinTagUtil, r, 1, &ulTag)) {
    TagContent c = Content(r);
    bool bDisplay = false;
    for (const auto& f : s_aDisplayFields) {
      if (f.ulTag != ulTag) continue;
      Copy(c, reinterpret_cast<RTS_UI8*>(&k) + f.offset, f.ulWidth);
      bDisplay = true;
    }
    if (!bDisplay) VariableTag(ulTag, c, &k.Address, &k.Class, &k.Size, &q->recName, q);
  }
}

static void ReadRequest(BINTAGREADER* r, TraceRequest* q) {
  RTS_UI32 ulTag = 0;
  while (BTagEnterNext(pICmpBinTagUtil, r, 0, &ulTag)) {
    TagContent c;
    if (BTagIsDataTag(ulTag)) c = Content(r);
    switch (ulTag) {
      case TAG_TRACE_NAME:
        TextOf(c, &q->name, q);
        break;
      case TAG_TRACE_APPLICATION:
        TextOf(c, &q->app, q);
        break;
      case TAG_TRACE_TASK:
        TextOf(c, &q->task, q);
        break;
      case TAG_TRACE_COMMENT:
        TextOf(c, &q->comment, q);
        break;
      case TAG_TRACE_EVERY_N:
        q->cfg.EveryNCycles = U32Of(c);
        break;
      case TAG_TRACE_BUFFER_ENTRIES:
        q->cfg.BufferEntries = U32Of(c);
        break;
      case TAG_TRACE_FLAGS:
        q->cfg.Flags = U32Of(c);
        break;
      case TAG_TRACE_PACKET:
        q->hPacket = U32Of(c);
        break;
      case TAG_TRACE_RECORD:
        q->hRecord = U32Of(c);
        q->bRecord = true;
        break;
      case TAG_TRACE_STAMP_RECORD:
        q->ulStampRecord = U32Of(c);
        break;
      case TAG_TRACE_STAMP_OTHERS:
        q->ulStampOthers = U32Of(c);
        break;
      case TAG_TRACE_CONDITION:
        ReadCondition(r, q);
        break;
      case TAG_TRACE_TRIGGER:
        ReadTrigger(r, q);
        break;
      case TAG_TRACE_RECORD_CONFIG:
        ReadRecordConfig(r, q);
        break;
      default:
        break;
    }
  }
}

static void SetText(Ptr32<char>* pField, TraceText* t) {
  if (t->bSet) pField->set(t->sz);
}

/* writing */

static void PutU16(BINTAGWRITER* w, RTS_UI32 ulTag, RTS_UI32 ul) {
  RTS_UI16 us = static_cast<RTS_UI16>(ul);
  pICmpBinTagUtil->IBTagWriteSingleTag(w, ulTag, BTAG_ALIGN(4, 2), 0, &us, 2);
}
static void PutU32(BINTAGWRITER* w, RTS_UI32 ulTag, RTS_UI32 ul) {
  pICmpBinTagUtil->IBTagWriteSingleTag(w, ulTag, BTAG_ALIGN(4, 0), 0, &ul, 4);
}
static void PutU64(BINTAGWRITER* w, RTS_UI32 ulTag, RTS_UI64 ull) {
  pICmpBinTagUtil->IBTagWriteSingleTag(w, ulTag, BTAG_ALIGN(4, 0), 0, &ull, 8);
}
static void PutByte(BINTAGWRITER* w, RTS_UI32 ulTag, RTS_UI8 by, BTAG_ALIGNMENT align) {
  ICmpBinTagUtil* bt = pICmpBinTagUtil;
  bt->IBTagWriterStartTag(w, ulTag, align, 0);
  bt->IBTagWriterAppendBlob(w, &by, 1);
  bt->IBTagWriterAppendFillBytes(w, 0, BTAG_ALIGN(4, 0));
  bt->IBTagWriterEndTag(w, ulTag);
}
static void PutText(BINTAGWRITER* w, RTS_UI32 ulTag, const char* psz) {
  ICmpBinTagUtil* bt = pICmpBinTagUtil;
  if (psz == nullptr) psz = "";
  bt->IBTagWriterStartTag(w, ulTag, BTAG_ALIGN(4, 2), 0);
  bt->IBTagWriterAppendBlob(w, psz, static_cast<RTS_UI32>(strlen(psz) + 1));
  bt->IBTagWriterAppendFillBytes(w, 0, BTAG_ALIGN(4, 0));
  bt->IBTagWriterEndTag(w, ulTag);
}
static void Open(BINTAGWRITER* w, RTS_UI32 ulTag) { pICmpBinTagUtil->IBTagWriterStartTag(w, ulTag, BTAG_ALIGN(4, 0), 0); }
static void Close(BINTAGWRITER* w, RTS_UI32 ulTag) { pICmpBinTagUtil->IBTagWriterEndTag(w, ulTag); }

// An address as the configuration reply sends it: the words of area and
// absolute addresses only, then class and size.
static void PutConfigAddress(BINTAGWRITER* w, const TraceVariableAddress* a, RTS_UI32 ulClass, RTS_UI32 ulSize) {
  RTS_UI32 f = a->AddrFlags;
  PutU32(w, 0x21, f);
  if ((f & TRACE_ADDR_ABSOLUTE) != 0) {
    PutU32(w, 0x22, a->aulWord[0]);
  } else if ((f & TRACE_ADDR_AREA) != 0) {
    PutU16(w, 0x23, a->AreaOffset.Area);
    PutU32(w, 0x24, a->aulWord[0]);
  }
  PutU32(w, 0x25, ulClass);
  PutU32(w, 0x26, ulSize);
}

// The variable as the configuration reply sends it (container 0x83 or 0x85).
static void PutVariable(BINTAGWRITER* w, RTS_UI32 ulContainer, const TraceVariable* v) {
  Open(w, ulContainer);
  const char* pszName = v->pszName.get();
  if (pszName != nullptr && pszName[0] != 0) PutText(w, 0x20, pszName);
  PutConfigAddress(w, &v->Address, v->Class, v->Size);
  Close(w, ulContainer);
}

/* rights */

// The application of a packet whose handle came with the request; empty
// for no application or an unknown handle (which the API refuses).
static void AppOfHandle(RTS_UI32 hPacket, char* psz, size_t size) {
  psz[0] = 0;
  PacketGuard p(FromIecHandle(hPacket));
  if (p) snprintf(psz, size, "%s", GetName(&p->ApplicationName));
}

// The session's rights on the application's object, "Device.PlcLogic"
// for packets without one. A refusal with a writer writes the access
// error and nothing else.
static bool Allowed(BINTAGWRITER* w, const HEADER_TAG* pHeader, const char* pszApp, RTS_UI32 ulRights) {
  if (pICmpUserMgr == nullptr) return true;
  char szObject[sizeof(APP_OBJECT_PLCLOGIC) + TRACE_TEXT + 2];
  if (pszApp != nullptr && pszApp[0] != 0)
    snprintf(szObject, sizeof(szObject), "%s.%s", APP_OBJECT_PLCLOGIC, pszApp);
  else
    snprintf(szObject, sizeof(szObject), "%s", APP_OBJECT_PLCLOGIC);
  RTS_RESULT r = pICmpUserMgr->IUserMgrHasAccessRights(szObject, pHeader->ulSessionId, ulRights);
  if (r == ERR_OK) return true;
  if (w != nullptr) pICmpUserMgr->IUserMgrAddOnlineAccessError(w, r, szObject, ulRights, pHeader->ulSessionId);
  return false;
}

#define TRACE_RIGHT_READ APP_RIGHT_LOGIN
#define TRACE_RIGHT_CHANGE (APP_RIGHT_LOGIN | APP_RIGHT_MODIFY)

static bool PacketAllowed(BINTAGWRITER* w, const HEADER_TAG* pHeader, RTS_UI32 hPacket, RTS_UI32 ulRights) {
  char szApp[TRACE_TEXT];
  AppOfHandle(hPacket, szApp, sizeof(szApp));
  return Allowed(w, pHeader, szApp, ulRights);
}

/* the services */

static void ListService(BINTAGWRITER* w, const HEADER_TAG* pHeader) {
  ListLock();
  FOR_PACKETS(p) {
    if (!Allowed(nullptr, pHeader, GetName(&p->ApplicationName), TRACE_RIGHT_READ)) continue;
    Open(w, TAG_TRACE_LIST_ENTRY);
    ICmpBinTagUtil* bt = pICmpBinTagUtil;
    bt->IBTagWriterStartTag(w, TAG_TRACE_LIST_NAME, BTAG_ALIGN(4, 0), 0);
    bt->IBTagWriterAppendBlob(w, GetName(&p->Name), static_cast<RTS_UI32>(strlen(GetName(&p->Name)) + 1));
    bt->IBTagWriterAppendFillBytes(w, 0, BTAG_ALIGN(4, 0));
    bt->IBTagWriterEndTag(w, TAG_TRACE_LIST_NAME);
    Close(w, TAG_TRACE_LIST_ENTRY);
  }
  ListUnlock();
}

static void CreateService(BINTAGWRITER* w, const HEADER_TAG* pHeader, TraceRequest* q) {
  if (!Allowed(w, pHeader, q->app.sz, TRACE_RIGHT_CHANGE)) return;
  RTS_RESULT r = ERR_PARAMETER;
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  if (!q->bTooLong) {
    SetText(&q->cfg.pszName, &q->name);
    SetText(&q->cfg.pszApplicationName, &q->app);
    SetText(&q->cfg.pszIecTaskName, &q->task);
    SetText(&q->cfg.pszComment, &q->comment);
    if (q->bCondition) {
      SetText(&q->cond.pszName, &q->condName);
      q->cfg.pCondition.set(&q->cond);
    }
    if (q->bTrigger) {
      SetText(&q->trig.Variable.pszName, &q->trigName);
      q->cfg.pTrigger.set(&q->trig);
    }
    h = TraceMgrPacketCreate(&q->cfg, &r);
  }
  if (h != RTS_INVALID_HANDLE)
    PutU32(w, TAG_TRACE_PACKET, ToIecHandle(h));
  else
    PutU16(w, TAG_TRACE_RESULT, r);
}

static void OpenService(BINTAGWRITER* w, const HEADER_TAG* pHeader, TraceRequest* q) {
  RTS_RESULT r = ERR_PARAMETER;
  RTS_HANDLE h = q->name.bSet ? TraceMgrPacketOpen(q->name.sz, &r) : RTS_INVALID_HANDLE;
  if (h != RTS_INVALID_HANDLE) {
    if (!PacketAllowed(w, pHeader, ToIecHandle(h), TRACE_RIGHT_READ)) return;
    PutU32(w, TAG_TRACE_PACKET, ToIecHandle(h));
  }
  PutU16(w, TAG_TRACE_RESULT, r);
}

static void StateService(BINTAGWRITER* w, TraceRequest* q) {
  TraceState st;
  RTS_RESULT r = TraceMgrPacketGetState(FromIecHandle(q->hPacket), &st);
  if (r != ERR_OK) {
    PutU16(w, TAG_TRACE_RESULT, r);
    return;
  }
  Open(w, TAG_TRACE_STATE);
  PutU32(w, 0x50, st.ulState);
  PutU64(w, 0x51, st.ullStartTime);
  PutU32(w, 0x52, st.ulTriggerState);
  PutU64(w, 0x53, st.ullTriggerTime);
  Close(w, TAG_TRACE_STATE);
}

static void PutRecordAddress(BINTAGWRITER* w, const TraceVariableAddress* a) {
  RTS_UI32 f = a->AddrFlags;
  if ((f & TRACE_ADDR_ABSOLUTE) != 0) {
    PutU32(w, 0x22, a->aulWord[0]);
  } else if ((f & TRACE_ADDR_AREA) != 0) {
    PutU16(w, 0x23, a->AreaOffset.Area);
    PutU32(w, 0x24, a->AreaOffset.Offset);
  } else if ((f & TRACE_ADDR_IOPARAMETER2) != 0) {
    PutU32(w, 0x29, a->IoParameter.ParameterID);
    PutU32(w, 0x30, a->IoParameter.ModuleType);
    PutU32(w, 0x31, a->IoParameter.Instance);
    PutU32(w, 0x24, a->IoParameter.ByteOffset);
  } else if ((f & TRACE_ADDR_PROPERTY) != 0) {
    PutU16(w, 0x43, a->Property.InstanceArea);
    PutU32(w, 0x44, a->Property.InstanceOffset);
    PutU16(w, 0x45, a->Property.PropertyFunctionArea);
    PutU32(w, 0x46, a->Property.PropertyFunctionOffset);
  }
}

static void ConfigService(BINTAGWRITER* w, TraceRequest* q) {
  PacketGuard p(FromIecHandle(q->hPacket));
  TracePacketConfiguration c;
  RTS_RESULT r = TraceMgrPacketGetConfig(p.get(), &c);
  if (r != ERR_OK) {
    PutU16(w, TAG_TRACE_RESULT, r);
    return;
  }
  PutText(w, TAG_TRACE_NAME, c.pszName.get());
  PutText(w, TAG_TRACE_COMMENT, c.pszComment.get());
  PutText(w, TAG_TRACE_APPLICATION, c.pszApplicationName.get());
  PutText(w, TAG_TRACE_TASK, c.pszIecTaskName.get());
  PutU32(w, TAG_TRACE_EVERY_N, c.EveryNCycles);
  PutU32(w, TAG_TRACE_BUFFER_ENTRIES, c.BufferEntries);
  PutU32(w, TAG_TRACE_FLAGS, c.Flags);
  const TraceTrigger* t = c.pTrigger.get();
  Open(w, TAG_TRACE_TRIGGER);
  pICmpBinTagUtil->IBTagWriteSingleTag(w, 0x30, BTAG_ALIGN(4, 0), 0, t->Level.abyValue, TRACE_MAX_VALUE);
  PutByte(w, 0x31, t->Edge, BTAG_ALIGN(4, 2));
  PutByte(w, 0x32, t->Position, BTAG_ALIGN(4, 2));
  PutU32(w, 0x34, t->UpdatesAfterTrigger);
  PutU32(w, 0x33, t->Flags);
  PutVariable(w, TAG_TRACE_VARIABLE, &t->Variable);
  Close(w, TAG_TRACE_TRIGGER);
  if (GetName(&p->ConditionVariableName)[0] != 0) PutVariable(w, TAG_TRACE_CONDITION, c.pCondition.get());
  FOR_RECORDS(p.get(), rec) {
    const TraceRecordConfiguration& k = rec->Config;
    Open(w, TAG_TRACE_RECORD_CONFIG);
    PutU32(w, TAG_TRACE_RECORD, ToIecHandle(rec));
    PutText(w, 0x20, k.pszVariableName.get());
    for (const auto& f : s_aDisplayFields) {
      const RTS_UI8* pField = reinterpret_cast<const RTS_UI8*>(&k) + f.offset;
      if (f.ulWidth == 1)
        PutByte(w, f.ulTag, *pField, BTAG_ALIGN(4, 0));
      else
        pICmpBinTagUtil->IBTagWriteSingleTag(w, f.ulTag, BTAG_ALIGN(4, 0), 0, pField, f.ulWidth);
    }
    PutConfigAddress(w, &k.Address, k.Class, k.Size);
    Close(w, TAG_TRACE_RECORD_CONFIG);
  }
}

static void RecordConfigService(BINTAGWRITER* w, TraceRequest* q) {
  TraceRecordConfiguration k;
  RTS_RESULT r = TraceMgrRecordGetConfig(FromIecHandle(q->hPacket), FromIecHandle(q->hRecord), &k);
  if (r != ERR_OK) {
    PutU16(w, TAG_TRACE_RESULT, r);
    return;
  }
  PutText(w, 0x20, k.pszVariableName.get());
  PutU32(w, 0x21, k.Address.AddrFlags);
  PutRecordAddress(w, &k.Address);
  PutU32(w, 0x25, k.Class);
  PutU32(w, 0x26, k.Size);
}

static RTS_UI32 Room(BINTAGWRITER* w) {
  RTS_UI32 ul = pICmpBinTagUtil->IBTagWriterGetAvailableBuffer(w);
  return ul > TRACE_READ_CLOSING + TRACE_READ_RECORD_HEAD ? ul - TRACE_READ_CLOSING - TRACE_READ_RECORD_HEAD : 0;
}

// Tags 0x41 and 0x42 of one record: its entries from ulStamp on, as many
// as ulSize bytes.
static RTS_RESULT PutEntries(BINTAGWRITER* w, RTS_HANDLE hPacket, RTS_HANDLE hRecord, RTS_UI32 ulStamp, RTS_UI32 ulSize) {
  RTS_RESULT r = ERR_OK;
  RTS_UI8* pData = nullptr;
  if (ulSize > 0) {
    pData = static_cast<RTS_UI8*>(SysMemAllocData(TRACE_COMPONENT_NAME, ulSize, &r));
    if (pData == nullptr) return ERR_NOBUFFER;
    r = TraceMgrPacketRead2(hPacket, hRecord, pData, ulStamp, &ulSize);
  }
  PutU32(w, TAG_TRACE_RECORD, ToIecHandle(hRecord));
  Open(w, TAG_TRACE_ENTRIES);
  if (r == ERR_OK || r == ERR_TRACE_MORE) {
    if (pICmpBinTagUtil->IBTagWriterAppendBlob(w, pData, ulSize) != ERR_OK) r = ERR_NOBUFFER;
  }
  pICmpBinTagUtil->IBTagWriterAppendFillBytes(w, 0, BTAG_ALIGN(4, 0));
  Close(w, TAG_TRACE_ENTRIES);
  if (pData != nullptr) SysMemFreeData(TRACE_COMPONENT_NAME, pData);
  return r;
}

static void ReadService(BINTAGWRITER* w, TraceRequest* q) {
  RTS_HANDLE hPacket = FromIecHandle(q->hPacket);
  PacketGuard p(hPacket);
  RTS_RESULT r = TraceMgrPacketReadBegin(hPacket);
  if (r == ERR_OK) {
    TraceState st;
    TraceMgrPacketGetState(hPacket, &st);
    Open(w, TAG_TRACE_STATE);
    PutU32(w, 0x50, st.ulState);
    PutU32(w, 0x52, st.ulTriggerState);
    PutU64(w, 0x51, st.ullStartTime);
    PutU64(w, 0x53, st.ullTriggerTime);
    PutU32(w, 0x54, st.ulTriggerClockTime);
    Close(w, TAG_TRACE_STATE);
    RTS_UI32 ulSize = Room(w);
    RTS_UI32 ulStamp = q->ulStampOthers;
    RTS_HANDLE hRecord = RTS_INVALID_HANDLE;
    if (!q->bRecord) {
      hRecord = TraceMgrPacketReadFirst2(hPacket, nullptr, ulStamp, &ulSize, &r);
    } else {
      ulStamp = q->ulStampRecord > q->ulStampOthers ? q->ulStampRecord : q->ulStampOthers;
      hRecord = FromIecHandle(q->hRecord);
      r = TraceMgrPacketRead2(hPacket, hRecord, nullptr, ulStamp, &ulSize);
    }
    while (hRecord != RTS_INVALID_HANDLE && (r == ERR_OK || r == ERR_TRACE_MORE)) {
      r = PutEntries(w, hPacket, hRecord, ulStamp, ulSize);
      if (r == ERR_TRACE_MORE) {
        PutU16(w, TAG_TRACE_MORE, ERR_TRACE_MORE);
        break;
      }
      if (r != ERR_OK) break;
      if (pICmpBinTagUtil->IBTagWriterGetAvailableBuffer(w) < TRACE_READ_CLOSING + TRACE_READ_RECORD_HEAD) {
        PutU16(w, TAG_TRACE_MORE, ERR_TRACE_MORE);
        r = ERR_TRACE_MORE;
        break;
      }
      ulSize = Room(w);
      ulStamp = q->ulStampOthers;
      hRecord = TraceMgrPacketReadNext2(hPacket, hRecord, nullptr, ulStamp, &ulSize, &r);
      if (hRecord == RTS_INVALID_HANDLE) r = ERR_OK;
    }
  }
  TraceMgrPacketReadEnd(hPacket);
  PutU16(w, TAG_TRACE_RESULT, r);
}

static RTS_RESULT CallPacketService(RTS_UI16 usService, RTS_HANDLE h, TraceRequest* q) {
  switch (usService) {
    case 3:
      return TraceMgrPacketDelete(h);
    case 4:
      return TraceMgrPacketComplete(h);
    case 6:
      return TraceMgrPacketClose(h);
    case 10:
      return TraceMgrPacketStart(h);
    case 11:
      return TraceMgrPacketStop(h);
    case 12:
      return TraceMgrPacketRestart(h);
    case 14:
      return TraceMgrRecordRemove(h, FromIecHandle(q->hRecord));
    default:
      return TraceMgrPacketResetTrigger(h);
  }
}

static void AddRecordService(BINTAGWRITER* w, TraceRequest* q) {
  RTS_RESULT r = ERR_PARAMETER;
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  if (q->bRecordConfig && !q->bTooLong) {
    SetText(&q->rec.pszVariableName, &q->recName);
    h = TraceMgrRecordAdd(FromIecHandle(q->hPacket), &q->rec, &r);
  }
  if (h != RTS_INVALID_HANDLE)
    PutU32(w, TAG_TRACE_RECORD, ToIecHandle(h));
  else
    PutU16(w, TAG_TRACE_RESULT, r);
}

static bool Changes(RTS_UI16 usService) {
  switch (usService) {
    case 2:
    case 3:
    case 4:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 16:
      return true;
    default:
      return false;
  }
}

RTS_RESULT TarceMgrServiceHandler(RTS_HANDLE, RTS_UI32 ulChannelId, HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT pduData,
                                  PROTOCOL_DATA_UNIT pduSendBuffer) {
  if (pHeader == nullptr || pHeader->ulContentSize > pduData.ulCount) return ERR_PARAMETER;
  RTS_UI16 usService = pHeader->usServiceId;
  if (usService < 1 || usService > 16) return ERR_NO_APPLICATION_SERVICE;
  if (pICmpBinTagUtil == nullptr) return ERR_NOTIMPLEMENTED;
  BINTAGREADER reader;
  BINTAGWRITER writer;
  pICmpBinTagUtil->IBTagWriterInit(&writer, pduSendBuffer.pData, pduSendBuffer.ulCount);
  pICmpBinTagUtil->IBTagReaderInit(&reader, pduData.pData, pHeader->ulContentSize);
  // Large: kept off the stack of the communication task.
  auto* q = new (std::nothrow) TraceRequest();
  if (q == nullptr) return ERR_NOMEMORY;
  ReadRequest(&reader, q);
  BINTAGWRITER* w = &writer;
  bool bAllowed = usService == 1 || usService == 2 || usService == 5 ||
                  PacketAllowed(w, pHeader, q->hPacket, Changes(usService) ? TRACE_RIGHT_CHANGE : TRACE_RIGHT_READ);
  if (bAllowed) {
    switch (usService) {
      case 1:
        ListService(w, pHeader);
        break;
      case 2:
        CreateService(w, pHeader, q);
        break;
      case 5:
        OpenService(w, pHeader, q);
        break;
      case 7:
        ReadService(w, q);
        break;
      case 8:
        StateService(w, q);
        break;
      case 9:
        ConfigService(w, q);
        break;
      case 13:
        AddRecordService(w, q);
        break;
      case 15:
        RecordConfigService(w, q);
        break;
      default:
        PutU16(w, TAG_TRACE_RESULT, CallPacketService(usService, FromIecHandle(q->hPacket), q));
        break;
    }
  }
  delete q;
  RTS_UI8* p = nullptr;
  PROTOCOL_DATA_UNIT pduReply = pduSendBuffer;
  pduReply.ulCount = 0;
  pICmpBinTagUtil->IBTagWriterFinish(&writer, &p, &pduReply.ulCount);
  if (pICmpSrv != nullptr) pICmpSrv->IServerFinishRequest(ulChannelId, pduReply);
  return ERR_OK;
}

/* ---- IEC functions ---------------------------------------------------- */

static RTS_HANDLE H(RTS_UI32 ul) { return FromIecHandle(ul); }

#define TRACE_IEC_PACKET(fn, api) \
  static void fn(tracemgrpacket_struct* p) { p->Result = api(H(p->hPacket)); }
#define TRACE_IEC_RECORD(fn, api) \
  static void fn(tracemgrrecord_struct* p) { p->Result = api(H(p->hPacket), H(p->hRecord)); }

TRACE_IEC_PACKET(tracemgrpacketreadbegin, TraceMgrPacketReadBegin)
TRACE_IEC_PACKET(tracemgrpacketcomplete, TraceMgrPacketComplete)
TRACE_IEC_PACKET(tracemgrpacketenabletrigger, TraceMgrPacketEnableTrigger)
TRACE_IEC_PACKET(tracemgrpacketreadend, TraceMgrPacketReadEnd)
TRACE_IEC_PACKET(tracemgrpacketdisabletrigger, TraceMgrPacketDisableTrigger)
TRACE_IEC_PACKET(tracemgrpacketchecktrigger, TraceMgrPacketCheckTrigger)
TRACE_IEC_PACKET(tracemgrpacketdisable, TraceMgrPacketDisable)
TRACE_IEC_PACKET(tracemgrpacketstart, TraceMgrPacketStart)
TRACE_IEC_PACKET(tracemgrpacketrestart, TraceMgrPacketRestart)
TRACE_IEC_PACKET(tracemgrpacketresettrigger, TraceMgrPacketResetTrigger)
TRACE_IEC_PACKET(tracemgrpacketdelete, TraceMgrPacketDelete)
TRACE_IEC_PACKET(tracemgrpacketstop, TraceMgrPacketStop)
TRACE_IEC_PACKET(tracemgrpacketclose, TraceMgrPacketClose)
TRACE_IEC_PACKET(tracemgrpacketenable, TraceMgrPacketEnable)
TRACE_IEC_RECORD(tracemgrrecordremove, TraceMgrRecordRemove)
TRACE_IEC_RECORD(tracemgrrecordupdate, TraceMgrRecordUpdate)

static void tracemgrpacketcreate(tracemgrpacketcreate_struct* p) {
  p->TraceMgrPacketCreate = ToIecHandle(TraceMgrPacketCreate(p->pConfig.get(), p->pResult.get()));
}
static void tracemgrpacketopen(tracemgrpacketopen_struct* p) {
  p->TraceMgrPacketOpen = ToIecHandle(TraceMgrPacketOpen(p->pszName.get(), p->pResult.get()));
}
static void tracemgrpacketgetconfig(tracemgrpacketgetconfig_struct* p) {
  p->TraceMgrPacketGetConfig = TraceMgrPacketGetConfig(H(p->hPacket), p->pConfig.get());
}
static void tracemgrpacketgetstarttime(tracemgrpacketgetstarttime_struct* p) {
  p->TraceMgrPacketGetStartTime = TraceMgrPacketGetStartTime(H(p->hPacket), p->pullStartTime.get());
}
static void tracemgrpacketgetfirst(tracemgrpacketgetfirst_struct* p) {
  p->TraceMgrPacketGetFirst = ToIecHandle(TraceMgrPacketGetFirst(p->pResult.get()));
}
static void tracemgrpacketgetnext(tracemgrpacketgetnext_struct* p) {
  p->TraceMgrPacketGetNext = ToIecHandle(TraceMgrPacketGetNext(H(p->hPrevPacket), p->pResult.get()));
}
static void tracemgrpacketgetstate(tracemgrpacketgetstate_struct* p) {
  p->TraceMgrPacketGetState = TraceMgrPacketGetState(H(p->hPacket), p->pState.get());
}
static void tracemgrpacketsettriggerstate(tracemgrpacketsettriggerstate_struct* p) {
  p->TraceMgrPacketSetTriggerState = TraceMgrPacketSetTriggerState(H(p->hPacket), p->pState.get());
}
static void tracemgrpacketreadfirst(tracemgrpacketreadfirst_struct* p) {
  p->TraceMgrPacketReadFirst =
      ToIecHandle(TraceMgrPacketReadFirst(H(p->hPacket), p->pBuffer.get(), p->pulSize.get(), p->pResult.get()));
}
static void tracemgrpacketreadnext(tracemgrpacketreadnext_struct* p) {
  p->TraceMgrPacketReadNext = ToIecHandle(
      TraceMgrPacketReadNext(H(p->hPacket), H(p->hPrevRecord), p->pBuffer.get(), p->pulSize.get(), p->pResult.get()));
}
static void tracemgrpacketstore(tracemgrpacketstore_struct* p) {
  p->TraceMgrPacketStore = TraceMgrPacketStore(H(p->hPacket), p->pszFileName.get());
}
static void tracemgrpacketrestore(tracemgrpacketrestore_struct* p) {
  p->TraceMgrPacketRestore = ToIecHandle(TraceMgrPacketRestore(p->pszFileName.get(), p->pResult.get()));
}
static void tracemgrrecordadd(tracemgrrecordadd_struct* p) {
  p->TraceMgrRecordAdd = ToIecHandle(TraceMgrRecordAdd(H(p->hPacket), p->pConfig.get(), p->pResult.get()));
}
static void tracemgrrecordgetconfig(tracemgrrecordgetconfig_struct* p) {
  p->TraceMgrRecordGetConfig = TraceMgrRecordGetConfig(H(p->hPacket), H(p->hRecord), p->pConfig.get());
}
static void tracemgrrecordgetfirst(tracemgrrecordgetfirst_struct* p) {
  p->TraceMgrRecordGetFirst = ToIecHandle(TraceMgrRecordGetFirst(H(p->hPacket), p->pResult.get()));
}
static void tracemgrrecordgetnext(tracemgrrecordgetnext_struct* p) {
  p->TraceMgrRecordGetNext = ToIecHandle(TraceMgrRecordGetNext(H(p->hPacket), H(p->hPrevRecord), p->pResult.get()));
}
static void tracemgrrecordupdate2(tracemgrrecordupdate2_struct* p) {
  p->Result = TraceMgrRecordUpdate2(H(p->hPacket), H(p->hRecord), p->pData.get(), p->ulSize);
}
static void tracemgrrecordupdate3(tracemgrrecordupdate2_struct* p) {
  p->Result = TraceMgrRecordUpdate3(H(p->hPacket), H(p->hRecord), p->pData.get(), p->ulSize);
}

// The two without a signature go through the first registration form,
// which carries no version.
static RTS_RESULT ExportOne(const char* pszName, RTS_VOID_FCTPTR pf, RTS_UI32 ulSignature, RTS_UI32 ulVersion) {
  if (ulSignature == 0) return s_pfCMRegisterAPI != nullptr ? s_pfCMRegisterAPI(pszName, pf, 1, 0) : ERR_FAILED;
  return s_pfCMRegisterAPI2 != nullptr ? s_pfCMRegisterAPI2(pszName, pf, 1, ulSignature, ulVersion) : ERR_FAILED;
}
#define TRACE_EXPORT_ONE(fn, sig, ver) \
  if (ExportOne(#fn, reinterpret_cast<RTS_VOID_FCTPTR>(fn), (sig), (ver)) != ERR_OK) return ERR_FAILED;
static RTS_RESULT ExportFunctions(void) {
  CMPTRACEMGR_EXPORTS(TRACE_EXPORT_ONE)
  return ERR_OK;
}

/* ---- hooks ------------------------------------------------------------ */

static const RTS_UI32 s_aulOwnEvents[] = {EVT_TracePacketComplete, EVT_TracePacketDelete, EVT_TraceUpdateRecord};

static void HookInit2(void) {
  RTS_RESULT r = ERR_OK;
  s_hPacketPool = MemPoolCreateStatic(sizeof(TracePacket), sizeof(s_abyPacketPool), s_abyPacketPool, &r);
  s_hRecordPool = MemPoolCreateStatic(sizeof(TraceRecord), sizeof(s_abyRecordPool), s_abyRecordPool, &r);
  for (int i = 0; i < NUM_EVENTS; i++)
    s_ahEvents[i] = pICmpEventMgr != nullptr
                        ? pICmpEventMgr->IEventCreate(0x00010001u + static_cast<RTS_UI32>(i), CMPID_CmpTraceMgr, nullptr)
                        : RTS_INVALID_HANDLE;
  if (pICmpSrv != nullptr) pICmpSrv->IServerRegisterServiceHandler3(SRV_GROUP_TRACE, TarceMgrServiceHandler);
}

static RTS_HANDLE OpenAppEvent(RTS_UI32 ulEvent, RTS_RESULT* pFailed) {
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = pICmpEventMgr->IEventOpen(ulEvent, CMPID_CmpApp, &r);
  if (h == RTS_INVALID_HANDLE) {
    *pFailed |= r != ERR_OK ? r : ERR_FAILED;
    return h;
  }
  *pFailed |= pICmpEventMgr->IEventRegisterCallbackFunction(h, CBIecApplication, 0);
  return h;
}

static void HookInit3(void) {
  if (pICmpEventMgr == nullptr) return;
  RTS_RESULT rFailed = ERR_OK;
  s_hEvtPrepareDelete = OpenAppEvent(EVT_PrepareDelete, &rFailed);
  s_hEvtPrepareExit = OpenAppEvent(EVT_PrepareExit, &rFailed);
  s_hEvtAllLoaded = OpenAppEvent(EVT_AllBootprojectsLoaded, &rFailed);
  for (RTS_UI32 ulEvent : s_aulOwnEvents) {
    RTS_HANDLE h = s_ahEvents[(ulEvent & 0xFFFF) - 1];
    rFailed |= h != RTS_INVALID_HANDLE ? pICmpEventMgr->IEventRegisterCallbackFunction(h, CBTraceEvents, 0) : ERR_FAILED;
  }
  if (rFailed != ERR_OK) Log(LOG_ERROR, rFailed, 1, "Creating events failed");
}

static void CloseAppEvent(RTS_HANDLE* ph) {
  if (*ph == RTS_INVALID_HANDLE) return;
  pICmpEventMgr->IEventUnregisterCallbackFunction(*ph, CBIecApplication);
  pICmpEventMgr->IEventClose(*ph);
  *ph = RTS_INVALID_HANDLE;
}

static void HookExit3(void) {
  if (pICmpEventMgr == nullptr) return;
  for (RTS_UI32 ulEvent : s_aulOwnEvents) {
    RTS_HANDLE h = s_ahEvents[(ulEvent & 0xFFFF) - 1];
    if (h != RTS_INVALID_HANDLE) pICmpEventMgr->IEventUnregisterCallbackFunction(h, CBTraceEvents);
  }
  CloseAppEvent(&s_hEvtPrepareDelete);
  CloseAppEvent(&s_hEvtPrepareExit);
  CloseAppEvent(&s_hEvtAllLoaded);
}

static void HookExit2(void) {
  if (pICmpSrv != nullptr)
    pICmpSrv->IServerUnRegisterServiceHandler(SRV_GROUP_TRACE, reinterpret_cast<PFServiceHandler>(reinterpret_cast<void*>(TarceMgrServiceHandler)));
  // Packets still there go with their pools.
  for (RTS_HANDLE h = TraceMgrPacketGetFirst(nullptr); h != RTS_INVALID_HANDLE; h = TraceMgrPacketGetFirst(nullptr))
    TraceMgrPacketDelete(h);
  for (RTS_HANDLE& h : s_ahEvents) {
    if (h != RTS_INVALID_HANDLE && pICmpEventMgr != nullptr) pICmpEventMgr->IEventDelete(h);
    h = RTS_INVALID_HANDLE;
  }
  if (s_hRecordPool != RTS_INVALID_HANDLE) MemPoolDelete(s_hRecordPool, TRACE_COMPONENT_NAME);
  if (s_hPacketPool != RTS_INVALID_HANDLE) MemPoolDelete(s_hPacketPool, TRACE_COMPONENT_NAME);
  s_hRecordPool = RTS_INVALID_HANDLE;
  s_hPacketPool = RTS_INVALID_HANDLE;
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT:
      if (s_hTraceSem == RTS_INVALID_HANDLE) s_hTraceSem = SysSemCreate(nullptr);
      break;
    case CH_INIT2:
      HookInit2();
      break;
    case CH_INIT3:
      HookInit3();
      break;
    case CH_INIT_COMM:
      if (!s_bRestored) TraceRestoreAll();
      s_bRestored = true;
      break;
    case CH_EXIT_COMM:
      TraceStoreAll();
      break;
    case CH_EXIT3:
      HookExit3();
      break;
    case CH_EXIT2:
      HookExit2();
      break;
    case CH_EXIT:
      if (s_hTraceSem != RTS_INVALID_HANDLE) SysSemDelete(s_hTraceSem);
      s_hTraceSem = RTS_INVALID_HANDLE;
      break;
    default:
      break;
  }
  return ERR_OK;
}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPTRACEMGR_IMPORTS);
  return ERR_OK;
}

static void EntryInit(void) {
  CMP_IMPORT_RESET(CMPTRACEMGR_IMPORTS);
  s_hPacketPool = RTS_INVALID_HANDLE;
  s_hRecordPool = RTS_INVALID_HANDLE;
  s_hTraceSem = RTS_INVALID_HANDLE;
  for (RTS_HANDLE& h : s_ahEvents) h = RTS_INVALID_HANDLE;
  s_hEvtPrepareDelete = RTS_INVALID_HANDLE;
  s_hEvtPrepareExit = RTS_INVALID_HANDLE;
  s_hEvtAllLoaded = RTS_INVALID_HANDLE;
  s_bRestored = false;
}

CMP_WRAPPER_CLASS(CCmpTraceMgr, ICmpTraceMgr, ITFID_ICmpTraceMgr, CMPTRACEMGR_API)
CMP_OBJECT_PER_INSTANCE(CCmpTraceMgr, ICmpTraceMgr, CLASSID_CCmpTraceMgr)
CMP_VERSION(CMP_VERSION_CmpTraceMgr)
CMP_ENTRY_WITH(CmpTraceMgr, CMPID_CmpTraceMgr, CLASSID_CCmpTraceMgr, EntryInit)
