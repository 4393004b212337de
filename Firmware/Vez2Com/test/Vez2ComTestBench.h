#pragma once
// A small bench for the base service group: the real binary-tag utility,
// doubles of the application manager (one application with a marker
// area) and the user manager (objects it refuses), reached as the
// firmware reaches them, through the main component's I/O driver; the
// handler run in a layer task over a request built by hand, its reply
// split into tags here (sharing nothing with the firmware's reader).

#include <gtest/gtest.h>
#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CM.h"
#include "CmpApp.h"
#include "CmpBinTagUtil.h"
#include "CmpOrimImports.h"
#include "CmpStubs.h"
#include "CmpUserMgr.h"
#include "IoDrvOrim.h"
#include "TestCM.h"
#include "Vez2ComServiceManager.h"

namespace vez2comtest {

using Bytes = std::vector<uint8_t>;

inline void PutMbui(Bytes* p, uint32_t v) {
  do {
    uint8_t b = v & 0x7F;
    v >>= 7;
    p->push_back(static_cast<uint8_t>(b | (v != 0 ? 0x80 : 0)));
  } while (v != 0);
}

// A tag as the reader meets it: id, length, content; no alignment.
inline Bytes Tag(uint32_t ulId, const Bytes& content) {
  Bytes b;
  PutMbui(&b, ulId);
  PutMbui(&b, static_cast<uint32_t>(content.size()));
  b.insert(b.end(), content.begin(), content.end());
  return b;
}
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}
inline Bytes Cat(const std::vector<Bytes>& parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}
inline Bytes Request(std::initializer_list<Bytes> values) { return Tag(0x80, Cat(values)); }
template <class T>
Bytes Le(T v) {
  Bytes b(sizeof v);
  memcpy(b.data(), &v, sizeof v);
  return b;
}
inline Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline Bytes U64(unsigned long long v) { return Tag(9, Le(v)); }
inline Bytes U32(uint32_t v) { return Tag(8, Le(v)); }
inline Bytes S(const std::string& s) { return Tag(2, Str(s)); }
// The bytes as hex digits, two a byte, without spaces.
inline std::string Hex(const Bytes& b) {
  std::string s;
  char ac[4];
  for (uint8_t c : b) {
    snprintf(ac, sizeof ac, "%02x", c);
    s += ac;
  }
  return s;
}

// The self-test record's thirteen value tags: the types' extremes, a
// Latin-1 text and the bytes given.
std::vector<Bytes> SelfTestFields(const Bytes& bytes);
inline Bytes SelfTestRequest(const std::vector<Bytes>& fields) { return Request({Tag(0x85, Cat(fields))}); }

// A tag of a reply: where its content starts (from the document's start).
struct RTag {
  uint32_t ulId = 0;
  size_t ulContentAt = 0;
  Bytes content;
  std::vector<RTag> tags;
};
// Splits a document; a broken one fails the test.
bool Split(const Bytes& doc, size_t ulFrom, size_t ulEnd, std::vector<RTag>* pOut);
std::vector<RTag> Parse(const Bytes& doc);

// The five values of an error envelope.
struct ErrorReply {
  int32_t lCode = 0;
  std::string sMessage, sDescription, sFunction;
  int32_t lLine = 0;
};

struct Reply {
  bool bServed = false;
  Bytes content;
  // The one top-level tag's id and tags (the envelope).
  uint32_t Envelope() const;
  std::vector<RTag> Values() const;
  // The error envelope's values; a reply of another form fails the test.
  ErrorReply Error() const;
};

struct AppStub : public CmpStubObject<ICmpApp, ITFID_ICmpApp> {
  CMP_STUBS(CMPAPP_API)
};
// One application named m_sName with areas of the types in m_mapAreas.
struct AppDouble final : public AppStub {
  APPLICATION* IAppFindApplicationByName(const char* pszName, RTS_RESULT* pResult) override;
  RTS_UI8* IAppGetAreaAddress(APPLICATION* pApp, RTS_UI16 usType, RTS_RESULT* pResult) override;
  RTS_UI32 IAppGetAreaSize(APPLICATION* pApp, RTS_UI16 usType, RTS_RESULT* pResult) override;
  std::string m_sName = "APP";
  std::map<RTS_UI16, Bytes*> m_mapAreas;
  APPLICATION m_app{};
};

struct UserMgrStub : public CmpStubObject<ICmpUserMgr, ITFID_ICmpUserMgr> {
  CMP_STUBS(CMPUSERMGR_API)
};
// Refuses the objects in m_mapRefused with their results; records the checks.
struct UserMgrDouble final : public UserMgrStub {
  RTS_RESULT IUserMgrHasAccessRights(const char* pszObject, RTS_UI32 ulSessionId, RTS_UI32 ulRights) override;
  std::map<std::string, RTS_RESULT> m_mapRefused;
  std::vector<std::string> m_vChecks;  // "<object> <session> <rights>"
};

// The runtime's binary-tag utility itself, behind its interface.
struct BinTagUtilObject final : public CmpStubObject<ICmpBinTagUtil, ITFID_ICmpBinTagUtil> {
  CMP_FORWARDERS(CMPBINTAGUTIL_API)
};

struct CMStub : public CmpStubObject<ICM, ITFID_ICM> {
  CMP_STUBS(ICM_SLOTS)
};
struct CMDouble final : public CMStub {
  IBase* ICMCreateInstance(CLASSID cid, RTS_RESULT* pResult) override;
  bool m_bBinTagUtil = true;
  BinTagUtilObject m_btag;
  UserMgrDouble* m_pUserMgr = nullptr;
};

class Bench {
 public:
  Bench();
  ~Bench();
  // Runs the handler as the service group's handler is run; the reply
  // buffer holds ulCapacity bytes (the free space behind a reply header).
  Reply Handle(uint16_t usServiceId, const Bytes& content, uint32_t ulCapacity = 4096, uint32_t ulSessionId = 7,
               uint16_t usGroup = 1);
  // What lies behind the reply's end in the reply buffer is untouched.
  bool ReplyBufferTailUntouched() const;

  CMDouble m_cm;
  AppDouble m_app;
  UserMgrDouble m_users;
  Bytes m_merker = Bytes(64, 0);

 private:
  std::unique_ptr<CL_IoDrvOrim> m_pDrv;
  size_t m_ulReplyEnd = 0;
};

}  // namespace vez2comtest
