#pragma once
// What every step of a device replacement uses: one ping, the MAC address
// by ARP, the version text, the firmware file names of a directory, the
// reset telegrams' sending, and the test switch.

#include <cstdint>
#include <string>
#include <vector>

#include "vxWorks.h"

// The test switch, bits of CL_FastDeviceReplacementUtility's
// E_FDR_UTILITY_TEST_SWITCH.
extern uint32_t g_ulFastDeviceReplacementTestSwitch;

class CL_FastDeviceReplacementUtility {
 public:
  // One prepared telegram; the buffer belongs to whoever prepared the list.
  struct S_UDPSendBuffer {
    char* pcBuffer;
    int32_t iBufferLen;
  };

  // tftp_off: every transfer counts as done and nothing is sent;
  // show_udp_buffer: each reset telegram goes to the debug log.
  enum E_FDR_UTILITY_TEST_SWITCH : uint32_t { off = 0x0, tftp_off = 0x1, show_udp_buffer = 0x2 };

  virtual ~CL_FastDeviceReplacementUtility();

  // One echo request ("-silent", the command's 1000 ms); OK when answered.
  static STATUS SendPing(const std::string& strIPAddress);
  // The six MAC bytes of the address by one ARP try of one tick; error 22
  // without address or buffer, 21 when unresolved.
  static void GetMACAddress(const char* pcIPAddress, unsigned char* pucMACAddress);
  // "V" (last group 0) or "T", then four groups of at least two digits:
  // v / 1000000, v % 1000000 / 10000, v % 10000 / 100, v % 100.
  static std::string VersionToString(uint32_t ulVersion);
  // The entries of the directory whose extension (after the last ".", the
  // whole name without one) is the suffix, case counting, in listing
  // order; none when the directory cannot be opened.
  static std::vector<std::string> IdentifyFirmwareFileNames(const std::string& strDirectory,
                                                            const std::string& strSuffix);
  // Each buffer as one datagram to the address (first octet in the low
  // byte) and port; error 24 without socket, 32 for a datagram not sent
  // whole (the rest then stays unsent).
  static void SendUDPTelegrams(uint32_t& ulAddress, uint16_t uwPort, std::vector<S_UDPSendBuffer>& vecBuffers);

  // The platform's ping command and TFTP put; tests put doubles here.
  static int (*s_pfnPingCommand)(int argc, char** argv);
  static int (*s_pfnTftpPut)(const char* pcServer, const char* pcLocalFile, const char* pcRemoteFile, int bOctet,
                             int bProgress);
};

// Shell.
int ExecFastDeviceReplacementSetTestSwitch(uint32_t ulValue);
int FastDeviceReplacementUtilityDebugOn(void);
int FastDeviceReplacementUtilityDebugOff(void);
