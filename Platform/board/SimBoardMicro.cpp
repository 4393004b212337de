#include "SimBoardMicro.h"

#include <unistd.h>

#include <cstdio>

#include "Board.h"
#include "lowmem.h"

uint32_t g_ulSimPicIgnoreCommands = 0;

SimBoardMicro::SimBoardMicro() : SimSmbusSlave("board microcontroller", kAddress) {}

bool SimBoardMicro::onStart(bool read) {
  if (read && m_open) m_current.read = true;
  return true;
}

bool SimBoardMicro::onWrite(uint8_t byte) {
  if (!m_open) {
    m_open = true;
    m_current = Command{byte, {}, false};
  } else {
    m_current.data.push_back(byte);
  }
  return true;
}

uint8_t SimBoardMicro::onRead() { return 0; }

void SimBoardMicro::onStop() {
  if (!m_open) return;
  m_open = false;
  const Command c = m_current;
  if (m_commands.size() >= SimSmbus::kKeptRecords) m_commands.erase(m_commands.begin());
  m_commands.push_back(std::move(m_current));
  const bool confirmed = !c.read && c.data == std::vector<uint8_t>{boardmicro::kConfirmation};
  if (!confirmed || __atomic_load_n(&g_ulSimPicIgnoreCommands, __ATOMIC_RELAXED) != 0) return;
  if (c.command == boardmicro::kSwitchOff)
    m_power(Power::SwitchOff);
  else if (c.command == boardmicro::kColdReset || c.command == boardmicro::kWarmStart)
    m_power(Power::Restart);
}

// The board loses its power: what the battery keeps is written back, the
// tasks stop where they are.
void SimBoardMicro::powerOff(Power power) {
  Board* b = Board::current();
  if (b != nullptr && b->nvram() != nullptr) lowmem::syncFile(b->nvram(), b->nvramBytes());
  printf("board microcontroller: %s\n", power == Power::SwitchOff ? "the board is switched off" : "the board restarts");
  fflush(stdout);
  fflush(stderr);
  _exit(power == Power::SwitchOff ? 0 : kRestartExitStatus);
}

std::vector<SimBoardMicro::Command> SimBoardMicro::takeCommands() {
  Guard g(*this);
  std::vector<Command> v;
  v.swap(m_commands);
  return v;
}

void SimBoardMicro::setPowerAction(PowerAction action) {
  Guard g(*this);
  m_power = action != nullptr ? action : &SimBoardMicro::powerOff;
}
