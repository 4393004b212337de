/*
 * Lets a digital input read its Value straight from a bit of the terminal's receive telegram. Init
 * follows the chain from the object to its group, to the terminal and to the input word, then
 * points Value there. Where a link is missing, Unbound reports it and Init fails.
 */
#include "Tb6In.h"

#include <cstdio>
#include <new>

#include "Diag.h"
#include "Global.h"
#include "Kel7Bit16Par.h"
#include "Tb6InG.h"
#include "TolbusVq5Dio.h"

namespace {
constexpr int kCodeUnbound = 307;
}  // namespace

CL_Tb6In::CL_Tb6In(int32_t lLogAdr, int32_t lParAnzahl, CL_ObjVerwIdContr* pContr)
    : CL_IOGIn(lLogAdr, lParAnzahl, pContr) {
  RegisterParameter(0);
}

CL_Tb6In::~CL_Tb6In() = default;

void CL_Tb6In::RegisterBaseParameter() {
  // Adding 15 instead of subtracting 1 keeps the operand from going below zero: object 1 gives bit
  // 0, 16 gives 15 and 17 gives 0 again.
  const int32_t lBit = static_cast<int32_t>(((static_cast<uint32_t>(GibLogAdr()) >> 16 & 0xFF) + 15) % 16);
  auto* p = new (std::nothrow)
      CL_Kel7Bit16Par(lBit, false, kTyp | kParValue, "AD", "Value", this, nullptr, nullptr, nullptr, nullptr);
  Neu(p);
  // The pointer is null when memory ran out; Init tests it before binding.
  m_pValue = p;
}

// The cast gives null both without a parent and for a parent of another class.
CL_Tb6InG* CL_Tb6In::GetTb6InG() const { return dynamic_cast<CL_Tb6InG*>(GetObjParent()); }

int32_t CL_Tb6In::GetBusAddr() const {
  CL_Tb6InG* pG = GetTb6InG();
  return pG != nullptr ? pG->GetBusAddr() : -1;
}

int32_t CL_Tb6In::Unbound(const char* pcLink) {
  m_bBound = false;
  if (!m_bUnboundReported && g_pDiag != nullptr) {
    char ac[64];
    snprintf(ac, sizeof ac, "VQIN %d: %s", static_cast<int>(GibLogAdr() >> 16 & 0xFF), pcLink);
    g_pDiag->InsertMsgText(kCodeUnbound, GibLogAdr(), GLOBAL_MSG_TYPE_DEFAULT, ac);
  }
  m_bUnboundReported = true;
  return -1;
}

int32_t CL_Tb6In::Init(int32_t, int32_t lBit) {
  CL_Tb6InG* pG = GetTb6InG();
  if (pG == nullptr) return Unbound("no group");
  CL_TolbusVq5Dio* pT = pG->GetTolbusVq5Dio();
  if (pT == nullptr) return Unbound("no terminal");
  volatile uint8_t* puc = pT->GetVqDioInputRef();
  if (puc == nullptr || m_pValue == nullptr) return Unbound("no telegram");
  // The parameter calls take a plain pointer, so volatile is dropped here.
  void* pVar = const_cast<uint8_t*>(puc);
  SetzeParAdr(kTyp | kParValue, pVar);
  m_pValue->SetParAdr(pVar);
  m_pValue->SetBitnummer(lBit);
  m_bBound = true;
  return 0;
}

void CL_Tb6In::Show() {
  printf("CL_Tb6In:: Show\n");
  printf("---------------\n");
  printf("LogAdr 0x%x %s\n", static_cast<unsigned>(GibLogAdr()), GibName());
  CL_Tb6InG* pG = GetTb6InG();
  printf("GetTb6InG()      =%x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(pG)));
  if (pG != nullptr) printf("Group 0x%x %s\n", static_cast<unsigned>(pG->GibLogAdr()), pG->GibName());
  fflush(stdout);
}
