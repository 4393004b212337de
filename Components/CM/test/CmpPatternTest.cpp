// The component shape: an entry function found by its mangled name fills
// the init structure; the object counts references and answers interface
// ids; the wrapper forwards (variadic functions too); exports are offered
// in list order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CMMain.h"
#include "CmpDemo.h"

namespace {

// One recorded call of FakeRegisterAPI2; the fields stand in the order of its arguments, which the
// braced push_back relies on.
struct Offer {
  std::string name;
  RTS_VOID_FCTPTR fn;
  int ext;
  RTS_UI32 sig;
  RTS_UI32 ver;
};
std::vector<Offer> g_offers;
std::vector<std::pair<CMPID, CLASSID>> g_classes;
// Makes FakeRegisterClass refuse. It outlives a single test, so a test that sets it must clear it
// again or later entries fail.
bool g_refuseClass;
// Only its address is used, as a handle that differs from RTS_INVALID_HANDLE.
int g_classRecord;

RTS_RESULT FakeRegisterAPI2(const char* n, RTS_VOID_FCTPTR f, int e, RTS_UI32 s, RTS_UI32 v) {
  g_offers.push_back({n, f, e, s, v});
  return ERR_OK;
}
RTS_HANDLE FakeRegisterClass(CMPID c, CLASSID k) {
  g_classes.emplace_back(c, k);
  return g_refuseClass ? RTS_INVALID_HANDLE : &g_classRecord;
}

INIT_STRUCT FreshInit() {
  // Value-initialised, so a pointer the entry function does not fill stays null and the checks on
  // it can fail.
  INIT_STRUCT s{};
  s.pfCMRegisterAPI2 = FakeRegisterAPI2;
  s.pfCMRegisterClass = FakeRegisterClass;
  return s;
}

}  // namespace

TEST(CmpPattern, EntryIsFoundByItsMangledName) {
  PF_COMPONENT_ENTRY pf = nullptr;
  ASSERT_EQ(ERR_OK, MainGetComponentEntry("CmpDemo", &pf));
  EXPECT_EQ(&CmpDemo__Entry, pf);

  // A marker value shows that a failed search leaves the output pointer alone.
  PF_COMPONENT_ENTRY untouched = reinterpret_cast<PF_COMPONENT_ENTRY>(0x1234);
  EXPECT_EQ(ERR_FAILED, MainGetComponentEntry("CmpNoSuchThing", &untouched));
  EXPECT_EQ(reinterpret_cast<PF_COMPONENT_ENTRY>(0x1234), untouched);

  RTS_VOID_FCTPTR fn = nullptr;
  EXPECT_EQ(ERR_FAILED, MainGetFunctionPointer("NoSuchFunctionAnywhere", &fn));
}

TEST(CmpPattern, EntryFillsInitStructAndRegistersItsClass) {
  g_classes.clear();
  g_refuseClass = false;
  INIT_STRUCT s = FreshInit();
  ASSERT_EQ(ERR_OK, CmpDemo__Entry(&s));
  EXPECT_EQ(static_cast<CMPID>(CMPID_CmpDemo), s.CmpId);
  EXPECT_NE(nullptr, s.pfExportFunctions);
  EXPECT_NE(nullptr, s.pfImportFunctions);
  EXPECT_NE(nullptr, s.pfCreateInstance);
  EXPECT_NE(nullptr, s.pfDeleteInstance);
  EXPECT_NE(nullptr, s.pfHookFunction);
  ASSERT_NE(nullptr, s.pfGetVersion);
  EXPECT_EQ(0x03040300u, s.pfGetVersion());
  ASSERT_EQ(1u, g_classes.size());
  EXPECT_EQ(static_cast<CMPID>(CMPID_CmpDemo), g_classes[0].first);
  EXPECT_EQ(static_cast<CLASSID>(CLASSID_CCmpDemo), g_classes[0].second);

  // A refused class registration is a failed entry.
  g_refuseClass = true;
  INIT_STRUCT s2 = FreshInit();
  EXPECT_EQ(ERR_FAILED, CmpDemo__Entry(&s2));
  g_refuseClass = false;
}

TEST(CmpPattern, ObjectCountsReferencesAndAnswersItsInterfaces) {
  INIT_STRUCT s = FreshInit();
  ASSERT_EQ(ERR_OK, CmpDemo__Entry(&s));

  RTS_RESULT r = 99;
  EXPECT_EQ(nullptr, s.pfCreateInstance(CLASSID_CCmpDemo + 1, &r));
  EXPECT_EQ(99u, r);  // another class: result untouched

  IBase* a = s.pfCreateInstance(CLASSID_CCmpDemo, &r);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(ERR_OK, r);
  IBase* b = s.pfCreateInstance(CLASSID_CCmpDemo, nullptr);
  EXPECT_EQ(a, b);  // one shared object, count 2

  // QueryInterface(0) gives the object itself with count + 1.
  void* self = a->QueryInterface(a, ITFID_IBase, &r);
  // The two creates gave a count of 2 and this query makes it 3, so the Release below returns 2.
  EXPECT_EQ(static_cast<void*>(a), self);
  EXPECT_EQ(ERR_OK, r);
  EXPECT_EQ(2, a->Release(a));  // back to the two creates

  r = 0;
  EXPECT_EQ(nullptr, a->QueryInterface(a, 0x7777, &r));
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_NOTIMPLEMENTED), r);
  EXPECT_EQ(nullptr, a->QueryInterface(a, 0x7777, nullptr));  // null result is allowed

  auto* itf = static_cast<ICmpDemo*>(a->QueryInterface(a, ITFID_ICmpDemo, nullptr));
  ASSERT_NE(nullptr, itf);
  EXPECT_EQ(7, itf->IDemoAdd(3, 4, &r));
  char buf[32];
  EXPECT_EQ(ERR_OK, itf->IDemoFormat(buf, sizeof buf, "%d-%s", 42, "x"));
  EXPECT_STREQ("42-x", buf);
  // Three bytes hold "lo" and the terminator, too few for the four letters.
  EXPECT_EQ(static_cast<RTS_RESULT>(ERR_BUFFERSIZE), itf->IDemoFormat(buf, 3, "%s", "long"));
  // Gives back the reference taken by the interface query; otherwise the two deletes below would
  // not reach 0.
  itf->Release(itf);

  // Two deletes bring the count to 0; the next create makes a new object.
  EXPECT_EQ(ERR_OK, s.pfDeleteInstance(a));
  EXPECT_EQ(ERR_OK, s.pfDeleteInstance(b));
  IBase* c = s.pfCreateInstance(CLASSID_CCmpDemo, nullptr);
  ASSERT_NE(nullptr, c);
  // AddRef returns the new count. A fresh object goes from 1 to 2, so 2 - 1 is the count the
  // create left; an old object still alive would show a higher number.
  EXPECT_EQ(1, c->AddRef(c) - 1);
  c->Release(c);
  s.pfDeleteInstance(c);
}

TEST(CmpPattern, ExportsAreOfferedInListOrderWithSignatureAndVersion) {
  // The list is shared by the whole test program, so offers recorded earlier must go before the
  // count is checked.
  g_offers.clear();
  INIT_STRUCT s = FreshInit();
  ASSERT_EQ(ERR_OK, CmpDemo__Entry(&s));
  ASSERT_EQ(ERR_OK, s.pfExportFunctions());
  ASSERT_EQ(1u, g_offers.size());
  EXPECT_EQ("demoadd", g_offers[0].name);
  EXPECT_EQ(1, g_offers[0].ext);
  EXPECT_EQ(0x1234ABCDu, g_offers[0].sig);
  EXPECT_EQ(0x03040000u, g_offers[0].ver);
  demoadd_struct p{20, 22, 0};
  // The offer carries the generic function type; it must be cast back to the real parameter type
  // before the call. The result comes back in the record: 20 + 22 = 42.
  reinterpret_cast<void (*)(demoadd_struct*)>(g_offers[0].fn)(&p);
  EXPECT_EQ(42, p.DemoAdd);
}
