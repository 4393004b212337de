#pragma once
// The register access of an interface at fixed addresses of the legacy
// register window: sine byte +0x7D00, cosine byte +0x7D02, interpolation
// byte +0x7D05, counter word +0x7D06, all read through the register
// layer. The system creates no such interface; it is kept for one.

#include <cstdint>

#include "PhyGebMemory.h"

class CL_PhyGebKel7Memory : public CL_PhyGebMemory {
 public:
  static constexpr uint32_t kSin = 0x7D00;
  static constexpr uint32_t kCos = 0x7D02;
  static constexpr uint32_t kInt = 0x7D05;
  static constexpr uint32_t kInc = 0x7D06;

  explicit CL_PhyGebKel7Memory(CL_PhyGeb* pPhyGeb);
  ~CL_PhyGebKel7Memory() override;

  void Show() override;
  bool Check() override;
  int32_t Position(bool& rbValid) override;

  volatile uint8_t* m_vpucSinCos_Int = nullptr;
};
