#include "Vez2DeviceContr.h"

CL_Vez2DeviceContr::CL_Vez2DeviceContr(int32_t lLogAdr, int32_t lMaxAnzahl) : CL_ObjVerwIdContr(lLogAdr, lMaxAnzahl) {}

CL_Vez2DeviceContr::~CL_Vez2DeviceContr() = default;

int32_t CL_Vez2DeviceContr::AddObjekt(CL_Kel7ParZugriffe*) { return 0; }
int CL_Vez2DeviceContr::AddObjekt(CL_Kel7ParZugriffe*, unsigned int) { return 0; }
CL_Kel7Par* CL_Vez2DeviceContr::ErmittleParInstanz(S_LogicalAddress) { return nullptr; }
void CL_Vez2DeviceContr::ShowTab() {}
void CL_Vez2DeviceContr::ShowParTab(int, int) {}
