#include "QuorvaneOutGrp.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "CM.h"
#include "CamTrack.h"
#include "CmpOrim.h"
#include "CmpOrimQuorvane.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "GlobalShellShow.h"
#include "Kel7NumPar.h"
#include "QuorvanePCErrorContr.h"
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
  for (CL_Kel7Par* p : {m_pParBit0_15, m_pParDiagMask, m_pParOverloadDiagMsk, m_pParOpenloadDiagMsk}) delete p;
}

namespace {

S_QuorvanePCFpgaDigOut* DigOut() {
  CL_QuorvanePCFpga* p = g_pQuorvanePCFpga;
  return p != nullptr ? p->m_pDigOutReg : nullptr;
}

uint16_t Value16(const void* pBuffer) {
  uint16_t uw = 0;
  std::memcpy(&uw, pBuffer, sizeof uw);
  return uw;
}

bool OutGrpExists() { return g_pQuorvaneOutGrp != nullptr; }

}  // namespace

GLOBAL_SEAM_LINK(CL_QuorvanePCErrorContrNeighbours, m_pfnDigOutGrpExists, &OutGrpExists);

int32_t CL_QuorvaneOutGrp::InitAfterNewObject() {
  SetGroupLow2HighDelay(kDelayUs);
  SetGroupHigh2LowDelay(kDelayUs);
  // Without the board FPGA the word stays unset and the group switches
  // nothing.
  if (const uintptr_t ulBlock = CL_QuorvanePCFpga::GetDigOutReg(); ulBlock != 0)
    SetGroupData(reinterpret_cast<uint16_t*>(ulBlock));
  // The parameters reach the FPGA's words: only with the board FPGA object.
  if (DigOut() != nullptr && m_pParBit0_15 == nullptr) {
    auto Mask = [this](int32_t lLogAdr, const char* pcName, uint16_t* puw, int32_t (CL_QuorvaneOutGrp::*pfn)(void*)) {
      return new (std::nothrow)
          CL_Kel7Uint16Par(0, 0xFFFF, 0xFFFF, lLogAdr, "EF", pcName, this, puw, nullptr, Kel7Methode(pfn), nullptr, this);
    };
    m_pParBit0_15 = new (std::nothrow)
        CL_Kel7Uint16Par(0, 0xFFFF, kParBit0_15, "EF", "Bit0_15", this, Kel7Methode(&CL_QuorvaneOutGrp::ReadBit0_15),
                         Kel7Methode(&CL_QuorvaneOutGrp::WriteBit0_15), this, this);
    const uint16_t uwOff = 0;
    WriteBit0_15(const_cast<uint16_t*>(&uwOff));
    m_pParDiagMask = Mask(kParDiagMask, "DiagMask", &m_uwDiagmask, &CL_QuorvaneOutGrp::WriteDiagMask);
    m_pParOpenloadDiagMsk =
        Mask(kParOpenloadDiagMsk, "OpenloadDiagMsk", &m_uwOpenloadDiagmask, &CL_QuorvaneOutGrp::WriteOpenloadDiagMask);
    m_pParOverloadDiagMsk =
        Mask(kParOverloadDiagMsk, "OverloadDiagMsk", &m_uwOverloadDiagmask, &CL_QuorvaneOutGrp::WriteOverloadDiagMask);
  }
  return CL_IOGOutGrp::InitAfterNewObject();
}

int32_t CL_QuorvaneOutGrp::ReadBit0_15(void* pBuffer) {
  S_QuorvanePCFpgaDigOut* pReg = DigOut();
  const uint16_t uw = pReg != nullptr ? regRead16(&pReg->lValue) : 0;
  std::memcpy(pBuffer, &uw, sizeof uw);
  return 0;
}

int32_t CL_QuorvaneOutGrp::WriteBit0_15(void* pBuffer) {
  if (S_QuorvanePCFpgaDigOut* pReg = DigOut()) regWrite16(&pReg->lValue, Value16(pBuffer));
  return 0;
}

int32_t CL_QuorvaneOutGrp::WriteDiagMask(void* pBuffer) {
  const uint16_t v = Value16(pBuffer);
  if (S_QuorvanePCFpgaDigOut* pReg = DigOut()) {
    regWrite16(&pReg->uwEnableOpenloadStatus, static_cast<uint16_t>(m_uwOpenloadDiagmask & v));
    regWrite16(&pReg->uwEnableOverloadStatus, static_cast<uint16_t>(m_uwOverloadDiagmask & v));
  }
  CL_QuorvanePCErrorContrEnable().SetEnableDigOutPowerFail(v != 0);
  return m_pParDiagMask != nullptr ? m_pParDiagMask->SchreibPar(pBuffer) : -1;
}

int32_t CL_QuorvaneOutGrp::WriteOverloadDiagMask(void* pBuffer) {
  if (S_QuorvanePCFpgaDigOut* pReg = DigOut())
    regWrite16(&pReg->uwEnableOverloadStatus, static_cast<uint16_t>(m_uwDiagmask & Value16(pBuffer)));
  return m_pParOverloadDiagMsk != nullptr ? m_pParOverloadDiagMsk->SchreibPar(pBuffer) : -1;
}

int32_t CL_QuorvaneOutGrp::WriteOpenloadDiagMask(void* pBuffer) {
  if (S_QuorvanePCFpgaDigOut* pReg = DigOut())
    regWrite16(&pReg->uwEnableOpenloadStatus, static_cast<uint16_t>(m_uwDiagmask & Value16(pBuffer)));
  return m_pParOpenloadDiagMsk != nullptr ? m_pParOpenloadDiagMsk->SchreibPar(pBuffer) : -1;
}

void CL_QuorvaneOutGrp::ResetDigOut() {
  if (S_QuorvanePCFpgaDigOut* pReg = DigOut()) regWrite16(&pReg->lValue, 0);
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
  auto Addr = [](const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); };
  printf("m_uwDiagmask :0x%x at 0x%lx\n", static_cast<unsigned>(m_uwDiagmask), Addr(&m_uwDiagmask));
  printf("m_uwOverloadDiagmask :0x%x at 0x%lx\n", static_cast<unsigned>(m_uwOverloadDiagmask), Addr(&m_uwOverloadDiagmask));
  printf("m_uwOpenloadDiagmask :0x%x at 0x%lx\n", static_cast<unsigned>(m_uwOpenloadDiagmask), Addr(&m_uwOpenloadDiagmask));
  if (S_QuorvanePCFpgaDigOut* pReg = DigOut()) {
    printf("Fpga->m_pDigOutReg->uwEnableOpenloadStatus :0x%x\n",
           static_cast<unsigned>(regRead16(&pReg->uwEnableOpenloadStatus)));
    printf("Fpga->m_pDigOutReg->uwEnableOverloadStatus :0x%x\n",
           static_cast<unsigned>(regRead16(&pReg->uwEnableOverloadStatus)));
  }
  printf("m_pParDiagMask :0x%lx\nm_pParOverloadDiagMsk :0x%lx\nm_pParOpenloadDiagMsk :0x%lx\n", Addr(m_pParDiagMask),
         Addr(m_pParOverloadDiagMsk), Addr(m_pParOpenloadDiagMsk));
  printf("this :0x%lx\nm_pConnectorParent :0x%lx\n", Addr(this), Addr(GetObjParent()));
  fflush(stdout);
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

namespace {

int DebugSwitch(int lModule, bool bOn) {
  CL_GlobalDebug::m_bGlobalDebug = bOn;
  CL_GlobalDebug::SetModuleLevel(CL_QuorvaneOutGrp::kDebugComponent, lModule, bOn ? 255 : 0);
  return 0;
}

}  // namespace

int ShowQuorvaneOutGrp(void) {
  return GlobalShellShow(g_pQuorvaneOutGrp, "g_pQuorvaneOutGrp");
}

int QuorvaneOutDebugOn(void) { return DebugSwitch(CL_QuorvaneOutGrp::kDebugModuleOut, true); }
int QuorvaneOutDebugOff(void) { return DebugSwitch(CL_QuorvaneOutGrp::kDebugModuleOut, false); }
int QuorvaneOutGrpDebugOn(void) { return DebugSwitch(CL_QuorvaneOutGrp::kDebugModuleGrp, true); }
int QuorvaneOutGrpDebugOff(void) { return DebugSwitch(CL_QuorvaneOutGrp::kDebugModuleGrp, false); }

int SetOutputGroup(uint32_t ulValue) {
  if (S_QuorvanePCFpgaDigOut* pReg = DigOut()) regWrite32(&pReg->lValue, ulValue);
  return 0;
}
GLOBAL_SEAM_LINK(CL_CamTrack, m_pfnBoardOutGrp, &BoardOutGrp);
