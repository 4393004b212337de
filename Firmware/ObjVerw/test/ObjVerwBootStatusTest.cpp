// The boot status: judging the previous boot from the NVRAM words,
// writing states with their neighbours, and a new NVRAM file.
#include "ObjVerwBootStatus.h"

#include "Kel7TcpClient.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Board.h"
#include "BootLine.h"
#include "GlobalMemory.h"
#include "NvramController.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "sysOrim.h"

namespace {

// One list takes the calls of both hooks, so their relative order can be checked. It is reached
// through a function because the hooks are lambdas without captures, and SetUp clears it since the
// static outlives a single test.
std::vector<std::string>& Calls() {
  static std::vector<std::string> v;
  return v;
}

class BootStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The kernel is started once per process; later tests find it running and share it.
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    // The process id keeps test processes that run at the same time off each other's file.
    // Removing the file first makes each test start with a new NVRAM.
    m_sNvram = "/tmp/talo4-bootstatus-" + std::to_string(getpid()) + ".bin";
    std::remove(m_sNvram.c_str());
    m_sSavedLine = sysBootLine;
    Calls().clear();
    CL_ObjVerwBootStatus::m_pfnLcdSetPredefinedDisplayMessages = [](int lMsg, int lValue, const char* pcText) {
      Calls().push_back("Lcd " + std::to_string(lMsg) + " " + std::to_string(lValue) + " '" + pcText + "'");
    };
    CL_ObjVerwBootStatus::m_pfnBatchManagerRun = [](int lLevel) { Calls().push_back("Batch " + std::to_string(lLevel)); };
  }
  void TearDown() override {
    // The status object goes first, while the board window and the NVRAM controller still exist.
    // Some tests have already called Drop(), so this call relies on both global pointers being
    // null after a deletion.
    Drop();
    m_board.reset();
    g_iOrimDevBaseAddr2 = 0;
    delete g_pNvramController;
    CL_ObjVerwBootStatus::m_pfnLcdSetPredefinedDisplayMessages = nullptr;
    CL_ObjVerwBootStatus::m_pfnBatchManagerRun = nullptr;
    g_ObjVerwBootStatusPrintFState = 0;
    host::sysMemTopSet(nullptr);
    host::bootLineSet(m_sSavedLine.c_str());
    CL_BootLine::ReadBootLine();
    std::remove(m_sNvram.c_str());
  }

  // A board on the test's NVRAM file, its window as BAR2.
  void BuildBoard() {
    // The old board has to be gone before the new one opens the same file. A plain assignment
    // would create the new board first and destroy the old one afterwards.
    m_board.reset();
    m_board = Board::create(*boardVariant(0), m_sNvram.c_str());
    ASSERT_NE(m_board, nullptr);
    // The global holds 32 bits, so the window must lie at an address that survives the cast.
    g_iOrimDevBaseAddr2 = static_cast<int32_t>(reinterpret_cast<uintptr_t>(m_board->nvram()));
    // The board's segment as the boot registers it, 384 KB into the window.
    delete g_pNvramController;
    // The result is not stored: the constructor enters itself in g_pNvramController, which the
    // next statement already uses.
    new CL_NvramController();
    g_pNvramController->RegisterSegment(g_iOrimDevBaseAddr2 + 0x60000, 0x20000, 19,
                                        CL_NvramController::kLogAdrBoardNvram, nullptr, nullptr);
  }
  // The segment ends at 0x60000 + 0x20000 = 0x80000. The two 16-bit words take its last four
  // bytes: the state at 0x7FFFC, the check word at 0x7FFFE.
  static constexpr uint32_t kBootStateOffset = 0x7FFFC;
  // Plants what an earlier boot would have left, without a status object and without any check
  // that the two words match. Needs BuildBoard() first.
  void Words(uint16_t uwState, uint16_t uwCrc) {
    *g_pNvramController->m_pwNvramBootState = uwState;
    *g_pNvramController->m_pwNvramBootStateCRC = uwCrc;
  }
  // The constructor enters the object in g_pObjVerwBootStatus. A test that needs a second object
  // calls Drop() in between.
  CL_ObjVerwBootStatus* Make() {
    host::runInTaskFn([] { new CL_ObjVerwBootStatus(); });
    return g_pObjVerwBootStatus;
  }
  void Drop() {
    host::runInTaskFn([] {
      delete g_pObjVerwBootStatus;
      delete g_pGlobalMemory;
    });
  }
  // Only the o= field differs between cases. ReadBootLine() must follow, as it parses the line
  // just set.
  void BootLineOther(const char* pcOther) {
    std::string line = std::string("ata(0,0)host:/ata0a/TALO4.SYS e=127.0.0.1:ff000000 o=") + pcOther;
    ASSERT_TRUE(host::bootLineSet(line.c_str()));
    CL_BootLine::ReadBootLine();
  }

  std::string m_sNvram;
  std::string m_sSavedLine;
  std::unique_ptr<Board> m_board;
};

TEST_F(BootStatusTest, TheCheckWordOfAStateIsOverItsTwoBytesLowFirst) {
  EXPECT_EQ(CL_ObjVerwBootStatus::Crc(0xF000), 0x00F0);
  EXPECT_EQ(CL_ObjVerwBootStatus::Crc(0), 0);
  // 0x0013 and 0x1300 hold the same two bytes in opposite order, so different results prove that
  // the byte order counts.
  EXPECT_NE(CL_ObjVerwBootStatus::Crc(0x0013), CL_ObjVerwBootStatus::Crc(0x1300));
}

TEST_F(BootStatusTest, PreviousBootIsJudgedFromTheWords) {
  struct Case {
    const char* name;
    uint16_t state;
    // Wider than the check word itself, so that -1 cannot collide with a real 16-bit value.
    int crc;  // -1: the valid check word
    const char* other;
    bool finished, crcOk, outOfMemory;
  };
  // A state counts only with a matching check word. With a wrong one, 0x0013 is taken as finished
  // and 0xF0F0 no longer reports out of memory. The flag noMinBoot also turns an unfinished boot
  // into a finished one, but leaves the check result true.
  const Case cases[] = {
      {"finished boot", 0xF000, -1, "fei0", true, true, false},
      {"unfinished boot", 0x0013, -1, "fei0", false, true, false},
      {"unfinished, noMinBoot among other flags", 0x0013, -1, "fei0;noWD;noMinBoot;noSD", true, true, false},
      {"wrong check word", 0x0013, 0x1234, "fei0", true, false, false},
      {"out of memory", 0xF0F0, -1, "fei0", false, true, true},
      {"out of memory, wrong check word", 0xF0F0, 0, "fei0", true, false, false},
      // No boot writes 0, and a cleared NVRAM holds 0 with check word 0.
      {"state 0 with check word 0", 0, -1, "fei0", true, true, false},
  };
  BuildBoard();
  for (const Case& c : cases) {
    BootLineOther(c.other);
    Words(c.state, c.crc < 0 ? CL_ObjVerwBootStatus::Crc(c.state) : static_cast<uint16_t>(c.crc));
    CL_ObjVerwBootStatus* p = Make();
    p->DetectBootState();
    // The raw state is kept even when its check word is wrong; only the judgement drawn from it
    // changes.
    EXPECT_EQ(p->GetInit(), c.state) << c.name;
    EXPECT_EQ(p->GetBootAbgeschlossen(), c.finished) << c.name;
    EXPECT_EQ(p->MemTestOk(), c.crcOk) << c.name;
    EXPECT_EQ(p->GetOutOfMemory(), c.outOfMemory) << c.name;
    // Equal to the finished flag here because memory is not low; the memory size is the other
    // condition and has its own test.
    EXPECT_EQ(p->MinimalBootNotActive(), c.finished) << c.name;
    Drop();
  }
}

TEST_F(BootStatusTest, ANewNvramFileCountsAsAFinishedBoot) {
  BuildBoard();
  // A zeroed pair: state 0 with its valid check word 0.
  EXPECT_EQ(*g_pNvramController->m_pwNvramBootState, 0);
  EXPECT_EQ(*g_pNvramController->m_pwNvramBootStateCRC, 0);
  EXPECT_EQ(m_board->nvram() + kBootStateOffset, reinterpret_cast<uint8_t*>(g_pNvramController->m_pwNvramBootState));
  CL_ObjVerwBootStatus* p = Make();
  p->DetectBootState();
  EXPECT_TRUE(p->GetBootAbgeschlossen());
  EXPECT_TRUE(p->MemTestOk());
  // It owns a client of the PC-side service, not connected.
  ASSERT_NE(p->GetTcpClient(), nullptr);
  EXPECT_EQ(p->GetTcpClient()->m_sFd, -1);
  // The same file again is not new: its words stay.
  Words(0x0013, CL_ObjVerwBootStatus::Crc(0x0013));
  BuildBoard();
  EXPECT_EQ(p->Get(), 0x0013);
}

TEST_F(BootStatusTest, LessThan32MbMeansMinimalBootEvenAfterAFinishedOne) {
  BuildBoard();
  struct Case {
    uintptr_t top;
    int mb;
    bool full;
  } cases[] = {{30u << 20, 31, false}, {31u << 20, 32, true}};
  // The reported size is one MB above the top address: 30 MB gives 31, 31 MB gives 32, and 32 is
  // the first size that allows a full boot. The new NVRAM file counts as finished, so memory alone
  // decides the result.
  for (const auto& c : cases) {
    host::sysMemTopSet(reinterpret_cast<char*>(c.top));
    CL_ObjVerwBootStatus* p = Make();
    EXPECT_EQ(CL_ObjVerwBootStatus::GetMemSizeMb(), c.mb);
    p->DetectBootState();
    EXPECT_TRUE(p->GetBootAbgeschlossen());
    EXPECT_EQ(p->GetMemSizeLow(), !c.full);
    EXPECT_EQ(p->MinimalBootNotActive(), c.full) << c.mb;
    Drop();
  }
}

TEST_F(BootStatusTest, SetWritesWordsShowsTheStateAndRunsItsBatchLevel) {
  BuildBoard();
  CL_ObjVerwBootStatus* p = Make();
  // With the flag set, Set() prints the state in decimal, so 0x13 appears as 19.
  g_ObjVerwBootStatusPrintFState = 1;
  testing::internal::CaptureStdout();
  host::runInTaskFn([p] { p->Set(0x13); });
  std::string sOut = testing::internal::GetCapturedStdout();
  EXPECT_NE(sOut.find("CL_ObjVerwBootStatus::Set = 19\n"), std::string::npos) << sOut;
  uint16_t auw[2];
  // Read from the board window instead of through the object, which proves that the words really
  // reached the NVRAM.
  memcpy(auw, m_board->nvram() + kBootStateOffset, sizeof auw);
  EXPECT_EQ(auw[0], 0x0013);
  EXPECT_EQ(auw[1], CL_ObjVerwBootStatus::Crc(0x0013));
  // The display comes before the batch run, and both receive the state as their number.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Lcd 7 19 ''", "Batch 19"}));
  EXPECT_FALSE(CL_ObjVerwBootStatus::GetQuorvaneBootState());

  g_ObjVerwBootStatusPrintFState = 0;
  testing::internal::CaptureStdout();
  host::runInTaskFn([p] { p->SetEnd(); });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // True only while the state is the 0xF000 that SetEnd() writes; SetOutOfMemory() takes it back.
  EXPECT_TRUE(CL_ObjVerwBootStatus::GetQuorvaneBootState());
  EXPECT_EQ(p->Get(), 0xF000);
  EXPECT_EQ(p->GetCrc(), 0x00F0);
  host::runInTaskFn([p] { p->SetOutOfMemory(); });
  EXPECT_EQ(p->Get(), 0xF0F0);
  EXPECT_EQ(p->GetCrc(), CL_ObjVerwBootStatus::Crc(0xF0F0));
  EXPECT_FALSE(CL_ObjVerwBootStatus::GetQuorvaneBootState());
  Drop();
  // The method is static and can be called when no status object exists; the answer is then false.
  EXPECT_FALSE(CL_ObjVerwBootStatus::GetQuorvaneBootState());
}

TEST_F(BootStatusTest, WithoutAWindowTheWordsAreInnerOnes) {
  // No segment is registered, so there are no NVRAM words to use. The state starts as 0xEEEE with
  // a check word that does not match, which is judged as a finished boot with a failed check. The
  // size of 4 is that of two 16-bit words.
  new CL_NvramController();
  CL_ObjVerwBootStatus* p = Make();
  EXPECT_EQ(p->Get(), 0xEEEE);
  p->DetectBootState();
  EXPECT_TRUE(p->GetBootAbgeschlossen());
  EXPECT_FALSE(p->MemTestOk());
  EXPECT_EQ(p->GetBootStatusSizeinBytes(), 4);
}

TEST_F(BootStatusTest, ShowPrintsTheFields) {
  BuildBoard();
  Make()->DetectBootState();
  testing::internal::CaptureStdout();
  EXPECT_EQ(BootStatusShow(), 0);
  std::string sOut = testing::internal::GetCapturedStdout();
  // Offsets and the object size depend on the build, so only their labels are compared, not the
  // numbers.
  for (const char* pc : {"CL_ObjVerwBootStatus::Show\n", "m_uwInitStatus =0x0\n", "m_uwInitStatusCrc =0x0\n",
                         "m_bCrcOk =0x1\n", "m_bOutOfMemory =0x0\n", "offset m_bBootAbgeschlossen =",
                         " GetOutOfMemory() =0\n", " sizeof(CL_ObjVerwBootStatus) ="})
    EXPECT_NE(sOut.find(pc), std::string::npos) << pc << "\n" << sOut;
}

}  // namespace
