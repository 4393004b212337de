#pragma once
// An axis: a Sercos device with its drive, its controller-enable logic and
// its state machine. Until the axes themselves are built into the
// controller no axis object exists; what the Sercos device layer calls of
// them answers neutrally here.

#include <cstdint>

#include "SercosDevice.h"

class CL_AxisMJob;
class CL_AxisSJob;
class CL_AxisSm;
class CL_DriveOrim;
class CL_PhaseSg;
class CL_SgMCam;
class CL_SgPos;
class CL_SgPos3;
class CL_SgSCam;
class CL_SgUser;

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
  // The job buffers, the generators and the drive; the job buffers and
  // the generators take them in their Init.
  CL_AxisMJob* m_pAxisMJob = nullptr;
  CL_AxisSJob* m_pAxisSJob = nullptr;
  CL_SgPos* m_pSgPos = nullptr;
  CL_SgPos3* m_pSgPos3 = nullptr;
  CL_SgMCam* m_pSgMCam = nullptr;
  CL_SgSCam* m_pSgSCam = nullptr;
  CL_SgUser* m_pSgUser = nullptr;
  CL_DriveOrim* m_pDriveOrim = nullptr;
};
