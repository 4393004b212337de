#pragma once
// The state machine of an axis; held by the axis. Until the axes are built
// into the controller it reports no axis as ready.

#include <cstdint>

class CL_AxisSm {
 public:
  virtual ~CL_AxisSm() = default;

  // True in the ready states.
  virtual bool GetAxisReady() { return false; }
  // True below ready.
  virtual bool TestStateLTReady() { return true; }

  // The axis state; 2 is power ready.
  int32_t m_eState = 0;
};
