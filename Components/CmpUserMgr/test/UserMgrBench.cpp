/*
 * Puts the user manager and its neighbouring components through a full start and stop inside a
 * test process, and turns a plain function call into a request on a channel. Start clears the
 * shared state, writes the card files, loads the components and runs their init hooks; Stop runs
 * the exit hooks. In between, Call parks a request in the channel server double, dispatches it and
 * moves the virtual clock until the double has captured a reply. The file-level objects link these
 * steps and outlive a single test, which is why Start resets them.
 */
#include "UserMgrBench.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "CmpCryptMD5.h"
#include "CmpDevice.h"
#include "CmpEventMgr.h"
#include "CmpLog.h"
#include "CmpMemPool.h"
#include "CmpSettings.h"
#include "CmpChannelServer.h"
#include "CmpSrv.h"
#include "CmpStubs.h"
#include "CmpUserDB.h"
#include "CmpUserMgr.h"
#include "SysCpuHandling.h"
#include "SysFile.h"
#include "SysMem.h"
#include "SysSem.h"
#include "SysTarget.h"
#include "TestCM.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "tickLib.h"

namespace umtest {

const char* const kTransferKey = "Ab3dEf6hIj9lMn2pQr5tUv8xYz+cK-w!";

namespace {

// The channel server as the service server sees it: one open request per
// channel, and the replies it sends.
struct ChannelServerStub : public CmpStubObject<ICmpChannelServer, ITFID_ICmpChannelServer> {
  CMP_STUBS(CMPCHANNELSERVER_API)
};
struct ChannelServer final : public ChannelServerStub {
  // Hands out the two descriptors, not the bytes, so the buffers Call owns must stay alive as long
  // as the entry is in open.
  RTS_RESULT INetServerGetRequest(RTS_UI32 ulChannelId, PROTOCOL_DATA_UNIT* pduRequest,
                                  PROTOCOL_DATA_UNIT* pduReply) override {
    auto it = open.find(ulChannelId);
    if (it == open.end()) return ERR_FAILED;
    *pduRequest = it->second.first;
    *pduReply = it->second.second;
    return ERR_OK;
  }
  RTS_RESULT INetServerFinishRequest(RTS_UI32 ulChannelId, PROTOCOL_DATA_UNIT pduData) override {
    auto it = open.find(ulChannelId);
    if (it == open.end()) return ERR_FAILED;
    // The reply bytes are copied here because the buffer behind pduData belongs to the caller.
    // Erasing the entry makes a second finish on the same channel fail.
    sent[ulChannelId].assign(pduData.pData, pduData.pData + pduData.ulCount);
    open.erase(it);
    return ERR_OK;
  }
  // First is the request, second the reply buffer.
  std::map<RTS_UI32, std::pair<PROTOCOL_DATA_UNIT, PROTOCOL_DATA_UNIT>> open;
  std::map<RTS_UI32, std::vector<RTS_UI8>> sent;
};

struct LogStub : public CmpStubObject<ICmpLog, ITFID_ICmpLog> {
  CMP_STUBS(CMPLOG_API)
};
struct LogDouble final : public LogStub {
  RTS_RESULT ILogAdd(RTS_HANDLE, CMPID, int iClassID, RTS_RESULT iErrorID, int, const char* pszInfo,
                     ...) override {
    // vsnprintf cuts longer messages to 255 characters and still terminates them.
    char buf[256];
    va_list ap;
    va_start(ap, pszInfo);
    vsnprintf(buf, sizeof(buf), pszInfo, ap);
    va_end(ap);
    lines.push_back({iClassID, iErrorID, buf});
    return ERR_OK;
  }
  std::vector<LogLine> lines;
};

ChannelServer s_channels;
RTS_HANDLE s_hRouter = RTS_INVALID_HANDLE;
LogDouble s_log;
RTS_HANDLE s_hClosedEvent = RTS_INVALID_HANDLE;
bool s_bStarted = false;

// Returns the one static double whatever is asked, so tests and components see the same object and
// nobody has to free it.
IBase* CreateChannelServer(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return &s_channels;
}
IBase* CreateLog(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return &s_log;
}

}  // namespace

void Start(const std::string& cfg, const std::string& users, const std::string& rights) {
  // Lets a test start twice in a row: the earlier run gets its exit hooks before the card is
  // replaced.
  if (s_bStarted) Stop();
  settgtest::NewCard();
  settgtest::PutFile("QSYSTEM/talo4.cfg", cfg);
  if (!users.empty()) settgtest::PutFile("UserMgmtDB.csv", users);
  if (!rights.empty()) settgtest::PutFile("UserMgmtRightsDB.csv", rights);
  s_channels.open.clear();
  s_channels.sent.clear();
  s_hRouter = RTS_INVALID_HANDLE;
  s_log.lines.clear();
  testcm::Reset();
  testcm::AddClass(10, CreateChannelServer);
  testcm::AddClass(CLASSID_CCmpLog, CreateLog);
  // A failed assertion leaves Start with s_bStarted still false, so the Stop that follows runs no
  // exit hooks.
  ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, CmpSettings__Entry,
                                  SysFile__Entry, SysCpuHandling__Entry, SysTarget__Entry, CmpBinTagUtil__Entry,
                                  CmpCryptMD5__Entry, CmpEventMgr__Entry, CmpUserDB__Entry, CmpSrv__Entry,
                                  CmpUserMgr__Entry, CmpDevice__Entry}));
  InTask([] {
    testcm::StartUp(SettgSetDatabaseName, CH_INIT2);
    // The channel server's event exists before the server opens it.
    RTS_RESULT r = ERR_OK;
    s_hClosedEvent = EventCreate(0x10001, 10, &r);
    testcm::CallHook(CH_INIT3);
    testcm::CallHook(CH_INIT_TASKS);
    testcm::CallHook(CH_INIT_COMM);
  });
  s_bStarted = true;
}

void Stop() {
  // Makes Stop harmless when nothing runs, as the fixtures call it after every test.
  if (!s_bStarted) return;
  s_bStarted = false;
  InTask([] {
    testcm::CallHook(CH_EXIT_COMM, 0, 0, true);
    testcm::CallHook(CH_EXIT_TASKS, 0, 0, true);
    testcm::CallHook(CH_EXIT3, 0, 0, true);
    testcm::CallHook(CH_EXIT2, 0, 0, true);
    if (s_hClosedEvent != RTS_INVALID_HANDLE) EventDelete(s_hClosedEvent);
    s_hClosedEvent = RTS_INVALID_HANDLE;
    testcm::CallHook(CH_EXIT, 0, 0, true);
    testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true);
  });
}

Reply Call(RTS_UI32 ulChannel, RTS_UI16 usGroup, RTS_UI16 usService, RTS_UI32 ulSession,
           const std::vector<RTS_UI8>& content, RTS_UI32 ulReplySize) {
  // Word vectors give the buffers 4-byte alignment. The size is rounded up with one spare word: 5
  // content bytes give (20 + 5 + 3) / 4 + 1 = 8 words.
  std::vector<RTS_UI32> request((20 + content.size() + 3) / 4 + 1);
  std::vector<RTS_UI32> reply((ulReplySize + 3) / 4 + 1);
  HEADER_TAG h{};
  h.usProtocolId = BTAG_PROTOCOL_SERVICE;
  h.usHeaderSize = 16;
  h.usServiceGroup = usGroup;
  h.usServiceId = usService;
  h.ulSessionId = ulSession;
  h.ulContentSize = static_cast<RTS_UI32>(content.size());
  RTS_UI8* pReq = reinterpret_cast<RTS_UI8*>(request.data());
  memcpy(pReq, &h, sizeof(h));
  if (!content.empty()) memcpy(pReq + 20, content.data(), content.size());
  PROTOCOL_DATA_UNIT in = {pReq, static_cast<RTS_UI32>(20 + content.size())};
  PROTOCOL_DATA_UNIT out = {reinterpret_cast<RTS_UI8*>(reply.data()), ulReplySize};
  s_channels.open[ulChannel] = {in, out};
  // An old reply on this channel must go first, or the wait loop would end at once and return it.
  s_channels.sent.erase(ulChannel);
  InTask([&] { ServerAppHandleRequest2(s_hRouter, ulChannel, in, out); });
  // A reply held back (a braked login) is waited for on the virtual
  // clock, the communication cycle running every 10 ms as in the runtime.
  Reply r;
  const uint64_t ullStart = tick64Get();
  // A reply sent during the dispatch skips the loop and leaves ulWaitedMs at 0; without a reply
  // the loop gives up after 10000 virtual milliseconds.
  while (s_channels.sent.find(ulChannel) == s_channels.sent.end() && r.ulWaitedMs < 10000) {
    AdvanceMs(10);
    r.ulWaitedMs = static_cast<RTS_UI32>((tick64Get() - ullStart) * 1000 / static_cast<uint64_t>(sysClkRateGet()));
    InTask([] { testcm::CallHook(CH_COMM_CYCLE); });
  }
  // The buffers are locals of this call. With the entry gone, a late finish on the channel gets
  // ERR_FAILED.
  s_channels.open.erase(ulChannel);
  auto it = s_channels.sent.find(ulChannel);
  // A reply shorter than the 20 bytes before the content counts as not sent.
  if (it == s_channels.sent.end() || it->second.size() < 20) return r;
  r.sent = true;
  memcpy(&r.header, it->second.data(), sizeof(r.header));
  r.content.assign(it->second.begin() + 20, it->second.end());
  return r;
}

void SetConnection(RTS_UINTPTR ulConnection) { s_hRouter = reinterpret_cast<RTS_HANDLE>(ulConnection); }

// Adding 999 before the division rounds up: at 60 ticks a second, 10 ms is (600 + 999) / 1000 = 1
// tick, where plain division would give 0 and the clock would stand still.
void AdvanceMs(RTS_UI32 ms) {
  // Whole ticks, at least the time asked for.
  const uint64_t ullTicks = (static_cast<uint64_t>(ms) * static_cast<uint64_t>(sysClkRateGet()) + 999) / 1000;
  InTask([ullTicks] { host::vclockAdvance(ullTicks); });
}

RTS_UI32 LoginSession(RTS_UI32 ulChannel, const std::string& user, const std::string& password) {
  std::vector<RTS_UI8> pw(password.begin(), password.end());
  // The password travels with its terminator, so an empty one is still one byte long.
  pw.push_back(0);
  Request q;
  q.Open(0x81).Text(0x10, user).Bytes(0x11, pw).Close(0x81);
  Reply r = Call(ulChannel, 1, 2, 0, q.Done());
  std::vector<Tag> tags = ParseReply(r.content);
  const Tag* c = Find(tags, 0x82);
  // A missing result tag reads as 0xFFFF through U16 and so counts as refused too.
  if (c == nullptr || Find(tags, 0x83) != nullptr || U16(Find(c->children, 0x20)) != 0) return 0;
  return U32(Find(c->children, 0x21));
}

void CloseChannel(RTS_UI32 ulChannel) {
  InTask([&] {
    // The channel goes into the low word under a high word of 0xFFFF: channel 3 is posted as
    // 0xFFFF0003.
    RTS_UI32 param[2] = {0xFFFF0000u | (ulChannel & 0xFFFF), 0};
    EventPost2(s_hClosedEvent, 1, 1, param);
  });
}

// Searches one level only. The result points into tags, so the vector must outlive it.
const Tag* Find(const std::vector<Tag>& tags, RTS_UI32 ulId) {
  for (const Tag& t : tags)
    if (t.id == ulId) return &t;
  return nullptr;
}

// A missing tag reads as all ones, so a comparison fails in the test instead of following a null
// pointer.
RTS_UI16 U16(const Tag* t) { return t != nullptr ? settgtest::U16At(t->content, 0) : 0xFFFF; }
RTS_UI32 U32(const Tag* t) { return t != nullptr ? settgtest::U32At(t->content, 0) : 0xFFFFFFFF; }
// Stops at the first zero, which drops terminator and fill bytes; content without a zero is taken
// whole.
std::string Text(const Tag* t) {
  if (t == nullptr || t->content.empty()) return "<none>";
  return std::string(reinterpret_cast<const char*>(t->content.data()),
                     strnlen(reinterpret_cast<const char*>(t->content.data()), t->content.size()));
}

std::vector<LogLine> LogLines() { return s_log.lines; }

std::string CardFile(const std::string& name) { return settgtest::GetFile(name); }

std::string Digest(const std::string& password) {
  char buf[CRYPTMD5_TEXT_SIZE];
  CryptMD5Calculate(reinterpret_cast<const RTS_UI8*>(password.data()), static_cast<RTS_I32>(password.size()), buf,
                    sizeof(buf));
  // The cast to unsigned char keeps toupper defined for negative chars. Digits and the terminator
  // pass through unchanged, so the return can build the string from buf.
  for (char& c : buf) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return buf;
}

}  // namespace umtest
