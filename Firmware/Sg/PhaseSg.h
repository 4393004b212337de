#pragma once
// Moves one scalar offset (in its owner's position units) to a target
// with a velocity limit, an acceleration and a deceleration, one step per
// real-time cycle, and lands exactly on the target. The owner enables it,
// starts, shifts and stops moves, calls Cycle once per cycle and reads
// m_dPosition and the velocity outputs afterwards; the generator knows
// nothing of its owner.
//
// Start, Stop and StopWithAddVelocity run in IEC and parameter tasks and
// change several fields together under the task lock; Cycle and SG run in
// the real-time task without lock, allocation or wait.

#include <cstdint>

class CL_PhaseSg {
 public:
  enum : int32_t { STATE_DISABLED = 0, STATE_ENABLED = 1, STATE_STARTED = 2, STATE_STOPPING = 3 };
  // Start's target: relative to the position, relative to the last
  // target; every other mode is absolute.
  enum : int32_t { START_RELATIVE = 1, START_RELATIVE_TO_TARGET = 3 };

  CL_PhaseSg();

  void Init();
  // Target pos by mode, velocity in units/s, acceleration and deceleration
  // in units/s². The owners check the arguments. Returns 0.
  int32_t Start(double dPos, double dVel, double dAcc, double dDec, int32_t lMode);
  // Brakes to a standstill with dec (units/s²); dec <= 0 changes nothing.
  void Stop(double dDec);
  // Adds dAddVel (units/s) to the velocity, then brakes with dec as Stop.
  void StopWithAddVelocity(double dAddVel, double dDec);
  // Both keep the remaining distance of a running move.
  void SetPosAbs(double dPos);
  void SetPosRel(double dDelta);
  void Cycle();
  // One step; 1 when the target is reached.
  int32_t SG();

  // Outputs are read and the enable, state and positions written by the
  // owner directly. Every field starts at 0 so that no owner ever reads
  // an unset value.
  int32_t m_lState = STATE_DISABLED;
  bool m_bStart = false;
  bool m_bStop = false;
  bool m_bEnable = false;
  bool m_bFinished = false;
  double m_dRefPos = 0.0;    // target, units
  double m_dPosition = 0.0;  // current position, units
  double m_dRefVel = 0.0;    // velocity limit, units per cycle
  double m_dVelPar = 0.0;    // velocity limit as given, units/s
  double m_dVel = 0.0;       // velocity, units per cycle (the last step)
  double m_dActVel = 0.0;    // velocity, units/s
  double m_dRefAcc = 0.0;    // acceleration, units per cycle²
  float m_fAccPar = 0.0f;    // acceleration as given, units/s²
  double m_dRefDec = 0.0;    // deceleration, units per cycle²
  float m_fDecPar = 0.0f;    // deceleration as given, units/s²
  double m_dDec = 0.0;       // deceleration in use, adapted while braking
  float m_fActAcc = 0.0f;    // acceleration, units/s²
  double m_dDeltaVel = 0.0;  // velocity change of the last step, units per cycle²
  double m_dCycle = 0.001;   // time step, s

 private:
  // Leaves the moving states: velocity outputs 0, position kept.
  void Halt(int32_t lState);
  // Deceleration and braking target of a stop; false for dec <= 0.
  bool BrakeWith(double dDec);
};

// Test switch word bits of the console lines.
constexpr uint32_t kPhaseSgTraceStopAddVel = 1u << 8;
constexpr uint32_t kPhaseSgTrace = 1u << 9;
