#include "SetposBasis.h"

CL_SetposBasis::~CL_SetposBasis() = default;

void CL_SetposBasis::SetPosAbs(double) {}
void CL_SetposBasis::SetPosRel(double) {}
void CL_SetposBasis::SetPosAbsVirtuell(double) {}
void CL_SetposBasis::SetPosAbsPhase(double) {}
void CL_SetposBasis::SetPosRelPhase(double) {}
void CL_SetposBasis::SetPosAbsCoupling(double) {}
void CL_SetposBasis::SetPosRelCoupling(double) {}

double* CL_SetposBasis::GetPositionRef() { return nullptr; }

double CL_SetposBasis::GetPositionData() { return 0.0; }
