// The IEC channel client as an IEC program uses it, over the real channel
// client, channel layer and router, with a scripted server node: open,
// poll, request and reply through the message callback, a reply failing
// its checksum through the error callback, bad parameters and an
// eleventh channel.
#include <gtest/gtest.h>

#include <cstring>

#include "ChannelTestEnv.h"
#include "CmpChannelClientIec.h"
#include "CmpIecHandle.h"
#include "TestCM.h"
#include "taskLib.h"

using namespace chtest;

namespace {

// What the IEC callbacks saw.
struct Seen {
  std::vector<NETCLIENTIEC_REPLY> replies;
  // The bytes are copied while the callback runs, because a stored record holds just a pointer to
  // them, and the memory behind it may be reused once the callback has returned.
  std::vector<Bytes> data;
  std::vector<NETCLIENTIEC_ERROR> errors;
} s_seen;

void OnReply(void* p) {
  auto* r = static_cast<NETCLIENTIEC_REPLY*>(p);
  s_seen.replies.push_back(*r);
  s_seen.data.emplace_back(r->pData.get(), r->pData.get() + r->ulSize);
  r->Result = 77;
}
void OnError(void* p) {
  auto* e = static_cast<NETCLIENTIEC_ERROR*>(p);
  s_seen.errors.push_back(*e);
  e->Result = 0;
}

// Function cells as an application holds them, and the program's data.
RTS_UI32 s_cellReply, s_cellError;
// The records point to these variables through Ptr32 fields, so their addresses must fit in 32
// bits.
RTS_UI32 s_ulRequestId;
RTS_UI16 s_wHandle;
RTS_UI32 s_ulCap;
RTS_UI8 s_byFlag;
RTS_UI8 s_request[64];

// Drops the upper half of the address without a check, so the argument must lie below 4 GiB.
template <class T>
RTS_UI32 A32(T* p) {
  return static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(p));
}

// A failed ASSERT_TRUE ends this helper but not the calling test, so a test still has to look at
// the result field of its record.
template <class R>
void Call(const char* pszName, R* pRecord) {
  ASSERT_TRUE(testcm::CallExport(CMPID_CmpChannelClientIec, pszName, pRecord)) << pszName;
}

// nWords sets the count alone; the address words are filled whatever it is. The result starts at
// 0xFFFF, the mark Open polls for: once it changes, the export has written its answer.
netclientopenchannel_struct OpenRecord(RTS_UI32 nWords = 1) {
  netclientopenchannel_struct o = {};
  o.addr.ulKind = ADDR_TYPE_ABSOLUTE;
  o.addr.ulCount = nWords;
  for (RTS_UI32 i = 0; i < MAX_NODEADDR_LEN; i++) o.addr.awComponents[i] = 0x0500;  // node 0x0005
  o.ulMaxCommBuffer = 2048;
  o.pulRequestId.set(&s_ulRequestId);
  o.pMsgCallback.set(&s_cellReply);
  o.pErrCallback.set(&s_cellError);
  o.NetClientOpenChannel = 0xFFFF;
  return o;
}

// The return value of CallExport is not looked at. A call that did not run shows itself by the
// 0xFFFF left in the record.
int OpenBody(_Vx_usr_arg_t a) {
  testcm::CallExport(CMPID_CmpChannelClientIec, "netclientopenchannel",
                     reinterpret_cast<netclientopenchannel_struct*>(a));
  return 0;
}

// The open waits 100 ms before the request leaves: it runs in a task of
// its own while the clock moves.
RTS_RESULT Open(Bench& b, netclientopenchannel_struct* o) {
  taskSpawn("iecopen", 110, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(OpenBody), reinterpret_cast<_Vx_usr_arg_t>(o));
  // Up to 200 steps of 1 ms, twice the wait inside the open. The record belongs to the caller and
  // must outlive the spawned task, which writes its result there.
  for (int i = 0; i < 200 && o->NetClientOpenChannel == 0xFFFF; i++) b.AdvanceMs(1);
  return o->NetClientOpenChannel;
}

// The output pointers lead to shared statics, so a later poll overwrites the values of an earlier
// one.
netclientopenchannelresult_struct ResultRecord(RTS_UI32 ulId) {
  netclientopenchannelresult_struct r = {};
  r.ulRequestId = ulId;
  r.pwChannelHandle.set(&s_wHandle);
  r.pulCommBufferSize.set(&s_ulCap);
  r.pbFlag.set(&s_byFlag);
  return r;
}

// Bytes 4 and 5 stay zero, which the client takes as accepted. The last test sets body[4] to 1
// instead and gets ERR_L4_CLT_REFUSED.
Bytes OpenResp(RTS_UI32 ulId, RTS_UI16 wChannelId, RTS_UI32 ulCap) {
  Bytes body(16, 0);
  memcpy(&body[0], &ulId, 4);
  memcpy(&body[6], &wChannelId, 2);
  memcpy(&body[8], &ulCap, 4);
  body[12] = 1;   // the flag
  return Meta(L4_OPENCHANNEL_RESP, body);
}

Bytes ReplyBlock(RTS_UI16 wChannelId, RTS_UI32 ulAck, const Bytes& data, RTS_UI32 ulCrc) {
  Bytes b = Block(wChannelId, 1, ulAck, data, true, static_cast<RTS_UI32>(data.size()), ulCrc);
  // Writing the whole flag byte also leaves PTF_TOSERVER clear, so the channel manager looks the
  // channel up at the client and not at the server.
  b[1] = PTF_FIRSTPACKAGE;
  return b;
}

std::vector<PF_COMPONENT_ENTRY> Components() { return {CmpChannelClient__Entry, CmpChannelClientIec__Entry}; }

void Reset() {
  s_seen = Seen();
  // Callbacks are reached in two steps: the open record carries the address of a cell, and the
  // cell carries the entry address of the function.
  s_cellReply = A32(reinterpret_cast<void*>(OnReply));
  s_cellError = A32(reinterpret_cast<void*>(OnError));
}

// An open channel with that server id; its handle.
RTS_UI16 OpenChannel(Bench& b, RTS_UI16 wChannelId) {
  netclientopenchannel_struct o = OpenRecord();
  // Pending means that the request has left. s_ulRequestId now holds the id that the scripted
  // response must repeat to be matched.
  EXPECT_EQ(ERR_PENDING, Open(b, &o));
  Deliver(OpenResp(s_ulRequestId, wChannelId, 2048));
  netclientopenchannelresult_struct r = ResultRecord(s_ulRequestId);
  Call("netclientopenchannelresult", &r);
  EXPECT_EQ(ERR_OK, r.NetClientOpenChannelResult);
  EXPECT_EQ(2048u, s_ulCap);
  EXPECT_EQ(1, s_byFlag);
  return s_wHandle;
}

}  // namespace

TEST(ChannelClientIec, RequestAndReplyThroughTheCallback) {
  InTask([] {
    // A configured WindowSize also switches off the window adaptation in the channel manager.
    Bench b({{"CmpChannelMgr.WindowSize", "4"}}, false, Components());
    Reset();
    RTS_UI16 w = OpenChannel(b, 7);
    memset(s_request, 0x42, sizeof(s_request));
    netclientsend_struct s = {w, 0, {sizeof(s_request), {}}, 99};
    s.msg.pData.set(s_request);
    Call("netclientsend", &s);
    ASSERT_EQ(ERR_OK, s.NetClientSend);
    std::vector<Bytes> blocks = DataBlocks(b.Take());
    ASSERT_EQ(1u, blocks.size());
    // The first block carries the message size at offset 12 and the CRC of the whole message at
    // offset 16.
    EXPECT_EQ(Crc32(Bytes(s_request, s_request + sizeof(s_request))), U32(blocks[0], 16));
    Bytes reply = Pattern(30, 3);
    // Acknowledgement 1 confirms the request block. Without it the client would still be in send
    // mode and would drop the reply.
    Deliver(ReplyBlock(7, 1, reply, Crc32(reply)));
    ASSERT_EQ(1u, s_seen.replies.size());
    EXPECT_EQ(w, s_seen.replies[0].wChannelHandle);
    EXPECT_EQ(30u, s_seen.replies[0].ulSize);
    EXPECT_EQ(reply, s_seen.data[0]);
    EXPECT_TRUE(s_seen.errors.empty());

    netclientclosechannel_struct c = {w, 0, 99};
    Call("netclientclosechannel", &c);
    EXPECT_EQ(ERR_OK, c.NetClientCloseChannel);
    EXPECT_EQ(1u, OfType(b.Take(), L4_CLOSECHANNEL_REQ).size());
    // The first close removed the entry, so the same handle is now unknown, which is reported as
    // ERR_NOMEMORY.
    Call("netclientclosechannel", &c);
    EXPECT_EQ(ERR_NOMEMORY, c.NetClientCloseChannel);
  });
}

TEST(ChannelClientIec, ReplyFailingItsChecksumReachesTheErrorCallback) {
  InTask([] {
    Bench b({}, false, Components());
    Reset();
    RTS_UI16 w = OpenChannel(b, 9);
    netclientsend_struct s = {w, 0, {4, {}}, 99};
    s.msg.pData.set(s_request);
    Call("netclientsend", &s);
    Bytes reply = Pattern(30, 3);
    Deliver(ReplyBlock(9, 1, reply, Crc32(reply) + 1));
    EXPECT_TRUE(s_seen.replies.empty());
    ASSERT_EQ(1u, s_seen.errors.size());
    EXPECT_EQ(w, s_seen.errors[0].wChannelHandle);
    EXPECT_EQ(ERR_L4_CLT_CRC, static_cast<RTS_RESULT>(s_seen.errors[0].nError));
    // The entry stays until the program closes the channel.
    netclientclosechannel_struct c = {w, 0, 99};
    Call("netclientclosechannel", &c);
    EXPECT_EQ(ERR_OK, c.NetClientCloseChannel);
  });
}

TEST(ChannelClientIec, BadParametersAndUnknownRequests) {
  InTask([] {
    Bench b({}, false, Components());
    Reset();
    // Bad parameters are refused before the 100 ms wait, so the export can be called directly,
    // without the helper task.
    netclientopenchannel_struct o = OpenRecord(15);
    Call("netclientopenchannel", &o);
    EXPECT_EQ(ERR_PARAMETER, o.NetClientOpenChannel);
    o = OpenRecord();
    o.pErrCallback.set(nullptr);
    Call("netclientopenchannel", &o);
    EXPECT_EQ(ERR_PARAMETER, o.NetClientOpenChannel);
    netclientopenchannelresult_struct r = ResultRecord(4711);
    Call("netclientopenchannelresult", &r);
    EXPECT_EQ(ERR_NOMEMORY, r.NetClientOpenChannelResult);
    // The id is still unknown, yet the null pointer is what gets reported: parameters are checked
    // before the entry is searched.
    r.pbFlag.set(nullptr);
    Call("netclientopenchannelresult", &r);
    EXPECT_EQ(ERR_PARAMETER, r.NetClientOpenChannelResult);
    std::vector<testcm::Offer> offers = testcm::Exports(CMPID_CmpChannelClientIec);
    ASSERT_EQ(4u, offers.size());
    EXPECT_EQ("netclientopenchannel", offers[0].name);
    EXPECT_EQ("netclientclosechannel", offers[3].name);
  });
}

TEST(ChannelClientIec, EleventhChannelTakesAnEntryFromTheHeapAndAFailedOpenGivesItBack) {
  InTask([] {
    Bench b({}, false, Components());
    Reset();
    std::vector<RTS_UI32> ids;
    // Ten entries are static (NETCLIENTIEC_STATIC_ENTRIES), so the last round needs one from the
    // heap.
    for (int i = 0; i < 11; i++) {
      netclientopenchannel_struct o = OpenRecord();
      ASSERT_EQ(ERR_PENDING, Open(b, &o)) << i;
      ids.push_back(s_ulRequestId);
    }
    // All eleven are known; a refused open frees its entry.
    for (RTS_UI32 id : ids) Deliver(Meta(L4_OPENCHANNEL_RESP, [id] {
      Bytes body(16, 0);
      memcpy(&body[0], &id, 4);
      body[4] = 1;
      return body;
    }()));
    for (RTS_UI32 id : ids) {
      netclientopenchannelresult_struct r = ResultRecord(id);
      Call("netclientopenchannelresult", &r);
      EXPECT_EQ(ERR_L4_CLT_REFUSED, r.NetClientOpenChannelResult);
      // Fetching the refusal has freed the entry, so asking again with the same id finds nothing.
      Call("netclientopenchannelresult", &r);
      EXPECT_EQ(ERR_NOMEMORY, r.NetClientOpenChannelResult);
    }
  });
}
