#pragma once
// The base service group the main component serves on the service server,
// which builds on the component: its module links these while the image
// starts. Null while the group is not in the image: no objects, no
// deferred services, every request of the group answered as unserved.

#include "CmpSrv.h"

class CL_CmpOrimBaseServices {
 public:
  // The group's objects for the user manager.
  static void (*m_pfnAddObjects)();
  // A service that waits on the bus goes to the base-service task: whether
  // the request is one, and its hand-over (its reply is sent later).
  static bool (*m_pfnIsLater)(const HEADER_TAG* pHeader);
  static RTS_RESULT (*m_pfnSubmit)(RTS_UI32 ulChannelId, const HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT pduRequest,
                                   PROTOCOL_DATA_UNIT* pduReply);
  // The base-service task's finished replies sent, from the communication
  // cycle; the task stopped at the component's exit.
  static void (*m_pfnSendFinished)();
  static void (*m_pfnStop)();
  // A request of the group served at once; false when it is not.
  static bool (*m_pfnHandle)(HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT* pduRequest, PROTOCOL_DATA_UNIT* pduReply);
};
