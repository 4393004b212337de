#pragma once
// The board FPGA's interrupt controller: the FPGA merges the Sercos III
// master core, the option slots' field-bus controllers, the netX
// dual-port memory, the four fast digital inputs and the fast analog
// input into the one interrupt line of its PCI function. The routine
// reads the flag word once per run, counts every source, passes the core's
// cycle and DMA interrupts to the Sercos III master and flushes one
// semaphore per fast input and a common one, the event semaphores of the
// IEC tasks on "INIRQ1".."INIRQ4" and "INIRQ1_4". The line is connected
// on hardware type 0 only; elsewhere the Sercos III master's hook runs
// the routine once per Sercos interrupt.

#include <cstdint>

#include "QuorvanePCIntContrEnable.h"
#include "semLib.h"

class CL_PciDevice;

class CL_QuorvanePCIntContr : public CL_QuorvanePCIntContrEnable {
 public:
  static constexpr int kDebugComponent = 9;
  static constexpr int kDebugModule = 13;
  // Init without a ready board FPGA object.
  static constexpr int32_t kErrFpgaNotReady = -1070;
  static constexpr int32_t kErrNoPciFunction = -1091;

  // ulInterrupt0Offset: the vector of IRQ 0 (sysVectorIRQ0). Creates the
  // five semaphores empty, first-in-first-out; throws CL_GlobalException
  // when one cannot be made (none is kept then) and publishes the object
  // in g_pQuorvanePCIntContr once made.
  explicit CL_QuorvanePCIntContr(uint32_t ulInterrupt0Offset);
  // Disconnects the routine and deletes the semaphores.
  ~CL_QuorvanePCIntContr();
  CL_QuorvanePCIntContr(const CL_QuorvanePCIntContr&) = delete;
  CL_QuorvanePCIntContr& operator=(const CL_QuorvanePCIntContr&) = delete;

  // The interrupt line of the function (vendor, device, index 0) when any
  // argument is not 0 (lIndex only takes part in that test), else of
  // m_pPciDevice; -1091 without m_pPciDevice or without the function.
  int32_t GetIntNumber(int32_t lVendorId, int32_t lDeviceId, int32_t lIndex);
  // The line of the board FPGA's function, connected on hardware type 0
  // (once). -1070 without a ready board FPGA object; a function without a
  // line connects nothing and gives 0. The first error stays in m_lStatus.
  int32_t Init();
  // The service routine, at interrupt level: no locks, no waiting.
  void IntHandler();
  // The entry connected to the line (its argument is not used): the
  // routine of g_pQuorvanePCIntContr, when set.
  static void IntHandlerCall(long lArg = 0);
  // The counter of fast input n (0 to 3), null for any other n.
  volatile uint32_t* GetFastDigInIntCounterRef(int lInput);
  void Show();

  int32_t m_lActualInterrupt;
  volatile uint32_t m_ulFastDigInInt0Counter;
  volatile uint32_t m_ulFastDigInInt1Counter;
  volatile uint32_t m_ulFastDigInInt2Counter;
  volatile uint32_t m_ulFastDigInInt3Counter;
  volatile uint32_t m_ulFastDigInInt0_3Counter;
  volatile uint32_t m_ulSercosInt0Counter;
  volatile uint32_t m_ulSercosInt1Counter;
  volatile uint32_t m_ulSercosDmaCounter;
  volatile uint32_t m_ulQk1Dpm0Counter;
  volatile uint32_t m_ulQk1Dpm1Counter;
  volatile uint32_t m_ulOrimFBus0Counter;
  volatile uint32_t m_ulOrimFBus1Counter;
  volatile uint32_t m_ulFastAnalogCounter;
  volatile uint32_t m_ulFastTimerCounter;
  volatile uint32_t m_ulFlagRegister;
  CL_PciDevice* m_pPciDevice;
  int32_t m_lStatus;
  SEM_ID m_pSemInIrq0;
  SEM_ID m_pSemInIrq1;
  SEM_ID m_pSemInIrq2;
  SEM_ID m_pSemInIrq3;
  SEM_ID m_pSemInIrq0_3;
  uint32_t m_ulInerrupt0Offset;

 private:
  int32_t m_lConnectedInterrupt = -1;  // the line connected, -1: none
};

// The board's interrupt controller; null before the board objects exist.
extern CL_QuorvanePCIntContr* g_pQuorvanePCIntContr;
// Runs of the interrupt routine.
extern "C" volatile uint32_t g_QrvIntCount;

// The neighbours the shell commands reach.
struct CL_QuorvanePCIntContrNeighbours {
  // The C family's controller board object as its interrupt controller;
  // null until that object exists.
  static CL_QuorvanePCIntContr* (*m_pfnQuorvaneC)();
  // The Sercos III master core's cycle and DMA-end routines, linked by the
  // master's interrupt object; null: the flag is only counted.
  static void (*m_pfnSercos3Int)();
  static void (*m_pfnSercos3Dma)();
};

// The boot's board-objects step for the interrupt controller, until the
// board object makes it as its base: made once, given the board FPGA's
// PCI function and initialised.
void QuorvanePCIntContrCreate();

// The event semaphore of an IEC task's trigger: 1 to 4 ("INIRQ1" ..
// "INIRQ4") that of fast input 0 to 3, 5 ("INIRQ1_4") the common one; null
// for another trigger or without the controller.
SEM_ID QuorvanePCIntContrFastInputSem(int lTrigger);

// Shell.
void ShowQuorvanePCIntContr();
// The counter n of the C board object: 0 Sercos interrupt 0, 1 Sercos
// interrupt 1, 2 and 3 the dual-port memories, 4 and 5 field bus 0 and 1,
// 6 fast analog, 7 the timer, 8 Sercos DMA; 0 for any other n; -1 without
// that object.
int32_t QuorvanePIntHandlerGetCount(int32_t lCounter);
// Enables Sercos III interrupt 0 through the C board object; -1 without it.
int32_t QuorvaneCSerc0En();
// The global debug log on, this module at every level.
int32_t DeIntEn();
int32_t DebugTestFuncQuorvanePCIntContr(int32_t lValue, int32_t lLevel);
