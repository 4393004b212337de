#pragma once
// The drive's torque profile as the drive's cycle sees it: once per cycle,
// while enabled, it follows the reference position. The profile itself is
// not built yet; this one does nothing.

#include <cstdint>

// One point of a profile as IEC programs pass it.
struct DRIVE_ORIM_TORQUE_PROFILE_POINTtag;

class CL_TorqueProfile {
 public:
  // The IEC operations' answer while profiles cannot be loaded.
  static constexpr int32_t kNotAvailable = -80;

  virtual ~CL_TorqueProfile() = default;
  virtual void Cycle(double /*dRefPos*/) {}
  // Back to the state of a new drive.
  virtual void ReInitMembers() {}
  // The IEC operations: no profile can be loaded yet, so each answers
  // kNotAvailable and changes nothing.
  virtual int32_t TorqueProfile(int32_t /*lCount*/, DRIVE_ORIM_TORQUE_PROFILE_POINTtag* /*pPoints*/,
                                double /*dLow*/, double /*dHigh*/) {
    return kNotAvailable;
  }
  virtual int32_t TorqueProfileLimit(double /*dLow*/, double /*dHigh*/) { return kNotAvailable; }
  virtual int32_t TorqueProfileOn() { return kNotAvailable; }
  virtual int32_t TorqueProfileOff() { return kNotAvailable; }
  virtual int32_t TorqueProfileState() { return kNotAvailable; }
};
