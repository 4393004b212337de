#pragma once
// The registered form of one row of an error table.

#include <cstdint>

#include "UserError.h"

class CL_Error {
 public:
  explicit CL_Error(const UserError& stRow);

  // The row's six words, the bit as its mask.
  struct S_Error {
    uint32_t ulErrorBitMask;
    int32_t lInternalCode;
    const char* pcExtMsg;
    E_BlockingError eBlockingError;
    uint32_t ulPriority;
    E_GlobalMsgType eMsgType;
  };
  S_Error GetError() const { return m_stError; }
  void SetErrorBitMask(unsigned int ulBitNumber);
  void SetInternalCode(int lCode) { m_stError.lInternalCode = lCode; }
  void SetBlockError(E_BlockingError e) { m_stError.eBlockingError = e; }
  void SetPriority(unsigned int ulPriority) { m_stError.ulPriority = ulPriority; }
  E_GlobalMsgType GetMsgType() const { return m_stError.eMsgType; }
  // The number of the mask's bit.
  unsigned int GetBitNumber() const;
  bool IsOwnPrioHigherOrEqual(unsigned int ulPriority) const { return m_stError.ulPriority >= ulPriority; }
  // "" when the row has none.
  const char* GetExtDiagCode() const { return m_stError.pcExtMsg != nullptr ? m_stError.pcExtMsg : ""; }

 private:
  S_Error m_stError;
};
