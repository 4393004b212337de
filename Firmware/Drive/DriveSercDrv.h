#pragma once
// The drive object of a Sercos drive of another maker. Such a drive tells
// the controller nothing about its telegrams, feed, encoder or motor, so
// everything the drive family knows of its own drives comes here from the
// axis's parameters: the IDNs of its MDT and AT with their data lengths,
// where the 32-bit position command and feedback lie in them, the
// telegram type and operation mode written in phase 2, the identity the
// device must report, and the drive values the unit factors and limits
// are computed from.

#include <cstdint>

#include "DriveOrim.h"

class CL_Axis;

class CL_DriveSercDrv : public CL_DriveOrim {
 public:
  static constexpr int kConfigurationListSize = 100;
  static constexpr int kVendorDeviceIdSize = 81;
  // Data words behind the status or control word; the two words of the
  // 32-bit position must fit behind the offset.
  static constexpr uint16_t kMaxListLength = 750;
  // Bit 8 of test switch 3: the configuration lists are parsed into IDNs
  // when written, instead of being handed to the slave as text.
  static constexpr int32_t kTestListMode = 0x100;
  // The drive status and master control words.
  static constexpr uint32_t kIdnDriveStatus = 135;
  static constexpr uint32_t kIdnMasterControl = 134;
  static constexpr uint16_t kIdnTelegramType = 15;
  static constexpr uint16_t kIdnPrimaryOperationMode = 32;
  static constexpr uint32_t kIdnResetClass1Diag = 99;
  static constexpr uint16_t kTelegramTypeBits = 0x500;
  // Parameters this drive adds to its axis's table.
  static constexpr int kOwnParameters = 31;

  explicit CL_DriveSercDrv(int lLogAdr);
  ~CL_DriveSercDrv() override;

  void Init(CL_Axis* pAxis) override;
  void ReInitMembers() override;
  int32_t RegisterParameter() override;
  using CL_DriveOrim::TasksPhase2;
  using CL_DriveOrim::TasksPhase3;
  int32_t TasksPhase2() override;
  int32_t TasksPhase3() override;
  // The calculation when it has not run yet; nothing calls it.
  int32_t TasksPhase3End();
  // The drive object's sections, then the generic drive's own.
  int32_t Show(int32_t lLevel) override;
  int32_t SetRtDriveDataType(int32_t lChannel, int16_t wType) override;
  int32_t GetRtDriveDataDint(int32_t lChannel, int32_t* plValue) override;
  // Cyclic data (DriveSercDrvCyclic.cpp): the position feedback and
  // command at their configured data words; nothing before the unit
  // factors are computed (m_ParType 6).
  void CycleRead() override;
  void CycleWrite() override;
  // (high << 16) + low of the feedback words, both unsigned.
  uint32_t ReadPositionFeedbackValue() const;
  // m_lRefPosition[0] into the command words, low half first.
  void WritePositionCommandValue();
  // The position within the feedback resolution, units.
  double GetEncoderPositionValue() override;
  // Off the bus: the status and device state words by the master's phase
  // and the control word's drive-on bits.
  void VirtualDevice() override;
  uint16_t GetVirtualSercosStatusWord() override;
  static constexpr uint16_t kDriveOn = 0xE000;
  // A generic drive has no ORIM status word.
  void InitOrimStatuswort() override {}
  // The slave's default connections, then the drive status and control
  // words and the configured lists.
  int32_t ConfigureConnection(bool bConfigure, QSMD_CONNECTION* pMDT, QSMD_CONNECTION* pAT,
                              bool* pbMasterFirst) override;

  // A configuration list as text (text mode: stored unchanged) or parsed
  // into 16-bit IDNs (list mode). -1 leaves text, list and count as they
  // were.
  int32_t SetConfigurationList(const char* pcText, uint16_t*& rpuwList, uint16_t& ruwCount, char* pcStored,
                               int lMaxLength);

  // Write methods: 0, or -1 (-103 for the drive values) with nothing
  // changed.
  int32_t SetConfiguredVendorCode(void* pBuffer);
  int32_t SetConfiguredVendorDeviceID(void* pBuffer);
  int32_t SetConfigurationListAT(void* pBuffer);
  int32_t SetConfigurationListMDT(void* pBuffer);
  int32_t SetConfigurationListATLength(void* pBuffer);
  int32_t SetConfigurationListMDTLength(void* pBuffer);
  int32_t SetPosFeedbackValOffset(void* pBuffer);
  int32_t SetPosCommandValOffset(void* pBuffer);
  int32_t SetFeedbackResolution(void* pBuffer);

  // Scaling (DriveSercDrvScaling.cpp). The unit factors and limits from
  // the axis's parameters: -1 before phase 2 was passed or outside master
  // phases 2 and 3, nothing changed.
  int32_t CalculateParams() override;
  int32_t CalcMaxAcc();
  int32_t SetNominalSpeed(void* pBuffer);
  int32_t SetTorqueConstantSet(void* pBuffer);
  int32_t SetMotorPeakC(void* pBuffer);
  int32_t SetControllerPeakC(void* pBuffer);
  int32_t SetJGesamt(void* pBuffer);

  // Members in their order.
  CL_Axis* m_pAxisSercDrv = nullptr;
  uint32_t m_ulFeedbackResolutionUser = 524288;
  bool m_bCalculateParams = false;
  int32_t m_lMotorPeakC = 10000;       // mA
  int32_t m_lControllerPeakC = 10000;  // mA
  float m_fJGesamt = 1.0f;
  uint32_t m_ulModuloValue = 524288;
  uint32_t m_ulModuloValueUser = 524288;
  char m_szConfigurationListAT[kConfigurationListSize] = {};
  uint16_t* m_puwConfigurationListAT = nullptr;
  uint16_t m_uwConfigurationListATLength = 2;
  uint16_t m_uwConfigurationListATCount = 0;
  uint16_t m_uwPosFeedbackValOffset = 0;
  char m_szConfigurationListMDT[kConfigurationListSize] = {};
  uint16_t* m_puwConfigurationListMDT = nullptr;
  uint16_t m_uwConfigurationListMDTLength = 2;
  uint16_t m_uwConfigurationListMDTCount = 0;
  uint16_t m_uwPosCommandValOffset = 0;
  uint16_t m_uwTelegramType = 4;
  uint16_t m_uwPrimaryOperationMode = 3;
  uint16_t m_uwConfiguredVendorCode = 0;
  char m_szConfiguredVendorDeviceId[kVendorDeviceIdSize] = {};
  // The torque constant the limits are computed with, Nm/mA.
  float m_fTorqueConstant = 0.0008f;

  CL_Kel7Par* GetSercDrvParameterAt(int i) const { return i >= 0 && i < m_nOwnPar ? m_apOwnPar[i] : nullptr; }
  int GetSercDrvParameterCount() const { return m_nOwnPar; }

 private:
  bool ListMode() const { return (m_lTestSwitch3 & kTestListMode) != 0; }
  // A length write for one direction: the offset it must keep room for.
  int32_t SetListLength(uint16_t uwValue, uint16_t& ruwLength, uint16_t& ruwOffset);
  int32_t SetOffset(uint16_t uwValue, uint16_t uwLength, uint16_t& ruwOffset);
  // One direction of the connection: the drive word first, then the list.
  void ConfigureDirection(QSMD_CONNECTION* p, uint32_t ulDriveWord, const uint16_t* puwList, uint16_t uwCount,
                          uint16_t uwLengthWords, const char* pcText, const char* pcError);
  void ShowList(const char* pcName, uint32_t ulIdn, const uint16_t* puwList, uint16_t uwCount);
  double CycleFactor() const;
  void RecordCall(const char* pcName, int32_t lResult);
  CL_Kel7Par* m_apOwnPar[kOwnParameters] = {};
  int m_nOwnPar = 0;
};

extern "C" {
// Shell: the display of the generic drive of the axis at logical address
// (0x66 << 24) | (iNumber << 16) (number = instance + 1) at the given level
// (0: all); -1 where no generic drive sits there.
int ShowDriveSercDrv(int iNumber, int iLevel);
}
