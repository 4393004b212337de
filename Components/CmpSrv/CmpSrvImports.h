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
};

// Channel server: slots 5..14; the service server calls 6 and 7.
struct ICmpChannelServer : public IBase {
  SRV_SLOT_PAD(5)
  virtual RTS_RESULT INetServerGetRequest(RTS_UI32 ulChannelId, PROTOCOL_DATA_UNIT* pduRequest,
                                          PROTOCOL_DATA_UNIT* pduReply) = 0;
  virtual RTS_RESULT INetServerFinishRequest(RTS_UI32 ulChannelId, PROTOCOL_DATA_UNIT pduData) = 0;
};

}  // namespace srvimp
