// The telegram list of the Sercos II chip: the word layouts of MDT, AT
// and end marker as prepared in the allocator's shadow and copied to the
// chip, the chain between them, the data-container lists, re-sizing, and
// the container test against the MDT's block.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DiagTestDoubles.h"
#include "ErrorController.h"
#include "GlobalDebug.h"
#include "SercosAT.h"
#include "SercosDPM.h"
#include "SercosErrorTexts.h"
#include "SercosHAL.h"
#include "SercosMDT.h"
#include "SercosTelegram.h"
#include "msgQLib.h"

using namespace diagtest;
using namespace sercostest;

namespace {

using SercosTelegramTest = DiagFixture;

// A SERCON410B over plain memory: 1024 words of RAM behind the allocator.
struct Chip {
  // The HAL gets raw pointers into both vectors, so they are sized once here and must not be
  // resized or reassigned while it lives.
  Chip() : regs(129, 0), ram(1024, 0) {
    regs[0] = 2;
    hal = std::make_unique<CL_SercosHAL>(regs.data(), ram.data(), nullptr);
  }
  CL_SercosDPM& dpm() { return *hal->m_pDPM; }
  // Reads the allocator's copy of the word, not the chip's; a test that wants the chip's value
  // reads ram directly.
  uint16_t Shadow(uint16_t i) { return *dpm().GetRAMAddress(i); }
  // The chip's words of the entry equal the shadow's.
  bool ChipMatches(const CL_SercosTelegram& t) {
    // GetIndex is the entry's first word counted from the start of the RAM, so the same index
    // addresses ram and the shadow. It has to be fetched anew after a defragmentation or a
    // re-sizing.
    for (uint16_t w = 0; w < t.GetSize(); w++)
      if (ram[t.GetIndex() + w] != Shadow(static_cast<uint16_t>(t.GetIndex() + w))) return false;
    return true;
  }
  // The member order matters: hal comes last, so it is built after the two vectors it points into
  // and destroyed before them.
  std::vector<uint16_t> regs;
  std::vector<uint16_t> ram;
  std::unique_ptr<CL_SercosHAL> hal;
};

// The debug lines of the telegrams (module 5, submodule 8) that fn
// writes at level 2: from the queue when there is one, else as printed.
std::string DebugLines(const std::function<void()>& fn) {
  // The debug switches are global to the process, so both are saved here and put back after fn;
  // otherwise later tests would run with level 2. fn must not capture stdout itself, since gtest
  // allows one capture at a time.
  const bool bGlobal = CL_GlobalDebug::GetGlobalDebug();
  const unsigned char ucLevel = CL_GlobalDebug::GetModuleLevel(5, 8);
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleLevel(5, 8, 2);
  testing::internal::CaptureStdout();
  fn();
  std::string s = testing::internal::GetCapturedStdout();
  CL_GlobalDebug::SetModuleLevel(5, 8, ucLevel);
  CL_GlobalDebug::SetGlobalDebug(bGlobal);
  S_GlobalDebugMsg msg;
  // NO_WAIT ends the loop as soon as the queue is empty; a receive that returns another size ends
  // it too.
  while (CL_GlobalDebug::m_pMsgQueue != nullptr &&
         msgQReceive(CL_GlobalDebug::m_pMsgQueue, reinterpret_cast<char*>(&msg), sizeof msg, NO_WAIT) ==
             static_cast<int>(sizeof msg))
    s += msg.acText;
  return s;
}

// Each case builds one entry through its make function, prepares it as the last of the chain, and
// then compares the shadow, the chip's RAM and the transfer marks of the allocator.
TEST_F(SercosTelegramTest, EachEntryIsLaidOutWordByWord) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<CL_SercosTelegram>(CL_SercosHAL*)> make;
    uint16_t uwWords;
    // Only the words listed here are compared by value. The two sets below are complete instead: a
    // word missing from them must not be marked for that direction.
    std::vector<std::pair<uint16_t, uint16_t>> words;  // word, value after the preparation
    std::set<uint16_t> toChip;                         // words the cyclic transfer writes
    std::set<uint16_t> fromChip;                       // words the cyclic transfer reads
  };
  const Case cases[] = {
      {"MDT with two containers",
       [](CL_SercosHAL* pHAL) {
         auto p = std::make_unique<CL_SercosMDT>();
         EXPECT_EQ(p->Init(pHAL, 0, nullptr), 0);
         p->SetAddress(255);
         p->SetTransmitType(2);
         p->SetTime(40);
         // A container takes one control word and then its data. The first therefore has its
         // control word at 4 and data at 5 and 6, the second has 7 and 8 to 13, which makes 4 + 3
         // + 7 = 14 words. Word 2 counts the data alone, 2 + 6 = 8. A control word is the size
         // plus 0x4000, or plus 0xC000 for the last container.
         p->AddDataContainer(1, 2);
         p->AddDataContainer(4, 6);
         EXPECT_EQ(p->InitDataContainers(), 0);
         return p;
       },
       14,
       {{0, 0x50FF}, {1, 40}, {2, 8}, {4, 0x4002}, {7, 0xC006}},
       {5, 6, 8, 9, 10, 11, 12, 13},
       {}},
      {"MDT without containers",
       [](CL_SercosHAL* pHAL) {
         auto p = std::make_unique<CL_SercosMDT>();
         EXPECT_EQ(p->Init(pHAL, 0, nullptr), 0);
         EXPECT_EQ(p->InitDataContainers(), 0);
         return p;
       },
       4,
       {{0, 0x4000}, {2, 0}},
       {},
       {}},
      {"AT with one container",
       [](CL_SercosHAL* pHAL) {
         auto p = std::make_unique<CL_SercosAT>();
         EXPECT_EQ(p->Init(pHAL, 0, nullptr), 0);
         p->SetAddress(1);
         p->SetAddressCheck(1);
         p->SetTimeCheck(1);
         p->SetTime(250);
         p->SetPosition(9);
         // An AT has five header words, and its container puts two words before the data: control
         // word 5 and position word 6. With the data at 7 to 12 that makes 5 + 2 + 6 = 13 words.
         // Word 0 is the address 1 plus 0x0800 for the address check and 0x1000 for the time
         // check.
         p->AddDataContainer(6);
         EXPECT_EQ(p->InitDataContainers(), 0);
         return p;
       },
       13,
       {{0, 0x1801}, {1, 250}, {2, 6}, {4, 0}, {5, 0xC006}, {6, 9}},
       {},
       {0, 4, 7, 8, 9, 10, 11, 12}},
      {"end marker",
       [](CL_SercosHAL* pHAL) {
         auto p = std::make_unique<CL_SercosEM>();
         EXPECT_EQ(p->Init(pHAL, nullptr), 0);
         // The marker word is there from Init on, before any preparation; only the time is filled
         // in later.
         EXPECT_EQ(p->ReadWord(0), 0xC000);
         EXPECT_EQ(p->ReadWord(1), 0);
         p->SetTime(3300);
         return p;
       },
       2,
       {{0, 0xC000}, {1, 3300}},
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InTask([&] {
      // Declared before the entry, so the entry is destroyed first and can give its block back
      // while the allocator still exists.
      Chip chip;
      // Words the entry leaves alone start dirty.
      std::unique_ptr<CL_SercosTelegram> t = c.make(chip.hal.get());
      ASSERT_EQ(t->GetSize(), c.uwWords);
      uint16_t uwIndex = 0;
      // Without a successor the entry is the last one. The output receives the entry's own index,
      // not that of a neighbour.
      ASSERT_EQ(t->PrepareTelegramProcessing(nullptr, &uwIndex), 0);
      EXPECT_EQ(uwIndex, t->GetIndex());
      for (const auto& [w, v] : c.words) EXPECT_EQ(t->ReadWord(w), v) << "word " << w;
      EXPECT_TRUE(chip.ChipMatches(*t));
      for (uint16_t w = 0; w < t->GetSize(); w++) {
        const uint16_t i = static_cast<uint16_t>(t->GetIndex() + w);
        // Both directions are checked for every word, so a mark too many fails just like a missing
        // one.
        EXPECT_EQ(chip.dpm().IsCopyToDPM(i), c.toChip.count(w) != 0) << "word " << w;
        EXPECT_EQ(chip.dpm().IsCopyToRAM(i), c.fromChip.count(w) != 0) << "word " << w;
        EXPECT_FALSE(chip.dpm().IsPointer(i)) << "the last entry points nowhere";
      }
      EXPECT_TRUE(Texts().empty());
    });
  }
}

TEST_F(SercosTelegramTest, EntriesChainAndTheChainFollowsADefragmentation) {
  InTask([] {
    Chip chip;
    CL_SercosEM em;
    ASSERT_EQ(em.Init(chip.hal.get(), nullptr), 0);
    // Allocated between the end marker and the MDT so that freeing it later leaves a hole next to
    // the MDT; without it the defragmentation would have nothing to move.
    auto filler = std::make_unique<CL_SercosMDT>();
    ASSERT_EQ(filler->Init(chip.hal.get(), 6, nullptr), 0);
    CL_SercosMDT mdt;
    ASSERT_EQ(mdt.Init(chip.hal.get(), 2, nullptr), 0);
    CL_SercosAT at;
    ASSERT_EQ(at.Init(chip.hal.get(), 0, nullptr), 0);
    at.AddDataContainer(2);
    ASSERT_EQ(at.InitDataContainers(), 0);

    uint16_t uwIndex = 0;
    // Prepared from the end of the chain to its head, each call being handed the entry that
    // follows. Word 3 then holds the successor's index: AT to MDT to end marker.
    ASSERT_EQ(em.PrepareTelegramProcessing(nullptr, &uwIndex), 0);
    ASSERT_EQ(mdt.PrepareTelegramProcessing(&em, &uwIndex), 0);
    ASSERT_EQ(at.PrepareTelegramProcessing(&mdt, &uwIndex), 0);
    EXPECT_EQ(at.ReadWord(3), mdt.GetIndex());
    EXPECT_EQ(mdt.ReadWord(3), em.GetIndex());
    // The pointer mark tells the allocator that this word holds an index, which must be rewritten
    // when the block it names moves.
    EXPECT_TRUE(chip.dpm().IsPointer(static_cast<uint16_t>(at.GetIndex() + 3)));
    EXPECT_TRUE(chip.dpm().IsPointer(static_cast<uint16_t>(mdt.GetIndex() + 3)));
    EXPECT_EQ(chip.ram[at.GetIndex() + 3], mdt.GetIndex()) << "the chip has the link";

    // The hole above the MDT closes: the MDT moves up, the AT's link follows.
    const uint16_t uwMDTBefore = mdt.GetIndex();
    const uint16_t uwEM = em.GetIndex();
    filler.reset();
    chip.dpm().Defragmentation();
    EXPECT_NE(mdt.GetIndex(), uwMDTBefore);
    EXPECT_EQ(em.GetIndex(), uwEM);
    // No entry has been prepared again since the move, so the new link can only come from the
    // defragmentation itself.
    EXPECT_EQ(at.ReadWord(3), mdt.GetIndex());
    EXPECT_EQ(mdt.ReadWord(3), uwEM);

    // The base class has no entry to prepare.
    CL_SercosTelegram base;
    // Starts at a value other than 0 to show that the failing call still writes the output.
    uwIndex = 5;
    EXPECT_EQ(base.PrepareTelegramProcessing(&at, &uwIndex), -1);
    EXPECT_EQ(uwIndex, 0);
    EXPECT_TRUE(Texts().empty());
  });
}

TEST_F(SercosTelegramTest, ContainerListKeepsOrderAndCountsOffsets) {
  CL_SercosDataContainerList l;
  EXPECT_EQ(l.Add(1, 2), 0);
  EXPECT_EQ(l.Add(3, 6), 0);
  EXPECT_EQ(l.Add(5, 8), 0);
  EXPECT_EQ(l.Add(3, 4), 0);  // an update moves the container to the end
  std::vector<uint32_t> order;
  for (const CL_SercosDataContainer* p = l.First(); p != nullptr; p = p->m_pNext) order.push_back(p->m_uAddress);
  EXPECT_EQ(order, (std::vector<uint32_t>{1, 5, 3}));
  // The second argument is the number of extra words counted for each container. The order is now
  // 1, 5, 3 with sizes 2, 8, 4, so address 5 starts at 2 + 1 = 3, address 3 at 3 + 8 + 1 = 12, and
  // the total is 12 + 4 + 1 = 17.
  EXPECT_EQ(l.GetOffset(3, 1), 12u);
  EXPECT_EQ(l.GetOffset(5, 1), 3u);
  EXPECT_EQ(l.GetOffset(1, 1), 0u);
  EXPECT_EQ(l.GetTotalSize(1), 17u);
  EXPECT_EQ(l.GetOffset(17, 1), 17u) << "an absent address stands behind them all";
  // An absent address yields 0 without the extra word, while a present one includes it: address 3
  // below gives 4 + 2 = 6.
  EXPECT_EQ(l.GetSize(7, 1), 0u);
  EXPECT_EQ(l.GetSize(3, 2), 6u);
  l.Rem(5);
  EXPECT_EQ(l.GetOffset(3, 1), 3u);
  l.RemAll();
  EXPECT_EQ(l.First(), nullptr);
  EXPECT_EQ(l.GetTotalSize(1), 0u);
}

TEST_F(SercosTelegramTest, ResizingKeepsTheWordsAndAFailureKeepsTheBlock) {
  InTask([] {
    Chip chip;
    CL_SercosMDT mdt;
    ASSERT_EQ(mdt.Init(chip.hal.get(), 10, nullptr), 0);
    ASSERT_EQ(mdt.GetSize(), 14);
    // Each word gets a value of its own, so a word lost or shifted by the re-sizing shows up.
    for (uint16_t w = 0; w < 14; w++) mdt.WriteWord(w, static_cast<uint16_t>(0x100 + w));
    const CL_SercosDPMBlock* pBlock = mdt.GetDPMBlock();
    EXPECT_EQ(mdt.SetSize(DPM_BLOCK_MDT, 14), 0);
    EXPECT_EQ(mdt.GetDPMBlock(), pBlock) << "the same size keeps the block";

    const uint16_t uwOld = mdt.GetIndex();
    EXPECT_EQ(mdt.SetSize(DPM_BLOCK_MDT, 9), 0);
    EXPECT_EQ(mdt.GetSize(), 9);
    // The smaller entry lies in another place, so the words compared next were really copied and
    // not just left standing.
    EXPECT_NE(mdt.GetIndex(), uwOld);
    for (uint16_t w = 0; w < 9; w++) EXPECT_EQ(mdt.ReadWord(w), 0x100 + w);

    // Fetched again because the re-sizing replaced the block; the earlier pointer must no longer
    // be used.
    pBlock = mdt.GetDPMBlock();
    // 2000 words cannot fit into the chip's 1024. The failed request must leave the entry usable,
    // with its old block, size and contents.
    EXPECT_EQ(mdt.SetSize(DPM_BLOCK_MDT, 2000), CL_SercosTelegram::kErrAlloc);
    EXPECT_EQ(mdt.GetDPMBlock(), pBlock);
    EXPECT_EQ(mdt.GetSize(), 9);
    EXPECT_EQ(mdt.ReadWord(8), 0x108);

    CL_SercosAT big;
    const std::string sLog =
        DebugLines([&] { EXPECT_EQ(big.Init(chip.hal.get(), 2000, nullptr), CL_SercosTelegram::kErrAlloc); });
    EXPECT_NE(sLog.find("Can not allocate DPM for telegram"), std::string::npos) << sLog;
    // Unlike the re-sizing above, a first allocation that fails has no earlier block to fall back
    // on.
    EXPECT_EQ(big.GetDPMBlock(), nullptr);
    CL_SercosAT none;
    EXPECT_EQ(none.Init(nullptr, 2, nullptr), CL_SercosTelegram::kErrAlloc);
    EXPECT_TRUE(Texts().empty());
  });
}

// A container is tested by its last word: the Part-of-the-MDT's words run
// from 4 + offset to 4 + offset + size, all inside the entry.
TEST_F(SercosTelegramTest, AContainerReachingPastTheMDTIsRefusedAndNothingIsCopied) {
  struct Case {
    const char* name;
    uint16_t uwSize;
    int32_t lResult;
  } const cases[] = {
      {"last word the MDT's last", 1, 0},
      {"one word past (offset + size still inside)", 2, CL_SercosTelegram::kErrContainer},
      {"far past", 40, CL_SercosTelegram::kErrContainer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InTask([&] {
      Chip chip;
      CL_ErrorController err(kErrorTable, 0);
      CL_SercosMDT mdt;
      // InitDataContainers is not called here, so the entry stays at 4 + 2 = 6 words, 0 to 5,
      // instead of growing to fit. The container's control word is word 4: size 1 ends at word 5,
      // the last one, and size 2 would end at word 6.
      ASSERT_EQ(mdt.Init(chip.hal.get(), 2, &err), 0);  // 6 words
      mdt.SetAddress(3);
      mdt.AddDataContainer(3, c.uwSize);
      // Taken after Init, so any difference found later comes from the preparation alone.
      const std::vector<uint16_t> before = chip.ram;
      uint16_t uwIndex = 0;
      EXPECT_EQ(mdt.PrepareTelegramProcessing(nullptr, &uwIndex), c.lResult);
      if (c.lResult == 0) {
        EXPECT_EQ(mdt.ReadWord(4), 0xC000 | c.uwSize);
        EXPECT_TRUE(chip.ChipMatches(mdt));
        EXPECT_TRUE(Texts().empty());
      } else {
        EXPECT_EQ(chip.ram, before) << "the chip's block is unchanged";
        EXPECT_FALSE(chip.dpm().IsCopyToDPM(static_cast<uint16_t>(mdt.GetIndex() + 5)));
        // The controller keeps 14 characters of a text.
        EXPECT_EQ(Texts(), (std::vector<std::string>{"61:Err -411", "62:Data container"}));
      }
    });
  }
}

TEST_F(SercosTelegramTest, PrintShowsTheHeaderAndTheChipsData) {
  InTask([] {
    Chip chip;
    CL_SercosAT at;
    ASSERT_EQ(at.Init(chip.hal.get(), 0, nullptr), 0);
    at.SetAddress(7);
    at.SetAddressCheck(1);
    at.AddDataContainer(2);
    ASSERT_EQ(at.InitDataContainers(), 0);
    // Has to come before the chip's words are set below, because the preparation copies the shadow
    // to the chip and would overwrite them. The index output is optional.
    ASSERT_EQ(at.PrepareTelegramProcessing(nullptr, nullptr), 0);
    // The drive's status word as the chip received it.
    chip.ram[at.GetIndex() + 7] = 0xBEEF;
    chip.ram[at.GetIndex() + 8] = 0x0001;
    testing::internal::CaptureStdout();
    at.Print();
    const std::string s = testing::internal::GetCapturedStdout();
    EXPECT_NE(s.find("AT header: " + std::to_string(at.GetIndex()) + "\n"), std::string::npos) << s;
    // 0x0807 is the address 7 plus 0x0800 for the address check.
    EXPECT_NE(s.find(" MISC 0x0807: ADR=7 ACHK\n"), std::string::npos) << s;
    EXPECT_NE(s.find(" LEN=2 SCMASTER LASTDC\n"), std::string::npos) << s;
    EXPECT_NE(s.find(" DATA 0x0007: 0xbeef 0x0001\n"), std::string::npos) << s;
    EXPECT_EQ(at.ReadWord(7), 0xBEEF) << "the print refreshed the shadow";
  });
}

}  // namespace
