#include "UtilityORIM.h"

#include <cctype>

int CL_UtilityORIM::DeleteXmlTags(const char* pcSrc, int lSrcSize, char* pcDst, int lDstSize) {
  if (pcDst == nullptr || lDstSize < 0) return 0;
  int n = 0;
  bool bInTag = false;
  for (int i = 0; pcSrc != nullptr && i < lSrcSize && pcSrc[i] != '\0' && n < lDstSize; i++) {
    if (pcSrc[i] == '<')
      bInTag = true;
    else if (pcSrc[i] == '>' && bInTag)
      bInTag = false;
    else if (!bInTag)
      pcDst[n++] = pcSrc[i];
  }
  pcDst[n] = '\0';
  return n;
}

uint32_t CL_UtilityORIM::Value2ModuloPow2(uint32_t ulValue) {
  if (ulValue == 0) return 0;
  uint32_t ul = 1;
  while (ulValue >>= 1) ul <<= 1;
  return ul;
}

int32_t CL_UtilityORIM::GetBitNumFirstRightBit(uint32_t ulValue) {
  if (ulValue == 0) return 0;
  int32_t n = 1;
  while ((ulValue & 1u) == 0) {
    ulValue >>= 1;
    n++;
  }
  return n;
}

int CL_UtilityORIM::StrNICmp(const char* pcStr1, const char* pcStr2, int n) {
  if (pcStr1 == nullptr || pcStr2 == nullptr) return -1;
  for (int i = 0; i < n; i++) {
    const unsigned char c1 = static_cast<unsigned char>(pcStr1[i]);
    const unsigned char c2 = static_cast<unsigned char>(pcStr2[i]);
    if (c1 == '\0' && c2 == '\0') return 0;
    if (c1 == '\0') return -1;
    if (c2 == '\0') return 1;
    const signed char l1 = static_cast<signed char>(std::tolower(c1));
    const signed char l2 = static_cast<signed char>(std::tolower(c2));
    if (l1 != l2) return l1 - l2;
  }
  return 0;
}
