#pragma once
// The drive of the integrated servo motor: the integrated drive with the
// connection of its family, its device component in the I/O manager, its
// brake interfaces and the check that the inverter-enable setting read
// from the drive is the configured one.

#include <cstdint>

#include "DriveIntegrated.h"

class CL_DriveKMR48 : public CL_DriveIntegrated {
 public:
  static constexpr uint32_t kClassId = 0x2029;
  static constexpr uint32_t kAxisType = 0x97;
  static constexpr int kDiagInverterEnableConfig = 338;
  static constexpr uint16_t kIdnInverterEnable = 0x80F0;  // P-0-0240
  // The diagnosis text: 14 characters and the terminator.
  static constexpr size_t kDiagTextSize = 15;

  explicit CL_DriveKMR48(int lLogAdr);
  ~CL_DriveKMR48() override;

  void Init(CL_Axis* pAxis) override;
  void ReInitMembers() override;
  int32_t RegisterParameter() override;
  using CL_DriveIntegrated::TasksPhase3;
  // Reads the drive's inverter-enable setting, runs the phase, then
  // checks the setting; the read's result OR-ed with the phase's.
  int32_t TasksPhase3() override;
  int32_t ShowObjParRead() override;
  int32_t ShowObjParWrite() override;
  int32_t ShowSercosParRead() override;
  int32_t ShowSercosParWrite() override;
  int32_t BrakeReleaseSetInterface(uint8_t ucRelease) override;
  int32_t SetBrakeCouplingTimeInterface(int32_t& rlTime) override;
  int32_t SetBrakeDisconnectionTimeInterface(int32_t& rlTime) override;
  void InitOrimStatuswort() override;
  void SetResetDeviceDiagState(bool bSet) override;
  void CalculateRealTimeDataSize() override;
  int32_t ConfigureConnection(bool bConfigure, QSMD_CONNECTION* pMDT, QSMD_CONNECTION* pAT,
                              bool* pbFlag) override;

  // 1 when there is nothing to check; else 0, with diagnosis 338 when the
  // drive's setting differs from the configured one.
  int32_t CheckInverterEnableConfig();
  // Write method of InverterEnableConfig: writes, then checks; 0.
  int32_t SetInverterEnableConfig(void* pBuffer);
  // "state(HW)!=config(Cfg)", cut to the diagnosis text's size.
  static void FormatInverterEnableText(char (&ac)[kDiagTextSize], int32_t lState, int32_t lConfig);

  int32_t m_lInverterEnableState = -1;
  int32_t m_lInverterEnableConfig = 1;
  CL_Kel7Par* m_pInverterEnableConfigPar = nullptr;
};

extern "C" {
// Shell: the drive display of the integrated servo motor's axis number at
// the level (0: all).
int ShowDriveKMR48Par(int lNumber, int lLevel);
}
