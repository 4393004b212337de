#include "SpiBufferLinear.h"

#include <cstring>

int32_t CL_SpiBufferLinear::Init(unsigned char* pucBuffer, short wSize) {
  const int32_t r = SetBuffer(pucBuffer, wSize);
  SetReadEnable();
  return r;
}

int32_t CL_SpiBufferLinear::Write(const unsigned char* pucBytes, int lCount) {
  if (m_pucBuffer == nullptr || pucBytes == nullptr || lCount < 0 || m_lSize - m_lWritePos <= lCount) return -1;
  memcpy(m_pucBuffer + m_lWritePos, pucBytes, static_cast<size_t>(lCount));
  m_lWritePos += lCount;
  return 0;
}

int32_t CL_SpiBufferLinear::Read(unsigned char* pucBytes, int lCount) {
  if (m_pucBuffer == nullptr || pucBytes == nullptr || lCount < 0 || m_wReadEnable == 0 ||
      m_lWritePos - m_lReadPos < lCount)
    return -1;
  memcpy(pucBytes, m_pucBuffer + m_lReadPos, static_cast<size_t>(lCount));
  m_lReadPos += lCount;
  return 0;
}
