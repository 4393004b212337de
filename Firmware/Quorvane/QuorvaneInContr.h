#pragma once
// The container of the on-board digital inputs (type byte 0x44, "D_IN1"):
// one input per configured instance, made by the object registry when
// the configuration holds any. Acknowledging diagnoses resets the
// controller's error controller through it, which the board's error
// register reports the input hardware's faults on.

#include <cstdint>

#include "DiagProperties.h"
#include "ObjVerwNContr.h"

class CL_QuorvaneIn;
struct S_OBJVERW_CONFIGABLE_OBJECT;
class CL_Kel7ParZugriffe;

class CL_QuorvaneInContr : public TC_ObjVerwNContr<CL_QuorvaneIn>, public CL_DiagProperties {
 public:
  static constexpr int32_t kLogAdr = 0x44000000;
  static constexpr int32_t kAnzahlMax = 20;
  static constexpr int kCodeNoErrorController = 308;

  // Inputs 1 to lAnzahl (none for a count outside 0 to 20); publishes
  // g_pQuorvaneInContr.
  explicit CL_QuorvaneInContr(int32_t lAnzahl);
  ~CL_QuorvaneInContr() override;

  int32_t InitAfterNewObject() override;
  void Cycle() override;
  // The inputs' (no effect), then the controller's error controller.
  void ResetDiag() override;
  void Show();

  // The registry's factory: nothing on a board without the digital-input
  // block (the reason on the console).
  static CL_Kel7ParZugriffe* Neu(const S_OBJVERW_CONFIGABLE_OBJECT& stRow);
};

extern CL_QuorvaneInContr* g_pQuorvaneInContr;

extern "C" {
// Shell: every input, or "No g_pQuorvaneInContr!".
int ShowQuorvaneIn(void);
}
