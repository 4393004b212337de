// The drive families: the description they take and the drives' MAC
// addresses.
#include "FastDeviceReplacementD1D2.h"

#include <cstdio>
#include <cstring>

#include "FastDeviceReplacementCommon.h"
#include "FastDeviceReplacementException.h"
#include "FastDeviceReplacementUtility.h"
#include "Sercos3Slave.h"

namespace {

using E = CL_FastDeviceReplacementException;

}  // namespace

CL_FastDeviceReplacementD1D2::~CL_FastDeviceReplacementD1D2() = default;

CL_FastDeviceReplacementBaseFile* CL_FastDeviceReplacementD1D2::getFileObject() {
  return new CL_FastDeviceReplacementD1D2File();
}

bool CL_FastDeviceReplacementD1D2::compareDescription(std::string strDescription) {
  return strDescription == strDESCRIPTION_IN_FW_FILE;
}

std::string CL_FastDeviceReplacementD1D2::getMACAddress(tSercos3ConfigInfoEntry& rEntry) {
  const uint32_t ulFW_VersionSlave =
      static_cast<uint32_t>(CL_Sercos3Slave::VersionToInt32(fdr::EntryText(rEntry.FW_Version).c_str()));
  if (ulFW_VersionSlave >= ulFDR_S3_SLAVE_VERSION_MAC_ADDRESS_VALID) return fdr::EntryText(rEntry.MACAddress);
  fdr::Trace(fdr::kDebugD1D2, 8, __LINE__, "ulFW_VersionSlave < ulFDR_S3_SLAVE_VERSION_MAC_ADDRESS_VALID\n");
  const std::string strIPAddress = fdr::EntryText(rEntry.IPAddress);
  STATUS statResult = ERROR;
  for (int i = 0; i < kMaxPings && statResult != OK; i++)
    statResult = CL_FastDeviceReplacementUtility::SendPing(strIPAddress);
  if (statResult != OK) {
    fdr::Trace(fdr::kDebugD1D2, 8, __LINE__, "statResult: %i\n", static_cast<int>(statResult));
    throw E(E::E_FDR_ERROR_NO_PING_MAC);
  }
  unsigned char auc[6] = {};
  CL_FastDeviceReplacementUtility::GetMACAddress(strIPAddress.c_str(), auc);
  char ac[18];
  std::snprintf(ac, sizeof ac, "%02x:%02x:%02x:%02x:%02x:%02x", auc[0], auc[1], auc[2], auc[3], auc[4], auc[5]);
  return ac;
}

int FastDeviceReplacementD1D2DebugOn(void) { return fdr::DebugSwitch(fdr::kDebugD1D2, true); }
int FastDeviceReplacementD1D2DebugOff(void) { return fdr::DebugSwitch(fdr::kDebugD1D2, false); }
