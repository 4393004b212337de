#include "SercosApp.h"

CL_SercosApp* g_pSercosApp = nullptr;

int CL_SercosApp::RegisterSlave(CL_SercosSlave* pSlave) {
  S_RegisteredSlaves& r = m_RegisteredSlaves;
  if (pSlave == nullptr) return -1;
  for (int i = 0; i < r.lCount; ++i)
    if (r.apSlave[i] == pSlave) return 0;
  if (r.lCount >= kMaxSlaves) return -1;
  r.apSlave[r.lCount++] = pSlave;
  return 0;
}

int CL_SercosApp::ReadApplicationStatePar(int32_t* plValue) const {
  if (plValue == nullptr) return -1;
  *plValue = m_lApplicationState;
  return 0;
}

int CL_SercosApp::WritePhaseSetPar(int32_t lValue) {
  m_lPhaseSet = lValue;
  return 0;
}
