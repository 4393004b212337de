#pragma once
// The type controller of the sum encoders (0x21000000, "SENC"): creates
// them, sums them once per real-time cycle after the logical encoders and
// finds the sum encoder at a packed address.

#include <cstdint>

#include "ObjVerwNContr.h"

class CL_SumEnc;

constexpr int32_t SENC_OBJ_ANZMAX = 16;
// Slots of one sum encoder.
constexpr int32_t SENCIN_OBJ_ANZMAX = 8;

class CL_SumEncContr : public TC_ObjVerwNContr<CL_SumEnc> {
 public:
  static constexpr int32_t kLogAdr = 0x21000000;

  // Creates lAnzahl sum encoders with instances 0, 1, ...; more than 16
  // makes none (logged). Sets g_pSumEncContr.
  explicit CL_SumEncContr(int32_t lAnzahl);
  ~CL_SumEncContr() override;

  void Cycle() override;
  // Every sum encoder re-summed, after a position was set.
  void Cycle2();
  void Init();
  // The sum encoder at the packed address; null for another type or no
  // such instance.
  CL_SumEnc* GetInstanz(int32_t lLogAdr) const;
  // Its position's address; null without such a sum encoder.
  double* GetPositionRef(int32_t lLogAdr) const;
  // Its position delay; 0.0 without such a sum encoder.
  double GetPosDelayMS(int32_t lLogAdr) const;
};

extern CL_SumEncContr* g_pSumEncContr;
extern CL_SumEnc* g_pSumEnc[SENC_OBJ_ANZMAX];
