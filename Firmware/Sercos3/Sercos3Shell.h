#pragma once
// The Sercos III master's kernel-shell commands and the shell variables
// that change its run-up for tests. Every command answers without a
// master as its line says.

#include <cstdint>

extern "C" {
// 1: every change to phase 0 returns 0 at once, doing nothing.
extern uint32_t g_uiDisableChangeToPhase0;
// true: phase 2 skips the check of the hardware axis limit.
extern bool g_bConSlTest;
// Results of the cycle's ring recovery, counted by the cycle.
extern uint32_t g_ulRecoverRingResultWrongPhase;
extern uint32_t g_ulRecoverRingResultWrongTopology;
extern uint32_t g_ulRecoverRingResultError;
extern uint32_t g_ulRecoverRingResultOK;
extern uint32_t g_ulRecoverRingResult1024Error;
extern uint32_t g_ulRecoverRingResultIllegalCase;
extern uint32_t g_ulRecoverRingResultUnknown;
// The word S3MemTest writes and reads back, as a bus address of the
// master core's window (the standard mapping: the test word of the core's
// RAM).
extern uint32_t g_ulS3MemTestWordBusAddr;

int s3Show();
int s3SetPhase(int iPhase);
int s3ShowRingRecovery();
int s3ResetRingRecovery();
// Hot plug on the running bus: -1 without master, else the driver's result.
int s3HotPlug();
int s3CommCnt();
int s3ShowDMAMem();
int s3ShowCP3Time();
// -1 without master, else 0.
int s3ShowNRTChannelMTU(int iToLog, int iMask, const char* pcPrefix);
int s3DebugOn();
int s3DebugOnL(int iLevel);
int s3DebugOff();
int ShowSercos3App();
int ShowFirstStartupTime();
// The dual-port memory test: priority (0 keeps it), the errors that end
// it, the minutes it runs.
int S3MemTest(int iPriority, int iMaxErrors, int iMinutes);
}
