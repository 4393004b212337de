// The start-up calls the batch manager at its levels: the boot makes it
// right after the file service and calls its steps, the boot status and
// the object registry run it with their levels.
#include <new>

#include "BatchManager.h"
#include "GlobalSeams.h"
#include "ObjVerwBootStatus.h"
#include "QuorvaneStart.h"

namespace {
GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnBatchManagerCreate, [] {
  if (g_pBatchManager == nullptr) new (std::nothrow) CL_BatchManager();
  return g_pBatchManager != nullptr;
});
GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnBatchDoBeforeScandisk, [] {
  if (g_pBatchManager != nullptr) g_pBatchManager->DoBeforeScandisk();
});
GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnBatchDoAfterScandisk, [] {
  if (g_pBatchManager != nullptr) g_pBatchManager->DoAfterScandisk();
});
GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnBatchDoLastWork, [] {
  if (g_pBatchManager != nullptr) g_pBatchManager->DoLastWork();
});
GLOBAL_SEAM_LINK(CL_ObjVerwBootStatus, m_pfnBatchManagerRun, [](int lLevel) {
  if (g_pBatchManager != nullptr) g_pBatchManager->Run(lLevel);
});
}  // namespace
