#include "SpiBuffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "SpiBufferLinear.h"

CL_SpiBuffer::~CL_SpiBuffer() { Destroy(); }

int32_t CL_SpiBuffer::SetBuffer(unsigned char* pucBuffer, short wSize) {
  if (pucBuffer == nullptr) return -1;
  m_pucBuffer = pucBuffer;
  m_lSize = wSize > 0 ? wSize : 0;
  m_lReadPos = m_lWritePos = 0;
  return 0;
}

int32_t CL_SpiBuffer::Create(int lSize) {
  if (lSize <= 0 || lSize > 0x7FFF) return -1;
  auto* p = static_cast<unsigned char*>(calloc(static_cast<size_t>(lSize), 1));
  if (p == nullptr) return -1;
  Destroy();
  return SetBuffer(p, static_cast<short>(lSize));
}

void CL_SpiBuffer::Flush() {
  if (m_pucBuffer != nullptr) memset(m_pucBuffer, 0, static_cast<size_t>(m_lSize));
  m_lReadPos = m_lWritePos = 0;
}

void CL_SpiBuffer::Destroy() {
  Flush();
  free(m_pucBuffer);
  m_pucBuffer = nullptr;
  m_lSize = 0;
}

int32_t CL_SpiBuffer::PutData(unsigned char ucByte) { return m_pBuffer != nullptr ? m_pBuffer->WriteByte(ucByte) : 0; }

int32_t CL_SpiBuffer::GetData(unsigned char* pucByte) { return m_pBuffer != nullptr ? m_pBuffer->ReadByte(pucByte) : 0; }

void CL_SpiBuffer::Show() const {
  printf("CL_SpiBuffer::Show size %d read %d write %d\n", m_lSize, m_lReadPos, m_lWritePos);
  for (int32_t i = 0; m_pucBuffer != nullptr && i < m_lSize; i += 16) {
    printf("  %04x:", i);
    for (int32_t k = i; k < i + 16 && k < m_lSize; ++k) printf(" %02x", m_pucBuffer[k]);
    printf("\n");
  }
  fflush(stdout);
}
