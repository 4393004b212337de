/*
 * Builds the cam tracks in the constructor and hands later start-up and display calls on to them,
 * with the controller itself reachable through a global pointer.
 */
#include "CamTrackContr.h"

#include <cstdio>
#include <new>

#include "Global.h"
#include "ObjVerwTyp.h"

CL_CamTrackContr* g_pCamTrackContr = nullptr;
CL_CamTrack* g_pCamTrack[CAMTRK_OBJ_ANZMAXMAX] = {};

OBJVERW_TYPE(CL_CamTrackContr, CL_CamTrackContr::kLogAdr, E_ObjVerwTypStart::NachSetPar, 40,
             &ObjVerwTypInit<&g_pCamTrackContr>);

CL_CamTrackContr::CL_CamTrackContr(int32_t lAnzahl)
    : TC_ObjVerwNContr(kLogAdr, lAnzahl, CAMTRK_OBJ_ANZMAXMAX, g_pCamTrack, CAMTRK_OBJ_ANZMAXMAX) {
  // Exactly 64 still passes; the check comes before Anlegen, so ahead of the first track's
  // creation.
  if (lAnzahl > CAMTRK_OBJ_ANZMAXMAX) _assert_suspend("CL_CamTrackContr: more than 64 cam tracks\n");
  g_pCamTrackContr = this;
  SchreibName(kLogAdr, "CAMTRK");
  // With nothrow, exhausted memory gives a null pointer here instead of an exception.
  Anlegen("CL_CamTrackContr: no memory for a cam track\n",
          [this](int32_t lLogAdr, int32_t l) { return new (std::nothrow) CL_CamTrack(lLogAdr, l, this); });
}

CL_CamTrackContr::~CL_CamTrackContr() {
  // A controller constructed later has taken over the pointer, which must survive the older one's
  // destruction.
  if (g_pCamTrackContr == this) g_pCamTrackContr = nullptr;
}

int32_t CL_CamTrackContr::InitAfterSetFatherObject() { return ForAll(&CL_Kel7ParZugriffe::InitAfterSetFatherObject); }

// Start-up order in the board test: the switches' Init, this one, then the groups'.
void CL_CamTrackContr::Init() {
  ForEach([](CL_CamTrack* p) { p->Init(); });
}

void CL_CamTrackContr::Show() {
  ForEach([](CL_CamTrack* p) { p->Show(); });
}

int CamTrackShow(void) {
  if (g_pCamTrackContr == nullptr) {
    printf("g_pCamTrackContr = 0\n");
    return 0;
  }
  g_pCamTrackContr->Show();
  return 0;
}
