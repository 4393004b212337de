#pragma once
// The type controller of I/O-module output groups (0x7C000000, "D_OUTG3").

#include <cstdint>

#include "IOModuleContr.h"
#include "IOModuleOutG.h"

class CL_IOModuleOutGContr : public TC_IOModuleContr<CL_IOModuleOutG> {
 public:
  static constexpr int32_t kLogAdr = 0x7C000000;
  CL_IOModuleOutGContr(int32_t lAnzahl, int32_t lTypLogAdr, int32_t lParIdMax);
  ~CL_IOModuleOutGContr() override;
};

extern CL_IOModuleOutGContr* g_pIOModuleOutGContrD_OUTG3;

extern "C" int ShowIOModuleOutG(void);
