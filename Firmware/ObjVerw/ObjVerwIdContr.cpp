/*
 * Translates between logical addresses and table indexes for one object type and routes names by
 * address. An address with instance byte 0 means the controller itself, any other the object at
 * instance byte - 1. Constructing a controller also links the name table lookup into
 * CL_Kel7ObjMitPar.
 */
#include "ObjVerwIdContr.h"

#include <cstring>

#include "GlobalSeams.h"
#include "Kel7ObjMitPar.h"

namespace {

CL_ObjVerwParNameContr* parNameContrRef(CL_ObjVerwIdContr* pContr, int32_t lLogAdr) {
  return pContr->GetObjVerwParNameContrRef(lLogAdr);
}

// Only the instance byte counts; parameter bits do not matter, so 0x13000005 is a type address
// too.
bool istTypAdresse(int lLogAdr) { return (static_cast<uint32_t>(lLogAdr) & 0x00FF0000) == 0; }

}  // namespace

CL_ObjVerwIdContr::CL_ObjVerwIdContr(int32_t lLogAdr, int32_t lMaxAnzahl) : CL_ObjVerwBasisContr(lLogAdr, lMaxAnzahl) {
  // From now on objects of a type share the name table of its first one.
  GLOBAL_SEAM_LINK(CL_Kel7ObjMitPar, m_pfnGetObjVerwParNameContrRef, parNameContrRef);
}

CL_ObjVerwIdContr::~CL_ObjVerwIdContr() = default;

// 0x13010000 gives index 0 and 0x13FF0000 gives 254. A type address gives -1, which is why callers
// test for a negative index.
int CL_ObjVerwIdContr::GibIndex(int lLogAdr) const {
  return static_cast<int>((static_cast<uint32_t>(lLogAdr) >> 16) & 0xFF) - 1;
}

int32_t CL_ObjVerwIdContr::AddObjekt(CL_Kel7ParZugriffe* pObj) {
  int lIndex = AddObjekt(pObj, kFreierIndex);
  if (lIndex < 0) return cstLogAdrInvalid;
  // The reverse of GibIndex: index 2 under type address 0x13000000 becomes 0x13030000.
  return static_cast<int32_t>((static_cast<uint32_t>(m_lLogAdr) & 0xFF000000u) +
                              (static_cast<uint32_t>(lIndex + 1) << 16));
}

int32_t CL_ObjVerwIdContr::SchreibName(int lLogAdr, const char* pcName) {
  if (istTypAdresse(lLogAdr)) {
    if (pcName != nullptr && strlen(pcName) > kTypNameMax) return -203;
    return CL_Kel7Name::SchreibName(lLogAdr, pcName);
  }
  int lIndex = GibIndex(lLogAdr);
  if (lIndex < 0 || lIndex > m_lLetzteObjIndex) return -201;
  CL_Kel7ParZugriffe* p = m_pZeigerTab[lIndex];
  return p != nullptr ? p->SchreibName(lLogAdr, pcName) : ERR_OBJVERW_INST_IST_NULL;
}

const char* CL_ObjVerwIdContr::LeseName(int lLogAdr) const {
  if (istTypAdresse(lLogAdr)) return GibName();
  int lIndex = GibIndex(lLogAdr);
  if (lIndex < 0 || lIndex > m_lLetzteObjIndex || m_pZeigerTab[lIndex] == nullptr) return nullptr;
  return m_pZeigerTab[lIndex]->LeseName(LogAdrToStLogicalAddress(lLogAdr));
}

void CL_ObjVerwIdContr::ShowParentChildren() {
  for (int32_t i = 0; i < m_lMaxAnzahl; ++i)
    if (m_pZeigerTab[i] != nullptr) m_pZeigerTab[i]->ShowParentChildren();
}

CL_ObjVerwParNameContr* CL_ObjVerwIdContr::GetObjVerwParNameContrRef(int32_t lLogAdr) {
  // The cast yields null both for a null pointer and for an object without parameters, so one test
  // covers both.
  auto* p = dynamic_cast<CL_Kel7ObjMitPar*>(ErmittleInstanzVonLogAdr(lLogAdr));
  return p != nullptr ? p->GetNameContr() : nullptr;
}
