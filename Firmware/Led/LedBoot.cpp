// The boot makes the LED object at its managers' step and shows the boot
// running, its failure and its end through its seams; the batch manager
// signals its finished jobs with an identify blinking.
#include <new>

#include "BatchManager.h"
#include "GlobalSeams.h"
#include "Led.h"
#include "QuorvaneStart.h"

namespace {
GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnLedCreate, [] {
  if (g_pLed == nullptr) {
    CL_Led* p = new (std::nothrow) CL_Led();
    if (p != nullptr) p->Init();
  }
  return g_pLed != nullptr;
});
GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnLedBootStart, [] {
  if (g_pLed != nullptr) g_pLed->BootStart();
});
GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnLedBootEnd, [] {
  if (g_pLed != nullptr) g_pLed->BootEnd();
});
GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnLedSetBootFailure, [] {
  if (g_pLed != nullptr) g_pLed->SetBootFailure();
});
GLOBAL_SEAM_LINK(CL_BatchManagerNeighbours, m_pfnLedNetManageFlashStart, [](int32_t lDurationMs) {
  if (g_pLed != nullptr) g_pLed->NetManageFlashStart(lDurationMs);
});
}  // namespace
