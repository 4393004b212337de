#pragma once
// A telegram of the Sercos II ring in the chip's dual-port memory: its
// block there, every word access checked against it (CL_SercosDPMWords).

#include <cstdint>

#include "SercosDPMWords.h"

class CL_SercosTelegram {
 public:
  virtual ~CL_SercosTelegram() = default;

  // Words of the telegram.
  uint16_t GetSize() const { return m_uwSize; }
  const S_SercosDPMBlock& GetDPMBlock() const { return m_Block; }
  uint16_t ReadWord(uint32_t ulIndex) const { return CL_SercosDPMWords::Read(m_Block, ulIndex); }
  void WriteWord(uint32_t ulIndex, uint16_t uwValue) const { CL_SercosDPMWords::Write(m_Block, ulIndex, uwValue); }

 protected:
  S_SercosDPMBlock m_Block{nullptr, 0, 0, nullptr};
  uint16_t m_uwSize = 0;
};
