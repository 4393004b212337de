#include "Eeprom.h"

#include <cstring>

CL_Eeprom::CL_Eeprom() { memset(m_aucTypePlate, 0, sizeof m_aucTypePlate); }

S_EepromTypePlate CL_Eeprom::GetTypePlate() const {
  S_EepromTypePlate st;
  memcpy(&st, m_aucTypePlate, sizeof st);
  return st;
}
