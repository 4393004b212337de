#pragma once
// The check library of IEC programs: five one-byte flags that an
// application's check code sets by name through the symbol table (nothing
// in the system sets them), their report as a diagnosis message, and the
// floating-point exceptions of IEC tasks while floating-point checks are
// in use. The legacy runtime layer calls the activation for each IEC task
// it creates and asks for the flag when it reports a program's memory
// error. Every function is also a kernel-shell command; each gives 0.

#include <cstdint>

// The operating-system calls that tests double; they start at the
// system functions' own.
struct CL_SysBauFrameNeighbours {
  static int (*m_pfnGetCpuCr0)(void);
  static int (*m_pfnSetCpuCr0)(int lValue);
};

extern "C" {

// False at start; a byte other than 0 counts as set.
extern uint8_t s_bCheckLibUsed;
extern uint8_t s_bCheckLibUsedArray;
extern uint8_t s_bCheckLibUsedRange;
extern uint8_t s_bCheckLibUsedInt;
extern uint8_t s_bCheckLibUsedFloat;

// Clears all five flags.
int SysBauFrameResetCheckLibUsed(void);
// s_bCheckLibUsed as 0 or 1.
int SysBauFrameGetCheckLibUsed(void);
// With s_bCheckLibUsed: diagnosis 303 "Check " followed by "Ar", "Ra",
// "In", "Re" for the kinds in use, from 0x12000000, message type 0x1000.
int SysBauFrameInsertCheckLibMsg(void);
// With s_bCheckLibUsedFloat: numeric errors reported as exceptions
// (control register 0, bit 0x20) and the task's invalid-operation,
// division-by-zero and overflow exceptions unmasked from its next
// switch-in. Call it before the task first runs or while it is
// suspended.
int SysBauFrameActivateFpuException(uint32_t ulTaskId);
// The debug switch and this module's level: on at 255, off at 0.
int SysBauFrameDebugOn(void);
int SysBauFrameDebugOff(void);

}  // extern "C"
