#include "Netbios.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "Kel7Parameter.h"
#include "ifLib.h"

namespace {

constexpr uint8_t kQueryPattern[10] = {0x01, 0x10, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr uint8_t kAnswerFlags[10] = {0x85, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
constexpr uint8_t kTtlAndData[8] = {0x00, 0x00, 0x00, 0x3C, 0x00, 0x06, 0x00, 0x00};

bool NameCharacter(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c != '\0' && std::strchr("!@#$%^&()-'{}.~", c) != nullptr;
}

}  // namespace

namespace CL_Netbios {

int CheckName(const char* pcName) {
  if (pcName == nullptr) return 0;
  const size_t n = strnlen(pcName, kNameMax + 1);
  if (n > kNameMax || pcName[0] == '@') return 0;
  for (size_t i = 0; i < n; i++)
    if (!NameCharacter(static_cast<unsigned char>(pcName[i]))) return 0;
  return 1;
}

int DecodeName(const uint8_t* pbEncoded, char* pcName, uint8_t* pbSuffix) {
  uint8_t ab[16];
  for (int i = 0; i < 16; i++)
    ab[i] = static_cast<uint8_t>(16 * ((pbEncoded[1 + 2 * i] - 'A') & 15) + ((pbEncoded[2 + 2 * i] - 'A') & 15));
  *pbSuffix = ab[15];
  std::memcpy(pcName, ab, kNameMax);
  pcName[kNameMax] = '\0';
  size_t n = strnlen(pcName, kNameMax);
  size_t k = n;
  while (k > 0 && pcName[k - 1] == ' ') k--;
  if (k > 0) n = k;  // a name of only blanks stays as it is
  pcName[n] = '\0';
  return static_cast<int>(n);
}

int EncodeName(const char* pcName, char* pcOut, uint8_t bSuffix) {
  char ac[17] = {};
  if (std::strcmp(pcName, "*") == 0)
    ac[0] = '*';
  else
    std::snprintf(ac, sizeof ac, "%-15.15s%c", pcName, static_cast<char>(bSuffix));
  // snprintf stops at a zero suffix; the 16th byte is the suffix anyway.
  ac[15] = std::strcmp(pcName, "*") == 0 ? '\0' : static_cast<char>(bSuffix);
  pcOut[0] = ' ';
  for (int i = 0; i < 16; i++) {
    const auto c = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(ac[i])));
    pcOut[1 + 2 * i] = static_cast<char>('A' + (c >> 4));
    pcOut[2 + 2 * i] = static_cast<char>('A' + (c & 15));
  }
  pcOut[33] = '\0';
  return static_cast<int>(std::strlen(pcOut));
}

}  // namespace CL_Netbios

CL_NetBiosRequest::CL_NetBiosRequest(const uint8_t* pbDatagram, size_t lLength, const char* pcMyName) {
  std::snprintf(m_acMyName, sizeof m_acMyName, "%s", pcMyName != nullptr ? pcMyName : "");
  if (pbDatagram == nullptr || lLength < kHeader) return;
  if (lLength > kReceiveMax) lLength = kReceiveMax;
  std::memcpy(m_abHeader, pbDatagram, kHeader);
  if (std::memcmp(m_abHeader + 2, kQueryPattern, sizeof kQueryPattern) != 0) return;
  m_bNameQuery = true;
  m_bForMe = NameQueryRequest(pbDatagram + kHeader, lLength - kHeader) == 1;
}

int CL_NetBiosRequest::NameQueryRequest(const uint8_t* pbQuestion, size_t lLength) {
  if (pbQuestion == nullptr || lLength < kQuestion) return 0;
  std::memcpy(m_abName, pbQuestion, sizeof m_abName);
  std::memcpy(m_abTypeClass, pbQuestion + sizeof m_abName, sizeof m_abTypeClass);
  char acName[CL_Netbios::kNameBuffer];
  uint8_t bSuffix = 0;
  CL_Netbios::DecodeName(m_abName, acName, &bSuffix);
  return std::strcmp(acName, m_acMyName) == 0 ? 1 : 0;
}

bool CL_NetBiosRequest::GetMyIpAddress(uint8_t* pbOut) {
  std::memset(pbOut, 0, 4);
  char acAddr[INET_ADDR_LEN] = {};
  in_addr stAddr{};
  if (ifAddrGet(g_pcEthernetContrName, acAddr) != OK || inet_pton(AF_INET, acAddr, &stAddr) != 1) return false;
  std::memcpy(pbOut, &stAddr.s_addr, 4);
  return true;
}

int CL_NetBiosRequest::GetResponse(uint8_t* pbOut) const {
  if (!m_bNameQuery || !m_bForMe) return 0;
  uint8_t abAddr[4];
  if (!GetMyIpAddress(abAddr)) return 0;
  uint8_t* p = pbOut;
  std::memcpy(p, m_abHeader, 2), p += 2;
  std::memcpy(p, kAnswerFlags, sizeof kAnswerFlags), p += sizeof kAnswerFlags;
  std::memcpy(p, m_abName, sizeof m_abName), p += sizeof m_abName;
  std::memcpy(p, m_abTypeClass, sizeof m_abTypeClass), p += sizeof m_abTypeClass;
  std::memcpy(p, kTtlAndData, sizeof kTtlAndData), p += sizeof kTtlAndData;
  std::memcpy(p, abAddr, sizeof abAddr);
  return static_cast<int>(kResponse);
}
