/*
 * Turns the velocity word of a master encoder into pulses of an encoder terminal's incremental
 * output. In programmed mode Cycle scales the word to counts, compares the target with the counter
 * read back and sends a frequency; in direct mode the terminal passes input 2 on by itself and the
 * frequency sent is 0. InitAfterSetFatherObject must find the terminal before InitAfterSetPar
 * programs it, and InitAfterIecProgLoaded then routes it and sets m_bModeSet, without which Cycle
 * does nothing. SetDiag stops the output on a bus fault, and ResetDiag repeats the last two steps
 * in a task of its own. Settings shared with the cycle change under taskLock.
 */
#include "IncOut.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Diag.h"
#include "EncSource.h"
#include "ErrorController.h"
#include "Global.h"
#include "IncIn.h"
#include "IncInContr.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "ObjVerwParNameContr.h"
#include "Quorvane.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCErrors.h"
#include "TolbusProtocol.h"
#include "TolbusVQ5Enc1Itf.h"
#include "regAccess.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

const Kel7ParMethode kNone = nullptr;
constexpr double kDMin = 2.2e-308, kDMax = 1.7e+308;
constexpr unsigned kNameSize = 41;
constexpr uint32_t kTypMask = 0xFF000000u;
constexpr uint32_t kTypX4 = 0x75000000u;
constexpr uint32_t kTypTerminal = 0x72000000u;
constexpr uint32_t kModuleTolbusMaster = 0x8053;
constexpr uint32_t kModuleTerminal = 0x8072;
constexpr int32_t kCodeFatalBusError = 246;
constexpr int32_t kCodeConfigError = 271;
constexpr int32_t kCodeFreqOverrun = 266;
constexpr uint32_t kBitBusError = 8;  // error bit: diagnosis 268
// Start-up writes may take up to 8 ms each. Resolution and routing writes, which also come from
// parameter changes at run time, get 200 us.
constexpr uint32_t kUsServiceInit = 8000;
constexpr uint32_t kUsServiceProgram = 200;
constexpr int32_t kFreqMax = 32767;
// The low 27 bits, matching the shift by 27 in Cycle: 2^27 in the velocity word is one revolution
// per cycle. Mask and shift must change together.
constexpr int64_t kRemainderMask = (int64_t{1} << 27) - 1;

// Adds in unsigned arithmetic, because the running sums may exceed 32 bits and signed overflow is
// undefined: 2147483647 + 1 becomes -2147483648 and counting goes on.
int32_t Add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int AsyncResetDiagEntry(_Vx_usr_arg_t a1) {
  reinterpret_cast<CL_IncOut*>(a1)->AsyncResetDiag();
  return 0;
}

}  // namespace

// Creates the error controller and the semaphore first, then registers the parameters on the
// members they show or set, and last derives the factors. If either of the first two cannot be
// had, the constructor suspends its task and registers no parameter.
CL_IncOut::CL_IncOut(S_LogicalAddress stLogAdr)
    : CL_LogGebBasic(stLogAdr, kParAnzahl, kNameSize, par(0x03), "AD", "InObject"),
      CL_DiagProperties(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr), this, true, 0, 0x7FFFFFFF, 0,
                        par(0x77), "AD", "DiagClass", 0, 0x7FFFFFFF, 0, par(0x15), "AD", "DiagCode", 40, par(0x17),
                        "AD", "DiagMsg", "", 15, par(0x79), "AD", "DiagExtMsg", "", par(0x78), "AD", "DiagSource",
                        static_cast<int>(0xFFFF0000u)) {
  // Made by its device component without a type controller: the names of
  // its parameters go to a table of its own.
  if (m_pObjVerwParNameContr == nullptr) {
    m_pObjVerwParNameContr = new (std::nothrow) CL_ObjVerwParNameContr(kParAnzahl);
    m_pOwnNameContr = m_pObjVerwParNameContr;
  }
  m_pErrorController = new (std::nothrow) CL_ErrorController(ERROR_QUORVANE_PC, GibLogAdr());
  // Created full, so the first AsyncResetDiag or the destructor can take it without anyone having
  // given it before.
  m_psemAsyncResetDiag = semBCreate(SEM_Q_FIFO, SEM_FULL);
  if (m_pErrorController == nullptr || m_psemAsyncResetDiag == nullptr) {
    _assert_suspend("CL_IncOut: no memory for the error controller or the semaphore\n");
    return;
  }
  m_pErrorController->Reset();
  SchreibName(kTyp, "INC_OUT");
  Neu(new (std::nothrow) CL_Kel7Int32Par(0, 1, 0, par(0x01), "EF", "Mode", this, &m_lMode, kNone,
                                         Kel7Methode(&CL_IncOut::SetParMode), nullptr, this));
  Neu(new (std::nothrow) CL_Kel7BoolPar(true, par(0x02), "EF", "Enable", this, &m_iecboolEnable, kNone,
                                        Kel7Methode(&CL_IncOut::SetParEnable), nullptr, this));
  Neu(new (std::nothrow) CL_Kel7FloatPar(0.01f, 1000000.0f, 360.0f, par(0x04), "EF", "FeedConstant", this,
                                         &m_fFeedConstant, kNone, Kel7Methode(&CL_IncOut::SetParFeedConstant),
                                         nullptr, this));
  Neu(new (std::nothrow) CL_Kel7BoolPar(true, par(0x05), "ED", "Direction", this, &m_bDirection, kNone,
                                        Kel7Methode(&CL_IncOut::SetParDirection), nullptr, this));
  Neu(new (std::nothrow) CL_Kel7Int32Par(10, 250000, 8192, par(0x06), "EF", "Resolution", this, &m_lResolution,
                                         kNone, Kel7Methode(&CL_IncOut::SetParResolution), nullptr, this));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(kDMin, kDMax, 0.0, par(0x07), "AF", "Position", this,
                                          Kel7Methode(&CL_IncOut::GetParEncoderPosition), kNone, this, nullptr));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(kDMin, kDMax, 0.0, par(0x08), "AF", "Velocity", this,
                                          Kel7Methode(&CL_IncOut::GetParVelocity), kNone, this, nullptr));
  Neu(new (std::nothrow) CL_Kel7Int32Par(-999999, 999999, 0, par(0x0A), "EF", "VelocityIncIn", this,
                                         &m_lVelocityIncIn, kNone, kNone, nullptr, nullptr));
  // Views for diagnosis: they show the members that Cycle works on and have no write method, so no
  // check or side effect hangs on them.
  const struct {
    int lNummer;
    const char* pcName;
    int32_t* pl;
  } aView32[] = {{0x09, "Velocity24p8", &m_lVelocity24p8},
                 {0x0B, "VelocityInc", &m_lVelocityInc},
                 {0x0C, "Velocity24p8Sum", &m_lVelocity24p8Sum},
                 {0x0D, "VelocityIncSum", &m_lVelocityIncSum},
                 {0x0E, "RemainderResolution", &m_lRemainderResolution},
                 {0x12, "Freq", &m_lFreq}};
  for (const auto& v : aView32)
    Neu(new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, 0, par(v.lNummer), "AD", v.pcName, this, v.pl,
                                           kNone, kNone, nullptr, nullptr));
  const struct {
    int lNummer;
    const char* pcName;
    int16_t* pw;
  } aView16[] = {{0x0F, "SollCounter", &m_wSollCounter},
                 {0x10, "IstCounter", &m_wIstCounter},
                 {0x11, "DiffCounter", &m_wDiffCounter},
                 {0x13, "WFreq", &m_wFreq}};
  for (const auto& v : aView16)
    Neu(new (std::nothrow) CL_Kel7Int16Par(-32768, 32767, 0, par(v.lNummer), "AD", v.pcName, this, v.pw, kNone,
                                           kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Int32Par(0, 3, 0, par(0x14), "AD", "State", this, &m_lState, kNone, kNone, nullptr,
                                         nullptr));
  Neu(new (std::nothrow) CL_Kel7StringPar(kNameSize, par(0x19), "ED", "Name", this, const_cast<char*>(GibName()),
                                          kNone, kNone, nullptr, nullptr));
  // From the default, as the input does: without a written "Resolution"
  // the output would emit nothing and divide by 0 for its position.
  m_lResolution4 = 4 * m_lResolution;
  // Divides by m_lResolution4, so it must come after the line above: 4 * 8192 gives 32768 counts a
  // revolution.
  SetData();
}

CL_IncOut::~CL_IncOut() {
  // A re-initialisation still running holds the semaphore: wait for it.
  if (m_psemAsyncResetDiag != nullptr) {
    // Taken and not given back: the task behind it works on this object, so nothing may be freed
    // before it has finished.
    semTake(m_psemAsyncResetDiag, WAIT_FOREVER);
    semDelete(m_psemAsyncResetDiag);
  }
  delete m_pErrorController;
  // The base's pointer is cleared before the own table is deleted, so it does not dangle when the
  // base is destroyed. With a table from elsewhere m_pOwnNameContr is null, and that table is left
  // alone.
  if (m_pObjVerwParNameContr == m_pOwnNameContr) m_pObjVerwParNameContr = nullptr;
  delete m_pOwnNameContr;
}

// Ticks per second for the waits below; if the Quorvane rate is not positive, the plain system
// rate serves, so that no wait shrinks to 0.
int CL_IncOut::TickRate() {
  const int lRate = QuorvaneSysClkRate(sysClkRateGet());
  return lRate > 0 ? lRate : sysClkRateGet();
}

// Asked before service transactions at run time. The null test comes first because the other two
// go through the pointer.
bool CL_IncOut::TerminalUsable() const {
  return m_pTolbusVQ5Enc1 != nullptr && m_pTolbusVQ5Enc1->TestIsRealBusAddr() && m_pTolbusVQ5Enc1->HasMaster();
}

// Needs no master, unlike TerminalUsable. The cast keeps the two's complement pattern, so -1 goes
// out as 0xFFFF; Cycle limits the value to +-32767, which fits in 16 bits.
void CL_IncOut::SendFreq(int32_t lFreq) {
  if (m_pTolbusVQ5Enc1 != nullptr && m_pTolbusVQ5Enc1->TestIsRealBusAddr())
    m_pTolbusVQ5Enc1->SetEnc1IncOutFrequency(static_cast<uint16_t>(lFreq));
}

// ---- settings ----------------------------------------------------------------

void CL_IncOut::SetData() {
  const double dT = EncCycleTimeMs();
  // With a feed constant of 360 and a 1 ms cycle, a word of 2^27 gives 360000 units per second; at
  // 2 ms the same word gives 180000. With 4000 counts a revolution the position factor is 0.09 per
  // count. Callers at run time hold taskLock, since the factors belong together.
  m_fVelocityFactor =
      static_cast<double>(m_fFeedConstant) * 1000.0 / (static_cast<double>(kEncWordPerRevolutionPerCycle) * dT);
  m_dPositionFactor = static_cast<double>(m_fFeedConstant) / m_lResolution4;
}

int32_t CL_IncOut::SetResolution(int32_t lLines) {
  if (TerminalUsable())
    m_pTolbusVQ5Enc1->SetEnc1IncOutIncPerRev(static_cast<uint16_t>(lLines), kUsServiceProgram);
  // The terminal is written before the lock, so other tasks are not held up by the transaction.
  // Under the lock the resolution, its fourfold and the factors change as one set.
  taskLock();
  m_lResolution = lLines;
  m_lResolution4 = 4 * lLines;
  SetData();
  taskUnlock();
  return 0;
}

int32_t CL_IncOut::SetFeedConstant(float fFeedConstant) {
  taskLock();
  m_fFeedConstant = fFeedConstant;
  SetData();
  taskUnlock();
  return 0;
}

int32_t CL_IncOut::SetDirection(bool b) {
  m_bDirection = b ? 1 : 0;
  return 0;
}

// Acts on a change only; writing the same value again does nothing. The sums are cleared on
// enabling, not on disabling, so they can still be read after a stop.
int32_t CL_IncOut::SetEnable(bool b) {
  if (b && m_iecboolEnable == 0) {
    taskLock();
    m_lVelocity24p8Sum = m_lVelocityIncSum = 0;
    m_lVelocity24p8 = 0;
    m_wFreq = 0;
    m_lFreq = 0;
    SendFreq(0);
    m_lRemainderResolution = m_lOldVelocityInc = m_lEncoderPositionInc = 0;
    // The target starts at the present counter, otherwise the first cycle would see the old
    // distance as an error and send pulses to make it up.
    if (m_pwCounter != nullptr) m_wSollCounter = static_cast<int16_t>(regRead16(m_pwCounter));
    m_iecboolEnable = 1;
    taskUnlock();
    // After the unlock, because this may spawn the re-initialisation. In state 0 with a terminal
    // that task programs the output again.
    ResetDiag();
  } else if (!b && m_iecboolEnable != 0) {
    taskLock();
    m_lVelocity24p8 = 0;
    m_wFreq = 0;
    m_lFreq = 0;
    // Sent here because Cycle returns at once when disabled, and the terminal would keep pulsing
    // at its last frequency.
    SendFreq(0);
    m_iecboolEnable = 0;
    taskUnlock();
  }
  return 0;
}

// Sets both routing bits in one transaction, one on and the other off. The counter read back is
// input 3 in programmed mode, which then counts the output's own pulses, and input 2 in direct
// mode. The caller must have checked TerminalUsable, as the pointer is not tested here.
void CL_IncOut::Route(bool bDirect) {
  uint16_t uwContr = 0;
  const uint16_t uwMask = static_cast<uint16_t>(CL_TolbusProtocol::SetEnc1IncOutToIncIn3(uwContr, !bDirect) |
                                                CL_TolbusProtocol::SetEnc1IncIn2ToIncOut(uwContr, bDirect));
  // A failed transaction leaves the terminal as it was; the state and the
  // terminal's own diagnosis tell the rest.
  m_pTolbusVQ5Enc1->ResetEnc1ContrRegIncInIncOut(uwContr, uwMask, kUsServiceProgram);
  volatile uint16_t* pwCounter = m_pTolbusVQ5Enc1->GetEnc1IncCounterRef(bDirect ? 2 : 3);
  taskLock();
  m_pwCounter = pwCounter;
  taskUnlock();
}

// Stores the mode, routes the terminal and settles the master. Direct mode takes input 2 of the
// same terminal as master, or none if that input does not exist. In programmed mode an unchanged
// mode on a usable terminal keeps the master, which matters because InitAfterIecProgLoaded calls
// this again with the mode already set.
int32_t CL_IncOut::SetMode(int32_t lMode) {
  const int32_t lOld = m_lMode;
  const bool bChanged = lOld != lMode;
  if (m_pTolbusVQ5Enc1 != nullptr) m_lMode = lMode;
  if (lMode == INC_OUT_CTRL_DIRECT) {
    if (m_pTolbusVQ5Enc1 == nullptr) {
      DetachMaster();
      taskLock();
      m_lMode = lMode;
      taskUnlock();
    } else if (TerminalUsable()) {
      Route(true);
      CL_IncIn* pIn = CL_IncInContr::GetIncInByNumberFromVq5(m_pTolbusVQ5Enc1->GetBusAddr(), 2);
      if (pIn == nullptr)
        DetachMaster();
      else
        SetMasterEncoder(pIn->GibLogAdr());
    } else {
      DetachMaster();
    }
    return 0;
  }
  // The master of the old mode must not drive the new one; after direct mode it would still be
  // input 2.
  if (bChanged) DetachMaster();
  if (m_pTolbusVQ5Enc1 == nullptr) {
    taskLock();
    m_lMode = lMode;
    taskUnlock();
  } else if (TerminalUsable()) {
    Route(false);
    if (bChanged) DetachMaster();
  } else {
    DetachMaster();
  }
  return 0;
}

int32_t CL_IncOut::SetMasterEncoderIncOut(S_LogicalAddress stMaster) {
  return SetMasterEncoder(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stMaster));
}

double CL_IncOut::GetEncoderPosition() const { return m_lEncoderPositionInc * m_dPositionFactor; }

double CL_IncOut::GetVelocity() const { return m_lVelocity24p8 * m_fVelocityFactor; }

// ---- parameter methods -----------------------------------------------------------

int32_t CL_IncOut::SetParMode(void* pBuffer) {
  int32_t l;
  std::memcpy(&l, pBuffer, sizeof l);
  // Any other mode would route the terminal for one mode while the cycle
  // acts as the other.
  if (l != INC_OUT_CTRL_PROGR && l != INC_OUT_CTRL_DIRECT) return -103;
  return SetMode(l);
}

int32_t CL_IncOut::SetParEnable(void* pBuffer) { return SetEnable(*static_cast<const uint8_t*>(pBuffer) != 0); }

int32_t CL_IncOut::SetParFeedConstant(void* pBuffer) {
  float f;
  std::memcpy(&f, pBuffer, sizeof f);
  // NaN fails both sides.
  if (!(f >= 0.01f && f <= 1000000.0f)) return -103;
  return SetFeedConstant(f);
}

int32_t CL_IncOut::SetParDirection(void* pBuffer) { return SetDirection(*static_cast<const uint8_t*>(pBuffer) != 0); }

int32_t CL_IncOut::SetParResolution(void* pBuffer) {
  int32_t l;
  std::memcpy(&l, pBuffer, sizeof l);
  // Refused before anything is changed. The lower limit also keeps the divisor m_lResolution4 at
  // 40 or more; the upper one gives 1000000 counts.
  if (l < 10 || l > 250000) return -103;
  return SetResolution(l);
}

int32_t CL_IncOut::GetParEncoderPosition(void* pBuffer) {
  const double d = GetEncoderPosition();
  std::memcpy(pBuffer, &d, sizeof d);
  return 0;
}

int32_t CL_IncOut::GetParVelocity(void* pBuffer) {
  const double d = GetVelocity();
  std::memcpy(pBuffer, &d, sizeof d);
  return 0;
}

// ---- life cycle --------------------------------------------------------------

int32_t CL_IncOut::InitAfterSetFatherObject() {
  // The terminal is the grandparent: the parent must have type byte 0x75 and its parent 0x72.
  // Without a parent nothing happens, a parent of another type is reported with 307, and the
  // result is 0 in each case, so success shows only in m_pTolbusVQ5Enc1.
  CL_Kel7ParZugriffe* pParent = GetObjParent();
  if (pParent == nullptr) return 0;
  if ((static_cast<uint32_t>(pParent->GibLogAdr()) & kTypMask) == kTypX4) {
    CL_Kel7ParZugriffe* pTerminal = pParent->GetObjParent();
    if (pTerminal != nullptr && (static_cast<uint32_t>(pTerminal->GibLogAdr()) & kTypMask) == kTypTerminal)
      m_pTolbusVQ5Enc1 = dynamic_cast<CL_TolbusVQ5Enc1Itf*>(pTerminal);
    return 0;
  }
  if (g_pDiag != nullptr) {
    char ac[80];
    std::snprintf(ac, sizeof ac, "Wrong GetObjParent()->GibLogAdr() %s", "InitAfterSetFatherObject");
    g_pDiag->InsertMsgText(307, GibStLogAdr(), GLOBAL_MSG_TYPE_DEFAULT, ac);
  }
  return 0;
}

int32_t CL_IncOut::InitAfterSetPar() {
  // From here on ResetDiag may spawn a re-initialisation. State 1 means start-up under way;
  // InitAfterIecProgLoaded raises it to 3.
  m_bStarted = true;
  m_lState = 1;
  taskLock();
  SetData();
  taskUnlock();
  CL_TolbusVQ5Enc1Itf* pT = m_pTolbusVQ5Enc1;
  if (pT == nullptr || m_iecboolEnable != 1) {
    m_lState = 0;
    return 0;
  }
  // Waits at most 20 ms for terminal state 3: 20 ticks at 1000 a second, 1 tick at 60. The
  // unsigned difference stays right when the tick counter wraps, and when the time is up the
  // start-up goes on regardless.
  const ULONG ulStart = tickGet();
  const ULONG ulLimit = static_cast<ULONG>(static_cast<int64_t>(TickRate()) * 20 / 1000);
  while (pT->GetState() != 3 && tickGet() - ulStart < ulLimit) taskDelay(1);
  // The state stays 1 here; InitAfterIecProgLoaded then sets it to 0 if the terminal has no
  // master.
  if (!pT->TestIsRealBusAddr() || !pT->HasMaster()) return 0;
  uint16_t uwContr = 0;
  // The bits are only collected here. They go out in one write at the end, so the output is
  // switched on after its resolution and divider are set. Input 2 is not routed to it yet; that is
  // left to SetMode.
  uint16_t uwMask = CL_TolbusProtocol::SetEnc1IncOutActiv(uwContr, true);
  pT->SetEnc1IncOutIncPerRev(static_cast<uint16_t>(m_lResolution), kUsServiceInit);
  pT->SetEnc1IncOutDivider(1, kUsServiceInit);
  uwMask = static_cast<uint16_t>(uwMask | CL_TolbusProtocol::SetEnc1IncIn2ToIncOut(uwContr, false));
  pT->ResetEnc1ContrRegIncInIncOut(uwContr, uwMask, kUsServiceInit);
  return 0;
}

int32_t CL_IncOut::InitAfterIecProgLoaded() {
  // Must come first: routing sets m_pwCounter, from which the target counter is taken next. Only
  // then does m_bModeSet release Cycle, so that its first count error starts near 0.
  SetMode(m_lMode);
  taskLock();
  if (m_pwCounter != nullptr) m_wSollCounter = static_cast<int16_t>(regRead16(m_pwCounter));
  m_bModeSet = 1;
  taskUnlock();
  // Only a start-up under way is completed; one that ended in state 0 stays there, and ResetDiag
  // can try again.
  if (m_lState == 1) m_lState = 3;
  CL_TolbusVQ5Enc1Itf* pT = m_pTolbusVQ5Enc1;
  // A terminal without master has no bus that runs.
  if (pT != nullptr && m_iecboolEnable == 1 &&
      (pT->GetState() == 0 || !pT->HasMaster() || pT->GetMasterBusState() == 0))
    m_lState = 0;
  return 0;
}

// ---- cycle ---------------------------------------------------------------------

void CL_IncOut::Cycle() {
  if (m_iecboolEnable != 1 || m_bModeSet == 0) return;
  // Read without a null test, so the pointer must lead to a valid word even when no master is
  // attached.
  int32_t v = *m_plMasterVelocity;
  // Negated as unsigned: INT32_MIN has no positive counterpart and stays as it is instead of
  // overflowing.
  if (m_bDirection == 0) v = static_cast<int32_t>(0u - static_cast<uint32_t>(v));
  m_lVelocity24p8 = v;
  // Arithmetic shift: a negative word rounds toward minus infinity and
  // leaves a positive remainder.
  m_dlVelocityResolution = static_cast<int64_t>(v) * m_lResolution4 + m_lRemainderResolution;
  // The part below one count is carried, so slow motion is not lost. With 4000 counts a revolution
  // a word of 33536 gives 134144000, just under 2^27: 0 counts now, and 1 count in the next cycle.
  // The word -33536 gives -1 count and a remainder of 73728.
  m_lRemainderResolution = static_cast<int32_t>(m_dlVelocityResolution & kRemainderMask);
  m_lOldVelocityInc = m_lVelocityInc;
  m_lVelocityInc = static_cast<int32_t>(m_dlVelocityResolution >> 27);
  m_lEncoderPositionInc += m_lVelocityInc;
  // Corrected by one revolution at most, which suffices while a cycle moves less than that: 33000
  // of 32768 counts becomes 232, and -5 becomes 32763.
  if (m_lEncoderPositionInc >= m_lResolution4)
    m_lEncoderPositionInc -= m_lResolution4;
  else if (m_lEncoderPositionInc < 0)
    m_lEncoderPositionInc += m_lResolution4;
  const bool bSync = CL_Quorvane::GetSercosSyncState();
  // In direct mode only the state follows the synchronisation. The count error and the sums are
  // left alone, and 0 is sent each cycle because the terminal makes the pulses from input 2.
  if (m_lMode != INC_OUT_CTRL_PROGR) {
    if (bSync && m_lState == 2)
      m_lState = 3;
    else if (!bSync && m_lState == 3)
      m_lState = 2;
    SendFreq(0);
    return;
  }
  // Wraps at 16 bits like the hardware counter: 32760 + 16 becomes -32760. The difference below is
  // taken the same way, so against a counter still at 32760 it is 16 and not -65520.
  m_wSollCounter = static_cast<int16_t>(static_cast<uint16_t>(m_wSollCounter) + static_cast<uint32_t>(m_lVelocityInc));
  if (m_pwCounter != nullptr) m_wIstCounter = static_cast<int16_t>(regRead16(m_pwCounter));
  const int16_t wDiff =
      static_cast<int16_t>(static_cast<uint16_t>(m_wSollCounter) - static_cast<uint16_t>(m_wIstCounter));
  // The counts of the next cycle, extrapolated from the last two, and a
  // quarter of the count error.
  const int64_t llNext = wDiff / 4 + 2 * static_cast<int64_t>(m_lVelocityInc) - m_lOldVelocityInc;
  // Counts of 100 and then 110 with an error of 8 give 2 + 220 - 100 = 122. The division drops
  // fractions, so an error of 3 counts or less adds nothing.
  m_wDiffCounter = static_cast<int16_t>(static_cast<uint16_t>(llNext));
  // 122 counts at 1 ms give 999, at 2 ms 499. The limit below is reached at about 4000 counts per
  // ms.
  m_lFreq = static_cast<int32_t>(static_cast<double>(m_wDiffCounter) * 8.192 / EncCycleTimeMs());
  if (m_lFreq > kFreqMax || m_lFreq < -kFreqMax) {
    m_lFreq = m_lFreq > 0 ? kFreqMax : -kFreqMax;
    // Limiting happens in any state, but the message comes only in state 3 and once; the flag
    // holds it back until ResetDiag clears it.
    if (m_bFreqOverrun == 0 && m_lState == 3) {
      m_bFreqOverrun = 1;
      if (g_pDiag != nullptr) g_pDiag->InsertMsg(kCodeFreqOverrun, GibStLogAdr());
    }
  }
  if (bSync) {
    if (m_lState == 2) m_lState = 3;
  } else {
    // Without synchronisation the target follows the real counter, so no error builds up that
    // would be pulsed out at once when the synchronisation returns.
    m_wSollCounter = m_pwCounter != nullptr ? static_cast<int16_t>(regRead16(m_pwCounter)) : 0;
    m_lFreq = 0;
    m_lEncoderPositionInc = 0;
    if (m_lState == 3) m_lState = 2;
  }
  // Sent after the synchronisation branch, so that the 0 set there is what reaches the terminal.
  SendFreq(m_lFreq);
  m_lVelocityIncSum = Add32(m_lVelocityIncSum, m_lVelocityInc);
  m_lVelocity24p8Sum = Add32(m_lVelocity24p8Sum, m_lVelocity24p8);
}

// ---- diagnosis -------------------------------------------------------------------

void CL_IncOut::SetDiag(S_DiagMessage* pMsg) {
  CL_DiagProperties::SetDiag(pMsg);
  if (pMsg == nullptr) return;
  switch (pMsg->stSource.ulModuleType) {
    case kModuleTolbusMaster:
    case kModuleTerminal:
      // Of the messages from the bus master or the terminal only these two codes stop the output.
      // Clearing m_bModeSet keeps Cycle from sending a new frequency until InitAfterIecProgLoaded
      // has run again.
      if (m_pTolbusVQ5Enc1 != nullptr && m_pTolbusVQ5Enc1->TestIsRealBusAddr() &&
          (pMsg->lCode == kCodeFatalBusError || pMsg->lCode == kCodeConfigError)) {
        // The terminal keeps the last frequency it got and would pulse on
        // when the telegram runs again: 0 goes with the stop.
        taskLock();
        m_bModeSet = 0;
        m_lState = 0;
        m_lFreq = 0;
        SendFreq(0);
        taskUnlock();
        if (m_pErrorController != nullptr) m_pErrorController->InsertMsg(kBitBusError);
      }
      break;
    case kModuleType:
      // A message of its own changes the state only. Cycle does not test for state 0, so it runs
      // on, and the synchronisation does not lift the state again.
      if (IsEqualToObjectLogicalAddress(pMsg->stSource)) m_lState = 0;
      break;
    default:
      break;
  }
}

void CL_IncOut::ResetDiag() {
  CL_DiagProperties::ResetDiag();
  if (m_pErrorController != nullptr) m_pErrorController->Reset();
  m_bFreqOverrun = 0;
  if (m_pTolbusVQ5Enc1 != nullptr && m_lState == 0) {
    // Before the first start-up that start-up is still to come: a second
    // one beside it would program the same output twice at once.
    if (!m_bStarted) return;
    // A task of its own, because the start-up waits and the caller should not. VX_FP_TASK is
    // needed as SetData and the cycle time use floating point.
    if (taskSpawn("IncPhyGeb_Async", 101, VX_FP_TASK, 10000, reinterpret_cast<FUNCPTR>(&AsyncResetDiagEntry),
                  reinterpret_cast<_Vx_usr_arg_t>(this)) == TASK_ID_ERROR)
      printf("CL_IncOut 0x%x: no task for the re-initialisation\n", static_cast<unsigned>(GibLogAdr()));
    return;
  }
  // Reached without a terminal, where there is nothing to program, or with one whose state is not
  // 0. States 2 and 3 stay as they are.
  if (m_lState == 0 || m_lState == 1) m_lState = 3;
}

void CL_IncOut::AsyncResetDiag() {
  // One that waited 10 s behind another gives up: the one running
  // re-initialises the same output.
  if (m_psemAsyncResetDiag == nullptr || semTake(m_psemAsyncResetDiag, 10 * TickRate()) != OK) {
    printf("CL_IncOut 0x%x: re-initialisation given up, another still runs\n", static_cast<unsigned>(GibLogAdr()));
    return;
  }
  // The order of the normal start-up. The semaphore covers both steps, so neither a second
  // re-initialisation nor the destructor can come between them.
  InitAfterSetPar();
  InitAfterIecProgLoaded();
  semGive(m_psemAsyncResetDiag);
}

// ---- shell -----------------------------------------------------------------------

void CL_IncOut::Show() {
  printf("CL_IncOut::Show\n==================================\n");
  // The cast gives null without a terminal or for one that is no parameter object; address 0 and
  // an empty name are then printed. The values are read without a lock and may stem from different
  // cycles.
  auto* pTerminal = dynamic_cast<CL_Kel7ObjMitPar*>(m_pTolbusVQ5Enc1);
  printf("m_pTolbusVQ5Enc1 %p LogAdr 0x%x Name %s\n", static_cast<void*>(m_pTolbusVQ5Enc1),
         pTerminal != nullptr ? static_cast<unsigned>(pTerminal->GibLogAdr()) : 0u,
         pTerminal != nullptr && pTerminal->GibName() != nullptr ? pTerminal->GibName() : "");
  ShowParTab(0, 0);
  printf("m_bModeSet %u m_lMode %d m_iecboolEnable %u m_fFeedConstant %f m_bDirection %u\n", m_bModeSet, m_lMode,
         m_iecboolEnable, static_cast<double>(m_fFeedConstant), m_bDirection);
  printf("m_lResolution %d m_lResolution4 %d m_fVelocityFactor %g m_dPositionFactor %g\n", m_lResolution,
         m_lResolution4, m_fVelocityFactor, m_dPositionFactor);
  printf("m_pwCounter %p m_bFreqOverrun %u m_lVelocity24p8 %d m_dlVelocityResolution %lld\n",
         const_cast<uint16_t*>(m_pwCounter), m_bFreqOverrun, m_lVelocity24p8,
         static_cast<long long>(m_dlVelocityResolution));
  printf("m_lRemainderResolution %d m_lVelocityInc %d m_lOldVelocityInc %d m_lEncoderPositionInc %d\n",
         m_lRemainderResolution, m_lVelocityInc, m_lOldVelocityInc, m_lEncoderPositionInc);
  printf("m_wSollCounter %d m_wIstCounter %d m_wDiffCounter %d m_lFreq %d m_wFreq %d\n", m_wSollCounter,
         m_wIstCounter, m_wDiffCounter, m_lFreq, m_wFreq);
  printf("m_lVelocity24p8Sum %d m_lVelocityIncSum %d m_lVelocityIncIn %d m_lState %d\n", m_lVelocity24p8Sum,
         m_lVelocityIncSum, m_lVelocityIncIn, m_lState);
  printf("m_pErrorController %p m_psemAsyncResetDiag %p\n", static_cast<void*>(m_pErrorController),
         static_cast<void*>(m_psemAsyncResetDiag));
  CL_DiagProperties::ShowProperties();
}
