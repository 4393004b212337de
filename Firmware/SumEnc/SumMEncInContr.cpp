#include "SumMEncInContr.h"

#include <cstdio>
#include <new>

#include "Diag.h"
#include "Global.h"
#include "Kel7Identifizierbar.h"
#include "SumMEncIn.h"

CL_SumMEncInContr* g_pSumMEncInContr = nullptr;

namespace {

int32_t anzahl(int32_t l) { return l < 0 || l > CL_SumMEncInContr::kAnzahlMax ? 0 : l; }

bool Tracing() { return (g_ulKel7TestSwitch & 0x80) != 0; }

}  // namespace

CL_SumMEncInContr::CL_SumMEncInContr(int32_t lAnzahl) : CL_ObjVerwIdContr(kLogAdr, anzahl(lAnzahl)) {
  g_pSumMEncInContr = this;
  SchreibName(kLogAdr, "SMENCIN");
  if (lAnzahl > kAnzahlMax)
    printf("CL_SumMEncInContr: %d multi-input sum-encoder inputs configured, at most %d exist: none created\n",
           static_cast<int>(lAnzahl), static_cast<int>(kAnzahlMax));
  for (int32_t l = 0; l < m_lMaxAnzahl; l++) {
    auto* p = new (std::nothrow) CL_SumMEncIn(kLogAdr | ((l + 1) << 16), this);
    if (p == nullptr) {
      _assert_suspend("CL_SumMEncInContr: no memory for a multi-input sum-encoder input\n");
      return;
    }
    AddObjekt(p);
  }
}

CL_SumMEncInContr::~CL_SumMEncInContr() {
  if (g_pSumMEncInContr == this) g_pSumMEncInContr = nullptr;
  for (int32_t i = 0; i <= m_lLetzteObjIndex; i++) DelObjekt(i);
}

CL_SumMEncIn* CL_SumMEncInContr::At(int32_t i) const {
  if (i < 0 || i > m_lLetzteObjIndex || m_pZeigerTab == nullptr) return nullptr;
  return static_cast<CL_SumMEncIn*>(m_pZeigerTab[i]);
}

int32_t CL_SumMEncInContr::InitAfterSetFatherObject() {
  if (Tracing()) printf("CL_SumMEncInContr::InitAfterSetFatherObject\n");
  int32_t lResult = 0;
  for (int32_t i = 0; i <= m_lLetzteObjIndex; i++) {
    CL_SumMEncIn* p = At(i);
    if (p == nullptr) continue;
    const int32_t l = p->InitAfterSetFatherObject();
    if (lResult == 0) lResult = l;
  }
  return lResult;
}

void CL_SumMEncInContr::Cycle() {
  for (int32_t i = 0; i <= m_lLetzteObjIndex; i++) {
    CL_SumMEncIn* p = At(i);
    if (p != nullptr) p->Cycle();
  }
}

void CL_SumMEncInContr::Show() {
  for (int32_t i = 0; i <= m_lLetzteObjIndex; i++) {
    CL_SumMEncIn* p = At(i);
    if (p != nullptr) p->Show();
  }
}

void CL_SumMEncInContr::ResetDiag() {
  for (int32_t i = 0; i <= m_lLetzteObjIndex; i++) {
    CL_SumMEncIn* p = At(i);
    if (p != nullptr) p->ResetDiag();
  }
}

int32_t CL_SumMEncInContr::SetSMEncIn(int32_t lInAdr, int32_t lMasterAdr) {
  if (Tracing())
    printf("CL_SumMEncInContr::SetSMEncIn   lInAdr = 0x%x lMasterAdr = 0x%x\n", static_cast<unsigned>(lInAdr),
           static_cast<unsigned>(lMasterAdr));
  if ((static_cast<uint32_t>(lInAdr) & 0xFF000000u) != static_cast<uint32_t>(kLogAdr)) return -1;
  auto* pIn = static_cast<CL_SumMEncIn*>(ErmittleInstanzVonLogAdr(lInAdr));
  if (pIn == nullptr) return -1;
  return pIn->SetMasterRef(lMasterAdr);
}

int32_t CL_SumMEncInContr::IecSetSMEncIn(S_LogicalAddress stInAdr, S_LogicalAddress stMasterAdr) {
  if (g_pSumMEncInContr == nullptr) return -1;
  return g_pSumMEncInContr->SetSMEncIn(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stInAdr),
                                       CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stMasterAdr));
}

int ShowSumMEncIn(void) {
  if (g_pSumMEncInContr == nullptr) {
    printf("No g_pSumMEncInContr!\n");
    return -1;
  }
  g_pSumMEncInContr->Show();
  return 0;
}
