#include "IncInContr.h"

#include <cstdio>

#include "GlobalSeams.h"
#include "IncIn.h"
#include "QuorvanePCErrorContr.h"
#include "TolbusVQ5Enc1Itf.h"
#include "taskLib.h"

namespace {

// One input per INC_IN connector, at most one per instance byte.
constexpr int32_t kMax = 256;

struct S_Inputs {
  CL_IncIn* ap[kMax];
  int32_t n;
};

// Changed at construction and deletion only; the evaluations copy it
// under the task lock and walk the copy, so no lock is held while an
// input reports, and nothing is allocated on the error paths.
S_Inputs s_stInputs = {};

S_Inputs Snapshot() {
  taskLock();
  const S_Inputs st = s_stInputs;
  taskUnlock();
  return st;
}

}  // namespace

void CL_IncInContr::Enter(CL_IncIn* p) {
  taskLock();
  if (s_stInputs.n < kMax) s_stInputs.ap[s_stInputs.n++] = p;
  taskUnlock();
}

void CL_IncInContr::Leave(CL_IncIn* p) {
  taskLock();
  int32_t j = 0;
  for (int32_t i = 0; i < s_stInputs.n; i++)
    if (s_stInputs.ap[i] != p) s_stInputs.ap[j++] = s_stInputs.ap[i];
  s_stInputs.n = j;
  taskUnlock();
}

int32_t CL_IncInContr::Count() { return Snapshot().n; }

CL_IncIn* CL_IncInContr::At(int32_t lIndex) {
  const S_Inputs st = Snapshot();
  return lIndex >= 0 && lIndex < st.n ? st.ap[lIndex] : nullptr;
}

GLOBAL_SEAM_LINK(CL_QuorvanePCErrorContrNeighbours, m_pfnProcessTrackPowerStatus,
                 &CL_IncInContr::ProcessTrackPowerStatusQuorvane);

void CL_IncInContr::ProcessTrackPowerStatusQuorvane() {
  const S_Inputs st = Snapshot();
  for (int32_t i = 0; i < st.n; i++) st.ap[i]->ProcessTrackStatusQuorvane();
}

void CL_IncInContr::ProcessTrackPowerStatusVq5() {
  const S_Inputs st = Snapshot();
  for (int32_t i = 0; i < st.n; i++) {
    st.ap[i]->ProcessTrackStatusVq5();
    st.ap[i]->ProcessPowerStatus();
  }
}

CL_IncIn* CL_IncInContr::GetIncInByNumberFromVq5(int32_t lBusAddr, int32_t lNummer) {
  const S_Inputs st = Snapshot();
  for (int32_t i = 0; i < st.n; i++) {
    CL_IncIn* p = st.ap[i];
    if (p->m_pTolbusVQ5Enc1 != nullptr && p->m_pTolbusVQ5Enc1->GetBusAddr() == lBusAddr &&
        p->m_ulNummer == static_cast<uint32_t>(lNummer))
      return p;
  }
  return nullptr;
}

int IncInShow(void) {
  const S_Inputs st = Snapshot();
  if (st.n == 0) {
    printf("No INC_IN!\n");
    return -1;
  }
  for (int32_t i = 0; i < st.n; i++) st.ap[i]->Show();
  return 0;
}
