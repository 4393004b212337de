#include "Sercos3SafePLC.h"

CL_Sercos3SafePLC::~CL_Sercos3SafePLC() = default;

void CL_Sercos3SafePLC::RegisterBaseParameter() {
  RegisterSercosDeviceParameters("172.20.0.2", kParMACAddress, false, IDENTMODE_TOPOLOGY_ADDRESS, IPCONFIG_MANUALHW,
                                 IPCONFIG_MANUALSW);
}
