/*
 * Turns a position source and a set of cam switches into one output level per cycle. Writes to
 * source, destination, bit, period, position type and on level store the value and set m_lState to
 * 1; Reinit later resolves them and leaves 0 or an error from 2 to 5. SetDataAktiv copies the
 * result into m_stAktiv under m_semLock, and Run works from that copy under the same lock, so a
 * new source or period waits for the next switch-on or check. Enable and check writes travel
 * through the group's masks, which needs the index given by InitAfterSetFatherObject.
 */
#include "CamTrack.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "CamSwitch.h"
#include "CamSwitchGroup.h"
#include "Diag.h"
#include "Global.h"
#include "GlobalSeams.h"
#include "IOGrpBase.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "ObjVerwBasisContr.h"
#include "TimeDiff.h"
#include "intLib.h"


// The code below tests each of these hooks before calling it. An unset source hook ends in state
// 2, an unset terminal hook in state 3, and without the memory hook the bit is simply not written.
GLOBAL_SEAM_DEFINE(CL_CamTrack, m_pfnLogGebXchg, "cam tracks' sources", 14, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_CamTrack, m_pfnAxisXchg, "cam tracks' sources", 14, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_CamTrack, m_pfnIQMAddress, "runtime's memory areas", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CamTrack, m_pfnBoardOutGrp, "board output group", 17, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CamTrack, m_pfnTerminalOutGrp, "terminal output groups", 23, E_SeamNeed::WhenProviderBuilt);

namespace {

constexpr unsigned kNameSize = 41;
constexpr int32_t par(int lNummer) { return CL_CamTrack::kTyp | lNummer; }
constexpr int kStateParNo = 3;

// The object registry has precedence; the function pointer is asked only if the registry is not of
// the expected class. With neither, the answer is the invalid address, which InitPositionSource
// turns into state 2.
S_LogicalAddress byName(const char* pcName) {
  auto* pReg = dynamic_cast<CL_ObjVerwBasisContr*>(CL_Kel7Identifizierbar::m_pObjVerwRegistry);
  if (pReg != nullptr) return pReg->GetObjInstanceLogAdrByName(pcName);
  if (CL_Kel7Identifizierbar::m_pfnLogicalAddressFromName != nullptr)
    return CL_Kel7Identifizierbar::m_pfnLogicalAddressFromName(pcName);
  return cstLogicalAddressInvalid;
}

}  // namespace

CL_CamTrack::CL_CamTrack(int32_t lLogAdr, int32_t /*lIndex*/, CL_ObjVerwIdContr* pContr)
    : CL_Kel7ObjMitPar(lLogAdr, kParAnzahl, pContr) {
  // Created full, so the first semTake succeeds without an earlier semGive.
  m_semLock = semBCreate(SEM_Q_PRIORITY, SEM_FULL);
  if (m_semLock == nullptr) _assert_suspend("CL_CamTrack: no semaphore for the lock\n");
  SchreibName(kTyp, "CAMTRK");
  const Kel7ParMethode kNone = nullptr;
  auto m = [](int32_t (CL_CamTrack::*pfn)(void*)) { return Kel7Methode(pfn); };
  Neu(new (std::nothrow) CL_Kel7BoolPar(false, par(1), "EF", "Enable", this, &m_ucEnable, kNone,
                                        m(&CL_CamTrack::SchreibParEnable), nullptr, this));
  Neu(new (std::nothrow) CL_Kel7BoolPar(false, par(2), "EF", "Check", this, &m_ucCheck, kNone,
                                        m(&CL_CamTrack::SchreibParCheck), nullptr, this));
  Neu(new (std::nothrow) CL_Kel7Int32Par(0, 4, 1, par(kStateParNo), "AD", "State", this, &m_lState, kNone, kNone,
                                         nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7StringPar(kTextSize, par(4), "EF", "PositionSource", this, m_acPositionSource,
                                          kNone, m(&CL_CamTrack::SchreibParPositionSource), nullptr, this));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(0.0, 999999.999, 0.0, par(5), "EF", "Periode", this, &m_dPeriode, kNone,
                                          m(&CL_CamTrack::SchreibParPeriode), nullptr, this));
  Neu(new (std::nothrow) CL_Kel7StringPar(kTextSize, par(6), "EF", "Destination", this, m_acDestination, kNone,
                                          m(&CL_CamTrack::SchreibParDestination), nullptr, this));
  Neu(new (std::nothrow) CL_Kel7Uint16Par(0, 4095, 0, par(7), "EF", "Bitno", this, &m_uwBitno, kNone,
                                          m(&CL_CamTrack::SchreibParBitno), nullptr, this));
  // Run reads both delays straight from these variables in every evaluated cycle, not from
  // m_stAktiv, so a change needs no new resolution and has no write method here.
  Neu(new (std::nothrow) CL_Kel7DFloatPar(-10000.0, 10000.0, 0.0, par(8), "EF", "OnDelay", this, &m_dOnDelay, kNone,
                                          kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(-10000.0, 10000.0, 0.0, par(9), "EF", "OffDelay", this, &m_dOffDelay,
                                          kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7BoolPar(true, par(10), "EF", "DisableValue", this, &m_ucDisableValue, kNone,
                                        m(&CL_CamTrack::SchreibParDisableValue), nullptr, this));
  Neu(new (std::nothrow) CL_Kel7BoolPar(true, par(11), "EF", "OnLevel", this, &m_ucOnLevel, kNone,
                                        m(&CL_CamTrack::SchreibParOnLevel), nullptr, this));
  Neu(new (std::nothrow) CL_Kel7BoolPar(false, par(12), "AD", "Value", this, &m_ucValue, kNone, kNone, nullptr,
                                        nullptr));
  Neu(new (std::nothrow) CL_Kel7Uint32Par(0u, 0xFFFFFFFFu, 0u, par(13), "EF", "CamSwitchEnable", this,
                                          &m_ulCamSwitchEnable, kNone, m(&CL_CamTrack::SchreibParCamSwitchEnable),
                                          nullptr, this));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(2.2e-308, 1.7e+308, 0.0, par(14), "AD", "Position", this, &m_dPosition,
                                          kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Int32Par(0, 5, 3, par(15), "EF", "PositionType", this, &m_lPositionType, kNone,
                                         m(&CL_CamTrack::SchreibParPositionType), nullptr, this));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(-100.0, 100.0, 0.0, par(16), "AD", "ShaftDelay", this, &m_dShaftDelay,
                                          kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7StringPar(kNameSize, par(17), "ED", "Name", this, const_cast<char*>(GibName()),
                                          kNone, kNone, nullptr, nullptr));
  // The numeric parameters set their variables to the defaults; the
  // texts keep theirs.
  std::strcpy(m_acPositionSource, "none");
  std::strcpy(m_acDestination, "none");
}

CL_CamTrack::~CL_CamTrack() { semDelete(m_semLock); }

// A parent that is not a cam switch group gives a null pointer and index -1. The track then counts
// as unregistered, and its enable and check writes reach no group.
int32_t CL_CamTrack::InitAfterSetFatherObject() {
  m_pCamSwitchGroup = dynamic_cast<CL_CamSwitchGroup*>(GetObjParent());
  m_lIndex = m_pCamSwitchGroup != nullptr ? m_pCamSwitchGroup->SetCamTrack(this) : -1;
  return 0;
}

// The returned index is also the switch's bit number in the CamSwitchEnable mask. A full table
// answers -1 and leaves the switch out.
int32_t CL_CamTrack::SetCamSwitch(CL_CamSwitch* pSwitch) {
  if (m_lSwitchCount >= kCamSwitchesPerTrack) return -1;
  m_apSwitch[m_lSwitchCount] = pSwitch;
  return m_lSwitchCount++;
}

// Guards the shifts by m_lIndex in the enable and check methods: a shift by a negative index would
// be undefined.
static bool registered(const CL_CamTrack& t) { return t.m_pCamSwitchGroup != nullptr && t.m_lIndex >= 0; }

// Replays the enable value that was held back during parameter loading. m_bInitDone must be set
// before SchreibParEnable is called, or the value would only be buffered again.
void CL_CamTrack::Init() {
  m_dSecPerClock = CL_TimeDiff::GetNsPerClock() * 1e-9;
  if (m_pCamSwitchGroup != nullptr) m_pCamSwitchGroup->ReadCamTrackState();
  m_bInitDone = true;
  uint8_t uc = m_ucBufferedEnable;
  SchreibParEnable(&uc);
}

// Changes the track's own bit in the group's enable mask and leaves m_ucEnable alone. Track 3 with
// mask 0x05 passes 0x0D to the group for a value of 1, and 0x05 for any other value. Before Init
// the value is only kept in m_ucBufferedEnable.
int32_t CL_CamTrack::SchreibParEnable(void* pBuffer) {
  uint8_t uc;
  std::memcpy(&uc, pBuffer, 1);
  if (!m_bInitDone) {
    m_ucBufferedEnable = uc;
    return 0;
  }
  if (!registered(*this)) return 0;
  uint32_t ul = m_pCamSwitchGroup->m_ulCamTrackEnable;
  const uint32_t ulBit = 1u << m_lIndex;
  m_pCamSwitchGroup->SchreibParCamTrackEnable(uc == 1 ? (ul | ulBit) : (ul & ~ulBit));
  return 0;
}

// Works like the enable write but without buffering: an unregistered track just stores the value,
// a registered one passes the changed mask to its group.
int32_t CL_CamTrack::SchreibParCheck(void* pBuffer) {
  uint8_t uc;
  std::memcpy(&uc, pBuffer, 1);
  if (!registered(*this)) {
    m_ucCheck = uc;
    return 0;
  }
  uint32_t ul = m_pCamSwitchGroup->m_ulCamTrackCheck;
  const uint32_t ulBit = 1u << m_lIndex;
  m_pCamSwitchGroup->SchreibParCamTrackCheck(uc == 1 ? (ul | ulBit) : (ul & ~ulBit));
  return 0;
}

// More than 63 characters do not fit the field with its terminator.
int32_t CL_CamTrack::WriteText(char* pcField, void* pBuffer) {
  const char* pc = static_cast<const char*>(pBuffer);
  const size_t n = strnlen(pc, kTextSize);
  if (n >= kTextSize) return -103;
  std::memcpy(pcField, pc, n);
  // Clears the whole rest of the field, which ends the text and removes what a longer earlier one
  // left. With 63 characters exactly one zero byte remains.
  std::memset(pcField + n, 0, kTextSize - n);
  m_lState = 1;
  return 0;
}

int32_t CL_CamTrack::SchreibParPositionSource(void* pBuffer) { return WriteText(m_acPositionSource, pBuffer); }
int32_t CL_CamTrack::SchreibParDestination(void* pBuffer) { return WriteText(m_acDestination, pBuffer); }

int32_t CL_CamTrack::SchreibParPositionType(void* pBuffer) {
  int32_t l;
  std::memcpy(&l, pBuffer, sizeof l);
  // The unsigned comparison also refuses negative values: -1 becomes 4294967295 and is greater
  // than 5.
  if (static_cast<uint32_t>(l) > 5u) return -103;
  m_lState = 1;
  m_lPositionType = l;
  return 0;
}

int32_t CL_CamTrack::SchreibParBitno(void* pBuffer) {
  uint16_t uw;
  std::memcpy(&uw, pBuffer, sizeof uw);
  if (uw > 4095) return -103;
  m_lState = 1;
  m_uwBitno = uw;
  return 0;
}

int32_t CL_CamTrack::SchreibParPeriode(void* pBuffer) {
  double d;
  std::memcpy(&d, pBuffer, sizeof d);
  // Written as a negated range test so that NaN, for which both comparisons are false, is refused
  // too.
  if (!(d >= 0.0 && d <= 999999.999)) return -103;
  m_lState = 1;
  m_dPeriode = d;
  return 0;
}

// Leaves m_lState as it is: Run reads this value directly, so nothing has to be resolved again.
int32_t CL_CamTrack::SchreibParDisableValue(void* pBuffer) {
  std::memcpy(&m_ucDisableValue, pBuffer, 1);
  return 0;
}

int32_t CL_CamTrack::SchreibParOnLevel(void* pBuffer) {
  // The on level decides which output delay counts as on and which as off in SetDataAktiv, so a
  // change asks for a new resolution.
  m_lState = 1;
  std::memcpy(&m_ucOnLevel, pBuffer, 1);
  return 0;
}

int32_t CL_CamTrack::SchreibParCamSwitchEnable(void* pBuffer) {
  uint32_t ul;
  std::memcpy(&ul, pBuffer, sizeof ul);
  return SchreibParCamSwitchEnable(ul);
}

// Bit i goes to switch i: mask 0x5 enables switches 0 and 2 and disables the other registered
// ones. Bits beyond the registered switches are stored without effect on any switch.
int32_t CL_CamTrack::SchreibParCamSwitchEnable(uint32_t ulMask) {
  for (int32_t i = 0; i < m_lSwitchCount; i++)
    if (m_apSwitch[i] != nullptr) m_apSwitch[i]->SchreibEnable((ulMask >> i) & 1u);
  m_ulCamSwitchEnable = ulMask;
  return 0;
}

// ---- resolution -----------------------------------------------------------------

int32_t CL_CamTrack::InitPositionSource() {
  m_pXchg = nullptr;
  m_dShaftDelay = 0.0;
  m_bSourceLogGeb = false;
  m_stSource = byName(m_acPositionSource);
  // The lookup answers the invalid address for a name it does not know.
  if (CompareStLogicalAddress(m_stSource, cstLogicalAddressInvalid)) return 2;
  const int32_t lAdr = StLogicalAddressToLogAdr(m_stSource);
  if (m_stSource.ulModuleType == kModLogGeb) {
    m_pXchg = m_pfnLogGebXchg != nullptr ? m_pfnLogGebXchg(lAdr) : nullptr;
    // A valid address without an encoder behind it gives nothing to read.
    if (m_pXchg == nullptr) return 2;
    m_bSourceLogGeb = true;
    return m_lPositionType == 4 || m_lPositionType == 5 ? 0 : 5;
  }
  if (m_stSource.ulModuleType == kModAxis1 || m_stSource.ulModuleType == kModAxis2) {
    if (m_lPositionType < 0 || m_lPositionType > 3) return 5;
    // An axis without drive has no exchange: nothing to read each cycle.
    m_pXchg = m_pfnAxisXchg != nullptr ? m_pfnAxisXchg(lAdr) : nullptr;
    return m_pXchg == nullptr ? 2 : 0;
  }
  return 2;
}

// Tries the fixed words first, then the board group, then the terminal groups. The kind becomes 0
// for no output, 1 for "M", 2 for "Q" and 3 for an output group; an unknown name returns 3 as the
// error state and leaves the kind at 0.
int32_t CL_CamTrack::InitDestination() {
  m_lDestLogAdr = 0;
  m_ucDestKind = 0;
  m_pIOGrpBase = nullptr;
  if (std::strcmp(m_acDestination, "none") == 0) return 0;
  if (std::strcmp(m_acDestination, "M") == 0 || std::strcmp(m_acDestination, "Q") == 0) {
    m_ucDestKind = m_acDestination[0] == 'M' ? 1 : 2;
    return 0;
  }
  if (m_pfnBoardOutGrp != nullptr) {
    if (CL_IOGrpBase* p = m_pfnBoardOutGrp(m_acDestination); p != nullptr) {
      m_pIOGrpBase = p;
      m_lIOIndex = 0;
      m_ucDestKind = 3;
      return 0;
    }
  }
  if (m_pfnTerminalOutGrp == nullptr) return 3;
  CL_IOGrpBase* p = nullptr;
  const int32_t lAdr = m_pfnTerminalOutGrp(m_acDestination, &p);
  if (lAdr <= 0) return 3;
  // The slot is held in bits 16 to 23 of the address: 0x00030000 gives slot 3, while 0x00050000
  // gives 5 and is refused.
  const int32_t lSlot = (lAdr >> 16) & 0xFF;
  // The group has five slots; a terminal group beyond them has none.
  if (lSlot >= kCamOutSlots) return 3;
  m_lDestLogAdr = lAdr;
  m_pIOGrpBase = p;
  m_lIOIndex = lSlot;
  m_ucDestKind = 3;
  return 0;
}

// Only output groups have switching delays and a highest bit number to check against. Other kinds
// get zero delays, so values from an earlier destination do not linger.
int32_t CL_CamTrack::InitBitno() {
  if (m_ucDestKind != 3) {
    m_ulLow2HighDelay = m_ulHigh2LowDelay = 0;
    return 0;
  }
  if (m_pIOGrpBase == nullptr || m_uwBitno > m_pIOGrpBase->GetMaxBitNo()) return 4;
  m_ulLow2HighDelay = m_pIOGrpBase->GetLow2HighDelay(m_uwBitno);
  m_ulHigh2LowDelay = m_pIOGrpBase->GetHigh2LowDelay(m_uwBitno);
  return 0;
}

// Each step runs only if the one before succeeded, so m_lState names the first error in the order
// source, destination, bit. The group reads the track states afterwards, when the final value is
// in place.
void CL_CamTrack::Reinit() {
  m_lState = InitPositionSource();
  if (m_lState == 0) m_lState = InitDestination();
  if (m_lState == 0) m_lState = InitBitno();
  if (m_pCamSwitchGroup != nullptr) m_pCamSwitchGroup->ReadCamTrackState();
}

// Both callers hold m_semLock, because Run reads m_stAktiv during its cycle and must not meet a
// half-copied set.
void CL_CamTrack::SetDataAktiv() {
  S_Aktiv& a = m_stAktiv;
  a.pXchg = m_pXchg;
  a.bLogGeb = m_bSourceLogGeb;
  // Milliseconds become seconds here, the unit in which Run multiplies by the velocity.
  a.dShaftDelay = m_dShaftDelay * 0.001;
  a.lPositionType = m_lPositionType;
  a.dPeriode = m_dPeriode;
  a.ucOnLevel = m_ucOnLevel;
  a.ucDestKind = m_ucDestKind;
  a.pIOGrpBase = m_pIOGrpBase;
  a.lIOIndex = m_lIOIndex;
  a.uwBitno = m_uwBitno;
  // On means the change to the on level. With on level 1 that is the low-to-high edge; otherwise
  // the output is inverted and the two delays change places.
  a.ulOnDelay = m_ucOnLevel == 1 ? m_ulLow2HighDelay : m_ulHigh2LowDelay;
  a.ulOffDelay = m_ucOnLevel == 1 ? m_ulHigh2LowDelay : m_ulLow2HighDelay;
  if (m_pIOGrpBase != nullptr && m_pCamSwitchGroup != nullptr)
    m_pCamSwitchGroup->WriteIOGrpAdr(m_lIOIndex, m_pIOGrpBase);
}

// The table follows the error states: state 2 takes entry 0 and state 5 entry 3. The range test
// keeps states 0 and 1, which are no errors, from indexing it.
void CL_CamTrack::ReportState() {
  static constexpr int kCode[] = {kDiagSource, kDiagDestination, kDiagBitno, kDiagPositionType};
  if (m_lState >= 2 && m_lState <= 5 && g_pDiag != nullptr) g_pDiag->InsertMsg(kCode[m_lState - 2], GibLogAdr(), "");
}

// Switching on resolves changed parameters first and returns -1, with the track still off, if that
// fails. Switching off only requests an update: the next Run writes the final level. A repeated
// value of the same kind changes nothing.
int32_t CL_CamTrack::SchreibEnable(uint32_t ulValue) {
  if (ulValue == 1 && m_ucEnable == 0) {
    if (m_lState != 0) Reinit();
    if (m_lState >= 2 && m_lState <= 5) {
      ReportState();
      return -1;
    }
    semTake(m_semLock, WAIT_FOREVER);
    SetDataAktiv();
    if (m_stAktiv.pXchg != nullptr) m_stAktiv.pXchg->SetSysEnable(true);
    m_ucEnable = 1;
    semGive(m_semLock);
    return 0;
  }
  if (ulValue != 1 && m_ucEnable != 0) {
    semTake(m_semLock, WAIT_FOREVER);
    m_ucEnable = static_cast<uint8_t>(ulValue);
    m_bUpdateRequest = true;
    semGive(m_semLock);
  }
  return 0;
}

// A check always resolves again, even if nothing was changed. A running track takes over the new
// data only when it is free of errors; after a failed check it reports the state and goes on with
// the previous m_stAktiv.
void CL_CamTrack::SchreibCheck(uint32_t ulValue) {
  if (ulValue == 1) {
    Reinit();
    if (m_ucEnable != 0) {
      if (m_lState >= 2 && m_lState <= 5) {
        ReportState();
      } else if (m_lState == 0) {
        semTake(m_semLock, WAIT_FOREVER);
        SetDataAktiv();
        if (m_stAktiv.pXchg != nullptr) m_stAktiv.pXchg->SetSysEnable(true);
        semGive(m_semLock);
      }
    }
  }
  m_ucCheck = static_cast<uint8_t>(ulValue);
}

void CL_CamTrack::SetEnableXchg(bool bOn) {
  if (m_pXchg != nullptr) m_pXchg->SetSysEnable(bOn);
}

// ---- the cycle --------------------------------------------------------------------

double CL_CamTrack::ReduceDivide(double dX, double dL) {
  const double n = std::trunc(dX / dL);
  double r = dX - n * dL;
  if (dX < 0.0) r += dL;
  return r;
}

// Does one cycle under the lock. An enabled track is evaluated; a disabled one acts only while an
// update is requested, and then once. With DisableValue 1 that last pass still evaluates the
// switches and leaves their result standing, otherwise the inactive level is written. bLast
// requests the same closing update for the final pass.
void CL_CamTrack::Run(uint32_t ulTsc, double dT, bool bLast) {
  semTake(m_semLock, WAIT_FOREVER);
  if (bLast) m_bUpdateRequest = true;
  const S_Aktiv& a = m_stAktiv;
  const uint8_t ucInactive = a.ucOnLevel == 1 ? 0 : 1;
  if (m_ucEnable != 0 || (m_bUpdateRequest && m_ucDisableValue == 1)) {
    // The record starts zeroed, so a track without an exchange computes with position and velocity
    // 0.
    tPOS_VEL_TSC rec{};
    if (a.pXchg != nullptr) a.pXchg->Get(rec);
    double p = 0.0, v = 0.0;
    switch (a.lPositionType) {
      case 0: p = rec.dMechPos; v = rec.dMechVelocity; break;
      case 1: p = rec.dMechRefPos; v = rec.dRefVelocity; break;
      case 2: p = rec.dShaftMechPos; v = rec.dMechVelocity; break;
      case 3: p = rec.dShaftMechRefPos; v = rec.dRefVelocity; break;
      case 4: p = rec.dMechRefPos; v = rec.dRefVelocity; break;
      default: p = rec.dMechPos; v = rec.dRefVelocity; break;
    }
    const double s = a.bLogGeb ? a.dShaftDelay : 0.0;
    // The signed difference survives a wrap of the 32-bit counter: 0x00000010 minus 0xFFFFFFF0
    // gives 32. A record newer than ulTsc gives a negative age and moves the position back.
    const int32_t d = static_cast<int32_t>(ulTsc - rec.ulTsc);
    // Moves the position on by the record's age: 100.0 at a velocity of 360 per second and an age
    // of 1 ms becomes 100.36. The reduction must come after this step, since the added distance
    // can cross the end of the period.
    double P = p + (s + m_dSecPerClock * d) * v;
    if (a.dPeriode != 0.0) P = Reduce(P, a.dPeriode);
    m_dPosition = P;
    // The output's delays are in microseconds and the parameters in milliseconds; both become
    // seconds. An output delay of 300 and an OnDelay of 2.0 give 2300 / 1e6 = 0.0023 s.
    const S_CamSwitchInput in{P, v, (a.ulOnDelay + 1000.0 * m_dOnDelay) / 1e6,
                              (a.ulOffDelay + 1000.0 * m_dOffDelay) / 1e6, a.dPeriode, dT};
    const bool bActive = CL_CamSwitch::EvaluateAll(m_apSwitch, m_lSwitchCount, m_ulCamSwitchEnable, in);
    m_ucValue = bActive ? a.ucOnLevel : ucInactive;
    // Reached with the track still enabled in the last pass: the evaluated level is replaced so
    // that the output ends inactive.
    if (m_bUpdateRequest && m_ucDisableValue == 0) m_ucValue = ucInactive;
    WriteDestination();
  } else if (m_bUpdateRequest) {
    m_ucValue = ucInactive;
    WriteDestination();
    // Ends pulses still running, so that none carries over to the next time the track is enabled.
    for (int32_t i = 0; i < m_lSwitchCount; i++)
      if (m_apSwitch[i] != nullptr) m_apSwitch[i]->m_bPulseActive = false;
  }
  m_bUpdateRequest = false;
  semGive(m_semLock);
}

// Called by Run with the lock held. For an output group it only marks the bit in the group's set
// or reset mask; a memory bit is changed at once.
void CL_CamTrack::WriteDestination() {
  const S_Aktiv& a = m_stAktiv;
  if (a.ucDestKind == 3) {
    if (a.pIOGrpBase == nullptr || m_pCamSwitchGroup == nullptr) return;
    if (m_ucValue == 1)
      m_pCamSwitchGroup->SetSetOutBit(a.lIOIndex, a.uwBitno);
    else
      m_pCamSwitchGroup->SetResetOutBit(a.lIOIndex, a.uwBitno);
    return;
  }
  if (a.ucDestKind != 1 && a.ucDestKind != 2) return;
  const uint16_t uwBit = m_uwBitno;
  // The byte is shared with other bits, so reading, changing and writing it must not be
  // interrupted, or another writer's change could be lost. Bit 13 lies in byte 1 under mask 0x20.
  const int lKey = intLock();
  uint8_t* puc = m_pfnIQMAddress != nullptr ? m_pfnIQMAddress(a.ucDestKind == 1 ? 0 : 2, uwBit / 8u) : nullptr;
  if (puc != nullptr) {
    const uint8_t ucBit = static_cast<uint8_t>(1u << (uwBit % 8u));
    *puc = m_ucValue == 1 ? static_cast<uint8_t>(*puc | ucBit) : static_cast<uint8_t>(*puc & ~ucBit);
  }
  intUnlock(lKey);
}

void CL_CamTrack::Show() {
  printf("CamTrack 0x%08X \"%s\" index %d group %p", static_cast<unsigned>(GibLogAdr()), GibName(),
         static_cast<int>(m_lIndex), static_cast<void*>(m_pCamSwitchGroup));
  // Group address and name are printed only if there is a group to ask; the first line shows its
  // bare pointer in either case.
  if (m_pCamSwitchGroup != nullptr)
    printf(" 0x%08X \"%s\"", static_cast<unsigned>(m_pCamSwitchGroup->GibLogAdr()), m_pCamSwitchGroup->GibName());
  printf("\n");
}
