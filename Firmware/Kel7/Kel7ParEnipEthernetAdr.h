#pragma once
// The hardware address as EtherNet/IP shows it: the third byte plus one.

#include "Kel7StringPar.h"

class CL_Kel7ParEnipEthernetAdr : public CL_Kel7StringPar {
 public:
  CL_Kel7ParEnipEthernetAdr(unsigned int ulSize, int lLogAdr, const char* pcAccess, const char* pcName,
                            CL_Kel7ObjMitPar* pOwner);
};
