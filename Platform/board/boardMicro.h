#pragma once
// The board microcontroller's command interface on the SMBus, as its own
// firmware defines it: the slave address, the commands that switch the
// controller off or restart it, and the data byte that confirms each of
// them (a command with any other byte is not acted on).

#include <cstdint>

namespace boardmicro {

constexpr uint8_t kAddress = 0x5C;
constexpr uint8_t kConfirmation = 0xA5;
constexpr uint8_t kSwitchOff = 0x34;
constexpr uint8_t kColdReset = 0x35;
constexpr uint8_t kWarmStart = 0x50;

}  // namespace boardmicro
