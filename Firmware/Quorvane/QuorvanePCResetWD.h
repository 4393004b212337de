#pragma once
// The board's watchdog and its switch of the board hardware: triggered on
// every real-time cycle, enabled at board set-up, disabled for a software
// reset. The one instance is the board FPGA object's base.

#include <cstdint>

class CL_PciSMBus82801;

class CL_QuorvanePCResetWD {
 public:
  // Values of the watchdog register: enable the board hardware, trigger,
  // disable the board hardware.
  static constexpr uint32_t kWatchdogEnableHw = 0;
  static constexpr uint32_t kWatchdogTrigger = 3;
  static constexpr uint32_t kWatchdogDisableHw = 8;
  // The front display's software-reset screen.
  static constexpr int kScreenSoftwareReset = 4;
  // Seconds the board set-up waits after enabling the board hardware.
  static constexpr int kEnableWaitSeconds = 5;

  ~CL_QuorvanePCResetWD();
  CL_QuorvanePCResetWD(const CL_QuorvanePCResetWD&) = delete;
  CL_QuorvanePCResetWD& operator=(const CL_QuorvanePCResetWD&) = delete;

  // The trigger mask into the watchdog register, while triggering is on
  // and the board has the register.
  void TriggerWD();
  void EnableQuorvanePCHw();
  // The software-reset screen, then the board hardware disabled and
  // triggering stopped.
  void DisableQuorvaneP();
  // Board set-up of hardware type 0: the SMBus controller (none when the
  // chipset has none: the set-up goes on), the board hardware enabled,
  // the wait, the trigger mask.
  void InitQuorvaneM410610();
  // Board set-up of hardware type 1: nothing.
  void InitQuorvaneKZTx01C() {}
  void Show();

  uint32_t m_ulTriggerMask;
  bool m_bEnableWD;
  CL_PciSMBus82801* m_pSMBus = nullptr;

 protected:
  // Only as the board FPGA object's base, whose block holds the register.
  CL_QuorvanePCResetWD();

 private:
  void WriteWatchdog(uint32_t ulValue);
};

extern CL_QuorvanePCResetWD* g_pQuorvanePCResetWD;

// Shell: triggering on; the board hardware disabled; the board hardware
// enabled.
void EnableWD();
void DisAbleQrvPc();
void unlockQrvHw();
