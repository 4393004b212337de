#include "SgUser.h"

#include <cmath>
#include <iterator>
#include <new>

#include "Diag.h"
#include "DriveOrim.h"
#include "SercosDevice.h"
#include "TestIecPouCallContr.h"
// The runtime's headers last: their result macros would rename the
// Sercos slave's codes.
#include "CM.h"
#include "CmpEventMgr.h"
#include "CmpOrimSgUser.h"
#include "SysExcept.h"
#include "Vez2.h"

static_assert(CL_SgUser::kProvider == CLASSID_CCmpOrimSgUser, "the user generator component's class");

namespace {

// Object types of the module type ids 0..5.
constexpr uint32_t kModuleTypes[] = {0x84, 0x97, 0x66, 0x87, 0x8C, 0x94};
constexpr uint32_t kMaxInstance = 1023;
constexpr uint16_t kMaxModuleTypeId = 63;
// What IEC code holds for no event.
constexpr uint32_t kIecNoEvent = 0xFFFFFFFFu;

bool IecEventValid(uint32_t ul) { return ul != 0 && ul != kIecNoEvent; }

// Reads what registering and calling the block will read: the interface
// word, its method table's first two words and the event method's cell.
// A fault here ends only the probe.
struct S_CallbackProbe {
  const Ptr32<RTS_UI32>* pItfRef;
  bool bComplete;
};
void ReadCallbackBlock(void* p) {
  S_CallbackProbe* pProbe = static_cast<S_CallbackProbe*>(p);
  const RTS_UI32* pTable = pProbe->pItfRef->get();
  if (pTable == nullptr) return;
  volatile RTS_UI32 ul = pTable[0];
  const RTS_UI32* pCell = reinterpret_cast<const RTS_UI32*>(static_cast<uintptr_t>(pTable[1]));
  if (pCell == nullptr) return;
  ul = *pCell;
  (void)ul;
  pProbe->bComplete = true;
}

// The job's block as the application handed it: its interface word, the
// method table and the method's cell must be there to be read, or the
// real-time task would fault on them.
bool CallbackReadable(void* pItfRef) {
  if (pItfRef == nullptr || (reinterpret_cast<uintptr_t>(pItfRef) & 3) != 0) return false;
  S_CallbackProbe probe{static_cast<const Ptr32<RTS_UI32>*>(pItfRef), false};
  RTS_UI32 ulException = 0;
  return SysExceptCallGuarded(ReadCallbackBlock, &probe, &ulException) == ERR_OK && probe.bComplete;
}

}  // namespace

struct CL_SgUser::S_Event {
  using PF_REGISTER = void (*)(eventregistercallback2_struct*);
  using PF_UNREGISTER = void (*)(eventunregistercallback_struct*);
  using PF_OPEN = void (*)(eventopen_struct*);

  ICmpEventMgr* m_pEventMgr = nullptr;
  RTS_HANDLE m_hEvent = RTS_INVALID_HANDLE;
  EventParam m_EventParam{};
  eventregistercallback2_struct m_RegisterRecord{};
  eventunregistercallback_struct m_UnregisterRecord{};
  // The registration's answer; a member, as the record keeps its address.
  RTS_RESULT m_lRegisterResult = 0;
  PF_REGISTER m_pfRegister = nullptr;
  PF_UNREGISTER m_pfUnregister = nullptr;
  PF_OPEN m_pfOpen = nullptr;
};

CL_SgUser::CL_SgUser(CL_SercosDevice* pSercosDevice) : CL_Sg(pSercosDevice), m_pEvent(new (std::nothrow) S_Event()) {
  if (m_pEvent == nullptr) return;
  EventParam& p = m_pEvent->m_EventParam;
  p.ulEvent = kEventClass;
  p.ulProvider = kProvider;
  p.usParamKind = kParamKind;
  p.usParamVersion = kParamVersion;
  p.pParamData.set(static_cast<S_SgUserEventData*>(this));
}

CL_SgUser::~CL_SgUser() { delete m_pEvent; }

bool CL_SgUser::HasEvent() const { return m_pEvent != nullptr && m_pEvent->m_pEventMgr != nullptr; }

uint16_t CL_SgUser::getModuleTypeID(uint32_t ulModuleType) {
  for (int i = static_cast<int>(std::size(kModuleTypes)) - 1; i >= 0; i--)
    if ((kModuleTypes[i] << 24) == (ulModuleType << 24)) return static_cast<uint16_t>(i);
  return kNoEvent;
}

uint16_t CL_SgUser::GetEventFromLogicalAddress(const S_LogicalAddress* pstLogAdr) {
  if (pstLogAdr == nullptr || pstLogAdr->ulInstance > kMaxInstance) return kNoEvent;
  const uint16_t uwId = getModuleTypeID(pstLogAdr->ulModuleType);
  if (uwId > kMaxModuleTypeId) return kNoEvent;
  return static_cast<uint16_t>(uwId * 1024u + pstLogAdr->ulInstance);
}

bool CL_SgUser::FindIecCalls() {
  S_Event& e = *m_pEvent;
  ICM* pCM = CL_Vez2::GetIComponentManagerRef();
  if (pCM == nullptr) return false;
  RTS_VOID_FCTPTR pfRegister = nullptr, pfUnregister = nullptr, pfOpen = nullptr;
  if (pCM->ICMGetAPI("eventregistercallback2", &pfRegister, 0) != ERR_OK ||
      pCM->ICMGetAPI("eventunregistercallback", &pfUnregister, 0) != ERR_OK ||
      pCM->ICMGetAPI("eventopen", &pfOpen, 0) != ERR_OK || pfRegister == nullptr || pfUnregister == nullptr ||
      pfOpen == nullptr)
    return false;
  e.m_pfRegister = reinterpret_cast<S_Event::PF_REGISTER>(pfRegister);
  e.m_pfUnregister = reinterpret_cast<S_Event::PF_UNREGISTER>(pfUnregister);
  e.m_pfOpen = reinterpret_cast<S_Event::PF_OPEN>(pfOpen);
  return true;
}

uint32_t CL_SgUser::IecHandle(uint32_t ulEventId) {
  S_Event& e = *m_pEvent;
  RTS_RESULT lResult = ERR_FAILED;
  eventopen_struct rec{};
  rec.ulEventId = ulEventId;
  rec.CmpIdProvider = kProvider;
  if (!rec.pResult.set(&lResult)) return kIecNoEvent;
  e.m_pfOpen(&rec);
  return lResult == ERR_OK ? rec.EventCreate : kIecNoEvent;
}

int32_t CL_SgUser::Initialize() {
  int32_t lResult = -1;
  const uint16_t uwEvent = [&] {
    if (m_pSercosDevice == nullptr) return kNoEvent;
    const S_LogicalAddress st = m_pSercosDevice->GibStLogAdr();
    return GetEventFromLogicalAddress(&st);
  }();
  if (uwEvent < kNoEvent && m_pEvent != nullptr) {
    S_Event& e = *m_pEvent;
    const uint32_t ulEventId = kEventClass | uwEvent;
    e.m_EventParam.ulEvent = ulEventId;
    e.m_pEventMgr = CL_Vez2::GetICmpEventMgrRef();
    if (e.m_pEventMgr != nullptr && e.m_EventParam.pParamData && FindIecCalls()) {
      RTS_RESULT lCreate = ERR_FAILED;
      e.m_hEvent = e.m_pEventMgr->IEventCreate(ulEventId, kProvider, &lCreate);
      // Created before (a second start-up of the object): the same event.
      if (lCreate == ERR_DUPLICATE) e.m_hEvent = e.m_pEventMgr->IEventOpen(ulEventId, kProvider, &lCreate);
      const uint32_t ulIec =
          (lCreate == ERR_OK && e.m_hEvent != RTS_INVALID_HANDLE) ? IecHandle(ulEventId) : kIecNoEvent;
      if (IecEventValid(ulIec)) {
        e.m_RegisterRecord.hEvent = ulIec;
        e.m_UnregisterRecord.hEvent = ulIec;
        lResult = 0;
      }
    }
  }
  if (lResult != 0) {
    // Without its event the generator never runs a callback.
    if (m_pEvent != nullptr) {
      m_pEvent->m_pEventMgr = nullptr;
      m_pEvent->m_hEvent = RTS_INVALID_HANDLE;
    }
    if (g_pDiag != nullptr) g_pDiag->InsertMsg(kDiagNoEvent, kDiagAddress);
  }
  return lResult;
}

int32_t CL_SgUser::Start(const S_MJobUserRefGeneratorStart* pJob) {
  if (m_pEvent == nullptr) return -1;
  S_Event& e = *m_pEvent;
  m_bRegistered = 1;
  Remove();
  m_lState = 0;
  m_pCallbackInstance = pJob != nullptr ? pJob->pCallback : nullptr;
  m_bContinue = 1;
  e.m_lRegisterResult = 1;
  // The job's pointer is the block's interface reference: the word in the
  // instance that points to its method table.
  const bool bFits = e.m_RegisterRecord.pItfRef.set(static_cast<Ptr32<RTS_UI32>*>(m_pCallbackInstance)) &&
                     e.m_RegisterRecord.pResult.set(&e.m_lRegisterResult);
  e.m_RegisterRecord.pICallback.setRaw(0);
  if (!bFits || e.m_pfRegister == nullptr || !CallbackReadable(m_pCallbackInstance)) {
    e.m_lRegisterResult = ERR_PARAMETER;
  } else {
    e.m_pfRegister(&e.m_RegisterRecord);
  }
  if (e.m_lRegisterResult != ERR_OK) {
    m_bRegistered = 0;
    m_pCallbackInstance = nullptr;
    e.m_RegisterRecord.pItfRef.setRaw(0);
    return e.m_lRegisterResult;
  }
  e.m_UnregisterRecord.pICallback = e.m_RegisterRecord.pICallback;
  if (e.m_hEvent == RTS_INVALID_HANDLE || e.m_pEventMgr == nullptr) {
    // Registered, but nothing would ever post it: not started.
    Remove();
    return -1;
  }
  m_bRegistered = 1;
  m_bFirstCall = 1;
  Cycle();
  m_bFirstCall = 0;
  return 0;
}

int32_t CL_SgUser::Cycle() {
  if (!HasEvent() || m_pDriveOrim == nullptr) return m_lState;
  S_Event& e = *m_pEvent;
  // A callback the manager dropped (its application was replaced, or it
  // faulted) would never end the job: the generator ends instead.
  if (e.m_pEventMgr->IEventRegisteredCallbacks(e.m_hEvent, nullptr) <= 0) {
    m_lState = 0;
    Remove();
    // Its adapter is gone: the handle must not name a later one.
    e.m_UnregisterRecord.pICallback.setRaw(0);
    m_bRegistered = 0;
    return m_lState;
  }
  m_dRefPos = *m_pDriveOrim->GetRefPositionRef();
  double dAcc = 0.0;
  m_pDriveOrim->GetRefAccelerationInUnitsPerS2(&dAcc);
  m_dRefAcc = dAcc;
  e.m_pEventMgr->IEventPost(e.m_hEvent, &e.m_EventParam);
  const double dPos = m_dRefPos;
  double dAccOut = m_dRefAcc;
  if (std::isfinite(dPos) && std::isfinite(dAccOut)) {
    m_pDriveOrim->SetMasterRefPos(dPos);
    m_pDriveOrim->SetRefAccelerationInUnitsPerS2(dAccOut);
    m_lState = m_bContinue != 0 ? 1 : 0;
  } else {
    // IEC code gave no number: the reference keeps its last value and
    // the job ends.
    m_lState = 0;
  }
  if (m_lState == 0) Remove();
  return m_lState;
}

int32_t CL_SgUser::Remove() {
  int32_t lResult = -1;
  S_Event* pE = m_pEvent;
  if (pE != nullptr && IecEventValid(pE->m_UnregisterRecord.hEvent) && pE->m_pfUnregister != nullptr) {
    S_Event& e = *pE;
    e.m_UnregisterRecord.Result = ERR_FAILED;
    e.m_pfUnregister(&e.m_UnregisterRecord);
    if (e.m_UnregisterRecord.Result == ERR_OK) {
      m_bRegistered = 0;
      e.m_UnregisterRecord.pICallback.setRaw(0);
      e.m_RegisterRecord.pItfRef.setRaw(0);
      m_pCallbackInstance = nullptr;
      lResult = 0;
    }
  }
  return Record("Remove", lResult);
}

int32_t CL_SgUser::Record(const char* pcName, int32_t lResult) {
  if (m_pSercosDevice != nullptr && CL_TestIecPouCallContr::Recording())
    m_pSercosDevice->SetLastIecPou(pcName, &lResult, sizeof lResult);
  return lResult;
}
