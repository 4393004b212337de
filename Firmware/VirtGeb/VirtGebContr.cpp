#include "VirtGebContr.h"

#include <cstdio>
#include <new>

#include "Global.h"
#include "ObjVerwTyp.h"
#include "VirtGeb.h"

CL_VirtGebContr* g_pVirtGebContr = nullptr;
CL_VirtGeb* g_pVirtGeb[V_ENC_OBJ_ANZMAX] = {};
int32_t* g_pVirtGebVelocity[V_ENC_OBJ_ANZMAX] = {};

OBJVERW_TYPE(CL_VirtGebContr, CL_VirtGebContr::kLogAdr, E_ObjVerwTypStart::NachNeuObjekt, 20,
             &ObjVerwTypInit<&g_pVirtGebContr>);

CL_VirtGebContr::CL_VirtGebContr(int32_t lAnzahl)
    : TC_ObjVerwNContr(kLogAdr, lAnzahl, V_ENC_OBJ_ANZMAX, g_pVirtGeb, V_ENC_OBJ_ANZMAX) {
  g_pVirtGebContr = this;
  SchreibName(kLogAdr, "V_ENC");
  if (lAnzahl > V_ENC_OBJ_ANZMAX)
    printf("CL_VirtGebContr: %d virtual encoders configured, at most %d exist: none created\n",
           static_cast<int>(lAnzahl), static_cast<int>(V_ENC_OBJ_ANZMAX));
  Anlegen(
      "CL_VirtGebContr: no memory for a virtual encoder\n",
      [this](int32_t lLogAdr, int32_t) { return new (std::nothrow) CL_VirtGeb(lLogAdr, this); },
      [](CL_VirtGeb* p, int32_t l) {
        g_pVirtGebVelocity[l] = &p->m_lVelocity24p8;
        return true;
      });
}

CL_VirtGebContr::~CL_VirtGebContr() {
  if (g_pVirtGebContr == this) g_pVirtGebContr = nullptr;
  for (int32_t*& pl : g_pVirtGebVelocity) pl = nullptr;
}

void CL_VirtGebContr::Cycle() {
  ForEach([](CL_VirtGeb* p) { p->Cycle(); });
}

void CL_VirtGebContr::Init() {
  ForEach([](CL_VirtGeb* p) { p->Init(); });
}

int32_t* CL_VirtGebContr::GetVelocityRef(int32_t lIndex) {
  if (lIndex < 0 || lIndex >= V_ENC_OBJ_ANZMAX) return nullptr;
  return g_pVirtGebVelocity[lIndex];
}
