#include "Kel7StringIPPar.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

int32_t CL_Kel7StringIPPar::CheckIPString(void* pText) {
  if (pText == nullptr) return -113;
  char* pcText = static_cast<char*>(pText);
  std::string result;
  int lGroups = 0;
  for (const char* p = pcText; *p != '\0';) {
    if (*p == '.') {
      ++p;
      continue;
    }
    const char* pEnd = strchr(p, '.');
    if (pEnd == nullptr) pEnd = p + strlen(p);
    std::string group(p, pEnd);
    p = pEnd;
    for (;;) {
      if (!group.empty() && group[0] == ' ')
        group.erase(0, 1);
      else if (group.size() > 1 && group[0] == '0')
        group.erase(0, 1);
      else
        break;
    }
    // A group of blanks only has nothing left: no address.
    if (group.empty()) return -113;
    for (char c : group)
      if (!isdigit(static_cast<unsigned char>(c))) return -113;
    if (group.size() > 3 || (group.size() == 3 && group > "255")) return -113;
    if (++lGroups > 4) return -113;
    if (lGroups > 1) result += '.';
    result += group;
  }
  // Never longer than the text it replaces.
  memcpy(pcText, result.c_str(), result.size() + 1);
  return 0;
}

int32_t CL_Kel7StringIPPar::CheckIPString(void* pText, unsigned int) { return CheckIPString(pText); }

int32_t CL_Kel7StringIPPar::SchreibIPPar(void* pText) {
  if (CheckIPString(pText) == -113) return -113;
  return SchreibPar(pText);
}

void CL_Kel7StringIPPar::IPUint2String(unsigned int ulAddress, char* pcText) {
  snprintf(pcText, 16, "%u.%u.%u.%u", (ulAddress >> 24) & 0xFF, (ulAddress >> 16) & 0xFF, (ulAddress >> 8) & 0xFF,
           ulAddress & 0xFF);
}

uint32_t CL_Kel7StringIPPar::IPString2Uint32(void* pText) {
  if (pText == nullptr) return 0xFFFFFFFF;
  in_addr_t addr = inet_addr(static_cast<const char*>(pText));
  return ntohl(addr);
}
