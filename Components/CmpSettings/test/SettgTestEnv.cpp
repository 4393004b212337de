#include "SettgTestEnv.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "CmpSrv.h"
#include "CmpStubs.h"
#include "CmpUserMgr.h"
#include "TestCM.h"
#include "card.h"
#include "kernelHost.h"

namespace settgtest {

static std::string s_card;

std::string NewCard() {
  char tmpl[] = "/tmp/talo4-settg-XXXXXX";
  char* dir = mkdtemp(tmpl);
  EXPECT_NE(dir, nullptr);
  s_card = dir;
  mkdir((s_card + "/QSYSTEM").c_str(), 0755);
  EXPECT_TRUE(host::cardSetRoot(s_card.c_str()));
  return s_card;
}

void PutFile(const std::string& name, const std::string& text) {
  std::ofstream f(s_card + "/" + name, std::ios::binary | std::ios::trunc);
  f << text;
}

std::string GetFile(const std::string& name) {
  std::ifstream f(s_card + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool HasFile(const std::string& name) {
  struct stat st;
  return ::stat((s_card + "/" + name).c_str(), &st) == 0;
}

void DropFile(const std::string& name) { ::unlink((s_card + "/" + name).c_str()); }

void MakeFolder(const std::string& name) {
  std::string path = s_card + "/" + name;
  ::unlink(path.c_str());
  ::rmdir(path.c_str());
  ::mkdir(path.c_str(), 0755);
  std::ofstream(path + "/keep") << "x";
}

void RunFn(void (*fn)(void*), void* arg) {
  if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
  host::runInTask(fn, arg);
}

/* ---- doubles ---- */

static SrvDouble s_srv;
static UserMgrDouble s_userMgr;

SrvDouble& Srv() { return s_srv; }
UserMgrDouble& UserMgr() { return s_userMgr; }

struct SrvStub : public CmpStubObject<ICmpSrv, ITFID_ICmpSrv> {
  CMP_STUBS(CMPSRV_API)
};

struct SrvObject final : public SrvStub {
  RTS_RESULT IServerRegisterServiceHandler(RTS_UI32 ulGroup, PFServiceHandler pf) override {
    s_srv.registeredGroup = ulGroup;
    s_srv.registeredHandler = reinterpret_cast<void*>(pf);
    return ERR_OK;
  }
  RTS_RESULT IServerUnRegisterServiceHandler(RTS_UI32, PFServiceHandler) override {
    s_srv.registeredGroup = 0;
    s_srv.registeredHandler = nullptr;
    return ERR_OK;
  }
  RTS_RESULT IServerFinishRequest(RTS_UI32, PROTOCOL_DATA_UNIT pdu) override {
    s_srv.finished++;
    s_srv.lastReply.assign(pdu.pData, pdu.pData + pdu.ulCount);
    return ERR_OK;
  }
};

struct UserMgrStub : public CmpStubObject<ICmpUserMgr, ITFID_ICmpUserMgr> {
  CMP_STUBS(CMPUSERMGR_API)
};

struct UserMgrObject final : public UserMgrStub {
  RTS_RESULT IUserMgrHasAccessRights(const char* pszObject, RTS_UI32, RTS_UI32 ulRights) override {
    s_userMgr.lastObject = pszObject;
    s_userMgr.lastRights = ulRights;
    return s_userMgr.rightsResult;
  }
  // The access error is one tag 0x7F holding the refusal result.
  RTS_RESULT IUserMgrAddOnlineAccessError(BINTAGWRITER* pWriter, RTS_RESULT r, const char*,
                                          RTS_UI32, RTS_UI32) override {
    RTS_UI8 b[4] = {static_cast<RTS_UI8>(r), static_cast<RTS_UI8>(r >> 8), 0, 0};
    return BTagWriteSingleTag(pWriter, 0x7F, BTAG_ALIGN(4, 0), 0, b, 4);
  }
  RTS_HANDLE IUserMgrObjectAdd(const char* pszObject, RTS_RESULT* pResult) override {
    s_userMgr.objects.push_back(pszObject);
    if (pResult != nullptr) *pResult = ERR_OK;
    return reinterpret_cast<RTS_HANDLE>(s_userMgr.objects.size());
  }
  RTS_RESULT IUserMgrObjectRemove(RTS_HANDLE h) override {
    size_t i = reinterpret_cast<size_t>(h);
    if (i == 0 || i > s_userMgr.objects.size()) return ERR_FAILED;
    s_userMgr.objects[i - 1] = "";
    return ERR_OK;
  }
  RTS_HANDLE IUserMgrObjectOpen(const char* pszObject, RTS_RESULT* pResult) override {
    for (size_t i = 0; i < s_userMgr.objects.size(); i++)
      if (s_userMgr.objects[i] == pszObject) {
        if (pResult != nullptr) *pResult = ERR_OK;
        return reinterpret_cast<RTS_HANDLE>(i + 1);
      }
    if (pResult != nullptr) *pResult = ERR_NO_OBJECT;
    return RTS_INVALID_HANDLE;
  }
};

static SrvObject s_srvObject;
static UserMgrObject s_userMgrObject;

static IBase* CreateSrv(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return &s_srvObject;
}

static IBase* CreateUserMgr(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return &s_userMgrObject;
}

void AddDoubles(bool bUserMgr) {
  s_srv = SrvDouble();
  s_userMgr = UserMgrDouble();
  testcm::AddClass(CLASSID_CCmpSrv, CreateSrv);
  if (bUserMgr) testcm::AddClass(CLASSID_CCmpUserMgr, CreateUserMgr);
}

Reply CallService(PFHandler pf, RTS_UI16 usService, const std::vector<RTS_UI8>& content,
                  RTS_UI32 ulReplySize) {
  Reply rep;
  std::vector<RTS_UI8> req(content);
  req.resize(content.size() + 4);
  std::vector<RTS_UI32> reply((ulReplySize + 3) / 4);
  HEADER_TAG h;
  memset(&h, 0, sizeof(h));
  h.usServiceId = usService;
  h.ulSessionId = 0x1234;
  h.ulContentSize = static_cast<RTS_UI32>(content.size());
  s_srv.lastReply.clear();
  int before = s_srv.finished;
  PROTOCOL_DATA_UNIT in = {req.data(), static_cast<RTS_UI32>(content.size())};
  PROTOCOL_DATA_UNIT out = {reinterpret_cast<RTS_UI8*>(reply.data()), ulReplySize};
  InTask([&] { rep.result = pf(7, &h, in, out); });
  if (s_srv.finished != before) rep.content = s_srv.lastReply;
  return rep;
}

Request::Request() : m_buf(8192) {
  BTagWriterInit(&m_w, m_buf.data(), static_cast<RTS_UI32>(m_buf.size()));
}

Request& Request::Open(RTS_UI32 ulTag) {
  BTagWriterStartTag(&m_w, ulTag, BTAG_ALIGN(4, 0), 1);
  return *this;
}

Request& Request::Close(RTS_UI32 ulTag) {
  BTagWriterEndTag(&m_w, ulTag);
  return *this;
}

// The content is placed so that it ends on a multiple of 4 without fill.
Request& Request::Bytes(RTS_UI32 ulTag, const std::vector<RTS_UI8>& b) {
  BTagWriterStartTag(&m_w, ulTag, BTAG_ALIGN(4, (4 - b.size() % 4) % 4), 1);
  if (!b.empty()) BTagWriterAppendBlob(&m_w, b.data(), static_cast<RTS_UI32>(b.size()));
  BTagWriterEndTag(&m_w, ulTag);
  return *this;
}

Request& Request::Text(RTS_UI32 ulTag, const std::string& s) {
  std::vector<RTS_UI8> b(s.begin(), s.end());
  b.push_back(0);
  return Bytes(ulTag, b);
}

Request& Request::U32(RTS_UI32 ulTag, RTS_UI32 v) {
  return Bytes(ulTag, {static_cast<RTS_UI8>(v), static_cast<RTS_UI8>(v >> 8),
                       static_cast<RTS_UI8>(v >> 16), static_cast<RTS_UI8>(v >> 24)});
}

std::vector<RTS_UI8> Request::Done() {
  RTS_UI8* p = nullptr;
  RTS_UI32 n = 0;
  EXPECT_EQ(BTagWriterFinish(&m_w, &p, &n), static_cast<RTS_RESULT>(ERR_OK));
  return std::vector<RTS_UI8>(p, p + n);
}

static void parseLevel(BINTAGREADER* r, const RTS_UI8* base, std::vector<Tag>* out) {
  RTS_I32 moved = 0;
  while (BTagReaderMoveNext(r, &moved) == ERR_OK) {
    if (moved != BTAG_MOVE_ENTERED) return;
    Tag t;
    BTagReaderGetTagId(r, &t.id);
    if (BTagIsDataTag(t.id)) {
      RTS_UI8* p = nullptr;
      RTS_UI32 n = 0;
      BTagReaderGetContent(r, &p, &n);
      t.content.assign(p, p + n);
      t.contentOffset = static_cast<RTS_UI32>(p - base);
      BTagReaderSkipContent(r);
      BTagReaderMoveNext(r, &moved);  // leaves the data tag
    } else {
      parseLevel(r, base, &t.children);
    }
    out->push_back(t);
  }
}

std::vector<Tag> ParseReply(const std::vector<RTS_UI8>& content) {
  std::vector<Tag> tags;
  std::vector<RTS_UI32> copy((content.size() + 3) / 4 + 1);
  memcpy(copy.data(), content.data(), content.size());
  BINTAGREADER r;
  RTS_UI8* base = reinterpret_cast<RTS_UI8*>(copy.data());
  BTagReaderInit(&r, base, static_cast<RTS_UI32>(content.size()));
  parseLevel(&r, base, &tags);
  return tags;
}

RTS_UI16 U16At(const std::vector<RTS_UI8>& b, size_t off) {
  return off + 2 <= b.size() ? static_cast<RTS_UI16>(b[off] | (b[off + 1] << 8)) : 0xFFFF;
}

RTS_UI32 U32At(const std::vector<RTS_UI8>& b, size_t off) {
  if (off + 4 > b.size()) return 0xFFFFFFFF;
  return static_cast<RTS_UI32>(b[off]) | (static_cast<RTS_UI32>(b[off + 1]) << 8) |
         (static_cast<RTS_UI32>(b[off + 2]) << 16) | (static_cast<RTS_UI32>(b[off + 3]) << 24);
}

}  // namespace settgtest
