// The server's request path on arbitrary bytes: the request lies right in
// front of a guard page. Properties: the dispatcher always answers 0; a
// handler sees only content inside the received bytes; every request is
// answered exactly once, echoing protocol, session and service id, with a
// reply that lies in the reply buffer and reads as tags to its end.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../test/SrvTestDoubles.h"
#include "lowmem.h"

namespace {

const size_t kPage = 4096;
const size_t kMax = 64 * 1024;
RTS_UI8* g_pRegion;
RTS_UI8* g_pReply;
const RTS_UI32 kReply = 4096;
srvtest::Server* g_pSrv;
const RTS_UI8* g_pBegin;
const RTS_UI8* g_pEnd;
int g_calls;

void Check(bool ok) {
  if (!ok) abort();
}

// Group 1: walks the request's tags and answers with a copy of each data
// tag it found, as a real handler does.
RTS_RESULT EchoHandler(RTS_UI32 ch, HEADER_TAG*, PROTOCOL_DATA_UNIT req, PROTOCOL_DATA_UNIT reply) {
  g_calls++;
  Check(req.pData >= g_pBegin && req.ulCount <= static_cast<size_t>(g_pEnd - req.pData));
  BINTAGREADER r;
  Check(BTagReaderInit(&r, req.pData, req.ulCount) == ERR_OK);
  BINTAGWRITER w;
  Check(BTagWriterInit(&w, reply.pData, reply.ulCount) == ERR_OK);
  RTS_I32 m = 0;
  for (RTS_UI32 steps = 0; steps < 2 * req.ulCount + 2; steps++) {
    if (BTagReaderMoveNext(&r, &m) != ERR_OK || m == BTAG_MOVE_END) break;
    RTS_I32 isData = 0;
    if (m != BTAG_MOVE_ENTERED || BTagReaderIsDataTag(&r, &isData) != ERR_OK || !isData) continue;
    RTS_UI8* c;
    RTS_UI32 n;
    RTS_UI32 id;
    Check(BTagReaderGetContent(&r, &c, &n) == ERR_OK);
    Check(c >= req.pData && c + n <= req.pData + req.ulCount);
    BTagReaderGetTagId(&r, &id);
    BINTAGSAVEPOINT sp;
    BTagWriterCreateSavepoint(&w, &sp);
    if (BTagWriteSingleTag(&w, id, BTAG_ALIGN(4, 0), 1, c, n) != ERR_OK) BTagWriterRestoreSavepoint(&w, &sp);
  }
  PROTOCOL_DATA_UNIT out;
  if (BTagWriterFinish(&w, &out.pData, &out.ulCount) != ERR_OK) return ERR_NO_APPLICATION_SERVICE;
  Check(ServerFinishRequest(ch, out) == ERR_OK);
  return ERR_OK;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RTS_UI8* block = static_cast<RTS_UI8*>(lowmem::allocPages(kMax + kPage));
  g_pReply = static_cast<RTS_UI8*>(lowmem::allocPages(kReply));
  Check(block != nullptr && g_pReply != nullptr);
  Check(mprotect(block + kMax, kPage, PROT_NONE) == 0);
  g_pRegion = block;
  g_pSrv = new srvtest::Server();
  g_pSrv->Start();
  Check(ServerRegisterServiceHandler(1, EchoHandler) == ERR_OK);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_pRegion == nullptr) LLVMFuzzerInitialize(nullptr, nullptr);
  if (size > kMax) return 0;
  RTS_UI8* p = g_pRegion + kMax - size;
  memcpy(p, data, size);
  g_pBegin = p;
  g_pEnd = p + size;
  g_calls = 0;
  srvtest::ChannelServer& ch = g_pSrv->channel;
  ch.sent.clear();
  ch.open = true;
  ch.channel = 1;
  ch.request = PROTOCOL_DATA_UNIT{p, static_cast<RTS_UI32>(size)};
  ch.reply = PROTOCOL_DATA_UNIT{g_pReply, kReply};
  Check(ServerAppHandleRequest2(RTS_INVALID_HANDLE, 1, ch.request, ch.reply) == ERR_OK);

  HEADER_TAG req{};
  memcpy(&req, p, size < 16 ? size : 16);
  // Every request is answered once: by the handler or by the server.
  Check(ch.sent.size() == 1);
  {
    const std::vector<RTS_UI8>& s = ch.sent[0];
    Check(s.size() >= 20 && s.size() <= kReply);
    HEADER_TAG h;
    memcpy(&h, s.data(), sizeof(h));
    Check(h.ulContentSize == s.size() - 20);
    Check(h.usProtocolId == req.usProtocolId && h.ulSessionId == req.ulSessionId &&
          h.usServiceId == req.usServiceId && h.usServiceGroup == (req.usServiceGroup | 0x80));
    // The reply reads as tags to its end.
    BINTAGREADER r;
    Check(BTagReaderInit(&r, const_cast<RTS_UI8*>(s.data()) + 20, h.ulContentSize) == ERR_OK);
    RTS_I32 m = 0;
    for (int steps = 0; steps < 100000 && BTagReaderMoveNext(&r, &m) == ERR_OK && m != BTAG_MOVE_END; steps++) {
    }
    Check(m == BTAG_MOVE_END);
  }
  return 0;
}
