#pragma once
// The replacement of exchanged Sercos devices: the phase hooks of the
// master's run-up, the start of a replacement and the lists of configured
// and physical devices that could not be connected. The one manager is
// g_pFastDeviceReplacementManager, null while device replacement is not
// built into the controller; until it is, an instance answers neutrally
// and keeps no lists.

#include <cstdint>
#include <vector>

#include "semLib.h"
#include "vxWorks.h"

class CL_Lcd;
class CL_Sercos3;
class CL_Sercos3Slave;
class CL_SercosDevice;

// A physical device no configured device uses: its slave and its serial
// number.
struct S_FDRDevicePhy {
  CL_Sercos3Slave* pSlave = nullptr;
  char acSerialNumber[81] = {};
};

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

  // What the display's replacement dialog reads and changes: the configured
  // devices left unconnected, the physical devices no configured device
  // uses, the total of devices to replace and the number of the one being
  // replaced (from 1), and the semaphore a running dialog waits on.
  virtual std::vector<CL_SercosDevice*>* GetUnconnectedDevicesLog() { return nullptr; }
  virtual std::vector<S_FDRDevicePhy>* GetUnconnectedDevicesPhy() { return nullptr; }
  virtual uint32_t GetDevicesToReplace() const { return 0; }
  virtual uint32_t GetCurrentDevice() const { return 0; }
  virtual void SetCurrentDevice(uint32_t) {}
  virtual SEM_ID GetWaitSemaphore() const { return nullptr; }
  // Ends the dialog; wakes the waiting start unless bNoSemaTrigger.
  virtual int32_t StopFDR(BOOL /*bDone*/, BOOL /*bError*/, BOOL /*bNoSemaTrigger*/) { return 0; }
  // Lets a dialog waiting for the operator go on.
  virtual int32_t FDRTimeoutTrigger() { return 0; }
  virtual void SetLcd(CL_Lcd*) {}
};

extern CL_FastDeviceReplacementManager* g_pFastDeviceReplacementManager;
