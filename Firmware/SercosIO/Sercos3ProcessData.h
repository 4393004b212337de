#pragma once
// The cyclic process data of a Sercos III I/O station or safety
// controller: its input (AT) and output (MDT) data, as long as its
// connections make them, and the bit-exact copy of one channel between
// them and the IEC tasks' memory. Bit n is bit n mod 8 of byte n div 8.

#include <cstdint>

// Copies ulBits bits from pucSrc at bit ulSrcBit to pucDst at bit
// ulDstBit. Whole bytes when both offsets and the count are multiples of
// 8; else pieces of at most 8 bits that never cross a destination byte,
// the destination's other bits unchanged. Allocates nothing; the caller
// has checked both ranges.
void Sercos3BitCopy(uint8_t* pucDst, uint32_t ulDstBit, const uint8_t* pucSrc, uint32_t ulSrcBit, uint32_t ulBits);

// True when bits [ulBit, ulBit + ulBits) lie inside ulBytes bytes.
constexpr bool Sercos3BitRangeInside(uint32_t ulBit, uint32_t ulBits, uint32_t ulBytes) {
  return static_cast<uint64_t>(ulBit) + ulBits <= static_cast<uint64_t>(ulBytes) * 8u;
}

class CL_Sercos3ProcessData {
 public:
  // A channel that passes the device data: nothing copied on either side.
  static constexpr int32_t kErrOutsideData = -1;

  // Device input data at uwDeviceBit to the IEC address at uwIecBit; 0,
  // or kErrOutsideData when the range passes the input data (offsets
  // and sizes come from the downloaded configuration).
  int32_t InBitCopy(uint8_t* pbyIecAddress, uint16_t uwIecBit, uint16_t uwDeviceBit, uint16_t uwBits);
  // The IEC address at uwIecBit into the device output data at
  // uwDeviceBit; the same results.
  int32_t OutBitCopy(const uint8_t* pbyIecAddress, uint16_t uwIecBit, uint16_t uwDeviceBit, uint16_t uwBits);

  // Null and 0 until the device's connections give them.
  uint8_t* m_pucATData = nullptr;
  uint32_t m_ulATDataBytes = 0;
  uint8_t* m_pucMDTData = nullptr;
  uint32_t m_ulMDTDataBytes = 0;
  // A refused channel has been reported since the last configuration.
  bool m_bOutsideDataReported = false;
};
