/*
 * Stands in for the parameter interface on an object that owns no parameters: each parameter call
 * ends in UnzulaessigerAufruf, which builds the diagnosis text and yields the error code. Integer
 * calls hand that code on, pointer lookups drop it and return null. Names still work, and the
 * address decides whether the object's own name or the type name held in m_pKel7TypName is meant.
 */
#include "Kel7ObjOhnePar.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Global.h"
#include "GlobalSeams.h"

GLOBAL_SEAM_DEFINE(CL_Kel7ObjOhnePar, m_spfnInsertMsg, "diagnosis manager", 7, E_SeamNeed::AtBootEnd);

namespace {

constexpr int kCodeSoftwareError = 307;

}  // namespace

CL_Kel7ObjOhnePar::CL_Kel7ObjOhnePar(int32_t lLogAdr)
    : CL_Kel7ParZugriffe(lLogAdr), m_pKel7TypName(new (std::nothrow) CL_Kel7Name()) {
  // The allocation does not throw, so failure shows up here as null.
  if (m_pKel7TypName == nullptr) _assert_suspend("CL_Kel7ObjOhnePar: no memory for m_pKel7TypName\n");
}

CL_Kel7ObjOhnePar::~CL_Kel7ObjOhnePar() { delete m_pKel7TypName; }

const char* CL_Kel7ObjOhnePar::GibTypName() const {
  return m_pKel7TypName != nullptr ? m_pKel7TypName->GibName() : "";
}

int32_t CL_Kel7ObjOhnePar::SchreibName(int lLogAdr, const char* pcName) {
  // A nonzero instance byte means one object: 0x07120000 masks to 0x00120000 and goes this way,
  // while 0x07000000 masks to 0 and names the type.
  if ((static_cast<uint32_t>(lLogAdr) & 0x00FF0000u) != 0) return CL_Kel7Name::SchreibName(lLogAdr, pcName);
  // Type names have at most 9 characters; a tenth gives -203. A null name skips the length test
  // and is passed on.
  if (pcName != nullptr && strlen(pcName) > 9) return -203;
  return m_pKel7TypName != nullptr ? m_pKel7TypName->SchreibName(lLogAdr, pcName) : -203;
}

const char* CL_Kel7ObjOhnePar::LeseName(S_LogicalAddress stLogAdr) const {
  if (stLogAdr.ulInstance == MIDENT_LOG_ADDR_ALL_TYPE_OBJECTS) return GibTypName();
  return CL_Kel7Identifizierbar::LeseName(stLogAdr);
}

int32_t CL_Kel7ObjOhnePar::UnzulaessigerAufruf(int lPar) const {
  char acText[16];
  // Five characters of prefix, eight hex digits and the terminator make 14 bytes, so the 16 are
  // enough.
  snprintf(acText, sizeof acText, "UA L=%08X", static_cast<unsigned>(lPar));
  if (m_spfnInsertMsg != nullptr) m_spfnInsertMsg(kCodeSoftwareError, m_lLogAdr, acText);
  return -106;
}

int32_t CL_Kel7ObjOhnePar::SchreibPar(int lPar, void*) { return UnzulaessigerAufruf(lPar); }
int32_t CL_Kel7ObjOhnePar::LesePar(int lPar, void*) { return UnzulaessigerAufruf(lPar); }
int32_t CL_Kel7ObjOhnePar::SchreibParCom(int lPar, void*, int*) { return UnzulaessigerAufruf(lPar); }
int32_t CL_Kel7ObjOhnePar::LeseParCom(int lPar, void*, int*) { return UnzulaessigerAufruf(lPar); }
// The negative result cannot be mistaken for a type code, as those run from 0 to 9.
int32_t CL_Kel7ObjOhnePar::ErmittleParTypCode(int lPar) const { return UnzulaessigerAufruf(lPar); }

void* CL_Kel7ObjOhnePar::ErmittleParAdr(int lPar) const {
  UnzulaessigerAufruf(lPar);
  return nullptr;
}

Kel7ParMethode CL_Kel7ObjOhnePar::ErmittleSchreibParMethAdr(int lPar) const {
  UnzulaessigerAufruf(lPar);
  return nullptr;
}

Kel7ParMethode CL_Kel7ObjOhnePar::ErmittleLeseParMethAdr(int lPar) const {
  UnzulaessigerAufruf(lPar);
  return nullptr;
}

CL_Kel7Par* CL_Kel7ObjOhnePar::ErmittleParInstanz(int lPar) const {
  UnzulaessigerAufruf(lPar);
  return nullptr;
}

CL_Kel7AnyObjekt* CL_Kel7ObjOhnePar::ErmittleLeseMethInstanz(int lPar) const {
  UnzulaessigerAufruf(lPar);
  return nullptr;
}

CL_Kel7AnyObjekt* CL_Kel7ObjOhnePar::ErmittleSchreibMethInstanz(int lPar) const {
  UnzulaessigerAufruf(lPar);
  return nullptr;
}
