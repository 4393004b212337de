#include "SimBoardMicro.h"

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
  if (m_commands.size() >= SimSmbus::kKeptRecords) m_commands.erase(m_commands.begin());
  m_commands.push_back(std::move(m_current));
}

std::vector<SimBoardMicro::Command> SimBoardMicro::takeCommands() {
  Guard g(*this);
  std::vector<Command> v;
  v.swap(m_commands);
  return v;
}
