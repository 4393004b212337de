#include "IOAreaReset.h"

#include <new>

#include "Kel7NumPar.h"

CL_IOAreaReset::CL_IOAreaReset() {}

CL_IOAreaReset::~CL_IOAreaReset() { delete m_pIOReset; }

void CL_IOAreaReset::RegisterIOReset(int lLogAdr, CL_Kel7ObjMitPar* pOwner) {
  if (m_pIOReset != nullptr) return;
  m_pIOReset = new (std::nothrow) CL_Kel7Int32Par(kIOResetMin, kIOResetMax, kIOResetInit, lLogAdr, "EF", "IOReset",
                                                  pOwner, &m_lIOReset, nullptr, nullptr, nullptr, nullptr);
}

void CL_IOAreaReset::ResetIO() {}
