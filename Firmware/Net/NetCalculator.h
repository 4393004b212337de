#pragma once
// IPv4 arithmetic of the controller: parsing and formatting dotted
// addresses, netmasks and network ids, host addresses of a network with a
// reserve kept back at its top, ranges, overlaps, and the address, mask
// and MTU of the controller's two interfaces (the Sercos III IP channel
// serc0 and the Ethernet port). No state: every operation is static and
// returns 0 or one of the codes below.

#include <cstdint>

struct S_NetCalculatorIPAddr {
  uint8_t ucAddr1;  // leftmost, most significant
  uint8_t ucAddr2;
  uint8_t ucAddr3;
  uint8_t ucAddr4;
};
static_assert(sizeof(S_NetCalculatorIPAddr) == 4);

struct S_NetCalculatorIPAddrBase {
  uint8_t ucNet1, ucNet2, ucNet3, ucNet4;
  uint8_t ucHost1, ucHost2, ucHost3, ucHost4;
};

struct S_NetCalculatorIPAddrRange {
  int32_t bValid;
  S_NetCalculatorIPAddr stFirst;
  S_NetCalculatorIPAddr stLast;
};

class CL_NetCalculator {
 public:
  static constexpr int32_t kErrNull = -6201;
  static constexpr int32_t kErrNoNetID = -6202;
  static constexpr int32_t kErrHostIndex = -6203;
  static constexpr int32_t kErrNoNetmask = -6204;
  static constexpr int32_t kErrRange = -6205;
  static constexpr int32_t kErrNoAddress = -6206;
  static constexpr int32_t kErrSetMTU = -6211;

  // Records.
  static int32_t IsIPAddrValid(const S_NetCalculatorIPAddr* pAddr, bool* pbValid);
  static int32_t IsNetID(const S_NetCalculatorIPAddr* pAddr, const S_NetCalculatorIPAddr* pMask, bool* pbResult);
  static int32_t IsNetmask(const S_NetCalculatorIPAddr* pMask, bool* pbResult, uint32_t* pulBitCount = nullptr);
  static int32_t ToBitCount(const S_NetCalculatorIPAddr* pMask, uint32_t* pulBitCount);
  static int32_t InvertIPAddr(const S_NetCalculatorIPAddr* pAddr, S_NetCalculatorIPAddr* pOut);
  static int32_t InvertIPAddr(const S_NetCalculatorIPAddr* pAddr, uint32_t* pulOut);
  static int32_t ToUINT32(const S_NetCalculatorIPAddr* pAddr, uint32_t* pulOut);
  static int32_t ToUINT32LSBOrder(const S_NetCalculatorIPAddr* pAddr, uint32_t* pulOut);
  static int32_t ToUINT32LSBOrder(uint32_t ulIn, uint32_t* pulOut);
  static int32_t ToUINT32HSBOrder(uint32_t ulIn, uint32_t* pulOut);
  static int32_t ToIPAddr(uint32_t ulValue, S_NetCalculatorIPAddr* pOut);
  static int32_t Compare(const S_NetCalculatorIPAddr* pA, const S_NetCalculatorIPAddr* pB, int32_t* plOrder);
  static int32_t ToIPAddrBase(const S_NetCalculatorIPAddr* pAddr, const S_NetCalculatorIPAddr* pMask,
                              S_NetCalculatorIPAddrBase* pOut);
  static int32_t GetNetID(const S_NetCalculatorIPAddr* pAddr, const S_NetCalculatorIPAddr* pMask,
                          S_NetCalculatorIPAddr* pOut);
  static int32_t GetHostAddressesCount(const S_NetCalculatorIPAddr* pMask, uint32_t ulReserve, uint32_t* pulCount);
  static int32_t GetBroadcastAddress(const S_NetCalculatorIPAddr* pNetID, const S_NetCalculatorIPAddr* pMask,
                                     S_NetCalculatorIPAddr* pOut);
  static int32_t GetHostAddress(const S_NetCalculatorIPAddr* pNetID, const S_NetCalculatorIPAddr* pMask,
                                uint32_t ulReserve, uint32_t ulIndex, S_NetCalculatorIPAddr* pOut);
  static int32_t GetHostAddressRange(const S_NetCalculatorIPAddr* pNetID, const S_NetCalculatorIPAddr* pMask,
                                     uint32_t ulReserve, S_NetCalculatorIPAddrRange* pOut);
  static int32_t IsIPAddrRange(const S_NetCalculatorIPAddrRange* pRange, bool* pbResult);
  static int32_t IsIPAddrInRange(const S_NetCalculatorIPAddr* pAddr, const S_NetCalculatorIPAddrRange* pRange,
                                 bool* pbResult);
  static int32_t IsIPAddrInNet(const S_NetCalculatorIPAddr* pAddr, const S_NetCalculatorIPAddr* pNetID,
                               const S_NetCalculatorIPAddr* pMask, uint32_t ulReserve, bool* pbResult);
  static int32_t IsNetOverlapping(const S_NetCalculatorIPAddr* pNet1, const S_NetCalculatorIPAddr* pMask1,
                                  const S_NetCalculatorIPAddr* pNet2, const S_NetCalculatorIPAddr* pMask2,
                                  bool* pbResult);
  static int32_t IncrementNetID(const S_NetCalculatorIPAddr* pNetID, const S_NetCalculatorIPAddr* pMask,
                                S_NetCalculatorIPAddr* pOut, int32_t lStep);
  // Texts need 16 bytes, a range 32.
  static int32_t ToString(const S_NetCalculatorIPAddr* pAddr, char* pcOut);
  static int32_t ToString(const S_NetCalculatorIPAddrBase* pBase, char* pcOut);
  static int32_t ToString(const S_NetCalculatorIPAddrRange* pRange, char* pcOut);
  static int32_t ToString(uint32_t ulValue, char* pcOut);

  // Texts.
  static int32_t IsIPAddr(const char* pcText, S_NetCalculatorIPAddr* pAddr, int32_t* plFields, bool* pbResult);
  static int32_t ParseIPAddr(const char* pcText, S_NetCalculatorIPAddr* pAddr);
  static int32_t IsIPAddrValid(const char* pcText, int32_t* plFields, bool* pbValid);
  static int32_t IsIPAddrValid(const char* pcText, bool* pbValid);
  static int32_t ToUINT32(const char* pcText, uint32_t* pulOut);
  static int32_t ToUINT32LSBOrder(const char* pcText, uint32_t* pulOut);
  static int32_t IsNetmask(const char* pcText, bool* pbResult, uint32_t* pulBitCount = nullptr);
  static int32_t ToBitCount(const char* pcText, uint32_t* pulBitCount);
  static int32_t Compare(const char* pcA, const char* pcB, int32_t* plOrder);
  static int32_t GetNetID(const char* pcAddr, const char* pcMask, S_NetCalculatorIPAddr* pOut);
  static int32_t IsIPAddrInNet(const char* pcAddr, const char* pcNetID, const char* pcMask, uint32_t ulReserve,
                               bool* pbResult);
  static int32_t IsNetOverlapping(const char* pcNet1, const char* pcMask1, const char* pcNet2, const char* pcMask2,
                                  bool* pbResult);

  // Interfaces.
  static int32_t ReadIPAddr(const char* pcIf, char* pcOut);
  static int32_t ReadIPAddr(const char* pcIf, S_NetCalculatorIPAddr* pOut);
  static int32_t ReadSubnetmask(const char* pcIf, S_NetCalculatorIPAddr* pOut);
  static int32_t ReadSubnetmask(const char* pcIf, char* pcOut);
  static int32_t ReadIPAddrSerc(char* pcOut);
  static int32_t ReadIPAddrSerc(S_NetCalculatorIPAddr* pOut);
  static int32_t ReadSubnetmaskSerc(char* pcOut);
  static int32_t ReadSubnetmaskSerc(S_NetCalculatorIPAddr* pOut);
  static int32_t ReadIPAddrFei(char* pcOut);
  static int32_t ReadIPAddrFei(S_NetCalculatorIPAddr* pOut);
  static int32_t ReadSubnetmaskFei(char* pcOut);
  static int32_t ReadSubnetmaskFei(S_NetCalculatorIPAddr* pOut);
  // The IP channel's MTU from its network driver; -4 while there is none.
  static int32_t ReadMTUSerc(uint16_t* puwMTU);
  static int32_t SetMTU(const char* pcIf, uint16_t uwMTU);
  static int32_t SetMTUSerc(uint16_t uwMTU);
  static int32_t SetMTUFei(uint16_t uwMTU);

  // The IP channel's driver's MTU query; set by that driver's module
  // (null until the IP channel driver exists).
  static int32_t (*m_pfnSercMTUGet)(uint16_t* puwMTU);
};

// Shell: a worked example on 192.168.5.1, 255.255.252.0 and 192.168.0.0;
// an address split by 255.255.252.0; the host count of a mask; the text
// checks on one text. Each prints its lines and returns 0 or the code.
int NetCalculatorShow();
int NetCalculatorShowIPAddrBase(const char* pszIPAddr);
int NetCalculatorShowHostaddressCount(const char* pszNetmask);
int netcalculator_test(const char* pszIPAddr);
