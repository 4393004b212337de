#include "SumMEncContr.h"

#include <cstdio>
#include <new>

#include "Diag.h"
#include "Global.h"
#include "GlobalSeams.h"
#include "GlobalShellShow.h"
#include "LogGebBasic.h"
#include "ObjVerwTyp.h"
#include "SumMEnc.h"

CL_SumMEncContr* g_pSumMEncContr = nullptr;

namespace {

bool Tracing() { return (g_ulKel7TestSwitch & 0x80) != 0; }

// The word and name of the multi-input sum encoder at a packed address,
// for the logical encoders that follow it.
bool FindSumMEncMaster(int32_t lLogAdr, int32_t** pplWord, const char** ppcName) {
  if (g_pSumMEncContr == nullptr) return false;
  auto* p = static_cast<CL_SumMEnc*>(g_pSumMEncContr->ErmittleInstanzVonLogAdr(lLogAdr));
  if (p == nullptr) return false;
  *pplWord = &p->m_lVelocityOutput;
  *ppcName = p->GibName();
  return true;
}

}  // namespace

GLOBAL_SEAM_LINK(CL_LogGebBasic, m_pfnFindSumMEnc, &FindSumMEncMaster);

OBJVERW_TYPE(CL_SumMEncContr, CL_SumMEncContr::kLogAdr);

CL_SumMEncContr::CL_SumMEncContr(int32_t lAnzahl) : TC_ObjVerwNContr(kLogAdr, lAnzahl, kAnzahlMax) {
  g_pSumMEncContr = this;
  SchreibName(kLogAdr, "SMENC");
  if (lAnzahl > kAnzahlMax)
    printf("CL_SumMEncContr: %d multi-input sum encoders configured, at most %d exist: none created\n",
           static_cast<int>(lAnzahl), static_cast<int>(kAnzahlMax));
  Anlegen("CL_SumMEncContr: no memory for a multi-input sum encoder\n");
}

CL_SumMEncContr::~CL_SumMEncContr() {
  if (g_pSumMEncContr == this) g_pSumMEncContr = nullptr;
}

CL_SumMEnc* CL_SumMEncContr::At(int32_t i) const { return Objekt(i); }

int32_t CL_SumMEncContr::InitAfterNewObject() {
  if (Tracing()) printf("CL_SumMEncContr::InitAfterNewObject\n");
  return ForAll(&CL_Kel7ParZugriffe::InitAfterNewObject);
}

void CL_SumMEncContr::Cycle() {
  ForEach([](CL_SumMEnc* p) { p->Cycle(); });
}

void CL_SumMEncContr::Show() {
  ForEach([](CL_SumMEnc* p) { p->Show(); });
}

void CL_SumMEncContr::ResetDiag() {
  ForEach([](CL_SumMEnc* p) { p->ResetDiag(); });
}

int ShowSumMEnc(void) {
  return GlobalShellShow(g_pSumMEncContr, "g_pSumMEncContr", -1);
}
