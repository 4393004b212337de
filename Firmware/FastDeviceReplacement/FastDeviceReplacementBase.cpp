// A device family of the firmware database: its files, the newest one and
// the devices that need it.
#include "FastDeviceReplacementBase.h"

#include <cstring>
#include <exception>
#include <utility>

#include "FastDeviceReplacementBaseFile.h"
#include "FastDeviceReplacementCommon.h"
#include "FastDeviceReplacementException.h"
#include "FastDeviceReplacementSlave.h"
#include "FastDeviceReplacementUtility.h"
#include "Quorvane.h"
#include "Sercos3Slave.h"

namespace {

using E = CL_FastDeviceReplacementException;

#define TRACE(...) fdr::Trace(fdr::kDebugBase, 8, __LINE__, __VA_ARGS__)

}  // namespace

CL_FastDeviceReplacementBase::CL_FastDeviceReplacementBase(std::string strDatabasePath, std::string strDevType,
                                                           std::string strFileSuffix,
                                                           std::vector<std::string>& vecVendorDeviceIds,
                                                           tSercos3ConfigInfo* pSercos3ConfigInfo)
    : m_strDatabasePath(std::move(strDatabasePath)),
      m_strDevType(std::move(strDevType)),
      m_strFileSuffix(std::move(strFileSuffix)),
      m_pSercos3ConfigInfo(pSercos3ConfigInfo),
      m_vecVendorDeviceIds(vecVendorDeviceIds),
      m_semTransfer(semCCreate(SEM_Q_PRIORITY, 9)) {}

CL_FastDeviceReplacementBase::~CL_FastDeviceReplacementBase() {
  while (!m_vecFirmwareDownloadDatabase.empty()) {
    delete m_vecFirmwareDownloadDatabase.back();
    m_vecFirmwareDownloadDatabase.pop_back();
  }
  if (m_semTransfer != nullptr) semDelete(m_semTransfer);
}

bool CL_FastDeviceReplacementBase::OnPhase2() {
  fdr::Trace(fdr::kDebugBase, 5, __LINE__, "ENTRY %s\n", __func__);
  if (g_pQuorvane == nullptr) throw E(E::E_FDR_ERROR_NO_CONTROLLER);
  bool bResult = false;
  try {
    readDatabase();
    bResult = identifyDownloads();
  } catch (const E& e) {
    e.InsertErrorInMsgLogger();
    bResult = false;
  }
  fdr::Trace(fdr::kDebugBase, 5, __LINE__, "EXIT  %s\n", __func__);
  return bResult;
}

void CL_FastDeviceReplacementBase::readDatabase() {
  const std::vector<std::string> vecNames =
      CL_FastDeviceReplacementUtility::IdentifyFirmwareFileNames(m_strDatabasePath, m_strFileSuffix);
  for (auto it = vecNames.rbegin(); it != vecNames.rend(); ++it) {
    CL_FastDeviceReplacementBaseFile* pFile = getFileObject();
    m_vecFirmwareDownloadDatabase.push_back(pFile);
    pFile->Init(*it, m_strDatabasePath);
  }
}

CL_FastDeviceReplacementBaseFile* CL_FastDeviceReplacementBase::getNewestFirmwareFile(std::string strFW_Version) {
  CL_FastDeviceReplacementBaseFile* pBest = nullptr;
  uint32_t ulMax = 0;
  TRACE("m_vecFirmwareDownloadDatabase.size : %i\n", static_cast<int>(m_vecFirmwareDownloadDatabase.size()));
  for (CL_FastDeviceReplacementBaseFile* pFile : m_vecFirmwareDownloadDatabase) {
    TRACE("strFileName : %s\n", pFile->GetFileName().c_str());
    TRACE("strDevType : %s\n", pFile->GetDevType().c_str());
    if (pFile->GetDevType() != m_strDevType || !compareDescription(pFile->GetDescription())) continue;
    TRACE("ulVersionFirmwareFile : 0x%x\n", pFile->GetVersion());
    TRACE("ulVersionFirmwareFileCompare : 0x%x\n", ulMax);
    if (pFile->GetVersion() > ulMax) {
      pBest = pFile;
      ulMax = pFile->GetVersion();
    }
  }
  if (pBest == nullptr) return nullptr;
  const uint32_t ulSlave = static_cast<uint32_t>(CL_Sercos3Slave::VersionToInt32(strFW_Version.c_str()));
  TRACE("strFW_Version : %s\n", strFW_Version.c_str());
  TRACE("ulFW_VersionSlave : 0x%X\n", ulSlave);
  return pBest->GetVersion() == ulSlave ? nullptr : pBest;
}

bool CL_FastDeviceReplacementBase::checkVendorDeviceId(std::string strVendorDeviceId) {
  for (const std::string& str : m_vecVendorDeviceIds)
    if (str == strVendorDeviceId) return true;
  return false;
}

bool CL_FastDeviceReplacementBase::isSlaveAlreadyInContainer(std::string& strIPAddress) {
  for (CL_FastDeviceReplacementSlave* p : m_vecSlaves)
    if (p->GetIPAddress() == strIPAddress) return true;
  return false;
}

bool CL_FastDeviceReplacementBase::identifyDownloads() {
  fdr::Trace(fdr::kDebugBase, 5, __LINE__, "ENTRY %s\n", __func__);
  if (m_pSercos3ConfigInfo == nullptr || m_pSercos3ConfigInfo->NumOfEntries == 0) return false;
  // The table holds at most its places, whatever its count says.
  const int lEntries = m_pSercos3ConfigInfo->NumOfEntries < kSercos3ConfigInfoEntries
                           ? m_pSercos3ConfigInfo->NumOfEntries
                           : kSercos3ConfigInfoEntries;
  bool bResult = false;
  for (int i = 0; i < lEntries; i++) {
    tSercos3ConfigInfoEntry& rEntry = m_pSercos3ConfigInfo->aSCIEntry[i];
    if (rEntry.WorkingState != 1) continue;
    const std::string strVendorDeviceId = fdr::EntryText(rEntry.VendorDeviceId);
    TRACE("uwVendorCode: %i\n", rEntry.VendorCode);
    TRACE("strVendorDeviceId: %s\n", strVendorDeviceId.c_str());
    if (rEntry.VendorCode != 1 || !checkVendorDeviceId(strVendorDeviceId)) continue;
    if (m_vecFirmwareDownloadDatabase.empty()) throw E(E::E_FDR_ERROR_NO_FW_FILE);
    CL_FastDeviceReplacementBaseFile* pFile = getNewestFirmwareFile(fdr::EntryText(rEntry.FW_Version));
    if (pFile == nullptr) continue;
    std::string strDstIPAddress = fdr::EntryText(rEntry.IPAddress);
    TRACE("strDstIPAddress: %s\n", strDstIPAddress.c_str());
    try {
      try {
        const std::string strMACAddress = getMACAddress(rEntry);
        if (!isSlaveAlreadyInContainer(strDstIPAddress)) {
          TRACE("+++++++++ do Fast Device Replacement +++++++++\n");
          TRACE("strDstIPAddress: %s\n", strDstIPAddress.c_str());
          TRACE("strVendorDeviceId: %s\n", strVendorDeviceId.c_str());
          TRACE("+++++++++++++++++++++++++++++++++++++++++++++++\n");
          auto* pSlave = new CL_FastDeviceReplacementSlave(strDstIPAddress, strMACAddress, pFile,
                                                           rEntry.stLogicalAddress, m_semTransfer);
          try {
            m_vecSlaves.push_back(pSlave);
          } catch (...) {
            delete pSlave;
            throw;
          }
        }
      } catch (const std::exception&) {
        throw E(E::E_FDR_ERROR_STD_EXCEPTION, rEntry.stLogicalAddress);
      }
    } catch (const E& e) {
      e.InsertErrorInMsgLogger(rEntry.stLogicalAddress);
    }
    bResult = true;
  }
  fdr::Trace(fdr::kDebugBase, 5, __LINE__, "EXIT  %s\n", __func__);
  return bResult;
}

int FastDeviceReplacementBaseDebugOn(void) { return fdr::DebugSwitch(fdr::kDebugBase, true); }
int FastDeviceReplacementBaseDebugOff(void) { return fdr::DebugSwitch(fdr::kDebugBase, false); }
