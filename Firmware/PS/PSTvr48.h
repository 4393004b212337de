#pragma once
// The power supply of the drive system, on whose DC bus the integrated
// drives hang. Over the plain supply it has its own diagnosis codes, its
// cyclic data always on, the drives following it on the bus, a simulated
// device while it is not connected, and the device's fan temperature,
// bleeder thermal values, control-supply voltage, phase-up counter and
// DC-bus discharge (the last ones reached by IEC programs).

#include <cstdint>

#include "PS.h"

class CL_Kel7Par;

class CL_PSTvr48 : public CL_PS {
 public:
  static constexpr int32_t kFanTempDefault = 75;
  static constexpr int32_t kFanTempMin = 10;
  static constexpr int32_t kFanTempMax = 75;

  // The device's IDNs on the 16-bit channel.
  enum : uint16_t {
    IDN_PHASE_UP_COUNTER = 0x8000u | 666u,
    IDN_FAN_TEMP = 0x8000u | 667u,
    IDN_CONTROL_SUPPLY_VOLTAGE = 0x8000u | 671u,
    IDN_BLEEDER_THERMAL = 0x8000u | 676u,
    IDN_CP3_START_TIME = 0x8000u | 680u,
    IDN_DC_BUS_DISCHARGE = 0x8000u | 1063u,
    IDN_DC_BUS_DISCHARGE_STATE = 0x8000u | 1067u,
  };

  // Firmware from which the device knows a value.
  static constexpr int32_t kFwDcBusDischarge = 1330000;
  static constexpr int32_t kFwPhaseUpCounter = 2380;
  static constexpr int32_t kFwControlSupplyVoltage = 2420;
  static constexpr int32_t kFwBleederThermal = 2420;

  // Refusals.
  enum : int32_t {
    kErrBeforeParameterisation = -461,
    kErrBleederState = -2,
    kErrBleederFirmware = -3,
    kErrBleederTransfer = -4,
  };

  // The device component's class, asked for the supply's instance.
  static constexpr uint32_t kClassIdDeviceComponent = 0x2015;
  static constexpr uint32_t kDeviceDiagState = 0x200;

  explicit CL_PSTvr48(S_LogicalAddress stLogAdr);
  ~CL_PSTvr48() override;

  int32_t InitAfterNewObject() override;
  void RegisterBaseParameter() override;
  int32_t TasksPhase0(int lPreviousPhase) override;
  int32_t TasksPhase3() override;
  void VirtualDevice() override;
  using CL_PS::TasksPhase0;
  using CL_PS::TasksPhase3;

  void SetResetDeviceDiagState(bool bSet) override;

  // The IEC handlers.
  void FanTempSet(FanTempSet_struct* p) override;
  void FanTempGet(FanTempGet_struct* p) override;
  void FC_DcBusDischarge(FC_DcBusDischarge_struct* p) override;
  void FC_DcBusDischargeState(FC_DcBusDischargeState_struct* p) override;

  // Before the device is parameterised only stored (phase 3 sends it);
  // after it limited to 10..75 and sent while connected.
  int32_t FanTempSet(int lTemperature);
  int32_t FanTempGet() const { return m_lFanTemp; }
  int32_t FC_DcBusDischarge(S_LogicalAddress stLogAdr, unsigned char i_xEnable);
  int32_t FC_DcBusDischargeState(S_LogicalAddress stLogAdr);

  int32_t BleederThermalParametersSet(float fResistance, float fCapacity, float fMaxTemperature);
  // Outputs written only on success, or all 0.0 when the device has no
  // bleeder (type code not 1).
  int32_t BleederThermalParametersGet(float* pfResistance, float* pfCapacity, float* pfMaxTemperature);

  // Parameter read methods.
  int32_t GetPhaseUpCounter(void* pBuffer);
  int32_t GetControlSupplyVoltage(void* pBuffer);

  void ShowProperties();

  // The values last given to BleederThermalParametersSet, kept only.
  float m_fThermalResistance = 0.0f;
  float m_fThermalCapacity = 0.0f;
  float m_fMaxTemperature = 0.0f;
  int32_t m_lFanTemp = kFanTempDefault;

 private:
  static constexpr int kOwnParameters = 4;
  CL_Kel7Par* m_apOwnPar[kOwnParameters] = {};
};

extern "C" {
// Shell: the debug switches of the power-supply modules.
int ShowPSTvr48(void);
int PSDebugGdmReadOn(void);
int PSDebugGdmWriteOn(void);
int PSTvr48DebugGdmReadOn(void);
int PSTvr48DebugGdmWriteOn(void);
int PSTvr48DebugGdmSercosReadOn(void);
int PSTvr48DebugGdmSercosWriteOn(void);
int PSTvr48DebugGdmDriveWriteParOrSercosReadOn(void);
int PSTvr48DebugGdmDriveWriteParOrSercosWriteOn(void);
int PSTvr48DebugCyclicHighOn(void);
int PSTvr48DebugOff(void);
int PSTvr48TestDebugLowOn(void);
int PSTvr48TestDebugOff(void);
}
