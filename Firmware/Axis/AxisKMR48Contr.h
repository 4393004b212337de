#pragma once
// The type container of the integrated servo motors' axes ("KMR48", type
// 0x97000000): built with a count, it collects the axes that the motors'
// device component (class 0x2029) made for its driver instances 0 to
// count - 1. No part of the controller builds it; the device component
// keeps its axes itself, and g_pAxisKMR48Contr stays null.

#include <cstdint>

#include "AxisContr.h"

class CL_AxisKMR48Contr : public CL_AxisContr {
 public:
  static constexpr uint32_t kComponentClass = 0x2029;
  // A larger count is cut to this one.
  static constexpr int32_t kMaxCount = 254;  // KMR48_OBJ_ANZMAXMAX

  explicit CL_AxisKMR48Contr(int lCount);
  // Deletes its axes and empties g_pAxisKMR48Contr.
  ~CL_AxisKMR48Contr() override;

  // Every axis's; the first result that is not 0, else 0.
  int32_t InitAfterNewObject() override;
  void Cycle() override;
  // The debug line "Number of KMR48: <count>" (module 3, sub-module 23).
  void Show() override;
};

extern CL_AxisKMR48Contr* g_pAxisKMR48Contr;

extern "C" {
// Shell: the container's display, or "No g_pAxisKMR48Contr!"; 0.
int ShowAxisKMR48(void);
}
