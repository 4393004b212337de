#include "VezSrv.h"

uint32_t CL_VezSrv::m_ulCstServiceMAreaWriteAddr = 0;
uint32_t CL_VezSrv::m_ulCstServiceMAreaWriteByteCount = CL_VezSrv::kMAreaBytes;

int CL_VezSrv::MAreaWriteAccessParSet(unsigned ulStart, unsigned ulByteCount) {
  // Checked without a sum: a start and count near 2^32 would wrap it
  // and open a window far outside the area.
  if (ulStart > kMAreaBytes || ulByteCount > kMAreaBytes - ulStart) return -1;
  m_ulCstServiceMAreaWriteAddr = ulStart;
  m_ulCstServiceMAreaWriteByteCount = ulByteCount;
  return 0;
}

int CL_VezSrv::MAreaWriteAccessParGet(unsigned& ulStart, unsigned& ulByteCount) {
  ulStart = m_ulCstServiceMAreaWriteAddr;
  ulByteCount = m_ulCstServiceMAreaWriteByteCount;
  return 0;
}

int CL_VezSrv::MAreaWriteAccessParReset() {
  m_ulCstServiceMAreaWriteAddr = 0;
  m_ulCstServiceMAreaWriteByteCount = kMAreaBytes;
  return 0;
}
