#pragma once
// The device components of the I/O modules reached over Sercos: one row
// each on the device component template.

#include "CmpOrimDevice.h"

// The object factories; set by the module of the object's class.
struct CL_CmpOrimSercosIONeighbours {
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewSercosIOMIn;
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewSercosIOTvr48;
};

CMP_ORIM_DEVICE_ROW(SercosIOMIn, "IoDrvOrimSercosIOMIn", CL_CmpOrimSercosIONeighbours::m_pfnNewSercosIOMIn, 0x201F,
                    0x8093, 116, (.eCycleConfig = RTP_CYCLE_CONFIG_IOMIN))
CMP_ORIM_DEVICE_ROW(SercosIOTvr48, "IoDrvOrimSercosIOTvr48", CL_CmpOrimSercosIONeighbours::m_pfnNewSercosIOTvr48,
                    0x2019, 0x808D, 110, (.eCycleConfig = RTP_CYCLE_CONFIG_RTREAD))
