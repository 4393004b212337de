#pragma once
// The drive of the double/single servo drive: the integrated drive with
// the connection of its family, its device component in the I/O manager,
// its brake interfaces and its fan temperature.

#include <cstdint>

#include "DriveIntegrated.h"

class CL_DriveDx9 : public CL_DriveIntegrated {
 public:
  static constexpr uint32_t kClassId = 0x2007;
  static constexpr uint32_t kAxisType = 0x84;
  static constexpr uint16_t kIdnFanTemp = 0x829B;  // P-0-0667
  static constexpr int32_t kFanTempMin = 10;
  static constexpr int32_t kFanTempMax = 75;

  explicit CL_DriveDx9(int lLogAdr);
  ~CL_DriveDx9() override;

  void Init(CL_Axis* pAxis) override;
  void ReInitMembers() override;
  int32_t RegisterParameter() override;
  using CL_DriveIntegrated::TasksPhase3;
  int32_t TasksPhase3() override;
  int32_t ShowObjParRead() override;
  int32_t ShowObjParWrite() override;
  int32_t ShowSercosParRead() override;
  int32_t ShowSercosParWrite() override;
  int32_t BrakeReleaseSetInterface(uint8_t ucRelease) override;
  int32_t SetBrakeCouplingTimeInterface(int32_t& rlTime) override;
  int32_t SetBrakeDisconnectionTimeInterface(int32_t& rlTime) override;
  void InitOrimStatuswort() override;
  // Kept as given before the drive's version is known; after, clamped to
  // 10..75 and sent to an active drive with its hysteresis 10 below: the
  // write's result.
  int32_t FanTempSet(int32_t lTemperature) override;
  int32_t FanTempGet() override;
  void SetResetDeviceDiagState(bool bSet) override;
  void CalculateRealTimeDataSize() override;
  int32_t ConfigureConnection(bool bConfigure, QSMD_CONNECTION* pMDT, QSMD_CONNECTION* pAT,
                              bool* pbFlag) override;
};

extern "C" {
// Shell: the drive display of the servo drive's axis number at the level
// (0: all).
int ShowDriveDx9Par(int lNumber, int lLevel);
}
