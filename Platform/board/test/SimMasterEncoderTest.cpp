// The board FPGA's master-encoder input on the virtual clock: the
// settings file on the card, counting from the ticks, the index event,
// the latched track error, and the accesses the block refuses.
#include "SimMasterEncoder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <string>

#include "Board.h"
#include "SimBoardFpga.h"
#include "card.h"
#include "kernelHost.h"
#include "regAccess.h"
#include "sysLib.h"
#include "tickLib.h"

namespace {

using Enc = SimMasterEncoder;

// A refused line is reported and changes nothing: the setting keeps its default or, as with 500
// before 250001, the value an earlier line gave it. Defaults are an incremental encoder with 0
// lines, speed 0 and an index. The nan row matters because every ordered comparison with NaN is
// false, so it can slip through a range check.
TEST(SimMasterEncoderFile, ParserTable) {
  struct Case {
    const char* pcText;
    bool bSinCos;
    uint32_t ulLines;
    double dSpeed;
    bool bIndex;
    const char* pcError;  // a part of the report, "" for none
  } const aCases[] = {
      {"kind = incremental\nlines = 1000\nspeed = 1\nindex = 1\n", false, 1000, 1.0, true, ""},
      {"KIND=SinCos\r\n# a comment\n\nlines=250000 # trailing\n", true, 250000, 0.0, true, ""},
      {"speed = -2.5\nindex = 0\n", false, 0, -2.5, false, ""},
      {"lines = 0\n", false, 0, 0.0, true, "line 1: lines is 1 to 250000"},
      {"lines = 12x\n", false, 0, 0.0, true, "lines is 1 to 250000"},
      {"lines = 500\nlines = 250001\n", false, 500, 0.0, true, "line 2: lines is 1 to 250000"},
      {"speed = 1001\n", false, 0, 0.0, true, "speed is -1000 to 1000"},
      {"speed = nan\n", false, 0, 0.0, true, "speed is -1000 to 1000"},
      {"kind = resolver\n", false, 0, 0.0, true, "kind is incremental or sincos"},
      {"index = yes\n", false, 0, 0.0, true, "index is 0 or 1"},
      {"colour = red\n", false, 0, 0.0, true, "unknown key"},
      {"lines 1000\n", false, 0, 0.0, true, "no '='"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcText);
    std::string errors;
    const Enc::Settings s = Enc::parse(c.pcText, &errors);
    EXPECT_EQ(c.bSinCos, s.sinCos);
    EXPECT_EQ(c.ulLines, s.lines);
    EXPECT_EQ(c.dSpeed, s.speed);
    EXPECT_EQ(c.bIndex, s.index);
    if (*c.pcError == '\0')
      EXPECT_EQ("", errors);
    else
      EXPECT_NE(std::string::npos, errors.find(c.pcError)) << errors;
  }
}

// Gives each test a card directory of its own and a clock of 4000 ticks a second, which makes a
// tick 250 us. The expected counts and times below rest on that rate.
class MasterEncoder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose into this array, so it cannot be a pointer to a literal.
    char tmpl[] = "/tmp/masterenc-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_card = tmpl;
    ASSERT_EQ(mkdir((m_card + "/SIM").c_str(), 0755), 0);
    ASSERT_TRUE(host::cardSetRoot(m_card.c_str()));
    // The clock rate outlives the test; TearDown sets it back.
    m_rate = sysClkRateGet();
    ASSERT_EQ(sysClkRateSet(4000), 0);
  }
  void TearDown() override {
    if (m_board) {
      // A test that provokes violations on purpose has to take them itself, or they fail it here.
      for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    }
    // The board keeps its nvram file on the card, so it goes before the directory is removed.
    m_board.reset();
    sysClkRateSet(m_rate);
    std::system(("rm -rf " + m_card).c_str());
  }
  // Builds the board on the card, with the settings file when given.
  void Build(const std::string& sIni) {
    // The temporary stream is closed at the end of this statement, so the whole file is on the
    // card when the board is created.
    if (!sIni.empty()) std::ofstream(m_card + "/SIM/MASTERENC.INI") << sIni;
    m_board = Board::create(*boardVariant(0), (m_card + "/nvram").c_str());
    ASSERT_NE(m_board, nullptr);
    m_pFpga = m_board->chip<SimBoardFpga>("board FPGA");
    ASSERT_NE(m_pFpga, nullptr);
    m_fpga = RegWindow(m_board->chipAddress(*m_pFpga));
  }
  uint32_t Count() const { return m_fpga.read32(Enc::kInc); }
  // Four ticks make a millisecond at the fixture's rate of 4000; a test that changes the rate has
  // to advance the clock itself.
  static void Ms(int n) { host::vclockAdvance(4 * static_cast<uint64_t>(n)); }

  std::string m_card;
  int m_rate = 0;
  std::unique_ptr<Board> m_board;
  SimBoardFpga* m_pFpga = nullptr;
  RegWindow m_fpga;
};

}  // namespace

TEST_F(MasterEncoder, TheCardsFileTurnsTheEncoderOnceTheInputIsSelected) {
  ASSERT_NO_FATAL_FAILURE(Build("lines = 1000\nspeed = 1\n"));
  EXPECT_EQ(0u, m_fpga.read32(Enc::kStatus)) << "an incremental encoder";
  Ms(10);
  EXPECT_EQ(0u, Count()) << "nothing counts before lConfig selects the input";
  m_fpga.write32(Enc::kConfig, Enc::kConfigIncremental);
  // 4000 edges a revolution, one revolution a second.
  Ms(1);
  // 4000 edges a second are 4 in a millisecond.
  EXPECT_EQ(4u, Count());
  Ms(249);
  // 250 ms in all, a quarter of a revolution.
  EXPECT_EQ(1000u, Count());
  // A 16-bit read of the counter is allowed and gives the same value.
  EXPECT_EQ(1000u, regRead16(reinterpret_cast<volatile uint16_t*>(m_board->chipAddress(*m_pFpga) + Enc::kInc)));
  // The counter runs over its 16 bits; a 32-bit 0 clears it.
  Ms(16 * 1000);
  EXPECT_EQ((1000u + 64000u) & 0xFFFF, Count());
  m_fpga.write32(Enc::kInc, 0);
  EXPECT_EQ(0u, Count());
}

TEST_F(MasterEncoder, WithoutFileNothingTurns) {
  ASSERT_NO_FATAL_FAILURE(Build(""));
  m_fpga.write32(Enc::kConfig, Enc::kConfigIncremental);
  Ms(100);
  EXPECT_EQ(0u, Count());
}

TEST_F(MasterEncoder, ASineCosineEncoderShowsInItsStatusAndGivesNoCounts) {
  ASSERT_NO_FATAL_FAILURE(Build("kind = sincos\nlines = 1000\nspeed = 1\n"));
  // Bit 0 of the status tells the kinds apart: 1 for sine-cosine, 0 for incremental. Selecting the
  // incremental input afterwards does not make this encoder count.
  EXPECT_EQ(1u, m_fpga.read32(Enc::kStatus) & 1u);
  m_fpga.write32(Enc::kConfig, Enc::kConfigIncremental);
  Ms(100);
  EXPECT_EQ(0u, Count());
}

TEST_F(MasterEncoder, TheIndexIsCapturedOnlyWhileArmedAndClearedWithTheArm) {
  ASSERT_NO_FATAL_FAILURE(Build("lines = 1000\nspeed = 1\n"));
  m_fpga.write32(Enc::kConfig, Enc::kConfigIncremental);
  // At one revolution a second the index passes at 1000 ms, before it is armed at 1100.
  Ms(1100);
  EXPECT_EQ(0u, m_fpga.read32(Enc::kEvent) & Enc::kEventZeroTrack) << "passed, but not armed";
  m_fpga.write32(Enc::kConfig, Enc::kConfigIncremental | Enc::kConfigArm);
  // 1900 ms since the input was selected; the next index comes at 2000, within the 200 ms that
  // follow.
  Ms(800);
  EXPECT_EQ(0u, m_fpga.read32(Enc::kEvent) & Enc::kEventZeroTrack) << "not passed since";
  Ms(200);
  EXPECT_EQ(Enc::kEventZeroTrack, m_fpga.read32(Enc::kEvent) & Enc::kEventZeroTrack);
  EXPECT_EQ(Enc::kEventZeroTrack, m_fpga.read32(Enc::kEvent) & Enc::kEventZeroTrack) << "kept until disarmed";
  // Reading leaves the event standing; writing the configuration without the arm bit is what
  // clears it.
  m_fpga.write32(Enc::kConfig, Enc::kConfigIncremental);
  EXPECT_EQ(0u, m_fpga.read32(Enc::kEvent) & Enc::kEventZeroTrack);
  // Without index track nothing is captured.
  m_pFpga->masterEncoder([](Enc& e) { e.setIndex(false); });
  m_fpga.write32(Enc::kConfig, Enc::kConfigIncremental | Enc::kConfigArm);
  // Two whole revolutions, so an index would have passed while armed.
  Ms(2000);
  EXPECT_EQ(0u, m_fpga.read32(Enc::kEvent) & Enc::kEventZeroTrack);
}

// Armed, the index restarts the counter where it passes, once: the
// counter then reads the edges from the index, either way of turning.
TEST_F(MasterEncoder, TheArmedIndexRestartsTheCounterOnce) {
  // 4000 edges a revolution make 40 in 10 ms at speed 1 and 80 at speed 2. Turning backwards, the
  // 16-bit counter runs down from 0, so 40 edges read as 65536 - 40 = 65496.
  const struct {
    double dSpeed;
    uint32_t ulAfter10Ms;  // 10 ms past the index
  } aCases[] = {{1.0, 40u}, {-1.0, 0x10000u - 40u}, {2.0, 80u}, {-2.0, 0x10000u - 80u}};
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.dSpeed);
    ASSERT_NO_FATAL_FAILURE(Build("lines = 1000\nspeed = " + std::to_string(c.dSpeed) + "\n"));
    m_fpga.write32(Enc::kConfig, Enc::kConfigIncremental);
    Ms(100);
    m_fpga.write32(Enc::kConfig, Enc::kConfigIncremental | Enc::kConfigArm);
    // The index is where the revolution began: a revolution later.
    const int lIndexMs = c.dSpeed > 1.5 || c.dSpeed < -1.5 ? 500 : 1000;
    // With the 100 ms already run this stops 1 ms short of the index, at 999 or 499 ms. The 11 ms
    // below then end 10 ms past it.
    Ms(lIndexMs - 100 - 1);
    EXPECT_EQ(0u, m_fpga.read32(Enc::kEvent) & Enc::kEventZeroTrack);
    Ms(11);
    EXPECT_EQ(Enc::kEventZeroTrack, m_fpga.read32(Enc::kEvent) & Enc::kEventZeroTrack);
    EXPECT_EQ(c.ulAfter10Ms, Count());
    // The next index passes without a restart: the event is latched.
    const uint32_t ul = Count();
    Ms(lIndexMs);
    // At speed 1 the counter goes from 40 to 4040, at speed -1 from 65496 to 61496; a restart
    // would have brought it back near 0. The cast goes through int32_t because converting a
    // negative double straight to an unsigned type is undefined.
    EXPECT_EQ((ul + static_cast<uint32_t>(static_cast<int32_t>(c.dSpeed * 4 * lIndexMs))) & 0xFFFF, Count());
    // Build creates the new board before it lets go of the old one; without this reset two boards
    // would have the same files open.
    m_board.reset();
  }
}

TEST_F(MasterEncoder, ATrackErrorLatchesWhileEnabledAndClearsWhenRead) {
  ASSERT_NO_FATAL_FAILURE(Build("lines = 1000\nspeed = 1\n"));
  // An error that comes while the enable bit is clear is not latched.
  m_pFpga->masterEncoder([](Enc& e) { e.injectTrackError(); });
  EXPECT_EQ(0u, m_fpga.read32(Enc::kErrorValue)) << "not enabled";
  m_fpga.write32(Enc::kErrorEnable, Enc::kErrorTrack);
  EXPECT_EQ(Enc::kErrorTrack, m_fpga.read32(Enc::kErrorEnable));
  m_pFpga->masterEncoder([](Enc& e) { e.injectTrackError(); });
  EXPECT_EQ(Enc::kErrorTrack, m_fpga.read32(Enc::kErrorValue));
  // The read above cleared the latch, so one error is reported once.
  EXPECT_EQ(0u, m_fpga.read32(Enc::kErrorValue)) << "read to clear";
}

TEST_F(MasterEncoder, WritesTheBlockRefusesAreViolations) {
  ASSERT_NO_FATAL_FAILURE(Build("lines = 1000\nspeed = 1\n"));
  struct Case {
    uint32_t ulOff, ulVal;
  } const aCases[] = {{Enc::kInc, 5}, {Enc::kStatus, 1}, {Enc::kErrorValue, 0}, {Enc::kEvent, 0}};
  for (const Case& c : aCases) {
    m_fpga.write32(c.ulOff, c.ulVal);
    // takeViolations also empties the list, so each write is counted alone and TearDown finds
    // nothing left.
    EXPECT_EQ(1u, m_board->takeViolations().size()) << std::hex << c.ulOff;
  }
  // The value would be good in a 32-bit write; the width is what the block refuses.
  m_fpga.write16(Enc::kConfig, 2);
  EXPECT_EQ(1u, m_board->takeViolations().size()) << "a 16-bit write";
}

TEST(SimMasterEncoderFile, SineCosineKeysTable) {
  // The type is read as hex or decimal. A refused value leaves the default, type 0x27, position 0
  // or amplitude 100, and the amplitude is tried just outside both of its limits.
  struct Case {
    const char* pcText;
    uint8_t ucType;
    double dPosition, dAmplitude;
    const char* pcError;
  } const aCases[] = {
      {"kind = sincos\ntype = 0x27\nposition = 2.25\namplitude = 90\n", 0x27, 2.25, 90, ""},
      {"type = 66\n", 66, 0.0, 100, ""},
      {"type = 256\n", 0x27, 0.0, 100, "type is 0 to 255"},
      {"position = -1\n", 0x27, 0.0, 100, "position is 0 to 8192"},
      {"amplitude = 128\n", 0x27, 0.0, 100, "amplitude is 1 to 127"},
      {"amplitude = 0\n", 0x27, 0.0, 100, "amplitude is 1 to 127"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcText);
    std::string errors;
    const Enc::Settings s = Enc::parse(c.pcText, &errors);
    EXPECT_EQ(c.ucType, s.type);
    EXPECT_EQ(c.dPosition, s.position);
    EXPECT_EQ(c.dAmplitude, s.amplitude);
    if (*c.pcError == '\0')
      EXPECT_EQ("", errors);
    else
      EXPECT_NE(std::string::npos, errors.find(c.pcError)) << errors;
  }
}

TEST(SimMasterEncoderFile, TheChannelAnswersOrStaysSilent) {
  // The channel answers unless the file says silent. The value is read without regard to case, and
  // a refused word leaves it answering.
  const struct {
    const char* pcText;
    bool bSilent;
    const char* pcError;
  } aCases[] = {
      {"kind = sincos\n", false, ""},
      {"channel = silent\n", true, ""},
      {"channel = Answering\n", false, ""},
      {"channel = maybe\n", false, "channel is answering or silent"},
  };
  for (const auto& c : aCases) {
    std::string errors;
    EXPECT_EQ(c.bSilent, Enc::parse(c.pcText, &errors).silent) << c.pcText;
    EXPECT_NE(std::string::npos, errors.find(c.pcError)) << c.pcText << errors;
  }
}

TEST_F(MasterEncoder, TheSineCosineSampleIsTakenBehindTheCycleClock) {
  // 256 periods: the start of a period, sine at its middle, cosine up.
  ASSERT_NO_FATAL_FAILURE(Build("kind = sincos\ntype = 0x27\nposition = 0.25\n"));
  // Low byte sine, next byte cosine, upper half the count of quarter periods. At 1024 periods a
  // revolution, position 0.25 is 256 periods or 1024 quarters; the sine is at its middle, 128, and
  // the cosine at 128 + 100, the default amplitude.
  const uint32_t ulAt256 = 128u | 228u << 8 | 1024u << 16;
  EXPECT_EQ(0u, m_fpga.read32(Enc::kSinCos)) << "not selected";
  m_fpga.write32(Enc::kConfig, Enc::kConfigSinCos);
  EXPECT_EQ(ulAt256, m_fpga.read32(Enc::kSinCos)) << "no cycle: the encoder as it is";
  // A cycle starting now, its CON_CLK point 300 us in: sampled at 330 us.
  m_pFpga->sercosCycleStarted(tick64Get(), 300000);
  EXPECT_EQ(0u, m_fpga.read32(Enc::kSinCos)) << "no sample yet";
  host::vclockAdvance(1);
  EXPECT_EQ(0u, m_fpga.read32(Enc::kSinCos)) << "250 us: still none";
  // The second tick makes 500 us, past the sampling point at 330.
  host::vclockAdvance(1);
  EXPECT_EQ(ulAt256, m_fpga.read32(Enc::kSinCos));
  // One sample a cycle: a turn after it shows in the next.
  m_pFpga->masterEncoder([](Enc& e) { e.sinCosEncoder().setPosition(0.25 + 0.25 / 1024); });
  // The encoder has moved, but this cycle's sample is already taken and stays.
  EXPECT_EQ(ulAt256, m_fpga.read32(Enc::kSinCos));
  m_pFpga->sercosCycleStarted(tick64Get(), 300000);
  EXPECT_EQ(ulAt256, m_fpga.read32(Enc::kSinCos)) << "before the point: the last cycle's";
  host::vclockAdvance(2);
  // A quarter period on: sine up, cosine at its middle. The comparators
  // take the middle as high, so the quarter counts just behind it.
  EXPECT_EQ(228u | 128u << 8 | 1024u << 16, m_fpga.read32(Enc::kSinCos));
  // Slightly more than a quarter period on: 256.26 periods are 1025.04 quarters, so the count is
  // clear of the edge and reads 1025.
  m_pFpga->masterEncoder([](Enc& e) { e.sinCosEncoder().setPosition(0.25 + 0.26 / 1024); });
  m_pFpga->sercosCycleStarted(tick64Get(), 300000);
  host::vclockAdvance(2);
  EXPECT_EQ(1025u, m_fpga.read32(Enc::kSinCos) >> 16);
}

TEST_F(MasterEncoder, TheUartSendsAByteATimeAndTheLineEchoesIt) {
  ASSERT_NO_FATAL_FAILURE(Build("kind = sincos\ntype = 0x27\n"));
  const uint32_t ulIdle = Enc::kLsrThre | Enc::kLsrTemt;
  EXPECT_EQ(ulIdle, m_fpga.read32(Enc::kLineStatus));
  // The first byte goes straight into the shift register and the second waits in the holding
  // register, so neither empty flag is set afterwards.
  m_fpga.write32(Enc::kUart, 0xFF);
  m_fpga.write32(Enc::kUart, 0x52);
  EXPECT_EQ(0u, m_fpga.read32(Enc::kLineStatus)) << "shifting one, holding one";
  m_fpga.write32(Enc::kUart, 0xAD);  // replaces the one held
  // 9600 baud, 11 bits: 1.15 ms a byte, 5 ticks.
  host::vclockAdvance(5);
  // The echo of 0xFF has come back and 0xAD has moved on to the shift register: the holding
  // register is empty, but the transmitter is not idle yet.
  EXPECT_EQ(Enc::kLsrReady | Enc::kLsrThre, m_fpga.read32(Enc::kLineStatus));
  EXPECT_EQ(0xFFu, m_fpga.read32(Enc::kUart));
  host::vclockAdvance(5);
  EXPECT_EQ(0xADu, m_fpga.read32(Enc::kUart));
  EXPECT_EQ(ulIdle, m_fpga.read32(Enc::kLineStatus));
  EXPECT_EQ(0xADu, m_fpga.read32(Enc::kUart)) << "empty: the last byte again";
  m_pFpga->masterEncoder([](Enc& e) {
    // 0x52 was overwritten while it waited, so it was never sent.
    EXPECT_EQ((std::deque<uint8_t>{0xFF, 0xAD}), e.sent());
    EXPECT_TRUE(e.sinCosEncoder().requests().empty()) << "no whole request";
  });
  m_fpga.write32(Enc::kLineStatus, 0);
  EXPECT_EQ(1u, m_board->takeViolations().size()) << "the line status is read only";
}

TEST_F(MasterEncoder, ARequestIsAnsweredAfterItsLastByte) {
  ASSERT_NO_FATAL_FAILURE(Build("kind = sincos\ntype = 0x37\n"));
  for (uint8_t uc : {0xFF, 0x52, 0xAD}) {
    while (!(m_fpga.read32(Enc::kLineStatus) & Enc::kLsrThre)) host::vclockAdvance(1);
    // The wait before this write is needed because a byte written while another is held replaces
    // it.
    m_fpga.write32(Enc::kUart, uc);
  }
  // 15 ms are enough for the three request bytes and seven answer bytes, about 11.5 ms on the
  // line.
  host::vclockAdvance(4 * 15);
  std::vector<uint8_t> v;
  while (m_fpga.read32(Enc::kLineStatus) & Enc::kLsrReady) v.push_back(static_cast<uint8_t>(m_fpga.read32(Enc::kUart)));
  const uint8_t ucAddr = SimSinCosEncoder::kAddress;
  // The line's echo of the request comes first, then the answer: address, command, 0x00, type, two
  // zeros and the XOR of these. The request ends in its own check byte, 0xFF ^ 0x52 = 0xAD.
  EXPECT_EQ((std::vector<uint8_t>{0xFF, 0x52, 0xAD, ucAddr, 0x52, 0x00, 0x37, 0x00, 0x00,
                                  static_cast<uint8_t>(ucAddr ^ 0x52 ^ 0x37)}),
            v);
}

// The boot runs seconds at the clock's first rate before it sets its own:
// the board's time goes on from there, so the line keeps its byte time.
TEST_F(MasterEncoder, TheLineKeepsItsTimeAcrossAChangeOfTheClockRate) {
  ASSERT_NO_FATAL_FAILURE(Build("kind = sincos\ntype = 0x27\n"));
  ASSERT_EQ(sysClkRateSet(60), 0);
  // Five seconds at 60 ticks a second. Recounted at 4000, the same 300 ticks would be just 75 ms,
  // so time worked out from the tick count and the present rate would jump back.
  host::vclockAdvance(5 * 60);
  ASSERT_EQ(sysClkRateSet(4000), 0);
  host::vclockAdvance(1);
  for (int i = 0; i < 2; i++) {
    m_fpga.write32(Enc::kUart, 0x5A);
    host::vclockAdvance(5);
    // The byte is echoed and both transmit registers are empty again, so its time ran to the end.
    EXPECT_EQ(Enc::kLsrReady | Enc::kLsrThre | Enc::kLsrTemt, m_fpga.read32(Enc::kLineStatus)) << i;
    EXPECT_EQ(0x5Au, m_fpga.read32(Enc::kUart));
    // And back to a slower rate: one tick is more than a byte.
    ASSERT_EQ(sysClkRateSet(i == 0 ? 1000 : 4000), 0);
    host::vclockAdvance(1);
  }
}

TEST(SimSinCosEncoderLine, AnswersTheCommandsAndRefusesAWrongAccessCode) {
  SimSinCosEncoder e;
  SimSinCosEncoder::Settings s;
  s.type = 0x27;
  s.position = 2.25;
  e.configure(s);
  // Appends the XOR of the bytes as check byte and feeds the request in one byte at a time. bDone
  // keeps the result for the last byte, the one that must complete the request.
  auto request = [&](std::vector<uint8_t> v) {
    uint8_t x = 0;
    for (uint8_t b : v) x ^= b;
    v.push_back(x);
    bool bDone = false;
    for (uint8_t b : v) bDone = e.receive(b);
    EXPECT_TRUE(bDone);
    return e.takeAnswer();
  };
  const uint8_t a = SimSinCosEncoder::kAddress;
  // The position goes out high byte first in steps of 1/32768 revolution: 2.25 * 32768 = 73728 =
  // 0x00012000.
  EXPECT_EQ((std::vector<uint8_t>{a, 0x42, 0x00, 0x01, 0x20, 0x00, uint8_t(a ^ 0x42 ^ 0x01 ^ 0x20)}),
            request({0xFF, 0x42}));
  EXPECT_EQ((std::vector<uint8_t>{a, 0x50, 0x00, uint8_t(a ^ 0x50)}), request({0xFF, 0x50}));
  // The request still counts as complete; there is just no answer to take.
  EXPECT_TRUE(request({0xFF, 0x53}).empty()) << "a reset is not answered";
  // A write with another access code: refused, and the error says so.
  EXPECT_TRUE(request({0xFF, 0x43, 0, 0, 0x10, 0, 0x00}).empty());
  EXPECT_EQ((std::vector<uint8_t>{a, 0x50, SimSinCosEncoder::kErrorAccess, uint8_t(a ^ 0x50 ^ 0x0D)}),
            request({0xFF, 0x50}));
  // The refused write left the position as it was.
  EXPECT_EQ(2.25, e.settings().position);
  EXPECT_EQ((std::vector<uint8_t>{a, 0x43, uint8_t(a ^ 0x43)}),
            request({0xFF, 0x43, 0, 0, 0x10, 0, SimSinCosEncoder::kAccessCode}));
  // The value written is 0x1000 = 4096, and 4096 / 32768 = 0.125.
  EXPECT_EQ(0.125, e.settings().position);
  // A wrong check byte: no answer.
  for (uint8_t b : {0xFF, 0x42, 0x00}) e.receive(b);
  EXPECT_TRUE(e.takeAnswer().empty());
}
