#include "CamSwitchGroupContr.h"

#include <cstdio>
#include <new>

#include "Global.h"

CL_CamSwitchGroupContr* g_pCamSwitchGroupContr = nullptr;
CL_CamSwitchGroup* g_pCamSwitchGroup[CAMGRP_OBJ_ANZMAX] = {};

CL_CamSwitchGroupContr::CL_CamSwitchGroupContr(int32_t lAnzahl)
    : CL_ObjVerwIdContr(kLogAdr, lAnzahl < 0 || lAnzahl > CAMGRP_OBJ_ANZMAX ? 0 : lAnzahl) {
  if (lAnzahl > CAMGRP_OBJ_ANZMAX)
    printf("CL_CamSwitchGroupContr: %d cam switch groups configured, at most %d exist: none created\n",
           static_cast<int>(lAnzahl), static_cast<int>(CAMGRP_OBJ_ANZMAX));
  g_pCamSwitchGroupContr = this;
  SchreibName(kLogAdr, "CAMGRP");
  for (int32_t l = 0; l < m_lMaxAnzahl; l++) {
    auto* p = new (std::nothrow) CL_CamSwitchGroup(kLogAdr | ((l + 1) << 16), l, this);
    if (p == nullptr) {
      _assert_suspend("CL_CamSwitchGroupContr: no memory for a cam switch group\n");
      return;
    }
    AddObjekt(p);
    g_pCamSwitchGroup[l] = p;
  }
}

CL_CamSwitchGroupContr::~CL_CamSwitchGroupContr() {
  if (g_pCamSwitchGroupContr == this) g_pCamSwitchGroupContr = nullptr;
  for (int32_t i = 0; i <= m_lLetzteObjIndex; i++) {
    if (i < CAMGRP_OBJ_ANZMAX) g_pCamSwitchGroup[i] = nullptr;
    DelObjekt(i);
  }
}
