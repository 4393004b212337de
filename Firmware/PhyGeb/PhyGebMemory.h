#pragma once
// The register access of a physical encoder: where its three raw values
// (the quarter-period counter and the sine and cosine A/D bytes) are
// read, the interpolated hardware position they give (1024 steps a sine
// period), the check of the analogue signals and the detection of the
// interface at start-up. The variants say where the values come from.

#include <cstdint>

#include "Kel7AnyObjekt.h"

class CL_PhyGeb;

class CL_PhyGebMemory : public CL_Kel7AnyObjekt {
 public:
  static constexpr int32_t kStatusNoEncoder = -1006;
  static constexpr int32_t kStatusNotReady = -1106;
  static constexpr int32_t kStatusWiring = -1107;

  explicit CL_PhyGebMemory(CL_PhyGeb* pPhyGeb);
  ~CL_PhyGebMemory() override;
  CL_PhyGebMemory(const CL_PhyGebMemory&) = delete;
  CL_PhyGebMemory& operator=(const CL_PhyGebMemory&) = delete;

  virtual void Show();
  // True when the signal is usable.
  virtual bool Check() = 0;
  // The interpolated hardware position; rbValid false for no sample.
  virtual int32_t Position(bool& rbValid) = 0;
  virtual int32_t Init();

  // Read method of SignalQuality: the squared amplitude in percent of the
  // nominal one the A/D limits give.
  int32_t GetParSignalQuality(void* pBuffer);

  // The check of the interfaces at fixed addresses: away from both ends
  // of the A/D range, and not both near the middle (too short a vector).
  static bool CheckFixedWindow(uint8_t ucSin, uint8_t ucCos);

  volatile uint8_t* m_vpcSinCos_Sin = nullptr;
  volatile uint8_t* m_vpcSinCos_Cos = nullptr;
  volatile uint16_t* m_vpuwSinCos_Inc = nullptr;
  int32_t m_lStatus = 0;
  CL_PhyGeb* m_pPhyGeb;
  uint32_t m_ulSinCosSquare = 0;
};
