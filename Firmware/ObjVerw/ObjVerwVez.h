#pragma once
// The runtime object: a parameterless object at 0x12010000, type "VEZ",
// the source address of the registry's messages about the applications.

#include "Kel7ObjOhnePar.h"

class CL_ObjVerwVez : public CL_Kel7ObjOhnePar {
 public:
  static constexpr int32_t kLogAdr = 0x12010000;
  static constexpr int32_t kTypLogAdr = 0x12000000;

  // Sets g_pObjVerwVez.
  CL_ObjVerwVez();
  ~CL_ObjVerwVez() override;
};

extern CL_ObjVerwVez* g_pObjVerwVez;
