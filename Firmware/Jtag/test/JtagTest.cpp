// The XSVF player against the simulated TAP: through the board FPGA's
// JTAG register of the simulated board, and through a double of the bus
// terminals whose terminal carries the same TAP model.
#include "Jtag.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CmpOrimIecNeighbours.h"
#include "JtagBusTerminals.h"
#include "JtagTerminalsDouble.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCFpga.h"
#include "QuorvaneTestBoard.h"
#include "SimBoardFpga.h"
#include "SimJtagTap.h"
#include "XsvfWriter.h"
#include "lowmem.h"

namespace {

using namespace quorvanetest;

class JtagTest : public QuorvaneFixture {
 protected:
  void TearDown() override {
    g_ulSimJtagFlipTdo = 0;
    m_pTolbusPC = nullptr;
    ttTarget = kJtagNone;
    base_port = 0xDE000;
    InTask([] {
      delete g_pQuorvanePCFpga;
      g_pQuorvanePCFpga = nullptr;
    });
    QuorvaneFixture::TearDown();
  }
  // The simulated board of the hardware type and its board FPGA object.
  void Make(int lHwType) {
    m_pSimBoard = ::Board::create(*boardVariant(lHwType), CardFile("nvram.bin").c_str());
    ASSERT_NE(m_pSimBoard, nullptr);
    m_pFpga = m_pSimBoard->chip<SimBoardFpga>("board FPGA");
    SetHwType(lHwType == 1 ? GLOBAL_HW_TYPE_1 : GLOBAL_HW_TYPE_0);
    RunWithClock([] { QuorvanePCFpgaCreate(); });
    ASSERT_NE(g_pQuorvanePCFpga, nullptr);
  }
  int PlayBoard(const XsvfWriter& w, size_t n = SIZE_MAX, int lHeader = 0) {
    w.Save(CardFile("T.XSVF"), n);
    return PlayBoardFile("ide0:\\T.XSVF", lHeader);
  }
  int PlayBoardFile(const std::string& sName, int lHeader = 0) {
    int r = -100;
    RunWithClock([&] { r = startQuorvanePCUpdate(const_cast<char*>(sName.c_str()), lHeader); });
    return r;
  }
  int PlayTerminal(const XsvfWriter& w, unsigned char ucAddress = 5) {
    w.Save(CardFile("T.XSVF"));
    int r = -100;
    RunWithClock([&] {
      m_pTolbusPC = &m_terminals;
      ucDestAddr = ucAddress;
      lVq5TargetTypeCode = 1;
      ttTarget = kJtagTolbus;
      r = startJtag(const_cast<char*>("ide0:\\T.XSVF"), ucAddress, 0);
    });
    return r;
  }
  uint32_t StoredVersion() {
    return m_pFpga->jtag([](SimJtagTap& t) { return t.storedVersion(); });
  }

  SimBoardFpga* m_pFpga = nullptr;
  JtagTerminalsDouble m_terminals;
};

// The result of one file on both transports.
TEST_F(JtagTest, EachFileGivesItsResultOnBothTransports) {
  ASSERT_NO_FATAL_FAILURE(Make(0));
  struct Case {
    const char* what;
    XsvfWriter w;
    int result;
  };
  XsvfWriter big;
  big.SdrSize(56000).Complete();
  const Case aCases[] = {
      {"XCOMPLETE alone", XsvfWriter().Complete(), 0},
      {"reserved command 5", XsvfWriter().Byte(5), 4},
      {"command 24", XsvfWriter().Byte(24), 4},
      {"7001 bytes of shift data", XsvfWriter().SdrSize(56008).Sdr(0), 6},
      {"7000 bytes of shift data", big, 0},
      {"instruction of 7001 bytes", XsvfWriter().Byte(XsvfWriter::XSIR).Byte(0).Complete(), 0},
      {"IDCODE as expected", XsvfWriter::Verify(0), 0},
      {"another IDCODE", XsvfWriter::Verify(0, 0x12345678), 2},
      {"XENDDR 2", XsvfWriter().EndDR(2).Complete(), 5},
      {"Exit2-DR from Run-Test/Idle", XsvfWriter().State(1).State(7).Complete(), 5},
      {"state 16", XsvfWriter().State(16).Complete(), 5},
      {"Pause-DR twice", XsvfWriter().State(6).State(6).State(1).Complete(), 0},
      {"end inside XRUNTEST", XsvfWriter().Byte(XsvfWriter::XRUNTEST).Byte(0), 1},
      {"end inside a comment", XsvfWriter().Byte(XsvfWriter::XCOMMENT).Byte('a'), 1},
      {"no XCOMPLETE", XsvfWriter().State(1), 1},
  };
  for (const Case& c : aCases) {
    EXPECT_EQ(c.result, PlayBoard(c.w)) << c.what << " (board FPGA)";
    EXPECT_EQ(kJtagNone, ttTarget) << c.what;
    EXPECT_EQ(c.result, PlayTerminal(c.w)) << c.what << " (bus terminal)";
    EXPECT_EQ(kJtagNone, ttTarget) << c.what;
  }
}

// An XSIR longer than the buffer is refused before its data is read.
TEST_F(JtagTest, LengthsAreCheckedBeforeTheData) {
  ASSERT_NO_FATAL_FAILURE(Make(0));
  XsvfWriter w;
  w.Byte(0x15).Number(56008, 2);  // XSIR2 of 7001 bytes, no data behind
  EXPECT_EQ(6, PlayBoard(w));
  XsvfWriter w2;
  w2.Byte(0x15).Number(8, 2).Byte(0x01).Complete();
  EXPECT_EQ(0, PlayBoard(w2));
}

// A cut file's last command is not repeated: the TAP sees the first
// instruction shift only.
TEST_F(JtagTest, AFileEndingInsideACommandEndsTheRun) {
  XsvfWriter w;
  w.State(1).Sir(8, 0x02).Byte(XsvfWriter::XSIR).Byte(8);
  EXPECT_EQ(1, PlayTerminal(w));
  int lShiftIR = 0;
  for (const auto& c : m_terminals.m_vClocks) lShiftIR += c.state == SimJtagTap::kShiftIR;
  EXPECT_EQ(8, lShiftIR);
}

TEST_F(JtagTest, HeaderAndFileErrors) {
  ASSERT_NO_FATAL_FAILURE(Make(0));
  XsvfWriter w;
  w.Comment("header").Complete();
  const int n = static_cast<int>(w.Bytes().size());
  EXPECT_EQ(1, PlayBoard(w, SIZE_MAX, n)) << "header as long as the file";
  EXPECT_EQ(1, PlayBoard(w, SIZE_MAX, n + 5)) << "header beyond the file";
  EXPECT_EQ(0, PlayBoard(w, SIZE_MAX, n - 1)) << "only XCOMPLETE behind the header";
  EXPECT_EQ(1, PlayBoard(w, 0)) << "empty file";
  EXPECT_EQ(9, PlayBoardFile("ide0:\\MISSING.XSV"));
  EXPECT_EQ(9, PlayBoardFile(""));
  // Names that leave the card.
  EXPECT_EQ(9, PlayBoardFile("ide0:\\..\\..\\etc\\passwd"));
  EXPECT_EQ(9, PlayBoardFile("/etc/passwd"));
}

// Programming replaces the store only at a DONE after a complete image;
// the USERCODE then reads the new version, and a cut play keeps the old.
TEST_F(JtagTest, TheBoardDeviceKeepsItsImageUntilAProgramCompletes) {
  ASSERT_NO_FATAL_FAILURE(Make(0));
  EXPECT_EQ(2, PlayBoard(XsvfWriter::Verify(2)));
  ulTest = 0;
  EXPECT_EQ(0, PlayBoard(XsvfWriter::Program(2, 40)));
  EXPECT_GT(ulTest, 40u * 64);
  EXPECT_EQ(2u, StoredVersion());
  EXPECT_EQ(0, PlayBoard(XsvfWriter::Verify(2)));
  const XsvfWriter p3 = XsvfWriter::Program(3, 40);
  EXPECT_EQ(1, PlayBoard(p3, p3.Bytes().size() / 2));
  EXPECT_EQ(2u, StoredVersion());
  EXPECT_EQ(0, PlayBoard(XsvfWriter::Verify(2)));
  // An image without its ERASE is not taken either.
  XsvfWriter noErase;
  noErase.State(0).State(1).SdrSize(64).TdoMask(0).Sir(8, 0x03).Sdr(uint64_t{0} << 32 | 7).Sir(8, 0x05).Complete();
  EXPECT_EQ(0, PlayBoard(noErase));
  EXPECT_EQ(2u, StoredVersion());
}

// Type 1 has no JTAG block: refused before the file is opened.
TEST_F(JtagTest, ABoardWithoutAJtagPortIsRefusedAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Make(1));
  testing::internal::CaptureStdout();
  EXPECT_EQ(1, PlayBoardFile("ide0:\\MISSING.XSV"));
  const std::string s = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, s.find("startQuorvanePCUpdate: no JTAG port on this board")) << s;
  EXPECT_EQ(kJtagNone, ttTarget);
}

// Retries through Pause-DR: each wait a quarter longer than the last.
TEST_F(JtagTest, RetriesGrowTheRunTestTimeByAQuarter) {
  struct Case {
    uint8_t repeat;
    uint32_t flips;
    int result;
  };
  // The instruction's 8 bits, then 32 bits per try and the extra bit of
  // each retry: 8 + 34 flips spoil the first two tries.
  const Case aCases[] = {{2, 42, 0}, {1, 42, 3}, {0, 9, 2}, {0, 0, 0}};
  for (const Case& c : aCases) {
    m_terminals.m_vClocks.clear();
    m_terminals.m_terminals.clear();
    XsvfWriter w;
    w.State(0).Repeat(c.repeat).RunTest(64).Sir(8, 0x01).SdrSize(32).TdoMask(0xFFFFFFFF);
    w.Byte(0x14).Byte(0);
    XsvfWriter full = w;
    full.SdrTdo(0, XsvfWriter::kIdcode).Complete();
    full.Save(CardFile("T.XSVF"));
    int r = -100;
    RunWithClock([&] {
      m_pTolbusPC = &m_terminals;
      ucDestAddr = 5;
      ttTarget = kJtagTolbus;
      g_ulSimJtagFlipTdo = c.flips;
      r = startJtag(const_cast<char*>("ide0:\\T.XSVF"), 5, 0);
    });
    EXPECT_EQ(c.result, r) << int(c.repeat) << " repeats, " << c.flips << " flips";
    if (c.repeat == 2) {
      // The instruction's wait, then 80 and 100 before the retries, and
      // 100 after the good try.
      EXPECT_EQ((std::vector<int>{64, 80, 100, 100}), m_terminals.IdleRuns());
    }
  }
  g_ulSimJtagFlipTdo = 0;
}

// The IEC library's entry takes the name's address from an application:
// read only where firmware memory is readable.
TEST_F(JtagTest, TheIecEntryReadsTheNameOnlyFromReadableFirmwareMemory) {
  ASSERT_NO_FATAL_FAILURE(Make(0));
  ASSERT_NE(CL_CmpOrimIecNeighbours::m_pfnStartQuorvanePCUpdate, nullptr);
  XsvfWriter::Verify(0).Save(CardFile("V.XSVF"));
  const lowmem::Stack st = lowmem::allocStack(4096);
  ASSERT_NE(st.mapping, nullptr);
  char* pcName = static_cast<char*>(st.low);
  std::strcpy(pcName, "ide0:\\V.XSVF");
  // The last bytes before the stack's top, without their end.
  char* pcEdge = static_cast<char*>(st.top) - 4;
  std::memcpy(pcEdge, "ide0", 4);
  static char s_acHost[] = "ide0:\\V.XSVF";
  struct Case {
    const char* what;
    void* address;
    int result;
  };
  const Case aCases[] = {{"a name in firmware memory", pcName, 0},
                         {"the guard below a stack", st.mapping, 9},
                         {"the null page", reinterpret_cast<void*>(0x1000), 9},
                         {"a name running into unreadable memory", pcEdge, 9},
                         {"outside firmware memory", lowmem::contains(s_acHost) ? nullptr : s_acHost, 9}};
  for (const Case& c : aCases) {
    int r = -100;
    RunWithClock([&] { r = CL_CmpOrimIecNeighbours::m_pfnStartQuorvanePCUpdate(c.address, 0); });
    EXPECT_EQ(c.result, r) << c.what;
  }
  lowmem::freeStack(st);
}

// A wait up to one tick (250 us at 4000 Hz) is that many clocks; a longer
// one is one clock and a task delay of wait / tick ticks.
TEST_F(JtagTest, WaitsAreClocksUpToATickAndADelayBeyond) {
  struct Case {
    uint32_t us;
    std::vector<int> idle;
    ULONG minTicks;
  };
  const Case aCases[] = {{250, {250}, 0}, {2500, {1}, 10}};
  for (const Case& c : aCases) {
    m_terminals.m_vClocks.clear();
    XsvfWriter w;
    w.State(0).RunTest(c.us).Sir(8, 0x01).Complete();
    w.Save(CardFile("T.XSVF"));
    int r = -100;
    const ULONG ulTicks = RunWithClock([&] {
      m_pTolbusPC = &m_terminals;
      ucDestAddr = 5;
      ttTarget = kJtagTolbus;
      r = startJtag(const_cast<char*>("ide0:\\T.XSVF"), 5, 0);
    });
    EXPECT_EQ(0, r);
    EXPECT_EQ(c.idle, m_terminals.IdleRuns()) << c.us;
    EXPECT_GE(ulTicks, c.minTicks) << c.us;
  }
}

// Transport 1 on a silent channel: 7 at the next command; the telegrams
// go to the terminal's address with its type code.
TEST_F(JtagTest, ATerminalThatNeverRepliesEndsTheRunWith7) {
  EXPECT_EQ(0, PlayTerminal(XsvfWriter::Verify(0), 7));
  for (int32_t l : m_terminals.m_vModules) ASSERT_EQ(7, l);
  for (uint8_t uc : m_terminals.m_vTypes) ASSERT_EQ(1, uc);
  m_terminals.m_bMute = true;
  m_terminals.m_lTelegrams = 0;
  EXPECT_EQ(7, PlayTerminal(XsvfWriter::Verify(0)));
  EXPECT_EQ(1, m_terminals.m_lTelegrams) << "no exchange after the first failure";
}

// The check byte of the legacy card; the legacy card is not driven at a
// window base of 0.
TEST_F(JtagTest, LegacyCardCheckByteAndWindow) {
  unsigned char abc[] = {'a', 'b', 'c'};
  unsigned char zero[] = {0};
  EXPECT_EQ(0xE8, CalcCRC8(abc, 3));
  EXPECT_EQ(0, CalcCRC8(zero, 1));
  EXPECT_EQ(110, GetVersion());
  XsvfWriter().Complete().Save(CardFile("T.XSVF"));
  int r = -100;
  InTask([&] {
    base_port = 0;
    ttTarget = kJtagLegacyCard;
    r = startJtag(const_cast<char*>("ide0:\\T.XSVF"), 0u, static_cast<unsigned char>(1));
  });
  EXPECT_EQ(1, r);
  EXPECT_EQ(kJtagNone, ttTarget);
}

}  // namespace
