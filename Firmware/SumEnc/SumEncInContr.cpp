#include "SumEncInContr.h"

#include <cstdio>
#include <new>

#include "Diag.h"
#include "Global.h"
#include "Kel7Identifizierbar.h"
#include "LogGebContr.h"
#include "ObjVerwTyp.h"
#include "SumEncIn.h"

CL_SumEncInContr* g_pSumEncInContr = nullptr;
CL_SumEncIn* g_pSumEncIn[SENCIN_CONTR_ANZMAX] = {};

namespace {

constexpr uint32_t kTypeLogGeb = 0x0D;

bool Tracing() { return (g_ulKel7TestSwitch & 0x80) != 0; }

uint32_t TypeByte(int32_t lLogAdr) { return static_cast<uint32_t>(lLogAdr) >> 24; }

}  // namespace

OBJVERW_TYPE(CL_SumEncInContr, CL_SumEncInContr::kLogAdr, E_ObjVerwTypStart::NachSetPar, 10,
             &ObjVerwTypInit<&g_pSumEncInContr>);

CL_SumEncInContr::CL_SumEncInContr(int32_t lAnzahl)
    : TC_ObjVerwNContr(kLogAdr, lAnzahl, SENCIN_CONTR_ANZMAX, g_pSumEncIn, SENCIN_CONTR_ANZMAX) {
  g_pSumEncInContr = this;
  SchreibName(kLogAdr, "SENCIN");
  if (lAnzahl > SENCIN_CONTR_ANZMAX)
    printf("CL_SumEncInContr: %d sum-encoder inputs configured, at most %d exist: none created\n",
           static_cast<int>(lAnzahl), static_cast<int>(SENCIN_CONTR_ANZMAX));
  Anlegen("CL_SumEncInContr: no memory for a sum-encoder input\n");
}

CL_SumEncInContr::~CL_SumEncInContr() {
  if (g_pSumEncInContr == this) g_pSumEncInContr = nullptr;
}

void CL_SumEncInContr::Init() {
  if (Tracing()) printf("CL_SumEncInContr::Init\n");
  ForEach([](CL_SumEncIn* p) { p->Init(); });
}

CL_SumEncIn* CL_SumEncInContr::GetInstanz(int32_t lLogAdr) const {
  const uint32_t ul = static_cast<uint32_t>(lLogAdr);
  if ((ul & 0xFF000000u) != static_cast<uint32_t>(kLogAdr)) return nullptr;
  const int32_t lIndex = static_cast<int32_t>((ul >> 16) & 0xFF) - 1;
  if (lIndex < 0 || lIndex >= m_lMaxAnzahl) return nullptr;
  return g_pSumEncIn[lIndex];
}

int32_t CL_SumEncInContr::SetSEncIn(int32_t lInAdr, int32_t lLogGebAdr) {
  if (Tracing())
    printf("CL_SumEncInContr::SetSEncIn   lInAdr = 0x%x lLogGebAdr = 0x%x\n", static_cast<unsigned>(lInAdr),
           static_cast<unsigned>(lLogGebAdr));
  CL_SumEncIn* pIn = GetInstanz(lInAdr);
  if (pIn == nullptr) return -1;
  // An input without slot has nothing to connect: no sum encoder changes.
  if (pIn->m_lIndex < 0 || pIn->GetSumEnc() == nullptr) return -1;
  if (lLogGebAdr == 0) {
    pIn->SetLEncInstanz(nullptr, 0);
    return 0;
  }
  if (TypeByte(lLogGebAdr) != kTypeLogGeb || g_pLogGebContr == nullptr) return -2;
  CL_LogGeb* pLogGeb = g_pLogGebContr->GetInstanz(lLogGebAdr);
  if (pLogGeb == nullptr) return -2;
  pIn->SetLEncInstanz(pLogGeb, lLogGebAdr);
  return 0;
}

int32_t CL_SumEncInContr::IecSetSEncIn(S_LogicalAddress stInAdr, S_LogicalAddress stLogGebAdr) {
  if (g_pSumEncInContr == nullptr) return -1;
  return g_pSumEncInContr->SetSEncIn(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stInAdr),
                                     CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogGebAdr));
}

void CL_SumEncInContr::Show() {
  ForEach([](CL_SumEncIn* p) { p->Show(); });
}

int SumEncInShow(void) {
  if (g_pSumEncInContr == nullptr) {
    printf("g_pSumEncInContr = 0\n");
    return -1;
  }
  g_pSumEncInContr->Show();
  return 0;
}
