/*
 * Creates up to 255 cam switches in one global table and passes set-up, Init and Show on to them;
 * the global controller pointer lets the plain function CamSwitchShow reach them.
 */
#include "CamSwitchContr.h"

#include <cstdio>
#include <new>

#include "Global.h"
#include "ObjVerwTyp.h"

CL_CamSwitchContr* g_pCamSwitchContr = nullptr;
CL_CamSwitch* g_pCamSwitch[CAMSWI_OBJ_ANZMAXMAX] = {};

OBJVERW_TYPE(CL_CamSwitchContr, CL_CamSwitchContr::kLogAdr, E_ObjVerwTypStart::NachSetPar, 30,
             &ObjVerwTypInit<&g_pCamSwitchContr>);

CL_CamSwitchContr::CL_CamSwitchContr(int32_t lAnzahl)
    : TC_ObjVerwNContr(kLogAdr, lAnzahl, CAMSWI_OBJ_ANZMAXMAX, g_pCamSwitch, CAMSWI_OBJ_ANZMAXMAX) {
  if (lAnzahl > CAMSWI_OBJ_ANZMAXMAX) _assert_suspend("CL_CamSwitchContr: more than 255 cam switches\n");
  g_pCamSwitchContr = this;
  SchreibName(kLogAdr, "CAMSWI");
  Anlegen("CL_CamSwitchContr: no memory for a cam switch\n",
          [this](int32_t lLogAdr, int32_t l) { return new (std::nothrow) CL_CamSwitch(lLogAdr, l, this); });
}

CL_CamSwitchContr::~CL_CamSwitchContr() {
  // Cleared only if it still points here, so destroying an older controller leaves a newer one's
  // pointer intact.
  if (g_pCamSwitchContr == this) g_pCamSwitchContr = nullptr;
}

int32_t CL_CamSwitchContr::InitAfterSetFatherObject() { return ForAll(&CL_Kel7ParZugriffe::InitAfterSetFatherObject); }

// InitAfterSetFatherObject must have run first: a switch without an index drops its buffered
// enable.
void CL_CamSwitchContr::Init() {
  ForEach([](CL_CamSwitch* p) { p->Init(); });
}

void CL_CamSwitchContr::Show() {
  ForEach([](CL_CamSwitch* p) { p->Show(); });
}

int CamSwitchShow(void) {
  if (g_pCamSwitchContr == nullptr) {
    printf("g_pCamSwitchContr = 0\n");
    return 0;
  }
  g_pCamSwitchContr->Show();
  return 0;
}
