/*
 * Runs a virtual encoder axis. Each enabled Cycle takes a master velocity, applies gear factor,
 * direction and engage stage, adds a ramped offset velocity and the phase generator's step, and
 * sums the result into a 64-bit position. BerechneFaktoren supplies the factors between user units
 * and increments, so it has to run before a Cycle or a conversion can give meaningful values.
 * Velocities are 24.8 increments per cycle, and the position carries 24 more fraction bits, so one
 * cycle adds the velocity shifted left by 24. Cycle publishes position, velocity and a time stamp,
 * from which GetPosVelTime works out the age of the values. Setters that touch several related
 * values do so under taskLock.
 */
#include "LogGeb.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "Diag.h"
#include "DriveOrim.h"
#include "EncFilter.h"
#include "Global.h"
#include "GlobalSeams.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "LogGebEngage.h"
#include "LogGebPar.h"
#include "ObjVerwObjektContr.h"
#include "PhaseSg.h"
#include "TimeDiff.h"
#include "taskLib.h"

// Cycle tests this pointer and stamps with CL_TimeDiff::GetTsc while it is null. A bound function
// must count the same clock, because GetPosVelTime subtracts the stamp from GetTsc.
GLOBAL_SEAM_DEFINE(CL_LogGeb, m_pfnRtpClockBegin, "real-time cycle", 8, E_SeamNeed::AtBootEnd);

namespace {

constexpr int32_t kTyp = 0x0D000000;
constexpr unsigned kNameSize = 41;
// The number fills the low bits below the type, so par(0x24) is 0x0D000024. Number 0x0C is taken
// by the "InObject" identifier that the constructor hands to the base class.
constexpr int32_t par(int lNummer) { return kTyp | lNummer; }
constexpr double kDMin = 2.2e-308, kDMax = 1.7e+308;

// Two's complement sums: the accumulators wrap by design, never by
// undefined behaviour.
int64_t Add64(int64_t a, int64_t b) {
  // Signed overflow is undefined in C++, while unsigned sums wrap, hence the detour through
  // uint64_t.
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int32_t Add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
// Widens with the sign first, then shifts as unsigned, because shifting a negative signed value
// left is undefined before C++20. This takes a 24.8 velocity to the scale of m_llPosition.
int64_t Shift24(int32_t l) { return static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(l)) << 24); }

// Truncates toward zero; a value beyond the 64-bit range (or NaN) is
// held at the range's end instead of converting undefined.
int64_t Trunc64(double d) {
  // The negated comparison catches NaN as well as values too low; d != d then tells them apart,
  // giving 0 for NaN and INT64_MIN for the rest.
  if (!(d > -9223372036854775808.0)) return d != d ? 0 : INT64_MIN;
  if (d >= 9223372036854775808.0) return INT64_MAX;
  return static_cast<int64_t>(d);
}
// The same into 32 bits, wrapping like the 32-bit sums.
int32_t Trunc32Wrap(double d) { return static_cast<int32_t>(static_cast<uint64_t>(Trunc64(d))); }

// x / dT. The cycle time is mostly 1 ms, where the quotient is x itself
// and the division can be left out.
double PerCycle(double x, double dT) { return dT == 1.0 ? x : x / dT; }

// Returns whole milliseconds from 1 to 4. A missing object manager or a value outside that range
// counts as 1 ms, so the gear step derived from it cannot become zero or negative.
double CycleTimeForGear() {
  if (g_pObjVerwObjektContr == nullptr) return 1.0;
  const int32_t l = CL_ObjVerwObjektContr::s_lSercosCycleTime;
  return l >= 1 && l <= 4 ? static_cast<double>(l) : 1.0;
}

}  // namespace

CL_LogGeb::CL_LogGeb(int32_t lLogAdr, CL_ObjVerwIdContr* pContr)
    : CL_LogGebBasic(lLogAdr, kParAnzahl, kNameSize, 0x0D00000C, "AD", "InObject", pContr) {
  // Step of the gear factor per cycle for a rate of 1.0 per second: 0.001 at 1 ms, 0.002 at 2 ms.
  // It matches the preset 1.0 of "GearChangeRate".
  m_dGearChangeStep = CycleTimeForGear() / 1000.0;
  m_pPhaseSg = new (std::nothrow) CL_PhaseSg();
  m_pEngage = new (std::nothrow) CL_LogGebEngage();
  m_pLogGebPar = new (std::nothrow) CL_LogGebPar(this);
  m_pEncFilter = new (std::nothrow)
      CL_EncFilter(this, {{0, 1024, 0, par(0x24), "EF", "DelayFilter"},
                          {0, 1, 1, par(0x25), "ED", "FilterPosCorrEnable"},
                          {1, 1024, 1, par(0x26), "EF", "FilterUsedScanCycle"},
                          {INT32_MIN, INT32_MAX, 0, par(0x28), "AD", "AdjustVelocity24p8"},
                          {INT32_MIN, INT32_MAX, 0, par(0x29), "AD", "LastMeanVelocity24p8"},
                          {INT32_MIN, INT32_MAX, 0, par(0x2A), "AD", "UsedScanCycleRest"}});
  // The parameters below need m_pLogGebPar as the object of their read and write methods. A
  // missing phase generator or engage object does not end construction here; the cyclic code tests
  // those two pointers before use.
  if (m_pLogGebPar == nullptr || m_pEncFilter == nullptr) {
    _assert_suspend("CL_LogGeb: no memory for the parameter methods or the delay filter\n");
    return;
  }
  // Of the two method arguments the first serves reading and the second writing, and the last two
  // arguments are their objects in the same order. "GearIn" therefore passes p last, "Velocity"
  // passes it last but one.
  const Kel7ParMethode kNone = nullptr;
  CL_LogGebPar* p = m_pLogGebPar;
  Neu(new (std::nothrow) CL_Kel7BoolPar(true, par(0x01), "EF", "Enable", this, &m_bEnable, kNone, kNone, nullptr,
                                        nullptr));
  Neu(new (std::nothrow) CL_Kel7Int32Par(1, 999999, 1, par(0x02), "EF", "GearIn", this, &m_lGearIn, kNone,
                                         Kel7Methode(&CL_LogGebPar::SchreibParNachPruefungGearIn), nullptr, p));
  Neu(new (std::nothrow) CL_Kel7Int32Par(1, 999999, 1, par(0x03), "EF", "GearOut", this, &m_lGearOut, kNone,
                                         Kel7Methode(&CL_LogGebPar::SchreibParNachPruefungGearOut), nullptr, p));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(0.01, 999999.999, 360.0, par(0x04), "EF", "FeedConstant", this,
                                          &m_dFeedConstant, kNone,
                                          Kel7Methode(&CL_LogGebPar::SchreibParNachPruefungFeedConstant), nullptr, p));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(-999999.9, 999999.9, 0.0, par(0x05), "EF", "OffsetVelocity", this,
                                          &m_dOffsetVelocity, kNone,
                                          Kel7Methode(&CL_LogGebPar::SchreibParNachPruefungOffsetVelocity), nullptr,
                                          p));
  Neu(new (std::nothrow) CL_Kel7FloatPar(1.0f, 999999.875f, 1000.0f, par(0x06), "EF", "Acceleration", this,
                                         &m_fAcceleration, kNone,
                                         Kel7Methode(&CL_LogGebPar::SchreibParNachPruefungAcceleration), nullptr, p));
  // No field is bound here, nor for "Position" and "OffsetPosition": the read method has to supply
  // the value.
  Neu(new (std::nothrow) CL_Kel7DFloatPar(kDMin, kDMax, 0.0, par(0x07), "AF", "Velocity", this,
                                          Kel7Methode(&CL_LogGebPar::LeseParVelocityNachUmrechnung), kNone, p,
                                          nullptr));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(0.0, 999999.999, 0.0, par(0x08), "EF", "Periode", this, &m_dPeriode, kNone,
                                          Kel7Methode(&CL_LogGebPar::SchreibParNachPruefungPeriode), nullptr, p));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(kDMin, kDMax, 0.0, par(0x09), "AF", "Position", this,
                                          Kel7Methode(&CL_LogGebPar::LeseParPosition), kNone, p, nullptr));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(kDMin, kDMax, 0.0, par(0x0A), "AF", "OffsetPosition", this,
                                          Kel7Methode(&CL_LogGebPar::LeseParOffsetPositionNachUmrechnung), kNone, p,
                                          nullptr));
  Neu(new (std::nothrow) CL_Kel7BoolPar(true, par(0x0B), "ED", "Direction", this, &m_bDirection, kNone, kNone,
                                        nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(-100.0, 100.0, 0.0, par(0x0D), "EF", "Delay", this, &m_dDelay, kNone,
                                          kNone, nullptr, nullptr));
  // NeuPhaseEngage binds parameters to fields inside the phase generator and the engage object
  // through references, so both must exist before it is called.
  if (IsComplete()) NeuPhaseEngage();
  Neu(new (std::nothrow) CL_Kel7BoolPar(false, par(0x17), "EF", "GearEnable", this, &m_bGearEnable, kNone,
                                        Kel7Methode(&CL_LogGebPar::SchreibParGearEnable), nullptr, p));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(-999.999, 999.999, 1.0, par(0x18), "EF", "GearRefFactor", this,
                                          &m_dGearRefFactor, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(kDMin, kDMax, 0.0, par(0x19), "AD", "GearFactor", this, &m_dGearFactor,
                                          kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(0.0, 999.999, 1.0, par(0x1A), "EF", "GearChangeRate", this,
                                          &m_dGearChangeRate, kNone,
                                          Kel7Methode(&CL_LogGebPar::SchreibParNachPruefungGearChangeRate), nullptr,
                                          p));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(-100.0, 100.0, 0.0, par(0x21), "AD", "SamplingDelay", this,
                                          &m_dSamplingDelay, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(-100.0, 100.0, 0.0, par(0x22), "AD", "ShaftDelay", this, &m_dShaftDelay,
                                          kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(kDMin, kDMax, 0.0, par(0x23), "AD", "PositionWithoutDelay", this,
                                          &m_dPositionWithoutDelay, kNone, kNone, nullptr, nullptr));
  // Bound directly to the name buffer, whose const is cast away. The base class was given the same
  // kNameSize, and the two lengths must stay equal.
  Neu(new (std::nothrow) CL_Kel7StringPar(kNameSize, par(0x27), "ED", "Name", this, const_cast<char*>(GibName()),
                                          kNone, kNone, nullptr, nullptr));
  // The factors of the presets, so a cycle before Init moves nothing
  // undefined.
  BerechneFaktoren(m_dFeedConstant, m_lGearIn, m_lGearOut);
}

// Deletes in reverse order of creation; delete accepts null, so a failed allocation needs no test.
// The phase and engage parameters point into objects deleted here and must not be read or written
// afterwards.
CL_LogGeb::~CL_LogGeb() {
  delete m_pEncFilter;
  delete m_pLogGebPar;
  delete m_pEngage;
  delete m_pPhaseSg;
}

// Binds the parameters straight to the fields the generator and the engage stage work with, so a
// value without a write method takes effect with no further call. The two objects must outlive
// these parameters.
void CL_LogGeb::NeuPhaseEngage() {
  const Kel7ParMethode kNone = nullptr;
  CL_LogGebPar* p = m_pLogGebPar;
  CL_PhaseSg& sg = *m_pPhaseSg;
  CL_LogGebEngage& e = *m_pEngage;
  // The generator's enable is a bool; the write method keeps it 0 or 1.
  Neu(new (std::nothrow) CL_Kel7BoolPar(false, par(0x0E), "EF", "PhaseEnable", this,
                                        reinterpret_cast<uint8_t*>(&sg.m_bEnable), kNone,
                                        Kel7Methode(&CL_LogGebPar::SchreibParPhaseSgEnable), nullptr, p));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(-kPhaseRefPositionMax, kPhaseRefPositionMax, 0.0, par(0x0F), "EF", "PhaseRefPosition", this,
                                          &sg.m_dRefPos, kNone, Kel7Methode(&CL_LogGebPar::SchreibParPhaseRefPos),
                                          nullptr, p));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(kDMin, kDMax, 0.0, par(0x10), "AD", "PhasePosition", this, &sg.m_dPosition,
                                          kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(0.1, 99999.9, 100.0, par(0x11), "EF", "PhaseRefVelocity", this,
                                          &sg.m_dVelPar, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(kDMin, kDMax, 0.0, par(0x12), "AD", "PhaseVelocity", this, &sg.m_dActVel,
                                          kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7FloatPar(1.0f, 999999.875f, 1000.0f, par(0x13), "EF", "PhaseRefAcceleration", this,
                                         &sg.m_fAccPar, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7FloatPar(1.0f, 999999.875f, 1000.0f, par(0x14), "EF", "PhaseRefDeceleration", this,
                                         &sg.m_fDecPar, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7FloatPar(1.17e-38f, 3.4e+38f, 0.0f, par(0x15), "AD", "PhaseAcceleration", this,
                                         &sg.m_fActAcc, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Int32Par(0, 3, 0, par(0x16), "AD", "PhaseState", this, &sg.m_lState, kNone, kNone,
                                         nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7BoolPar(false, par(0x1B), "EF", "EngageEnable", this, &e.m_bEngageEnable, kNone,
                                        Kel7Methode(&CL_LogGebPar::SchreibParEngageEnable), nullptr, p));
  Neu(new (std::nothrow) CL_Kel7BoolPar(true, par(0x1C), "ED", "EngageStart", this, &e.m_bEngageStart, kNone, kNone,
                                        nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(0.1, 999999.0, 360.0, par(0x1D), "EF", "EngagePeriode", this,
                                          &e.m_dEngagePeriode, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Int32Par(1, 1000, 2, par(0x1E), "EF", "EngageCount", this, &e.m_lEngageCount, kNone,
                                         kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, 0, par(0x1F), "AD", "EngageState", this,
                                         &e.m_lEngageState, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(kDMin, kDMax, 0.0, par(0x20), "AD", "EngagePosition", this,
                                          &e.m_dEngagePosition, kNone, kNone, nullptr, nullptr));
}

// Feed constant and gear come in as candidates and are stored only after the three range checks
// pass, so a refusal leaves the old set fully in force. Offset velocity, acceleration and period
// are read from their members and must hold the wanted values beforehand. Feed constant and both
// gear numbers must not be zero, as they end up as divisors.
int32_t CL_LogGeb::BerechneFaktoren(double dFeedConstant, int32_t lGearIn, int32_t lGearOut) {
  const double dT = EncCycleTimeMs();
  const double dFcGi = dFeedConstant * lGearIn;
  // Units per second to 24.8 increments per cycle. With feed 360, gear 1:1 and 1 ms this is about
  // 372.83; 1000 such cycles, shifted by 24 bits, add up to dK3, which is one unit of position.
  const float fK1 = static_cast<float>(134217.728 * dT / dFeedConstant * lGearOut / lGearIn);
  const float fK2 = static_cast<float>(static_cast<double>(fK1) / 1000.0 * dT);
  const double dK3 = 2251799813685248.0 * lGearOut / dFcGi;
  // Holds neither the cycle time nor the 1/1000 of fK1, because it scales a distance per cycle,
  // not a velocity per second.
  const double dPhase = 134217728.0 * lGearOut / dFcGi;
  // The checks have to come before the casts below, since converting a floating value outside the
  // integer's range is undefined. The codes tell which value does not fit: -1026 offset velocity,
  // -1027 acceleration, -1029 period.
  if (std::fabs(m_dOffsetVelocity * fK1) > 1073741823.0) return -1026;
  if (static_cast<double>(m_fAcceleration) * fK2 > 1073741824.0) return -1027;
  if (m_dPeriode * dK3 > 9223372032559808512.0) return -1029;
  const int32_t lOffsetRef = static_cast<int32_t>(fK1 * m_dOffsetVelocity);
  const int32_t lOffsetAcc = static_cast<int32_t>(static_cast<float>(m_fAcceleration * fK2));
  const int64_t llPeriode = Trunc64(m_dPeriode * dK3);
  // Keeps other tasks from running between the assignments, so none of them sees a new velocity
  // factor beside an old position factor.
  taskLock();
  m_dFeedConstant = dFeedConstant;
  m_lGearIn = lGearIn;
  m_lGearOut = lGearOut;
  m_fVelFactor24p8 = fK1;
  m_fAccFactor24p8 = fK2;
  m_dPosFactor = dK3;
  m_dPosFactorInv = 1.0 / dK3;
  m_dPhaseFactor24p8 = dPhase;
  m_lOffsetVelocityRef24p8 = lOffsetRef;
  m_lOffsetAcceleration24p8 = lOffsetAcc;
  m_llPeriode = llPeriode;
  taskUnlock();
  return 0;
}

// Starts the axis at position zero with the offset ramp at standstill. The factors are worked out
// again first, so changes to the members since construction are taken in.
void CL_LogGeb::Init() {
  BerechneFaktoren(m_dFeedConstant, m_lGearIn, m_lGearOut);
  m_lInterneVirtVelocity = 0;
  m_lInterneVelocity = 0;
  m_lEngageVelocity = 0;
  m_llInterneVelocity = 0;
  m_llOffsetPosition = 0;
  m_llPosition = 0;
  m_tPosVelTsc.dMechRefPos = 0.0;
  m_dPositionWithoutDelay = 0.0;
  m_dSamplingDelay = 0.0;
  m_dShaftDelay = 0.0;
  m_dRest = 0.0;
  if (m_pPhaseSg != nullptr) m_pPhaseSg->Init();
  // Begins at the target factor, so no gear ramp runs after Init.
  m_dGearFactor = m_dGearRefFactor;
  if (m_pEngage != nullptr) m_pEngage->Init(this);
  if (m_pEncFilter != nullptr) m_pEncFilter->Reset();
  // True means the filter is still to be reset in the next disabled cycle; Cycle clears it there
  // and sets it again while enabled.
  m_bFirstCycleAfterDisable = true;
}

void CL_LogGeb::Cycle() {
  const double dT = EncCycleTimeMs();
  if (m_bEnable == 0) {
    // While disabled the position stands still, but the outputs below are still refreshed. The
    // offset velocity is zeroed too, so it ramps up again from standstill after the next enable.
    m_lInterneVelocity = 0;
    m_lInterneVirtVelocity = 0;
    if (m_bFirstCycleAfterDisable) {
      if (m_pEncFilter != nullptr) m_pEncFilter->Reset();
      m_bFirstCycleAfterDisable = false;
    }
  } else {
    m_bFirstCycleAfterDisable = true;
    // Must point to a valid velocity whenever the axis is enabled; there is no test for null here.
    const int32_t lMaster = *m_plMasterVelocity;
    int32_t lVel = lMaster;
    if (m_bGearActive) {
      const double dRef = m_dGearRefFactor, dStep = m_dGearChangeStep;
      // Within one step of the target the factor is set exactly on it. Otherwise it would swing
      // around a target that is no whole number of steps away: with step 0.001 and target 1.0, a
      // factor of 0.9995 goes straight to 1.0.
      if (m_dGearFactor >= dRef - dStep && m_dGearFactor <= dRef + dStep) {
        m_dGearFactor = dRef;
      } else {
        m_dGearFactor += m_dGearFactor < dRef ? dStep : -dStep;
      }
      lVel = Trunc32Wrap(static_cast<double>(lMaster) * m_dGearFactor);
    }
    // Negates through unsigned, since negating INT32_MIN as a signed value is undefined.
    if (m_bDirection == 0) lVel = static_cast<int32_t>(0u - static_cast<uint32_t>(lVel));
    m_lEngageVelocity = lVel;
    m_lEngageOutVelocity =
        m_bEngageActive && m_pEngage != nullptr ? m_pEngage->Cycle(m_lEngageVelocity) : m_lEngageVelocity;

    // The filtered velocity serves only the delay compensation. The position sums up the
    // unfiltered one, so filtering cannot make the axis lose distance.
    int32_t lDelayVel = m_lEngageOutVelocity;
    if (m_pEncFilter != nullptr && m_pEncFilter->m_lFilter >= 1)
      lDelayVel = m_pEncFilter->GetVel24p8(m_lEngageOutVelocity >> 8, false);
    // Position increments per cycle, multiplied by the delay in milliseconds and divided by the
    // cycle time. At 1000 units/s a delay of 2 ms moves the output ahead by 2 units; a negative
    // delay moves it back.
    const double dX = static_cast<double>(lDelayVel) * 16777216.0;
    m_llDelayPos = Trunc64(PerCycle(dX * ((m_dDelay + m_dSamplingDelay) + m_dShaftDelay), dT));
    m_llDelayPosWithoutUserDelay = Trunc64(PerCycle(dX * (m_dSamplingDelay + m_dShaftDelay), dT));

    // In 64 bits: a step near the 32-bit limit must stop at the target,
    // never wrap past it.
    const int64_t v = m_lInterneVirtVelocity, r = m_lOffsetVelocityRef24p8, s = m_lOffsetAcceleration24p8;
    if (v < r) {
      m_lInterneVirtVelocity = static_cast<int32_t>(v + s > r ? r : v + s);
    } else if (v > r) {
      m_lInterneVirtVelocity = static_cast<int32_t>(v - s < r ? r : v - s);
    }
    // Sums the offset velocity alone; the same share also goes into m_llPosition through the total
    // velocity below.
    m_llOffsetPosition = Add64(m_llOffsetPosition, Shift24(m_lInterneVirtVelocity));

    // The generator is advanced only while the phase is active, so a move in progress halts when
    // m_bPhaseActive goes false.
    m_lPhaseVelocity24p8 = m_bPhaseActive && m_pPhaseSg != nullptr ? PhaseIncrement() : 0;

    m_lInterneVelocity = Add32(Add32(m_lPhaseVelocity24p8, m_lInterneVirtVelocity), m_lEngageOutVelocity);
    m_llInterneVelocity = Shift24(m_lInterneVelocity);
    m_llPosition = Add64(m_llPosition, m_llInterneVelocity);
    if (m_llPeriode > 0) {
      // The period is tested on the sum with the delay, because that sum is what gets published.
      // With period 360, position 359.9 and delay 0.3, the sum 360.2 turns the position into -0.1
      // and the output into 0.2. A sum of exactly one period is left as it is.
      const int64_t llS = Add64(m_llPosition, m_llDelayPos);
      if (llS > m_llPeriode) {
        // One period at most is taken off or added per cycle. A position set to 1000 with period
        // 360 at standstill needs two cycles, by way of 640 to 280.
        m_llPosition = Add64(m_llPosition, -m_llPeriode);
      } else if (llS < 0) {
        m_llPosition = Add64(m_llPosition, m_llPeriode);
      }
    }
  }
  m_tPosVelTsc.dMechRefPos = static_cast<double>(Add64(m_llDelayPos, m_llPosition)) * m_dPosFactorInv;
  m_dPositionWithoutDelay = static_cast<double>(Add64(m_llDelayPosWithoutUserDelay, m_llPosition)) * m_dPosFactorInv;
  // The velocity and the time stamp are filled in only when the exchange is enabled; the two
  // positions above are refreshed in each cycle regardless.
  if (m_sPosVelTscXchg.GetEnable()) {
    m_tPosVelTsc.dMechPos = m_dPositionWithoutDelay;
    m_tPosVelTsc.dRefVelocity = TransformVelocityToUnits(m_lInterneVelocity);
    m_tPosVelTsc.ulTsc = m_pfnRtpClockBegin != nullptr ? m_pfnRtpClockBegin() : CL_TimeDiff::GetTsc();
    m_sPosVelTscXchg.Put(m_tPosVelTsc);
  }
}

// Advances the generator by one cycle and returns its step in 24.8 increments. The caller must
// have checked m_pPhaseSg for null.
int32_t CL_LogGeb::PhaseIncrement() {
  m_pPhaseSg->Cycle();
  const double x = m_dPhaseFactor24p8 * m_pPhaseSg->m_dVel;
  int64_t ll = Trunc64(x);
  // Carries the cut-off fraction over, so slow moves lose no distance. Steps of 372.827 give 372
  // with rest 0.827, then 373 with rest 0.654. Fraction and old rest are each below 1 in size, so
  // a single correction is enough.
  m_dRest += x - static_cast<double>(ll);
  if (m_dRest >= 1.0) {
    m_dRest -= 1.0;
    ll += 1;
  } else if (m_dRest <= -1.0) {
    m_dRest += 1.0;
    ll -= 1;
  }
  return static_cast<int32_t>(static_cast<uint64_t>(ll));
}

// Returns the first refusal in the order of the tests, otherwise the generator's own answer. The
// order matters: a NaN velocity gives -2, an infinite one passes that test and gives -103 further
// down.
int32_t CL_LogGeb::PhaseStart(double dPos, float fVel, float fAcc, float fDec, int32_t lMode) {
  // Written so that a NaN fails too.
  if (!(fVel > 0.0f)) return -2;
  if (!(fAcc > 0.0f) || !(fDec > 0.0f)) return -3;
  // The unsigned cast turns a negative mode into a large number, so one comparison refuses both
  // ends.
  if (static_cast<uint32_t>(lMode) > 3) return -4;
  // Refused as "PhaseRefPosition" refuses it: a NaN target would stay the
  // target, an infinite one would run the offset away without end.
  if (!(std::fabs(dPos) <= kPhaseRefPositionMax)) return -103;
  if (!std::isfinite(fVel) || !std::isfinite(fAcc) || !std::isfinite(fDec)) return -103;
  // Enabling clears the requests: a move started while disabled would be
  // lost with 0 answered.
  if (m_pPhaseSg == nullptr || !m_pPhaseSg->m_bEnable) return -5;
  return PhaseSgStart(dPos, fVel, fAcc, fDec, lMode);
}

// Needs a generator that exists; PhaseStart tests for that, and any other caller must do so too.
// The lock keeps another task from advancing the generator between the state test and Start.
int32_t CL_LogGeb::PhaseSgStart(double dPos, double dVel, double dAcc, double dDec, int32_t lMode) {
  taskLock();
  // The generator takes a new enable in its next cycle and drops every
  // request with it: a move started at start-up, right after the enable,
  // would be lost although accepted. Taking the enable now only moves it
  // to idle.
  if (m_pPhaseSg->m_bEnable && m_pPhaseSg->m_lState == CL_PhaseSg::STATE_DISABLED) m_pPhaseSg->Cycle();
  const int32_t r = m_pPhaseSg->Start(dPos, dVel, dAcc, dDec, lMode);
  taskUnlock();
  return r;
}

void CL_LogGeb::PhaseStop(float fDec) {
  if (m_pPhaseSg != nullptr) m_pPhaseSg->Stop(fDec);
}

double CL_LogGeb::GetVelocity() const { return TransformVelocityToUnits(m_lInterneVelocity); }

// Counterpart of TransformVelocityToUnits, cut toward zero: with the presets 10 units/s become
// 3728, which converts back to about 9.9993.
int32_t CL_LogGeb::UnitsSecToVelocity24_8(float fUnitsPerSec) const {
  return Trunc32Wrap(static_cast<float>(fUnitsPerSec * m_fVelFactor24p8));
}

double CL_LogGeb::TransformVelocityToUnits(int32_t lVelocity24p8) const {
  return static_cast<double>(lVelocity24p8) / static_cast<double>(m_fVelFactor24p8);
}

// Hands out the values last published by Cycle together with their age; null pointers are skipped.
// *pulTsc receives the current counter, not the stamp of the values, and *pdAgeUs is the
// difference between the two in microseconds.
int32_t CL_LogGeb::GetPosVelTime(double* pdPos, double* pdVel, uint32_t* pulTsc, double* pdAgeUs) {
  tPOS_VEL_TSC st;
  taskLock();
  m_sPosVelTscXchg.Get(st);
  // Read under the same lock as the values, so a task switch in between cannot make them look
  // older than they are.
  const uint32_t ulNow = CL_TimeDiff::GetTsc();
  taskUnlock();
  if (pdPos != nullptr) *pdPos = st.dMechRefPos;
  if (pdVel != nullptr) *pdVel = st.dRefVelocity;
  if (pulTsc != nullptr) *pulTsc = ulNow;
  // Unsigned: the age stays right across a wrap of the 32-bit counter.
  if (pdAgeUs != nullptr) *pdAgeUs = static_cast<double>(ulNow - st.ulTsc) * CL_TimeDiff::GetNsPerClock() / 1000.0;
  return 0;
}

// Tells by how many milliseconds the delay would change if the shaft delay were dropped (mode 1)
// or added (mode 2). With a master delay of 0.5 ms already in use, mode 1 gives -0.5 and mode 2
// gives 0. Other modes and a missing master value give 0.
double CL_LogGeb::GetPosDiffDelayMS(int32_t lMode) const {
  if (m_pdMasterShaftDelay == nullptr) return 0.0;
  if (lMode == 1) return m_dShaftDelay != 0.0 ? -*m_pdMasterShaftDelay : 0.0;
  if (lMode == 2) return m_dShaftDelay == 0.0 ? *m_pdMasterShaftDelay : 0.0;
  return 0.0;
}

void CL_LogGeb::SetDelays(double dSamplingDelayMs, double dShaftDelayMs) {
  // Takes effect in the next enabled cycle, which works out the delay distances anew.
  m_dSamplingDelay = dSamplingDelayMs;
  m_dShaftDelay = dShaftDelayMs;
}

// Points into this object: the value changes with each cycle, and the pointer is valid only as
// long as the object lives.
double* CL_LogGeb::GetPositionRef() { return &m_tPosVelTsc.dMechRefPos; }

void CL_LogGeb::SetPosAbsPhase(double dPos) {
  if (m_pPhaseSg != nullptr) m_pPhaseSg->SetPosAbs(dPos);
}
void CL_LogGeb::SetPosRelPhase(double dDelta) {
  if (m_pPhaseSg != nullptr) m_pPhaseSg->SetPosRel(dDelta);
}
void CL_LogGeb::SetPosAbsCoupling(double dPos) {
  if (m_pEngage != nullptr) m_pEngage->SetPosAbs(dPos);
}
void CL_LogGeb::SetPosRelCoupling(double dDelta) {
  if (m_pEngage != nullptr) m_pEngage->SetPosRel(dDelta);
}

void CL_LogGeb::SetPosAbs(double dPos) {
  taskLock();
  // The output is position plus delay, so the delay is taken off here to make the output equal
  // dPos. For dPos 100 and a delay of 2 units, 98 is stored.
  m_llPosition = Add64(Trunc64(dPos * m_dPosFactor), -m_llDelayPos);
  m_tPosVelTsc.dMechRefPos = dPos;
  // Leaves out only the share of the user delay. If that is 1.5 of the 2 units, the result is
  // 98.5, the same value the next cycle would form from 98 and the remaining 0.5.
  m_dPositionWithoutDelay =
      dPos - static_cast<double>(Add64(m_llDelayPos, -m_llDelayPosWithoutUserDelay)) * m_dPosFactorInv;
  taskUnlock();
}

void CL_LogGeb::SetPosRel(double dDelta) {
  taskLock();
  // The delay needs no correction here, as it is contained in the output both before and after the
  // shift.
  m_llPosition = Add64(m_llPosition, Trunc64(dDelta * m_dPosFactor));
  m_tPosVelTsc.dMechRefPos += dDelta;
  m_dPositionWithoutDelay += dDelta;
  // Copied under the lock so that the slow printf can run after it, without holding up other
  // tasks.
  const double dPos = m_tPosVelTsc.dMechRefPos;
  taskUnlock();
  if ((g_ulKel7TestSwitch & 0x200u) != 0)
    printf("CL_LogGeb::SetPosRel(dWert=%f) -> m_tPosVelTsc.dPos=%f\n", dDelta, dPos);
}

// Sets only the sum of the offset velocity; the axis position and the published values stay as
// they are.
void CL_LogGeb::SetPosAbsVirtuell(double dPos) { m_llOffsetPosition = Trunc64(dPos * m_dPosFactor); }

// Reads without a lock, so values printed together may come from different cycles.
void CL_LogGeb::Show() {
  printf("L_ENC 0x%08x %s\n", static_cast<unsigned>(GibLogAdr()), GibName());
  printf("  OffsetVelocity24p8 %d (%.3f units/s)  Velocity24p8 %d  EngageVelocity24p8 %d\n",
         static_cast<int>(m_lInterneVirtVelocity), TransformVelocityToUnits(m_lInterneVirtVelocity),
         static_cast<int>(m_lInterneVelocity), static_cast<int>(m_lEngageOutVelocity));
  printf("  Position %f  PositionWithoutDelay %f  Rest %f\n", m_tPosVelTsc.dMechRefPos, m_dPositionWithoutDelay,
         m_dRest);
  printf("  GearFactor %f  GearRefFactor %f  FirstCycleAfterDisable %d\n", m_dGearFactor, m_dGearRefFactor,
         m_bFirstCycleAfterDisable ? 1 : 0);
  if (m_pEncFilter != nullptr) m_pEncFilter->ShowFilter();
}
