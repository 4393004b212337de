#pragma once
// The type controller of the cam tracks (0x34000000, "CAMTRK"): creates
// them and keeps instance n at entry n of g_pCamTrack.

#include <cstdint>

#include "CamTrack.h"
#include "ObjVerwNContr.h"

class CL_CamTrackContr : public TC_ObjVerwNContr<CL_CamTrack> {
 public:
  static constexpr int32_t kLogAdr = CL_CamTrack::kTyp;
  explicit CL_CamTrackContr(int32_t lAnzahl);
  ~CL_CamTrackContr() override;
  int32_t InitAfterSetFatherObject() override;
  void Init();
  void Show();
};

extern CL_CamTrackContr* g_pCamTrackContr;
extern CL_CamTrack* g_pCamTrack[CAMTRK_OBJ_ANZMAXMAX];

extern "C" int CamTrackShow(void);
