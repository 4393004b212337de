#pragma once
// The board's speaker: channel 2 of the 8254 interval timer (ports 0x40 to
// 0x43; its divisor loaded through 0x42 as the control word at 0x43 says,
// low byte then high byte as the board start-up leaves it) and the speaker
// control port 0x61 (bit 0 the channel's gate, bit 1 the speaker). The
// speaker sounds at 1193180 / divisor Hz (divisor 0 counts 65536) while
// both bits are set; each sound is recorded with its divisor and its start
// and end on the board's clock, a new divisor while it sounds starting a
// new sound. One chip answers the ports 0x40 to 0x61: those in between
// belong to nothing on this board and are recorded as violations.
//
// Shell: SimSpeakerShow prints the last 32 sounds.

#include <cstdint>
#include <deque>
#include <vector>

#include "SimDevice.h"

extern "C" {
int SimSpeakerShow(void);
}

class SimSpeaker final : public SimDevice {
 public:
  static constexpr uint32_t kFirstPort = 0x40;
  static constexpr uint32_t kPorts = 0x22;
  static constexpr uint32_t kTimerClockHz = 1193180;
  static constexpr unsigned kKept = 4096;
  static constexpr unsigned kShown = 32;

  struct Sound {
    uint32_t divisor;  // 1 to 65536
    double hz;
    uint64_t startTick, endTick;  // endTick 0: still sounding
    double startMs, endMs;
  };

  SimSpeaker();

  uint32_t read(uint32_t off, unsigned width) override;
  void write(uint32_t off, uint32_t val, unsigned width) override;
  void onTick(uint64_t tick) override;

  // Test side: the sounds kept (the one sounding last, its end 0), whether
  // the speaker sounds, the divisor loaded.
  std::vector<Sound> sounds();
  bool sounding();
  uint32_t divisor();

 private:
  void start();
  void stop();
  double ms(uint64_t tick) const;

  uint64_t m_tick = 0;
  uint8_t m_control61 = 0;
  uint8_t m_access = 3;  // read/write mode of channel 2: 1 low, 2 high, 3 low then high
  bool m_highNext = false;
  uint16_t m_latch = 0;  // the bytes loaded so far
  uint32_t m_divisor = 0;  // 0: none loaded yet
  bool m_on = false;
  std::deque<Sound> m_sounds;
};
