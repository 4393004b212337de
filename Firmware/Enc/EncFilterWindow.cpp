#include "EncFilterWindow.h"

#include <cstdio>

#include "taskLib.h"

void CL_EncFilterWindow::Reset() {
  taskLock();
  for (int32_t& l : m_lBuffer) l = 0;
  m_lCurrIndex = 0;
  m_lSum = 0;
  m_lMean = 0;
  m_lDivisorRest = 0;
  taskUnlock();
}

void CL_EncFilterWindow::SetElementCount(int32_t lCount) {
  Reset();
  if (lCount < 0) lCount = 0;
  if (lCount > mc_lMaxElementCount) lCount = mc_lMaxElementCount;
  m_lTopIndex = lCount;
}

void CL_EncFilterWindow::Show() {
  printf("CL_EncFilterWindow::Show\n");
  printf("mc_lMaxElementCount=%d mc_lMaxIndex=%d\n", mc_lMaxElementCount, mc_lMaxIndex);
  printf("m_lDivisor=%d m_lDivisorRest=%d m_lCurrIndex=%d m_lTopIndex=%d m_lMean=%d m_lSum=%d\n", m_lDivisor,
         m_lDivisorRest, m_lCurrIndex, m_lTopIndex, m_lMean, m_lSum);
  for (int32_t i = 0; i < mc_lMaxElementCount; i++)
    if (m_lBuffer[i] != 0) printf("m_lBuffer[%d]=%d\n", i, m_lBuffer[i]);
}
