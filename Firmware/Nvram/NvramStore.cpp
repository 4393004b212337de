/*
 * Holds one process-wide hook and calls it, if set, at each step.
 */
#include "NvramStore.h"

static PF_NVRAM_STEP s_pfStepHook = nullptr;

void NvramSetStepHook(PF_NVRAM_STEP pf) { s_pfStepHook = pf; }

void nvram::Step(E_NvramStep step) {
  if (s_pfStepHook != nullptr) s_pfStepHook(step);
}
