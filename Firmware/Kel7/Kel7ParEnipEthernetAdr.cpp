#include "Kel7ParEnipEthernetAdr.h"

#include "Kel7ParEthernetAdr.h"

CL_Kel7ParEnipEthernetAdr::CL_Kel7ParEnipEthernetAdr(unsigned int ulSize, int lLogAdr, const char* pcAccess,
                                                     const char* pcName, CL_Kel7ObjMitPar* pOwner)
    : CL_Kel7StringPar(ulSize, lLogAdr, pcAccess, pcName, pOwner, nullptr, nullptr, nullptr, nullptr) {
  CL_Kel7ParEthernetAdr::StoreHardwareAddress(this, 1);
}
