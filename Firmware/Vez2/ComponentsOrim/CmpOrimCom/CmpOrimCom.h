#pragma once
// The serial-port device components, the port and its IEC side: one row
// each on the device component template.

#include "CmpOrimDevice.h"

// The object factories; set by the module of the object's class.
struct CL_CmpOrimComNeighbours {
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewComCom;
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewComIec;
};

// The port needs nothing of the main component.
CMP_ORIM_DEVICE_ROW(Com, "IoDrvOrimComCom", CL_CmpOrimComNeighbours::m_pfnNewComCom, 0x200B, 0x8017, 94,
                    (.eLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM, .bImportOrim = false))
CMP_ORIM_DEVICE_ROW(ComIec, "IoDrvOrimComIec", CL_CmpOrimComNeighbours::m_pfnNewComIec, 0x200A, 0x8018, 92,
                    (.eLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM))
