#include "SumMEncContr.h"

#include <cstdio>
#include <new>

#include "Diag.h"
#include "Global.h"
#include "GlobalSeams.h"
#include "LogGebBasic.h"
#include "SumMEnc.h"

CL_SumMEncContr* g_pSumMEncContr = nullptr;

namespace {

int32_t anzahl(int32_t l) { return l < 0 || l > CL_SumMEncContr::kAnzahlMax ? 0 : l; }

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

CL_SumMEncContr::CL_SumMEncContr(int32_t lAnzahl) : CL_ObjVerwIdContr(kLogAdr, anzahl(lAnzahl)) {
  g_pSumMEncContr = this;
  SchreibName(kLogAdr, "SMENC");
  if (lAnzahl > kAnzahlMax)
    printf("CL_SumMEncContr: %d multi-input sum encoders configured, at most %d exist: none created\n",
           static_cast<int>(lAnzahl), static_cast<int>(kAnzahlMax));
  for (int32_t l = 0; l < m_lMaxAnzahl; l++) {
    auto* p = new (std::nothrow) CL_SumMEnc(kLogAdr | ((l + 1) << 16), this);
    if (p == nullptr) {
      _assert_suspend("CL_SumMEncContr: no memory for a multi-input sum encoder\n");
      return;
    }
    AddObjekt(p);
  }
}

CL_SumMEncContr::~CL_SumMEncContr() {
  if (g_pSumMEncContr == this) g_pSumMEncContr = nullptr;
  for (int32_t i = 0; i <= m_lLetzteObjIndex; i++) DelObjekt(i);
}

CL_SumMEnc* CL_SumMEncContr::At(int32_t i) const {
  if (i < 0 || i > m_lLetzteObjIndex || m_pZeigerTab == nullptr) return nullptr;
  return static_cast<CL_SumMEnc*>(m_pZeigerTab[i]);
}

int32_t CL_SumMEncContr::InitAfterNewObject() {
  if (Tracing()) printf("CL_SumMEncContr::InitAfterNewObject\n");
  int32_t lResult = 0;
  for (int32_t i = 0; i <= m_lLetzteObjIndex; i++) {
    CL_SumMEnc* p = At(i);
    if (p == nullptr) continue;
    const int32_t l = p->InitAfterNewObject();
    if (lResult == 0) lResult = l;
  }
  return lResult;
}

void CL_SumMEncContr::Cycle() {
  for (int32_t i = 0; i <= m_lLetzteObjIndex; i++) {
    CL_SumMEnc* p = At(i);
    if (p != nullptr) p->Cycle();
  }
}

void CL_SumMEncContr::Show() {
  for (int32_t i = 0; i <= m_lLetzteObjIndex; i++) {
    CL_SumMEnc* p = At(i);
    if (p != nullptr) p->Show();
  }
}

void CL_SumMEncContr::ResetDiag() {
  for (int32_t i = 0; i <= m_lLetzteObjIndex; i++) {
    CL_SumMEnc* p = At(i);
    if (p != nullptr) p->ResetDiag();
  }
}

int ShowSumMEnc(void) {
  if (g_pSumMEncContr == nullptr) {
    printf("No g_pSumMEncContr!\n");
    return -1;
  }
  g_pSumMEncContr->Show();
  return 0;
}
