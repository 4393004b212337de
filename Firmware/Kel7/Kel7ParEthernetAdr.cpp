#include "Kel7ParEthernetAdr.h"

#include <cstdio>

#include "Kel7Parameter.h"
#include "NetUtility.h"
#include "ifLib.h"

CL_Kel7ParEthernetAdr::CL_Kel7ParEthernetAdr(unsigned int ulSize, int lLogAdr, const char* pcAccess, const char* pcName,
                                             CL_Kel7ObjMitPar* pOwner)
    : CL_Kel7StringPar(ulSize, lLogAdr, pcAccess, pcName, pOwner, nullptr, nullptr, nullptr, nullptr) {
  StoreHardwareAddress(this, 0);
}

void CL_Kel7ParEthernetAdr::StoreHardwareAddress(CL_Kel7StringPar* pPar, uint8_t ucThirdByteAdd) {
  unsigned char m[6];
  if (ifGetMacAddress(g_pcEthernetContrName, m) != OK) return;
  m[2] = static_cast<unsigned char>(m[2] + ucThirdByteAdd);
  char sz[16];
  snprintf(sz, sizeof sz, "%02x%02x%02x-%02x%02x%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
  pPar->SchreibPar(sz);
}
