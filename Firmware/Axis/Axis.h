#pragma once
// An axis: a Sercos device with its drive, its controller-enable logic and
// its state machine. Until the axes themselves are built into the
// controller no axis object exists; what the Sercos device layer calls of
// them answers neutrally here.

#include <cstdint>

#include "SercosDevice.h"

class CL_AxisSm;
class CL_PhaseSg;

class CL_Axis : public CL_SercosDevice {
 public:
  using CL_SercosDevice::CL_SercosDevice;

  // The class-wide subdevice address tables of the axes; none are kept
  // yet. 0.
  static int32_t CleanupSubdevices() { return 0; }
  // Counts and prints the entries of those tables; 0.
  static int32_t ShowSubdeviceTblNodesCount(int) { return 0; }

  CL_AxisSm* m_pAxisSm = nullptr;
  // The Y-offset (phase offset) generator its drive adds to positions.
  CL_PhaseSg* m_pYOffsetSg = nullptr;
};
