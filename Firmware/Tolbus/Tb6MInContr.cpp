/*
 * Creates the touch-probe inputs and routes two kinds of traffic to them: requests that name a
 * probe by its address, and latch events that name a bus channel and terminal slot. Requests are
 * resolved to a single object through Input, whereas events are offered to the objects whose
 * terminal sits at that place. Both the event hook and the shell command reach the controller
 * through g_pTb6MInContr, which the constructor sets and the destructor clears.
 */
#include "Tb6MInContr.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "GlobalSeams.h"
#include "ObjVerwTyp.h"
#include "QuorvanePCEventContr.h"
#include "QuorvanePCFpga.h"
#include "Tb6MIn.h"
#include "regAccess.h"

namespace {

void ReadTpEventSeam(int32_t lChannel, int32_t lSlot) {
  // The hook can be called while no controller exists; the event is then dropped without reading
  // the flag register.
  if (CL_Tb6MInContr* p = g_pTb6MInContr) p->ReadTpEvent(lChannel, lSlot);
}

}  // namespace

OBJVERW_TYPE(CL_Tb6MInContr, CL_Tb6MInContr::kLogAdr);
GLOBAL_SEAM_LINK(CL_QuorvanePCEventContrNeighbours, m_pfnTb6MInReadTpEvent, &ReadTpEventSeam);

CL_Tb6MInContr::CL_Tb6MInContr(int32_t lAnzahl, int32_t, int32_t lParIdMax)
    : CL_Tb6IOBasisContr(lAnzahl, kLogAdr, "VQMIN", std::max(lParIdMax, CL_Tb6MIn::kParAnzahl)) {
  Anlegen([this](int32_t lLogAdr) -> CL_Kel7ObjMitPar* { return new (std::nothrow) CL_Tb6MIn(lLogAdr, this); });
  g_pTb6MInContr = this;
}

CL_Tb6MInContr::~CL_Tb6MInContr() {
  // Cleared only if it still points here, so destroying an older controller does not unpublish a
  // newer one.
  if (g_pTb6MInContr == this) g_pTb6MInContr = nullptr;
}

int32_t CL_Tb6MInContr::Init(CL_Kel7ParZugriffe* pObj, int32_t lModule, int32_t lBit) {
  // The cast is unchecked and relies on the objects being those the constructor's factory made.
  auto* p = static_cast<CL_Tb6MIn*>(pObj);
  return p != nullptr ? p->Init(lModule, lBit) : -1;
}

int32_t CL_Tb6MInContr::ObjBusAddr(CL_Kel7ParZugriffe* pObj) { return static_cast<CL_Tb6MIn*>(pObj)->GetBusAddr(); }

CL_Tb6MIn* CL_Tb6MInContr::Input(int32_t lProbeAdr) const {
  if ((static_cast<uint32_t>(lProbeAdr) & 0xFF000000u) != static_cast<uint32_t>(kLogAdr)) return nullptr;
  const int32_t lNr = static_cast<int32_t>((static_cast<uint32_t>(lProbeAdr) >> 16) & 0xFF);
  // Numbers in the address start at 1 and object indices at 0: 0x30050000 means number 5 and index
  // 4.
  return static_cast<CL_Tb6MIn*>(Objekt(lNr - 1));
}

int32_t CL_Tb6MInContr::TPEdge(int32_t lProbeAdr, int32_t lSourceAdr, int32_t lParVariant, bool bEdge, double dLow,
                               double dHigh) {
  CL_Tb6MIn* p = Input(lProbeAdr);
  // The object's own bit serves as the index, so it matches the mask and counter of that input.
  return p != nullptr ? p->TPEdge(p->Bit(), lSourceAdr, lParVariant, bEdge, dLow, dHigh) : -1;
}

int32_t CL_Tb6MInContr::TPReset(int32_t lProbeAdr) {
  CL_Tb6MIn* p = Input(lProbeAdr);
  return p != nullptr ? p->TPReset(p->Bit()) : -1;
}

int32_t CL_Tb6MInContr::TPOff(int32_t lProbeAdr) {
  CL_Tb6MIn* p = Input(lProbeAdr);
  return p != nullptr ? p->TPOff(p->Bit()) : -1;
}

void CL_Tb6MInContr::ReadTpEvent(int32_t lChannel, int32_t lSlot) {
  uint16_t uwFlags = 0;
  const CL_QuorvanePCFpga* pFpga = g_pQuorvanePCFpga;
  if (pFpga != nullptr && lChannel >= 0 && lChannel < CL_QuorvanePCFpga::kTolbusChannels && lSlot >= 0 &&
      lSlot < CL_QuorvanePCFpga::kTolbusMessInModules) {
    // One read: the block hands its flags over with it.
    if (S_QuorvanePCFpgaTolbusMessIn* pBlock =
            pFpga->m_pTolbusMessInReg[lChannel * CL_QuorvanePCFpga::kTolbusMessInModules + lSlot])
      uwFlags = regRead16(&pBlock->lFlag);
  }
  // An invalid channel or slot also ends here with no flags, so the loop below never compares
  // against the error value that inputs without a block return.
  if (uwFlags == 0) return;
  for (int32_t i = 0; i < GetObjCount(); ++i) {
    auto* p = static_cast<CL_Tb6MIn*>(Objekt(i));
    if (p != nullptr && p->GetTolbusIndex() == lChannel && p->GetVq5ModulIndex() == lSlot) p->ProcessTP(uwFlags);
  }
}

void CL_Tb6MInContr::ChangeToPhase0Callback() {
  // Entries can be null when the factory ran out of memory, hence the check in each of these
  // loops.
  for (int32_t i = 0; i < GetObjCount(); ++i)
    if (auto* p = static_cast<CL_Tb6MIn*>(Objekt(i))) p->ChangeToPhase0Callback();
}

void CL_Tb6MInContr::ChangeToPhase4Callback() {
  for (int32_t i = 0; i < GetObjCount(); ++i)
    if (auto* p = static_cast<CL_Tb6MIn*>(Objekt(i))) p->ChangeToPhase4Callback();
}

void CL_Tb6MInContr::Show() {
  CL_Tb6IOBasisContr::Show();
  for (int32_t i = 0; i < GetObjCount(); ++i)
    if (auto* p = static_cast<CL_Tb6MIn*>(Objekt(i))) p->Show();
}

int ShowTb6MIn(void) {
  if (g_pTb6MInContr == nullptr) {
    printf("No g_pTb6MInContr!\n");
    fflush(stdout);
    return 0;
  }
  g_pTb6MInContr->Show();
  return 0;
}
