#include "IOAnalogOutPC.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Global.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "regAccess.h"

namespace {
constexpr unsigned kNameSize = 41;
}  // namespace

CL_IOAnalogOutPC::CL_IOAnalogOutPC(int32_t lLogAdr, CL_ObjVerwIdContr* pContr, uintptr_t ulRegister)
    : CL_Kel7ObjMitPar(lLogAdr, kParAnzahl, pContr), m_ulOutputRegister(ulRegister) {
  RegisterParameter(0);
}

CL_IOAnalogOutPC::~CL_IOAnalogOutPC() {
  delete m_pValuePar;
  delete m_pResetValuePar;
  delete m_pName;
}

void CL_IOAnalogOutPC::RegisterBaseParameter() {
  const Kel7ParMethode kNone = nullptr;
  m_pValuePar = new (std::nothrow)
      CL_Kel7Int32Par(kValueMin, kValueMax, kValueInit, kTyp | kParValue, "EF", "Value", this, kNone,
                      Kel7Methode(&CL_IOAnalogOutPC::SchreibParAnalogOutValue), nullptr, this);
  RegisterIOReset(kTyp | kParIOReset, this);
  m_pResetValuePar = new (std::nothrow) CL_Kel7Int32Par(kValueMin, kValueMax, kValueInit, kTyp | kParResetValue, "ED",
                                                        "ResetValue", this, &m_lResetValue, kNone, kNone, nullptr,
                                                        nullptr);
  m_pName = new (std::nothrow) CL_Kel7StringPar(kNameSize, kTyp | kParName, "ED", "Name", this,
                                                const_cast<char*>(GibName()), kNone, kNone, nullptr, nullptr);
  if (m_pValuePar == nullptr || m_pResetValuePar == nullptr || m_pName == nullptr)
    _assert_suspend("CL_IOAnalogOutPC: no memory for a parameter\n");
}

int32_t CL_IOAnalogOutPC::InitAfterNewObject() { return 0; }

void CL_IOAnalogOutPC::Cycle() {}

void CL_IOAnalogOutPC::ResetDiag() {}

// The range check comes first: a refused value must never drive the
// output, whatever the write answers.
int32_t CL_IOAnalogOutPC::SchreibParAnalogOutValue(void* pBuffer) {
  if (m_pValuePar == nullptr) return -101;
  const int32_t lResult = m_pValuePar->SchreibPar(pBuffer);
  if (lResult != 0) return lResult;
  if (m_ulOutputRegister != 0)
    regWrite32(reinterpret_cast<volatile void*>(m_ulOutputRegister), static_cast<uint32_t>(m_pValuePar->GibWert()));
  return 0;
}

void CL_IOAnalogOutPC::ResetIO() {
  int32_t l = m_lResetValue;
  SchreibParAnalogOutValue(&l);
}

void CL_IOAnalogOutPC::Show() {
  printf("CL_IOAnalogOutPC::Show\n==================================\n");
  ShowParTab(0, 0);
  ShowProperties(0);
  printf("CL_IOAreaReset 0x%lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(GetIOAreaRef())));
}
