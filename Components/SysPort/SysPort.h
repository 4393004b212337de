/*
 * Declares one list of six port operations, SYSPORT_API, from which the C functions, the interface
 * and its implementing class are all generated. IEC code takes another path: it fills a record,
 * the wrapper of the matching lower-case name unpacks it, calls the C function and stores the
 * result in the record's last member.
 */
#pragma once
// Processor I/O ports for IEC code and drivers: bytes, words and double
// words through the board support package's port functions. Every port
// is passed to the hardware unchecked.

#include "Addr32.h"
#include "CmpItf.h"

#define CMPID_SysPort 269
#define CLASSID_CSysPort 269
#define ITFID_ISysPort 269
#define CMP_VERSION_SysPort 0x03040300

// Each row gives return type, name, parameter list and argument names; the last two must agree in
// order.
#define SYSPORT_API(X)                                                                 \
  X(RTS_UI8, SysPortIn, (RTS_UI32 ulPort, RTS_RESULT* pResult), (ulPort, pResult))     \
  X(RTS_UI16, SysPortInW, (RTS_UI32 ulPort, RTS_RESULT* pResult), (ulPort, pResult))   \
  X(RTS_UI32, SysPortInD, (RTS_UI32 ulPort, RTS_RESULT* pResult), (ulPort, pResult))   \
  X(RTS_RESULT, SysPortOut, (RTS_UI32 ulPort, RTS_UI8 byValue), (ulPort, byValue))     \
  X(RTS_RESULT, SysPortOutW, (RTS_UI32 ulPort, RTS_UI16 usValue), (ulPort, usValue))   \
  X(RTS_RESULT, SysPortOutD, (RTS_UI32 ulPort, RTS_UI32 ulValue), (ulPort, ulValue))

CMP_DECLARE_API(SYSPORT_API)
CMP_DECLARE_ITF(ISysPort, SYSPORT_API)
CMP_DECLARE_ENTRY(SysPort)

// IEC-callable wrappers: the arguments at their natural alignment, then
// the result.
typedef struct {
  RTS_UI32 ulPort;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI8 SysPortIn;
} sysportin_struct;

typedef struct {
  RTS_UI32 ulPort;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI16 SysPortInW;
} sysportinw_struct;

typedef struct {
  RTS_UI32 ulPort;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 SysPortInD;
} sysportind_struct;

typedef struct {
  RTS_UI32 ulPort;
  RTS_UI8 byValue;
  RTS_RESULT SysPortOut;
} sysportout_struct;

typedef struct {
  RTS_UI32 ulPort;
  RTS_UI16 usValue;
  RTS_RESULT SysPortOutW;
} sysportoutw_struct;

typedef struct {
  RTS_UI32 ulPort;
  RTS_UI32 ulValue;
  RTS_RESULT SysPortOutD;
} sysportoutd_struct;

// Two 4-byte members come first, so the result lies at 4 + 4 = 8.
static_assert(offsetof(sysportin_struct, SysPortIn) == 8, "IEC record of sysportin");
// usValue ends at byte 6; two bytes of padding bring the result to 8.
static_assert(offsetof(sysportoutw_struct, SysPortOutW) == 8, "IEC record of sysportoutw");
static_assert(sizeof(sysportoutd_struct) == 12, "IEC record of sysportoutd");

// A test compares the exported names with this order.
#define SYSPORT_EXPORTS(E) \
  E(sysportoutd, 0, 0)     \
  E(sysportoutw, 0, 0)     \
  E(sysportout, 0, 0)      \
  E(sysportind, 0, 0)      \
  E(sysportinw, 0, 0)      \
  E(sysportin, 0, 0)
