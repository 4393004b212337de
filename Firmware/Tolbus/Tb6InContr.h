#pragma once
// The type controllers of the digital terminals' inputs ("VQIN", 0x32)
// and input groups ("VQING" 0x2D, "VQMING" 0x2F).

#include <cstdint>

#include "Tb6IOBasisContr.h"

class CL_Tb6InContr : public CL_Tb6IOBasisContr {
 public:
  static constexpr int32_t kLogAdr = 0x32000000;

  // lParIdMax: the parameters per object (at least the input's own).
  CL_Tb6InContr(int32_t lAnzahl, int32_t lTypLogAdr, int32_t lParIdMax);
  ~CL_Tb6InContr() override;

  using CL_Tb6IOBasisContr::Init;
  int32_t Init(CL_Kel7ParZugriffe* pObj, int32_t lModule, int32_t lBit) override;
  // Show of every input.
  void Show();

 protected:
  int32_t ObjBusAddr(CL_Kel7ParZugriffe* pObj) override;
};

class CL_Tb6InGContr : public CL_Tb6IOBasisContr {
 public:
  static constexpr int32_t kLogAdrVQING = 0x2D000000;
  static constexpr int32_t kLogAdrVQMING = 0x2F000000;

  // For either type code; lParIdMax as above.
  CL_Tb6InGContr(int32_t lAnzahl, int32_t lTypLogAdr, int32_t lParIdMax);

  using CL_Tb6IOBasisContr::Init;
  int32_t Init(CL_Kel7ParZugriffe* pObj, int32_t lModule, int32_t lBit) override;
  // ShowTb6Ing of every group.
  void ShowTb6Ing();

 protected:
  int32_t ObjBusAddr(CL_Kel7ParZugriffe* pObj) override;
};

// The inputs' controller; null while there is none.
extern CL_Tb6InContr* g_pTb6InContr;

extern "C" {
// The inputs' controller, or "g_pTb6InContr = 0".
int Tb6InShow(void);
// The parameters of every VQING group (found through the registry).
int ShowTb6IngProperties(void);
}
