#pragma once
// What the device layer asks of the logic a device carries above it: the
// controller enable and stop by source (the axes' and power supplies'
// controller logic, CL_AxisCtrl) and an axis's readiness (its state
// machine, CL_AxisSm). Those classes implement these interfaces; the
// registry's walks and the devices' IEC handlers call through them.

#include <cstdint>

class CL_AxisCtrl;

// Enable: Set releases the source's block, Reset blocks. Stop: Set
// requests, Reset withdraws. Each answers 0 or the logic's refusal.
class CL_SercosDeviceCtrl {
 public:
  virtual int32_t UserSetControllerEnable() = 0;
  virtual int32_t UserResetControllerEnable() = 0;
  virtual int32_t SysSetControllerEnable() = 0;
  virtual int32_t SysResetControllerEnable() = 0;
  virtual int32_t DiagSetControllerEnable() = 0;
  virtual int32_t DiagResetControllerEnable() = 0;
  virtual int32_t SercosSetControllerEnable() = 0;
  virtual int32_t SercosResetControllerEnable() = 0;
  virtual int32_t SysSetControllerStop() = 0;
  virtual int32_t SysResetControllerStop() = 0;
  virtual int32_t DiagSetControllerStop() = 0;
  virtual int32_t DiagResetControllerStop() = 0;

 protected:
  ~CL_SercosDeviceCtrl() = default;
};

// An axis's readiness as its state machine gives it.
class CL_SercosAxisSm {
 public:
  virtual bool GetAxisReady() = 0;
  virtual bool TestStateLTReady() = 0;

 protected:
  ~CL_SercosAxisSm() = default;
};

// A device keeps its controller logic as the logic's own class (the
// device types above build and configure it). The logic's module gives
// this layer that object as the interface.
struct CL_SercosDeviceLogicNeighbours {
  static CL_SercosDeviceCtrl* (*m_pfnCtrlOf)(CL_AxisCtrl* pCtrl);
};
