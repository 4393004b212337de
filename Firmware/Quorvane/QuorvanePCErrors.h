#pragma once
// The board's user-error table: the board object and the objects of its
// inputs and outputs build their error controllers from it.

#include "UserError.h"

extern const UserError ERROR_QUORVANE_PC[32];
