/*
 * Creates the digital terminals' output objects and output groups, and reads and writes the output
 * words of the master's module slots directly. Each controller has its objects made by a factory
 * lambda in its constructor and forwards initialisation and display to them. The word access
 * bypasses the objects: it finds the slot's telegram in the areas of g_pTolbusPC and works on it
 * through a temporary CL_TolbusTelegramStruct. At the end, the output evaluation and the lookup of
 * a group by name are linked to the error controller and the cam tracks.
 */
#include "Tb6OutContr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "CamTrack.h"
#include "Diag.h"
#include "ObjVerwTyp.h"
#include "QuorvanePCErrorContr.h"
#include "QuorvanePCFpga.h"
#include "Tb6Out.h"
#include "Tb6OutG.h"
#include "TolbusPC.h"
#include "TolbusTelegramStruct.h"
#include "TolbusVQ5.h"
#include "TolbusVq5Dio.h"

// The first controller constructed takes the pointer and keeps it until it is destroyed; a later
// one does not replace it. The same holds for the groups' pointer.
CL_Tb6OutContr* g_pTb6OutContr = nullptr;
CL_Tb6OutGContr* g_pTb6OutGContr = nullptr;

OBJVERW_TYPE(CL_Tb6OutContr, CL_Tb6OutContr::kLogAdr);
OBJVERW_TYPE(CL_Tb6OutGContr, CL_Tb6OutGContr::kLogAdr);

namespace {

constexpr int kCodeSoftware = 307;
constexpr uint8_t kTypeDigital = 1;

// The telegram of a module slot of the master's area, null without it.
QUORVANE_P_C_FPGA_TOLBUS_DATA_tag* SlotOf(void* pArea, int32_t lModulIndex) {
  // A null area must be caught before the arithmetic, which would turn it into a non-null slot
  // pointer. Module index 0 gives element 1 of the area, index 3 element 4. The index is not
  // checked here, so callers test it first.
  if (pArea == nullptr) return nullptr;
  // Slot 0 of the area is the service telegram; the modules follow.
  return static_cast<QUORVANE_P_C_FPGA_TOLBUS_DATA_tag*>(pArea) + 1 + lModulIndex;
}

QUORVANE_P_C_FPGA_TOLBUS_DATA_tag* TransmitSlot(int32_t lModulIndex) {
  return g_pTolbusPC != nullptr ? SlotOf(g_pTolbusPC->m_pTolbusModulTransmit, lModulIndex) : nullptr;
}

QUORVANE_P_C_FPGA_TOLBUS_DATA_tag* ReceiveSlot(int32_t lModulIndex) {
  return g_pTolbusPC != nullptr ? SlotOf(g_pTolbusPC->m_pTolbusModulReceive, lModulIndex) : nullptr;
}

}  // namespace

// A lParIdMax below CL_Tb6Out::kParAnzahl has no effect, since the larger of the two is taken. The
// type address comes from kLogAdr; the second argument is ignored.
CL_Tb6OutContr::CL_Tb6OutContr(int32_t lAnzahl, int32_t, int32_t lParIdMax)
    : CL_Tb6IOBasisContr(lAnzahl, kLogAdr, "VQOUT", std::max(lParIdMax, CL_Tb6Out::kParAnzahl)) {
  Anlegen([this](int32_t lLogAdr) -> CL_Kel7ObjMitPar* {
    // A failed allocation gives null instead of an exception, so the loops over the objects test
    // each pointer.
    return new (std::nothrow) CL_Tb6Out(lLogAdr, GetParAnzahl(), this);
  });
  m_lCountOut = GetObjCount();
  if (g_pTb6OutContr == nullptr) g_pTb6OutContr = this;
}

CL_Tb6OutContr::~CL_Tb6OutContr() {
  if (g_pTb6OutContr == this) g_pTb6OutContr = nullptr;
}

CL_Tb6Out* CL_Tb6OutContr::Out(int32_t lIndex) const { return static_cast<CL_Tb6Out*>(Objekt(lIndex)); }

// The static_cast does not check the type: pObj must be null or an object of this controller's own
// class.
int32_t CL_Tb6OutContr::Init(CL_Kel7ParZugriffe* pObj, int32_t lModule, int32_t lBit) {
  auto* p = static_cast<CL_Tb6Out*>(pObj);
  return p != nullptr ? p->Init(lModule, lBit) : -1;
}

int32_t CL_Tb6OutContr::ObjBusAddr(CL_Kel7ParZugriffe* pObj) { return static_cast<CL_Tb6Out*>(pObj)->GetBusAddr(); }

void CL_Tb6OutContr::AnalyzeTolbusOutputState(bool bTerminalError) {
  for (int32_t i = 0; i < GetObjCount(); ++i)
    if (CL_Tb6Out* p = Out(i)) p->AnalyzeTolbusOutputState(bTerminalError);
}

void CL_Tb6OutContr::ResetIO() {
  for (int32_t m = 0; m < kModules; ++m) SetTolbusOutPut(m, 0);
}

void CL_Tb6OutContr::WrongSlot(int32_t lModulIndex, const char* pcWhere) {
  if (g_pDiag == nullptr) return;
  char ac[64];
  // The longest text here, a ten-digit negative index with "GetTolbusOutPutState", takes 50
  // characters and the terminator, so 64 bytes hold it uncut.
  snprintf(ac, sizeof ac, "Wrong lModulIndex %d %s", static_cast<int>(lModulIndex), pcWhere);
  g_pDiag->InsertMsgText(kCodeSoftware, GibLogAdr(), GLOBAL_MSG_TYPE_DEFAULT, ac);
}

int32_t CL_Tb6OutContr::SetTolbusOutPut(int32_t lModulIndex, uint16_t uwValue) {
  if (lModulIndex < 0 || lModulIndex >= kModules) {
    WrongSlot(lModulIndex, "SetTolbusOutPut");
    return -1;
  }
  QUORVANE_P_C_FPGA_TOLBUS_DATA_tag* pSlot = TransmitSlot(lModulIndex);
  if (pSlot == nullptr) return -1;
  CL_TolbusTelegramStruct st(true, pSlot, false);
  uint8_t ucType = 0;
  st.GetTypeField(&ucType);
  // The fail-safe bit shares the type field: a terminal with fail-safe
  // set is a digital terminal too, and its outputs go off as well.
  if ((ucType & ~(1u << CL_TolbusVQ5::kFailSaveBit)) == kTypeDigital) st.SetDataWord(&uwValue, 1);
  // Also reached when the telegram is of another type and nothing was written: 0 tells only that
  // the slot was reachable.
  return 0;
}

uint16_t CL_Tb6OutContr::GetTolbusOutPut(int32_t lModulIndex) {
  if (lModulIndex < 0 || lModulIndex >= kModules) {
    WrongSlot(lModulIndex, "GetTolbusOutPut");
    return 0;
  }
  QUORVANE_P_C_FPGA_TOLBUS_DATA_tag* pSlot = TransmitSlot(lModulIndex);
  if (pSlot == nullptr) return 0;
  CL_TolbusTelegramStruct st(true, pSlot, false);
  return st.GetDataWord(0);
}

uint16_t CL_Tb6OutContr::GetTolbusOutPutState(int32_t lModulIndex) {
  if (lModulIndex < 0 || lModulIndex >= kModules) {
    WrongSlot(lModulIndex, "GetTolbusOutPutState");
    return 0;
  }
  QUORVANE_P_C_FPGA_TOLBUS_DATA_tag* pSlot = ReceiveSlot(lModulIndex);
  if (pSlot == nullptr) return 0;
  CL_TolbusTelegramStruct st(false, pSlot, false);
  // The status is data word 1 of the receive telegram, whereas the commanded outputs are data word
  // 0 of the transmit telegram.
  return st.GetDataWord(1);
}

void CL_Tb6OutContr::CallAllorLogAdrTb6Out(void (CL_Tb6Out::*pfn)(), int32_t lLogAdr) {
  if (pfn == nullptr) return;
  if (lLogAdr == 0) {
    for (int32_t i = 0; i < GetObjCount(); ++i)
      if (CL_Tb6Out* p = Out(i)) (p->*pfn)();
    return;
  }
  // dynamic_cast gives null for a null result as well as for an object of another class; nothing
  // is called then.
  if (auto* p = dynamic_cast<CL_Tb6Out*>(ErmittleInstanzVonLogAdr(lLogAdr))) (p->*pfn)();
}

void CL_Tb6OutContr::Show() {
  printf("CL_Tb6OutContr::Show\n");
  printf("m_lMaxModulCount: %d\n", static_cast<int>(m_lMaxModulCount));
  for (int32_t m = 0; m < kModules; ++m)
    printf("m_puwModulAusgangsStatus[%d]: 0x%04x\n", static_cast<int>(m), m_puwModulAusgangsStatus[m]);
  for (int32_t m = 0; m < kModules; ++m)
    printf("Slot %d GetTolbusOutPutState: 0x%04x GetTolbusOutPut: 0x%04x\n", static_cast<int>(m),
           GetTolbusOutPutState(m), GetTolbusOutPut(m));
  printf("m_lCountOut: %d\n", static_cast<int>(m_lCountOut));
  fflush(stdout);
  for (int32_t i = 0; i < GetObjCount(); ++i)
    if (CL_Tb6Out* p = Out(i)) p->Show();
}

CL_Tb6OutGContr::CL_Tb6OutGContr(int32_t lAnzahl, int32_t, int32_t lParIdMax)
    : CL_Tb6IOBasisContr(lAnzahl, kLogAdr, "VQOUTG", std::max(lParIdMax, CL_Tb6OutG::kParAnzahl)) {
  Anlegen([this](int32_t lLogAdr) -> CL_Kel7ObjMitPar* {
    return new (std::nothrow) CL_Tb6OutG(lLogAdr, GetParAnzahl(), this);
  });
  if (g_pTb6OutGContr == nullptr) g_pTb6OutGContr = this;
}

CL_Tb6OutGContr::~CL_Tb6OutGContr() {
  if (g_pTb6OutGContr == this) g_pTb6OutGContr = nullptr;
}

int32_t CL_Tb6OutGContr::Init(CL_Kel7ParZugriffe* pObj, int32_t lModule, int32_t lBit) {
  auto* p = static_cast<CL_Tb6OutG*>(pObj);
  return p != nullptr ? p->Init(lModule, lBit) : -1;
}

int32_t CL_Tb6OutGContr::ObjBusAddr(CL_Kel7ParZugriffe* pObj) {
  return static_cast<CL_Tb6OutG*>(pObj)->GetBusAddr();
}

// Compares case-sensitively and returns the group with the lowest index when several share a name.
// Groups without a name are skipped before strcmp, which must not get a null pointer.
CL_Tb6OutG* CL_Tb6OutGContr::GroupByName(const char* pcName) const {
  if (pcName == nullptr || pcName[0] == '\0') return nullptr;
  for (int32_t i = 0; i < GetObjCount(); ++i) {
    auto* p = static_cast<CL_Tb6OutG*>(Objekt(i));
    if (p != nullptr && p->GibName() != nullptr && std::strcmp(p->GibName(), pcName) == 0) return p;
  }
  return nullptr;
}

void CL_Tb6OutGContr::Show() {
  for (int32_t i = 0; i < GetObjCount(); ++i)
    if (auto* p = static_cast<CL_Tb6OutG*>(Objekt(i))) p->Show();
}

int ShowTb6OutContr(void) {
  if (g_pTb6OutContr == nullptr) {
    printf("g_pTb6OutContr = 0\n");
    fflush(stdout);
    return 0;
  }
  g_pTb6OutContr->Show();
  return 0;
}

int pTb6OutGShow(void) {
  if (g_pTb6OutGContr == nullptr) {
    printf("g_pTb6OutGContr = 0\n");
    fflush(stdout);
    return 0;
  }
  g_pTb6OutGContr->Show();
  return 0;
}

// ---------------------------------------------------------------------
// The board's output-state evaluation and the cam tracks' destinations.

namespace {

void AnalyzeTolbusOutputState(bool bTerminalError) {
  if (g_pTb6OutContr != nullptr) g_pTb6OutContr->AnalyzeTolbusOutputState(bTerminalError);
}

// Returns the group's packed address, 0 without a group controller and -1 when no group has the
// name. *ppGrp is written only on success, so the caller must not rely on it otherwise.
int32_t TerminalOutGrp(const char* pcName, CL_IOGrpBase** ppGrp) {
  if (g_pTb6OutGContr == nullptr) return 0;
  CL_Tb6OutG* p = g_pTb6OutGContr->GroupByName(pcName);
  if (p == nullptr) return -1;
  // The implicit conversion matters: CL_IOGrpBase is the second base of CL_Tb6OutG, so the pointer
  // is adjusted here. Passing it through an untyped pointer would lose that step.
  if (ppGrp != nullptr) *ppGrp = p;
  return p->GibLogAdr();
}

}  // namespace

GLOBAL_SEAM_LINK(CL_QuorvanePCErrorContrNeighbours, m_pfnAnalyzeTolbusOutputState, &AnalyzeTolbusOutputState);
GLOBAL_SEAM_LINK(CL_CamTrack, m_pfnTerminalOutGrp, &TerminalOutGrp);
