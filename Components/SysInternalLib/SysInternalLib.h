#pragma once
// The operator library compiled IEC code calls by name instead of inline
// instructions: 64-bit integer and REAL/LREAL arithmetic, comparisons,
// selection, shifts, mathematics, integer division with a zero check,
// type conversions, TIME() and LTIME(), and freezing or shifting TIME()
// for a while. Each operator takes one pointer to its parameter record:
// the inputs in order, then the result, each at its natural alignment.

#include "CmpItf.h"

#define CMPID_SysInternalLib 263
#define CLASSID_CSysInternalLib 263
#define ITFID_ISysInternalLib 263
#define CMP_VERSION_SysInternalLib 0x03040314

// IEC type classes.
#define TYPE3_BOOL 0
#define TYPE3_BIT 1
#define TYPE3_BYTE 2
#define TYPE3_WORD 3
#define TYPE3_DWORD 4
#define TYPE3_LWORD 5
#define TYPE3_SINT 6
#define TYPE3_INT 7
#define TYPE3_DINT 8
#define TYPE3_LINT 9
#define TYPE3_USINT 10
#define TYPE3_UINT 11
#define TYPE3_UDINT 12
#define TYPE3_ULINT 13
#define TYPE3_REAL 14
#define TYPE3_LREAL 15
#define TYPE3_STRING 16
#define TYPE3_WSTRING 17
#define TYPE3_TIME 18
#define TYPE3_DATE 19
#define TYPE3_DATEANDTIME 20
#define TYPE3_TIMEOFDAY 21

// The C functions; the interface's time methods return them 16 bits wide.
RTS_RESULT SysTimeLock(RTS_UI32 ulTick, RTS_UI32 ulTimeout);
RTS_RESULT SysTimeUnlock(void);
RTS_RESULT SysTimeSet(RTS_UI32 ulTime, RTS_UI32 ulTimeout);
RTS_RESULT SysTimeUnSet(void);
RTS_UI32 SysGetTypeSize(RTS_UI32 ulTypeClass);

struct ISysInternalLib : public IBase {
  virtual RTS_UI16 ISysTimeUnlock(void) = 0;
  virtual RTS_UI16 ISysTimeLock(RTS_UI32 ulTick, RTS_UI32 ulTimeout) = 0;
  virtual RTS_UI16 ISysTimeUnSet(void) = 0;
  virtual RTS_UI16 ISysTimeSet(RTS_UI32 ulTime, RTS_UI32 ulTimeout) = 0;
  virtual RTS_UI32 ISysGetTypeSize(RTS_UI32 ulTypeClass) = 0;
};

CMP_DECLARE_ENTRY(SysInternalLib)

// Every operator by name, in registration order (for tests and tools).
typedef void (*PF_IEC_OPERATOR)(void* pRecord);
struct SysInternalLibOperator {
  const char* pszName;
  PF_IEC_OPERATOR pf;
};
// The table and its length.
const SysInternalLibOperator* SysInternalLibOperators(int* piCount);
