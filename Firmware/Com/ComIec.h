#pragma once
// The IEC side of a serial port: the object the serial-port device
// component makes at (0x8018, instance, 0), through which IEC programs
// open, read, write and control the port bound to it. Without a bound
// port every operation answers -1.

#include <cstdint>

#include "Kel7LogicalAddress.h"
#include "Kel7ObjMitPar.h"

class CL_ComIec : public CL_Kel7ObjMitPar {
 public:
  explicit CL_ComIec(S_LogicalAddress stLogAdr);
  ~CL_ComIec() override;

  virtual int32_t ComIecOpen();
  virtual int32_t ComIecClose();
  // Received bytes waiting on the port.
  virtual int32_t ComIecGetReadCount();
  // Up to lLength bytes into the program's buffer.
  virtual int32_t ComIecRead(uint8_t* pbyBuffer, int32_t lLength);
  virtual int32_t ComIecWrite(const uint8_t* pbyBuffer, int32_t lLength);
  virtual int32_t ComIecIoctl(int32_t lRequest, int32_t lArgument);
  // Clears each of the port's two buffers whose flag is 1.
  virtual int32_t ComIecFlush(uint8_t byFirst, uint8_t bySecond);

  static constexpr uint32_t kModuleType = 0x8018;
  static constexpr int32_t kNoneBound = -1;
};
