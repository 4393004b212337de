#pragma once
// The safety logic controller on the Sercos III bus: a Sercos device whose
// IP settings are never configured automatically. Until it is built into
// the controller no such object exists; a derived type gets the device's
// shared parameters with its defaults here.

#include <cstdint>

#include "Sercos3ProcessData.h"
#include "SercosDevice.h"

class CL_Sercos3SafePLC;
class CL_Sercos3SafeNode;

// The safety logic controller that collects the stations' safety modules;
// null while there is none.
extern CL_Sercos3SafePLC* g_pWtq;

// Resetting the controller's counts of input and output bits when the
// I/O configuration is applied: set by the safety controller module. Null
// until it is built.
struct CL_Sercos3SafePLCNeighbours {
  static int32_t (*m_pfnUpdateConfiguration)(CL_Sercos3SafePLC* pDevice);
};

class CL_Sercos3SafePLC : public CL_SercosDevice, public CL_Sercos3ProcessData {
 public:
  static constexpr int32_t kParMACAddress = 0xE6;

  using CL_SercosDevice::CL_SercosDevice;
  ~CL_Sercos3SafePLC() override;

  CL_SercosSlave* GetSercosSlaveRef() override { return m_pSercosSlave; }
  // The shared device parameters: address 172.20.0.2, IPConfigMode 1 or 2
  // (default 2).
  void RegisterBaseParameter() override;
  // Called when the I/O configuration is applied; 0.
  virtual int32_t UpdateConfiguration();
  // A station's safety module offered in phase 2: kept when it carries
  // this controller's logic id. Until the controller lists its safety
  // modules it keeps none: 0.
  virtual int32_t AddSafeNode(CL_Sercos3SafeNode* pNode);
};
