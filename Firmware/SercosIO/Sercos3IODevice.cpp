#include "Sercos3IODevice.h"

#include "GlobalSeams.h"

GLOBAL_SEAM_DEFINE(CL_Sercos3IODeviceNeighbours, m_pfnUpdateConfiguration, "Sercos III I/O station", 24,
                   E_SeamNeed::WhenProviderBuilt);

CL_Sercos3IODevice::~CL_Sercos3IODevice() = default;

void CL_Sercos3IODevice::RegisterBaseParameter() {
  RegisterSercosDeviceParameters("172.20.0.3", kParMACAddress, false, IDENTMODE_SERIALNUMBER_CONTROLLER);
}

int32_t CL_Sercos3IODevice::UpdateConfiguration() {
  if (CL_Sercos3IODeviceNeighbours::m_pfnUpdateConfiguration != nullptr)
    return CL_Sercos3IODeviceNeighbours::m_pfnUpdateConfiguration(this);
  return 0;
}
