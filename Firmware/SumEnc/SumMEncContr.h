#pragma once
// The type controller of the multi-input sum encoders (0x54000000,
// "SMENC"): creates them and sums them once per real-time cycle, before
// the logical encoders, in instance order.

#include <cstdint>

#include "ObjVerwNContr.h"

class CL_SumMEnc;

class CL_SumMEncContr : public TC_ObjVerwNContr<CL_SumMEnc> {
 public:
  static constexpr int32_t kLogAdr = 0x54000000;
  // What the instance byte of an address can number.
  static constexpr int32_t kAnzahlMax = 254;

  // Creates lAnzahl objects with instances 0, 1, ...; more than the
  // address can number makes none (logged). Sets g_pSumMEncContr.
  explicit CL_SumMEncContr(int32_t lAnzahl);
  ~CL_SumMEncContr() override;

  int32_t InitAfterNewObject() override;
  void Cycle() override;
  void Show();
  void ResetDiag();

  // The object of instance i (0, 1, ...); null outside.
  CL_SumMEnc* At(int32_t i) const;
};

extern CL_SumMEncContr* g_pSumMEncContr;

// Shell: every multi-input sum encoder with its slots.
int ShowSumMEnc(void);
