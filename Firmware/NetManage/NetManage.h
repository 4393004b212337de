#pragma once
// The controller's network management, as far as the Sercos III IP channel
// needs it: the bus network must not overlap the Ethernet port's network.

#include <cstddef>
#include <cstdint>
#include <string>

struct S_NetCalculatorIPAddr;
class CL_Kel7ParZugriffe;

class CL_NetManage {
 public:
  static constexpr int32_t kDiagIpComDeactivated = 328;
  static constexpr int32_t kErrNoSercos3 = -468;

  // Reads address and mask of the Ethernet port and of serc0 and checks
  // whether their networks overlap; writes the master's NRTChannelEnable
  // with the answer (false on overlap; an interface that cannot be read
  // counts as no overlap) and, when it switched the channel off, reports
  // diagnosis 328 "ip com.deact." for the master. -468 without master,
  // else 0.
  static int32_t CheckNetworksOverlapping();

  // The controller's parameters and the runtime settings' keys.
  static constexpr int32_t kParIP_Address = 0x3A000003;
  static constexpr int32_t kParIP_Gateway = 0x3A000004;
  static constexpr int32_t kParIP_SubNetMask = 0x3A000005;
  static constexpr int32_t kParTimer1 = 0x3A00000D;
  static constexpr int32_t kParRemoteCommunicationAccess = 0x3A00004D;
  static constexpr size_t kMacTextBytes = 18;
  static constexpr size_t kKeyBytes = 59;

  // One setting through the controller's IP parameter, stored in the
  // runtime settings when asked and written. 1 success, 0 failure: without
  // controller object or parameter the address and mask count as written
  // (nothing changes), the gateway as failed.
  static int SetIfAddress(const std::string& sAddress, int bPersist);
  static int SetIfMask(const std::string& sMask, int bPersist);
  static int SetGateway(const std::string& sGateway, int bPersist);
  // Address and mask together, then the overlap with serc0: 1 when the
  // check ran; the texts are stored as asked when the write succeeded.
  static int SetIPAddressSettings(const std::string& sAddress, const std::string& sMask, int bPersistAddress,
                                  int bPersistMask);
  // An address a controller may take: first octet neither 0 nor 127,
  // fourth not 0. 0 with *pbValid set; -6201 for null; the text form also
  // -6206 for text that is no address.
  static int32_t IsIPAddressValid(const S_NetCalculatorIPAddr* pAddr, int* pbValid);
  static int32_t IsIPAddressValid(const char* pcAddress, int* pbValid);

  // The Ethernet interface's settings as text (empty on failure).
  static std::string GetIfAddress();
  static void GetIfAddress(char* pcAddress);
  static std::string GetIfMask();
  static int32_t GetIfMaskInt32();
  static std::string GetIfBroadcast();
  // The controller's IP_Gateway parameter; empty when it cannot be read.
  static std::string GetGateway();
  // "%02x:..." of the Ethernet interface, read once it can be; empty
  // before.
  static std::string GetMacAddress();
  // The limited broadcast's route out of the Ethernet interface, through
  // the address given or the interface's own; mRouteAdd's result.
  static int UpdateRoutingTable(const char* pcAddress);
  // Every route through the interface gone, its broadcast address kept.
  static int delRouteToIf(const char* pcIfName);

  // The Internet checksum: 16-bit little-endian words (an odd last byte
  // low), carries folded, complemented.
  static uint16_t GetChecksum(const void* pData, size_t n);
  // The UDP checksum over the IPv4 pseudo header (protocol 17 always) and
  // the segment.
  static uint16_t GetUdpChecksum(const char* pcSource, const char* pcDest, int lProtocol, const void* pSegment,
                                 size_t n);

  // A raw IPv4 socket, its header included when asked; -1 on failure.
  static int SocketRaw(int bHeaderIncluded);
  // Sends the data (a length below 1: its text length) to the destination
  // and port; with the header included behind an IPv4 header of its own
  // (total length in host order, time to live 1, the protocol and both
  // addresses). The send's result, -1 when the option cannot be read.
  static int SendtoRaw(int iSocket, const char* pcSource, const char* pcDest, int lPort, int lProtocol,
                       const void* pData, int lLength);
  // One UDP datagram with its checksum over the pseudo header through a
  // raw socket of its own: the bytes sent, headers included, or -1.
  static int SendUdpRaw(int lSourcePort, int lDestPort, const char* pcSource, const char* pcDest, const void* pData,
                        int lLength);

  // Controller parameters: a number (0 when unreadable), a number's text,
  // a text of at most size - 1 characters; "error: object doesn't exist"
  // for a null object, "error: unknown" for a failed read.
  static int32_t GetParameter_INT32ToINT32(int32_t lLogAdr);
  static std::string GetParameter_INT32ToString(CL_Kel7ParZugriffe* pObj, int32_t lLogAdr);
  static std::string GetParameter_StringToString(CL_Kel7ParZugriffe* pObj, int32_t lLogAdr, size_t size);

  // A copy with every line feed a blank.
  static std::string CleanString(const std::string& s);
  // Copies n bytes; the position behind them.
  static uint8_t* TypeToBuff(uint8_t* pDest, const void* pSource, size_t n);

  // The management datagram. Scrambling XORs byte i with key byte i mod
  // 59; twice restores. The key starts empty (all zero: no scrambling)
  // until the server sets it.
  static void SetScramblingKey(const uint8_t (&aucKey)[kKeyBytes]);
  static void EncodeDecode(uint8_t* pData, size_t n);
  // Whether the checksum at the offset matches; the bytes are as before.
  static int GetChecksumIsOk(uint8_t* pData, size_t n, size_t offChecksum);
  // Whether the datagram is for this controller (length, checksum, total
  // length, address text); its command and header word.
  static int CheckHeader(uint8_t* pData, size_t n, uint32_t* pulCommand, uint16_t* puwWord);
  // The cells of a data block of n bytes, at most lMax, each cut to 200
  // characters; how many. A block size above n or below 8 gives none.
  static int GetDataBlockFormatString(uint8_t* pBlock, size_t n, std::string* pCells, int lMax,
                                      uint32_t* pulBlockSize = nullptr, uint16_t* puwFormat = nullptr);
  static constexpr size_t kHeaderBytes = 30;
  static constexpr size_t kChecksumOffset = 24;
  static constexpr size_t kCellChars = 200;

  static char s_pcMyMacAddress[kMacTextBytes];
  static int bMyMacAddressWasRead;
  static uint8_t s_aucKey[kKeyBytes];
};

extern "C" {
// Shell: module 41, submodule 1 at level 8 (on) or 0, the debug log on or
// off.
int NetmanageDebugLowOn(void);
int NetmanageDebugOff(void);
// Shell: "Gateway: <GetGateway>".
int FS_GetGateway(void);
}
