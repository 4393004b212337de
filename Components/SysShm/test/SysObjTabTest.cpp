// The named-object table: one table per address space, found by name;
// exact, typed lookups; entry comparison by kind and values; the table
// leaves with its last user.
#include "SysObjTab.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "TestCM.h"
#include "symLib.h"

namespace {

PLC_OBJ_TAB_ENTRY Entry(RTS_UI32 type, const char* name, RTS_UI32 v1, RTS_UI32 v2) {
  PLC_OBJ_TAB_ENTRY e = {type, 0, v1, v2};
  char* p = objTabNameCopy(name);
  e.pszName = static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(p));
  return e;
}

bool TableVisible() {
  char* p = nullptr;
  return symFindByName(sysSymTbl, OBJTAB_SYMBOL, &p, nullptr) == OK && p != nullptr;
}

TEST(ObjTab, WithoutATableNothingIsStoredOrFound) {
  testcm::InTask([] {
    ASSERT_FALSE(TableVisible());
    PLC_OBJ_TAB_ENTRY e = Entry(OBJTAB_TYPE_EVENT, "ev", 1, 0);
    EXPECT_EQ(ERR_NOTINITIALIZED, objTabAdd(&e));
    EXPECT_EQ(ERR_NOTINITIALIZED, objTabFind("ev", OBJTAB_TYPE_EVENT, &e));
    EXPECT_EQ(0, objTabEntryExists(&e));
    EXPECT_EQ(ERR_NOTINITIALIZED, objTabExit());
  });
}

TEST(ObjTab, SecondUserFindsTheSameTableAndTheLastOneRemovesIt) {
  testcm::InTask([] {
    ASSERT_EQ(ERR_OK, objTabInit());
    ASSERT_TRUE(TableVisible());
    ASSERT_EQ(ERR_OK, objTabInit());
    PLC_OBJ_TAB_ENTRY e = Entry(OBJTAB_TYPE_SHM, "Area", 0x1000, 100);
    ASSERT_EQ(ERR_OK, objTabAdd(&e));

    EXPECT_EQ(ERR_OK, objTabExit());
    EXPECT_TRUE(TableVisible());
    PLC_OBJ_TAB_ENTRY out = {};
    EXPECT_EQ(ERR_OK, objTabFind("Area", OBJTAB_TYPE_SHM, &out));

    EXPECT_EQ(ERR_OK, objTabExit());
    EXPECT_FALSE(TableVisible());
    EXPECT_EQ(ERR_NOTINITIALIZED, objTabFind("Area", OBJTAB_TYPE_SHM, &out));
    // A new first user starts with an empty table.
    ASSERT_EQ(ERR_OK, objTabInit());
    EXPECT_EQ(ERR_NO_OBJECT, objTabFind("Area", OBJTAB_TYPE_SHM, &out));
    objTabExit();
  });
}

TEST(ObjTab, FindIsExactTypedAndGivesTheFirstEntry) {
  testcm::InTask([] {
    ASSERT_EQ(ERR_OK, objTabInit());
    PLC_OBJ_TAB_ENTRY e1 = Entry(OBJTAB_TYPE_EVENT, "Tick", 11, 0);
    PLC_OBJ_TAB_ENTRY e2 = Entry(OBJTAB_TYPE_EVENT, "Tick", 22, 0);
    PLC_OBJ_TAB_ENTRY e3 = Entry(OBJTAB_TYPE_SHM, "Tick", 33, 8);
    ASSERT_EQ(ERR_OK, objTabAdd(&e1));
    ASSERT_EQ(ERR_OK, objTabAdd(&e2));
    ASSERT_EQ(ERR_OK, objTabAdd(&e3));

    PLC_OBJ_TAB_ENTRY out = {};
    ASSERT_EQ(ERR_OK, objTabFind("Tick", OBJTAB_TYPE_EVENT, &out));
    EXPECT_EQ(11u, out.ulValue1);
    ASSERT_EQ(ERR_OK, objTabFind("Tick", OBJTAB_TYPE_SHM, &out));
    EXPECT_EQ(33u, out.ulValue1);
    EXPECT_EQ(ERR_NO_OBJECT, objTabFind("tick", OBJTAB_TYPE_EVENT, &out));
    EXPECT_EQ(ERR_NO_OBJECT, objTabFind("Tic", OBJTAB_TYPE_EVENT, &out));
    EXPECT_EQ(ERR_NO_OBJECT, objTabFind(nullptr, OBJTAB_TYPE_EVENT, &out));
    objTabExit();
  });
}

struct ExistsCase {
  RTS_UI32 type;
  RTS_UI32 v1;
  RTS_UI32 v2;
  int expected;
};

class ObjTabExists : public ::testing::TestWithParam<ExistsCase> {};

TEST_P(ObjTabExists, ComparesTheValuesTheKindDefines) {
  ExistsCase c = GetParam();
  testcm::InTask([c] {
    ASSERT_EQ(ERR_OK, objTabInit());
    PLC_OBJ_TAB_ENTRY shm = Entry(OBJTAB_TYPE_SHM, "Mem", 0x5000, 64);
    PLC_OBJ_TAB_ENTRY ev = Entry(OBJTAB_TYPE_EVENT, "Ev", 0x7000, 0);
    ASSERT_EQ(ERR_OK, objTabAdd(&shm));
    ASSERT_EQ(ERR_OK, objTabAdd(&ev));
    PLC_OBJ_TAB_ENTRY probe = {c.type, 0, c.v1, c.v2};
    EXPECT_EQ(c.expected, objTabEntryExists(&probe));
    objTabExit();
  });
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ObjTabExists,
    ::testing::Values(ExistsCase{OBJTAB_TYPE_SHM, 0x5000, 64, 1},   // both values
                      ExistsCase{OBJTAB_TYPE_SHM, 0x5000, 65, 0},   // size differs
                      ExistsCase{OBJTAB_TYPE_EVENT, 0x7000, 99, 1}, // first value only
                      ExistsCase{OBJTAB_TYPE_OBJECT, 0x7000, 0, 1}, // 1 compares like 2
                      ExistsCase{OBJTAB_TYPE_EVENT, 0x5000, 64, 0}, // other kind's values
                      ExistsCase{3, 0x7000, 0, 0}));                // unknown kind

}  // namespace
