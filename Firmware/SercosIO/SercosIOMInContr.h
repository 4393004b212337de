#pragma once
// The type controller of the drives' touch-probe inputs (type byte 0x43,
// "M_IN3"): it makes the inputs the configuration counts, passes the
// life-cycle steps, the Sercos run-up's phases and the cycle on to them,
// and arms, re-arms and switches off a capture by the input's packed
// address. Built for any other type byte it stays empty and unpublished.

#include <cstdint>

#include "ObjVerwNContr.h"
#include "SercosIOMIn.h"

class CL_SercosIOMInContr : public TC_ObjVerwNContr<CL_SercosIOMIn> {
 public:
  static constexpr int32_t kLogAdr = 0x43000000;
  // Instance n + 1 must fit the instance byte.
  static constexpr int32_t kAnzahlMax = 255;

  CL_SercosIOMInContr(int32_t lAnzahl, int32_t lTypLogAdr, int32_t lParIdMax);
  ~CL_SercosIOMInContr() override;

  // Each: the first non-zero result of the inputs, else 0.
  int32_t InitAfterNewObject() override;
  int32_t InitAfterSetFatherObject() override;
  void Cycle() override;
  void ChangeToPhase0Callback();
  void ChangeToPhase1Callback();
  void ChangeToPhase4Callback();
  // By the input's packed address: -1 unless its type byte is 0x43 and
  // an input is there, else the input's operation with its instance - 1.
  int32_t TPEdge(int32_t lLogAdr, int32_t lSource, int32_t lParType, bool bPositive, double dLow, double dHigh);
  int32_t TPReset(int32_t lLogAdr);
  int32_t TPOff(int32_t lLogAdr);
  void Show();

 private:
  CL_SercosIOMIn* Input(int32_t lLogAdr) const;
};

// The controllers of the Sercos II ring's inputs (none in this
// controller: it stays null) and of the Sercos III drives' inputs; null
// while none exists. The real-time cycle and the run-up call them in this
// order.
inline CL_SercosIOMInContr* g_pSercosIOMInContrM_IN_VRQ = nullptr;
inline CL_SercosIOMInContr* g_pSercosIOMInContrM_IN3 = nullptr;

// The run-up's phase 0, 1 or 4 on both controllers, M_IN_VRQ first.
void SercosIOMInPhaseCallback(int32_t lPhase);

extern "C" int ShowSercosIOMIn(void);
