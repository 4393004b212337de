#pragma once
// The controller's "IP_SubNetMask": reads the Ethernet interface's mask;
// staged writes as "IP_Address".

#include <cstdint>

#include "Kel7StringIPPar.h"

class CL_Kel7ParIPSubNetMask : public CL_Kel7StringIPPar {
 public:
  CL_Kel7ParIPSubNetMask(unsigned int ulSize, int lLogAdr, const char* pcAccess, const char* pcName,
                         CL_Kel7ObjMitPar* pOwner);

  int32_t LeseIPSubNetMask(void* pBuffer);
  int32_t SchreibIPSubNetMask(void* pText);
  // Sets the interface's mask now: -113 for text that is not four octets,
  // -1 for 255.255.255.255, -108 when the interface refuses it.
  int32_t SchreibIPSubNetMaskDirekt(void* pText);

  bool GibDirektWrite() const { return m_bDirektWrite; }

 private:
  bool m_bDirektWrite = true;
};
