#include "SgPos.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Diag.h"
#include "DriveOrim.h"
#include "SercosDevice.h"
#include "TestIecPouCallContr.h"

namespace {

// The reference as the motion cycle sees it. Read without the drive's
// IEC-call record: the cycle is no IEC call and would overwrite, every
// cycle, the record an IEC program is about to check.
double RefPos(CL_DriveOrim* pDrive) { return *pDrive->GetRefPositionRef(); }

// Bit of g_ulKel7TestSwitch: the generator's plans go to the console.
constexpr uint32_t kTraceBit = 0x40000000u;

bool Tracing() { return (g_ulKel7TestSwitch & kTraceBit) != 0; }

// Longest count of a phase: far beyond any real move, and small enough
// that sums of counts stay exact in a double and in 64 bits.
constexpr int64_t kMaxCount = int64_t{1} << 52;

// 0 below 1 (and for NaN), otherwise truncated; a value beyond any count
// is held at the longest one instead of overflowing.
int64_t T(double x) {
  if (!(x >= 1.0)) return 0;
  if (x >= static_cast<double>(kMaxCount)) return kMaxCount;
  return static_cast<int64_t>(x);
}

// A divisor that counts as 1 when 0.
double Div(int64_t l) { return l == 0 ? 1.0 : static_cast<double>(l); }

}  // namespace

int32_t CL_SgPos::StartPosStart(const S_MJobPosStart* pJob) {
  if (pJob == nullptr || m_pDriveOrim == nullptr) return kSgNotStarted;
  m_bTerminate.store(0, std::memory_order_relaxed);
  m_bAddRacc = false;
  if (Tracing()) printf("CL_SgPos::StartPosStart\n");

  const double dDist = PosModeDistance(pJob->dPos, pJob->lPosMode);
  if (dDist == 0.0) {
    m_lPhase = kPhaseIdle;
    m_lState = 0;
    return 0;
  }

  const double dVStart = m_pDriveOrim->Velocity24_8ToUnitsCycle(m_pDriveOrim->GetRefVelocity24_8());
  if (Tracing()) printf(" Distance = %g, Start Velocity = %g\n", dDist, dVStart);
  const int32_t r = PreCalculate(pJob, dDist, dVStart);
  if (Tracing()) {
    printf(" m_lC1-10 = %lld, %lld, %lld, %lld, %lld, %lld, %lld, %lld, %lld, %lld, m_lCase = %d\n",
           static_cast<long long>(m_lC1), static_cast<long long>(m_lC2), static_cast<long long>(m_lC3),
           static_cast<long long>(m_lC4), static_cast<long long>(m_lC5), static_cast<long long>(m_lC6),
           static_cast<long long>(m_lC7), static_cast<long long>(m_lC8), static_cast<long long>(m_lC9),
           static_cast<long long>(m_lC10), static_cast<int>(m_lCase));
    printf("  m_dRacc = %g, m_dRdec = %g, m_dRstop = %g\n", m_dRacc, m_dRdec, m_dRstop);
  }
  // A plan that is not a number would drive the axis anywhere: refused,
  // nothing written.
  if (r < 0) {
    m_lPhase = kPhaseIdle;
    m_lState = 0;
    return kSgNotStarted;
  }
  m_dVel = dVStart;
  m_dAcc = 0.0;
  if (r == 0) {
    if (m_lC1 != 0) {
      m_lPhase = kPhaseAccRise;
    } else if (m_lC2 != 0) {
      m_dAcc = m_dRacc;
      m_lPhase = kPhaseAcc;
    } else {
      m_dVel += m_dRacc;
      EnterWithoutAccPhase();
    }
  } else if (m_lC8 != 0) {
    m_lPhase = kPhaseBrakeRise;
  } else {
    m_dAcc = -m_dRstop;
    m_lPhase = kPhaseBrake;
  }
  m_lState = 1;
  Cycle();
  return 0;
}

void CL_SgPos::EnterWithoutAccPhase() {
  if (m_lC4 != 0) {
    m_lPhase = kPhaseVel;
  } else if (m_lC5 != 0) {
    m_lPhase = kPhaseDecRise;
  } else {
    m_dAcc = -m_dRdec;
    m_lPhase = kPhaseDec;
  }
}

int32_t CL_SgPos::PreCalculate(const S_MJobPosStart* pJob, double dDist, double dVStart) {
  if (Tracing()) printf("CL_SgPos::PreCalculate\n");
  const double acc = pJob->dAcc;
  const double dec = pJob->dDec;
  m_dAcc1 = acc;
  m_dAcc2 = dec;
  m_dVers = pJob->dVerschl;
  m_dVStart = dVStart;
  m_dDistance = dDist;
  m_lCase = 0;
  m_lC1 = m_lC2 = m_lC3 = m_lC5 = m_lC6 = m_lC7 = m_lC8 = m_lC9 = m_lC10 = 0;
  m_lC4 = 1;
  m_dRstop = m_dRacc = m_dRdec = 0.0;
  if (dDist < 0.0) {
    m_dVmax = -pJob->dVel;
    m_dVEnd = -pJob->dEndVel;
  } else {
    m_dVmax = pJob->dVel;
    m_dVEnd = pJob->dEndVel;
  }
  int32_t r = 0;
  bool bBad = false;
  const double k = m_dVers;
  const double K = 1.0 + k;

  // An end velocity the distance cannot reach: lowered (or raised) to what
  // it allows, or, with end velocity 0, the motion is braked first.
  {
    const double S = m_dDistance;
    const double V0 = m_dVStart;
    const double Ve = m_dVEnd;
    double dRad = 0.0;
    double dSign = 1.0;
    int32_t lCaseVe = 0;
    int32_t lCaseStop = 0;
    if (S >= 0.0 && V0 < Ve && S < (Ve * Ve - V0 * V0) * K / (2.0 * acc) - V0) {
      dRad = V0 * V0 + 2.0 * acc * (S + V0) / K;
      lCaseVe = 8;
      lCaseStop = 4;
    } else if (S >= 0.0 && V0 > Ve && S < (V0 * V0 - Ve * Ve) * K / (2.0 * dec) - V0) {
      dRad = V0 * V0 - 2.0 * dec * (S + V0) / K;
      lCaseVe = 2;
      lCaseStop = 1;
    } else if (S < 0.0 && Ve < V0 && (V0 * V0 - Ve * Ve) * K / (2.0 * dec) - V0 < S) {
      dRad = V0 * V0 - 2.0 * dec * (S + V0) / K;
      dSign = -1.0;
      lCaseVe = 20;
      lCaseStop = 10;
    } else if (S < 0.0 && V0 < Ve && (Ve * Ve - V0 * V0) * K / (2.0 * acc) - V0 < S) {
      dRad = V0 * V0 + 2.0 * acc * (S + V0) / K;
      dSign = -1.0;
      lCaseVe = 80;
      lCaseStop = 40;
    }
    if (lCaseVe != 0) {
      if (Ve != 0.0) {
        if (!(dRad >= 0.0)) bBad = true;
        m_dVmax = m_dVEnd = dSign * std::sqrt(bBad ? 0.0 : dRad);
        m_lCase += lCaseVe;
      } else {
        CalcStop(m_dVmax);
        m_lCase += lCaseStop;
        r = 1;
      }
    }
  }

  const double S = m_dDistance;
  const double V0 = m_dVStart;
  const double Vp = m_dVmax;
  const double Ve = m_dVEnd;
  if (S == 0.0) return bBad ? kSgNotStarted : r;

  auto X = [&](double A1, double A2, double dSignS) {
    return (dSignS * 2.0 * S * A1 * A2 / K + Ve * Ve * A1 + V0 * V0 * A2) / (A1 + A2);
  };
  double A1 = acc;
  double A2 = dec;
  double Vx = Vp;
  if (S > 0.0) {
    if (Vp > V0 && Vp > Ve) {
      const double X1 = X(A1, A2, 1.0);
      if (!(X1 >= 0.0)) bBad = true;
      Vx = std::fmin(Vp, std::sqrt(bBad ? 0.0 : X1));
      m_lCase += 100;
    } else if (V0 > Vp && Ve > Vp) {
      A1 = dec;
      A2 = acc;
      const double X2 = X(A1, A2, -1.0);
      Vx = X2 >= 0.0 ? std::fmax(Vp, std::sqrt(X2)) : Vp;
      m_lCase += 200;
    } else if (V0 <= Vp && Vp <= Ve) {
      A2 = acc;
      m_lCase += 400;
    } else if (V0 >= Vp && Vp >= Ve) {
      A1 = dec;
      m_lCase += 800;
    } else {
      bBad = true;  // only a value that is not a number orders nowhere
    }
  } else {
    if (Vp < V0 && Vp < Ve) {
      A1 = dec;
      A2 = acc;
      const double X2 = X(A1, A2, -1.0);
      Vx = X2 >= 0.0 ? std::fmax(Vp, -std::sqrt(X2)) : Vp;
      m_lCase += 1000;
    } else if (Vp > V0 && Vp > Ve) {
      const double X1 = X(A1, A2, 1.0);
      Vx = X1 >= 0.0 ? std::fmin(Vp, -std::sqrt(X1)) : Vp;
      m_lCase += 2000;
    } else if (V0 >= Vp && Vp >= Ve) {
      A1 = dec;
      m_lCase += 4000;
    } else if (V0 <= Vp && Vp <= Ve) {
      A2 = acc;
      m_lCase += 8000;
    } else {
      bBad = true;
    }
  }
  m_dAcc1 = A1;
  m_dAcc2 = A2;

  const double d1 = std::fabs(Vx - V0);
  const double d2 = std::fabs(Vx - Ve);
  m_lC1 = m_lC3 = T(k * d1 / A1 + 0.5);
  m_lC2 = T(d1 / A1 + 0.5 - static_cast<double>(m_lC1));
  m_lC5 = m_lC7 = T(k * d2 / A2 + 0.5);
  m_lC6 = T(d2 / A2 + 0.5 - static_cast<double>(m_lC5));

  const int64_t N1 = m_lC1 == 0 ? m_lC2 : m_lC1 + m_lC2 + m_lC3;
  const int64_t q1 = m_lC1 == 0 ? 1 : 2;
  const int64_t N2 = m_lC5 == 0 ? m_lC6 : m_lC5 + m_lC6 + m_lC7;
  const int64_t q2 = m_lC5 == 0 ? 1 : 2;
  const double Sa = (static_cast<double>(N1 - q1) * V0 + static_cast<double>(N1 + q1) * Vx) / 2.0;
  const double Sd = (static_cast<double>(N2 - q2) * Vx + static_cast<double>(N2 + q2) * Ve) / 2.0;
  const double x = (S - Sa - Sd) / Vx + 0.5;
  if (!std::isfinite(x)) bBad = true;
  if (x >= 1.0) {
    m_lC4 = T(x);
  } else {
    m_lC4 = (m_lC1 == 0 && m_lC2 == 0 && m_lC5 == 0 && m_lC6 == 0) ? 1 : 0;
  }

  // The travel velocity for the rounded counts: with it the increments of
  // phases 1 to 7 add up to the distance.
  double P1 = 0.0;
  int64_t B1 = 0;
  if (m_lC1 == 0 && m_lC2 == 0) {
  } else if (m_lC1 == 0) {
    P1 = static_cast<double>(m_lC2 - 1) * V0;
    B1 = m_lC2 + 1;
  } else {
    P1 = static_cast<double>(N1 - 2) * V0;
    B1 = N1 + 2;
  }
  double P2 = 0.0;
  int64_t B2 = 0;
  if (m_lC5 == 0 && m_lC6 == 0) {
  } else if (m_lC5 == 0) {
    P2 = static_cast<double>(m_lC6 + 1) * Ve;
    B2 = m_lC6 - 1;
  } else {
    P2 = static_cast<double>(N2 + 2) * Ve;
    B2 = N2 - 2;
  }
  int64_t D = 2 * m_lC4 + B1 + B2;
  // A move so short that no cycle runs at the travel velocity (only the
  // first cycle's jump and the steps down to the end velocity) would end
  // wherever those steps lead, short of the target: one travel cycle
  // carries the distance.
  if (D == 0) {
    m_lC4 = 1;
    D = 2 + B1 + B2;
  }
  const double Vx2 = D > 0 ? (2.0 * S - P1 - P2) / static_cast<double>(D) : Vp;

  m_dRacc = (Vx2 - V0) / Div(m_lC1 + m_lC2) / Div(m_lC1);
  if (Ve == Vp) {
    m_dRdec = 0.0;
  } else {
    m_dRdec = (Vx2 - Ve) / Div(m_lC5 + m_lC6) / Div(m_lC5);
  }
  if (!std::isfinite(Vx2) || !std::isfinite(m_dRacc) || !std::isfinite(m_dRdec) || !std::isfinite(m_dRstop) ||
      !std::isfinite(m_dVmax) || !std::isfinite(m_dVEnd) || !std::isfinite(m_dDistance) ||
      !std::isfinite(m_dVStart))
    bBad = true;
  return bBad ? kSgNotStarted : r;
}

void CL_SgPos::CalcStop(double dV) {
  const double V0 = m_dVStart;
  const double t = V0 < 0.0 ? -V0 / m_dAcc1 : V0 / m_dAcc2;
  m_lC8 = m_lC10 = T(m_dVers * t + 0.5);
  m_lC9 = T(t + 0.5 - static_cast<double>(m_lC8));
  m_dRstop = V0 / Div(m_lC8 + m_lC9) / Div(m_lC8);
  // A braking of no whole cycle still runs its one step of phase 9, which
  // takes the velocity straight to 0 and travels nothing: counted as one
  // cycle, or the profile behind it would miss the target by V0 / 2.
  const double b = m_lC8 == 0 ? static_cast<double>(std::max<int64_t>(m_lC9, 1) - 1) * V0 / 2.0
                              : static_cast<double>(m_lC8 + m_lC9 + m_lC10 - 2) * V0 / 2.0;
  m_dDistance -= b;
  m_dVmax = m_dDistance < 0.0 ? -std::fabs(dV) : std::fabs(dV);
  m_dVStart = 0.0;
  if (Tracing()) printf("CL_SgPos::CalcStop, Distance = %g, Vmax = %g\n", m_dDistance, m_dVmax);
}

void CL_SgPos::StartPosStop(float fDec, double dVerschl) {
  m_bTerminate.store(0, std::memory_order_relaxed);
  m_bAddRacc = false;
  if (m_pDriveOrim == nullptr) {
    m_lPhase = kPhaseIdle;
    m_lState = 0;
    return;
  }
  m_dVel = m_pDriveOrim->Velocity24_8ToUnitsCycle(m_pDriveOrim->GetRefVelocity24_8());
  const double w = std::fabs(m_dVel);
  const double dec = fDec;
  if (dec > 0.0) {
    const double dRamp = dVerschl * w / dec;
    m_lC5 = m_lC7 = dRamp >= 1.0 ? T(dRamp) : 1;
    m_lC6 = T(w / dec - static_cast<double>(m_lC5));
  } else {
    m_lC5 = m_lC7 = 1;
    m_lC6 = 0;
  }
  m_dRdec = m_dVel / static_cast<double>(m_lC5 + m_lC6) / static_cast<double>(m_lC5);
  m_dAcc = 0.0;
  m_lPhase = kPhaseDecRise;
  m_lState = 1;
  if (Tracing()) {
    printf("CL_SgPos::StartPosStop\n");
    printf("fDec = %g, dVers = %g, VStart = %g\n", dec, dVerschl, m_dVel);
    printf("m_lC5-7 = %lld, %lld, %lld, m_dRdec = %g\n", static_cast<long long>(m_lC5),
           static_cast<long long>(m_lC6), static_cast<long long>(m_lC7), m_dRdec);
  }
  Cycle();
}

void CL_SgPos::PosTerminate() {
  m_bTerminate.store(1, std::memory_order_relaxed);
  if (m_pSercosDevice != nullptr && CL_TestIecPouCallContr::Recording()) {
    const int32_t lResult = 0;
    m_pSercosDevice->SetLastIecPou("PosTerminate", &lResult, sizeof lResult);
  }
}

void CL_SgPos::NextAfterBraking() {
  if (m_lC1 != 0) {
    m_dAcc = 0.0;
    m_lPhase = kPhaseAccRise;
  } else if (m_lC2 != 0) {
    m_dAcc = m_dRacc;
    m_lPhase = kPhaseAcc;
  } else {
    // No acceleration phase: its whole velocity change comes with the
    // first step of the profile, as at the start of a job; a step of its
    // own would travel one cycle too far.
    m_bAddRacc = true;
    m_dAcc = 0.0;
    EnterWithoutAccPhase();
  }
}

int32_t CL_SgPos::Cycle() {
  if (m_bTerminate.load(std::memory_order_relaxed) != 0) {
    m_lPhase = kPhaseIdle;
    m_lState = 0;
    return 0;
  }
  if (m_bAddRacc) {
    m_bAddRacc = false;
    m_dVel += m_dRacc;
  }
  switch (m_lPhase) {
    case kPhaseAccRise:
      m_dAcc += m_dRacc;
      m_dVel += m_dAcc;
      if (--m_lC1 <= 0) m_lPhase = m_lC2 != 0 ? kPhaseAcc : kPhaseAccFall;
      break;
    case kPhaseAcc:
      m_dVel += m_dAcc;
      if (--m_lC2 <= 0) {
        if (m_lC3 != 0) {
          m_lPhase = kPhaseAccFall;
        } else if (m_lC4 != 0) {
          m_dAcc = 0.0;
          m_lPhase = kPhaseVel;
        } else if (m_lC5 != 0) {
          m_dAcc = 0.0;
          m_lPhase = kPhaseDecRise;
        } else if (m_lC6 != 0) {
          m_dAcc = -m_dRdec;
          m_lPhase = kPhaseDec;
        } else {
          m_lPhase = kPhaseIdle;
        }
      }
      break;
    case kPhaseAccFall:
      m_dAcc -= m_dRacc;
      m_dVel += m_dAcc;
      if (--m_lC3 <= 0) {
        if (m_lC4 != 0) {
          m_lPhase = kPhaseVel;
        } else if (m_lC5 != 0) {
          m_lPhase = kPhaseDecRise;
        } else if (m_lC6 != 0) {
          m_dAcc = -m_dRdec;
          m_lPhase = kPhaseDec;
        } else {
          m_lPhase = kPhaseIdle;
        }
      }
      break;
    case kPhaseVel:
      if (--m_lC4 <= 0) {
        if (m_lC5 != 0) {
          m_lPhase = kPhaseDecRise;
        } else if (m_lC6 != 0) {
          m_dAcc = -m_dRdec;
          m_lPhase = kPhaseDec;
        } else {
          m_lPhase = kPhaseIdle;
        }
      }
      break;
    case kPhaseDecRise:
      m_dAcc -= m_dRdec;
      m_dVel += m_dAcc;
      if (--m_lC5 <= 0) m_lPhase = m_lC6 != 0 ? kPhaseDec : kPhaseDecFall;
      break;
    case kPhaseDec:
      m_dVel += m_dAcc;
      if (--m_lC6 <= 0) m_lPhase = m_lC7 != 0 ? kPhaseDecFall : kPhaseIdle;
      break;
    case kPhaseDecFall:
      m_dAcc += m_dRdec;
      m_dVel += m_dAcc;
      if (--m_lC7 <= 0) m_lPhase = kPhaseIdle;
      break;
    case kPhaseBrakeRise:
      m_dAcc -= m_dRstop;
      m_dVel += m_dAcc;
      if (--m_lC8 <= 0) m_lPhase = m_lC9 != 0 ? kPhaseBrake : kPhaseBrakeFall;
      break;
    case kPhaseBrake:
      m_dVel += m_dAcc;
      if (--m_lC9 <= 0) {
        if (m_lC10 != 0) {
          m_lPhase = kPhaseBrakeFall;
        } else {
          NextAfterBraking();
        }
      }
      break;
    case kPhaseBrakeFall:
      m_dAcc += m_dRstop;
      m_dVel += m_dAcc;
      if (--m_lC10 <= 0) NextAfterBraking();
      break;
    default:
      m_lPhase = kPhaseIdle;
      m_lState = 0;
      return 0;
  }
  m_pDriveOrim->SetMasterRefPos(RefPos(m_pDriveOrim) + m_dVel);
  return m_lState;
}
