#include "QuorvaneMInContr.h"

#include <cstdio>
#include <new>

#include "GlobalSeams.h"
#include "GlobalShellShow.h"
#include "ObjVerwTyp.h"
#include "QuorvaneMIn.h"
#include "QuorvanePCEventContr.h"
#include "QuorvanePCFpga.h"
#include "regAccess.h"

namespace {

void MInContrCycle() {
  if (CL_QuorvaneMInContr* p = g_pQuorvaneMInContr) p->Cycle();
}

}  // namespace

OBJVERW_TYPE_NEU(CL_QuorvaneMInContr, CL_QuorvaneMInContr::kLogAdr, &CL_QuorvaneMInContr::Neu);
GLOBAL_SEAM_LINK(CL_QuorvanePCEventContrNeighbours, m_pfnMInContrCycle, &MInContrCycle);

CL_QuorvaneMInContr::CL_QuorvaneMInContr(int32_t lAnzahl) : TC_ObjVerwNContr(kLogAdr, lAnzahl, kAnzahlMax) {
  g_pQuorvaneMInContr = this;
  SchreibName(kLogAdr, "M_IN1");
  if (lAnzahl != Anzahl(lAnzahl, kAnzahlMax))
    printf("CL_QuorvaneMInContr: %d touch-probe inputs configured, at most %d exist: none created\n",
           static_cast<int>(lAnzahl), static_cast<int>(kAnzahlMax));
  Anlegen("CL_QuorvaneMInContr: no memory for a touch-probe input\n");
}

CL_QuorvaneMInContr::~CL_QuorvaneMInContr() {
  for (int32_t i = 0; i <= m_lLetzteObjIndex; i++) DelObjekt(i);
  if (g_pQuorvaneMInContr == this) g_pQuorvaneMInContr = nullptr;
}

CL_Kel7ParZugriffe* CL_QuorvaneMInContr::Neu(const S_OBJVERW_CONFIGABLE_OBJECT& stRow) {
  const CL_QuorvanePCFpga* pFpga = g_pQuorvanePCFpga;
  if (pFpga == nullptr || pFpga->m_pDigMessInReg == nullptr) {
    printf("CL_QuorvaneMInContr: %u touch-probe inputs configured, the board has no touch-probe unit: none created\n",
           static_cast<unsigned>(stRow.ulActualCount));
    fflush(stdout);
    return nullptr;
  }
  return new (std::nothrow) CL_QuorvaneMInContr(static_cast<int32_t>(stRow.ulActualCount));
}

int32_t CL_QuorvaneMInContr::InitAfterNewObject() { return ForAll(&CL_Kel7ParZugriffe::InitAfterNewObject); }

void CL_QuorvaneMInContr::Cycle() {
  const CL_QuorvanePCFpga* pFpga = g_pQuorvanePCFpga;
  if (pFpga == nullptr || pFpga->m_pDigMessInReg == nullptr) return;
  // One read: the unit hands its flags over with it.
  const uint16_t uwFlags = regRead16(&pFpga->m_pDigMessInReg->lFlag);
  if (uwFlags == 0) return;
  for (int32_t i = 0; i <= m_lLetzteObjIndex && i < kAnzahlMax; i++)
    if ((uwFlags & (1u << i)) != 0)
      if (CL_QuorvaneMIn* p = Objekt(i)) p->Cycle();
}

CL_QuorvaneMIn* CL_QuorvaneMInContr::Input(int32_t lProbeAdr) {
  if ((static_cast<uint32_t>(lProbeAdr) & 0xFF000000u) != static_cast<uint32_t>(kLogAdr)) return nullptr;
  return dynamic_cast<CL_QuorvaneMIn*>(ErmittleInstanzVonLogAdr(lProbeAdr));
}

int32_t CL_QuorvaneMInContr::TPEdge(int32_t lProbeAdr, int32_t lSourceAdr, int32_t lParVariant, bool bPositiveEdge,
                                    double dLow, double dHigh) {
  CL_QuorvaneMIn* p = Input(lProbeAdr);
  return p != nullptr ? p->TPEdge(p->Index(), lSourceAdr, lParVariant, bPositiveEdge, dLow, dHigh) : -1;
}

int32_t CL_QuorvaneMInContr::TPReset(int32_t lProbeAdr) {
  CL_QuorvaneMIn* p = Input(lProbeAdr);
  return p != nullptr ? p->TPReset(p->Index()) : -1;
}

int32_t CL_QuorvaneMInContr::TPOff(int32_t lProbeAdr) {
  CL_QuorvaneMIn* p = Input(lProbeAdr);
  return p != nullptr ? p->TPOff(p->Index()) : -1;
}

void CL_QuorvaneMInContr::ChangeToPhase0Callback() {
  ForEach([](CL_QuorvaneMIn* p) { p->ChangeToPhase0Callback(); });
}

void CL_QuorvaneMInContr::ChangeToPhase4Callback() {
  ForEach([](CL_QuorvaneMIn* p) { p->ChangeToPhase4Callback(); });
}

void CL_QuorvaneMInContr::ResetDiag() {
  ForEach([](CL_QuorvaneMIn* p) { p->ResetDiag(); });
}

void CL_QuorvaneMInContr::Show() {
  ForEach([](CL_QuorvaneMIn* p) { p->Show(); });
}

int ShowQuorvaneMIn(void) {
  return GlobalShellShow(g_pQuorvaneMInContr, "g_pQuorvaneMInContr");
}
