#pragma once
// Base of the set-point generators an axis owns. The axis's state machine
// calls the running generator's Cycle once per real-time cycle; it writes
// the drive's reference position of that cycle.

#include <cmath>
#include <cstdint>
#include <initializer_list>

class CL_Axis;
class CL_DriveOrim;
class CL_SercosDevice;

class CL_Sg {
 public:
  explicit CL_Sg(CL_SercosDevice* pSercosDevice) : m_pSercosDevice(pSercosDevice) {}
  virtual ~CL_Sg() = default;
  CL_Sg(const CL_Sg&) = delete;
  CL_Sg& operator=(const CL_Sg&) = delete;

  // 1 while the generator runs and has written this cycle's reference, 0
  // once it has ended.
  virtual int32_t Cycle() = 0;

  // Takes the axis's drive, whose reference position the generator writes.
  void Init(CL_Axis* pAxis);

  // The distance of a positioning job's target by its position mode: 1
  // the target itself; 2 target minus the reference; any other mode first
  // shifts the drive's positions by minus the reference, then the target.
  // Needs the drive.
  double PosModeDistance(double dPos, int32_t lPosMode);

  // Every value a finite number: what a job's values must be before they
  // are queued or planned (a NaN passes comparisons written the other way).
  static bool AllFinite(std::initializer_list<double> l) {
    for (double d : l)
      if (!std::isfinite(d)) return false;
    return true;
  }

  CL_DriveOrim* m_pDriveOrim = nullptr;
  int32_t m_lState = 0;  // 1 while running
  // The owning axis: its last-IEC-call record and its address.
  CL_SercosDevice* m_pSercosDevice;
};

// What a generator's start answers until its motion is built: the job is
// refused as one it cannot run, and the state machine reports that.
constexpr int32_t kSgNotStarted = -99;
