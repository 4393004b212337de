/*
 * Decides each cycle whether a position lies in a switching window, or starts a timed pulse on
 * entry, and merges the result into the track's combined value. A switch must register with its
 * parent track before Init applies the buffered enable. EvaluateAll then runs Rule for the enabled
 * switches, whose pulse countdown and arming persist between cycles.
 */
#include "CamSwitch.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "CamTrack.h"
#include "Global.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"


namespace {

constexpr unsigned kNameSize = 41;
constexpr int32_t par(int lNummer) { return CL_CamSwitch::kTyp | lNummer; }

// Outside compares false both ways, so a NaN is never inside.
bool inside(double p, double on, double off) {
  if (off > on) return on <= p && p < off;
  // The window wraps: with on 350 and off 10, positions 355 and 5 are inside, while 10 is not
  // because the off edge is exclusive.
  if (off < on) return p < off || p >= on;
  return p == on;
}

}  // namespace

CL_CamSwitch::CL_CamSwitch(int32_t lLogAdr, int32_t /*lIndex*/, CL_ObjVerwIdContr* pContr)
    : CL_Kel7ObjMitPar(lLogAdr, kParAnzahl, pContr) {
  SchreibName(kTyp, "CAMSWI");
  const Kel7ParMethode kNone = nullptr;
  Neu(new (std::nothrow) CL_Kel7BoolPar(false, par(1), "EF", "Enable", this, &m_ucEnable, kNone,
                                        Kel7Methode(&CL_CamSwitch::SchreibParEnable), nullptr, this));
  Neu(new (std::nothrow) CL_Kel7Int32Par(0, 1, 0, par(2), "EF", "Mode", this, &m_lMode, kNone, kNone, nullptr,
                                         nullptr));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(-999999.999, 999999.999, 0.0, par(3), "EF", "OnPosition", this,
                                          &m_dOnPosition, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(-999999.999, 999999.999, 0.0, par(4), "EF", "OffPosition", this,
                                          &m_dOffPosition, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Uint16Par(1, 10000, 10, par(5), "EF", "PulseDuration", this, &m_uwPulseDuration,
                                          kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7StringPar(kNameSize, par(6), "ED", "Name", this, const_cast<char*>(GibName()), kNone,
                                          kNone, nullptr, nullptr));
}

CL_CamSwitch::~CL_CamSwitch() = default;

int32_t CL_CamSwitch::InitAfterSetFatherObject() {
  m_pCamTrack = dynamic_cast<CL_CamTrack*>(GetObjParent());
  // Without a track, or beyond its 32 places, the switch stays unregistered
  // (index -1) and is never evaluated.
  m_lIndex = m_pCamTrack != nullptr ? m_pCamTrack->SetCamSwitch(this) : -1;
  return 0;
}

void CL_CamSwitch::Init() {
  // Set first, because SchreibParEnable would otherwise only buffer the value again. The index
  // must already be assigned, or the enable is dropped.
  m_bInitDone = true;
  uint8_t uc = m_ucBufferedEnable;
  SchreibParEnable(&uc);
}

int32_t CL_CamSwitch::SchreibParEnable(void* pBuffer) {
  uint8_t uc;
  std::memcpy(&uc, pBuffer, 1);
  if (!m_bInitDone) {
    m_ucBufferedEnable = uc;
    return 0;
  }
  // An unregistered switch has no bit of its own: nothing to change.
  if (m_pCamTrack == nullptr || m_lIndex < 0 || m_lIndex >= kCamSwitchesPerTrack) return 0;
  uint32_t ul = m_pCamTrack->m_ulCamSwitchEnable;
  const uint32_t ulBit = 1u << m_lIndex;
  ul = uc == 1 ? (ul | ulBit) : (ul & ~ulBit);
  m_pCamTrack->SchreibParCamSwitchEnable(ul);
  return 0;
}

void CL_CamSwitch::SchreibEnable(uint32_t ulValue) {
  // Needs the old state, so it precedes the assignment. The pulse is dropped but m_bArmed is kept:
  // re-enabled inside a window that has already fired, the switch waits until it sees the position
  // outside.
  if ((ulValue & 1u) != 0 && m_ucEnable == 0) Reinit();
  m_ucEnable = static_cast<uint8_t>(ulValue);
}

// In whole microseconds: in doubles a whole multiple (60 ms at 10 ms)
// would come out just below and lose a cycle.
int32_t CL_CamSwitch::PulseCount(uint16_t uwPulseMs, double dT) {
  const int64_t llT = std::llround(dT * 1e6);
  if (llT <= 0) return 1;
  // 60 ms at 10 ms gives 70000 / 10000 = 7; the caller takes one off, leaving six cycles on. 5 ms
  // gives 1, and the starting cycle is still on.
  return static_cast<int32_t>((static_cast<int64_t>(uwPulseMs) * 1000 + llT) / llT);
}

// Inlined into the track's loop: a call per switch would cost as much as
// the rule itself.
[[gnu::always_inline]] inline bool CL_CamSwitch::Rule(const S_CamSwitchInput& in, bool bActive) {
  const bool bPulse = m_lMode == 1;
  if (!bPulse && bActive) return true;
  if (bPulse && m_bPulseActive) {
    // The window is not looked at while a pulse runs, so re-arming needs a later cycle that finds
    // the position outside.
    if (--m_lPulseCounter > 0) return true;
    m_bPulseActive = false;
    return bActive;
  }
  // Moves the edge ahead by the travel during the delay: at 100 units/s and 0.02 s, 50 becomes 48;
  // at -100 units/s it becomes 52.
  double dOn = m_dOnPosition - in.dOnDelay * in.dVel;
  double dOff = m_dOffPosition - in.dOffDelay * in.dVel;
  // Unequal delays can push the edges past each other: 10 and 12 with only a 0.05 s off delay at
  // 100 units/s become 10 and 7, which inside() would take for a wrapped window. Tested before the
  // reduction, which may itself swap them.
  const bool bOriented =
      (dOff > dOn && m_dOffPosition > m_dOnPosition) || (dOff < dOn && m_dOffPosition < m_dOnPosition);
  if (!bOriented) return bActive;
  if (in.dPeriode != 0.0) {
    dOn = CL_CamTrack::Reduce(dOn, in.dPeriode);
    dOff = CL_CamTrack::Reduce(dOff, in.dPeriode);
  }
  const bool bIn = inside(in.dPos, dOn, dOff);
  if (!bPulse) return bIn ? true : bActive;
  if (!bIn) {
    m_bArmed = true;
    return bActive;
  }
  if (!m_bArmed) return bActive;
  m_lPulseCounter = PulseCount(m_uwPulseDuration, in.dT) - 1;
  m_bPulseActive = true;
  m_bArmed = false;
  return true;
}

bool CL_CamSwitch::Evaluate(const S_CamSwitchInput& in, bool bActive) { return Rule(in, bActive); }

bool CL_CamSwitch::EvaluateAll(CL_CamSwitch* const* apSwitch, int32_t lCount, uint32_t ulMask,
                               const S_CamSwitchInput& in) {
  bool bActive = false;
  // A masked-out switch is not run, so its pulse countdown stands still. lCount must not exceed
  // 32, the width of the mask.
  for (int32_t i = 0; i < lCount; i++)
    if (((ulMask >> i) & 1u) != 0 && apSwitch[i] != nullptr) bActive = apSwitch[i]->Rule(in, bActive);
  return bActive;
}

void CL_CamSwitch::Show() {
  printf("CamSwitch 0x%08X \"%s\" index %d track %p", static_cast<unsigned>(GibLogAdr()), GibName(),
         static_cast<int>(m_lIndex), static_cast<void*>(m_pCamTrack));
  if (m_pCamTrack != nullptr)
    printf(" 0x%08X \"%s\"", static_cast<unsigned>(m_pCamTrack->GibLogAdr()), m_pCamTrack->GibName());
  printf("\n");
}
