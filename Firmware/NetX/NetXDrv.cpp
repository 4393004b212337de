#include "NetXDrv.h"

#include "GlobalDebug.h"
#include "NetXOs.h"
#include "PciDevice.h"
#include "cifXToolkit.h"

CL_NetXDrv* g_pNetXDrv = nullptr;

CL_NetXDrv::CL_NetXDrv() {
  cifXTKitSetOsTable(&NetXOsTable());
  m_pPciDevice = new CL_PciDevice(kDeviceId, kVendorId, 0, 0);
  if (!m_pPciDevice->GetDeviceSearchState()) {
    CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 1, 1, __LINE__,
                            "Hardwarefehler kein netX Onboard gefunden\n");
    g_pNetXDrv = nullptr;
    return;
  }
  g_pNetXDrv = this;
  CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 5, 1, __LINE__, "netX als PCI-Device gefunden\n");
}

CL_NetXDrv::~CL_NetXDrv() {
  if (g_pNetXDrv == this) g_pNetXDrv = nullptr;
  delete m_pPciDevice;
  m_pPciDevice = nullptr;
}
