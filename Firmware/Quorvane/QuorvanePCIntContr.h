#pragma once
// The board FPGA's interrupt routine as far as the Sercos III master needs
// it: the one PCI line (IRQ 11) of hardware type 0 carries the master
// core's cycle and DMA interrupts, flagged in the FPGA's flag word.

#include <cstdint>

#include "QuorvanePCIntContrEnable.h"

class CL_QuorvanePCIntContr : public CL_QuorvanePCIntContrEnable {
 public:
  static constexpr int kIrq = 11;

  // Stands in for the board's interrupt routine: reads the flag word once
  // and passes the Sercos III cycle (0x1) and DMA (0x80) interrupts to the
  // master's cycle interrupt, when that exists.
  static void IntHandler(CL_QuorvanePCIntContr* pThis);

  uint32_t m_ulSercosInt0Counter = 0;
  uint32_t m_ulSercosDmaCounter = 0;
  // The flag word of the last run.
  uint32_t m_ulFlagRegister = 0;
};

// The board's interrupt controller; null when absent (hardware type 1,
// or no FPGA).
extern CL_QuorvanePCIntContr* g_pQuorvanePCIntContr;
// Runs of the interrupt routine.
extern "C" volatile uint32_t g_QrvIntCount;

// The boot's board-objects step for the interrupt routine: on hardware
// type 0 with its FPGA, connects the routine to the line and enables it.
void QuorvanePCIntContrCreate(int32_t lNvramLogAdr);
