#pragma once
// The type controller of the cam switch groups (0x33000000, "CAMGRP"):
// creates at most two and keeps instance n at entry n of g_pCamSwitchGroup.

#include <cstdint>

#include "CamSwitchGroup.h"
#include "ObjVerwIdContr.h"

class CL_CamSwitchGroupContr : public CL_ObjVerwIdContr {
 public:
  static constexpr int32_t kLogAdr = CL_CamSwitchGroup::kTyp;
  explicit CL_CamSwitchGroupContr(int32_t lAnzahl);
  ~CL_CamSwitchGroupContr() override;
};

extern CL_CamSwitchGroupContr* g_pCamSwitchGroupContr;
extern CL_CamSwitchGroup* g_pCamSwitchGroup[CAMGRP_OBJ_ANZMAX];
