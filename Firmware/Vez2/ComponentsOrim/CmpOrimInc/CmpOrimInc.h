#pragma once
// The device components of the incremental encoder inputs and outputs:
// one row each on the device component template.

#include "CmpOrimDevice.h"

// The object factories; set by the module of the object's class.
struct CL_CmpOrimIncNeighbours {
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewIncIn;
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewIncOut;
};

CMP_ORIM_DEVICE_ROW(IncIn, "IoDrvOrimIncIn", CL_CmpOrimIncNeighbours::m_pfnNewIncIn, 0x2025, 0x8027, 124,
                    (.eCycleConfig = RTP_CYCLE_CONFIG_INCIN))
CMP_ORIM_DEVICE_ROW(IncOut, "IoDrvOrimIncOut", CL_CmpOrimIncNeighbours::m_pfnNewIncOut, 0x2028, 0x8028, 127,
                    (.eCycleConfig = RTP_CYCLE_CONFIG_INCOUT))
