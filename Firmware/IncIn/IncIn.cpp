/*
 * Turns the 16-bit counter of an incremental encoder into a position within one revolution and a
 * filtered velocity, and offers both with their settings as parameters. The constructor registers
 * the parameters, the two Init methods then find the parent board or terminal and derive the
 * scaling factors, and after that Cycle does the work once per call. Cycle takes a counter
 * difference, scales it to a normalised velocity, filters it and releases it only in state 3. A
 * track error switches Cycle to a deceleration ramp if one is configured. Enabling, disabling and
 * resetting act on the same members that Cycle reads and writes.
 */
#include "IncIn.h"

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <new>

#include "CmpIoMgr.h"
#include "Diag.h"
#include "DiagProperties.h"
#include "EncFilter.h"
#include "EncSource.h"
#include "Global.h"
#include "IncInPar.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "ObjVerwParNameContr.h"
#include "Quorvane.h"
#include "TolbusVQ5Enc1Itf.h"
#include "regAccess.h"
#include "taskLib.h"

namespace {

const Kel7ParMethode kNone = nullptr;
constexpr double kDMin = 2.2e-308, kDMax = 1.7e+308;
constexpr unsigned kNameSize = 41;
// The top byte of a logical address carries the object type, which is what the parent check
// compares.
constexpr uint32_t kTypMask = 0xFF000000u;
constexpr RTS_UI16 kControllerModuleType = 0x1000;

// The first device above the input's connectors (its own and the buses
// between are skipped) is the controller.
bool BelowControllerConnector(const IoConfigConnector* pConnector) {
  // Climbs from the given connector towards the root and decides at the first one that is neither
  // a bus nor of the input's own type. Running out of fathers, or starting with null, gives false.
  for (const IoConfigConnector* p = pConnector; p != nullptr; p = p->pFather.get()) {
    const bool bBus = (p->wType & 0xC000) == 0xC000;
    if (!bBus && (p->wType & 0xFF) != (CL_IncIn::kTyp >> 24)) return p->wType == kControllerModuleType;
  }
  return false;
}

// Adds in unsigned arithmetic so that the running sums wrap around instead of hitting undefined
// signed overflow: INT32_MAX plus 1 becomes INT32_MIN.
int32_t Add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Truncates toward zero into 32 bits; beyond the range (or NaN) held at
// the range's end instead of converting undefined.
int32_t Trunc32(double d) {
  // The negated comparison also catches NaN, which returns 0; only real values at or below the
  // lower limit return INT32_MIN.
  if (!(d > -2147483648.0)) return d != d ? 0 : INT32_MIN;
  if (d >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(d);
}

}  // namespace

CL_IncIn::CL_IncIn(S_LogicalAddress stLogAdr) : CL_Kel7ObjMitPar(stLogAdr, kParAnzahl) {
  // Made by its device component without a type controller: the names of
  // its parameters go to a table of its own.
  if (m_pObjVerwParNameContr == nullptr) {
    m_pObjVerwParNameContr = new (std::nothrow) CL_ObjVerwParNameContr(kParAnzahl);
    m_pOwnNameContr = m_pObjVerwParNameContr;
  }
  m_pDiag = new (std::nothrow)
      CL_DiagProperties(GibLogAdr(), this, true, 0, 0x7FFFFFFF, 0, par(0x77), "AD", "DiagClass", 0, 0x7FFFFFFF, 0,
                        par(0x0F), "AD", "DiagCode", 40, par(0x11), "AD", "DiagMsg", "", 15, par(0x79), "AD",
                        "DiagExtMsg", "", par(0x78), "AD", "DiagSource", static_cast<int>(0xFFFF0000u));
  m_pEncFilter = new (std::nothrow)
      CL_EncFilter(this, {{0, 1024, 0, par(0x04), "EF", "Filter"},
                          {0, 1, 1, par(0x0C), "ED", "FilterPosCorrEnable"},
                          {1, 1024, 1, par(0x0D), "EF", "FilterUsedScanCycle"},
                          {INT32_MIN, INT32_MAX, 0, par(0x87), "AD", "AdjustVelocity24p8"},
                          {INT32_MIN, INT32_MAX, 0, par(0x88), "AD", "LastMeanVelocity24p8"},
                          {INT32_MIN, INT32_MAX, 0, par(0x89), "AD", "UsedScanCycleRest"}});
  // Without these two helpers the constructor stops before any parameter is registered.
  if (m_pDiag == nullptr || m_pEncFilter == nullptr) {
    _assert_suspend("CL_IncIn: no memory for the diagnosis or the filter\n");
    return;
  }
  Reset();
  // Reset leaves these sums alone, so they are cleared separately here and in SetEnable.
  m_lVelocityIncSum = m_lVelocityNormSum = m_lVelocity24p8Sum = 0;
  Neu(new (std::nothrow) CL_IncInParEnable(this, par(0x01)));
  Neu(new (std::nothrow) CL_IncInParFeedConstant(this, par(0x02)));
  Neu(new (std::nothrow) CL_IncInParDirection(this, par(0x03)));
  Neu(new (std::nothrow) CL_IncInParCheckOff(this, par(0x05)));
  Neu(new (std::nothrow) CL_IncInParResolution(this, par(0x06)));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(kDMin, kDMax, 0.0, par(0x07), "AF", "Position", this,
                                          Kel7Methode(&CL_IncIn::GetEncoderPositionPar), kNone, this, nullptr));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(kDMin, kDMax, 0.0, par(0x08), "AF", "Velocity", this,
                                          Kel7Methode(&CL_IncIn::GetVelocityPar), kNone, this, nullptr));
  Neu(new (std::nothrow) CL_IncInParZeroTrackStart(this, par(0x09)));
  Neu(new (std::nothrow) CL_Kel7BoolPar(false, par(0x0A), "AD", "ZeroTrackDetected", this, &m_bZeroTrackDetected,
                                        kNone, kNone, nullptr, nullptr));
  // The pointer is kept because SetErrorDeceleration passes its adjusted value on through this
  // parameter.
  m_pErrorDecelerationPar = new (std::nothrow)
      CL_Kel7FloatPar(0.0f, 100000000.0f, 0.0f, par(0x0B), "EF", "ErrorDeceleration", this, &m_rErrorDeceleration,
                      kNone, Kel7Methode(&CL_IncIn::SetErrorDeceleration), nullptr, this);
  Neu(m_pErrorDecelerationPar);
  Neu(new (std::nothrow) CL_Kel7Int32Par(0, 3, 0, par(0x0E), "AD", "State", this, &m_lState, kNone, kNone, nullptr,
                                         nullptr));
  Neu(new (std::nothrow) CL_Kel7BoolPar(false, par(0x13), "EF", "ZeroTrackCheckOff", this, &m_bCheckOffZeroTrack,
                                        kNone, Kel7Methode(&CL_IncIn::SetCheckOffZeroBase), nullptr, this));
  Neu(new (std::nothrow) CL_Kel7StringPar(kNameSize, par(0x14), "ED", "Name", this, const_cast<char*>(GibName()),
                                          kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Int32Par(-20000, 20000, 0, par(0x7A), "EF", "InVelocityInc", this, &m_lInVelocityInc,
                                         kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Int16Par(-32768, 32767, 0, par(0x7B), "AD", "PositionInc", this, &m_wPositionInc,
                                         kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Int16Par(-32768, 32767, 0, par(0x7C), "AD", "OldPositionInc", this,
                                         &m_wOldPositionInc, kNone, kNone, nullptr, nullptr));
  // These parameters expose intermediate values of Cycle directly from the members, without a read
  // or write method in between.
  const struct {
    int lNummer;
    const char* pcName;
    int32_t* pl;
  } aView[] = {{0x7D, "VelocityInc", &m_lVelocityInc},       {0x7E, "VelocityNorm", &m_lVelocityNorm},
               {0x7F, "Velocity24p8", &m_lVelocity24p8},     {0x80, "Remainder19", &m_lRemainder19},
               {0x81, "VelocityIncSum", &m_lVelocityIncSum}, {0x82, "VelocityNormSum", &m_lVelocityNormSum},
               {0x83, "Velocity24p8Sum", &m_lVelocity24p8Sum}};
  for (const auto& v : aView)
    Neu(new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, 0, par(v.lNummer), "AD", v.pcName, this, v.pl, kNone,
                                           kNone, nullptr, nullptr));
  // The parameters wrote their defaults; the input starts disabled.
  m_bEnable = 0;
  m_lResolution4 = 4 * m_lResolution;
}

// The name table is deleted only if this object made it. The inherited pointer is cleared first,
// so the base destructor, which runs afterwards, does not find a freed table.
CL_IncIn::~CL_IncIn() {
  delete m_pEncFilter;
  delete m_pDiag;
  if (m_pObjVerwParNameContr == m_pOwnNameContr) m_pObjVerwParNameContr = nullptr;
  delete m_pOwnNameContr;
}

// Recomputes both scaling factors and has to run after each change of feed constant or resolution.
// With a feed constant of 360 and 1000 lines, one of the 4000 increments is worth 0.09. The lock
// keeps other tasks from running between the two assignments.
void CL_IncIn::SetData() {
  const double dT = EncCycleTimeMs();
  taskLock();
  m_fVelocityFactor = static_cast<float>(static_cast<double>(m_fFeedConstant) * 1000.0 /
                                         (static_cast<double>(kEncWordPerRevolutionPerCycle) * dT));
  m_dPositionFactor = static_cast<double>(m_fFeedConstant) / m_lResolution4;
  taskUnlock();
}

// The lock is held across the members and the factors, so no other task sees a new resolution with
// an old factor. SetData locks again inside, which works because taskLock calls nest and each
// needs its own taskUnlock.
int32_t CL_IncIn::SetResolution(int32_t lLines) {
  taskLock();
  m_lResolution = lLines;
  m_lResolution4 = 4 * lLines;
  SetData();
  taskUnlock();
  return 0;
}

int32_t CL_IncIn::SetFeedConstant(float fFeedConstant) {
  taskLock();
  m_fFeedConstant = fFeedConstant;
  SetData();
  taskUnlock();
  return 0;
}

int32_t CL_IncIn::SetDirection(bool b) {
  m_bDirection = b ? 1 : 0;
  return 0;
}

// Acts only on a change, so enabling twice does not clear sums or diagnosis. m_bEnable becomes 1
// last, when the counter base is already set. After a disable the sums stay readable until the
// next enable.
int32_t CL_IncIn::SetEnable(bool b) {
  if (b && m_bEnable == 0) {
    ResetDiag();
    m_lVelocityIncSum = m_lVelocityNormSum = m_lVelocity24p8Sum = 0;
    // The counter ran on while the input was off: the first sample counts
    // the motion since now, not the whole counter against the 0 left by
    // the disable.
    if (m_puwCounter != nullptr) m_wPositionInc = m_wOldPositionInc = static_cast<int16_t>(regRead16(m_puwCounter));
    m_bEnable = 1;
  } else if (!b && m_bEnable != 0) {
    m_bEnable = 0;
    Reset();
  }
  return 0;
}

// Clears the motion values and lets Cycle take the index step again. The state, the track error
// and the detected flag are left as they are.
void CL_IncIn::Reset() {
  if (m_pEncFilter != nullptr) m_pEncFilter->Reset();
  m_wPositionInc = m_wOldPositionInc = 0;
  m_lEncoderPositionInc = m_lVelocityInc = m_lRemainder19 = m_lVelocityNorm = m_lVelocity24p8 = 0;
  m_bZeroTrackStart = 0;
  m_ucOldStatusZeroTrak = 0;
}

double CL_IncIn::GetEncoderPosition() const { return m_lEncoderPositionInc * m_dPositionFactor; }

// The buffer must hold a double; copying bytes means it need not be aligned for one.
int32_t CL_IncIn::GetEncoderPositionPar(void* pBuffer) {
  const double d = GetEncoderPosition();
  std::memcpy(pBuffer, &d, sizeof d);
  return 0;
}

double CL_IncIn::GetVelocity() const { return m_lVelocity24p8 * static_cast<double>(m_fVelocityFactor); }

int32_t CL_IncIn::GetVelocityPar(void* pBuffer) {
  const double d = GetVelocity();
  std::memcpy(pBuffer, &d, sizeof d);
  return 0;
}

// Converts a deceleration per second squared into the change of the 24.8 velocity word per cycle;
// the 1000000 turns the squared milliseconds into seconds. With a 1 ms cycle and a feed constant
// of 360, a value of 1000 gives 372, while 2 gives 0.745 and is cut to 0.
int32_t CL_IncIn::DecelerationStep(float fDeceleration) const {
  const double dT = EncCycleTimeMs();
  return Trunc32(static_cast<double>(fDeceleration) * dT * dT * 524288.0 * 256.0 /
                 (1000000.0 * static_cast<double>(m_fFeedConstant)));
}

int32_t CL_IncIn::SetErrorDeceleration(void* pBuffer) {
  float f;
  std::memcpy(&f, pBuffer, sizeof f);
  // Too small to change the word by one unit a cycle: a stop at once. A
  // value out of range goes to the checked write as it is, to be refused
  // there, not turned into a valid stop.
  if (f >= 0.0f && f <= 100000000.0f && DecelerationStep(f) == 0) f = 0.0f;
  return m_pErrorDecelerationPar != nullptr ? m_pErrorDecelerationPar->SchreibPar(&f) : -105;
}

int32_t CL_IncIn::SetCheckOffZeroBase(void* pBuffer) {
  SetCheckOffZeroTrack(*static_cast<const uint8_t*>(pBuffer) != 0);
  return 0;
}

// The error flag lasts until ResetDiag. State 0 makes Cycle output zero velocity when no ramp is
// configured, and Cycle itself does not leave it, since it only moves between 2 and 3.
void CL_IncIn::ProcessTrackStatus() {
  m_bTrackError = 1;
  m_lState = 0;
}

void CL_IncIn::ResetDiag() {
  if (m_pDiag != nullptr) m_pDiag->ResetDiag();
  m_bTrackError = 0;
  // In state 3 the detected index is kept, so acknowledging a diagnosis does not lose the
  // reference during operation.
  if (m_lState != 3) {
    m_bZeroTrackDetected = 0;
    m_bZeroTrackStart = 0;
  }
}

// Finds out from the parent's type what the input is attached to and stores the matching pointer.
// An unsuitable parent is only reported as a message; the return value is 0 on every path.
int32_t CL_IncIn::InitAfterSetFatherObject() {
  CL_Kel7ParZugriffe* pParent = GetObjParent();
  if (pParent == nullptr) {
    // While the boot's stand-in plays the controller, the controller's
    // connector has no object to be the parent: an input configured below
    // it still belongs to the board.
    if (BelowControllerConnector(m_pIoDrvConnector)) m_pQuorvane = g_pQuorvane;
    return 0;
  }
  const uint32_t ulTyp = static_cast<uint32_t>(pParent->GibLogAdr()) & kTypMask;
  // The three accepted types give the numbers 1 to 3, for example 0x74 - 0x72 = 2. The terminal is
  // the parent's parent, and its pointer becomes null if the object does not implement the
  // interface.
  if (ulTyp == 0x73000000u || ulTyp == 0x74000000u || ulTyp == 0x75000000u) {
    m_ulNummer = (ulTyp >> 24) - 0x72;
    CL_Kel7ParZugriffe* pTerminal = pParent->GetObjParent();
    if (pTerminal != nullptr && (static_cast<uint32_t>(pTerminal->GibLogAdr()) & kTypMask) == 0x72000000u)
      m_pTolbusVQ5Enc1 = dynamic_cast<CL_TolbusVQ5Enc1Itf*>(pTerminal);
    return 0;
  }
  // The board object, or the controller object at its own address (the
  // stand-in keeps the controller's).
  if (ulTyp == 0x82000000u || (g_pQuorvane != nullptr && pParent == g_pQuorvane)) {
    m_pQuorvane = g_pQuorvane;
    return 0;
  }
  if (g_pDiag != nullptr) {
    char ac[80];
    std::snprintf(ac, sizeof ac, "Wrong GetObjParent()->GibLogAdr() %s", "InitAfterSetFatherObject");
    g_pDiag->InsertMsgText(307, GibStLogAdr(), GLOBAL_MSG_TYPE_DEFAULT, ac);
  }
  return 0;
}

// Runs once the parameters have their values: the factors are derived from them and the two check
// settings go through their setters. The index step in Cycle stays blocked until m_ucTrackEnable
// is set here.
int32_t CL_IncIn::InitAfterSetPar() {
  SetData();
  SetCheckOff(m_bCheckOff != 0);
  SetCheckOffZeroTrack(m_bCheckOffZeroTrack != 0);
  m_ucTrackEnable = 1;
  return 0;
}

// Brings the position back into 0 to m_lResolution4 - 1 with a single correction, so the step just
// added must not exceed one revolution. With 4000 increments, 4010 becomes 10 and -15 becomes
// 3985.
void CL_IncIn::Revolution() {
  if (m_lEncoderPositionInc >= m_lResolution4)
    m_lEncoderPositionInc -= m_lResolution4;
  else if (m_lEncoderPositionInc < 0)
    m_lEncoderPositionInc += m_lResolution4;
}

// Lowers the last velocity by a fixed step per cycle and advances the position by calculation,
// because the counter is not read during a track error. With a step of 372, a velocity of 1000
// goes to 628, 256 and then 0.
void CL_IncIn::ErrorRamp() {
  if (!(m_rErrorDeceleration > 0.0f) || m_lVelocity24p8 == 0) return;
  const int32_t lDec = DecelerationStep(m_rErrorDeceleration);
  // Widened to 64 bits because the absolute value of INT32_MIN does not fit into 32. Stopping at
  // equality or below keeps the ramp from crossing zero and reversing.
  if (std::llabs(static_cast<long long>(m_lVelocity24p8)) <= std::llabs(static_cast<long long>(lDec)))
    m_lVelocity24p8 = 0;
  else if (m_lVelocity24p8 >= 1)
    m_lVelocity24p8 -= lDec;
  else
    m_lVelocity24p8 += lDec;
  // Shifting by 8 drops the fraction, and 2 to the power of 19 units make a revolution. A word of
  // 33554432 becomes 131072, a quarter turn, or 1000 of 4000 increments.
  const double dInc = static_cast<double>(m_lResolution4) * static_cast<double>(m_lVelocity24p8 >> 8) *
                      std::ldexp(1.0, -19);
  m_lEncoderPositionInc += Trunc32(dInc);
  Revolution();
}

void CL_IncIn::Cycle() {
  if (m_bEnable != 1) {
    m_lVelocity24p8 = 0;
    return;
  }
  // The ramp replaces the whole sampling path, so filter, state and sums stand still meanwhile.
  if (m_rErrorDeceleration != 0.0f && m_bTrackError != 0) {
    ErrorRamp();
    return;
  }
  bool bRestart = false;
  // Taken once after a Reset, when the index has been seen. m_lVelocityInc keeps its previous
  // value, because a difference across the counter's restart would be no real motion.
  if (GetZeroTrackDetected() && m_ucOldStatusZeroTrak == 0 && m_ucTrackEnable != 0) {
    if (m_puwCounter != nullptr) m_wPositionInc = static_cast<int16_t>(regRead16(m_puwCounter));
    // The counter restarted at the index: its reading is the distance from
    // the index, which may be more than a revolution (few lines, or the
    // index seen late), so it is reduced whole into the revolution.
    const int32_t lFromIndex = m_bDirection == 1 ? m_wPositionInc : -static_cast<int32_t>(m_wPositionInc);
    // The remainder keeps the sign of the dividend, hence the correction below. With 4000
    // increments, 4100 gives 100, and -4100 gives -100 and then 3900.
    m_lEncoderPositionInc = lFromIndex % m_lResolution4;
    if (m_lEncoderPositionInc < 0) m_lEncoderPositionInc += m_lResolution4;
    m_ucOldStatusZeroTrak = 1;
    bRestart = true;
  } else if (m_pEncFilter->GetUsedScanCycle() == 1) {
    m_wOldPositionInc = m_wPositionInc;
    if (m_puwCounter != nullptr) m_wPositionInc = static_cast<int16_t>(regRead16(m_puwCounter));
    // Subtracting unsigned and casting to 16 signed bits survives a counter wrap: from 65530 to 4
    // gives 10. This holds while the motion between samples stays below 32768 increments.
    const uint16_t uwNew = static_cast<uint16_t>(m_wPositionInc), uwOld = static_cast<uint16_t>(m_wOldPositionInc);
    const int16_t d = static_cast<int16_t>(m_bDirection == 1 ? uwNew - uwOld : uwOld - uwNew);
    m_lVelocityInc = d;
    m_lEncoderPositionInc += d;
    Revolution();
  }
  // The remainder of the division is carried into the next cycle, so slow motion is not lost to
  // truncation. A total of 10007 over 4000 gives 2 and carries 2007. m_lResolution4 must not be 0
  // here.
  m_dlVelocity19 = static_cast<int64_t>(m_lVelocityInc) * kEncIncrementsPerRevolution + m_lRemainder19;
  m_lRemainder19 = static_cast<int32_t>(m_dlVelocity19 % m_lResolution4);
  m_lVelocityNorm = static_cast<int32_t>(m_dlVelocity19 / m_lResolution4);
  m_lVelocity24p8 = m_pEncFilter->GetVel24p8(m_lVelocityNorm, bRestart);
  const int32_t lState = m_lState;
  // The filter has already run, so its history continues while the output is held at zero. The
  // state was read before the sync check: the cycle that moves from 2 to 3 still outputs zero, and
  // the one that loses sync still outputs its velocity.
  if (lState != 3) m_lVelocity24p8 = 0;
  const bool bSync = CL_Quorvane::GetSercosSyncState();
  if (bSync && lState == 2) m_lState = 3;
  if (!bSync && lState == 3) m_lState = 2;
  m_lVelocityIncSum = Add32(m_lVelocityIncSum, m_lVelocityInc);
  m_lVelocityNormSum = Add32(m_lVelocityNormSum, m_lVelocityNorm);
  m_lVelocity24p8Sum = Add32(m_lVelocity24p8Sum, m_lVelocity24p8);
}

// Prints the members one after another without a lock, so values from different cycles can appear
// together if Cycle runs in between.
void CL_IncIn::Show() {
  printf("CL_IncIn::Show\n==================================\n");
  printf("m_bEnable %u m_fFeedConstant %f m_bDirection %u m_bCheckOff %u m_bCheckOffZeroTrack %u\n", m_bEnable,
         static_cast<double>(m_fFeedConstant), m_bDirection, m_bCheckOff, m_bCheckOffZeroTrack);
  printf("m_lResolution %d m_lResolution4 %d m_bZeroTrackStart %u m_bZeroTrackDetected %u m_ucTrackEnable %u\n",
         m_lResolution, m_lResolution4, m_bZeroTrackStart, m_bZeroTrackDetected, m_ucTrackEnable);
  printf("m_puwCounter %p m_ulNummer %u m_fVelocityFactor %f m_dPositionFactor %f\n",
         const_cast<uint16_t*>(m_puwCounter), m_ulNummer, static_cast<double>(m_fVelocityFactor), m_dPositionFactor);
  printf("m_wPositionInc %d m_wOldPositionInc %d m_lEncoderPositionInc %d m_lVelocityInc %d\n", m_wPositionInc,
         m_wOldPositionInc, m_lEncoderPositionInc, m_lVelocityInc);
  printf("m_lRemainder19 %d m_lVelocityNorm %d m_lVelocity24p8 %d m_ucOldStatusZeroTrak %u\n", m_lRemainder19,
         m_lVelocityNorm, m_lVelocity24p8, m_ucOldStatusZeroTrak);
  printf("sums %d %d %d m_bTrackError %u m_lState %d m_rErrorDeceleration %f\n", m_lVelocityIncSum,
         m_lVelocityNormSum, m_lVelocity24p8Sum, m_bTrackError, m_lState, static_cast<double>(m_rErrorDeceleration));
  printf("m_pQuorvane %p m_pTolbusVQ5Enc1 %p m_pEncFilter %p\n", static_cast<void*>(m_pQuorvane),
         static_cast<void*>(m_pTolbusVQ5Enc1), static_cast<void*>(m_pEncFilter));
  ShowParTab(0, 0);
  if (m_pDiag != nullptr) m_pDiag->ShowProperties();
}
