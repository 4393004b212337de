#pragma once
// Per-task error status: errnoGet and errnoSet live in vxWorks.h.
#include "vxWorks.h"
