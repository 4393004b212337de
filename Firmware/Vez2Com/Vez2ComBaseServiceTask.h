#pragma once
// The base-service task "TskBaseSrv": services that wait on a bus or a
// device (their records say VEZ2COM_SERVICE_LATER) are served here, not
// in the task that holds the service server's group lock, so a transfer
// or a scan holds only the channel that asked. The request is copied and
// answered later: the handler returns ERR_PENDING, the task serves it
// into a buffer of its own, and the communication cycle sends the
// finished reply into the channel's reply buffer, if the channel still
// waits for it (a channel closed meanwhile drops its reply).
//
// One request per channel is served; another on that channel meanwhile
// is answered at once with -1 "ORIM:busy\n".

#include <cstdint>

#include "CmpBinTagUtil.h"
#include "CmpChannelServer.h"
#include "CmpSrv.h"

class CL_Vez2ComBaseServiceTask {
 public:
  static constexpr const char* kTaskName = "TskBaseSrv";
  static constexpr int kStackSize = 10000;
  // Channels whose requests the task holds at once.
  static constexpr int kJobs = 16;

  // Whether the header's service is served in the task.
  static bool IsLater(const HEADER_TAG* pHeader);
  // Takes a copy of the request for the task, which is started on the
  // first one at the priority of the task that asks (the communication
  // task). ERR_PENDING: taken, the reply goes later. ERR_OK: answered at
  // once in *pduReply (busy, no room, no task), to be sent by the caller.
  // ERR_FAILED: no reply could be written.
  static RTS_RESULT Submit(RTS_UI32 ulChannelId, const HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT pduRequest,
                           PROTOCOL_DATA_UNIT* pduReply);
  // From the communication cycle: sends every finished reply through the
  // runtime's service server and channel server.
  static void SendFinished();
  static void SendFinished(ICmpSrv* pSrv, ICmpChannelServer* pChannels);
  // Ends the task after its current request; held requests are dropped.
  static void Stop();
  // Requests held (queued, served or finished), for tests.
  static int Held();
};
