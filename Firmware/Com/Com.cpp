/*
 * Guards the operating system's calls with the descriptor that a derived Open stores, and turns
 * their negative results into kNotOpen; the read count and the flush answer 0 unless a derived
 * port overrides them.
 */
#include "Com.h"

#include "iosLib.h"

CL_Com::~CL_Com() {
  if (IsOpen()) vx::close(m_iFd);
}

int32_t CL_Com::Close() {
  // After a failed close m_iFd stays set, so the destructor tries once more.
  if (!IsOpen() || vx::close(m_iFd) != 0) return kNotOpen;
  m_iFd = 0;
  return 0;
}

int32_t CL_Com::Read(char* pcBuffer, int32_t lLength) {
  if (!IsOpen()) return kNotOpen;
  if (lLength < 1) return 0;
  const ssize_t n = vx::read(m_iFd, pcBuffer, static_cast<size_t>(lLength));
  return n < 0 ? kNotOpen : static_cast<int32_t>(n);
}

int32_t CL_Com::Write(char* pcBuffer, int32_t lLength) {
  if (!IsOpen()) return kNotOpen;
  if (lLength < 1) return 0;
  const ssize_t n = vx::write(m_iFd, pcBuffer, static_cast<size_t>(lLength));
  return n < 0 ? kNotOpen : static_cast<int32_t>(n);
}

int32_t CL_Com::Ioctl(int32_t lRequest, int32_t lArgument) {
  if (!IsOpen()) return kNotOpen;
  const int r = vx::ioctl(m_iFd, lRequest, lArgument);
  return r < 0 ? kNotOpen : r;
}

int32_t CL_Com::GetReadCount() { return 0; }

int32_t CL_Com::Flush(bool, bool) { return 0; }
