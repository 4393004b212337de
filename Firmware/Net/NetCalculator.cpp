#include "NetCalculator.h"

#include <cstdio>
#include <cstring>

#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Kel7Parameter.h"
#include "ifLib.h"
#include "ipcomNet.h"

GLOBAL_SEAM_DEFINE(CL_NetCalculator, m_pfnSercMTUGet, "Sercos III IP channel", 10, E_SeamNeed::AtBootEnd);

namespace {

constexpr int kDebugComponent = 122;
constexpr int kDebugModule = 1;
constexpr const char* kSerc = "serc0";
constexpr int32_t kNoDriver = -4;

uint32_t Value(const S_NetCalculatorIPAddr* p) {
  return static_cast<uint32_t>(p->ucAddr1) << 24 | static_cast<uint32_t>(p->ucAddr2) << 16 |
         static_cast<uint32_t>(p->ucAddr3) << 8 | p->ucAddr4;
}

S_NetCalculatorIPAddr Addr(uint32_t v) {
  return S_NetCalculatorIPAddr{static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                               static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// Prefix length of a netmask; -1 for a value that is none.
int Prefix(uint32_t m) {
  int n = 0;
  uint32_t v = m;
  while (v & 0x80000000u) v <<= 1, n++;
  return v == 0 && m != 0xFFFFFFFFu ? n : -1;
}

bool NetIdRule(uint32_t a, uint32_t m) {
  const uint32_t first = a >> 24;
  return first != 0 && first != 127 && (a & m) == a;
}

void Trace(int lLine, const char* pc) {
  if (CL_GlobalDebug::m_bGlobalDebug) CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 8, 0x1, lLine, "%s", pc);
}

// The entry and exit lines of an operation, the exit on every return.
class EntryExit {
 public:
  explicit EntryExit(const char* pcFunction) : m_pcFunction(pcFunction) {
    if (CL_GlobalDebug::m_bGlobalDebug)
      CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 5, 0x1, __LINE__, "ENTRY %s\n", m_pcFunction);
  }
  ~EntryExit() {
    if (CL_GlobalDebug::m_bGlobalDebug)
      CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 5, 0x1, __LINE__, "EXIT  %s\n", m_pcFunction);
  }
  EntryExit(const EntryExit&) = delete;
  EntryExit& operator=(const EntryExit&) = delete;

 private:
  const char* m_pcFunction;
};

const char* TrueFalse(bool b) { return b ? "TRUE" : "FALSE"; }
const char* TextOrNull(const char* pc) { return pc != nullptr ? pc : "NULL"; }

}  // namespace

using C = CL_NetCalculator;

int32_t C::IsIPAddrValid(const S_NetCalculatorIPAddr* pAddr, bool* pbValid) {
  if (pAddr == nullptr || pbValid == nullptr) return kErrNull;
  *pbValid = pAddr->ucAddr1 != 0 && pAddr->ucAddr1 != 127;
  return 0;
}

int32_t C::IsNetID(const S_NetCalculatorIPAddr* pAddr, const S_NetCalculatorIPAddr* pMask, bool* pbResult) {
  if (pAddr == nullptr || pMask == nullptr || pbResult == nullptr) return kErrNull;
  *pbResult = NetIdRule(Value(pAddr), Value(pMask));
  return 0;
}

int32_t C::IsNetmask(const S_NetCalculatorIPAddr* pMask, bool* pbResult, uint32_t* pulBitCount) {
  if (pMask == nullptr || pbResult == nullptr) return kErrNull;
  const uint32_t m = Value(pMask);
  *pbResult = Prefix(m) >= 0;
  if (pulBitCount != nullptr) {
    uint32_t n = 0;
    for (uint32_t v = m; v & 0x80000000u; v <<= 1) n++;
    *pulBitCount = n;
  }
  return 0;
}

int32_t C::ToBitCount(const S_NetCalculatorIPAddr* pMask, uint32_t* pulBitCount) {
  if (pMask == nullptr) return kErrNull;
  bool b;
  uint32_t n;
  IsNetmask(pMask, &b, &n);
  if (pulBitCount != nullptr) *pulBitCount = n;
  return b ? 0 : kErrNoNetmask;
}

int32_t C::InvertIPAddr(const S_NetCalculatorIPAddr* pAddr, S_NetCalculatorIPAddr* pOut) {
  if (pAddr == nullptr || pOut == nullptr) return kErrNull;
  *pOut = Addr(~Value(pAddr));
  return 0;
}

int32_t C::InvertIPAddr(const S_NetCalculatorIPAddr* pAddr, uint32_t* pulOut) {
  if (pAddr == nullptr || pulOut == nullptr) return kErrNull;
  *pulOut = ~Value(pAddr);
  return 0;
}

int32_t C::ToUINT32(const S_NetCalculatorIPAddr* pAddr, uint32_t* pulOut) {
  if (pAddr == nullptr || pulOut == nullptr) return kErrNull;
  *pulOut = Value(pAddr);
  return 0;
}

int32_t C::ToUINT32LSBOrder(const S_NetCalculatorIPAddr* pAddr, uint32_t* pulOut) {
  if (pAddr == nullptr || pulOut == nullptr) return kErrNull;
  *pulOut = __builtin_bswap32(Value(pAddr));
  return 0;
}

int32_t C::ToUINT32LSBOrder(uint32_t ulIn, uint32_t* pulOut) {
  if (pulOut == nullptr) return kErrNull;
  *pulOut = __builtin_bswap32(ulIn);
  return 0;
}

int32_t C::ToUINT32HSBOrder(uint32_t ulIn, uint32_t* pulOut) { return ToUINT32LSBOrder(ulIn, pulOut); }

int32_t C::ToIPAddr(uint32_t ulValue, S_NetCalculatorIPAddr* pOut) {
  const EntryExit trace(__PRETTY_FUNCTION__);
  if (pOut == nullptr) return kErrNull;
  *pOut = Addr(ulValue);
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 8, 0x1, __LINE__,
                            "ucAddr1=%d, ucAddr2=%d, ucAddr3=%d, ucAddr4=%d;\n", pOut->ucAddr1, pOut->ucAddr2,
                            pOut->ucAddr3, pOut->ucAddr4);
  return 0;
}

int32_t C::Compare(const S_NetCalculatorIPAddr* pA, const S_NetCalculatorIPAddr* pB, int32_t* plOrder) {
  if (pA == nullptr || pB == nullptr || plOrder == nullptr) return kErrNull;
  const uint32_t a = Value(pA), b = Value(pB);
  *plOrder = a < b ? -1 : a > b ? 1 : 0;
  return 0;
}

int32_t C::ToIPAddrBase(const S_NetCalculatorIPAddr* pAddr, const S_NetCalculatorIPAddr* pMask,
                        S_NetCalculatorIPAddrBase* pOut) {
  if (pAddr == nullptr || pMask == nullptr || pOut == nullptr) return kErrNull;
  if (Prefix(Value(pMask)) < 0) return kErrNoNetmask;
  const S_NetCalculatorIPAddr n = Addr(Value(pAddr) & Value(pMask));
  *pOut = S_NetCalculatorIPAddrBase{n.ucAddr1,
                                    n.ucAddr2,
                                    n.ucAddr3,
                                    n.ucAddr4,
                                    static_cast<uint8_t>(pAddr->ucAddr1 - n.ucAddr1),
                                    static_cast<uint8_t>(pAddr->ucAddr2 - n.ucAddr2),
                                    static_cast<uint8_t>(pAddr->ucAddr3 - n.ucAddr3),
                                    static_cast<uint8_t>(pAddr->ucAddr4 - n.ucAddr4)};
  return 0;
}

int32_t C::GetNetID(const S_NetCalculatorIPAddr* pAddr, const S_NetCalculatorIPAddr* pMask,
                    S_NetCalculatorIPAddr* pOut) {
  if (pAddr == nullptr || pMask == nullptr || pOut == nullptr) return kErrNull;
  if (Prefix(Value(pMask)) < 0) return kErrNoNetmask;
  *pOut = Addr(Value(pAddr) & Value(pMask));
  return 0;
}

int32_t C::GetHostAddressesCount(const S_NetCalculatorIPAddr* pMask, uint32_t ulReserve, uint32_t* pulCount) {
  if (pMask == nullptr || pulCount == nullptr) return kErrNull;
  if (Prefix(Value(pMask)) < 0) return kErrNoNetmask;
  const uint64_t hosts = static_cast<uint64_t>(~Value(pMask)) - 1;  // 2^(32-n) - 2
  *pulCount = hosts > ulReserve ? static_cast<uint32_t>(hosts - ulReserve) : 0;
  return 0;
}

int32_t C::GetBroadcastAddress(const S_NetCalculatorIPAddr* pNetID, const S_NetCalculatorIPAddr* pMask,
                               S_NetCalculatorIPAddr* pOut) {
  if (pNetID == nullptr || pMask == nullptr || pOut == nullptr) return kErrNull;
  if (!NetIdRule(Value(pNetID), Value(pMask))) return kErrNoNetID;
  if (Prefix(Value(pMask)) < 0) return kErrNoNetmask;
  *pOut = Addr(Value(pNetID) + ~Value(pMask));
  return 0;
}

int32_t C::GetHostAddress(const S_NetCalculatorIPAddr* pNetID, const S_NetCalculatorIPAddr* pMask, uint32_t ulReserve,
                          uint32_t ulIndex, S_NetCalculatorIPAddr* pOut) {
  if (pNetID == nullptr || pMask == nullptr || pOut == nullptr) return kErrNull;
  if (!NetIdRule(Value(pNetID), Value(pMask))) return kErrNoNetID;
  uint32_t n;
  if (GetHostAddressesCount(pMask, ulReserve, &n) != 0) return kErrNoNetmask;
  if (ulIndex >= n) return kErrHostIndex;
  *pOut = Addr(Value(pNetID) + 1 + ulIndex);
  return 0;
}

int32_t C::GetHostAddressRange(const S_NetCalculatorIPAddr* pNetID, const S_NetCalculatorIPAddr* pMask,
                               uint32_t ulReserve, S_NetCalculatorIPAddrRange* pOut) {
  if (pNetID == nullptr || pMask == nullptr || pOut == nullptr) return kErrNull;
  pOut->bValid = 0;
  int32_t r = GetHostAddress(pNetID, pMask, ulReserve, 0, &pOut->stFirst);
  uint32_t n = 0;
  if (r == 0) GetHostAddressesCount(pMask, ulReserve, &n);
  if (r == 0) r = GetHostAddress(pNetID, pMask, ulReserve, n - 1, &pOut->stLast);
  if (r == 0) pOut->bValid = 1;
  return r;
}

int32_t C::IsIPAddrRange(const S_NetCalculatorIPAddrRange* pRange, bool* pbResult) {
  if (pRange == nullptr || pbResult == nullptr) return kErrNull;
  *pbResult = pRange->bValid != 0 && Value(&pRange->stFirst) <= Value(&pRange->stLast);
  return 0;
}

int32_t C::IsIPAddrInRange(const S_NetCalculatorIPAddr* pAddr, const S_NetCalculatorIPAddrRange* pRange,
                           bool* pbResult) {
  if (pAddr == nullptr || pRange == nullptr || pbResult == nullptr) return kErrNull;
  bool b;
  IsIPAddrRange(pRange, &b);
  if (!b) return kErrRange;
  *pbResult = Value(&pRange->stFirst) <= Value(pAddr) && Value(pAddr) <= Value(&pRange->stLast);
  return 0;
}

int32_t C::IsIPAddrInNet(const S_NetCalculatorIPAddr* pAddr, const S_NetCalculatorIPAddr* pNetID,
                         const S_NetCalculatorIPAddr* pMask, uint32_t ulReserve, bool* pbResult) {
  if (pAddr == nullptr || pNetID == nullptr || pMask == nullptr || pbResult == nullptr) return kErrNull;
  S_NetCalculatorIPAddrRange r;
  const int32_t l = GetHostAddressRange(pNetID, pMask, ulReserve, &r);
  if (l != 0) return l;
  return IsIPAddrInRange(pAddr, &r, pbResult);
}

int32_t C::IsNetOverlapping(const S_NetCalculatorIPAddr* pNet1, const S_NetCalculatorIPAddr* pMask1,
                            const S_NetCalculatorIPAddr* pNet2, const S_NetCalculatorIPAddr* pMask2, bool* pbResult) {
  if (pNet1 == nullptr || pMask1 == nullptr || pNet2 == nullptr || pMask2 == nullptr || pbResult == nullptr)
    return kErrNull;
  S_NetCalculatorIPAddr first1, last1, first2, last2;
  int32_t r = GetHostAddress(pNet1, pMask1, 0, 0, &first1);
  if (r == 0) r = GetBroadcastAddress(pNet1, pMask1, &last1);
  if (r == 0) r = GetHostAddress(pNet2, pMask2, 0, 0, &first2);
  if (r == 0) r = GetBroadcastAddress(pNet2, pMask2, &last2);
  if (r != 0) {
    Trace(__LINE__, "CL_NetCalculator::IsNetOverlapping(): a network has no host range;\n");
    return r;
  }
  int32_t c1, c2;
  Compare(&last1, &first2, &c1);
  Compare(&last2, &first1, &c2);
  *pbResult = !(c1 == -1 || c2 == -1);
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 8, 0x1, __LINE__,
                            "CL_NetCalculator::IsNetOverlapping(): Net1-Is-LeftOf-Net2=%s, Net2-Is-LeftOf-Net1=%s, "
                            "(*pbResult)=%s;\n",
                            c1 == -1 ? "true" : "false", c2 == -1 ? "true" : "false", *pbResult ? "true" : "false");
  return 0;
}

int32_t C::IncrementNetID(const S_NetCalculatorIPAddr* pNetID, const S_NetCalculatorIPAddr* pMask,
                          S_NetCalculatorIPAddr* pOut, int32_t lStep) {
  if (pNetID == nullptr || pMask == nullptr || pOut == nullptr) return kErrNull;
  const uint32_t size = ~Value(pMask) + 1;
  *pOut = Addr(Value(pNetID) + static_cast<uint32_t>(lStep) * size);
  return 0;
}

int32_t C::ToString(const S_NetCalculatorIPAddr* pAddr, char* pcOut) {
  if (pAddr == nullptr || pcOut == nullptr) return kErrNull;
  std::snprintf(pcOut, 16, "%d.%d.%d.%d", pAddr->ucAddr1, pAddr->ucAddr2, pAddr->ucAddr3, pAddr->ucAddr4);
  return 0;
}

int32_t C::ToString(const S_NetCalculatorIPAddrBase* pBase, char* pcOut) {
  if (pBase == nullptr || pcOut == nullptr) return kErrNull;
  std::snprintf(pcOut, 16, "%d.%d.%d.%d", (pBase->ucNet1 + pBase->ucHost1) & 0xFF,
                (pBase->ucNet2 + pBase->ucHost2) & 0xFF, (pBase->ucNet3 + pBase->ucHost3) & 0xFF,
                (pBase->ucNet4 + pBase->ucHost4) & 0xFF);
  return 0;
}

int32_t C::ToString(const S_NetCalculatorIPAddrRange* pRange, char* pcOut) {
  if (pRange == nullptr || pcOut == nullptr) return kErrNull;
  if (pRange->bValid == 0) return kErrRange;
  char a[16], b[16];
  ToString(&pRange->stFirst, a);
  ToString(&pRange->stLast, b);
  std::snprintf(pcOut, 32, "%s-%s", a, b);
  return 0;
}

int32_t C::ToString(uint32_t ulValue, char* pcOut) {
  const S_NetCalculatorIPAddr a = Addr(ulValue);
  return ToString(&a, pcOut);
}

int32_t C::IsIPAddr(const char* pcText, S_NetCalculatorIPAddr* pAddr, int32_t* plFields, bool* pbResult) {
  if (pcText == nullptr || pAddr == nullptr || plFields == nullptr || pbResult == nullptr) return kErrNull;
  *pAddr = S_NetCalculatorIPAddr{};
  unsigned a[4] = {};
  const int n = std::sscanf(pcText, "%u.%u.%u.%u", &a[0], &a[1], &a[2], &a[3]);
  *plFields = n < 0 ? 0 : n;
  *pbResult = n == 4 && a[0] <= 255 && a[1] <= 255 && a[2] <= 255 && a[3] <= 255;
  if (*pbResult)
    *pAddr = S_NetCalculatorIPAddr{static_cast<uint8_t>(a[0]), static_cast<uint8_t>(a[1]), static_cast<uint8_t>(a[2]),
                                   static_cast<uint8_t>(a[3])};
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 8, 0x1, __LINE__,
                            "pszIPAddressString=\"%s\", lTokenCount=%d, ulAddr1=%d, ulAddr2=%d, ulAddr3=%d, "
                            "ulAddr4=%d;\n",
                            pcText, *plFields, a[0], a[1], a[2], a[3]);
  return 0;
}

int32_t C::ParseIPAddr(const char* pcText, S_NetCalculatorIPAddr* pAddr) {
  const EntryExit trace(__PRETTY_FUNCTION__);
  if (pcText == nullptr || pAddr == nullptr) return kErrNull;
  S_NetCalculatorIPAddr a;
  int32_t n;
  bool b;
  IsIPAddr(pcText, &a, &n, &b);
  if (!b) return kErrNoAddress;
  *pAddr = a;
  return 0;
}

int32_t C::IsIPAddrValid(const char* pcText, int32_t* plFields, bool* pbValid) {
  if (pcText == nullptr || plFields == nullptr || pbValid == nullptr) return kErrNull;
  S_NetCalculatorIPAddr a;
  bool b;
  IsIPAddr(pcText, &a, plFields, &b);
  *pbValid = false;
  if (!b) return kErrNoAddress;
  return IsIPAddrValid(&a, pbValid);
}

int32_t C::IsIPAddrValid(const char* pcText, bool* pbValid) {
  int32_t n;
  return IsIPAddrValid(pcText, &n, pbValid);
}

int32_t C::ToUINT32(const char* pcText, uint32_t* pulOut) {
  S_NetCalculatorIPAddr a;
  if (pcText == nullptr || pulOut == nullptr) return kErrNull;
  if (ParseIPAddr(pcText, &a) != 0) return kErrNoAddress;
  return ToUINT32(&a, pulOut);
}

int32_t C::ToUINT32LSBOrder(const char* pcText, uint32_t* pulOut) {
  S_NetCalculatorIPAddr a;
  if (pcText == nullptr || pulOut == nullptr) return kErrNull;
  if (ParseIPAddr(pcText, &a) != 0) return kErrNoAddress;
  return ToUINT32LSBOrder(&a, pulOut);
}

int32_t C::IsNetmask(const char* pcText, bool* pbResult, uint32_t* pulBitCount) {
  S_NetCalculatorIPAddr a;
  if (pcText == nullptr || pbResult == nullptr) return kErrNull;
  if (ParseIPAddr(pcText, &a) != 0) return kErrNoAddress;
  return IsNetmask(&a, pbResult, pulBitCount);
}

int32_t C::ToBitCount(const char* pcText, uint32_t* pulBitCount) {
  S_NetCalculatorIPAddr a;
  if (pcText == nullptr) return kErrNull;
  if (ParseIPAddr(pcText, &a) != 0) return kErrNoAddress;
  return ToBitCount(&a, pulBitCount);
}

int32_t C::Compare(const char* pcA, const char* pcB, int32_t* plOrder) {
  S_NetCalculatorIPAddr a, b;
  if (pcA == nullptr || pcB == nullptr || plOrder == nullptr) return kErrNull;
  if (ParseIPAddr(pcA, &a) != 0 || ParseIPAddr(pcB, &b) != 0) return kErrNoAddress;
  return Compare(&a, &b, plOrder);
}

int32_t C::GetNetID(const char* pcAddr, const char* pcMask, S_NetCalculatorIPAddr* pOut) {
  S_NetCalculatorIPAddr a, m;
  if (pcAddr == nullptr || pcMask == nullptr || pOut == nullptr) return kErrNull;
  if (ParseIPAddr(pcAddr, &a) != 0 || ParseIPAddr(pcMask, &m) != 0) return kErrNoAddress;
  return GetNetID(&a, &m, pOut);
}

int32_t C::IsIPAddrInNet(const char* pcAddr, const char* pcNetID, const char* pcMask, uint32_t ulReserve,
                         bool* pbResult) {
  S_NetCalculatorIPAddr a, n, m;
  if (pcAddr == nullptr || pcNetID == nullptr || pcMask == nullptr || pbResult == nullptr) return kErrNull;
  if (ParseIPAddr(pcAddr, &a) != 0 || ParseIPAddr(pcNetID, &n) != 0 || ParseIPAddr(pcMask, &m) != 0)
    return kErrNoAddress;
  return IsIPAddrInNet(&a, &n, &m, ulReserve, pbResult);
}

int32_t C::IsNetOverlapping(const char* pcNet1, const char* pcMask1, const char* pcNet2, const char* pcMask2,
                            bool* pbResult) {
  S_NetCalculatorIPAddr n1, m1, n2, m2;
  if (pcNet1 == nullptr || pcMask1 == nullptr || pcNet2 == nullptr || pcMask2 == nullptr || pbResult == nullptr)
    return kErrNull;
  if (ParseIPAddr(pcNet1, &n1) != 0 || ParseIPAddr(pcMask1, &m1) != 0 || ParseIPAddr(pcNet2, &n2) != 0 ||
      ParseIPAddr(pcMask2, &m2) != 0)
    return kErrNoAddress;
  return IsNetOverlapping(&n1, &m1, &n2, &m2, pbResult);
}

int32_t C::ReadIPAddr(const char* pcIf, char* pcOut) {
  if (pcIf == nullptr || pcOut == nullptr) return kErrNull;
  char ac[INET_ADDR_LEN];
  const STATUS s = ifAddrGet(pcIf, ac);
  if (s != OK) return s;
  // A dotted address has at most 15 characters.
  ac[15] = 0;
  std::memcpy(pcOut, ac, std::strlen(ac) + 1);
  return 0;
}

int32_t C::ReadIPAddr(const char* pcIf, S_NetCalculatorIPAddr* pOut) {
  if (pcIf == nullptr || pOut == nullptr) return kErrNull;
  char ac[16];
  const int32_t r = ReadIPAddr(pcIf, ac);
  if (r != 0) return r;
  return ParseIPAddr(ac, pOut);
}

int32_t C::ReadSubnetmask(const char* pcIf, S_NetCalculatorIPAddr* pOut) {
  if (pcIf == nullptr || pOut == nullptr) return kErrNull;
  int iMask = 0;
  const STATUS s = ifMaskGet(pcIf, &iMask);
  if (s != OK) return s;
  *pOut = Addr(static_cast<uint32_t>(iMask));
  return 0;
}

int32_t C::ReadSubnetmask(const char* pcIf, char* pcOut) {
  if (pcIf == nullptr || pcOut == nullptr) return kErrNull;
  S_NetCalculatorIPAddr a;
  const int32_t r = ReadSubnetmask(pcIf, &a);
  return r != 0 ? r : ToString(&a, pcOut);
}

int32_t C::ReadIPAddrSerc(char* pcOut) { return ReadIPAddr(kSerc, pcOut); }
int32_t C::ReadIPAddrSerc(S_NetCalculatorIPAddr* pOut) { return ReadIPAddr(kSerc, pOut); }
int32_t C::ReadSubnetmaskSerc(char* pcOut) { return ReadSubnetmask(kSerc, pcOut); }
int32_t C::ReadSubnetmaskSerc(S_NetCalculatorIPAddr* pOut) { return ReadSubnetmask(kSerc, pOut); }
int32_t C::ReadIPAddrFei(char* pcOut) { return ReadIPAddr(g_pcEthernetContrName, pcOut); }
int32_t C::ReadIPAddrFei(S_NetCalculatorIPAddr* pOut) { return ReadIPAddr(g_pcEthernetContrName, pOut); }
int32_t C::ReadSubnetmaskFei(char* pcOut) { return ReadSubnetmask(g_pcEthernetContrName, pcOut); }
int32_t C::ReadSubnetmaskFei(S_NetCalculatorIPAddr* pOut) { return ReadSubnetmask(g_pcEthernetContrName, pOut); }

int32_t C::ReadMTUSerc(uint16_t* puwMTU) {
  if (puwMTU == nullptr) return kErrNull;
  return m_pfnSercMTUGet != nullptr ? m_pfnSercMTUGet(puwMTU) : kNoDriver;
}

int32_t C::SetMTU(const char* pcIf, uint16_t uwMTU) {
  char ac[64];
  std::snprintf(ac, sizeof ac, "%s MTU %d", pcIf != nullptr ? pcIf : "", uwMTU);
  const int r = pcIf != nullptr ? ifconfig(ac) : -1;
  if (r == 0) return 0;
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 8, 0x1, __LINE__,
                            "CL_NetCalculator::SetMTU(pszInterfaceName=\"%s\", uwNewMTU=%d): ifconfig returned %d;\n",
                            pcIf != nullptr ? pcIf : "NULL", uwMTU, r);
  return kErrSetMTU;
}

int32_t C::SetMTUSerc(uint16_t uwMTU) { return SetMTU(kSerc, uwMTU); }
int32_t C::SetMTUFei(uint16_t uwMTU) { return SetMTU(g_pcEthernetContrName, uwMTU); }

// ---- shell -------------------------------------------------------------------

namespace {

constexpr const char* kShowAddr = "192.168.5.1";
constexpr const char* kShowMask = "255.255.252.0";
constexpr const char* kShowNet = "192.168.0.0";
constexpr uint32_t kShowReserve = 14;

void PrintBase(const S_NetCalculatorIPAddrBase& b) {
  const uint8_t aucNet[4] = {b.ucNet1, b.ucNet2, b.ucNet3, b.ucNet4};
  const uint8_t aucHost[4] = {b.ucHost1, b.ucHost2, b.ucHost3, b.ucHost4};
  for (int i = 0; i < 4; i++)
    std::printf("ucNet%d=%d, ucHost%d=%d, ucByte%d=%d;\n", i + 1, aucNet[i], i + 1, aucHost[i], i + 1,
                aucNet[i] + aucHost[i]);
}

}  // namespace

int NetCalculatorShow() {
  S_NetCalculatorIPAddr aAddr[3];
  const char* apcText[3] = {kShowAddr, kShowMask, kShowNet};
  for (int i = 0; i < 3; i++) {
    C::ParseIPAddr(apcText[i], &aAddr[i]);
    uint32_t ul = 0;
    C::ToUINT32(&aAddr[i], &ul);
    std::printf("IPAddr=\"%s\", ulValue=0x%08X, ucAddr1=%d, ucAddr2=%d, ucAddr3=%d, ucAddr4=%d;\n", apcText[i],
                static_cast<unsigned>(ul), aAddr[i].ucAddr1, aAddr[i].ucAddr2, aAddr[i].ucAddr3, aAddr[i].ucAddr4);
  }
  const S_NetCalculatorIPAddr& stMask = aAddr[1];
  for (int i = 0; i < 3; i++) {
    bool b = false;
    C::IsNetID(&aAddr[i], &stMask, &b);
    std::printf("IsNetID(\"%s\", \"%s\")=%s;\n", apcText[i], kShowMask, TrueFalse(b));
  }
  S_NetCalculatorIPAddrBase stBase{};
  C::ToIPAddrBase(&aAddr[0], &stMask, &stBase);
  PrintBase(stBase);
  uint32_t ulCount = 0;
  C::GetHostAddressesCount(&stMask, kShowReserve, &ulCount);
  std::printf("GetHostAddressesCount(\"%s\", %u)=%u;\n", kShowMask, static_cast<unsigned>(kShowReserve),
              static_cast<unsigned>(ulCount));
  S_NetCalculatorIPAddr stHost{}, stBroadcast{};
  char ac[16] = "";
  C::GetHostAddress(&aAddr[2], &stMask, kShowReserve, 0, &stHost);
  C::ToString(&stHost, ac);
  std::printf("GatewayIndex=%d, GatewayIP=\"%s\";\n", 0, ac);
  C::GetBroadcastAddress(&aAddr[2], &stMask, &stBroadcast);
  C::ToString(&stBroadcast, ac);
  std::printf("BroadcastIndex=%u, Broadcast=\"%s\";\n", static_cast<unsigned>(ulCount + 1), ac);
  for (int i = 0; i < 3; i++) {
    bool b = false;
    C::IsNetmask(&aAddr[i], &b);
    std::printf("IsNetmask(\"%s\")=%s;\n", apcText[i], TrueFalse(b));
  }
  // The gateway's byte orders: the LSB-order word, swapped back, as text.
  uint32_t ulLsb = 0, ulSwapped = 0;
  C::ToUINT32LSBOrder("192.168.0.1", &ulLsb);
  C::ToUINT32HSBOrder(ulLsb, &ulSwapped);
  C::ToString(ulSwapped, ac);
  std::printf("ToUINT32LSBOrder(\"192.168.0.1\")=0x%08X, ToUINT32HSBOrder()=0x%08X;\n",
              static_cast<unsigned>(ulLsb), static_cast<unsigned>(ulSwapped));
  std::printf("%s\n", ac);
  return 0;
}

int NetCalculatorShowIPAddrBase(const char* pszIPAddr) {
  S_NetCalculatorIPAddr stAddr{}, stMask{};
  int32_t lRet = C::ParseIPAddr(pszIPAddr, &stAddr);
  if (lRet != 0) {
    std::printf("ParseIPAddr(pszIPAddr=\"%s\") failed... lRet=%d;\n", TextOrNull(pszIPAddr), static_cast<int>(lRet));
    return lRet;
  }
  C::ParseIPAddr(kShowMask, &stMask);
  S_NetCalculatorIPAddrBase stBase{};
  lRet = C::ToIPAddrBase(&stAddr, &stMask, &stBase);
  if (lRet == 0) PrintBase(stBase);
  return lRet;
}

int NetCalculatorShowHostaddressCount(const char* pszNetmask) {
  S_NetCalculatorIPAddr stMask{};
  int32_t lRet = C::ParseIPAddr(pszNetmask, &stMask);
  if (lRet != 0) {
    std::printf("ParseIPAddr(pszNetmask=\"%s\") failed... lRet=%d;\n", TextOrNull(pszNetmask), static_cast<int>(lRet));
    return lRet;
  }
  uint32_t ulCount = 0;
  lRet = C::GetHostAddressesCount(&stMask, 0, &ulCount);
  if (lRet != 0) {
    std::printf("GetHostAddressesCount(\"%s\") failed... lRet=%d;\n", pszNetmask, static_cast<int>(lRet));
    return lRet;
  }
  std::printf("GetHostAddressesCount(\"%s\")=%u;\n", pszNetmask, static_cast<unsigned>(ulCount));
  return 0;
}

int netcalculator_test(const char* pszIPAddr) {
  const char* pcText = TextOrNull(pszIPAddr);
  int32_t lFields = 0;
  bool b = false;
  int32_t lRet = C::IsIPAddrValid(pszIPAddr, &lFields, &b);
  std::printf("IsIPAddrValid(\"%s\", &lFields, &bValid)=%d, lFields=%d, bValid=%s;\n", pcText,
              static_cast<int>(lRet), static_cast<int>(lFields), TrueFalse(b));
  b = false;
  lRet = C::IsIPAddrValid(pszIPAddr, &b);
  std::printf("IsIPAddrValid(\"%s\", &bValid)=%d, bValid=%s;\n", pcText, static_cast<int>(lRet), TrueFalse(b));
  S_NetCalculatorIPAddr stAddr{};
  lFields = 0;
  b = false;
  lRet = C::IsIPAddr(pszIPAddr, &stAddr, &lFields, &b);
  std::printf("IsIPAddr(\"%s\")=%d, lFields=%d, ucAddr1=%d, ucAddr2=%d, ucAddr3=%d, ucAddr4=%d, bResult=%s;\n", pcText,
              static_cast<int>(lRet), static_cast<int>(lFields), stAddr.ucAddr1, stAddr.ucAddr2, stAddr.ucAddr3,
              stAddr.ucAddr4, TrueFalse(b));
  b = false;
  lRet = C::IsIPAddrValid(&stAddr, &b);
  std::printf("IsIPAddrValid(&stAddr)=%d, bValid=%s;\n", static_cast<int>(lRet), TrueFalse(b));
  return 0;
}
