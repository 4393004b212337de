#pragma once
// The type controller (type address 0) of the output-group base of the
// legacy register window: it creates no objects; nothing in the system
// creates it.

#include <cstdint>

#include "ObjVerwIdContr.h"

class CL_IODigOutGrpBaseContr : public CL_ObjVerwIdContr {
 public:
  // Sets g_pIODigOutGrpBaseContr.
  explicit CL_IODigOutGrpBaseContr(int32_t lAnzahl);
  ~CL_IODigOutGrpBaseContr() override;
  void Init();
};

extern CL_IODigOutGrpBaseContr* g_pIODigOutGrpBaseContr;
