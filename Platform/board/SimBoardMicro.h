#pragma once
// The board microcontroller. Its command interface sits on the SMBus at
// 0x5C: it acknowledges every byte and records each command (the first
// byte a transfer writes) with the bytes written after it; a byte read
// from it gives 0. What each command makes the microcontroller do is not
// simulated here.

#include <cstdint>
#include <vector>

#include "SimSmbus.h"

class SimBoardMicro final : public SimSmbusSlave {
 public:
  static constexpr uint8_t kAddress = 0x5C;

  // One command as it came over the bus: the command byte, the bytes
  // written after it, and whether the host then read from it.
  struct Command {
    uint8_t command;
    std::vector<uint8_t> data;
    bool read;
    bool operator==(const Command&) const = default;
  };

  SimBoardMicro();

  // Test side.
  std::vector<Command> takeCommands();

 protected:
  bool onStart(bool read) override;
  bool onWrite(uint8_t byte) override;
  uint8_t onRead() override;
  void onStop() override;

 private:
  bool m_open = false;  // a command of this transfer is being recorded
  Command m_current{};
  std::vector<Command> m_commands;
};
