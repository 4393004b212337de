#include "SpiEeprom.h"

#include <cstdlib>
#include <new>

CL_SpiEeprom::~CL_SpiEeprom() {
  // The buffer object releases the transfer memory it was given.
  delete m_pSpiBuffer;
  delete m_pSpi;
}

int32_t CL_SpiEeprom::Init() {
  if (m_lInitialised != 0) return 0;
  m_pucTransfer = static_cast<unsigned char*>(calloc(kTransferBytes, 1));
  m_pSpiBuffer = new (std::nothrow) CL_SpiBufferLinear();
  m_pSpi = new (std::nothrow) CL_Spi();
  if (m_pucTransfer == nullptr || m_pSpiBuffer == nullptr || m_pSpi == nullptr) {
    free(m_pucTransfer);
    m_pucTransfer = nullptr;
    return -1;
  }
  m_pSpiBuffer->Init(m_pucTransfer, static_cast<short>(kTransferBytes));
  m_lTransferSize = kTransferBytes;
  m_lInitialised = 1;
  m_pSpi->InitStandard();
  m_pSpi->InitSendBuffer(m_pSpiBuffer);
  return 0;
}

int32_t CL_SpiEeprom::DataTransfer() { return m_pSpi != nullptr && m_lInitialised != 0 ? m_pSpi->SendBuffer() : -1; }
