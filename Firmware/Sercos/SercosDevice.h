#pragma once
// A device on a Sercos bus as its slave part reaches it: the device's
// record of the last IEC call (the device is that record, kept under its
// packed logical address), the Sercos III slave it is connected to (null
// while not connected) and the computation of its identification
// parameters in phase 2. The device's parameters, IEC handlers and
// run-up handlers are added with the device base itself.

#include <cstdint>

#include "TestIecPouCall.h"

class CL_Sercos3Slave;

class CL_SercosDevice : public CL_TestIecPouCall {
 public:
  explicit CL_SercosDevice(int32_t lLogAdr) : CL_TestIecPouCall(lLogAdr) {}
  ~CL_SercosDevice() override = default;

  int32_t GibLogAdr() const { return m_lIecPouLogAdr; }
  // The IP settings step of the run-up; the base has none.
  virtual int32_t CalcIdentificationParams() { return 0; }

  CL_Sercos3Slave* m_pSercos3Slave = nullptr;
};
