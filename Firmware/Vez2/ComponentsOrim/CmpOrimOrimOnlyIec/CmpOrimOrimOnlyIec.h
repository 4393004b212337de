#pragma once
// The IEC library of the maker's own functions: each exported function
// takes one parameter record, calls a firmware operation and stores the
// result in the record's last field.

#include <cstddef>

#include "Addr32.h"
#include "CmpItf.h"
#include "CmpOrimIecLib.h"

#define CMPID_CmpOrimOrimOnlyIec 0x10032002
#define CLASSID_CCmpOrimOrimOnlyIec 0x2002
#define ITFID_ICmpOrimOrimOnlyIec 0x2002
#define CMP_VERSION_CmpOrimOrimOnlyIec 1

// Parameter records, a contract with compiled IEC code: each field at the
// next multiple of its size up to 4, addresses 32 bits wide, the size a
// multiple of 4; the last field is the result.
typedef struct {
  RTS_UI8 bEnable;
  RTS_I32 Result;
} EnableTestIecPouCall_struct;
static_assert(offsetof(EnableTestIecPouCall_struct, Result) == 4 && sizeof(EnableTestIecPouCall_struct) == 8,
              "IEC record");

typedef struct alignas(4) {
  RTS_UI8 bResult;
} GetEnableTestIecPouCall_struct;
static_assert(sizeof(GetEnableTestIecPouCall_struct) == 4, "IEC record");

typedef struct {
  RTS_I32 lLogAdr;
  Ptr32<char> pcBuffer;
  RTS_I32 lBufferSize;
  RTS_I32 Result;
} GetLastIecPouName_struct;
static_assert(offsetof(GetLastIecPouName_struct, Result) == 12 && sizeof(GetLastIecPouName_struct) == 16,
              "IEC record");

typedef struct {
  RTS_I32 lLogAdr;
  RTS_I32 Result;
} ClearIecPouList_struct;
static_assert(sizeof(ClearIecPouList_struct) == 8, "IEC record");

// The name is an IEC string of up to 83 characters stored inline.
typedef struct {
  RTS_I32 lLogAdr;
  char acName[84];
  RTS_I32 lNameSize;
  Ptr32<RTS_UI8> pValue;
  Ptr32<RTS_I32> plSize;
  RTS_I32 Result;
} CheckLastIecPouCall_struct;
static_assert(offsetof(CheckLastIecPouCall_struct, acName) == 4, "IEC record");
static_assert(offsetof(CheckLastIecPouCall_struct, lNameSize) == 88, "IEC record");
static_assert(offsetof(CheckLastIecPouCall_struct, pValue) == 92, "IEC record");
static_assert(offsetof(CheckLastIecPouCall_struct, plSize) == 96, "IEC record");
static_assert(offsetof(CheckLastIecPouCall_struct, Result) == 100, "IEC record");
static_assert(sizeof(CheckLastIecPouCall_struct) == 104, "IEC record");

// The debug log's global switch.
typedef struct alignas(4) {
  RTS_UI8 bResult;
} GlobalDebugGetGlobalDebug_struct;
static_assert(sizeof(GlobalDebugGetGlobalDebug_struct) == 4, "IEC record");

// Sets the switch to (bSwitch != 0); the result is the new switch.
typedef struct {
  RTS_UI8 bSwitch;
  RTS_I32 Result;
} GlobalDebugSetGlobalDebug_struct;
static_assert(offsetof(GlobalDebugSetGlobalDebug_struct, Result) == 4 && sizeof(GlobalDebugSetGlobalDebug_struct) == 8,
              "IEC record");

// The library's export table.
CmpOrimIecRows CmpOrimOrimOnlyIecRows();

// No operations of its own.
#define CMPORIMORIMONLYIEC_API(X)
CMP_DECLARE_ITF(ICmpOrimOrimOnlyIec, CMPORIMORIMONLYIEC_API)
CMP_DECLARE_ENTRY(CmpOrimOrimOnlyIec)

class CCmpOrimOrimOnlyIec final : public CCmpOrimIecObject<ICmpOrimOrimOnlyIec, ITFID_ICmpOrimOrimOnlyIec> {};
