#include "IOMInContrBase.h"

CL_IOMInContrBase::CL_IOMInContrBase() = default;
