#pragma once
// The controller board's internal UPS ("USV1", type byte 0x5E): the state
// machine over the microcontroller's mains, battery and power-off timer,
// the parameters that show the microcontroller's readings, and the
// orderly shutdown.

#include <cstdint>

#include "Usv.h"

struct S_OBJVERW_CONFIGABLE_OBJECT;
class CL_Kel7Int32Par;

class CL_USVInternal : public CL_Usv {
 public:
  static constexpr int32_t kTypLogAdr = 0x5E000000;
  static constexpr const char* kTypName = "USV1";
  static constexpr int32_t USV_MAX_TIME_IN_STATE_OVERTEMP = 60;
  static constexpr int32_t USV_WINDOWS_TIME_TO_SHUTDOWN = 75;
  static constexpr int32_t kDelayMax = 300;
  // The delay from which the microcontroller's own shutdown timer decides.
  static constexpr int32_t kDelayPicDecides = 30;

  enum : int32_t {
    kParDelay = 1,
    kParOperationMode = 10,
    kParShutdTimer = 21,
    kParImmediatelyShutdown = 22,
    kParStopInternalShutdown = 50,
    kParTempError = 51,
    kParEnable = 54,
  };
  // Diagnosis codes.
  static constexpr int kCodeShutdownSequence = 34;
  static constexpr int kCodeControlTaskActive = 59;

  CL_USVInternal();
  ~CL_USVInternal() override;

  void Show() override;
  int32_t SetState(E_USV_STATE eState) override;
  int32_t PrepareMonitoringMembers() override;
  int32_t UsvWatch() override;
  int32_t ShutdownController() override;
  int32_t ReadI_ActiveValue(void* pBuffer) override;
  int32_t ReadI_FailValue(void* pBuffer) override;
  int32_t InitAfterNewObject() override;
  virtual int32_t UsvStateMachine();

  // Write method of Delay.
  int32_t Write_ShutdownDelay(void* pBuffer);
  // The driver wrote its internal EEPROM.
  int32_t SetMemberShutdownDelayCallbackFunc();
  int32_t UpdateUsvLimits();
  void SetChargerPhase(E_USV_CHARGER_PHASE ePhase) { m_eChargerPhase = ePhase; }

  // The limit predicates over the last readings and limits.
  bool MainPowerVoltageOk() const;
  bool ATX_P3_3VoltageOk() const;
  bool ATX_P5VoltageOk() const;
  bool ATX_P12VoltageOk() const;
  bool ATX_M12VoltageOk() const;
  bool QrvPc_CpuCoreVoltageOk() const;
  bool QrvPc_CpuIOVoltageOk() const;
  bool QrvPc_P2_5VoltageOk() const;
  bool QrvPc_P3_3VoltageOk() const;
  bool QrvPc_P5VoltageOk() const;
  bool QrvPc_P12VoltageOk() const;
  bool QrvPc_M12VoltageOk() const;
  bool BatteryTemperatureOk() const;
  bool LM75TemperatureOk() const;
  bool CPUTemperatureOk() const;
  bool QRVPSensor1TemperatureOk() const;
  bool QRVPSensor2TemperatureOk() const;
  bool TemperatureOk() const;
  // The microcontroller's power-off timer runs (over-temperature).
  bool TestShutdownLevels() const;
  // Debounced: a low voltage counts only once seen in two new records.
  bool BatteryVoltageOk();

  // The registry's factory: the one object of the type.
  static CL_Kel7ParZugriffe* Make(const S_OBJVERW_CONFIGABLE_OBJECT& stRow);

  bool m_bEnableUSVCommunication = false;
  int32_t m_lMaxTimesToLeaveNotFailSave = 0;
  int32_t m_lTimesToLeaveFail = 0;
  uint8_t m_bEnableUSV = 1;
  uint8_t m_bTempError = 0;
  bool m_bShutdownSequenceComplete = false;
  int32_t m_lShutdTimerUSV = 0;
  CL_Kel7Int32Par* m_pDelayPar = nullptr;
  int32_t m_lShutDownDelayNew = 2;
  bool m_bShutDownDelayApplied = true;
  bool m_bActiveValue = false;
  bool m_bFailValue = false;
  int32_t m_lCountNoFailure = 0;
  uint8_t m_bImmediatelyShutdown = 0;
  uint8_t m_bStopInternalShutdown = 0;
  uint16_t m_wPICStatus = 0;
  E_USV_CHARGER_PHASE m_eChargerPhase = {};
  S_UpsMonitoringLimits m_tUpsMonitoringLimits = {};
  S_UpsMonitoringCurrentValues m_tUpsMonitoringCurrentValues = {};
  S_EEPROMErrorRecord m_tEEPROMErrorRecord = {};
  // Over-temperature while on battery with at most a minute of the delay
  // left: the running countdown goes on. Never cleared.
  bool m_bTempErrorInStateActive = false;

 private:
  void RegisterInitParameters();
  // The microcontroller's state word from the board FPGA; 0 without it.
  static uint16_t ReadPICStatus();
  // The last readings' elapsed ms since the countdown's start, across
  // the timer's wrap.
  uint32_t Elapsed(uint32_t ulNow) const { return ulNow - m_ulShutDownTimer; }
  void ActiveState(uint32_t ulNow);
  void TempControlState(uint32_t ulNow);
  void ShutdownState(bool bStay);

  // BatteryVoltageOk's debouncing.
  int32_t m_lBatErrorCount = 0;
  int32_t m_lBatLastSample = 0;
  bool m_bBatInitialised = false;
  // The debug log names each microcontroller timer's start once.
  bool m_bPowerOffTimerTraced = false;
  bool m_bBatteryTimerTraced = false;
  // The readings' own storage while no driver exists.
  int32_t m_alNoDriver[8] = {};
  uint16_t m_uwNoDriverShortStatus = 0;
};
