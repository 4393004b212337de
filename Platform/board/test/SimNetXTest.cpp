// The netX hardware of the board: the fitting read from the card, what
// each option slot shows at its start on both hardware types, and the
// register page's checks of the host's accesses.
#include "SimNetX.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Board.h"
#include "card.h"
#include "netXDpm.h"
#include "regAccess.h"

namespace {

using Module = SimNetXSlotModule;

// Checks the simulated netX hardware on three levels. The table test feeds card texts straight to
// the fitting parser, without a board. The fixture tests write the same kind of text to a
// temporary card, create a whole board from it and read the option slots through the board's
// windows, as a host would. The last test makes both defined and undefined register accesses and
// counts the violations the board records. The fixture fails a test if its board still holds
// violations at the end, so a test that provokes them must take them itself.
struct FittingCase {
  const char* text;
  int hwType;
  bool onboard;
  Module left, right;
  uint8_t leftRevision;
  const char* error;  // the first line named, null for none
};

// A refused line leaves its field at the default and parsing goes on: Revision=16 keeps
// leftRevision at 1, and on hardware type 1 the refused right module does not stop the [Left]
// section after it.
const FittingCase kFittings[] = {
    {"", 0, true, Module::None, Module::None, 1, nullptr},
    {"[Onboard]\nPresent=0\n", 0, false, Module::None, Module::None, 1, nullptr},
    {"; comment\n[left]\n module = xq-ne \n[RIGHT]\nModule=XQ-P # the PROFIBUS one\n", 0, true, Module::XqNe,
     Module::XqP, 1, nullptr},
    {"[Left]\nModule=XQ-C\nRevision=0xA\n", 0, true, Module::XqC, Module::None, 10, nullptr},
    {"[Left]\nModule=XQ-Z\n", 0, true, Module::None, Module::None, 1,
     "line 2: Module=XQ-Z: unknown module (none, XQ-NE, XQ-C, XQ-P)"},
    {"[Right]\nModule=XQ-NE\n[Left]\nModule=XQ-C\n", 1, true, Module::XqC, Module::None, 1,
     "line 2: Module=XQ-NE: the right window holds the FPGA's CAN controller on this board"},
    {"[Onboard]\nPresent=2\n", 0, true, Module::None, Module::None, 1, "line 2: Present=2: 0 or 1"},
    {"[Left]\nRevision=16\nModule\n", 0, true, Module::None, Module::None, 1, "line 2: Revision=16: 0 to 15"},
    {"[Middle]\nModule=XQ-C\n[Left]\nSpeed=3\n", 0, true, Module::None, Module::None, 1,
     "line 1: [Middle]: unknown section (Onboard, Left, Right)"},
};

TEST(SimNetXFitting, EachLineIsTakenOrNamed) {
  for (const FittingCase& c : kFittings) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> errors;
    const SimNetXFitting f = simNetXParseFitting(c.text, c.hwType, &errors);
    EXPECT_EQ(f.onboard, c.onboard);
    EXPECT_EQ(f.left, c.left);
    EXPECT_EQ(f.right, c.right);
    EXPECT_EQ(f.leftRevision, c.leftRevision);
    if (c.error == nullptr) {
      // The message is streamed only when the check fails, that is when errors has an entry, so
      // front() is not called on an empty vector.
      EXPECT_TRUE(errors.empty()) << errors.front();
    } else {
      // This has to be an ASSERT because the next line calls front().
      ASSERT_FALSE(errors.empty());
      EXPECT_EQ(errors.front(), c.error);
    }
  }
  // The last two cases name every line they cannot take.
  std::vector<std::string> errors;
  simNetXParseFitting("[Middle]\nModule=XQ-C\n[Left]\nSpeed=3\nModule\n", 0, &errors);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[1], "line 4: Speed=3: unknown key");
  EXPECT_EQ(errors[2], "line 5: Module: not key = value");
}

class NetXBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it cannot be a pointer to a literal.
    char tmpl[] = "/tmp/netx-board-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_card = tmpl;
    ASSERT_EQ(mkdir((m_card + "/SIM").c_str(), 0755), 0);
    ASSERT_TRUE(host::cardSetRoot(m_card.c_str()));
  }
  void TearDown() override {
    if (m_board) {
      // The violations belong to the board and must be fetched before it is reset.
      for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    }
    m_board.reset();
    std::system(("rm -rf " + m_card).c_str());
  }
  // The description must be on the card before Board::create, and the temporary stream closes at
  // the end of its statement, so the text is written out by then. A failed ASSERT here only leaves
  // Build, so callers wrap it in ASSERT_NO_FATAL_FAILURE. Reset m_board before a second call, or
  // the old board lives until the new one is assigned.
  void Build(int hwType, const std::string& ini) {
    std::ofstream(m_card + "/SIM/NETX.INI") << ini;
    m_board = Board::create(*boardVariant(hwType), (m_card + "/nvram").c_str());
    ASSERT_NE(m_board, nullptr);
    m_comm = m_board->windowBase(0x10EE, hwType == 0 ? 0x0302 : 0x0304, 0);
    ASSERT_NE(m_comm, 0u);
  }
  uint16_t SlotWord(uint32_t offset) const { return regRead16(reinterpret_cast<void*>(m_comm + offset)); }
  // Takes exactly four bytes, since the slot's text need not be terminated.
  std::string SlotText(uint32_t offset) const { return std::string(reinterpret_cast<const char*>(m_comm + offset), 4); }

  std::string m_card;
  std::unique_ptr<Board> m_board;
  uintptr_t m_comm = 0;
};

TEST_F(NetXBoard, EachSlotShowsItsModuleAtItsStart) {
  ASSERT_NO_FATAL_FAILURE(Build(0, "[Left]\nModule=XQ-C\nRevision=2\n[Right]\nModule=XQ-P\n"));
  EXPECT_EQ(SlotWord(SimNetX::kLeftSlotOffset), 0x124D);
  // The mask drops bits 7 to 11, where revision 2 shows as 0x0200: 0x124D becomes 0x104D.
  EXPECT_EQ(SlotWord(SimNetX::kLeftSlotOffset) & 0xF07F, 0x104D);  // XQ-C whatever its revision
  EXPECT_EQ(SlotWord(SimNetX::kRightSlotOffset) & 0xF07F, 0x004D);  // XQ-P
  EXPECT_NE(m_board->windowBase(0x15CF, 0, 0), 0u);
  // The chip object exists although the slot holds an XQ-C; on hardware type 1 the right one is
  // not there at all.
  EXPECT_EQ(m_board->chip<SimNetX>("netX XQ-NE left")->stage(), SimNetX::Stage::Absent);
  m_board.reset();

  // An XQ-NE's netX runs its boot loader until it gets its base firmware;
  // the on-board chip its ROM loader.
  ASSERT_NO_FATAL_FAILURE(Build(0, "[Right]\nModule=XQ-NE\n"));
  EXPECT_EQ(SlotText(SimNetX::kRightSlotOffset), "BOOT");
  EXPECT_EQ(SlotWord(SimNetX::kLeftSlotOffset), 0);
  SimNetX* onboard = m_board->chip<SimNetX>("netX on-board");
  ASSERT_NE(onboard, nullptr);
  EXPECT_EQ(onboard->stage(), SimNetX::Stage::RomLoader);
  EXPECT_EQ(onboard->dpmBase(), m_board->windowBase(0x15CF, 0, 0));
  m_board.reset();

  // Hardware type 1: the right window is the CAN controller's, the left
  // slot still takes an XQ-NE.
  ASSERT_NO_FATAL_FAILURE(Build(1, "[Onboard]\nPresent=0\n[Left]\nModule=XQ-NE\n"));
  EXPECT_EQ(m_board->chip<SimNetX>("netX XQ-NE right"), nullptr);
  EXPECT_EQ(m_board->chip<SimNetX>("netX on-board"), nullptr);
  EXPECT_EQ(m_board->windowBase(0x15CF, 0, 0), 0u);
  EXPECT_EQ(SlotText(SimNetX::kLeftSlotOffset), "BOOT");
}

TEST_F(NetXBoard, TheRegisterPageRecordsWhatItDoesNotDefine) {
  ASSERT_NO_FATAL_FAILURE(Build(0, "[Right]\nModule=XQ-NE\n"));
  // The register page is the last kRegisterPageBytes of the 64 KB window.
  const uintptr_t regs = m_board->windowBase(0x15CF, 0, 0) + 0x10000 - netxdpm::kRegisterPageBytes;
  EXPECT_EQ(regRead32(reinterpret_cast<void*>(regs + netxdpm::kRegRomLoad)), netxdpm::kRomIdle);
  regWrite32(reinterpret_cast<void*>(regs + netxdpm::kRegIrqEnable), 1);
  EXPECT_EQ(regRead32(reinterpret_cast<void*>(regs + netxdpm::kRegIrqEnable)), 1u);
  // Defined accesses record nothing, so the loop below starts from an empty list.
  EXPECT_TRUE(m_board->takeViolations().empty());

  struct Access {
    uintptr_t at;
    unsigned width;
    bool write;
    uint32_t value;
  };
  const uintptr_t leftRegs = m_comm + SimNetX::kLeftSlotOffset + 0x3000;
  const Access kBad[] = {
      {regs + 0x40, 4, false, 0},                          // no such register
      {regs + netxdpm::kRegIrqStatus, 2, false, 0},        // registers are 32 bits wide
      {regs + netxdpm::kRegReset, 4, true, 1},             // not the reset key
      {leftRegs + netxdpm::kRegIrqEnable, 4, true, 1},     // an empty slot
  };
  for (const Access& a : kBad) {
    // Writes go out 32 bits wide; the width column only chooses between the two reads.
    if (a.write) {
      regWrite32(reinterpret_cast<void*>(a.at), a.value);
    } else if (a.width == 2) {
      regRead16(reinterpret_cast<void*>(a.at));
    } else {
      regRead32(reinterpret_cast<void*>(a.at));
    }
    // Taking the list empties it, so each access is counted alone and TearDown finds nothing left.
    EXPECT_EQ(m_board->takeViolations().size(), 1u) << std::hex << a.at - regs;
  }
}

}  // namespace
