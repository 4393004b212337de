// The beeper over the board's speaker model on the virtual clock: the
// timer divisors and note lengths, a song played once and repeated until
// its time limit, an unknown name, and a stop in the middle of a song.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Audio.h"
#include "Board.h"
#include "SimSpeaker.h"
#include "VirtualTicker.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

using Sound = SimSpeaker::Sound;

constexpr int kRate = 1000;

int32_t TickMs() { return static_cast<int32_t>(tickGet() * 1000 / sysClkRateGet()); }

class Beeper : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    sysClkRateSet(kRate);
  }
  void SetUp() override {
    m_nvram = ::testing::TempDir() + "audio-nvram-" + std::to_string(getpid());
    m_board = Board::create(*boardVariant(0), m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
    m_speaker = m_board->chip<SimSpeaker>("speaker");
    ASSERT_NE(m_speaker, nullptr);
    CL_AudioNeighbours::m_pfnTimer1Ms = &TickMs;
  }
  void TearDown() override {
    // The task leaves whatever it plays, closing rests included.
    Run([] {
      CL_Audio::Stop();
      taskDelay(3 * kRate);
    });
    CL_AudioNeighbours::m_pfnTimer1Ms = nullptr;
    for (const std::string& s : m_board->takeViolations()) ADD_FAILURE() << s;
    m_board.reset();
    for (const char* ext : {"", ".cmos", ".dataflash"}) std::remove((m_nvram + ext).c_str());
  }
  template <class F>
  static void Run(F f) {
    RunWithTicker(f, 100);
  }
  // The sounds since the first n.
  std::vector<Sound> From(size_t n) {
    std::vector<Sound> v = m_speaker->sounds();
    return {v.begin() + static_cast<long>(std::min(n, v.size())), v.end()};
  }
  static double Length(const Sound& s) { return s.endMs - s.startMs; }

  std::string m_nvram;
  std::unique_ptr<Board> m_board;
  SimSpeaker* m_speaker = nullptr;
};

TEST_F(Beeper, ANoteSoundsItsDivisorTenMillisecondsShortThenTenMillisecondsOfSilence) {
  struct Case {
    int tone, octave, length, tempo;
    uint32_t divisor;  // 0: a rest
    double hz, soundMs, totalMs;
  } cases[] = {
      {9, 2, 4, 120, 338, 3530.1, 490, 500},
      {0, 0, 4, 120, 1710, 697.8, 490, 500},
      {0, 1, 1, 120, 1140, 1046.6, 115, 125},
      {11, 2, 1, 175, 301, 3964.1, 75, 85},
      {-1, 1, 4, 120, 0, 0, 0, 500},
  };
  Run([&] {
    CL_Audio::s_bStop = false;
    for (const Case& c : cases) {
      const size_t n = m_speaker->sounds().size();
      const uint64_t t0 = tickGet();
      CL_Audio::PlayTone(c.tone, c.octave, c.length, c.tempo, 1);
      EXPECT_EQ(static_cast<double>(tickGet() - t0) * 1000 / kRate, c.totalMs) << c.tone << "/" << c.octave;
      EXPECT_FALSE(m_speaker->sounding());
      const std::vector<Sound> v = From(n);
      if (c.divisor == 0) {
        EXPECT_TRUE(v.empty());
        continue;
      }
      ASSERT_EQ(v.size(), 1u);
      EXPECT_EQ(v[0].divisor, c.divisor);
      EXPECT_NEAR(v[0].hz, c.hz, 0.05);
      EXPECT_EQ(Length(v[0]), c.soundMs);
    }
    // The divisor's bytes as the table keeps them.
    EXPECT_EQ(CL_Audio::stTone[9][2][0], 0x01);
    EXPECT_EQ(CL_Audio::stTone[9][2][1], 0x52);
    // Stopped, a tone makes no sound and takes no time.
    CL_Audio::s_bStop = true;
    const size_t n = m_speaker->sounds().size();
    const uint64_t t0 = tickGet();
    CL_Audio::PlayTone(9, 2, 4, 120, 1);
    EXPECT_EQ(tickGet(), t0);
    EXPECT_EQ(From(n).size(), 0u);
  });
}

TEST_F(Beeper, TheSignalPlaysOnceFromTheShell) {
  Run([&] {
    const size_t n = m_speaker->sounds().size();
    EXPECT_EQ(AudioPlay("Signal LowHigh"), 0);
    taskDelay(kRate);
    const std::vector<Sound> v = From(n);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].divisor, 1140u);
    EXPECT_EQ(Length(v[0]), 115);
    EXPECT_EQ(v[1].startMs - v[0].endMs, 10);
    EXPECT_EQ(v[1].divisor, 570u);
    EXPECT_EQ(Length(v[1]), 115);
    EXPECT_FALSE(m_speaker->sounding());
  });
}

TEST_F(Beeper, ARepeatedSignalEndsAfterTheNoteDuringWhichItsTimeRanOut) {
  Run([&] {
    const size_t n = m_speaker->sounds().size();
    const int32_t lStart = TickMs();
    EXPECT_EQ(CL_Audio::Play("Signal LowHigh", true, 15000), 0);
    taskDelay(17 * kRate);
    const std::vector<Sound> v = From(n);
    ASSERT_GT(v.size(), 100u);
    for (size_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i].divisor, i % 2 == 0 ? 1140u : 570u) << i;
    // A note is its sound and 10 ms of silence; the limit was passed
    // during the last one, not before.
    const double lEnd = lStart + 15000.0;
    EXPECT_GE(v.back().endMs + 10, lEnd);
    EXPECT_LT(v.back().startMs, lEnd);
    EXPECT_FALSE(m_speaker->sounding());
  });
}

TEST_F(Beeper, AnUnknownNameStartsNothingButReArmsASongNotStopped) {
  Run([&] {
    size_t n = m_speaker->sounds().size();
    EXPECT_NE(CL_Audio::Play("Nope", false, 1000), 0);
    taskDelay(kRate);
    EXPECT_EQ(From(n).size(), 0u);

    EXPECT_EQ(AudioPlay("Signal LowHigh"), 0);
    taskDelay(kRate);
    n = m_speaker->sounds().size();
    // Ended without a stop: the unknown name plays the signal again.
    EXPECT_NE(CL_Audio::Play("Nope", false, 1000), 0);
    taskDelay(kRate);
    const std::vector<Sound> v = From(n);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].divisor, 1140u);
    EXPECT_EQ(v[1].divisor, 570u);
  });
}

TEST_F(Beeper, AStopSilencesTheSpeakerAtOnceAndTheSongEndsAfterTheNote) {
  Run([&] {
    const size_t n = m_speaker->sounds().size();
    EXPECT_EQ(AudioPlay("Kuckuck"), 0);
    taskDelay(kRate / 10);
    ASSERT_TRUE(m_speaker->sounding());
    const double lStopMs = TickMs();
    CL_Audio::Stop();
    EXPECT_FALSE(m_speaker->sounding());
    taskDelay(3 * kRate);
    const std::vector<Sound> v = From(n);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].divisor, 570u);
    EXPECT_EQ(v[0].endMs, lStopMs);
    // A song started again plays from its first note.
    const size_t m = m_speaker->sounds().size();
    EXPECT_EQ(AudioPlay("Signal LowHigh"), 0);
    taskDelay(kRate);
    EXPECT_EQ(From(m).size(), 2u);
  });
}

}  // namespace
