#pragma once
// The common base of the touch-probe inputs' type controllers: arming,
// re-arming and switching off a capture by the probe's packed address.
// A container that holds no probe of that address answers -1, so a
// caller can offer the address to the next container.

#include <cstdint>

class CL_IOMInContrBase {
 public:
  CL_IOMInContrBase();
  virtual ~CL_IOMInContrBase() = default;
  CL_IOMInContrBase(const CL_IOMInContrBase&) = delete;
  CL_IOMInContrBase& operator=(const CL_IOMInContrBase&) = delete;

  // Edge 1 rising, 2 falling; the capture counts only between the two
  // window limits.
  virtual int32_t TPEdge(int32_t lProbeAdr, int32_t lSourceAdr, int32_t lEdge, bool bVariant, double dLow,
                         double dHigh);
  virtual int32_t TPReset(int32_t lProbeAdr);
  virtual int32_t TPOff(int32_t lProbeAdr);
};
