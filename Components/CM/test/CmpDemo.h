#pragma once
// A small component written the way every runtime component is written;
// the pattern tests and the manager tests load it by name.

#include "CmpItf.h"

#define CMPID_CmpDemo 0x0000F001
#define CLASSID_CCmpDemo 0x0000F001
#define ITFID_ICmpDemo 0x0000F001
#define CMP_VERSION_CmpDemo 0x03040300

#define CMPDEMO_API(X)                                                                     \
  X(RTS_I32, DemoAdd, (RTS_I32 a, RTS_I32 b, RTS_RESULT* pResult), (a, b, pResult))        \
  X(RTS_RESULT, DemoFormat, (char* pszBuffer, RTS_SIZE size, const char* pszFormat, ...),  \
    (pszBuffer, size, pszFormat), DemoFormatArg, pszFormat)                                \
  X(RTS_RESULT, DemoFormatArg,                                                             \
    (char* pszBuffer, RTS_SIZE size, const char* pszFormat, va_list args),                 \
    (pszBuffer, size, pszFormat, args))                                                    \
  X(RTS_UI32, DemoHookCount, (RTS_UI32 ulHook), (ulHook))

CMP_DECLARE_API(CMPDEMO_API)
CMP_DECLARE_ITF(ICmpDemo, CMPDEMO_API)
CMP_DECLARE_ENTRY(CmpDemo)

// IEC-callable: {a, b, result}.
typedef struct {
  RTS_I32 a;
  RTS_I32 b;
  RTS_I32 DemoAdd;
} demoadd_struct;

#define CMPDEMO_EXPORTS(E) E(demoadd, 0x1234ABCD, 0x03040000)
