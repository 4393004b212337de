// The cmpiodrvc__* externals on test drivers: the block layout, the
// interface each method asks for, and the component frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CmpIoDrvC.h"
#include "TestCM.h"

namespace {

// A C driver that answers identify with its own code and, when asked,
// offers the parameter interfaces.
class CDriver final : public ICmpIoDrv, public ICmpIoDrvParameter, public ICmpIoDrvParameter2 {
 public:
  // The identify code tells the two drivers apart: 81 comes from g_new and 82 from g_old, so a
  // result shows which one was reached.
  explicit CDriver(RTS_RESULT r) : rIdentify(r) {}
  // The count only records calls and frees nothing, since the drivers are static objects. The
  // tests can therefore compare it with 0 afterwards.
  RTS_I32 AddRef(IBase*) override { return ++refs; }
  RTS_I32 Release(IBase*) override { return --refs; }
  void* QueryInterface(IBase*, ITFID iid, RTS_RESULT* pResult) override {
    void* p = nullptr;
    // Each cast picks the address of one base inside the object and must happen before the
    // conversion to void*. Returning plain this would give callers the wrong method table for some
    // interfaces.
    if (iid == ITFID_IBase || iid == ITFID_ICmpIoDrv) p = static_cast<ICmpIoDrv*>(this);
    if (iid == ITFID_ICmpIoDrvParameter && bParameter) p = static_cast<ICmpIoDrvParameter*>(this);
    if (iid == ITFID_ICmpIoDrvParameter2) p = static_cast<ICmpIoDrvParameter2*>(this);
    // Counted only when an interface is handed out, which is what the Release in CallDriver
    // balances.
    if (p != nullptr) refs++;
    if (pResult != nullptr) *pResult = p != nullptr ? ERR_OK : ERR_NOTIMPLEMENTED;
    return p;
  }
  RTS_HANDLE IIoDrvCreate(RTS_HANDLE, CLASSID, int, RTS_RESULT*) override { return RTS_INVALID_HANDLE; }
  RTS_RESULT IIoDrvDelete(RTS_HANDLE) override { return ERR_OK; }
  // The operations reached by the externals answer with different codes, so an external wired to
  // the wrong operation shows up in its result.
  RTS_RESULT IIoDrvGetInfo(IoDrvInfo** pp) override {
    *pp = &info;
    return 40;
  }
  RTS_RESULT IIoDrvGetModuleDiagnosis(IoConfigConnector*) override { return 41; }
  RTS_RESULT IIoDrvIdentify(IoConfigConnector* c) override {
    seen = c;
    return rIdentify;
  }
  // The count is part of the answer: nCount 3 comes back as 103, which proves both the operation
  // and the argument.
  RTS_RESULT IIoDrvReadInputs(IoConfigConnectorMap*, int n) override { return 100 + n; }
  RTS_RESULT IIoDrvScanModules(IoConfigConnector*, IoConfigConnector** pp, int* pn) override {
    *pp = found;
    *pn = 2;
    return 42;
  }
  RTS_RESULT IIoDrvStartBusCycle(IoConfigConnector*) override { return 43; }
  RTS_RESULT IIoDrvUpdateConfiguration(IoConfigConnector*, int n) override { return 200 + n; }
  RTS_RESULT IIoDrvUpdateMapping(IoConfigTaskMap*, int n) override { return 300 + n; }
  RTS_RESULT IIoDrvWatchdogTrigger(IoConfigConnector*) override { return 44; }
  RTS_RESULT IIoDrvWriteOutputs(IoConfigConnectorMap*, int n) override { return 400 + n; }
  RTS_RESULT IIoDrvReadParameter(IoConfigConnector*, IoConfigParameter*, void* pData, RTS_UI32 ulBits,
                                 RTS_UI32 ulOffset) override {
    // Whole bytes only: 16 bits fill two bytes, so s_data[1] is the last one written. The offset
    // is returned as the result, so 7 in the record must come back as 7.
    memset(pData, 0x5A, ulBits / 8);
    return static_cast<RTS_RESULT>(ulOffset);
  }
  RTS_RESULT IIoDrvWriteParameter(IoConfigConnector*, IoConfigParameter*, void*, RTS_UI32, RTS_UI32) override {
    return 45;
  }
  RTS_RESULT IIoDrvReadParameterById(IoConfigConnector*, RTS_UI32, void*, RTS_UI32, RTS_UI32) override { return 46; }
  RTS_RESULT IIoDrvWriteParameterById(IoConfigConnector*, RTS_UI32, void*, RTS_UI32, RTS_UI32) override { return 47; }
  // Takes the same route as the query for ITFID_IBase, so both give the same address.
  IBase* Base() { return static_cast<ICmpIoDrv*>(this); }

  RTS_RESULT rIdentify;
  bool bParameter = true;
  RTS_I32 refs = 0;
  IoConfigConnector* seen = nullptr;
  IoDrvInfo info = {};
  IoConfigConnector found[2] = {};
};

// Static: drivers, blocks and records must have 32-bit addresses.
CDriver g_new(81), g_old(82);
RTS_UI8 g_block[64];
IoConfigConnector g_connector;

// EXPECT is used because gtest's ASSERT macros cannot stand in a function that returns a value. An
// address without a 32-bit form thus fails the test but does not stop it.
RTS_UI32 A32(const void* p) {
  RTS_UI32 ul = 0;
  EXPECT_TRUE(Addr32From(p, &ul));
  return ul;
}

// A block holding g_new at offset 28 and g_old at offset 20.
void Block(RTS_UI32 ulVersion) {
  memset(g_block, 0, sizeof(g_block));
  // The block stores the address of the IBase, not that of the CDriver object, because DriverOf
  // casts the word straight to IBase.
  RTS_UI32 ulNew = A32(g_new.Base()), ulOld = A32(g_old.Base());
  // Both drivers are present for every version, so reading the wrong offset reaches the wrong
  // driver and gives a wrong code instead of a null pointer.
  memcpy(g_block + IODRVC_OFFSET_VERSION, &ulVersion, 4);
  memcpy(g_block + IODRVC_OFFSET_IBASE, &ulNew, 4);
  memcpy(g_block + IODRVC_OFFSET_IBASE_OLD, &ulOld, 4);
}

template <class R>
R Record() {
  // Value initialisation zeroes the record, so arguments a test does not set are null or 0.
  R r{};
  r.pInstance.set(g_block);
  return r;
}

template <class R>
RTS_RESULT Call(const char* pszName, R* r) {
  // Fits records whose Result is an RTS_RESULT. The queryinterface record has a pointer there and
  // the base record has no result, so those tests use CallExport directly.
  EXPECT_TRUE(testcm::CallExport(CMPID_CmpIoDrvC, pszName, r)) << pszName;
  return r->Result;
}

class IoDrvC : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The component is loaded once and shared by the tests of this suite; SetUp puts back only the
    // drivers. Tests that need a block fill g_block themselves.
    testcm::Reset();
    ASSERT_EQ(testcm::Load({CmpIoDrvC__Entry}), ERR_OK);
  }
  void SetUp() override {
    for (CDriver* d : {&g_new, &g_old}) {
      d->refs = 0;
      d->bParameter = true;
      d->seen = nullptr;
    }
  }
};

TEST_F(IoDrvC, TheLayoutWordSelectsWhereTheDriverLies) {
  struct Case {
    RTS_UI32 ulVersion;
    RTS_RESULT rExpected;
  } cases[] = {{IODRVC_BLOCK_VERSION, 81}, {0x03010301, 82}, {0, 82}, {0x02030101, 82}};
  // The list holds the current layout word, the one just below it, an unset word and an older one;
  // only the first may select offset 28.
  for (const Case& c : cases) {
    Block(c.ulVersion);
    auto r = Record<cmpiodrvc_connector_struct>();
    r.pConnector.set(&g_connector);
    EXPECT_EQ(Call("cmpiodrvc__iodrvidentify", &r), c.rExpected) << std::hex << c.ulVersion;
    EXPECT_EQ((c.rExpected == 81 ? g_new : g_old).seen, &g_connector);
  }
}

TEST_F(IoDrvC, EachDriverMethodReachesItsOperationWithTheArguments) {
  Block(IODRVC_BLOCK_VERSION);
  auto c = Record<cmpiodrvc_connector_struct>();
  c.pConnector.set(&g_connector);
  EXPECT_EQ(Call("cmpiodrvc__iodrvgetmodulediagnosis", &c), 41);
  EXPECT_EQ(Call("cmpiodrvc__iodrvstartbuscycle", &c), 43);
  EXPECT_EQ(Call("cmpiodrvc__iodrvwatchdogtrigger", &c), 44);
  auto m = Record<cmpiodrvc_maps_struct>();
  // The map list stays null, since the test driver ignores it and only the count is of interest.
  m.nCount = 3;
  EXPECT_EQ(Call("cmpiodrvc__iodrvreadinputs", &m), 103);
  EXPECT_EQ(Call("cmpiodrvc__iodrvwriteoutputs", &m), 403);
  auto u = Record<cmpiodrvc__iodrvupdateconfiguration_struct>();
  u.nCount = 4;
  EXPECT_EQ(Call("cmpiodrvc__iodrvupdateconfiguration", &u), 204);
  auto t = Record<cmpiodrvc__iodrvupdatemapping_struct>();
  t.nCount = 5;
  EXPECT_EQ(Call("cmpiodrvc__iodrvupdatemapping", &t), 305);
  // Pointers come back as 32-bit fields.
  static Ptr32<IoDrvInfo> s_pInfo;
  // The targets are static because their addresses travel in 32-bit fields. The record itself may
  // be a local, as it is passed by native pointer.
  auto g = Record<cmpiodrvc__iodrvgetinfo_struct>();
  g.ppInfo.set(&s_pInfo);
  EXPECT_EQ(Call("cmpiodrvc__iodrvgetinfo", &g), 40);
  EXPECT_EQ(s_pInfo.get(), &g_new.info);
  static Ptr32<IoConfigConnector> s_pFound;
  static RTS_I32 s_nFound;
  auto s = Record<cmpiodrvc__iodrvscanmodules_struct>();
  s.ppConnectorList.set(&s_pFound);
  s.pnCount.set(&s_nFound);
  EXPECT_EQ(Call("cmpiodrvc__iodrvscanmodules", &s), 42);
  EXPECT_EQ(s_pFound.get(), g_new.found);
  EXPECT_EQ(s_nFound, 2);
  // Every reference a query added is given back.
  EXPECT_EQ(g_new.refs, 0);
}

TEST_F(IoDrvC, ParameterMethodsNeedTheFirstParameterInterface) {
  Block(IODRVC_BLOCK_VERSION);
  static RTS_UI8 s_data[4];
  auto p = Record<cmpiodrvc_parameter_struct>();
  p.pData.set(s_data);
  p.dwBitSize = 16;
  p.dwBitOffset = 7;
  EXPECT_EQ(Call("cmpiodrvc__iodrvreadparameter", &p), 7);
  EXPECT_EQ(s_data[1], 0x5A);
  EXPECT_EQ(Call("cmpiodrvc__iodrvwriteparameter", &p), 45);
  // Only ICmpIoDrvParameter2 offered: refused without a call.
  g_new.bParameter = false;
  // Cleared so that a read which reached the driver despite the refusal would show up as 0x5A
  // again.
  s_data[1] = 0;
  EXPECT_EQ(Call("cmpiodrvc__iodrvreadparameter", &p), ERR_PARAMETER);
  EXPECT_EQ(Call("cmpiodrvc__iodrvwriteparameter", &p), ERR_PARAMETER);
  EXPECT_EQ(s_data[1], 0);
  // The DP-V1 interfaces are not offered either.
  for (const char* psz : {"cmpiodrvc__iodrvdpv1_c1_m_read", "cmpiodrvc__iodrvdpv1_c2_m_write"}) {
    // One operation of each DP-V1 master interface is tried. The request stays null, because the
    // refusal comes before any use of it.
    auto d = Record<cmpiodrvc_dpv1_struct>();
    EXPECT_EQ(Call(psz, &d), ERR_PARAMETER) << psz;
  }
}

TEST_F(IoDrvC, QueryInterfaceAnswersForTheDriverAndBaseMethodsDoNothing) {
  Block(IODRVC_BLOCK_VERSION);
  static RTS_RESULT s_r;
  auto q = Record<cmpiodrvc__queryinterface_struct>();
  q.ItfId = ITFID_ICmpIoDrvParameter2;
  q.pResult.set(&s_r);
  // 99 is neither of the expected codes, so ERR_OK below proves that the status was written.
  s_r = 99;
  ASSERT_TRUE(testcm::CallExport(CMPID_CmpIoDrvC, "cmpiodrvc__queryinterface", &q));
  EXPECT_EQ(q.Result.get(), static_cast<void*>(static_cast<ICmpIoDrvParameter2*>(&g_new)));
  EXPECT_EQ(s_r, ERR_OK);
  // ERR_NOTIMPLEMENTED is the driver's own refusal passed through, in contrast to the
  // ERR_PARAMETER the external gives when there is no driver.
  q.ItfId = ITFID_ICmpIoDrvProfinet;
  ASSERT_TRUE(testcm::CallExport(CMPID_CmpIoDrvC, "cmpiodrvc__queryinterface", &q));
  EXPECT_EQ(q.Result.get(), nullptr);
  EXPECT_EQ(s_r, ERR_NOTIMPLEMENTED);
  for (const char* psz : {"cmpiodrvc__main", "cmpiodrvc__addref", "cmpiodrvc__release"}) {
    auto b = Record<cmpiodrvc_base_struct>();
    ASSERT_TRUE(testcm::CallExport(CMPID_CmpIoDrvC, psz, &b));
    EXPECT_EQ(b.pInstance.get(), g_block);
  }
}

TEST_F(IoDrvC, ABlockWithoutDriverIsAnsweredTwoInsteadOfCalledThroughNull) {
  Block(IODRVC_BLOCK_VERSION);
  // Only the word at offset 28 is cleared. g_old still stands at 20, so a fallback to the old
  // place would answer 82 instead of ERR_PARAMETER.
  memset(g_block + IODRVC_OFFSET_IBASE, 0, 4);
  auto c = Record<cmpiodrvc_connector_struct>();
  EXPECT_EQ(Call("cmpiodrvc__iodrvidentify", &c), ERR_PARAMETER);
  static RTS_RESULT s_r;
  auto q = Record<cmpiodrvc__queryinterface_struct>();
  q.ItfId = ITFID_ICmpIoDrv;
  q.pResult.set(&s_r);
  ASSERT_TRUE(testcm::CallExport(CMPID_CmpIoDrvC, "cmpiodrvc__queryinterface", &q));
  EXPECT_EQ(q.Result.get(), nullptr);
  EXPECT_EQ(s_r, ERR_PARAMETER);
  // With no instance at all, the layout word must not be read either.
  c.pInstance.setRaw(0);
  EXPECT_EQ(Call("cmpiodrvc__iodrvidentify", &c), ERR_PARAMETER);
}

TEST_F(IoDrvC, TwentyFiveExternalsCarryTheBlockVersion) {
  RTS_RESULT r = ERR_FAILED;
  std::vector<testcm::Offer> offers = testcm::Exports(CMPID_CmpIoDrvC, &r);
  EXPECT_EQ(r, ERR_OK);
  ASSERT_EQ(offers.size(), 25u);
  EXPECT_EQ(offers.front().name, "cmpiodrvc__iodrvdpv1_c1_m_write");
  EXPECT_EQ(offers.back().name, "cmpiodrvc__main");
  for (const testcm::Offer& o : offers) {
    EXPECT_EQ(o.ext, 1);
    EXPECT_EQ(o.sig, 0u);
    EXPECT_EQ(o.ver, IODRVC_BLOCK_VERSION) << o.name;
  }
  testcm::FailOfferAfter(3);
  // Three offers are taken before the failure, and r must report it although part of the list was
  // delivered.
  EXPECT_EQ(testcm::Exports(CMPID_CmpIoDrvC, &r).size(), 3u);
  EXPECT_EQ(r, ERR_FAILED);
  testcm::FailOfferAfter(-1);
}

TEST_F(IoDrvC, TheComponentObjectOffersOnlyItsBase) {
  IBase* p = testcm::CreateInstance(CLASSID_CCmpIoDrvC, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->QueryInterface(p, ITFID_ICmpIoDrvC, nullptr), static_cast<void*>(p));
  RTS_RESULT r = ERR_OK;
  // Driver interfaces belong to the drivers that blocks hold; the component object itself refuses
  // them.
  EXPECT_EQ(p->QueryInterface(p, ITFID_ICmpIoDrv, &r), nullptr);
  EXPECT_EQ(r, ERR_NOTIMPLEMENTED);
  EXPECT_EQ(testcm::CreateInstance(CLASSID_CCmpIoDrvC + 1, nullptr), nullptr);
}

}  // namespace
