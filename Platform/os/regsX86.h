#pragma once
// Register sets kept in a task's control block: the registers saved when
// the task last gave up the processor, and those of an exception.

#include "vxWorks.h"

typedef struct regSet {
  ULONG rax, rbx, rcx, rdx, rsi, rdi, rbp, rsp;
  ULONG r8, r9, r10, r11, r12, r13, r14, r15;
  ULONG rflags;
  INSTR* pc;  // instruction pointer
} REG_SET;

// The frame and stack pointer registers by their role.
#define REG_SET_FP(r) ((r).rbp)
#define REG_SET_SP(r) ((r).rsp)

// Exception information: the x86 vector (0 divide, 6 invalid opcode,
// 13 general protection, 14 page fault), error code and faulting address.
typedef struct excInfo {
  UINT32 valid;
  UINT32 vecNum;
  ULONG errCode;
  INSTR* pc;
  ULONG statusReg;
  ULONG csReg;
  void* faultAddr;
} EXC_INFO;

// Exception stack frame handed to exception hooks.
typedef struct esf {
  INSTR* pc;
  ULONG cs;
  ULONG rflags;
  ULONG errCode;
  ULONG rsp;
} ESF;
