#include "VirtGebContr.h"

#include <cstdio>
#include <new>

#include "Global.h"
#include "VirtGeb.h"

CL_VirtGebContr* g_pVirtGebContr = nullptr;
CL_VirtGeb* g_pVirtGeb[V_ENC_OBJ_ANZMAX] = {};
int32_t* g_pVirtGebVelocity[V_ENC_OBJ_ANZMAX] = {};

namespace {

int32_t anzahl(int32_t l) { return l < 0 || l > V_ENC_OBJ_ANZMAX ? 0 : l; }

}  // namespace

CL_VirtGebContr::CL_VirtGebContr(int32_t lAnzahl) : CL_ObjVerwIdContr(kLogAdr, anzahl(lAnzahl)) {
  g_pVirtGebContr = this;
  SchreibName(kLogAdr, "V_ENC");
  if (lAnzahl > V_ENC_OBJ_ANZMAX)
    printf("CL_VirtGebContr: %d virtual encoders configured, at most %d exist: none created\n",
           static_cast<int>(lAnzahl), static_cast<int>(V_ENC_OBJ_ANZMAX));
  for (int32_t l = 0; l < m_lMaxAnzahl; l++) {
    auto* p = new (std::nothrow) CL_VirtGeb(kLogAdr | ((l + 1) << 16), this);
    if (p == nullptr) {
      _assert_suspend("CL_VirtGebContr: no memory for a virtual encoder\n");
      return;
    }
    AddObjekt(p);
    g_pVirtGeb[l] = p;
    g_pVirtGebVelocity[l] = &p->m_lVelocity24p8;
  }
}

CL_VirtGebContr::~CL_VirtGebContr() {
  if (g_pVirtGebContr == this) g_pVirtGebContr = nullptr;
  for (int32_t i = 0; i <= m_lLetzteObjIndex; i++) {
    if (i < V_ENC_OBJ_ANZMAX) {
      g_pVirtGeb[i] = nullptr;
      g_pVirtGebVelocity[i] = nullptr;
    }
    DelObjekt(i);
  }
}

void CL_VirtGebContr::Cycle() {
  for (int32_t i = 0; i < m_lMaxAnzahl; i++)
    if (g_pVirtGeb[i] != nullptr) g_pVirtGeb[i]->Cycle();
}

void CL_VirtGebContr::Init() {
  for (int32_t i = 0; i < m_lMaxAnzahl; i++)
    if (g_pVirtGeb[i] != nullptr) g_pVirtGeb[i]->Init();
}

int32_t* CL_VirtGebContr::GetVelocityRef(int32_t lIndex) {
  if (lIndex < 0 || lIndex >= V_ENC_OBJ_ANZMAX) return nullptr;
  return g_pVirtGebVelocity[lIndex];
}
