/*
 * Takes parameter values out of untyped buffers, checks them and stores them in the encoder, and
 * hands computed values back the same way. Feed constant and gears share one path: the new value
 * goes with the two unchanged ones to BerechneFaktoren, whose result is returned. Offset velocity,
 * acceleration and period are stored as the raw value plus an integer word derived with the
 * factors in force at the write. The enable writes also reset the run-time state of the phase
 * generator or the engage stage.
 */
#include "LogGebPar.h"

#include <cmath>
#include <cstring>

#include "EncSource.h"
#include "LogGeb.h"
#include "LogGebEngage.h"
#include "PhaseSg.h"
#include "taskLib.h"

namespace {

// Written so that a NaN fails.
bool Within(double d, double dMin, double dMax) { return d >= dMin && d <= dMax; }

}  // namespace

int32_t CL_LogGebPar::SchreibParNachPruefungGearIn(void* pBuffer) {
  int32_t l;
  std::memcpy(&l, pBuffer, sizeof l);
  if (l < 1 || l > 999999) return -1021;
  CL_LogGeb& g = *m_pLogGeb;
  // The candidate is only passed on, not stored here, so after a refusal by BerechneFaktoren this
  // method has nothing to undo.
  return g.BerechneFaktoren(g.m_dFeedConstant, l, g.m_lGearOut);
}

int32_t CL_LogGebPar::SchreibParNachPruefungGearOut(void* pBuffer) {
  int32_t l;
  std::memcpy(&l, pBuffer, sizeof l);
  if (l < 1 || l > 999999) return -1022;
  CL_LogGeb& g = *m_pLogGeb;
  return g.BerechneFaktoren(g.m_dFeedConstant, g.m_lGearIn, l);
}

int32_t CL_LogGebPar::SchreibParNachPruefungFeedConstant(void* pBuffer) {
  double d;
  std::memcpy(&d, pBuffer, sizeof d);
  if (!Within(d, 0.01, 999999.999)) return -1020;
  CL_LogGeb& g = *m_pLogGeb;
  return g.BerechneFaktoren(d, g.m_lGearIn, g.m_lGearOut);
}

int32_t CL_LogGebPar::SchreibParNachPruefungOffsetVelocity(void* pBuffer) {
  double v;
  std::memcpy(&v, pBuffer, sizeof v);
  if (!Within(v, -999999.9, 999999.9)) return -1024;
  CL_LogGeb& g = *m_pLogGeb;
  int32_t r = 0;
  taskLock();
  // Computed under the lock, so no other task changes the factor between the range test and the
  // store. With feed constant 360, 100 units/s gives 37282.7, stored as 37282.
  const double dWord = v * g.m_fVelFactor24p8;
  // Tested before the cast, since converting a double beyond int32_t is undefined; the limit lies
  // near 2^30, half the word's range.
  if (std::fabs(dWord) >= 1073741823.0) {
    r = -1026;
  } else {
    g.m_lOffsetVelocityRef24p8 = static_cast<int32_t>(dWord);
    g.m_dOffsetVelocity = v;
  }
  taskUnlock();
  return r;
}

int32_t CL_LogGebPar::SchreibParNachPruefungAcceleration(void* pBuffer) {
  float a;
  std::memcpy(&a, pBuffer, sizeof a);
  if (!Within(a, 1.0, 999999.875)) return -1025;
  CL_LogGeb& g = *m_pLogGeb;
  int32_t r = 0;
  taskLock();
  const double dStep = static_cast<double>(a) * g.m_fAccFactor24p8;
  if (dStep >= 1073741824.0) {
    r = -1027;
  } else {
    // Rounding to float can raise a step just below 2^30 to 2^30 at most, which still fits
    // int32_t. A product below 1 becomes step 0.
    g.m_lOffsetAcceleration24p8 = static_cast<int32_t>(static_cast<float>(dStep));
    g.m_fAcceleration = a;
  }
  taskUnlock();
  return r;
}

int32_t CL_LogGebPar::SchreibParNachPruefungPeriode(void* pBuffer) {
  double p;
  std::memcpy(&p, pBuffer, sizeof p);
  if (!Within(p, 0.0, 999999.999)) return -1023;
  CL_LogGeb& g = *m_pLogGeb;
  int32_t r = 0;
  taskLock();
  const double dPeriode = p * g.m_dPosFactor;
  // The limit is 2^63 - 2^32. A period of 100 at feed constant 0.01 needs about 2.25e19 and is
  // refused.
  if (dPeriode > 9223372032559808512.0) {
    r = -1029;
  } else {
    g.m_dPeriode = p;
    g.m_llPeriode = static_cast<int64_t>(dPeriode);
  }
  taskUnlock();
  return r;
}

int32_t CL_LogGebPar::SchreibParNachPruefungGearChangeRate(void* pBuffer) {
  double d;
  std::memcpy(&d, pBuffer, sizeof d);
  if (!Within(d, 0.0, 999.999)) return -1;
  CL_LogGeb& g = *m_pLogGeb;
  g.m_dGearChangeRate = d;
  // Turns the rate per second into a step per cycle: 1.0 at 1 ms gives 0.001.
  g.m_dGearChangeStep = d * EncCycleTimeMs() / 1000.0;
  return 0;
}

int32_t CL_LogGebPar::SchreibParGearEnable(void* pBuffer) {
  uint8_t uc;
  std::memcpy(&uc, pBuffer, sizeof uc);
  CL_LogGeb& g = *m_pLogGeb;
  g.m_bGearEnable = uc;
  g.m_bGearActive = uc == 1;
  return 0;
}

int32_t CL_LogGebPar::SchreibParPhaseSgEnable(void* pBuffer) {
  uint8_t uc;
  std::memcpy(&uc, pBuffer, sizeof uc);
  CL_LogGeb& g = *m_pLogGeb;
  CL_PhaseSg* pSg = g.m_pPhaseSg;
  if (pSg == nullptr) return -1;
  taskLock();
  pSg->m_bEnable = uc == 1;
  if (uc == 1) {
    g.m_bPhaseActive = true;
    pSg->m_bStart = pSg->m_bStop = false;
  } else {
    g.m_bPhaseActive = false;
  }
  // Set when switching on as well: the generator itself leaves this state in its next cycle.
  pSg->m_lState = CL_PhaseSg::STATE_DISABLED;
  pSg->m_dPosition = 0.0;
  pSg->m_dVel = 0.0;
  pSg->m_fActAcc = 0.0f;
  taskUnlock();
  return 0;
}

int32_t CL_LogGebPar::SchreibParPhaseRefPos(void* pBuffer) {
  double d;
  std::memcpy(&d, pBuffer, sizeof d);
  // A target beyond the range (or NaN) would run the offset away.
  if (!Within(d, -CL_LogGeb::kPhaseRefPositionMax, CL_LogGeb::kPhaseRefPositionMax)) return -103;
  const CL_PhaseSg* pSg = m_pLogGeb->m_pPhaseSg;
  if (pSg == nullptr || !pSg->m_bEnable) return 0;
  const double dVel = pSg->m_dVelPar;
  const float fAcc = pSg->m_fAccPar, fDec = pSg->m_fDecPar;
  // Negated comparisons, so a NaN reference value also starts nothing.
  if (!(dVel > 0.0) || !(fAcc > 0.0f) || !(fDec > 0.0f)) return 0;
  m_pLogGeb->PhaseSgStart(d, dVel, fAcc, fDec, 2);
  return 0;
}

int32_t CL_LogGebPar::SchreibParEngageEnable(void* pBuffer) {
  uint8_t uc;
  std::memcpy(&uc, pBuffer, sizeof uc);
  CL_LogGeb& g = *m_pLogGeb;
  CL_LogGebEngage* pE = g.m_pEngage;
  if (pE == nullptr) return -1;
  pE->m_bEngageEnable = uc;
  if (uc == 1) {
    g.m_bEngageActive = true;
    // Under the task lock: the motion cycle follows the factor as well.
    taskLock();
    // Has to come before PeriodLength, whose internal units depend on the factor the stage holds.
    pE->FollowFactor();
    taskUnlock();
    pE->m_dEngageRest = 0.0;
    pE->m_llLength = pE->PeriodLength();
    // No ramp here: the state is entered at once.
    pE->m_lEngageState = pE->m_bEngageStart ? CL_LogGebEngage::STATE_ENGAGED : CL_LogGebEngage::STATE_DISENGAGED;
  } else {
    g.m_bEngageActive = false;
    pE->m_lEngageState = CL_LogGebEngage::STATE_ENGAGED;
  }
  return 0;
}

int32_t CL_LogGebPar::LeseParVelocityNachUmrechnung(void* pBuffer) {
  const double d = m_pLogGeb->GetVelocity();
  std::memcpy(pBuffer, &d, sizeof d);
  return 0;
}

int32_t CL_LogGebPar::LeseParOffsetPositionNachUmrechnung(void* pBuffer) {
  const CL_LogGeb& g = *m_pLogGeb;
  const double d = static_cast<double>(g.m_llOffsetPosition) * g.m_dPosFactorInv;
  std::memcpy(pBuffer, &d, sizeof d);
  return 0;
}

int32_t CL_LogGebPar::LeseParPosition(void* pBuffer) {
  const double d = m_pLogGeb->m_tPosVelTsc.dMechRefPos;
  std::memcpy(pBuffer, &d, sizeof d);
  return 0;
}
