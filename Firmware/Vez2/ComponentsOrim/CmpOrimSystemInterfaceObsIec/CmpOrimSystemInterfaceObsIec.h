#pragma once
// The IEC library of the runtime's socket functions kept for older
// programs: functions exported by name, each taking one parameter record
// and storing its result in the record's last field.

#include "CmpItf.h"
#include "CmpOrimIecLib.h"

#define CMPID_CmpOrimSystemInterfaceObsIec 0x10032016
#define CLASSID_CCmpOrimSystemInterfaceObsIec 0x2016
#define ITFID_ICmpOrimSystemInterfaceObsIec 0x2016
#define CMP_VERSION_CmpOrimSystemInterfaceObsIec 1

// The library's export table.
CmpOrimIecRows CmpOrimSystemInterfaceObsIecRows();

// No operations of its own.
#define CMPORIMSYSTEMINTERFACEOBSIEC_API(X)
CMP_DECLARE_ITF(ICmpOrimSystemInterfaceObsIec, CMPORIMSYSTEMINTERFACEOBSIEC_API)
CMP_DECLARE_ENTRY(CmpOrimSystemInterfaceObsIec)

class CCmpOrimSystemInterfaceObsIec final
    : public CCmpOrimIecObject<ICmpOrimSystemInterfaceObsIec, ITFID_ICmpOrimSystemInterfaceObsIec> {};
