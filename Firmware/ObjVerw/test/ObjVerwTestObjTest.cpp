// The test objects: parameters by logical address through their type
// controller, the shared arrays, the views and the show function.
#include "ObjVerwTestObj.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DiagTestDoubles.h"
#include "ObjVerwTestObjContr.h"

using namespace diagtest;

namespace {

// The tests reach the objects through their type controller by packed address: the top byte is the
// type, the next the instance from 1, the rest the parameter number. Make() builds the controller,
// Read() and Write() go through LesePar and SchreibPar, and TearDown removes both the objects and
// the array values they left.
class TestObjTest : public DiagFixture {
 protected:
  void TearDown() override {
    InTask([] { delete g_pObjVerwTestObjContr; });
    // The arrays are global and outlast the controller; values left in them would show up in the
    // next test's reads and output.
    memset(g_lIntValueDArray, 0, sizeof g_lIntValueDArray);
    memset(g_dDfloatValueDArray, 0, sizeof g_dDfloatValueDArray);
    memset(g_bBoolValueArray, 0, sizeof g_bBoolValueArray);
    DiagFixture::TearDown();
  }
  void Make(int32_t lCount) {
    // The controller is reached through g_pObjVerwTestObjContr afterwards, and TearDown deletes it
    // there.
    InTask([lCount] { new CL_ObjVerwTestObjContr(lCount); });
  }
  template <class T>
  T Read(int32_t lLogAdr) {
    // Zero-initialised, so a failed read is reported by the check and still returns a defined
    // value.
    T v{};
    EXPECT_EQ(0, g_pObjVerwTestObjContr->LesePar(lLogAdr, &v)) << std::hex << lLogAdr;
    return v;
  }
  template <class T>
  int32_t Write(int32_t lLogAdr, T v) {
    // The code is returned unchecked because some tests expect a refusal, such as -103.
    return g_pObjVerwTestObjContr->SchreibPar(lLogAdr, &v);
  }
};

TEST_F(TestObjTest, SixteenObjectsAtMostInTheSharedTable) {
  Make(17);
  ASSERT_NE(nullptr, g_pObjVerwTestObjContr);
  // Of 17 requested objects 16 are made; the last index counts from 0.
  EXPECT_EQ(15, g_pObjVerwTestObjContr->GibLetzteObjIndex());
  for (int k = 1; k <= 16; k++) {
    ASSERT_NE(nullptr, g_pObjVerwTestObj[k - 1]);
    // Table slot and instance byte differ by one: slot 0 holds 0x0E010000, slot 15 holds
    // 0x0E100000.
    EXPECT_EQ(0x0E000000 | (k << 16), g_pObjVerwTestObj[k - 1]->GibLogAdr());
    EXPECT_EQ(g_pObjVerwTestObj[k - 1], g_pObjVerwTestObjContr->ErmittleInstanzVonLogAdr(0x0E000000 | (k << 16)));
  }
  EXPECT_STREQ("TEST", g_pObjVerwTestObjContr->LeseName(0x0E000000));
  // TearDown deletes the same pointer again, which is harmless because it is null by then.
  InTask([] { delete g_pObjVerwTestObjContr; });
  EXPECT_EQ(nullptr, g_pObjVerwTestObjContr);
  EXPECT_EQ(nullptr, g_pObjVerwTestObj[0]);
}

TEST_F(TestObjTest, DefaultsAtStart) {
  Make(2);
  EXPECT_EQ(255, Read<int32_t>(0x0E010002));
  EXPECT_EQ(1000, Read<int32_t>(0x0E010007));
  EXPECT_FLOAT_EQ(1.1f, Read<float>(0x0E010003));
  EXPECT_FLOAT_EQ(1.1f, Read<float>(0x0E01000D));
  EXPECT_DOUBLE_EQ(22.2, Read<double>(0x0E020009));
  EXPECT_EQ(0, Read<uint8_t>(0x0E01000B));
}

TEST_F(TestObjTest, BooleansShareOneByte) {
  Make(1);
  // Parameters 1 and 6 write the byte that parameter 0x0B reads: setting through one and clearing
  // through the other must both show there.
  EXPECT_EQ(0, Write<uint8_t>(0x0E010001, 1));
  EXPECT_EQ(1, Read<uint8_t>(0x0E01000B));
  EXPECT_EQ(0, Write<uint8_t>(0x0E010006, 0));
  EXPECT_EQ(0, Read<uint8_t>(0x0E01000B));
}

TEST_F(TestObjTest, ArraysPickTheirObjectsEntries) {
  Make(2);
  // Written as parameter 0x19 and read back as 0x2D, both of object 2, whose entries in the shared
  // array start at index 5; this one is index 7. The same parameter of object 1 stays 0.
  EXPECT_EQ(0, Write<int32_t>(0x0E020019, 5));
  EXPECT_EQ(5, Read<int32_t>(0x0E02002D));
  EXPECT_EQ(5, g_lIntValueDArray[7]);
  EXPECT_EQ(0, Read<int32_t>(0x0E01002D));
  EXPECT_EQ(0, Write<double>(0x0E010021, 3.5));
  EXPECT_DOUBLE_EQ(3.5, g_dDfloatValueDArray[0]);
  EXPECT_DOUBLE_EQ(3.5, Read<double>(0x0E010035));
}

TEST_F(TestObjTest, LimitsAccessAndTheTextUnderThreeNumbers) {
  Make(1);
  // The value is over the limit, so the write is refused and the old 1.1 must still be there.
  EXPECT_EQ(-103, Write<float>(0x0E010003, 2000000.0f));
  EXPECT_FLOAT_EQ(1.1f, Read<float>(0x0E010003));
  EXPECT_EQ(-101, Write<int32_t>(0x0E01002B, 1));
  char acText[81] = "hello";
  ASSERT_EQ(0, g_pObjVerwTestObjContr->SchreibPar(0x0E010005, acText));
  for (int32_t l : {0x0E01000F, 0x0E010010}) {
    char acRead[81] = {};
    ASSERT_EQ(0, g_pObjVerwTestObjContr->LesePar(l, acRead));
    EXPECT_STREQ("hello", acRead);
  }
  // The text can be read under this number but written only under 5; the code is the one the
  // refused integer write gave.
  EXPECT_EQ(-101, g_pObjVerwTestObjContr->SchreibPar(0x0E01000F, acText));
  // The name parameter is the object's own name.
  char acName[41] = "Tester";
  ASSERT_EQ(0, g_pObjVerwTestObjContr->SchreibPar(0x0E01003C, acName));
  EXPECT_STREQ("Tester", g_pObjVerwTestObj[0]->GibName());
}

// Objects after the first share its parameter names: nothing is reported
// as a software error while they are made.
TEST_F(TestObjTest, LaterObjectsShareTheNameTable) {
  Make(3);
  EXPECT_TRUE(TakeMessages().empty());
  ASSERT_NE(nullptr, g_pObjVerwTestObj[2]->GetNameContr());
  // The same pointer, not just equal names: the third object uses the table of the first.
  EXPECT_EQ(g_pObjVerwTestObj[0]->GetNameContr(), g_pObjVerwTestObj[2]->GetNameContr());
  EXPECT_STREQ("DIntArrayA", g_pObjVerwTestObj[2]->LeseName(S_LogicalAddress{0x800E, 2, 0x2D}));
}

TEST_F(TestObjTest, ShowTestObjectContent) {
  testing::internal::CaptureStdout();
  // Without a controller the function must print nothing and must not touch the empty object
  // table.
  ShowTestObjectContent();
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  Make(2);
  // Index 6 is the second entry of object 2, so it must be printed right after
  // g_lIntValueDArray[5].
  g_lIntValueDArray[6] = 42;
  testing::internal::CaptureStdout();
  ShowTestObjectContent();
  const std::string s = testing::internal::GetCapturedStdout();
  const std::string sLine(67, '-');
  const std::string want = "CL_ObjVerwTestObjContr::ShowVarContent()\n"
                           "shows Content of Variables of the TestObjects \n\n" +
                           sLine + "\nLog. Address of the TestObject : 0x";
  EXPECT_EQ(0u, s.find(want)) << s;
  EXPECT_NE(std::string::npos, s.find("0xe020000\nDfloatArray \ng_dDfloatValueDArray[5] : "));
  EXPECT_NE(std::string::npos, s.find("INtArray\ng_lIntValueDArray[5] : 0\ng_lIntValueDArray[6] : 42\n"));
  size_t n = 0;
  // The search moves on by one character, so a longer run of dashes would count more than once.
  // Two hits therefore mean one line of exactly 67 dashes for each of the two objects.
  for (size_t p = s.find(sLine); p != std::string::npos; p = s.find(sLine, p + 1)) n++;
  EXPECT_EQ(2u, n);
}

}  // namespace
