// The IEC name service client over a double of the name service client:
// clients from the pool, scans with answers of both forms and their end,
// a scan replaced by the next, closed clients and bad handles.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CmpIecHandle.h"
#include "CmpMemPool.h"
#include "CmpNameServiceClientIec.h"
#include "CmpStubs.h"
#include "SysCpuHandling.h"
#include "SysMem.h"
#include "SysSem.h"
#include "TestCM.h"

namespace {

struct NscStub : public CmpStubObject<ICmpNameServiceClient, ITFID_ICmpNameServiceClient> {
  CMP_STUBS(CMPNAMESERVICECLIENT_API)
};
// Stands in for the name service client. It sends nothing: it notes the request id and the
// callback, and the tests then play the network by calling pfCallback themselves.
struct NscDouble final : public NscStub {
  RTS_RESULT INSResolveAll2(RTS_UI32 ulUserData, PFNSCALLBACK2 pf) override {
    scans.push_back(ulUserData);
    pfCallback = pf;
    return result;
  }
  std::vector<RTS_UI32> scans;
  PFNSCALLBACK2 pfCallback = nullptr;
  RTS_RESULT result = ERR_OK;
};
NscDouble s_nsc;
// The one static double serves each test, which is why Components clears its state before loading.
IBase* CreateNsc(CLASSID, RTS_RESULT*) { return &s_nsc; }

// What one call delivered, copied out during the call. Afterwards the pointers inside rec and info
// no longer lead to valid data, so tests read info and data and at most check rec.pNodeInfo for
// null.
struct Call {
  NSCIEC_CALLBACK rec;
  NSCIEC_NODEINFO info;
  std::vector<RTS_UI8> data;
};
std::vector<Call> s_calls;
// Plays the program's IEC function, which receives a single pointer to the callback record.
void OnScan(void* p) {
  Call c;
  memcpy(&c.rec, p, sizeof(c.rec));
  c.info = NSCIEC_NODEINFO{};
  if (c.rec.pNodeInfo) {
    c.info = *c.rec.pNodeInfo.get();
    // Eight bytes stay inside the 40-byte buffers of both forms: 24 + 8 = 32 in the second, 14 + 8
    // = 22 in the first.
    c.data.assign(c.info.pData.get(), c.info.pData.get() + 8);
  }
  s_calls.push_back(c);
}
RTS_UI32 s_cell;

struct Components {
  Components() {
    s_nsc.scans.clear();
    s_nsc.pfCallback = nullptr;
    s_nsc.result = ERR_OK;
    s_calls.clear();
    // The cell holds 32 bits, so OnScan has to lie below 4 GiB; a higher address would lose its
    // upper half here.
    s_cell = static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(reinterpret_cast<void*>(OnScan)));
    testcm::Reset();
    // The double's class is registered before loading, so that the component's import of the name
    // service client finds it.
    testcm::AddClass(CLASSID_CCmpNameServiceClient, CreateNsc);
    EXPECT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, SysCpuHandling__Entry,
                                    CmpNameServiceClientIec__Entry}));
    testcm::CallHook(CH_INIT_SYSTEM);
    testcm::CallHook(CH_INIT);
  }
  // Takes the hooks down in the opposite order of the constructor, so the pool is deleted in
  // CH_EXIT before the system exit hook runs.
  ~Components() {
    testcm::CallHook(CH_EXIT, 0, 0, true);
    testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true);
    testcm::Reset();
  }
};

// Returns void because ASSERT_TRUE requires it; a failure leaves only this helper, and the calling
// test goes on.
template <class R>
void Iec(const char* pszName, R* pRecord) {
  ASSERT_TRUE(testcm::CallExport(CMPID_CmpNameServiceClientIec, pszName, pRecord)) << pszName;
}

RTS_UI32 OpenClient() {
  static RTS_RESULT r;
  // No result the tests expect is 99, so a call that writes nothing shows up as a failure.
  r = 99;
  nsclientopen_struct o = {};
  o.pResult.set(&r);
  Iec("nsclientopen", &o);
  EXPECT_EQ(ERR_OK, r);
  return o.hClient;
}

RTS_RESULT Scan(RTS_UI32 h, RTS_UI32 ulUser, bool bCallback = true) {
  nsclientresolveall_struct s = {h, ulUser, {}, 99};
  // Without this the callback stays null, which the component must refuse.
  if (bCallback) s.pCallback.set(&s_cell);
  Iec("nsclientresolveall", &s);
  return s.Result;
}

NODEADDRESS Node(RTS_UI16 w) {
  NODEADDRESS a = {};
  a.nCount = 1;
  a.address[0] = w;
  return a;
}

// Node information from offset 8 of an answer of each form.
std::vector<RTS_UI8> SecondForm() {
  // Offsets here count from the node information, so each is 8 less than in the whole answer.
  std::vector<RTS_UI8> b(40, 0);
  b[0] = 10;                  // channels
  b[2] = 1;
  b[4] = 1;                   // parent address length
  b[6] = 2;                   // node name length
  RTS_UI32 v[3] = {0x1111, 0x2222, 0x3333};
  memcpy(&b[12], v, 12);
  // The first byte behind the fixed 24, where pData has to point.
  b[24] = 0xAB;
  return b;
}

std::vector<RTS_UI8> FirstForm() {
  std::vector<RTS_UI8> b(40, 0);
  RTS_UI32 id = 0x4711;
  // The only target number of this form; it is expected in ulTargetType, while ulTargetId stays 0.
  memcpy(&b[0], &id, 4);
  b[4] = 3;                   // channels
  b[6] = 1;
  b[7] = 9;
  b[8] = 1;
  b[10] = 2;
  // The fixed part of this form ends after 14 bytes, so pData has to point here.
  b[14] = 0xCD;
  return b;
}

}  // namespace

// Five clients fit the static pool memory, so the sixth open succeeds only through the dynamic
// extension.
TEST(NameServiceClientIec, SixthClientExtendsThePool) {
  testcm::InTask([] {
    Components c;
    std::vector<RTS_UI32> h;
    for (int i = 0; i < 6; i++) h.push_back(OpenClient());
    for (RTS_UI32 x : h) EXPECT_NE(RTS_IEC_INVALID_HANDLE, x);
    for (RTS_UI32 x : h) {
      nsclientclose_struct cl = {x, 99};
      Iec("nsclientclose", &cl);
      EXPECT_EQ(ERR_OK, cl.Result);
      // The block has left the used list, so the same handle is now unknown.
      Iec("nsclientclose", &cl);
      EXPECT_EQ(ERR_PARAMETER, cl.Result);
    }
    for (RTS_UI32 bad : {0u, RTS_IEC_INVALID_HANDLE}) {
      nsclientclose_struct cl = {bad, 99};
      Iec("nsclientclose", &cl);
      EXPECT_EQ(ERR_PARAMETER, cl.Result);
      // Scan passes a valid callback here, so the refusal comes from the handle alone.
      EXPECT_EQ(ERR_PARAMETER, Scan(bad, 1));
    }
  });
}

TEST(NameServiceClientIec, ScanCallsBackPerAnswerAndAtItsEnd) {
  testcm::InTask([] {
    Components c;
    RTS_UI32 h = OpenClient();
    // Refused before an id is drawn, which is why the next scan still gets id 1.
    EXPECT_EQ(ERR_PARAMETER, Scan(h, 5, false));
    EXPECT_TRUE(s_nsc.scans.empty());
    EXPECT_EQ(ERR_OK, Scan(h, 0xBEEF));
    ASSERT_EQ(1u, s_nsc.scans.size());
    EXPECT_EQ(1u, s_nsc.scans[0]);
    std::vector<RTS_UI8> a2 = SecondForm(), a1 = FirstForm();
    s_nsc.pfCallback(ERR_OK, Node(0x0700), reinterpret_cast<NODEINFOPACKED2*>(a2.data()), 0x0103, 1, 0);
    // Version 0x0101 lies below 0x0102, so this buffer is read in the first form.
    s_nsc.pfCallback(ERR_OK, Node(0x0800), reinterpret_cast<NODEINFOPACKED2*>(a1.data()), 0x0101, 1, 0);
    s_nsc.pfCallback(ERR_NSC_NO_ANSWER, NODEADDRESS{}, nullptr, 0, 1, 1);
    ASSERT_EQ(3u, s_calls.size());
    const Call& x = s_calls[0];
    EXPECT_EQ(ERR_OK, x.rec.nResult);
    EXPECT_EQ(1u, x.rec.nAddrWords);
    EXPECT_EQ(0x0700, x.rec.awAddress[0]);
    EXPECT_EQ(0x0103, x.rec.wVersion);
    EXPECT_EQ(0xBEEFu, x.rec.ulUserValue);
    EXPECT_EQ(0, x.rec.bComplete);
    EXPECT_EQ(10, x.info.wChannels);
    EXPECT_EQ(1, x.info.wParentAddrLen);
    EXPECT_EQ(2, x.info.wNodeNameLen);
    EXPECT_EQ(0x1111u, x.info.ulTargetType);
    EXPECT_EQ(0x2222u, x.info.ulTargetId);
    EXPECT_EQ(0x3333u, x.info.ulTargetVersion);
    EXPECT_EQ(0xAB, x.data[0]);
    // The first form: its target id at offset 12, the fields it lacks 0.
    const Call& y = s_calls[1];
    EXPECT_EQ(3, y.info.wChannels);
    EXPECT_EQ(9, y.info.byReserved);
    EXPECT_EQ(0, y.info.wDeviceNameLen);
    EXPECT_EQ(0, y.info.wVendorNameLen);
    EXPECT_EQ(0x4711u, y.info.ulTargetType);
    EXPECT_EQ(0u, y.info.ulTargetId);
    EXPECT_EQ(0u, y.info.ulTargetVersion);
    EXPECT_EQ(0xCD, y.data[0]);
    const Call& z = s_calls[2];
    EXPECT_EQ(ERR_NSC_NO_ANSWER, z.rec.nResult);
    EXPECT_EQ(1, z.rec.bComplete);
    EXPECT_FALSE(z.rec.pNodeInfo);
  });
}

TEST(NameServiceClientIec, NewScanOrCloseEndsTheCallsOfTheOldOne) {
  testcm::InTask([] {
    Components c;
    RTS_UI32 h = OpenClient();
    ASSERT_EQ(ERR_OK, Scan(h, 1));
    ASSERT_EQ(ERR_OK, Scan(h, 2));
    ASSERT_EQ(2u, s_nsc.scans.size());
    std::vector<RTS_UI8> a2 = SecondForm();
    // The client now holds the second scan's id, so an answer with the first one finds no client.
    s_nsc.pfCallback(ERR_OK, Node(0x0700), reinterpret_cast<NODEINFOPACKED2*>(a2.data()), 0x0103, s_nsc.scans[0], 0);
    EXPECT_TRUE(s_calls.empty());
    s_nsc.pfCallback(ERR_OK, Node(0x0700), reinterpret_cast<NODEINFOPACKED2*>(a2.data()), 0x0103, s_nsc.scans[1], 0);
    ASSERT_EQ(1u, s_calls.size());
    EXPECT_EQ(2u, s_calls[0].rec.ulUserValue);
    nsclientclose_struct cl = {h, 99};
    Iec("nsclientclose", &cl);
    // Closing took the client out of the pool's used list, so even the end of its scan is not
    // reported.
    s_nsc.pfCallback(ERR_NSC_NO_ANSWER, NODEADDRESS{}, nullptr, 0, s_nsc.scans[1], 1);
    EXPECT_EQ(1u, s_calls.size());
    // A scan that cannot start is reported.
    RTS_UI32 h2 = OpenClient();
    // The double's refusal must reach the program unchanged through Result.
    s_nsc.result = ERR_NSC_LIST_FULL;
    EXPECT_EQ(ERR_NSC_LIST_FULL, Scan(h2, 3));
  });
}
