#pragma once
// The steps of the driver's resumable procedures, as usStep of their
// QSMD_FUNC_STATE counts them (the detection's as usDetectStep). The
// numbers are the procedures' own and are not in order of work: a caller
// that acts at a given step (the master switches its cycle's pacing while
// a phase switch runs) names the step here.

#include <cstdint>

namespace qsmd {

// QSMD_InitHardware.
enum : uint16_t { kInitReset = 0, kInitStopCore = 1, kInitCommParameters = 5 };

// The slave detection of phase 0.
enum : uint16_t {
  kDetectStart = 0,
  kDetectTopology = 1,
  kDetectAddresses = 2,
  kDetectCheckPorts = 3,
  kDetectBuildList = 4,
};

// The phase switches. Step 0 starts a switch; from phase 1 on it checks
// the phase below and goes on with the switch's first work step, which a
// ring already in the target phase resumes at.
constexpr uint16_t kStepFirstWork = 1;
enum : uint16_t {  // QSMD_SetPhase0
  kP0Start = 0,
  kP0LeaveOldPhase = 1,
  kP0PortModeAndRegisters = 54,
  kP0TxTelegrams = 3,
  kP0RxTelegrams = 4,
  kP0Prepare = 5,
  kP0ClearDeviceLists = 6,
  kP0DetectSlaves = 7,
  kP0CheckAddresses = 8,
};
enum : uint16_t {  // QSMD_SetPhase1
  kP1Start = 0,
  kP1TakeProjectedList = kStepFirstWork,
  kP1LeavePhase0 = 3,
  kP1RegistersAndTx = 4,
  kP1RxTelegrams = 5,
  kP1Prepare = 6,
  kP1Check = 7,
  kP1RingDelay = 8,
};
enum : uint16_t {  // QSMD_SetPhase2
  kP2Start = 0,
  kP2Announce = kStepFirstWork,
  kP2LeavePhase1 = 2,
  kP2TxTelegrams = 3,
  kP2RxTelegrams = 4,
  kP2Prepare = 5,
  kP2Check = 6,
  kP2Reached = 7,
};
enum : uint16_t {  // QSMD_SetPhase3
  kP3Start = 0,
  kP3CheckAddresses = kStepFirstWork,
  kP3SyncDelayCommand = 2,
  kP3TransitionCheck = 48,
  kP3Announce = 53,
  kP3LeavePhase2 = 3,
  kP3Registers = 54,
  kP3TxTelegrams = 5,
  kP3RxTelegrams = 6,
  kP3Prepare = 7,
  kP3Check = 8,
  kP3Reached = 9,
};
enum : uint16_t {  // QSMD_SetPhase4
  kP4Start = 0,
  kP4StartTransitionCheck = kStepFirstWork,
  kP4TransitionCheck = 49,
  kP4TransitionCheckCommandSet = 52,
  kP4Announce = 53,
  kP4LeavePhase3 = 3,
  kP4Prepare = 4,
  kP4Check = 5,
  kP4Reached = 6,
};
// A procedure command over all slaves: each step runs one macro on every
// taking slave.
enum : uint16_t { kProcStart = 0, kProcClear = 1, kProcSet = 2, kProcStatus = 3, kProcClearAgain = 5 };

// QSMD_CheckVersion.
enum : uint16_t { kVersionStart = 0, kVersionReadS1000 = 1, kVersionDone = 2 };
// QSMD_GetTimingData.
enum : uint16_t { kTimingDataStart = 0, kTimingDataWriteSetup = 1, kTimingDataReadSetup = 2, kTimingDataDone = 3 };
// QSMD_TransmitTiming: the four profile transmissions in order, then done.
enum : uint16_t {
  kTransmitStart = 0,
  kTransmitBasic = 1,
  kTransmitVarCfg = 2,
  kTransmitSync = 3,
  kTransmitNrt = 4,
  kTransmitDone = 5,
};

// QSMD_RecoverRingTopology. A failed attempt is left at kRecoverFailed,
// which is no step: the caller starts over from kRecoverStart. At
// kRecoverSyncDelay the procedure needs the slaves' service channels to
// itself.
enum : uint16_t {
  kRecoverStart = 0,
  kRecoverWatchLineEnds = 1,
  kRecoverCommandForward = 2,
  kRecoverCheckEcho = 3,
  kRecoverFailed = 4,
  kRecoverWatchRing = 5,
  kRecoverSyncDelay = 6,
};
// QSMD_OpenRing.
enum : uint16_t { kOpenCheck = 0, kOpenCommand = 1, kOpenCheckEcho = 2 };

// QSMD_HotPlug. From kHpAnnounceParameters to kHpServiceValid a changed
// topology ends the procedure.
enum : uint16_t {
  kHpFindLineEnd = 0,
  kHpAnnounceParameters = 1,
  kHpCommandForward = 2,
  kHpAwaitForward = 3,
  kHpScan = 4,
  kHpCheckFound = 5,
  kHpServiceOffsets = 6,
  kHpServiceValid = 7,
  kHpJoinLine = 8,
  kHpAwaitRouting = 9,
  kHpErrorExit = 10,
  kHpReturnError = 11,
};
// QSMD_TransHP2Para: the newcomers' parameter work in order, then the
// procedure commands, then done.
enum : uint16_t {
  kTransStart = 0,
  kTransGetS1000 = 1,
  kTransWriteSetup = 2,
  kTransReadSetup = 3,
  kTransScpBasic = 4,
  kTransScpVarCfg = 5,
  kTransScpSync = 6,
  kTransScpNrt = 7,
  kTransSyncDelay = 8,
  kTransCp3Check = 9,
  kTransCp4Check = 10,
  kTransDone = 11,
};

}  // namespace qsmd
