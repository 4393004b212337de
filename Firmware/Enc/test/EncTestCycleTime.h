#pragma once
// Runs a test at a Sercos cycle time of T ms; 0 leaves the registry out.
// Only the registry's existence is asked; nothing is used through it.

#include <cstdint>

#include "ObjVerwObjektContr.h"

class EncTestCycleTime {
 public:
  explicit EncTestCycleTime(int32_t lT) : m_lOld(CL_ObjVerwObjektContr::s_lSercosCycleTime) {
    if (lT == 0) return;
    g_pObjVerwObjektContr = reinterpret_cast<CL_ObjVerwObjektContr*>(0x1000);
    CL_ObjVerwObjektContr::s_lSercosCycleTime = lT;
  }
  ~EncTestCycleTime() {
    g_pObjVerwObjektContr = nullptr;
    CL_ObjVerwObjektContr::s_lSercosCycleTime = m_lOld;
  }
  EncTestCycleTime(const EncTestCycleTime&) = delete;
  EncTestCycleTime& operator=(const EncTestCycleTime&) = delete;

 private:
  int32_t m_lOld;
};
