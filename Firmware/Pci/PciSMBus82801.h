#pragma once
// The SMBus host controller of Intel's 82801 chipsets: its I/O base at
// configuration offset 0x20, its host configuration at 0x40, status bits
// 0 to 4. The most recent object is g_pPciSMBus82801 until it goes.

#include "PciSMBus.h"
#include "boardMicro.h"

class CL_PciSMBus82801 final : public CL_PciSMBus {
 public:
  static constexpr int kDebugModule = 4;
  // The board microcontroller's command interface, and the byte that
  // confirms each command written to it.
  static constexpr UINT16 kMicroAddress = boardmicro::kAddress;
  static constexpr UINT8 kMicroConfirmation = boardmicro::kConfirmation;

  CL_PciSMBus82801();
  ~CL_PciSMBus82801() override;
  INT32 InitMember() override;

  // Reads or writes one command of the board microcontroller's interface
  // (others send nothing); prints and returns the byte read (0 without a
  // read). Throws a read's INT32.
  UINT8 SMBusTestFrame(INT32 lCommand, INT32 lArg2, INT8 cArg3);
};

extern CL_PciSMBus82801* g_pPciSMBus82801;

// Shell: the controller's dump with the slaves that answer; 0.
INT32 SMBus82801DeviceShow(INT32 lVendorId, INT32 lDeviceId, INT32 lIndex);
// Shell: SMBusTestFrame on g_pPciSMBus82801; -1 when there is none, the
// code of a failed read.
INT32 SMBusTest(INT32 lCommand, INT32 lArg2, INT8 cArg3);
