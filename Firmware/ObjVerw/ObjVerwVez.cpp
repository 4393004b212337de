#include "ObjVerwVez.h"

CL_ObjVerwVez* g_pObjVerwVez = nullptr;

CL_ObjVerwVez::CL_ObjVerwVez() : CL_Kel7ObjOhnePar(kLogAdr) {
  g_pObjVerwVez = this;
  SchreibName(kTypLogAdr, "VEZ");
}

CL_ObjVerwVez::~CL_ObjVerwVez() {
  if (g_pObjVerwVez == this) g_pObjVerwVez = nullptr;
}
