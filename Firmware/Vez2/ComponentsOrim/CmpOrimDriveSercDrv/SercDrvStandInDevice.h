#pragma once
// A generic Sercos drive: the device object the drive component makes for
// each of its connectors, standing in for the generic axes with their
// drive object until those take its place.
// It is a Sercos device with a drive slave part and the neutral
// controller-enable logic, answers the master's run-up events, and moves
// one command value (S-0-0047, in its MDT) and one feedback value
// (S-0-0051, in its AT) each cycle.

#include <cstdint>

#include "SercosDevice.h"

struct tagEventParam;

class CL_SercDrvStandInDevice : public CL_SercosDevice {
 public:
  static constexpr uint32_t kModuleType = 0x8066;
  static constexpr int kMaxParameter = 0xE6;
  static constexpr int32_t kParMACAddress = 0xE4;
  // The slave part's expected device type: any.
  static constexpr const char* kDeviceTypeText = "";

  explicit CL_SercDrvStandInDevice(S_LogicalAddress stLogAdr);
  ~CL_SercDrvStandInDevice() override;

  CL_SercosSlave* GetSercosSlaveRef() override { return m_pSercosSlave; }
  void RegisterBaseParameter() override;
  // Real-time cycle: the feedback from the received image, the command
  // into the image to send.
  void RTDataReadCycle() override;
  void RTDataWriteCycle() override;

  // One phase event of the master (provider 0x2005) posted to this drive
  // alone: the step its parameter id names, as the component runs it.
  void PhaseEvent(tagEventParam* pEventParam);

  // The command to send and the last feedback received; the command is
  // written and the feedback read by whole 32-bit words.
  volatile int32_t m_lCommand = 0;
  volatile int32_t m_lFeedback = 0;
};
