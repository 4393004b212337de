#pragma once
// The type controller of the virtual encoders (0x0B000000, "V_ENC"):
// creates them, lets the real-time cycle step them in instance order and
// keeps instance n and its velocity word at entry n of the global tables.

#include <cstdint>

#include "ObjVerwNContr.h"

class CL_VirtGeb;

constexpr int32_t V_ENC_OBJ_ANZMAX = 50;

class CL_VirtGebContr : public TC_ObjVerwNContr<CL_VirtGeb> {
 public:
  static constexpr int32_t kLogAdr = 0x0B000000;

  // Creates lAnzahl encoders with instances 0, 1, ...; more than 50 makes
  // none (logged). Sets g_pVirtGebContr.
  explicit CL_VirtGebContr(int32_t lAnzahl);
  ~CL_VirtGebContr() override;

  void Cycle() override;
  void Init();
  // Address of instance lIndex's velocity word; null outside the table.
  int32_t* GetVelocityRef(int32_t lIndex);
};

extern CL_VirtGebContr* g_pVirtGebContr;
extern CL_VirtGeb* g_pVirtGeb[V_ENC_OBJ_ANZMAX];
extern int32_t* g_pVirtGebVelocity[V_ENC_OBJ_ANZMAX];
