#include "UtilityORIM.h"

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
