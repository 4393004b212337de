// The Sercos II chip's hardware access layer and its dual-port RAM
// allocator, on plain memory: which chip a register window shows, the
// registers' read-modify-writes, the blocks of the low and the high area,
// the defragmentation with its pointer correction, the transfers, and
// the refusals, each reported as the code and the failing step.
#include "SercosDPM.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DiagTestDoubles.h"
#include "ErrorController.h"
#include "SercosErrorTexts.h"
#include "SercosHAL.h"

using namespace diagtest;
using namespace sercostest;

namespace {

using SercosHALTest = DiagFixture;
using SercosDPMTest = DiagFixture;

// A register window and a dual-port RAM as the chip would show them.
struct Chip {
  // kLastRegister is itself a valid index, hence the one word more.
  std::vector<uint16_t> regs = std::vector<uint16_t>(CL_SercosHAL::kLastRegister + 1, 0);
  // The fill differs from the 0xFFFF of free words, so a test can see whether the allocator worked
  // on this memory. 2048 words are enough for the larger of the two RAM sizes.
  std::vector<uint16_t> dpm = std::vector<uint16_t>(2048, 0x1234);
};

// An id of 16 means an 816 with 2048 words, whatever the second id register holds. An id of 2 is
// ambiguous: 16 in the second register makes it an 816, 0 a 410B, both with 1024 words. If an id
// is 0 or 0xFFFF, or either window is missing, there is no chip, and the layer uses memory of its
// own for both registers and RAM.
TEST_F(SercosHALTest, TheRegisterWindowTellsTheChipAndItsRAM) {
  struct Case {
    const char* name;
    uint16_t uwId, uwId816;
    bool bRegs, bDPM;
    int32_t lType;
    uint16_t uwWords;
    bool bWindowDPM, bWindowRegs;
  } const cases[] = {
      {"816 small", 2, 16, true, true, CL_SercosHAL::kSercon816, 1024, true, true},
      {"816 large", 16, 0, true, true, CL_SercosHAL::kSercon816, 2048, true, true},
      {"410B", 2, 0, true, true, CL_SercosHAL::kSercon410B, 1024, true, true},
      {"nothing answers 0", 0, 16, true, true, CL_SercosHAL::kNoChip, 1024, false, false},
      {"nothing answers 0xFFFF", 0xFFFF, 16, true, true, CL_SercosHAL::kNoChip, 1024, false, false},
      {"no DPM window", 2, 16, true, false, CL_SercosHAL::kNoChip, 1024, false, false},
      {"no register window", 2, 16, false, true, CL_SercosHAL::kNoChip, 1024, false, false},
  };
  InTask([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Chip chip;
      chip.regs[SERCON_REG_ID] = c.uwId;
      chip.regs[SERCON_REG_ID816] = c.uwId816;
      CL_SercosHAL hal(c.bRegs ? chip.regs.data() : nullptr, c.bDPM ? chip.dpm.data() : nullptr, nullptr);
      EXPECT_EQ(hal.m_lChipType, c.lType);
      // A failed ASSERT leaves only the lambda, and with it the remaining cases.
      ASSERT_NE(hal.m_pDPM, nullptr);
      EXPECT_EQ(hal.m_pDPM->GetSize(), c.uwWords);
      EXPECT_EQ(hal.m_pDPM->m_puwDPM == chip.dpm.data(), c.bWindowDPM);
      EXPECT_EQ(hal.m_puwRegisterBaseAddress == chip.regs.data(), c.bWindowRegs);
      // The allocator marks the whole RAM free.
      EXPECT_EQ(hal.m_pDPM->m_puwDPM[c.uwWords - 1], 0xFFFF);
      // Without a chip the master's writes stay in the layer's own block.
      hal.WriteRegister(SERCON_REG_CYCLE, 0x23);
      // The register starts at 0, so 0x23 can only come from the write above. The read-back below
      // must work in both modes.
      EXPECT_EQ(chip.regs[SERCON_REG_CYCLE] == 0x23, c.bWindowRegs);
      EXPECT_EQ(hal.ReadRegister(SERCON_REG_CYCLE), 0x23);
    }
    // Running without a chip is a mode of its own and reports no error.
    EXPECT_TRUE(Texts().empty());
  });
}

// Bit 0x0010 of the MISC0 register lowers the limit from 16 to 4. The chip type counts as well:
// with id 2 the recorded limit is still 16MB, yet only 2 and 4 are allowed.
TEST_F(SercosHALTest, TheSlowClockLimitsTheBaudRate) {
  struct Case {
    uint16_t uwId, uwMisc;
    int32_t lMax;
    std::vector<int32_t> allowed;
  } const cases[] = {
      {16, 0x0000, SERCON816MAXBAUDRATE_16MB, {2, 4, 8, 16}},
      {16, 0x0010, SERCON816MAXBAUDRATE_4MB, {2, 4}},
      {2, 0x0000, SERCON816MAXBAUDRATE_16MB, {2, 4}},  // a 410B never runs faster
      {0, 0x0010, SERCON816MAXBAUDRATE_4MB, {2, 4}},   // read also without a chip
  };
  InTask([&] {
    for (const Case& c : cases) {
      Chip chip;
      chip.regs[SERCON_REG_ID] = c.uwId;
      chip.regs[SERCON_REG_MISC0] = c.uwMisc;
      CL_SercosHAL hal(chip.regs.data(), chip.dpm.data(), nullptr);
      EXPECT_EQ(hal.m_l816MaxBaudrate, c.lMax) << c.uwId << " " << c.uwMisc;
      std::vector<int32_t> v;
      // 1 and 32 lie just outside the allowed rates and must be refused in every case.
      for (int32_t l : {1, 2, 4, 8, 16, 32})
        if (hal.BaudrateAllowed(l)) v.push_back(l);
      EXPECT_EQ(v, c.allowed) << c.uwId << " " << c.uwMisc;
    }
  });
}

TEST_F(SercosHALTest, BitsChangeByReadModifyWriteAndIndexesBeyondTheMapAreRefused) {
  InTask([] {
    Chip chip;
    chip.regs[SERCON_REG_ID] = 16;
    chip.regs[SERCON_REG_CONTROL] = 0x0116;
    std::vector<uint16_t> past(8, 0x5A5A);
    CL_SercosHAL hal(chip.regs.data(), chip.dpm.data(), nullptr);
    // Clearing 0x10 turns 0x0116 into 0x0106. Bit 0x2 is already set there, so setting it changes
    // nothing, and 0x8 then gives 0x010E. The 0x0100 must survive all three steps.
    hal.ClearRegister(SERCON_REG_CONTROL, 0x10);
    EXPECT_EQ(chip.regs[SERCON_REG_CONTROL], 0x0106);
    hal.SetRegister(SERCON_REG_CONTROL, 0x2);
    EXPECT_EQ(chip.regs[SERCON_REG_CONTROL], 0x0106);
    hal.SetRegister(SERCON_REG_CONTROL, 0x8);
    EXPECT_EQ(chip.regs[SERCON_REG_CONTROL], 0x010E);
    hal.WriteRegister(SERCON_REG_ID816, 7);
    EXPECT_EQ(chip.regs[SERCON_REG_ID816], 7);
    EXPECT_TRUE(Texts().empty());
    // The first index past the map: the write is dropped and the read yields 0. Each of the two
    // calls reports a pair of texts, the code and the step.
    hal.WriteRegister(CL_SercosHAL::kLastRegister + 1, 1);
    EXPECT_EQ(hal.ReadRegister(CL_SercosHAL::kLastRegister + 1), 0);
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{"213:Err -411", "213:reg index", "213:Err -411", "213:reg index"}));
  });
}

TEST_F(SercosHALTest, ShowNamesTheChipAndItsLimit) {
  InTask([] {
    Chip chip;
    chip.regs[SERCON_REG_ID] = 16;
    chip.regs[SERCON_REG_MISC0] = 0x10;
    CL_SercosHAL hal(chip.regs.data(), chip.dpm.data(), nullptr);
    testing::internal::CaptureStdout();
    hal.Show(false);
    const std::string s = testing::internal::GetCapturedStdout();
    const size_t type = s.find("Type                 : Sercos 816\n");
    const size_t limit = s.find("m_l816MaxBaudrate    : SERCON816MAXBAUDRATE_4MB\n");
    const size_t dpm = s.find("DPM values:");
    EXPECT_NE(type, std::string::npos) << s;
    EXPECT_LT(type, limit) << s;
    EXPECT_LT(limit, dpm) << s;
    // npos is the largest size_t, so the comparison above would also hold if the DPM heading were
    // absent. Only this check rules that out.
    EXPECT_NE(dpm, std::string::npos) << s;
  });
}

// An allocator over 1024 words of plain memory.
struct Ram {
  // The members are initialised in the order of their declaration, so mem has to stay before dpm,
  // which takes its address.
  explicit Ram(uint16_t uwWords = 1024) : mem(uwWords, 0), dpm(mem.data(), uwWords, nullptr) {}
  std::vector<uint16_t> mem;
  CL_SercosDPM dpm;
  // Reads the allocator's RAM copy and not mem, the memory that stands for the chip. An index
  // without an address reads as 0.
  uint16_t Shadow(uint16_t i) { return dpm.GetRAMAddress(i) != nullptr ? *dpm.GetRAMAddress(i) : 0; }
};

// Blocks start at word 11, behind the header words 0 to 10, which leaves 1024 - 11 = 1013 words.
TEST_F(SercosDPMTest, TheWholeGapFitsAndOneWordMoreDoesNot) {
  InTask([] {
    Ram r;
    CL_SercosDPMBlock* p = r.dpm.Alloc(DPM_BLOCK_AT, 1013);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_uwIndex, 11);
    EXPECT_EQ(r.dpm.FreeSpace(), 0u);
    EXPECT_EQ(r.Shadow(11), 0x0101);  // the id's low byte in both bytes
    // The block borders on the gap, so its words return to it at once and are marked free.
    r.dpm.FreeX(p);
    EXPECT_EQ(r.dpm.GetFreeLow(), 11);
    EXPECT_EQ(r.Shadow(11), 0xFFFF);
    EXPECT_EQ(r.dpm.Alloc(DPM_BLOCK_AT, 1014), nullptr);
    EXPECT_EQ(r.dpm.Alloc(7, 10), nullptr);  // no such type
    // Both refused requests must leave the limits of the gap alone. The high limit is exclusive:
    // 1024 is one past the last word.
    EXPECT_EQ(r.dpm.GetFreeLow(), 11);
    EXPECT_EQ(r.dpm.GetFreeHigh(), 1024);
  });
}

// AT blocks are stacked upwards from word 11: 11, 21, 41, with the gap from 71. MDT blocks come
// down from the end: 1024 - 4 = 1020.
TEST_F(SercosDPMTest, DefragmentationMovesTheBlocksAndThePointersFollow) {
  InTask([] {
    Ram r;
    CL_SercosDPMBlock* a = r.dpm.Alloc(DPM_BLOCK_AT, 10);
    CL_SercosDPMBlock* b = r.dpm.Alloc(DPM_BLOCK_AT, 20);
    CL_SercosDPMBlock* c = r.dpm.Alloc(DPM_BLOCK_AT, 30);
    CL_SercosDPMBlock* m = r.dpm.Alloc(DPM_BLOCK_MDT, 4);
    ASSERT_TRUE(a && b && c && m);
    EXPECT_EQ(a->m_uwIndex, 11);
    EXPECT_EQ(b->m_uwIndex, 21);
    EXPECT_EQ(c->m_uwIndex, 41);
    EXPECT_EQ(m->m_uwIndex, 1020);
    // Stores the index of C, 41, in word 1020 + 3 = 1023 and marks that word as a pointer. The
    // mark is what lets the defragmentation find and correct it.
    r.dpm.WritePointer(m, 3, c);
    r.dpm.Write(c, 0, 0xC0DE);
    r.dpm.MarkCopyToRAM(c, 1, 2);
    EXPECT_EQ(r.dpm.Read(m, 3), 41);
    r.dpm.FreeX(b);
    EXPECT_EQ(r.dpm.GetFreeLow(), 71);  // a hole below C stays until it moves
    r.dpm.Defragmentation();
    // C moves down by the 20 words of the freed B, from 41 to 21. Its contents and its copy marks
    // move along: words 42 and 43 become 22 and 23.
    EXPECT_EQ(a->m_uwIndex, 11);
    EXPECT_EQ(c->m_uwIndex, 21);
    EXPECT_EQ(r.dpm.Read(m, 3), 21);
    EXPECT_EQ(r.dpm.Read(c, 0), 0xC0DE);
    EXPECT_TRUE(r.dpm.IsCopyToRAM(22));
    EXPECT_TRUE(r.dpm.IsCopyToRAM(23));
    EXPECT_FALSE(r.dpm.IsCopyToRAM(42));
    EXPECT_TRUE(r.dpm.IsPointer(1023));
    EXPECT_EQ(r.dpm.GetFreeLow(), 51);
    // The words left behind at the upper end of the low area, 51 to 70, get a filler of their own,
    // different from the 0xFFFF of freed words.
    for (uint16_t i = 51; i < 71; i++) ASSERT_EQ(r.Shadow(i), 0xAAAA) << i;
    EXPECT_EQ(r.dpm.IndexToDPMBlock(21), c);
    // C now covers words 21 to 50, so 25 lies inside it. IndexToDPMBlock and AddressToDPMBlock are
    // asked for its first word.
    EXPECT_EQ(r.dpm.FindDPMBlock(25, false), c);
    EXPECT_EQ(r.dpm.FindDPMBlock(25, true), nullptr);
    EXPECT_EQ(r.dpm.AddressToDPMBlock(&r.mem[21]), c);
    EXPECT_TRUE(Texts().empty());
  });
}

TEST_F(SercosDPMTest, ABlockLargerThanTheGapMovesTheOthersFirst) {
  InTask([] {
    Ram r;
    r.dpm.Alloc(DPM_BLOCK_AT, 10);
    CL_SercosDPMBlock* b = r.dpm.Alloc(DPM_BLOCK_AT, 20);
    CL_SercosDPMBlock* c = r.dpm.Alloc(DPM_BLOCK_AT, 30);
    r.dpm.Alloc(DPM_BLOCK_MDT, 4);
    r.dpm.FreeX(b);
    // The gap is 1020 - 71 = 949 words.
    CL_SercosDPMBlock* d = r.dpm.Alloc(DPM_BLOCK_AT, 955);
    ASSERT_NE(d, nullptr);
    // Moving C from 41 to 21 lets the gap start at 51 and grow to 1020 - 51 = 969 words, enough
    // for the 955. Alloc does this by itself, so any block index read before an Alloc may be out
    // of date after it.
    EXPECT_EQ(c->m_uwIndex, 21);
    EXPECT_EQ(d->m_uwIndex, 51);
  });
}

// The high area grows downwards: 1024 - 2 = 1022, then 1012, then 1006. The lowest block is the
// one next to the gap.
TEST_F(SercosDPMTest, TheHighAreaGivesBackOnlyItsLowestBlockAtOnce) {
  InTask([] {
    Ram r;
    CL_SercosDPMBlock* em = r.dpm.Alloc(DPM_BLOCK_EM, 2);
    CL_SercosDPMBlock* m1 = r.dpm.Alloc(DPM_BLOCK_MDT, 10);
    CL_SercosDPMBlock* m2 = r.dpm.Alloc(DPM_BLOCK_MDT, 6);
    ASSERT_TRUE(em && m1 && m2);
    EXPECT_EQ(em->m_uwIndex, 1022);
    EXPECT_EQ(m1->m_uwIndex, 1012);
    EXPECT_EQ(m2->m_uwIndex, 1006);
    r.dpm.FreeX(m1);  // not the lowest: a hole
    EXPECT_EQ(r.dpm.GetFreeHigh(), 1006);
    r.dpm.Defragmentation();
    EXPECT_EQ(em->m_uwIndex, 1022);
    // M2 moves up against EM: 1022 - 6 = 1016. The ten words it leaves, 1006 to 1015, get the high
    // area's filler.
    EXPECT_EQ(m2->m_uwIndex, 1016);
    EXPECT_EQ(r.dpm.GetFreeHigh(), 1016);
    for (uint16_t i = 1006; i < 1016; i++) ASSERT_EQ(r.Shadow(i), 0xBBBB) << i;
    r.dpm.FreeX(m2);  // the lowest: back at once
    EXPECT_EQ(r.dpm.GetFreeHigh(), 1022);
    Ram big(2048);
    CL_SercosDPMBlock* p = big.dpm.Alloc(DPM_BLOCK_MDT, 40);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_uwIndex, 2048 - 40);
  });
}

TEST_F(SercosDPMTest, ABlockOfNeitherListAndANullPointerTargetChangeOnlyFlags) {
  InTask([] {
    Ram r;
    CL_SercosDPMBlock* a = r.dpm.Alloc(DPM_BLOCK_AT, 10);
    CL_SercosDPMBlock* b = r.dpm.Alloc(DPM_BLOCK_AT, 10);
    CL_SercosDPMBlock* m = r.dpm.Alloc(DPM_BLOCK_MDT, 4);
    r.dpm.WritePointer(m, 0, b);
    // A null target only removes the pointer mark; the word keeps the old index of B, 21.
    r.dpm.WritePointer(m, 0, nullptr);
    EXPECT_FALSE(r.dpm.IsPointer(m->m_uwIndex));
    EXPECT_EQ(r.dpm.Read(m, 0), 21);
    r.dpm.MarkCopyToDPM(m, 1, 1);
    CL_SercosDPMBlock stray = *m;  // a copy that no list holds
    // Freeing a block that is in neither list clears the copy marks of its words, but the real
    // block stays allocated and the gap keeps its limit.
    r.dpm.FreeX(&stray);
    EXPECT_FALSE(r.dpm.IsCopyToDPM(m->m_uwIndex + 1));
    EXPECT_EQ(r.dpm.GetFreeHigh(), 1020);
    EXPECT_EQ(r.dpm.IndexToDPMBlock(1020), m);
    r.dpm.FreeX(a);
    r.dpm.Defragmentation();
    EXPECT_EQ(b->m_uwIndex, 11);
    EXPECT_EQ(r.dpm.Read(m, 0), 21);  // no longer a pointer: not corrected
  });
}

// With a block as argument a transfer copies all its words; without one it copies just the marked
// words of the RAM. The AT block lies at 11 to 14, the MDT block at 1020 to 1023.
TEST_F(SercosDPMTest, TransfersCopyWholeBlocksOrTheMarkedWords) {
  InTask([] {
    Ram r;
    CL_SercosDPMBlock* at = r.dpm.Alloc(DPM_BLOCK_AT, 4);
    CL_SercosDPMBlock* mdt = r.dpm.Alloc(DPM_BLOCK_MDT, 4);
    const uint16_t w[4] = {1, 2, 3, 4};
    r.dpm.WriteBlock(mdt, 0, w, 4);
    r.dpm.RAMToDPM(mdt);
    EXPECT_EQ(r.mem[1020], 1);
    EXPECT_EQ(r.mem[1023], 4);
    // Write changes only the RAM copy. Both words are new there, but word 2 alone is marked, so
    // the chip's word 1021 keeps the 2 from the block transfer.
    r.dpm.Write(mdt, 1, 20);
    r.dpm.Write(mdt, 2, 30);
    r.dpm.MarkCopyToDPM(mdt, 2, 1);
    r.dpm.RAMToDPM();
    EXPECT_EQ(r.mem[1021], 2);   // not marked
    EXPECT_EQ(r.mem[1022], 30);  // marked
    r.mem[11] = 0x11;
    r.mem[12] = 0x12;
    r.dpm.MarkCopyToRAM(at, 1, 1);
    r.dpm.DPMToRAM();
    EXPECT_EQ(r.dpm.Read(at, 1), 0x12);
    // Word 0 was not marked and must not have been fetched yet.
    EXPECT_NE(r.dpm.Read(at, 0), 0x11);
    r.dpm.DPMToRAM(at);
    EXPECT_EQ(r.dpm.Read(at, 0), 0x11);
    r.mem[5] = 0x55;
    // A direct read takes the chip's value and also stores it in the RAM copy.
    EXPECT_EQ(r.dpm.ReadDirect(5), 0x55);
    EXPECT_EQ(r.Shadow(5), 0x55);
    // Word 10 is the last header word. Word 11 belongs to the first block, so the same call is
    // refused there and the chip's word keeps its 0x11.
    r.dpm.WriteHeader(10, 7);
    EXPECT_EQ(r.mem[10], 7);
    EXPECT_TRUE(Texts().empty());
    r.dpm.WriteHeader(11, 7);
    EXPECT_EQ(r.mem[11], 0x11);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"213:Err -475", "213:invalid index"}));
  });
}

// The block has 4 words, 11 to 14, so offset 4 is the first one past it. Two words too many or one
// makes no difference: 2 + 3 and 0 + 5 both exceed 4. 1024 is the first index past the RAM, and
// buf is memory outside it.
TEST_F(SercosDPMTest, RefusedAccessesAreReportedAndTouchNothing) {
  InTask([] {
    Ram r;
    CL_SercosDPMBlock* b = r.dpm.Alloc(DPM_BLOCK_AT, 4);
    const uint16_t before = r.Shadow(11);
    uint16_t buf[8] = {};
    struct Case {
      const char* name;
      // Operations without a result return 0 and those that give a pointer return whether it is
      // set, so one check for 0 serves all cases.
      std::function<uint32_t()> op;
      std::string text;
    } const cases[] = {
        {"read null", [&] { return r.dpm.Read(nullptr, 0); }, "pDPMBlock == NULL"},
        {"write past", [&] { r.dpm.Write(b, 4, 1); return 0u; }, "invalid index4"},
        {"mask past", [&] { r.dpm.MaskSet(b, 9, 1, 1); return 0u; }, "invalid index9"},
        {"pointer null", [&] { r.dpm.WritePointer(nullptr, 0, b); return 0u; }, "pDPMBlock == NULL"},
        {"block over", [&] { r.dpm.WriteBlock(b, 2, buf, 3); return 0u; }, "DPM overflow"},
        {"mark over", [&] { r.dpm.MarkCopyToDPM(b, 0, 5); return 0u; }, "DPM overflow"},
        {"clear null", [&] { r.dpm.ClearBlock(nullptr, 0, 1); return 0u; }, "pDPMBlock == NULL"},
        {"address index", [&] { return static_cast<uint32_t>(r.dpm.GetDPMAddress(1024) != nullptr); },
         "invalid index1024"},
        {"direct index", [&] { return static_cast<uint32_t>(r.dpm.ReadDirect(2000)); }, "invalid index2000"},
        {"outside", [&] { return static_cast<uint32_t>(r.dpm.AddressToDPMBlock(buf) != nullptr); },
         "invalid mem add"},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(c.op(), 0u) << c.name;
      // The controller keeps 14 characters of a text.
      EXPECT_EQ(Texts(), (std::vector<std::string>{"213:Err -475", "213:" + c.text.substr(0, 14)})) << c.name;
    }
    // Word 11 still holds the block's mark, and word 15, the first one behind the block, is still
    // free.
    EXPECT_EQ(r.Shadow(11), before);
    EXPECT_EQ(r.Shadow(15), 0xFFFF);
    EXPECT_FALSE(r.dpm.IsCopyToDPM(11));
    EXPECT_EQ(r.dpm.IndexToDPMBlock(1024), nullptr);
  });
}

// bSeen tells a snapshot with zero counts from a hook that never ran.
struct Snapshot {
  uint16_t uwLow = 0, uwHigh = 0, uwFirstLow = 0;
  bool bSeen = false;
};
// The hook below captures nothing, so it can pass its result on only through an object with static
// storage.
Snapshot s_stSeen;

TEST_F(SercosDPMTest, TheMonitorSnapshotCountsBothAreas) {
  InTask([] {
    CL_SercosDPMNeighbours::m_pfnSercosMonitorAppend = [](const S_SercosDPMSnapshot& st) {
      s_stSeen = {st.uwLowCount, st.uwHighCount, st.puwLow != nullptr ? st.puwLow[0] : uint16_t{0}, true};
    };
    struct Case {
      uint16_t uwLow, uwHigh, uwWantLow, uwWantHigh;
    } const cases[] = {{20, 3, 20, 1}, {20, 1, 20, 0}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
      Ram r;
      if (c.uwLow != 0) r.dpm.Alloc(DPM_BLOCK_AT, c.uwLow);
      if (c.uwHigh != 0) r.dpm.Alloc(DPM_BLOCK_MDT, c.uwHigh);
      // Without this reset a case could pass on the values of the one before.
      s_stSeen = {};
      r.dpm.AppendToSercosMonitor();
      EXPECT_TRUE(s_stSeen.bSeen);
      EXPECT_EQ(s_stSeen.uwLow, c.uwWantLow) << c.uwLow << "/" << c.uwHigh;
      EXPECT_EQ(s_stSeen.uwHigh, c.uwWantHigh) << c.uwLow << "/" << c.uwHigh;
    }
    // The hook is static and would outlive this test, so it is taken out again.
    CL_SercosDPMNeighbours::m_pfnSercosMonitorAppend = nullptr;
  });
}

}  // namespace
