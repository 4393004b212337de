#pragma once
// A power supply on the Sercos bus: a Sercos device with its slave part
// and its controller-enable logic. Until the power supplies themselves are
// built into the controller no such object exists; a derived type gets the
// device's shared parameters with the power supply's defaults here.

#include <cstdint>

#include "SercosDevice.h"

class CL_PS : public CL_SercosDevice {
 public:
  static constexpr int32_t kParMACAddress = 0xDF;

  using CL_SercosDevice::CL_SercosDevice;
  ~CL_PS() override;

  CL_SercosSlave* GetSercosSlaveRef() override { return m_pSercosSlave; }
  // The shared device parameters, the address defaulting to 172.20.0.4.
  void RegisterBaseParameter() override;
};
