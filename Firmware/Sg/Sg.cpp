#include "Sg.h"

#include "Axis.h"

void CL_Sg::Init(CL_Axis* pAxis) { m_pDriveOrim = (pAxis != nullptr) ? pAxis->m_pDriveOrim : nullptr; }
