#pragma once
// The Sercos II master's connection to the chip's interrupt line and to
// the cycle: the semaphores the master waits on for the end of the AT, of
// the MDT, of the cycle and of the chip's pass over the telegram list; the
// register operations that switch the chip's interrupt output and its
// telegram cycle; the clock-hook mode, in which the system clock stands in
// for the chip's cycle interrupt; the record of the telegram lists the chip
// processes now and next; and the counters and error flags the diagnosis
// and the shell show. The master makes it only with a chip and publishes it
// as g_pSercosInterrupt. The interrupt routine reads the chip's flags once
// per interrupt, clears what it read, counts, takes over the next telegram
// list at the cycle's start and gives the semaphores.

#include <cstdint>

#include "Kel7AnyObjekt.h"
#include "semLib.h"

class CL_Sercos;
class CL_SercosHAL;
class CL_SercosEM;

// A semaphore of the Sercos II objects could not be made: the operating
// system's error.
struct S_SercosSemaphoreError {
  int lErrno;
};

class CL_SercosInterrupt : public CL_Kel7AnyObjekt {
 public:
  // m_ulErrorFlags
  enum : uint32_t {
    kRMISS = 0x01,
    kMSTMISS = 0x02,
    kFIBBR = 0x04,
    kRERR = 0x10,
    kMSTLATE = 0x20,
    kMSTEARLY = 0x40,
    kRDIST = 0x80,
  };
  static constexpr int32_t kNoLine = -1;

  // The five semaphores are made empty (one that cannot be made throws the
  // operating system's error); unless lIrq is -1 the routine is connected
  // to the line's vector and the line enabled. uwCycleTimeUs gives the
  // cycle time in ms.
  CL_SercosInterrupt(CL_SercosHAL* pHAL = nullptr, int32_t lIrq = kNoLine, CL_SercosEM* pEM = nullptr,
                     uint16_t uwCycleTimeUs = 0);
  ~CL_SercosInterrupt() override;
  CL_SercosInterrupt(const CL_SercosInterrupt&) = delete;
  CL_SercosInterrupt& operator=(const CL_SercosInterrupt&) = delete;

  // The interrupt routine: reads registers 4 and 5 once and clears what it
  // read. COMBLK0 takes over a next list stored since the last one, counts
  // the cycle, stamps its time and runs the ring's count-downs; NEWADDR
  // keeps the address behind a fibre break; TEND gives the end of the MDT;
  // COMEND the ends of the AT, the DPM processing and the cycle. It never
  // blocks or allocates. 0 when the chip had a flag set, -1 otherwise.
  static int Sercos_InterruptHandler(CL_SercosInterrupt* pThis);
  // Flags of register 4 (INT04) and 5 (INT05).
  enum : uint16_t {
    kINT04_RDIST = 0x0001,
    kINT04_FIBBR = 0x0002,
    kINT04_COMBLK0 = 0x0004,
    kINT04_COMBLK1 = 0x0008,
    kINT04_COMEND = 0x0010,
    kINT04_MSTEARLY = 0x0080,
    kINT04_MSTLATE = 0x0100,
    kINT04_MSTMISS = 0x0200,
    kINT04_TSTART = 0x0400,
    kINT04_TEND = 0x0800,
    kINT04_RWAIT = 0x1000,
    kINT04_RSTART = 0x2000,
    kINT04_RERR = 0x8000,
    kINT05_RMISS = 0x0100,
    kINT05_TIME0 = 0x0200,
    kINT05_PROGERR = 0x4000,
    kINT05_NEWADDR = 0x8000,
  };

  // Enable undoes one Disable; once none is left it switches the chip's
  // interrupt sources and output on.
  void Enable();
  void Disable();
  // The routine's work at the cycle's start; bOpen: the ring is open.
  void CycleStart(bool bOpen);
  void StartCycle();
  // Clears the counters (the timer's stamp stays) and stops the cycle.
  void StopCycle();
  // From the system clock in clock-hook mode: every m_lTicksPerCycle-th
  // call ends a cycle.
  void ClockHook();
  bool WaitEndOfCycle(int lTimeoutTicks);
  // Waits, at most lTimeoutTicks, while the routine is inside its pass
  // over the dual-port RAM (it never is yet); *pulValue gets 0.
  void WaitEndOfDPMProcessing(int lTimeoutTicks, uint32_t* pulValue);
  void ResetDiag() { m_ulErrorFlags = 0; }
  void ResetInterrupt(uint32_t ulMask) { m_ulErrorFlags = m_ulErrorFlags & ulMask; }
  // Either list carries a telegram.
  bool ProcessingActive() const { return m_bDPMProcessingAT || m_bDPMProcessingMDT; }
  // The processing counters of the telegram lists (none are kept yet).
  void ResetProcessingDiag() {}
  void Show();
  void ShowClear();
  // Sets the cycle time in ms from one in µs.
  void SetCycleTimeUs(uint16_t uwCycleTimeUs) { m_uwCycleTimeMs = static_cast<uint16_t>(uwCycleTimeUs / 1000); }
  // The clock ticks of one cycle's clock-hook count.
  int32_t ClockHookDivider() const { return m_lTicksPerCycle; }

  CL_SercosHAL* m_pHAL;
  CL_SercosEM* m_pEM;
  // The master whose phase-0 count-down the routine runs (null: none).
  CL_Sercos* m_pSercos = nullptr;
  SEM_ID m_pEndOfAtTransmitSemaphore = nullptr;
  SEM_ID m_pEndOfMdtTransmitSemaphore = nullptr;
  SEM_ID m_pEndOfDPMProcessingSemaphore = nullptr;
  SEM_ID m_pEndOfCycleSemaphore = nullptr;
  SEM_ID m_pClockHookSemaphore = nullptr;
  volatile bool m_bClockHookMode = false;
  volatile bool m_bRequestClockHookMode = false;
  volatile bool m_bRequestInterruptMode = false;
  int32_t m_lTicksPerCycle = 0;
  volatile int32_t m_lTickCounter = 0;
  bool m_bClockHookAllowed = true;
  int32_t m_lState = 2;
  int32_t m_lIrq;
  VOIDFUNCPTR m_pfnSavedVector = nullptr;
  int32_t m_lDisableCount = 0;
  volatile uint16_t m_uwDPMProcessing = 0;
  volatile bool m_bDPMProcessingAT = false;
  volatile bool m_bDPMProcessingMDT = false;
  volatile uint16_t m_uwNextDPMProcessing = 0;
  volatile bool m_bNextDPMProcessingAT = false;
  volatile bool m_bNextDPMProcessingMDT = false;
  volatile uint16_t m_uwNextDPMProcessingValue = 0;
  volatile bool m_bNextDPMProcessingFlag = false;
  // A next list was stored since the last cycle's start.
  volatile bool m_bNextDPMProcessingStored = false;
  // Set while the routine works on the dual-port RAM.
  volatile bool m_bInDPMProcessing = false;
  bool m_bPhase0 = false;
  bool m_bCycleActive = false;
  uint16_t m_uwCycleTimeMs = 0;
  uint32_t m_ulCycleCounter = 0;
  uint64_t m_ullCycleTimeStamp = 0;
  volatile uint32_t m_ulErrorFlags = 0;
  // The fibre-break location: two count-downs, the ring position found
  // and whether one was found.
  uint16_t m_uwFibreBreakCount1 = 100;
  uint16_t m_uwFibreBreakCount2 = 10;
  int16_t m_wFibreBreakPosition = 0;
  bool m_bFibreBreakFound = false;

  struct Counters {
    uint32_t ulInterrupts, ulFIBBR, ulCOMBLK0, ulCOMBLK1, ulCOMEND, ulMSTEARLY, ulMSTLATE, ulMSTMISS, ulTSTART,
        ulTEND, ulRWAIT, ulRSTART, ulREND, ulRERR, ulRMISS, ulRDISTR, ulTIME0, ulPROGERR, ulINT04, ulINT05,
        ulWatchdog;
    uint16_t uwPROGERRMask, uwINT04Mask, uwINT05Mask, uwWatchdogMask;
  } m_Counters = {};
  uint32_t m_ulCOMBLK0_TSC = 0;
  uint16_t m_uwCOMBLK0_TCNTLT = 0;
  uint16_t m_uwTimerTimeStamp = 0;
  uint16_t m_uwTSTARTTimeStamp = 0;
  uint16_t m_uwTENDTimeStamp = 0;
  uint16_t m_uwCOMENDTimeStamp = 0;
};

extern CL_SercosInterrupt* g_pSercosInterrupt;

// Shell: the master's interrupt semaphores.
extern "C" int SercosIntSemShow();
