#pragma once
// A torque profile stored in the drive: while the axis's reference
// position lies inside a window, the controller asks the drive to run the
// profile (bit 7 of the ORIM control word) and follows the drive's report
// of the profile in the ORIM status word. The integrated drives own one;
// the drive's cycle steps it once a cycle while the drive's profile enable
// is set.
//
// No operation loads a profile or switches it on yet: the IEC operations
// answer -80 and change nothing.

#include <cstdint>

class CL_DriveOrim;

// One point of a profile as IEC programs pass it; only its first two
// words are given a meaning here.
typedef struct DRIVE_ORIM_TORQUE_PROFILE_POINTtag {
  uint32_t aulWord[2];
} DRIVE_ORIM_TORQUE_PROFILE_POINT;

class CL_DriveOrimTorqueProfile {
 public:
  // The IEC operations' answer: function not available.
  static constexpr int32_t kNotAvailable = -80;
  static constexpr int kPoints = 16;
  // The drive's profile (P-0-0029), written from this firmware on.
  static constexpr uint16_t kIdnTorqueProfile = 0x8000 + 29;
  static constexpr int32_t kFWTorqueProfile = 1190;
  // Bit 7 of the ORIM control word asks the drive to run the profile.
  static constexpr uint16_t kOrimTorqueProfile = 0x0080;

  explicit CL_DriveOrimTorqueProfile(CL_DriveOrim* pDrive);
  virtual ~CL_DriveOrimTorqueProfile() = default;
  CL_DriveOrimTorqueProfile(const CL_DriveOrimTorqueProfile&) = delete;
  CL_DriveOrimTorqueProfile& operator=(const CL_DriveOrimTorqueProfile&) = delete;

  void Init();
  // Off, the widest window, state -1, no points.
  virtual void ReInitMembers();
  virtual int32_t TorqueProfile(int32_t lCount, DRIVE_ORIM_TORQUE_PROFILE_POINTtag* pPoints, double dLow, double dHigh);
  virtual int32_t TorqueProfileLimit(double dLow, double dHigh);
  virtual int32_t TorqueProfileOn();
  virtual int32_t TorqueProfileOff();
  virtual int32_t TorqueProfileState();
  // The 64 bytes of the profile as P-0-0029 to a drive from firmware
  // 1190; 0 without writing on an older one. The write's result.
  int32_t TorqueProfileReInit();
  // Clears the first two words of the point; true.
  static bool TorqueProfileListInit(DRIVE_ORIM_TORQUE_PROFILE_POINTtag* pList, bool bFlag);
  // One step of the profile's state machine at reference position dRefPos
  // (real-time task).
  virtual void Cycle(double dRefPos);

  // States of the cycle; 1 to 16 is running, the drive's profile state + 1.
  enum : int32_t {
    kStateAbort = -2,
    kStateOff = -1,
    kStateRequested = 0,
    kStateFinished = 17,
    kStateStopped = 18,
    kStateWaitReady = 19,
    kStateStarted = 20,
  };

  CL_DriveOrim* m_pDrive;
  double m_dProfileLowLimit = 0.0;
  double m_dProfileHighLimit = 0.0;
  int32_t m_lState = kStateOff;
  bool m_bOn = false;
  double m_dPointPosition[kPoints] = {};
  uint32_t m_SCD_TorqueProfil[kPoints] = {};

 private:
  bool Ready() const;
  bool Inside(double dRefPos) const;
  // Running or started: the drive's report, or why the profile stops.
  void FollowDrive(double dRefPos, bool bStarted);
};

static_assert(sizeof(CL_DriveOrimTorqueProfile::m_SCD_TorqueProfil) == 64);
