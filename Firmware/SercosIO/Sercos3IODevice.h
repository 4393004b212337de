#pragma once
// A Sercos III I/O station: a Sercos device with the list of the module
// types plugged into it, read by the configuration information. Until the
// I/O stations themselves are built into the controller no such object
// exists; a derived type gets the device's shared parameters with the
// station's defaults here.

#include <cstdint>

#include "Sercos3ProcessData.h"
#include "SercosDevice.h"

class CL_Sercos3IODevice;

// Rebuilding the station's module list from the I/O configuration (each
// module channel's bit offset into its parameter's dwDriverSpecific, the
// connection sizes, the reset mark on a changed list): set by the I/O
// station module. Null until it is built: the list stays as it is.
struct CL_Sercos3IODeviceNeighbours {
  static int32_t (*m_pfnUpdateConfiguration)(CL_Sercos3IODevice* pDevice);
};

class CL_Sercos3IODevice : public CL_SercosDevice, public CL_Sercos3ProcessData {
 public:
  static constexpr int kMaxModules = 255;
  static constexpr int32_t kParMACAddress = 0xDC;
  // TestSwitch3: the configuration information keeps the first module
  // type code.
  static constexpr uint32_t kTestSwitch3KeepFirstModule = 0x20;

  using CL_SercosDevice::CL_SercosDevice;
  ~CL_Sercos3IODevice() override;

  CL_SercosSlave* GetSercosSlaveRef() override { return m_pSercosSlave; }
  // The shared device parameters: address 172.20.0.3, identified by the
  // controller's serial number by default.
  void RegisterBaseParameter() override;
  // Called when the I/O configuration is applied; 0.
  virtual int32_t UpdateConfiguration();

  uint64_t m_aullModuleTypeCodes[kMaxModules] = {};
  uint32_t m_ulModuleCount = 0;  // at most kMaxModules
  uint32_t m_ulTestSwitch3 = 0;
  uint32_t m_ulFirmwareVersion = 0;
};
