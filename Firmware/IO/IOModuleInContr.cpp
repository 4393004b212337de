/*
 * Registers the input points' controller type and keeps the global pointer that the shell dump
 * reads.
 */
#include "IOModuleInContr.h"

#include "ObjVerwTyp.h"

CL_IOModuleInContr* g_pIOModuleInContrD_IN3 = nullptr;

OBJVERW_TYPE(CL_IOModuleInContr, CL_IOModuleInContr::kLogAdr);

CL_IOModuleInContr::CL_IOModuleInContr(int32_t lAnzahl, int32_t lTypLogAdr, int32_t lParIdMax)
    : TC_IOModuleContr(lAnzahl, lTypLogAdr, lParIdMax) {
  if (Publish(lTypLogAdr, kLogAdr, "D_IN3")) g_pIOModuleInContrD_IN3 = this;
}

CL_IOModuleInContr::~CL_IOModuleInContr() {
  // A controller that was not published, or was followed by a later one, must leave the pointer
  // alone.
  if (g_pIOModuleInContrD_IN3 == this) g_pIOModuleInContrD_IN3 = nullptr;
}

int ShowIOModuleIn(void) { return ShowIOModuleContr(g_pIOModuleInContrD_IN3, "g_pIOModuleInContrD_IN3"); }
