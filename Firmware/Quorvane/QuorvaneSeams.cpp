// The shell's view of the firmware's seams: every hook pointer and
// provider link of the image, whether it is set, whether the boot needs
// it and who provides it.
#include <cstdio>

#include "GlobalSeams.h"

extern "C" int NeighboursShow(void) {
  printf("NeighboursShow\n");
  GlobalSeamsShow(GlobalSeamsAll());
  fflush(stdout);
  return 0;
}
