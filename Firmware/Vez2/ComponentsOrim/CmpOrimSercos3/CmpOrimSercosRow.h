#pragma once
// What a Sercos device component adds to the device component template:
// each driver instance registers its event callback on the master's phase
// event and hands every announced step to its own device object in the
// posting task, and the real-time cycle events it receives are counted.
// A row names its counters (kCounters) and takes the family's hooks with
// CMP_ORIM_SERCOS_ROW_HOOKS.

#include "CmpOrimDevice.h"
#include "CmpOrimSercos3.h"

// The three counters of a row: one increment per event, wrapping; read
// only by name from the shell.
struct S_CmpOrimSercosCounters {
  volatile RTS_UI32* pulRtp;
  volatile RTS_UI32* pulRTDataRead;
  volatile RTS_UI32* pulRTDataWrite;
};

// Opens the phase event and registers the instance's callback on it. An
// instance left without phase steps (no event manager, the open or the
// registration refused) writes one error naming its object's logical
// address; its bus then runs up without it. 0 when registered.
RTS_RESULT CmpOrimSercosRowRegister(ICmpEventMgr* pICmpEventMgr, ICmpLog* pICmpLog, CMPID CmpId,
                                    const char* pcDriverName, IoDrvInfo* pInfo, int iId,
                                    ICmpEventCallback* pCallback);

// Counts one real-time event. Only the real-time cycle task writes the
// counters: plain increments.
inline void CmpOrimSercosRowCount(RTS_UI32 ulEvent, const S_CmpOrimSercosCounters& rCounters) {
  switch (ulEvent) {
    case CL_CmpOrimBase::kEvtAxisCycle: *rCounters.pulRtp = *rCounters.pulRtp + 1; break;
    case CL_CmpOrimBase::kEvtRTDataReadCycle: *rCounters.pulRTDataRead = *rCounters.pulRTDataRead + 1; break;
    case CL_CmpOrimBase::kEvtRTDataWriteCycle: *rCounters.pulRTDataWrite = *rCounters.pulRTDataWrite + 1; break;
    default: break;
  }
}

// After the base's handling: the phase step on the instance's device
// object, the real-time events counted, the rest judged in the debug log.
void CmpOrimSercosRowEvent(const EventParam* pEventParam, IoDrvInfo* pInfo, const S_CmpOrimSercosCounters& rCounters,
                           int iDebugModule, int iDebugSubmodule);

// One phase step on a device object: parameter id 1 to 9 call the
// device's or its slave part's operation with the posted record; any
// other id, an object that is no Sercos device or a device without slave
// part call nothing. True when an operation was called.
bool CmpOrimSercosPhaseStep(CL_Kel7ObjMitPar* pObj, const EventParam* pEventParam);

template <class Row>
void CmpOrimSercosRowAfterCreate(IoDrvInfo* pInfo, int iId, ICmpEventCallback* pCallback) {
  using Cmp = CL_CmpOrimDevice<Row>;
  CmpOrimSercosRowRegister(Cmp::pICmpEventMgr, Cmp::pICmpLog, Cmp::kCmpId, Row::kDriverName, pInfo, iId, pCallback);
}

template <class Row>
bool CmpOrimSercosRowAfterEvent(EventParam* pEventParam, IoDrvInfo* pInfo) {
  // Every cycle: counted without a further call.
  if (pEventParam->ulProvider == CL_CmpOrimBase::kProviderRtp)
    CmpOrimSercosRowCount(pEventParam->ulEvent, Row::kCounters);
  else
    CmpOrimSercosRowEvent(pEventParam, pInfo, Row::kCounters, Row::kDebugModule, Row::kDebugSubmodule);
  return true;
}

// The family's fields of a row's hooks, in their place between the
// options and the other hooks: the master's phase events are the row's
// own.
#define CMP_ORIM_SERCOS_ROW_HOOKS                                                                 \
  .ulOwnProvider = CLASSID_CCmpOrimSercos3, .pfnAfterCreate = &CmpOrimSercosRowAfterCreate<Self>, \
  .pfnAfterEvent = &CmpOrimSercosRowAfterEvent<Self>

// A row's counters g_ul<Counters>RtpCount, ...RTDataReadRtpCount and
// ...RTDataWriteRtpCount.
#define CMP_ORIM_SERCOS_ROW_COUNTERS(Counters)                                                                  \
  static constexpr S_CmpOrimSercosCounters kCounters = {&g_ul##Counters##RtpCount, &g_ul##Counters##RTDataReadRtpCount, \
                                                         &g_ul##Counters##RTDataWriteRtpCount};
