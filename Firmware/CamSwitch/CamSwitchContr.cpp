#include "CamSwitchContr.h"

#include <cstdio>
#include <new>

#include "Global.h"

CL_CamSwitchContr* g_pCamSwitchContr = nullptr;
CL_CamSwitch* g_pCamSwitch[CAMSWI_OBJ_ANZMAXMAX] = {};

CL_CamSwitchContr::CL_CamSwitchContr(int32_t lAnzahl)
    : CL_ObjVerwIdContr(kLogAdr, lAnzahl < 0 || lAnzahl > CAMSWI_OBJ_ANZMAXMAX ? 0 : lAnzahl) {
  if (lAnzahl > CAMSWI_OBJ_ANZMAXMAX) _assert_suspend("CL_CamSwitchContr: more than 255 cam switches\n");
  g_pCamSwitchContr = this;
  SchreibName(kLogAdr, "CAMSWI");
  for (int32_t l = 0; l < m_lMaxAnzahl; l++) {
    auto* p = new (std::nothrow) CL_CamSwitch(kLogAdr | ((l + 1) << 16), l, this);
    if (p == nullptr) {
      _assert_suspend("CL_CamSwitchContr: no memory for a cam switch\n");
      return;
    }
    AddObjekt(p);
    g_pCamSwitch[l] = p;
  }
}

CL_CamSwitchContr::~CL_CamSwitchContr() {
  if (g_pCamSwitchContr == this) g_pCamSwitchContr = nullptr;
  for (int32_t i = 0; i <= m_lLetzteObjIndex; i++) {
    if (i < CAMSWI_OBJ_ANZMAXMAX) g_pCamSwitch[i] = nullptr;
    DelObjekt(i);
  }
}

int32_t CL_CamSwitchContr::InitAfterSetFatherObject() {
  int32_t lResult = 0;
  for (int32_t i = 0; i < m_lMaxAnzahl; i++) {
    if (g_pCamSwitch[i] == nullptr) continue;
    const int32_t l = g_pCamSwitch[i]->InitAfterSetFatherObject();
    if (lResult == 0) lResult = l;
  }
  return lResult;
}

void CL_CamSwitchContr::Init() {
  for (int32_t i = 0; i < m_lMaxAnzahl; i++)
    if (g_pCamSwitch[i] != nullptr) g_pCamSwitch[i]->Init();
}

void CL_CamSwitchContr::Show() {
  for (int32_t i = 0; i < m_lMaxAnzahl; i++)
    if (g_pCamSwitch[i] != nullptr) g_pCamSwitch[i]->Show();
}

int CamSwitchShow(void) {
  if (g_pCamSwitchContr == nullptr) {
    printf("g_pCamSwitchContr = 0\n");
    return 0;
  }
  g_pCamSwitchContr->Show();
  return 0;
}
