#pragma once
// The jerk-limited positioning generator (job types 3 and 4) and the
// jerk-limited stop ramp. A motion is planned once, at its start, as seven
// cubic segments in continuous time; the time axis is then stretched a
// little so that the profile lasts a whole number of cycles, and a cycle
// only evaluates the segment's polynomial plus a correction polynomial in
// the cycle number that keeps the start velocity and acceleration. The
// last cycle closes on the exact distance. Time is counted in cycles,
// velocities per cycle, accelerations per cycle², jerks per cycle³.

#include <atomic>
#include <cstdint>

#include "AxisJobRecords.h"
#include "Sg.h"

class CL_SgPos3 : public CL_Sg {
 public:
  enum : int32_t { PHASE_C1 = 1, PHASE_C2, PHASE_C3, PHASE_C4, PHASE_C5, PHASE_C6, PHASE_C7 };

  // Idle (phase and state 0) with the planning's zero tolerance.
  explicit CL_SgPos3(CL_SercosDevice* pSercosDevice) : CL_Sg(pSercosDevice), m_dZeroTol(1e-10) {}

  // 1 while moving (also in the closing cycle), 0 once ended.
  int32_t Cycle() override;
  // 0; -90 without job or drive; -99 for another job type or a profile
  // that cannot be planned (then nothing is written, the generator idles).
  int32_t StartPosStart(const S_MJobPosStart3* pJob, E_MJobType eType);
  // 0 planned, -1 failed. Both fill the segment durations, coefficients,
  // the cycle grid and the correction.
  int32_t PreCalculatePosStart3(double dS, double dVa, double dVe, double dVp, double dAa, double dAe, double dAmax,
                                double dDmax, double dJk);
  int32_t PreCalculatePosStart4(double dS, double dVa, double dVe, double dVp, double dAa, double dAe, double dAmax,
                                double dDmax, double dSmooth);
  void InitializeSG();
  // The correction K(n). The count is taken whole: a profile may outlast
  // 2^31 cycles.
  double Skorr(int64_t xlN) const;
  // Brakes to a standstill with dec (units per cycle²) and jerk (per cycle³).
  void StartPosStop(float fDec, double dJerk);
  // Braking distance from velocity dVa and acceleration dAa.
  static double CalculateSStop(double dVa, double dAa, double dAmax, double dDmax, double dJk);
  // Distance of an acceleration change dAa -> dAra (ddt1), held (ddt2),
  // dAra -> 0 (ddt3), starting at velocity dVa.
  static double CalculateS1(double dVa, double dAa, double dAra, double ddt1, double ddt2, double ddt3);
  // Ends the motion at the next cycle, without ramp.
  void PosTerminate();

  int32_t m_lPhase = 0;
  // Set by IEC tasks, read by the cycle.
  std::atomic<int32_t> m_bTerminate{0};
  double m_dDistance = 0.0;
  // An absolute job's target, on which its closing cycle ends.
  bool m_bEndOnTarget = false;
  double m_dTarget = 0.0;
  double m_dS = 0.0;
  double m_dSPrev = 0.0;
  double m_dPosSum = 0.0;
  double m_dDriveOrimStartPosition = 0.0;
  double m_dt = 0.0;
  double m_ddt = 1.0;
  int64_t m_xlN = 0;
  int64_t m_xlNges = 0;
  double m_dT1 = 0.0;
  double m_dT11 = 0.0, m_dT12 = 0.0;
  double m_dT2 = 0.0;
  double m_dT3 = 0.0;
  double m_dT31 = 0.0, m_dT32 = 0.0;
  double m_dk11_3 = 0.0, m_dk11_2 = 0.0, m_dk11_1 = 0.0, m_dk11_0 = 0.0;
  double m_dk12_3 = 0.0, m_dk12_2 = 0.0, m_dk12_1 = 0.0, m_dk12_0 = 0.0;
  double m_dk13_3 = 0.0, m_dk13_2 = 0.0, m_dk13_1 = 0.0, m_dk13_0 = 0.0;
  double m_dk2_3 = 0.0, m_dk2_2 = 0.0, m_dk2_1 = 0.0, m_dk2_0 = 0.0;
  double m_dk31_3 = 0.0, m_dk31_2 = 0.0, m_dk31_1 = 0.0, m_dk31_0 = 0.0;
  double m_dk32_3 = 0.0, m_dk32_2 = 0.0, m_dk32_1 = 0.0, m_dk32_0 = 0.0;
  double m_dk33_3 = 0.0, m_dk33_2 = 0.0, m_dk33_1 = 0.0, m_dk33_0 = 0.0;
  double m_dk3 = 0.0, m_dk2 = 0.0, m_dk1 = 0.0, m_dk0 = 0.0;
  double m_dkorr_5 = 0.0, m_dkorr_4 = 0.0, m_dkorr_3 = 0.0, m_dkorr_2 = 0.0, m_dkorr_1 = 0.0;
  double m_dZeroTol;

 private:
  // One planned profile: the durations of the seven segments, the peaks
  // and the two parts' distances.
  struct S_Plan {
    double t11 = 0, t12 = 0, t13 = 0, t31 = 0, t32 = 0, t33 = 0;
    double A = 0, A2 = 0, dS1 = 0, dS2 = 0, dS3 = 0, dVx = 0, dT2 = 0;
  };
  // Fills the segment fields, coefficients, grid and correction from a
  // plan; -1 when a value is not finite or the profile is too long.
  int32_t Finish(const S_Plan& p, double dVa, double dAa, double dAe, const char* pcWho,
                 const char* pcFunction);
  void LoadSegment(int32_t lPhase);
  void Idle();
};

extern "C" {
// Shell: the braking distance, between its debug lines (five doubles:
// called from programs and tests, the shell passes integers only).
double sgCalculateSStop(double dVa, double dAa, double dAmax, double dDmax, double dJk);
// Shell: the braking-distance self test; the last result, truncated.
int sgCalculateSStopPredef(void);
// Shell: debug output of the jerk-limited generator. LowOn switches the
// global debug flag on with the generator module at level 8; Off switches
// the flag off and leaves the level.
int SgPos3DebugLowOn(void);
int SgPos3DebugOff(void);
}
