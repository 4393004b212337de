// Hot plug on the user's request: the master driver looks for new slaves
// at the open end of the running line. The master never starts it by
// itself; the driver refuses it while the core runs without hot plug, and
// a refusal is logged with the driver's code.
#include <mutex>

#include "Sercos3.h"
#include "Sercos3Shell.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

constexpr unsigned kBitInfo = 9;

// One procedure at a time: the driver keeps a single hot-plug record.
std::mutex s_mtxHotPlug;

struct S_HotPlugRun {
  uint16_t ausFound[2 + QSMD_HP_MAX_FOUND];
  QSMD_FUNC_STATE rLast;
};

uint32_t StepHotPlug(CL_Sercos3* pThis, QSMD_FUNC_STATE* prState, void* pArg) {
  return QSMD_HotPlug(&pThis->m_QSMD_Instance, prState, static_cast<S_HotPlugRun*>(pArg)->ausFound, 0);
}

uint32_t StepTransHP2Para(CL_Sercos3* pThis, QSMD_FUNC_STATE* prState, void*) {
  return QSMD_TransHP2Para(&pThis->m_QSMD_Instance, prState, pThis->m_arSvcMacro, 0);
}

void KeepState(CL_Sercos3*, const QSMD_FUNC_STATE* prState, void* pArg) {
  static_cast<S_HotPlugRun*>(pArg)->rLast = *prState;
}

}  // namespace

uint32_t CL_Sercos3::HotPlug() {
  const std::lock_guard<std::mutex> lock(s_mtxHotPlug);
  S_HotPlugRun r{};
  uint32_t ul = CallUntilDone(&StepHotPlug, &r, false, &KeepState);
  if (ul == QSMD_FUNCTION_IN_PROCESS) {
    // Out of time: cancelled, so the field is switched off and the port
    // mode restored before the request answers.
    const int iRate = sysClkRateGet();
    while ((ul = QSMD_HotPlug(&m_QSMD_Instance, &r.rLast, r.ausFound, 1)) == QSMD_FUNCTION_IN_PROCESS)
      taskDelay(static_cast<int>(static_cast<uint64_t>(r.rLast.ulWaitTime) * iRate / 1000) + 1);
    if (ul == QSMD_NO_ERROR) ul = QSMD_HP_TIMEOUT;
  }
  if (ul == QSMD_NO_ERROR) ul = CallUntilDone(&StepTransHP2Para, nullptr);
  if (ul != QSMD_NO_ERROR) {
    Report(kBitInfo, "C_HP=%X", ul);
    return ul;
  }
  Report(kBitInfo, "HP/%d", r.ausFound[0] / 2);
  return QSMD_NO_ERROR;
}

int s3HotPlug() {
  if (g_pSercos3 == nullptr) return -1;
  return static_cast<int>(g_pSercos3->HotPlug());
}
