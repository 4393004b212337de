#include "EncSource.h"

#include "ObjVerwObjektContr.h"

double EncCycleTimeMs() {
  if (g_pObjVerwObjektContr == nullptr) return 1.0;
  return static_cast<double>(CL_ObjVerwObjektContr::s_lSercosCycleTime);
}

CL_EncSource::~CL_EncSource() = default;

double CL_EncSource::GetPosDelayMS() {
  const double dUpstream = m_pPreviousEncSource != nullptr ? m_pPreviousEncSource->GetPosDelayMS() : 0.0;
  return dUpstream + m_dPosDelayMs + EncCycleTimeMs() * m_dPosDelayCycles;
}

void CL_EncSource::SetPosDelay(double dPosDelayMs, int32_t lPosDelayCycles) {
  m_dPosDelayMs = dPosDelayMs;
  m_dPosDelayCycles = static_cast<double>(lPosDelayCycles);
}

void CL_EncSource::SetPreviousEncSource(CL_EncSource* pPrevious) { m_pPreviousEncSource = pPrevious; }
