#pragma once
// The controller's boot task body (TskKEl7), found by name by the start
// hook: it builds the controller in its fixed order, from the hardware
// type to the end of boot, leaving its progress as boot states in NVRAM.

#include <cstdint>

#include "GlobalSeams.h"

class CL_FastDeviceReplacementManager;

extern "C" {
void QuorvaneStart(void);
}

// The hardware-type-0 part of the boot: board microcontroller, display
// and firmware updates. 0 on other hardware types.
int InitPicLcdUpdateFpga(CL_FastDeviceReplacementManager* pFdrManager);

// What the boot creates and calls in managers that come with their own
// parts of the firmware. Each pointer is set by its manager once that
// exists; a null pointer means the manager does not exist and its step is
// skipped.
class CL_QuorvaneStartNeighbours {
 public:
  // File system: the directory semaphore; the file system object.
  static void (*m_pfnFileSysDirInit)();
  static void (*m_pfnFileSysCreate)();
  // Real-time clock and NVRAM controllers (the boot status's NVRAM words
  // stand in for the latter until it exists).
  static void (*m_pfnRtcControllerCreate)();
  // Batch manager: created (true when it exists), its steps around the
  // card check and its last work.
  static bool (*m_pfnBatchManagerCreate)();
  static void (*m_pfnBatchDoBeforeScandisk)();
  static void (*m_pfnBatchDoAfterScandisk)();
  static void (*m_pfnBatchDoLastWork)();
  // Board objects of hardware types 0 and 1 (FPGA, field-bus registers,
  // NVRAM window at the given logical address).
  static void (*m_pfnBoardObjectsCreate)(int32_t lNvramLogAdr);
  // The hardware-bus initialisation of hardware type 0: the board's bus
  // drivers register (the IP channel's network driver).
  static void (*m_pfnHardwareBusInit)();
  // Whether the board FPGA object exists; whether it was reprogrammed in
  // this boot; its search and update.
  static bool (*m_pfnFpgaExists)();
  static bool (*m_pfnFpgaResetNeeded)();
  static int (*m_pfnFpgaSearchAndUpdate)();
  // The real-time cycle object, the device-replacement manager.
  static void (*m_pfnRtpCreate)();
  static CL_FastDeviceReplacementManager* (*m_pfnFdrManagerCreate)();
  // LEDs: created and initialised (true when they exist), boot indication
  // on and off, boot failure.
  static bool (*m_pfnLedCreate)();
  static void (*m_pfnLedBootStart)();
  static void (*m_pfnLedBootEnd)();
  static void (*m_pfnLedSetBootFailure)();
  // Board microcontroller and front display of hardware type 0.
  static bool (*m_pfnPicCreate)();
  static bool (*m_pfnLcdCreate)(CL_FastDeviceReplacementManager* pFdrManager);
  static void (*m_pfnPicInit)();
  static void (*m_pfnPicSearchAndUpdate)();
  static bool (*m_pfnPicUpdated)();
  static int (*m_pfnPicColdResetInBootloaderMode)();
  // Front display text (null text: none); null pointer: no display.
  static void (*m_pfnLcdMessage)(const char* pcText);
  // Firmware archive, Sercos device registry.
  static void (*m_pfnInfoZipCreate)();
  static void (*m_pfnSercosDeviceStaticContrCreate)();
  // Board reset-and-watchdog object: watchdog enable, cold reset.
  static void (*m_pfnWatchdogEnable)();
  static void (*m_pfnColdReset)();

  // Test side: every pointer null.
  static void ClearAll();
};

// Test side: how long the boot waits for the runtime's start at most, in
// seconds (60).
extern int g_lQuorvaneStartRuntimeWaitSeconds;
