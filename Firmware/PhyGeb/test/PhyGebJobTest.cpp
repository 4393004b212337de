// The encoder's job server on the virtual clock: the command-state byte
// that IEC callers test, the queue, the retries against the simulated
// encoder behind the board's UART (or a scripted terminal's), the state
// the jobs move the encoder through, and the position to write in user
// units.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Diag.h"
#include "PhyGebJob.h"
#include "PhyGebTestBench.h"
#include "TolbusProtocol.h"
#include "taskLib.h"

namespace {

using phygebtest::Bench;
using phygebtest::Enc;
using phygebtest::Line;
using phygebtest::Messages;
using phygebtest::Msg;

int Count(const std::vector<Msg>& v, int32_t lCode) {
  int n = 0;
  for (const Msg& m : v) n += m.lCode == lCode;
  return n;
}

class PhyGebJobs : public Bench {
 protected:
  // The retry limit is a global that outlives the fixture. Several tests lower it to 0, 1 or 2, so
  // its value is kept here and put back in TearDown(); without that, later tests would run with
  // another test's limit.
  void SetUp() override {
    Bench::SetUp();
    m_lMaxRetry = g_lPhyGebJobMaxRetry;
  }
  void TearDown() override {
    g_lPhyGebJobMaxRetry = m_lMaxRetry;
    Bench::TearDown();
  }
  // The board's encoder of the type at the position, its server started.
  CL_PhyGeb& Served(uint8_t ucType = 0x27, double dRevolutions = 2.25) {
    // The simulated encoder is configured first, so that the object made on the board finds it at
    // the wanted type and position.
    Encoder([&](Enc& e) {
      Enc::Settings s;
      s.sinCos = true;
      s.type = ucType;
      s.position = dRevolutions;
      e.configure(s);
    });
    CL_PhyGeb& o = OnBoard();
    // CalcEncPara() works from m_lEncoderType, so the type is set before it. Both come before
    // Init(), which starts the server, so that the first job already runs with the right scaling.
    InTask([&] {
      o.m_lEncoderType = ucType;
      o.CalcEncPara(false);
      o.GetJob().Init(&o);
    });
    return o;
  }
  // Until the server waits at an empty queue.
  void WaitIdle() {
    // Both conditions are needed: an empty queue alone does not say that the last job is finished,
    // and the state byte stays 0 until it is. The loop gives up after 40000 ticks without raising
    // a failure, so a server that hangs shows only in the expectations of the calling test.
    RunWithClock([&] {
      CL_PhyGebJob& j = m_pOwner->GetJob();
      for (int i = 0; i < 40000 && (j.Pending() > 0 || j.m_ucCmdState == 0); i++) taskDelay(1);
    });
  }
  // The position values the writes queued, from the server's trace.
  std::vector<std::string> QueuedWrites(const std::vector<double>& vPositions, std::vector<bool>* pvResults) {
    g_ulKel7TestSwitch |= CL_PhyGebJob::kTraceBit;
    testing::internal::CaptureStdout();
    InTask([&] {
      for (double d : vPositions) {
        pvResults->push_back(m_pOwner->PhyEncSetPosition2(d));
        // An accepted write takes the state byte to 0. It is set back to 1 by hand so that the
        // next position in the list is judged by its value and not refused as busy.
        m_pOwner->GetJob().m_ucCmdState = 1;
      }
    });
    const std::string s = testing::internal::GetCapturedStdout();
    g_ulKel7TestSwitch &= ~CL_PhyGebJob::kTraceBit;
    std::vector<std::string> v;
    const std::string key = "StartWritePosition(ulPosition=";
    // Cuts out the text between the key and the next closing bracket:
    // "StartWritePosition(ulPosition=131072)" gives "131072". A position refused before it gets
    // that far prints no such text and adds no entry.
    for (size_t i = s.find(key); i != std::string::npos; i = s.find(key, i + 1))
      v.push_back(s.substr(i + key.size(), s.find(')', i) - i - key.size()));
    return v;
  }
  int32_t m_lMaxRetry = 10;
};

}  // namespace

// The state byte is 0 while busy and 1 when ready. No server is started here, so the byte and the
// queue change only through these calls. With the byte at 0, StartReadPosition(true) queues
// nothing, while StartReadPosition(false) ignores the byte and queues.
TEST_F(PhyGebJobs, ABusyStateByteRefusesIecCallersOnly) {
  CL_PhyGeb& o = OnBoard();
  CL_PhyGebJob& j = o.GetJob();
  bool bIec = true, bSystem = false;
  InTask([&] {
    j.m_ucCmdState = 0;
    bIec = j.StartReadPosition(true);
  });
  EXPECT_FALSE(bIec);
  EXPECT_EQ(0, j.Pending());
  InTask([&] { bSystem = j.StartReadPosition(false); });
  EXPECT_TRUE(bSystem);
  EXPECT_EQ(1, j.Pending());
  // A ready byte is taken by the first caller.
  InTask([&] {
    // Two calls in a row without a server between them: the first finds 1 and leaves 0, so the
    // second is refused.
    j.m_ucCmdState = 1;
    bIec = o.PhyEncGetPosition2();
    bSystem = o.PhyEncGetType();
  });
  EXPECT_TRUE(bIec);
  EXPECT_FALSE(bSystem);
  EXPECT_EQ(0, j.m_ucCmdState);
}

// Init() is not called, so nothing takes messages out while the loop fills the queue. Passing
// false bypasses the state byte, which would otherwise refuse the second request long before the
// queue is full.
TEST_F(PhyGebJobs, AFullQueueRefuses) {
  CL_PhyGeb& o = OnBoard();
  int nQueued = 0;
  bool bLast = true;
  InTask([&] {
    for (int i = 0; i < CL_PhyGebJob::kMaxMsgs; i++) nQueued += o.GetJob().StartResetEncoder(false) ? 1 : 0;
    bLast = o.GetJob().StartResetEncoder(false);
  });
  EXPECT_EQ(CL_PhyGebJob::kMaxMsgs, nQueued);
  EXPECT_FALSE(bLast);
}

TEST_F(PhyGebJobs, WritePositionsAreCheckedAndScaledBeforeQueuing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A revolution of 360 units is 2^19 = 524288 increments. For type 0x27, 90 units give 131072,
  // and 4096 revolutions give 2^31, the first value out of range. For type 0x82, 5000 revolutions
  // give 2621440000, which needs all 32 bits unsigned. With the direction reversed the value
  // counts down from the range end, so one increment becomes 2^31 - 1, while 0 stays 0 and does
  // not become 2^31.
  struct Case {
    uint8_t ucType;
    bool bDirection;
    double dPosition;
    bool bQueued;
    const char* pcValue;
  } const aCases[] = {
      {0x27, true, 0.0, true, "0"},
      {0x27, true, 4096.0 * 360.0, false, nullptr},  // the range end itself
      {0x27, true, -0.001, false, nullptr},
      {0x27, true, nan, false, nullptr},
      {0x27, true, 90.0, true, "131072"},
      {0x82, true, 5000.0 * 360.0, true, "2621440000"},  // above 2^31
      {0x82, true, 8192.0 * 360.0, false, nullptr},       // 2^32, compared in 64 bits
      {0x27, false, 0.0, true, "0"},
      {0x27, false, 360.0 / 524288.0, true, "2147483647"},  // the range end less one
  };
  for (const Case& c : aCases) {
    CL_PhyGeb& o = OnBoard();
    InTask([&] {
      o.m_lEncoderType = c.ucType;
      o.CalcEncPara(false);
      o.SetDirection(c.bDirection);
    });
    std::vector<bool> vResults;
    const std::vector<std::string> v = QueuedWrites({c.dPosition}, &vResults);
    ASSERT_EQ(1u, vResults.size());
    EXPECT_EQ(c.bQueued, vResults[0]) << c.dPosition;
    EXPECT_EQ(c.bQueued ? 1 : 0, o.GetJob().Pending()) << c.dPosition;
    if (c.bQueued) {
      ASSERT_EQ(1u, v.size()) << c.dPosition;
      EXPECT_EQ(c.pcValue, v[0]) << c.dPosition;
    } else {
      EXPECT_TRUE(v.empty()) << c.dPosition;
    }
    // No server empties the queue, so the write accepted in one case would still be counted by
    // Pending() in the next. Each case therefore gets a new encoder, and the old one is released
    // in task context.
    InTask([&] { m_pOwner.reset(); });
  }
}

// The count is preset to 777 so that its clearing can be seen: the position read back after the
// write becomes the new initial position, and increments counted from the old one would be added
// to it wrongly. The state has to come back to 10 once the job is done.
TEST_F(PhyGebJobs, WritingAPositionMovesTheEncoderAndRereadsIt) {
  CL_PhyGeb& o = Served(0x27, 2.25);
  o.m_lState = 10;
  o.m_lEncoderPositionInkr19Bit = 777;
  bool bQueued = false;
  InTask([&] { bQueued = o.PhyEncSetPosition2(90.0); });
  ASSERT_TRUE(bQueued);
  WaitIdle();
  EXPECT_EQ(1, o.PhyEncGetCmdState2());
  // A quarter revolution on the encoder's line.
  EXPECT_EQ(32768u / 4, Encoder([](Enc& e) { return e.sinCosEncoder().serialPosition(); }));
  EXPECT_DOUBLE_EQ(90.0, o.GetInitialPosition());
  EXPECT_EQ(0, o.m_lEncoderPositionInkr19Bit);
  EXPECT_EQ(10, o.m_lState);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(PhyGebJobs, AWriteWhoseRereadIsLostIsNotDoneUntilTheNewPositionIsRead) {
  struct Case {
    Line::Fault eFault;
    int32_t lMaxRetry;
    double dInit;     // "InitPosition" after the job
    int32_t lCount;   // the increment count after the job
    int lReports;     // 223
    size_t nWrites;   // write requests on the line
  } const aCases[] = {
      // The write is answered, its re-read lost: the retry reads again
      // and does not write twice.
      {Line::Fault::EverySecond, 10, 90.0, 0, 0, 1},
      // Never re-read: the old position and its count stay, and it is said.
      {Line::Fault::EverySecond, 1, 810.0, 777, 1, 1},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.lMaxRetry);
    CL_PhyGeb& o = Served(0x27, 2.25);
    Encoder([](Enc& e) { e.sinCosEncoder().setFault(Line::Fault::None); });
    // Reads 2.25 revolutions, which is 810 units, while the line is still free of faults. This is
    // the old position that the second case has to keep.
    RunWithClock([&] { EXPECT_TRUE(o.GetSerial()->ReadInitialPosition()); });
    o.m_lState = 10;
    o.m_lEncoderPositionInkr19Bit = 777;
    g_lPhyGebJobMaxRetry = c.lMaxRetry;
    // The first request after this (the write) is answered, the next not.
    Encoder([&](Enc& e) { e.sinCosEncoder().setFault(c.eFault); });
    // Taken after the first read, so that only the requests of the job itself are counted below.
    const size_t nBefore = Requests().size();
    bool bQueued = false;
    InTask([&] { bQueued = o.PhyEncSetPosition2(90.0); });
    ASSERT_TRUE(bQueued);
    WaitIdle();
    // Holds in both cases: the encoder has taken the write even where its re-read is lost, so with
    // a single attempt the encoder stands at 90 units while the object still reports 810.
    EXPECT_EQ(32768u / 4, Encoder([](Enc& e) { return e.sinCosEncoder().serialPosition(); }));
    EXPECT_DOUBLE_EQ(c.dInit, o.GetInitialPosition());
    EXPECT_EQ(c.lCount, o.m_lEncoderPositionInkr19Bit);
    EXPECT_EQ(c.lReports, Count(Messages(), 223));
    size_t nWrites = 0;
    const std::vector<std::vector<uint8_t>> v = Requests();
    // The second byte of a request tells a write, 0x43, from the reads. The length is tested first
    // because a request of one byte has no second one.
    for (size_t i = nBefore; i < v.size(); i++) nWrites += v[i].size() > 1 && v[i][1] == 0x43;
    EXPECT_EQ(c.nWrites, nWrites);
    InTask([&] { m_pOwner.reset(); });
  }
}

TEST_F(PhyGebJobs, GetTypeSetsTheResolution) {
  CL_PhyGeb& o = Served(0x42, 0.5);
  // Type 0 and its scaling are put in first, so that the values expected below can only come from
  // the job, which has to recalculate the scaling after reading the type. The mask 0x7FFFF is 2^19
  // - 1, the increments within one revolution.
  InTask([&] {
    o.m_lEncoderType = 0;
    o.CalcEncPara(false);
    o.PhyEncGetType();
  });
  WaitIdle();
  EXPECT_EQ(0x42, o.m_lEncoderType);
  EXPECT_EQ(-5, o.m_lPositionRightShiftTo19Bit);
  EXPECT_EQ(0x7FFFFu, o.mc_ulRevolutionMask19Bit);
}

// One answered attempt is enough for a job, so a lost request costs a retry and no message 223.
// The position of 1.5 revolutions is 786432 increments.
TEST_F(PhyGebJobs, AnEncoderAnsweringEverySecondRequestNeedsNoReport) {
  CL_PhyGeb& o = Served(0x27, 1.5);
  Encoder([](Enc& e) { e.sinCosEncoder().setFault(Line::Fault::EverySecond); });
  for (int i = 0; i < 3; i++) {
    InTask([&] { o.PhyEncGetPosition2(); });
    WaitIdle();
  }
  EXPECT_EQ(static_cast<uint32_t>(1.5 * 524288), o.InitialPosition());
  EXPECT_EQ(0, Count(Messages(), 223));
}

TEST_F(PhyGebJobs, ASilentEncoderIsReportedAndTheBoardsCountCleared) {
  // The limit counts attempts, not repeats after a first one: with 0 the job fails without sending
  // anything. In both cases the job ends with a single message 223, not one for each attempt.
  struct Case {
    int32_t lMaxRetry;
  } const aCases[] = {{0}, {2}};
  for (const Case& c : aCases) {
    CL_PhyGeb& o = Served(0x27, 1.0);
    Encoder([](Enc& e) { e.sinCosEncoder().setFault(Line::Fault::Silent); });
    g_lPhyGebJobMaxRetry = c.lMaxRetry;
    o.m_lEncoderPositionInkr19Bit = 500;
    const size_t nBefore = Encoder([](Enc& e) { return e.sinCosEncoder().requests().size(); });
    InTask([&] { o.PhyEncGetPosition2(); });
    WaitIdle();
    EXPECT_EQ(1, Count(Messages(), 223)) << c.lMaxRetry;
    // Cleared only by an attempt, also a failed one.
    EXPECT_EQ(c.lMaxRetry == 0 ? 500 : 0, o.m_lEncoderPositionInkr19Bit) << c.lMaxRetry;
    // Without an attempt nothing goes on the line.
    const size_t nAfter = Encoder([](Enc& e) { return e.sinCosEncoder().requests().size(); });
    if (c.lMaxRetry == 0) { EXPECT_EQ(nBefore, nAfter); }
    InTask([&] { m_pOwner.reset(); });
  }
}

TEST_F(PhyGebJobs, TheJobsStateIsEnteredFromReadyStatesOnlyAndLeftWhenUnchanged) {
  // States 0, 2 and 10 end in 10, while 1, 3 and 11 are left as they are. The null pointer given
  // below asks for the job without storing its answer. Message 223 must be absent for all rows,
  // also for those whose state does not change.
  struct Case {
    int32_t lBefore, lAfter;
  } const aCases[] = {{0, 10}, {2, 10}, {10, 10}, {1, 1}, {3, 3}, {11, 11}};
  CL_PhyGeb& o = Served(0x27, 1.0);
  for (const Case& c : aCases) {
    o.m_lState = c.lBefore;
    InTask([&] { o.PhyEncGetErrorMessage(nullptr); });
    WaitIdle();
    EXPECT_EQ(c.lAfter, o.m_lState) << c.lBefore;
  }
  EXPECT_EQ(0, Count(Messages(), 223));
}

TEST_F(PhyGebJobs, ReadErrorWritesTheAnswerOnlyOnSuccess) {
  CL_PhyGeb& o = Served(0x27, 1.0);
  // The server writes through this pointer after the call has returned, so the byte has to live
  // until the job is done and is deleted only after WaitIdle(). The preset 0x77 differs from the
  // good answer 0, which tells an untouched byte from a written one.
  auto* pucAnswer = new uint8_t(0x77);
  InTask([&] { o.PhyEncGetErrorMessage(pucAnswer); });
  WaitIdle();
  EXPECT_EQ(0, *pucAnswer);
  Encoder([](Enc& e) { e.sinCosEncoder().setFault(Line::Fault::Silent); });
  g_lPhyGebJobMaxRetry = 1;
  *pucAnswer = 0x77;
  InTask([&] { o.PhyEncGetErrorMessage(pucAnswer); });
  WaitIdle();
  EXPECT_EQ(0x77, *pucAnswer);
  delete pucAnswer;
}

TEST_F(PhyGebJobs, OnATerminalTheReadArmsTheZeroTrackAndKeepsTheCount) {
  CL_PhyGeb& o = OnTerminal(1);
  // Channels are numbered from 1, the terminal's simulated encoders from 0.
  m_pTerminal->m_aEncoder[0].setPosition(0.5);
  InTask([&] {
    o.m_lEncoderType = 0x27;
    o.CalcEncPara(false);
    o.GetJob().Init(&o);
  });
  o.m_lState = 10;
  o.m_lEncoderPositionInkr19Bit = 321;
  InTask([&] { o.PhyEncGetPosition2(); });
  WaitIdle();
  EXPECT_EQ(static_cast<uint32_t>(0.5 * 524288), o.InitialPosition());
  // Unlike on the board's own input, where an attempt to read clears the count, the count of a
  // terminal's encoder has to survive the read.
  EXPECT_EQ(321, o.m_lEncoderPositionInkr19Bit);
  EXPECT_EQ(0x8, m_pTerminal->m_uwContr & 0x8);
  EXPECT_EQ(0x1, m_pTerminal->m_ucPosGathering);
  EXPECT_EQ(1, m_pTerminal->Count("SetEnc1ContrRegPosGathering"));
}

TEST(PhyGebTerminalBits, ThePositionSyncBitOfChannelsOneAndTwo) {
  // Channel 1 has bit 0x01 and channel 2 bit 0x02. The function changes that bit in the byte
  // passed by reference and returns the bit as a mask: clearing channel 1 in 0x03 leaves 0x02 and
  // returns 0x01. For a number outside 1 and 2 the byte stays unchanged and the mask is 0xFF.
  const struct {
    uint8_t ucBefore;
    bool bOn;
    int32_t n;
    uint8_t ucAfter, ucMask;
  } aCases[] = {
      {0x00, true, 1, 0x01, 0x01}, {0x00, true, 2, 0x02, 0x02}, {0x03, false, 1, 0x02, 0x01},
      {0x00, true, 3, 0x00, 0xFF}, {0x01, true, 0, 0x01, 0xFF},
  };
  for (const auto& c : aCases) {
    uint8_t uc = c.ucBefore;
    EXPECT_EQ(c.ucMask, CL_TolbusProtocol::SetEnc1PosSync(uc, c.bOn, c.n)) << c.n;
    EXPECT_EQ(c.ucAfter, uc) << c.n;
  }
}

TEST_F(PhyGebJobs, Bit26TracesTheServer) {
  Encoder([](Enc& e) { e.sinCosEncoder().setFault(Line::Fault::Silent); });
  g_lPhyGebJobMaxRetry = 1;
  // Switched on before Served(), because the trace of Init() is among the lines expected. The
  // silent encoder and the limit of one attempt bring out the failing job's "-> false".
  g_ulKel7TestSwitch |= CL_PhyGebJob::kTraceBit;
  testing::internal::CaptureStdout();
  CL_PhyGeb& o = Served(0x27, 1.0);
  bool bSet = false, bNoTask = true;
  InTask([&] {
    bSet = o.GetJob().SetPriority(40);
    o.PhyEncGetErrorMessage(nullptr);
  });
  WaitIdle();
  const std::string s = testing::internal::GetCapturedStdout();
  g_ulKel7TestSwitch &= ~CL_PhyGebJob::kTraceBit;
  EXPECT_TRUE(bSet);
  EXPECT_EQ(40, o.GetJob().m_lPriority);
  for (const char* pc : {"CL_PhyGebJob::Init(pPhyGeb=0x", "CL_PhyGebJob::SetPriority(lPriority=40",
                         "CL_PhyGebJob::DoJob -> ucErrCode=0x", "-> false"})
    EXPECT_NE(std::string::npos, s.find(pc)) << pc << "\n" << s;
  // Without a task the priority is not taken.
  CL_PhyGebJob j;
  InTask([&] { bNoTask = j.SetPriority(50); });
  EXPECT_FALSE(bNoTask);
  // 33 is the priority a new job object starts with; the refused 50 must not replace it.
  EXPECT_EQ(33, j.m_lPriority);
}
