#pragma once
// What the front display asks of higher layers, linked by them.

#include <cstdint>

#include "Kel7LogicalAddress.h"

struct CL_LcdNeighbours {
  // Stores the current value of the parameter at the address in the
  // controller's stored parameter set; 0, or the store's error.
  static int32_t (*m_pfnSysSaveParByLogAddr)(const S_LogicalAddress* pstLogAdr);
};
