/*
 * Gives an object a name table of its own only when it has none, and at the end detaches and
 * deletes just that one.
 */
#include "ComNames.h"

#include <new>

#include "Kel7ObjMitPar.h"
#include "ObjVerwParNameContr.h"

CL_ComNames::CL_ComNames(CL_Kel7ObjMitPar& rObj, int32_t lParAnzahl) : m_rObj(rObj) {
  if (m_rObj.m_pObjVerwParNameContr != nullptr) return;
  m_pOwn = new (std::nothrow) CL_ObjVerwParNameContr(lParAnzahl);
  m_rObj.m_pObjVerwParNameContr = m_pOwn;
}

CL_ComNames::~CL_ComNames() {
  if (m_rObj.m_pObjVerwParNameContr == m_pOwn) m_rObj.m_pObjVerwParNameContr = nullptr;
  delete m_pOwn;
}
