/*
 * Registers the two byte parameters of an input group and binds them to the module's input or
 * touch-probe words, chosen by the type byte of the group's address. The work is done by free
 * functions on the general object type, so groups of different classes can share it. The group
 * also keeps the lowest address among its children, which the points need to work out their bit
 * numbers.
 */
#include "IOModuleInG.h"

#include <new>

#include "Global.h"
#include "IOModule.h"
#include "Kel7NumPar.h"

namespace io_module {

void RegisterInGroup(CL_Kel7ObjMitPar* pObj, CL_Kel7Uint8Par*& rpActive, CL_Kel7Uint8Par*& rpBit) {
  // A group made under the touch-probe type byte registers under this class too; only the words
  // bound later differ.
  constexpr int32_t lClass = CL_IOGInGrp::kClass;
  // A read-only parameter read through a method: its own, named.
  rpBit = new (std::nothrow) CL_Kel7Uint8Par(0, 255, 0, lClass | CL_IOModuleInG::kParBit07, "AF", "Bit0_7", pObj,
                                             Kel7Methode(&CL_Kel7Par::LesePar), nullptr, nullptr, nullptr);
  rpActive = new (std::nothrow) CL_Kel7Uint8Par(0, 255, 0, lClass | CL_IOModuleInG::kParActive07, "AD", "Active0_7",
                                                pObj, nullptr, nullptr, nullptr, nullptr);
  if (rpBit == nullptr || rpActive == nullptr) _assert_suspend("I/O module group: no memory for a parameter\n");
}

int32_t BindInGroup(CL_Kel7ObjMitPar* pObj, CL_Kel7Uint8Par* pActive, CL_Kel7Uint8Par* pBit, bool bMInG) {
  auto* pModule = dynamic_cast<CL_IOModule*>(pObj->GetObjParent());
  if (pModule == nullptr) return Unbound(pObj, "father is no module");
  // The 8-bit parameter is placed at the address of a 16-bit word, which on a little-endian
  // processor is the low byte: 0x0105 reads as 5.
  Bind(pObj, pActive, CL_IOModuleInG::kParActive07, bMInG ? &pModule->m_uwMInGActive : &pModule->m_uwInGActive);
  Bind(pObj, pBit, CL_IOModuleInG::kParBit07, bMInG ? &pModule->m_uwMInGValue : &pModule->m_uwInGValue);
  return 0;
}

int32_t KeptChildMinLogAdr(const CL_Kel7ParZugriffe* pGroup, int32_t& rlKept, int32_t lTyp) {
  // A result of 0 is not kept, so a group asked before it has matching children searches again
  // next time. A kept address is returned without looking at lTyp, so a group must be asked for
  // one type only.
  if (rlKept == 0) rlKept = ChildMinLogAdr(pGroup, lTyp);
  return rlKept;
}

}  // namespace io_module

// The base classes are built before the members, so GibLogAdr can already be called when m_bMInG
// is set.
CL_IOModuleInG::CL_IOModuleInG(S_LogicalAddress stLogAdr)
    : CL_IOGInGrp(stLogAdr, kParAnzahl),
      CL_DiagProperties(IO_MODULE_DIAG_ARGS(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr), this)),
      m_bMInG(io_module::TypeByte(GibLogAdr()) == kTypMInG) {
  RegisterParameter(kClass);
}

CL_IOModuleInG::CL_IOModuleInG(int32_t lLogAdr, CL_ObjVerwIdContr* pContr)
    : CL_IOGInGrp(lLogAdr, kParAnzahl, pContr),
      CL_DiagProperties(IO_MODULE_DIAG_ARGS(lLogAdr, this)),
      m_bMInG(io_module::TypeByte(lLogAdr) == kTypMInG) {
  RegisterParameter(kClass);
}

CL_IOModuleInG::~CL_IOModuleInG() {
  delete m_pParActive07;
  delete m_pParBit07;
}

void CL_IOModuleInG::RegisterBaseParameter() { io_module::RegisterInGroup(this, m_pParActive07, m_pParBit07); }

// The points below do not depend on this having run: they reach the module through the group's
// father link, not through its parameters.
int32_t CL_IOModuleInG::InitAfterSetFatherObject() {
  return io_module::BindInGroup(this, m_pParActive07, m_pParBit07, m_bMInG);
}

int32_t CL_IOModuleInG::GetChildMinLogAdr(int32_t lTyp) {
  return io_module::KeptChildMinLogAdr(this, m_lChildMinLogAdr, lTyp);
}

void CL_IOModuleInG::ResetDiag() {
  io_module::Log(__LINE__, "CL_IOModuleInG::ResetDiag 0x%x", static_cast<unsigned>(GibLogAdr()));
}

void CL_IOModuleInG::Show() { io_module::ShowObject("CL_IOModuleInG", this, *this); }
