#pragma once
// What the Sercos III cycle interrupt does on the master core: the cycle
// and DMA interrupt routines over the master's driver instance (the
// master's interrupt entries call them), and the reload event's place in
// the core's event table.

#include <cstdint>

class CL_Sercos3Interrupt;
struct QSMD_INSTANCE;

// Interrupts without the cycle bit; calls of the IEC-side hook without a
// Sercos III interrupt. Only incremented.
extern volatile uint32_t g_S3IntNotSupportedCount;
extern volatile uint32_t g_NoS3IntCount;
// The IP channel's network driver's interrupt entry; null until that
// driver exists (subsystem 10's IP channel).
struct CL_Sercos3IntNeighbours {
  static void (*m_pfnNrtEndInt)(uint32_t ulPending);
};

// Interrupt context: reads and clears exactly the pending INT0 bits, passes
// the IP channel's bits on, and on the cycle bit either gives the
// end-of-cycle semaphore or, with DMA from phase 3 on, starts the read of
// the receive RAM whose completion gives it.
void Sercos3IntCycle(CL_Sercos3Interrupt* pInt, QSMD_INSTANCE* prInst);
void Sercos3IntDMA(CL_Sercos3Interrupt* pInt, QSMD_INSTANCE* prInst);

// The address of the last type-62 entry of the event table of the core at
// ulRegBase; null when there is none.
uint32_t* Sercos3FindReloadEvent(uintptr_t ulRegBase);

// Around the interrupt handling of an IEC-side master library: before, a
// pending cycle bit of the board FPGA is counted and, while that library
// drives the cycle, wakes the real-time cycle through the Sercos II
// master's objects; after, the board's interrupt routine runs. Both 0.
extern "C" int WSMD_BeforeSercosInterruptHandlerIec();
extern "C" int WSMD_AfterSercosInterruptHandlerIec();

// Prints the master core's registers at ulRegBase: the register block,
// the IP channel's registers, the event table and both descriptor lists.
void Sercos3ShowCore(uintptr_t ulRegBase);

// Shell.
extern "C" int s3IntShow();
extern "C" int s3IntEnable();
extern "C" int s3IntDisable();
extern "C" int s3IntDebugOn(int lLevel);
extern "C" int s3IntDebugOff();
