/*
 * Wires the service server to test doubles without a real component manager: Server::Start fills
 * an INIT_STRUCT whose factory hands out its own channel and log, then runs the entry, the import
 * and the init hooks in that order. Requests then reach the server through the channel's open
 * slot, and replies and log entries collect in vectors for the test to inspect.
 */
#pragma once
// Doubles of the channel server and the logger for the service server's
// tests and fuzz target: the channel holds one open request with its reply
// buffer and records what is sent.

#include <string>
#include <vector>

#include "CmpChannelServer.h"
#include "CmpLog.h"
#include "CmpSrv.h"
#include "CmpStubs.h"

namespace srvtest {

struct ChannelServerStub : public CmpStubObject<ICmpChannelServer, ITFID_ICmpChannelServer> {
  CMP_STUBS(CMPCHANNELSERVER_API)
};

struct ChannelServer final : public ChannelServerStub {
  // Hands out the request only while it is open and on the matching channel, so a second finish or
  // a foreign channel number fails.
  RTS_RESULT INetServerGetRequest(RTS_UI32 ulChannelId, PROTOCOL_DATA_UNIT* pduRequest,
                                  PROTOCOL_DATA_UNIT* pduReply) override {
    if (!open || ulChannelId != channel) return ERR_FAILED;
    *pduRequest = request;
    *pduReply = reply;
    return ERR_OK;
  }
  RTS_RESULT INetServerFinishRequest(RTS_UI32 ulChannelId, PROTOCOL_DATA_UNIT pduData) override {
    if (!open || ulChannelId != channel) return ERR_FAILED;
    // The bytes are copied, so the test may reuse its reply buffer.
    sent.emplace_back(pduData.pData, pduData.pData + pduData.ulCount);
    open = false;
    return ERR_OK;
  }
  bool open = false;
  RTS_UI32 channel = 0;
  PROTOCOL_DATA_UNIT request{nullptr, 0};
  PROTOCOL_DATA_UNIT reply{nullptr, 0};
  std::vector<std::vector<RTS_UI8>> sent;
};

struct LogStub : public CmpStubObject<ICmpLog, ITFID_ICmpLog> {
  CMP_STUBS(CMPLOG_API)
};

struct Log final : public LogStub {
  // Keeps the format string as passed, without expanding its arguments; last holds component,
  // class, error and info in that order.
  RTS_RESULT ILogAdd(RTS_HANDLE, CMPID CmpId, int iClassID, RTS_RESULT iErrorID, int iInfoID,
                     const char* pszInfo, ...) override {
    texts.push_back(pszInfo);
    last = {CmpId, static_cast<RTS_UI32>(iClassID), iErrorID, static_cast<RTS_UI32>(iInfoID)};
    return ERR_OK;
  }
  RTS_RESULT ILogGetUserNotify(LogEntry* pEntry) override {
    if (!hasNotify) return ERR_NO_OBJECT;
    *pEntry = notify;
    // A notification is delivered once; the next call reports ERR_NO_OBJECT.
    hasNotify = false;
    return ERR_OK;
  }
  std::vector<std::string> texts;
  std::vector<RTS_UI32> last;
  bool hasNotify = false;
  LogEntry notify{};
};

// The server wired to the doubles, its init hooks run.
struct Server {
  ChannelServer channel;
  Log log;
  bool withLog = true;
  INIT_STRUCT init{};
  // CreateInstance is a plain function pointer without context, so it finds its server here; the
  // server started last wins.
  static Server* s_current;

  static IBase* CreateInstance(CLASSID cid, RTS_RESULT*) {
    if (cid == CLASSID_CCmpChannelServer) return &s_current->channel;
    if (cid == CLASSID_CCmpLog && s_current->withLog) return &s_current->log;
    return nullptr;
  }
  static RTS_HANDLE RegisterClass(CMPID, CLASSID) { return reinterpret_cast<RTS_HANDLE>(1); }

  void Start(bool bLog = true) {
    withLog = bLog;
    s_current = this;
    init = INIT_STRUCT{};
    init.pfCMCreateInstance = CreateInstance;
    init.pfCMRegisterClass = RegisterClass;
    CmpSrv__Entry(&init);
    init.pfImportFunctions();
    init.pfHookFunction(CH_INIT, 0, 0);
    init.pfHookFunction(CH_INIT3, 0, 0);
  }
  void Stop() {
    init.pfHookFunction(CH_EXIT2, 0, 0);
    init.pfHookFunction(CH_EXIT, 0, 0);
  }
};
inline Server* Server::s_current = nullptr;

}  // namespace srvtest
