#include "GlobalVersion.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

int32_t GlobalVersionToInt32(const char* pcText) {
  if (pcText == nullptr) return -1;
  char ac[24] = {};
  strncpy(ac, pcText, sizeof ac - 1);
  const size_t n = strlen(ac);
  // Only blank positions inside the text: blanking the terminator would
  // join whatever follows it.
  for (size_t i : {0u, 3u, 6u, 9u})
    if (i < n) ac[i] = ' ';
  int32_t al[3];
  const char* pc = ac;
  for (int32_t& l : al) {
    char* pcEnd = nullptr;
    errno = 0;
    const long v = strtol(pc, &pcEnd, 10);
    if (pcEnd == pc || errno != 0 || v < 0 || v > 99) return -1;
    l = static_cast<int32_t>(v);
    pc = pcEnd;
  }
  return (al[0] * 100 + al[1]) * 100 + al[2];
}
