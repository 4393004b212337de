#pragma once
// The maker's 16-bit check word: one shift-and-feedback step (0x8005) per
// byte, mixing in the window of the previous and the current byte. Not
// the standard CRC-16.

#include <cstdint>

class CL_CRC {
 public:
  CL_CRC(const unsigned char* pucData, unsigned int ulLength);
  uint16_t GetCRC() const { return m_uwCrc; }

 private:
  uint16_t m_uwCrc = 0;
};
