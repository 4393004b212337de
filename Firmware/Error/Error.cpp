#include "Error.h"

CL_Error::CL_Error(const UserError& stRow)
    : m_stError{0, stRow.lInternalCode, stRow.pcExtMsg, stRow.eBlockingError, stRow.ulPriority, stRow.eMsgType} {
  SetErrorBitMask(stRow.ulErrorBitNumber);
}

void CL_Error::SetErrorBitMask(unsigned int ulBitNumber) {
  m_stError.ulErrorBitMask = ulBitNumber < 32 ? 1u << ulBitNumber : 0;
}

unsigned int CL_Error::GetBitNumber() const {
  uint32_t ul = m_stError.ulErrorBitMask;
  unsigned int n = 0;
  while (ul > 1) {
    ul >>= 1;
    ++n;
  }
  return n;
}
