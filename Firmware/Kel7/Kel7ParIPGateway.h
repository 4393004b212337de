#pragma once
// The controller's "IP_Gateway": the default gateway's text; the direct
// write replaces the default route.

#include <cstdint>

#include "Kel7StringIPPar.h"

class CL_Kel7ParIPGateway : public CL_Kel7StringIPPar {
 public:
  // Registers the stored text as its read (LeseIPGateway reads nothing)
  // and, when the access code is writable, SchreibIPGateway; takes the
  // runtime's configured gateway text.
  CL_Kel7ParIPGateway(unsigned int ulSize, int lLogAdr, const char* pcAccess, const char* pcName,
                      CL_Kel7ObjMitPar* pOwner);

  // Does nothing: the text is read as it is stored.
  int32_t LeseIPGateway(void* pBuffer);
  int32_t SchreibIPGateway(void* pText);
  // "0.0.0.0" removes the default route; the stored gateway changes
  // nothing; another replaces the route (-107 when it cannot be added:
  // the old route is put back). -113 for text that is not four octets.
  int32_t SchreibIPGatewayDirekt(void* pText);

  bool GibDirektWrite() const { return m_bDirektWrite; }

 private:
  bool m_bDirektWrite = true;
};
