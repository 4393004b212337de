// The NVRAM controller over memory buffers: registration and the split
// of a segment, the lookups and queries, the start-up check with its
// repair and RAM fallback, the size check's diagnosis and the lent logs.
#include "NvramController.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Diag.h"
#include "Kel7Identifizierbar.h"
#include "NvramAppl.h"
#include "NvramLog.h"
#include "NvramLogTestEnv.h"
#include "NvramSegment.h"
#include "NvramTest.h"
#include "ObjVerwObjektContr.h"
#include "Quorvane.h"
#include "kernelHost.h"
#include "msgQLib.h"

namespace {

// kBoard is the address whose segment gives up its last four bytes to the boot-state words; a
// segment at kOther keeps its whole size. Most tests pick one or the other to select that
// behaviour.
constexpr int kBoard = CL_NvramController::kLogAdrBoardNvram;
constexpr int kOther = 0x5B010000;

// A memory test with a fixed verdict that counts its calls.
class FixedTest : public CL_NvramTest {
 public:
  // The verdict stays a plain member so that a test can turn it around between two checks, and the
  // call count shows whether a check consulted this part at all.
  explicit FixedTest(bool b) : m_b(b) {}
  bool MemTestOk() override {
    m_lCalls++;
    return m_b;
  }
  bool m_b;
  int m_lCalls = 0;
};

// The controller object only for its logical address.
class Controller : public CL_Quorvane {
 public:
  // Diagnoses raised by the NVRAM controller carry this object's address as their source: with it
  // a 307 message reads "307 3a010000 ...", without it "307 00000000 ...". The overrides below
  // only make the class concrete.
  Controller() : CL_Quorvane(kLogAdr, "QUORVANE") {}
  const char* GetTypeName() override { return "TEST"; }
  uintptr_t GetSerconRegBaseAddress() override { return 0; }
  uintptr_t GetSerconDPMBaseAddress() override { return 0; }
  int GetSerconIRQ() override { return 0; }
  void ResetHardware() override {}
};

// Cuts the pointer to the 32 bits that RegisterSegment takes. The result names the same memory
// only while the address fits, which is why the tests pass buffers from Memory().
int Int(const void* p) { return static_cast<int>(reinterpret_cast<uintptr_t>(p)); }

// Owns what a test leaves behind: the buffers, the optional controller object and the hooks it
// swapped. A controller built on a test's stack is gone before TearDown, so the buffers are freed
// only after the segments that point into them.
class NvramControllerTest : public ::testing::Test {
 protected:
  // The kernel is started once per process and shared by the tests, whereas the diagnosis object
  // is new for each. The closing call to Messages() empties its queue, so a test sees only
  // diagnoses it caused itself.
  void SetUp() override {
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    host::runInTaskFn([] { CL_Diag::Create(); });
    Messages();
  }
  // Deleting g_pNvramController frees a heap controller whose test stopped at a failed ASSERT
  // before its own delete. Null pointers are fine here, since most tests never create a controller
  // object.
  void TearDown() override {
    host::runInTaskFn([this] {
      delete m_pController;
      delete g_pNvramController;
      delete g_pDiag;
    });
    // Reset but not deleted: the RAM fallback test points it at a static byte array, which is no
    // object from the heap.
    g_pObjVerwObjektContr = nullptr;
    CL_NvramController::m_pfnRecordIecCall = nullptr;
    CL_NvramController::m_pfnAllocRamSegment = m_pfnAlloc;
    for (char* p : m_vecRam) delete[] p;
  }
  // Memory in the low heap, whose addresses fit the 32-bit interface.
  char* Memory(int lBytes, unsigned char ucFill = 0) {
    // The fixture keeps ownership, so the pointer stays valid until TearDown and a test must not
    // delete it. A fill other than zero lets a test prove later that certain bytes were never
    // written.
    char* p = new char[static_cast<size_t>(lBytes)];
    memset(p, ucFill, static_cast<size_t>(lBytes));
    m_vecRam.push_back(p);
    return p;
  }
  void ControllerObject() {
    host::runInTaskFn([this] { m_pController = new Controller(); });
  }
  // The queued diagnoses as "code adr text", the address packed.
  static std::vector<std::string> Messages() {
    // Takes messages off the queue without waiting until a receive no longer yields a whole one.
    // Reading therefore consumes: each call returns only what came since the last, and a call with
    // its result dropped discards the backlog. Without a diagnosis object the answer is an empty
    // list.
    std::vector<std::string> v;
    S_DiagMessage st;
    while (g_pDiag != nullptr && msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&st), sizeof st,
                                             NO_WAIT) == static_cast<ssize_t>(sizeof st)) {
      char ac[128];
      snprintf(ac, sizeof ac, "%d %08x %s", st.lCode,
               static_cast<unsigned>(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(st.stSource)), st.acText);
      // An empty text would leave the separator at the end, and padded texts their blanks;
      // trimming makes a message without text compare as "174 82010000".
      std::string s = ac;
      while (!s.empty() && s.back() == ' ') s.pop_back();
      v.push_back(s);
    }
    return v;
  }
  Controller* m_pController = nullptr;
  std::vector<char*> m_vecRam;
  // Read when the fixture is constructed, before a test can replace the allocator, so TearDown can
  // put the original back for the tests that follow.
  char* (*m_pfnAlloc)(int) = CL_NvramController::m_pfnAllocRamSegment;
};

// A log takes 19 bytes of header plus 93 per entry, so 500 entries need 19 + 500 * 93 = 46519. The
// smaller cases agree with keeping 1024 bytes back for the area: 10000 - 1024 = 8976 holds 96
// whole entries, 19 + 96 * 93 = 8947. At 1043 bytes that would leave the header alone, and the
// segment is halved instead: 521 each, of which the log uses 19 + 5 * 93 = 484.
TEST_F(NvramControllerTest, ASegmentIsSplitIntoLogAndAreaByItsSize) {
  struct Case {
    int size;
    int adr;
    int log;       // the log's whole-entry size
    int applOff;   // where the area starts
    int appl;
    int words;     // offset of the boot-state word, -1 for none
  } cases[] = {
      {262144, kBoard, 46519, 46519, 215621, 262140},
      {131072, kBoard, 46519, 46519, 84549, 131068},
      {28671, kOther, 27640, 27640, 1031, -1},
      {10000, kOther, 8947, 8947, 1053, -1},
      // The 500-entry log does not fit below 46519 bytes: the small rule.
      {46518, kOther, 45403, 45403, 1115, -1},
      {28672, kOther, 27640, 27640, 1032, -1},
      {46519, kOther, 46519, 46519, 0, -1},
      {1043, kOther, 484, 521, 521, -1},
      {38, kOther, 0, 19, 19, -1},
  };
  for (const Case& c : cases) {
    CL_NvramController ctl;
    char* p = Memory(c.size);
    // The 19 is the priority, which merely happens to equal the header's length in bytes. The two
    // null pointers stand where other tests pass a memory test for the log and one for the area.
    ASSERT_EQ(ctl.RegisterSegment(Int(p), static_cast<unsigned>(c.size), 19, c.adr, nullptr, nullptr), 0) << c.size;
    CL_NvramSegment* pSeg = ctl.FindSegment(p);
    ASSERT_NE(pSeg, nullptr);
    EXPECT_EQ(pSeg->GetNvramLog()->GetSize(), c.log) << c.size;
    EXPECT_EQ(pSeg->GetNvramAppl()->GetStartAdr() - p, c.applOff) << c.size;
    EXPECT_EQ(pSeg->GetNvramAppl()->GetSize(), c.appl) << c.size;
    EXPECT_EQ(ctl.GetSegmentApplSizeLogAddr(c.adr), c.appl) << c.size;
    // In the board's segment the state word and its CRC word occupy the last four bytes, and the
    // usable size shrinks by as much: for 131072 bytes they lie at 131068 and 131070. For another
    // address the pointer stays on the controller's inner word, which holds 0xEEEE, so it can be
    // dereferenced either way.
    if (c.words >= 0) {
      EXPECT_EQ(reinterpret_cast<char*>(ctl.m_pwNvramBootState) - p, c.words);
      EXPECT_EQ(reinterpret_cast<char*>(ctl.m_pwNvramBootStateCRC) - p, c.words + 2);
      EXPECT_EQ(pSeg->GetNvramSize(), c.size - 4);
    } else {
      EXPECT_EQ(*ctl.m_pwNvramBootState, 0xEEEE);
      EXPECT_EQ(ctl.m_pwNvramBootState, &ctl.m_uwInnerBootState);
    }
    // Log and area never leave the segment.
    EXPECT_LE(pSeg->GetNvramAppl()->GetStartAdr() + c.appl, p + pSeg->GetNvramSize()) << c.size;
  }
}

// The first segment covers p to p + 999, yet a start at p + 1000 is still refused: touching counts
// as overlapping, on both sides. The smallest size is 38, a 19-byte header's room for each of the
// two parts. A refused call must leave the count unchanged.
TEST_F(NvramControllerTest, RegistrationRefusesOverlapsNoRoomAndAClearedFlag) {
  CL_NvramController ctl;
  char* p = Memory(4096);
  ASSERT_EQ(ctl.RegisterSegment(Int(p), 1000, 19, kOther, nullptr, nullptr), 0);
  struct Case {
    const char* name;
    int start;
    unsigned size;
    int result;
  } cases[] = {
      {"touches the end", Int(p + 1000), 1000, CL_NvramController::kErrOverlap},
      {"ends at the start", Int(p) - 1000, 1000, CL_NvramController::kErrOverlap},
      {"inside", Int(p + 100), 100, CL_NvramController::kErrOverlap},
      {"below the header's room", Int(p + 2000), 37, CL_NvramController::kErrSize},
      {"no memory", 0, 1000, CL_NvramController::kErrSize},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ctl.RegisterSegment(c.start, c.size, 19, kOther + 0x10000, nullptr, nullptr), c.result) << c.name;
    EXPECT_EQ(ctl.GetSegmentCount(), 1) << c.name;
  }
  // One byte apart is another segment; the order is priority, then size.
  ASSERT_EQ(ctl.RegisterSegment(Int(p + 1001), 2000, 19, kOther + 0x20000, nullptr, nullptr), 0);
  // Starts at p + 3002 because the previous segment ends before p + 3001 and a gap of one byte is
  // required. Its priority 2 puts it first although it was registered last; the two with priority
  // 19 follow by size, 1000 before 2000.
  ASSERT_EQ(ctl.RegisterSegment(Int(p + 3002), 500, 2, kOther + 0x30000, nullptr, nullptr), 0);
  EXPECT_EQ(ctl.GetSegmentAddr(0), p + 3002);
  EXPECT_EQ(ctl.GetSegmentAddr(1), p);
  EXPECT_EQ(ctl.GetSegmentAddr(2), p + 1001);
  EXPECT_EQ(ctl.GetSegmentSize(2), 2000);
  EXPECT_EQ(ctl.GetSegmentAddr(3), nullptr);
  // The range used next, p + 3600 to p + 3699, is free and large enough, so the cleared flag alone
  // can be the reason for the refusal.
  ctl.m_ulRegisterEnable = 0;
  EXPECT_EQ(ctl.RegisterSegment(Int(p + 3600), 100, 19, kOther, nullptr, nullptr), CL_NvramController::kErrRegistrationOff);
  EXPECT_EQ(ctl.GetSegmentCount(), 3);
}

// The segments end up sorted as priority 0, 5 with 1000 bytes, 5 with 2000 bytes, and 9. A walk
// from the back therefore meets the larger of two equal candidates first, and two segments may
// share one logical address.
TEST_F(NvramControllerTest, LookupsWalkFromTheLastSegment) {
  CL_NvramController ctl;
  char* p = Memory(8192);
  ASSERT_EQ(ctl.RegisterSegment(Int(p), 1000, 0, 0, nullptr, nullptr), 0);
  ASSERT_EQ(ctl.RegisterSegment(Int(p + 2000), 1000, 5, kOther, nullptr, nullptr), 0);
  ASSERT_EQ(ctl.RegisterSegment(Int(p + 4000), 2000, 5, kOther, nullptr, nullptr), 0);
  ASSERT_EQ(ctl.RegisterSegment(Int(p + 7000), 500, 9, kOther + 0x10000, nullptr, nullptr), 0);
  // Priority 0 and address 0 find nothing, even with such a segment.
  EXPECT_EQ(ctl.FindSegmentPriority(0), nullptr);
  EXPECT_EQ(ctl.FindSegment(0), nullptr);
  // FindSegment is overloaded: a plain 0 means a logical address, so the cast is needed to reach
  // the lookup by start address with null.
  EXPECT_EQ(ctl.FindSegment(static_cast<char*>(nullptr)), nullptr);
  // Among equal candidates the larger one, sorted behind, is found.
  EXPECT_EQ(ctl.FindSegmentPriority(5)->GetNvramSegStartAddress(), p + 4000);
  EXPECT_EQ(ctl.FindSegment(kOther)->GetNvramSegStartAddress(), p + 4000);
  // last() gives the rearmost segment whose priority does not exceed the argument: 6 skips the 9
  // and stops at the larger 5, 4 skips both fives. With -1 no segment qualifies, and the first one
  // is returned rather than null.
  struct Case {
    int prio;
    char* found;
  } lasts[] = {{9, p + 7000}, {6, p + 4000}, {4, p}, {-1, p}, {100, p + 7000}};
  for (const Case& c : lasts) EXPECT_EQ(ctl.last(c.prio)->GetNvramSegStartAddress(), c.found) << c.prio;
  EXPECT_EQ(ctl.GetMaxSegmentAddr(20), p + 7000);
  EXPECT_EQ(ctl.GetMaxSegmentAddr(6), p + 4000);
  EXPECT_EQ(ctl.GetMaxSegmentApplSize(6), ctl.GetSegmentApplSize(p + 4000));
  EXPECT_EQ(ctl.GetSegmentApplSize(-1), CL_NvramController::kErrIndex);
  EXPECT_EQ(ctl.GetSegmentApplSize(4), CL_NvramController::kErrIndex);
  EXPECT_EQ(ctl.SetApplSize(100, 5), CL_NvramController::kErrIndex);
  // Here p + 1 is the start of no segment, yet the overload taking a pointer answers 0, where the
  // one taking an index reports kErrIndex. A caller cannot tell from this 0 that a size was
  // changed.
  EXPECT_EQ(ctl.SetApplSize(100, p + 1), 0);
  // Registration alone activates nothing; InitQuorvane has not run on this controller.
  EXPECT_EQ(ctl.FindActiveSegment(), nullptr);
  CL_NvramController empty;
  EXPECT_EQ(empty.last(5), nullptr);
  EXPECT_EQ(empty.GetMaxSegmentApplSize(20), 0);
  EXPECT_EQ(empty.GetMaxSegmentApplSize(5), 0);
  EXPECT_EQ(empty.GetMaxSegmentAddr(5), nullptr);
}

// Each part must keep at least the 19-byte header, so 1000 bytes allow an area of at most 981: 982
// would leave 18 for the log. A refused call changes neither the sizes nor the memory, which the
// 0x5A pattern shows.
TEST_F(NvramControllerTest, SettersRefuseAPartWithoutRoomForTheHeader) {
  char* p = Memory(1000, 0x5A);
  CL_NvramSegment seg(p, 1000, 19, kOther);
  EXPECT_EQ(seg.SetNvramSize(37), CL_NvramSegment::kErrSize);
  EXPECT_EQ(seg.SetNvramSize(0), CL_NvramSegment::kErrSize);
  EXPECT_EQ(seg.GetNvramSize(), 1000);
  EXPECT_EQ(seg.SetNvramLogSize(18), CL_NvramSegment::kErrLogSize);
  EXPECT_EQ(seg.SetNvramLogSize(1001), CL_NvramSegment::kErrLogSize);
  EXPECT_EQ(seg.SetNvramApplSize(1001), CL_NvramSegment::kErrApplSize);
  EXPECT_EQ(seg.SetNvramApplSize(982), CL_NvramSegment::kErrApplSize);
  EXPECT_EQ(seg.SetNvramApplSize(-1), CL_NvramSegment::kErrApplSize);
  EXPECT_EQ(seg.GetNvramAppl()->GetSize(), 500);
  // Refused calls wrote nothing.
  for (int i = 0; i < 1000; i++) ASSERT_EQ(static_cast<unsigned char>(p[i]), 0x5A) << i;

  // A log part of 300 bytes holds 3 whole entries, 19 + 3 * 93 = 298, but the area starts at 300:
  // setting the log's size fixes the boundary itself. Setting the area's size, as below, moves the
  // start up to the last whole entry instead.
  ASSERT_EQ(seg.SetNvramLogSize(300), 0);
  EXPECT_EQ(seg.GetNvramAppl()->GetStartAdr(), p + 300);
  EXPECT_EQ(seg.GetNvramAppl()->GetSize(), 700);
  // 400 bytes of log hold 4 whole entries: the area starts behind them.
  ASSERT_EQ(seg.SetNvramApplSize(600), 0);
  EXPECT_EQ(seg.GetNvramLog()->GetSize(), 19 + 4 * 93);
  EXPECT_EQ(seg.GetNvramAppl()->GetStartAdr(), p + 19 + 4 * 93);
  // A log part without a whole entry: the area starts behind the part,
  // not under the header the reset writes.
  ASSERT_EQ(seg.SetNvramApplSize(950), 0);
  EXPECT_EQ(seg.GetNvramLog()->GetSize(), 0);
  EXPECT_EQ(seg.GetNvramAppl()->GetStartAdr(), p + 50);
  seg.Reset();
  for (int i = 50; i < 1000; i++) ASSERT_EQ(static_cast<unsigned char>(p[i]), 0x5A) << i;
}

// The two refusals differ: kOther is the wrong address whatever is registered, while kBoard is the
// right one but has no segment yet. After both, the pointers still lead to the inner words. The
// last check shows that a controller makes itself the global one when constructed.
TEST_F(NvramControllerTest, BootStateWordsOnlyInTheBoardsSegment) {
  CL_NvramController ctl;
  EXPECT_EQ(ctl.SetBootStateAddr(kOther), CL_NvramController::kErrNotBootStateAddr);
  EXPECT_EQ(ctl.SetBootStateAddr(kBoard), CL_NvramController::kErrNoBootStateSegment);
  EXPECT_EQ(*ctl.m_pwNvramBootState, 0xEEEE);
  EXPECT_EQ(*ctl.m_pwNvramBootStateCRC, 0xEEEE);
  EXPECT_EQ(g_pNvramController, &ctl);
}

TEST_F(NvramControllerTest, TwoSegmentsLeaveNoneActiveAndTheQueriesAnswerNone) {
  ControllerObject();
  // On the heap so that it can be deleted within the test: the free functions answer differently
  // without a controller. GetApplStartAddr gives 0 while a controller exists without an active
  // segment, and -1 once there is none.
  CL_NvramController* pCtl = new CL_NvramController();
  EXPECT_EQ(GetApplStartAddr(), 0);
  char* p = Memory(300000);
  ASSERT_EQ(pCtl->RegisterSegment(Int(p), 131072, 19, kBoard, nullptr, nullptr), 0);
  ASSERT_EQ(pCtl->RegisterSegment(Int(p + 140000), 10000, 19, kOther, nullptr, nullptr), 0);
  // The return value is 0 although no segment was chosen; only the 307 diagnosis and the null
  // active segment tell. A caller must not read this 0 as proof of usable NVRAM.
  EXPECT_EQ(pCtl->InitQuorvane(), 0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"307 3a010000 CL_NvramContr::InitQuorvane entries!=1"}));
  EXPECT_EQ(pCtl->GetActualSegment(), nullptr);
  EXPECT_EQ(pCtl->FindActiveSegment(), nullptr);
  EXPECT_EQ(pCtl->GetActiveSegmentLog(), nullptr);
  EXPECT_EQ(pCtl->GetActualNvramSize(), 0);
  EXPECT_EQ(pCtl->GetActualNvramSegApplSize(), 0);
  EXPECT_EQ(pCtl->GetActualNvramSegStartAddr(), nullptr);
  EXPECT_EQ(pCtl->GetActiveSegmentApplStartAddr(), nullptr);
  EXPECT_FALSE(pCtl->GetActualNvramState());
  EXPECT_FALSE(pCtl->GetActualReadNvramBootState());
  EXPECT_FALSE(pCtl->CheckNvramSegmentActive(kBoard));
  EXPECT_EQ(pCtl->SetActualNvramSegBootState(true), CL_NvramController::kErrNoActiveSegment);
  // With no active segment there is no size to compare, so even a nonsensical 5 is accepted, and
  // the empty message list below confirms that nothing is reported.
  EXPECT_EQ(pCtl->CheckParActualNvramSize(5), 0);
  EXPECT_FALSE(CL_NvramController::GetNVRamStatus());
  EXPECT_EQ(GetNvramSize(), 0);
  EXPECT_EQ(GetNvramStartAdr(), 0);
  EXPECT_EQ(GetApplStartAddr(), 0);
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  delete pCtl;
  EXPECT_EQ(GetApplStartAddr(), -1);
  EXPECT_EQ(GetNvramSize(), 0);
}

// Both rounds register the same buffer with a new controller, as two starts over retained memory.
// The first finds a zeroed header, reports 174 and resets the log; the second accepts what the
// first left and still lists the entry added in between. The 0x77 bytes in the area must survive
// both.
TEST_F(NvramControllerTest, AZeroedSegmentIsResetOnceAndPassesTheNextStart) {
  char* p = Memory(131072);
  // Retain data in the area before the first start.
  memset(p + 46519, 0x77, 1000);
  std::vector<std::string> vecRecorded;
  // The hook is a plain function pointer, so its lambda cannot capture and reaches the test's
  // vector through this static. TearDown clears the hook before a later test could call it with
  // the vector gone.
  static std::vector<std::string>* s_pRecorded;
  s_pRecorded = &vecRecorded;
  CL_NvramController::m_pfnRecordIecCall = [](const char* pcName, const void* pResult, int lSize) {
    s_pRecorded->push_back(std::string(pcName) + " " + std::to_string(*static_cast<const unsigned char*>(pResult)) +
                           " " + std::to_string(lSize));
  };
  for (int lStart = 0; lStart < 2; lStart++) {
    auto* pCtl = new CL_NvramController();
    ASSERT_EQ(pCtl->RegisterSegment(Int(p), 131072, 19, kBoard, nullptr, nullptr), 0);
    EXPECT_EQ(pCtl->InitQuorvane(), 0);
    ASSERT_NE(pCtl->GetActualSegment(), nullptr);
    EXPECT_EQ(pCtl->GetActualNvramSegStartAddr(), p);
    EXPECT_TRUE(pCtl->CheckNvramSegmentActive(kBoard));
    EXPECT_EQ(pCtl->GetActiveSegmentApplStartAddr(), p + 46519);
    EXPECT_EQ(GetApplStartAddr(), Int(p + 46519));
    EXPECT_EQ(GetNvramSize(), 131068);
    if (lStart == 0) {
      EXPECT_EQ(Messages(), (std::vector<std::string>{"174 82010000"}));
      EXPECT_FALSE(CL_NvramController::GetNVRamStatus());
      EXPECT_FALSE(pCtl->GetActualReadNvramBootState());
      nvramtest::Add(*pCtl->GetActiveSegmentLog(), 1);
    } else {
      EXPECT_EQ(Messages(), std::vector<std::string>{});
      // The status comes from the boot-state words at the end of the buffer, so it is true only on
      // a start that found the memory intact. Each query also passes through the recording hook,
      // giving one record per round.
      EXPECT_TRUE(CL_NvramController::GetNVRamStatus());
      EXPECT_TRUE(pCtl->GetActualReadNvramBootState());
      EXPECT_EQ(nvramtest::Texts(*pCtl->GetActiveSegmentLog()), (std::vector<std::string>{"entry 1"}));
    }
    for (int i = 0; i < 1000; i++) ASSERT_EQ(static_cast<unsigned char>(p[46519 + i]), 0x77) << i;
    delete pCtl;
  }
  EXPECT_EQ(vecRecorded, (std::vector<std::string>{"GetNVRamStatus 0 1", "GetNVRamStatus 1 1"}));
}

// The log's test fails for good, so the repair cannot succeed: the first 174 reports the failed
// check, the second the failed repair, and the third, from address 0, the RAM segment that takes
// over.
TEST_F(NvramControllerTest, UnusableNvramFallsBackToRamOnce) {
  FixedTest logTest(false), applTest(true);
  // The fallback's name needs no lookup, only a registry to exist.
  alignas(16) static char s_acRegistry[16];
  g_pObjVerwObjektContr = reinterpret_cast<CL_ObjVerwObjektContr*>(s_acRegistry);
  CL_NvramController ctl;
  char* p = Memory(131072, 0x33);
  ASSERT_EQ(ctl.RegisterSegment(Int(p), 131072, 19, kBoard, &logTest, &applTest), 0);
  ASSERT_EQ(ctl.InitQuorvane(), 0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"174 82010000", "174 82010000 Nvram damaged", "174 00000000"}));
  // Asked by the check, the repair's check and nothing more.
  EXPECT_EQ(logTest.m_lCalls, 2);
  EXPECT_EQ(applTest.m_lCalls, 2);
  CL_NvramSegment* pSeg = ctl.GetActualSegment();
  ASSERT_NE(pSeg, nullptr);
  EXPECT_NE(pSeg->GetNvramSegStartAddress(), p);
  EXPECT_EQ(pSeg->GetNvramSize(), 262144);
  EXPECT_EQ(pSeg->GetPriority(), 1);
  EXPECT_EQ(pSeg->GetLogAdr(), 0);
  EXPECT_TRUE(pSeg->IsActive());
  EXPECT_STREQ(ctl.GetActualSegmentName(), "Nvram Simulation");
  EXPECT_EQ(ctl.GetSegmentCount(), 2);
  EXPECT_EQ(ctl.FindActiveSegment(), pSeg);
  // The area of the board's segment is left as it was.
  for (int i = 46519; i < 131068; i++) ASSERT_EQ(static_cast<unsigned char>(p[i]), 0x33) << i;
  // The boot-state words stay in the board's memory.
  EXPECT_EQ(reinterpret_cast<char*>(ctl.m_pwNvramBootState), p + 131068);
}

TEST_F(NvramControllerTest, WithoutMemoryForTheFallbackNoneIsActive) {
  FixedTest logTest(false);
  // Makes the fallback fail as well. The controller then keeps the one registered segment but
  // activates none, and InitQuorvane still returns 0, so the 307 message is the only report.
  CL_NvramController::m_pfnAllocRamSegment = [](int) -> char* { return nullptr; };
  CL_NvramController ctl;
  char* p = Memory(131072);
  ASSERT_EQ(ctl.RegisterSegment(Int(p), 131072, 19, kBoard, &logTest, nullptr), 0);
  ASSERT_EQ(ctl.InitQuorvane(), 0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"174 82010000", "174 82010000 Nvram damaged",
                                                  "307 00000000 CL_NvramContr::InitQuorvane no Segment found"}));
  EXPECT_EQ(ctl.GetSegmentCount(), 1);
  EXPECT_EQ(ctl.GetActualSegment(), nullptr);
  EXPECT_EQ(ctl.GetActiveSegmentLog(), nullptr);
  EXPECT_EQ(GetApplStartAddr(), 0);
}

// The result describes the segment relative to the parameter: with 131068 usable bytes in the
// board's segment, a parameter of 131069 gives kErrSegmentSmaller and 131067 kErrSegmentLarger.
// The number after "L=" names the parameter concerned and depends on the segment's address, not on
// the direction.
TEST_F(NvramControllerTest, TheSizeCheckReportsTheParameterToMend) {
  ControllerObject();
  struct Case {
    int adr;
    int delta;
    int result;
    std::vector<std::string> msgs;
  } cases[] = {
      {kBoard, 0, 0, {}},
      {kBoard, 1, CL_NvramController::kErrSegmentSmaller, {"152 3a010000 L=3a01003f"}},
      {kBoard, -1, CL_NvramController::kErrSegmentLarger, {"152 3a010000 L=3a01003f"}},
      {kOther, 1, CL_NvramController::kErrSegmentSmaller, {"152 3a010000 L=3a00002d"}},
  };
  for (const Case& c : cases) {
    CL_NvramController ctl;
    char* p = Memory(131072);
    ASSERT_EQ(ctl.RegisterSegment(Int(p), 131072, 19, c.adr, nullptr, nullptr), 0);
    // Activates the segment, without which the size check would accept anything. The zeroed memory
    // makes this report a 174, and the next line drops it so that only the size check's messages
    // are compared.
    ctl.InitQuorvane();
    Messages();
    EXPECT_EQ(ctl.CheckParActualNvramSize(ctl.GetActualNvramSize() + c.delta), c.result) << c.delta;
    EXPECT_EQ(Messages(), c.msgs) << c.delta;
  }
}

TEST_F(NvramControllerTest, IsOkAsksBothTestsAndResetKeepsTheArea) {
  FixedTest logTest(true), applTest(false);
  char* p = Memory(10000);
  CL_NvramSegment seg(p, 10000, 19, kOther);
  // The buffer is zeroed, which the log's own check rejects; after Reset the two memory tests
  // alone decide the result.
  seg.Reset();
  seg.GetNvramLog()->SetNvramTest(&logTest);
  seg.GetNvramAppl()->SetNvramTest(&applTest);
  // A null test must leave the earlier one in place; otherwise the area would count as good and
  // the next check would return true.
  seg.GetNvramAppl()->SetNvramTest(nullptr);
  EXPECT_FALSE(seg.IsOK());
  EXPECT_EQ(logTest.m_lCalls, 1);
  EXPECT_EQ(applTest.m_lCalls, 1);
  applTest.m_b = true;
  EXPECT_TRUE(seg.IsOK());
  EXPECT_TRUE(seg.Recover());
}

// While the log is lent, both segments point to the same log object and the UPS segment keeps its
// own aside. Its log part is then unused, so the area grows from the second part to all 10000
// bytes. The restore must bring back the very same log and clear the saved pointer.
TEST_F(NvramControllerTest, ALentLogIsGivenBackByTheSecondCall) {
  CL_NvramController ctl;
  char* p = Memory(40000);
  ASSERT_EQ(ctl.RegisterSegment(Int(p), 10000, 19, CL_NvramController::kLogAdrUsv, nullptr, nullptr), 0);
  ASSERT_EQ(ctl.RegisterSegment(Int(p + 20000), 10000, 19, kOther, nullptr, nullptr), 0);
  CL_NvramSegment* pUsv = ctl.FindSegment(CL_NvramController::kLogAdrUsv);
  CL_NvramSegment* pOther = ctl.FindSegment(kOther);
  CL_NvramLog* pOwn = pUsv->GetNvramLog();
  EXPECT_EQ(ctl.AddExternalNvramLog(CL_NvramController::kLogAdrUsv, kOther), 0);
  EXPECT_EQ(pUsv->GetNvramLog(), pOther->GetNvramLog());
  EXPECT_EQ(pUsv->GetSavedNvramLog(), pOwn);
  EXPECT_EQ(pUsv->GetLogAdrNewNvramLog(), kOther);
  // The UPS's area becomes its whole segment.
  EXPECT_EQ(pUsv->GetNvramAppl()->GetStartAdr(), p);
  EXPECT_EQ(pUsv->GetNvramAppl()->GetSize(), 10000);
  EXPECT_EQ(ctl.RestoreNvramLog(CL_NvramController::kLogAdrUsv), 0);
  EXPECT_EQ(pUsv->GetNvramLog(), pOwn);
  EXPECT_EQ(pUsv->GetSavedNvramLog(), nullptr);
  EXPECT_EQ(ctl.AddExternalNvramLog(kOther), 0);
  // An address without a segment is answered with 0 like a successful restore, so the result does
  // not show whether a log was given back.
  EXPECT_EQ(ctl.RestoreNvramLog(0x12345678), 0);
}

// A segment from the factory has size 0 and reports a good state, so these answers mean nothing
// until it has memory. A copy is shallow: it shares the log and area objects with its source.
// Comparing with another class gives -2, which keeps such a pair apart from equal segments.
TEST_F(NvramControllerTest, SegmentsAreCollectablesOfClass201) {
  CL_NvramController ctl;
  std::unique_ptr<RWCollectable> pEmpty(RWFactoryCreate(CL_NvramSegment::kClassId));
  ASSERT_NE(pEmpty, nullptr);
  auto* pE = static_cast<CL_NvramSegment*>(pEmpty.get());
  EXPECT_EQ(pE->isA(), 201);
  EXPECT_EQ(pE->GetNvramSize(), 0);
  EXPECT_TRUE(pE->ReadNvramBootState());
  EXPECT_TRUE(pE->GetNvramStateOk());
  char* p = Memory(1000);
  CL_NvramSegment seg(p, 1000, 7, kOther);
  std::unique_ptr<RWCollectable> pCopy(seg.copy());
  auto* pC = static_cast<CL_NvramSegment*>(pCopy.get());
  EXPECT_EQ(pC->GetNvramLog(), seg.GetNvramLog());
  EXPECT_EQ(pC->GetNvramAppl(), seg.GetNvramAppl());
  EXPECT_EQ(pC->GetPriority(), 7);
  EXPECT_EQ(seg.compareTo(pC), 0);
  struct Other : RWCollectable {
    RWClassID isA() const override { return 5; }
    RWCollectable* newSpecies() const override { return nullptr; }
    RWCollectable* copy() const override { return nullptr; }
    int compareTo(const RWCollectable*) const override { return 0; }
    bool isEqual(const RWCollectable*) const override { return false; }
    unsigned hash() const override { return 0; }
  } other;
  EXPECT_EQ(seg.compareTo(&other), -2);
  EXPECT_FALSE(seg.isEqual(&other));
  std::unique_ptr<RWCollectable> pSpecies(seg.newSpecies());
  EXPECT_EQ(static_cast<CL_NvramSegment*>(pSpecies.get())->GetNvramSegStartAddress(), nullptr);
}

TEST_F(NvramControllerTest, ShowListsTheSegmentsAndTheSwitchesAnswer) {
  CL_NvramController ctl;
  char* p = Memory(131072);
  ASSERT_EQ(ctl.RegisterSegment(Int(p), 131072, 19, kBoard, nullptr, nullptr), 0);
  testing::internal::CaptureStdout();
  // The free function takes no argument and finds the controller through the global pointer that
  // the constructor set. Segments are numbered from 1 in the output, unlike the index from 0 in
  // GetSegmentAddr.
  EXPECT_EQ(NvramShow(), 0);
  const std::string s = testing::internal::GetCapturedStdout();
  EXPECT_NE(s.find("Show all registered Nvram-Segments!"), std::string::npos) << s;
  EXPECT_NE(s.find("Segment 1:"), std::string::npos) << s;
  EXPECT_EQ(s.find("Segment 2:"), std::string::npos) << s;
  EXPECT_NE(s.find("Priority          = 19"), std::string::npos) << s;
  EXPECT_NE(s.find("MaxEntries        = 500"), std::string::npos) << s;
  EXPECT_EQ(NvramDebugLowOn(), 0);
  EXPECT_EQ(NvramDebugLowOff(), 0);
  EXPECT_EQ(NvramSegmentDebugLowOn(), 0);
  EXPECT_EQ(NvramSegmentDebugLowOff(), 0);
}

}  // namespace
