/*
 * Listens to the trace manager's packet events and acts on motion packets. A completed one is
 * remembered in s_vMotionPackets; the first hooks the wrapper's callback into the real-time
 * component, and deleting the last unhooks it. When a complete motion packet starts running, its
 * records are checked and untraceable parameters removed. The hooks build on each other: CH_INIT
 * creates the wrapper, CH_INIT2 takes its callback pointer and CH_INIT3 subscribes to the events,
 * so the pointer is set before an event needs it. TracesShow stands apart and prints what the same
 * trace manager interface reports.
 */
#include "CmpOrimTrace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "CM.h"
#include "CmpLog.h"
#include "CmpOrimRtp.h"
#include "Diag.h"
#include "GlobalDebug.h"
#include "Kel7Identifizierbar.h"
#include "Kel7Par.h"
#include "ObjVerwObjektContr.h"

CMP_CM_STATICS

#define CMPORIMTRACE_IMPORTS(I) I(CmpLog) I(CmpEventMgr) I(CmpTraceMgr) I(CM)
CMP_IMPORT_POINTERS(CMPORIMTRACE_IMPORTS)

CCmpOrimTrace* s_pCCmpOrimTrace = nullptr;
ICmpEventCallback* s_pICallback = nullptr;
// Kept equal to the size of s_vMotionPackets: completion, deletion and reset here change both
// together.
RTS_I32 s_lTraceSystemMotionTask = 0;

namespace {

constexpr int kDebugComponent = 89;
constexpr int kDebugModule = 4;
constexpr int kCodeVariableNotTraced = 322;
// Longest name handed to a message, without the terminating zero.
constexpr size_t kNameChars = 14;
constexpr const char kMotionTaskName[] = "SystemMotionTask";
constexpr RTS_UI32 kStateRunning = 3;

// The complete motion packets counted: a packet completed twice counts
// once, and only these count down at their deletion.
std::vector<const TracePacket*> s_vMotionPackets;

// The arguments are evaluated only while global debugging is on, so they must have no side effects
// the code relies on. The do/while makes the macro one statement after an if.
#define CMPORIMTRACE_DEBUG(level, ...)                                                               \
  do {                                                                                              \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                             \
      CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, (level), 0x80000000, __LINE__, __VA_ARGS__); \
  } while (0)

// Narrows a pointer to the width %x expects. With 64-bit pointers the upper half is lost, so the
// result is good for printing only.
unsigned Word(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// bAllocated decides whether the name lies behind the pointer or in the inline array. A null
// pointer reads as an empty name, so the result can go straight into strncmp.
const char* NameOf(const TraceName& n) {
  if (n.bAllocated) return n.psz != nullptr ? n.psz : "";
  return n.sz;
}

// The parameter is cast without looking at its kind, so call this only for events that carry an
// EVTPARAM_TracePacket. A packet value of 0xFFFFFFFF counts as no packet, just like null.
TracePacket* PacketOf(const EventParam* p) {
  auto* pParam = static_cast<EVTPARAM_TracePacket*>(p->pParamData.get());
  if (pParam == nullptr) return nullptr;
  TracePacket* pPacket = pParam->pPacket.get();
  return reinterpret_cast<RTS_UINTPTR>(pPacket) == 0xFFFFFFFFu ? nullptr : pPacket;
}

// The callback is registered only on the step from 0 to 1. Completing A, A again and then B gives
// counts 1, 1 and 2 with one registration.
void PacketComplete(TracePacket* pPacket) {
  if (pPacket == nullptr || !isTaskSystemMotionTask(pPacket)) return;
  if (std::find(s_vMotionPackets.begin(), s_vMotionPackets.end(), pPacket) != s_vMotionPackets.end()) return;
  if (s_lTraceSystemMotionTask == 0) ICmpOrimRtp::IRegisterTraceSystemMotionTaskCallback(s_pICallback, nullptr);
  s_vMotionPackets.push_back(pPacket);
  s_lTraceSystemMotionTask++;
}

// The packet is looked up by its address and not read, so one that was never counted changes
// nothing. With two packets counted, the first deletion goes from 2 to 1 and keeps the callback;
// the second finds the count at 1 and unregisters it.
void PacketDelete(TracePacket* pPacket) {
  auto it = std::find(s_vMotionPackets.begin(), s_vMotionPackets.end(), pPacket);
  if (pPacket == nullptr || it == s_vMotionPackets.end()) return;
  s_vMotionPackets.erase(it);
  if (s_lTraceSystemMotionTask == 1) ICmpOrimRtp::IUnRegisterTraceSystemMotionTaskCallback(s_pICallback);
  s_lTraceSystemMotionTask--;
}

// Only records that name a parameter are checked, either by its numbers or by its name. Area and
// absolute addresses match neither branch and stay. If both flags are set, the I/O parameter
// branch wins.
void CheckRecord(TracePacket* pPacket, RTS_HANDLE hRecord, const TraceRecordConfiguration& c) {
  if (c.Address.AddrFlags & TRACE_ADDR_IOPARAMETER) {
    const auto& a = c.Address.IoParameter;
    deleteIfNotTraceableParameter(pPacket, hRecord, S_LogicalAddress{a.ModuleType, a.Instance, a.ParameterID});
  } else if (c.Address.AddrFlags & TRACE_ADDR_PROPERTY) {
    if (g_pObjVerwObjektContr == nullptr) {
      // A number of its own tells this case from the 442 that deleteIfNotTraceableParameter sends
      // when the registry is missing for an I/O parameter record.
      sendDiagMsg(539);
      return;
    }
    const char* pcName = c.pszVariableName.get();
    // An unknown name needs no handling here: an address that is not valid is dropped at the start
    // of deleteIfNotTraceableParameter and the record stays.
    deleteIfNotTraceableParameter(pPacket, hRecord, g_pObjVerwObjektContr->GetParLogAdrByName(pcName ? pcName : ""));
  }
}

// The next record is fetched first: the current one may go.
void PacketStateChanged(TracePacket* pPacket) {
  if (pPacket == nullptr || pICmpTraceMgr == nullptr) return;
  // All three conditions must hold at the moment of the state change. A packet started before it
  // is complete is therefore left alone until a later change finds it running and complete.
  if (pPacket->ulState != kStateRunning || (pPacket->Flags & TRACE_PACKET_FLAG_COMPLETE) == 0 ||
      !isTaskSystemMotionTask(pPacket))
    return;
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE hRecord = pICmpTraceMgr->ITraceMgrRecordGetFirst(pPacket, &r);
  while (hRecord != nullptr && r == ERR_OK) {
    // A result of its own for the look-ahead; it takes the place of r only after the current
    // record has been dealt with.
    RTS_RESULT rNext = ERR_FAILED;
    RTS_HANDLE hNext = pICmpTraceMgr->ITraceMgrRecordGetNext(pPacket, hRecord, &rNext);
    TraceRecordConfiguration c;
    // Zeroed so that a field the trace manager does not fill reads as no flag or null pointer.
    memset(static_cast<void*>(&c), 0, sizeof c);
    if (pICmpTraceMgr->ITraceMgrRecordGetConfig(pPacket, hRecord, &c) == ERR_OK) CheckRecord(pPacket, hRecord, c);
    hRecord = hNext;
    r = rNext;
  }
}

}  // namespace

bool isTaskSystemMotionTask(const TracePacket* pPacket) {
  // A packet with a valid task handle belongs to an IEC task and is no motion packet, whatever its
  // name.
  if (pPacket == nullptr || pPacket->hTask != RTS_INVALID_HANDLE) return false;
  // Compares the 16 characters without the terminating zero, which makes it a prefix test:
  // "SystemMotionTask2" matches, "SystemMotionTas" does not.
  return strncmp(NameOf(pPacket->IecTaskName), kMotionTaskName, sizeof kMotionTaskName - 1) == 0;
}

void sendDiagMsg(int lNumber) {
  // Sixteen bytes hold every 32-bit int: the longest, "-2147483648", needs 11 characters and the
  // zero.
  char ac[16] = {};
  snprintf(ac, sizeof ac, "%i", lNumber);
  if (g_pDiag != nullptr) g_pDiag->InsertMsg(CL_Diag::kCodeSoftwareError, 0, GLOBAL_MSG_TYPE_DEFAULT, ac);
}

// Every way out before the removal leaves the record in the packet. An invalid address is passed
// over silently, while a missing registry gives 442, a missing parameter object 437 and a failed
// removal 488. The message that the variable is not traced is sent only once the record is really
// gone.
void deleteIfNotTraceableParameter(TracePacket* pPacket, RTS_HANDLE hRecord, S_LogicalAddress stLogAdr) {
  if (!CL_Kel7Identifizierbar::IsLogicalAddressValid(stLogAdr)) return;
  if (g_pObjVerwObjektContr == nullptr) {
    sendDiagMsg(442);
    return;
  }
  CL_Kel7Par* pKel7Par = g_pObjVerwObjektContr->ErmittleParInstanz(stLogAdr);
  CMPORIMTRACE_DEBUG(7, "pKel7Par = 0x%X\n", Word(pKel7Par));
  if (pKel7Par == nullptr) {
    sendDiagMsg(437);
    return;
  }
  if (pKel7Par->IsTraceable()) return;
  // A missing trace manager is treated like a refused removal; the short circuit keeps the call
  // from going through a null pointer.
  if (pICmpTraceMgr == nullptr || pICmpTraceMgr->ITraceMgrRecordRemove(pPacket, hRecord) != ERR_OK) {
    sendDiagMsg(488);
    return;
  }
  // One byte more than strncpy may write, and zeroed, so the text is terminated even when cut:
  // "DIntValueSecret" has 15 characters and becomes "DIntValueSecre". A null name leaves the text
  // empty.
  char acName[kNameChars + 1] = {};
  const char* pcName = g_pObjVerwObjektContr->LeseName(stLogAdr);
  if (pcName != nullptr) strncpy(acName, pcName, kNameChars);
  if (g_pDiag != nullptr) g_pDiag->InsertMsg(kCodeVariableNotTraced, stLogAdr, acName);
}

// ---- the shell dump ---------------------------------------------------------------

namespace {

// printf has no defined result for a null %s argument, so a null name is replaced by a readable
// text.
const char* Text(const Ptr32<char>& p) { return p.get() != nullptr ? p.get() : "(null)"; }

void Dashes() { printf("%s\n", std::string(56, '-').c_str()); }

void ShowVariable(const char* pcPrefix, const TraceVariable& v) {
  printf("%s.pszName    = %s\n", pcPrefix, Text(v.pszName));
  printf("%s.tcClass    = %u\n", pcPrefix, v.Class);
  printf("%s.ulSize     = %u\n", pcPrefix, v.Size);
}

void ShowRecord(const TraceRecordConfiguration& c) {
  printf("\n====== Record %s =======\n", Text(c.pszVariableName));
  printf("pszVariable           = %s\n", Text(c.pszVariableName));
  printf("tcClass               = 0x%X\n", c.Class);
  printf("ulGraphColor          = 0x%X\n", c.GraphColor);
  printf("ulGraphType           = 0x%X\n", c.GraphType);
  printf("ulMinWarningColor     = 0x%X\n", c.MinWarningColor);
  printf("ulMaxWarningColor     = 0x%X\n", c.MaxWarningColor);
  printf("fCriticalLowerLimit   = %f\n", static_cast<double>(c.CriticalLowerLimit));
  printf("fCriticalUpperLimit   = %f\n", static_cast<double>(c.CriticalUpperLimit));
  printf("bActivateMinWarning   = %i\n", c.ActivateMinWarning);
  printf("bActivateMaxWarning   = %i\n", c.ActivateMaxWarning);
  printf("byYAxis               = %i\n", c.YAxis);
  Dashes();
  const RTS_UI32 ulFlags = c.Address.AddrFlags;
  const char* pc = "recordConfiguration.tvaAddress.taAddress";
  printf("recordConfiguration.tvaAddress.ulAddressFlags = 0x%X\n", ulFlags);
  // Several flags may be set at once, so they are ranked area, property, pointer, I/O. The first
  // one set gives the title, and the conditions below use the same ranking to choose the fields.
  // With area and property both set, only the area fields appear.
  const bool bArea = ulFlags & TRACE_ADDR_AREA, bProperty = ulFlags & TRACE_ADDR_PROPERTY,
             bPointer = ulFlags & TRACE_ADDR_ABSOLUTE, bIo = ulFlags & TRACE_ADDR_IOPARAMETER;
  // With no known flag the kind of address is open, so the area, absolute and system parameter
  // fields are all printed.
  const bool bElse = !bArea && !bProperty && !bPointer && !bIo;
  if (bArea) puts("TRACE_VAR_ADDRESS_FLAGS_AREA_OFFSET");
  else if (bProperty) puts("TRACE_VAR_ADDRESS_FLAGS_PROPERTY");
  else if (bPointer) puts("TRACE_VAR_ADDRESS_FLAGS_POINTER");
  else if (bIo) puts("TRACE_VAR_ADDRESS_FLAGS_IOCONFIG");
  else puts("else");
  if (bArea || bElse) {
    printf("%s.Area.ulOffset = 0x%X\n", pc, c.Address.AreaOffset.Offset);
    printf("%s.Area.usArea   = 0x%X\n", pc, c.Address.AreaOffset.Area);
  }
  if ((bProperty && !bArea) || (bPointer && !bArea && !bProperty) || bElse)
    printf("%s.pbyAddress = 0x%X\n", pc, c.Address.Absolute.Address);
  if (bProperty && !bArea) printf("%s.propertyLocation = 0x%X\n", pc, c.Address.Property.PropertyFunctionOffset);
  if ((bIo && !bArea && !bProperty && !bPointer) || bElse) {
    const auto& a = c.Address.IoParameter;
    printf("%s.systemParameter.ulID         = 0x%X\n", pc, a.ParameterID);
    printf("%s.systemParameter.ulInstance   = 0x%X\n", pc, a.Instance);
    printf("%s.systemParameter.ulModuleType = 0x%X\n", pc, a.ModuleType);
    printf("%s.systemParameter.ulOffset     = 0x%X\n", pc, a.ByteOffset);
  }
}

// Uses pICmpTraceMgr without a check, which TracesShow has done. A packet whose configuration
// cannot be read is left out together with its records.
void ShowPacket(RTS_HANDLE hPacket) {
  TracePacketConfiguration c;
  memset(static_cast<void*>(&c), 0, sizeof c);
  if (pICmpTraceMgr->ITraceMgrPacketGetConfig(hPacket, &c) != ERR_OK) return;
  printf("====== Packet %s =======\n", Text(c.pszName));
  printf("pszName            = %s\n", Text(c.pszName));
  printf("pszApplicationName = %s\n", Text(c.pszApplicationName));
  printf("pszIecTaskName     = %s\n", Text(c.pszIecTaskName));
  printf("pszComment         = %s\n", Text(c.pszComment));
  printf("ulEveryNCycles     = %u\n", c.EveryNCycles);
  printf("ulBufferEntries    = %u\n", c.BufferEntries);
  printf("ulFlags            = %u\n", c.Flags);
  printf("ulEveryNCycles     = %u\n", c.EveryNCycles);
  const TraceTrigger* pTrig = c.pTrigger.get();
  printf("pttTrigger         = 0x%X\n", Word(pTrig));
  if (pTrig != nullptr) {
    Dashes();
    RTS_I32 lLevel = 0;
    // Copies the first four bytes of the level, which needs no alignment. They are shown as a
    // signed integer whatever the class of the trigger variable.
    memcpy(&lLevel, pTrig->Level.abyValue, sizeof lLevel);
    printf("pttTrigger->ttvLevel.l   = %i\n", lLevel);
    printf("pttTrigger->ulFlags      = %u\n", pTrig->Flags);
    printf("pttTrigger->byEdge       = %i\n", pTrig->Edge);
    printf("pttTrigger->byPosition   = %i\n", pTrig->Position);
    Dashes();
    ShowVariable("pttTrigger->tvVariable", pTrig->Variable);
    Dashes();
    puts("pttTrigger->tvVariable.tvaAddress.taAddress");
    printf("pttTrigger->tvVariable.tvaAddress.ulAddressFlags = 0x%X\n", pTrig->Variable.Address.AddrFlags);
    Dashes();
  }
  const TraceVariable* pCond = c.pCondition.get();
  printf("ptvCondition       = 0x%X\n", Word(pCond));
  if (pCond != nullptr) {
    Dashes();
    printf("ptvCondition->pszName = %s\n", Text(pCond->pszName));
    printf("ptvCondition->tcClass = %ui\n", pCond->Class);
    printf("ptvCondition->ulSize  = %ui\n", pCond->Size);
    Dashes();
    puts("ptvCondition->tvaAddress.taAddress");
    printf("ptvCondition->tvaAddress.ulAddressFlags = 0x%X\n", pCond->Address.AddrFlags);
    Dashes();
  }
  printf("ApplicationDataGuid.data1 = 0x%uX\n", c.DataGuid.Data1);
  printf("ApplicationDataGuid.data2 = 0x%X\n", c.DataGuid.Data2);
  printf("ApplicationDataGuid.data3 = 0x%X\n", c.DataGuid.Data3);
  for (int i = 0; i < 8; i++) printf("ApplicationDataGuid.data4[%i] = 0x%X\n", i, c.DataGuid.Data4[i]);
  RTS_RESULT r = ERR_FAILED;
  // Nothing is removed during the dump, so the walk can step on from the current handle, unlike
  // the one in PacketStateChanged.
  for (RTS_HANDLE h = pICmpTraceMgr->ITraceMgrRecordGetFirst(hPacket, &r); h != nullptr && r == ERR_OK;
       h = pICmpTraceMgr->ITraceMgrRecordGetNext(hPacket, h, &r)) {
    TraceRecordConfiguration rc;
    memset(static_cast<void*>(&rc), 0, sizeof rc);
    if (pICmpTraceMgr->ITraceMgrRecordGetConfig(hPacket, h, &rc) == ERR_OK) ShowRecord(rc);
  }
}

}  // namespace

void TracesShow(void) {
  if (pICmpTraceMgr != nullptr) {
    RTS_RESULT r = ERR_FAILED;
    for (RTS_HANDLE h = pICmpTraceMgr->ITraceMgrPacketGetFirst(&r); h != nullptr && r == ERR_OK;
         h = pICmpTraceMgr->ITraceMgrPacketGetNext(h, &r))
      ShowPacket(h);
  }
  // Printed even without a trace manager or packets, so whoever reads the shell output can wait
  // for this line as the end of the dump.
  printf("%s\n", std::string(59, '=').c_str());
  // Output to a pipe is buffered in blocks; without the flush the closing line could be held back.
  fflush(stdout);
}

// ---- the wrapper ------------------------------------------------------------------

CCmpOrimTrace::~CCmpOrimTrace() {
  // Clearing the pointer lets CreateInstance make a new wrapper later.
  if (s_pCCmpOrimTrace == this) s_pCCmpOrimTrace = nullptr;
}

// Only counts down. The object is freed by DeleteInstance, not when the count reaches zero.
RTS_I32 CCmpOrimTrace::Release(IBase*) { return --m_iRefCount; }

void CCmpOrimTrace::IShow() {}

void CCmpOrimTrace::IEventCallback(EventParam* pEventParam) {
  CMPORIMTRACE_DEBUG(5, "ENTRY %s\n", __PRETTY_FUNCTION__);
  if (pEventParam == nullptr) return;
  CMPORIMTRACE_DEBUG(8, "pEventParam  %x\n", Word(pEventParam));
  CMPORIMTRACE_DEBUG(8, "pEventParam->CmpIdProvider  %x\n", pEventParam->ulProvider);
  CMPORIMTRACE_DEBUG(8, "pEventParam->EventId        %x\n", pEventParam->ulEvent);
  CMPORIMTRACE_DEBUG(8, "pEventParam->pParameter     %x\n", Word(pEventParam->pParamData.get()));
  CMPORIMTRACE_DEBUG(8, "pEventParam->pUserParameter %x\n", Word(pEventParam->pUserData.get()));
  CMPORIMTRACE_DEBUG(8, "pEventParam->usParamId      %x\n", pEventParam->usParamKind);
  CMPORIMTRACE_DEBUG(8, "pEventParam->usVersion      %x\n", pEventParam->usParamVersion);
  // The event numbers below are those of the trace manager, so the provider is checked before the
  // event is looked at.
  if (pEventParam->ulProvider != CMPID_CmpTraceMgr) {
    CMPORIMTRACE_DEBUG(8, "CmpIdProvider nicht unterst\xC3\xBCtzt\n");
    return;
  }
  switch (pEventParam->ulEvent) {
    case EVT_TracePacketComplete: PacketComplete(PacketOf(pEventParam)); break;
    case EVT_TracePacketDelete: PacketDelete(PacketOf(pEventParam)); break;
    case EVT_TracePacketStateChanged: PacketStateChanged(PacketOf(pEventParam)); break;
    // RegisterEvents also subscribes to events that need no action here; they end in this branch.
    default: break;
  }
}

// ---- the component's functions ----------------------------------------------------

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPORIMTRACE_IMPORTS);
  // Succeeds whatever was imported; the users of the pointers check them for null.
  return ERR_OK;
}

static RTS_RESULT ExportFunctions(void) { return ERR_OK; }

static RTS_UI32 CmpGetVersion(void) { return CMP_VERSION_CmpOrimTrace; }

// Gives out at most one wrapper at a time: a foreign class id or a second request returns null and
// leaves pResult untouched.
static IBase* CreateInstance(CLASSID cid, RTS_RESULT* pResult) {
  if (cid != CLASSID_CCmpOrimTrace || s_pCCmpOrimTrace != nullptr) return nullptr;
  auto* pObj = new (std::nothrow) CCmpOrimTrace();
  if (pObj == nullptr) {
    if (pResult != nullptr) *pResult = ERR_NOMEMORY;
    return nullptr;
  }
  s_pCCmpOrimTrace = pObj;
  // IBase is reached through more than one base class, so the cast has to name the path.
  // DeleteInstance goes back over the same ICmpEventCallback path, and both must change together.
  return static_cast<IBase*>(static_cast<ICmpEventCallback*>(pObj->QueryInterface(nullptr, ITFID_IBase, pResult)));
}

static RTS_RESULT DeleteInstance(IBase* pIBase) {
  if (pIBase == nullptr) return ERR_OK;
  pIBase->Release(pIBase);
  delete static_cast<CCmpOrimTrace*>(static_cast<ICmpEventCallback*>(pIBase));
  return ERR_OK;
}

// Needs an existing wrapper, which HookFunction checks first.
static void RegisterEvents() {
  RTS_RESULT r = ERR_FAILED;
  auto* pCallback =
      static_cast<ICmpEventCallback*>(s_pCCmpOrimTrace->QueryInterface(nullptr, ITFID_ICmpEventCallback, &r));
  static const RTS_UI32 kEvents[] = {EVT_TracePacketCreate, EVT_TracePacketDelete, EVT_TracePacketComplete,
                                     EVT_TracePacketStateChanged, EVT_TraceAddRecord, EVT_TraceRemoveRecord,
                                     EVT_TraceUpdateRecord, EVT_TracePacketTrigger, EVT_TracePacketSample};
  for (RTS_UI32 ulEvent : kEvents) {
    // r carries over from one round to the next, so a failed interface query, open or registration
    // ends the loop and leaves the remaining events unsubscribed.
    if (pICmpEventMgr == nullptr || r != ERR_OK) return;
    RTS_HANDLE h = pICmpEventMgr->IEventOpen(ulEvent, CMPID_CmpTraceMgr, &r);
    if (r == ERR_OK) r = pICmpEventMgr->IEventRegisterCallback(h, pCallback);
  }
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT: CreateInstance(CLASSID_CCmpOrimTrace, nullptr); break;
    case CH_INIT2:
      // The wrapper is missing if CH_INIT could not allocate it; the component then stays passive
      // while the hook still reports success.
      if (s_pCCmpOrimTrace != nullptr)
        s_pICallback =
            static_cast<ICmpEventCallback*>(s_pCCmpOrimTrace->QueryInterface(nullptr, ITFID_ICmpEventCallback, nullptr));
      break;
    case CH_INIT3:
      if (s_pCCmpOrimTrace != nullptr) RegisterEvents();
      break;
    default: break;
  }
  return ERR_OK;
}

static void CmpOrimTraceResetStatics() {
  CMP_IMPORT_RESET(CMPORIMTRACE_IMPORTS);
  s_pCCmpOrimTrace = nullptr;
  s_pICallback = nullptr;
  s_lTraceSystemMotionTask = 0;
  s_vMotionPackets.clear();
}

CMP_ENTRY_WITH(CmpOrimTrace, CMPID_CmpOrimTrace, CLASSID_CCmpOrimTrace, CmpOrimTraceResetStatics)
