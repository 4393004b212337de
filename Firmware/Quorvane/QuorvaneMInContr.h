#pragma once
// The container of the board's touch-probe inputs (M_IN1, type byte
// 0x48), as far as the system functions reach it. Until the board's
// inputs are built the container takes no probe, and g_pQuorvaneMInContr
// stays null.

#include "IOMInContrBase.h"

class CL_QuorvaneMInContr : public CL_IOMInContrBase {};

// Null while the board has no touch-probe inputs.
inline CL_QuorvaneMInContr* g_pQuorvaneMInContr = nullptr;
