#pragma once
// The IEC system library of the maker's firmware: functions exported by
// name that IEC programs declare as external library functions. Each
// takes one parameter record, calls a firmware operation and stores the
// result in the record's last field. The component holds no state.

#include <cstddef>

#include "CmpItf.h"
#include "CmpOrim.h"

#define CMPID_CmpOrimSystemInterfaceIec 0x10032001
#define CLASSID_CCmpOrimSystemInterfaceIec 0x2001
#define ITFID_ICmpOrimSystemInterfaceIec 0x2001
#define CMP_VERSION_CmpOrimSystemInterfaceIec 1

// Parameter records: fields at their natural alignment up to 4 bytes,
// addresses 32 bits wide; the last field is the result.
typedef struct {
  Ptr32<IoExtendedConfiguration> pList;
  RTS_I32 diCount;
  RTS_UI8 bResult;
} UpdateIoExtendedConfiguration_struct;
static_assert(offsetof(UpdateIoExtendedConfiguration_struct, diCount) == 4, "IEC record");
static_assert(offsetof(UpdateIoExtendedConfiguration_struct, bResult) == 8, "IEC record");
static_assert(sizeof(UpdateIoExtendedConfiguration_struct) == 12, "IEC record");

// Takes over the program's extended I/O configuration: the names of its
// connectors' objects.
RTS_UI8 UpdateIoExtendedConfiguration(UpdateIoExtendedConfiguration_struct* p);

#define CMPORIMSYSTEMINTERFACEIEC_EXPORTS(E) E(UpdateIoExtendedConfiguration, 0, 0)

// No operations of its own.
#define CMPORIMSYSTEMINTERFACEIEC_API(X)
CMP_DECLARE_ITF(ICmpOrimSystemInterfaceIec, CMPORIMSYSTEMINTERFACEIEC_API)
CMP_DECLARE_ENTRY(CmpOrimSystemInterfaceIec)
