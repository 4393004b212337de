/*
 * Runs requests against the service manager in memory and takes the replies apart for the tests. A
 * Bench puts its doubles for the component manager and the applications into the global pointers
 * of cmporim and clears them when it dies, so two benches must not live at the same time. Handle
 * copies the request into a static buffer, calls the manager in a task and copies the reply out.
 * Reply then reads that copy as a tree of tags through Parse and Split. The static buffers are
 * shared by all calls, so ReplyBufferTailUntouched speaks only of the latest Handle.
 */
#include "Vez2ComTestBench.h"

#include <limits>

namespace vez2comtest {

namespace {
// Request and reply buffers lie in firmware memory (statics do).
alignas(4) uint8_t s_acRequest[8192];
// Larger than the capacity a test may name, so that bytes written behind that capacity still land
// in memory that can be checked.
alignas(4) uint8_t s_acReply[65536];
constexpr uint8_t kUntouched = 0xA5;

// Reads a number stored in groups of seven bits, lowest first, where a set top bit means that
// another byte follows: 84 01 gives 4 + (1 << 7) = 132. It fails at the end of the range or when a
// fifth byte still announces another; *pValue is then left alone, but *pPos has moved.
bool GetMbui(const Bytes& d, size_t* pPos, size_t ulEnd, uint32_t* pValue) {
  uint32_t v = 0;
  for (int k = 0; k < 5; k++) {
    if (*pPos >= ulEnd) return false;
    const uint8_t b = d[(*pPos)++];
    v |= static_cast<uint32_t>(b & 0x7F) << (7 * k);
    if ((b & 0x80) == 0) {
      *pValue = v;
      return true;
    }
  }
  return false;
}
}  // namespace

// Mostly limits, where a wrong width or a lost sign would show: 00 80 is -32768 low byte first,
// followed by two fill bytes. The order is the order of the record, and tests count on 13 entries.
std::vector<Bytes> SelfTestFields(const Bytes& bytes) {
  return {Tag(13, {0x80}),
          Tag(12, {0xFF}),
          Tag(14, {0x00, 0x80, 0, 0}),
          Tag(7, {0xFF, 0xFF}),
          Tag(15, Le(std::numeric_limits<int32_t>::min())),
          Tag(8, Le(std::numeric_limits<uint32_t>::max())),
          Tag(16, Le(std::numeric_limits<long long>::min())),
          Tag(9, Le(std::numeric_limits<unsigned long long>::max())),
          Tag(10, Le(-0.0f)),
          Tag(11, Le(1e308)),
          Tag(2, {0xE4, 'b'}),
          Tag(3, bytes),
          Tag(15, Le(std::numeric_limits<int32_t>::max()))};
}

// An id with bit 0x80 holds further tags, which are split by recursion within that tag's own
// range. On failure the tags completed so far stay in *pOut.
bool Split(const Bytes& doc, size_t ulFrom, size_t ulEnd, std::vector<RTag>* pOut) {
  size_t pos = ulFrom;
  while (pos < ulEnd) {
    RTag t;
    uint32_t ulLen = 0;
    // The length is compared with what is left after both numbers were read. pos is never beyond
    // ulEnd, so the subtraction cannot wrap, whereas adding a huge length to pos might.
    if (!GetMbui(doc, &pos, ulEnd, &t.ulId) || !GetMbui(doc, &pos, ulEnd, &ulLen) || ulLen > ulEnd - pos) return false;
    // The recursion passes the same document on, so this offset counts from its start at each
    // depth.
    t.ulContentAt = pos;
    t.content.assign(doc.begin() + static_cast<long>(pos), doc.begin() + static_cast<long>(pos + ulLen));
    if ((t.ulId & 0x80) != 0 && !Split(doc, pos, pos + ulLen, &t.tags)) return false;
    pos += ulLen;
    pOut->push_back(std::move(t));
  }
  return true;
}

std::vector<RTag> Parse(const Bytes& doc) {
  std::vector<RTag> v;
  EXPECT_TRUE(Split(doc, 0, doc.size(), &v));
  return v;
}

// 0 stands for a reply that is empty or has more than one outer tag.
uint32_t Reply::Envelope() const {
  std::vector<RTag> v = Parse(content);
  return v.size() == 1 ? v[0].ulId : 0;
}

std::vector<RTag> Reply::Values() const {
  std::vector<RTag> v = Parse(content);
  return v.size() == 1 ? v[0].tags : std::vector<RTag>{};
}

// Expects five values in fixed order: code, message, description, function and line. On another
// form the checks fail and the defaults come back, so no content is read at a wrong size.
ErrorReply Reply::Error() const {
  ErrorReply e;
  std::vector<RTag> v = Parse(content);
  EXPECT_EQ(1u, v.size());
  if (v.size() != 1) return e;
  EXPECT_EQ(0x82u, v[0].ulId);
  const std::vector<RTag>& t = v[0].tags;
  EXPECT_EQ(5u, t.size());
  if (t.size() != 5 || t[0].content.size() != 4 || t[4].content.size() != 4) return e;
  memcpy(&e.lCode, t[0].content.data(), 4);
  e.sMessage.assign(t[1].content.begin(), t[1].content.end());
  e.sDescription.assign(t[2].content.begin(), t[2].content.end());
  e.sFunction.assign(t[3].content.begin(), t[3].content.end());
  memcpy(&e.lLine, t[4].content.data(), 4);
  return e;
}

APPLICATION* AppDouble::IAppFindApplicationByName(const char* pszName, RTS_RESULT* pResult) {
  const bool bFound = pszName != nullptr && strcasecmp(pszName, m_sName.c_str()) == 0;
  if (pResult != nullptr) *pResult = bFound ? ERR_OK : ERR_PARAMETER;
  return bFound ? &m_app : nullptr;
}

// A null application is reported before a missing area type. The pointer leads into the test's own
// vector, so what a service writes shows up there directly.
RTS_UI8* AppDouble::IAppGetAreaAddress(APPLICATION* pApp, RTS_UI16 usType, RTS_RESULT* pResult) {
  auto it = m_mapAreas.find(usType);
  const RTS_RESULT r = pApp == nullptr ? ERR_PARAMETER : it == m_mapAreas.end() ? ERR_FAILED : ERR_OK;
  if (pResult != nullptr) *pResult = r;
  return r == ERR_OK ? it->second->data() : nullptr;
}

RTS_UI32 AppDouble::IAppGetAreaSize(APPLICATION* pApp, RTS_UI16 usType, RTS_RESULT* pResult) {
  auto it = m_mapAreas.find(usType);
  const RTS_RESULT r = pApp == nullptr ? ERR_PARAMETER : it == m_mapAreas.end() ? ERR_FAILED : ERR_OK;
  if (pResult != nullptr) *pResult = r;
  return r == ERR_OK ? static_cast<RTS_UI32>(it->second->size()) : 0;
}

// Each question is noted as object, session and rights before it is answered, so refused ones are
// listed too. An object without an entry in m_mapRefused is allowed.
RTS_RESULT UserMgrDouble::IUserMgrHasAccessRights(const char* pszObject, RTS_UI32 ulSessionId, RTS_UI32 ulRights) {
  m_vChecks.push_back(std::string(pszObject) + " " + std::to_string(ulSessionId) + " " + std::to_string(ulRights));
  auto it = m_mapRefused.find(pszObject);
  return it == m_mapRefused.end() ? ERR_OK : it->second;
}

IBase* CMDouble::ICMCreateInstance(CLASSID cid, RTS_RESULT* pResult) {
  IBase* p = nullptr;
  if (cid == CLASSID_CCmpBinTagUtil && m_bBinTagUtil) p = &m_btag;
  if (cid == CLASSID_CCmpUserMgr && m_pUserMgr != nullptr) p = m_pUserMgr;
  // The caller receives a reference of its own, so the count is raised before the instance is
  // handed out.
  if (p != nullptr) p->AddRef(p);
  if (pResult != nullptr) *pResult = p != nullptr ? ERR_OK : ERR_FAILED;
  return p;
}

Bench::Bench() : m_pDrv(std::make_unique<CL_IoDrvOrim>()) {
  m_cm.m_pUserMgr = &m_users;
  m_app.m_mapAreas[0x10] = &m_merker;
  cmporim::pICM = &m_cm;
  cmporim::pICmpApp = &m_app;
}

Bench::~Bench() {
  cmporim::pICM = nullptr;
  cmporim::pICmpApp = nullptr;
}

Reply Bench::Handle(uint16_t usServiceId, const Bytes& content, uint32_t ulCapacity, uint32_t ulSessionId,
                    uint16_t usGroup) {
  EXPECT_LE(content.size(), sizeof s_acRequest);
  EXPECT_LE(ulCapacity, sizeof s_acReply);
  memcpy(s_acRequest, content.data(), content.size());
  // The whole buffer gets the pattern, not just the part up to the capacity, because the tail
  // check looks behind it.
  memset(s_acReply, kUntouched, sizeof s_acReply);
  HEADER_TAG h{};
  h.usProtocolId = BTAG_PROTOCOL_SERVICE;
  h.usHeaderSize = 16;
  h.usServiceGroup = usGroup;
  h.usServiceId = usServiceId;
  h.ulSessionId = ulSessionId;
  h.ulContentSize = static_cast<RTS_UI32>(content.size());
  h.usServiceGroupHigh = 0x1003;
  Reply r;
  // Kept for the tail check, which starts at the capacity and not at the end of the reply.
  m_ulReplyEnd = ulCapacity;
  testcm::InTask([&] {
    PROTOCOL_DATA_UNIT pduRequest{s_acRequest, static_cast<RTS_UI32>(content.size())};
    PROTOCOL_DATA_UNIT pduReply{s_acReply, ulCapacity};
    r.bServed = CL_Vez2ComServiceManager::GetInstance()->HandleServiceGroup(&h, &pduRequest, &pduReply);
    if (r.bServed) {
      EXPECT_EQ(s_acReply, pduReply.pData);
      EXPECT_LE(pduReply.ulCount, ulCapacity);
      // Copied out because the next call overwrites the static buffer.
      r.content.assign(pduReply.pData, pduReply.pData + pduReply.ulCount);
    }
  });
  return r;
}

bool Bench::ReplyBufferTailUntouched() const {
  for (size_t i = m_ulReplyEnd; i < sizeof s_acReply; i++)
    if (s_acReply[i] != kUntouched) return false;
  return true;
}

}  // namespace vez2comtest
