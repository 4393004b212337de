#pragma once
// The type controller of the analog inputs (0x09000000, "A_IN"): creates
// at most two inputs and reports the serial-link error of the FPGA's
// analog inputs.

#include <cstdint>

#include "ObjVerwNContr.h"

class CL_IOAnalogIn;

class CL_IOAnalogInContr : public TC_ObjVerwNContr<CL_IOAnalogIn> {
 public:
  static constexpr int32_t kLogAdr = 0x09000000;
  static constexpr int32_t kAnzahlMax = 2;
  // The controller object's user error of the serial link ("Spi").
  static constexpr unsigned kErrorBitSpi = 2;

  // Inputs 0 to lAnzahl - 1; a count outside 0 to 2 creates none (logged).
  // Sets g_pIOAnalogInContr.
  explicit CL_IOAnalogInContr(int32_t lAnzahl);
  ~CL_IOAnalogInContr() override;

  // Called by the board's error handler for every serial-link error.
  void ProcessSpiError();
  void Show();

  // The register of input lIndex: only on hardware type 0 with the block.
  static uintptr_t InputRegister(int32_t lIndex);
};

extern CL_IOAnalogInContr* g_pIOAnalogInContr;

extern "C" int ShowIOAnalogIn(void);
