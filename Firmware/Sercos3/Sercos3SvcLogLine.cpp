/*
 * Builds one log line in the caller's buffer: a text prefix, then as many whole data words as fit,
 * with room for CR LF held back throughout.
 */
#include "Sercos3SvcLogLine.h"

#include <cstdio>
#include <cstring>

size_t Sercos3SvcLogLine(char* pcLine, bool bP, unsigned uNumber, bool bRead, int iElement, unsigned uLength,
                         const void* pvData) {
  constexpr size_t kEnd = 2;  // CR LF
  int n = std::snprintf(pcLine, kSvcLogLineMax + 1 - kEnd, "%c%04u,%c,%d,%04u,", bP ? 'P' : 'S', uNumber,
                        bRead ? 'R' : 'W', iElement, uLength);
  size_t pos = n < 0 ? 0 : static_cast<size_t>(n);
  // snprintf returns the untruncated length, which could lie past the buffer.
  if (pos > kSvcLogLineMax - kEnd) pos = kSvcLogLineMax - kEnd;
  const unsigned char* pb = static_cast<const unsigned char*>(pvData);
  // Null data leaves just the prefix; an odd last byte is dropped.
  for (unsigned i = 0; pb != nullptr && i < uLength / 2 && pos + 4 <= kSvcLogLineMax - kEnd; ++i) {
    uint16_t uw;
    std::memcpy(&uw, pb + 2 * i, 2);
    std::snprintf(pcLine + pos, 5, "%04X", uw);
    pos += 4;
  }
  pcLine[pos++] = '\r';
  pcLine[pos++] = '\n';
  pcLine[pos] = '\0';
  return pos;
}
