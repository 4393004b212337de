#pragma once
// The container of the on-board fast inputs (type byte 0x45, "D_FIN1"):
// the four inputs, made by the object registry on a board with the fast
// input and interrupt blocks.

#include <cstdint>

#include "ObjVerwNContr.h"

class CL_QuorvaneFIn;
struct S_OBJVERW_CONFIGABLE_OBJECT;
class CL_Kel7ParZugriffe;

class CL_QuorvaneFInContr : public TC_ObjVerwNContr<CL_QuorvaneFIn> {
 public:
  static constexpr int32_t kLogAdr = 0x45000000;
  static constexpr int32_t kAnzahlMax = 4;

  // Inputs 1 to lAnzahl (none for a count outside 0 to 4); publishes
  // g_pQuorvaneFInContr.
  explicit CL_QuorvaneFInContr(int32_t lAnzahl);
  ~CL_QuorvaneFInContr() override;

  int32_t InitAfterNewObject() override;
  void Cycle() override;
  void ResetDiag();
  void Show();

  // The registry's factory: nothing on a board without the fast-input or
  // the interrupt block (the reason on the console).
  static CL_Kel7ParZugriffe* Neu(const S_OBJVERW_CONFIGABLE_OBJECT& stRow);
};

extern CL_QuorvaneFInContr* g_pQuorvaneFInContr;

extern "C" {
// Shell: every fast input, or "No g_pQuorvaneFInContr!".
int ShowQuorvaneFIn(void);
}
