#pragma once
// The board's battery-state register (bit 0 battery low, bit 1 power
// fail; a bit is acknowledged by writing its mask, then 0) and the
// battery-low warning delay: a timer task after which the controller
// treats the battery as empty. The board variant supplies the register
// and the error controller that receives the reports.

#include <cstdint>

class CL_ErrorController;

enum BATTERY_WARNING_TASKSTATE_States : int32_t {
  BATTERY_WARNING_TASKSTATE_INIT = 0,
  BATTERY_WARNING_TASKSTATE_RUNNING = 1,
  BATTERY_WARNING_TASKSTATE_ELAPSED = 2,
  BATTERY_WARNING_TASKSTATE_ARMED_NO_DELAY = 3,
  BATTERY_WARNING_TASKSTATE_ARMED_DELAY = 4,
};

class CL_QuorvaneBatteryStateRegBase {
 public:
  static constexpr uint8_t kBatteryLow = 0x01;
  static constexpr uint8_t kPowerFail = 0x02;
  static constexpr int kTaskPriority = 254;
  static constexpr int kTaskStack = 10000;

  CL_QuorvaneBatteryStateRegBase(uint32_t ulBatteryLowErrorBit, uint32_t ulPowerFailErrorBit);
  virtual ~CL_QuorvaneBatteryStateRegBase();
  CL_QuorvaneBatteryStateRegBase(const CL_QuorvaneBatteryStateRegBase&) = delete;
  CL_QuorvaneBatteryStateRegBase& operator=(const CL_QuorvaneBatteryStateRegBase&) = delete;

  // The register byte, reached through the register layer; null when the
  // board has none.
  virtual volatile uint8_t* GetBatteryStateRef() = 0;
  // Receives the errors; may be null.
  virtual CL_ErrorController* GetErrorControllerBaseRef() = 0;

  // Reads the register once, acknowledges and reports what it holds.
  void AnalyzeBatteryStatRegister();
  // From state 4: state 1 and TskBatteryLowWarningDelay spawned; true.
  // False in any other state.
  bool CreateBatteryLowWarningTask();
  // The task's body: waits the delay, then state 2.
  void Run();
  // The ticks of a delay at a clock rate, rounded up.
  static int DelayTicks(uint32_t ulDelayMs, int lRate);
  bool IsBatteryLowWarningDelayStillStopped() const {
    return m_BatteryLowWarningTaskState != BATTERY_WARNING_TASKSTATE_RUNNING;
  }
  void SetBatteryLowWarningState(BATTERY_WARNING_TASKSTATE_States eState);
  BATTERY_WARNING_TASKSTATE_States GetBatteryLowWarningState() const { return m_BatteryLowWarningTaskState; }
  // Hours left of a running delay; 0 otherwise.
  float GetBatteryLowWarningTimeinFloat() const;
  // On acknowledgement: a battery-low error set while bit 0 is still on
  // starts the delay (from state 4) and records its start and end.
  void ResetBatteryMessageandCreateBatteryLowWarningDelay();
  // Bit 1; false without register.
  bool GetPowerFailState();
  // Acknowledges bit 0.
  void ResetBatteryStatRegister();

  uint32_t m_ulBatteryLowWarningDelayinMS = 0;
  uint32_t m_ulBatteryLowErrorBit;
  uint32_t m_ulPowerFailErrorBit;
  uint32_t m_ulBatteryWarningStartTimeinMS = 0;
  uint32_t m_ulBatteryWarningEndTimeinMS = 0;
  BATTERY_WARNING_TASKSTATE_States m_BatteryLowWarningTaskState = BATTERY_WARNING_TASKSTATE_INIT;

 private:
  void Acknowledge(volatile uint8_t* pReg, uint8_t ucMask);
};

// Entry of TskBatteryLowWarningDelay: Run of the object passed.
int QuorvaneBatteryStateRegLowWarningDelayFunc(CL_QuorvaneBatteryStateRegBase* pReg);
