/*
 * Ties an object's reset mode and its registry entry to the object's lifetime: construction makes
 * the entry, RegisterIOReset adds the parameter that fills m_lIOReset, and destruction removes
 * both.
 */
#include "IOAreaReset.h"

#include <new>

#include "GlobalDebug.h"
#include "IOAreaResetRefObject.h"
#include "Kel7NumPar.h"

CL_IOAreaReset::CL_IOAreaReset() : m_pIOAreaResetRefObject(new (std::nothrow) CL_IOAreaResetRefObject(this)) {}

CL_IOAreaReset::~CL_IOAreaReset() {
  // The entry leaves the registry first, so no walk reaches the object.
  delete m_pIOAreaResetRefObject;
  m_pIOAreaResetRefObject = nullptr;
  delete m_pIOReset;
}

void CL_IOAreaReset::RegisterIOReset(int lLogAdr, CL_Kel7ObjMitPar* pOwner) {
  // A second call changes nothing; replacing the pointer would lose the first parameter, which the
  // destructor has to delete.
  if (m_pIOReset != nullptr) return;
  m_pIOReset = new (std::nothrow) CL_Kel7Int32Par(kIOResetMin, kIOResetMax, kIOResetInit, lLogAdr, "EF", "IOReset",
                                                  pOwner, &m_lIOReset, nullptr, nullptr, nullptr, nullptr);
}

void CL_IOAreaReset::ResetIO() {}

void CL_IOAreaReset::ShowIOAreaReset() const {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kIOAreaResetDebugComponent, 1, 8, 0x80000000, __LINE__, "m_lIOReset %d\n",
                            static_cast<int>(m_lIOReset));
}
