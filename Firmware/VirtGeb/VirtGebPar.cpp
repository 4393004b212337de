#include "VirtGebPar.h"

#include <cmath>
#include <cstring>

#include "VirtGeb.h"
#include "taskLib.h"

namespace {

constexpr double kRefVelocityMax = 999999.9;
constexpr float kAccelerationMin = 1.0f;
constexpr float kAccelerationMax = 999999.875f;
constexpr float kFeedConstantMin = 0.01f;
constexpr float kFeedConstantMax = 1000000.0f;
// Revolutions per second and per second squared.
constexpr double kRevolutionsMax = 8000.0;
constexpr double kRevolutionsAccMax = 8000000.0;
constexpr double kRevolutionsAccMin = 0.0074506;

// A value that does not fit the 32-bit word is refused, never converted:
// the conversion would be undefined.
bool fits32(double d) { return d > -2147483649.0 && d < 2147483648.0; }

// The 24.8 target of a velocity: v / F x factor in extended precision,
// rounded to a double, truncated. False when it does not fit.
bool target(double dVelocity, float fFeed, float fFactor, int32_t* plTarget) {
  const long double x = static_cast<long double>(dVelocity) / fFeed * fFactor;
  const double d = static_cast<double>(x);
  if (!fits32(d)) return false;
  *plTarget = static_cast<int32_t>(d);
  return true;
}

// The ramp step of an acceleration: a / F x factor as a float, truncated.
bool step(float fAcc, float fFeed, float fFactor, int32_t* plStep) {
  const float f = static_cast<float>(static_cast<double>(fAcc) / fFeed * fFactor);
  if (!fits32(f)) return false;
  *plStep = static_cast<int32_t>(f);
  return true;
}

// The acceleration tests shared by the acceleration and feed-constant
// writes; 0 when the pair may be used.
int32_t accelerationPerFeed(float fAcc, float fFeed) {
  const double d = static_cast<double>(fAcc) / fFeed;
  if (d >= kRevolutionsAccMax) return -1004;
  if (d <= kRevolutionsAccMin) return -1005;
  return 0;
}

}  // namespace

int32_t CL_VirtGebPar::SchreibParNachPruefungRefVelocity(void* pBuffer) {
  double v;
  std::memcpy(&v, pBuffer, sizeof v);
  CL_VirtGeb& g = *m_pVirtGeb;
  // Written so that a NaN fails.
  if (!(v >= -kRefVelocityMax && v <= kRefVelocityMax)) return -1001;
  if (std::fabs(v) / g.m_fFeedConstant >= kRevolutionsMax) return -1003;
  int32_t lTarget = 0;
  if (!target(v, g.m_fFeedConstant, g.m_fVelocityFactor, &lTarget)) return -1003;
  taskCpuLock();
  g.m_lRefVelocity24p8 = lTarget;
  g.m_dRefVelocity = v;
  taskCpuUnlock();
  return 0;
}

int32_t CL_VirtGebPar::SchreibParNachPruefungAcceleration(void* pBuffer) {
  float a;
  std::memcpy(&a, pBuffer, sizeof a);
  CL_VirtGeb& g = *m_pVirtGeb;
  if (!(a >= kAccelerationMin && a <= kAccelerationMax)) return -1002;
  if (const int32_t r = accelerationPerFeed(a, g.m_fFeedConstant); r != 0) return r;
  int32_t lStep = 0;
  if (!step(a, g.m_fFeedConstant, g.m_fAccelerationFactor, &lStep)) return -1004;
  taskCpuLock();
  g.m_lAcceleration24p8 = lStep;
  g.m_fAcceleration = a;
  taskCpuUnlock();
  return 0;
}

int32_t CL_VirtGebPar::SchreibParNachPruefungFeedConstant(void* pBuffer) {
  float f;
  std::memcpy(&f, pBuffer, sizeof f);
  CL_VirtGeb& g = *m_pVirtGeb;
  if (!(f >= kFeedConstantMin && f <= kFeedConstantMax)) return -1000;
  if (std::fabs(g.m_dRefVelocity) / f >= kRevolutionsMax) return -1003;
  if (const int32_t r = accelerationPerFeed(g.m_fAcceleration, f); r != 0) return r;
  int32_t lTarget = 0, lStep = 0;
  if (!target(g.m_dRefVelocity, f, g.m_fVelocityFactor, &lTarget)) return -1003;
  if (!step(g.m_fAcceleration, f, g.m_fAccelerationFactor, &lStep)) return -1004;
  taskCpuLock();
  g.m_fFeedConstant = f;
  g.m_lRefVelocity24p8 = lTarget;
  g.m_lAcceleration24p8 = lStep;
  taskCpuUnlock();
  return 0;
}

int32_t CL_VirtGebPar::LeseParVelocityNachUmrechnung(void* pBuffer) {
  const CL_VirtGeb& g = *m_pVirtGeb;
  const double d = g.TransformVelocityToUnits(g.m_lVelocity24p8) * g.m_fFeedConstant;
  std::memcpy(pBuffer, &d, sizeof d);
  return 0;
}
