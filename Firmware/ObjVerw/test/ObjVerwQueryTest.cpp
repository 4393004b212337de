// The registry's queries by name and address, with connector doubles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CmpOrimTestDoubles.h"
#include "DiagTestDoubles.h"
#include "Kel7ObjOhnePar.h"
#include "ObjVerwIECTaskContr.h"
#include "ObjVerwObjektContr.h"
#include "ObjVerwTestObj.h"
#include "ObjVerwTestObjContr.h"
#include "ObjVerwVez.h"
#include "Vez2DeviceContr.h"
#include "taskLib.h"

using namespace diagtest;

namespace {

using K = CL_Kel7Identifizierbar;

// Connectors() gives the cam switch this type name; TypeNames expects it to win over the "CAMSWI"
// that Registry() writes into the controller.
char s_acCamName[] = "CAMX";

bool Same(const S_LogicalAddress& a, const S_LogicalAddress& b) { return K::CompareStLogicalAddress(a, b); }

// Each test builds what it needs with Registry(), Connectors() or both, and the queries are then
// checked against a registry alone, a configuration alone or the two together. Registry objects
// are made and deleted inside InTask.
class QueryTest : public DiagFixture {
 protected:
  void TearDown() override {
    InTask([this] {
      // The type controllers go before the registry they were entered in, and the extra children
      // go after the controller of the test object that lists them. Deleting a null pointer does
      // nothing, so m_pCam and m_pDrv need no check.
      delete g_pObjVerwTestObjContr;
      delete m_pCam;
      delete g_pObjVerwObjektContr;
      delete g_pObjVerwIECTaskContr;
      delete g_pObjVerwVez;
      for (CL_Kel7ObjOhnePar* p : m_vChildren) delete p;
      delete m_pDrv;
    });
    // This hook is static and outlives the fixture; without the reset the next test would start
    // with the value left here although the objects are gone.
    CL_Kel7Identifizierbar::m_pfnInstanzFromLogAddr = nullptr;
    DiagFixture::TearDown();
  }
  // A registry without runtime, with the test objects and a cam switch
  // controller entered.
  void Registry() {
    InTask([this] {
      // The result of new is not kept: the next line already reaches the registry through its
      // global pointer.
      new CL_ObjVerwObjektContr(0);
      g_pObjVerwObjektContr->AddObjekt(new CL_ObjVerwTestObjContr(3), 0x0E000000);
      m_pCam = new CL_Vez2DeviceContr(0x35000000, 0);
      m_pCam->SchreibName(0x35000000, "CAMSWI");
      g_pObjVerwObjektContr->AddObjekt(m_pCam, 0x35000000);
      // Index 1 is the second object: {0x800E, 1, 0} in the queries, but 0x0E020000 as a packed
      // address, where instances count from 1.
      g_pObjVerwTestObj[1]->SchreibName("Tester2");
    });
  }
  // The main driver over a configuration: connectors of module type
  // 0x8039 (three) and a cam switch 0x8035 with a type name.
  void Connectors() {
    m_pDrv = new orimtest::DrvDouble();
    m_pDrv->m_pIoMgr = &m_ioMgr;
    m_pDrv->m_pConfig = &m_config;
    for (int i = 0; i < 3; i++) m_config.Add(0x8039, -1, i);
    int c = m_config.Add(0x8035, -1, 0);
    m_config.AddPointer(c, CL_CmpOrimBase::kParIdTypeName, s_acCamName, 40, 16);
  }
  orimtest::DrvDouble* m_pDrv = nullptr;
  orimtest::IoMgrDouble m_ioMgr;
  orimtest::Config m_config;
  CL_Vez2DeviceContr* m_pCam = nullptr;
  std::vector<CL_Kel7ObjOhnePar*> m_vChildren;
};

TEST_F(QueryTest, NothingWithoutRegistry) {
  EXPECT_TRUE(Same(cstLogicalAddressInvalid, GetParLogAdrByNameIec("Tester2.DIntValueD")));
  EXPECT_TRUE(Same(cstLogicalAddressInvalid, GetObjInstanceLogAdrByNameIec("Tester2")));
  EXPECT_TRUE(Same(cstLogicalAddressInvalid, GetParentLogAdrIec({0x800E, 1, 0})));
  // Filled beforehand so that the empty string afterwards proves the failing call cleared the
  // buffer.
  char ac[81] = "x";
  EXPECT_EQ(-1, GetParNameByLogAdrIec({0x800E, 0, 2}, ac));
  EXPECT_STREQ("", ac);
  S_LogicalAddress ast[255];
  EXPECT_EQ(-1, GetChildrenLogAdrIec({0x800E, 0, 0}, ast));
  EXPECT_EQ(-1, GetActualCountByLogAddrIec({0x8039, 0, 0}));
  Connectors();
  // Counting works without a registry, from the three connectors; 0x8040, which has none, still
  // gives -1.
  EXPECT_EQ(3, GetActualCountByLogAddrIec({0x8039, 0, 0}));
  EXPECT_EQ(-1, GetActualCountByLogAddrIec({0x8040, 0, 0}));
}

TEST_F(QueryTest, ObjectNames) {
  Registry();
  TASK_ID tid = 0;
  std::string sSelf;
  InTask([&] {
    tid = taskIdSelf();
    sSelf = taskName(tid);
    // For type 0x8013 the instance number is a task id, so the running task must be found under
    // its own name; an id that belongs to no task gives an empty string.
    EXPECT_EQ(sSelf, g_pObjVerwObjektContr->LeseObjIdName({0x8013, static_cast<uint32_t>(tid), 0}));
    EXPECT_STREQ("", g_pObjVerwObjektContr->LeseObjIdName({0x8013, 0x7FFFFFC0, 0}));
  });
  // "SLAVE4" for instance 3 shows the number in the name counting from 1. A parameter number such
  // as 7 does not change the object's name, and the unknown type 0x8077 gives an empty string, not
  // null.
  struct {
    S_LogicalAddress st;
    const char* pcName;
  } const cases[] = {
      {{0x8012, 0, 0}, "VEZ"},     {{0x20, 0, 0}, "PBM"},        {{0x22, 0, 0}, "PBS"},
      {{0x65, 0, 0}, "EIPS"},      {{0x78, 0, 0}, "EIPS"},       {{0x80FE, 3, 0}, "SLAVE4"},
      {{0x800E, 1, 0}, "Tester2"}, {{0x800E, 1, 7}, "Tester2"},  {{0x8077, 0, 0}, ""},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(c.pcName, g_pObjVerwObjektContr->LeseObjIdName(c.st)) << std::hex << c.st.ulModuleType;
  char ac[8] = "zz";
  // "Tester2" needs 7 characters plus the terminator: size 7 is refused with -2 and an emptied
  // buffer, size 8 just fits.
  EXPECT_EQ(-2, CL_ObjVerwObjektContr::SysBauGetObjInstanceNameByLogAdr(0x0E020000, 7, ac));
  EXPECT_STREQ("", ac);
  EXPECT_EQ(0, CL_ObjVerwObjektContr::SysBauGetObjInstanceNameByLogAdr(0x0E020000, 8, ac));
  EXPECT_STREQ("Tester2", ac);
  EXPECT_TRUE(Same({0x800E, 1, 0}, GetObjInstanceLogAdrByNameIec("Tester2")));
  // The part before the dot picks instance 1, the part after it parameter 2.
  EXPECT_TRUE(Same({0x800E, 1, 2}, GetParLogAdrByNameIec("Tester2.DIntValueD")));
}

TEST_F(QueryTest, TypeNames) {
  Registry();
  // The name belongs to the type, whatever the instance or parameter number. Unlike LeseObjIdName,
  // an unnamed type gives null here.
  struct {
    S_LogicalAddress st;
    const char* pcName;
  } const cases[] = {
      {{0x8013, 5, 0}, "IECPRG"}, {{0x8035, 0, 0}, "CAMSWI"}, {{0x80FE, 2, 0}, "SERC"},
      {{0, 0, 0}, "OBJVER"},      {{0x800E, 0, 3}, "TEST"},   {{0x8039, 0, 0}, nullptr},
      // Types every configuration holds keep their names without a
      // connector or registry entry: the controller, the on-board outputs.
      {{0x1000, 0, 0}, "KZTx00C"}, {{0x8052, 1, 0}, "A_OUT"},
  };
  for (const auto& c : cases) {
    const char* pc = g_pObjVerwObjektContr->LeseObjTypName(c.st);
    if (c.pcName == nullptr)
      EXPECT_EQ(nullptr, pc);
    else
      EXPECT_STREQ(c.pcName, pc) << std::hex << c.st.ulModuleType;
  }
  Connectors();
  EXPECT_STREQ("CAMX", g_pObjVerwObjektContr->LeseObjTypName({0x8035, 0, 0}));
}

TEST_F(QueryTest, ParameterNames) {
  Registry();
  char ac[81] = "x";
  // Parameter 0, two parameter numbers without a name, and a valid parameter of an impossible
  // instance.
  for (S_LogicalAddress st : {S_LogicalAddress{0x800E, 0, 0}, S_LogicalAddress{0x800E, 0, 0xFFFFFFFF},
                              S_LogicalAddress{0x800E, 0xFFFFFFFF, 2}, S_LogicalAddress{0x800E, 0, 0x3F}}) {
    // Refilled on each pass, since the pass before left the buffer empty and the check below would
    // prove nothing.
    strcpy(ac, "x");
    EXPECT_EQ(-1, CL_ObjVerwObjektContr::SysBauGetParNameByLogAdr(st, ac));
    EXPECT_STREQ("", ac);
  }
  EXPECT_EQ(0, GetParNameByLogAdrIec({0x800E, 0, 2}, ac));
  EXPECT_STREQ("DIntValueD", ac);
  EXPECT_EQ(0, GetParNameByLogAdrIec({0x800E, 2, 0x3C}, ac));
  EXPECT_STREQ("Name", ac);
}

TEST_F(QueryTest, ParentsAndChildren) {
  Registry();
  CL_ObjVerwTestObj* p0 = g_pObjVerwTestObj[0];
  CL_ObjVerwTestObj* p1 = g_pObjVerwTestObj[1];
  // The two directions are entered separately: the parent query needs the first call, the children
  // query the second.
  p1->SetObjParent(p0);
  p0->SetObjChildren(p1);
  EXPECT_TRUE(Same(cstLogicalAddressInvalid, GetParentLogAdrIec({0x800E, 0, 0})));
  EXPECT_TRUE(Same({0x800E, 0, 0}, GetParentLogAdrIec({0x800E, 1, 0})));
  // One entry more than the 255 that may be written; the last one keeps {1, 2, 3} as a guard.
  std::vector<S_LogicalAddress> v(256, S_LogicalAddress{1, 2, 3});
  EXPECT_EQ(1, GetChildrenLogAdrIec({0x800E, 0, 0}, v.data()));
  EXPECT_TRUE(Same({0x800E, 1, 0}, v[0]));
  // 300 children: at most 255 entries are written.
  for (int i = 0; i < 299; i++) {
    // The instance byte runs from 1 to 250 and then wraps while the low part counts up: i = 249
    // gives 0x39FA0000, i = 250 gives 0x39010001. Each address stays distinct without a carry into
    // the type byte.
    m_vChildren.push_back(new CL_Kel7ObjOhnePar(0x39000000 + (((i % 250) + 1) << 16) + i / 250));
    p0->SetObjChildren(m_vChildren.back());
  }
  // The result is the full number of children, 1 + 299, not the number written, so a caller must
  // limit its loop to 255.
  EXPECT_EQ(300, GetChildrenLogAdrIec({0x800E, 0, 0}, v.data()));
  EXPECT_TRUE(Same({1, 2, 3}, v[255]));
  EXPECT_EQ(-1, GetChildrenLogAdrIec({0x8077, 0, 0}, v.data()));
}

TEST_F(QueryTest, CountsFromTheConfigurationFirst) {
  Registry();
  // The configured count of the type's row: none configured here.
  EXPECT_EQ(0, GetActualCountByLogAddrIec({0x800E, 0, 0}));
  EXPECT_EQ(0, GetActualCountByLogAddrIec({0x8039, 0, 0}));
  Connectors();
  EXPECT_EQ(3, GetActualCountByLogAddrIec({0x8039, 0, 0}));
}

}  // namespace
