#include "Sercos3SafePLC.h"

#include "GlobalSeams.h"

GLOBAL_SEAM_DEFINE(CL_Sercos3SafePLCNeighbours, m_pfnUpdateConfiguration, "Sercos III safety controller", 24,
                   E_SeamNeed::WhenProviderBuilt);

CL_Sercos3SafePLC* g_pWtq = nullptr;

CL_Sercos3SafePLC::~CL_Sercos3SafePLC() = default;

void CL_Sercos3SafePLC::RegisterBaseParameter() {
  RegisterSercosDeviceParameters("172.20.0.2", kParMACAddress, false, IDENTMODE_TOPOLOGY_ADDRESS, IPCONFIG_MANUALHW,
                                 IPCONFIG_MANUALSW);
}

int32_t CL_Sercos3SafePLC::UpdateConfiguration() {
  if (CL_Sercos3SafePLCNeighbours::m_pfnUpdateConfiguration != nullptr)
    return CL_Sercos3SafePLCNeighbours::m_pfnUpdateConfiguration(this);
  return 0;
}

int32_t CL_Sercos3SafePLC::AddSafeNode(CL_Sercos3SafeNode*) { return 0; }
