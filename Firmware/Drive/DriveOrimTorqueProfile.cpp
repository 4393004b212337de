// The drive's torque profile and its state machine.
#include "DriveOrimTorqueProfile.h"

#include <cstring>

#include "DriveOrim.h"

namespace {
// Bits 15 and 14 of the Sercos status word: the drive is ready with power.
constexpr uint16_t kReady = 0xC000;
// Compared with the state number as the drive reports it, before FollowDrive adds 1 for m_lState.
constexpr int32_t kProfileStateFinished = 14;
// With these limits Inside accepts every position within about a million units either way.
constexpr double kWidestLow = -999999.999;
constexpr double kWidestHigh = 999999.999;
}  // namespace

CL_DriveOrimTorqueProfile::CL_DriveOrimTorqueProfile(CL_DriveOrim* pDrive) : m_pDrive(pDrive) {}

void CL_DriveOrimTorqueProfile::Init() {}

// Resets the object's own data only; neither the control word nor the drive is written here.
// TorqueProfileReInit is what sends the zeroed table.
void CL_DriveOrimTorqueProfile::ReInitMembers() {
  m_bOn = false;
  m_dProfileLowLimit = kWidestLow;
  m_dProfileHighLimit = kWidestHigh;
  m_lState = kStateOff;
  std::memset(m_dPointPosition, 0, sizeof m_dPointPosition);
  std::memset(m_SCD_TorqueProfil, 0, sizeof m_SCD_TorqueProfil);
}

int32_t CL_DriveOrimTorqueProfile::TorqueProfile(int32_t, DRIVE_ORIM_TORQUE_PROFILE_POINTtag*, double, double) {
  return kNotAvailable;
}
int32_t CL_DriveOrimTorqueProfile::TorqueProfileLimit(double, double) { return kNotAvailable; }
int32_t CL_DriveOrimTorqueProfile::TorqueProfileOn() { return kNotAvailable; }
int32_t CL_DriveOrimTorqueProfile::TorqueProfileOff() { return kNotAvailable; }
int32_t CL_DriveOrimTorqueProfile::TorqueProfileState() { return kNotAvailable; }

int32_t CL_DriveOrimTorqueProfile::TorqueProfileReInit() {
  // Older firmware gets no request, and the result is 0 as with a successful call.
  if (m_pDrive == nullptr || m_pDrive->m_lFWVersion < kFWTorqueProfile) return 0;
  CL_DriveOrim::S_DriveServiceData st{CL_DriveOrim::S_DriveServiceData::WRITE,
                                      kIdnTorqueProfile,
                                      false,
                                      m_SCD_TorqueProfil,
                                      sizeof m_SCD_TorqueProfil,
                                      0,
                                      CL_DriveOrim::ServiceTimeout()};
  return CL_DriveOrim::m_pfnServiceData != nullptr ? CL_DriveOrim::m_pfnServiceData(m_pDrive, st) : 0;
}

// Clears the first two words only; a null list is accepted and also gives true.
bool CL_DriveOrimTorqueProfile::TorqueProfileListInit(DRIVE_ORIM_TORQUE_PROFILE_POINTtag* pList, bool) {
  if (pList != nullptr) pList->aulWord[0] = pList->aulWord[1] = 0;
  return true;
}

// Both bits must be set: 0x8000 alone is not ready.
bool CL_DriveOrimTorqueProfile::Ready() const {
  return (m_pDrive->GetSercosStatusWord() & kReady) == kReady;
}

// The limits themselves count as inside.
bool CL_DriveOrimTorqueProfile::Inside(double dRefPos) const {
  return m_dProfileLowLimit <= dRefPos && dRefPos <= m_dProfileHighLimit;
}

// Checks the switch first, then readiness and range, and only then the drive's report. bStarted
// means the request has just gone out: a missing active bit is then still awaited, not taken as
// the profile's end.
void CL_DriveOrimTorqueProfile::FollowDrive(double dRefPos, bool bStarted) {
  if (!m_bOn) {
    m_pDrive->ResetOrimControlWordBits(kOrimTorqueProfile);
    m_lState = kStateOff;
    return;
  }
  if (!Ready() || !Inside(dRefPos)) {
    m_pDrive->ResetOrimControlWordBits(kOrimTorqueProfile);
    m_lState = kStateStopped;
    return;
  }
  // Read once, so that active bit and state number come from the same word.
  const uint16_t uwStatus = m_pDrive->GetSignalStatusWord();
  const int32_t lProfileState = CL_DriveOrim::MskSignalStatusWordTorqueProfilState(uwStatus);
  if (CL_DriveOrim::MskSignalStatusWordTorqueProfil(uwStatus) != 0) {
    // Shifted by one: drive states 0 to 15 become 1 to 16, the range Cycle's default case handles.
    m_lState = lProfileState + 1;
  } else if (!bStarted) {
    // The drive ended the profile: at its last state it finished it,
    // otherwise it stopped it.
    m_lState = lProfileState == kProfileStateFinished ? kStateFinished : kStateStopped;
    m_pDrive->ResetOrimControlWordBits(kOrimTorqueProfile);
  }
}

// Makes at most one transition a call. From off, one call moves to requested and the next sets the
// control bit, if the drive is ready and the position inside; outside the limits it stays
// requested.
void CL_DriveOrimTorqueProfile::Cycle(double dRefPos) {
  if (m_pDrive == nullptr) return;
  switch (m_lState) {
    case kStateAbort:
      m_lState = kStateOff;
      m_pDrive->ResetOrimControlWordBits(kOrimTorqueProfile);
      break;
    case kStateOff:
      if (m_bOn)
        m_lState = kStateRequested;
      else
        m_pDrive->SetEnableTorqueProfile(false);
      break;
    case kStateRequested:
      if (!m_bOn) {
        m_lState = kStateOff;
      } else if (!Ready()) {
        m_lState = kStateWaitReady;
      } else if (Inside(dRefPos)) {
        m_lState = kStateStarted;
        m_pDrive->SetOrimControlWordBits(kOrimTorqueProfile);
      }
      break;
    case kStateFinished:
    case kStateStopped:
      // Holds the result until m_bOn is seen false, so a profile doesn't restart by itself.
      if (!m_bOn) m_lState = kStateOff;
      break;
    // Returns to requested, not started, so that the position is checked before the start.
    case kStateWaitReady:
      if (!m_bOn)
        m_lState = kStateOff;
      else if (Ready())
        m_lState = kStateRequested;
      break;
    case kStateStarted:
      FollowDrive(dRefPos, true);
      break;
    default:
      if (m_lState >= 1 && m_lState <= 16) FollowDrive(dRefPos, false);
      break;
  }
}
