#include "ProfilContr.h"

CL_ProfilContr* g_pProfilContr = nullptr;

CL_ProfilContr::CL_ProfilContr() { g_pProfilContr = this; }

CL_ProfilContr::~CL_ProfilContr() {
  if (g_pProfilContr == this) g_pProfilContr = nullptr;
}
