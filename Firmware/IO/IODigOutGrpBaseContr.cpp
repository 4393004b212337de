#include "IODigOutGrpBaseContr.h"

CL_IODigOutGrpBaseContr* g_pIODigOutGrpBaseContr = nullptr;

CL_IODigOutGrpBaseContr::CL_IODigOutGrpBaseContr(int32_t lAnzahl) : CL_ObjVerwIdContr(0, lAnzahl < 0 ? 0 : lAnzahl) {
  g_pIODigOutGrpBaseContr = this;
}

CL_IODigOutGrpBaseContr::~CL_IODigOutGrpBaseContr() {
  if (g_pIODigOutGrpBaseContr == this) g_pIODigOutGrpBaseContr = nullptr;
}

void CL_IODigOutGrpBaseContr::Init() {}
