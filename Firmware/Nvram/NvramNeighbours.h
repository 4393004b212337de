#pragma once
// What the NVRAM asks of the object registry and of the controller
// object, which both build on it: each linked by its provider while the
// image starts; null while the provider is not in the image.

#include <cstdint>

#include "Kel7Identifizierbar.h"

class CL_NvramNeighbours {
 public:
  // The registry's type and instance names of an address (either answer
  // may be null); false, with both left as they are, while there is no
  // registry. Null ppcType and ppcName ask only whether there is one.
  static bool (*m_pfnObjNames)(S_LogicalAddress stLogAdr, const char** ppcType, const char** ppcName);
  // A parameter read through the registry by its logical address; false
  // while there is no registry.
  static bool (*m_pfnReadRegistryPar)(int32_t lLogAdr, void* pBuffer);
  // The controller object's logical address (0 without it) and its name
  // (null without it).
  static int32_t (*m_pfnControllerLogAdr)();
  static const char* (*m_pfnControllerName)();

  // The names through m_pfnObjNames; false without the seam or registry.
  static bool ObjNames(S_LogicalAddress stLogAdr, const char** ppcType, const char** ppcName) {
    return m_pfnObjNames != nullptr && m_pfnObjNames(stLogAdr, ppcType, ppcName);
  }
};
