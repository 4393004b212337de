#pragma once
// The container of the field bus's touch-probe terminals (type byte
// 0x30), as far as the system functions reach it. Until the field bus
// builds its probes the container takes none, and g_pTb6MInContr stays
// null.

#include "IOMInContrBase.h"

class CL_Tb6MInContr : public CL_IOMInContrBase {};

// Null while the configuration has no field-bus touch probes.
inline CL_Tb6MInContr* g_pTb6MInContr = nullptr;
