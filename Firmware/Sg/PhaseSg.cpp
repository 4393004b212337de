/*
 * Steps an offset towards its target, counting velocity in units per cycle. Start and the stop
 * methods leave the position alone: they store a target, converted limits and a request flag.
 * Cycle takes up the flags, switches the state and calls SG for one step. SG decides afresh in
 * each call from the distance left and the last step, so a target changed during a move counts
 * from the next step on. Enabling has to come before a start, because it clears requests and
 * limits.
 */
#include "PhaseSg.h"

#include <cmath>
#include <cstdio>

#include "Diag.h"
#include "ObjVerwObjektContr.h"
#include "taskLib.h"

namespace {

double Sign(double d) { return d > 0.0 ? 1.0 : (d < 0.0 ? -1.0 : 0.0); }

bool Tracing(uint32_t ulBit) { return (g_ulKel7TestSwitch1 & ulBit) != 0; }

void Trace(const char* pcLine) {
  if (Tracing(kPhaseSgTrace)) printf("%s\n", pcLine);
}

}  // namespace

CL_PhaseSg::CL_PhaseSg() { m_lState = STATE_DISABLED; }

void CL_PhaseSg::Init() {
  m_lState = STATE_DISABLED;
  m_bStart = m_bStop = m_bEnable = false;
  m_dPosition = m_dRefPos = m_dVel = m_dRefVel = m_dRefAcc = m_dRefDec = 0.0;
  m_fActAcc = 0.0f;
  m_dCycle = 0.001;
}

int32_t CL_PhaseSg::Start(double dPos, double dVel, double dAcc, double dDec, int32_t lMode) {
  Trace("CL_PhaseSg::Start");
  taskLock();
  // With position 4, old target 10 and dPos 5, the new target is 9 relative, 15 relative to target
  // and 5 absolute.
  if (lMode == START_RELATIVE)
    m_dRefPos = m_dPosition + dPos;
  else if (lMode == START_RELATIVE_TO_TARGET)
    m_dRefPos += dPos;
  else
    m_dRefPos = dPos;
  m_dVelPar = dVel;
  m_fAccPar = static_cast<float>(dAcc);
  m_fDecPar = static_cast<float>(dDec);
  // Kept per cycle so that SG needs no time factor: at 0.001 s, 100 units/s become 0.1 and 1000
  // units/s² become 0.001.
  m_dRefVel = dVel * m_dCycle;
  m_dRefAcc = dAcc * m_dCycle * m_dCycle;
  m_dRefDec = m_dDec = dDec * m_dCycle * m_dCycle;
  m_bStart = true;
  taskUnlock();
  return 0;
}

bool CL_PhaseSg::BrakeWith(double dDec) {
  // A deceleration of 0 or below has no braking distance: the target
  // would lie at infinity or behind, and the offset would run away.
  if (!(dDec > 0.0)) return false;
  m_fDecPar = static_cast<float>(dDec);
  m_dRefDec = m_dDec = dDec * m_dCycle * m_dCycle;
  return true;
}

void CL_PhaseSg::Stop(double dDec) {
  Trace("CL_PhaseSg::Stop");
  taskLock();
  const bool bTaken = BrakeWith(dDec);
  if (bTaken && m_dVel != 0.0) {
    // Divides by the m_dRefDec that BrakeWith has just set: a velocity of 0.1 with 0.001 puts the
    // target 5 units ahead.
    m_dRefPos = m_dPosition + Sign(m_dVel) * m_dVel * m_dVel / (2.0 * m_dRefDec);
    m_bStop = true;
  }
  // Copied under the lock so that printf can run after its release with values that belong
  // together.
  const double dRefPos = m_dRefPos, dPosition = m_dPosition, dVel = m_dVel, dRefDec = m_dRefDec;
  taskUnlock();
  if (bTaken && Tracing(kPhaseSgTrace))
    printf("CL_PhaseSg::Stop  m_dRefPos=%f m_dPosition=%f m_dVel=%f m_dRefDec=%g\n", dRefPos, dPosition, dVel, dRefDec);
}

void CL_PhaseSg::StopWithAddVelocity(double dAddVel, double dDec) {
  taskLock();
  const double dVelOld = m_dVel;
  const bool bTaken = BrakeWith(dDec);
  if (bTaken) {
    m_dVel += dAddVel * m_dCycle;
    const double v = m_dVel;
    if (v != 0.0) {
      m_dRefPos = m_dPosition + Sign(v) * v * v / (2.0 * m_dRefDec);
      m_dRefVel = std::fabs(v);
      m_dVelPar = std::fabs(v) / m_dCycle;
      m_bStop = true;
    }
  }
  const double dCycle = m_dCycle, dRefPos = m_dRefPos, dPosition = m_dPosition, dVelNew = m_dVel;
  taskUnlock();
  if (Tracing(kPhaseSgTraceStopAddVel)) {
    printf("CL_PhaseSg::StopWithAddVelocity(dAddVel=%f, dDec=%f)\n", dAddVel, dDec);
    printf(" - m_dCycle    = %f\n", dCycle);
    printf(" - m_dRefPos   = %f\n", dRefPos);
    printf(" - m_dPosition = %f\n", dPosition);
    printf(" - m_dVelOld   = %f\n", dVelOld);
    printf(" - m_dVelNew   = %f\n", dVelNew);
  }
}

void CL_PhaseSg::SetPosAbs(double dPos) {
  Trace("CL_PhaseSg::SetPosAbs");
  // Needs the old position, so it precedes the assignment: position 10, target 25 and dPos 100
  // give target 115, still 15 ahead.
  m_dRefPos += dPos - m_dPosition;
  m_dPosition = dPos;
}

void CL_PhaseSg::SetPosRel(double dDelta) {
  Trace("CL_PhaseSg::SetPosRel");
  m_dPosition += dDelta;
  m_dRefPos += dDelta;
}

void CL_PhaseSg::Halt(int32_t lState) {
  m_lState = lState;
  m_dVel = m_dActVel = m_dDeltaVel = 0.0;
  m_fActAcc = 0.0f;
}

void CL_PhaseSg::Cycle() {
  if (m_lState == STATE_DISABLED) {
    if (m_bEnable) {
      // Enabling discards a pending request and the limits with it.
      m_lState = STATE_ENABLED;
      m_bStart = m_bStop = false;
      m_dRefPos = m_dPosition;
      m_dVel = m_dRefVel = m_dActVel = m_dRefAcc = m_dRefDec = m_dDeltaVel = 0.0;
      m_fActAcc = 0.0f;
      // A cycle time of 2 gives 0.002 s. It is read only on enabling, and Start converts its
      // limits with it.
      m_dCycle = g_pObjVerwObjektContr ? CL_ObjVerwObjektContr::s_lSercosCycleTime / 1000.0 : 0.001;
      Trace("CL_PhaseSg::Cycle - enabled");
    }
    return;
  }
  if (m_lState < STATE_DISABLED || m_lState > STATE_STOPPING) {
    m_lState = STATE_DISABLED;
    Trace("CL_PhaseSg::Cycle - disabled");
    return;
  }
  // The order sets the priority: a lost enable beats everything, and a start and a stop pending
  // together begin the move now and brake in the next cycle.
  if (!m_bEnable) {
    Halt(STATE_DISABLED);
    Trace("CL_PhaseSg::Cycle - disabled");
  } else if (m_lState == STATE_ENABLED && m_bStart) {
    m_bStart = false;
    m_lState = STATE_STARTED;
    Trace("CL_PhaseSg::Cycle - started");
    m_bFinished = SG();
  } else if (m_lState != STATE_STOPPING && m_bStop) {
    m_bStop = false;
    m_lState = STATE_STOPPING;
    Trace("CL_PhaseSg::Cycle - stopping");
    m_bFinished = SG();
  } else if (m_lState == STATE_ENABLED) {
    // idle
  } else if (!m_bFinished) {
    m_bFinished = SG();
  } else {
    // A pending start request begins its move from state 1 next cycle.
    const bool bStopped = m_lState == STATE_STOPPING;
    // Runs one cycle after the landing, so the velocity of the last step stays readable until
    // then.
    Halt(STATE_ENABLED);
    if (bStopped) Trace("CL_PhaseSg::Cycle - finished");
  }
}

int32_t CL_PhaseSg::SG() {
  const double P = m_dPosition, V = m_dVel, T = m_dRefPos;
  const double Vmax = m_dRefVel, A = m_dRefAcc, Dr = m_dRefDec;
  const double d = T - P;
  const double e = std::fabs(V - d);
  double dNeed = 0.0;
  double dBase = P;
  int32_t lResult = 0;

  // Acceleration term.
  double q;
  // Also true at standstill on the target, so a start without distance finishes in its first step.
  // With q = -V the new step is 0 and the position exactly T.
  if (std::fabs(d) <= m_dDec && std::fabs(V) <= m_dDec && std::fabs(d) <= std::fabs(V) && e <= m_dDec) {
    dBase = T;  // landing
    q = -V;
    lResult = 1;
  } else if (d == 0.0) {
    m_dDec = Dr;
    q = -Sign(V) * Dr;
  } else {
    // The deceleration that stops exactly on the target; 0 moving away.
    if (V != 0.0) dNeed = std::fmax(0.0, V * std::fabs(V) / (2.0 * d));
    if (Dr >= dNeed) m_dDec = Dr;
    // The sign of x is the direction to push. With V 0.1, d 2 and m_dDec 0.002, dNeed is 0.0025,
    // so x is negative against a positive V: brake.
    const double x = (m_dDec - dNeed) * Sign(d);
    if (x > 0.0 && V >= 0.0) {
      m_dDec = Dr;
      q = A;
    } else if (x > 0.0) {
      q = m_dDec;
    } else if (x < 0.0 && V > 0.0) {
      q = -m_dDec;
    } else if (x < 0.0) {
      m_dDec = Dr;
      q = -A;
    } else {
      q = 0.0;
    }
  }

  // New step velocity.
  double Vn;
  if (std::fabs(V) > Vmax) {
    // Over speed after a lowered limit: shed Dr per cycle, then snap.
    if (V >= 0.0)
      Vn = (V - Vmax > Dr) ? V - Dr : (q > Vmax - V ? Vmax : V + q);
    else
      Vn = (-V - Vmax > Dr) ? V + Dr : (-V - Vmax > q ? -Vmax : V + q);
  } else {
    Vn = std::fmin(std::fmax(V + q, -Vmax), Vmax);
  }
  m_dPosition = dBase + Vn;

  // Approach correction.
  if (std::fabs(Vn) <= Vmax) {
    const double dRem = T - (dBase + Vn);
    if (d * dRem < 0.0 && Dr >= std::fabs(V) && A > e) {
      // The step would pass the target.
      double s;
      if (std::fabs(d) > Vmax)
        s = Vmax * Sign(Vn);
      else if (std::fabs(d) > Dr)
        s = Sign(d) * (m_dDec + std::fabs(d)) / 2.0;
      else
        s = d;
      m_dPosition = P + s;
    } else if (d * Vn > 0.0 && m_dDec >= dNeed && std::fabs(Vn) / Dr > std::fabs(2.0 * dRem / Vn)) {
      // Braking starts now: steps of (k - 1/2) * Dr for k = n .. 1, with
      // the deceleration adapted so that the last step ends on the target.
      const double ad = std::fabs(d);
      // For ad 12 and Dr 1, n is 4. If Vn is at least 4, w is 2 + 12/5 = 4.4, and the steps 4.4,
      // 3.4, 2.4, 1.4 and 0.4 add up to 12; a slower Vn gets one step fewer, 4.5 down to 1.5.
      const double n = std::trunc(std::sqrt(2.0 * ad / Dr + 1.0) - 1.0);
      if (n >= 2.0) {
        const double w = (n * Dr <= std::fabs(Vn)) ? Dr * n / 2.0 + ad / (n + 1.0) : Dr * (n - 1.0) / 2.0 + ad / n;
        const double Vt = w * Sign(Vn);
        double v;
        if (std::fabs(Vt) > Vmax) {
          v = Vmax * Sign(Vn);
          if (std::fabs(Vt) - std::fabs(V) > A)
            v = v * A / std::fabs(Vt) + V;
          else if (std::fabs(V) - std::fabs(Vt) > Dr)
            v = v * Dr / std::fabs(Vt) + V;
        } else if (std::fabs(Vt) - std::fabs(V) > A) {
          v = Sign(Vt) * A + V;
        } else if (std::fabs(V) - std::fabs(Vt) > Dr) {
          v = Sign(Vt) * Dr + V;
        } else {
          v = Vt;
        }
        // Recomputed from v, which the limits above may have moved away from Vt. If more than one
        // deceleration is left after n reductions, the braking is spread over one more step.
        m_dDec = std::fabs(d / (n + 1.0) - v) * 2.0 / n;
        if (std::fabs(v) - n * m_dDec > m_dDec) m_dDec = std::fabs(d / (n + 2.0) - v) * 2.0 / (n + 1.0);
        m_dDec = std::fmin(m_dDec, Dr);
        m_dPosition = P + v;
      } else if (n == 1.0) {
        m_dPosition = P + Sign(d) * (ad + m_dDec) / 2.0;
      } else {
        // Reached when less than 1.5 * Dr is left. The result stays 0 although the position is on
        // the target; the landing test of a later call reports the end.
        m_dPosition = T;
      }
    }
  }

  // Outputs.
  m_dVel = m_dPosition - P;
  m_dActVel = m_dVel / m_dCycle;
  m_dDeltaVel = m_dVel - V;
  m_fActAcc = static_cast<float>(m_dDeltaVel / (m_dCycle * m_dCycle));
  return lResult;
}
