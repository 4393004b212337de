#pragma once
// The controller-enable logic of an axis or a power supply: each source
// (the user's program, the system, the diagnosis, the Sercos run-up) sets
// or withdraws its request for controller enable and for controller stop.
// Until the axes' own logic exists every request is taken and answered
// with 0; a device that has none keeps its pointer null.

#include <cstdint>

class CL_AxisCtrl {
 public:
  virtual ~CL_AxisCtrl() = default;

  virtual int32_t UserSetControllerEnable() { return 0; }
  virtual int32_t UserResetControllerEnable() { return 0; }
  virtual int32_t SysSetControllerEnable() { return 0; }
  virtual int32_t SysResetControllerEnable() { return 0; }
  virtual int32_t DiagSetControllerEnable() { return 0; }
  virtual int32_t DiagResetControllerEnable() { return 0; }
  virtual int32_t SercosSetControllerEnable() { return 0; }
  virtual int32_t SercosResetControllerEnable() { return 0; }
  virtual int32_t SysSetControllerStop() { return 0; }
  virtual int32_t SysResetControllerStop() { return 0; }
  virtual int32_t DiagSetControllerStop() { return 0; }
  virtual int32_t DiagResetControllerStop() { return 0; }
};
