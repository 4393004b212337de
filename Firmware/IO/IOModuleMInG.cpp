#include "IOModuleMInG.h"

#include "IOModule.h"
#include "IOModuleInG.h"
#include "Kel7NumPar.h"

CL_IOModuleMInG::CL_IOModuleMInG(S_LogicalAddress stLogAdr)
    : CL_IOGInGrp(stLogAdr, kParAnzahl),
      CL_DiagProperties(IO_MODULE_DIAG_ARGS(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr), this)) {
  RegisterParameter(kClass);
}

CL_IOModuleMInG::CL_IOModuleMInG(int32_t lLogAdr, CL_ObjVerwIdContr* pContr)
    : CL_IOGInGrp(lLogAdr, kParAnzahl, pContr), CL_DiagProperties(IO_MODULE_DIAG_ARGS(lLogAdr, this)) {
  RegisterParameter(kClass);
}

CL_IOModuleMInG::~CL_IOModuleMInG() {
  delete m_pParActive07;
  delete m_pParBit07;
}

void CL_IOModuleMInG::RegisterBaseParameter() { io_module::RegisterInGroup(this, m_pParActive07, m_pParBit07); }

int32_t CL_IOModuleMInG::InitAfterSetFatherObject() {
  return io_module::BindInGroup(this, m_pParActive07, m_pParBit07, true);
}

int32_t CL_IOModuleMInG::GetChildMinLogAdr(int32_t lTyp) {
  return io_module::KeptChildMinLogAdr(this, m_lChildMinLogAdr, lTyp);
}

void CL_IOModuleMInG::ResetDiag() {
  io_module::Log(__LINE__, "CL_IOModuleMInG::ResetDiag 0x%x", static_cast<unsigned>(GibLogAdr()));
}

void CL_IOModuleMInG::Show() { io_module::ShowObject("CL_IOModuleMInG", this, *this); }
