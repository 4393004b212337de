#include "IOModuleOutG.h"

#include <new>

#include "Global.h"
#include "IOModule.h"
#include "Kel7NumPar.h"

CL_IOModuleOutG::CL_IOModuleOutG(S_LogicalAddress stLogAdr)
    : CL_IOGOutGrp(stLogAdr, kParAnzahl),
      CL_DiagProperties(IO_MODULE_DIAG_ARGS(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr), this)) {
  RegisterParameter(kClass);
}

CL_IOModuleOutG::CL_IOModuleOutG(int32_t lLogAdr, CL_ObjVerwIdContr* pContr)
    : CL_IOGOutGrp(lLogAdr, kParAnzahl, pContr), CL_DiagProperties(IO_MODULE_DIAG_ARGS(lLogAdr, this)) {
  RegisterParameter(kClass);
}

CL_IOModuleOutG::~CL_IOModuleOutG() {
  delete m_pParBit07;
  delete m_pParOpenloadDiagMsk;
  delete m_pParOverloadDiagMsk;
  delete m_pParActive07;
}

void CL_IOModuleOutG::RegisterBaseParameter() {
  m_pParBit07 = new (std::nothrow)
      CL_Kel7Uint8Par(0, 255, 0, kClass | kParBit07, "EF", "Bit0_7", this, nullptr, nullptr, nullptr, nullptr);
  m_pParOpenloadDiagMsk = new (std::nothrow)
      CL_Kel7Uint16Par(0, 65535, 65535, kClass | kParOpenloadDiagMsk, "EF", "OpenloadDiagMsk", this, nullptr,
                       Kel7Methode(&CL_IOModuleOutG::SetOpenloadDiagMsk), nullptr, this);
  m_pParOverloadDiagMsk = new (std::nothrow)
      CL_Kel7Uint16Par(0, 65535, 65535, kClass | kParOverloadDiagMsk, "EF", "OverloadDiagMsk", this, nullptr,
                       Kel7Methode(&CL_IOModuleOutG::SetOverloadDiagMsk), nullptr, this);
  m_pParActive07 = new (std::nothrow)
      CL_Kel7Uint8Par(0, 255, 0, kClass | kParActive07, "AD", "Active0_7", this, nullptr, nullptr, nullptr, nullptr);
  if (m_pParBit07 == nullptr || m_pParOpenloadDiagMsk == nullptr || m_pParOverloadDiagMsk == nullptr ||
      m_pParActive07 == nullptr)
    _assert_suspend("CL_IOModuleOutG: no memory for a parameter\n");
}

int32_t CL_IOModuleOutG::InitAfterSetFatherObject() {
  auto* pModule = dynamic_cast<CL_IOModule*>(GetObjParent());
  if (pModule == nullptr) return io_module::Unbound(this, "father is no module");
  m_pIOModule = pModule;
  io_module::Bind(this, m_pParActive07, kParActive07, &pModule->m_uwOutGActive);
  io_module::Bind(this, m_pParBit07, kParBit07, &pModule->m_uwOutGValue);
  io_module::Bind(this, m_pParOpenloadDiagMsk, kParOpenloadDiagMsk, &pModule->m_uwOutGOpenloadDiagMask);
  io_module::Bind(this, m_pParOverloadDiagMsk, kParOverloadDiagMsk, &pModule->m_uwOutGOverloadDiagMask);
  return 0;
}

int32_t CL_IOModuleOutG::GetChildMinLogAdr(int32_t lTyp) {
  if (m_lChildMinLogAdr != 0) return m_lChildMinLogAdr;
  m_lChildMinLogAdr = io_module::ChildMinLogAdr(this, lTyp);
  // The output points may bind before the group: the father, not the
  // group's bound module, gets the address.
  if (auto* pModule = dynamic_cast<CL_IOModule*>(GetObjParent()); pModule != nullptr)
    pModule->m_lOutGChildMinLogAdr = m_lChildMinLogAdr;
  return m_lChildMinLogAdr;
}

int32_t CL_IOModuleOutG::SetDiagMsk(CL_Kel7Uint16Par* pPar, void* pBuffer, int32_t (CL_IOModule::*pfnWrite)()) {
  const int32_t r = pPar->SchreibPar(pBuffer);
  if (r != 0) return r;
  if (m_pIOModule == nullptr) return -1;
  (m_pIOModule->*pfnWrite)();
  return 0;
}

int32_t CL_IOModuleOutG::SetOpenloadDiagMsk(void* pBuffer) {
  return SetDiagMsk(m_pParOpenloadDiagMsk, pBuffer, &CL_IOModule::WriteOutGOpenloadDiagMask);
}

int32_t CL_IOModuleOutG::SetOverloadDiagMsk(void* pBuffer) {
  return SetDiagMsk(m_pParOverloadDiagMsk, pBuffer, &CL_IOModule::WriteOutGOverloadDiagMask);
}

void CL_IOModuleOutG::ResetDiag() {
  io_module::Log(__LINE__, "CL_IOModuleOutG::ResetDiag 0x%x", static_cast<unsigned>(GibLogAdr()));
}

void CL_IOModuleOutG::Show() { io_module::ShowObject("CL_IOModuleOutG", this, *this); }
