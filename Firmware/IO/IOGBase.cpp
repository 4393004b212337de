#include "IOGBase.h"

#include <new>

#include "Global.h"
#include "Kel7StringPar.h"

namespace {

constexpr unsigned kNameSize = 41;

S_LogicalAddress baseType(S_LogicalAddress st) { return {CL_IOGIn::kBaseModuleType, st.ulInstance, 0}; }

}  // namespace

namespace io_base {

void RegisterName(CL_Kel7ObjMitPar* pObj, int32_t lClass, int32_t lNummer, bool bReplace) {
  const int32_t lOwn = pObj->m_lLogAdr;
  if (bReplace)
    pObj->m_lLogAdr = static_cast<int32_t>((static_cast<uint32_t>(lOwn) & 0x00FFFFFFu) | static_cast<uint32_t>(lClass));
  auto* p = new (std::nothrow) CL_Kel7StringPar(kNameSize, lClass | lNummer, "ED", "Name", pObj,
                                                const_cast<char*>(pObj->GibName()), nullptr, nullptr, nullptr,
                                                nullptr);
  pObj->m_lLogAdr = lOwn;
  if (p == nullptr) _assert_suspend("I/O object: no memory for the name parameter\n");
}

void FreeName(CL_Kel7ObjMitPar* pObj, int32_t lNummer) {
  if (lNummer > pObj->GibParAnzahl()) return;
  delete pObj->ErmittleParInstanz(lNummer);
  pObj->SetzeInstanz(lNummer, nullptr);
}

}  // namespace io_base

CL_IOGIn::CL_IOGIn(int32_t lLogAdr, int32_t lParAnzahl, CL_ObjVerwIdContr* pContr)
    : CL_Kel7ObjMitPar(lLogAdr, lParAnzahl, pContr) {
  io_base::RegisterName(this, kClass, kNamePar, true);
}

// The base-type address puts the class byte among the object's own.
CL_IOGIn::CL_IOGIn(S_LogicalAddress stLogAdr, int32_t lParAnzahl)
    : CL_Kel7ObjMitPar(stLogAdr, baseType(stLogAdr), lParAnzahl) {
  io_base::RegisterName(this, kClass, kNamePar, false);
}

CL_IOGIn::~CL_IOGIn() { io_base::FreeName(this, kNamePar); }

CL_IOGInGrp::CL_IOGInGrp(int32_t lLogAdr, int32_t lParAnzahl, CL_ObjVerwIdContr* pContr)
    : CL_Kel7ObjMitPar(lLogAdr, lParAnzahl, pContr) {
  io_base::RegisterName(this, kClass, kNamePar, true);
}

CL_IOGInGrp::CL_IOGInGrp(S_LogicalAddress stLogAdr, int32_t lParAnzahl) : CL_Kel7ObjMitPar(stLogAdr, lParAnzahl) {
  io_base::RegisterName(this, kClass, kNamePar, true);
}

CL_IOGInGrp::~CL_IOGInGrp() { io_base::FreeName(this, kNamePar); }

CL_IOGOut::CL_IOGOut(int32_t lLogAdr, int32_t lParAnzahl, CL_ObjVerwIdContr* pContr)
    : CL_Kel7ObjMitPar(lLogAdr, lParAnzahl, pContr) {
  io_base::RegisterName(this, kClass, kNamePar, true);
}

CL_IOGOut::CL_IOGOut(S_LogicalAddress stLogAdr, int32_t lParAnzahl) : CL_Kel7ObjMitPar(stLogAdr, lParAnzahl) {
  io_base::RegisterName(this, kClass, kNamePar, true);
}

CL_IOGOut::~CL_IOGOut() { io_base::FreeName(this, kNamePar); }

CL_IOGOutGrp::CL_IOGOutGrp(int32_t lLogAdr, int32_t lParAnzahl, CL_ObjVerwIdContr* pContr)
    : CL_Kel7ObjMitPar(lLogAdr, lParAnzahl, pContr) {
  io_base::RegisterName(this, kClass, kNamePar, true);
}

CL_IOGOutGrp::CL_IOGOutGrp(S_LogicalAddress stLogAdr, int32_t lParAnzahl) : CL_Kel7ObjMitPar(stLogAdr, lParAnzahl) {
  io_base::RegisterName(this, kClass, kNamePar, true);
}

CL_IOGOutGrp::~CL_IOGOutGrp() { io_base::FreeName(this, kNamePar); }
