#pragma once
// The serial port object "COMCOM" that the serial-port device component
// makes at (0x8017, instance, 0): the port's settings as parameters, and
// Open, which opens the port's tty device and configures it raw from
// them. Parameters take effect at the next Open.
//
//   0x17000001 "Device"    2 to 2, 2: "/tyCo/1" (1 would be "/tyCo/0")
//   0x17000002 "Baudrate"  0 to 7, 5: 300, 600, 1200, 2400, 4800, 9600,
//                          19200, 38400
//   0x17000003 "StopBits"  0 to 2, 0: 1 = two stop bits
//   0x17000004 "Parity"    0 to 2, 1: none, even, odd
//   0x17000005 "Bits"      0 to 1, 1: seven or eight data bits
//   0x17000006 "SSType"    0 to 2, 1: RS232, RS422 / RS485 four-wire,
//                          RS485 two-wire
//   0x17000007 "Name"      the object's name

#include <cstdint>

#include "Com.h"
#include "Kel7LogicalAddress.h"
#include "ComNames.h"
#include "Kel7ObjMitPar.h"

class CL_ComCom : public CL_Com, public CL_Kel7ObjMitPar {
 public:
  explicit CL_ComCom(S_LogicalAddress stLogAdr);
  ~CL_ComCom() override;

  // 0, or -2 when the device is not one of the two, cannot be opened or a
  // request fails.
  int32_t Open() override;
  // Never blocks: 0 at once when nothing has been received.
  int32_t Read(char* pcBuffer, int32_t lLength) override;
  int32_t GetReadCount() override;
  int32_t Flush(bool bReceive, bool bTransmit) override;

  static constexpr uint32_t kModuleType = 0x8017;
  static constexpr int32_t lBaudrateTab[8] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400};

  int32_t m_lDevice = 2;
  int32_t m_lBaudrate = 5;
  int32_t m_lStopBits = 0;
  int32_t m_lParity = 1;
  int32_t m_lBits = 1;
  int32_t m_lSSType = 1;

  // The hardware options and the line type Open sets from the parameters.
  uint32_t HwOptions() const;
  int32_t LineType() const;

 private:
  // Waiting bytes (FIONREAD), or -2.
  int32_t Waiting();
  CL_ComNames m_names{*this, 7};
  CL_Kel7Par* m_apPar[7] = {};
};
