// Type controllers: the table with its freed-index stack, forwarding of
// parameter access by address, names, lookups by name and the shell dumps.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Diag.h"
#include "Kel7ObjOhnePar.h"
#include "Kel7TestObjects.h"
#include "ObjVerwIdContr.h"
#include "ObjVerwParNameContr.h"
#include "kernelHost.h"
#include "taskLib.h"

namespace {

using K = CL_Kel7Identifizierbar;

// A packed address holds the type byte, the instance byte counted from 1 and a 16-bit parameter
// number. 0x39020005 is parameter 5 of the second drive; as S_LogicalAddress the same parameter is
// {0x8039, 1, 5}, with the instance counted from 0.
constexpr int32_t kDrive = 0x39000000;

template <class F>
void inTask(F&& f) {
  // A failing ASSERT_ leaves only the function passed in, not the test around it, so the tests
  // keep their whole body inside.
  host::runInTaskFn(std::forward<F>(f));
}

// Runs fn in a task of its own; true when that task ended up suspended.
// Stderr is captured into *pText.
bool suspendsTask(int (*fn)(long), long arg, std::string* pText) {
  testing::internal::CaptureStderr();
  // The new task gets its chance to run when the virtual clock is advanced. A task that simply
  // returned is not suspended and gives false; a suspended one would stay for good and is
  // therefore deleted below.
  TASK_ID t = taskSpawn("tObjVerw", 90, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(fn), arg);
  host::vclockAdvance(2);
  bool bSuspended = t != TASK_ID_ERROR && taskIsSuspended(t);
  if (t != TASK_ID_ERROR) taskDelete(t);
  *pText = testing::internal::GetCapturedStderr();
  return bSuspended;
}

// A drive with parameter 5 on m_alVar[5]; the first of the type names it
// "five".
class Drive : public CL_Kel7ObjMitPar {
 public:
  // The parameters are registered from this constructor because a virtual call reaches
  // RegisterBaseParameter() of this class only once the base constructor is done. By then m_alVar
  // is zeroed as well, so its address can be handed out.
  Drive(int32_t lLogAdr, CL_ObjVerwIdContr* pContr) : CL_Kel7ObjMitPar(lLogAdr, 10, pContr) { RegisterParameter(0); }
  void RegisterBaseParameter() override { new TestPar(0x39000005, "ED", "five", this, &m_alVar[5]); }
  int32_t m_alVar[10] = {};
};

// Without a controller the drive stands outside any table; the tests use such drives as device
// objects.
Drive* drive(int32_t lLogAdr, CL_ObjVerwIdContr* pContr = nullptr) { return new Drive(lLogAdr, pContr); }

// A type controller that deletes its objects, as the derived ones do.
class DriveContr : public CL_ObjVerwIdContr {
 public:
  explicit DriveContr(int32_t lMax) : CL_ObjVerwIdContr(kDrive, lMax) { SchreibName(kDrive, "DRIVE"); }
  // Runs before the base destructor, while the table still exists. Gaps do no harm, since
  // DelObjekt() on an empty entry only returns an error. Tests on a plain CL_ObjVerwIdContr remove
  // their objects by hand instead.
  ~DriveContr() override {
    for (int32_t i = 0; i <= m_lLetzteObjIndex; ++i) DelObjekt(i);
  }
  // Adds a drive at the next free index with the address it gets.
  int32_t AddDrive(const char* pcName) {
    // The next index is the last one plus 1, and the instance byte is the index plus 1, hence + 2.
    // An empty table has last index -1, which gives 0x39010000. This holds only without gaps: a
    // freed index would be reused first, and the check below would fail.
    int32_t lLogAdr = kDrive + ((GibLetzteObjIndex() + 2) << 16);
    Drive* p = drive(lLogAdr, this);
    EXPECT_EQ(AddObjekt(p), lLogAdr);
    // The qualified call picks the CL_Kel7Name version, which names the drive itself.
    p->CL_Kel7Name::SchreibName(lLogAdr, pcName);
    return lLogAdr;
  }
};

// A container indexed by type byte - 1 at address 0, as the registry is.
class TypByteContr : public CL_ObjVerwBasisContr {
 public:
  TypByteContr() : CL_ObjVerwBasisContr(0, 152) {}
  // The shift is done unsigned, because a type byte from 0x80 up would otherwise give a negative
  // result. 0x39 gives index 56, 0x00 gives -1 and 0x99 gives 152, one past the last entry.
  int GibIndex(int lLogAdr) const override { return static_cast<int>(static_cast<uint32_t>(lLogAdr) >> 24) - 1; }
};

// An object that records the parameter name it is asked for.
class Frager : public CL_Kel7ObjOhnePar {
 public:
  explicit Frager(int32_t lLogAdr) : CL_Kel7ObjOhnePar(lLogAdr) {}
  // The answer is a fixed parameter 77 whatever the name, so a test can tell that this object was
  // the one asked.
  S_LogicalAddress GetParLogAdrByName(const char* pcName) override {
    m_stGefragt = pcName;
    return S_LogicalAddress{0x8039, 0, 77};
  }
  std::string m_stGefragt;
};

TEST(ObjVerwIdContr, FreeIndexesAreReusedLatestFreedFirst) {
  inTask([] {
    CL_ObjVerwIdContr contr(kDrive, 3);
    EXPECT_EQ(contr.GibLetzteObjIndex(), -1);
    // The objects are created with address 0; the returned address comes from the table position,
    // index 0 giving instance byte 1.
    EXPECT_EQ(contr.AddObjekt(new CL_Kel7ObjOhnePar(0)), 0x39010000);
    EXPECT_EQ(contr.AddObjekt(new CL_Kel7ObjOhnePar(0)), 0x39020000);
    EXPECT_EQ(contr.AddObjekt(new CL_Kel7ObjOhnePar(0)), 0x39030000);
    EXPECT_TRUE(contr.TabOhneLuecken());
    // Index 1 is pushed first and 0 second, so 0 is handed out again before 1.
    EXPECT_EQ(contr.DelObjekt(1), 0);
    EXPECT_EQ(contr.DelObjekt(0), 0);
    EXPECT_FALSE(contr.TabOhneLuecken());
    EXPECT_EQ(contr.ErmittleInstanzVonIndexOT(0), nullptr);
    // With kFreierIndex the call returns the index; without a second argument it returned the
    // packed address.
    EXPECT_EQ(contr.AddObjekt(new CL_Kel7ObjOhnePar(0), CL_ObjVerwBasisContr::kFreierIndex), 0);
    EXPECT_EQ(contr.AddObjekt(new CL_Kel7ObjOhnePar(0), CL_ObjVerwBasisContr::kFreierIndex), 1);
    EXPECT_TRUE(contr.TabOhneLuecken());
    // Refilling the gaps does not move the last index: it still belongs to the third object.
    EXPECT_EQ(contr.GibLetzteObjIndex(), 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(contr.DelObjekt(i), 0);
  });
}

// The task function is a lambda turned into a plain function pointer and cannot capture, so it
// finds the table through this global.
CL_ObjVerwIdContr* g_pVoll = nullptr;

TEST(ObjVerwIdContr, AddingToAFullTableStopsTheTask) {
  inTask([] {
    // With room for one object the first add succeeds and leaves last index 0. The second fails
    // the assertion, as 0 < (1 - 1) is false.
    CL_ObjVerwIdContr contr(kDrive, 1);
    auto* pErstes = new CL_Kel7ObjOhnePar(0);
    ASSERT_EQ(contr.AddObjekt(pErstes), 0x39010000);
    g_pVoll = &contr;
    std::string stText;
    EXPECT_TRUE(suspendsTask(
        [](long) {
          auto* p = new CL_Kel7ObjOhnePar(0);
          g_pVoll->AddObjekt(p);
          delete p;  // only reached when the task was not stopped
          return 0;
        },
        0, &stText));
    EXPECT_EQ(stText,
              "Assertion failed: m_lLetzteObjIndex < (m_lMaxAnzahl - 1), file Firmware/ObjVerw/ObjVerwBasisContr, "
              "line 173\n");
    // The stopped add must leave the table as it was: same last index, same object in the entry.
    EXPECT_EQ(contr.GibLetzteObjIndex(), 0);
    EXPECT_EQ(contr.ErmittleInstanzVonIndexOT(0), pErstes);
    // Nothing was entered: the lock is free again, so this task runs on.
    EXPECT_EQ(contr.DelObjekt(0), 0);
  });
}

TEST(ObjVerwBasisContr, AddingAtAnAddressPushesTheGapAscending) {
  inTask([] {
    TypByteContr contr;
    auto* pAcht = new CL_Kel7ObjOhnePar(0x08010000);
    // With an address as second argument the position is fixed by GibIndex(): type byte 8 gives
    // index 7. The skipped indexes 0 to 6 go on the free stack, so its top is 6.
    EXPECT_EQ(contr.AddObjekt(pAcht, 0x08000000), 7);
    EXPECT_EQ(contr.GibLetzteObjIndex(), 7);
    ASSERT_EQ(contr.GibGeloeschteIndexeTop(), 6);
    for (int i = 0; i <= 6; ++i) EXPECT_EQ(contr.GibGeloeschterIndex(i), i);
    auto* pFrei = new CL_Kel7ObjOhnePar(0x07010000);
    // Taken from the top of the stack, so the highest index of the gap comes first.
    EXPECT_EQ(contr.AddObjekt(pFrei, CL_ObjVerwBasisContr::kFreierIndex), 6);
    // Outside the table nothing is entered.
    EXPECT_EQ(contr.AddObjekt(pFrei, 0x99000000), -1);
    EXPECT_EQ(contr.AddObjekt(pFrei, 0x00000000), -1);

    // Removal above the last index or of an empty entry changes nothing.
    EXPECT_EQ(contr.DelObjekt(8), ERR_OBJVERW_BAD_INDEX);
    EXPECT_EQ(contr.DelObjekt(-1), ERR_OBJVERW_BAD_INDEX);
    // Index 3 lies inside the table but is empty and already on the free stack. Pushing it again
    // would later hand the same index to two objects; the unchanged top of 5 shows that this does
    // not happen.
    EXPECT_EQ(contr.DelObjekt(3), ERR_OBJVERW_BAD_INDEX);
    EXPECT_EQ(contr.GibGeloeschteIndexeTop(), 5);
    EXPECT_EQ(contr.GibLetzteObjIndex(), 7);
    EXPECT_EQ(contr.DelObjekt(6), 0);
    EXPECT_EQ(contr.DelObjekt(7), 0);
  });
}

TEST(ObjVerwBasisContr, AnObjectAddedIntoTheGapIsNotOverwrittenLater) {
  inTask([] {
    TypByteContr contr;
    auto* pDrei = new CL_Kel7ObjOhnePar(0x03010000);
    auto* pZwei = new CL_Kel7ObjOhnePar(0x02010000);
    contr.AddObjekt(pDrei, 0x03000000);  // leaves 0 and 1 free
    // Index 1 was put on the free stack by the add before. Now that it is occupied, it must not be
    // handed out any more.
    contr.AddObjekt(pZwei, 0x02000000);  // into the gap
    auto* pFrei1 = new CL_Kel7ObjOhnePar(0);
    auto* pFrei2 = new CL_Kel7ObjOhnePar(0);
    EXPECT_EQ(contr.AddObjekt(pFrei1, CL_ObjVerwBasisContr::kFreierIndex), 0);
    // Index 0 was the only one really free, so the table grows to 3. Returning 1 here would
    // overwrite pZwei.
    EXPECT_EQ(contr.AddObjekt(pFrei2, CL_ObjVerwBasisContr::kFreierIndex), 3);
    EXPECT_EQ(contr.ErmittleInstanzVonIndexOT(1), pZwei);
    for (int i = 0; i <= 3; ++i) EXPECT_EQ(contr.DelObjekt(i), 0) << i;
  });
}

TEST(ObjVerwBasisContr, ReSizeTabGivesAnEmptyTable) {
  inTask([] {
    CL_ObjVerwIdContr contr(kDrive, 2);
    contr.AddObjekt(new CL_Kel7ObjOhnePar(0));
    contr.AddObjekt(new CL_Kel7ObjOhnePar(0));
    // The table is emptied before it is resized, so no object depends on what ReSizeTab() does
    // with old entries. The two freed indexes must not survive as gaps in the new table.
    for (int i = 0; i < 2; ++i) contr.DelObjekt(i);
    EXPECT_EQ(contr.ReSizeTab(6), 0);
    EXPECT_EQ(contr.GibMaxAnzahl(), 6);
    EXPECT_EQ(contr.GibLetzteObjIndex(), -1);
    EXPECT_TRUE(contr.TabOhneLuecken());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(contr.ErmittleInstanzVonIndexOT(i), nullptr);
    // One past the last valid index: the lookup answers null instead of reading beyond the table.
    EXPECT_EQ(contr.ErmittleInstanzVonIndexOT(6), nullptr);
  });
}

TEST(ObjVerwIdContr, ParameterAccessIsForwardedByInstanceByte) {
  inTask([] {
    DriveContr contr(4);
    int32_t lLogAdr = contr.AddDrive("d1");
    ASSERT_EQ(lLogAdr, 0x39010000);
    auto* pObj = static_cast<Drive*>(contr.ErmittleInstanzVonLogAdr(lLogAdr));
    ASSERT_NE(pObj, nullptr);
    pObj->m_alVar[5] = 1234;
    int32_t l = 0;
    int lSize = 4;
    // Instance byte 1 selects index 0, and the object found there resolves parameter 5.
    EXPECT_EQ(contr.LesePar(0x39010005, &l), 0);
    EXPECT_EQ(l, 1234);
    l = 77;
    EXPECT_EQ(contr.SchreibParCom(0x39010005, &l, &lSize), 0);
    EXPECT_EQ(pObj->m_alVar[5], 77);
    EXPECT_EQ(contr.ErmittleParAdr(0x39010005), &pObj->m_alVar[5]);
    EXPECT_NE(contr.ErmittleParInstanz(0x39010005), nullptr);
    EXPECT_EQ(contr.ErmittleParTypCode(0x39010005), KEL7PAR_TYP_INT32);

    // Instance byte 0 is the type: no index of the table.
    EXPECT_EQ(contr.LesePar(0x39000005, &l), ERR_OBJVERW_BAD_INDEX);
    // Instance byte 2 means index 1, above the last index 0. Calls that return a number report
    // this as an error code, those that return a pointer as null.
    EXPECT_EQ(contr.SchreibPar(0x39020005, &l), ERR_OBJVERW_BAD_INDEX);
    EXPECT_EQ(contr.ErmittleBitnummer(0x39000005), ERR_OBJVERW_BAD_INDEX);
    EXPECT_EQ(contr.ErmittleParAdr(0x39000005), nullptr);
    // A removed object: the index is valid, its entry empty.
    contr.AddDrive("d2");
    ASSERT_EQ(contr.DelObjekt(0), 0);
    EXPECT_EQ(contr.LesePar(0x39010005, &l), ERR_OBJVERW_INST_IST_NULL);
    EXPECT_EQ(contr.LeseParCom(0x39010005, &l, &lSize), ERR_OBJVERW_INST_IST_NULL);
    EXPECT_EQ(contr.ErmittleParTypCode(0x39010005), ERR_OBJVERW_INST_IST_NULL);
    EXPECT_EQ(contr.ErmittleParInstanz(0x39010005), nullptr);
    EXPECT_EQ(contr.ErmittleLeseParMethAdr(0x39010005), nullptr);
    EXPECT_EQ(contr.ErmittleSchreibMethInstanz(0x39010005), nullptr);
    // Another type byte is not this controller's.
    EXPECT_EQ(contr.ErmittleInstanzVonLogAdr(0x3A020000), nullptr);
  });
}

TEST(ObjVerwIdContr, DeviceObjectsAnswerTheLookupsFirst) {
  inTask([] {
    // Static, because the hook below is a plain function pointer and its lambda cannot capture a
    // local.
    static Drive* s_pGeraet = nullptr;
    DriveContr contr(2);
    contr.AddDrive("d1");
    // Has the same address as d1 but is not in the table; only the hook leads to it.
    std::unique_ptr<Drive> geraet(drive(0x39010000));
    s_pGeraet = geraet.get();
    K::m_pfnInstanzFromLogAddr = [](const S_LogicalAddress& st) -> CL_Kel7ParZugriffe* {
      return st.ulModuleType == 0x8039 && st.ulInstance == 0 ? s_pGeraet : nullptr;
    };
    EXPECT_EQ(contr.ErmittleParAdr(0x39010005), &geraet->m_alVar[5]);
    EXPECT_EQ(contr.ErmittleParInstanz(0x39010005), geraet->ErmittleParInstanz(5));
    // Reads go by index.
    auto* pTab = static_cast<Drive*>(contr.ErmittleInstanzVonLogAdr(0x39010000));
    // Different values in the two objects show which one was read: 3 comes from the table entry, 4
    // would come from the device object.
    pTab->m_alVar[5] = 3;
    geraet->m_alVar[5] = 4;
    int32_t l = 0;
    EXPECT_EQ(contr.LesePar(0x39010005, &l), 0);
    EXPECT_EQ(l, 3);
    // By full address and by name the device object answers too.
    EXPECT_EQ(contr.ErmittleParInstanz(S_LogicalAddress{0x8039, 0, 5}), geraet->ErmittleParInstanz(5));
    // The hook is shared by all tests in the process and returns a pointer to a local object, so
    // it is cleared before that object goes.
    K::m_pfnInstanzFromLogAddr = nullptr;
    EXPECT_EQ(contr.ErmittleParAdr(0x39010005), &pTab->m_alVar[5]);
  });
}

// Saving and setting parameters read and write the object the look-ups
// found: the device object first, else the entry.
TEST(ObjVerwIdContr, SavedAndSetParametersGoToTheObjectFound) {
  // The using declarations make the two base methods callable from the test and take over the
  // constructor.
  struct FoundContr : DriveContr {
    using DriveContr::DriveContr;
    using CL_ObjVerwBasisContr::LeseParGefunden;
    using CL_ObjVerwBasisContr::SchreibParGefunden;
  };
  inTask([] {
    static Drive* s_pGeraet = nullptr;
    FoundContr contr(2);
    contr.AddDrive("d1");
    auto* pTab = static_cast<Drive*>(contr.ErmittleInstanzVonLogAdr(0x39010000));
    pTab->m_alVar[5] = 3;
    std::unique_ptr<Drive> geraet(drive(0x39010000));
    geraet->m_alVar[5] = 4;
    int32_t l = 0;
    EXPECT_EQ(contr.LeseParGefunden(0x39010005, &l), 0);
    EXPECT_EQ(l, 3) << "without a device object, the entry";
    // From here on the device object hides the table entry for these two calls, for reading as
    // well as for writing.
    s_pGeraet = geraet.get();
    K::m_pfnInstanzFromLogAddr = [](const S_LogicalAddress& st) -> CL_Kel7ParZugriffe* {
      return st.ulModuleType == 0x8039 && st.ulInstance == 0 ? s_pGeraet : nullptr;
    };
    EXPECT_EQ(contr.LeseParGefunden(0x39010005, &l), 0);
    EXPECT_EQ(l, 4);
    l = 9;
    EXPECT_EQ(contr.SchreibParGefunden(0x39010005, &l), 0);
    EXPECT_EQ(geraet->m_alVar[5], 9);
    // The entry keeps its old value: the write went to one object, not to both.
    EXPECT_EQ(pTab->m_alVar[5], 3);
    K::m_pfnInstanzFromLogAddr = nullptr;
  });
}

TEST(ObjVerwBasisContr, ADeviceObjectAnswersForItsConnectorsName) {
  inTask([] {
    static Frager* s_pGeraet = nullptr;
    DriveContr contr(2);
    contr.AddDrive("d1");
    Frager geraet(0x39010000);
    s_pGeraet = &geraet;
    K::m_pfnInstanzFromLogAddr = [](const S_LogicalAddress& st) -> CL_Kel7ParZugriffe* {
      return st.ulModuleType == 0x8039 && st.ulInstance == 0 ? s_pGeraet : nullptr;
    };
    // The connector name g stands for the same address as d1, so one name can lead to either
    // object, depending on the other hook.
    K::m_pfnLogicalAddressFromName = [](const char* pc) {
      return std::string(pc) == "g" ? S_LogicalAddress{0x8039, 0, 0} : cstLogicalAddressInvalid;
    };
    // The part before the dot is resolved to an address, and the object found there is asked for
    // the rest. The 77 shows that the device object replied; the drive in the table would give 5.
    EXPECT_TRUE(K::CompareStLogicalAddress(contr.GetParLogAdrByName("g.five"), S_LogicalAddress{0x8039, 0, 77}));
    EXPECT_EQ(geraet.m_stGefragt, "five");
    // Without it the table's object answers.
    K::m_pfnInstanzFromLogAddr = nullptr;
    EXPECT_TRUE(K::CompareStLogicalAddress(contr.GetParLogAdrByName("g.five"), S_LogicalAddress{0x8039, 0, 5}));
    K::m_pfnLogicalAddressFromName = nullptr;
  });
}

TEST(ObjVerwIdContr, NamesOfTheTypeAndOfItsObjects) {
  inTask([] {
    DriveContr contr(3);
    EXPECT_STREQ(contr.LeseName(kDrive), "DRIVE");
    // Ten characters are refused and the old name stays; nine are accepted.
    EXPECT_EQ(contr.SchreibName(kDrive, "ABCDEFGHIJ"), -203);
    EXPECT_STREQ(contr.LeseName(kDrive), "DRIVE");
    EXPECT_EQ(contr.SchreibName(kDrive, "ABCDEFGHI"), 0);
    EXPECT_STREQ(contr.LeseName(kDrive), "ABCDEFGHI");

    contr.AddDrive("d1");
    contr.AddDrive("d2");
    EXPECT_EQ(contr.SchreibName(0x39020000, "Achse2"), 0);
    EXPECT_STREQ(contr.LeseName(0x39020000), "Achse2");
    // No object was ever added at index 2, which gives a different error from that of a removed
    // object further down.
    EXPECT_EQ(contr.SchreibName(0x39030000, "x"), -201);
    EXPECT_EQ(contr.LeseName(0x39030000), nullptr);
    contr.DelObjekt(0);
    EXPECT_EQ(contr.SchreibName(0x39010000, "x"), ERR_OBJVERW_INST_IST_NULL);
    EXPECT_EQ(contr.LeseName(0x39010000), nullptr);
  });
}

TEST(ObjVerwIdContr, ObjectsOfATypeShareTheFirstOnesNameTable) {
  inTask([] {
    DriveContr contr(3);
    contr.AddDrive("d1");
    contr.AddDrive("d2");
    auto* p1 = static_cast<Drive*>(contr.ErmittleInstanzVonLogAdr(0x39010000));
    auto* p2 = static_cast<Drive*>(contr.ErmittleInstanzVonLogAdr(0x39020000));
    ASSERT_NE(p1->GetNameContr(), nullptr);
    EXPECT_EQ(contr.GetObjVerwParNameContrRef(0x39010000), p1->GetNameContr());
    EXPECT_EQ(p2->GetNameContr(), p1->GetNameContr());
    // The second drive finds the name through the table it shares with the first.
    EXPECT_STREQ(p2->LeseName(S_LogicalAddress{0x8039, 1, 5}), "five");
    // A parameterless entry has no table.
    contr.DelObjekt(1);
    // The freed index 1 is taken again, so the parameterless object sits at the address d2 had.
    contr.AddObjekt(new CL_Kel7ObjOhnePar(0x39020000));
    EXPECT_EQ(contr.GetObjVerwParNameContrRef(0x39020000), nullptr);
  });
}

TEST(ObjVerwBasisContr, LookupsByName) {
  inTask([] {
    DriveContr contr(3);
    contr.AddDrive("a");
    S_LogicalAddress st = contr.GetObjInstanceLogAdrByName("a");
    EXPECT_TRUE(K::CompareStLogicalAddress(st, S_LogicalAddress{0x8039, 0, 0}));
    // The type's own name gives the type address, not an instance.
    EXPECT_TRUE(K::CompareStLogicalAddress(contr.GetObjInstanceLogAdrByName("DRIVE"), cstLogicalAddressInvalid));
    // The type itself has instance byte 0. Counted from 0 that is -1, which appears as 0xFFFFFFFF
    // in the unsigned field.
    EXPECT_TRUE(K::CompareStLogicalAddress(contr.GetObjLogAdrByName("DRIVE"),
                                           S_LogicalAddress{0x8039, 0xFFFFFFFF, 0}));
    EXPECT_TRUE(K::CompareStLogicalAddress(contr.GetObjLogAdrByName("a"), S_LogicalAddress{0x8039, 0, 0}));
    EXPECT_TRUE(K::CompareStLogicalAddress(contr.GetObjLogAdrByName("b"), cstLogicalAddressInvalid));
    // A bare name is no parameter on a type controller.
    EXPECT_TRUE(K::CompareStLogicalAddress(contr.GetParLogAdrByName("a"), cstLogicalAddressInvalid));
    EXPECT_TRUE(K::CompareStLogicalAddress(contr.GetParLogAdrByName("a.five"), S_LogicalAddress{0x8039, 0, 5}));
    EXPECT_TRUE(K::CompareStLogicalAddress(contr.GetParLogAdrByName(""), cstLogicalAddressInvalid));
    EXPECT_TRUE(K::CompareStLogicalAddress(contr.GetParLogAdrByName("b.five"), cstLogicalAddressInvalid));

    // A connector's name and its object type name come first.
    K::m_pfnLogicalAddressFromName = [](const char* pc) {
      return std::string(pc) == "conn" ? S_LogicalAddress{0x8039, 7, 0} : cstLogicalAddressInvalid;
    };
    K::m_pfnLogicalAddressFromTypeName = [](const char* pc) {
      return std::string(pc) == "DRIVE" ? S_LogicalAddress{0x8039, 3, 0} : cstLogicalAddressInvalid;
    };
    EXPECT_TRUE(K::CompareStLogicalAddress(contr.GetObjInstanceLogAdrByName("conn"), S_LogicalAddress{0x8039, 7, 0}));
    EXPECT_TRUE(K::CompareStLogicalAddress(contr.GetObjLogAdrByName("conn"), S_LogicalAddress{0x8039, 7, 0}));
    // The same name gave the type address above; now the hook's instance 3 comes first.
    EXPECT_TRUE(K::CompareStLogicalAddress(contr.GetObjLogAdrByName("DRIVE"), S_LogicalAddress{0x8039, 3, 0}));
    K::m_pfnLogicalAddressFromName = nullptr;
    K::m_pfnLogicalAddressFromTypeName = nullptr;
  });
}

TEST(ObjVerwBasisContr, ParameterNamesSplitAtTheFirstDot) {
  inTask([] {
    TypByteContr registry;
    CL_ObjVerwIdContr contr(kDrive, 2);
    auto* pA = new Frager(0);
    // The object was created with address 0 and has to be told the address its table position
    // gives.
    pA->m_lLogAdr = contr.AddObjekt(pA);
    pA->CL_Kel7Name::SchreibName(0, "a");
    // The controller becomes an entry of the registry at index 56, so a lookup there passes
    // through two tables.
    registry.AddObjekt(&contr, kDrive);
    // Through a type controller and directly.
    for (CL_ObjVerwBasisContr* p : {static_cast<CL_ObjVerwBasisContr*>(&registry),
                                    static_cast<CL_ObjVerwBasisContr*>(&contr)}) {
      // Cleared so that the second pass cannot succeed on the name recorded in the first.
      pA->m_stGefragt.clear();
      EXPECT_TRUE(K::CompareStLogicalAddress(p->GetParLogAdrByName("a.b.c"), S_LogicalAddress{0x8039, 0, 77}));
      EXPECT_EQ(pA->m_stGefragt, "b.c");
    }
    // A bare name on the container of type byte 0 is an instance name.
    EXPECT_TRUE(K::CompareStLogicalAddress(registry.GetParLogAdrByName("a"), S_LogicalAddress{0x8039, 0, 0}));
    EXPECT_TRUE(K::CompareStLogicalAddress(contr.GetParLogAdrByName("a"), cstLogicalAddressInvalid));
    contr.DelObjekt(0);
  });
}

TEST(ObjVerwBasisContr, ParameterObjectOfAFullAddress) {
  inTask([] {
    TypByteContr registry;
    DriveContr contr(2);
    contr.AddDrive("d1");
    contr.AddDrive("d2");
    registry.AddObjekt(&contr, kDrive);
    // A single object held directly at type byte 0x3C.
    std::unique_ptr<TestObj> single(new TestObj(0x3C010000, [](TestObj* o) {
      new TestPar(0x3C000005, "ED", "five", o, &o->m_alVar[5]);
    }));
    registry.AddObjekt(single.get(), 0x3C000000);

    auto* p2 = static_cast<Drive*>(contr.ErmittleInstanzVonLogAdr(0x39020000));
    // The registry picks the controller by type byte 0x39, the controller picks d2 by instance 1,
    // and d2 supplies its parameter 5.
    EXPECT_EQ(registry.ErmittleParInstanz(S_LogicalAddress{0x8039, 1, 5}), p2->ErmittleParInstanz(5));
    EXPECT_EQ(registry.ErmittleParInstanz(S_LogicalAddress{0x803C, 0, 5}), single->ErmittleParInstanz(5));
    // An object held directly in the registry answers for instance 0 only.
    EXPECT_EQ(registry.ErmittleParInstanz(S_LogicalAddress{0x803C, 1, 5}), nullptr);
    EXPECT_EQ(registry.ErmittleParInstanz(S_LogicalAddress{0x8039, 5, 5}), nullptr);
    // Nothing is entered for type byte 0x50.
    EXPECT_EQ(registry.ErmittleParInstanz(S_LogicalAddress{0x8050, 0, 5}), nullptr);
    // Forwarded twice by packed address: registry, controller, object.
    int32_t l = 0;
    p2->m_alVar[5] = 31;
    EXPECT_EQ(registry.LesePar(0x39020005, &l), 0);
    EXPECT_EQ(l, 31);

    // The size goes through the registry; none without it.
    EXPECT_EQ(CL_ObjVerwBasisContr::ErmittleParSize(S_LogicalAddress{0x8039, 1, 5}), -1);
    K::m_pObjVerwRegistry = &registry;
    EXPECT_EQ(CL_ObjVerwBasisContr::ErmittleParSize(S_LogicalAddress{0x8039, 1, 5}), 4);
    // The drive exists but has no parameter 6, which gives the same -1 as a missing registry.
    EXPECT_EQ(CL_ObjVerwBasisContr::ErmittleParSize(S_LogicalAddress{0x8039, 1, 6}), -1);
    // Names by address reach the objects through registry and controller.
    EXPECT_STREQ(single->LeseName(S_LogicalAddress{0x8039, 1, 0}), "d2");
    // The registry is a local object, so the global pointer must not outlive this test.
    K::m_pObjVerwRegistry = nullptr;
  });
}

TEST(ObjVerwBasisContr, ParameterTracesOnTheConsole) {
  inTask([] {
    DriveContr contr(2);
    contr.AddDrive("d1");
    static_cast<Drive*>(contr.ErmittleInstanzVonLogAdr(0x39010000))->m_alVar[5] = 1234;
    // The traces depend on this global switch; it is set back to 0 before the checks, so that a
    // failing one cannot leave it on.
    g_ulKel7TestSwitch = 0x10000000;
    int32_t l = 0;
    int lSize = 4;
    testing::internal::CaptureStdout();
    contr.LeseParCom(0x39010005, &l, &lSize);
    // Instance byte 0 makes this read fail, and a failed access has to leave a trace too.
    contr.LeseParCom(0x39000005, &l, &lSize);
    contr.SchreibParCom(0x39010005, &l, &lSize);
    std::string st = testing::internal::GetCapturedStdout();
    g_ulKel7TestSwitch = 0;
    // The own address in the trace is 39000000, that of the controller: it writes the line, not
    // the drive.
    EXPECT_NE(st.find("in LeseParCom logAdr=39010005 lGroesse=4 eigene logAdr=39000000 ParTyp=0 Int32=1234\n"),
              std::string::npos)
        << st;
    EXPECT_NE(st.find("in LeseParCom ERR_OBJVERW_BAD_INDEX logAdr=39000005"), std::string::npos) << st;
    EXPECT_NE(st.find("in SchreibParCom logAdr=39010005 lGroesse=4 Result=0 eigene logAdr=39000000\n"),
              std::string::npos)
        << st;
    // Off: silent.
    testing::internal::CaptureStdout();
    contr.LeseParCom(0x39010005, &l, &lSize);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  });
}

TEST(ObjVerwBasisContr, ShowTabListsEveryIndex) {
  inTask([] {
    DriveContr contr(3);
    contr.AddDrive("d1");
    testing::internal::CaptureStdout();
    contr.ShowTab();
    std::string st = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the header is the first output.
    EXPECT_EQ(st.rfind("CL_ObjVerwBasisContr::ShowTab LogAdr = 0x39000000 MAxAnzahl = 3 LetzeObjIndex = 0\n", 0), 0u)
        << st;
    EXPECT_NE(st.find(" LogAdr = 0x39010000 Name = d1\n"), std::string::npos) << st;
    // The listing runs up to the capacity and not just to the last used index: index 2 was never
    // filled and still gets its line.
    EXPECT_NE(st.find("Index = 0x2 Instanz =0x0\n"), std::string::npos) << st;
  });
}

}  // namespace
