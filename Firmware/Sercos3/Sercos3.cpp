#include "Sercos3.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "Diag.h"
#include "ErrorController.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "Kel7StringIPPar.h"
#include "Kel7StringPar.h"
#include "ObjVerwObjektContr.h"
#include "QSMD_HAL.h"
#include "Quorvane.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCFpga.h"
#include "QuorvanePCOrfbusQk1Serc.h"
#include "Sercos3App.h"
#include "Sercos3ConfigInfo.h"
#include "Sercos3Interrupt.h"
#include "Sercos3Slave.h"
#include "Sercos3SlaveList.h"
#include "TimeDiff.h"
#include "msgQLib.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

QSMD_INSTANCE* g_pQSMD_InstanceForNrtDriver = nullptr;

namespace {

constexpr uint32_t kTestSwitchCycle2ms = 1u << 20;
constexpr uint32_t kTestSwitchNoDma = 1u << 18;
constexpr uint32_t kIpChannelTime = 300;
constexpr uint32_t kInt0Mask = 0x0301;
constexpr uint32_t kCallUntilDoneMs = 60000;

constexpr UserError row(uint32_t ulBit, int32_t lCode, E_BlockingError eKind, E_GlobalMsgType eType) {
  return {ulBit, lCode, nullptr, eKind, 1, eType};
}

const UserError kSercos3Errors[32] = {
    row(0, 213, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_DEFAULT),
    row(1, 213, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_0X4000),
    row(2, 218, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_DEFAULT),
    row(3, 207, BLOCKING_ERROR, GLOBAL_MSG_TYPE_DEFAULT),
    row(4, 211, BLOCKING_ERROR, GLOBAL_MSG_TYPE_DEFAULT),
    row(5, 210, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_DEFAULT),
    row(6, 208, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_DEFAULT),
    row(7, 206, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_DEFAULT),
    row(8, 44, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_DEFAULT),
    row(9, 42, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_0X1000),
    row(10, 222, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_DEFAULT),
    row(11, 221, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_DEFAULT),
    row(12, 152, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_DEFAULT),
    row(13, 222, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_DEFAULT),
    row(14, 222, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_0X4000),
    row(15, 208, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_DEFAULT),
    row(16, 208, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_DEFAULT),
    row(17, 317, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_DEFAULT),
};

int ClockRate() {
  const int lRate = QuorvaneSysClkRate(0);
  return lRate > 0 ? lRate : sysClkRateGet();
}

uint32_t InitHardwareStep(CL_Sercos3* p, QSMD_FUNC_STATE* prState, void*) {
  return QSMD_InitHardware(&p->m_QSMD_Instance, prState, &p->m_rHwInit);
}

}  // namespace

CL_Sercos3::CL_Sercos3(S_LogicalAddress stLogAdr)
    : CL_Kel7ObjMitPar(S_LogicalAddress{stLogAdr.ulModuleType, stLogAdr.ulInstance, 0}, kMaxParId) {
  SchreibName("SERC3");
  g_pSercos3 = this;
  std::memset(m_arATMgmt, 0, sizeof(m_arATMgmt));
  std::memset(m_arMDTMgmt, 0, sizeof(m_arMDTMgmt));
  std::memset(&m_QSMD_Instance, 0, sizeof(m_QSMD_Instance));
  std::memset(m_arSvcFuncState, 0, sizeof(m_arSvcFuncState));
  std::memset(&m_rRingRecoveryState, 0, sizeof(m_rRingRecoveryState));
  try {
    m_pSercos3Interrupt = new CL_Sercos3Interrupt();
    m_pApp = new CL_Sercos3App(this);
    m_pSlaveList = new CL_Sercos3SlaveList(m_pErrorController);
    m_lSlaveListInitResult = m_pSlaveList->Init();
    if (m_lSlaveListInitResult != 0) throw static_cast<int>(m_lSlaveListInitResult);
    // Without its lock the table cannot be kept: ConfigInfoSave then
    // answers that there is none.
    try {
      m_pConfigInfo = new CL_Sercos3ConfigInfo(this);
    } catch (const std::bad_alloc&) {
      m_pConfigInfo = nullptr;
    }
    m_pTimeDiff = new CL_TimeDiff();
  } catch (...) {
    // A constructor that throws runs no destructor: nothing it made, and
    // no global naming it, may outlive it.
    delete m_pConfigInfo;
    delete m_pSlaveList;
    delete m_pApp;
    delete m_pSercos3Interrupt;
    if (g_pSercos3 == this) g_pSercos3 = nullptr;
    throw;
  }
  RegisterParameters();
}

CL_Sercos3::~CL_Sercos3() {
  // The application task drives everything below: it ends first.
  delete m_pApp;
  m_pApp = nullptr;
  // The log writer walks the slave list: it ends next.
  StopDebugServiceTransfer();
  delete m_pConfigInfo;
  delete m_pSlaveList;
  // The controller never deletes its master; a test does, and must not
  // leave the interrupt routines or the registry a stale object.
  delete m_pSercos3Interrupt;
  delete m_pTimeDiff;
  delete m_pErrorController;
  delete[] m_pucTelegramBuffer;
  for (int i = 0; i < m_nPar; i++) delete m_apPar[i];
  if (g_pQSMD_InstanceForNrtDriver == &m_QSMD_Instance) g_pQSMD_InstanceForNrtDriver = nullptr;
  if (g_pSercos3 == this) g_pSercos3 = nullptr;
}

GLOBAL_SEAM_DEFINE(CL_Sercos3, m_pfnWriteCycleTimePar, "Sercos III cycle", 10, E_SeamNeed::AtBootEnd);

void CL_Sercos3::RegisterParameters() {
  const Kel7ParMethode kNone = nullptr;
  const int32_t lBase = static_cast<int32_t>(static_cast<uint32_t>(GibLogAdr()) & 0xFF000000u);
  auto par = [lBase](int lId) { return lBase | lId; };
  auto keep = [this](CL_Kel7Par* p) {
    if (p != nullptr) m_apPar[m_nPar++] = p;
  };
  keep(new (std::nothrow) CL_Kel7Int32Par(1000000, kCycleTimeMaxNs, 1000000, par(0x01), "ER", "CycleTime", this,
                                          &m_lCycleTimeNs, kNone, m_pfnWriteCycleTimePar, nullptr, this));
  keep(new (std::nothrow) CL_Kel7StringPar(41, par(0x8E), "ED", "Name", this, const_cast<char*>(GibName()), kNone,
                                           kNone, nullptr, nullptr));
  keep(new (std::nothrow) CL_Kel7Uint32Par(0u, 0xFFFFFFFFu, par(0x03), "AF", "Topology", this,
                                           Kel7Methode(&CL_Sercos3::ReadTopologyPar), kNone, this, nullptr));
  keep(new (std::nothrow) CL_Kel7BoolPar(true, par(0x8F), "EF", "NRTChannelEnable", this, &m_bNRTChannelEnable,
                                         kNone, Kel7Methode(&CL_Sercos3::WriteNRTChannelEnablePar), nullptr, this));
  // The timing of phase 2 refuses an MTU or an IP channel outside these:
  // refused when written, they cannot stop the next run-up. The channel
  // must fit the longest cycle at least.
  keep(new (std::nothrow) CL_Kel7Uint16Par(QSMD_IP_MTU_MIN, QSMD_IP_MTU_MAX, 576, par(0xDD), "EF", "NRTChannelMTU",
                                           this, &m_uwNRTChannelMTU, kNone, kNone, nullptr, nullptr));
  const auto uwMaxNrtUs =
      static_cast<uint16_t>(std::min<uint32_t>(QSMD_MaxNrtTimeUs(kCycleTimeMaxNs, kMasterJitterNs), UINT16_MAX));
  keep(new (std::nothrow) CL_Kel7Uint16Par(0, uwMaxNrtUs, 1, par(0x90), "EF", "NRTChannelSize", this,
                                           &m_uwPChannelBandwidth, kNone, kNone, nullptr, nullptr));
  // The application's state and target phase, through its methods.
  uint32_t* pulState = const_cast<uint32_t*>(&m_pApp->m_eState);
  uint32_t* pulPhaseSet = const_cast<uint32_t*>(&m_pApp->m_ulPhaseSet);
  keep(new (std::nothrow) CL_Kel7Uint32Par(0u, 0xFFFFFFFFu, 0u, par(0x0E), "AD", "State", this, pulState,
                                           Kel7Methode(&CL_Sercos3App::ReadApplicationStatePar), kNone, m_pApp,
                                           nullptr));
  keep(new (std::nothrow) CL_Kel7Uint32Par(0u, 4u, 4u, par(0x0D), "EF", "PhaseSet", this, pulPhaseSet, kNone,
                                           Kel7Methode(&CL_Sercos3App::WritePhaseSetPar), nullptr, m_pApp));
  keep(new (std::nothrow) CL_Kel7Uint16Par(0, 1007, 0, par(0xD7), "EF", "StaticAddressCount", this,
                                           &m_uwStaticAddressCount, kNone, kNone, nullptr, nullptr));
  struct Text {
    int lId;
    const char* pcAccess;
    const char* pcName;
    char* pcBuffer;
    unsigned ulSize;
    const char* pcDefault;
    bool bIp;
  };
  const Text aText[] = {
      {0xD8, "EF", "NetID", m_szNetID, 16, "172.20.0.0", true},
      {0xD9, "AF", "MasterIPAddress", m_szMasterIPAddress, 16, "172.20.0.1", true},
      {0xDA, "AF", "MasterSubnetmask", m_szMasterSubnetmask, 16, "255.255.252.0", true},
      {0xDB, "AF", "IPAddressRangeStatic", m_szIPAddressRangeStatic, 32, "no static adresses", false},
      {0xDC, "AF", "IPAddressRangeDynamic", m_szIPAddressRangeDynamic, 32, "172.20.0.2-172.20.3.240", false},
  };
  for (const Text& t : aText) {
    // Read-only texts read through the parameter's own method: an output
    // parameter without one would not be registered.
    const bool bOut = t.pcAccess[0] == 'A';
    CL_Kel7StringPar* p = nullptr;
    if (bOut) {
      p = t.bIp ? new (std::nothrow) CL_Kel7StringIPPar(t.ulSize, t.pcBuffer)
                : new (std::nothrow) CL_Kel7StringPar(t.ulSize, t.pcBuffer);
      if (p != nullptr)
        p->RegisterParameter(par(t.lId), t.pcAccess, t.pcName, this, Kel7Methode(&CL_Kel7Par::LesePar),
                             Kel7Methode(&CL_Kel7Par::SchreibPar), false, true, p, p);
    } else {
      const bool bNetID = t.lId == 0xD8;
      p = t.bIp ? new (std::nothrow) CL_Kel7StringIPPar(t.ulSize, par(t.lId), t.pcAccess, t.pcName, this, t.pcBuffer,
                                                        kNone, bNetID ? Kel7Methode(&CL_Sercos3::WriteNetIDPar) : kNone,
                                                        nullptr, bNetID ? this : nullptr)
                : new (std::nothrow) CL_Kel7StringPar(t.ulSize, par(t.lId), t.pcAccess, t.pcName, this, t.pcBuffer,
                                                      kNone, kNone, nullptr, nullptr);
    }
    keep(p);
    if (t.lId == 0xD8) m_pNetIDPar = p;
    std::snprintf(t.pcBuffer, t.ulSize, "%s", t.pcDefault);
  }
}

void CL_Sercos3::Report(unsigned int ulBit, const char* pcFormat, ...) {
  if (m_pErrorController == nullptr) return;
  char ac[64];
  va_list args;
  va_start(args, pcFormat);
  std::vsnprintf(ac, sizeof(ac), pcFormat, args);
  va_end(args);
  m_pErrorController->InsertMsgNonBlock(ulBit, GibLogAdr(), "%s", ac);
}

int32_t CL_Sercos3::InitAfterNewObject() {
  if (m_pErrorController == nullptr) {
    m_pErrorController = new (std::nothrow) CL_ErrorController(kSercos3Errors, GibLogAdr());
    if (m_pSlaveList != nullptr) m_pSlaveList->m_pErrorController = m_pErrorController;
  }
  CL_Quorvane::SercosBusNotSync();
  return 0;
}

int32_t CL_Sercos3::InitAfterIecProgLoaded() {
  if (g_pSercos3App != nullptr) g_pSercos3App->Init();
  return 0;
}

uint32_t CL_Sercos3::CallUntilDone(StepFunction pfnStep, void* pArg, bool bExtraTick, StepHook pfnHook) {
  QSMD_FUNC_STATE rState{};
  const uint32_t ulRate = static_cast<uint32_t>(ClockRate());
  const ULONG ulStart = tickGet();
  for (;;) {
    const uint32_t ulResult = pfnStep(this, &rState, pArg);
    if (pfnHook != nullptr) pfnHook(this, &rState, pArg);
    if (ulResult != QSMD_FUNCTION_IN_PROCESS) return ulResult;
    if (static_cast<uint64_t>(tickGet() - ulStart) * 1000 >= static_cast<uint64_t>(kCallUntilDoneMs) * ulRate)
      return ulResult;
    // Fractions of a tick are dropped: the driver's waits are minimums
    // only where it polls again.
    int lTicks = static_cast<int>(static_cast<uint64_t>(rState.ulWaitTime) * ulRate / 1000);
    if (bExtraTick) lTicks++;
    taskDelay(lTicks);
  }
}

uint32_t CL_Sercos3::SetTimer0ToSercosFpga(uint32_t ulNs) {
  m_ulTimer0Ns = ulNs;
  m_ulTimer0Us = ulNs / 1000;
  return QSMD_EventControl(&m_QSMD_Instance, 0, 1, ulNs);
}

int32_t CL_Sercos3::InitSercon100M() {
  const uintptr_t ulSerc3Base = CL_QuorvanePCOrfbusQk1Serc::GetBaseAddrSerc3();
  // Without the board's Sercos window there is no core to touch.
  if (ulSerc3Base == 0) {
    Report(0, "InitHW=%X", QSMD_SYSTEM_ERROR);
    return -1;
  }
  QSMD_HAL_ADDR rAddr;
  QSMD_HAL_FillAddresses(&rAddr, ulSerc3Base, CL_QuorvanePCFpga::GetBaseAddr());
  const uint32_t ulInit = QSMD_Initialize(&m_QSMD_Instance, &rAddr, &rAddr);
  if (ulInit != QSMD_NO_ERROR) std::printf("CL_Sercos3::InitSercon100M QSMD_Initialize=0x%X\n", ulInit);

  m_rHwInit.boHotPlug = 0;
  if ((g_ulKel7TestSwitch1 & kTestSwitchCycle2ms) != 0) {
    m_rHwInit.ulQSMD_CycleTimeP0_P2 = 2000000;
  } else {
    m_rHwInit.ulQSMD_CycleTimeP0_P2 = static_cast<uint32_t>(
        g_pObjVerwObjektContr != nullptr ? CL_ObjVerwObjektContr::s_lSercosCycleTimeNs : 1000000);
  }
  m_rHwInit.ulQSMD_IPChannelTime = kIpChannelTime;
  if (QSMD_HAL_CheckDMA_PCIVersion(&m_QSMD_Instance.rQSMD_HAL) != 0) {
    m_rHwInit.boPciMode = 0;
    Report(4, "No DMA support");
  } else if ((g_ulKel7TestSwitch1 & kTestSwitchNoDma) != 0) {
    m_rHwInit.boPciMode = 0;
    Report(9, "No DMA support");
  } else {
    m_rHwInit.boPciMode = 1;
  }
  if (m_pSercos3Interrupt != nullptr) m_pSercos3Interrupt->m_bUseDMA = m_rHwInit.boPciMode != 0;
  m_rHwInit.usQSMD_IP_MTU_P34 = m_uwNRTChannelMTU;

  const uint32_t ulHw = CallUntilDone(InitHardwareStep, nullptr);
  if (ulHw != QSMD_NO_ERROR) {
    Report(0, "InitHW=%X", ulHw);
    return -1;
  }
  if (m_pucTelegramBuffer == nullptr) m_pucTelegramBuffer = new (std::nothrow) uint8_t[kTelegramBufferSize]();
  // The driver's mirror of the telegram RAM, which the hardware
  // initialisation cleared; the DMA engine reaches it at the same address
  // (firmware memory is mapped one to one below 2 GiB).
  m_QSMD_Instance.prTelBuffer = m_pucTelegramBuffer;
  m_QSMD_Instance.prTelBuffer2 = m_pucTelegramBuffer;

  uint32_t ul = QSMD_SetCommParam(&m_QSMD_Instance, &m_rHwInit);
  if (ul != QSMD_NO_ERROR) {
    Report(0, "C_SCP=%X", ul);
    return -1;
  }
  ul = QSMD_Set_NRT_Mode(&m_QSMD_Instance, &m_rHwInit);
  if (ul != QSMD_NO_ERROR) {
    Report(0, "C_NRT=%X", ul);
    return -1;
  }
  if (g_pQuorvane != nullptr) g_pQuorvane->EnableQuorvanePCSercosInt();
  ul = SetTimer0ToSercosFpga(kTimer0Ns);
  if (ul != QSMD_NO_ERROR) Report(0, "C_EVC=%X", ul);
  ul = QSMD_IntControl(&m_QSMD_Instance, kInt0Mask, 0);
  if (ul != QSMD_NO_ERROR) {
    Report(0, "C_IntC=%X", ul);
    return -1;
  }
  QSMD_SetCONCLK(&m_QSMD_Instance, 1, 1, 0);
  m_bSerconInitialised = true;
  g_pQSMD_InstanceForNrtDriver = &m_QSMD_Instance;
  // Its result is the channel's own business: the bus runs without it.
  if (CL_Sercos3Neighbours::m_pfnNrtConfig != nullptr) CL_Sercos3Neighbours::m_pfnNrtConfig();
  return 0;
}

int32_t CL_Sercos3::AddSlave(CL_Sercos3Slave* pSlave) {
  if (m_lSlaveListInitResult != 0) return m_lSlaveListInitResult;
  if (pSlave == nullptr) return SERCOS3_ERR_NULL_SLAVE;
  if (m_lPhase != 0) return SERCOS3_ERR_WRONG_PHASE;
  m_pSlaveList->Add(pSlave);
  return 0;
}

int32_t CL_Sercos3::RemoveSlave(CL_Sercos3Slave* pSlave) {
  if (pSlave == nullptr) return SERCOS3_ERR_NULL_SLAVE;
  if (m_lPhase != 0) {
    Report(0, "Err %d", SERCOS3_ERR_WRONG_PHASE);
    Report(1, "RemSl,P%d", m_lPhase);
    return SERCOS3_ERR_WRONG_PHASE;
  }
  m_pSlaveList->Remove(pSlave);
  return 0;
}

int32_t CL_Sercos3::RemoveSlaves() {
  int32_t lResult = 0;
  while (CL_Sercos3Slave* pSlave = m_pSlaveList->Examine()) {
    lResult = RemoveSlave(pSlave);
    if (lResult != 0) break;
  }
  return lResult;
}

int32_t CL_Sercos3::RemoveAndDeleteSlaves() {
  int32_t lResult = 0;
  while (CL_Sercos3Slave* pSlave = m_pSlaveList->Examine()) {
    lResult = RemoveSlave(pSlave);
    if (lResult != 0) break;
    delete pSlave;
  }
  return lResult;
}

int32_t CL_Sercos3::InitSlave(CL_Sercos3Slave* pSlave) {
  return pSlave == nullptr ? SERCOS3_ERR_NULL_SLAVE : pSlave->InitSlave();
}

int32_t CL_Sercos3::InitSlaves() {
  for (CL_Sercos3Slave* p = m_pSlaveList->Examine(); p != nullptr; p = m_pSlaveList->ExNext(0, p)) {
    const int32_t lResult = InitSlave(p);
    if (lResult != 0) return lResult;
  }
  return 0;
}

CL_Sercos3Slave* CL_Sercos3::ExamineSlave(uint32_t ulMask) { return m_pSlaveList->Examine(ulMask); }

CL_Sercos3Slave* CL_Sercos3::ExNextSlave(uint32_t ulMask, CL_Sercos3Slave* pSlave) {
  return m_pSlaveList->ExNext(ulMask, pSlave);
}

CL_Sercos3Slave* CL_Sercos3::FindSlave(T_Sercos3SlaveListFind* pFind) { return m_pSlaveList->Find(pFind); }

CL_Sercos3Slave* CL_Sercos3::FindSlaveByTopologicalAddress(uint16_t usTAdr, int32_t* plIndex) {
  return m_pSlaveList->FindByTopologicalAddress(usTAdr, plIndex);
}

CL_Sercos3Slave* CL_Sercos3::FindSlaveBySerialNumberController(const char* pcText, int32_t* plIndex) {
  return m_pSlaveList->FindBySerialNumberController(pcText, plIndex);
}

CL_Sercos3Slave* CL_Sercos3::GetSlaveFromTAdr(uint16_t usTAdr) {
  return m_pSlaveList != nullptr ? m_pSlaveList->GetSlaveFromTAdr(usTAdr) : nullptr;
}

void CL_Sercos3::ProcessServiceTransfers() { m_pSlaveList->ProcessServiceTransfers(); }

int32_t CL_Sercos3::ConfigInfoSave(const char* pcFileName) {
  return m_pConfigInfo == nullptr ? -2 : m_pConfigInfo->Save(pcFileName);
}

void CL_Sercos3::SetFixSercosAddress(uint32_t ulAdr) {
  if (ulAdr < kFixAddressCount) m_abFixSercosAddress[ulAdr] = true;
}

int32_t CL_Sercos3::GetFixSercosAddress(uint32_t ulAdr) const {
  return ulAdr < kFixAddressCount && m_abFixSercosAddress[ulAdr] ? 1 : 0;
}

void CL_Sercos3::ResetFixSercosAddresses() { std::memset(m_abFixSercosAddress, 0, sizeof(m_abFixSercosAddress)); }

int32_t CL_Sercos3::SetDeviceControlBits(uint16_t uwBits) {
  if (m_lRecognizedDevices <= 0) return SERCOS3_ERR_NO_SLAVE_RECOGNIZED;
  const int n = m_lRecognizedDevices < QSMD_MAX_SLAVES ? m_lRecognizedDevices : QSMD_MAX_SLAVES;
  for (int i = 0; i < n; i++) m_QSMD_Instance.arDevControl[i] |= uwBits;
  return 0;
}

int32_t CL_Sercos3::ClearDeviceControlBits(uint16_t uwBits) {
  if (m_lRecognizedDevices <= 0) return SERCOS3_ERR_NO_SLAVE_RECOGNIZED;
  const int n = m_lRecognizedDevices < QSMD_MAX_SLAVES ? m_lRecognizedDevices : QSMD_MAX_SLAVES;
  for (int i = 0; i < n; i++) m_QSMD_Instance.arDevControl[i] &= static_cast<uint16_t>(~uwBits);
  return 0;
}

int32_t CL_Sercos3::ServiceChannelEnable() {
  for (CL_Sercos3Slave* p = m_pSlaveList->Examine(); p != nullptr; p = m_pSlaveList->ExNext(0, p))
    p->ServiceChannelEnable();
  m_bServiceChannelEnabled = true;
  return 0;
}

int32_t CL_Sercos3::ServiceChannelDisable() {
  if (!m_bServiceChannelEnabled) return 0;
  m_bServiceChannelEnabled = false;
  int lFailed = 0;
  for (CL_Sercos3Slave* p = m_pSlaveList->Examine(); p != nullptr; p = m_pSlaveList->ExNext(0, p)) {
    if (p->ServiceChannelDisable(10 * ClockRate()) != 0) lFailed++;
    const int iMsgs = p->m_pServiceTransferMsgQueue != nullptr ? msgQNumMsgs(p->m_pServiceTransferMsgQueue) : 0;
    if (iMsgs > 0 && CL_GlobalDebug::m_bGlobalDebug)
      CL_GlobalDebug::InsertM(90, 3, 2, static_cast<int>(0x80000000u), __LINE__,
                              "%s m_pServiceTransferMsgQueue->numMsgs=%d NOT_EMPTY slave=%d\n", __PRETTY_FUNCTION__,
                              iMsgs, p->m_uwTopologicalAddress);
  }
  return lFailed != 0 ? SERCOS3_ERR_SVC_TIMEOUT : 0;
}

int32_t CL_Sercos3::ServiceChannelReserveAll() {
  int lFailed = 0;
  for (CL_Sercos3Slave* p = m_pSlaveList->Examine(); p != nullptr; p = m_pSlaveList->ExNext(0, p))
    if (p->ServiceChannelReserve(10 * ClockRate()) != 0) lFailed++;
  return lFailed != 0 ? SERCOS3_ERR_SVC_TIMEOUT : 0;
}

int32_t CL_Sercos3::ServiceChannelReleaseAll() {
  for (CL_Sercos3Slave* p = m_pSlaveList->Examine(); p != nullptr; p = m_pSlaveList->ExNext(0, p))
    p->ServiceChannelRelease();
  return 0;
}

int32_t CL_Sercos3::ResetDiag() {
  m_bWriteCheckErrorReported = false;
  if (m_pErrorController != nullptr) m_pErrorController->Reset();
  return 0;
}

int32_t CL_Sercos3::ReadTopologyPar(void* pBuffer) {
  const uint32_t ul = m_QSMD_Instance.usQSMD_Topology;
  std::memcpy(pBuffer, &ul, sizeof(ul));
  return 0;
}
