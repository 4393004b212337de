// Ping, ARP, version texts, firmware file names and the reset telegrams'
// sending of the device replacement.
#include "FastDeviceReplacementUtility.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

#include "FastDeviceReplacementCommon.h"
#include "FastDeviceReplacementException.h"
#include "GlobalDebug.h"
#include "card.h"
#include "iosLib.h"
#include "ipcomNet.h"
#include "routeSock.h"

uint32_t g_ulFastDeviceReplacementTestSwitch = 0;

int (*CL_FastDeviceReplacementUtility::s_pfnPingCommand)(int, char**) = ipnet_cmd_ping;
int (*CL_FastDeviceReplacementUtility::s_pfnTftpPut)(const char*, const char*, const char*, int, int) =
    iptftp_client_put;

namespace {

using E = CL_FastDeviceReplacementException;

}  // namespace

CL_FastDeviceReplacementUtility::~CL_FastDeviceReplacementUtility() = default;

STATUS CL_FastDeviceReplacementUtility::SendPing(const std::string& strIPAddress) {
  std::vector<char> vecHost(strIPAddress.begin(), strIPAddress.end());
  vecHost.push_back('\0');
  char acCommand[] = "ping", acSilent[] = "-silent";
  char* apcArgs[] = {acCommand, acSilent, vecHost.data(), nullptr};
  const int lResult = s_pfnPingCommand(3, apcArgs);
  fdr::Trace(fdr::kDebugUtility, __LINE__, "SendPing(%s): %d\n", vecHost.data(), lResult);
  return lResult == 0 ? OK : ERROR;
}

void CL_FastDeviceReplacementUtility::GetMACAddress(const char* pcIPAddress, unsigned char* pucMACAddress) {
  if (pcIPAddress == nullptr || pucMACAddress == nullptr) throw E(E::E_FDR_ERROR_ARP_NULL_POINTER);
  if (arpResolve(pcIPAddress, reinterpret_cast<char*>(pucMACAddress), 1, 1) != OK)
    throw E(E::E_FDR_ERROR_ARP_RESOLVE);
}

std::string CL_FastDeviceReplacementUtility::VersionToString(uint32_t ulVersion) {
  char ac[32];
  std::snprintf(ac, sizeof ac, "%c%02u.%02u.%02u.%02u", ulVersion % 100 == 0 ? 'V' : 'T',
                static_cast<uint16_t>(ulVersion / 1000000), static_cast<uint16_t>(ulVersion % 1000000 / 10000),
                static_cast<uint16_t>(ulVersion % 10000 / 100), static_cast<uint16_t>(ulVersion % 100));
  return ac;
}

std::vector<std::string> CL_FastDeviceReplacementUtility::IdentifyFirmwareFileNames(const std::string& strDirectory,
                                                                                    const std::string& strSuffix) {
  std::vector<std::string> vecNames;
  DIR* pDir = vx::opendir(strDirectory.c_str());
  if (pDir == nullptr) return vecNames;
  while (const dirent* pEntry = vx::readdir(pDir)) {
    const std::string strName = pEntry->d_name;
    if (strName == "." || strName == "..") continue;
    const size_t dot = strName.rfind('.');
    const std::string strExtension = dot == std::string::npos ? strName : strName.substr(dot + 1);
    if (strExtension == strSuffix) vecNames.push_back(strName);
  }
  vx::closedir(pDir);
  return vecNames;
}

void CL_FastDeviceReplacementUtility::SendUDPTelegrams(uint32_t& ulAddress, uint16_t uwPort,
                                                       std::vector<S_UDPSendBuffer>& vecBuffers) {
  const int s = vx::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s < 0) throw E(E::E_FDR_ERROR_NO_SOCKET);
  // The telegrams go to the bus network's broadcast address.
  const int lOn = 1;
  vx::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &lOn, sizeof lOn);
  sockaddr_in stTo{};
  stTo.sin_family = AF_INET;
  stTo.sin_port = htons(uwPort);
  stTo.sin_addr.s_addr = ulAddress;
  for (const S_UDPSendBuffer& st : vecBuffers) {
    if ((g_ulFastDeviceReplacementTestSwitch & CL_FastDeviceReplacementUtility::show_udp_buffer) != 0) {
      fdr::Trace(fdr::kDebugUtility, __LINE__, "iBufferLen: %i\n", static_cast<int>(st.iBufferLen));
      fdr::Trace(fdr::kDebugUtility, __LINE__, "pcBuffer: %p\n", static_cast<void*>(st.pcBuffer));
      for (int32_t i = 0; st.pcBuffer != nullptr && i < st.iBufferLen; i++)
        fdr::Trace(fdr::kDebugUtility, __LINE__, "pcBuffer[%i]: 0x%x\n", static_cast<int>(i),
                   static_cast<unsigned char>(st.pcBuffer[i]));
    }
    const ssize_t n = st.pcBuffer == nullptr || st.iBufferLen < 0
                          ? -1
                          : vx::sendto(s, st.pcBuffer, static_cast<size_t>(st.iBufferLen), 0,
                                       reinterpret_cast<const sockaddr*>(&stTo), sizeof stTo);
    if (n != st.iBufferLen) {
      vx::close(s);
      throw E(E::E_FDR_ERROR_RESET);
    }
  }
  vx::close(s);
}

int ExecFastDeviceReplacementSetTestSwitch(uint32_t ulValue) {
  printf("g_ulFastDeviceReplacementTestSwitch old value: 0x%x\n", g_ulFastDeviceReplacementTestSwitch);
  g_ulFastDeviceReplacementTestSwitch = ulValue;
  printf("g_ulFastDeviceReplacementTestSwitch new value: 0x%x\n", g_ulFastDeviceReplacementTestSwitch);
  printf("\n");
  printf("g_ulFastDeviceReplacementTestSwitch possible bits to set:\n");
  printf("\t off               = 0x00000000\n");
  printf("\t tftp_off          = 0x00000001\n");
  printf("\t show_udp_buffer   = 0x00000002\n");
  return 0;
}

int FastDeviceReplacementUtilityDebugOn(void) { return fdr::DebugSwitch(fdr::kDebugUtility, true); }
int FastDeviceReplacementUtilityDebugOff(void) { return fdr::DebugSwitch(fdr::kDebugUtility, false); }
