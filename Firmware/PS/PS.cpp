#include "PS.h"

CL_PS::~CL_PS() = default;

void CL_PS::RegisterBaseParameter() { RegisterSercosDeviceParameters("172.20.0.4", kParMACAddress, false); }
