// The base service handler on arbitrary request contents. Input: one byte
// choosing the service id (of 1, 16, 17, 33, 99, ids without a service,
// the parameter and configuration services 3 to 30, the drive services
// 18, 19, 21 and 23, the call by name 20 with no function listed), one
// byte n for the reply buffer's capacity (64 + 16 (n mod 253)), then
// the request content. The request, the reply buffer and the marker area
// of the one application "A" each end right in front of a guard page, so
// a read or write past them faults. Properties: a request of a service is
// answered whenever the reply buffer holds 1024 bytes; an answer lies at
// the reply buffer's start, inside its capacity less the 20 bytes the
// writer keeps, and is exactly one envelope: the reply (0x81) or the
// error (0x82) of five values (INT32, three strings, INT32); the bytes in
// front of the marker area are never touched, and the area changes only
// where a write was answered with the reply envelope.
#include <strings.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CM.h"
#include "CmpApp.h"
#include "CmpBinTagUtil.h"
#include "CmpOrimImports.h"
#include "CmpStubs.h"
#include "IoDrvOrim.h"
#include "Vez2ComServiceManager.h"
#include "lowmem.h"

namespace {

const size_t kPage = 4096;
const size_t kArea = 64;
uint8_t* g_pRequestEnd;
uint8_t* g_pReplyEnd;
uint8_t* g_pArea;
uint8_t* g_pGuardFront;  // the bytes in front of the area

void Check(bool ok) {
  if (!ok) abort();
}

struct BinTagUtilObject final : public CmpStubObject<ICmpBinTagUtil, ITFID_ICmpBinTagUtil> {
  CMP_FORWARDERS(CMPBINTAGUTIL_API)
};
struct AppStub : public CmpStubObject<ICmpApp, ITFID_ICmpApp> {
  CMP_STUBS(CMPAPP_API)
};
struct AppDouble final : public AppStub {
  APPLICATION* IAppFindApplicationByName(const char* pszName, RTS_RESULT* pResult) override {
    const bool bFound = pszName != nullptr && strcasecmp(pszName, "A") == 0;
    *pResult = bFound ? ERR_OK : ERR_PARAMETER;
    return bFound ? &m_app : nullptr;
  }
  RTS_UI8* IAppGetAreaAddress(APPLICATION* pApp, RTS_UI16 usType, RTS_RESULT* pResult) override {
    *pResult = pApp != nullptr && usType == 0x10 ? ERR_OK : ERR_FAILED;
    return *pResult == ERR_OK ? g_pArea : nullptr;
  }
  RTS_UI32 IAppGetAreaSize(APPLICATION* pApp, RTS_UI16 usType, RTS_RESULT* pResult) override {
    *pResult = pApp != nullptr && usType == 0x10 ? ERR_OK : ERR_FAILED;
    return *pResult == ERR_OK ? kArea : 0;
  }
  APPLICATION m_app{};
};
struct CMStub : public CmpStubObject<ICM, ITFID_ICM> {
  CMP_STUBS(ICM_SLOTS)
};
// The binary-tag utility only: without a user manager nothing is refused.
struct CMDouble final : public CMStub {
  IBase* ICMCreateInstance(CLASSID cid, RTS_RESULT* pResult) override {
    IBase* p = cid == CLASSID_CCmpBinTagUtil ? &m_btag : nullptr;
    if (p != nullptr) p->AddRef(p);
    if (pResult != nullptr) *pResult = p != nullptr ? ERR_OK : ERR_FAILED;
    return p;
  }
  BinTagUtilObject m_btag;
};

CMDouble* g_pCM;
AppDouble* g_pApp;

uint8_t* Guarded() {
  auto* region = static_cast<uint8_t*>(lowmem::allocPages(2 * kPage));
  Check(region != nullptr);
  Check(mprotect(region + kPage, kPage, PROT_NONE) == 0);
  return region + kPage;
}

bool Mbui(const uint8_t* p, size_t* pos, size_t end, uint32_t* v) {
  *v = 0;
  for (int k = 0; k < 5; k++) {
    if (*pos >= end) return false;
    const uint8_t b = p[(*pos)++];
    *v |= static_cast<uint32_t>(b & 0x7F) << (7 * k);
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

// The tags of [at, end): their ids; false when a length leaves the range.
bool Tags(const uint8_t* p, size_t at, size_t end, std::vector<uint32_t>* ids, size_t* pFirstContent) {
  while (at < end) {
    uint32_t id = 0, len = 0;
    if (!Mbui(p, &at, end, &id) || !Mbui(p, &at, end, &len) || len > end - at) return false;
    if (ids->empty()) *pFirstContent = at;
    ids->push_back(id);
    at += len;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_pRequestEnd = Guarded();
  g_pReplyEnd = Guarded();
  g_pArea = Guarded() - kArea;
  g_pGuardFront = g_pArea - 64;
  g_pCM = new CMDouble();
  g_pApp = new AppDouble();
  new CL_IoDrvOrim();
  cmporim::pICM = g_pCM;
  cmporim::pICmpApp = g_pApp;
  // Each refusal prints the exception: not the target's output.
  Check(freopen("/dev/null", "w", stdout) != nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_pCM == nullptr) LLVMFuzzerInitialize(nullptr, nullptr);
  if (size < 2 || size - 2 > kPage) return 0;
  static const uint16_t kIds[] = {1, 16, 17, 33, 99, 34, 98, 100, 3, 4, 7, 8, 24, 25, 26, 29, 30, 18, 19, 21, 23, 20};
  const size_t ulIndex = data[0] % (sizeof kIds / sizeof kIds[0]);
  const uint16_t usId = kIds[ulIndex];
  const bool bService = ulIndex < 5 || ulIndex >= 8;
  const uint32_t ulCapacity = 64 + 16u * (data[1] % 253);
  const uint32_t ulContent = static_cast<uint32_t>(size - 2);
  uint8_t* pRequest = g_pRequestEnd - ulContent;
  memcpy(pRequest, data + 2, ulContent);
  uint8_t* pReply = g_pReplyEnd - ulCapacity;
  memset(g_pGuardFront, 0x5A, 64);
  memset(g_pArea, 0xC3, kArea);

  HEADER_TAG h{};
  h.usServiceGroup = 1;
  h.usServiceId = usId;
  h.ulSessionId = 1;
  h.ulContentSize = ulContent;
  PROTOCOL_DATA_UNIT pduRequest{pRequest, ulContent};
  PROTOCOL_DATA_UNIT pduReply{pReply, ulCapacity};
  const bool bServed = CL_Vez2ComServiceManager::GetInstance()->HandleServiceGroup(&h, &pduRequest, &pduReply);

  Check(bServed || !bService || ulCapacity < 1024);
  for (size_t i = 0; i < 64; i++) Check(g_pGuardFront[i] == 0x5A);
  bool bReplied = false;
  if (bServed) {
    Check(pduReply.pData == pReply && pduReply.ulCount <= ulCapacity - BTAG_HEADER_SIZE);
    std::vector<uint32_t> ids;
    size_t ulInner = 0;
    Check(Tags(pReply, 0, pduReply.ulCount, &ids, &ulInner) && ids.size() == 1);
    Check(ids[0] == 0x81 || ids[0] == 0x82);
    bReplied = ids[0] == 0x81;
    if (ids[0] == 0x82) {
      std::vector<uint32_t> five;
      size_t ulFirst = 0;
      Check(Tags(pReply, ulInner, pduReply.ulCount, &five, &ulFirst));
      Check(five == (std::vector<uint32_t>{15, 2, 2, 2, 15}));
    }
  }
  if (!(usId == 17 && bReplied))
    for (size_t i = 0; i < kArea; i++) Check(g_pArea[i] == 0xC3);
  return 0;
}
