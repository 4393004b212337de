#pragma once
// The I/O manager's online service group 11: scan modules, identify,
// nominate. Registered with the service server by the I/O manager.

#include "CmpBinTagUtil.h"
#include "CmpIoMgr.h"

RTS_RESULT CmpIoMgrServiceHandler(RTS_UI32 ulChannelId, HEADER_TAG* pHeaderTag, PROTOCOL_DATA_UNIT pduData,
                                  PROTOCOL_DATA_UNIT pduSendBuffer);
// The handler's imports (at the I/O manager's import step) and their reset.
void IoMgrServiceImport(PF_CREATEINSTANCE pfCreate);
void IoMgrServiceReset(void);
// Registers (CH_INIT2) or unregisters (CH_EXIT2) the handler.
RTS_RESULT IoMgrServiceRegister(bool bRegister);
