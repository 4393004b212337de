#include "SumEncContr.h"

#include <cstdio>
#include <new>

#include "Diag.h"
#include "Global.h"
#include "ObjVerwTyp.h"
#include "SumEnc.h"

CL_SumEncContr* g_pSumEncContr = nullptr;
CL_SumEnc* g_pSumEnc[SENC_OBJ_ANZMAX] = {};

namespace {

bool Tracing() { return (g_ulKel7TestSwitch & 0x80) != 0; }

}  // namespace

OBJVERW_TYPE(CL_SumEncContr, CL_SumEncContr::kLogAdr, E_ObjVerwTypStart::NachSetPar, 20,
             &ObjVerwTypInit<&g_pSumEncContr>);

CL_SumEncContr::CL_SumEncContr(int32_t lAnzahl)
    : TC_ObjVerwNContr(kLogAdr, lAnzahl, SENC_OBJ_ANZMAX, g_pSumEnc, SENC_OBJ_ANZMAX) {
  g_pSumEncContr = this;
  SchreibName(kLogAdr, "SENC");
  if (lAnzahl > SENC_OBJ_ANZMAX)
    printf("CL_SumEncContr: %d sum encoders configured, at most %d exist: none created\n", static_cast<int>(lAnzahl),
           static_cast<int>(SENC_OBJ_ANZMAX));
  Anlegen("CL_SumEncContr: no memory for a sum encoder\n");
}

CL_SumEncContr::~CL_SumEncContr() {
  if (g_pSumEncContr == this) g_pSumEncContr = nullptr;
}

void CL_SumEncContr::Cycle() {
  ForEach([](CL_SumEnc* p) { p->Cycle(); });
}

void CL_SumEncContr::Cycle2() {
  ForEach([](CL_SumEnc* p) { p->Cycle2(); });
}

void CL_SumEncContr::Init() {
  if (Tracing()) printf("CL_SumEncContr::Init\n");
  ForEach([](CL_SumEnc* p) { p->Init(); });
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
