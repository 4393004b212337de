// The record of the last IEC call and its registry: recording on and off,
// the checks and their codes, the 8-byte value limit, clearing, the
// order and uniqueness by address; the IEC functions through their
// records as an IEC program calls them.
#include "TestIecPouCall.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <atomic>
#include <thread>

#include "CmpOrimOrimOnlyIec.h"
#include "NvramController.h"
#include "ObjVerwObjektContr.h"
#include "TestCM.h"
#include "TestIecPouCallContr.h"

namespace {

using C = CL_TestIecPouCallContr;

// An instrumented operation: it records itself once its work is done.
int32_t SetCtrlBits(CL_TestIecPouCall& rec) {
  // The result lives on this function's stack and goes to the record by address and size, so its
  // bytes have to be taken during the call. The check after the return in the next test relies on
  // that.
  const int32_t r = 0;
  if (C::Recording()) rec.GetTestIecPouCallRef()->SetLastIecPou("SetCtrlBits", &r, sizeof r);
  return r;
}

// The recording switch is static and shared by the whole process. It is forced off at both ends so
// that neither an earlier test nor a failed assertion here lets recording leak into the next test.
class TestIecPouCallTest : public ::testing::Test {
 protected:
  void SetUp() override { C::SetTestIecPouCallEnable(false); }
  void TearDown() override { C::SetTestIecPouCallEnable(false); }
};

}  // namespace

TEST_F(TestIecPouCallTest, RecordsOnlyWhileSwitchedOn) {
  CL_TestIecPouCall rec(0x84010000);
  ASSERT_NE(nullptr, g_pTestIecPouCallContr);
  // This first call runs with recording off, so the record must still show its placeholder name
  // afterwards.
  SetCtrlBits(rec);
  EXPECT_STREQ("No IEC POU", rec.GetLastIecPouName());
  C::SetTestIecPouCallEnable(true);
  EXPECT_TRUE(C::GetTestIecPouCallEnable());
  SetCtrlBits(rec);
  // The value starts at 77 so that reading 0 proves the recorded result was really copied out. The
  // size goes in as the buffer's room and comes back as the recorded length.
  int32_t lValue = 77, lSize = 4;
  EXPECT_EQ(0, C::CheckLastIecPou(0x84010000, "SetCtrlBits", 80, &lValue, &lSize));
  EXPECT_EQ(0, lValue);
  EXPECT_EQ(4, lSize);
}

TEST_F(TestIecPouCallTest, NamesAndTheirCodes) {
  CL_TestIecPouCall rec(0x84020000);
  char ac[40];
  // A record that has taken nothing yet answers -2 but still delivers the placeholder text; -1
  // means that no record has this address.
  EXPECT_EQ(-2, C::GetLastIecPouName(0x84020000, ac, sizeof ac));
  EXPECT_STREQ("No IEC POU", ac);
  EXPECT_EQ(-1, C::GetLastIecPouName(0x12345678, ac, sizeof ac)) << "no record";
  // The size is the buffer's: "No IEC POU" needs 11 bytes.
  memset(ac, 'x', sizeof ac);
  // The text has 10 characters plus its terminator, so a size of 10 is one short: the answer is -3
  // and the buffer holds an empty string. The byte at index 10 keeps its fill.
  EXPECT_EQ(-3, C::GetLastIecPouName(0x84020000, ac, 10));
  EXPECT_EQ('\0', ac[0]);
  EXPECT_EQ('x', ac[10]) << "nothing written past the buffer";
  EXPECT_EQ(-2, C::GetLastIecPouName(0x84020000, ac, 11));
  EXPECT_STREQ("No IEC POU", ac);
  EXPECT_EQ(-3, C::GetLastIecPouName(0x84020000, ac, 5));
}

TEST_F(TestIecPouCallTest, ChecksCopyAtMostTheBufferAndEightBytes) {
  CL_TestIecPouCall rec(0x84030000);
  int32_t lSize = 4;
  uint8_t auc[16] = {};
  EXPECT_EQ(-2, C::CheckLastIecPou(0x84030000, "PosStart", 80, auc, &lSize)) << "nothing recorded";
  const int32_t lResult = 0x11223344;
  rec.SetLastIecPou("PosStart", &lResult, 4);
  // Room for 2 bytes goes in and the recorded length 4 comes back. Of 0x11223344 the two low bytes
  // 0x44 and 0x33 arrive, as the target is little-endian.
  lSize = 2;
  EXPECT_EQ(0, C::CheckLastIecPou(0x84030000, "PosStart", 80, auc, &lSize));
  EXPECT_EQ(4, lSize);
  EXPECT_EQ(0x44, auc[0]);
  EXPECT_EQ(0x33, auc[1]);
  EXPECT_EQ(0, auc[2]) << "only the buffer's two bytes";
  // Three different refusals: -4 when the name is not the recorded one, -3 when the name size 3 is
  // too small for the 8 characters of "PosStart", -1 when the address has no record.
  EXPECT_EQ(-4, C::CheckLastIecPou(0x84030000, "JobClear", 80, auc, &lSize));
  EXPECT_EQ(-3, C::CheckLastIecPou(0x84030000, "PosStart", 3, auc, &lSize));
  EXPECT_EQ(-1, C::CheckLastIecPou(0x7FFF0000, "PosStart", 80, auc, &lSize));
  // A 9-byte value is not kept; its size is.
  const uint8_t nine[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
  rec.SetLastIecPou("Big", nine, 9);
  memset(auc, 0, sizeof auc);
  // With 16 bytes of room it is the 8-byte limit that is tested, not the buffer. The buffer was
  // zeroed before, so a ninth byte copied by mistake would show as 9.
  lSize = 16;
  EXPECT_EQ(0, C::CheckLastIecPou(0x84030000, "Big", 80, auc, &lSize));
  EXPECT_EQ(9, lSize);
  EXPECT_EQ(0, auc[8]) << "never more than 8 bytes";
}

TEST_F(TestIecPouCallTest, RegistryOrderUniquenessAndClearing) {
  // The addresses are deliberately registered out of order, so the sorted sequence checked below
  // must come from the registry.
  CL_TestIecPouCall a(0x20000000), b(-1), c(0x10000000);
  CL_TestIecPouCall dup(0x10000000);
  EXPECT_EQ(&c, g_pTestIecPouCallContr->FindTestIecPouCall(0x10000000)) << "the first stays";
  EXPECT_EQ(&b, g_pTestIecPouCallContr->FindTestIecPouCall(-1));
  EXPECT_EQ(nullptr, g_pTestIecPouCallContr->FindTestIecPouCall(0));
  // Only a lower bound is asked for, because the registry is global and may hold records other
  // than these.
  ASSERT_GE(g_pTestIecPouCallContr->entries(), 3u);
  EXPECT_EQ(-1, g_pTestIecPouCallContr->at(0)->m_lIecPouLogAdr) << "signed order";
  // The strict comparison checks two rules at once: ascending order, and no address listed twice.
  for (size_t i = 1; i < g_pTestIecPouCallContr->entries(); i++)
    EXPECT_LT(g_pTestIecPouCallContr->at(i - 1)->m_lIecPouLogAdr, g_pTestIecPouCallContr->at(i)->m_lIecPouLogAdr);
  const int32_t r = 5;
  a.SetLastIecPou("X", &r, 4);
  c.SetLastIecPou("Y", &r, 4);
  // Address 0 belongs to no record and clears the whole list, so both a and c answer -2
  // afterwards.
  EXPECT_EQ(0, C::ClearIecPouList(0));
  int32_t lSize = 4, lValue = 0;
  EXPECT_EQ(-2, C::CheckLastIecPou(0x20000000, "X", 80, &lValue, &lSize));
  EXPECT_EQ(-2, C::CheckLastIecPou(0x10000000, "Y", 80, &lValue, &lSize));
  // Clearing reports an unknown address with -2, whereas the name and check queries use -1 for it.
  EXPECT_EQ(-2, C::ClearIecPouList(0x30000000));
  // Collectable forms.
  std::unique_ptr<RWCollectable> pCopy(a.copy());
  EXPECT_TRUE(a.isEqual(pCopy.get()));
  EXPECT_EQ(0, a.compareTo(pCopy.get()));
  // The order follows the address: 0x20000000 against 0x10000000 gives 1, and the reverse gives
  // -1.
  EXPECT_EQ(1, a.compareTo(&c));
  EXPECT_EQ(-1, c.compareTo(&a));
  EXPECT_EQ(401, a.isA());
  // The class number that isA returns is also the factory's key; the caller owns the object it
  // makes.
  std::unique_ptr<RWCollectable> pMade(RWFactoryCreate(401));
  ASSERT_NE(nullptr, pMade);
  EXPECT_EQ(401, pMade->isA());
}

TEST(TestIecPouCallIec, FunctionsThroughTheirRecords) {
  CL_TestIecPouCall rec(0x66010000);
  testcm::InTask([&] {
    testcm::Reset();
    ASSERT_EQ(ERR_OK, testcm::Load({CmpOrimOrimOnlyIec__Entry}));
    for (const char* pc : {"EnableTestIecPouCall", "GetEnableTestIecPouCall", "GetLastIecPouName", "ClearIecPouList",
                           "CheckLastIecPouCall"})
      EXPECT_NE(nullptr, testcm::Export(CMPID_CmpOrimOrimOnlyIec, pc)) << pc;
    // The result fields start at -9, a value not expected back, so a 0 shows that the function
    // wrote its result.
    EnableTestIecPouCall_struct e = {1, -9};
    ASSERT_TRUE(testcm::CallExport(CMPID_CmpOrimOrimOnlyIec, "EnableTestIecPouCall", &e));
    EXPECT_EQ(0, e.Result);
    GetEnableTestIecPouCall_struct g = {0};
    ASSERT_TRUE(testcm::CallExport(CMPID_CmpOrimOrimOnlyIec, "GetEnableTestIecPouCall", &g));
    EXPECT_EQ(1, g.bResult);
    // An 83-character name in the record's inline string.
    const std::string name(83, 'N');
    const int32_t lResult = 42;
    rec.SetLastIecPou(name.c_str(), &lResult, 4);
    static int32_t s_lValue = 0, s_lSize = 4;
    static CheckLastIecPouCall_struct c;
    c = CheckLastIecPouCall_struct{};
    c.lLogAdr = 0x66010000;
    // The characters are copied without a terminator and their count travels in lNameSize; the
    // assignment above has zeroed the record beforehand.
    memcpy(c.acName, name.c_str(), 83);
    c.lNameSize = 83;
    c.pValue.set(reinterpret_cast<RTS_UI8*>(&s_lValue));
    c.plSize.set(&s_lSize);
    ASSERT_TRUE(testcm::CallExport(CMPID_CmpOrimOrimOnlyIec, "CheckLastIecPouCall", &c));
    EXPECT_EQ(0, c.Result);
    EXPECT_EQ(42, s_lValue);
    static char s_ac[100];
    GetLastIecPouName_struct n = {0x66010000, {}, 100, -9};
    n.pcBuffer.set(s_ac);
    ASSERT_TRUE(testcm::CallExport(CMPID_CmpOrimOrimOnlyIec, "GetLastIecPouName", &n));
    EXPECT_EQ(0, n.Result);
    EXPECT_EQ(name, s_ac);
    ClearIecPouList_struct l = {0x66010000, -9};
    ASSERT_TRUE(testcm::CallExport(CMPID_CmpOrimOrimOnlyIec, "ClearIecPouList", &l));
    EXPECT_EQ(0, l.Result);
    testcm::Reset();
  });
  // This test does not use the fixture and has switched recording on through the exported
  // function, so it must switch it off itself.
  CL_TestIecPouCallContr::SetTestIecPouCallEnable(false);
}

// The registry's creation of its singletons makes the default record and
// links the callers that record on it: the NVRAM status query is recorded
// there while recording is on, and only then.
TEST_F(TestIecPouCallTest, TheDefaultRecordTakesTheNvramStatusQuery) {
  // Cleared first, so that finding the hook set afterwards proves that the creation call linked
  // it.
  CL_NvramController::m_pfnRecordIecCall = nullptr;
  ASSERT_NE(CL_ObjVerwObjektContr::m_pfnErzeugeSercosObjekte, nullptr);
  CL_ObjVerwObjektContr::m_pfnErzeugeSercosObjekte();
  ASSERT_NE(g_pTestIecPouCallDefaultObjectWithoutLogAddr, nullptr);
  EXPECT_EQ(CL_NvramController::m_pfnRecordIecCall, &TestIecPouCallRecordWithoutObject);
  C::ClearIecPouList(-1);
  // With recording off the query still does its work but leaves the just cleared record empty,
  // hence -2 below.
  EXPECT_FALSE(CL_NvramController::GetNVRamStatus());
  char ac[40];
  EXPECT_EQ(-2, C::GetLastIecPouName(-1, ac, sizeof ac)) << ac;
  C::SetTestIecPouCallEnable(true);
  EXPECT_FALSE(CL_NvramController::GetNVRamStatus());
  // The 0xEE must be overwritten by the recorded false, which takes one byte although 8 are
  // offered.
  uint8_t auc[8] = {0xEE};
  int32_t lSize = 8;
  EXPECT_EQ(0, C::CheckLastIecPou(-1, "GetNVRamStatus", 40, auc, &lSize));
  EXPECT_EQ(1, lSize);
  EXPECT_EQ(0, auc[0]);
  // The hook is unlinked before the record is deleted, so that no later status query is recorded
  // on it.
  CL_NvramController::m_pfnRecordIecCall = nullptr;
  delete g_pTestIecPouCallDefaultObjectWithoutLogAddr;
}

// A name is read while another task writes names of other lengths: what
// the reader gets is always a terminated text inside the buffer it gave.
TEST_F(TestIecPouCallTest, ANameReadWhileItIsWrittenStaysInsideItsBuffer) {
  CL_TestIecPouCall rec(0x84050000);
  // The name is 20 characters longer than the record's storage; what is kept is kNameBytes - 1
  // characters and the terminator.
  const std::string sLong(CL_TestIecPouCall::kNameBytes + 20, 'L');
  rec.SetLastIecPou(sLong.c_str(), nullptr, 0);
  EXPECT_EQ(std::string(rec.GetLastIecPouName()), sLong.substr(0, CL_TestIecPouCall::kNameBytes - 1));
  std::atomic<bool> bStop{false};
  // Alternating the shortest and the longest name makes a reader that mixes two writes likely to
  // show up.
  std::thread writer([&] {
    while (!bStop.load(std::memory_order_relaxed)) {
      rec.SetLastIecPou("A", nullptr, 0);
      rec.SetLastIecPou(sLong.c_str(), nullptr, 0);
    }
  });
  // The 8 extra bytes are a guard zone: the reader is told kNameBytes, so the byte at that index
  // must keep its 'x'.
  char ac[CL_TestIecPouCall::kNameBytes + 8];
  for (int i = 0; i < 20000; i++) {
    memset(ac, 'x', sizeof ac);
    const int32_t r = C::GetLastIecPouName(0x84050000, ac, CL_TestIecPouCall::kNameBytes);
    // While the writer is busy -1 is accepted too, although the record exists; the text must be
    // terminated within the buffer in either case.
    ASSERT_TRUE(r == 0 || r == -1) << r;
    ASSERT_LT(strnlen(ac, sizeof ac), static_cast<size_t>(CL_TestIecPouCall::kNameBytes));
    ASSERT_EQ('x', ac[CL_TestIecPouCall::kNameBytes]) << "written past the buffer";
  }
  // The writer uses rec and bStop by reference, so it has to be joined before they go out of
  // scope.
  bStop = true;
  writer.join();
}
