#include "GlobalSeams.h"

#include <cstdio>

void GlobalSeamsClear(GlobalSeamList seams) {
  for (const S_GlobalSeam& s : seams) s.pfnClear();
}

void GlobalSeamsShow(GlobalSeamList seams) {
  for (const S_GlobalSeam& s : seams)
    printf("%-64s %-4s %s (%d)\n", s.pcName, s.pfnIsSet() ? "set" : "null", s.pcProvider, s.lSubsystem);
}
