#include "SumEncContr.h"

#include <cstdio>
#include <new>

#include "Diag.h"
#include "Global.h"
#include "SumEnc.h"

CL_SumEncContr* g_pSumEncContr = nullptr;
CL_SumEnc* g_pSumEnc[SENC_OBJ_ANZMAX] = {};

namespace {

int32_t anzahl(int32_t l) { return l < 0 || l > SENC_OBJ_ANZMAX ? 0 : l; }

bool Tracing() { return (g_ulKel7TestSwitch & 0x80) != 0; }

}  // namespace

CL_SumEncContr::CL_SumEncContr(int32_t lAnzahl) : CL_ObjVerwIdContr(kLogAdr, anzahl(lAnzahl)) {
  g_pSumEncContr = this;
  SchreibName(kLogAdr, "SENC");
  if (lAnzahl > SENC_OBJ_ANZMAX)
    printf("CL_SumEncContr: %d sum encoders configured, at most %d exist: none created\n", static_cast<int>(lAnzahl),
           static_cast<int>(SENC_OBJ_ANZMAX));
  for (int32_t l = 0; l < m_lMaxAnzahl; l++) {
    auto* p = new (std::nothrow) CL_SumEnc(kLogAdr | ((l + 1) << 16), this);
    if (p == nullptr) {
      _assert_suspend("CL_SumEncContr: no memory for a sum encoder\n");
      return;
    }
    AddObjekt(p);
    g_pSumEnc[l] = p;
  }
}

CL_SumEncContr::~CL_SumEncContr() {
  if (g_pSumEncContr == this) g_pSumEncContr = nullptr;
  for (int32_t i = 0; i <= m_lLetzteObjIndex; i++) {
    if (i < SENC_OBJ_ANZMAX) g_pSumEnc[i] = nullptr;
    DelObjekt(i);
  }
}

void CL_SumEncContr::Cycle() {
  for (int32_t i = 0; i < m_lMaxAnzahl; i++)
    if (g_pSumEnc[i] != nullptr) g_pSumEnc[i]->Cycle();
}

void CL_SumEncContr::Cycle2() {
  for (int32_t i = 0; i < m_lMaxAnzahl; i++)
    if (g_pSumEnc[i] != nullptr) g_pSumEnc[i]->Cycle2();
}

void CL_SumEncContr::Init() {
  if (Tracing()) printf("CL_SumEncContr::Init\n");
  for (int32_t i = 0; i < m_lMaxAnzahl; i++)
    if (g_pSumEnc[i] != nullptr) g_pSumEnc[i]->Init();
}

CL_SumEnc* CL_SumEncContr::GetInstanz(int32_t lLogAdr) const {
  const uint32_t ul = static_cast<uint32_t>(lLogAdr);
  if ((ul & 0xFF000000u) != static_cast<uint32_t>(kLogAdr)) return nullptr;
  const int32_t lIndex = static_cast<int32_t>((ul >> 16) & 0xFF) - 1;
  if (lIndex < 0 || lIndex >= m_lMaxAnzahl) return nullptr;
  return g_pSumEnc[lIndex];
}

double* CL_SumEncContr::GetPositionRef(int32_t lLogAdr) const {
  CL_SumEnc* p = GetInstanz(lLogAdr);
  return p != nullptr ? p->GetPositionRef() : nullptr;
}

double CL_SumEncContr::GetPosDelayMS(int32_t lLogAdr) const {
  CL_SumEnc* p = GetInstanz(lLogAdr);
  return p != nullptr ? p->GetPosDelayMS() : 0.0;
}
