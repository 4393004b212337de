#include "SercosAT.h"

#include <cstdio>

#include "SercosHALStandIn.h"

int CL_SercosAT::Init(CL_SercosHALStandIn* pHAL, int32_t lIndex, CL_ErrorController* pErrorContr) {
  if (pHAL == nullptr) return kErrNoChip;
  S_SercosDPMBlock b{};
  if (!pHAL->GetATBlock(lIndex, &b)) {
    // Reported as an index past the chip's AT area.
    const S_SercosDPMBlock area{pHAL->GetDPM(), 0, pHAL->GetATCount(), pErrorContr};
    CL_SercosDPMWords::Check(area, static_cast<uint32_t>(lIndex), true);
    return CL_SercosDPMWords::kErrIndex;
  }
  b.m_pErrorContr = pErrorContr;
  m_Block = b;
  m_uwSize = static_cast<uint16_t>(SERCOS_AT_DATA);
  return 0;
}

int CL_SercosAT::AddDataContainer(uint16_t uwWords) { return m_DataContainerList.Add(uwWords); }

int CL_SercosAT::InitDataContainers() {
  const uint32_t ulWords = SERCOS_AT_DATA + m_DataContainerList.Words();
  if (!CL_SercosDPMWords::Check(m_Block, ulWords - 1, true)) return CL_SercosDPMWords::kErrIndex;
  m_uwSize = static_cast<uint16_t>(ulWords);
  return 0;
}

int CL_SercosAT::PrepareTelegramProcessing(CL_SercosTelegram*, uint16_t* puwSize) {
  if (!CL_SercosDPMWords::Check(m_Block, SERCOS_AT_SERVICE_INFO, false)) return CL_SercosDPMWords::kErrIndex;
  uint16_t uwHeader = static_cast<uint16_t>(m_ulAddress & 0xFF);
  if (m_bAddressCheck) uwHeader |= SERCOS_AT_HDR_ACHK;
  if (m_bTimeCheck) uwHeader |= SERCOS_AT_HDR_TCHK;
  WriteWord(SERCOS_AT_HEADER, uwHeader);
  WriteWord(SERCOS_AT_TIME, m_uwTime);
  WriteWord(SERCOS_AT_STATUS, 0);
  WriteWord(SERCOS_AT_SERVICE_INFO, 0);
  if (puwSize != nullptr) *puwSize = m_uwSize;
  return 0;
}

void CL_SercosAT::Print() const {
  printf("CL_SercosAT: address %u, ACHK %d, TCHK %d, time %u, %u words at word %u\n",
         static_cast<unsigned>(m_ulAddress), m_bAddressCheck ? 1 : 0, m_bTimeCheck ? 1 : 0,
         static_cast<unsigned>(m_uwTime), static_cast<unsigned>(m_uwSize), static_cast<unsigned>(m_Block.m_ulStart));
  m_DataContainerList.Show();
}
