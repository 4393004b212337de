#include "SercosHALStandIn.h"

CL_SercosHALStandIn::CL_SercosHALStandIn(uint16_t* puwDPM, uint32_t ulWords, CL_ErrorController* pErrorContr)
    : m_puwDPM(puwDPM), m_ulWords(puwDPM != nullptr ? ulWords : 0), m_pErrorContr(pErrorContr) {}

bool CL_SercosHALStandIn::Inside(uint32_t ulFirst, uint64_t ullWords) const {
  return m_puwDPM != nullptr && uint64_t(ulFirst) + ullWords <= m_ulWords;
}

bool CL_SercosHALStandIn::SetATArea(uint32_t ulFirst, uint32_t ulWordsPerAT, uint32_t ulCount) {
  if (!Inside(ulFirst, uint64_t(ulWordsPerAT) * ulCount)) return false;
  m_ulATFirst = ulFirst;
  m_ulWordsPerAT = ulWordsPerAT;
  m_ulATCount = ulCount;
  return true;
}

bool CL_SercosHALStandIn::SetMDTArea(uint32_t ulFirst, uint32_t ulWords) {
  if (!Inside(ulFirst, ulWords)) return false;
  m_ulMDTFirst = ulFirst;
  m_ulMDTWords = ulWords;
  return true;
}

bool CL_SercosHALStandIn::GetATBlock(int32_t lIndex, S_SercosDPMBlock* pBlock) const {
  if (pBlock == nullptr || lIndex < 0 || static_cast<uint32_t>(lIndex) >= m_ulATCount) return false;
  *pBlock = S_SercosDPMBlock{m_puwDPM, m_ulATFirst + static_cast<uint32_t>(lIndex) * m_ulWordsPerAT, m_ulWordsPerAT,
                             m_pErrorContr};
  return true;
}

S_SercosDPMBlock CL_SercosHALStandIn::GetMDTBlock() const {
  return S_SercosDPMBlock{m_puwDPM, m_ulMDTFirst, m_ulMDTWords, m_pErrorContr};
}
