// The controller's test aid for the link to the PC-side service.
#include <cstdio>

#include "BootLine.h"
#include "GlobalSeams.h"
#include "Kel7TcpClient.h"
#include "Quorvane.h"
#include "QuorvaneHwType.h"
#include "TimeConvert.h"

namespace {

uint32_t FWVersion() { return g_pQuorvane != nullptr ? g_pQuorvane->GetUINT32FWVersion() : CL_Quorvane::kFWVersion; }

int32_t SysClkRate() { return QuorvaneSysClkRate(0); }

}  // namespace

// Shell: logs in to the boot line's host address on port 50000, reads the
// PC side's time and TCP/IP configuration, logs out and prints the time.
// The login's result when it fails (-117 without a host address).
extern "C" int GetWin(void) {
  if (CL_Kel7TcpClient::m_spfnGetUINT32FWVersion == nullptr)
    GLOBAL_SEAM_LINK(CL_Kel7TcpClient, m_spfnGetUINT32FWVersion, FWVersion);
  if (CL_Kel7TcpClient::m_spfnGetSysClkRate == nullptr && g_pQuorvane != nullptr)
    GLOBAL_SEAM_LINK(CL_Kel7TcpClient, m_spfnGetSysClkRate, SysClkRate);
  CL_Kel7TcpClient client;
  int32_t lResult = client.SendLogin(CL_BootLine::GetHostIPAddrStr(), CL_Kel7TcpClient::kDefaultPort);
  if (lResult != 0) {
    printf("GetWin: login to \"%s\" failed: %d\n", CL_BootLine::GetHostIPAddrStr(), lResult);
    return lResult;
  }
  uint64_t udlTime = 0;
  int16_t wTimeZone = 0;
  uint32_t ulIp = 0, ulMask = 0, ulGateway = 0;
  client.GetWinTime(&udlTime, &wTimeZone);
  client.GetWinTcpIpConfig(&ulIp, &ulMask, &ulGateway);
  client.SendLogout();
  char acTime[40] = "";
  CL_TimeConvert conv;
  conv.SetTime(static_cast<unsigned int>(udlTime));
  conv.GetTimeString(acTime, sizeof acTime);
  printf("winTime : %s\n", acTime);
  return 0;
}
