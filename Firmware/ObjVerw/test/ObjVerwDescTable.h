#pragma once
// The table of object types as the registry builds it, freed again at the
// end of a test (the running system never frees it).

#include <cstdint>

#include "ObjVerwObjDescSruct.h"

struct S_ObjVerwDescTable {
  S_ObjVerwDescTable() { CL_ObjVerwObjDescSruct desc(&m_all); }
  ~S_ObjVerwDescTable() {
    if (m_all.ulTargetCount == 0) return;
    S_OBJVERW_TARGET_CONFIGABLE_OBJECTS* pVar = m_all.arrTargets.get();
    for (uint32_t i = 0; i < pVar->ulConfigableObjectCount; ++i)
      delete[] pVar->arrConfigableObjects.get()[i].arrulParentObjTypes.get();
    delete[] pVar->arrConfigableObjects.get();
    delete[] pVar;
  }
  S_ObjVerwDescTable(const S_ObjVerwDescTable&) = delete;
  S_ObjVerwDescTable& operator=(const S_ObjVerwDescTable&) = delete;

  S_OBJVERW_ALL_CONFIGABLE_OBJECTS m_all{};
};
