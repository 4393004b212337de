#pragma once
// The state machine of an axis; held by the axis. Until the axes are built
// into the controller it reports no axis as ready.

class CL_AxisSm {
 public:
  virtual ~CL_AxisSm() = default;

  // True in the ready states.
  virtual bool GetAxisReady() { return false; }
  // True below ready.
  virtual bool TestStateLTReady() { return true; }
};
