#include "IOModuleInGContr.h"

#include "ObjVerwTyp.h"

CL_IOModuleInGContr* g_pIOModuleInGContrD_ING3 = nullptr;
CL_IOModuleInGContr* g_pIOModuleInGContrM_ING3 = nullptr;

OBJVERW_TYPE(CL_IOModuleInGContr, CL_IOModuleInGContr::kLogAdrD);
OBJVERW_TYPE(CL_IOModuleInGContr, CL_IOModuleInGContr::kLogAdrM);

CL_IOModuleInGContr::CL_IOModuleInGContr(int32_t lAnzahl, int32_t lTypLogAdr, int32_t lParIdMax)
    : TC_IOModuleContr(lAnzahl, lTypLogAdr, lParIdMax) {
  if (Publish(lTypLogAdr, kLogAdrD, "D_ING3")) g_pIOModuleInGContrD_ING3 = this;
  if (Publish(lTypLogAdr, kLogAdrM, "M_ING3")) g_pIOModuleInGContrM_ING3 = this;
}

CL_IOModuleInGContr::~CL_IOModuleInGContr() {
  if (g_pIOModuleInGContrD_ING3 == this) g_pIOModuleInGContrD_ING3 = nullptr;
  if (g_pIOModuleInGContrM_ING3 == this) g_pIOModuleInGContrM_ING3 = nullptr;
}

int ShowIOModuleInG(void) {
  ShowIOModuleContr(g_pIOModuleInGContrD_ING3, "g_pIOModuleInGContrD_ING3");
  ShowIOModuleContr(g_pIOModuleInGContrM_ING3, "g_pIOModuleInGContrM_ING3");
  return 0;
}
