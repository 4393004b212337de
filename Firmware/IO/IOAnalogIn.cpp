#include "IOAnalogIn.h"

#include <climits>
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

CL_IOAnalogIn::CL_IOAnalogIn(int32_t lLogAdr, CL_ObjVerwIdContr* pContr, uintptr_t ulRegister)
    : CL_Kel7ObjMitPar(lLogAdr, kParAnzahl, pContr), m_ulRegister(ulRegister) {
  RegisterParameter(0);
}

CL_IOAnalogIn::~CL_IOAnalogIn() {
  delete m_pValue;
  delete m_pName;
}

void CL_IOAnalogIn::RegisterBaseParameter() {
  const Kel7ParMethode kNone = nullptr;
  m_pValue = new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, 0, kTyp | kParValue, "AF", "Value", this,
                                                Kel7Methode(&CL_IOAnalogIn::LeseParAnalogValue), kNone, this,
                                                nullptr);
  m_pName = new (std::nothrow) CL_Kel7StringPar(kNameSize, kTyp | kParName, "ED", "Name", this,
                                                const_cast<char*>(GibName()), kNone, kNone, nullptr, nullptr);
  if (m_pValue == nullptr || m_pName == nullptr) _assert_suspend("CL_IOAnalogIn: no memory for a parameter\n");
}

int32_t CL_IOAnalogIn::LeseParAnalogValue(void* pBuffer) {
  const int32_t l =
      m_ulRegister != 0 ? static_cast<int32_t>(regRead32(reinterpret_cast<const volatile void*>(m_ulRegister))) : 0;
  std::memcpy(pBuffer, &l, sizeof l);
  return 0;
}

void CL_IOAnalogIn::Show() {
  printf("CL_IOAnalogIn::Show\n==================================\n");
  ShowParTab(0, 0);
  ShowProperties(0);
}
