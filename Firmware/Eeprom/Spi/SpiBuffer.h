#pragma once
// The byte buffer of one transfer on the parallel-port SPI: bytes are put
// at the write position and taken from the read position; nothing wraps,
// a flush is the only way back to position 0. The concrete buffer does
// the byte reads and writes.

#include <cstdint>

class CL_SpiBufferLinear;

class CL_SpiBuffer {
 public:
  CL_SpiBuffer() = default;
  ~CL_SpiBuffer();
  CL_SpiBuffer(const CL_SpiBuffer&) = delete;
  CL_SpiBuffer& operator=(const CL_SpiBuffer&) = delete;

  // Takes the memory (owned from then on): -1 for null memory, sizes and
  // positions left as they were; else both positions 0 and 0.
  int32_t SetBuffer(unsigned char* pucBuffer, short wSize);
  // Zeroed memory of that size; -1 when it cannot be had.
  int32_t Create(int lSize);
  // Zero bytes everywhere, both positions 0.
  void Flush();
  // Flushes and releases the memory.
  void Destroy();
  // One byte through the concrete buffer; its result (0 without one).
  int32_t PutData(unsigned char ucByte);
  int32_t GetData(unsigned char* pucByte);
  bool IsEmpty() const { return m_lWritePos - m_lReadPos <= 0; }
  int32_t GetDataToFIFO(int) { return 0; }
  void Show() const;

  unsigned char* m_pucBuffer = nullptr;
  int32_t m_lSize = 0;
  int32_t m_lReadPos = 0;
  int32_t m_lWritePos = 0;
  int16_t m_wReadEnable = 0;
  CL_SpiBufferLinear* m_pBuffer = nullptr;
};
