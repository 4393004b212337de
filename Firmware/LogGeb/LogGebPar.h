#pragma once
// The checked write methods and the computed read methods of a logical
// encoder's parameters. A write is tested whole before anything changes;
// what the real-time cycle reads together changes under the task lock.

#include <cstdint>

#include "Kel7AnyObjekt.h"

class CL_LogGeb;

class CL_LogGebPar : public CL_Kel7AnyObjekt {
 public:
  explicit CL_LogGebPar(CL_LogGeb* pLogGeb) : m_pLogGeb(pLogGeb) {}

  // int32_t*: 0, -1021 / -1022 out of range, or the factors' result.
  int32_t SchreibParNachPruefungGearIn(void* pBuffer);
  int32_t SchreibParNachPruefungGearOut(void* pBuffer);
  // double*: 0, -1020 out of range, or the factors' result.
  int32_t SchreibParNachPruefungFeedConstant(void* pBuffer);
  // double*: 0, -1024 out of range, -1026 too fast for the 24.8 word.
  int32_t SchreibParNachPruefungOffsetVelocity(void* pBuffer);
  // float*: 0, -1025 out of range, -1027 too large a step.
  int32_t SchreibParNachPruefungAcceleration(void* pBuffer);
  // double*: 0, -1023 out of range, -1029 beyond the 64-bit position.
  int32_t SchreibParNachPruefungPeriode(void* pBuffer);
  // double*: 0, -1 out of range.
  int32_t SchreibParNachPruefungGearChangeRate(void* pBuffer);
  // uint8_t*: stores the flag; the gear is on for exactly 1.
  int32_t SchreibParGearEnable(void* pBuffer);
  // uint8_t*: the phase generator on for exactly 1; every write clears its
  // state and its current motion.
  int32_t SchreibParPhaseSgEnable(void* pBuffer);
  // double*: an absolute phase move with the reference values when the
  // generator is enabled and they are all above 0; 0 also when nothing
  // starts, -103 outside the parameter's range.
  int32_t SchreibParPhaseRefPos(void* pBuffer);
  // uint8_t*: the engage stage on for exactly 1, at one period in the
  // state "EngageStart" asks for.
  int32_t SchreibParEngageEnable(void* pBuffer);
  // double*: user units per second.
  int32_t LeseParVelocityNachUmrechnung(void* pBuffer);
  // double*: the position with all delays, user units.
  int32_t LeseParPosition(void* pBuffer);
  // double*: user units.
  int32_t LeseParOffsetPositionNachUmrechnung(void* pBuffer);

  CL_LogGeb* m_pLogGeb;
};
