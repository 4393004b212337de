#include "IOModuleOut.h"

#include <climits>
#include <cstring>
#include <new>

#include "Global.h"
#include "IOModule.h"
#include "IOModuleOutG.h"
#include "Kel7Bit16Par.h"
#include "Kel7BitPar.h"
#include "Kel7NumPar.h"

CL_IOModuleOut::CL_IOModuleOut(S_LogicalAddress stLogAdr)
    : CL_IOGOut(stLogAdr, kParAnzahl),
      CL_DiagProperties(IO_MODULE_DIAG_ARGS(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr), this)) {
  RegisterParameter(kClass);
}

CL_IOModuleOut::CL_IOModuleOut(int32_t lLogAdr, CL_ObjVerwIdContr* pContr)
    : CL_IOGOut(lLogAdr, kParAnzahl, pContr), CL_DiagProperties(IO_MODULE_DIAG_ARGS(lLogAdr, this)) {
  RegisterParameter(kClass);
}

CL_IOModuleOut::~CL_IOModuleOut() {
  delete m_pKel7BitParValue;
  delete m_pParStatus;
  delete m_pKel7BitParOpenloadDiagMsg;
  delete m_pKel7BitParOverloadDiagMsg;
  delete m_pKel7BitParActive;
}

void CL_IOModuleOut::RegisterBaseParameter() {
  m_pKel7BitParValue = new (std::nothrow)
      CL_Kel7BitPar(0, false, kClass | kParValue, "ED", "Value", this, nullptr, nullptr, nullptr, nullptr);
  m_pParStatus = new (std::nothrow)
      CL_Kel7Int32Par(INT32_MIN, INT32_MAX, 0, kClass | kParStatus, "AF", "Status", this,
                      Kel7Methode(&CL_IOModuleOut::GetStatus), nullptr, this, nullptr);
  m_pKel7BitParOpenloadDiagMsg = new (std::nothrow)
      CL_Kel7Bit16Par(0, false, kClass | kParOpenloadDiagMsg, "EF", "OpenloadDiagMsg", this, nullptr,
                      Kel7Methode(&CL_IOModuleOut::WriteOpenloadDiagMask), nullptr, this);
  m_pKel7BitParOverloadDiagMsg = new (std::nothrow)
      CL_Kel7Bit16Par(0, false, kClass | kParOverloadDiagMsg, "EF", "OverloadDiagMsg", this, nullptr,
                      Kel7Methode(&CL_IOModuleOut::WriteOverloadDiagMask), nullptr, this);
  m_pKel7BitParActive = new (std::nothrow)
      CL_Kel7BitPar(0, false, kClass | kParActive, "AD", "Active", this, nullptr, nullptr, nullptr, nullptr);
  if (m_pKel7BitParValue == nullptr || m_pParStatus == nullptr || m_pKel7BitParOpenloadDiagMsg == nullptr ||
      m_pKel7BitParOverloadDiagMsg == nullptr || m_pKel7BitParActive == nullptr)
    _assert_suspend("CL_IOModuleOut: no memory for a parameter\n");
}

int32_t CL_IOModuleOut::InitAfterSetFatherObject() {
  m_pIOModule = nullptr;
  int32_t lBit = 0;
  CL_IOModule* pModule = io_module::PointModule<CL_IOModuleOutG>(this, lBit);
  if (pModule == nullptr) return -1;
  m_pIOModule = pModule;
  m_uwBitMask = static_cast<uint16_t>(1u << lBit);
  io_module::Bind(this, m_pKel7BitParActive, kParActive, &pModule->m_uwOutGActive, lBit);
  io_module::Bind(this, m_pKel7BitParValue, kParValue, &pModule->m_uwOutGValue, lBit);
  io_module::Bind(this, m_pKel7BitParOpenloadDiagMsg, kParOpenloadDiagMsg, &pModule->m_uwOutGOpenloadDiagMask, lBit);
  io_module::Bind(this, m_pKel7BitParOverloadDiagMsg, kParOverloadDiagMsg, &pModule->m_uwOutGOverloadDiagMask, lBit);
  return 0;
}

int32_t CL_IOModuleOut::GetStatus(void* pBuffer) {
  if (m_pIOModule == nullptr) return 0;
  const int32_t l = m_pIOModule->GetOutGOpenloadOverloadStatus(m_uwBitMask);
  std::memcpy(pBuffer, &l, sizeof l);
  return 0;
}

int32_t CL_IOModuleOut::WriteOpenloadDiagMask(void* pBuffer) {
  if (m_pIOModule == nullptr) return -1;
  if (*static_cast<const uint8_t*>(pBuffer) == 1) return m_pIOModule->SetOutGOpenloadDiagBitMask(m_uwBitMask);
  return m_pIOModule->ClearOutGOpenloadDiagBitMask(m_uwBitMask);
}

int32_t CL_IOModuleOut::WriteOverloadDiagMask(void* pBuffer) {
  if (m_pIOModule == nullptr) return -1;
  if (*static_cast<const uint8_t*>(pBuffer) == 1) return m_pIOModule->SetOutGOverloadDiagBitMask(m_uwBitMask);
  return m_pIOModule->ClearOutGOverloadDiagBitMask(m_uwBitMask);
}

void CL_IOModuleOut::ResetDiag() {
  io_module::Log(__LINE__, "CL_IOModuleOut::ResetDiag 0x%x", static_cast<unsigned>(GibLogAdr()));
}

void CL_IOModuleOut::Show() { io_module::ShowObject("CL_IOModuleOut", this, *this); }
