#include "LogGebEngage.h"

#include "LogGeb.h"

namespace {

int64_t Add64(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// Truncates toward zero; beyond the 64-bit range (or NaN) the value is
// held at the range's end instead of converting undefined.
int64_t Trunc64(double d) {
  if (!(d > -9223372036854775808.0)) return d != d ? 0 : INT64_MIN;
  if (d >= 9223372036854775808.0) return INT64_MAX;
  return static_cast<int64_t>(d);
}

}  // namespace

void CL_LogGebEngage::Init(CL_LogGeb* pLogGeb) {
  m_pLogGeb = pLogGeb;
  m_dPosFactor = pLogGeb != nullptr ? pLogGeb->m_dPosFactor : 0.0;
  m_llPosition = 0;
  m_lEngageState = STATE_ENGAGED;
  m_llLength = PeriodLength();
  m_dEngageRest = 0.0;
  m_llLastVelocity = 0;
  m_llTotzeitPos = 0;
}

void CL_LogGebEngage::FollowFactor() {
  if (m_pLogGeb == nullptr) return;
  const double dFactor = m_pLogGeb->m_dPosFactor;
  if (dFactor == m_dPosFactor || !(dFactor > 0.0)) return;
  // The counter keeps its place in user units; the wrap length is the
  // one of the current state in the new units.
  if (m_dPosFactor > 0.0) m_llPosition = Trunc64(static_cast<double>(m_llPosition) * (dFactor / m_dPosFactor));
  m_dPosFactor = dFactor;
  const bool bRamp = m_lEngageState == STATE_ENGAGING || m_lEngageState == STATE_DISENGAGING;
  m_llLength = bRamp ? RampLength() : PeriodLength();
  UpdatePosition();
}

int64_t CL_LogGebEngage::PeriodLength() const { return Trunc64(m_dEngagePeriode * m_dPosFactor); }

int64_t CL_LogGebEngage::RampLength() const {
  return Trunc64(static_cast<double>(m_lEngageCount) * m_dEngagePeriode * m_dPosFactor);
}

void CL_LogGebEngage::UpdatePosition() {
  if (m_dPosFactor > 0.0)
    m_dEngagePosition = static_cast<double>(Add64(m_llPosition, m_llTotzeitPos)) / m_dPosFactor;
}

int32_t CL_LogGebEngage::Cycle(int32_t lIn) {
  FollowFactor();
  // Without an owner or a factor (a cycle before Init) there is no
  // counter to couple at.
  if (m_bEngageEnable != 1 || !(m_dEngagePeriode > 0.0) || m_lEngageCount < 1 || m_pLogGeb == nullptr ||
      !(m_dPosFactor > 0.0))
    return lIn;
  m_llTotzeitPos = m_pLogGeb->GetTotzeitPos();
  m_llVelocity = static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(lIn)) << 24);
  const int64_t llDv = m_llVelocity - m_llLastVelocity;
  m_llLastVelocity = m_llVelocity;
  m_llPosition = Add64(m_llPosition, m_llVelocity);
  UpdatePosition();

  // Only a forward wrap moves the state on.
  bool bWrapped = false;
  if (m_llPosition > m_llLength) {
    m_llPosition = Add64(m_llPosition, -m_llLength);
    UpdatePosition();
    bWrapped = true;
  } else if (m_llPosition < 0) {
    m_llPosition = Add64(m_llPosition, m_llLength);
    UpdatePosition();
  }

  // The middle of this cycle's movement, corrected by the velocity change,
  // relative to the ramp; a length below one unit counts as done.
  const double dMid = static_cast<double>(Add64(Add64(m_llPosition, -(m_llVelocity / 2)), -llDv));
  auto ramp = [dMid](int64_t llL) { return llL > 0 ? dMid / static_cast<double>(llL) : 1.0; };

  double f;
  switch (m_lEngageState) {
    case STATE_DISENGAGED:
      if (m_bEngageStart && bWrapped) {
        m_llLength = RampLength();
        f = ramp(m_llLength);
        m_lEngageState = STATE_ENGAGING;
      } else {
        f = 0.0;
      }
      break;
    case STATE_ENGAGING:
      if (bWrapped) {
        m_llLength = PeriodLength();
        f = 1.0;
        m_lEngageState = STATE_ENGAGED;
      } else {
        f = ramp(m_llLength);
      }
      break;
    case STATE_ENGAGED:
      if (!m_bEngageStart && bWrapped) {
        m_llLength = RampLength();
        f = 1.0 - ramp(m_llLength);
        m_lEngageState = STATE_DISENGAGING;
      } else {
        f = 1.0;
      }
      break;
    case STATE_DISENGAGING:
      if (bWrapped) {
        m_llLength = PeriodLength();
        f = 0.0;
        m_lEngageState = STATE_DISENGAGED;
      } else {
        f = 1.0 - ramp(m_llLength);
      }
      break;
    default:
      m_llLength = PeriodLength();
      f = 1.0;
      m_lEngageState = STATE_ENGAGED;
      break;
  }

  const double x = f * static_cast<double>(lIn);
  int64_t llOut = Trunc64(x);
  m_dEngageRest += x - static_cast<double>(llOut);
  if (m_dEngageRest >= 1.0) {
    m_dEngageRest -= 1.0;
    llOut += 1;
  } else if (m_dEngageRest <= -1.0) {
    m_dEngageRest += 1.0;
    llOut -= 1;
  }
  // A factor far outside 0..1 (a counter moved far by a position set)
  // wraps like the encoder's other 32-bit sums.
  return static_cast<int32_t>(static_cast<uint64_t>(llOut));
}

void CL_LogGebEngage::SetPosAbs(double dPos) {
  FollowFactor();
  m_llTotzeitPos = m_pLogGeb != nullptr ? m_pLogGeb->GetTotzeitPos() : 0;
  m_llPosition = Add64(Trunc64(dPos * m_dPosFactor), -m_llTotzeitPos);
  UpdatePosition();
  m_dEngageRest = 0.0;
  m_llLength = PeriodLength();
  m_lEngageState = m_bEngageStart ? STATE_ENGAGED : STATE_DISENGAGED;
}

void CL_LogGebEngage::SetPosRel(double dDelta) {
  FollowFactor();
  m_llPosition = Add64(m_llPosition, Trunc64(dDelta * m_dPosFactor));
  UpdatePosition();
}
