// The management datagram: the Internet checksum, scrambling, the header
// check and the data block's cells. Every length and offset is checked
// against the bytes received before it is used.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "GlobalDebug.h"
#include "NetManage.h"
#include "iosLib.h"
#include "ipcomNet.h"
#include "routeSock.h"

namespace {

constexpr size_t kOffCommand = 18;
constexpr size_t kOffWord = 22;
constexpr size_t kOffTotal = 26;
constexpr size_t kAddressBytes = 18;
constexpr size_t kBlockHeaderBytes = 6;
constexpr size_t kMinBlockBytes = 8;
constexpr char kEveryController[] = "FF:FF:FF:FF:FF:FF";

uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

uint8_t CL_NetManage::s_aucKey[kKeyBytes] = {};

uint16_t CL_NetManage::GetChecksum(const void* pData, size_t n) {
  const auto* p = static_cast<const uint8_t*>(pData);
  uint32_t ul = 0;
  for (size_t i = 0; i + 1 < n; i += 2) ul += static_cast<uint32_t>(p[i] | p[i + 1] << 8);
  if (n % 2 != 0) ul += p[n - 1];
  while ((ul >> 16) != 0) ul = (ul & 0xFFFF) + (ul >> 16);
  return static_cast<uint16_t>(~ul);
}

uint16_t CL_NetManage::GetUdpChecksum(const char* pcSource, const char* pcDest, int, const void* pSegment, size_t n) {
  std::vector<uint8_t> v(12 + n);
  in_addr src{}, dst{};
  if (pcSource != nullptr) inet_pton(AF_INET, pcSource, &src);
  if (pcDest != nullptr) inet_pton(AF_INET, pcDest, &dst);
  memcpy(&v[0], &src, 4);
  memcpy(&v[4], &dst, 4);
  v[8] = 0;
  v[9] = 17;
  v[10] = static_cast<uint8_t>(n >> 8);
  v[11] = static_cast<uint8_t>(n);
  if (n > 0) memcpy(&v[12], pSegment, n);
  return GetChecksum(v.data(), v.size());
}

namespace {

constexpr int kDebugComponent = 41;
constexpr int kDebugModule = 1;

void Debug(int lLine, const char* pcFormat, int lValue) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 8, 0x1, lLine, pcFormat, lValue);
}

uint32_t Address(const char* pc) {
  in_addr a{};
  if (pc != nullptr) inet_pton(AF_INET, pc, &a);
  return a.s_addr;
}

}  // namespace

int CL_NetManage::SocketRaw(int bHeaderIncluded) {
  const int s = vx::socket(AF_INET, SOCK_RAW, 0);
  if (s < 0) {
    Debug(__LINE__, "socket() error; %d\n", errno);
    return -1;
  }
  iosSocketAdd(s);  // closed through the layer
  const int lOn = bHeaderIncluded != 0 ? 1 : 0;
  if (vx::setsockopt(s, IPPROTO_IP, IP_HDRINCL, &lOn, sizeof lOn) != 0) {
    Debug(__LINE__, "ERROR setsockopt: %x\n", errno);
    vx::close(s);
    return -1;
  }
  return s;
}

int CL_NetManage::SendtoRaw(int iSocket, const char* pcSource, const char* pcDest, int lPort, int lProtocol,
                            const void* pData, int lLength) {
  if (pData == nullptr) return -1;
  sockaddr_in stTo{};
  stTo.sin_family = AF_INET;
  stTo.sin_port = htons(static_cast<uint16_t>(lPort));
  stTo.sin_addr.s_addr = Address(pcDest);
  const size_t n = lLength < 1 ? strlen(static_cast<const char*>(pData)) : static_cast<size_t>(lLength);
  int lIncluded = 0;
  socklen_t lSize = sizeof lIncluded;
  if (vx::getsockopt(iSocket, IPPROTO_IP, IP_HDRINCL, &lIncluded, &lSize) != 0) return -1;
  const auto* pTo = reinterpret_cast<const sockaddr*>(&stTo);
  if (lIncluded == 0) return static_cast<int>(vx::sendto(iSocket, pData, n, 0, pTo, sizeof stTo));
  // An IPv4 header of its own; the stack's raw socket takes the total
  // length in host order and fills the header checksum.
  if (n > 0xFFFF - 20) return -1;
  std::vector<uint8_t> v(20 + n, 0);
  v[0] = 0x45;
  const uint16_t uwTotal = static_cast<uint16_t>(v.size());
  memcpy(&v[2], &uwTotal, sizeof uwTotal);
  v[8] = 1;
  v[9] = static_cast<uint8_t>(lProtocol);
  const uint32_t ulSource = Address(pcSource), ulDest = Address(pcDest);
  memcpy(&v[12], &ulSource, 4);
  memcpy(&v[16], &ulDest, 4);
  memcpy(&v[20], pData, n);
  return static_cast<int>(vx::sendto(iSocket, v.data(), v.size(), 0, pTo, sizeof stTo));
}

int CL_NetManage::SendUdpRaw(int lSourcePort, int lDestPort, const char* pcSource, const char* pcDest,
                             const void* pData, int lLength) {
  if (pData == nullptr || lLength < 0 || lLength > 0xFFFF - 28) return -1;
  const int s = SocketRaw(1);
  if (s < 0) return -1;
  std::vector<uint8_t> v(8 + static_cast<size_t>(lLength), 0);
  auto put16 = [&](size_t at, uint32_t ul) {
    v[at] = static_cast<uint8_t>(ul >> 8);
    v[at + 1] = static_cast<uint8_t>(ul);
  };
  put16(0, static_cast<uint32_t>(lSourcePort));
  put16(2, static_cast<uint32_t>(lDestPort));
  put16(4, static_cast<uint32_t>(v.size()));
  if (lLength > 0) memcpy(&v[8], pData, static_cast<size_t>(lLength));
  const uint16_t uw = GetUdpChecksum(pcSource, pcDest, 17, v.data(), v.size());
  v[6] = static_cast<uint8_t>(uw);
  v[7] = static_cast<uint8_t>(uw >> 8);
  const int r = SendtoRaw(s, pcSource, pcDest, lDestPort, 17, v.data(), static_cast<int>(v.size()));
  vx::close(s);
  return r;
}

void CL_NetManage::SetScramblingKey(const uint8_t (&aucKey)[kKeyBytes]) { memcpy(s_aucKey, aucKey, kKeyBytes); }

void CL_NetManage::EncodeDecode(uint8_t* pData, size_t n) {
  if (pData == nullptr) return;
  for (size_t i = 0; i < n; ++i) pData[i] ^= s_aucKey[i % kKeyBytes];
}

int CL_NetManage::GetChecksumIsOk(uint8_t* pData, size_t n, size_t offChecksum) {
  if (pData == nullptr || offChecksum + 2 > n) return 0;
  const uint8_t uc0 = pData[offChecksum], uc1 = pData[offChecksum + 1];
  pData[offChecksum] = pData[offChecksum + 1] = 0;
  const uint16_t uw = GetChecksum(pData, n);
  pData[offChecksum] = uc0;
  pData[offChecksum + 1] = uc1;
  return static_cast<uint8_t>(uw) == uc0 && static_cast<uint8_t>(uw >> 8) == uc1 ? 1 : 0;
}

int CL_NetManage::CheckHeader(uint8_t* pData, size_t n, uint32_t* pulCommand, uint16_t* puwWord) {
  if (pData == nullptr || n < kHeaderBytes) return 0;
  if (!GetChecksumIsOk(pData, n, kChecksumOffset)) return 0;
  if (Get32(pData + kOffTotal) != n) return 0;
  pData[kAddressBytes - 1] = 0;
  const char* pcAddress = reinterpret_cast<const char*>(pData);
  if (strcmp(pcAddress, kEveryController) != 0 && GetMacAddress() != pcAddress) return 0;
  if (pulCommand != nullptr) *pulCommand = Get32(pData + kOffCommand);
  if (puwWord != nullptr) *puwWord = Get16(pData + kOffWord);
  return 1;
}

int CL_NetManage::GetDataBlockFormatString(uint8_t* pBlock, size_t n, std::string* pCells, int lMax,
                                           uint32_t* pulBlockSize, uint16_t* puwFormat) {
  if (pBlock == nullptr || n < kBlockHeaderBytes) return 0;
  const uint32_t ulSize = Get32(pBlock);
  if (pulBlockSize != nullptr) *pulBlockSize = ulSize;
  if (puwFormat != nullptr) *puwFormat = Get16(pBlock + 4);
  if (ulSize > n || ulSize < kMinBlockBytes) return 0;
  // The last cell always ends, whatever the sender put there.
  pBlock[ulSize - 2] = '\n';
  pBlock[ulSize - 1] = '\0';
  int lCount = 0;
  size_t at = kBlockHeaderBytes;
  while (lCount < lMax && pCells != nullptr) {
    const char* pcStart = reinterpret_cast<const char*>(pBlock + at);
    const char* pcEnd = static_cast<const char*>(memchr(pcStart, '\n', ulSize - at));
    if (pcEnd == nullptr) break;
    const size_t len = static_cast<size_t>(pcEnd - pcStart);
    // A zero byte ends the search as well.
    if (memchr(pcStart, '\0', len) != nullptr) break;
    pCells[lCount++].assign(pcStart, len < kCellChars ? len : kCellChars);
    at += len + 1;
  }
  return lCount;
}
