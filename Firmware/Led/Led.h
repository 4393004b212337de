#pragma once
// The controller's status LED: other parts of the firmware switch
// conditions on and off (boot running, boot failure, error, out of memory,
// drive-firmware download, the identify blinking of network management),
// and the task "TskLed" shows the highest-ranking one as a steady light or
// a rhythm on bit 0 of the board FPGA's LED register. Bits 16 and 17 of the
// same register are the Sercos III LED, set directly. Without the FPGA's
// register (hardware type 1, or no FPGA object) every write goes to a
// spare word of the object and shows nowhere.

#include <cstdint>

#include "semLib.h"
#include "vxWorks.h"

// What the LED asks of network management when an identify blinking ends:
// the server forgets the signal's duration and announces itself again.
struct CL_LedNeighbours {
  static void (*m_pfnNetManageFlashEnded)();
};

class CL_Led {
 public:
  // Condition bits of m_uLedState.
  static constexpr uint16_t kMemoryOut = 0x02;
  static constexpr uint16_t kError = 0x04;
  static constexpr uint16_t kBootRunning = 0x08;
  static constexpr uint16_t kSercosDownload = 0x10;
  static constexpr uint16_t kBootFailure = 0x20;
  static constexpr uint16_t kNetManageFlash = 0x40;
  // Bits of the LED register.
  static constexpr uint32_t kStatusLed = 0x1;
  static constexpr uint32_t kS3LedMask = 0x30000;
  static constexpr int kTaskPriority = 235;
  static constexpr int kTaskStack = 10000;

  // Becomes g_pLed; Init sets the fields.
  CL_Led();
  // Ends the task and leaves g_pLed null.
  ~CL_Led();

  // Clears the state, takes the clock rate, chooses the register and
  // starts the task; its id.
  int Init();
  void SetSysClk();

  void MemoryOut();
  void ErrorOn();
  void ErrorOff();
  void BootStart();
  void BootEnd();
  void SercosDlStart();
  void SercosDlEnd();
  void SetBootFailure();
  void ResetBootFailure();
  // Flashes 30 ms every 330 ms for lDurationMs of the controller's
  // millisecond timer; a negative duration ends it at the first check.
  void NetManageFlashStart(int32_t lDurationMs);
  void NetManageFlashEnd();

  // Bit 0 of the register on (1) or off (any other value).
  void SetErrLed(int lOn);
  // Bits 16 and 17 of the register from those of ulValue; the other bits
  // of ulValue are ignored.
  void SetS3Led(uint32_t ulValue);

  // The LED off and the task suspended, before the power goes.
  void Shutdown();
  // The task's loop: one pass after the other.
  void Run();
  void Show();

  int32_t m_iTaskLed;
  int32_t m_iSysClkRate;
  uint16_t m_uCrtInd;
  volatile uint16_t m_uLedState;
  uint16_t m_uCrtOp;
  volatile uint32_t* m_pulLedRegister;
  uint32_t m_ulSpareRegister;
  int32_t m_lNetManageFlashEnd;
  // The identify blinking's start and length on the millisecond timer:
  // the end is found from the time since the start, which stays right
  // when the timer wraps.
  uint32_t m_ulNetManageFlashStart;
  uint32_t m_ulNetManageFlashDurationMs;

 private:
  // One pass of the table: the LED set for the first condition that holds,
  // then its wait.
  void Pass();
  // The pass's wait; the start of an identify blinking ends it early.
  void WaitMs(int lMs);
  void SetState(uint16_t uBits);
  void ClearState(uint16_t uBits);
  bool NetManageFlashOver();

  // Given by NetManageFlashStart: a signal of 3 s must not wait out a
  // steady pass of 3 s to be seen.
  SEM_ID m_semWake;
};

extern CL_Led* g_pLed;

extern "C" {
// The Sercos III LED through g_pLed; nothing without it.
void SetS3Led(uint32_t ulValue);
// Shell: CL_Led::Show; -1 without LED object.
int LedShow(void);
}
