// The retain memory manager on the real memory, pool, settings, file,
// event and shared-memory components, with its SRAM in the NVRAM window
// of the simulated board (a file mapping that survives a killed process)
// and a log double.
#include "CmpRetain.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Board.h"
#include "CmpEventMgr.h"
#include "CmpMemPool.h"
#include "CmpSettings.h"
#include "SettgTestEnv.h"
#include "SysCpuHandling.h"
#include "SysFile.h"
#include "SysMem.h"
#include "SysSem.h"
#include "SysShm.h"
#include "RetainTestEnv.h"
#include "TestCM.h"
#include "card.h"

using settgtest::InTask;

namespace {

using retaintest::Guid;
// Every test in this file shares this one log, so its entries carry over from test to test until
// Start clears them.
retaintest::LogDouble& g_log = retaintest::Log();

// One block of the chain as the SRAM holds it.
struct Block {
  // Tag, size and GUID take 4 + 4 + 16 = 24 bytes at the head of each block in the SRAM; the data
  // follows directly behind them. ulOffset is not stored there, the walk fills it in.
  RTS_UI32 ulTag;
  RTS_I32 iSize;
  RTS_GUID guid;
  RTS_UI32 ulOffset;  // of the header
};

// The chain starts this far into the NVRAM window. A test that recreates the board has to add it
// again to find the same blocks.
constexpr RTS_UI32 kSramOffset = 0x80000;  // in the NVRAM window
constexpr RTS_UI32 kSramSize = 0x1000;

// Walks the raw chain; *pbWhole tells whether it ends exactly at the end.
std::vector<Block> ReadChain(const RTS_UI8* pSram, RTS_UI32 ulSize, bool* pbWhole) {
  std::vector<Block> v;
  RTS_UI32 pos = 0;
  // A header is read only when all 24 bytes of it lie inside the area. This also keeps ulSize -
  // pos - 24 below from wrapping around, as the values are unsigned.
  while (pos + 24 <= ulSize) {
    Block b;
    memcpy(&b.ulTag, pSram + pos, 4);
    memcpy(&b.iSize, pSram + pos + 4, 4);
    memcpy(&b.guid, pSram + pos + 8, 16);
    b.ulOffset = pos;
    bool bKnown = b.ulTag == TAG_RETAIN_USED || b.ulTag == TAG_RETAIN_PERSISTENT_USED ||
                  b.ulTag == TAG_RETAIN_RESERVED || b.ulTag == TAG_RETAIN_PERSISTENT_RESERVED ||
                  b.ulTag == TAG_RETAIN_FREE;
    // The sign is tested before the cast, because a negative size would turn into a huge unsigned
    // one. A size may fill the rest exactly: at pos 36 of 4096 the largest valid size is 4036. The
    // walk stops at the first bad header, and the blocks before it are still returned.
    if (!bKnown || b.iSize < 0 || static_cast<RTS_UI32>(b.iSize) > ulSize - pos - 24) break;
    v.push_back(b);
    // The size counts the data without the header, so a block of 12 bytes at 0 puts the next
    // header at 36. Even an empty block moves the walk on by 24, so the loop ends.
    pos += 24 + static_cast<RTS_UI32>(b.iSize);
  }
  *pbWhole = pos == ulSize;
  return v;
}

// Writes the SRAM's address and size as decimal settings. The extra text comes last and so still
// belongs to the CmpRetain section, unless it opens a section of its own.
std::string CardCfg(RTS_UI8* pSram, RTS_UI32 ulSize, const std::string& extra) {
  RTS_UI32 ulAddr = 0;
  Addr32From(pSram, &ulAddr);
  return "[CmpRetain]\r\nRetain.SRAM.Address=" + std::to_string(ulAddr) +
         "\r\nRetain.SRAM.Size=" + std::to_string(ulSize) + "\r\n" + extra;
}

// The components on a card, the SRAM in the board's NVRAM.
class RetainEnv {
 public:
  // Starts on the card folder (a new one when empty) with those settings.
  void Start(const std::string& cfg, const std::string& card = "") {
    // An empty card name gives a fresh folder with no retain files. Passing the old m_card instead
    // plays a restart that finds the files of the run before.
    if (card.empty()) {
      m_card = settgtest::NewCard();
      settgtest::PutFile("QSYSTEM/talo4.cfg", cfg);
    } else {
      m_card = card;
      host::cardSetRoot(card.c_str());
      // The stream is a temporary, so the file is flushed and closed at the end of this statement,
      // before the components below are loaded and read their settings.
      std::ofstream(card + "/QSYSTEM/talo4.cfg", std::ios::binary | std::ios::trunc) << cfg;
    }
    // Cleared on each start, so that a check such as the one for "corrupted" speaks of this start
    // and not of an earlier one.
    g_log.entries.clear();
    testcm::Reset();
    testcm::AddClass(CLASSID_CCmpLog, retaintest::CreateLog);
    // A failed assertion returns from Start at once. m_bStarted then stays false and Stop leaves
    // the hooks alone.
    ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, CmpSettings__Entry, SysFile__Entry,
                                    SysCpuHandling__Entry, CmpEventMgr__Entry, SysShm__Entry, CmpRetain__Entry}));
    retaintest::StartHooks();
    m_bStarted = true;
  }
  void Stop() {
    // Tests stop the components themselves to play a restart, and TearDown stops them once more.
    // The flag turns the second call into a no-op.
    if (!m_bStarted) return;
    // The step hook goes first, so that the chain changes made while stopping no longer reach it.
    RetainSetStepHook(nullptr);
    retaintest::StopHooks();
    m_bStarted = false;
  }
  void CommCycle() { retaintest::CommCycle(); }
  RTS_RESULT Alloc(const char* pszName, const RTS_GUID* pGuid, RTS_UI32 ulType, RTS_I32 iSize, RTS_UI8** pp,
                   int bKeep = 0, RTS_UI16 usType = 0x20) {
    // Preset to a failure, so that a call that never ran in the task cannot pass for a success.
    RTS_RESULT r = ERR_FAILED;
    *pp = nullptr;
    // The lambda writes r and *pp through references to this frame, so the task has to be finished
    // with it when InTask returns.
    InTask([&] { r = RetainAlloc(pszName, pGuid, ulType, usType, iSize, bKeep, pp); });
    return r;
  }
  // Runs any other retain call inside a task and hands its result out, as Alloc does for
  // allocations.
  template <class F>
  RTS_RESULT Call(F f) {
    RTS_RESULT r = ERR_FAILED;
    InTask([&] { r = f(); });
    return r;
  }
  bool m_bStarted = false;
  std::string m_card;
};

// Inherits the environment as well, so that tests call Alloc, Call and Stop directly. The kill
// test's child uses RetainEnv without this fixture, because its NVRAM file is named by the parent
// and must not be removed.
class CmpRetainTest : public ::testing::Test, public RetainEnv {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side from sharing one NVRAM file.
    m_nvram = ::testing::TempDir() + "retain-nvram-" + std::to_string(getpid());
    // A file left by an earlier process with the same id would bring its old chain along.
    std::remove(m_nvram.c_str());
    m_board = Board::create(*boardVariant(0), m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
    // This points into the board's mapping and is valid only while m_board lives. Whoever
    // recreates the board must set it again, as the kill test does.
    m_pSram = m_board->nvram() + kSramOffset;
  }
  void TearDown() override {
    // The components go down before the board, since stopping still changes the chain in the
    // board's memory. Without this order they would write to a mapping that is gone.
    Stop();
    m_board.reset();
    std::remove(m_nvram.c_str());
  }
  void StartSram(const std::string& extra = "", RTS_UI32 ulSize = kSramSize) {
    Start(CardCfg(m_pSram, ulSize, extra));
  }
  // Walks the SRAM anew on each call and returns a copy, so a result kept in a variable does not
  // follow later changes.
  std::vector<Block> Chain(bool* pbWhole = nullptr, RTS_UI32 ulSize = kSramSize) {
    bool b = false;
    std::vector<Block> v = ReadChain(m_pSram, ulSize, &b);
    if (pbWhole != nullptr) *pbWhole = b;
    return v;
  }

  std::string m_nvram;
  std::unique_ptr<Board> m_board;
  RTS_UI8* m_pSram = nullptr;
};

/* ---- format, allocation, splitting ------------------------------------------ */

TEST_F(CmpRetainTest, RandomContentIsReformattedToOneFreeBlockWithTheWarning) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (RTS_UI32 i = 0; i < kSramSize; i++) m_pSram[i] = static_cast<RTS_UI8>(rng());
  StartSram();
  CommCycle();
  bool bWhole = false;
  std::vector<Block> v = Chain(&bWhole);
  ASSERT_TRUE(bWhole);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].ulTag, TAG_RETAIN_FREE);
  EXPECT_EQ(v[0].iSize, static_cast<RTS_I32>(kSramSize - 24));
  // Tag and size take bytes 0 to 7. From byte 8 on, the GUID and the whole data area have to be
  // zero, so no random byte outlives the format.
  for (RTS_UI32 i = 8; i < kSramSize; i++) ASSERT_EQ(m_pSram[i], 0) << i;
  EXPECT_TRUE(g_log.Has("Retain size in config changed, or retain area got corrupted. Config=<size>0x1000</size>, "
                        "Physical=<physsize>0x0</physsize>"));
  EXPECT_EQ(g_log.entries.front().iInfo, 2);
  EXPECT_EQ(g_log.entries.front().iClass, LOG_WARNING);
}

TEST_F(CmpRetainTest, AnAllocationRoundsUpToFourAndSplitsTheFreeBlock) {
  StartSram();
  RTS_UI8* p = nullptr;
  RTS_GUID g = Guid(1);
  // 10 is rounded up to 12, so the used block takes 24 + 12 = 36 bytes. The rest needs a header of
  // its own, which leaves 4096 - 36 - 24 = 4036 free bytes, the kSramSize - 60 checked below.
  ASSERT_EQ(ERR_OK, Alloc("App", &g, RetainType_InSRAM, 10, &p));
  EXPECT_EQ(p, m_pSram + 24);
  std::vector<Block> v = Chain();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].ulTag, TAG_RETAIN_USED);
  EXPECT_EQ(v[0].iSize, 12);
  EXPECT_EQ(0, memcmp(&v[0].guid, &g, sizeof(g)));
  EXPECT_EQ(v[1].ulTag, TAG_RETAIN_FREE);
  EXPECT_EQ(v[1].iSize, static_cast<RTS_I32>(kSramSize - 60));
  EXPECT_TRUE(g_log.Has("Layout SRAM:"));
  EXPECT_TRUE(g_log.Has("Segment[0]: Tag=TAG_RETAIN_USED, Size=12"));
  EXPECT_TRUE(g_log.Has("Segment[1]: Tag=TAG_RETAIN_FREE, Size=" + std::to_string(kSramSize - 60)));
  // The same name, GUID and type: the first block; another size: refused.
  RTS_UI8* q = nullptr;
  EXPECT_EQ(ERR_OK, Alloc("App", &g, RetainType_InSRAM, 10, &q));
  EXPECT_EQ(q, p);
  // The refused request leaves the chain as it was, so the next allocation below still becomes
  // block 1.
  EXPECT_EQ(ERR_FAILED, Alloc("App", &g, RetainType_InSRAM, 20, &q));
  // The persistent bit selects the persistent tag.
  RTS_GUID g2 = Guid(2);
  // 0x120 is the usual 0x20 with bit 0x100 set; that bit makes the difference between the two used
  // tags.
  ASSERT_EQ(ERR_OK, Alloc("App", &g2, RetainType_InSRAM, 8, &q, 0, 0x120));
  EXPECT_EQ(Chain()[1].ulTag, TAG_RETAIN_PERSISTENT_USED);
}

TEST_F(CmpRetainTest, AFreeBlockUpToTwentyFourBytesLargerIsTakenWhole) {
  struct Case {
    RTS_I32 iSlack;  // free bytes beyond the request
    size_t nBlocks;
  } cases[] = {{0, 2}, {4, 2}, {24, 2}, {28, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iSlack);
    // Wipes what the case before left behind, so each case starts from an area without a chain.
    // The components are stopped by then, at the end of the loop body.
    memset(m_pSram, 0, kSramSize);
    StartSram();
    RTS_UI8* p = nullptr;
    RTS_GUID g1 = Guid(1), g2 = Guid(2);
    ASSERT_EQ(ERR_OK, Alloc("A", &g1, RetainType_InSRAM, 64, &p));
    RTS_I32 iFree = Chain()[1].iSize;
    // A takes 24 + 64 = 88 bytes, so iFree is 4096 - 88 - 24 = 3984. With a slack of 28 the
    // request is 3956, and the rest holds a header and 4 data bytes: a third block. With 24 only a
    // bare header would fit, so B gets the whole block.
    ASSERT_EQ(ERR_OK, Alloc("B", &g2, RetainType_InSRAM, iFree - c.iSlack, &p));
    bool bWhole = false;
    std::vector<Block> v = Chain(&bWhole);
    EXPECT_TRUE(bWhole);
    EXPECT_EQ(v.size(), c.nBlocks);
    EXPECT_EQ(v[1].ulTag, TAG_RETAIN_USED);
    Stop();
  }
}

TEST_F(CmpRetainTest, WithoutRoomTheAllocationFailsWith17AndOtherTypesStillWork) {
  StartSram();
  RTS_UI8* p = nullptr;
  // The largest block an empty SRAM of 4096 bytes can give is 4072, as its header takes 24.
  EXPECT_EQ(ERR_NOMEMORY, Alloc("A", nullptr, RetainType_InSRAM, kSramSize, &p));
  EXPECT_EQ(ERR_PARAMETER, Alloc("A", nullptr, 7, 8, &p));
  Stop();
  // No SRAM configured and nobody answering the event: 17 for InSRAM only.
  Start("");
  EXPECT_EQ(ERR_NOMEMORY, Alloc("A", nullptr, RetainType_InSRAM, 8, &p));
  EXPECT_EQ(ERR_OK, Alloc("A", nullptr, RetainType_None, 8, &p));
  EXPECT_TRUE(g_log.Has("Retains are not stored for <name>A</name>"));
  EXPECT_EQ(ERR_OK, Alloc("B", nullptr, RetainType_OnPowerfail, 8, &p));
}

/* ---- restart ---------------------------------------------------------------- */

TEST_F(CmpRetainTest, DuringStartUpTheSameGuidGetsItsOldBlockAndDataBack) {
  StartSram();
  RTS_GUID g1 = Guid(1), g2 = Guid(2);
  RTS_UI8* pA = nullptr;
  RTS_UI8* pB = nullptr;
  ASSERT_EQ(ERR_OK, Alloc("App", &g1, RetainType_InSRAM, 100, &pA));
  ASSERT_EQ(ERR_OK, Alloc("Other", &g2, RetainType_InSRAM, 40, &pB));
  memset(pA, 0x5A, 100);
  memset(pB, 0x3C, 40);
  // Released with the data kept, as the application manager does at exit.
  EXPECT_EQ(ERR_OK, Call([&] { return RetainFree("App", pA, 0); }));
  EXPECT_EQ(Chain()[0].ulTag, TAG_RETAIN_RESERVED);
  // At exit the entry still registered is freed with delete: its space is
  // merged, and the block kept for App stays reserved.
  Stop();
  // Other's 24 + 40 bytes have joined the free tail, which leaves two blocks. Without the merge
  // there would be three.
  ASSERT_EQ(Chain().size(), 2u);
  EXPECT_EQ(Chain()[0].ulTag, TAG_RETAIN_RESERVED);
  EXPECT_EQ(Chain()[1].ulTag, TAG_RETAIN_FREE);

  StartSram();
  RTS_UI8* p = nullptr;
  // The request is smaller than the 100 bytes kept, and the old block is still found by its GUID.
  // Since the keep-data flag is set, ERR_OK means an old block; a new one would give 3.
  ASSERT_EQ(ERR_OK, Alloc("App", &g1, RetainType_InSRAM, 96, &p, 1));
  EXPECT_EQ(p, pA);
  for (int i = 0; i < 96; i++) ASSERT_EQ(p[i], 0x5A);
  EXPECT_FALSE(g_log.Has("corrupted"));
  EXPECT_EQ(ERR_OK, Call([&] { return RetainFree("App", p, 0); }));
  Stop();

  // Another GUID: a new block, 3 with the keep-data flag; the old reserved
  // block is freed and zeroed at the first communication cycle.
  StartSram();
  // Read before any allocation of this run, so this is the state the start alone has produced.
  EXPECT_EQ(Chain()[0].ulTag, TAG_RETAIN_RESERVED) << "every used block is reserved after a start";
  RTS_GUID g3 = Guid(3);
  // The reserved block would be large enough for 96 bytes, but it still belongs to another GUID.
  // Until the communication cycle its owner could claim it, so the space comes from the free tail.
  EXPECT_EQ(3, Alloc("App", &g3, RetainType_InSRAM, 96, &p, 1));
  EXPECT_NE(p, pA);
  EXPECT_EQ(Chain()[1].ulTag, TAG_RETAIN_USED);
  RTS_GUID zero = Guid(0);
  EXPECT_EQ(0, memcmp(&Chain()[1].guid, &zero, sizeof(zero))) << "no GUID written under the keep-data flag";
  RTS_UI8* q = nullptr;
  RTS_GUID g4 = Guid(4);
  EXPECT_EQ(ERR_OK, Alloc("Third", &g4, RetainType_InSRAM, 8, &q));
  EXPECT_EQ(0, memcmp(&Chain()[2].guid, &g4, sizeof(g4)));
  CommCycle();
  std::vector<Block> v = Chain();
  EXPECT_EQ(v[0].ulTag, TAG_RETAIN_FREE);
  // All 100 bytes of the old block are checked, not just the 96 that the second run asked for.
  for (int i = 0; i < 100; i++) ASSERT_EQ(pA[i], 0);
  EXPECT_EQ(0, memcmp(&v[0].guid, &zero, sizeof(zero)));
}

/* ---- files ------------------------------------------------------------------ */

TEST_F(CmpRetainTest, StoreAndRestoreRoundTripByClassGuidAndSizeInAnyOrder) {
  Start("");
  struct Area {
    RTS_GUID g;
    RTS_I32 iSize;
    RTS_UI16 usType;
    RTS_UI8* p;
  } areas[] = {{Guid(1), 16, 0x20, nullptr}, {Guid(2), 10, 0x20, nullptr}, {Guid(1), 16, 0x120, nullptr}};
  for (Area& a : areas) {
    ASSERT_EQ(ERR_OK, Alloc("App", &a.g, RetainType_OnPowerfail, a.iSize, &a.p, 0, a.usType));
    // The fill is the low byte of size plus type, such as 10 + 32 = 42 for the second area. The
    // comparison after the restore casts the same sum to a byte.
    memset(a.p, static_cast<int>(a.iSize + a.usType), static_cast<size_t>(a.iSize));
  }
  EXPECT_EQ(ERR_OK, Call([] { return RetainPrepareStore("Backup"); }));
  for (Area& a : areas)
    EXPECT_EQ(ERR_OK, Call([&] { return RetainStoreInFile("Backup", "App", a.p, a.iSize, &a.g); }));
  // One header per record plus the sizes as asked for: 72 + 42 = 114 bytes. The area of 10 bytes
  // is not padded to 12 in the file.
  EXPECT_EQ(settgtest::GetFile("Backup.ret").size(), 3 * 24 + 16 + 10 + 16u);
  // Restoring from the last area to the first shows that a record is searched for and not simply
  // read in sequence.
  for (int i = 2; i >= 0; i--) {
    Area& a = areas[i];
    // Zeroed first, so that the pattern can only come back from the file.
    memset(a.p, 0, static_cast<size_t>(a.iSize));
    EXPECT_EQ(ERR_OK, Call([&] { return RetainRestoreFromFile("Backup", "App", a.p, a.iSize, &a.g, a.usType); }));
    for (RTS_I32 k = 0; k < a.iSize; k++) ASSERT_EQ(a.p[k], static_cast<RTS_UI8>(a.iSize + a.usType)) << i;
  }
  RTS_GUID other = Guid(9);
  // The file exists but holds no record with this GUID, which gives ERR_PARAMETER. A file that
  // does not exist gives ERR_NO_OBJECT in the next check.
  EXPECT_EQ(ERR_PARAMETER, Call([&] { return RetainRestoreFromFile("Backup", "App", areas[0].p, 16, &other, 0x20); }));
  EXPECT_EQ(ERR_NO_OBJECT, Call([&] { return RetainRestoreFromFile("None", "App", areas[0].p, 16, nullptr, 0x20); }));
  // The store of the entry's own file: "<name>.ret".
  EXPECT_EQ(ERR_OK, Call([&] { return RetainStore("App", areas[0].p, 16, &areas[0].g, 0); }));
  EXPECT_TRUE(settgtest::HasFile("App.ret"));
}

TEST_F(CmpRetainTest, DeletingTheLastEntryOfANameRemovesItsFile) {
  Start("");
  RTS_GUID g = Guid(1);
  RTS_UI8* p1 = nullptr;
  RTS_UI8* p2 = nullptr;
  ASSERT_EQ(ERR_OK, Alloc("App", &g, RetainType_OnPowerfail, 8, &p1));
  // Same name and GUID, but the persistent bit makes it a second entry. Both share App.ret, so the
  // file has to outlive the first free.
  ASSERT_EQ(ERR_OK, Alloc("App", &g, RetainType_OnPowerfail, 8, &p2, 0, 0x120));
  ASSERT_NE(p1, p2);
  ASSERT_EQ(ERR_OK, Call([&] { return RetainStore("App", p1, 8, &g, 0); }));
  EXPECT_EQ(ERR_OK, Call([&] { return RetainFree("App", p1, 1); }));
  EXPECT_TRUE(settgtest::HasFile("App.ret"));
  // p1 is no longer registered, so a second free is refused; it neither counts against p2 nor
  // removes the file.
  EXPECT_EQ(ERR_PARAMETER, Call([&] { return RetainFree("App", p1, 1); }));
  EXPECT_EQ(ERR_OK, Call([&] { return RetainFree("App", p2, 1); }));
  EXPECT_FALSE(settgtest::HasFile("App.ret"));
}

TEST_F(CmpRetainTest, AnSramEntryIsStoredAndRestoredOnlyWhenForced) {
  StartSram();
  RTS_GUID g = Guid(1);
  RTS_UI8* p = nullptr;
  ASSERT_EQ(ERR_OK, Alloc("App", &g, RetainType_InSRAM, 16, &p));
  memset(p, 0x11, 16);
  EXPECT_EQ(ERR_NOT_SUPPORTED, Call([&] { return RetainStore("App", p, 16, &g, 0); }));
  EXPECT_FALSE(settgtest::HasFile("App.ret"));
  EXPECT_EQ(ERR_OK, Call([&] { return RetainStore("App", p, 16, &g, 1); }));
  memset(p, 0, 16);
  // Unlike the store, a restore without force reports success although it reads nothing. A caller
  // cannot tell from the result whether data came back.
  EXPECT_EQ(ERR_OK, Call([&] { return RetainRestore("App", p, 16, &g, 0x20, 0); }));
  EXPECT_EQ(p[0], 0) << "nothing read without force";
  EXPECT_EQ(ERR_OK, Call([&] { return RetainRestore("App", p, 16, &g, 0x20, 1); }));
  EXPECT_EQ(p[15], 0x11);
}

// A record never rewrites an SRAM block's link: a block taken whole with
// more room than asked keeps its size, and the chain still walks.
TEST_F(CmpRetainTest, ARestoredRecordLeavesTheSramChainIntact) {
  StartSram();
  RTS_GUID g1 = Guid(1), g2 = Guid(2);
  RTS_UI8* p = nullptr;
  ASSERT_EQ(ERR_OK, Alloc("A", &g1, RetainType_InSRAM, 64, &p));
  RTS_I32 iFree = Chain()[1].iSize;
  RTS_UI8* q = nullptr;
  // iFree is 3984, so 3964 bytes are asked for. The 20 left over are less than a header, and the
  // block keeps its size of 3984.
  ASSERT_EQ(ERR_OK, Alloc("B", &g2, RetainType_InSRAM, iFree - 20, &q));  // taken whole
  ASSERT_EQ(Chain()[1].iSize, iFree);
  memset(q, 0x77, static_cast<size_t>(iFree - 20));
  ASSERT_EQ(ERR_OK, Call([&] { return RetainStoreInFile("Snap", "B", q, iFree - 20, &g2); }));
  EXPECT_EQ(settgtest::GetFile("Snap.ret").size(), 24u + static_cast<size_t>(iFree - 20))
      << "the record's size is the data behind it";
  memset(q, 0, static_cast<size_t>(iFree - 20));
  // If the record's size of 3964 were copied into the block's header, the walk would end at 88 +
  // 24 + 3964 = 4076, 20 bytes short of the end, and bWhole would be false.
  ASSERT_EQ(ERR_OK, Call([&] { return RetainRestoreFromFile("Snap", "B", q, iFree - 20, &g2, 0x20); }));
  EXPECT_EQ(q[0], 0x77);
  bool bWhole = false;
  std::vector<Block> v = Chain(&bWhole);
  EXPECT_TRUE(bWhole);
  EXPECT_EQ(v[1].ulTag, TAG_RETAIN_USED);
  EXPECT_EQ(v[1].iSize, iFree);
}

TEST_F(CmpRetainTest, ARecordWithANegativeSizeEndsTheRestore) {
  Start("");
  RTS_GUID g = Guid(1);
  RTS_UI8* p = nullptr;
  ASSERT_EQ(ERR_OK, Alloc("App", &g, RetainType_OnPowerfail, 8, &p));
  std::string rec(24, '\0');
  RTS_UI32 tag = TAG_RETAIN_USED;
  // The step to the next record is 24 plus the size, here 0, so a reader that trusted it would
  // read the same record for ever.
  RTS_I32 size = -24;  // would step back onto itself
  memcpy(&rec[0], &tag, 4);
  memcpy(&rec[4], &size, 4);
  settgtest::PutFile("Bad.ret", rec);
  EXPECT_EQ(ERR_FAILED, Call([&] { return RetainRestoreFromFile("Bad", "App", p, 8, &g, 0x20); }));
}

/* ---- simulation and the event ------------------------------------------------ */

TEST_F(CmpRetainTest, ASimulatedSramIsKeptInItsFileAndShrinksToIt) {
  Start("[CmpRetain]\r\nSimulateSRAM=1\r\nRetain.SRAM.Size=4096\r\n");
  RTS_GUID g = Guid(1);
  RTS_UI8* p = nullptr;
  ASSERT_EQ(ERR_OK, Alloc("App", &g, RetainType_InSRAM, 8, &p));
  memset(p, 0x42, 8);
  ASSERT_EQ(ERR_OK, Call([&] { return RetainFree("App", p, 0); }));
  Stop();
  // The simulated SRAM is written out while the components stop, so the file is looked for only
  // after Stop.
  ASSERT_EQ(settgtest::GetFile("SRAMSimulation.ret").size(), 4096u);
  std::string card = m_card;
  Start("[CmpRetain]\r\nSimulateSRAM=1\r\nRetain.SRAM.Size=4096\r\n", card);
  ASSERT_EQ(ERR_OK, Alloc("App", &g, RetainType_InSRAM, 8, &p, 1));
  EXPECT_FALSE(settgtest::HasFile("SRAMSimulation.ret")) << "read and deleted";
  EXPECT_EQ(p[7], 0x42) << "claimed again from the image";
  ASSERT_EQ(ERR_OK, Call([&] { return RetainFree("App", p, 0); }));
  Stop();
  std::string img = settgtest::GetFile("SRAMSimulation.ret");
  ASSERT_EQ(img.size(), 4096u);
  // A shorter image: the SRAM is its length.
  std::ofstream(card + "/SRAMSimulation.ret", std::ios::binary | std::ios::trunc) << img.substr(0, 2048);
  Start("[CmpRetain]\r\nSimulateSRAM=1\r\nRetain.SRAM.Size=4096\r\n", card);
  ASSERT_EQ(ERR_OK, Alloc("App", &g, RetainType_InSRAM, 8, &p));
  EXPECT_TRUE(g_log.Has("Config=<size>0x800</size>"));
  // App's header and 8 bytes and the header of the free block come off the 2048 bytes, which
  // leaves 1992.
  EXPECT_TRUE(g_log.Has("Segment[1]: Tag=TAG_RETAIN_FREE, Size=" + std::to_string(2048 - 24 - 8 - 24)));
  Stop();
  EXPECT_EQ(settgtest::GetFile("SRAMSimulation.ret").size(), 2048u);
}

// The callback is a plain function without a context of its own, so the test hands it the answer
// through this global.
EVTPARAM_CmpRetain_GetSRAM g_answer;
void AnswerGetSram(EventParam* p) {
  *static_cast<EVTPARAM_CmpRetain_GetSRAM*>(p->pParamData.get()) = g_answer;
}

TEST_F(CmpRetainTest, APlatformAnsweringTheEventSuppliesTheSram) {
  // No SRAM in the settings, so the memory can only come from the event. The callback is
  // registered before the first allocation, because an InSRAM request fails when nobody answers.
  Start("");
  Addr32From(m_pSram, &g_answer.ulAddress);
  g_answer.ulAddressMapped = 0;
  g_answer.ulSize = kSramSize;
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  InTask([&] {
    h = EventOpen(EVT_GetSRAM, CMPID_CmpRetain, nullptr);
    EventRegisterCallbackFunction(h, AnswerGetSram, 0);
  });
  ASSERT_NE(h, RTS_INVALID_HANDLE);
  RTS_GUID g = Guid(5);
  RTS_UI8* p = nullptr;
  // Asked for OnPowerfail, the answer makes it InSRAM.
  ASSERT_EQ(ERR_OK, Alloc("App", &g, RetainType_OnPowerfail, 16, &p));
  EXPECT_EQ(p, m_pSram + 24);
  EXPECT_EQ(Chain()[0].ulTag, TAG_RETAIN_USED);
  InTask([&] {
    EventUnregisterCallbackFunction(h, AnswerGetSram);
    EventClose(h);
  });
}

TEST_F(CmpRetainTest, GuidUpdateAndCheckFollowTheEntry) {
  StartSram();
  RTS_GUID g1 = Guid(1), g2 = Guid(2);
  RTS_UI8* p = nullptr;
  ASSERT_EQ(ERR_OK, Alloc("App", &g1, RetainType_InSRAM, 8, &p));
  EXPECT_EQ(ERR_OK, Call([&] { return RetainCheckGuid("App", p, &g1, 0x20); }));
  EXPECT_EQ(ERR_FAILED, Call([&] { return RetainCheckGuid("App", p, &g1, 0x120); }));
  // The old GUID, when given, has to match the entry's, and g2 does not. With a null old GUID the
  // new one is written without that comparison.
  EXPECT_EQ(ERR_PARAMETER, Call([&] { return RetainUpdateGuid("App", p, &g2, &g1); }));
  EXPECT_EQ(ERR_OK, Call([&] { return RetainUpdateGuid("App", p, nullptr, &g2); }));
  EXPECT_EQ(ERR_FAILED, Call([&] { return RetainCheckGuid("App", p, &g1, 0); }));
  // The entry has type 0x20 and still matches with type 0, while 0x120 was refused above.
  EXPECT_EQ(ERR_OK, Call([&] { return RetainCheckGuid("App", p, &g2, 0); }));
  EXPECT_EQ(ERR_PARAMETER, Call([&] { return RetainCheckGuid("App", p, nullptr, 0); }));
}

TEST_F(CmpRetainTest, TheInterfaceAnswersIdsZeroAnd27) {
  Start("");
  ICmpRetain* pI = testcm::Get<ICmpRetain>(CLASSID_CCmpRetain, ITFID_ICmpRetain);
  ASSERT_NE(pI, nullptr);
  RTS_RESULT r = ERR_OK;
  // An unknown id gives a null interface, and the reason comes back through r.
  EXPECT_EQ(pI->QueryInterface(pI, 99, &r), nullptr);
  EXPECT_EQ(r, ERR_NOTIMPLEMENTED);
  RTS_UI8* p = nullptr;
  InTask([&] { r = pI->IRetainAlloc("X", nullptr, RetainType_OnPowerfail, 0x20, 4, 0, &p); });
  EXPECT_EQ(r, ERR_OK);
  InTask([&] { r = pI->IRetainFree("X", p, 1); });
  EXPECT_EQ(r, ERR_OK);
  pI->Release(pI);
}

/* ---- kills in the middle of a chain change ------------------------------------ */

// The child: prepares the chain, then dies by SIGKILL at the chosen step of
// the last change. Only runs when the parent test starts it.
const char* Env(const char* psz) { return getenv(psz); }

// The step hook gets nothing but the step, so the chosen one is kept in a global.
int g_killStep = 0;
void KillAt(RETAIN_STEP step) {
  // SIGKILL cannot be caught, so no destructor or exit handler tidies the chain. What was written
  // to the file mapping up to this step is exactly what the parent finds.
  if (static_cast<int>(step) == g_killStep) raise(SIGKILL);
}

// Parent and child compute the same pattern from the block's index: 0x40, 0x41, 0x42. None is
// zero, so kept data differs from wiped data.
RTS_UI8 Fill(int i) { return static_cast<RTS_UI8>(0x40 + i); }

TEST(RetainKillChild, Run) {
  if (Env("RETAIN_KILL_NVRAM") == nullptr) { GTEST_SKIP() << "runs only as the child of a kill test"; }
  std::unique_ptr<Board> board = Board::create(*boardVariant(0), Env("RETAIN_KILL_NVRAM"));
  ASSERT_NE(board, nullptr);
  RTS_UI8* pSram = board->nvram() + kSramOffset;
  RetainEnv env;
  env.Start(CardCfg(pSram, kSramSize, ""), Env("RETAIN_KILL_CARD"));
  std::string scenario = Env("RETAIN_KILL_SCENARIO");
  g_killStep = atoi(Env("RETAIN_KILL_STEP"));
  RTS_UI8* p[3] = {nullptr, nullptr, nullptr};
  RTS_I32 sizes[3] = {64, 32, 40};
  // The split scenario leaves C out here, because allocating C is the change that gets
  // interrupted. The other scenarios need all three blocks in place.
  int nFirst = scenario == "split" ? 2 : 3;
  for (int i = 0; i < nFirst; i++) {
    RTS_GUID g = Guid(static_cast<RTS_UI32>(i + 1));
    ASSERT_EQ(ERR_OK, env.Alloc(i == 0 ? "A" : i == 1 ? "B" : "C", &g, RetainType_InSRAM, sizes[i], &p[i]));
    memset(p[i], Fill(i), static_cast<size_t>(sizes[i]));
  }
  if (Env("RETAIN_KILL_NVRAM") == nullptr) {
    GTEST_SKIP() << "runs only as the child of a kill test";
  }
  // Set only after the first blocks are built and filled. Those allocations pass through the same
  // steps and would otherwise end the child too early.
  RetainSetStepHook(KillAt);
  if (scenario == "split") {
    RTS_GUID g = Guid(3);
    env.Alloc("C", &g, RetainType_InSRAM, sizes[2], &p[2]);
  } else if (scenario == "free") {
    env.Call([&] { return RetainFree("A", p[0], 1); });
  } else {
    env.Call([&] { return RetainFree("C", p[2], 1); });
  }
  // A normal exit code makes the parent's SIGKILL check fail, so a step that is never reached
  // cannot pass unnoticed.
  _exit(5);  // the step never came
}

struct KillCase {
  const char* scenario;
  RETAIN_STEP step;
  int changed;  // the block being changed, whose data may be lost
};

// Takes the board and the component helpers from the fixture and adds only the parameter, so each
// kill case starts with its own empty NVRAM file.
class RetainKill : public CmpRetainTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(RetainKill, AKillLosesAtMostTheChangedBlockAndNeverReformats) {
  const KillCase& c = GetParam();
  std::string card = settgtest::NewCard();
  // The child's environment is made before the fork: between fork and
  // exec only the exec is called.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; e++) env.push_back(*e);
  env.push_back("RETAIN_KILL_NVRAM=" + m_nvram);
  env.push_back("RETAIN_KILL_CARD=" + card);
  env.push_back(std::string("RETAIN_KILL_SCENARIO=") + c.scenario);
  env.push_back("RETAIN_KILL_STEP=" + std::to_string(static_cast<int>(c.step)));
  std::vector<char*> envp;
  // These pointers lead into the strings of env, so env must not grow or change from here until
  // the exec.
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  char szArg0[] = "retain-kill-child";
  // Limits the new process to the child test; without the filter it would run the whole suite,
  // this test included.
  char szFilter[] = "--gtest_filter=RetainKillChild.Run";
  char* argv[] = {szArg0, szFilter, nullptr};
  m_board.reset();  // the child builds its own board on the file
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Starts this same test program afresh, so the child builds its components from nothing and
    // inherits none of the parent's state.
    execve("/proc/self/exe", argv, envp.data());
    // Reached only when the exec fails. The parent sees a normal exit with 127 and fails with that
    // number in its message.
    _exit(127);
  }
  int status = 0;
  // Waiting also makes sure the child is gone before the parent maps the same file again.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
      << "child ended with " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);

  m_board = Board::create(*boardVariant(0), m_nvram.c_str());
  ASSERT_NE(m_board, nullptr);
  m_pSram = m_board->nvram() + kSramOffset;
  bool bWhole = false;
  // The raw chain is checked before the components start, since a start may reformat a broken area
  // and so hide the damage.
  Chain(&bWhole);
  EXPECT_TRUE(bWhole) << "the chain walks to the end";

  StartSram();
  RTS_I32 sizes[3] = {64, 32, 40};
  const char* names[3] = {"A", "B", "C"};
  for (int i = 0; i < 3; i++) {
    if (i == c.changed) continue;
    if (std::string(c.scenario) == "merge" && i == 1) continue;  // freed before
    SCOPED_TRACE(names[i]);
    RTS_GUID g = Guid(static_cast<RTS_UI32>(i + 1));
    RTS_UI8* p = nullptr;
    // The keep-data flag is what gives this check its force: a block made anew would return 3, so
    // ERR_OK proves that the old one was found.
    ASSERT_EQ(ERR_OK, Alloc(names[i], &g, RetainType_InSRAM, sizes[i], &p, 1)) << "claimed again by its GUID";
    for (RTS_I32 k = 0; k < sizes[i]; k++) ASSERT_EQ(p[k], Fill(i)) << k;
  }
  EXPECT_FALSE(g_log.Has("corrupted")) << "never reformatted";
  // The space of the changed block is usable again after the update.
  CommCycle();
  Chain(&bWhole);
  EXPECT_TRUE(bWhole);
  RTS_UI8* p = nullptr;
  RTS_GUID g = Guid(9);
  EXPECT_EQ(ERR_OK, Alloc("D", &g, RetainType_InSRAM, 40, &p));
  // No byte of an old pattern may show up in the new block, even when the kill came before the
  // step that zeroes the data.
  for (int k = 0; k < 40; k++) ASSERT_EQ(p[k], 0);
}

// Each row pairs a scenario with a step that has to occur in it; otherwise the child runs through
// to its own exit and the case fails.
INSTANTIATE_TEST_SUITE_P(Steps, RetainKill,
                         ::testing::Values(KillCase{"split", RETAIN_STEP_SPLIT_TAIL, 2},
                                           KillCase{"split", RETAIN_STEP_SPLIT_SIZE, 2},
                                           KillCase{"split", RETAIN_STEP_ALLOC_DATA, 2},
                                           KillCase{"split", RETAIN_STEP_ALLOC_TAG, 2},
                                           KillCase{"free", RETAIN_STEP_FREE_TAG, 0},
                                           KillCase{"free", RETAIN_STEP_FREE_ZERO, 0},
                                           KillCase{"merge", RETAIN_STEP_MERGE_SIZE, 2},
                                           KillCase{"merge", RETAIN_STEP_MERGE_ZERO, 2}));

}  // namespace
