#include "Kel7ParKernalVersion.h"

#include "Kel7Parameter.h"

CL_Kel7ParKernalVersion::CL_Kel7ParKernalVersion(unsigned int ulSize, int lLogAdr, const char* pcAccess,
                                                 const char* pcName, CL_Kel7ObjMitPar* pOwner)
    : CL_Kel7StringPar(ulSize, lLogAdr, pcAccess, pcName, pOwner, nullptr, nullptr, nullptr, nullptr) {
  SchreibPar(const_cast<char*>(g_szKernalVersion));
}
