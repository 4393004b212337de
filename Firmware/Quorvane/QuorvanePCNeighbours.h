#pragma once
// What the board object of the PC-based boards takes from the front
// display and the board microcontroller. Each is set by its owner; null:
// that part is not in the image, and the board leaves its parameters out
// (the display's timings), registers them without a variable (the
// temperatures) or shows no message (the empty battery).

#include <cstdint>

class CL_QuorvanePCNeighbours {
 public:
  // Front display: its two-key and three-key press delays and its
  // mode-change lock.
  static uint32_t* (*m_pfnLcdDelay2ButtonsPressRef)();
  static uint32_t* (*m_pfnLcdDelay3ButtonsPressRef)();
  static uint32_t* (*m_pfnLcdModeChangeLockRef)();
  // Front display: the battery-empty screen, once per start, from the
  // display's own task.
  static void (*m_pfnLcdBatteryEmptyAsync)();
  // Board microcontroller: its current board, battery and processor
  // temperatures.
  static int32_t* (*m_pfnPicLM75TemperatureRef)();
  static int32_t* (*m_pfnPicBatteryTemperatureRef)();
  static int32_t* (*m_pfnPicCPUTemperatureRef)();
};
