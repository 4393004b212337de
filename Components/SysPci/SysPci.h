#pragma once
// PCI configuration space for IEC code and drivers: values of any size
// read and written through the operating system's configuration access,
// a table of the devices found by one scan of buses 0 to 7, and cards
// found by vendor id, device id and occurrence. The setting
// "VxWorks.AddressOffset" of section "SysPci" is added to every base
// address the table reports and taken off every one written back.

#include "Addr32.h"
#include "CmpItf.h"

#define CMPID_SysPci 268
#define CLASSID_CSysPci 268
#define ITFID_ISysPci 268
#define CMP_VERSION_SysPci 0x03040300

#define SYSPCI_SECTION "SysPci"
#define SYSPCI_KEY_ADDRESSOFFSET "VxWorks.AddressOffset"

#define SYSPCI_MAX_BUS 8
#define SYSPCI_MAX_DEVICE 32

// One PCI function's description, shared with IEC applications.
typedef struct tagPCI_INFO {
  RTS_UI16 usVendorId;  // 0xFFFF: no device
  RTS_UI16 usDeviceId;
  RTS_UI16 usSubVendorId;
  RTS_UI16 usSubSystemId;
  RTS_UI32 ulBusNumber;
  RTS_UI32 ulDeviceNumber;
  RTS_UI32 ulFunctionNumber;
  RTS_UI32 ulBaseAddress[6];  // with the address offset added
  RTS_UI8 byInterruptLine;
  RTS_UI8 abyDeviceSpecific[192];  // configuration space 0x40 to 0xFF
} PCI_INFO;
static_assert(offsetof(PCI_INFO, ulBaseAddress) == 20, "PCI_INFO base addresses");
static_assert(offsetof(PCI_INFO, byInterruptLine) == 44, "PCI_INFO interrupt line");
static_assert(sizeof(PCI_INFO) == 240, "PCI_INFO");

#define SYSPCI_API(X)                                                                          \
  X(RTS_RESULT, SysPciGetCardInfo,                                                             \
    (RTS_UI16 usVendorId, RTS_UI16 usDeviceId, RTS_UI16 usIndex, PCI_INFO* pPciInfo),          \
    (usVendorId, usDeviceId, usIndex, pPciInfo))                                               \
  X(RTS_RESULT, SysPciGetConfigEntry,                                                          \
    (RTS_UI16 usBus, RTS_UI16 usDevice, RTS_UI16 usFunction, PCI_INFO* pPciInfo),              \
    (usBus, usDevice, usFunction, pPciInfo))                                                   \
  X(RTS_RESULT, SysPciSetConfigEntry,                                                          \
    (RTS_UI16 usBus, RTS_UI16 usDevice, RTS_UI16 usFunction, PCI_INFO* pPciInfo),              \
    (usBus, usDevice, usFunction, pPciInfo))                                                   \
  X(RTS_RESULT, SysPciWriteValue,                                                              \
    (RTS_UI16 usBus, RTS_UI16 usDevice, RTS_UI16 usFunction, RTS_UI16 usAddress, void* pData,  \
     RTS_UI16 usSize),                                                                         \
    (usBus, usDevice, usFunction, usAddress, pData, usSize))                                   \
  X(RTS_RESULT, SysPciReadValue,                                                               \
    (RTS_UI16 usBus, RTS_UI16 usDevice, RTS_UI16 usFunction, RTS_UI16 usAddress, void* pData,  \
     RTS_UI16 usSize),                                                                         \
    (usBus, usDevice, usFunction, usAddress, pData, usSize))

CMP_DECLARE_API(SYSPCI_API)
CMP_DECLARE_ITF(ISysPci, SYSPCI_API)
CMP_DECLARE_ENTRY(SysPci)

// Operating-system part.
RTS_RESULT SysPciOSInit(INIT_STRUCT* pInit);
RTS_RESULT SysPciOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2);

// IEC-callable wrappers: 16-bit values as 16-bit fields, pointers as
// 32-bit fields, then the 32-bit result.
typedef struct {
  RTS_UI16 usBus;
  RTS_UI16 usDevice;
  RTS_UI16 usFunction;
  RTS_UI16 usAddress;
  Ptr32<void> pData;
  RTS_UI16 usSize;
  RTS_RESULT SysPciReadValue;
} syspcireadvalue_struct;

typedef struct {
  RTS_UI16 usBus;
  RTS_UI16 usDevice;
  RTS_UI16 usFunction;
  RTS_UI16 usAddress;
  Ptr32<void> pData;
  RTS_UI16 usSize;
  RTS_RESULT SysPciWriteValue;
} syspciwritevalue_struct;

typedef struct {
  RTS_UI16 usBus;
  RTS_UI16 usDevice;
  RTS_UI16 usFunction;
  Ptr32<PCI_INFO> pPciInfo;
  RTS_RESULT SysPciSetConfigEntry;
} syspcisetconfigentry_struct;

typedef struct {
  RTS_UI16 usBus;
  RTS_UI16 usDevice;
  RTS_UI16 usFunction;
  Ptr32<PCI_INFO> pPciInfo;
  RTS_RESULT SysPciGetConfigEntry;
} syspcigetconfigentry_struct;

typedef struct {
  RTS_UI16 usVendorId;
  RTS_UI16 usDeviceId;
  RTS_UI16 usIndex;
  Ptr32<PCI_INFO> pPciInfo;
  RTS_RESULT SysPciGetCardInfo;
} syspcigetcardinfo_struct;

static_assert(offsetof(syspcireadvalue_struct, pData) == 8, "IEC record of syspcireadvalue");
static_assert(offsetof(syspcireadvalue_struct, SysPciReadValue) == 16, "IEC record of syspcireadvalue");
static_assert(offsetof(syspcigetcardinfo_struct, pPciInfo) == 8, "IEC record of syspcigetcardinfo");
static_assert(sizeof(syspcigetcardinfo_struct) == 16, "IEC record of syspcigetcardinfo");

#define SYSPCI_EXPORTS(E)       \
  E(syspcireadvalue, 0, 0)      \
  E(syspciwritevalue, 0, 0)     \
  E(syspcisetconfigentry, 0, 0) \
  E(syspcigetconfigentry, 0, 0) \
  E(syspcigetcardinfo, 0, 0)
