#include "CmpOrimDiag.h"

CMP_ORIM_DEVICE_ENTRY(CmpOrimDiag, S_CmpOrimDiagRow)
