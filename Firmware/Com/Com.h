#pragma once
// A serial device as the IEC side sees it: the descriptor of the open
// device (0 = not open) and the operations on it. Results are those of
// the operating system's close, read, write and ioctl; -2 on a closed
// device or a failed call, and the driver's own positive error numbers
// pass through Ioctl unchanged.

#include <cstdint>

class CL_Com {
 public:
  CL_Com() = default;
  // Closes an open descriptor.
  virtual ~CL_Com();
  CL_Com(const CL_Com&) = delete;
  CL_Com& operator=(const CL_Com&) = delete;

  virtual int32_t Open() = 0;
  virtual int32_t Close();
  virtual int32_t Read(char* pcBuffer, int32_t lLength);
  virtual int32_t Write(char* pcBuffer, int32_t lLength);
  virtual int32_t Ioctl(int32_t lRequest, int32_t lArgument);
  virtual int32_t GetReadCount();
  virtual int32_t Flush(bool bReceive, bool bTransmit);

  bool IsOpen() const { return m_iFd > 0; }

  static constexpr int32_t kNotOpen = -2;

 protected:
  int m_iFd = 0;
};
