#include "QuorvaneOut.h"

#include <climits>
#include <cstdio>
#include <new>

#include "Diag.h"
#include "ErrorController.h"
#include "Kel7Bit16Par.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "ObjVerwParNameContr.h"
#include "QuorvaneInOutRegPar.h"
#include "QuorvaneOutContr.h"
#include "QuorvaneOutGrp.h"
#include "QuorvanePCFpga.h"
#include "intLib.h"
#include "regAccess.h"

namespace {

const UserError kOutErrors[32] = {
    {CL_QuorvaneOut::kErrorOverload, 272, "Overload", NON_BLOCKING_ERROR, 15, GLOBAL_MSG_TYPE_DEFAULT},
    {CL_QuorvaneOut::kErrorOpenload, 272, "Openload", NON_BLOCKING_ERROR, 15, GLOBAL_MSG_TYPE_DEFAULT},
    {2, 0, nullptr, END_OF_ERROR_TABLE, 0, GLOBAL_MSG_TYPE_DEFAULT},
};

constexpr unsigned kNameSize = 41;

S_QuorvanePCFpgaDigOut* DigOut() {
  CL_QuorvanePCFpga* p = g_pQuorvanePCFpga;
  return p != nullptr ? p->m_pDigOutReg : nullptr;
}

void Diag308(int32_t lLogAdr, const char* pcText) {
  if (g_pDiag != nullptr) g_pDiag->InsertMsgText(CL_QuorvaneOut::kCodeNoObject, lLogAdr, GLOBAL_MSG_TYPE_DEFAULT, pcText);
}

}  // namespace

// No diagnosis parameters: the diagnosis goes to its device component.
CL_QuorvaneOut::CL_QuorvaneOut(S_LogicalAddress stLogAdr, CL_ObjVerwIdContr*)
    : CL_Kel7ObjMitPar(stLogAdr, kParAnzahl),
      CL_DiagProperties(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr), this, true, 0, 0, 0, 0, nullptr,
                        nullptr, 0, 0, 0, 0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, nullptr,
                        nullptr, nullptr, 0, nullptr, nullptr, static_cast<int>(0xFFFF0000u)),
      m_lIndex(static_cast<int32_t>(stLogAdr.ulInstance)) {
  m_pErrorController = new (std::nothrow) CL_ErrorController(kOutErrors, GibLogAdr());
  SchreibName(kTypLogAdr, "D_OUT1");
  if (!CL_QuorvaneOutContr::AddObject(this))
    printf("CL_QuorvaneOut: more than %d outputs, 0x%x gets no status\n", static_cast<int>(CL_QuorvaneOutContr::kMaxOutputs),
           static_cast<unsigned>(GibLogAdr()));
}

CL_QuorvaneOut::~CL_QuorvaneOut() {
  CL_QuorvaneOutContr::RemoveObject(this);
  for (CL_Kel7Par* p : {m_pParValue, m_pParStatus, m_pParEnableDiagMsg, m_pParOverloadDiagMsg, m_pParOpenloadDiagMsg,
                        m_pParName})
    delete p;
  delete m_pErrorController;
}

int32_t CL_QuorvaneOut::InitAfterNewObject() {
  if (m_pParStatus != nullptr) return 0;
  // The outputs share one table of parameter names. The framework finds
  // the first output's only through its connector, which an output
  // without a connector of its own below it never gets: then the table
  // the outputs keep for themselves.
  if (GetNameContr() == nullptr) SetNameContr(nullptr);
  if (GetNameContr() == nullptr) {
    static CL_ObjVerwParNameContr* s_pNames = new (std::nothrow) CL_ObjVerwParNameContr(kParAnzahl);
    m_pObjVerwParNameContr = s_pNames;
  }
  const int iBit = Bit();
  if (S_QuorvanePCFpgaDigOut* pReg = DigOut())
    m_pParValue = new (std::nothrow) CL_QuorvaneRegBit16Par(iBit, 0, kParValue, "ED", "Value", this,
                                                            reinterpret_cast<uint16_t*>(&pReg->lValue));
  // Read through GetStatus; bound to the status too, so that the shell's
  // dump of the parameter shows it.
  m_pParStatus = new (std::nothrow)
      CL_Kel7Int32Par(INT32_MIN, INT32_MAX, m_lOpenOverloadStatus, kParStatus, "AF", "Status", this,
                      &m_lOpenOverloadStatus, Kel7Methode(&CL_QuorvaneOut::GetStatus), nullptr, this, nullptr);
  m_pParName = new (std::nothrow) CL_Kel7StringPar(kNameSize, kParName, "ED", "Name", this, const_cast<char*>(GibName()),
                                                   nullptr, nullptr, nullptr, nullptr);
  CL_QuorvaneOutGrp* pGrp = g_pQuorvaneOutGrp;
  if (pGrp == nullptr) {
    // The switches are bits of the group's masks: without the group there
    // is nothing to bind them to.
    Diag308(GibLogAdr(), "CL_QuorvaneOut::InitAfterNewObject(void) g_pQuorvaneOutGrp=0");
    return 0;
  }
  m_pParEnableDiagMsg = new (std::nothrow) CL_Kel7Bit16Par(iBit, true, kParEnableDiagMsg, "EF", "EnableDiagMsg", this,
                                                           &pGrp->m_uwDiagmask, nullptr,
                                                           Kel7Methode(&CL_QuorvaneOut::WriteDiagMask), nullptr, this);
  m_pParOpenloadDiagMsg = new (std::nothrow)
      CL_Kel7Bit16Par(iBit, true, kParOpenloadDiagMsg, "EF", "OpenloadDiagMsg", this, &pGrp->m_uwOpenloadDiagmask,
                      nullptr, Kel7Methode(&CL_QuorvaneOut::WriteOpenloadDiagMask), nullptr, this);
  m_pParOverloadDiagMsg = new (std::nothrow)
      CL_Kel7Bit16Par(iBit, true, kParOverloadDiagMsg, "EF", "OverloadDiagMsg", this, &pGrp->m_uwOverloadDiagmask,
                      nullptr, Kel7Methode(&CL_QuorvaneOut::WriteOverloadDiagMask), nullptr, this);
  return 0;
}

int32_t CL_QuorvaneOut::GetStatus(void* pBuffer) {
  *static_cast<int32_t*>(pBuffer) = m_lOpenOverloadStatus;
  return 0;
}

void CL_QuorvaneOut::ChangeEnables(bool bOpenload, uint16_t uwOpenloadSet, bool bOverload, uint16_t uwOverloadSet) {
  S_QuorvanePCFpgaDigOut* pReg = DigOut();
  if (pReg == nullptr) return;
  const auto uwMask = static_cast<uint16_t>(1u << Bit());
  auto Change = [uwMask](uint16_t* puw, uint16_t uwSet) {
    const uint16_t uw = regRead16(puw);
    regWrite16(puw, static_cast<uint16_t>((uw & ~uwMask) | (uwSet & uwMask)));
  };
  const int lKey = intLock();
  if (bOpenload) Change(&pReg->uwEnableOpenloadStatus, uwOpenloadSet);
  if (bOverload) Change(&pReg->uwEnableOverloadStatus, uwOverloadSet);
  intUnlock(lKey);
}

int32_t CL_QuorvaneOut::WriteDiagMask(void* pBuffer) {
  CL_QuorvaneOutGrp* pGrp = g_pQuorvaneOutGrp;
  if (pGrp == nullptr || m_pParEnableDiagMsg == nullptr) return -1;
  const bool bOn = *static_cast<const uint8_t*>(pBuffer) == 1;
  ChangeEnables(true, bOn ? pGrp->m_uwOpenloadDiagmask : 0, true, bOn ? pGrp->m_uwOverloadDiagmask : 0);
  return m_pParEnableDiagMsg->SchreibPar(pBuffer);
}

int32_t CL_QuorvaneOut::WriteOverloadDiagMask(void* pBuffer) {
  CL_QuorvaneOutGrp* pGrp = g_pQuorvaneOutGrp;
  if (pGrp == nullptr || m_pParOverloadDiagMsg == nullptr) return -1;
  const bool bOn = *static_cast<const uint8_t*>(pBuffer) == 1;
  ChangeEnables(false, 0, true, bOn ? pGrp->m_uwDiagmask : 0);
  return m_pParOverloadDiagMsg->SchreibPar(pBuffer);
}

int32_t CL_QuorvaneOut::WriteOpenloadDiagMask(void* pBuffer) {
  CL_QuorvaneOutGrp* pGrp = g_pQuorvaneOutGrp;
  if (pGrp == nullptr || m_pParOpenloadDiagMsg == nullptr) return -1;
  const bool bOn = *static_cast<const uint8_t*>(pBuffer) == 1;
  ChangeEnables(true, bOn ? pGrp->m_uwDiagmask : 0, false, 0);
  return m_pParOpenloadDiagMsg->SchreibPar(pBuffer);
}

void CL_QuorvaneOut::ProcessOverloadStatus() {
  if (m_lOpenOverloadStatus == 0 || m_lOpenOverloadStatus == kStatusOpenload) m_lOpenOverloadStatus += kStatusOverload;
  if (m_pErrorController != nullptr)
    m_pErrorController->InsertMsg(kErrorOverload, GibLogAdr());
  else
    Diag308(GibLogAdr(), "CL_QuorvaneOut::ProcessOverloadStatus(void) m_pErrorController=0");
}

void CL_QuorvaneOut::ProcessOpenloadStatus() {
  if (m_lOpenOverloadStatus == 0 || m_lOpenOverloadStatus == kStatusOverload) m_lOpenOverloadStatus += kStatusOpenload;
  if (m_pErrorController != nullptr)
    m_pErrorController->InsertMsg(kErrorOpenload, GibLogAdr());
  else
    Diag308(GibLogAdr(), "CL_QuorvaneOut::ProcessOpenloadStatus(void) m_pErrorController=0");
}

void CL_QuorvaneOut::SetDiag(S_DiagMessage* pMsg) {
  CL_DiagProperties::SetDiag(pMsg);
  if (pMsg != nullptr && pMsg->stSource.ulModuleType == kModuleType && IsEqualToObjectLogicalAddress(pMsg->stSource))
    SetResetDeviceDiagState(true);
}

void CL_QuorvaneOut::ResetDiag() {
  SetResetDeviceDiagState(false);
  CL_DiagProperties::ResetDiag();
  if (m_pErrorController != nullptr) m_pErrorController->Reset();
  m_lOpenOverloadStatus = 0;
}

void CL_QuorvaneOut::Show() {
  printf("CL_QuorvaneOut::Show\n==================================\n");
  printf("m_pErrorController = 0x%lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(m_pErrorController)));
  printf("m_lOpenOverloadStatus = %d\n", static_cast<int>(m_lOpenOverloadStatus));
  ShowParTab(0, 0);
  CL_Kel7ObjMitPar::ShowProperties(0);
  CL_DiagProperties::ShowProperties();
  printf("m_pConnectorParent :0x%lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(GetObjParent())));
  fflush(stdout);
}
