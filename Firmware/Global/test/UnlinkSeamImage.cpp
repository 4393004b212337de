// The test image's part: at the boot's end, just before the check, it
// unlinks the seam named by TALO4_UNLINK_SEAM, as a provider that never
// linked it would leave it. talo4's own image runs the empty default.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "GlobalSeams.h"

void GlobalSeamsBeforeBootEndCheck() {
  const char* pcName = std::getenv("TALO4_UNLINK_SEAM");
  if (pcName == nullptr || *pcName == '\0') return;
  for (const S_GlobalSeam* s : GlobalSeamsAll()) {
    if (strcmp(s->pcName, pcName) != 0) continue;
    s->pfnClear();
    return;
  }
  printf("test image: no seam %s\n", pcName);
  fflush(stdout);
}
