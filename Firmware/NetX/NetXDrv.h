#pragma once
// The netX card driver object: the one object through which the firmware
// finds the netX hardware. Here: the on-board netX's PCI function, which
// the toolkit's operating-system layer reads and writes through
// g_pNetXDrv.

#include "vxWorks.h"

class CL_PciDevice;

class CL_NetXDrv {
 public:
  static constexpr int kDebugComponent = 89;
  static constexpr int kDebugModule = 1;
  static constexpr INT32 kVendorId = 0x15CF;
  static constexpr INT32 kDeviceId = 0;

  // Installs the toolkit's table of host functions and looks for the
  // on-board netX (first match); g_pNetXDrv points here only when it is
  // found.
  CL_NetXDrv();
  ~CL_NetXDrv();
  CL_NetXDrv(const CL_NetXDrv&) = delete;
  CL_NetXDrv& operator=(const CL_NetXDrv&) = delete;

  CL_PciDevice* m_pPciDevice = nullptr;
};

// The driver object while an on-board netX exists, else null.
extern CL_NetXDrv* g_pNetXDrv;
