#pragma once
// The type controller of the cam switches (0x35000000, "CAMSWI"): creates
// them and keeps instance n at entry n of g_pCamSwitch.

#include <cstdint>

#include "CamSwitch.h"
#include "ObjVerwNContr.h"

class CL_CamSwitchContr : public TC_ObjVerwNContr<CL_CamSwitch> {
 public:
  static constexpr int32_t kLogAdr = CL_CamSwitch::kTyp;
  explicit CL_CamSwitchContr(int32_t lAnzahl);
  ~CL_CamSwitchContr() override;
  int32_t InitAfterSetFatherObject() override;
  void Init();
  void Show();
};

extern CL_CamSwitchContr* g_pCamSwitchContr;
extern CL_CamSwitch* g_pCamSwitch[CAMSWI_OBJ_ANZMAXMAX];

extern "C" int CamSwitchShow(void);
