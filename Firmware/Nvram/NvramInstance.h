#pragma once
// The object that logged an entry.

#include "Kel7LogicalAddress.h"

class CL_NvramInstance {
 public:
  CL_NvramInstance() : m_stLogAdr{0, 0, 0} {}
  explicit CL_NvramInstance(S_LogicalAddress stLogAdr) : m_stLogAdr(stLogAdr) {}
  S_LogicalAddress m_stLogAdr;
};
