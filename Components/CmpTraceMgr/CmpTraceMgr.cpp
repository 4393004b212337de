/*
 * Samples variables of applications into ring buffers, one per record, with records grouped into
 * packets that carry the trigger, the condition and the time base. A packet is created, given
 * records, completed and then started; from then on a task's slot callback checks the triggers and
 * posts an update event per record, and the event callback fetches the value and appends it with a
 * timestamp. Readers copy the entries out oldest first and start over when an update came in
 * between. Packets live in the used list of the packet pool, whose lock TracePacketGuard holds,
 * while a separate semaphore covers writes to the buffers. The hooks create the semaphore, the
 * pools and the events before callbacks are registered, and take them down in the reverse
 * direction.
 */
#include "CmpTraceMgrPriv.h"

#include <atomic>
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

// Static room for one packet and eight records; both pools grow from the
// heap one block at a time.
alignas(8) static RTS_UI8 s_abyPacketPool[MEM_GET_STATIC_LEN(1, sizeof(TracePacket))];
alignas(8) static RTS_UI8 s_abyRecordPool[MEM_GET_STATIC_LEN(8, sizeof(TraceRecord))];
static RTS_HANDLE s_hPacketPool = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hRecordPool = RTS_INVALID_HANDLE;
// Covers the write into a record's buffer together with the move of its offsets. It is separate
// from the packet list's lock, which decides whether a packet exists.
static RTS_HANDLE s_hTraceSem = RTS_INVALID_HANDLE;
// Indexed by the low 16 bits of the event id minus one: event 0x00010003 sits in slot 2. Creation
// in HookInit2 and the lookup in Post both rest on this numbering.
static RTS_HANDLE s_ahEvents[NUM_EVENTS];
static RTS_HANDLE s_hEvtPrepareDelete = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEvtPrepareExit = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEvtAllLoaded = RTS_INVALID_HANDLE;
// Makes the restore at CH_INIT_COMM happen once per load of the component, even if the hook is
// called again.
static bool s_bRestored = false;
static RTS_I32 s_iMaxBufferBytes = TRACE_MAX_BUFFER_BYTES_DEFAULT;
static RTS_I32 s_iMaxPackets = TRACE_MAX_PACKETS_DEFAULT;
static std::atomic<RTS_UI64> s_ullBufferBytes{0};  // in every record's buffer

// Without a logger the message is dropped, so callers need no check of their own.
void TraceMgrLog(int iClass, RTS_RESULT iError, int iInfo, const char* pszFormat, ...) {
  if (pICmpLog == nullptr) return;
  va_list ap;
  va_start(ap, pszFormat);
  pICmpLog->ILogAddArg(nullptr, CMPID_CmpTraceMgr, iClass, iError, iInfo, pszFormat, ap);
  va_end(ap);
}

/* ---- names ------------------------------------------------------------ */

static void DeleteName(TraceName* p) {
  // Only a heap copy is freed; a text held in place goes with the memset. The cleared name is a
  // valid empty one, so deleting it twice does no harm.
  if (p->bAllocated && p->psz != nullptr) SysMemFreeData(TRACE_COMPONENT_NAME, p->psz);
  memset(static_cast<void*>(p), 0, sizeof(*p));
}

// Replaces the name with a copy of psz, in place when it is short, else on the heap. The old text
// is released first, so psz must not point into the same name. A null text gives an empty name and
// ERR_OK; if the heap refuses, the name stays empty.
static RTS_RESULT SetName(TraceName* p, const char* psz) {
  DeleteName(p);
  if (psz == nullptr) return ERR_OK;
  // The count includes the end zero. A text whose count equals TRACE_NAME_INPLACE already goes to
  // the heap, because the test is a strict "less than".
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
  // The field borrows the name's storage, which may lie inside the TraceName itself. It is valid
  // only while that structure stays where it is and the name is not set again.
  pField->set(const_cast<char*>(TraceMgrName(pName)));
}

/* ---- lists ------------------------------------------------------------ */

ICmpApp* TraceMgrApp(void) { return pICmpApp; }
ICmpBinTagUtil* TraceMgrBinTagUtil(void) { return pICmpBinTagUtil; }
ICmpSettings* TraceMgrSettings(void) { return pICmpSettings; }
ICmpSrv* TraceMgrSrv(void) { return pICmpSrv; }
ICmpUserMgr* TraceMgrUserMgr(void) { return pICmpUserMgr; }

RTS_HANDLE TraceMgrPacketPool(void) { return s_hPacketPool; }

// Does nothing while there is no packet pool, so lookups before HookInit2 or after HookExit2 pass
// through. Functions that hold it call others that take it again, so the lock must admit the same
// task repeatedly.
void TraceMgrListLock(void) {
  if (s_hPacketPool != RTS_INVALID_HANDLE) MemPoolLock(s_hPacketPool);
}
void TraceMgrListUnlock(void) {
  if (s_hPacketPool != RTS_INVALID_HANDLE) MemPoolUnlock(s_hPacketPool);
}

static bool IsHandle(RTS_HANDLE h) { return h != nullptr && h != RTS_INVALID_HANDLE; }

// Handles come from the network and from IEC code: one names a packet
// only while it is in the list.
static TracePacket* FindPacket(RTS_HANDLE h) {
  // The handle is compared with the list's members and never dereferenced first, so a stale or
  // invented value yields null. The result stays valid only while the caller holds the list lock.
  if (!IsHandle(h)) return nullptr;
  FOR_PACKETS(p) if (p == h) return p;
  return nullptr;
}

// A null packet finds nothing, so callers can pass an empty guard's pointer and test only the
// record. A record of another packet is not found either.
static TraceRecord* FindRecord(TracePacket* pPacket, RTS_HANDLE h) {
  if (pPacket == nullptr || !IsHandle(h)) return nullptr;
  FOR_RECORDS(pPacket, r) if (r == h) return r;
  return nullptr;
}

// Takes the list lock before the search and keeps it until the guard is destroyed, so the packet
// cannot be deleted by another task in between. The lock is held even when the handle names no
// packet; callers must test the guard before using it.
TracePacketGuard::TracePacketGuard(RTS_HANDLE h) {
  TraceMgrListLock();
  m_p = FindPacket(h);
}
TracePacketGuard::~TracePacketGuard() { TraceMgrListUnlock(); }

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

// The unit is a property of the packet: microseconds when its flag is set, else milliseconds.
// Start time, trigger time and entry stamps come from here, so changing the flag on a packet in
// use would mix units.
static RTS_UI64 Now(const TracePacket* p) {
  if ((p->Flags & TRACE_PACKET_FLAG_MICROSECONDS) != 0) {
    RTS_UI64 ull = 0;
    SysTimeGetUs(&ull);
    return ull;
  }
  return SysTimeGetMs();
}

static RTS_UI32 Timestamp(const TracePacket* p) {
  // Only the low 32 bits are subtracted, and unsigned arithmetic keeps the difference right across
  // a wrap: start 0xFFFFFFF0 and now 0x100000010 give 0x20, that is 32 units since the start.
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
  // Must come before the block is returned: p is not to be touched after MemPoolPutBlock.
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
  // Tests the ends first, because a blank inside the name is fine: "Trace 1" passes, "Trace 1 "
  // does not. The empty name is refused here too, before the ends are indexed.
  if (n == 0 || psz[0] == ' ' || psz[n - 1] == ' ' || psz[0] == '\t' || psz[n - 1] == '\t') return false;
  for (size_t i = 0; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(psz[i]);
    // Line ends fall under the control characters below 0x20. The character is taken as unsigned,
    // so bytes from 0x80 upward, as in UTF-8 texts, are accepted.
    if (c < 0x20 || c == 0x7F || c == ';' || c == '"' || c == '[') return false;
  }
  return true;
}

// Builds the packet aside and puts it into the list as the last step, so a failure on the way
// needs only ReleasePacket. Texts are copied; the configuration may go away after the call. The
// new packet is enabled but neither complete nor started, and records are still to be added.
RTS_HANDLE TraceMgrPacketCreate(TracePacketConfiguration* pConfig, RTS_RESULT* pResult) {
  if (pConfig == nullptr || !pConfig->pszName || !PacketNameStorable(Text(pConfig->pszName)))
    return TraceMgrResult(pResult, ERR_PARAMETER, RTS_INVALID_HANDLE);
  RTS_RESULT r = ERR_OK;
  // Names are compared without regard to case here, so "Trace" and "TRACE" count as duplicates.
  if (TraceMgrPacketOpen(Text(pConfig->pszName), &r) != RTS_INVALID_HANDLE)
    return TraceMgrResult(pResult, ERR_DUPLICATE, RTS_INVALID_HANDLE);
  if (s_hPacketPool == RTS_INVALID_HANDLE) return TraceMgrResult(pResult, ERR_NOTINITIALIZED, RTS_INVALID_HANDLE);
  // Clients create packets: no more than the setting allows.
  RTS_I32 nPackets = 0;
  TraceMgrListLock();
  FOR_PACKETS(q) {
    (void)q;
    nPackets++;
  }
  TraceMgrListUnlock();
  // With a setting of 0 or less this refuses every packet.
  if (nPackets >= s_iMaxPackets) return TraceMgrResult(pResult, ERR_NOMEMORY, RTS_INVALID_HANDLE);
  auto* p = static_cast<TracePacket*>(MemPoolGetBlock2(s_hPacketPool, 1, TRACE_COMPONENT_NAME, &r));
  if (p == nullptr) return TraceMgrResult(pResult, ERR_NOMEMORY, RTS_INVALID_HANDLE);
  memset(static_cast<void*>(p), 0, sizeof(*p));
  // A pool with block size 0 holds no blocks of its own. It serves as list head and lock for
  // records whose memory comes from the common record pool.
  p->hRecordList = MemPoolCreateStatic(0, sizeof(p->abyRecordList), p->abyRecordList, &r);
  p->ulState = TRACE_PACKET_ENABLED;
  p->ulTriggerState = TRACE_TRIGGER_NONE;
  p->EveryNCycles = pConfig->EveryNCycles;
  p->BufferEntries = pConfig->BufferEntries;
  p->Flags = pConfig->Flags;
  p->hTask = RTS_INVALID_HANDLE;
  // Each step runs only if those before it succeeded. The memset above left the names not yet set
  // empty, so ReleasePacket can delete them in any case.
  bool bFailed = p->hRecordList == RTS_INVALID_HANDLE;
  bFailed = bFailed || SetName(&p->Name, Text(pConfig->pszName)) != ERR_OK;
  bFailed = bFailed || SetName(&p->ApplicationName, Text(pConfig->pszApplicationName)) != ERR_OK;
  bFailed = bFailed || SetName(&p->IecTaskName, Text(pConfig->pszIecTaskName)) != ERR_OK;
  bFailed = bFailed || SetName(&p->Comment, Text(pConfig->pszComment)) != ERR_OK;
  const TraceTrigger* pTrigger = pConfig->pTrigger.get();
  if (!bFailed && pTrigger != nullptr) {
    // The structure copy still carries the caller's name pointer. The text is copied separately
    // and the pointer redirected further down.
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
    return TraceMgrResult(pResult, ERR_NOMEMORY, RTS_INVALID_HANDLE);
  }
  // Redirects the copied structures to the packet's own texts, also when there was no trigger or
  // condition; the fields then point at an empty name, not at null.
  SetTextField(&p->Trigger.Variable.pszName, &p->TriggerVariableName);
  SetTextField(&p->Condition.pszName, &p->ConditionVariableName);
  if (pTrigger != nullptr) {
    // The number of samples to take after the trigger is either given directly or a percentage of
    // the buffer: position 50 with 200 entries gives 100. The product is formed in 64 bits, so a
    // large entry count cannot overflow before the division.
    p->ulPostTrigger = (p->Trigger.Flags & TRACE_TRIGGER_FLAG_UPDATES) != 0
                           ? p->Trigger.UpdatesAfterTrigger
                           : static_cast<RTS_UI32>(static_cast<RTS_UI64>(p->Trigger.Position) * p->BufferEntries / 100);
    p->ulTriggerState = TRACE_TRIGGER_ENABLED;
    Post(EVT_TracePacketStateChanged, p);
  }
  if (pCondition != nullptr) p->Flags = TRACE_PACKET_FLAG_CONDITION;
  const char* pszApp = TraceMgrName(&p->ApplicationName);
  // A missing application is no error: the packet is created without a data GUID and its addresses
  // are resolved again by name at each fetch.
  APPLICATION* pApp = pszApp[0] != 0 && pICmpApp != nullptr ? pICmpApp->IAppFindApplicationByName(pszApp, nullptr) : nullptr;
  if (pApp != nullptr) pICmpApp->IAppGetDataGuid(pApp, &p->DataGuid);
  const char* pszTask = TraceMgrName(&p->IecTaskName);
  // Finds the task by its exact name within the application. If there is none, hTask stays invalid
  // and no slot callback is attached; such a packet can still be sampled by name through
  // TraceMgrDeviceTaskUpdate.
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
  // From here on the handle can be found by other tasks, so the packet has to be filled in before
  // this line.
  MemPoolAppendUsedBlock(p);
  Post(EVT_TracePacketCreate, p);
  return TraceMgrResult(pResult, ERR_OK, static_cast<RTS_HANDLE>(p));
}

// The caller holds the lock of the packet's record list. The event goes out first, while the
// record is still in the list and its name and buffer exist for the receivers.
static RTS_RESULT RemoveRecord(TracePacket* p, TraceRecord* r) {
  Post(EVT_TraceRemoveRecord, p, r);
  MemPoolRemoveUsedBlockFromPool(r, p->hRecordList);
  DeleteName(&r->Name);
  if (r->pBuffer != nullptr) {
    SysMemFreeData(TRACE_COMPONENT_NAME, r->pBuffer);
    // Gives back exactly what TraceMgrRecordAdd reserved, which counts an empty buffer as one
    // byte. If the two sums differed, the total would drift away from the real use.
    s_ullBufferBytes -= r->ulBufferSize > 0 ? r->ulBufferSize : 1;
  }
  r->pBuffer = nullptr;
  MemPoolPutBlock(r);
  return ERR_OK;
}

// With bAlways the event is posted even if the state does not change, so each start or stop is
// reported; enabling and disabling report only real changes.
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

// Stops the packet, removes its records one by one, then unlinks and releases it, all under the
// list lock. The handle is invalid afterwards, and a later call with it fails with ERR_PARAMETER
// because the lookup no longer finds it.
RTS_RESULT TraceMgrPacketDelete(RTS_HANDLE hPacket) {
  TracePacketGuard p(hPacket);
  if (!p) return ERR_PARAMETER;
  Post(EVT_TracePacketDelete, p.get());
  SetState(p.get(), TRACE_PACKET_STOPPED, true);
  SetTriggerStateOf(p.get(), TRACE_TRIGGER_NONE);
  MemPoolLock(p->hRecordList);
  for (RTS_BCB* b = TraceMgrFirstUsed(p->hRecordList); b != nullptr;) {
    // The successor is read before the removal, since the block and its header go back to the
    // pool.
    RTS_BCB* pNext = b->pNext.get();
    RemoveRecord(p.get(), static_cast<TraceRecord*>(TraceMgrDataOf(b)));
    b = pNext;
  }
  MemPoolUnlock(p->hRecordList);
  // Unlinking comes before the release; a block returned while still in the used list would leave
  // the list pointing at free memory.
  MemPoolRemoveUsedBlock(p.get());
  ReleasePacket(p.get());
  return ERR_OK;
}

// Looks a packet up by name, without regard to case. No count of users is kept, so the handle
// stays usable only until someone deletes the packet, and opening does not prevent that.
RTS_HANDLE TraceMgrPacketOpen(const char* pszName, RTS_RESULT* pResult) {
  if (pszName == nullptr) return TraceMgrResult(pResult, ERR_PARAMETER, RTS_INVALID_HANDLE);
  TraceMgrListLock();
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  FOR_PACKETS(p) if (CMUtlStrICmp(TraceMgrName(&p->Name), pszName) == 0) {
    h = p;
    break;
  }
  TraceMgrListUnlock();
  return TraceMgrResult(pResult, h != RTS_INVALID_HANDLE ? ERR_OK : ERR_NO_OBJECT, h);
}

// Checks only the handle's value, not whether the packet still exists; nothing was taken by
// opening, so there is nothing to give back.
RTS_RESULT TraceMgrPacketClose(RTS_HANDLE hPacket) { return IsHandle(hPacket) ? ERR_OK : ERR_PARAMETER; }

static void AttachToTask(TracePacket* p);

// Marks the set of records as finished. Without this flag nothing is recorded and reads return
// ERR_NOTINITIALIZED. The completion event leads to CBTraceEvents, which attaches the sampling
// callback to the packet's task.
RTS_RESULT TraceMgrPacketComplete(RTS_HANDLE hPacket) {
  TracePacketGuard p(hPacket);
  if (!p) return ERR_PARAMETER;
  p->Flags |= TRACE_PACKET_FLAG_COMPLETE;
  if ((p->Flags & TRACE_PACKET_FLAG_STORE) != 0) TraceMgrPacketStore(hPacket, nullptr);
  Post(EVT_TracePacketComplete, p.get());
  return ERR_OK;
}

RTS_RESULT TraceMgrPacketGetConfig(RTS_HANDLE hPacket, TracePacketConfiguration* pConfig) {
  TracePacketGuard p(hPacket);
  if (!p || pConfig == nullptr) return ERR_PARAMETER;
  memset(static_cast<void*>(pConfig), 0, sizeof(*pConfig));
  // The texts, the trigger and the condition are handed out as pointers into the packet, not as
  // copies. They become invalid when the packet is deleted.
  SetTextField(&pConfig->pszName, &p->Name);
  SetTextField(&pConfig->pszApplicationName, &p->ApplicationName);
  SetTextField(&pConfig->pszIecTaskName, &p->IecTaskName);
  SetTextField(&pConfig->pszComment, &p->Comment);
  // Set even when the packet was created without a trigger; it then points at a zeroed structure.
  // The same holds for the condition.
  pConfig->pTrigger.set(&p->Trigger);
  pConfig->pCondition.set(&p->Condition);
  pConfig->EveryNCycles = p->EveryNCycles;
  pConfig->BufferEntries = p->BufferEntries;
  pConfig->Flags = p->Flags;
  pConfig->DataGuid = p->DataGuid;
  return ERR_OK;
}

RTS_RESULT TraceMgrPacketGetStartTime(RTS_HANDLE hPacket, RTS_UI64* pullStartTime) {
  TracePacketGuard p(hPacket);
  if (!p || pullStartTime == nullptr) return ERR_PARAMETER;
  *pullStartTime = p->ullStartTime;
  return ERR_OK;
}

RTS_HANDLE TraceMgrPacketGetFirst(RTS_RESULT* pResult) {
  TraceMgrListLock();
  RTS_BCB* b = TraceMgrFirstUsed(s_hPacketPool);
  RTS_HANDLE h = b != nullptr ? static_cast<RTS_HANDLE>(TraceMgrDataOf(b)) : RTS_INVALID_HANDLE;
  TraceMgrListUnlock();
  return TraceMgrResult(pResult, h != RTS_INVALID_HANDLE ? ERR_OK : ERR_NO_OBJECT, h);
}

// Looks the previous packet up again before following its link. If it was deleted meanwhile, the
// walk ends with ERR_PARAMETER, whereas the regular end of the list gives ERR_NO_OBJECT.
RTS_HANDLE TraceMgrPacketGetNext(RTS_HANDLE hPrevPacket, RTS_RESULT* pResult) {
  TracePacketGuard p(hPrevPacket);
  if (!p) return TraceMgrResult(pResult, ERR_PARAMETER, RTS_INVALID_HANDLE);
  // The pool's block header lies directly in front of the data a handle points at; its pNext leads
  // to the next used block.
  RTS_BCB* b = reinterpret_cast<RTS_BCB*>(reinterpret_cast<RTS_UI8*>(p.get()) - sizeof(RTS_BCB))->pNext.get();
  RTS_HANDLE h = b != nullptr ? static_cast<RTS_HANDLE>(TraceMgrDataOf(b)) : RTS_INVALID_HANDLE;
  return TraceMgrResult(pResult, h != RTS_INVALID_HANDLE ? ERR_OK : ERR_NO_OBJECT, h);
}

// A packet with a trigger goes back to waiting; one whose trigger is off stays off. Clearing the
// per-record counters makes the post-trigger samples count from zero again. No state event is
// posted.
static void ResetTrigger(TracePacket* p) {
  if (p->ulTriggerState != TRACE_TRIGGER_NONE) p->ulTriggerState = TRACE_TRIGGER_ENABLED;
  p->ulTriggerClockTime = 0;
  p->ullTriggerTime = 0;
  FOR_RECORDS(p, r) r->ulSamplesSinceTrigger = 0;
}

// Starts with empty buffers: earlier samples are given up by resetting the offsets, not by erasing
// them. The trigger is set back before the state changes, so the first sample already meets a
// waiting trigger.
RTS_RESULT TraceMgrPacketStart(RTS_HANDLE hPacket) {
  TracePacketGuard p(hPacket);
  if (!p) return ERR_PARAMETER;
  SemEnter();
  FOR_RECORDS(p.get(), r) {
    r->ulWriteOffset = 0;
    r->ulOldestOffset = NO_OFFSET;
  }
  SemLeave();
  ResetTrigger(p.get());
  // A start time already present is kept, so stopping and starting again continues the same time
  // base. TraceMgrPacketRestart clears it to get a new one.
  if (p->ullStartTime == 0) p->ullStartTime = Now(p.get());
  SetState(p.get(), TRACE_PACKET_STARTED, true);
  return ERR_OK;
}

RTS_RESULT TraceMgrPacketStop(RTS_HANDLE hPacket) {
  TracePacketGuard p(hPacket);
  if (!p) return ERR_PARAMETER;
  SetState(p.get(), TRACE_PACKET_STOPPED, true);
  return ERR_OK;
}

RTS_RESULT TraceMgrPacketRestart(RTS_HANDLE hPacket) {
  // The guard spans both steps, so no other task can delete the packet between stop and start. An
  // unknown handle is caught by the stop, which returns before p is used.
  TracePacketGuard p(hPacket);
  RTS_RESULT r = TraceMgrPacketStop(hPacket);
  if (r != ERR_OK) return r;
  p->ullStartTime = 0;
  return TraceMgrPacketStart(hPacket);
}

RTS_RESULT TraceMgrPacketEnable(RTS_HANDLE hPacket) {
  TracePacketGuard p(hPacket);
  if (!p) return ERR_PARAMETER;
  SetState(p.get(), TRACE_PACKET_ENABLED, false);
  return ERR_OK;
}

RTS_RESULT TraceMgrPacketDisable(RTS_HANDLE hPacket) {
  TracePacketGuard p(hPacket);
  if (!p) return ERR_PARAMETER;
  SetState(p.get(), TRACE_PACKET_DISABLED, false);
  return ERR_OK;
}

RTS_RESULT TraceMgrPacketGetState(RTS_HANDLE hPacket, TraceState* pState) {
  TracePacketGuard p(hPacket);
  if (!p || pState == nullptr) return ERR_PARAMETER;
  pState->ulState = p->ulState;
  pState->ulReserved = 0;
  pState->ullStartTime = p->ullStartTime;
  pState->ulTriggerState = p->ulTriggerState;
  pState->ulTriggerClockTime = p->ulTriggerClockTime;
  pState->ullTriggerTime = p->ullTriggerTime;
  return ERR_OK;
}

// Copies state and times together. Setting the state already in force does nothing, so a trigger
// time once recorded is not overwritten by a second report.
RTS_RESULT TraceMgrPacketSetTriggerState(RTS_HANDLE hPacket, TriggerState* pState) {
  TracePacketGuard p(hPacket);
  if (!p || pState == nullptr) return ERR_PARAMETER;
  if (pState->ulTriggerState == p->ulTriggerState) return ERR_OK;
  p->ulTriggerState = pState->ulTriggerState;
  p->ulTriggerClockTime = pState->ulTriggerClockTime;
  p->ullTriggerTime = pState->ullTriggerTime;
  // A zero time means that the trigger happens now: the times are taken here and the trigger event
  // is posted. A caller that brings its own time sets the state without that event.
  if (pState->ulTriggerState == TRACE_TRIGGER_TRIGGERED && pState->ullTriggerTime == 0) {
    p->ullTriggerTime = Now(p.get());
    p->ulTriggerClockTime = pISysTimeRtc != nullptr ? pISysTimeRtc->ISysTimeRtcGet(nullptr) : 0;
    Post(EVT_TracePacketTrigger, p.get());
  }
  Post(EVT_TracePacketStateChanged, p.get());
  return ERR_OK;
}

RTS_RESULT TraceMgrPacketEnableTrigger(RTS_HANDLE hPacket) {
  TracePacketGuard p(hPacket);
  if (!p) return ERR_PARAMETER;
  SetTriggerStateOf(p.get(), TRACE_TRIGGER_ENABLED);
  return ERR_OK;
}

RTS_RESULT TraceMgrPacketDisableTrigger(RTS_HANDLE hPacket) {
  TracePacketGuard p(hPacket);
  if (!p) return ERR_PARAMETER;
  SetTriggerStateOf(p.get(), TRACE_TRIGGER_NONE);
  return ERR_OK;
}

RTS_RESULT TraceMgrPacketResetTrigger(RTS_HANDLE hPacket) {
  TracePacketGuard p(hPacket);
  if (!p) return ERR_PARAMETER;
  ResetTrigger(p.get());
  return ERR_OK;
}

/* ---- records ---------------------------------------------------------- */

static bool RefusedClass(RTS_UI32 ulClass) {
  // Strings, arrays and user types have no plain value that would fit an entry, so RecordAdd
  // refuses them.
  return ulClass == TYPE3_STRING || ulClass == TYPE3_WSTRING || ulClass == TYPE3_ARRAY || ulClass == TYPE3_USERDEF;
}

// Adds a variable with its own ring buffer. Each entry is a 4-byte timestamp followed by the
// value, so 100 entries of a 4-byte variable take 800 bytes. Every failure after the reservation
// must return the reserved bytes, and those after the pool call also the block.
RTS_HANDLE TraceMgrRecordAdd(RTS_HANDLE hPacket, TraceRecordConfiguration* pConfig, RTS_RESULT* pResult) {
  TracePacketGuard p(hPacket);
  if (!p || pConfig == nullptr || !pConfig->pszVariableName || RefusedClass(pConfig->Class) ||
      pConfig->Size > TRACE_MAX_VALUE)
    return TraceMgrResult(pResult, ERR_PARAMETER, RTS_INVALID_HANDLE);
  RTS_UI64 ullBuffer = static_cast<RTS_UI64>(p->BufferEntries) * (pConfig->Size + 4);
  // A buffer beyond 32 bits of offsets could not be addressed by its entries.
  if (ullBuffer > 0x7FFFFFFFu) return TraceMgrResult(pResult, ERR_NOMEMORY, RTS_INVALID_HANDLE);
  // The size is the client's: bounded by the share of all record buffers
  // and by what the heap can spare.
  RTS_UI64 ullTake = ullBuffer > 0 ? ullBuffer : 1;
  // Reserves first and tests the sum afterwards in one atomic step. Two tasks adding records at
  // once therefore cannot both slip under the limit, as they could with a test followed by an
  // addition. A setting of 0 or less refuses every record.
  if ((s_ullBufferBytes += ullTake) > static_cast<RTS_UI64>(s_iMaxBufferBytes > 0 ? s_iMaxBufferBytes : 0)) {
    s_ullBufferBytes -= ullTake;
    TraceMgrLog(LOG_ERROR, ERR_NOMEMORY, 0, "Trace buffer of %u bytes refused: over the limit of all trace buffers",
                static_cast<unsigned>(ullBuffer));
    return TraceMgrResult(pResult, ERR_NOMEMORY, RTS_INVALID_HANDLE);
  }
  RTS_RESULT r = ERR_OK;
  auto* rec = static_cast<TraceRecord*>(MemPoolGetBlock2(s_hRecordPool, 1, TRACE_COMPONENT_NAME, &r));
  if (rec == nullptr) {
    s_ullBufferBytes -= ullTake;
    return TraceMgrResult(pResult, ERR_NOMEMORY, RTS_INVALID_HANDLE);
  }
  memset(static_cast<void*>(rec), 0, sizeof(*rec));
  if (SetName(&rec->Name, Text(pConfig->pszVariableName)) != ERR_OK) {
    s_ullBufferBytes -= ullTake;
    MemPoolPutBlock(rec);
    return TraceMgrResult(pResult, ERR_NOMEMORY, RTS_INVALID_HANDLE);
  }
  rec->Config = *pConfig;
  // The copied configuration would otherwise keep the caller's text pointer, which may not outlive
  // the call.
  SetTextField(&rec->Config.pszVariableName, &rec->Name);
  rec->ulEntrySize = pConfig->Size + 4;
  rec->ulBufferSize = static_cast<RTS_UI32>(ullBuffer);
  rec->ulWriteOffset = 0;
  // NO_OFFSET means that the buffer has not been filled yet and the valid entries run from 0 to
  // the write offset.
  rec->ulOldestOffset = NO_OFFSET;
  rec->pBuffer = static_cast<RTS_UI8*>(SysMemTryAllocData(TRACE_COMPONENT_NAME, rec->ulBufferSize > 0 ? rec->ulBufferSize : 1, &r));
  if (rec->pBuffer == nullptr) {
    s_ullBufferBytes -= ullTake;
    TraceMgrLog(LOG_ERROR, ERR_NOMEMORY, 0, "Trace buffer of %u bytes refused: not enough memory",
                static_cast<unsigned>(ullBuffer));
    DeleteName(&rec->Name);
    MemPoolPutBlock(rec);
    return TraceMgrResult(pResult, ERR_NOMEMORY, RTS_INVALID_HANDLE);
  }
  // The record becomes visible only now, with buffer and offsets in place, so a sampling task
  // never meets a half-built one.
  MemPoolAppendUsedBlockToPool(rec, p->hRecordList);
  Post(EVT_TraceAddRecord, p.get(), rec);
  return TraceMgrResult(pResult, ERR_OK, static_cast<RTS_HANDLE>(rec));
}

RTS_RESULT TraceMgrRecordRemove(RTS_HANDLE hPacket, RTS_HANDLE hRecord) {
  TracePacketGuard p(hPacket);
  if (!p) return ERR_PARAMETER;
  MemPoolLock(p->hRecordList);
  TraceRecord* r = FindRecord(p.get(), hRecord);
  RTS_RESULT res = r != nullptr ? RemoveRecord(p.get(), r) : ERR_PARAMETER;
  MemPoolUnlock(p->hRecordList);
  return res;
}

RTS_RESULT TraceMgrRecordGetConfig(RTS_HANDLE hPacket, RTS_HANDLE hRecord, TraceRecordConfiguration* pConfig) {
  TracePacketGuard p(hPacket);
  TraceRecord* r = FindRecord(p.get(), hRecord);
  if (r == nullptr || pConfig == nullptr) return ERR_PARAMETER;
  *pConfig = r->Config;
  return ERR_OK;
}

RTS_HANDLE TraceMgrRecordGetFirst(RTS_HANDLE hPacket, RTS_RESULT* pResult) {
  TracePacketGuard p(hPacket);
  if (!p) return TraceMgrResult(pResult, ERR_PARAMETER, RTS_INVALID_HANDLE);
  RTS_BCB* b = TraceMgrFirstUsed(p->hRecordList);
  RTS_HANDLE h = b != nullptr ? static_cast<RTS_HANDLE>(TraceMgrDataOf(b)) : RTS_INVALID_HANDLE;
  return TraceMgrResult(pResult, h != RTS_INVALID_HANDLE ? ERR_OK : ERR_NO_OBJECT, h);
}

RTS_HANDLE TraceMgrRecordGetNext(RTS_HANDLE hPacket, RTS_HANDLE hPrevRecord, RTS_RESULT* pResult) {
  TracePacketGuard p(hPacket);
  TraceRecord* r = FindRecord(p.get(), hPrevRecord);
  if (r == nullptr) return TraceMgrResult(pResult, ERR_PARAMETER, RTS_INVALID_HANDLE);
  RTS_BCB* b = reinterpret_cast<RTS_BCB*>(reinterpret_cast<RTS_UI8*>(r) - sizeof(RTS_BCB))->pNext.get();
  RTS_HANDLE h = b != nullptr ? static_cast<RTS_HANDLE>(TraceMgrDataOf(b)) : RTS_INVALID_HANDLE;
  return TraceMgrResult(pResult, h != RTS_INVALID_HANDLE ? ERR_OK : ERR_NO_OBJECT, h);
}

/* ---- fetching values -------------------------------------------------- */

enum Fetch { FETCH_OK, FETCH_FAILED, FETCH_NONE };

// Resolves the application by name at each call and keeps no pointer, because the application may
// have been deleted or loaded anew since the last fetch.
APPLICATION* TraceMgrAppOf(const TracePacket* p) {
  const char* psz = TraceMgrName(&p->ApplicationName);
  if (pICmpApp == nullptr || psz[0] == 0) return nullptr;
  return pICmpApp->IAppFindApplicationByName(psz, nullptr);
}

// The bytes [area + offset, + size) when they lie inside the allocated
// area; null otherwise.
static RTS_UI8* InArea(APPLICATION* pApp, RTS_UI32 ulArea, RTS_UI32 ulOffset, RTS_UI32 ulSize) {
  if (pApp == nullptr || ulArea >= APP_NUM_OF_AREAS) return nullptr;
  RTS_UI8* pBase = pApp->apArea[ulArea].get();
  // The sum is formed in 64 bits: offset 0xFFFFFFFE with size 4 would wrap to 2 in 32 bits and
  // pass the test.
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
    // The start is compared with the base first, so the subtraction cannot go below zero. A range
    // that spans two neighbouring areas is refused, since it must fit in one.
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
  // The area flag is tested before the absolute flag, because both together mean something of
  // their own: the place in the area holds a 32-bit pointer to the value. Changing the order would
  // read such an address as an absolute one.
  if ((ulFlags & TRACE_ADDR_AREA) != 0) {
    APPLICATION* pApp = TraceMgrAppOf(p);
    bool bPointer = (ulFlags & TRACE_ADDR_ABSOLUTE) != 0;
    RTS_UI8* pAt = InArea(pApp, a->AreaOffset.Area, a->AreaOffset.Offset, bPointer ? 4 : ulSize);
    if (pAt == nullptr) return FETCH_FAILED;
    if (bPointer) {
      RTS_UI32 ulTarget = 0;
      memcpy(&ulTarget, pAt, 4);
      // The pointer comes from application data and can hold anything, for example 0 before it is
      // initialised, so its target is checked before it is followed.
      if (ulTarget == 0 || !InAnyArea(pApp, ulTarget, ulSize, false)) return FETCH_FAILED;
      pAt = reinterpret_cast<RTS_UI8*>(static_cast<uintptr_t>(ulTarget));
    }
    memcpy(pDest, pAt, ulSize);
    return FETCH_OK;
  }
  if ((ulFlags & TRACE_ADDR_ABSOLUTE) != 0) {
    RTS_UI32 ul = a->Absolute.Address;
    if (ul == 0 || !InAnyArea(TraceMgrAppOf(p), ul, ulSize, false)) return FETCH_FAILED;
    memcpy(pDest, reinterpret_cast<RTS_UI8*>(static_cast<uintptr_t>(ul)), ulSize);
    return FETCH_OK;
  }
  if ((ulFlags & TRACE_ADDR_IOPARAMETER) != 0) {
    if (pICmpIoMgr == nullptr) return FETCH_FAILED;
    RTS_UI64 ullBitOffset = static_cast<RTS_UI64>(a->IoParameter.ByteOffset) * 8;
    // The I/O manager takes a 32-bit bit offset. Byte offset 0x1FFFFFFF still fits as 0xFFFFFFF8,
    // whereas 0x20000000 would become 0x100000000 and is refused.
    if (ullBitOffset > 0xFFFFFFFFu) return FETCH_FAILED;
    RTS_RESULT r = pICmpIoMgr->IIoMgrReadParameter(static_cast<RTS_UI16>(a->IoParameter.ModuleType), a->IoParameter.Instance,
                                                   a->IoParameter.ParameterID, pDest, ulSize * 8,
                                                   static_cast<RTS_UI32>(ullBitOffset));
    return r == ERR_OK ? FETCH_OK : FETCH_FAILED;
  }
  if ((ulFlags & TRACE_ADDR_PROPERTY) != 0) {
    APPLICATION* pApp = TraceMgrAppOf(p);
    RTS_UI8* pInstance = InArea(pApp, a->Property.InstanceArea, a->Property.InstanceOffset, 1);
    // This cell holds the address of the getter's entry. Only that entry is checked against the
    // code areas; the call itself is given the cell.
    auto* pCell = reinterpret_cast<RTS_UI32*>(
        InArea(pApp, a->Property.PropertyFunctionArea, a->Property.PropertyFunctionOffset, 4));
    if (pInstance == nullptr || pCell == nullptr) return FETCH_FAILED;
    RTS_UI32 ulEntry = 0;
    memcpy(&ulEntry, pCell, 4);
    if (ulEntry == 0 || !InAnyArea(pApp, ulEntry, 1, true)) return FETCH_FAILED;
    // The getter writes into a local buffer of the largest value size, so a result wider than
    // ulSize does not run past the caller's destination.
    RTS_UI8 aby[TRACE_MAX_VALUE] = {0};
    if (pICmpApp->IAppCallGetProperty(pInstance, pCell, aby, sizeof(aby)) != ERR_OK) return FETCH_FAILED;
    memcpy(pDest, aby, ulSize);
    return FETCH_OK;
  }
  return FETCH_NONE;
}

/* ---- recording -------------------------------------------------------- */

static bool IsTraceActive(const TracePacket* p, const TraceRecord* r) {
  // A packet records only when it is both complete and started. With a null record the
  // post-trigger count is left out, which lets the task callbacks go on until the update itself
  // stops the packet.
  if ((p->Flags & TRACE_PACKET_FLAG_COMPLETE) == 0 || p->ulState != TRACE_PACKET_STARTED) return false;
  if (p->ulTriggerState != TRACE_TRIGGER_TRIGGERED || r == nullptr) return true;
  // The counter is compared before the sample is written and raised after it. With ulPostTrigger 2
  // the samples at counts 0, 1 and 2 are taken; the next attempt finds 3 and ends the recording.
  return r->ulSamplesSinceTrigger <= p->ulPostTrigger;
}

// Only a one-byte condition is evaluated. Another size, or a value that cannot be read, counts as
// fulfilled, so a broken condition records too much and not nothing.
static bool CheckCondition(const TracePacket* p) {
  if (p->Condition.Size != 1) return true;
  RTS_UI8 by = 0;
  if (FetchValue(p, &p->Condition.Address, 1, &by) != FETCH_OK) return true;
  return by != 0;
}

// Sets bit 1, the mask 2 that WriteTrace tests. Writers set it before they touch the buffer, so
// that a reader copying at that moment learns its copy may be torn.
static void MarkUpdate(TraceRecord* r) { SysCpuTestAndSetBit(&r->ulUpdateMark, 4, 1, 1); }

// Steps 1 to 3 of a sample: 0 to go on, else the result to return.
static RTS_RESULT MayWrite(TracePacket* p, TraceRecord* r) {
  if (!IsTraceActive(p, r)) {
    // The packet counts as finished once a triggered record has its post-trigger samples: the
    // first record to get here stops the whole packet. The internal mark tells the update
    // functions to report ERR_OK.
    if (p->ulTriggerState == TRACE_TRIGGER_TRIGGERED && p->ulState != TRACE_PACKET_STOPPED) {
      SetState(p, TRACE_PACKET_STOPPED, true);
      return ERR_TRACE_STOPPED_MARK;
    }
    return ERR_NOTINITIALIZED;
  }
  // The counter advances on skipped cycles too, as it measures calls and not entries. With
  // EveryNCycles 3, calls 3, 6 and 9 are recorded; 0 and 1 both record each call.
  r->ulUpdateCounter++;
  if (p->EveryNCycles >= 2 && r->ulUpdateCounter % p->EveryNCycles != 0) return ERR_TRACE_SKIPPED;
  return ERR_OK;
}

// Moves the write offset around the ring. Once the end has been reached, the oldest entry is the
// one to be overwritten next, so both offsets stay equal from then on. With a 24-byte buffer and
// 8-byte entries, the third write takes 16 to 0 and sets the oldest offset to 0; the fourth moves
// both to 8.
static void AdvanceWrite(TraceRecord* r, RTS_UI32 ulBytes) {
  RTS_UI32 ulOld = r->ulWriteOffset;
  r->ulWriteOffset = static_cast<RTS_UI32>((static_cast<RTS_UI64>(ulOld) + ulBytes) % r->ulBufferSize);
  bool bReachedEnd = static_cast<RTS_UI64>(ulOld) + ulBytes >= r->ulBufferSize;
  if (r->ulOldestOffset == NO_OFFSET && !bReachedEnd) return;
  r->ulOldestOffset = r->ulWriteOffset;
}

// Appends one entry. The value comes from pValue, whose size must match the record's, or is
// fetched from the configured address when pValue is null. The write offset moves only at the end,
// so a failed fetch leaves no entry behind.
RTS_RESULT TraceMgrRecordUpdate3(RTS_HANDLE hPacket, RTS_HANDLE hRecord, RTS_UI8* pValue, RTS_UI32 ulSize) {
  TracePacketGuard p(hPacket);
  TraceRecord* r = FindRecord(p.get(), hRecord);
  if (r == nullptr) return ERR_PARAMETER;
  RTS_RESULT res = MayWrite(p.get(), r);
  if (res == ERR_TRACE_STOPPED_MARK) return ERR_OK;
  if (res != ERR_OK) return res;
  // A packet with zero buffer entries has room for no entry; the call succeeds without writing.
  // This also keeps the modulo in AdvanceWrite from dividing by zero.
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
    // Fetched into a local first, so a failure does not damage the entry at this place, which in a
    // full ring is still the oldest valid one.
    Fetch f = FetchValue(p.get(), &r->Config.Address, ulSizeOfValue, aby);
    if (f == FETCH_FAILED) {
      SemLeave();
      return ERR_FAILED;
    }
    // With an address that names no source only the timestamp is written, and the value bytes keep
    // their former content.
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

// Appends ready-made entries that already carry their timestamps, so ulSize must be a multiple of
// the entry size. The start state and the cycle counter apply to the call as a whole, not to each
// entry.
RTS_RESULT TraceMgrRecordUpdate2(RTS_HANDLE hPacket, RTS_HANDLE hRecord, RTS_UI8* pEntries, RTS_UI32 ulSize) {
  TracePacketGuard p(hPacket);
  TraceRecord* r = FindRecord(p.get(), hRecord);
  if (r == nullptr || pEntries == nullptr) return ERR_PARAMETER;
  RTS_RESULT res = MayWrite(p.get(), r);
  if (res == ERR_TRACE_STOPPED_MARK) return ERR_OK;
  if (res != ERR_OK) return res;
  if (ulSize % r->ulEntrySize != 0) return ERR_FAILED;
  if (r->ulBufferSize == 0) return ERR_OK;
  // More entries than the buffer holds: only the newest fit.
  if (ulSize > r->ulBufferSize) {
    // Rounds down to whole entries: 40 bytes for a 24-byte buffer with 8-byte entries drop the
    // first 16 and keep the last 24.
    RTS_UI32 ulDrop = (ulSize - r->ulBufferSize) / r->ulEntrySize * r->ulEntrySize;
    pEntries += ulDrop;
    ulSize -= ulDrop;
  }
  MarkUpdate(r);
  SemEnter();
  // Splits the copy at the end of the ring. Writing 24 bytes at offset 16 of a 24-byte buffer puts
  // 8 bytes at the end and 16 at the start.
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
  // Copied out because the byte arrays need not be aligned for T.
  T v, q, l;
  memcpy(&v, pv, sizeof(T));
  memcpy(&q, pq, sizeof(T));
  memcpy(&l, pl, sizeof(T));
  // The level itself belongs to the far side of the crossing: with level 10, going from 9 to 10
  // rises, but from 10 to 11 does not, as the crossing was already seen. For floating point, a NaN
  // makes every comparison false and so never fires.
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

// Reduces the IEC types to the representation that decides size and sign of a comparison;
// enumerations are read as signed 16-bit values. A class not listed gives VK_NONE, with which a
// trigger never fires.
ValueKind TraceMgrKindOf(RTS_UI32 ulClass) {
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
  switch (TraceMgrKindOf(p->Trigger.Variable.Class)) {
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

// Advances the trigger by one observation: enabled becomes armed, armed becomes triggered when the
// value crosses the level. ERR_OK means triggered, now or earlier; ERR_FAILED is also the ordinary
// answer while still waiting.
RTS_RESULT TraceMgrPacketCheckTrigger(RTS_HANDLE hPacket) {
  TracePacketGuard p(hPacket);
  if (!p) return ERR_PARAMETER;
  if (p->ulTriggerState == TRACE_TRIGGER_NONE) return ERR_NOTINITIALIZED;
  if (p->ulTriggerState == TRACE_TRIGGER_TRIGGERED) return ERR_OK;
  RTS_UI8 aby[TRACE_MAX_VALUE] = {0};
  // Limits the size to the local buffer, since the trigger's size comes from the configuration and
  // was not checked when the packet was created.
  RTS_UI32 ulSize = p->Trigger.Variable.Size < TRACE_MAX_VALUE ? p->Trigger.Variable.Size : TRACE_MAX_VALUE;
  if (FetchValue(p.get(), &p->Trigger.Variable.Address, ulSize, aby) == FETCH_FAILED) return ERR_FAILED;
  TriggerState ts = {0, 0, 0};
  // The first observation has no predecessor to compare with, so it only stores the value and arms
  // the trigger. A value already beyond the level at the start therefore does not fire.
  if (p->ulTriggerState != TRACE_TRIGGER_ARMED) {
    ts.ulTriggerState = TRACE_TRIGGER_ARMED;
    TraceMgrPacketSetTriggerState(hPacket, &ts);
    memcpy(p->PreviousTriggerValue.abyValue, aby, sizeof(aby));
    return ERR_FAILED;
  }
  bool bFired = Fires(p.get(), aby);
  // Stored after the comparison; done earlier, the value would be compared with itself and no edge
  // would ever be seen.
  memcpy(p->PreviousTriggerValue.abyValue, aby, sizeof(aby));
  if (!bFired) return ERR_FAILED;
  ts.ulTriggerState = TRACE_TRIGGER_TRIGGERED;
  TraceMgrPacketSetTriggerState(hPacket, &ts);
  return ERR_OK;
}

// Tells whether the cycle callbacks may read the value themselves. Records without any of these
// flags are skipped there and get values only through direct update calls.
static bool Fetched(const TraceRecord* r) {
  return (r->Config.Address.AddrFlags & (TRACE_ADDR_FETCH | TRACE_ADDR_IOPARAMETER | TRACE_ADDR_PROPERTY)) != 0;
}

// Samples packets whose task is known by name, writing directly and not through events. Triggers
// are checked for each packet, whatever its task, before the name is compared.
RTS_RESULT TraceMgrDeviceTaskUpdate(const char* pszTaskName) {
  if (pszTaskName == nullptr) return ERR_PARAMETER;
  TraceMgrListLock();
  FOR_PACKETS(p) {
    TraceMgrPacketCheckTrigger(p);
    if (!IsTraceActive(p, nullptr) || strcmp(TraceMgrName(&p->IecTaskName), pszTaskName) != 0) continue;
    // The update itself stops a packet whose records are full after its trigger.
    FOR_RECORDS(p, r) {
      if (CheckCondition(p) && Fetched(r)) TraceMgrRecordUpdate(p, r);
    }
  }
  TraceMgrListUnlock();
  return ERR_NO_OBJECT;
}

// The sampling point of an IEC task's cycle, after its outputs are written.
static void CBIecTaskSlots(RTS_HANDLE hTask) {
  auto* pDesc = static_cast<Task_Desc*>(hTask);
  const char* pszTask = pDesc != nullptr && pDesc->pInfo != nullptr ? pDesc->pInfo->pszName.get() : nullptr;
  const char* pszApp = pDesc != nullptr && pDesc->pAppl != nullptr ? pDesc->pAppl->szName : nullptr;
  TraceMgrListLock();
  FOR_PACKETS(p) {
    TraceMgrPacketCheckTrigger(p);
    // Task names are unique only within an application, so both names must match.
    if (!IsTraceActive(p, nullptr) || p->hTask == RTS_INVALID_HANDLE || pszTask == nullptr || pszApp == nullptr ||
        strcmp(TraceMgrName(&p->ApplicationName), pszApp) != 0 || strcmp(TraceMgrName(&p->IecTaskName), pszTask) != 0)
      continue;
    FOR_RECORDS(p, r) Post(EVT_TraceUpdateRecord, p, r);
  }
  TraceMgrListUnlock();
}

static void AttachToTask(TracePacket* p) {
  // A packet without a known task gets no callback and is not sampled by an IEC task's cycle.
  if (p->hTask == RTS_INVALID_HANDLE || pICmpIecTask == nullptr) return;
  pICmpIecTask->IIecTaskRegisterSlotCallback(p->hTask, TRACE_TASK_SLOT, reinterpret_cast<void*>(CBIecTaskSlots), 0);
}

static void CBTraceEvents(EventParam* pEventParam) {
  if (pEventParam == nullptr || pEventParam->pParamData.get() == nullptr) return;
  // Packet events arrive here too, although the cast names the record parameter. This works only
  // because pPacket lies at the same place in both; pRecord may be read only after the parameter
  // kind has been checked.
  const auto* e = static_cast<const EVTPARAM_TraceRecord*>(pEventParam->pParamData.get());
  switch (pEventParam->ulEvent) {
    case EVT_TracePacketComplete: {
      TracePacketGuard p(e->pPacket.get());
      if (p) AttachToTask(p.get());
      break;
    }
    case EVT_TraceUpdateRecord: {
      if (pEventParam->usParamKind != EVTPARAMID_TraceRecord) break;
      // The packet or the record may have been deleted since the event was posted, so both are
      // looked up again before use.
      TracePacketGuard p(e->pPacket.get());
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
  // Copied bytewise, because an entry of a 1-byte value is 5 bytes long and the stamps then lie at
  // unaligned offsets.
  memcpy(&ul, r->pBuffer + ulOffset, 4);
  return ul;
}

// Copies the record's entries from the first one stamped at or after
// ulTimestamp (all for 0), oldest first, into pBuffer (null: sizes only).
static RTS_RESULT WriteTrace(TraceRecord* r, RTS_UI8* pBuffer, RTS_UI32 ulTimestamp, RTS_UI32* pulSize) {
  RTS_UI32 ulStart = SysTimeGetMs();
  // The caller's size is rounded down to whole entries: 20 bytes with 8-byte entries allow 16. On
  // return *pulSize holds the bytes actually copied or available within that limit.
  RTS_UI32 ulWanted = *pulSize / r->ulEntrySize * r->ulEntrySize;
  for (;;) {
    // Clears the mark before reading. Passing once through the semaphore then waits for a writer
    // already inside; one that comes later sets the mark again and is noticed after the copy.
    SysCpuTestAndSetBit(&r->ulUpdateMark, 4, 1, 0);
    SemEnter();
    SemLeave();
    bool bWrapped = r->ulOldestOffset != NO_OFFSET;
    // In a full ring the oldest entry lies at the write offset, otherwise at 0.
    RTS_UI32 ulFirst = bWrapped ? r->ulWriteOffset : 0;
    RTS_UI32 ulAll = bWrapped ? r->ulBufferSize : r->ulWriteOffset;
    RTS_UI32 ulSkip = 0;
    if (ulTimestamp != 0) {
      while (ulSkip < ulAll && EntryStamp(r, (ulFirst + ulSkip) % r->ulBufferSize) < ulTimestamp) ulSkip += r->ulEntrySize;
    }
    RTS_UI32 ulAvailable = ulAll - ulSkip;
    RTS_UI32 ulCopy = ulAvailable < ulWanted ? ulAvailable : ulWanted;
    // ERR_TRACE_MORE tells the caller that the buffer was too small; it can go on from a later
    // timestamp.
    RTS_RESULT res = ulAvailable > ulWanted ? ERR_TRACE_MORE : ERR_OK;
    if (pBuffer != nullptr && ulCopy > 0) {
      RTS_UI32 ulFrom = static_cast<RTS_UI32>((static_cast<RTS_UI64>(ulFirst) + ulSkip) % r->ulBufferSize);
      // Copies in two parts when the range crosses the end. With 32 bytes, 8-byte entries, write
      // offset 8 and one entry skipped, reading starts at 16: 16 bytes up to the end, then 8 from
      // the start.
      RTS_UI32 ulPart = r->ulBufferSize - ulFrom < ulCopy ? r->ulBufferSize - ulFrom : ulCopy;
      memcpy(pBuffer, r->pBuffer + ulFrom, ulPart);
      if (ulCopy > ulPart) memcpy(pBuffer + ulPart, r->pBuffer, ulCopy - ulPart);
    }
    // Bounds the repetition when updates keep coming. It is tested before the mark, so a copy that
    // took too long is given up even if no update disturbed it.
    if (SysTimeGetMs() - ulStart > TRACE_READ_TIMEOUT_MS) {
      *pulSize = 0;
      return ERR_TIMEOUT;
    }
    // An update during the copy may have mixed old and new entries, so the whole attempt is
    // repeated with fresh offsets.
    if ((__atomic_load_n(&r->ulUpdateMark, __ATOMIC_SEQ_CST) & 2) != 0) continue;
    *pulSize = ulCopy;
    return res;
  }
}

RTS_RESULT TraceMgrPacketRead2(RTS_HANDLE hPacket, RTS_HANDLE hRecord, RTS_UI8* pBuffer, RTS_UI32 ulTimestamp,
                               RTS_UI32* pulSize) {
  TracePacketGuard p(hPacket);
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
  if (hRecord == RTS_INVALID_HANDLE) return TraceMgrResult(pResult, rLookup, RTS_INVALID_HANDLE);
  // The record's handle is returned even if reading it failed, with the error in pResult, so the
  // caller can still move on to the next record.
  return TraceMgrResult(pResult, TraceMgrPacketRead2(hPacket, hRecord, pBuffer, ulTimestamp, pulSize), hRecord);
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
  TracePacketGuard p(hPacket);
  if (!p) return ERR_PARAMETER;
  if ((p->Flags & TRACE_PACKET_FLAG_COMPLETE) == 0) return ERR_NOTINITIALIZED;
  if (p->ulState == TRACE_PACKET_STARTED) Post(EVT_TracePacketSample, p.get());
  return ERR_OK;
}

RTS_RESULT TraceMgrPacketReadEnd(RTS_HANDLE hPacket) {
  TracePacketGuard p(hPacket);
  if (!p) return ERR_PARAMETER;
  return (p->Flags & TRACE_PACKET_FLAG_COMPLETE) == 0 ? ERR_NOTINITIALIZED : ERR_OK;
}

/* ---- application events ----------------------------------------------- */

static void DeletePacketsOf(const char* pszApp) {
  TraceMgrListLock();
  // Deleting frees the block the loop stands on, so the walk starts again from the head after each
  // deletion and ends with a pass that finds no match.
  for (bool bAgain = true; bAgain;) {
    bAgain = false;
    FOR_PACKETS(p) if (strcmp(TraceMgrName(&p->ApplicationName), pszApp) == 0) {
      TraceMgrPacketDelete(p);
      bAgain = true;
      break;
    }
  }
  TraceMgrListUnlock();
}

static void CBIecApplication(EventParam* pEventParam) {
  if (pEventParam == nullptr) return;
  if (pEventParam->ulEvent == EVT_AllBootprojectsLoaded) {
    TraceRestoreAll();
    return;
  }
  // The all-loaded event is handled above this line because it needs no parameter; the remaining
  // events are dropped unless they carry one.
  if (pEventParam->usParamVersion == 0 || pEventParam->pParamData.get() == nullptr) return;
  if (pEventParam->ulEvent != EVT_PrepareDelete && pEventParam->ulEvent != EVT_PrepareExit) return;
  APPLICATION* pApp = static_cast<const EVTPARAM_CmpApp*>(pEventParam->pParamData.get())->pApp.get();
  if (pApp != nullptr) DeletePacketsOf(pApp->szName);
}

/* ---- IEC functions ---------------------------------------------------- */

static RTS_HANDLE H(RTS_UI32 ul) { return FromIecHandle(ul); }

// Each wrapper unpacks the parameter block of an IEC call and stores the result in it. The
// function name matters, since ExportFunctions registers it as text through #fn.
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
// Returns from the surrounding function at the first failure, so the exports after it are not
// registered.
#define TRACE_EXPORT_ONE(fn, sig, ver) \
  if (ExportOne(#fn, reinterpret_cast<RTS_VOID_FCTPTR>(fn), (sig), (ver)) != ERR_OK) return ERR_FAILED;
static RTS_RESULT ExportFunctions(void) {
  CMPTRACEMGR_EXPORTS(TRACE_EXPORT_ONE)
  return ERR_OK;
}

/* ---- hooks ------------------------------------------------------------ */

static const RTS_UI32 s_aulOwnEvents[] = {EVT_TracePacketComplete, EVT_TracePacketDelete, EVT_TraceUpdateRecord};

// The limits are read first, before the pools exist and packets can be created. The service
// handler is registered last, so a request finds pools and events ready.
static void HookInit2(void) {
  RTS_RESULT r = ERR_OK;
  if (pICmpSettings != nullptr)
    pICmpSettings->ISettgGetIntValue(TRACE_SETTINGS_SECTION, TRACE_KEY_MAX_BUFFER_BYTES, &s_iMaxBufferBytes,
                                     TRACE_MAX_BUFFER_BYTES_DEFAULT, 0);
  if (pICmpSettings != nullptr)
    pICmpSettings->ISettgGetIntValue(TRACE_SETTINGS_SECTION, TRACE_KEY_MAX_PACKETS, &s_iMaxPackets,
                                     TRACE_MAX_PACKETS_DEFAULT, 0);
  s_hPacketPool = MemPoolCreateStatic(sizeof(TracePacket), sizeof(s_abyPacketPool), s_abyPacketPool, &r);
  s_hRecordPool = MemPoolCreateStatic(sizeof(TraceRecord), sizeof(s_abyRecordPool), s_abyRecordPool, &r);
  for (int i = 0; i < NUM_EVENTS; i++)
    s_ahEvents[i] = pICmpEventMgr != nullptr
                        ? pICmpEventMgr->IEventCreate(0x00010001u + static_cast<RTS_UI32>(i), CMPID_CmpTraceMgr, nullptr)
                        : RTS_INVALID_HANDLE;
  if (pICmpSrv != nullptr) pICmpSrv->IServerRegisterServiceHandler3(SRV_GROUP_TRACE, TarceMgrServiceHandler);
}

// A failure is added to *pFailed with a bitwise or and does not keep the other events from being
// opened. The sum only tells that something failed, not which code it was.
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

// Registers the callbacks in a later phase than the events were created. Failures are collected
// and logged once; the component runs on without the missing notifications.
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
  if (rFailed != ERR_OK) TraceMgrLog(LOG_ERROR, rFailed, 1, "Creating events failed");
}

static void CloseAppEvent(RTS_HANDLE* ph) {
  if (*ph == RTS_INVALID_HANDLE) return;
  pICmpEventMgr->IEventUnregisterCallbackFunction(*ph, CBIecApplication);
  pICmpEventMgr->IEventClose(*ph);
  *ph = RTS_INVALID_HANDLE;
}

// Unregisters the callbacks before HookExit2 deletes the packets and events, so the deletions
// there no longer call back into this component.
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
  // Only after the packets are gone, because deleting a packet still posts through these handles.
  for (RTS_HANDLE& h : s_ahEvents) {
    if (h != RTS_INVALID_HANDLE && pICmpEventMgr != nullptr) pICmpEventMgr->IEventDelete(h);
    h = RTS_INVALID_HANDLE;
  }
  // The record pool goes after the packets, which returned their records to it one by one.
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
      // Stored in this phase because CH_EXIT2 deletes the packets.
      TraceStoreAll();
      break;
    case CH_EXIT3:
      HookExit3();
      break;
    case CH_EXIT2:
      HookExit2();
      break;
    case CH_EXIT:
      // Deleted in the last phase; with the handle invalid, SemEnter and SemLeave do nothing.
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

// Forgets handles of an earlier load without freeing them, so the exit hooks must have run before
// the component is entered again. Clearing s_bRestored allows a new restore.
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
