#pragma once
// The device components of the controller synchronisation objects: one
// row each on the device component template.

#include "CmpOrimDevice.h"

// The object factories; set by the module of the object's class.
struct CL_CmpOrimSyncNeighbours {
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewSyncMaster;
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewSyncModul;
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewSyncSlave;
};

// The master's own interface answers under 0x2020, not its class id. A
// remote-controller module's connector may stand without a connector of
// its own below it.
CMP_ORIM_DEVICE_ROW(SyncMaster, "IoDrvOrimSyncMaster", CL_CmpOrimSyncNeighbours::m_pfnNewSyncMaster, 0x2021, 0x806D,
                    123, (.ulItfId = 0x2020, .eCycleConfig = RTP_CYCLE_CONFIG_SYNC))
CMP_ORIM_DEVICE_ROW(SyncModul, "IoDrvOrimSyncModul", CL_CmpOrimSyncNeighbours::m_pfnNewSyncModul, 0x2027, 0x806F, 126,
                    (.eCycleConfig = RTP_CYCLE_CONFIG_SYNCMODUL, .bDeviceConnector = true))
CMP_ORIM_DEVICE_ROW(SyncSlave, "IoDrvOrimSyncSlave", CL_CmpOrimSyncNeighbours::m_pfnNewSyncSlave, 0x2026, 0x806E, 125,
                    (.eCycleConfig = RTP_CYCLE_CONFIG_SYNC))
