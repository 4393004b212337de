// The beeper in a booted talo4 on the default card, from the shell: the
// songs listed and played, the speaker's record of them, and a song
// stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Talo4Process.h"

namespace {

// What SimSpeakerShow prints.
std::string SpeakerShow(Talo4Process& t) {
  size_t at = t.output().size();
  EXPECT_EQ(t.shell("SimSpeakerShow"), "value = 0 = 0x0\n");
  return t.output().substr(at);
}

}  // namespace

TEST(AudioE2E, TheSongsAreListedPlayedAndRecordedAndASongStops) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen() << t.output();

  size_t at = t.output().size();
  EXPECT_EQ(t.shell("AudioShow"), "value = 0 = 0x0\n");
  for (const char* pc : {"*********************** Audio - Show ***************************",
                         "Song_0=Old Mac Donald had a farm", "Song_1=Signal LowHigh", "Song_2=Kuckuck",
                         "Song_3=ErkennungsMelodie"})
    EXPECT_TRUE(t.waitForOutputPast(pc, &at)) << pc << t.output().substr(at);

  // All four take about 33 s, but the limit of 32766 ms passes during the
  // closing rest of the last song: its last note, C at octave 1 for a
  // quarter, still sounds. 100 sounds: the rests make none.
  const std::string sLast = "1046.6 Hz  divisor  1140  from ";
  std::string show, last;
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
       std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(500))) {
    show = SpeakerShow(t);
    last = show.substr(show.rfind('\n', show.size() - 2) + 1);
    if (show.find("speaker: 100 sounds kept") != std::string::npos && last.find("sounding") == std::string::npos)
      break;
  }
  EXPECT_NE(show.find("speaker: 100 sounds kept, the last 32:"), std::string::npos) << show;
  EXPECT_NE(last.find(sLast), std::string::npos) << show;
  EXPECT_NE(last.find("for 490 ms"), std::string::npos) << show;

  // Kuckuck begins on C at octave 2; stopped, the speaker is off.
  EXPECT_EQ(t.shell("AudioPlay \"Kuckuck\""), "value = 0 = 0x0\n");
  const auto until2 = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until2 && SpeakerShow(t).find("speaker: 101") == std::string::npos)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(t.shell("AudioStop"), "value = 0 = 0x0\n");
  show = SpeakerShow(t);
  EXPECT_EQ(show.find("sounding"), std::string::npos) << show;
  EXPECT_NE(show.find("  2093.3 Hz  divisor   570"), std::string::npos) << show;

  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}
