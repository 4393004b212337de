#include "IODigOutGrpBase.h"

CL_IODigOutGrpBase::CL_IODigOutGrpBase() {}

void CL_IODigOutGrpBase::Init() {}
