#pragma once
// The type controller of I/O-module output points (0x7F000000, "D_OUT3").

#include <cstdint>

#include "IOModuleContr.h"
#include "IOModuleOut.h"

class CL_IOModuleOutContr : public TC_IOModuleContr<CL_IOModuleOut> {
 public:
  static constexpr int32_t kLogAdr = 0x7F000000;
  CL_IOModuleOutContr(int32_t lAnzahl, int32_t lTypLogAdr, int32_t lParIdMax);
  ~CL_IOModuleOutContr() override;
};

extern CL_IOModuleOutContr* g_pIOModuleOutContrD_OUT3;

extern "C" int ShowIOModuleOut(void);
