#pragma once
// The type controller of the sum-encoder inputs (0x22000000, "SENCIN"):
// creates them, gives them their slots at start-up and connects them to
// logical encoders for the application.

#include <cstdint>

#include "Kel7LogicalAddress.h"
#include "ObjVerwNContr.h"
#include "SumEncContr.h"

class CL_SumEncIn;

constexpr int32_t SENCIN_CONTR_ANZMAX = SENCIN_OBJ_ANZMAX * SENC_OBJ_ANZMAX;

class CL_SumEncInContr : public TC_ObjVerwNContr<CL_SumEncIn> {
 public:
  static constexpr int32_t kLogAdr = 0x22000000;

  // Creates lAnzahl inputs with instances 0, 1, ...; more than 128 makes
  // none (logged). Sets g_pSumEncInContr.
  explicit CL_SumEncInContr(int32_t lAnzahl);
  ~CL_SumEncInContr() override;

  void Init();
  CL_SumEncIn* GetInstanz(int32_t lLogAdr) const;
  // 0 connected (encoder address 0: disconnected); -1 no such input, or
  // one without slot; -2 no such logical encoder. Nothing changes on -1
  // or -2.
  int32_t SetSEncIn(int32_t lInAdr, int32_t lLogGebAdr);
  // For IEC programs: -1 without input controller, else SetSEncIn.
  static int32_t IecSetSEncIn(S_LogicalAddress stInAdr, S_LogicalAddress stLogGebAdr);
  void Show();
};

extern CL_SumEncInContr* g_pSumEncInContr;
extern CL_SumEncIn* g_pSumEncIn[SENCIN_CONTR_ANZMAX];

// Shell: every input's slot and sum encoder.
int SumEncInShow(void);
