#include "PSContr.h"

CL_PSContr::CL_PSContr(int32_t lMaxAnzahl) : CL_SercosDeviceContr(kTypeLogAdr, lMaxAnzahl, kSelectionMask) {}

CL_PSContr::~CL_PSContr() = default;

void CL_PSContr::Show() { ShowDevices("CL_PSContr"); }
