#pragma once
// The service server's view of the interfaces it imports. Only the slot
// positions and the operations it calls matter; the other slots are
// placeholders, so a real object of each interface is called at the
// right slot.

#include "CmpBinTagUtil.h"
#include "CmpStd.h"

#define SRV_SLOT_PAD(n) virtual void srvPad##n() = 0;

namespace srvimp {

enum : RTS_UI32 {
  CLASSID_CCmpChannelServer = 10, ITFID_ICmpChannelServer = 31,
  CLASSID_CCmpEventMgr = 45, ITFID_ICmpEventMgr = 36,
  CLASSID_CCmpLog = 21, ITFID_ICmpLog = 10,
  CLASSID_CCmpSettings = 28, ITFID_ICmpSettings = 8,
  CLASSID_CSysSem = 271, ITFID_ISysSem = 271,
  CLASSID_CSysTime = 277, ITFID_ISysTime = 277,
  CLASSID_CCM = 1, ITFID_ICMUtils = 42,
};

// The record handed to every event callback.
typedef struct {
  RTS_UI32 ulEvent;
  RTS_UI32 ulProvider;
  RTS_UI16 usParamKind;
  RTS_UI16 usParamVersion;
  void* pParamData;
  void* pUserData;
} EventParam;
typedef void (*PFEVENTCALLBACKFUNCTION)(EventParam* pEventParam);

// A log entry as the logger hands out the pending user notification.
typedef struct {
  RTS_UI64 tTimestamp;
  RTS_UI32 CmpId;
  RTS_I32 iClassId;
  RTS_UI32 iErrorId;
  RTS_I32 iInfoId;
  char szInfo[128];
} LogEntry;
static_assert(sizeof(LogEntry) == 152, "log entry record");

// Channel server: slots 5..14; the service server calls 6 and 7.
struct ICmpChannelServer : public IBase {
  SRV_SLOT_PAD(5)
  virtual RTS_RESULT INetServerGetRequest(RTS_UI32 ulChannelId, PROTOCOL_DATA_UNIT* pduRequest,
                                          PROTOCOL_DATA_UNIT* pduReply) = 0;
  virtual RTS_RESULT INetServerFinishRequest(RTS_UI32 ulChannelId, PROTOCOL_DATA_UNIT pduData) = 0;
};

// Event manager: slots 5..23.
struct ICmpEventMgr : public IBase {
  virtual RTS_HANDLE IEventCreate(RTS_UI32 ulEventId, CMPID CmpIdProvider, RTS_RESULT* pResult) = 0;
  SRV_SLOT_PAD(6)
  virtual RTS_RESULT IEventDelete(RTS_HANDLE hEvent) = 0;
  SRV_SLOT_PAD(8)
  virtual RTS_HANDLE IEventOpen(RTS_UI32 ulEventId, CMPID CmpIdProvider, RTS_RESULT* pResult) = 0;
  virtual RTS_RESULT IEventClose(RTS_HANDLE hEvent) = 0;
  SRV_SLOT_PAD(11) SRV_SLOT_PAD(12) SRV_SLOT_PAD(13) SRV_SLOT_PAD(14) SRV_SLOT_PAD(15)
  SRV_SLOT_PAD(16)
  virtual RTS_RESULT IEventRegisterCallbackFunction(RTS_HANDLE hEvent,
                                                    PFEVENTCALLBACKFUNCTION pfCallback,
                                                    int bIec) = 0;
  SRV_SLOT_PAD(18)
  virtual RTS_RESULT IEventUnregisterCallbackFunction(RTS_HANDLE hEvent,
                                                      PFEVENTCALLBACKFUNCTION pfCallback) = 0;
  SRV_SLOT_PAD(20)
  virtual RTS_RESULT IEventPost(RTS_HANDLE hEvent, EventParam* pEventParam) = 0;
};

// Logger: slots 5..28, LogAdd at 14, LogGetUserNotify at 28.
struct ICmpLog : public IBase {
  SRV_SLOT_PAD(5) SRV_SLOT_PAD(6) SRV_SLOT_PAD(7) SRV_SLOT_PAD(8) SRV_SLOT_PAD(9)
  SRV_SLOT_PAD(10) SRV_SLOT_PAD(11) SRV_SLOT_PAD(12) SRV_SLOT_PAD(13)
  virtual RTS_RESULT ILogAdd(RTS_HANDLE hLogger, CMPID CmpId, int iClassID, RTS_RESULT iErrorID,
                             int iInfoID, const char* pszInfo, ...) = 0;
  SRV_SLOT_PAD(15) SRV_SLOT_PAD(16) SRV_SLOT_PAD(17) SRV_SLOT_PAD(18) SRV_SLOT_PAD(19)
  SRV_SLOT_PAD(20) SRV_SLOT_PAD(21) SRV_SLOT_PAD(22) SRV_SLOT_PAD(23) SRV_SLOT_PAD(24)
  SRV_SLOT_PAD(25) SRV_SLOT_PAD(26) SRV_SLOT_PAD(27)
  virtual RTS_RESULT ILogGetUserNotify(LogEntry* pEntry) = 0;
};

// Settings: slots 5..14.
struct ICmpSettings : public IBase {
  SRV_SLOT_PAD(5) SRV_SLOT_PAD(6) SRV_SLOT_PAD(7)
  virtual RTS_RESULT ISettgGetIntValue(const char* pszSection, const char* pszKey, RTS_I32* piValue,
                                       int iDefault, int bCached) = 0;
};

// Semaphores: slots 5..9.
struct ISysSem : public IBase {
  virtual RTS_HANDLE ISysSemCreate(RTS_RESULT* pResult) = 0;
  virtual RTS_RESULT ISysSemDelete(RTS_HANDLE hSem) = 0;
  virtual RTS_RESULT ISysSemEnter(RTS_HANDLE hSem) = 0;
  virtual RTS_RESULT ISysSemLeave(RTS_HANDLE hSem) = 0;
};

// Time base: slots 5..7.
struct ISysTime : public IBase {
  virtual RTS_UI32 ISysTimeGetMs(void) = 0;
};

}  // namespace srvimp
