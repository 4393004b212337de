// The IEC task registry and the runtime object.
#include <gtest/gtest.h>

#include <string>

#include "ObjVerwIECTaskContr.h"
#include "ObjVerwVez.h"
#include "kernelHost.h"
#include "taskLib.h"

namespace {

using K = CL_Kel7Identifizierbar;

// Returns after the callable has ended and its locals are gone, which the checks for a cleared
// global pointer rely on.
template <class F>
void inTask(F&& f) {
  host::runInTaskFn(std::forward<F>(f));
}

// Resumes one character behind each hit, so overlapping matches count too: "aa" is found twice in
// "aaa".
size_t count(const std::string& st, const std::string& stWort) {
  size_t n = 0;
  for (size_t pos = st.find(stWort); pos != std::string::npos; pos = st.find(stWort, pos + 1)) ++n;
  return n;
}

TEST(ObjVerwIECTaskContr, TasksGetConsecutiveAddressesAndTheirNames) {
  inTask([] {
    CL_ObjVerwIECTaskContr contr;
    EXPECT_EQ(g_pObjVerwIECTaskContr, &contr);
    // The top byte is the type, the next the instance: 0 for the registry, and from 1 for tasks,
    // so the first gets 0x13010000.
    EXPECT_EQ(contr.GibLogAdr(), 0x13000000);
    EXPECT_STREQ(contr.LeseName(0x13000000), "IECPRG");
    EXPECT_EQ(contr.GibMaxAnzahl(), 0);
    EXPECT_EQ(contr.ReSizeTab(3), 0);
    const std::string stLang(60, 'T');
    EXPECT_EQ(contr.AddTask("MainTask"), 0x13010000);
    EXPECT_EQ(contr.AddTask("Fast"), 0x13020000);
    EXPECT_EQ(contr.AddTask(stLang.c_str()), 0x13030000);
    EXPECT_STREQ(contr.LeseName(0x13010000), "MainTask");
    EXPECT_STREQ(contr.LeseName(0x13020000), "Fast");
    EXPECT_EQ(contr.LeseName(0x13030000), stLang);
    CL_Kel7ParZugriffe* p = contr.ErmittleInstanzVonLogAdr(0x13020000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GibLogAdr(), 0x13020000);
    // The structured form counts instances from 0: instance byte 2 of 0x13020000 becomes 1, and
    // type byte 0x13 becomes 0x8013.
    EXPECT_TRUE(K::CompareStLogicalAddress(p->GibStLogAdr(), S_LogicalAddress{0x8013, 1, 0}));
    EXPECT_TRUE(K::CompareStLogicalAddress(contr.GetObjInstanceLogAdrByName("Fast"), S_LogicalAddress{0x8013, 1, 0}));
    // Longer than 80 characters is shortened to 78 and "..".
    contr.ReSizeTab(1);
    EXPECT_EQ(contr.AddTask(std::string(90, 'x').c_str()), 0x13010000);
    EXPECT_EQ(contr.LeseName(0x13010000), std::string(78, 'x') + "..");
  });
  EXPECT_EQ(g_pObjVerwIECTaskContr, nullptr);
}

TEST(ObjVerwIECTaskContr, ResetOnAnEmptyRegistryOnlyResets) {
  inTask([] {
    CL_ObjVerwIECTaskContr contr;
    EXPECT_EQ(contr.ResetIECTab(), 0);
    contr.ReSizeTab(2);
    EXPECT_EQ(contr.ResetIECTab(), 0);
    EXPECT_EQ(contr.GibLetzteObjIndex(), -1);
    EXPECT_EQ(contr.GibMaxAnzahl(), 2);
  });
}

// Reload as the legacy layer does it: the walkers over the whole table
// must only ever see the objects of the current configuration.
TEST(ObjVerwIECTaskContr, WalkersSeeOnlyTheCurrentTasks) {
  inTask([] {
    CL_ObjVerwIECTaskContr contr;
    contr.ReSizeTab(5);
    for (const char* pc : {"a", "b", "c", "d", "e"}) contr.AddTask(pc);
    EXPECT_EQ(contr.ResetIECTab(), 0);
    testing::internal::CaptureStdout();
    contr.ShowTab();
    std::string st = testing::internal::GetCapturedStdout();
    // ShowTab prints an index for each slot, used or not, but a name only where an object sits.
    EXPECT_EQ(count(st, "\nIndex = "), 5u) << st;
    EXPECT_EQ(count(st, " Name = "), 0u) << st;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(contr.ErmittleInstanzVonIndexOT(i), nullptr) << i;

    contr.ReSizeTab(5);
    contr.AddTask("MainTask");
    contr.AddTask("Fast");
    testing::internal::CaptureStdout();
    contr.ShowTab();
    contr.ShowParentChildren();
    st = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count(st, "\nIndex = "), 5u) << st;
    // Five slots but two tasks: slots 2 to 4, which held c, d and e, must print no name.
    EXPECT_EQ(count(st, " Name = "), 2u) << st;
    EXPECT_NE(st.find("Index = 0x1 Instanz =0x"), std::string::npos) << st;
    EXPECT_NE(st.find("LogAdr = 0x13020000 Name = Fast"), std::string::npos) << st;
    EXPECT_EQ(count(st, "CL_Kel7ParZugriffe::Show\n"), 2u) << st;
  });
}

// Carries the registry into the spawned task, since a lambda with captures does not convert to a
// function pointer; valid only while the test's contr lives.
CL_ObjVerwIECTaskContr* g_pLuecke = nullptr;

TEST(ObjVerwIECTaskContr, AnEmptyEntryStopsTheReset) {
  inTask([] {
    CL_ObjVerwIECTaskContr contr;
    contr.ReSizeTab(2);
    contr.AddTask("a");
    contr.AddTask("b");
    // Leaves slot 0 empty while slot 1 is still filled, so the reset meets a null pointer where it
    // expects an object.
    ASSERT_EQ(contr.DelObjekt(0), 0);
    g_pLuecke = &contr;
    testing::internal::CaptureStderr();
    // The failed assertion suspends the task that calls the reset; a task of its own keeps the
    // test running to check it.
    TASK_ID t = taskSpawn("tReset", 90, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(+[](long) {
                            g_pLuecke->ResetIECTab();
                            return 0;
                          }), 0);
    ASSERT_NE(t, TASK_ID_ERROR);
    host::vclockAdvance(2);
    EXPECT_TRUE(taskIsSuspended(t));
    // The suspended task is still inside ResetIECTab, so it has to go before contr is destroyed.
    taskDelete(t);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Assertion failed: pZeiger = ErmittleInstanzVonIndexOT(lIndex), file "
              "Firmware/ObjVerw/ObjVerwIECTaskContr, line 97\n");
  });
}

TEST(ObjVerwVez, TheRuntimeObject) {
  {
    CL_ObjVerwVez vez;
    EXPECT_EQ(g_pObjVerwVez, &vez);
    EXPECT_EQ(vez.GibLogAdr(), 0x12010000);
    EXPECT_TRUE(K::CompareStLogicalAddress(vez.GibStLogAdr(), S_LogicalAddress{0x8012, 0, 0}));
    // Instance byte 0 less one wraps to 0xFFFFFFFF, so this names the type address 0x12000000
    // rather than the object at instance 0.
    EXPECT_STREQ(vez.LeseName(S_LogicalAddress{0x8012, 0xFFFFFFFF, 0}), "VEZ");
    EXPECT_STREQ(vez.GibTypName(), "VEZ");
  }
  EXPECT_EQ(g_pObjVerwVez, nullptr);
}

}  // namespace
