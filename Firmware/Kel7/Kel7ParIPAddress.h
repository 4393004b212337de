#pragma once
// The controller's "IP_Address": reads the Ethernet interface's address;
// before the runtime has started its default and the first write set the
// interface. Network management and the controller change it through
// SchreibIPAddressDirekt.

#include <cstdint>

#include "Kel7StringIPPar.h"

class CL_Kel7ParIPAddress : public CL_Kel7StringIPPar {
 public:
  // Registers LeseIPAddress with the owner, and SchreibIPAddress when the access
  // code is writable ("AF" gives the owner no write side).
  CL_Kel7ParIPAddress(unsigned int ulSize, int lLogAdr, const char* pcAccess, const char* pcName,
                      CL_Kel7ObjMitPar* pOwner);

  // The interface's address as dotted text (nothing when it has none).
  int32_t LeseIPAddress(void* pBuffer);
  int32_t SchreibIPAddress(void* pText);
  // Sets the interface's address now: 0 with "noIpAddr" in the boot line
  // (nothing changes), -113 for text that is not four octets, -109 when
  // the interface's mask cannot be read or the address is refused.
  int32_t SchreibIPAddressDirekt(void* pText);

  bool GibDirektWrite() const { return m_bDirektWrite; }

 private:
  bool m_bDirektWrite = true;
};
