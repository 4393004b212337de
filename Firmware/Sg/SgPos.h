#pragma once
// The positioning generator: a move to a target with velocity,
// acceleration and deceleration limits, or a braking ramp to standstill.
// The whole profile is planned at the start as whole-cycle counts and
// per-cycle steps recomputed from the rounded counts, so the increments
// add up to the distance; a cycle only adds and counts. Velocities are in
// units per cycle, accelerations in units per cycle².

#include <atomic>
#include <cstdint>

#include "AxisJobRecords.h"
#include "Sg.h"

class CL_SgPos : public CL_Sg {
 public:
  using CL_Sg::CL_Sg;

  // 1 while moving, 0 once the target is reached or the move was ended.
  int32_t Cycle() override;
  // Plans the job from the drive's reference position and velocity and
  // issues the first increment at once. 0; -99 when no sound profile can
  // be planned (then nothing is written and the generator stays idle).
  int32_t StartPosStart(const S_MJobPosStart* pJob);
  // 0: the profile starts in one of phases 1..6; 1: a braking pre-ramp
  // comes first; -99: the plan holds a value that is not a number.
  int32_t PreCalculate(const S_MJobPosStart* pJob, double dDist, double dVStart);
  // Plans braking the start velocity to standstill before the profile.
  void CalcStop(double dV);
  // Brakes to a standstill with dec (units per cycle²).
  void StartPosStop(float fDec, double dVerschl);
  // Ends the running move at the next cycle, without braking.
  void PosTerminate();

  // The phases of a move, each for its count of cycles (m_lC1 to m_lC10
  // in this order): the acceleration rises, holds, falls; the velocity
  // holds; the deceleration rises, holds, falls. A move that starts
  // against its direction first brakes the start velocity: the braking
  // rises, holds, falls.
  enum : int32_t {
    kPhaseIdle = 0,
    kPhaseAccRise = 1,
    kPhaseAcc = 2,
    kPhaseAccFall = 3,
    kPhaseVel = 4,
    kPhaseDecRise = 5,
    kPhaseDec = 6,
    kPhaseDecFall = 7,
    kPhaseBrakeRise = 8,
    kPhaseBrake = 9,
    kPhaseBrakeFall = 10,
  };

  int32_t m_lCase = 0;
  int32_t m_lPhase = kPhaseIdle;
  int64_t m_lC1 = 0;
  int64_t m_lC2 = 0;
  int64_t m_lC3 = 0;
  int64_t m_lC4 = 0;
  int64_t m_lC5 = 0;
  int64_t m_lC6 = 0;
  int64_t m_lC7 = 0;
  int64_t m_lC8 = 0;
  int64_t m_lC9 = 0;
  int64_t m_lC10 = 0;
  double m_dRstop = 0.0;
  double m_dRacc = 0.0;
  double m_dRdec = 0.0;
  double m_dAcc = 0.0;
  double m_dVel = 0.0;
  // Set by IEC tasks, read by the cycle.
  std::atomic<int32_t> m_bTerminate{0};
  double m_dVStart = 0.0;
  double m_dVmax = 0.0;
  double m_dVEnd = 0.0;
  double m_dAcc1 = 0.0;
  double m_dAcc2 = 0.0;
  double m_dVers = 0.0;
  double m_dDistance = 0.0;

 private:
  // Enters the profile as a job's first cycle does: the whole velocity
  // change of a profile without acceleration phase in one step.
  void EnterWithoutAccPhase();
  void NextAfterBraking();

  // The first cycle behind a braking pre-ramp adds m_dRacc before its step.
  bool m_bAddRacc = false;
};
