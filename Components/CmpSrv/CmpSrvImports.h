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

}  // namespace srvimp
