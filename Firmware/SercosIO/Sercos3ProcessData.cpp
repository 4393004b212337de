#include "Sercos3ProcessData.h"

#include <cstring>

void Sercos3BitCopy(uint8_t* pucDst, uint32_t ulDstBit, const uint8_t* pucSrc, uint32_t ulSrcBit, uint32_t ulBits) {
  if (((ulDstBit | ulSrcBit | ulBits) & 7u) == 0) {
    std::memmove(pucDst + ulDstBit / 8, pucSrc + ulSrcBit / 8, ulBits / 8);
    return;
  }
  while (ulBits > 0) {
    const uint32_t ulDstShift = ulDstBit & 7u;
    uint32_t ulPiece = 8u - ulDstShift;
    if (ulPiece > ulBits) ulPiece = ulBits;
    // The piece's source bits may straddle two source bytes; the second
    // is read only when the piece reaches into it.
    const uint32_t ulSrcShift = ulSrcBit & 7u;
    uint32_t ulWord = pucSrc[ulSrcBit / 8];
    if (ulSrcShift + ulPiece > 8u) ulWord |= static_cast<uint32_t>(pucSrc[ulSrcBit / 8 + 1]) << 8;
    const uint32_t ulMask = (1u << ulPiece) - 1u;
    const uint32_t ulValue = (ulWord >> ulSrcShift) & ulMask;
    uint8_t& rDst = pucDst[ulDstBit / 8];
    rDst = static_cast<uint8_t>((rDst & ~(ulMask << ulDstShift)) | (ulValue << ulDstShift));
    ulDstBit += ulPiece;
    ulSrcBit += ulPiece;
    ulBits -= ulPiece;
  }
}

namespace {

// Both sides present and the channel inside the device data.
bool Fits(const uint8_t* pbyIecAddress, const uint8_t* pucData, uint32_t ulBytes, uint16_t uwDeviceBit,
          uint16_t uwBits) {
  return pbyIecAddress != nullptr && pucData != nullptr && Sercos3BitRangeInside(uwDeviceBit, uwBits, ulBytes);
}

}  // namespace

int32_t CL_Sercos3ProcessData::InBitCopy(uint8_t* pbyIecAddress, uint16_t uwIecBit, uint16_t uwDeviceBit,
                                         uint16_t uwBits) {
  if (!Fits(pbyIecAddress, m_pucATData, m_ulATDataBytes, uwDeviceBit, uwBits)) return kErrOutsideData;
  Sercos3BitCopy(pbyIecAddress, uwIecBit, m_pucATData, uwDeviceBit, uwBits);
  return 0;
}

int32_t CL_Sercos3ProcessData::OutBitCopy(const uint8_t* pbyIecAddress, uint16_t uwIecBit, uint16_t uwDeviceBit,
                                          uint16_t uwBits) {
  if (!Fits(pbyIecAddress, m_pucMDTData, m_ulMDTDataBytes, uwDeviceBit, uwBits)) return kErrOutsideData;
  Sercos3BitCopy(m_pucMDTData, uwDeviceBit, pbyIecAddress, uwIecBit, uwBits);
  return 0;
}
