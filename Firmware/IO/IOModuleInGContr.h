#pragma once
// The type controller of I/O-module input groups: built for 0x7D000000
// ("D_ING3") it makes input groups, for 0x7E000000 ("M_ING3") touch-probe
// input groups.

#include <cstdint>

#include "IOModuleContr.h"
#include "IOModuleInG.h"

class CL_IOModuleInGContr : public TC_IOModuleContr<CL_IOModuleInG> {
 public:
  static constexpr int32_t kLogAdrD = 0x7D000000;
  static constexpr int32_t kLogAdrM = 0x7E000000;
  CL_IOModuleInGContr(int32_t lAnzahl, int32_t lTypLogAdr, int32_t lParIdMax);
  ~CL_IOModuleInGContr() override;
};

extern CL_IOModuleInGContr* g_pIOModuleInGContrD_ING3;
extern CL_IOModuleInGContr* g_pIOModuleInGContrM_ING3;

extern "C" int ShowIOModuleInG(void);
