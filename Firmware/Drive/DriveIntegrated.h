#pragma once
// The common base of the maker's drives whose I/O lives in the drive (the
// integrated servo motor and the servo drive): links to the I/O objects
// inside the drive, which follow the drive's phase tasks and two of its
// diagnoses; the name of the power supply that adopted the drive, checked
// in phase 2; the family's normalisation constants; the real-time drive
// datum; the raw telegram words and the slave's additional IDN lists as
// parameters; and the answer of a drive that is not on the bus.
//
// The models supply the connection configuration, the real-time sizes and
// the initial ORIM status word.

#include <cstdint>

#include "DriveOrim.h"

class CL_Kel7StringPar;
class CL_SercosIOMIn;
class CL_SercosIOModuleWbmDio8;
class CL_SercosIOTvr48;
struct tagWSMD_Management;

class CL_DriveIntegrated : public CL_DriveOrim {
 public:
  static constexpr int kPowerSupplyNameSize = 80;
  static constexpr int kPowerSupplyParSize = 41;
  // Phase 2 without a power supply that adopted the drive.
  static constexpr int32_t kErrNoPowerSupply = -479;
  static constexpr unsigned kUserErrorNoPowerSupply = 12;
  static constexpr int32_t kParPowerSupply = 0xCB;
  // Diagnostic codes passed on to the I/O objects.
  static constexpr int kDiagWiringError = 272;
  static constexpr int kDiagModuleError = 274;
  // Bit 3 of TestSwitch3: the axis sees the simulated status word even
  // while an IEC library connected the images.
  static constexpr int32_t kTestSwitch3SimulatedStatus = 0x8;
  // Sercos status words of the simulated drive.
  static constexpr uint16_t kSimStatusReady = 0x4000;
  static constexpr uint16_t kSimStatusPowerOn = 0xC008;

  CL_DriveIntegrated(int lLogAdr, bool bRegisterWithSercosApp, const char* pcExpectedVendorDeviceId,
                     int lExpectedVendorDeviceIdLength, bool bCheckFirmwareVersion, bool bRejectBuildFirmware,
                     E_SercosDeviceType eDeviceType);
  ~CL_DriveIntegrated() override;

  void Init(CL_Axis* pAxis) override;
  void ReInitMembers() override;
  int32_t RegisterParameter() override;
  using CL_DriveOrim::TasksBeforePhase0;
  using CL_DriveOrim::TasksPhase0;
  using CL_DriveOrim::TasksPhase1;
  using CL_DriveOrim::TasksPhase2;
  using CL_DriveOrim::TasksPhase3;
  using CL_DriveOrim::TasksPhase4;
  // The drive's task, then the I/O module's, then the drive I/O's (their
  // results are not used); the drive's result.
  int32_t TasksBeforePhase0(int lPreviousPhase) override;
  int32_t TasksPhase0(int lPreviousPhase) override;
  int32_t TasksPhase1() override;
  // The drive's phase 2, then -479 ("NoPS connected") while no power
  // supply adopted the drive.
  int32_t TasksPhase2() override;
  int32_t TasksPhase3() override;
  int32_t TasksPhase4() override;
  int32_t ShowObjParWrite() override;
  int32_t ShowSercosParWrite() override;
  int32_t ShowConstDefine() override;
  int32_t ShowCyclicData() override;
  int32_t ShowSysBauAccessMember() override;
  // Not supported here: -4, nothing changed.
  int32_t SetRtDriveDataType(int32_t lChannel, int16_t wType) override;
  // Channel 0 only (-3, *plValue untouched): the datum the real-time data
  // type selects; 0.
  int32_t GetRtDriveDataDint(int32_t lChannel, int32_t* plValue) override;
  void VirtualDevice() override;
  uint16_t GetVirtualSercosStatusWord() override;
  // Bits 14 and 15 (the outputs IO4 and IO5) while the drive I/O object
  // writes them into the ORIM control word of the telegram.
  uint16_t OrimControlWordBitsOfOthers() const override;
  virtual void ShowSercosMIn();
  // 272 and 274 go to the I/O objects' checks; others do nothing.
  void DoAdditionalDiag(int lCode) override;

  // Slot 1 first, then slot 0; -1 when both are taken.
  int32_t SetSercosMIn(CL_SercosIOMIn* pMIn);
  CL_SercosIOMIn* GetSercosMIn(uint8_t ucSlot) const;
  // The name parameter PowerSupply shows: the adopting supply's, or the
  // drive's own empty one for none. The parameter reads its whole field
  // from the name: a supply's name buffer holds kPowerSupplyNameSize.
  void SetPowerSupplyStringRef(char* pcName);
  const char* GetPowerSupplyString() const { return m_pszPowerSupply; }
  // Keeps the flag; 0.
  int32_t MotorlessUserSet(int32_t lValue);

  // The AT and MDT words at byte offset uwOffset of the data (offset 0:
  // the Sercos status or control word).
  uint16_t* AtDataWord(uint16_t uwOffset);
  uint16_t* MdtDataWord(uint16_t uwOffset);
  // The shell's display of a model's drive: the axis at (type << 24) |
  // (number << 16) among all Sercos devices, when it has a drive.
  static int32_t ShowModelDrive(uint32_t ulAxisType, int lNumber, int lLevel);

  CL_SercosIOMIn* m_pSercosMIn0 = nullptr;
  CL_SercosIOMIn* m_pSercosMIn1 = nullptr;
  CL_SercosIOModuleWbmDio8* m_pSercosIOModule = nullptr;
  CL_SercosIOTvr48* m_pSercosIO = nullptr;
  char m_szPowerSupply[kPowerSupplyNameSize] = {};
  char m_szConfiguredPowerSupply[kPowerSupplyNameSize] = {};
  CL_Kel7StringPar* m_pPowerSupplyPar = nullptr;
  char* m_pszPowerSupply = m_szPowerSupply;

  int32_t m_lMotorlessUser = 0;
  bool m_bFailSave = false;
  // What an IEC library's master configuration hook hands over: the
  // buffers it gets for the drive's AT and MDT with their sizes, its own
  // AT pointer and length kept while it is connected, and the mark that
  // it connected the images.
  uint8_t* m_pucATReceiveBuffer = nullptr;
  uint8_t* m_pucMDTTransmitBuffer = nullptr;
  uint32_t m_ulATReceiveBufferSize = 0;
  uint32_t m_ulMDTTransmitBufferSize = 0;
  void* m_pvIecLibSavedAT = nullptr;
  uint32_t m_ulIecLibSavedATLength = 0;
  bool m_bConnectedByIecLib = false;
  // The hook's step: the library's records get the drive's buffers, the
  // library's AT is kept and the images marked connected; true. False,
  // with the records untouched, where a buffer is missing, shorter than
  // the library's length or out of a 32-bit field's reach.
  bool TakeIecLibBuffers(tagWSMD_Management* pAT, tagWSMD_Management* pMDT);

 protected:
  // What both models share: the delay and timing constants, the
  // preliminary real-time sizes, the connection and the device diagnosis
  // on the model's component.
  void SetModelConstants();
  void CalculateModelRealTimeDataSize();
  int32_t ConfigureModelConnection(bool bConfigure, QSMD_CONNECTION* pMDT, QSMD_CONNECTION* pAT, bool* pbFlag);
  // The two models' displays of their parameters: the brake's words, then
  // the base's.
  int32_t ShowModelSercosParWrite();
  int32_t ShowModelSercosParRead();
  int32_t ShowModelObjParWrite();
  int32_t ShowModelObjParRead();
  void SetResetModelDeviceDiagState(uint32_t ulClassId, bool bSet);
  // The axis's parameter the drive registered under Id, among its own.
  CL_Kel7Par* GetIntegratedParameter(int32_t lId) const;
  void KeepIntegratedParameter(CL_Kel7Par* pPar);

  static constexpr int kIntegratedParameters = 32;
  CL_Kel7Par* m_apIntegratedPar[kIntegratedParameters] = {};
  int m_nIntegratedPar = 0;
};
