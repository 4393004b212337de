#pragma once
// The board's watchdog and its switch of the board hardware: triggered on
// every real-time cycle, enabled at board set-up, disabled for a software
// reset. The board microcontroller resets, cold-resets, warm-starts or
// switches the controller off on a command over the SMBus; a controller
// still running after all attempts reports it. The one instance is the
// board FPGA object's base.

#include <cstdint>

#include "boardMicro.h"

class CL_PciSMBus82801;

// The board microcontroller as the reset operations reach it; each step is
// skipped while its seam is null.
class CL_QuorvanePCResetWDNeighbours {
 public:
  // Take and give the semaphore of the communication with it (0 taken or
  // given, -1 not).
  static int (*m_pfnPicSemTakeCommunication)(int lTimeout);
  static int (*m_pfnPicSemGiveCommunication)(int lTimeout);
  // True only while its boot loader runs.
  static bool (*m_pfnPicIsBootloaderActive)();
  // The cold reset its boot loader takes instead of a command.
  static int (*m_pfnPicColdResetInBootloaderMode)();
};

class CL_QuorvanePCResetWD {
 public:
  // Values of the watchdog register: enable the board hardware, trigger,
  // disable the board hardware.
  static constexpr uint32_t kWatchdogEnableHw = 0;
  static constexpr uint32_t kWatchdogTrigger = 3;
  static constexpr uint32_t kWatchdogDisableHw = 8;
  // The front display's software-reset screen.
  static constexpr int kScreenSoftwareReset = 4;
  static constexpr int kScreenShutdown = 5;
  // Seconds the board set-up waits after enabling the board hardware.
  static constexpr int kEnableWaitSeconds = 5;
  // The board microcontroller's commands.
  static constexpr uint8_t kCmdSwitchOff = boardmicro::kSwitchOff;
  static constexpr uint8_t kCmdColdReset = boardmicro::kColdReset;
  static constexpr uint8_t kCmdWarmStart = boardmicro::kWarmStart;
  static constexpr int kAttempts = 10;
  // A pin-out below this on a board other than hardware type 0 is an
  // early variant, reset by the cold-reset command.
  static constexpr int kPinOutStandard = 3;
  // Diagnosis of a controller still running after all attempts.
  static constexpr int kMsgResetFailed = 308;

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
  // Through the board microcontroller, ten attempts each; they return only
  // when the controller is still running, with diagnosis 308.
  void ResetQuorvaneM410610();
  void ColdResetQuorvaneM410610();
  void WarmStartQuorvaneM410610();
  void ShutdownM410610();
  // The reset of an older board family through its CPLD: here the CPLD's
  // stand-in is memory, nothing is reset.
  void ResetQuorvaneM210();
  void Show();

  uint32_t m_ulTriggerMask;
  bool m_bEnableWD;
  CL_PciSMBus82801* m_pSMBus = nullptr;

 protected:
  // Only as the board FPGA object's base, whose block holds the register.
  CL_QuorvanePCResetWD();

 private:
  enum class E_Reset { Reset, WarmStart, ColdReset };

  void WriteWatchdog(uint32_t ulValue);
  // The pin-out from the board FPGA's firmware register (0 without it).
  int PinOut() const;
  // Screen first, then the semaphore: whether it was taken.
  static bool Begin(int lScreen);
  // The semaphore given back when it was taken, then the diagnosis.
  static void Failed(bool bTaken, const char* pcText);
  void Send(uint8_t ucCommand);
  void ResetAttempts(E_Reset eKind, const char* pcFailed);
};

extern CL_QuorvanePCResetWD* g_pQuorvanePCResetWD;

// Shell: triggering on; the board hardware disabled; the board hardware
// enabled.
void EnableWD();
void DisAbleQrvPc();
void unlockQrvHw();
// Shell: switch-off, cold reset, warm start through the microcontroller.
void Shutdown();
void ColdReset();
void WarmStart();
