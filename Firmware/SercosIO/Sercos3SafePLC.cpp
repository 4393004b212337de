#include "Sercos3SafePLC.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Kel7NumPar.h"
#include "NetCalculator.h"
#include "QSMD.h"
#include "Sercos3.h"
#include "Sercos3Interrupt.h"
#include "Sercos3SafeNode.h"
#include "Sercos3Slave.h"
#include "Sercos3SlaveList.h"
#include "ifLib.h"

GLOBAL_SEAM_DEFINE(CL_Sercos3SafePLCNeighbours, m_pfnUpdateConfiguration, "Sercos III safety controller", 24,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_Sercos3SafePLCNeighbours, m_pfnSetResetDeviceDiagState, "CmpOrimSercos3SafePLC", 24,
                   E_SeamNeed::WhenProviderBuilt);

CL_Sercos3SafePLC* g_pWtq = nullptr;

#define WTQ_LOG(sub, level, ...)                                                                                  \
  do {                                                                                                            \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                          \
      CL_GlobalDebug::InsertM(CL_Sercos3SafePLC::kDebugModule, (sub), (level), 0x10, __LINE__, __VA_ARGS__);     \
  } while (0)

namespace {

int32_t ClearBitCounts(CL_Sercos3SafePLC* pDevice) {
  if (pDevice == nullptr) return 0;
  pDevice->m_ulNumberOfInputBits = 0;
  pDevice->m_ulNumberOfOutputBits = 0;
  return 0;
}

uint32_t SafeBytes(uint32_t ulBools, uint32_t ulBoolsExt, uint32_t ulInts, uint32_t ulUints, uint32_t ulUdints) {
  return ulBools + ulBoolsExt + 2 * ulInts + 2 * ulUints + 4 * ulUdints;
}

uint16_t Even(uint32_t ul) { return static_cast<uint16_t>((ul & 1u) != 0 ? ul + 1 : ul); }

// The 32-bit form of S-0-1507.si.se.
constexpr uint32_t Idn1507(uint32_t ulSI, uint32_t ulSE) { return Sercos3IODeviceIdn(1507, ulSI & 0xFF, ulSE); }

int CompareNode(const void* p1, const void* p2) {
  const auto* pA = *static_cast<CL_Sercos3SafeNode* const*>(p1);
  const auto* pB = *static_cast<CL_Sercos3SafeNode* const*>(p2);
  return static_cast<int>(pA->GetSafeModuleID()) - static_cast<int>(pB->GetSafeModuleID());
}

// The master's connection table of a slave number (1-based), or null.
QSMD_SLAVE_CONFIG* SlaveTable(int32_t lSlaveNumber) {
  if (g_pSercos3 == nullptr || lSlaveNumber < 1 || lSlaveNumber > QSMD_MAX_SLAVES) return nullptr;
  return &g_pSercos3->m_QSMD_Instance.rConfiguration.arSlaveConfig[lSlaveNumber - 1];
}

}  // namespace

GLOBAL_SEAM_LINK(CL_Sercos3SafePLCNeighbours, m_pfnUpdateConfiguration, &ClearBitCounts);

// --- safe node list ------------------------------------------------------------------

int32_t CL_Sercos3SafePLC::CL_SafeNodeList::AddSafeNode(CL_Sercos3SafeNode* pNode) {
  if (pNode == nullptr) return 0;
  if (m_lCount >= kMaxNodes) return -1;
  bool bNewStation = true;
  for (int32_t i = 0; i < m_lCount; i++)
    if (m_apNodes[i]->GetSercosSlaveIndex() == pNode->GetSercosSlaveIndex()) bNewStation = false;
  if (bNewStation) m_lNumberOfStations++;
  m_apNodes[m_lCount++] = pNode;
  m_bSorted = false;
  return 1;
}

CL_Sercos3SafeNode* CL_Sercos3SafePLC::CL_SafeNodeList::GetSafeNode(int i) const {
  return i >= 0 && i < m_lCount ? m_apNodes[i] : nullptr;
}

void CL_Sercos3SafePLC::CL_SafeNodeList::SortList() {
  std::qsort(m_apNodes, static_cast<size_t>(m_lCount), sizeof m_apNodes[0], &CompareNode);
  m_bSorted = true;
}

void CL_Sercos3SafePLC::CL_SafeNodeList::DeleteList() {
  for (CL_Sercos3SafeNode*& p : m_apNodes) p = nullptr;
  m_lCount = 0;
  m_lNumberOfStations = 0;
  m_bSorted = true;
}

void CL_Sercos3SafePLC::CL_SafeNodeList::PrintList() const {
  std::printf("+++ SafeNodeList +++ \n");
  for (int32_t i = 0; i < m_lCount; i++) {
    const CL_Sercos3SafeNode* p = m_apNodes[i];
    std::printf("# %d: SlaveIndex: %d / index: %d (S3Address: %d)\n", static_cast<int>(i),
                static_cast<int>(p->GetSercosSlaveIndex()), static_cast<int>(p->GetSliceIndex()),
                static_cast<int>(p->GetSercosAddress()));
    std::printf("SafeLogicID: %d / SafeModuleID: %d\n", static_cast<int>(p->GetSafeLogicID()),
                static_cast<int>(p->GetSafeModuleID()));
    std::printf("PDIN: %d / PDOUT: %d\n", static_cast<int>(p->GetPDIN()), static_cast<int>(p->GetPDOUT()));
    std::printf("---\n");
  }
}

// --- construction ----------------------------------------------------------------------

CL_Sercos3SafePLC::CL_Sercos3SafePLC(S_LogicalAddress stLogAdr, bool bRegisterWithSercosApp, const char*, int,
                                     bool bCheckFirmwareVersion, bool bRejectBuildFirmware,
                                     E_SercosDeviceType eDeviceType, CL_ObjVerwIdContr* pObjVerwIdContr)
    : CL_Sercos3IODevice(kSafePLCKind, stLogAdr, bRegisterWithSercosApp, bCheckFirmwareVersion, bRejectBuildFirmware,
                         eDeviceType, pObjVerwIdContr),
      m_pSafetyLogger(new (std::nothrow) CL_SafetyLogger) {
  g_pWtq = this;
}

CL_Sercos3SafePLC::CL_Sercos3SafePLC(S_LogicalAddress stLogAdr, int, CL_ObjVerwIdContr* pObjVerwIdContr, int)
    : CL_Sercos3SafePLC(stLogAdr, false, nullptr, 0, false, false, kDeviceType, pObjVerwIdContr) {}

// The stations' modules outlive no controller's list: a controller that
// goes leaves no pointer behind for them to offer their nodes to.
CL_Sercos3SafePLC::~CL_Sercos3SafePLC() {
  if (g_pWtq == this) g_pWtq = nullptr;
  delete m_pSafetyLogger;
  m_pSafetyLogger = nullptr;
}

void CL_Sercos3SafePLC::RegisterSharedParameters() {
  RegisterSercosDeviceParameters("172.20.0.2", kParMACAddress, true, IdentificationModeDefault(), IPCONFIG_MANUALHW,
                                 IPCONFIG_MANUALSW);
  m_lIPConfigMode = IPCONFIG_MANUALSW;
}

void CL_Sercos3SafePLC::RegisterOwnParameters() {
  const int32_t lBase = static_cast<int32_t>(static_cast<uint32_t>(GibLogAdr()) & 0xFF000000u);
  const Kel7ParMethode kNone = nullptr;
  auto u16 = [&](int32_t lId, const char* pcName, uint16_t uwMin, uint16_t uwMax, uint16_t uwDefault, uint16_t* p) {
    *p = uwDefault;
    Neu(new (std::nothrow)
            CL_Kel7Uint16Par(uwMin, uwMax, uwDefault, lBase | lId, "EF", pcName, this, p, kNone, kNone, nullptr, nullptr));
  };
  auto u32 = [&](int32_t lId, const char* pcName, uint32_t ulMax, uint32_t* p) {
    *p = 0;
    Neu(new (std::nothrow)
            CL_Kel7Uint32Par(0u, ulMax, 0u, lBase | lId, "EF", pcName, this, p, kNone, kNone, nullptr, nullptr));
  };
  u16(0xD4, "SafeLogicId", 1, 1000, 1, &m_uwSafeLogicId);
  u32(0xDC, "WTQ2KZT_NumberOfBOOLs", 12, &m_ulWTQ2KZT_NumberOfBOOLs);
  u32(0xDD, "WTQ2KZT_NumberOfBOOLsExt", 32, &m_ulWTQ2KZT_NumberOfBOOLsExt);
  u16(0xDE, "WTQ2KZT_NumberOfINTs", 0, 30, 0, &m_uwWTQ2KZT_NumberOfINTs);
  u16(0xDF, "WTQ2KZT_NumberOfUINTs", 0, 30, 0, &m_uwWTQ2KZT_NumberOfUINTs);
  u16(0xE0, "WTQ2KZT_NumberOfUDINTs", 0, 15, 0, &m_uwWTQ2KZT_NumberOfUDINTs);
  u32(0xE1, "KZT2WTQ_NumberOfBOOLs", 12, &m_ulKZT2WTQ_NumberOfBOOLs);
  u32(0xE2, "KZT2WTQ_NumberOfBOOLsExt", 32, &m_ulKZT2WTQ_NumberOfBOOLsExt);
  u16(0xE3, "KZT2WTQ_NumberOfINTs", 0, 30, 0, &m_uwKZT2WTQ_NumberOfINTs);
  u16(0xE4, "KZT2WTQ_NumberOfUINTs", 0, 30, 0, &m_uwKZT2WTQ_NumberOfUINTs);
  u16(0xE5, "KZT2WTQ_NumberOfUDINTs", 0, 15, 0, &m_uwKZT2WTQ_NumberOfUDINTs);
}

int32_t CL_Sercos3SafePLC::UpdateConfiguration() {
  if (CL_Sercos3SafePLCNeighbours::m_pfnUpdateConfiguration != nullptr)
    return CL_Sercos3SafePLCNeighbours::m_pfnUpdateConfiguration(this);
  return 0;
}

void CL_Sercos3SafePLC::SetResetDeviceDiagState(bool bSet) {
  constexpr uint32_t kDeviceDiagState = 0x200;
  if (CL_Sercos3SafePLCNeighbours::m_pfnSetResetDeviceDiagState != nullptr)
    CL_Sercos3SafePLCNeighbours::m_pfnSetResetDeviceDiagState(GibStLogAdr().ulInstance, kDeviceDiagState, bSet);
}

// --- sizes and connections ---------------------------------------------------------------

uint32_t CL_Sercos3SafePLC::ConfiguredOutputBytes() const {
  return SafeBytes(m_ulKZT2WTQ_NumberOfBOOLs, m_ulKZT2WTQ_NumberOfBOOLsExt, m_uwKZT2WTQ_NumberOfINTs,
                   m_uwKZT2WTQ_NumberOfUINTs, m_uwKZT2WTQ_NumberOfUDINTs);
}

uint32_t CL_Sercos3SafePLC::ConfiguredInputBytes() const {
  return SafeBytes(m_ulWTQ2KZT_NumberOfBOOLs, m_ulWTQ2KZT_NumberOfBOOLsExt, m_uwWTQ2KZT_NumberOfINTs,
                   m_uwWTQ2KZT_NumberOfUINTs, m_uwWTQ2KZT_NumberOfUDINTs);
}

void CL_Sercos3SafePLC::CalculateRealTimeDataSize() {
  SetMDTRealTimeDataSize(Even(kConnectionHeaderBytes + ConfiguredOutputBytes()));
  SetRealTimeDataSize(Even(kConnectionHeaderBytes + ConfiguredInputBytes()));
}

int32_t CL_Sercos3SafePLC::ConfigureConnection(bool bSync, QSMD_CONNECTION* pMDT, QSMD_CONNECTION* pAT,
                                               bool* pbMasterFirst) {
  CalculateRealTimeDataSize();
  return CL_Sercos3IODevice::ConfigureConnection(bSync, pMDT, pAT, pbMasterFirst);
}

int32_t CL_Sercos3SafePLC::AddSafeNode(CL_Sercos3SafeNode* pNode) {
  if (pNode == nullptr || pNode->GetSafeLogicID() != m_uwSafeLogicId) return 0;
  const int32_t l = m_SafeNodeList.AddSafeNode(pNode);
  if (l < 0)
    WTQ_LOG(kDebugSubmoduleNode, 1, "ERROR: SafeModuleID %d not kept: %d safe nodes already\n",
            static_cast<int>(pNode->GetSafeModuleID()), CL_SafeNodeList::kMaxNodes);
  return l;
}

void CL_Sercos3SafePLC::ConfigureSSDO() {
  if ((m_ulTestSwitch3 & kTestSwitch3NoSafeConnections) != 0) return;
  CL_Sercos3Slave* pSlave = Station();
  if (!m_SafeNodeList.IsSorted()) m_SafeNodeList.SortList();
  for (int i = 0; i < m_SafeNodeList.GetCount(); i++) {
    const CL_Sercos3SafeNode* pNode = m_SafeNodeList.GetSafeNode(i);
    const uint32_t k = static_cast<uint32_t>(i + 1);
    const uint32_t s = pNode->GetSliceIndex();
    const uint16_t uwAddress = pNode->GetSercosAddress();
    if (pSlave != nullptr) {
      pSlave->ServiceDataWriteUser2(Idn1507(k, 130), 1, TimeoutT1());
      pSlave->ServiceDataWriteUser4(Idn1507(k, 131), uwAddress, TimeoutT1());
      pSlave->ServiceDataWriteUser4(Idn1507(k, 132), Idn1507(s, 128), TimeoutT1());
    }
    T_Sercos3SlaveListFind stFind{};
    stFind.lKind = 4;
    stFind.uwSercosAddress = uwAddress;
    CL_Sercos3Slave* pStation = g_pSercos3 != nullptr ? g_pSercos3->FindSlave(&stFind) : nullptr;
    if (pStation == nullptr) {
      std::printf("++++++ ERROR :  Slave not found :-( \n");
      continue;
    }
    pStation->ServiceDataWriteUser2(Idn1507(s, 130), 1, TimeoutT1());
    pStation->ServiceDataWriteUser4(Idn1507(s, 131), pSlave != nullptr ? pSlave->m_uwSercosAddress : 0, TimeoutT1());
    pStation->ServiceDataWriteUser4(Idn1507(s, 132), Idn1507(k, 128), TimeoutT1());
  }
}

int32_t CL_Sercos3SafePLC::ConfigureCrossCommunication(int lFirst) {
  CL_Sercos3Slave* pSlave = Station();
  if ((m_ulTestSwitch3 & kTestSwitch3NoSafeConnections) != 0 || pSlave == nullptr ||
      pSlave->m_uwTopologicalAddress == 0)
    return 0;
  if (!m_SafeNodeList.IsSorted()) m_SafeNodeList.SortList();
  ConfigureSSDO();
  if (m_SafeNodeList.GetNumberOfStations() < 1) return 0;
  QSMD_SLAVE_CONFIG* pOwn = SlaveTable(pSlave->m_uwTopologicalAddress);
  if (pOwn == nullptr) return 0;
  const uint32_t ulCycle = SercosCycleTimeNs();
  int32_t lAdded = 0;
  uint32_t n = static_cast<uint32_t>(lFirst);
  for (int32_t lPass = 0; lPass < m_SafeNodeList.GetNumberOfStations(); lPass++) {
    QSMD_CONNECTION P1{};
    P1.usTelegramType = 2;
    P1.usConnSetup = 0xC000;
    P1.usConnNumber = static_cast<uint16_t>(n);
    P1.usMaxLength = P1.usLength = 2;
    P1.ulProdCycleTime = ulCycle;
    P1.usAllowedLosses = 1;
    QSMD_CONNECTION S1 = P1;
    S1.usConnSetup = 0x8000;
    QSMD_CONNECTION S2 = P1;
    S2.usConnNumber = static_cast<uint16_t>(n + 1);
    QSMD_CONNECTION P2 = S2;
    P2.usConnSetup = 0x8000;
    // The station of this pass: that of the first node not connected yet.
    int32_t lStation = -1;
    for (int i = 0; i < m_SafeNodeList.GetCount() && lStation < 0; i++) {
      const CL_Sercos3SafeNode* pNode = m_SafeNodeList.GetSafeNode(i);
      if (!pNode->IsConfigured() && pNode->IsSafeNodeAvailable()) lStation = pNode->GetSercosSlaveIndex();
    }
    if (lStation < 0) {
      WTQ_LOG(kDebugSubmodule, 1, "ConfigureCrossCommunication: no unconfigured safe node in pass %d\n",
              static_cast<int>(lPass));
      break;
    }
    QSMD_SLAVE_CONFIG* pStation = SlaveTable(lStation + 1);
    // A full table takes no further records: the remaining stations stay
    // unconnected, their nodes unconfigured.
    if (pStation == nullptr || pOwn->usNumConnections + 2u > QSMD_MAX_CONN_PER_SLAVE ||
        pStation->usNumConnections + 2u > QSMD_MAX_CONN_PER_SLAVE) {
      WTQ_LOG(kDebugSubmodule, 1, "ConfigureCrossCommunication: connection table full, station %d not connected\n",
              static_cast<int>(lStation + 1));
      break;
    }
    uint16_t c = 0;
    for (int i = 0; i < m_SafeNodeList.GetCount(); i++) {
      CL_Sercos3SafeNode* pNode = m_SafeNodeList.GetSafeNode(i);
      if (pNode->IsConfigured() || !pNode->IsSafeNodeAvailable() || pNode->GetSercosSlaveIndex() != lStation ||
          c >= QSMD_MAX_CONN_IDNS)
        continue;
      const uint32_t j = static_cast<uint32_t>(i + 1);
      const uint32_t s = pNode->GetSliceIndex();
      const uint16_t uwIn = Even(pNode->GetPDIN());
      const uint16_t uwOut = Even(pNode->GetPDOUT());
      P1.usLength = P1.usMaxLength = static_cast<uint16_t>(P1.usLength + uwIn);
      S1.usLength = S1.usMaxLength = static_cast<uint16_t>(S1.usLength + uwIn);
      S2.usLength = S2.usMaxLength = static_cast<uint16_t>(S2.usLength + uwOut);
      P2.usLength = P2.usMaxLength = static_cast<uint16_t>(P2.usLength + uwOut);
      P1.aulConfigList[c] = Idn1507(j, 9);
      S1.aulConfigList[c] = Idn1507(s, 5);
      S2.aulConfigList[c] = Idn1507(s, 9);
      P2.aulConfigList[c] = Idn1507(j, 5);
      c++;
      pNode->SetConfigured(true);
    }
    for (QSMD_CONNECTION* p : {&P1, &S1, &S2, &P2})
      p->usConfigListActLength = p->usConfigListMaxLength = static_cast<uint16_t>(4 * c);
    pOwn->arConnection[pOwn->usNumConnections++] = P1;
    pStation->arConnection[pStation->usNumConnections++] = S1;
    pStation->arConnection[pStation->usNumConnections++] = S2;
    pOwn->arConnection[pOwn->usNumConnections++] = P2;
    n += 2;
    lAdded += 2;
  }
  return lAdded;
}

// --- phase tasks -----------------------------------------------------------------------------

int32_t CL_Sercos3SafePLC::TasksPhase1() {
  m_SafeNodeList.DeleteList();
  return 0;
}

void CL_Sercos3SafePLC::ConfigureSafetyLogger() {
  CL_Sercos3Slave* pSlave = Station();
  if (pSlave == nullptr) return;
  if (m_pSafetyLogger != nullptr) {
    // Only this device writes the logbook; the socket listens on the
    // Sercos IP interface where there is one.
    uint32_t ulDevice = 0;
    if (CL_NetCalculator::ToUINT32(m_szIPAddress, &ulDevice) != 0) ulDevice = 0;
    m_pSafetyLogger->SetSender(ulDevice);
    if (!m_pSafetyLogger->IsLoggerActive()) {
      char acSerc[INET_ADDR_LEN] = {};
      in_addr stSerc{};
      if (ifAddrGet("serc0", acSerc) == OK && inet_pton(AF_INET, acSerc, &stSerc) == 1)
        m_pSafetyLogger->SetBindAddress(ntohl(stSerc.s_addr));
      m_pSafetyLogger->CreateLoggerTask();
    }
  }
  WriteLogbookSettings(pSlave);
}

int32_t CL_Sercos3SafePLC::CheckIOConnectionLength(CL_Sercos3Slave* pSlave) {
  uint16_t uwOut = 0;
  uint16_t uwIn = 0;
  int32_t lResult = pSlave->ServiceDataReadUser2(kIdnOutputSize, &uwOut, TimeoutT1(), true);
  if (lResult == 0) lResult = pSlave->ServiceDataReadUser2(kIdnInputSize, &uwIn, TimeoutT1(), true);
  const uint32_t ulOut = ConfiguredOutputBytes();
  const uint32_t ulIn = ConfiguredInputBytes();
  if (lResult == 0 && uwOut == ulOut && uwIn == ulIn) return 0;
  WTQ_LOG(kDebugSubmodule, 1,
          "->Dev %.2d: ERROR: CheckIOConnectionLength lResult=%d ContainerSize(read/conf) Out:%d/%d In:%d/%d\n",
          static_cast<int>(GibStLogAdr().ulInstance), static_cast<int>(lResult), static_cast<int>(uwOut),
          static_cast<int>(ulOut), static_cast<int>(uwIn), static_cast<int>(ulIn));
  if (m_pErrorController != nullptr) m_pErrorController->InsertMsgNonBlock(ERRBIT_CODE, GibLogAdr(), "IO data length");
  return -1;
}

int32_t CL_Sercos3SafePLC::TasksPhase2() {
  int32_t lResult = 0;
  ConfigureSafetyLogger();
  WriteStartTimeCP2();
  CL_SercosSlave::TasksPhase2();
  m_ulFirmwareVersion = static_cast<uint32_t>(m_lFWVersion);
  CL_Sercos3Slave* pSlave = Station();
  if (pSlave != nullptr && m_ulFirmwareVersion > kLastFirmwareWithoutSizes) {
    lResult = CheckIOConnectionLength(pSlave);
  } else {
    WTQ_LOG(kDebugSubmodule, 5, "->Dev %.2d: no safe data size check (firmware %u)\n",
            static_cast<int>(GibStLogAdr().ulInstance), static_cast<unsigned>(m_ulFirmwareVersion));
  }
  m_eParaState = eParaStatePhase2Done;
  SetRealTimeDataSize(m_uwByteSizeInputConnection);
  SetMDTRealTimeDataSize(m_uwByteSizeOutputConnection);
  if ((m_ulTestSwitch3 & kTestSwitch3NoConfigCommand) != 0 && pSlave != nullptr)
    pSlave->ExecuteCommand(kIdnConfigCommand, Sercos3ClockRate() * 5 / 2, true);
  return lResult;
}

int32_t CL_Sercos3SafePLC::SaveLogger(const char* pcFileName, unsigned int ulValue) {
  return m_pSafetyLogger != nullptr ? m_pSafetyLogger->SafeLoggerToFile(pcFileName, ulValue) : 0;
}
