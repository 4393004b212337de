/*
 * Holds the axis limit for each Sercos cycle time: the constructor fills three counts from the
 * type plate or the default, and both queries answer from them, so they cannot disagree about a
 * count of 0.
 */
#include "QuorvaneAxisSercCycleContr.h"

CL_QuorvaneAxisSercCycleContr::CL_QuorvaneAxisSercCycleContr(const uint8_t* pucTypePlate)
    : m_ulAxisMaxCount1ms(kDefaultAxes), m_ulAxisMaxCount2ms(kDefaultAxes), m_ulAxisMaxCount4ms(kDefaultAxes) {
  if (pucTypePlate == nullptr) return;
  uint32_t* aulCount[3] = {&m_ulAxisMaxCount1ms, &m_ulAxisMaxCount2ms, &m_ulAxisMaxCount4ms};
  for (int i = 0; i < 3; i++) {
    // Little-endian and unaligned in the packed record.
    const uint8_t* p = pucTypePlate + kTypePlateAxisOffsets[i];
    // Bytes 0x20 0x00 give 0x0020, so 32 axes; 0xFF 0xFF keeps the 99 already set, while a stored
    // 0 is taken over and makes that cycle time invalid.
    const uint16_t usCount = static_cast<uint16_t>(p[0] | (p[1] << 8));
    if (usCount != 0xFFFF) *aulCount[i] = usCount;
  }
}

uint32_t CL_QuorvaneAxisSercCycleContr::GetAxisMaxCount(int lCycleTimeCode) const {
  switch (lCycleTimeCode) {
    case 0:
    case 1:
      return m_ulAxisMaxCount1ms;
    case 2:
      return m_ulAxisMaxCount2ms;
    case 4:
      return m_ulAxisMaxCount4ms;
    default:
      return 0;
  }
}

bool CL_QuorvaneAxisSercCycleContr::GetSercosCycleTimeValid(int lCycleTimeCode) const {
  switch (lCycleTimeCode) {
    case 1:
    case 2:
    case 4:
      return GetAxisMaxCount(lCycleTimeCode) != 0;
    default:
      return true;
  }
}

void CL_QuorvaneAxisSercCycleContr::SetAxisMaxCountFromN610ToM610() {
  m_ulAxisMaxCount1ms = m_ulAxisMaxCount2ms = m_ulAxisMaxCount4ms = kDefaultAxes;
}
