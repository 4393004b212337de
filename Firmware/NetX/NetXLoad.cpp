// The protocol firmware of each fieldbus connector: which netX channel
// serves it, the download of its module from the card, the connector's
// board and channel parameters, the routing of the netX ports, the
// reattachment after a new application and the texts of the fitted
// modules in the controller's parameters.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "CmpIoMgr.h"
#include "CmpSettings.h"
#include "Diag.h"
#include "GlobalDebug.h"
#include "Kel7StringPar.h"
#include "NetXDrv.h"
#include "ObjVerwBootStatus.h"
#include "Quorvane.h"
#include "QuorvanePCFpga.h"
#include "SysMem.h"
#include "Vez2.h"
#include "cifXErrors.h"
#include "cifXToolkit.h"
#include "card.h"
#include "iosLib.h"
#include "regAccess.h"

namespace {

constexpr int kDebugLevel = 5;
constexpr int kDebugDownload = 8;
constexpr int32_t kLogAdrController = 0x3A010000;
constexpr int kDiagText = 307;
constexpr int kDiagModuleMissing = 236;
constexpr int kDiagDownloadFailed = 242;
constexpr const char* kFolder = "ide0:\\QSYSTEM\\FBUSFW\\";
constexpr const char* kSettingsSection = "CmpHilscherCIFX";
constexpr const char* kMemoryOwner = "CmpOrimNetX";
constexpr uint32_t kStatusModuleMemory = 4;  // in the system status block

#define NETXLOAD_DEBUG(level, ...) \
  CL_GlobalDebug::InsertM(CL_NetXDrv::kDebugComponent, CL_NetXDrv::kDebugModule, level, 1, __LINE__, __VA_ARGS__)

void DiagText(const char* pcText) {
  if (g_pDiag != nullptr) g_pDiag->InsertMsgText(kDiagText, 0, GLOBAL_MSG_TYPE_DEFAULT, pcText);
}
void DiagMissing(const char* pcModule) {
  if (g_pDiag != nullptr) g_pDiag->InsertMsg(kDiagModuleMissing, kLogAdrController, GLOBAL_MSG_TYPE_1, pcModule);
}
void DiagDownloadFailed() {
  if (g_pDiag != nullptr) g_pDiag->InsertMsg(kDiagDownloadFailed, kLogAdrController, GLOBAL_MSG_TYPE_1);
}

bool IsProfibus(uint16_t uwType) {
  return uwType == CL_NetXDrv::kFieldbusProfibusMaster || uwType == CL_NetXDrv::kFieldbusProfibusSlave;
}

void OrRouting(uint32_t ulBits) {
  // Hardware type 1 has no routing register.
  if (g_pQuorvanePCFpga == nullptr || g_pQuorvanePCFpga->m_pOptionModuleReg == nullptr) return;
  regWrite32(g_pQuorvanePCFpga->m_pOptionModuleReg, regRead32(g_pQuorvanePCFpga->m_pOptionModuleReg) | ulBits);
}

// A connector parameter's value in place, when it has room for so many
// bits.
void* ValueOf(ICmpIoMgr* pIoMgr, tagIoConfigConnector* pConnector, uint32_t ulId, uint16_t uwBits, RTS_RESULT* pResult) {
  *pResult = ERR_PARAMETER;
  if (pIoMgr == nullptr || pConnector == nullptr) return nullptr;
  IoConfigParameter* pPar = pIoMgr->IIoMgrConfigGetParameter(pConnector, ulId);
  if (pPar == nullptr) {
    *pResult = ERR_NO_OBJECT;
    return nullptr;
  }
  void* pv = pIoMgr->IIoMgrConfigGetParameterValuePointer(pPar, pResult);
  if (*pResult != ERR_OK) return nullptr;
  if (pv == nullptr || pPar->wLen < uwBits) {
    *pResult = ERR_PARAMETER;
    return nullptr;
  }
  return pv;
}

}  // namespace

const char* CL_NetXDrv::ModuleFile(uint16_t uwType, int iChannel) {
  switch (uwType) {
    case kFieldbusCanOpenMaster: return iChannel == 0 ? "com_xc1.nxo" : "com_xc2.nxo";
    case kFieldbusProfibusMaster: return iChannel == 0 ? "dpm_xc0.nxo" : "dpm_xc2.nxo";
    case kFieldbusProfibusSlave: return iChannel == 0 ? "dps_xc0.nxo" : "dps_xc2.nxo";
    case 66: return iChannel == 0 ? "ecs.nxo" : nullptr;
    case 80: return iChannel == 0 ? "nx100pnm.nxo" : nullptr;
    case 83: return iChannel == 0 ? "pns.nxo" : nullptr;
    case 100: return iChannel == 0 ? "nx100eim.nxo" : nullptr;
    case 101:
    case 120: return iChannel == 0 ? "nx100eis.nxo" : nullptr;
    default: return nullptr;
  }
}

int32_t CL_NetXDrv::ReadNetXConnector(tagIoConfigConnector* pConnector, short* psValue) {
  RTS_RESULT r = ERR_OK;
  void* pv = ValueOf(m_pIoMgr, pConnector, kParNetXConnector, 16, &r);
  // A connector without the parameter is not served: unreadable.
  if (pv == nullptr) return r != ERR_OK ? r : ERR_PARAMETER;
  uint16_t uw = 0;
  std::memcpy(&uw, pv, sizeof uw);
  if (uw > kSlotLeft) {
    DiagText("ungültiger Parameterwert für netXConnector");
    return -1;
  }
  if (psValue != nullptr) *psValue = static_cast<short>(uw);
  return 0;
}

int32_t CL_NetXDrv::WriteNetXParameter(tagIoConfigConnector* pConnector, unsigned int uiBoard, unsigned int uiChannel) {
  NETXLOAD_DEBUG(kDebugLevel, "Boardnumber:%i\n", static_cast<int>(uiBoard));
  NETXLOAD_DEBUG(kDebugLevel, "Channelnumber:%i\n", static_cast<int>(uiChannel));
  RTS_RESULT rChannel = ERR_OK, rBoard = ERR_OK;
  void* pvChannel = ValueOf(m_pIoMgr, pConnector, kParChannelNumber, 32, &rChannel);
  if (pvChannel != nullptr) std::memcpy(pvChannel, &uiChannel, 4);
  void* pvBoard = ValueOf(m_pIoMgr, pConnector, kParBoardNumber, 32, &rBoard);
  if (pvBoard != nullptr) std::memcpy(pvBoard, &uiBoard, 4);
  return rChannel != ERR_OK ? rChannel : rBoard;
}

void CL_NetXDrv::SetRecvPktInOwnTask(uint32_t ulBoard, uint32_t ulChannel, int32_t lValue) {
  if (m_pSettings == nullptr) return;
  char acKey[64];
  std::snprintf(acKey, sizeof acKey, "%s.%u.%s.%u.%s", "Device", static_cast<unsigned>(ulBoard), "Channel",
                static_cast<unsigned>(ulChannel), "RecvPktInOwnTask");
  m_pSettings->ISettgSetIntValue(kSettingsSection, acKey, lValue, 10);
}

int32_t CL_NetXDrv::DownloadModule(CIFXHANDLE hSysdevice, unsigned long ulChannel, char* pszFullFilename,
                                   char* pszShortFilename) {
  const int fd = pszFullFilename != nullptr ? vx::open(pszFullFilename, O_RDONLY, 0) : -1;
  if (fd < 0) {
    NETXLOAD_DEBUG(kDebugDownload, "File konnte nicht gefunden werden %s \n",
                   pszFullFilename != nullptr ? pszFullFilename : "");
    DiagText("File konnte nicht gefunden werden");
    return -1;
  }
  const off_t lSize = vx::lseek(fd, 0, SEEK_END);
  NETXLOAD_DEBUG(kDebugDownload, "Filegroesse %i \n", static_cast<int>(lSize));
  const off_t lPos = vx::lseek(fd, 0, SEEK_SET);
  NETXLOAD_DEBUG(kDebugDownload, "lPosSeek %i \n", static_cast<int>(lPos));
  // The card takes no module larger than its module memory: such a file
  // is refused before a byte of it is read.
  uint8_t abStatus[80] = {};
  uint32_t ulRoom = 0;
  if (xSysdeviceInfo(hSysdevice, CIFX_INFO_CMD_SYSTEM_STATUS_BLOCK, sizeof abStatus, abStatus) == CIFX_NO_ERROR)
    std::memcpy(&ulRoom, abStatus + kStatusModuleMemory, sizeof ulRoom);
  int32_t lRet = CIFX_NO_ERROR;
  if (lSize <= 0 || lPos != 0) {
    lRet = lSize == 0 ? CIFX_FILE_SIZE_ZERO : CIFX_FILE_READ_ERROR;
  } else if (static_cast<uint64_t>(lSize) > ulRoom) {
    lRet = CIFX_FILE_LOAD_INSUFF_MEM;
  } else {
    const uint32_t ulSize = static_cast<uint32_t>(lSize);
    RTS_RESULT r = ERR_OK;
    auto* pb = static_cast<uint8_t*>(SysMemTryAllocData(kMemoryOwner, ulSize, &r));
    if (pb == nullptr) {
      lRet = CIFX_FILE_LOAD_INSUFF_MEM;
    } else {
      uint32_t ulDone = 0;
      while (ulDone < ulSize) {
        const ssize_t n = vx::read(fd, reinterpret_cast<char*>(pb) + ulDone, ulSize - ulDone);
        if (n <= 0) break;
        ulDone += static_cast<uint32_t>(n);
      }
      NETXLOAD_DEBUG(kDebugDownload, "lAnzahlBytes %i \n", static_cast<int>(ulDone));
      NETXLOAD_DEBUG(kDebugDownload, "Channelnumber SysDeviceDownload %i \n", static_cast<int>(ulChannel));
      lRet = ulDone == ulSize ? xSysdeviceDownload(hSysdevice, static_cast<uint32_t>(ulChannel), DOWNLOAD_MODE_MODULE,
                                                    pszShortFilename, pb, ulSize, nullptr, nullptr, nullptr)
                              : CIFX_FILE_READ_ERROR;
      SysMemFreeData(kMemoryOwner, pb);
    }
  }
  vx::close(fd);
  NETXLOAD_DEBUG(kDebugDownload, "lRet aus xSysdeviceDownload %i \n", lRet);
  return lRet;
}

int32_t CL_NetXDrv::LoadFirmware(char* pszDeviceName, int iChannel, char* pszFullFilename, char* pszShortFilename) {
  CIFXHANDLE hSys = nullptr;
  if (xSysdeviceOpen(m_hDriver, pszDeviceName, &hSys) != CIFX_NO_ERROR) {
    NETXLOAD_DEBUG(kDebugLevel, "Failed to open the Sysdevice\n");
    DiagText("Failed to open the Sysdevice");
    return -1;
  }
  const int32_t lRet = DownloadModule(hSys, static_cast<unsigned long>(iChannel), pszFullFilename, pszShortFilename);
  if (lRet == CIFX_NO_ERROR || lRet == CIFX_DEV_MODULE_ALREADY_RUNNING) {
    // The channel stays open with its DMA on: the card's I/O runs over it.
    CIFXHANDLE hChannel = nullptr;
    if (xChannelOpen(nullptr, pszDeviceName, static_cast<uint32_t>(iChannel), &hChannel) == CIFX_NO_ERROR) {
      uint32_t ulState = 0;
      const int32_t lDma = xChannelDMAState(hChannel, CIFX_DMA_STATE_ON, &ulState);
      NETXLOAD_DEBUG(kDebugLevel, "DMA-State = %i\n", lDma);
    }
  } else {
    NETXLOAD_DEBUG(kDebugLevel, "DownLoadModule ERROR:%i\n", lRet);
    DiagText("DownLoadModule ERROR");
  }
  xSysdeviceClose(hSys);
  return lRet;
}

int32_t CL_NetXDrv::LoadProfibusCANFirmware(tagIoConfigConnector* pConnector, char* pszFull0, char* pszShort0,
                                            char* pszFull1, char* pszShort1) {
  const bool bCan = pConnector->wType == kFieldbusCanOpenMaster;
  short sNetX = 0;
  if (ReadNetXConnector(pConnector, &sNetX) != 0) {
    NETXLOAD_DEBUG(kDebugLevel, "Parameter netXConnector konnte nicht gelesen werden\n");
    DiagText("Parameter netXConnector konnte nicht gelesen werden");
    return -11;
  }
  const bool bOption = sNetX > 1;
  if (bOption && m_arrptSlot[sNetX]->ucModuleType != (bCan ? kModuleXqC : kModuleXqP)) {
    NETXLOAD_DEBUG(kDebugLevel, bCan ? "kein XQ-C vorhanden\n" : "kein XQ-P vorhanden\n");
    DiagMissing(bCan ? "XQ-C" : "XQ-P");
    return -10;
  }
  int iChannel = -1;
  if (m_arrptSlot[1]->uwFieldbusType == 0)
    iChannel = 1;
  else if (m_arrptSlot[0]->uwFieldbusType == 0)
    iChannel = 0;
  if (iChannel < 0) {
    NETXLOAD_DEBUG(kDebugLevel, "netX schon belegt\n");
    WriteNetXParameter(pConnector, kNoBoard, kNoBoard);
    DiagText("netX schon belegt");
    return -10;
  }
  // XQ-P and XQ-C modules are ports of the on-board netX: board 0.
  char acDevice[sizeof m_arrptDevInstance[1]->szName] = "PCI-netX";
  if (m_arrptDevInstance[1] != nullptr && m_arrptDevInstance[1]->szName[0] != '\0')
    std::memcpy(acDevice, m_arrptDevInstance[1]->szName, sizeof acDevice);
  acDevice[sizeof acDevice - 1] = '\0';
  const int32_t lRet = LoadFirmware(acDevice, iChannel, iChannel == 1 ? pszFull1 : pszFull0,
                                    iChannel == 1 ? pszShort1 : pszShort0);
  if (lRet != CIFX_NO_ERROR && lRet != CIFX_DEV_MODULE_ALREADY_RUNNING) {
    NETXLOAD_DEBUG(kDebugLevel, "Fehler beim Firmwaredownload\n");
    DiagDownloadFailed();
    return lRet;
  }
  // The routing bits by connector kind and channel.
  static constexpr uint32_t kRouting[4][2] = {{0x001, 0x100}, {0x003, 0x300}, {0x020, 0x200}, {0x040, 0x400}};
  OrRouting(kRouting[(bCan ? 2 : 0) + (bOption ? 1 : 0)][iChannel]);
  WriteNetXParameter(pConnector, 0, static_cast<unsigned>(iChannel));
  S_NetXSlot& t = *m_arrptSlot[iChannel];
  t.uwFieldbusType = pConnector->wType;
  t.pConnector = pConnector;
  t.ulBoardNumber = 0;
  t.ulChannelNumber = static_cast<uint32_t>(iChannel);
  SetRecvPktInOwnTask(0, static_cast<uint32_t>(iChannel), 0);
  return 0;
}

int32_t CL_NetXDrv::LoadEthernetFirmware(tagIoConfigConnector* pConnector, char* pszFull, char* pszShort) {
  short sNetX = 0;
  if (ReadNetXConnector(pConnector, &sNetX) != 0) {
    NETXLOAD_DEBUG(kDebugLevel, "Parameter netXConnector konnte nicht gelesen werden\n");
    DiagText("Parameter netXConnector konnte nicht gelesen werden");
    return -11;
  }
  int iSlot = 0;
  int iRecord = 1;
  uint32_t ulBoard = 0;
  if (sNetX > 1) {
    if (m_arrptSlot[sNetX]->ucModuleType != kModuleXqNe) {
      NETXLOAD_DEBUG(kDebugLevel, "kein XQ-NE vorhanden\n");
      DiagMissing("XQ-NE");
      return -10;
    }
    iSlot = sNetX;
    iRecord = sNetX;
    ulBoard = m_arrptSlot[sNetX]->ulBoardNumber;
  }
  char acDevice[sizeof m_arrptDevInstance[1]->szName] = {};
  if (m_arrptDevInstance[iRecord] != nullptr)
    std::memcpy(acDevice, m_arrptDevInstance[iRecord]->szName, sizeof acDevice);
  acDevice[sizeof acDevice - 1] = '\0';
  const int32_t lRet = LoadFirmware(acDevice, 0, pszFull, pszShort);
  if (lRet != CIFX_NO_ERROR && lRet != CIFX_DEV_MODULE_ALREADY_RUNNING) {
    NETXLOAD_DEBUG(kDebugLevel, "Channel schon belegt\n");
    WriteNetXParameter(pConnector, kNoBoard, kNoBoard);
    DiagText("Channel schon belegt");
    return -10;
  }
  if (ulBoard == 0) OrRouting(0x055);
  WriteNetXParameter(pConnector, ulBoard, 0);
  S_NetXSlot& t = *m_arrptSlot[iSlot];
  t.uwFieldbusType = pConnector->wType;
  t.pConnector = pConnector;
  t.ulBoardNumber = ulBoard;
  t.ulChannelNumber = 0;
  return 0;
}

// After a download or reset of the application: the connector takes the
// slot loaded for it at boot, else the controller must restart.
bool CL_NetXDrv::Reattach(tagIoConfigConnector* pConnector, int iSlot, bool bFirstOfKind) {
  S_NetXSlot& t = *m_arrptSlot[iSlot];
  if (t.uwFieldbusType != pConnector->wType || t.bUsed != 0) {
    CL_Vez2::SetResetRelevant(true);
    return false;
  }
  WriteNetXParameter(pConnector, t.ulBoardNumber, t.ulChannelNumber);
  t.pConnector = pConnector;
  t.bUsed = 1;
  if (bFirstOfKind) m_bFirstReassign = false;
  return true;
}

int32_t CL_NetXDrv::LoadFirmwareOnNetX(bool bReassign, tagIoConfigConnector* pConnector) {
  if (pConnector == nullptr) return 1;
  const uint16_t uwType = pConnector->wType;
  NETXLOAD_DEBUG(kDebugLevel, "pConnector Type = %i\n", uwType);
  if (CL_ObjVerwBootStatus::GetQuorvaneBootState() && bReassign) {
    int iSlot;
    if (IsProfibus(uwType)) {
      iSlot = m_bFirstReassign ? 1 : 0;
    } else {
      short sNetX = 0;
      if (ReadNetXConnector(pConnector, &sNetX) != 0) return 0;
      iSlot = sNetX == 1 ? 0 : sNetX;
    }
    Reattach(pConnector, iSlot, IsProfibus(uwType));
    return 0;
  }
  char acFull0[96], acFull1[96];
  char acShort0[CIFX_MAX_SHORT_FILE_NAME_LENGTH], acShort1[CIFX_MAX_SHORT_FILE_NAME_LENGTH];
  const char* pc0 = ModuleFile(uwType, 0);
  const char* pc1 = ModuleFile(uwType, 1);
  if (pc0 == nullptr || uwType == kFieldbusCanOpenMaster) {
    NETXLOAD_DEBUG(kDebugLevel, "unbekannter Feldbustype \n");
    return 1;
  }
  std::snprintf(acShort0, sizeof acShort0, "%s", pc0);
  std::snprintf(acFull0, sizeof acFull0, "%s%s", kFolder, pc0);
  int32_t lRet;
  if (pc1 != nullptr) {
    std::snprintf(acShort1, sizeof acShort1, "%s", pc1);
    std::snprintf(acFull1, sizeof acFull1, "%s%s", kFolder, pc1);
    lRet = LoadProfibusCANFirmware(pConnector, acFull0, acShort0, acFull1, acShort1);
  } else {
    lRet = LoadEthernetFirmware(pConnector, acFull0, acShort0);
  }
  EnumerateIntoDebugLog();
  return lRet;
}

int32_t CL_NetXDrv::LoadCANFirmwareOnNetX(tagIoConfigConnector* pConnector, short* pBoard, short* pChannel,
                                          unsigned int* pNetId, bool bDownload, bool bReassign) {
  if (pConnector == nullptr || pBoard == nullptr || pChannel == nullptr) return -1;
  NETXLOAD_DEBUG(kDebugLevel, "pConnector Type = %i\n", pConnector->wType);
  const int iNetId = pNetId != nullptr ? static_cast<int>(*pNetId) : 0;
  auto logCan = [&] {
    NETXLOAD_DEBUG(kDebugLevel, "CAN-Boardnumber = %i\n", *pBoard);
    NETXLOAD_DEBUG(kDebugLevel, "CAN-ChannelNumber = %i\n", *pChannel);
    NETXLOAD_DEBUG(kDebugLevel, "CAN-Id = %i\n", iNetId);
  };
  if (!bDownload) {
    NETXLOAD_DEBUG(kDebugLevel, "kein Download nötig\n");
    // The channel is the CAN driver's word: only a slot's number is used.
    if (*pChannel >= 0 && *pChannel < 2 && m_arrptSlot[*pChannel]->uwFieldbusType == kFieldbusCanOpenMaster)
      WriteNetXParameter(pConnector, static_cast<unsigned>(*pBoard), static_cast<unsigned>(*pChannel));
    return 0;
  }
  if (CL_ObjVerwBootStatus::GetQuorvaneBootState() && bReassign) {
    const int iSlot = m_bFirstReassign ? 1 : 0;
    if (Reattach(pConnector, iSlot, true)) {
      *pChannel = static_cast<short>(m_arrptSlot[iSlot]->ulChannelNumber);
      *pBoard = static_cast<short>(m_arrptSlot[iSlot]->ulBoardNumber);
      logCan();
    }
    return 0;
  }
  char acFull0[96], acFull1[96];
  char acShort0[] = "com_xc1.nxo";
  char acShort1[] = "com_xc2.nxo";
  std::snprintf(acFull0, sizeof acFull0, "%s%s", kFolder, acShort0);
  std::snprintf(acFull1, sizeof acFull1, "%s%s", kFolder, acShort1);
  const int32_t lRet = LoadProfibusCANFirmware(pConnector, acFull0, acShort0, acFull1, acShort1);
  *pBoard = 0;
  RTS_RESULT r = ERR_OK;
  const void* pv = ValueOf(m_pIoMgr, pConnector, kParChannelNumber, 32, &r);
  int32_t lChannel = kNoBoard;
  if (pv != nullptr) std::memcpy(&lChannel, pv, sizeof lChannel);
  *pChannel = static_cast<short>(lChannel);
  EnumerateIntoDebugLog();
  logCan();
  if (lRet == 0) SetRecvPktInOwnTask(0, static_cast<uint32_t>(lChannel), 1);
  return lRet;
}

int32_t CL_NetXDrv::CleanUsedChannel() {
  for (S_NetXSlot* p : m_arrptSlot) p->bUsed = 0;
  m_bFirstReassign = true;
  return 0;
}

// "major.minor.build.revision" of a channel, or nothing when the driver
// cannot enumerate it.
std::string CL_NetXDrv::ChannelVersion(uint32_t ulBoard, uint32_t ulChannel) {
  CHANNEL_INFORMATION t = {};
  if (m_hDriver == nullptr || xDriverEnumChannels(m_hDriver, ulBoard, ulChannel, sizeof t, &t) != CIFX_NO_ERROR)
    return std::string();
  char ac[48];
  std::snprintf(ac, sizeof ac, "%u.%u.%u.%u", t.usFWMajor, t.usFWMinor, t.usFWBuild, t.usFWRevision);
  return ac;
}

std::string CL_NetXDrv::OptText(int iSlot) {
  const S_NetXSlot& t = *m_arrptSlot[iSlot];
  std::string s;
  switch (t.ucModuleType) {
    case kModuleXqP: s = "XQ-P"; break;
    case kModuleXqC: s = "XQ-C"; break;
    case kModuleXqNe: s = "XQ-NE"; break;
    default: break;
  }
  if (t.ucModuleType == kModuleXqNe && t.uwFieldbusType != 0 && m_hDriver != nullptr) {
    switch (t.uwFieldbusType) {
      case 80: s += "/ PNC="; break;
      case 83: s += "/ PND="; break;
      case 100: s += "/ EIS="; break;
      case 101:
      case 120: s += "/ EIA="; break;
      default: break;
    }
    s += ChannelVersion(t.ulBoardNumber, 0);
  }
  if (s.size() > kOptTextChars) s.resize(kOptTextChars);
  return s;
}

std::string CL_NetXDrv::ControllerType1Text(const char* pcCurrent) {
  const std::string sCurrent = pcCurrent != nullptr ? pcCurrent : "";
  // The netX parts go onto the controller's own text: a text this object
  // wrote itself is not taken as that.
  if (!m_bType1Written || sCurrent != m_sType1Written) m_sType1Own = sCurrent;
  std::string s = m_sType1Own;
  if (m_hDriver != nullptr) {
    for (int iSlot = 0; iSlot < 2; iSlot++) {
      const uint16_t uwType = m_arrptSlot[iSlot]->uwFieldbusType;
      if (uwType == 0) continue;
      switch (uwType) {
        case kFieldbusProfibusMaster: s += "/PBM="; break;
        case kFieldbusProfibusSlave: s += "/PBS="; break;
        case kFieldbusCanOpenMaster: s += "/CAN="; break;
        case 80: s += "/PNC="; break;
        case 83: s += "/PND="; break;
        case 100: s += "/EIS="; break;
        case 101:
        case 120: s += "/EIA="; break;
        default: break;
      }
      s += ChannelVersion(0, static_cast<uint32_t>(iSlot));
    }
  }
  if (s.size() > kControllerType1Chars) s.resize(kControllerType1Chars);
  m_sType1Written = s;
  m_bType1Written = true;
  return s;
}

int32_t CL_NetXDrv::WriteOpt() {
  const std::string sRight = OptText(kSlotRight);
  const std::string sLeft = OptText(kSlotLeft);
  if (g_pQuorvane == nullptr) return 0;
  g_pQuorvane->SetOptRight(sRight.c_str());
  g_pQuorvane->SetOptLeft(sLeft.c_str());
  if (g_pQuorvane->m_pQuorvaneParControllerType1 != nullptr) {
    std::string s = ControllerType1Text(g_pQuorvane->GetControllerType1());
    g_pQuorvane->m_pQuorvaneParControllerType1->SchreibPar(s.data());
  }
  return 0;
}
