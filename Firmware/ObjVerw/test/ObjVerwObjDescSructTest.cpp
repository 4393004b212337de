// The table of configurable object types.
#include <gtest/gtest.h>

#include <string>

#include "ObjVerwDescTable.h"
#include "ObjVerwObjDescSruct.h"

namespace {

using D = CL_ObjVerwObjDescSruct;

class ObjVerwObjDescSructTest : public testing::Test {
 protected:
  // No range check: i must stay below the first target's row count, 88.
  const S_OBJVERW_CONFIGABLE_OBJECT& row(uint32_t i) const {
    return m_all.arrTargets.get()->arrConfigableObjects.get()[i];
  }
  // p must point into this table's own array, otherwise the pointer difference means nothing.
  uint32_t rowOf(const S_OBJVERW_CONFIGABLE_OBJECT* p) const {
    return static_cast<uint32_t>(p - m_all.arrTargets.get()->arrConfigableObjects.get());
  }

  // Has to stay ahead of m_all, which binds to a member of it: members are initialised in the
  // order they are declared.
  S_ObjVerwDescTable m_table;
  S_OBJVERW_ALL_CONFIGABLE_OBJECTS& m_all = m_table.m_all;
};

TEST_F(ObjVerwObjDescSructTest, OneVariantOf88Rows) {
  ASSERT_EQ(m_all.ulTargetCount, 1u);
  EXPECT_EQ(m_all.arrTargets.get()->ulConfigableObjectCount, 88u);
  // With a single variant the index makes no difference: 0, 1 and 7 give the same name.
  for (uint32_t hw : {0u, 1u, 7u}) EXPECT_STREQ(D::GetActualTargetName(&m_all, hw), "QuorvaneMx03") << hw;
  for (uint32_t i = 0; i < 88; ++i) {
    const S_OBJVERW_CONFIGABLE_OBJECT& r = row(i);
    EXPECT_EQ(r.ulActualCount, 0u) << i;
    EXPECT_FALSE(r.pKel7ParZugriffeThis) << i;
    // The low 24 bits hold instance and parameter in an object's address, so a type code leaves
    // them zero.
    EXPECT_EQ(r.ulTypeCode & 0x00FFFFFFu, 0u) << i;
    EXPECT_LE(r.ulCountMin, r.ulCountMaxMax) << i;
    // The parent array is null exactly when the count is 0, so code may test either.
    EXPECT_EQ(r.ulParentCount == 0, !r.arrulParentObjTypes) << i;
    // The connector of a type is 0x8000 + its type byte, but for the
    // controller's.
    if (std::string(r.pcTypeName.get()) != "KZTx00C") {
      // For DRIVE, 0x39000000 >> 24 is 0x39, which gives 0x8039; KZTx00C has 0x1000 instead of
      // 0x8082.
      EXPECT_EQ(r.ulConTypeCode, 0x8000 + (r.ulTypeCode >> 24)) << i;
    }
  }
}

// Filled by position in the table below, so reordering the number fields would silently change
// what is compared. The length of parents stands for the parent count.
struct Row {
  uint32_t ulRow;
  const char* pcName;
  uint32_t ulTypeCode, ulConTypeCode, ulMin, ulMax, ulMaxMax;
  std::vector<uint32_t> parents;
  uint32_t ulPar, ulParIdMax;
};

TEST_F(ObjVerwObjDescSructTest, RowsAsWritten) {
  const Row rows[] = {
      {0, "SERC3", 0x86000000, 0x8086, 0, 1, 1, {0x82000000}, 11, 221},
      {1, "DRIVE", 0x39000000, 0x8039, 0, 100, 100, {}, 167, 242},
      {9, "KZTx00C", 0x82000000, 0x1000, 1, 1, 1, {}, 76, 121},
      {10, "OBJVER", 0x00000000, 0x8000, 0, 1, 1, {}, 0, 0},
      {13, "VQOUTG", 0x2E000000, 0x802E, 0, 1, 4, {0x2B000000, 0x2C000000}, 3, 8},
      {35, "IECPRG", 0x13000000, 0x8013, 0, 127, 127, {}, 0, 0},
      {37, "INC_IN", 0x27000000, 0x8027, 0, 1, 13, {0x73000000, 0x74000000, 0x75000000, 0x82000000}, 19, 121},
      {40, "VEZ", 0x12000000, 0x8012, 0, 1, 1, {}, 0, 0},
      {53, "D_OUT1", 0x40000000, 0x8040, 16, 16, 16, {0x3E000000}, 6, 7},
      {73, "PROFIN_C", 0x87000000, 0x8087, 0, 3, 3, {}, 0, 0},
      {83, "D_IN4", 0x92000000, 0x8092, 0, 6, 1524, {0x90000000}, 4, 25},
      {87, "CAN_FPGA", 0x98000000, 0x8098, 0, 1, 1, {}, 0, 0},
  };
  for (const Row& w : rows) {
    const S_OBJVERW_CONFIGABLE_OBJECT& r = row(w.ulRow);
    EXPECT_STREQ(r.pcTypeName.get(), w.pcName) << w.ulRow;
    EXPECT_EQ(r.ulTypeCode, w.ulTypeCode) << w.pcName;
    EXPECT_EQ(r.ulConTypeCode, w.ulConTypeCode) << w.pcName;
    EXPECT_EQ(r.ulCountMin, w.ulMin) << w.pcName;
    EXPECT_EQ(r.ulCountMax, w.ulMax) << w.pcName;
    EXPECT_EQ(r.ulCountMaxMax, w.ulMaxMax) << w.pcName;
    // Must stop here on a mismatch, as the loop below would read past the row's parent array if it
    // were shorter than the expected list.
    ASSERT_EQ(r.ulParentCount, w.parents.size()) << w.pcName;
    for (size_t k = 0; k < w.parents.size(); ++k) EXPECT_EQ(r.arrulParentObjTypes.get()[k], w.parents[k]) << w.pcName;
    EXPECT_EQ(r.ulParaMaxCount, w.ulPar) << w.pcName;
    EXPECT_EQ(r.ulParIdMax, w.ulParIdMax) << w.pcName;
  }
}

TEST_F(ObjVerwObjDescSructTest, LookupsTakeTheFirstMatchingRow) {
  const S_OBJVERW_CONFIGABLE_OBJECT* p = D::GetConfigableObjectRefFromLogAddr(&m_all, 0, 0x39000000);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->pcTypeName.get(), "DRIVE");
  EXPECT_EQ(p->ulCountMaxMax, 100u);
  // An object's address finds its type's row.
  EXPECT_EQ(D::GetConfigableObjectRefFromLogAddr(&m_all, 0, 0x39020005), p);
  // Type byte 0x87 has two rows: TVR48PS wins, PROFIN_C is never found.
  p = D::GetConfigableObjectRefFromLogAddr(&m_all, 0, 0x87000000);
  ASSERT_NE(p, nullptr);
  // The first match wins, so row 6 is met before row 73, which has the same codes.
  EXPECT_EQ(rowOf(p), 6u);
  EXPECT_STREQ(p->pcTypeName.get(), "TVR48PS");
  EXPECT_EQ(D::GetConfigableObjectRefFromConTypeCode(&m_all, 0, 0x8087), p);
  // The controller answers to 0x1000, its own connector code; index 1 reaches the same single
  // variant.
  p = D::GetConfigableObjectRefFromConTypeCode(&m_all, 1, 0x1000);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->pcTypeName.get(), "KZTx00C");
  // No row has type byte 0x7B, so either lookup returns null.
  EXPECT_EQ(D::GetConfigableObjectRefFromLogAddr(&m_all, 0, 0x7B000000), nullptr);
  EXPECT_EQ(D::GetConfigableObjectRefFromConTypeCode(&m_all, 0, 0x807B), nullptr);
  EXPECT_EQ(D::GetConfigableObjectRefFromLogAddr(nullptr, 0, 0x39000000), nullptr);
}

}  // namespace
