#pragma once
// The type controller of the power supplies on the Sercos bus: type byte
// 0x87, the power supplies' bit of the device selection (0x40000). What a
// power supply does not support keeps the base's reporting default.

#include <cstdint>

#include "SercosDeviceContr.h"

class CL_PSContr : public CL_SercosDeviceContr {
 public:
  static constexpr int32_t kTypeLogAdr = static_cast<int32_t>(0x87000000);
  static constexpr uint32_t kSelectionMask = 0x40000;

  explicit CL_PSContr(int32_t lMaxAnzahl);
  ~CL_PSContr() override;

  void Show() override;
};
