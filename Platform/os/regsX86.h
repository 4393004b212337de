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
// 13 general protection, 14 page fault, 16 x87 and 19 SSE floating
// point), error code and faulting address.
typedef struct excInfo {
  UINT32 valid;
  UINT32 vecNum;
  ULONG errCode;
  INSTR* pc;
  ULONG statusReg;
  ULONG csReg;
  void* faultAddr;
  // Vectors 16 and 19: the unmasked exceptions that raised it, in the
  // status word's bits (EXC_FP_*); 0 for the other vectors.
  UINT32 fpFlags;
} EXC_INFO;

#define EXC_FP_INVALID 0x01
#define EXC_FP_DENORMAL 0x02
#define EXC_FP_ZERO_DIVIDE 0x04
#define EXC_FP_OVERFLOW 0x08
#define EXC_FP_UNDERFLOW 0x10
#define EXC_FP_PRECISION 0x20
#define EXC_FP_STACK_FAULT 0x40

// Exception stack frame handed to exception hooks.
typedef struct esf {
  INSTR* pc;
  ULONG cs;
  ULONG rflags;
  ULONG errCode;
  ULONG rsp;
} ESF;
