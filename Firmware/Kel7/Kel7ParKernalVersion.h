#pragma once
// The controller's "KernalVersion": the kernel's version text.

#include "Kel7StringPar.h"

class CL_Kel7ParKernalVersion : public CL_Kel7StringPar {
 public:
  CL_Kel7ParKernalVersion(unsigned int ulSize, int lLogAdr, const char* pcAccess, const char* pcName,
                          CL_Kel7ObjMitPar* pOwner);
};
