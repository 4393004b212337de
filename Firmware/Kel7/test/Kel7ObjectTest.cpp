// Objects with parameter tables: dispatch by number and address, sized
// and partial access, names, family and parameter registration.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GlobalDebug.h"
#include "Kel7ObjOhnePar.h"
#include "kernelHost.h"
#include "Kel7TestObjects.h"
#include "ObjVerwParNameContr.h"

namespace {

using K = CL_Kel7Identifizierbar;

// Owner type byte 0x3C, instance 1 (instance byte 2): 0x3C020000.
constexpr int32_t kOwner = 0x3C020000;

// An owner with parameter 5 ("ED", variable m_alVar[5]) and parameter 7 read
// through the owner's own method.
std::unique_ptr<TestObj> ownerWithParameters(int32_t lLogAdr = kOwner) {
  return std::make_unique<TestObj>(lLogAdr, [](TestObj* p) {
    new TestPar(0x3C000005, "ED", "five", p, &p->m_alVar[5]);
    new TestPar(0x3C000007, "AD", "seven", p, &p->m_alVar[7], Kel7Methode(&TestObj::LeseDoppelt), nullptr, p);
  });
}

TEST(Kel7ObjMitPar, ReadAndWriteByNumberUseTheLow16Bits) {
  auto obj = ownerWithParameters();
  obj->m_alVar[5] = 1234;
  int32_t l = 0;
  EXPECT_EQ(obj->LesePar(0x3C020005, &l), 0);
  EXPECT_EQ(l, 1234);
  l = 99;
  EXPECT_EQ(obj->SchreibPar(0x77770005, &l), 0);
  EXPECT_EQ(obj->m_alVar[5], 99);
  EXPECT_EQ(obj->LesePar(S_LogicalAddress{0x803C, 1, 5}, &l), 0);
  EXPECT_EQ(l, 99);
  l = 5;
  EXPECT_EQ(obj->SchreibPar(S_LogicalAddress{0x803C, 1, 5}, &l), 0);
  EXPECT_EQ(obj->m_alVar[5], 5);
  // A method of the owner, on the owner: its own result comes back.
  obj->m_alVar[0] = 21;
  EXPECT_EQ(obj->LesePar(7, &l), 7);
  EXPECT_EQ(l, 42);
  EXPECT_EQ(obj->ErmittleParTypCode(5), KEL7PAR_TYP_INT32);
  EXPECT_EQ(obj->ErmittleBitnummer(5), 0);
  EXPECT_EQ(obj->ErmittleParAdr(5), &obj->m_alVar[5]);
}

TEST(Kel7ObjMitPar, NumbersOutsideTheTableAreRefusedEverywhere) {
  auto obj = ownerWithParameters();
  for (int n : {0, 31, 0x10000}) {
    int32_t l = 0;
    int lSize = 4;
    EXPECT_EQ(obj->LesePar(n, &l), -101) << n;
    EXPECT_EQ(obj->SchreibPar(n, &l), -101) << n;
    EXPECT_EQ(obj->LeseParCom(n, &l, &lSize), -105) << n;
    EXPECT_EQ(obj->SchreibParCom(n, &l, &lSize), -105) << n;
    EXPECT_EQ(obj->LesePar(n, &l, 32, 0), -101) << n;
    EXPECT_EQ(obj->ErmittleParAdr(n), nullptr) << n;
    EXPECT_EQ(obj->ErmittleLeseParMethAdr(n), nullptr) << n;
    EXPECT_EQ(obj->ErmittleSchreibParMethAdr(n), nullptr) << n;
    EXPECT_EQ(obj->ErmittleParInstanz(n), nullptr) << n;
    EXPECT_EQ(obj->ErmittleLeseMethInstanz(n), nullptr) << n;
    EXPECT_EQ(obj->ErmittleSchreibMethInstanz(n), nullptr) << n;
    EXPECT_EQ(obj->ErmittleParTypCode(n), -105) << n;
    EXPECT_EQ(obj->ErmittleBitnummer(n), -105) << n;
    EXPECT_EQ(obj->SetzeParAdr(n, &l), -102) << n;
    EXPECT_EQ(obj->SetzeInstanz(n, nullptr), -102) << n;
    EXPECT_EQ(obj->SetzeLeseParMethAdr(n, nullptr), -102) << n;
  }
  // By logical address the whole parameter word counts.
  int32_t l = 0;
  EXPECT_EQ(obj->LesePar(S_LogicalAddress{0x803C, 1, 0x10005}, &l), -101);
  // A number in range without a method.
  EXPECT_EQ(obj->LesePar(6, &l), -101);
}

TEST(Kel7ObjMitPar, SizedAccess) {
  auto obj = ownerWithParameters();
  obj->m_alVar[5] = 0x11223344;
  int32_t lNew = 0x55667788;
  int lSize = 2;
  EXPECT_EQ(obj->SchreibParCom(5, &lNew, &lSize), -104);
  EXPECT_EQ(obj->m_alVar[5], 0x11223344);
  lSize = 4;
  EXPECT_EQ(obj->SchreibParCom(S_LogicalAddress{0x803C, 1, 5}, &lNew, &lSize), 0);
  EXPECT_EQ(obj->m_alVar[5], 0x55667788);
  EXPECT_EQ(obj->SchreibParCom(5, &lNew, nullptr), -105);

  unsigned char ac[8];
  memset(ac, 0xEE, sizeof ac);
  lSize = 2;
  EXPECT_EQ(obj->LeseParCom(5, ac, &lSize), -1300);
  EXPECT_EQ(lSize, 2);
  EXPECT_EQ(ac[0], 0x88);
  EXPECT_EQ(ac[1], 0x77);
  EXPECT_EQ(ac[2], 0xEE);  // nothing past the caller's size
  lSize = 8;
  obj->ErmittleParInstanz(5);
  static_cast<TestPar*>(obj->ErmittleParInstanz(5))->m_lLeseResult = 3;
  EXPECT_EQ(obj->LeseParCom(5, ac, &lSize), 3);
  EXPECT_EQ(lSize, 4);
  EXPECT_EQ(ac[3], 0x55);
}

TEST(Kel7ObjMitPar, PartialReadCopiesWholeBytesInsideTheValueOnly) {
  auto obj = ownerWithParameters();
  obj->m_alVar[5] = 0x44332211;
  unsigned char ac[4];
  memset(ac, 0, sizeof ac);
  EXPECT_EQ(obj->LesePar(5, ac, 32, 0), 0);
  EXPECT_EQ(ac[3], 0x44);
  memset(ac, 0, sizeof ac);
  EXPECT_EQ(obj->LesePar(S_LogicalAddress{0x803C, 1, 5}, ac, 9, 16), 0);
  EXPECT_EQ(ac[0], 0x33);
  EXPECT_EQ(ac[1], 0x44);
  EXPECT_EQ(ac[2], 0);
  // Bytes beyond the value: refused, nothing copied.
  struct Case {
    unsigned long ulLen, ulOffset;
  };
  for (Case c : {Case{16, 24}, Case{8, 32}, Case{1, 0xFFFFFFF8}, Case{0xFFFFFFF8, 8}}) {
    memset(ac, 0xEE, sizeof ac);
    EXPECT_EQ(obj->LesePar(5, ac, c.ulLen, c.ulOffset), -104) << c.ulLen << " at " << c.ulOffset;
    EXPECT_EQ(ac[0], 0xEE);
  }
  // A read method's error comes back, nothing copied.
  static_cast<TestPar*>(obj->ErmittleParInstanz(5))->m_lLeseResult = -3;
  memset(ac, 0xEE, sizeof ac);
  EXPECT_EQ(obj->LesePar(5, ac, 8, 8), -3);
  EXPECT_EQ(ac[0], 0xEE);
}

struct Registration {
  const char* pcAccess;
  bool bLeseMeth, bSchreibMeth;
  bool bLeseSide, bSchreibSide, bParAdr;
  int32_t lAddress;
};

TEST(Kel7Par, RegistrationByAccessCode) {
  const Registration cases[] = {
      {"AD", false, false, true, false, true, 0x3C020017},
      {"AK", true, false, true, false, true, 0x3C020017},
      {"AF", true, false, true, false, false, 0x3C020017},
      {"AS", true, false, true, false, false, 0x3C020017},
      {"AF", false, false, false, false, false, 0},
      {"AD", false, true, true, false, true, 0},  // read side only, no address
      {"ED", false, false, true, true, true, 0x3C020017},
      {"EF", false, false, true, true, true, 0x3C020017},
      {"ER", true, true, true, true, true, 0x3C020017},
      {"ES", false, false, false, false, false, 0},
      {"ES", false, true, true, true, true, 0x3C020017},
      {"A", false, false, false, false, false, 0x3C020017},
      {"ADX", false, false, false, false, false, 0x3C020017},
      {"", false, false, false, false, false, 0},
      {"XD", false, false, false, false, false, 0},
      {"EK", false, false, false, false, false, 0},
      {"AX", false, false, false, false, false, 0},
  };
  for (const Registration& c : cases) {
    SCOPED_TRACE(std::string(c.pcAccess) + (c.bLeseMeth ? " +read" : "") + (c.bSchreibMeth ? " +write" : ""));
    TestPar* pPar = nullptr;
    TestObj obj(kOwner, [&](TestObj* p) {
      pPar = new TestPar(0x3C000017, c.pcAccess, "p", p, &p->m_alVar[23],
                         c.bLeseMeth ? Kel7Methode(&TestObj::LeseDoppelt) : nullptr,
                         c.bSchreibMeth ? Kel7Methode(&TestObj::LeseDoppelt) : nullptr, p, p);
    });
    EXPECT_EQ(pPar->GibLogAdr(), c.lAddress);
    EXPECT_EQ(obj.ErmittleParInstanz(0x17) == pPar, c.bLeseSide);
    EXPECT_EQ(obj.ErmittleLeseParMethAdr(0x17) != nullptr, c.bLeseSide);
    EXPECT_EQ(obj.ErmittleSchreibParMethAdr(0x17) != nullptr, c.bSchreibSide);
    EXPECT_EQ(obj.ErmittleParAdr(0x17) == &obj.m_alVar[23], c.bParAdr);
    delete pPar;
  }
}

TEST(Kel7Par, BadLengthCodesStillGetAddressAndName) {
  TestPar* pShort = nullptr;
  TestPar* pLong = nullptr;
  TestObj obj(0x3C010000, [&](TestObj* p) {
    pShort = new TestPar(0x3C000003, "A", "short", p, &p->m_alVar[3]);
    pLong = new TestPar(0x3C000004, "ADX", "long", p, &p->m_alVar[4]);
  });
  EXPECT_EQ(pShort->GibLogAdr(), 0x3C010003);
  EXPECT_EQ(pLong->GibLogAdr(), 0x3C010004);
  EXPECT_STREQ(obj.LeseName(S_LogicalAddress{0x803C, 0, 3}), "short");
  EXPECT_STREQ(obj.LeseName(S_LogicalAddress{0x803C, 0, 4}), "long");
  EXPECT_STREQ(pLong->GetAccessType(), "");
  int32_t l = 0;
  EXPECT_EQ(obj.LesePar(3, &l), -101);
  EXPECT_EQ(obj.LesePar(4, &l), -101);
  delete pShort;
  delete pLong;
}

TEST(Kel7Par, WithoutMethodsTheParameterReadsAndWritesItself) {
  TestPar* pAD = nullptr;
  TestPar* pED = nullptr;
  TestObj obj(kOwner, [&](TestObj* p) {
    pAD = new TestPar(0x3C000017, "AD", "ad", p, &p->m_alVar[23]);
    pED = new TestPar(0x3C000018, "ED", "ed", p, &p->m_alVar[24]);
  });
  EXPECT_EQ(pAD->GibLogAdr(), 0x3C020017);
  EXPECT_EQ(obj.ErmittleLeseMethInstanz(0x17), pAD);
  EXPECT_TRUE(obj.ErmittleLeseParMethAdr(0x17) == Kel7Methode(&CL_Kel7Par::LesePar));
  EXPECT_EQ(obj.ErmittleSchreibParMethAdr(0x17), nullptr);
  EXPECT_EQ(obj.ErmittleLeseMethInstanz(0x18), pED);
  EXPECT_EQ(obj.ErmittleSchreibMethInstanz(0x18), pED);
  EXPECT_TRUE(obj.ErmittleSchreibParMethAdr(0x18) == Kel7Methode(&CL_Kel7Par::SchreibPar));
  int32_t l = 17;
  EXPECT_EQ(obj.SchreibPar(0x18, &l), 0);
  EXPECT_EQ(obj.m_alVar[24], 17);
  EXPECT_EQ(obj.SchreibPar(0x17, &l), -101);  // read-only through the owner
  EXPECT_STREQ(pED->GetAccessType(), "ED");
  EXPECT_TRUE(pED->IsTraceable());
  delete pAD;
  delete pED;
}

TEST(Kel7Par, TraceableUnlessAS) {
  TestPar* pAS = nullptr;
  TestPar* pAF = nullptr;
  TestObj obj(kOwner, [&](TestObj* p) {
    pAS = new TestPar(0x3C000001, "AS", "as", p, nullptr, Kel7Methode(&TestObj::LeseDoppelt));
    pAF = new TestPar(0x3C000002, "AF", "af", p, nullptr, Kel7Methode(&TestObj::LeseDoppelt));
  });
  EXPECT_FALSE(pAS->IsTraceable());
  EXPECT_TRUE(pAF->IsTraceable());
  delete pAS;
  delete pAF;
}

TEST(Kel7Par, AddressErrorsLeaveTheTablesEnteredButNoAddress) {
  TestPar* pInst = nullptr;
  TestPar* pWrongType = nullptr;
  TestPar* pBeyond = nullptr;
  TestObj obj(kOwner, [&](TestObj* p) {
    pInst = new TestPar(0x3C010017, "AD", "inst", p, &p->m_alVar[1]);
    pWrongType = new TestPar(0x3D000018, "AD", "type", p, &p->m_alVar[2]);
    pBeyond = new TestPar(0x3C00001F, "ED", "beyond", p, &p->m_alVar[3]);
  });
  EXPECT_EQ(pInst->GibLogAdr(), 0);
  EXPECT_EQ(obj.ErmittleParInstanz(0x17), pInst);
  EXPECT_EQ(pWrongType->GibLogAdr(), 0);
  EXPECT_EQ(obj.ErmittleParInstanz(0x18), pWrongType);
  // Number 31 on 30 slots: no table changes, the address is still formed.
  EXPECT_EQ(pBeyond->GibLogAdr(), 0x3C02001F);
  for (int n = 1; n <= 30; ++n) {
    if (n == 0x17 || n == 0x18) continue;
    EXPECT_EQ(obj.ErmittleParInstanz(n), nullptr) << n;
  }
  // An owner that is a type (instance byte 0) gives no address.
  TestPar* pOfType = nullptr;
  TestObj type(0x3C000000, [&](TestObj* p) { pOfType = new TestPar(0x3C000001, "AD", "t", p, &p->m_alVar[1]); });
  EXPECT_EQ(pOfType->GibLogAdr(), 0);
  EXPECT_EQ(type.ErmittleParInstanz(1), pOfType);
  // No owner: nothing.
  TestPar orphan(0x3C000001, "AD", "o", nullptr, nullptr);
  EXPECT_EQ(orphan.GibLogAdr(), 0);
  delete pInst;
  delete pWrongType;
  delete pBeyond;
  delete pOfType;
}

TEST(Kel7Par, BaseTypeAddressAlsoFormsTheFullAddress) {
  struct BaseTypeObj : CL_Kel7ObjMitPar {
    BaseTypeObj() : CL_Kel7ObjMitPar(S_LogicalAddress{0x8051, 2, 0}, S_LogicalAddress{0x803C, 2, 0}, 30) {}
    int32_t m_l = 0;
  } obj;
  TestPar par(0x3C000004, "AD", "b", &obj, &obj.m_l);
  EXPECT_EQ(par.GibLogAdr(), 0x3C030004);
}

TEST(Kel7ObjMitPar, RegisterParameterUnderAnotherTypeByte) {
  std::vector<TestPar*> made;
  TestObj obj(0x51020000, [&](TestObj* p) {
    // Registered under the type byte in force while registering.
    made.push_back(new TestPar((p->GibLogAdr() & 0xFF000000) | 3, "AD", "x", p, &p->m_alVar[3]));
  });
  EXPECT_EQ(made.back()->GibLogAdr(), 0x51020003);
  EXPECT_EQ(obj.RegisterParameter(0x3C000000), 0);
  EXPECT_EQ(made.back()->GibLogAdr(), 0x3C020003);
  EXPECT_EQ(obj.GibLogAdr(), 0x51020000);
  for (TestPar* p : made) delete p;
}

TEST(Kel7Name, NamesAreCutToTheCapacity) {
  auto obj = ownerWithParameters(0x3C010000);
  std::string name41(41, 'n');
  EXPECT_EQ(obj->SchreibName(0x3C010000, name41.c_str()), -100);
  EXPECT_EQ(std::string(obj->GibName()), std::string(38, 'n') + "..");
  EXPECT_EQ(obj->SchreibName("axis"), 0);
  EXPECT_STREQ(obj->LeseName(0), "axis");
  EXPECT_TRUE(obj->CompareName("axis"));
  EXPECT_EQ(obj->SchreibName(0x3C000000, "0123456789"), -203);
  EXPECT_EQ(obj->SchreibName(0x3C000000, "012345678"), 0);
  EXPECT_STREQ(obj->GibTypName(), "012345678");
  EXPECT_STREQ(obj->LeseName(S_LogicalAddress{0x803C, 0xFFFFFFFF, 0}), "012345678");
  EXPECT_STREQ(obj->LeseName(S_LogicalAddress{0x803C, 0, 0}), "axis");
  EXPECT_EQ(obj->LeseName(S_LogicalAddress{0x803C, 0, 31}), nullptr);
  EXPECT_EQ(obj->LeseName(S_LogicalAddress{0x803C, 7, 0}), nullptr);
}

TEST(Kel7Name, ARaisedCapacityKeepsLongerNames) {
  CL_Kel7Name name;
  const std::string st60(60, 't');
  EXPECT_EQ(name.SchreibName(0, st60.c_str()), -100);
  name.SetzeKapazitaet(80);
  EXPECT_EQ(name.SchreibName(0, st60.c_str()), 0);
  EXPECT_EQ(name.GibName(), st60);
  // Never beyond the storage.
  name.SetzeKapazitaet(200);
  EXPECT_EQ(name.GibKapazitaet(), CL_Kel7Name::kMaxKapazitaet);
  EXPECT_EQ(name.SchreibName(0, std::string(81, 'u').c_str()), -100);
  EXPECT_EQ(name.GibName(), std::string(78, 'u') + "..");
}

TEST(Kel7Name, ParameterNamesLiveInTheTypesTable) {
  // Instance 0 makes the table and its parameters' names go there.
  auto first = ownerWithParameters(0x3C010000);
  ASSERT_NE(first->GetNameContr(), nullptr);
  EXPECT_STREQ(first->LeseName(S_LogicalAddress{0x803C, 0, 5}), "five");
  S_LogicalAddress st = first->GetParLogAdrByName("seven");
  EXPECT_TRUE(K::CompareStLogicalAddress(st, S_LogicalAddress{0x803C, 0, 7}));
  EXPECT_TRUE(K::CompareStLogicalAddress(first->GetParLogAdrByName("none"), cstLogicalAddressInvalid));
  first->SchreibName("first");
  EXPECT_TRUE(K::CompareStLogicalAddress(first->GetObjLogAdrByName("first"), S_LogicalAddress{0x803C, 0, 0}));
  EXPECT_TRUE(K::CompareStLogicalAddress(first->GetObjLogAdrByName(""), cstLogicalAddressInvalid));
  // Instance 1 without a type controller has none.
  auto second = ownerWithParameters(kOwner);
  EXPECT_EQ(second->GetNameContr(), nullptr);
  EXPECT_EQ(second->SchreibName(0x3C020005, "five"), -220);
}

TEST(CL_ObjVerwParNameContr, WrittenOnceThroughTheTypeOrItsFirstInstance) {
  CL_ObjVerwParNameContr table(10);
  EXPECT_EQ(table.SchreibName(0x3C030005, "five"), 0);
  EXPECT_EQ(table.LeseName(S_LogicalAddress{0x803C, 2, 5}), std::string());
  EXPECT_EQ(table.SchreibName(0x3C000005, "five"), 0);
  EXPECT_STREQ(table.LeseName(S_LogicalAddress{0x803C, 2, 5}), "five");
  EXPECT_EQ(table.SchreibName(0x3C010005, "other"), -1191);
  EXPECT_STREQ(table.LeseName(S_LogicalAddress{0x803C, 0, 5}), "five");
  EXPECT_EQ(table.SchreibName(0x3C010006, "six"), 0);
  EXPECT_EQ(table.SchreibName(0x3C010000, "zero"), -219);
  EXPECT_EQ(table.SchreibName(0x3C01000B, "eleven"), -219);
  EXPECT_EQ(table.SchreibName(0x3C010007, std::string(41, 'x').c_str()), -1190);
  EXPECT_EQ(table.LeseName(S_LogicalAddress{0x803C, 0, 0}), nullptr);
  EXPECT_EQ(table.LeseName(S_LogicalAddress{0x803C, 0, 11}), nullptr);
  EXPECT_EQ(table.SchreibName(0x3C010009, "six"), 0);
  EXPECT_EQ(table.GetParIdByName("six"), 6);
  EXPECT_EQ(table.GetParIdByName("none"), 0);
  EXPECT_EQ(table.GetParIdByName(""), 0) << "the unnamed entries are no parameters";
  EXPECT_EQ(table.GetParIdByName(nullptr), 0);
  CL_ObjVerwParNameContr empty(0);
  EXPECT_EQ(empty.SchreibName(0x3C010001, "a"), -219);
}

TEST(Kel7ObjOhnePar, EveryParameterOperationIsRefused) {
  CL_Kel7ObjOhnePar obj(0x45020000);
  int32_t l = 0;
  int lSize = 4;
  EXPECT_EQ(obj.LesePar(3, &l), -106);
  EXPECT_EQ(obj.SchreibPar(3, &l), -106);
  EXPECT_EQ(obj.LeseParCom(3, &l, &lSize), -106);
  EXPECT_EQ(obj.SchreibParCom(3, &l, &lSize), -106);
  EXPECT_EQ(obj.ErmittleParTypCode(3), -106);
  EXPECT_EQ(obj.ErmittleParAdr(3), nullptr);
  EXPECT_EQ(obj.ErmittleParInstanz(3), nullptr);
  EXPECT_EQ(obj.ErmittleLeseParMethAdr(3), nullptr);
  EXPECT_EQ(obj.ErmittleSchreibMethInstanz(3), nullptr);
  EXPECT_EQ(obj.ErmittleBitnummer(3), 0);
  EXPECT_EQ(obj.SchreibName(0x45000000, "io"), 0);
  EXPECT_STREQ(obj.LeseName(S_LogicalAddress{0x8045, 0xFFFFFFFF, 0}), "io");
  EXPECT_EQ(obj.SchreibName(0x45000000, "0123456789"), -203);
}

TEST(Kel7ParZugriffe, ChildrenAreUniqueAndCopiedOnlyWhenTheyFit) {
  TestObj parent(0x3C010000);
  TestObj a(0x3D010000), b(0x3D020000), c(0x3D030000);
  for (TestObj* p : {&a, &b, &c, &a}) parent.SetObjChildren(p);
  a.SetObjParent(&parent);
  EXPECT_EQ(a.GetObjParent(), &parent);
  EXPECT_EQ(parent.GetObjChildrenCount(), 3);
  CL_Kel7ParZugriffe* ap[3] = {};
  EXPECT_EQ(parent.GetObjChildrenRef(ap, 8), -1);
  EXPECT_EQ(ap[0], nullptr);
  EXPECT_EQ(parent.GetObjChildrenRef(ap, sizeof ap), 0);
  EXPECT_EQ(ap[2], &c);
  int al[3];
  EXPECT_EQ(parent.GetObjChildrenLogAddr(al), 3);
  EXPECT_EQ(al[1], 0x3D020000);
  S_LogicalAddress ast[3];
  EXPECT_EQ(parent.GetObjChildrenLogAddr(ast), 3);
  EXPECT_TRUE(K::CompareStLogicalAddress(ast[2], S_LogicalAddress{0x803D, 2, 0}));
}

TEST(Kel7ParZugriffe, AtMost255ChildAddressesAreWritten) {
  TestObj parent(0x3C010000);
  std::vector<std::unique_ptr<TestObj>> kids;
  for (int i = 0; i < 300; ++i) {
    kids.push_back(std::make_unique<TestObj>(0x3D010000 + i, nullptr, 1));
    parent.SetObjChildren(kids.back().get());
  }
  std::vector<int> al(256, -7);
  EXPECT_EQ(parent.GetObjChildrenLogAddr(al.data()), 300);
  EXPECT_EQ(al[254], 0x3D010000 + 254);
  EXPECT_EQ(al[255], -7);
}

TEST(Kel7ParZugriffe, DiagnosisCodeGoesDownOnlyWhileEnabled) {
  TestObj parent(0x3C010000), child(0x3D010000), grandchild(0x3E010000);
  parent.SetObjChildren(&child);
  child.SetObjChildren(&grandchild);
  parent.SetDiagCodeToChildren(5);
  EXPECT_EQ(child.m_lDiagCode, 0);
  parent.m_bEnableSetDiagCodeToChildren = true;
  child.m_bEnableSetDiagCodeToChildren = true;
  parent.SetDiagCodeToChildren(6);
  EXPECT_EQ(child.m_lDiagCode, 6);
  EXPECT_EQ(grandchild.m_lDiagCode, 6);
}

S_LogicalAddress s_stConnector = {0x803C, 4, 0};

TEST(Kel7ObjMitPar, ConnectorLendsItsLogicalAddress) {
  auto obj = ownerWithParameters();
  obj->SetConnectorWithParRef(reinterpret_cast<tagIoConfigConnector*>(&s_stConnector));
  // Without the I/O manager the address source stays as it was.
  EXPECT_EQ(obj->m_pstLogicalAddress, nullptr);
  EXPECT_EQ(obj->m_pConnector, reinterpret_cast<tagIoConfigConnector*>(&s_stConnector));
  CL_Kel7ObjMitPar::m_pfnIoMgrConfigGetParameterValue = [](tagIoConfigConnector* p, uint32_t ulId) -> void* {
    return ulId == CL_Kel7ObjMitPar::kParIdLogicalAddress ? static_cast<void*>(p) : nullptr;
  };
  obj->SetConnectorWithParRef(reinterpret_cast<tagIoConfigConnector*>(&s_stConnector));
  CL_Kel7ObjMitPar::m_pfnIoMgrConfigGetParameterValue = nullptr;
  EXPECT_EQ(obj->m_pstLogicalAddress, &s_stConnector);
  EXPECT_TRUE(obj->IsEqualToObjectLogicalAddress(S_LogicalAddress{0x803C, 4, 9}));
  EXPECT_FALSE(obj->IsEqualToObjectLogicalAddress(S_LogicalAddress{0x803C, 1, 0}));
}

// A type controller holding one named object; the registry holds the
// controller under its type byte.
struct TestContr : TestObj {
  TestContr() : TestObj(0x3D000000) {}
  CL_Kel7ParZugriffe* ErmittleInstanzVonLogAdr(int lLogAdr) override {
    return (lLogAdr & 0xFFFF0000) == 0x3D030000 ? m_pObj : nullptr;
  }
  CL_Kel7ParZugriffe* m_pObj = nullptr;
};
struct TestRegistry : TestObj {
  TestRegistry() : TestObj(0x02010000) {}
  CL_Kel7ParZugriffe* ErmittleInstanzVonLogAdr(int lLogAdr) override {
    return (lLogAdr >> 24 & 0xFF) == 0x3D ? m_pContr : nullptr;
  }
  CL_Kel7ParZugriffe* m_pContr = nullptr;
};

TEST(Kel7Identifizierbar, NamesOfOtherObjectsComeThroughRegistryAndController) {
  TestObj named(0x3D030000);
  named.SchreibName("drive2");
  TestContr contr;
  contr.m_pObj = &named;
  TestRegistry registry;
  registry.m_pContr = &contr;
  TestObj asker(0x3C010000);
  EXPECT_EQ(asker.LeseName(S_LogicalAddress{0x803D, 2, 0}), nullptr);
  K::m_pObjVerwRegistry = &registry;
  EXPECT_STREQ(asker.LeseName(S_LogicalAddress{0x803D, 2, 0}), "drive2");
  EXPECT_EQ(asker.LeseName(S_LogicalAddress{0x803D, 3, 0}), nullptr);
  K::m_pObjVerwRegistry = nullptr;
}

TEST(Kel7ObjMitPar, LaterInstancesShareTheTableOfInstanceZero) {
  static CL_Kel7ObjMitPar* s_pFirst = nullptr;
  CL_Kel7ObjMitPar first(S_LogicalAddress{0x803C, 0, 0}, 10);
  ASSERT_NE(first.GetNameContr(), nullptr);
  s_pFirst = &first;
  K::m_pfnInstanzFromLogAddr = [](const S_LogicalAddress& st) -> CL_Kel7ParZugriffe* {
    return st.ulModuleType == 0x803C && st.ulInstance == 0 ? s_pFirst : nullptr;
  };
  CL_Kel7ObjMitPar second(S_LogicalAddress{0x803C, 1, 0}, 10);
  CL_Kel7ObjMitPar other(S_LogicalAddress{0x803E, 1, 0}, 10);
  K::m_pfnInstanzFromLogAddr = nullptr;
  EXPECT_EQ(second.GetNameContr(), first.GetNameContr());
  EXPECT_EQ(other.GetNameContr(), nullptr);
}

TEST(Kel7ObjMitPar, ShowParTabStaysInsideTheTables) {
  auto obj = ownerWithParameters();
  testing::internal::CaptureStdout();
  obj->ShowParTab(1, 1000);
  obj->ShowParTab(0, 0);
  obj->ShowProperties(0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("m_lMaxParAnzahl=30"), std::string::npos);
  EXPECT_NE(out.find("LogAdr() 0x3c020005\n"), std::string::npos) << out;
  EXPECT_NE(out.find("GetAccessType ED\n"), std::string::npos);
  obj->m_bShowParTabOff = obj->m_bShowPropertiesOff = true;
  testing::internal::CaptureStdout();
  obj->ShowParTab(0, 0);
  obj->ShowProperties(0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace

namespace {

TEST(Kel7Shell, ParameterDebugSwitchesAndHeapState) {
  EXPECT_EQ(Kel7ParameterDebugLowOn(), 0);
  EXPECT_TRUE(CL_GlobalDebug::m_bGlobalDebug);
  EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(25, 5), 255);
  EXPECT_EQ(Kel7ParameterDebugOff(), 0);
  EXPECT_FALSE(CL_GlobalDebug::m_bGlobalDebug);
  EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(25, 5), 0);
  std::string out;
  host::runInTaskFn([&] {
    testing::internal::CaptureStdout();
    EXPECT_EQ(testnewdelete(), 0);
    out = testing::internal::GetCapturedStdout();
  });
  size_t n = 0;
  for (size_t at = out.find("  alloc "); at != std::string::npos; at = out.find("  alloc ", at + 1)) ++n;
  EXPECT_EQ(n, 5u) << out;
}

// The parameters an object makes for itself live as long as it does,
// however many it makes.
class CountedPar : public TestPar {
 public:
  using TestPar::TestPar;
  ~CountedPar() override { ++s_lDeleted; }
  static inline int s_lDeleted = 0;
};

TEST(Kel7ObjMitPar, KeepsTheParametersItMakesAndDeletesThemWithItself) {
  for (int n : {0, 1, 16, 17, 40}) {
    SCOPED_TRACE(n);
    CountedPar::s_lDeleted = 0;
    {
      TestObj obj(
          0x0E010000,
          [n](TestObj* p) {
            for (int i = 0; i < n; i++) {
              p->Neu(new CountedPar(0x0E000000 + i + 1, "ED", "P", p, &p->m_alVar[i]));
              p->m_alVar[i] = 100 + i;
            }
          },
          40);
      EXPECT_EQ(n, obj.GibEigeneParAnzahl());
      EXPECT_EQ(0, CountedPar::s_lDeleted);
      for (int i = 0; i < n; i++) {
        int32_t l = 0;
        EXPECT_EQ(0, obj.LesePar(0x0E010000 + i + 1, &l)) << i;
        EXPECT_EQ(100 + i, l) << i;
      }
    }
    EXPECT_EQ(n, CountedPar::s_lDeleted);
  }
}

}  // namespace
