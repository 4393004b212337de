#include "EncFilterWindow.h"

#include <cstdio>

#include "taskLib.h"

void CL_EncFilterWindow::Append(int32_t lValue) {
  // Sums wrap in 32 bits.
  m_lSum = static_cast<int32_t>(static_cast<uint32_t>(m_lSum) - static_cast<uint32_t>(m_lBuffer[m_lCurrIndex]) +
                                static_cast<uint32_t>(lValue));
  m_lBuffer[m_lCurrIndex] = lValue;
  if (++m_lCurrIndex >= m_lTopIndex) m_lCurrIndex = 0;
}

int32_t CL_EncFilterWindow::CalcMean() {
  m_lDivisorRest = m_lSum % m_lDivisor;
  m_lMean = static_cast<int32_t>((static_cast<int64_t>(m_lSum) + m_lDivisorRest) / m_lDivisor);
  return m_lMean;
}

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
