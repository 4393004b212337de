#pragma once
// The IEC library of the runtime's socket functions kept for older
// programs: functions exported by name, each taking one parameter record
// and storing its result in the record's last field.

#include <cstddef>

#include "Addr32.h"
#include "CmpItf.h"
#include "CmpOrimIecLib.h"

#define CMPID_CmpOrimSystemInterfaceObsIec 0x10032016
#define CLASSID_CCmpOrimSystemInterfaceObsIec 0x2016
#define ITFID_ICmpOrimSystemInterfaceObsIec 0x2016
#define CMP_VERSION_CmpOrimSystemInterfaceObsIec 1

// Parameter records, a contract with compiled IEC code: addresses 32
// bits wide, the last field the result.
typedef struct {
  RTS_I32 diSocket;
  Ptr32<void> pAddr;       // the socket-address record
  Ptr32<RTS_I32> pdiLength;  // its length
  RTS_UI8 bResult;
} SysSockGetSockName_struct, SysSockGetPeerName_struct;
static_assert(offsetof(SysSockGetSockName_struct, pAddr) == 4, "IEC record");
static_assert(offsetof(SysSockGetSockName_struct, pdiLength) == 8, "IEC record");
static_assert(offsetof(SysSockGetSockName_struct, bResult) == 12 && sizeof(SysSockGetSockName_struct) == 16,
              "IEC record");

typedef struct {
  RTS_I32 diWidth;  // the highest socket plus one
  Ptr32<void> pRead;
  Ptr32<void> pWrite;
  Ptr32<void> pExcept;
  Ptr32<void> pTimeout;
  RTS_I32 Result;
} SysSockFdSelect_struct;
static_assert(offsetof(SysSockFdSelect_struct, pRead) == 4 && offsetof(SysSockFdSelect_struct, pWrite) == 8,
              "IEC record");
static_assert(offsetof(SysSockFdSelect_struct, pExcept) == 12 && offsetof(SysSockFdSelect_struct, pTimeout) == 16,
              "IEC record");
static_assert(offsetof(SysSockFdSelect_struct, Result) == 20 && sizeof(SysSockFdSelect_struct) == 24, "IEC record");

// The library's export table.
CmpOrimIecRows CmpOrimSystemInterfaceObsIecRows();

// No operations of its own.
#define CMPORIMSYSTEMINTERFACEOBSIEC_API(X)
CMP_DECLARE_ITF(ICmpOrimSystemInterfaceObsIec, CMPORIMSYSTEMINTERFACEOBSIEC_API)
CMP_DECLARE_ENTRY(CmpOrimSystemInterfaceObsIec)

class CCmpOrimSystemInterfaceObsIec final
    : public CCmpOrimIecObject<ICmpOrimSystemInterfaceObsIec, ITFID_ICmpOrimSystemInterfaceObsIec> {};
