/*
 * Turns the board's battery register into error messages and runs a delay during which a low
 * battery is not reported again. AnalyzeBatteryStatRegister acknowledges and reports the bits; a
 * later diagnosis reset, with the error set and the battery still low, spawns a task that waits
 * the delay and marks it elapsed. A low battery found after that is reported again and arms the
 * next delay. The task state, shared by the callers and the task, decides what each step may do;
 * it has to be armed from outside first, because no delay starts from the initial state.
 */
#include "QuorvaneBatteryStateRegBase.h"

#include <climits>

#include "ErrorController.h"
#include "GlobalDebug.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCNeighbours.h"
#include "TimeMs.h"
#include "regAccess.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

constexpr int kDebugComponent = 9;
constexpr int kDebugModule = 25;
constexpr float kMsPerHour = 3600000.0f;

// The real-time cycle's millisecond time base; false while there is no
// cycle object.
bool TimeBaseMs(uint32_t* pulNow) {
  const auto pfn = CL_TimeMs::m_pfnRtpZeitInMs;
  // On false the output stays untouched, so a caller that passes a member keeps the member's old
  // value.
  if (pfn == nullptr) return false;
  *pulNow = static_cast<uint32_t>(pfn());
  return true;
}

}  // namespace

CL_QuorvaneBatteryStateRegBase::CL_QuorvaneBatteryStateRegBase(uint32_t ulBatteryLowErrorBit,
                                                               uint32_t ulPowerFailErrorBit)
    : m_ulBatteryLowErrorBit(ulBatteryLowErrorBit), m_ulPowerFailErrorBit(ulPowerFailErrorBit) {}

CL_QuorvaneBatteryStateRegBase::~CL_QuorvaneBatteryStateRegBase() = default;

void CL_QuorvaneBatteryStateRegBase::Acknowledge(volatile uint8_t* pReg, uint8_t ucMask) {
  regWrite8(pReg, ucMask);
  regWrite8(pReg, 0);
}

void CL_QuorvaneBatteryStateRegBase::AnalyzeBatteryStatRegister() {
  volatile uint8_t* pReg = GetBatteryStateRef();
  if (pReg == nullptr) return;
  // One snapshot serves both tests, so acknowledging battery low cannot disturb the power-fail
  // check further down.
  const uint8_t ucState = regRead8(pReg);
  CL_ErrorController* pErr = GetErrorControllerBaseRef();
  if (ucState & kBatteryLow) {
    Acknowledge(pReg, kBatteryLow);
    // While the delay runs the battery is known to be low: not reported.
    if (m_BatteryLowWarningTaskState != BATTERY_WARNING_TASKSTATE_RUNNING) {
      // Only an elapsed delay is armed again here; until this has run, a diagnosis reset finds the
      // elapsed state and CreateBatteryLowWarningTask refuses to start another.
      if (m_BatteryLowWarningTaskState == BATTERY_WARNING_TASKSTATE_ELAPSED) {
        SetBatteryLowWarningState(m_ulBatteryLowWarningDelayinMS > 0 ? BATTERY_WARNING_TASKSTATE_ARMED_DELAY
                                                                     : BATTERY_WARNING_TASKSTATE_ARMED_NO_DELAY);
        m_ulBatteryWarningEndTimeinMS = 0;
      }
      if (pErr != nullptr) pErr->InsertMsg(m_ulBatteryLowErrorBit);
      if (const auto pfn = CL_QuorvanePCNeighbours::m_pfnLcdBatteryEmptyAsync) pfn();
    }
  }
  if (ucState & kPowerFail) {
    Acknowledge(pReg, kPowerFail);
    if (pErr != nullptr) pErr->InsertMsg(m_ulPowerFailErrorBit);
  }
}

bool CL_QuorvaneBatteryStateRegBase::CreateBatteryLowWarningTask() {
  if (m_BatteryLowWarningTaskState != BATTERY_WARNING_TASKSTATE_ARMED_DELAY) return false;
  // Set before the spawn: set afterwards, a short delay could already have ended, and RUNNING
  // would then overwrite the task's ELAPSED and silence the battery-low report for good.
  SetBatteryLowWarningState(BATTERY_WARNING_TASKSTATE_RUNNING);
  taskSpawn("TskBatteryLowWarningDelay", kTaskPriority, VX_FP_TASK, kTaskStack,
            reinterpret_cast<FUNCPTR>(&QuorvaneBatteryStateRegLowWarningDelayFunc),
            reinterpret_cast<_Vx_usr_arg_t>(this));
  return true;
}

void CL_QuorvaneBatteryStateRegBase::Run() {
  // The delay is read once as the task starts, so a new value written later affects only the next
  // delay. The object must outlive the task, which works on it through a plain pointer.
  taskDelay(DelayTicks(m_ulBatteryLowWarningDelayinMS, QuorvaneSysClkRate(sysClkRateGet())));
  SetBatteryLowWarningState(BATTERY_WARNING_TASKSTATE_ELAPSED);
}

int CL_QuorvaneBatteryStateRegBase::DelayTicks(uint32_t ulDelayMs, int lRate) {
  // The whole delay, rounded up: counted in whole seconds a delay below
  // one would not wait at all, and every other one would end early.
  if (lRate <= 0) return 0;
  // At 60 ticks per second 1500 ms give 90 ticks and 1 ms gives 1. The product needs 64 bits:
  // 180000000 ms at 1000 ticks per second is far beyond 32.
  const uint64_t ullTicks = (uint64_t{ulDelayMs} * static_cast<uint64_t>(lRate) + 999) / 1000;
  return ullTicks > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(ullTicks);
}

void CL_QuorvaneBatteryStateRegBase::SetBatteryLowWarningState(BATTERY_WARNING_TASKSTATE_States eState) {
  m_BatteryLowWarningTaskState = eState;
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 5, 0x80000000, __LINE__,
                            "m_BatteryLowWarningTaskState %d\n", static_cast<int>(eState));
}

float CL_QuorvaneBatteryStateRegBase::GetBatteryLowWarningTimeinFloat() const {
  uint32_t ulNow = 0;
  // The task may set its state a little after the end time; without the comparison the unsigned
  // subtraction would then wrap to a huge value. With 5400000 ms left the result is 1.5.
  if (m_BatteryLowWarningTaskState != BATTERY_WARNING_TASKSTATE_RUNNING || !TimeBaseMs(&ulNow) ||
      ulNow >= m_ulBatteryWarningEndTimeinMS)
    return 0;
  return static_cast<float>(m_ulBatteryWarningEndTimeinMS - ulNow) / kMsPerHour;
}

void CL_QuorvaneBatteryStateRegBase::ResetBatteryMessageandCreateBatteryLowWarningDelay() {
  CL_ErrorController* pErr = GetErrorControllerBaseRef();
  volatile uint8_t* pReg = GetBatteryStateRef();
  if (pErr == nullptr || pReg == nullptr || !pErr->TestState(m_ulBatteryLowErrorBit)) return;
  // The error alone is not enough: the register must still show battery low, so a battery replaced
  // in the meantime starts no delay.
  if (!(regRead8(pReg) & kBatteryLow) || !IsBatteryLowWarningDelayStillStopped()) return;
  CreateBatteryLowWarningTask();
  if (TimeBaseMs(&m_ulBatteryWarningStartTimeinMS))
    m_ulBatteryWarningEndTimeinMS = m_ulBatteryWarningStartTimeinMS + m_ulBatteryLowWarningDelayinMS;
}

bool CL_QuorvaneBatteryStateRegBase::GetPowerFailState() {
  volatile uint8_t* pReg = GetBatteryStateRef();
  return pReg != nullptr && (regRead8(pReg) & kPowerFail) != 0;
}

void CL_QuorvaneBatteryStateRegBase::ResetBatteryStatRegister() {
  volatile uint8_t* pReg = GetBatteryStateRef();
  // Bit 1 is left alone, so a power fail can still be read with GetPowerFailState afterwards.
  if (pReg != nullptr) Acknowledge(pReg, kBatteryLow);
}

int QuorvaneBatteryStateRegLowWarningDelayFunc(CL_QuorvaneBatteryStateRegBase* pReg) {
  pReg->Run();
  return 0;
}
