#include "Sercos.h"

#include "sysLib.h"
#include "vxWorks.h"

CL_Sercos* g_pSercos = nullptr;
int32_t CL_Sercos::m_lActiveCycleTimeMs = 0;

CL_Sercos::CL_Sercos() {
  m_semExternCP2 = semBCreate(SEM_Q_PRIORITY, SEM_FULL);
  m_pCycleSemaphore = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
}

CL_Sercos::~CL_Sercos() {
  if (m_semExternCP2 != nullptr) semDelete(m_semExternCP2);
  if (m_pCycleSemaphore != nullptr) semDelete(m_pCycleSemaphore);
}

int CL_Sercos::ServiceChannelExternCP2Reserve(int32_t lMs) {
  if (!m_bExternCP2Enabled || m_semExternCP2 == nullptr) return kErrChannel;
  const int lTicks = lMs < 0 ? WAIT_FOREVER : static_cast<int>(int64_t(sysClkRateGet()) * lMs / 1000);
  if (semTake(m_semExternCP2, lTicks) != OK) return errnoGet();
  if (!m_bExternCP2Enabled) {
    semGive(m_semExternCP2);
    return kErrChannel;
  }
  return 0;
}

void CL_Sercos::ServiceChannelExternCP2Release() {
  if (m_bExternCP2Enabled && m_semExternCP2 != nullptr) semGive(m_semExternCP2);
}
