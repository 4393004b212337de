#include "Sercos3IODevice.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "CRC.h"
#include "CmpIoMgr.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Sercos3.h"
#include "Sercos3Slave.h"
#include "Vez2.h"

GLOBAL_SEAM_DEFINE(CL_Sercos3IODeviceNeighbours, m_pfnUpdateConfiguration, "Sercos III I/O station", 24,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_Sercos3IODeviceNeighbours, m_pfnSetResetDeviceDiagState, "CmpOrimSercos3IODevice", 24,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_Sercos3IODeviceNeighbours, m_pfnGetChildConnectorList, "CmpOrimSercos3IODevice", 24,
                   E_SeamNeed::WhenProviderBuilt);

namespace {

int32_t LayOutStation(CL_Sercos3IODevice* pDevice) { return pDevice != nullptr ? pDevice->LayOutModules() : 0; }

// The packed address of the device's type byte with its instance.
int DiagLogAdr(int32_t lTypeByte, int32_t lLogAdr) {
  return static_cast<int>((static_cast<uint32_t>(lTypeByte) & 0xFF000000u) |
                          (static_cast<uint32_t>(lLogAdr) & 0x00FF0000u));
}

// A parameter is registered by its type byte alone; the owner adds its
// instance.
int DiagPar(int lLogAdr, int32_t lId) {
  return static_cast<int>((static_cast<uint32_t>(lLogAdr) & 0xFF000000u) | static_cast<uint32_t>(lId));
}

const int kNoCodes[1] = {0};

// At most ulChars characters of the source, the rest of the target
// cleared.
void CopyText(char* pcTarget, size_t n, const char* pcSource, size_t ulChars) {
  std::memset(pcTarget, 0, n);
  if (pcSource != nullptr) std::memcpy(pcTarget, pcSource, strnlen(pcSource, std::min(ulChars, n - 1)));
}

}  // namespace

GLOBAL_SEAM_LINK(CL_Sercos3IODeviceNeighbours, m_pfnUpdateConfiguration, &LayOutStation);

// --- diagnosis -----------------------------------------------------------------

CL_Sercos3IODeviceDiag::CL_Sercos3IODeviceDiag(int lLogAdr, CL_Kel7ObjMitPar* pOwner, CL_SercosSlave* pSlave)
    : CL_SercosDiag(lLogAdr, pOwner, true, INT32_MIN, INT32_MAX, 0, DiagPar(lLogAdr, PAR_DIAG_CLASS), "AD",
                    "DiagClass", INT32_MIN, INT32_MAX, 0, DiagPar(lLogAdr, PAR_DIAG_CODE), "AD", "DiagCode", 40,
                    DiagPar(lLogAdr, PAR_DIAG_MSG), "AD", "DiagMsg", "", 15, DiagPar(lLogAdr, PAR_DIAG_EXT_MSG), "AD",
                    "DiagExtMsg", "", DiagPar(lLogAdr, PAR_DIAG_SOURCE), "AD", "DiagSource", kFilterMask, pSlave,
                    kNoCodes, kNoCodes, kNoCodes, 1, 1, 1, kIdnDiagnosis, kIdnDiagnosis, kIdnDiagnosis, true) {}

void CL_Sercos3IODeviceDiag::Init(CL_Sercos3IODevice* pDevice) {
  m_pDevice = pDevice;
  CL_SercosDiag::Init();
}

void CL_Sercos3IODeviceDiag::ResetDiagCallback() {
  if (m_pDevice != nullptr) m_pDevice->ResetDiag();
}

// --- construction and life cycle -------------------------------------------------

CL_Sercos3IODevice::CL_Sercos3IODevice(S_LogicalAddress stLogAdr, bool bRegisterWithSercosApp, const char*, int,
                                       bool bCheckFirmwareVersion, bool bRejectBuildFirmware,
                                       E_SercosDeviceType eDeviceType, CL_ObjVerwIdContr* pObjVerwIdContr)
    : CL_Sercos3IODevice(kStationKind, stLogAdr, bRegisterWithSercosApp, bCheckFirmwareVersion, bRejectBuildFirmware,
                         eDeviceType, pObjVerwIdContr) {}

CL_Sercos3IODevice::CL_Sercos3IODevice(const S_Kind& stKind, S_LogicalAddress stLogAdr, bool bRegisterWithSercosApp,
                                       bool bCheckFirmwareVersion, bool bRejectBuildFirmware,
                                       E_SercosDeviceType eDeviceType, CL_ObjVerwIdContr* pObjVerwIdContr)
    : CL_SercosDevice(stLogAdr, stKind.lMaxParameter, pObjVerwIdContr, 1),
      CL_SercosSlave(CL_Kel7Identifizierbar::GibLogAdr(), bRegisterWithSercosApp, stKind.pcDeviceText,
                     stKind.lDeviceTextLength, bCheckFirmwareVersion, bRejectBuildFirmware, eDeviceType, this),
      m_lTypeByte(stKind.lTypeByte) {
  m_pSercosSlave = this;
  m_pucATData = m_ReceiveImage.aucData;
  m_ulATDataBytes = kDataBytes;
  m_pucMDTData = m_SendImage.aucData;
  m_ulMDTDataBytes = kDataBytes;
  m_pSercosDiag = new (std::nothrow)
      CL_Sercos3IODeviceDiag(DiagLogAdr(m_lTypeByte, CL_Kel7Identifizierbar::GibLogAdr()), this,
                             static_cast<CL_SercosSlave*>(this));
}

CL_Sercos3IODevice::CL_Sercos3IODevice(S_LogicalAddress stLogAdr, int, CL_ObjVerwIdContr* pObjVerwIdContr, int)
    : CL_Sercos3IODevice(stLogAdr, false, nullptr, 0, false, false, kDeviceType, pObjVerwIdContr) {}

// The diagnosis task reads through the slave part: it ends before the
// slave goes.
CL_Sercos3IODevice::~CL_Sercos3IODevice() {
  delete m_pSercosDiag;
  m_pSercosDiag = nullptr;
  DeleteModules();
  m_pSercosSlave = nullptr;
}

int32_t CL_Sercos3IODevice::InitAfterNewObject() {
  // A station beyond the first has no type controller to hand it the
  // parameter names' table: now that its connector is bound it takes the
  // first station's, as the other instances of a type do.
  if (GetNameContr() == nullptr) SetNameContr(nullptr);
  if (auto* pDiag = static_cast<CL_Sercos3IODeviceDiag*>(m_pSercosDiag)) pDiag->Init(this);
  RegisterParameter(m_lTypeByte);
  m_bInitialised = true;
  return 0;
}

int32_t CL_Sercos3IODevice::InitAfterSetFatherObject() { return 0; }
int32_t CL_Sercos3IODevice::InitAfterSetPar() { return 0; }

void CL_Sercos3IODevice::RTDataReadCycle() { CycleRead(); }
void CL_Sercos3IODevice::RTDataWriteCycle() { CycleWrite(); }

int32_t CL_Sercos3IODevice::UpdateConfiguration() {
  if (CL_Sercos3IODeviceNeighbours::m_pfnUpdateConfiguration != nullptr)
    return CL_Sercos3IODeviceNeighbours::m_pfnUpdateConfiguration(this);
  return 0;
}

void CL_Sercos3IODevice::ReInitMembers() {
  m_eParaState = eParaStateUndefined;
  m_uwVirtualStatusWord = 0;
  ClearCtrlBits(0xC000);
  m_szHW_Version[0] = '\0';
  m_szPartNumber[0] = '\0';
  m_szSerialNumber[0] = '\0';
  m_bIdentifyDevice = false;
  std::memset(m_aullModuleTypeCodes, 0, sizeof m_aullModuleTypeCodes);
  m_ulCycleDivider = 1;
  m_ulCycleCounter = 0;
  ReInitObjParMembers();
}

void CL_Sercos3IODevice::TasksConnectSercosSlave() {
  const CL_Sercos3Slave* p = m_pSercos3Slave;
  if (p == nullptr) return;
  CopyText(m_szHW_Version, sizeof m_szHW_Version, p->m_szHW_Version, 20);
  CopyText(m_szSerialNumber, sizeof m_szSerialNumber, p->m_szSerialNumberController, 79);
}

int32_t CL_Sercos3IODevice::SetIdentifyDevice(void* pBuffer) {
  if (m_pSercos3Slave == nullptr || pBuffer == nullptr) return 0;
  const bool b = *static_cast<const uint8_t*>(pBuffer) != 0;
  m_pSercos3Slave->Identify(b);
  m_bIdentifyDevice = b;
  return 0;
}

int32_t CL_Sercos3IODevice::ResetIdentifyDevice() {
  uint8_t uc = 0;
  return SetIdentifyDevice(&uc);
}

void CL_Sercos3IODevice::SetResetDeviceDiagState(bool bSet) {
  constexpr uint32_t kDeviceDiagState = 0x200;
  if (CL_Sercos3IODeviceNeighbours::m_pfnSetResetDeviceDiagState != nullptr)
    CL_Sercos3IODeviceNeighbours::m_pfnSetResetDeviceDiagState(GibStLogAdr().ulInstance, kDeviceDiagState, bSet);
}

// --- cyclic --------------------------------------------------------------------

void CL_Sercos3IODevice::CycleRead() {
  if (!m_bInitialised) return;
  CL_SercosSlave::CycleRead();
  if (m_lSlaveType != SLAVETYPE_ACTIVE) VirtualDevice();
  if (m_pSercosDiag != nullptr) m_pSercosDiag->Cycle();
}

void CL_Sercos3IODevice::CycleWrite() {
  if (!m_bInitialised) return;
  if (++m_ulCycleCounter < m_ulCycleDivider) return;
  m_ulCycleCounter = 0;
  CL_SercosSlave::CycleWrite();
}

void CL_Sercos3IODevice::VirtualDevice() {
  constexpr uint16_t kInputsValid = 0x4000;
  constexpr uint16_t kOutputsActive = 0x8000;
  if (g_pSercos3 == nullptr || g_pSercos3->m_lPhase != 4) {
    m_ReceiveImage.uwDriveWord = 0;
    m_uwVirtualStatusWord = 0;
  } else if ((m_SendImage.uwDriveWord & kOutputsActive) == 0) {
    m_ReceiveImage.uwDriveWord = kInputsValid;
    m_uwVirtualStatusWord = kInputsValid;
  } else {
    m_ReceiveImage.uwDriveWord = static_cast<uint16_t>(GetSercosStatusWord() | kInputsValid | kOutputsActive);
    m_uwVirtualStatusWord = kInputsValid | kOutputsActive;
  }
}

// --- module list and bit layout ----------------------------------------------------

void CL_Sercos3IODevice::DeleteModules() {
  for (uint32_t i = 0; i < m_ModuleList.GetCount(); i++) delete m_ModuleList[i];
  m_ModuleList.DeleteWithoutObjects();
}

namespace {

// One direction's channels of a module at the running bit counter: each
// channel on the next byte, whole bytes; one that passes the data area
// gets the offset beyond it. True when one was left unmapped.
template <class Len, class Par>
bool LayOutChannels(uint16_t uwCount, uint32_t& rulBits, Len len, Par par) {
  bool bUnmapped = false;
  for (uint32_t n = 1; n <= uwCount; n++) {
    tagIoConfigParameter* pPar = par(static_cast<uint16_t>(n));
    if (pPar != nullptr) {
      const uint32_t ulLen = len(static_cast<uint16_t>(n));
      if (rulBits + ulLen <= CL_Sercos3IODevice::kDataBits) {
        pPar->dwDriverSpecific = rulBits;
      } else {
        pPar->dwDriverSpecific = CL_Sercos3IODevice::kUnmappedOffset;
        bUnmapped = true;
      }
      rulBits += ulLen;
      // Past the area every later channel is unmapped too: the counter
      // stops just beyond it and never wraps.
      if (rulBits > CL_Sercos3IODevice::kDataBits) rulBits = CL_Sercos3IODevice::kDataBits + 1;
    }
    rulBits = (rulBits + 7u) & ~7u;
  }
  return bUnmapped;
}

// 4 bytes of words, the data bytes, even; at most the whole image.
uint16_t ConnectionLength(uint32_t ulBits) {
  uint32_t ul = CL_Sercos3IODevice::kConnectionHeaderBytes + (ulBits + 7u) / 8u;
  if ((ul & 1u) != 0) ul++;
  const uint32_t ulMax = CL_Sercos3IODevice::kConnectionHeaderBytes + CL_Sercos3IODevice::kDataBytes;
  return static_cast<uint16_t>(ul < ulMax ? ul : ulMax);
}

}  // namespace

void CL_Sercos3IODevice::AddModule(tagIoConfigConnector* pModuleConnector, tagIoConfigConnector* pStation,
                                   uint16_t uwNumber) {
  auto* pModule = new (std::nothrow) CL_Sercos3IOModule(pModuleConnector, uwNumber);
  if (pModule == nullptr) return;
  if ((m_ModuleList += pModule) != 0) {
    delete pModule;
    return;
  }
  // The I/O manager routes the module's channels to the station's driver.
  pModuleConnector->hIoDrv = pStation->hIoDrv;
  const bool bInputs = LayOutChannels(
      pModule->GetNumberOfInputs(), m_ulNumberOfInputBits, [&](uint16_t n) { return pModule->GetInputChannelLen(n); },
      [&](uint16_t n) { return pModule->GetInputChannelParameter(n); });
  const bool bOutputs = LayOutChannels(
      pModule->GetNumberOfOutputs(), m_ulNumberOfOutputBits,
      [&](uint16_t n) { return pModule->GetOutputChannelLen(n); },
      [&](uint16_t n) { return pModule->GetOutputChannelParameter(n); });
  if ((bInputs || bOutputs) && !m_bUnmappedLogged) {
    m_bUnmappedLogged = true;
    if (CL_GlobalDebug::m_bGlobalDebug)
      CL_GlobalDebug::InsertM(kDebugModule, kDebugSubmodule, 1, 0x10, __LINE__,
                              "%s: module %u on: channels beyond the %u data bytes are not mapped\n", __FUNCTION__,
                              static_cast<unsigned>(uwNumber), static_cast<unsigned>(kDataBytes));
  }
}

uint32_t CL_Sercos3IODevice::ModuleListCheck() const {
  const uint32_t ulCount = m_ModuleList.GetCount();
  if (ulCount == 0) return 0;
  std::vector<uint8_t> vCodes(static_cast<size_t>(ulCount) * 8u);
  for (uint32_t i = 0; i < ulCount; i++) {
    const uint64_t ull = m_ModuleList[i]->GetModuleTypeCode();
    const uint32_t aul[2] = {static_cast<uint32_t>(ull), static_cast<uint32_t>(ull >> 32)};
    std::memcpy(vCodes.data() + static_cast<size_t>(i) * 8u, aul, 8);
  }
  return CL_CRC(vCodes.data(), static_cast<unsigned>(vCodes.size())).GetCRC();
}

int32_t CL_Sercos3IODevice::LayOutModules() {
  m_ulNumberOfInputBits = 0;
  m_ulNumberOfOutputBits = 0;
  m_bUnmappedLogged = false;
  DeleteModules();
  tagIoConfigConnector* pStation = m_pConnector;
  if (pStation == nullptr) {
    if (CL_GlobalDebug::m_bGlobalDebug)
      CL_GlobalDebug::InsertM(kDebugModule, kDebugSubmodule, 1, 0x10, __LINE__, "ERROR %s: pConnectorWithPar==NULL\n",
                              __FUNCTION__);
  } else if (CL_Sercos3IODeviceNeighbours::m_pfnGetChildConnectorList != nullptr) {
    auto children = CL_Sercos3IODeviceNeighbours::m_pfnGetChildConnectorList;
    std::vector<tagIoConfigConnector*> vGroups;
    children(pStation, &vGroups);
    uint32_t ulNumber = 0;
    for (tagIoConfigConnector* pGroup : vGroups) {
      if (pGroup->wType != kConnectorModuleGroup) continue;
      std::vector<tagIoConfigConnector*> vModules;
      children(pGroup, &vModules);
      for (tagIoConfigConnector* pModule : vModules) {
        if (pModule->wType != kConnectorModule || ulNumber == 0xFFFFu) continue;
        AddModule(pModule, pStation, static_cast<uint16_t>(++ulNumber));
      }
    }
  }
  const uint32_t ulCheck = ModuleListCheck();
  if (m_ulModuleListCheck != 0 && (m_ulModuleListCheck & 0xFFFFu) != (ulCheck & 0xFFFFu)) {
    if (CL_GlobalDebug::m_bGlobalDebug)
      CL_GlobalDebug::InsertM(kDebugModule, kDebugSubmodule, 1, 0x10, __LINE__,
                              "Configuration is INVALID !!!!!!!!!!!!!!\n");
    CL_Vez2::SetResetRelevant(true);
  }
  m_ulModuleListCheck = ulCheck;
  m_uwNumberOfSafetyModules = 0;
  for (uint32_t i = 0; i < m_ModuleList.GetCount(); i++)
    if (m_ModuleList[i]->SafeNode().GetSafeLogicID() != 0) m_uwNumberOfSafetyModules++;
  m_uwByteSizeInputConnection = ConnectionLength(m_ulNumberOfInputBits);
  m_uwByteSizeOutputConnection = ConnectionLength(m_ulNumberOfOutputBits);
  return 0;
}

