#include "CamTrackContr.h"

#include <cstdio>
#include <new>

#include "Global.h"

CL_CamTrackContr* g_pCamTrackContr = nullptr;
CL_CamTrack* g_pCamTrack[CAMTRK_OBJ_ANZMAXMAX] = {};

CL_CamTrackContr::CL_CamTrackContr(int32_t lAnzahl)
    : CL_ObjVerwIdContr(kLogAdr, lAnzahl < 0 || lAnzahl > CAMTRK_OBJ_ANZMAXMAX ? 0 : lAnzahl) {
  if (lAnzahl > CAMTRK_OBJ_ANZMAXMAX) _assert_suspend("CL_CamTrackContr: more than 64 cam tracks\n");
  g_pCamTrackContr = this;
  SchreibName(kLogAdr, "CAMTRK");
  for (int32_t l = 0; l < m_lMaxAnzahl; l++) {
    auto* p = new (std::nothrow) CL_CamTrack(kLogAdr | ((l + 1) << 16), l, this);
    if (p == nullptr) {
      _assert_suspend("CL_CamTrackContr: no memory for a cam track\n");
      return;
    }
    AddObjekt(p);
    g_pCamTrack[l] = p;
  }
}

CL_CamTrackContr::~CL_CamTrackContr() {
  if (g_pCamTrackContr == this) g_pCamTrackContr = nullptr;
  for (int32_t i = 0; i <= m_lLetzteObjIndex; i++) {
    if (i < CAMTRK_OBJ_ANZMAXMAX) g_pCamTrack[i] = nullptr;
    DelObjekt(i);
  }
}

int32_t CL_CamTrackContr::InitAfterSetFatherObject() {
  int32_t lResult = 0;
  for (int32_t i = 0; i < m_lMaxAnzahl; i++) {
    if (g_pCamTrack[i] == nullptr) continue;
    const int32_t l = g_pCamTrack[i]->InitAfterSetFatherObject();
    if (lResult == 0) lResult = l;
  }
  return lResult;
}

void CL_CamTrackContr::Init() {
  for (int32_t i = 0; i < m_lMaxAnzahl; i++)
    if (g_pCamTrack[i] != nullptr) g_pCamTrack[i]->Init();
}

void CL_CamTrackContr::Show() {
  for (int32_t i = 0; i < m_lMaxAnzahl; i++)
    if (g_pCamTrack[i] != nullptr) g_pCamTrack[i]->Show();
}

int CamTrackShow(void) {
  if (g_pCamTrackContr == nullptr) {
    printf("g_pCamTrackContr = 0\n");
    return 0;
  }
  g_pCamTrackContr->Show();
  return 0;
}
