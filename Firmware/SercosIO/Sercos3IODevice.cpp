#include "Sercos3IODevice.h"

CL_Sercos3IODevice::~CL_Sercos3IODevice() = default;

void CL_Sercos3IODevice::RegisterBaseParameter() {
  RegisterSercosDeviceParameters("172.20.0.3", kParMACAddress, false, IDENTMODE_SERIALNUMBER_CONTROLLER);
}
