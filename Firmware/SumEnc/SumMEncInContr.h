#pragma once
// The type controller of the multi-input sum-encoder inputs (0x55000000,
// "SMENCIN"): creates them, gives them their slots at start-up and binds
// them to their sources for the application.

#include <cstdint>

#include "Kel7LogicalAddress.h"
#include "ObjVerwNContr.h"

class CL_SumMEncIn;

class CL_SumMEncInContr : public TC_ObjVerwNContr<CL_SumMEncIn> {
 public:
  static constexpr int32_t kLogAdr = 0x55000000;
  static constexpr int32_t kAnzahlMax = 254;

  // Creates lAnzahl inputs with instances 0, 1, ...; more than the
  // address can number makes none (logged). Sets g_pSumMEncInContr.
  explicit CL_SumMEncInContr(int32_t lAnzahl);
  ~CL_SumMEncInContr() override;

  // Every input takes its slot, in instance order.
  int32_t InitAfterSetFatherObject() override;
  // The inputs have nothing to do in a cycle; the real-time task does not
  // call this.
  void Cycle() override;
  void Show();
  void ResetDiag();

  CL_SumMEncIn* At(int32_t i) const;
  // 0 bound (source 0 unbinds); -1 an input address not of this type, no
  // such input or one without slot; -2 no such or no suitable source.
  // Nothing changes unless 0.
  int32_t SetSMEncIn(int32_t lInAdr, int32_t lMasterAdr);
  // For IEC programs: -1 without input controller, else SetSMEncIn.
  static int32_t IecSetSMEncIn(S_LogicalAddress stInAdr, S_LogicalAddress stMasterAdr);
};

extern CL_SumMEncInContr* g_pSumMEncInContr;

// Shell: every input with its slot and sum encoder.
int ShowSumMEncIn(void);
