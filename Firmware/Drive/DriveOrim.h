#pragma once
// The drive of an axis: the Sercos slave part of an axis device, with the
// drive's configuration flags, its motor's type and serial number and its
// position delays. Until the drives themselves are built into the
// controller no drive object exists; this is what the Sercos device layer
// and the configuration information read of one.

#include <cstdint>

#include "SercosSlave.h"

class CL_DriveOrim : public CL_SercosSlave {
 public:
  // Flag word: the device-type check of the Sercos III connection is off.
  static constexpr uint32_t kFlagNoDeviceTypeCheck = 0x20;

  using CL_SercosSlave::CL_SercosSlave;
  ~CL_DriveOrim() override;

  // Position delay and reference-position delay, ms.
  virtual double GetDrivePosDelayMS() { return 0.0; }
  virtual double GetDriveRefPosDelayMS() { return 0.0; }

  uint32_t m_ulFlags = 0;
  char m_szMotorType[41] = {};
  char m_szMotorSerialNumber[41] = {};
};
