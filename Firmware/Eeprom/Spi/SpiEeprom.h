#pragma once
// A device on the parallel-port SPI: the port object and a 270-byte
// transfer buffer, both owned, and one transfer of what the buffer holds.

#include <cstdint>

#include "Spi.h"
#include "SpiBufferLinear.h"

class CL_SpiEeprom {
 public:
  static constexpr int32_t kTransferBytes = 270;

  CL_SpiEeprom() = default;
  ~CL_SpiEeprom();
  CL_SpiEeprom(const CL_SpiEeprom&) = delete;
  CL_SpiEeprom& operator=(const CL_SpiEeprom&) = delete;

  // The transfer memory, the buffer over it (reading enabled) and the
  // port in standard mode, the buffer as its send buffer; 0, or -1 when
  // the memory cannot be had.
  int32_t Init();
  // The port's SendBuffer; -1 before Init.
  int32_t DataTransfer();

  int32_t m_lInitialised = 0;
  CL_SpiBufferLinear* m_pSpiBuffer = nullptr;
  unsigned char* m_pucTransfer = nullptr;
  int32_t m_lTransferSize = kTransferBytes;
  unsigned char* m_pucReadTarget = nullptr;
  CL_Spi* m_pSpi = nullptr;
};
