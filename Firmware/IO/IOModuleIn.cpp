/*
 * Makes the three bit parameters of an input point and later aims them at the module's words. The
 * parameters are created without an address, because the father group is not known during
 * construction. InitAfterSetFatherObject then finds the module through the group and binds all
 * three to the same bit of three different words.
 */
#include "IOModuleIn.h"

#include <new>

#include "Global.h"
#include "IOModule.h"
#include "IOModuleInG.h"
#include "Kel7BitPar.h"

CL_IOModuleIn::CL_IOModuleIn(S_LogicalAddress stLogAdr)
    : CL_IOGIn(stLogAdr, kParAnzahl),
      CL_DiagProperties(IO_MODULE_DIAG_ARGS(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr), this)) {
  RegisterParameter(kClass);
}

CL_IOModuleIn::CL_IOModuleIn(int32_t lLogAdr, CL_ObjVerwIdContr* pContr)
    : CL_IOGIn(lLogAdr, kParAnzahl, pContr), CL_DiagProperties(IO_MODULE_DIAG_ARGS(lLogAdr, this)) {
  RegisterParameter(kClass);
}

CL_IOModuleIn::~CL_IOModuleIn() {
  // The point owns the parameter objects, while the words they are bound to belong to the module.
  // Deleting a null pointer does nothing.
  delete m_pKel7BitParValue;
  delete m_pKel7BitParActive;
  delete m_pKel7BitParFilter;
}

void CL_IOModuleIn::RegisterBaseParameter() {
  m_pKel7BitParValue = new (std::nothrow)
      CL_Kel7BitPar(0, false, kClass | kParValue, "AD", "Value", this, nullptr, nullptr, nullptr, nullptr);
  m_pKel7BitParFilter = new (std::nothrow)
      CL_Kel7BitPar(0, false, kClass | kParFilter, "ED", "Filter", this, nullptr, nullptr, nullptr, nullptr);
  m_pKel7BitParActive = new (std::nothrow)
      CL_Kel7BitPar(0, false, kClass | kParActive, "AD", "Active", this, nullptr, nullptr, nullptr, nullptr);
  // The nothrow allocations give null instead of throwing, so one check after the three covers
  // them all.
  if (m_pKel7BitParValue == nullptr || m_pKel7BitParFilter == nullptr || m_pKel7BitParActive == nullptr)
    _assert_suspend("CL_IOModuleIn: no memory for a parameter\n");
}

int32_t CL_IOModuleIn::InitAfterSetFatherObject() {
  // Cleared first, so that a repeated call that fails does not leave the former module in place.
  m_pIOModule = nullptr;
  int32_t lBit = 0;
  // If the group's lowest input has instance 1, the point with instance 4 gets bit 3.
  CL_IOModule* pModule = io_module::PointModule<CL_IOModuleInG>(this, lBit);
  if (pModule == nullptr) return -1;
  m_pIOModule = pModule;
  io_module::Bind(this, m_pKel7BitParActive, kParActive, &pModule->m_uwInGActive, lBit);
  io_module::Bind(this, m_pKel7BitParValue, kParValue, &pModule->m_uwInGValue, lBit);
  io_module::Bind(this, m_pKel7BitParFilter, kParFilter, &pModule->m_uwInGFilter, lBit);
  return 0;
}

void CL_IOModuleIn::ResetDiag() {
  io_module::Log(__LINE__, "CL_IOModuleIn::ResetDiag 0x%x", static_cast<unsigned>(GibLogAdr()));
}

void CL_IOModuleIn::Show() { io_module::ShowObject("CL_IOModuleIn", this, *this); }
