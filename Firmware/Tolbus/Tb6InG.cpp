/*
 * Gives a sixteen-bit parameter the storage of a terminal's input word, so that reading the
 * parameter yields the inputs as received. Construction only registers the parameter; Init has to
 * run once the parent is set and swaps the parameter's address for the one in the telegram. The
 * terminal is looked up from the parent on each call, and a missing link ends in one shared
 * failure path.
 */
#include "Tb6InG.h"

#include <cstdio>
#include <new>

#include "Diag.h"
#include "Global.h"
#include "Kel7NumPar.h"
#include "Tb6IOBasisContr.h"
#include "TolbusVq5Dio.h"

namespace {
constexpr int kCodeUnbound = 307;
}  // namespace

// The parameters register under the input-group table's type byte; the
// object keeps its own address, under which the type's objects share one
// name table.
CL_Tb6InG::CL_Tb6InG(int32_t lLogAdr, int32_t lParAnzahl, CL_ObjVerwIdContr* pContr)
    : CL_IOGInGrp(lLogAdr, lParAnzahl, pContr) {
  RegisterParameter(kClass);
}

CL_Tb6InG::~CL_Tb6InG() = default;

void CL_Tb6InG::RegisterBaseParameter() {
  // A failed allocation leaves m_pBit0_15 null, which Init checks before it binds anything.
  auto* p = new (std::nothrow) CL_Kel7Uint16Par(0, 0xFFFF, 0, kClass | kParBit0_15, "AF", "Bit0_15", this,
                                                Kel7Methode(&CL_Kel7Par::LesePar), nullptr, nullptr, nullptr);
  Neu(p);
  m_pBit0_15 = p;
}

// The cast yields null both without a parent and for a parent of another type, so one check covers
// both.
CL_TolbusVq5Dio* CL_Tb6InG::GetTolbusVq5Dio() const { return dynamic_cast<CL_TolbusVq5Dio*>(GetObjParent()); }

volatile uint16_t* CL_Tb6InG::GetInPutBit015Ref() const {
  CL_TolbusVq5Dio* pT = GetTolbusVq5Dio();
  return pT != nullptr ? reinterpret_cast<volatile uint16_t*>(pT->GetVqDioInputRef()) : nullptr;
}

int32_t CL_Tb6InG::GetBusAddr() const {
  CL_TolbusVq5Dio* pT = GetTolbusVq5Dio();
  return pT != nullptr ? pT->GetBusAddr() : -1;
}

int32_t CL_Tb6InG::Unbound(const char* pcLink) {
  m_bBound = false;
  if (!m_bUnboundReported && g_pDiag != nullptr) {
    char ac[64];
    // Address 0x2F030000 with pcLink "no terminal" gives "VQMING 3: no terminal"; snprintf cuts a
    // longer text to the buffer.
    snprintf(ac, sizeof ac, "%s %d: %s", (GibLogAdr() >> 24 & 0xFF) == 0x2F ? "VQMING" : "VQING",
             static_cast<int>(GibLogAdr() >> 16 & 0xFF), pcLink);
    g_pDiag->InsertMsgText(kCodeUnbound, GibLogAdr(), GLOBAL_MSG_TYPE_DEFAULT, ac);
  }
  m_bUnboundReported = true;
  return -1;
}

int32_t CL_Tb6InG::Init(int32_t, int32_t) {
  // Both checks come before the first address change, so a failed first call leaves the parameter
  // on its own storage.
  if (GetTolbusVq5Dio() == nullptr) return Unbound("no terminal");
  volatile uint16_t* puw = GetInPutBit015Ref();
  if (puw == nullptr || m_pBit0_15 == nullptr) return Unbound("no telegram");
  void* pVar = const_cast<uint16_t*>(puw);
  SetzeParAdr(kClass | kParBit0_15, pVar);
  m_pBit0_15->SetParAdr(pVar);
  m_bBound = true;
  return 0;
}

void CL_Tb6InG::Show() {
  printf("CL_Tb6InG:: Show\n");
  printf("LogAdr 0x%x %s\n", static_cast<unsigned>(GibLogAdr()), GibName());
  printf("GetTolbusVq5Dio()      =%x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(GetTolbusVq5Dio())));
  fflush(stdout);
}

void CL_Tb6InG::ShowTb6Ing() {
  printf("CL_Tb6InG::ShowTb6Ing 0x%x %s\n", static_cast<unsigned>(GibLogAdr()), GibName());
  fflush(stdout);
  ShowParTab(0, 0);
}
