#pragma once
// The type controller of I/O-module input points (0x41000000, "D_IN3").

#include <cstdint>

#include "IOModuleContr.h"
#include "IOModuleIn.h"

class CL_IOModuleInContr : public TC_IOModuleContr<CL_IOModuleIn> {
 public:
  static constexpr int32_t kLogAdr = 0x41000000;
  CL_IOModuleInContr(int32_t lAnzahl, int32_t lTypLogAdr, int32_t lParIdMax);
  ~CL_IOModuleInContr() override;
};

extern CL_IOModuleInContr* g_pIOModuleInContrD_IN3;

extern "C" int ShowIOModuleIn(void);
