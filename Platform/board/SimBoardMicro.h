#pragma once
// The board microcontroller. Its command interface sits on the SMBus at
// 0x5C: it acknowledges every byte and records each command (the first
// byte a transfer writes) with the bytes written after it; a byte read
// from it gives 0.
//
// A byte-data write of one of its power commands with the confirmation
// byte (boardMicro.h) acts on the board once the transfer ends: 0x34
// switches the board off (the NVRAM window written back to its file,
// talo4 ends with status 0), 0x35 (cold reset) and 0x50 (warm start)
// restart it (the same, status 3, as a halted processor's). Each prints
// one line saying so.
//
// Control for a running talo4 (a plain word its shell sets by name):
//   g_ulSimPicIgnoreCommands   while not 0, the commands are recorded but
//                              not acted on: the controller keeps running

#include <cstdint>
#include <vector>

#include "SimSmbus.h"
#include "boardMicro.h"

extern "C" {
extern uint32_t g_ulSimPicIgnoreCommands;
}

class SimBoardMicro final : public SimSmbusSlave {
 public:
  static constexpr uint8_t kAddress = boardmicro::kAddress;
  // talo4's exit status when the board restarts.
  static constexpr int kRestartExitStatus = 3;

  // One command as it came over the bus: the command byte, the bytes
  // written after it, and whether the host then read from it.
  struct Command {
    uint8_t command;
    std::vector<uint8_t> data;
    bool read;
    bool operator==(const Command&) const = default;
  };
  enum class Power { SwitchOff, Restart };
  // What the board does on a power command; the default ends the process.
  using PowerAction = void (*)(Power);

  SimBoardMicro();

  // Test side. A null action restores the board's own.
  std::vector<Command> takeCommands();
  void setPowerAction(PowerAction action);

 protected:
  bool onStart(bool read) override;
  bool onWrite(uint8_t byte) override;
  uint8_t onRead() override;
  void onStop() override;

 private:
  static void powerOff(Power power);

  bool m_open = false;  // a command of this transfer is being recorded
  Command m_current{};
  std::vector<Command> m_commands;
  PowerAction m_power = &SimBoardMicro::powerOff;
};
