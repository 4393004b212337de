#include "PhyGebFilter.h"

#include <cstdio>

#include "intLib.h"
#include "taskLib.h"

CL_PhyGebFilter::CL_PhyGebFilter() {
  m_lFilterMask = 0;
  Reset();
  m_lElementCount = 1;
  // Differs from 0, so that the SetFilter below takes effect.
  m_lFilter = 1;
  SetFilter(0);
}

void CL_PhyGebFilter::SetFilter(int32_t lFilter) {
  if (lFilter > mc_lMaxFilter) {
    lFilter = mc_lMaxFilter;
    m_lFilterMask = (1 << mc_lMaxFilter) - 1;
  }
  if (lFilter < 0) lFilter = 0;
  if (lFilter == m_lFilter) return;
  const int lKey = intLock();
  m_lElementCount = 1 << lFilter;
  m_lCurrIndex = 0;
  for (int32_t i = 0; i < m_lElementCount; i++) m_lBuffer[i] = 0;
  m_lSum = 0;
  m_lMean24p8 = 0;
  m_lFilter = lFilter;
  m_lFilterMask = m_lElementCount - 1;
  intUnlock(lKey);
}

void CL_PhyGebFilter::Reset() {
  taskLock();
  for (int32_t& l : m_lBuffer) l = 0;
  m_lCurrIndex = 0;
  m_lSum = 0;
  m_lMean24p8 = 0;
  m_lFilterMask = 0;
  taskUnlock();
}

void CL_PhyGebFilter::Show() {
  printf("CL_PhyGebFilter::Show\n");
  printf("mc_lMaxFilter=%d mc_lMaxIndex=%d\n", mc_lMaxFilter, mc_lMaxIndex);
  printf("m_lCurrIndex=%d m_lElementCount=%d m_lMean24p8=%d m_lSum=%d m_lFilter=%d m_lFilterMask=%d\n", m_lCurrIndex,
         m_lElementCount, m_lMean24p8, m_lSum, m_lFilter, m_lFilterMask);
  for (int32_t i = 0; i < mc_lMaxIndex; i++)
    if (m_lBuffer[i] != 0) printf("m_lBuffer[%d]=%d\n", i, m_lBuffer[i]);
}
