/*
 * Turns calls on the whole type into calls on its inputs: start-up, cycle, display and diagnostic
 * reset walk through the objects the container base holds, while a bind request is routed by
 * address to one input. The constructor publishes the controller in g_pSumMEncInContr, through
 * which the static IEC entry and the shell command reach it. Bind requests need start-up first,
 * because an input without a slot refuses them.
 */
#include "SumMEncInContr.h"

#include <cstdio>
#include <new>

#include "Diag.h"
#include "Global.h"
#include "GlobalShellShow.h"
#include "Kel7Identifizierbar.h"
#include "ObjVerwTyp.h"
#include "SumMEncIn.h"

CL_SumMEncInContr* g_pSumMEncInContr = nullptr;

namespace {

bool Tracing() { return (g_ulKel7TestSwitch & 0x80) != 0; }

}  // namespace

OBJVERW_TYPE(CL_SumMEncInContr, CL_SumMEncInContr::kLogAdr);

CL_SumMEncInContr::CL_SumMEncInContr(int32_t lAnzahl) : TC_ObjVerwNContr(kLogAdr, lAnzahl, kAnzahlMax) {
  g_pSumMEncInContr = this;
  SchreibName(kLogAdr, "SMENCIN");
  if (lAnzahl > kAnzahlMax)
    printf("CL_SumMEncInContr: %d multi-input sum-encoder inputs configured, at most %d exist: none created\n",
           static_cast<int>(lAnzahl), static_cast<int>(kAnzahlMax));
  Anlegen("CL_SumMEncInContr: no memory for a multi-input sum-encoder input\n");
}

CL_SumMEncInContr::~CL_SumMEncInContr() {
  // A controller that is no longer the published one must not clear the pointer of its successor.
  if (g_pSumMEncInContr == this) g_pSumMEncInContr = nullptr;
}

CL_SumMEncIn* CL_SumMEncInContr::At(int32_t i) const { return Objekt(i); }

int32_t CL_SumMEncInContr::InitAfterSetFatherObject() {
  if (Tracing()) printf("CL_SumMEncInContr::InitAfterSetFatherObject\n");
  return ForAll(&CL_Kel7ParZugriffe::InitAfterSetFatherObject);
}

void CL_SumMEncInContr::Cycle() {
  ForEach([](CL_SumMEncIn* p) { p->Cycle(); });
}

void CL_SumMEncInContr::Show() {
  ForEach([](CL_SumMEncIn* p) { p->Show(); });
}

void CL_SumMEncInContr::ResetDiag() {
  ForEach([](CL_SumMEncIn* p) { p->ResetDiag(); });
}

int32_t CL_SumMEncInContr::SetSMEncIn(int32_t lInAdr, int32_t lMasterAdr) {
  if (Tracing())
    printf("CL_SumMEncInContr::SetSMEncIn   lInAdr = 0x%x lMasterAdr = 0x%x\n", static_cast<unsigned>(lInAdr),
           static_cast<unsigned>(lMasterAdr));
  // Only the type byte is compared: 0x55010000 masks to 0x55000000 and passes, 0x54010000 gives
  // -1. The check must precede the static_cast, which does not test the type itself.
  if ((static_cast<uint32_t>(lInAdr) & 0xFF000000u) != static_cast<uint32_t>(kLogAdr)) return -1;
  auto* pIn = static_cast<CL_SumMEncIn*>(ErmittleInstanzVonLogAdr(lInAdr));
  if (pIn == nullptr) return -1;
  return pIn->SetMasterRef(lMasterAdr);
}

int32_t CL_SumMEncInContr::IecSetSMEncIn(S_LogicalAddress stInAdr, S_LogicalAddress stMasterAdr) {
  // The static entry can be called while no controller exists, so it answers -1 instead of
  // dereferencing null.
  if (g_pSumMEncInContr == nullptr) return -1;
  return g_pSumMEncInContr->SetSMEncIn(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stInAdr),
                                       CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stMasterAdr));
}

int ShowSumMEncIn(void) {
  return GlobalShellShow(g_pSumMEncInContr, "g_pSumMEncInContr", -1);
}
