#pragma once
// A type controller without function: it holds no objects, adds none,
// resolves no parameter and shows nothing. Nothing creates it.

#include "ObjVerwIdContr.h"

class CL_Vez2DeviceContr : public CL_ObjVerwIdContr {
 public:
  CL_Vez2DeviceContr(int32_t lLogAdr, int32_t lMaxAnzahl);
  ~CL_Vez2DeviceContr() override;

  // 0, nothing entered.
  int32_t AddObjekt(CL_Kel7ParZugriffe* pObj) override;
  int AddObjekt(CL_Kel7ParZugriffe* pObj, unsigned int ulLogAdr) override;
  // Null.
  CL_Kel7Par* ErmittleParInstanz(S_LogicalAddress stLogAdr) override;
  using CL_ObjVerwBasisContr::ErmittleParInstanz;
  // Print nothing.
  void ShowTab() override;
  void ShowParTab(int lLogAdr, int lMode) override;
};
