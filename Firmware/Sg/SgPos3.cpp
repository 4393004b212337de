/*
 * Moves an axis along a seven-segment profile: the acceleration ramps in, holds and ramps out, the
 * velocity holds, then three more segments lead to the end velocity. A start reads the drive's
 * reference motion, one of two planners searches for a travel velocity whose segments cover the
 * distance, and Finish turns the plan into cubic position polynomials over a whole number of
 * cycles. InitializeSG must follow a successful plan, before Cycle evaluates one point per call
 * and adds the difference to the drive's reference. A stop takes the same path, with its own
 * braking distance as the job.
 */
#include "SgPos3.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "DriveOrim.h"
#include "GlobalDebug.h"
#include "SercosDevice.h"
#include "TestIecPouCallContr.h"

namespace {

constexpr int kDbgComponent = 47;
constexpr int kDbgModule = 1;
constexpr int kDbgLevel = 5;
constexpr unsigned char kDbgLevelLowOn = 8;

// Longest profile in cycles: its count must fit the 64-bit cycle counter.
constexpr double kMaxCycles = 9.223372036e18;
// Relative slack when the profile time is rounded up to whole cycles, absolute below one cycle: a
// time of 100 may lie 1e-10 above and still give 100 cycles, not 101.
constexpr double kCycleTol = 1e-12;
// Relative slack for closing on an absolute target, absolute below 1: at a target of 1000 the end
// may lie 1e-6 beside it.
constexpr double kEndTol = 1e-9;

// Rounds of the travel-velocity bisection and attempts of the smoothed
// search before the planning gives up.
constexpr int kBisectRounds = 50;
// Two rounds of the six cases, the second with the travel velocity negated, and one attempt more.
constexpr int kSmoothAttempts = 13;

// The arguments are evaluated only while global debugging is on, so they must have no side
// effects.
#define SG3_DEBUG(...)                                                                      \
  do {                                                                                      \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                     \
      CL_GlobalDebug::Insert(kDbgComponent, kDbgModule, kDbgLevel, __LINE__, __VA_ARGS__); \
  } while (0)

// The reference as the motion cycle sees it, read without the drive's
// IEC-call record (the cycle is no IEC call).
double RefPos(CL_DriveOrim* pDrive) { return *pDrive->GetRefPositionRef(); }

// One part of a jerk-limited profile: peak acceleration A, its constant
// time tc, the segment on the side of a0 (ta) and the one at zero (t0).
struct S_PartJerk {
  double A, tc, ta, t0;
  bool bOk;
};

S_PartJerk PlanPartJerk(double dv, double a0, double dAmax, double dDmax, double dJk) {
  S_PartJerk p{};
  p.bOk = true;
  // The velocity change made by merely ramping a0 to zero. A smaller dv needs a negative peak,
  // even where dv itself is positive.
  const double L = std::fabs(a0) * a0 / (2.0 * dJk);
  p.A = dv < L ? -dDmax : dAmax;
  p.tc = (dv - a0 * std::fabs(p.A - a0) / (2.0 * dJk)) / p.A - (std::fabs(p.A - a0) + std::fabs(p.A)) / (2.0 * dJk);
  if (p.tc < 0.0) {
    // The limit is not reached: the peak that just makes the change.
    const bool bUp = dv >= L;
    // Without constant time the two ramps alone give dv, which solves to A² = a0²/2 ± dv * dJk.
    // The sign follows the direction chosen by L, not the sign of dv.
    const double dRad = bUp ? dv * dJk + a0 * a0 / 2.0 : a0 * a0 / 2.0 - dv * dJk;
    // A negative radicand has no peak: the plan fails rather than carry
    // a value that is not a number to the drive.
    if (!(dRad >= 0.0)) p.bOk = false;
    const double dRoot = p.bOk ? std::sqrt(dRad) : 0.0;
    p.A = bUp ? dRoot : -dRoot;
    p.tc = 0.0;
  }
  p.ta = std::fabs(p.A - a0) / dJk;
  p.t0 = std::fabs(p.A) / dJk;
  return p;
}

// Integrates the first part: acceleration from dAa to A in t11, constant for t12, down to zero in
// t13. The velocity gained in one segment also counts over the segments behind it, hence the mixed
// products of times.
double DistAccPart(double dVa, double dAa, double A, double t11, double t12, double t13) {
  return dVa * (t11 + t12 + t13) + (A / 6.0 + dAa / 3.0) * t11 * t11 + ((dAa + A) / 2.0) * t11 * (t12 + t13) +
         A * t12 * (t12 / 2.0 + t13) + (A / 3.0) * t13 * t13;
}

// The mirror of DistAccPart: the acceleration starts at zero, reaches A2 in t31, holds for t32 and
// goes to dAe in t33.
double DistDecPart(double dVx, double dAe, double A2, double t31, double t32, double t33) {
  return dVx * (t31 + t32 + t33) + (A2 / 6.0) * t31 * t31 + (A2 / 2.0) * t31 * (t32 + t33) +
         A2 * t32 * (t32 / 2.0 + t33) + (A2 / 3.0 + dAe / 6.0) * t33 * t33;
}

// One part of a smoothed profile per unit of velocity change: total time
// Tv, zero-side t0, constant tc, a0-side ta, and the distance coefficient.
struct S_PartSmooth {
  double Tv, t0, tc, ta, kq;
};

// The times scale linearly with the velocity change and the distance coefficient with its square,
// so one call serves any travel velocity. q is the share of the time at constant acceleration.
// Example: A 2, a0 0, q 0.5 gives Tv = 2/3 with tc = 1/3 and t0 = ta = 1/6, and 2 * (1/12 + 1/3 +
// 1/12) = 1, the unit of velocity.
S_PartSmooth PlanPartSmooth(double A, double a0, double q, bool bAccPart) {
  S_PartSmooth p{};
  const double r = a0 / A;
  // With f = 1 both ramps have the same slope. Where a0 points against A and is larger, f shortens
  // the ramp at a0, otherwise the time could turn negative: for r = -2 and q = 0 the divisor's
  // factor is 1/8 * (1 - 4) + 1 = 0.625, but with f = 1 it would be -2.
  const double f = r < -1.0 ? 1.0 / (2.0 * r * r) : 1.0;
  const double W = f * std::fabs(A - a0) + std::fabs(A);
  p.Tv = 2.0 * W / (f * std::fabs(A - a0) * ((1.0 - q) * a0 + (1.0 + q) * A) + (1.0 + q) * std::fabs(A) * A);
  p.t0 = (1.0 - q) * std::fabs(A) * p.Tv / W;
  p.tc = q * p.Tv;
  p.ta = p.Tv - p.tc - p.t0;
  if (bAccPart) {
    p.kq = (p.t0 + p.tc) * ((a0 + A) / 2.0) * p.ta + (A / 3.0) * p.t0 * p.t0 + A * p.tc * (p.tc / 2.0 + p.t0) +
           (a0 / 3.0 + A / 6.0) * p.ta * p.ta;
  } else {
    p.kq = (A / 2.0) * p.t0 * (p.tc + p.ta) + (A / 3.0 + a0 / 6.0) * p.ta * p.ta + A * p.tc * (p.tc / 2.0 + p.ta) +
           (A / 6.0) * p.t0 * p.t0;
  }
  return p;
}

double g_dLastSStopResult = 0.0;

}  // namespace

// Phase and state are cleared together: the phase stops Cycle from writing, the state is what
// callers see.
void CL_SgPos3::Idle() {
  m_lPhase = 0;
  m_lState = 0;
}

// Returns 0, -90 without a job or drive, or -99 when a value is not finite, the type is unknown or
// no profile can be planned. The two planners take the same values, except that the last one is a
// jerk for type 3 and a smoothing percentage for type 4.
int32_t CL_SgPos3::StartPosStart(const S_MJobPosStart3* pJob, E_MJobType eType) {
  SG3_DEBUG("ENTRY %s\n", __PRETTY_FUNCTION__);
  m_bTerminate.store(0, std::memory_order_relaxed);
  if (pJob == nullptr || m_pDriveOrim == nullptr) return -90;
  SG3_DEBUG("pDaten->lPosMode = %d\n", static_cast<int>(pJob->lPosMode));
  // A job value that is not finite passes the buffer's range checks (a
  // NaN compares false) and would plan a motion no limit bounds: refused
  // before anything, the position shift included, is touched.
  if (!AllFinite({pJob->dPos, pJob->dVel, pJob->dEndVel, pJob->dAcc, pJob->dDec, pJob->dEndAcc, pJob->dJerk})) {
    Idle();
    return -99;
  }

  const double d = PosModeDistance(pJob->dPos, pJob->lPosMode);
  m_dDistance = d;
  // An absolute move closes on its target itself: the start plus the
  // distance it leaves need not be that target in a double.
  m_bEndOnTarget = pJob->lPosMode == 2;
  m_dTarget = pJob->dPos;

  const double v = m_pDriveOrim->Velocity24_8ToUnitsCycle(m_pDriveOrim->GetRefVelocity24_8());
  const double a = m_pDriveOrim->Acceleration24_8ToUnitsCycleCycle(m_pDriveOrim->GetRefAcceleration24_8());
  // Takes v as the mean over the last cycle: under constant acceleration the velocity at the
  // cycle's end is half a step further on. With v = 10 and a = 2 the profile starts at 11.
  const double dVa = v + a / 2.0;
  // A distance of 0 alone is no reason to stay idle: an axis still moving must be brought back to
  // where it started.
  if (d == 0.0 && dVa == 0.0 && pJob->dEndVel == 0.0) {
    Idle();
    return 0;
  }

  int32_t r;
  if (eType == MJOB_POS_START3) {
    r = PreCalculatePosStart3(d, dVa, pJob->dEndVel, pJob->dVel, a, pJob->dEndAcc, pJob->dAcc, pJob->dDec,
                              pJob->dJerk);
  } else if (eType == MJOB_POS_START4) {
    r = PreCalculatePosStart4(d, dVa, pJob->dEndVel, pJob->dVel, a, pJob->dEndAcc, pJob->dAcc, pJob->dDec,
                              pJob->dJerk);
  } else {
    Idle();
    return -99;
  }
  // The distance and target fields already belong to the new job, so a move still running could
  // not close correctly and is ended here.
  if (r != 0) {
    Idle();
    return -99;
  }
  // The first increment goes out in the starting call, not one cycle later.
  InitializeSG();
  Cycle();
  return 0;
}

// Plans with limited jerk. For a candidate travel velocity both velocity changes are fixed, and
// what is left of dS is the travel distance; the candidate fits when that distance points the way
// of the velocity. Returns -1 if none is found, with the profile fields unchanged.
int32_t CL_SgPos3::PreCalculatePosStart3(double dS, double dVa, double dVe, double dVp, double dAa, double dAe,
                                         double dAmax, double dDmax, double dJk) {
  SG3_DEBUG("ENTRY %s\n", __PRETTY_FUNCTION__);
  SG3_DEBUG("dS = %G, dVa = %G, dVe = %G, dVp = %G\n", dS, dVa, dVe, dVp);
  SG3_DEBUG("dAa = %G, dAe = %G, dAmax = %G, dDmax = %G\n", dAa, dAe, dAmax, dDmax);
  SG3_DEBUG("dJk = %G\n", dJk);
  SG3_DEBUG("m_dZeroTol = %G\n", m_dZeroTol);

  bool bOk = true;
  auto Plan = [&](double dVx) {
    S_Plan p;
    const S_PartJerk acc = PlanPartJerk(dVx - dVa, dAa, dAmax, dDmax, dJk);
    const S_PartJerk dec = PlanPartJerk(dVe - dVx, dAe, dAmax, dDmax, dJk);
    // Stays false once a candidate has failed, so a later good candidate does not rescue the plan.
    if (!acc.bOk || !dec.bOk) bOk = false;
    p.A = acc.A;
    p.t11 = acc.ta;
    p.t12 = acc.tc;
    p.t13 = acc.t0;
    p.A2 = dec.A;
    p.t31 = dec.t0;
    p.t32 = dec.tc;
    p.t33 = dec.ta;
    p.dVx = dVx;
    p.dS1 = DistAccPart(dVa, dAa, p.A, p.t11, p.t12, p.t13);
    p.dS3 = DistDecPart(dVx, dAe, p.A2, p.t31, p.t32, p.t33);
    p.dS2 = dS - p.dS1 - p.dS3;
    return p;
  };

  // Travel at dVp, else the other way at -dVp; with travel velocity 0 (a
  // stop) these quotients are infinite or not a number and only steer.
  S_Plan p = Plan(dVp);
  double dS2Hi = p.dS2;
  // For a stop dVp is 0: a positive rest gives +infinity and is accepted here, a negative one is
  // accepted by the second test, and a rest of exactly 0 gives NaN twice and is accepted by the
  // first round of the bisection.
  bool bFound = p.dS2 / dVp >= 0.0;
  if (!bFound) {
    p = Plan(-dVp);
    bFound = p.dS2 / dVp <= 0.0;
  }
  if (!bFound) {
    // Too short for the travel velocity: bisect it until fewer than ten
    // cycles of travel remain.
    double dLo = -dVp, dHi = dVp, dS2Lo = p.dS2;
    for (int i = 0; i < kBisectRounds && bOk && !bFound; ++i) {
      const double dVx = i == 0 ? 0.0 : (dLo + dHi) / 2.0;
      p = Plan(dVx);
      const double dS2 = p.dS2;
      SG3_DEBUG("Iteration %d:\n", i);
      SG3_DEBUG("dVp_1 = %G, dVp_2 = %G, dVp_calc = %G\n", dLo, dHi, dVx);
      SG3_DEBUG("dS2_1 = %G, dS2_2 = %G, dS2_calc = %G\n", dS2Lo, dS2Hi, dS2);
      // A short travel segment is good enough, so the search need not hit zero: at dVx = 5 a rest
      // of 30 is 6 cycles and accepted, a rest of 60 is 12 cycles and the search goes on.
      if (std::fabs(dS2) < m_dZeroTol || (dVx != 0.0 && -m_dZeroTol < dS2 / dVx && dS2 / dVx < 10.0)) {
        bFound = true;
      } else if (dS2 * dS2Lo < 0.0) {
        // The rest changes sign between the bounds; the bound whose rest has the sign of the new
        // one is replaced, so the sign change stays enclosed.
        dHi = dVx;
        dS2Hi = dS2;
      } else if (dS2 * dS2Lo > 0.0) {
        dLo = dVx;
        dS2Lo = dS2;
      } else {
        // A product that is neither positive nor negative gives no direction to go on in; if it is
        // not a number, Finish refuses the plan.
        bFound = true;
      }
    }
  }
  if (!bFound || !bOk) return -1;
  // Near velocity 0 the quotient would blow up. The small rest dropped here, and the slightly
  // negative one below, are made up by the closing cycle.
  p.dT2 = std::fabs(p.dVx) < m_dZeroTol ? 0.0 : p.dS2 / p.dVx;
  if (p.dT2 < 0.0) p.dT2 = 0.0;
  return Finish(p, dVa, dAa, dAe, "CL_SgPos3::PreCalculatePosStart3 Ergebnisse: \n",
                __PRETTY_FUNCTION__);
}

// Plans with a smoothing percentage instead of a jerk. The travel velocity may lie above, between
// or below the start and end velocities; each region is tried first at the given velocity with a
// travel segment (cases 1, 3, 5), then at a solved velocity without one (cases 2, 4, 6). Returns
// -1 when no region fits.
int32_t CL_SgPos3::PreCalculatePosStart4(double dS, double dVa, double dVe, double dVp, double dAa, double dAe,
                                         double dAmax, double dDmax, double dSmooth) {
  SG3_DEBUG("ENTRY %s\n", __PRETTY_FUNCTION__);
  SG3_DEBUG("dS = %G, dVa = %G, dVe = %G, dVp = %G, dVpPar = %G\n", dS, dVa, dVe, dVp, dVp);
  SG3_DEBUG("dAa = %G, dAe = %G, dAmax = %G, dDmax = %G\n", dAa, dAe, dAmax, dDmax);
  SG3_DEBUG("dSmooth = %G\n", dSmooth);
  SG3_DEBUG("m_dZeroTol = %G\n", m_dZeroTol);

  // Smoothing 0 gives q = 1, constant acceleration without ramps; 25 gives 0.75; 100 gives 0,
  // ramps alone.
  const double q = 1.0 - dSmooth / 100.0;
  const double dLoV = std::fmin(dVa, dVe);
  const double dHiV = std::fmax(dVa, dVe);
  // Bounds the solved velocity: it may not exceed the largest of the three given magnitudes.
  const double M = std::fmax(std::fabs(dVa), std::fmax(std::fabs(dVe), std::fabs(dVp)));
  S_Plan p;

  // The plan of a pairing (first part up or down, second part up or down)
  // at travel velocity dVx with its travel distance.
  auto Plan = [&](bool bUp1, bool bUp2, double dVx) {
    // The directions must match the signs of dv1 and dv2, or the segment times come out negative;
    // the velocity ranges in the cases below see to that.
    const S_PartSmooth a = PlanPartSmooth(bUp1 ? dAmax : -dDmax, dAa, q, true);
    const S_PartSmooth d = PlanPartSmooth(bUp2 ? dAmax : -dDmax, dAe, q, false);
    const double dv1 = dVx - dVa;
    const double dv2 = dVe - dVx;
    S_Plan r;
    r.A = bUp1 ? dAmax : -dDmax;
    r.A2 = bUp2 ? dAmax : -dDmax;
    r.t11 = a.ta * dv1;
    r.t12 = a.tc * dv1;
    r.t13 = a.t0 * dv1;
    r.t31 = d.t0 * dv2;
    r.t32 = d.tc * dv2;
    r.t33 = d.ta * dv2;
    r.dVx = dVx;
    r.dS1 = dVa * a.Tv * dv1 + a.kq * dv1 * dv1;
    r.dS3 = dVx * d.Tv * dv2 + d.kq * dv2 * dv2;
    r.dS2 = dS - r.dS1 - r.dS3;
    return r;
  };
  auto TryLinear = [&](bool bUp1, bool bUp2, double dVx) {
    p = Plan(bUp1, bUp2, dVx);
    if (p.dS2 / dVx >= 0.0) {
      p.dT2 = p.dS2 / dVx;
      return true;
    }
    if (std::fabs(p.dS2) < m_dZeroTol) {
      p.dT2 = 0.0;
      return true;
    }
    return false;
  };
  // The travel velocity without a travel segment, inside [dMin, dMax].
  auto TryQuadratic = [&](bool bUp1, bool bUp2, double dMin, double dMax) {
    const S_PartSmooth s1 = PlanPartSmooth(bUp1 ? dAmax : -dDmax, dAa, q, true);
    const S_PartSmooth s2 = PlanPartSmooth(bUp2 ? dAmax : -dDmax, dAe, q, false);
    // The distances of both parts added and set equal to dS, sorted by powers of the travel
    // velocity. Example: from rest to rest over 4 with both limits 1 and no smoothing, a = 1, b =
    // 0, c = -4, so the roots are 2 and -2; the range from 0 to M picks 2, and each part covers 2.
    const double a = s1.kq + s2.kq - s2.Tv;
    const double b = (s2.Tv - 2.0 * s2.kq) * dVe + (s1.Tv - 2.0 * s1.kq) * dVa;
    const double c = s2.kq * dVe * dVe + (s1.kq - s1.Tv) * dVa * dVa - dS;
    const double dDisc = b * b - 4.0 * a * c;
    if (!(dDisc >= 0.0)) return false;
    double adRoot[2];
    int nRoots = 0;
    // Without a square term the equation is linear; dividing by 2a would fail.
    if (std::fabs(a) <= m_dZeroTol) {
      if (std::fabs(b) > m_dZeroTol) adRoot[nRoots++] = -c / b;
    } else {
      adRoot[nRoots++] = (std::sqrt(dDisc) - b) / (2.0 * a);
      adRoot[nRoots++] = (-b - std::sqrt(dDisc)) / (2.0 * a);
    }
    for (int i = 0; i < nRoots; ++i) {
      if (adRoot[i] >= dMin && adRoot[i] <= dMax) {
        p = Plan(bUp1, bUp2, adRoot[i]);
        // The root leaves no travel segment, so the rounding rest is dropped here.
        p.dS2 = 0.0;
        p.dT2 = 0.0;
        return true;
      }
    }
    return false;
  };

  double dVx = dVp;
  int nMarker = 0;
  // 1 above both velocities, 5 below both, 3 between them or equal to one.
  auto Choose = [&] { return dVx > dHiV ? 1 : (dVx < dLoV ? 5 : 3); };
  int nCase = Choose();
  bool bFound = false;
  // nMarker holds the solved case that failed last and steers the walk to the region not yet
  // tried. Started at 1 the order is 1, 2, 3, 4, 5, 6; at 3 it is 3, 4, 1, 2, 5, 6; at 5 it is 5,
  // 6, 3, 4, 1, 2.
  for (int nCount = 0; !bFound;) {
    SG3_DEBUG("nCount = %d, nCase = %d\n", nCount, nCase);
    const bool bDown = dVe < dVa;  // the pairing between the two velocities
    switch (nCase) {
      case 1:
        bFound = dVx >= dHiV && TryLinear(true, false, dVx);
        if (!bFound) nCase = 2;
        break;
      case 2:
        bFound = TryQuadratic(true, false, dHiV, M);
        if (!bFound) {
          nCase = nMarker == 4 ? 5 : 3;
          nMarker = 2;
        }
        break;
      case 3:
        bFound = dVx >= dLoV && dVx <= dHiV && TryLinear(!bDown, !bDown, dVx);
        if (!bFound) nCase = 4;
        break;
      case 4:
        bFound = TryQuadratic(!bDown, !bDown, dLoV, dHiV);
        if (!bFound) {
          nCase = nMarker == 2 ? 5 : 1;
          nMarker = 4;
        }
        break;
      case 5:
        bFound = dVx <= dLoV && TryLinear(false, true, dVx);
        if (!bFound) nCase = 6;
        break;
      default:
        bFound = TryQuadratic(false, true, -M, dLoV);
        if (!bFound) {
          nCase = nMarker == 4 ? 1 : 3;
          nMarker = 6;
        }
        break;
    }
    if (bFound) break;
    ++nCount;
    if (nCount == 6) {
      // All three regions have failed in this direction, so the search starts afresh with travel
      // the other way.
      dVx = -dVx;
      nMarker = 0;
      nCase = Choose();
    }
    if (nCount >= kSmoothAttempts) return -1;
  }
  return Finish(p, dVa, dAa, dAe, "CL_SgPos3::PreCalculatePosStart4 Ergebnisse: \n",
                __PRETTY_FUNCTION__);
}

// Builds a cubic for the position in each segment and fits the whole to the cycle grid. The first
// three cubics count time from the profile's start, the travel one from the end of the first part,
// the last three from the end of travel; all give the distance from the start. Returns -1 if a
// value is not finite or the profile is too long.
int32_t CL_SgPos3::Finish(const S_Plan& p, double dVa, double dAa, double dAe, const char* pcWho,
                          const char* pcFunction) {
  const double A = p.A, A2 = p.A2, Vx = p.dVx;
  const double t11 = p.t11, t12 = p.t12, t13 = p.t13, t31 = p.t31, t32 = p.t32, t33 = p.t33;
  const double dS1 = DistAccPart(dVa, dAa, A, t11, t12, t13);
  const double dS3 = DistDecPart(Vx, dAe, A2, t31, t32, t33);
  const double c = A - dAa;
  const double T12 = t11 + t12;
  const double T1 = T12 + t13;
  const double P = dS1 + p.dS2;
  const double c2 = A2 - dAe;
  const double T31 = t31 + t32;
  const double T3 = T31 + t33;

  // A value that is not a number would reach the drive's cyclic write.
  if (!CL_Sg::AllFinite({t11, t12, t13, t31, t32, t33, p.dT2, Vx, A, A2, dS1, p.dS2, dS3})) return -1;

  double k11[4] = {0, 0, 0, 0};
  // A segment without duration would divide by zero, so its cubic stays constant; the same holds
  // for t13, t31 and t33. The constant-acceleration cubics divide by no time and need no such
  // test.
  if (t11 > 0.0) {
    k11[0] = c / (6.0 * t11);
    k11[1] = dAa / 2.0;
    k11[2] = dVa;
  }
  const double k12[4] = {0.0, A / 2.0, dVa - c * t11 / 2.0, c * t11 * t11 / 6.0};
  double k13[4] = {0, 0, 0, dS1};
  if (t13 > 0.0) {
    k13[0] = -A / (6.0 * t13);
    k13[1] = A * T1 / (2.0 * t13);
    k13[2] = dVa - (A * T12 * T12 / t13 + c * t11) / 2.0;
    k13[3] = (A * T12 * T12 * T12 / t13 + c * t11 * t11) / 6.0;
  }
  const double k2[4] = {0.0, 0.0, Vx, dS1};
  double k31[4] = {0, 0, 0, P};
  if (t31 > 0.0) {
    k31[0] = A2 / (6.0 * t31);
    k31[2] = Vx;
  }
  const double k32[4] = {0.0, A2 / 2.0, Vx - A2 * t31 / 2.0, P + A2 * t31 * t31 / 6.0};
  double k33[4] = {0, 0, 0, P + dS3};
  if (t33 > 0.0) {
    k33[0] = -c2 / (6.0 * t33);
    k33[1] = (c2 * T31 / t33 + A2) / 2.0;
    k33[2] = Vx - (c2 * T31 * T31 / t33 + A2 * t31) / 2.0;
    k33[3] = P + (c2 * T31 * T31 * T31 / t33 + A2 * t31 * t31) / 6.0;
  }

  const double Tg = T1 + p.dT2 + T3;
  if (!std::isfinite(Tg) || Tg > kMaxCycles) return -1;
  // Whole cycles, rounded up: stretching the time by ddt <= 1 slows the
  // profile, so no cycle exceeds the velocity, acceleration or jerk it
  // was planned with; shortening it would. A time a rounding error above
  // a whole number of cycles counts as that number.
  const double dWhole = std::ceil(Tg - kCycleTol * std::fmax(1.0, Tg));
  // At least one cycle, so that a profile of time 0 does not divide by zero below. A time of 10.4
  // gives 11 cycles with a step of about 0.945.
  const int64_t N = dWhole >= 1.0 ? static_cast<int64_t>(dWhole) : 1;
  const double Nd = static_cast<double>(N);
  const double ddt = Tg / Nd;
  // The stretching scales the start velocity by ddt and the start acceleration by ddt². These are
  // the missing amounts: at dVa = 11 and ddt = 0.9 the velocity lacks 1.1.
  const double d6 = (1.0 - ddt) * dVa;
  const double d18 = (1.0 - ddt * ddt) * dAa;
  // A polynomial in the cycle number that adds the missing velocity and acceleration at cycle 0.
  // At cycle N its value, slope and curvature are all 0, so the start joins the running motion
  // without a step and the end position is not shifted.
  const double korr5 = -(6.0 * d6 + Nd * d18) / (2.0 * Nd * Nd * Nd * Nd);
  const double korr4 = (8.0 * d6 + 1.5 * Nd * d18) / (Nd * Nd * Nd);
  const double korr3 = -1.5 * (4.0 * d6 + Nd * d18) / (Nd * Nd);
  const double korr2 = d18 / 2.0;
  const double korr1 = d6;
  const double* const apk[] = {k11, k12, k13, k2, k31, k32, k33};
  // A very short segment can still overflow a coefficient, although the times passed the test
  // above.
  for (const double* k : apk)
    if (!CL_Sg::AllFinite({k[0], k[1], k[2], k[3]})) return -1;
  if (!CL_Sg::AllFinite({ddt, korr5, korr4, korr3, korr2, korr1})) return -1;

  // Only a sound plan replaces the fields: a failed one leaves them as
  // they were.
  m_dT11 = t11;
  // The limits are stored as running sums within each part, not as durations: T12 ends the second
  // segment, T1 the third.
  m_dT12 = T12;
  m_dT1 = T1;
  m_dT2 = p.dT2;
  m_dT31 = t31;
  m_dT32 = T31;
  m_dT3 = T3;
  m_dk11_3 = k11[0], m_dk11_2 = k11[1], m_dk11_1 = k11[2], m_dk11_0 = k11[3];
  m_dk12_3 = k12[0], m_dk12_2 = k12[1], m_dk12_1 = k12[2], m_dk12_0 = k12[3];
  m_dk13_3 = k13[0], m_dk13_2 = k13[1], m_dk13_1 = k13[2], m_dk13_0 = k13[3];
  m_dk2_3 = k2[0], m_dk2_2 = k2[1], m_dk2_1 = k2[2], m_dk2_0 = k2[3];
  m_dk31_3 = k31[0], m_dk31_2 = k31[1], m_dk31_1 = k31[2], m_dk31_0 = k31[3];
  m_dk32_3 = k32[0], m_dk32_2 = k32[1], m_dk32_1 = k32[2], m_dk32_0 = k32[3];
  m_dk33_3 = k33[0], m_dk33_2 = k33[1], m_dk33_1 = k33[2], m_dk33_0 = k33[3];
  m_xlNges = N;
  m_ddt = ddt;
  m_dkorr_5 = korr5, m_dkorr_4 = korr4, m_dkorr_3 = korr3, m_dkorr_2 = korr2, m_dkorr_1 = korr1;

  if (CL_GlobalDebug::m_bGlobalDebug) {
    SG3_DEBUG("%s", pcWho);
    SG3_DEBUG("ddt11 = %G, ddt12 = %G, ddt13 = %G\n", t11, t12, t13);
    SG3_DEBUG("ddt31 = %G, ddt32 = %G, ddt33 = %G\n", t31, t32, t33);
    SG3_DEBUG("m_dT1 = %G, m_dT2 = %G, m_dT3 = %G\n", m_dT1, m_dT2, m_dT3);
    SG3_DEBUG("dVp = %G, dS1 = %G, dS2 = %G, dS3 = %G\n", Vx, dS1, p.dS2, dS3);
    SG3_DEBUG("dTges = %G, m_ddt = %G, m_xlNges = %lld\n", Tg, m_ddt, static_cast<long long>(m_xlNges));
    SG3_DEBUG("m_dk11_3 = %G, m_dk11_2 = %G, m_dk11_1 = %G,\n", m_dk11_3, m_dk11_2, m_dk11_1);
    SG3_DEBUG("m_dk11_0 = %G, m_dk12_3 = %G, m_dk12_2 = %G,\n", m_dk11_0, m_dk12_3, m_dk12_2);
    SG3_DEBUG("m_dk12_1 = %G, m_dk12_0 = %G, m_dk13_3 = %G,\n", m_dk12_1, m_dk12_0, m_dk13_3);
    SG3_DEBUG("m_dk13_2 = %G, m_dk13_1 = %G, m_dk13_0 = %G,\n", m_dk13_2, m_dk13_1, m_dk13_0);
    SG3_DEBUG("m_dk2_3 = %G, m_dk2_2 = %G, m_dk2_1 = %G,\n", m_dk2_3, m_dk2_2, m_dk2_1);
    SG3_DEBUG("m_dk2_0 = %G, m_dk31_3 = %G, m_dk31_2 = %G,\n", m_dk2_0, m_dk31_3, m_dk31_2);
    SG3_DEBUG("m_dk31_1 = %G, m_dk31_0 = %G, m_dk32_3 = %G,\n", m_dk31_1, m_dk31_0, m_dk32_3);
    SG3_DEBUG("m_dk32_2 = %G, m_dk32_1 = %G, m_dk32_0 = %G,\n", m_dk32_2, m_dk32_1, m_dk32_0);
    SG3_DEBUG("m_dk33_3 = %G, m_dk33_2 = %G, m_dk33_1 = %G,\n", m_dk33_3, m_dk33_2, m_dk33_1);
    SG3_DEBUG("m_dk33_0 = %G, m_dkorr_5 = %G, m_dkorr_4 = %G,\n", m_dk33_0, m_dkorr_5, m_dkorr_4);
    SG3_DEBUG("m_dkorr_3 = %G, m_dkorr_2 = %G, m_dkorr_1 = %G\n", m_dkorr_3, m_dkorr_2, m_dkorr_1);
    SG3_DEBUG("EXIT  %s\n", pcFunction);
  }
  return 0;
}

// Reads four doubles in a row from the cubic term on, so the fields of a segment must lie one
// behind the other in the order _3, _2, _1, _0.
void CL_SgPos3::LoadSegment(int32_t lPhase) {
  const double* k;
  switch (lPhase) {
    case PHASE_C1: k = &m_dk11_3; break;
    case PHASE_C2: k = &m_dk12_3; break;
    case PHASE_C3: k = &m_dk13_3; break;
    case PHASE_C4: k = &m_dk2_3; break;
    case PHASE_C5: k = &m_dk31_3; break;
    case PHASE_C6: k = &m_dk32_3; break;
    default: k = &m_dk33_3; break;
  }
  m_lPhase = lPhase;
  m_dk3 = k[0];
  m_dk2 = k[1];
  m_dk1 = k[2];
  m_dk0 = k[3];
}

void CL_SgPos3::InitializeSG() {
  // Starts one step in, not at 0: the first cycle commands the position at its own end.
  double t = m_ddt;
  SG3_DEBUG("CL_SgPos3::InitializeSG m_dt = %f m_dT1 = %f m_dT2 = %f\n", t, m_dT1, m_dT2);
  int32_t lPhase;
  if (t < m_dT11) {
    lPhase = PHASE_C1;
  } else if (t < m_dT12) {
    lPhase = PHASE_C2;
  } else if (t < m_dT1) {
    // The subtractions in the conditions are meant: from here on t counts from the end of the
    // first part, then from the end of travel, as the cubics of those segments expect.
    lPhase = PHASE_C3;
  } else if ((t -= m_dT1) < m_dT2) {
    lPhase = PHASE_C4;
  } else if ((t -= m_dT2) < m_dT31) {
    lPhase = PHASE_C5;
  } else if (t < m_dT32) {
    lPhase = PHASE_C6;
  } else {
    lPhase = PHASE_C7;
  }
  SG3_DEBUG("CL_SgPos3::InitializeSG PHASE_C%d\n", static_cast<int>(lPhase));
  m_dt = t;
  LoadSegment(lPhase);
  m_dS = m_dSPrev = 0.0;
  // The sum starts at the reference but takes up only this move's own increments, so the
  // difference of the two is the distance moved even if the drive's position is set meanwhile.
  m_dDriveOrimStartPosition = m_dPosSum = RefPos(m_pDriveOrim);
  m_xlN = 1;
  m_lState = 1;
  SG3_DEBUG("m_lPhase = %d, m_dt = %G, m_dDriveOrimStartPosition = %G\n", static_cast<int>(m_lPhase), m_dt,
            m_dDriveOrimStartPosition);
  SG3_DEBUG("m_dk3 = %G, m_dk2 = %G, m_dk1 = %G, m_dk0 = %G,\n", m_dk3, m_dk2, m_dk1, m_dk0);
}

double CL_SgPos3::Skorr(int64_t xlN) const {
  const double n = static_cast<double>(xlN);
  return ((((m_dkorr_5 * n + m_dkorr_4) * n + m_dkorr_3) * n + m_dkorr_2) * n + m_dkorr_1) * n;
}

// Returns 1 while moving, the closing cycle included, and 0 from the next call on. A termination
// ends the move without a ramp: nothing is written, and the flag stays set until a start clears
// it.
int32_t CL_SgPos3::Cycle() {
  if (m_bTerminate.load(std::memory_order_relaxed) != 0 || m_lPhase == 0 || m_pDriveOrim == nullptr) {
    Idle();
    return 0;
  }
  m_dSPrev = m_dS;
  m_dS = ((m_dk3 * m_dt + m_dk2) * m_dt + m_dk1) * m_dt + m_dk0;
  // Counted up before use, so this cycle's own number is m_xlN - 1. With 3 cycles the calls see 2,
  // 3 and 4, and 4 is the closing one.
  ++m_xlN;
  m_dt += m_ddt;

  if (m_lPhase < PHASE_C7) {
    if (m_xlN >= m_xlNges) {
      // The last cycle evaluates the end of the profile.
      if (m_lPhase <= PHASE_C3) {
        // Changes the time base for the last segment, which counts from the end of travel;
        // segments 5 and 6 already do.
        m_dt -= m_dT1 + m_dT2;
      } else if (m_lPhase == PHASE_C4) {
        m_dt -= m_dT2;
      }
      LoadSegment(PHASE_C7);
    } else {
      int32_t l = m_lPhase;
      // No else: one step may pass several segments. With limits 2.5, 2.9 and 4, a step from 2 to
      // 3 goes from segment 1 straight to 3, and only that one is loaded.
      if (l == PHASE_C1 && m_dt >= m_dT11) l = PHASE_C2;
      if (l == PHASE_C2 && m_dt >= m_dT12) l = PHASE_C3;
      if (l == PHASE_C3 && m_dt >= m_dT1) {
        m_dt -= m_dT1;
        l = PHASE_C4;
      }
      if (l == PHASE_C4 && m_dt >= m_dT2) {
        m_dt -= m_dT2;
        l = PHASE_C5;
      }
      if (l == PHASE_C5 && m_dt >= m_dT31) l = PHASE_C6;
      if (l == PHASE_C6 && m_dt >= m_dT32) l = PHASE_C7;
      if (l != m_lPhase) LoadSegment(l);
    }
  }

  double dDelta;
  if (m_xlN <= m_xlNges) {
    dDelta = (m_dS - m_dSPrev) + Skorr(m_xlN - 1) - Skorr(m_xlN - 2);
  } else {
    // The closing cycle lands on the distance exactly, whatever rounding
    // the polynomials left.
    dDelta = m_dDistance - (m_dPosSum - m_dDriveOrimStartPosition);
    m_lPhase = 0;
    const double dEnd = RefPos(m_pDriveOrim) + dDelta;
    // The target only where the move ends beside it by the rounding of
    // its sums: a position set during the move has shifted the end.
    if (m_bEndOnTarget && std::fabs(dEnd - m_dTarget) <= kEndTol * std::fmax(1.0, std::fabs(m_dTarget))) {
      m_dPosSum += m_dTarget - RefPos(m_pDriveOrim);
      m_pDriveOrim->SetMasterRefPos(m_dTarget);
      return m_lState;
    }
  }
  m_dPosSum += dDelta;
  // Adds to the reference read now rather than writing an absolute position, so a position set
  // during the move is kept.
  m_pDriveOrim->SetMasterRefPos(RefPos(m_pDriveOrim) + dDelta);
  return m_lState;
}

// Brakes from the reference motion to standstill, with the computed braking distance as the job
// and both travel and end velocity 0. If there is nothing to brake or the plan fails, the
// generator goes idle.
void CL_SgPos3::StartPosStop(float fDec, double dJerk) {
  SG3_DEBUG("ENTRY %s\n", __PRETTY_FUNCTION__);
  SG3_DEBUG("fDec = %f, dJerk = %f\n", static_cast<double>(fDec), dJerk);
  m_bTerminate.store(0, std::memory_order_relaxed);
  double dVa = 0.0, dAa = 0.0;
  if (m_pDriveOrim != nullptr) {
    dVa = m_pDriveOrim->Velocity24_8ToUnitsCycle(m_pDriveOrim->GetRefVelocity24_8());
    dAa = m_pDriveOrim->Acceleration24_8ToUnitsCycleCycle(m_pDriveOrim->GetRefAcceleration24_8());
  }
  // Found braking (or at standstill) harder than the stop deceleration,
  // the axis keeps braking at that rate: the profile cannot be planned
  // with limits below the acceleration it starts from, and such a plan
  // speeds the axis up or ends on a velocity step.
  const double dec = (dAa * dVa <= 0.0 && std::fabs(dAa) > fDec) ? std::fabs(dAa) : static_cast<double>(fDec);
  // Uses the same limits as the plan below; with others a travel distance would remain that
  // velocity 0 cannot cover.
  m_dDistance = CalculateSStop(dVa, dAa, dec, dec, dJerk);
  m_bEndOnTarget = false;
  SG3_DEBUG("dS = %f, dVa = %f, dVe = %f, dAa = %f, dAe = %f, dAmax = %f, dDmax = %f, dJk = %f \n", m_dDistance, dVa,
            0.0, dAa, 0.0, dec, dec, dJerk);
  bool bStarted = false;
  if (m_pDriveOrim != nullptr && (m_dDistance != 0.0 || dVa != 0.0)) {
    const int32_t r = PreCalculatePosStart3(m_dDistance, dVa, 0.0, 0.0, dAa, 0.0, dec, dec, dJerk);
    SG3_DEBUG("lReturn = %d\n", static_cast<int>(r));
    if (r == 0) {
      InitializeSG();
      Cycle();
      bStarted = true;
    }
  }
  if (!bStarted) Idle();
  SG3_DEBUG("m_lPhase = %d, m_lState = %d\n", static_cast<int>(m_lPhase), static_cast<int>(m_lState));
}

// The distance covered until velocity and acceleration are both 0. Example: velocity 1, limits
// 0.1, jerk 0.002 gives t2 = 10 - 50 = -40, so the limit is not reached; the peak becomes
// -sqrt(0.002), about -0.0447, with two ramps of 22.36 cycles, and the distance is 22.36.
double CL_SgPos3::CalculateSStop(double dVa, double dAa, double dAmax, double dDmax, double dJk) {
  double A = dVa > 0.0 ? -dDmax : dAmax;
  double dA = std::fabs(A - dAa);
  double t2 = ((dAa * dA) / (-2.0 * dJk) - dVa) / A + (dA + std::fabs(A)) / (-2.0 * dJk);
  if (t2 < 0.0) {
    // The limit is not reached.
    if (-dVa < std::fabs(dAa) * dAa / (2.0 * dJk)) {
      A = -std::sqrt(dAa * dAa / 2.0 + dVa * dJk);
    } else {
      A = std::sqrt(dAa * dAa / 2.0 - dVa * dJk);
    }
    dA = std::fabs(A - dAa);
    t2 = 0.0;
  }
  const double t1 = dA / dJk;
  const double t3 = std::fabs(A) / dJk;
  SG3_DEBUG("2) dVa = %f, dAa = %f, dAra = %f, ddt11 = %f, ddt12 = %f, ddt13 = %f;\n", dVa, dAa, A, t1, t2, t3);
  return CalculateS1(dVa, dAa, A, t1, t2, t3);
}

double CL_SgPos3::CalculateS1(double dVa, double dAa, double dAra, double ddt1, double ddt2, double ddt3) {
  SG3_DEBUG("3) dVa = %f, dAa = %f, dAra = %f, ddt0 = %f, ddt1 = %f, ddt2 = %f;\n", dVa, dAa, dAra, ddt1, ddt2, ddt3);
  const double A = dAra;
  // The velocity gained in the first ramp, which counts over the two segments behind it.
  const double V2 = (dAa + A) * ddt1 / 2.0;
  return ddt3 * ddt2 * A + V2 * ddt3 + ddt2 * V2 + (A / 6.0 + dAa / 3.0) * ddt1 * ddt1 +
         (ddt1 + ddt2 + ddt3) * dVa + A * ddt2 * ddt2 / 2.0 + (A / 3.0) * ddt3 * ddt3;
}

// Sets a flag and leaves the ending to the next Cycle, so phase and state are not touched from
// here. The call is noted for a test only while one is recording.
void CL_SgPos3::PosTerminate() {
  m_bTerminate.store(1, std::memory_order_relaxed);
  if (m_pSercosDevice != nullptr && CL_TestIecPouCallContr::Recording()) {
    const int32_t lResult = 0;
    m_pSercosDevice->SetLastIecPou("PosTerminate", &lResult, sizeof lResult);
  }
}

extern "C" double sgCalculateSStop(double dVa, double dAa, double dAmax, double dDmax, double dJk) {
  SG3_DEBUG("1) dVa = %f, dAa = %f, dAmax = %f, dDmax = %f, dJk = %f;\n", dVa, dAa, dAmax, dDmax, dJk);
  const double dResult = CL_SgPos3::CalculateSStop(dVa, dAa, dAmax, dDmax, dJk);
  SG3_DEBUG("1) dResult = %f;\n", dResult);
  return dResult;
}

// Prints computed and expected distances side by side without comparing them. The return value is
// the last result cut to a whole number, 813 for 813.75.
extern "C" int sgCalculateSStopPredef(void) {
  struct {
    double dVa, dAa, dAmax, dDmax, dJk;
    const char* pcExpected;
  } const aCases[] = {
      {1, 0, 1, 1, 2, "0.75"},
      {1, 0, 0.1, 0.1, 2, "5.025"},
      {1, 0, 0.1, 0.1, 0.002, "22.36067977"},
      {10.5, 0, 0.1, 0.1, 0.002, "813.75"},
  };
  for (const auto& c : aCases) {
    printf("1-1) dVa=%f, dAa=%f, dAmax=%f, dDmax=%f, dJk=%f", c.dVa, c.dAa, c.dAmax, c.dDmax, c.dJk);
    g_dLastSStopResult = CL_SgPos3::CalculateSStop(c.dVa, c.dAa, c.dAmax, c.dDmax, c.dJk);
    printf("    => dResult=%f (expected=%s);\n", g_dLastSStopResult, c.pcExpected);
  }
  fflush(stdout);
  return static_cast<int>(g_dLastSStopResult);
}

// Sets the global debug flag as well as this module's level, because the messages here are skipped
// while the flag is off.
extern "C" int SgPos3DebugLowOn(void) {
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleLevel(kDbgComponent, kDbgModule, kDbgLevelLowOn);
  return 0;
}

extern "C" int SgPos3DebugOff(void) {
  CL_GlobalDebug::SetGlobalDebug(false);
  CL_GlobalDebug::SetModuleLevel(kDbgComponent, kDbgModule, kDbgLevelLowOn);
  return 0;
}
