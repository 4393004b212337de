/*
 * Creates the configured fast inputs and passes start-up, cycle, diagnosis reset and display on to
 * them. The registry calls Neu, which checks the FPGA blocks before constructing the container;
 * the constructor then makes the inputs. Their parameters appear only with InitAfterNewObject.
 */
#include "QuorvaneFInContr.h"

#include <cstdio>
#include <new>

#include "GlobalShellShow.h"
#include "ObjVerwTyp.h"
#include "QuorvaneFIn.h"
#include "QuorvanePCFpga.h"

CL_QuorvaneFInContr* g_pQuorvaneFInContr = nullptr;

OBJVERW_TYPE_NEU(CL_QuorvaneFInContr, CL_QuorvaneFInContr::kLogAdr, &CL_QuorvaneFInContr::Neu);

CL_QuorvaneFInContr::CL_QuorvaneFInContr(int32_t lAnzahl) : TC_ObjVerwNContr(kLogAdr, lAnzahl, kAnzahlMax) {
  g_pQuorvaneFInContr = this;
  SchreibName(kLogAdr, "D_FIN1");
  // Anzahl returns a different number when the request is out of range. A request for 5 with a
  // maximum of 4 is reported and creates no inputs, rather than being cut to 4.
  if (lAnzahl != Anzahl(lAnzahl, kAnzahlMax))
    printf("CL_QuorvaneFInContr: %d fast inputs configured, at most %d exist: none created\n",
           static_cast<int>(lAnzahl), static_cast<int>(kAnzahlMax));
  Anlegen("CL_QuorvaneFInContr: no memory for a fast input\n");
}

CL_QuorvaneFInContr::~CL_QuorvaneFInContr() {
  // The bound is inclusive, so the object at m_lLetzteObjIndex is deleted too.
  for (int32_t i = 0; i <= m_lLetzteObjIndex; i++) DelObjekt(i);
  if (g_pQuorvaneFInContr == this) g_pQuorvaneFInContr = nullptr;
}

CL_Kel7ParZugriffe* CL_QuorvaneFInContr::Neu(const S_OBJVERW_CONFIGABLE_OBJECT& stRow) {
  const CL_QuorvanePCFpga* pFpga = g_pQuorvanePCFpga;
  if (pFpga == nullptr || pFpga->m_pFastDigInReg == nullptr || pFpga->m_pInterruptReg == nullptr) {
    printf("CL_QuorvaneFInContr: %u fast inputs configured, the board has no fast-input or interrupt block: "
           "none created\n",
           static_cast<unsigned>(stRow.ulActualCount));
    fflush(stdout);
    return nullptr;
  }
  // A failed allocation also returns null, but unlike the missing blocks it prints nothing here.
  return new (std::nothrow) CL_QuorvaneFInContr(static_cast<int32_t>(stRow.ulActualCount));
}

int32_t CL_QuorvaneFInContr::InitAfterNewObject() { return ForAll(&CL_Kel7ParZugriffe::InitAfterNewObject); }

void CL_QuorvaneFInContr::Cycle() {
  ForEach([](CL_QuorvaneFIn* p) { p->Cycle(); });
}

void CL_QuorvaneFInContr::ResetDiag() {
  ForEach([](CL_QuorvaneFIn* p) { p->ResetDiag(); });
}

void CL_QuorvaneFInContr::Show() {
  ForEach([](CL_QuorvaneFIn* p) { p->Show(); });
}

int ShowQuorvaneFIn(void) {
  return GlobalShellShow(g_pQuorvaneFInContr, "g_pQuorvaneFInContr");
}
