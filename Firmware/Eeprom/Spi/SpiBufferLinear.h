#pragma once
// The linear form of the transfer buffer: a buffer of size N takes at
// most N - 1 bytes, and reads only while reading is enabled.

#include <cstdint>

#include "SpiBuffer.h"

class CL_SpiBufferLinear : public CL_SpiBuffer {
 public:
  CL_SpiBufferLinear() { m_pBuffer = this; }

  // SetBuffer's result; reading enabled.
  int32_t Init(unsigned char* pucBuffer, short wSize);
  // 0, or -1 without memory or when the free space is not larger than n.
  int32_t Write(const unsigned char* pucBytes, int lCount);
  int32_t WriteByte(unsigned char ucByte) { return Write(&ucByte, 1); }
  // 0, or -1 without memory, with fewer than n bytes readable or reading
  // disabled.
  int32_t Read(unsigned char* pucBytes, int lCount);
  int32_t ReadByte(unsigned char* pucByte) { return Read(pucByte, 1); }
  // Readable bytes and free space; -1 without memory.
  int32_t GetMaxReadSize() const { return m_pucBuffer == nullptr ? -1 : m_lWritePos - m_lReadPos; }
  int32_t GetMaxWriteSize() const { return m_pucBuffer == nullptr ? -1 : m_lSize - m_lWritePos; }
  void SetReadEnable() { m_wReadEnable = 1; }
  void ResetReadEnable() { m_wReadEnable = 0; }
};
