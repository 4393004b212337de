#include "IOModuleOutContr.h"

#include "ObjVerwTyp.h"

CL_IOModuleOutContr* g_pIOModuleOutContrD_OUT3 = nullptr;

OBJVERW_TYPE(CL_IOModuleOutContr, CL_IOModuleOutContr::kLogAdr);

CL_IOModuleOutContr::CL_IOModuleOutContr(int32_t lAnzahl, int32_t lTypLogAdr, int32_t lParIdMax)
    : TC_IOModuleContr(lAnzahl, lTypLogAdr, lParIdMax) {
  if (Publish(lTypLogAdr, kLogAdr, "D_OUT3")) g_pIOModuleOutContrD_OUT3 = this;
}

CL_IOModuleOutContr::~CL_IOModuleOutContr() {
  if (g_pIOModuleOutContrD_OUT3 == this) g_pIOModuleOutContrD_OUT3 = nullptr;
}

int ShowIOModuleOut(void) { return ShowIOModuleContr(g_pIOModuleOutContrD_OUT3, "g_pIOModuleOutContrD_OUT3"); }
