#pragma once
// The drive's torque profile as the drive's cycle sees it: once per cycle,
// while enabled, it follows the reference position. The profile itself is
// not built yet; this one does nothing.

class CL_TorqueProfile {
 public:
  virtual ~CL_TorqueProfile() = default;
  virtual void Cycle(double /*dRefPos*/) {}
  // Back to the state of a new drive.
  virtual void ReInitMembers() {}
};
