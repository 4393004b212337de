/*
 * Ties a 16-bit output group to the output word of the terminal that is its parent object. The
 * parameters are created without a terminal; Init later finds it through the parent, binds Bit0_15
 * to its output word and hands the same address to the group base.
 */
#include "Tb6OutG.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Global.h"
#include "IOGBase.h"
#include "Kel7NumPar.h"
#include "TolbusVq5Dio.h"

CL_Tb6OutG::CL_Tb6OutG(int32_t lLogAdr, int32_t lParAnzahl, CL_ObjVerwIdContr* pContr)
    : CL_Kel7ObjMitPar(lLogAdr, lParAnzahl, pContr), CL_IOGrpBase(16) {
  RegisterParameter(0);
}

CL_Tb6OutG::~CL_Tb6OutG() { io_base::FreeName(this, kParName); }

void CL_Tb6OutG::RegisterBaseParameter() {
  // Created without a variable, because the terminal's output word is not known yet; Init supplies
  // the address. The mask below has its variable from the start.
  auto* pBits = new (std::nothrow)
      CL_Kel7Uint16Par(0, 0xFFFF, 0, kTyp | kParBit0_15, "EF", "Bit0_15", this, nullptr, nullptr, nullptr, nullptr);
  Neu(pBits);
  m_pBit0_15 = pBits;
  auto* pMask = new (std::nothrow)
      CL_Kel7Uint16Par(0, 0xFFFF, 0xFFFF, kTyp | kParDiagMask, "EF", "DiagMask", this, &m_uwDiagMask, nullptr,
                       Kel7Methode(&CL_Tb6OutG::SetOutPutStateEnableMask), nullptr, this);
  Neu(pMask);
  m_pDiagMask = pMask;
  io_base::RegisterName(this, kTyp, kParName, false);
}

// Gives null when there is no parent or the parent is of another class, so callers must test the
// result.
CL_TolbusVq5Dio* CL_Tb6OutG::GetTolbusVq5Dio() const { return dynamic_cast<CL_TolbusVq5Dio*>(GetObjParent()); }

volatile uint16_t* CL_Tb6OutG::GetTolbusOutPutRef() const {
  CL_TolbusVq5Dio* p = GetTolbusVq5Dio();
  return p != nullptr ? p->GetVqDioOutPutRef() : nullptr;
}

int32_t CL_Tb6OutG::GetBusAddr() const {
  CL_TolbusVq5Dio* p = GetTolbusVq5Dio();
  return p != nullptr ? p->GetBusAddr() : -1;
}

int32_t CL_Tb6OutG::SetOutPutStateEnableMask(void* pBuffer) {
  if (pBuffer == nullptr || m_pDiagMask == nullptr) return -101;
  uint16_t uw = 0;
  // The buffer is untyped, so the mask is copied rather than read through a cast pointer. A mask
  // of 0x0005 selects outputs 0 and 2 and sets the terminal's fault bit; 0x0000 is only stored.
  std::memcpy(&uw, pBuffer, sizeof uw);
  if (CL_TolbusVq5Dio* p = GetTolbusVq5Dio(); p != nullptr && uw != 0) p->SetVQ5ErrorMask(kConfigOutputFaults);
  return m_pDiagMask->SchreibPar(pBuffer);
}

int32_t CL_Tb6OutG::Init(int32_t, int32_t) {
  if (volatile uint16_t* puw = GetTolbusOutPutRef(); puw != nullptr && m_pBit0_15 != nullptr) {
    void* pVar = const_cast<uint16_t*>(puw);
    SetzeParAdr(kTyp | kParBit0_15, pVar);
    m_pBit0_15->SetParAdr(pVar);
  }
  if (m_pDiagMask != nullptr) {
    // The mask written before the terminal was known reaches it now.
    uint16_t uw = 0;
    // Read before the parameter is bound again, so that the value written back is the one set
    // earlier.
    m_pDiagMask->LesePar(&uw);
    SetzeParAdr(kTyp | kParDiagMask, &m_uwDiagMask);
    m_pDiagMask->SetParAdr(&m_uwDiagMask);
    SetOutPutStateEnableMask(&uw);
    m_pDiagMask->LesePar(&uw);
  }
  SetGroupLow2HighDelay(kLow2HighDelay);
  SetGroupHigh2LowDelay(kHigh2LowDelay);
  // Must follow the binding above: the group base gets the address Bit0_15 now has, so both work
  // on the same word.
  SetGroupData(m_pBit0_15 != nullptr ? static_cast<uint16_t*>(m_pBit0_15->GibParAdr()) : nullptr);
  return 0;
}

void CL_Tb6OutG::Show() {
  printf("CL_Tb6OutG:: Show\n");
  printf("LogAdr 0x%x %s\n", static_cast<unsigned>(GibLogAdr()), GibName());
  CL_Kel7ParZugriffe* pParent = GetObjParent();
  if (pParent != nullptr) printf("Parent 0x%x %s\n", static_cast<unsigned>(pParent->GibLogAdr()), pParent->GibName());
  printf("GetTolbusVq5Dio()      =%x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(GetTolbusVq5Dio())));
  printf("m_uwDiagMask: 0x%04x\n", m_uwDiagMask);
  fflush(stdout);
}
