#pragma once
// Base types and status codes of the RTOS stand-in, under the names the
// firmware was written against.

#include <cstddef>
#include <cstdint>

typedef int STATUS;
#ifndef OK
#define OK 0
#endif
#ifndef ERROR
#define ERROR (-1)
#endif

typedef int BOOL;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef unsigned char UCHAR;
typedef unsigned short USHORT;
typedef unsigned int UINT;
typedef unsigned long ULONG;
typedef signed char INT8;
typedef short INT16;
typedef int INT32;
typedef long long INT64;
typedef unsigned char UINT8;
typedef unsigned short UINT16;
typedef unsigned int UINT32;
typedef unsigned long long UINT64;
typedef unsigned char INSTR;

// Task arguments and other values as wide as a register.
typedef long _Vx_usr_arg_t;
// Time-outs and delays in system clock ticks; negative is WAIT_FOREVER.
typedef int _Vx_ticks_t;
typedef unsigned long long _Vx_ticks64_t;

typedef int (*FUNCPTR)(...);
typedef void (*VOIDFUNCPTR)(...);

// A task id is the address of the task's control block, which lies in the
// low reservation, so it always fits in 32 bits (and in an int).
typedef int TASK_ID;
#define TASK_ID_NULL 0
#define TASK_ID_ERROR (-1)

typedef struct semaphore* SEM_ID;
typedef struct msg_q* MSG_Q_ID;
typedef struct wdog* WDOG_ID;

#define NO_WAIT 0
#define WAIT_FOREVER (-1)

// Module numbers of the error codes (errno values set by the layer).
#define M_errno (0 << 16)
#define M_taskLib (3 << 16)
#define M_intLib (54 << 16)
#define M_semLib (22 << 16)
#define M_objLib (61 << 16)
#define M_msgQLib (65 << 16)
#define M_eventLib (72 << 16)
#define M_wdLib (73 << 16)

#define S_objLib_OBJ_ID_ERROR (M_objLib | 1)
#define S_objLib_OBJ_UNAVAILABLE (M_objLib | 2)
#define S_objLib_OBJ_DELETED (M_objLib | 3)
#define S_objLib_OBJ_TIMEOUT (M_objLib | 4)
#define S_objLib_OBJ_NO_METHOD (M_objLib | 5)

#define S_taskLib_NAME_NOT_FOUND (M_taskLib | 101)
#define S_taskLib_ILLEGAL_PRIORITY (M_taskLib | 109)
#define S_taskLib_ILLEGAL_OPTIONS (M_taskLib | 112)
#define S_taskLib_ILLEGAL_OPERATION (M_taskLib | 113)
#define S_taskLib_NO_MEMORY (M_taskLib | 114)

#define S_intLib_NOT_ISR_CALLABLE (M_intLib | 1)
#define S_intLib_VEC_TABLE_WP_UNAVAILABLE (M_intLib | 2)
#define S_intLib_INVALID_VECTOR (M_intLib | 3)

#define S_semLib_INVALID_STATE (M_semLib | 101)
#define S_semLib_INVALID_OPTION (M_semLib | 102)
#define S_semLib_INVALID_QUEUE_TYPE (M_semLib | 103)
#define S_semLib_INVALID_OPERATION (M_semLib | 104)
#define S_semLib_INVALID_INITIAL_COUNT (M_semLib | 105)
#define S_semLib_COUNT_OVERFLOW (M_semLib | 106)

#define S_msgQLib_INVALID_MSG_LENGTH (M_msgQLib | 1)
#define S_msgQLib_NON_ZERO_TIMEOUT_AT_INT_LEVEL (M_msgQLib | 2)
#define S_msgQLib_INVALID_QUEUE_TYPE (M_msgQLib | 3)
#define S_msgQLib_ILLEGAL_OPTIONS (M_msgQLib | 4)
#define S_msgQLib_ILLEGAL_PRIORITY (M_msgQLib | 5)

#define S_eventLib_TIMEOUT (M_eventLib | 1)
#define S_eventLib_NOT_ALL_EVENTS (M_eventLib | 2)
#define S_eventLib_ZERO_EVENTS (M_eventLib | 4)

#define S_wdLib_INVALID_DELAY (M_wdLib | 1)

// Stands in for errnoGet/errnoSet: each task is a thread of its own, so
// the C library's errno is the task's error status.
int errnoGet();
STATUS errnoSet(int errorValue);
