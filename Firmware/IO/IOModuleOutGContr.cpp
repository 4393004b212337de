#include "IOModuleOutGContr.h"

#include "ObjVerwTyp.h"

CL_IOModuleOutGContr* g_pIOModuleOutGContrD_OUTG3 = nullptr;

OBJVERW_TYPE(CL_IOModuleOutGContr, CL_IOModuleOutGContr::kLogAdr);

CL_IOModuleOutGContr::CL_IOModuleOutGContr(int32_t lAnzahl, int32_t lTypLogAdr, int32_t lParIdMax)
    : TC_IOModuleContr(lAnzahl, lTypLogAdr, lParIdMax) {
  if (Publish(lTypLogAdr, kLogAdr, "D_OUTG3")) g_pIOModuleOutGContrD_OUTG3 = this;
}

CL_IOModuleOutGContr::~CL_IOModuleOutGContr() {
  if (g_pIOModuleOutGContrD_OUTG3 == this) g_pIOModuleOutGContrD_OUTG3 = nullptr;
}

int ShowIOModuleOutG(void) { return ShowIOModuleContr(g_pIOModuleOutGContrD_OUTG3, "g_pIOModuleOutGContrD_OUTG3"); }
