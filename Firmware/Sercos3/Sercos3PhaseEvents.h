#pragma once
// The records of the run-up's phase-task events that the master keeps
// after the post (the device objects fill the counters).

#include <cstdint>

// Kind 9: the devices' preparation of the run-up, with what they found
// configured and how they identify their slaves.
struct EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp {
  uint32_t ulCount;
  uint32_t ulErrors;
  int32_t lLastErrorCode;
  uint32_t ulConfiguredReal;
  uint32_t ulConfiguredOptional;
  uint32_t ulConfiguredVirtual;
  uint32_t ulConfiguredDisabled;
  uint32_t ulIdentModeSerialNumberController;
  uint32_t ulIdentModeSerialNumberMotor;
  uint32_t ulIdentModeTopologyAddress;
  uint32_t ulIdentModeApplicationType;
  uint32_t ulIdentModeSercosAddress;
};
static_assert(sizeof(EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp) == 48, "twelve 32-bit fields");
