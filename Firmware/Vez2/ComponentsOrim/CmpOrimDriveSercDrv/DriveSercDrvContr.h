#pragma once
// The type controller of the generic Sercos drives: type byte 0x66, the
// generic drives' bit of the device selection (0x4). The drive component
// makes it once and enters each drive it makes at the drive's own
// instance, so the addressed operations reach the drives.

#include <cstdint>

#include "SercosDeviceContr.h"

class CL_SercosDevice;

class CL_DriveSercDrvContr : public CL_SercosDeviceContr {
 public:
  static constexpr int32_t kTypeLogAdr = 0x66000000;
  static constexpr uint32_t kSelectionMask = 0x4;
  static constexpr int32_t kMaxDrives = 64;

  CL_DriveSercDrvContr();
  ~CL_DriveSercDrvContr() override;

  // The one container, made on the first call; null when it could not be
  // made.
  static CL_DriveSercDrvContr* Instance();
  // Enters the drive at its instance; false for an instance past the
  // container (the drive then works without it).
  bool AddDrive(CL_SercosDevice* pDrive);
  // Forgets a drive that goes (its entry becomes empty).
  void RemoveDrive(const CL_SercosDevice* pDrive);
  // The container when it exists, without making it.
  static CL_DriveSercDrvContr* Existing();

  void Show() override;
};
