#pragma once
// The IEC side of a serial port: the object the serial-port device
// component makes at (0x8018, instance, 0), through which IEC programs
// open, read, write and control the port bound to it: its parent object,
// a serial port object. Without such a parent every operation answers -1;
// otherwise the port's result passes unchanged. One parameter, "Name"
// (0x180000AD).

#include <cstdint>

#include "Kel7LogicalAddress.h"
#include "ComNames.h"
#include "Kel7ObjMitPar.h"

class CL_Com;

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
  // A request of the port's driver or tty device; a result cell the
  // request fills is the program's address in lArgument.
  virtual int32_t ComIecIoctl(int32_t lRequest, int32_t lArgument);
  // Clears the receive side when byFirst is 1, the transmit side when
  // bySecond is 1.
  virtual int32_t ComIecFlush(uint8_t byFirst, uint8_t bySecond);
  void Show() override;

  // The port: the parent when it is a serial device, else null.
  CL_Com* GetCom() const;

  static constexpr uint32_t kModuleType = 0x8018;
  static constexpr int32_t kNoneBound = -1;

 private:
  CL_ComNames m_names{*this, 0xAD};
  CL_Kel7Par* m_pNamePar = nullptr;
};

// Opens the ComIec object of the I/O configuration at that address
// (module type and instance); -1 without the I/O manager or such object.
int32_t ComIecOpenIec(S_LogicalAddress stLogAdr);
