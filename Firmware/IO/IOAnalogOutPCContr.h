#pragma once
// The type controller of the analog outputs (0x52000000, "A_OUT"):
// creates at most two outputs, and only on a board with its FPGA.

#include <cstdint>

#include "ObjVerwNContr.h"

class CL_IOAnalogOutPC;

class CL_IOAnalogOutPCContr : public TC_ObjVerwNContr<CL_IOAnalogOutPC> {
 public:
  static constexpr int32_t kLogAdr = 0x52000000;
  static constexpr int32_t kAnzahlMax = 2;

  // Outputs 0 to lAnzahl - 1 when the board FPGA exists; a count outside
  // 0 to 2 creates none (logged). Sets g_pIOAnalogOutPCContr.
  explicit CL_IOAnalogOutPCContr(int32_t lAnzahl);
  ~CL_IOAnalogOutPCContr() override;

  // The first non-zero result of the outputs, else 0.
  int32_t InitAfterNewObject() override;
  void Cycle() override;
  void Show();

  // The register of output lIndex: 0 without the FPGA's analog block.
  static uintptr_t OutputRegister(int32_t lIndex);
};

extern CL_IOAnalogOutPCContr* g_pIOAnalogOutPCContr;

extern "C" int ShowIOAnalogOutPC(void);
