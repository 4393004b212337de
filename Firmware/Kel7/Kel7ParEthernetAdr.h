#pragma once
// The controller's "EthernetAdr": the Ethernet interface's hardware
// address as read at construction, "021122-3344aa"; empty when it cannot
// be read.

#include <cstdint>

#include "Kel7StringPar.h"

class CL_Kel7ParEthernetAdr : public CL_Kel7StringPar {
 public:
  CL_Kel7ParEthernetAdr(unsigned int ulSize, int lLogAdr, const char* pcAccess, const char* pcName,
                        CL_Kel7ObjMitPar* pOwner);

  // Reads the interface's address, adds ucThirdByteAdd to its third byte
  // (modulo 256) and stores the text; the value stays as it was when the
  // address cannot be read.
  static void StoreHardwareAddress(CL_Kel7StringPar* pPar, uint8_t ucThirdByteAdd);
};
