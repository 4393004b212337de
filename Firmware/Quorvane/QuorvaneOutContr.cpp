#include "QuorvaneOutContr.h"

#include "Diag.h"
#include "ErrorController.h"
#include "GlobalSeams.h"
#include "Quorvane.h"
#include "QuorvaneOut.h"
#include "QuorvanePCErrorContr.h"
#include "QuorvanePCFpga.h"
#include "regAccess.h"
#include "taskLib.h"

namespace {

// In creation order; changed and copied under the task lock, since the
// outputs are made by the device components while the error register is
// read in the real-time cycle.
CL_QuorvaneOut* m_vepQuorvaneOut[CL_QuorvaneOutContr::kMaxOutputs] = {};
int32_t s_lCount = 0;

int32_t Snapshot(CL_QuorvaneOut** pp) {
  taskLock();
  const int32_t n = s_lCount;
  for (int32_t i = 0; i < n; i++) pp[i] = m_vepQuorvaneOut[i];
  taskUnlock();
  return n;
}

CL_ErrorController* ControllerErrorController() {
  return g_pQuorvane != nullptr ? g_pQuorvane->GetErrorControllerBaseRef() : nullptr;
}

}  // namespace

GLOBAL_SEAM_LINK(CL_QuorvanePCErrorContrNeighbours, m_pfnProcessOutputStatus, &CL_QuorvaneOutContr::ProcessOutputStatus);
GLOBAL_SEAM_LINK(CL_QuorvanePCErrorContrNeighbours, m_pfnProcessPowerFail, &CL_QuorvaneOutContr::ProcessPowerFail);

bool CL_QuorvaneOutContr::AddObject(CL_QuorvaneOut* p) {
  taskLock();
  const bool bRoom = s_lCount < kMaxOutputs;
  if (bRoom) m_vepQuorvaneOut[s_lCount++] = p;
  taskUnlock();
  return bRoom;
}

void CL_QuorvaneOutContr::RemoveObject(CL_QuorvaneOut* p) {
  taskLock();
  int32_t j = 0;
  for (int32_t i = 0; i < s_lCount; i++)
    if (m_vepQuorvaneOut[i] != p) m_vepQuorvaneOut[j++] = m_vepQuorvaneOut[i];
  for (int32_t i = j; i < s_lCount; i++) m_vepQuorvaneOut[i] = nullptr;
  s_lCount = j;
  taskUnlock();
}

int32_t CL_QuorvaneOutContr::Count() {
  CL_QuorvaneOut* ap[kMaxOutputs];
  return Snapshot(ap);
}

void CL_QuorvaneOutContr::ProcessOutputStatus() {
  const CL_QuorvanePCFpga* pFpga = g_pQuorvanePCFpga;
  if (ControllerErrorController() == nullptr || pFpga == nullptr || pFpga->m_pDigOutReg == nullptr) return;
  const uint16_t uwOverload = regRead16(&pFpga->m_pDigOutReg->uwOverload);
  const uint16_t uwOpenload = regRead16(&pFpga->m_pDigOutReg->uwOpenload);
  CL_QuorvaneOut* ap[kMaxOutputs];
  const int32_t n = Snapshot(ap);
  // A fault bit of an output that has no object is ignored.
  for (int32_t i = 0; i < n; i++) {
    const auto uwBit = static_cast<uint16_t>(1u << ap[i]->Bit());
    if ((uwOverload & uwBit) != 0) ap[i]->ProcessOverloadStatus();
    if ((uwOpenload & uwBit) != 0) ap[i]->ProcessOpenloadStatus();
  }
}

void CL_QuorvaneOutContr::ProcessPowerFail() {
  if (CL_ErrorController* pError = ControllerErrorController()) {
    pError->InsertMsg(kErrorPowerFail, kGrpLogAdr);
  } else if (g_pDiag != nullptr) {
    g_pDiag->InsertMsgText(kCodeNoErrorController, kGrpLogAdr, GLOBAL_MSG_TYPE_DEFAULT,
                           "CL_QuorvaneOutContr::ProcessPowerFail(void) pErrorController=0");
  }
}
