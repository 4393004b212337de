#pragma once
// The replacement of exchanged Sercos devices: the phase hooks of the
// master's run-up, the start of a replacement and the lists of configured
// and physical devices that could not be connected. The one manager is
// g_pFastDeviceReplacementManager, null while device replacement is not
// built into the controller; until it is, an instance answers neutrally
// and keeps no lists.

#include <cstdint>

class CL_Sercos3;
class CL_SercosDevice;

class CL_FastDeviceReplacementManager {
 public:
  virtual ~CL_FastDeviceReplacementManager() = default;

  virtual int32_t CallBackPhase0() { return 0; }
  virtual int32_t CallBackPhase2() { return 0; }
  virtual int32_t StartFDR(CL_Sercos3*) { return 0; }
  virtual void ClearUnconnectedDevicesLog() {}
  virtual void ClearUnconnectedDevicesPhy() {}
  // A configured device that found no slave while the replacement checks.
  virtual void AddUnconnectedDeviceLog(CL_SercosDevice*) {}
};

extern CL_FastDeviceReplacementManager* g_pFastDeviceReplacementManager;
