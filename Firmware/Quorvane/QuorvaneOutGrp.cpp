#include "QuorvaneOutGrp.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "CM.h"
#include "CamTrack.h"
#include "CmpOrim.h"
#include "CmpOrimQuorvane.h"
#include "GlobalSeams.h"
#include "QuorvanePCFpga.h"
#include "Vez2.h"
#include "Vez2Connector.h"
#include "regAccess.h"

CL_QuorvaneOutGrp* g_pQuorvaneOutGrp = nullptr;

// No diagnosis parameters of its own: the diagnosis goes to the device
// component only.
CL_QuorvaneOutGrp::CL_QuorvaneOutGrp()
    : CL_IOGOutGrp(kLogAdr, kParAnzahl, nullptr),
      CL_IOGrpBase(16),
      CL_DiagProperties(kLogAdr, this, true, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, 0, nullptr, nullptr, 0, 0, nullptr,
                        nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                        static_cast<int>(0xFFFF0000u)) {
  SchreibName(0x3E000000, "D_OUTG1");
  g_pQuorvaneOutGrp = this;
}

CL_QuorvaneOutGrp::~CL_QuorvaneOutGrp() {
  if (g_pQuorvaneOutGrp == this) g_pQuorvaneOutGrp = nullptr;
}

int32_t CL_QuorvaneOutGrp::InitAfterNewObject() {
  SetGroupLow2HighDelay(kDelayUs);
  SetGroupHigh2LowDelay(kDelayUs);
  // Without the board FPGA the word stays unset and the group switches
  // nothing.
  if (const uintptr_t ulBlock = CL_QuorvanePCFpga::GetDigOutReg(); ulBlock != 0)
    SetGroupData(reinterpret_cast<uint16_t*>(ulBlock));
  return CL_IOGOutGrp::InitAfterNewObject();
}

// The registry names an object through the device connector its driver
// is bound to; a configuration whose group has no connector of its own
// below the group's leaves it unbound, and the group takes the name of
// the record whose connector carries its address itself, or a cam track
// could never find it.
int32_t CL_QuorvaneOutGrp::InitAfterSetFatherObject() {
  const char* pcOwn = GibName();
  if (pcOwn != nullptr && pcOwn[0] != '\0') return CL_IOGOutGrp::InitAfterSetFatherObject();
  auto* pList = static_cast<IoExtendedConfiguration*>(CL_Vez2::GetExtendedConfigList());
  const int n = pList != nullptr ? CL_Vez2::GetExtendedConfigCount() : 0;
  const S_LogicalAddress stOwn = GibStLogAdr();
  for (int i = 0; i < n; i++) {
    IoConfigConnector* pConnector = pList[i].pConnector.get();
    if (pConnector == nullptr) continue;
    const S_LogicalAddress st = CL_Vez2Connector::GetLogicalAddrFromConnector(pConnector);
    if (st.ulModuleType != stOwn.ulModuleType || st.ulInstance != stOwn.ulInstance) continue;
    // The record's name field need not be terminated.
    char acName[sizeof pList[i].szName + 1] = {};
    memcpy(acName, pList[i].szName, sizeof pList[i].szName);
    if (acName[0] != '\0') SchreibName(acName);
    break;
  }
  return CL_IOGOutGrp::InitAfterSetFatherObject();
}

void CL_QuorvaneOutGrp::Show() {
  printf("CL_QuorvaneOutGrp::Show\n==================================\n");
  printf("0x%x \"%s\"\n", static_cast<unsigned>(GibLogAdr()), GibName() != nullptr ? GibName() : "");
  if (m_puwGroupData != nullptr)
    printf("lValue 0x%04x\n", static_cast<unsigned>(regRead16(m_puwGroupData)));
  else
    printf("lValue none\n");
}

void CL_QuorvaneOutGrp::SetDiag(S_DiagMessage* pMsg) {
  CL_DiagProperties::SetDiag(pMsg);
  if (pMsg != nullptr && pMsg->stSource.ulModuleType == kModuleType) SetResetDeviceDiagState(true);
}

void CL_QuorvaneOutGrp::ResetDiag() {
  SetResetDeviceDiagState(false);
  CL_DiagProperties::ResetDiag();
}

// The board has one group: its component's instance 0, whichever
// instance made this object.
void CL_QuorvaneOutGrp::SetResetDeviceDiagState(bool bSet) {
  ICM* pCM = CL_Vez2::GetIComponentManagerRef();
  if (pCM == nullptr) return;
  RTS_RESULT r = ERR_FAILED;
  IBase* pInstance = pCM->ICMGetInstance(kCmpClassId, 0, &r);
  if (pInstance == nullptr) return;
  auto* pItf = static_cast<ICmpOrimQuorvaneOutGrp*>(pInstance->QueryInterface(pInstance, kCmpClassId, &r));
  if (pItf == nullptr) return;
  pItf->ISetResetDeviceDiagState(kDeviceDiagState, bSet);
  pItf->Release(pItf);
}

namespace {

CL_Kel7ObjMitPar* NewQuorvaneOutGrp(S_LogicalAddress /*stLogAdr*/) {
  return new (std::nothrow) CL_QuorvaneOutGrp();
}

// A cam track's destination names the board's group by the group's name.
CL_IOGrpBase* BoardOutGrp(const char* pcName) {
  CL_QuorvaneOutGrp* p = g_pQuorvaneOutGrp;
  if (p == nullptr || pcName == nullptr || p->GibName() == nullptr || p->GibName()[0] == '\0') return nullptr;
  return std::strcmp(p->GibName(), pcName) == 0 ? p : nullptr;
}

}  // namespace

GLOBAL_SEAM_LINK(CL_CmpOrimQuorvaneNeighbours, m_pfnNewQuorvaneOutGrp, &NewQuorvaneOutGrp);
GLOBAL_SEAM_LINK(CL_CamTrack, m_pfnBoardOutGrp, &BoardOutGrp);
