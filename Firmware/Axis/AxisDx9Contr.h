#pragma once
// The type container of the double or single servo drives' axes
// ("TVR48DxS", type 0x84000000): built with a count, it collects the axes
// that the drives' device component (class 0x2007) made for its driver
// instances 0 to count - 1. No part of the controller builds it; the
// device component keeps its axes itself, and g_pAxisDx9Contr stays null.

#include <cstdint>

#include "AxisContr.h"

class CL_AxisDx9Contr : public CL_AxisContr {
 public:
  static constexpr uint32_t kComponentClass = 0x2007;
  // A larger count is cut to this one.
  static constexpr int32_t kMaxCount = 254;  // TVR48DxS_OBJ_ANZMAXMAX

  explicit CL_AxisDx9Contr(int lCount);
  // Deletes its axes and empties g_pAxisDx9Contr.
  ~CL_AxisDx9Contr() override;

  // Every axis's; the first result that is not 0, else 0.
  int32_t InitAfterNewObject() override;
  void Cycle() override;
  // The debug line "Number of DX9: <count>" (module 3, sub-module 20).
  void Show() override;
};

extern CL_AxisDx9Contr* g_pAxisDx9Contr;

extern "C" {
// Shell: the container's display, or "No g_pAxisDx9Contr!"; 0.
int ShowAxisDx9(void);
}
