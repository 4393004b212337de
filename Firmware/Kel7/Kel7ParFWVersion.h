#pragma once
// The controller's "FW_Version": the firmware version text, a blank and
// the build date ("V01.34.01.04 Jul 12 2011").

#include "Kel7StringPar.h"

// The firmware's build date and time.
extern const char g_szKel7BuildDate[];
extern const char g_szKel7BuildTime[];

class CL_Kel7ParFWVersion : public CL_Kel7StringPar {
 public:
  CL_Kel7ParFWVersion(unsigned int ulSize, int lLogAdr, const char* pcAccess, const char* pcName,
                      CL_Kel7ObjMitPar* pOwner);
};
