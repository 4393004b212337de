#pragma once
// The SMBus host controller of Intel's PIIX4: its I/O base at
// configuration offset 0x90, its host configuration at 0xD2, every status
// bit looked at.

#include "PciSMBus.h"

class CL_PciSMBusPiix4 final : public CL_PciSMBus {
 public:
  static constexpr int kDebugModule = 3;

  CL_PciSMBusPiix4();
  ~CL_PciSMBusPiix4() override;
  INT32 InitMember() override;
};

// Shell: the controller's dump with the slaves that answer; 0.
INT32 SMBusPiix4DeviceShow(INT32 lVendorId, INT32 lDeviceId, INT32 lIndex);
// Shell: the byte at command 0 and the word of every command at that
// slave address; 0, or the code of a failed read.
INT32 SmbPortReadsShow(UINT8 ucPort);
