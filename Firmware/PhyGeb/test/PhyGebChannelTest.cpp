// The encoder's parameter channel on the simulated board's UART and a
// scripted terminal's: the frames on the line, the answers refused, the
// conversion to the 19-bit scale, the start-up test, and the transport's
// time-outs, line errors and echo, on the virtual clock.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "PhyGebTestBench.h"

namespace {

using phygebtest::Bench;
using phygebtest::Enc;
using phygebtest::kRate;
using phygebtest::Line;
using Bytes = std::vector<uint8_t>;

class PhyGebChannel : public Bench {
 protected:
  void SetUp() override {
    Bench::SetUp();
    Encoder([](Enc& e) {
      Line::Settings s;
      s.type = 0x27;
      s.position = 2.25;
      e.sinCosEncoder().configure(s);
    });
    OnBoard();
  }
  template <class F>
  ULONG Run(F&& f) {
    return RunWithClock(std::forward<F>(f));
  }
  void Fault(Line::Fault f, uint8_t uc = 0) {
    Encoder([&](Enc& e) { e.sinCosEncoder().setFault(f, uc); });
  }
};

}  // namespace

TEST_F(PhyGebChannel, EachCommandGoesOutAsItsFrameAndReadsItsAnswer) {
  struct Case {
    const char* pcWhat;
    Bytes frame;
    std::function<bool(CL_PhyGebProtocol&, uint32_t*)> op;
    uint32_t ulOut;
  };
  const Case aCases[] = {
      {"position", {0xFF, 0x42, 0xBD}, [](CL_PhyGebProtocol& p, uint32_t* pul) { return p.ReadPosition(pul); },
       // 2.25 revolutions of 32768 steps, four bits up to the 19-bit scale.
       0x120000},
      {"settings", {0xFF, 0x52, 0xAD},
       [](CL_PhyGebProtocol& p, uint32_t* pul) {
         uint8_t uc = 0;
         const bool b = p.ReadSettings(&uc);
         *pul = uc;
         return b;
       },
       0x27},
      {"error code", {0xFF, 0x50, 0xAF},
       [](CL_PhyGebProtocol& p, uint32_t* pul) {
         uint8_t uc = 0xEE;
         const bool b = p.ReadErrorMsg(&uc);
         *pul = uc;
         return b;
       },
       0},
      {"reset", {0xFF, 0x53, 0xAC}, [](CL_PhyGebProtocol& p, uint32_t*) { return p.ResetEncoder(); }, 0},
      {"write", {0xFF, 0x43, 0x00, 0x00, 0x12, 0x34, CL_PhyGebProtocol::kAccessCode, 0xCF},
       [](CL_PhyGebProtocol& p, uint32_t*) { return p.WritePosition(0x12340); }, 0},
  };
  for (const Case& c : aCases) {
    uint32_t ul = 0;
    bool b = false;
    Run([&] { b = c.op(Serial(), &ul); });
    EXPECT_TRUE(b) << c.pcWhat;
    EXPECT_EQ(c.ulOut, ul) << c.pcWhat;
    ASSERT_FALSE(Requests().empty()) << c.pcWhat;
    EXPECT_EQ(c.frame, Requests().back()) << c.pcWhat;
    const Bytes v = Sent();
    ASSERT_GE(v.size(), c.frame.size());
    EXPECT_EQ(c.frame, Bytes(v.end() - static_cast<long>(c.frame.size()), v.end())) << c.pcWhat;
  }
  // The write reached the encoder: it reads back as written.
  uint32_t ul = 0;
  Run([&] { EXPECT_TRUE(Serial().ReadPosition(&ul)); });
  EXPECT_EQ(0x12340u, ul);
}

TEST_F(PhyGebChannel, TheSerialShiftConvertsBothWays) {
  // 32768 steps a revolution: shift -4.
  ASSERT_EQ(-4, m_pOwner->m_lSerialPositionRightShiftTo19Bit);
  Encoder([](Enc& e) { e.sinCosEncoder().setPosition(0x1234 / 32768.0); });
  uint32_t ul = 0;
  Run([&] { EXPECT_TRUE(Serial().ReadPosition(&ul)); });
  EXPECT_EQ(0x12340u, ul);
  // The low four bits are below a serial step: dropped.
  for (uint32_t ulWrite : {0x12340u, 0x12347u}) {
    Run([&] { EXPECT_TRUE(Serial().WritePosition(ulWrite)); });
    const Bytes f = Requests().back();
    EXPECT_EQ((Bytes{0x00, 0x00, 0x12, 0x34}), Bytes(f.begin() + 2, f.begin() + 6)) << std::hex << ulWrite;
  }
  // A positive shift goes the other way.
  m_pOwner->m_lSerialPositionRightShiftTo19Bit = 2;
  EXPECT_EQ(0x48Du, Serial().LineToSystem(0x1234));
  EXPECT_EQ(0x1234u, Serial().SystemToLine(0x48D));
  // A shift no word holds gives 0, not an undefined shift.
  m_pOwner->m_lSerialPositionRightShiftTo19Bit = -40;
  EXPECT_EQ(0u, Serial().LineToSystem(0x1234));
  EXPECT_EQ(0u, Serial().SystemToLine(0x1234));
}

TEST_F(PhyGebChannel, AMessageLongerThanTheFrameBufferIsRefusedUnsent) {
  Bytes msg(38, 0x01);
  bool b = true;
  Run([&] { b = Serial().SendMsg(msg.data(), 38); });
  EXPECT_FALSE(b);
  EXPECT_TRUE(Sent().empty());
  Run([&] { b = Serial().SendMsg(msg.data(), 37); });
  EXPECT_TRUE(b);
  EXPECT_EQ(39u, Sent().size());
  // Asking for more than the buffer holds fails before the line is read.
  uint8_t auc[40] = {};
  int32_t n = 38;
  Run([&] { b = Serial().RecvMsg(auc, &n); });
  EXPECT_FALSE(b);
  EXPECT_EQ(38, n);
}

TEST_F(PhyGebChannel, AFailedExchangeGivesItsOutValues) {
  struct Case {
    const char* pcWhat;
    Line::Fault fault;
  };
  const Case aCases[] = {
      {"silence", Line::Fault::Silent},
      {"wrong check byte, right echo", Line::Fault::BadCheck},
      {"answer a byte short", Line::Fault::Truncated},
  };
  for (const Case& c : aCases) {
    Fault(c.fault);
    uint32_t ulPos = 7;
    uint8_t ucCode = 7, ucType = 7;
    bool bPos = true, bCode = true, bType = true;
    Run([&] {
      bPos = Serial().ReadPosition(&ulPos);
      bCode = Serial().ReadErrorMsg(&ucCode);
      bType = Serial().ReadSettings(&ucType);
    });
    EXPECT_FALSE(bPos) << c.pcWhat;
    EXPECT_FALSE(bCode) << c.pcWhat;
    EXPECT_FALSE(bType) << c.pcWhat;
    EXPECT_EQ(0u, ulPos) << c.pcWhat;
    EXPECT_EQ(0xFF, ucCode) << c.pcWhat;
    EXPECT_EQ(0, ucType) << c.pcWhat;
  }
  // None of it is reported here: the callers do.
  EXPECT_TRUE(phygebtest::Messages().empty());
}

TEST_F(PhyGebChannel, AShortAnswerIsPassedOnWithItsLengthAndOneByteFails) {
  Fault(Line::Fault::Truncated);
  uint8_t auc[37] = {};
  int32_t n = 5;
  bool b = false;
  const uint8_t ucCmd = 0x52;
  Run([&] {
    ASSERT_TRUE(Serial().SendMsg(&ucCmd, 1));
    b = Serial().RecvMsg(auc, &n);
  });
  // Its check byte is right: received, but four message bytes only.
  EXPECT_TRUE(b);
  EXPECT_EQ(4, n);
}

TEST_F(PhyGebChannel, ASingleReceivedByteFails) {
  OnTerminal(1);
  m_pTerminal->m_aEncoder[0].setFault(Line::Fault::Silent);
  const uint8_t ucCmd = 0x52;
  uint8_t auc[37] = {};
  int32_t n = 5;
  bool b = true;
  Run([&] {
    ASSERT_TRUE(Serial().SendMsg(&ucCmd, 1));
    // The address alone comes, no check byte.
    m_pTerminal->m_aUart[0].answer = {Line::kAddress};
    m_pTerminal->m_aUart[0].answerTick = tickGet();
    b = Serial().RecvMsg(auc, &n);
  });
  EXPECT_FALSE(b);
}

TEST_F(PhyGebChannel, CheckResetsFiveTimesAgainstAnErrorAndKeepsTheType) {
  Fault(Line::Fault::ErrorCode, 5);
  Serial().m_cEncoderType = 0x99;
  bool b = true;
  const ULONG ulTicks = Run([&] { b = Serial().Check(); });
  EXPECT_FALSE(b);
  EXPECT_EQ(5u, Encoder([](Enc& e) { return e.sinCosEncoder().resets(); }));
  EXPECT_EQ(0x99, Serial().m_cEncoderType);
  // Five times 100 ms behind the reset, and the exchanges.
  EXPECT_GE(ulTicks, 500u * kRate / 1000);
  EXPECT_LT(ulTicks, 700u * kRate / 1000);
  // An encoder without error: its type.
  Fault(Line::Fault::None);
  Run([&] { b = Serial().Check(); });
  EXPECT_TRUE(b);
  EXPECT_EQ(0x27, Serial().m_cEncoderType);
}

TEST_F(PhyGebChannel, AnEncoderAnsweringEverySecondTimeFailsEveryOtherRead) {
  Fault(Line::Fault::EverySecond);
  std::vector<bool> v;
  Run([&] {
    for (int i = 0; i < 4; i++) {
      uint32_t ul = 0;
      v.push_back(Serial().ReadPosition(&ul));
    }
  });
  EXPECT_EQ((std::vector<bool>{true, false, true, false}), v);
}

TEST_F(PhyGebChannel, ReadInitialPositionKeepsTheChange) {
  bool b = false;
  Run([&] { b = Serial().ReadInitialPosition(); });
  EXPECT_TRUE(b);
  EXPECT_EQ(0x120000, Serial().m_lInitPositionIncr);
  EXPECT_EQ(0x120000, Serial().m_lInitPositionIncrDiff);
  int32_t l = 0;
  EXPECT_EQ(0, m_pOwner->LesePar(0x0D, &l));
  EXPECT_EQ(0x120000, l);
  Encoder([](Enc& e) { e.sinCosEncoder().setPosition(2.0); });
  Run([&] { b = Serial().ReadInitialPosition(); });
  EXPECT_EQ(0x100000, Serial().m_lInitPositionIncr);
  EXPECT_EQ(-0x20000, Serial().m_lInitPositionIncrDiff);
  // A failed read changes neither.
  Fault(Line::Fault::Silent);
  Run([&] { b = Serial().ReadInitialPosition(); });
  EXPECT_FALSE(b);
  EXPECT_EQ(0x100000, Serial().m_lInitPositionIncr);
  EXPECT_EQ(-0x20000, Serial().m_lInitPositionIncrDiff);
}

TEST_F(PhyGebChannel, ATransmitterThatNeverEmptiesFailsAfter10msUnsent) {
  Encoder([](Enc& e) { e.setThreStuck(true); });
  bool b = true;
  const ULONG ulTicks = Run([&] { b = Serial().SendByte(0xFF); });
  EXPECT_FALSE(b);
  EXPECT_EQ(10u * kRate / 1000, ulTicks);
  EXPECT_TRUE(Sent().empty());
  Encoder([](Enc& e) { e.setThreStuck(false); });
}

TEST_F(PhyGebChannel, TheEchoIsDrainedAndAMissingByteEndsTheBlockAfter250ms) {
  const uint8_t ucCmd = 0x52;
  uint8_t auc[16] = {};
  int32_t n = 8;
  bool b = false;
  ULONG ulRecv = 0;
  Run([&] {
    ASSERT_TRUE(Serial().SendMsg(&ucCmd, 1));
    // Nothing of the echo is left: the answer is still on its way.
    EXPECT_EQ(0, Serial().Inp(CL_PhyGebSerial::kLineStatus) & CL_PhyGebSerial::kLsrReady);
    const ULONG ulStart = tickGet();
    b = Serial().RecvBlock(auc, &n);
    ulRecv = tickGet() - ulStart;
  });
  EXPECT_TRUE(b);
  // Seven bytes came, the eighth did not.
  EXPECT_EQ(7, n);
  EXPECT_EQ((Bytes{Line::kAddress, 0x52, 0x00, 0x27, 0x00, 0x00, Line::kAddress ^ 0x52 ^ 0x27}), Bytes(auc, auc + 7));
  EXPECT_GE(ulRecv, 250u * kRate / 1000);
  EXPECT_LT(ulRecv, 270u * kRate / 1000);
}

TEST_F(PhyGebChannel, ALineErrorEndsTheBlockWithTheBytesBeforeIt) {
  Encoder([](Enc& e) { e.injectLineError(3); });
  const uint8_t ucCmd = 0x42;
  uint8_t auc[16] = {};
  int32_t n = 7;
  bool b = false;
  Run([&] {
    ASSERT_TRUE(Serial().SendMsg(&ucCmd, 1));
    b = Serial().RecvBlock(auc, &n);
  });
  EXPECT_TRUE(b);
  EXPECT_EQ(2, n);
  // Through the protocol the same error fails the read.
  Encoder([](Enc& e) { e.injectLineError(3); });
  uint32_t ul = 9;
  Run([&] { b = Serial().ReadPosition(&ul); });
  EXPECT_FALSE(b);
  EXPECT_EQ(0u, ul);
}

TEST_F(PhyGebChannel, OnATerminalTheBytesGoThroughItsServiceChannel) {
  OnTerminal(2);
  Line::Settings s;
  s.type = 0x27;
  s.position = 1.5;
  m_pTerminal->m_aEncoder[1].configure(s);
  uint32_t ul = 0;
  uint8_t ucType = 0;
  bool b = false;
  Run([&] { b = Serial().ReadPosition(&ul) && Serial().ReadSettings(&ucType); });
  EXPECT_TRUE(b);
  EXPECT_EQ(0xC0000u, ul);
  EXPECT_EQ(0x27, ucType);
  EXPECT_EQ((Bytes{0xFF, 0x42, 0xBD, 0xFF, 0x52, 0xAD}), m_pTerminal->m_aUart[1].sent);
  // Count 0: nothing asked of the line.
  const unsigned long ulCalls = m_pTerminal->m_ulUartCalls;
  uint8_t auc[4] = {};
  int32_t n = 0;
  Run([&] { b = Serial().RecvBlock(auc, &n); });
  EXPECT_FALSE(b);
  EXPECT_EQ(0, n);
  EXPECT_EQ(ulCalls, m_pTerminal->m_ulUartCalls);
}

TEST_F(PhyGebChannel, ATerminalNotOnTheBusReadsZeroAndEveryExchangeTimesOut) {
  OnTerminal(1);
  m_pTerminal->m_bReal = false;
  bool bSend = true, bRecv = true;
  uint8_t uc = 0x77;
  ULONG ulSend = 0;
  const ULONG ulTicks = Run([&] {
    const ULONG ulStart = tickGet();
    bSend = Serial().SendByte(0xFF);
    ulSend = tickGet() - ulStart;
    bRecv = Serial().RecvByte(&uc);
  });
  EXPECT_FALSE(bSend);
  EXPECT_FALSE(bRecv);
  EXPECT_EQ(0, uc);
  EXPECT_EQ(10u * kRate / 1000, ulSend);
  EXPECT_GE(ulTicks, (10u + 250u) * kRate / 1000);
  EXPECT_EQ(0u, m_pTerminal->m_ulUartCalls);
}

TEST(PhyGebChannelCheckByte, StartsFromFFOverTheMessage) {
  const struct {
    Bytes msg;
    uint8_t uc;
  } aCases[] = {{{0x42}, 0xBD}, {{0x52}, 0xAD}, {{0x50}, 0xAF}, {{0x53}, 0xAC}, {{}, 0xFF}};
  for (const auto& c : aCases)
    EXPECT_EQ(c.uc, CL_PhyGebProtocol::Xor(c.msg.data(), static_cast<int32_t>(c.msg.size()), 0xFF));
}

TEST(PhyGebChannelAccessCode, TheSimulatedEncoderTakesTheFirmwaresCode) {
  EXPECT_EQ(SimSinCosEncoder::kAccessCode, CL_PhyGebProtocol::kAccessCode);
}
