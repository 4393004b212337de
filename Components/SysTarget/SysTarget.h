#pragma once
// Target identity: which device this is. Node, device and vendor names,
// device type, id and version come from the settings (section
// "SysTarget", read anew at every call), else from the identity that the
// controller firmware's runtime adapter sets before it starts the
// runtime, else from constants and the operating system.
//
// Name queries take a buffer of 16-bit characters and a length word: on
// entry the buffer's capacity in characters, on return the name's length
// including the terminator. A null buffer asks for the length only.

#include "Addr32.h"
#include "CmpItf.h"

#define CMPID_SysTarget 274
#define CLASSID_CSysTarget 274
#define ITFID_ISysTarget 274
#define CMP_VERSION_SysTarget 0x03040315
// Version of the IEC exports.
#define SYSTARGET_EXPORT_VERSION 0x03040000

#define SYSTARGET_TYPE_PLC 0x1000   // device type: programmable controller
#define SYSTARGET_OS_VXWORKS 6
#define SYSTARGET_CPU_X86 1

// In the interface's slot order.
#define SYSTARGET_API(X)                                                                      \
  X(RTS_RESULT, SysTargetGetNodeName, (RTS_WCHAR* pwszName, RTS_SIZE* pnMaxLength),         \
    (pwszName, pnMaxLength))                                                                  \
  X(RTS_RESULT, SysTargetGetConfiguredNodeName, (RTS_WCHAR* pwszName, RTS_SIZE* pnMaxLength), \
    (pwszName, pnMaxLength))                                                                  \
  X(RTS_RESULT, SysTargetGetType, (RTS_UI32* pulType), (pulType))                            \
  X(RTS_RESULT, SysTargetGetId, (RTS_UI32* pulTargetId), (pulTargetId))                      \
  X(RTS_RESULT, SysTargetGetVersion, (RTS_UI32* pulVersion), (pulVersion))                   \
  X(RTS_RESULT, SysTargetGetDeviceName, (RTS_WCHAR* pwszName, RTS_SIZE* pnMaxLength),       \
    (pwszName, pnMaxLength))                                                                  \
  X(RTS_RESULT, SysTargetGetVendorName, (RTS_WCHAR* pwszName, RTS_SIZE* pnMaxLength),       \
    (pwszName, pnMaxLength))                                                                  \
  X(RTS_RESULT, SysTargetGetOperatingSystemId, (RTS_UI32* pulOperatingSystemId),             \
    (pulOperatingSystemId))                                                                   \
  X(RTS_RESULT, SysTargetGetProcessorId, (RTS_UI32* pulProcessorId), (pulProcessorId))       \
  X(RTS_RESULT, SysTargetGetSerialNumber, (char** ppszSerial, RTS_I32* pnMaxLength),          \
    (ppszSerial, pnMaxLength))                                                                \
  X(RTS_RESULT, SysTargetGetDeviceMask, (RTS_UI16* pusDeviceMask), (pusDeviceMask))

CMP_DECLARE_API(SYSTARGET_API)
CMP_DECLARE_ITF(ISysTarget, SYSTARGET_API)
CMP_DECLARE_ENTRY(SysTarget)

// The identity the runtime adapter sets before it starts the runtime
// (empty names and zeros until then). This component only reads them.
extern "C" {
extern char* g_pcVez2CmpOrimDeviceName;
extern char* g_pcVez2CmpOrimVendorName;
extern RTS_I32 g_lVez2CmpOrimDeviceId;
extern RTS_I32 g_lVez2CmpOrimDeviceVersion;
extern RTS_I32 g_lVez2CmpOrimVendorId;
}

// Operating-system part.
void SysTargetOSInit(INIT_STRUCT* pInit);
RTS_RESULT SysTargetOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2);
// The operating system's host name into pszName (size bytes, always
// terminated); ERR_OK, or an error when there is none.
RTS_RESULT SysTargetOSGetHostName(char* pszName, RTS_SIZE size);

// IEC-callable wrappers: the C function's arguments as 32-bit fields in
// order, then its result. The records of the names ending in 2 begin with
// one more field that is not read.
typedef struct {
  Ptr32<RTS_WCHAR> pwszName;
  Ptr32<RTS_UI32> pnMaxLength;
  RTS_RESULT Result;
} systargetgetname_struct;  // node, device and vendor name
typedef struct {
  RTS_UI32 dummy;
  Ptr32<RTS_WCHAR> pwszName;
  Ptr32<RTS_UI32> pnMaxLength;
  RTS_RESULT Result;
} systargetgetname2_struct;
typedef struct {
  Ptr32<RTS_UI32> pulValue;
  RTS_RESULT Result;
} systargetgetvalue_struct;  // type, id, version, operating system, processor
typedef struct {
  RTS_UI32 dummy;
  Ptr32<RTS_UI32> pulValue;
  RTS_RESULT Result;
} systargetgetvalue2_struct;
typedef struct {
  Ptr32<Ptr32<char>> ppszSerial;
  Ptr32<RTS_I32> pnMaxLength;
  RTS_RESULT Result;
} systargetgetserialnumber_struct;
static_assert(sizeof(systargetgetname_struct) == 12, "IEC record of the name functions");
static_assert(sizeof(systargetgetname2_struct) == 16, "IEC record of the name functions, form 2");
static_assert(sizeof(systargetgetvalue_struct) == 8, "IEC record of the value functions");
static_assert(sizeof(systargetgetvalue2_struct) == 12, "IEC record of the value functions, form 2");
static_assert(sizeof(systargetgetserialnumber_struct) == 12, "IEC record of the serial number");

// Offered by name in this order.
#define SYSTARGET_EXPORTS(E)                                                  \
  E(systargetgetvendorname, 0xc7c8ef60, SYSTARGET_EXPORT_VERSION)             \
  E(systargetgetid2, 0xea1e39c4, SYSTARGET_EXPORT_VERSION)                    \
  E(systargetgetdevicename, 0x2defea3d, SYSTARGET_EXPORT_VERSION)             \
  E(systargetgetversion2, 0x183560b4, SYSTARGET_EXPORT_VERSION)               \
  E(systargetgetversion, 0x03c80949, SYSTARGET_EXPORT_VERSION)                \
  E(systargetgettype, 0x4ad38850, SYSTARGET_EXPORT_VERSION)                   \
  E(systargetgetnodename, 0xa0044621, SYSTARGET_EXPORT_VERSION)               \
  E(systargetgetdevicename2, 0x332f9af1, SYSTARGET_EXPORT_VERSION)            \
  E(systargetgetvendorname2, 0xeca5949d, SYSTARGET_EXPORT_VERSION)            \
  E(systargetgetprocessorid, 0x1c22a79f, SYSTARGET_EXPORT_VERSION)            \
  E(systargetgetoperatingsystemid, 0xc12147f5, SYSTARGET_EXPORT_VERSION)      \
  E(systargetgetid, 0x02ed027a, SYSTARGET_EXPORT_VERSION)                     \
  E(systargetgetserialnumber, 0x0db18ce9, SYSTARGET_EXPORT_VERSION)           \
  E(systargetgetnodename2, 0x72b60f75, SYSTARGET_EXPORT_VERSION)              \
  E(systargetgettype2, 0x5f20d079, SYSTARGET_EXPORT_VERSION)
