#include "CmpOrimSystemInterfaceObsIec.h"

// No function of the library is in the firmware yet.
CmpOrimIecRows CmpOrimSystemInterfaceObsIecRows() { return {}; }

CMP_ORIM_IEC_LIBRARY(CmpOrimSystemInterfaceObsIec, CCmpOrimSystemInterfaceObsIec, ICmpOrimSystemInterfaceObsIec,
                     CmpOrimSystemInterfaceObsIecRows())
