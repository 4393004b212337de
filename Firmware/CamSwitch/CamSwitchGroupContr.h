#pragma once
// The type controller of the cam switch groups (0x33000000, "CAMGRP"):
// creates at most two and keeps instance n at entry n of g_pCamSwitchGroup.

#include <cstdint>

#include "CamSwitchGroup.h"
#include "ObjVerwNContr.h"

class CL_CamSwitchGroupContr : public TC_ObjVerwNContr<CL_CamSwitchGroup> {
 public:
  static constexpr int32_t kLogAdr = CL_CamSwitchGroup::kTyp;
  explicit CL_CamSwitchGroupContr(int32_t lAnzahl);
  ~CL_CamSwitchGroupContr() override;

  int32_t InitAfterSetPar() override;
  // After the switches' and tracks' Init.
  void Init();
  void ResetDiag();

  // Group lGroup's cycle in system ticks; false without that group.
  static bool TaskIntervalTicks(int lGroup, int32_t* plTicks);
};

extern CL_CamSwitchGroupContr* g_pCamSwitchGroupContr;
extern CL_CamSwitchGroup* g_pCamSwitchGroup[CAMGRP_OBJ_ANZMAX];
