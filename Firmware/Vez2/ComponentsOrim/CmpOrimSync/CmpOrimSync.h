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

struct S_CmpOrimSyncMasterRow : public S_CmpOrimDeviceRowDefaults {
  static constexpr CLASSID kClassId = 0x2021;
  // Its own interface answers under the diagnosis class id, not its own.
  static constexpr ITFID kItfId = 0x2020;
  static constexpr RTS_UI16 kModuleType = 0x806D;
  static constexpr const char* kName = "CmpOrimSyncMaster";
  static constexpr const char* kDriverName = "IoDrvOrimSyncMaster";
  static constexpr int kDebugModule = 123;
  static constexpr E_CMP_ORIM_BASE_RTP_CYCLE_CONFIG kCycleConfig = RTP_CYCLE_CONFIG_SYNC;
  static PF_CMP_ORIM_DEVICE_NEW& Factory() { return CL_CmpOrimSyncNeighbours::m_pfnNewSyncMaster; }
};
struct S_CmpOrimSyncModulRow : public S_CmpOrimDeviceRowDefaults {
  static constexpr CLASSID kClassId = 0x2027;
  static constexpr RTS_UI16 kModuleType = 0x806F;
  static constexpr const char* kName = "CmpOrimSyncModul";
  static constexpr const char* kDriverName = "IoDrvOrimSyncModul";
  static constexpr int kDebugModule = 126;
  static constexpr E_CMP_ORIM_BASE_RTP_CYCLE_CONFIG kCycleConfig = RTP_CYCLE_CONFIG_SYNCMODUL;
  static PF_CMP_ORIM_DEVICE_NEW& Factory() { return CL_CmpOrimSyncNeighbours::m_pfnNewSyncModul; }
};
struct S_CmpOrimSyncSlaveRow : public S_CmpOrimDeviceRowDefaults {
  static constexpr CLASSID kClassId = 0x2026;
  static constexpr RTS_UI16 kModuleType = 0x806E;
  static constexpr const char* kName = "CmpOrimSyncSlave";
  static constexpr const char* kDriverName = "IoDrvOrimSyncSlave";
  static constexpr int kDebugModule = 125;
  static constexpr E_CMP_ORIM_BASE_RTP_CYCLE_CONFIG kCycleConfig = RTP_CYCLE_CONFIG_SYNC;
  static PF_CMP_ORIM_DEVICE_NEW& Factory() { return CL_CmpOrimSyncNeighbours::m_pfnNewSyncSlave; }
};

using ICmpOrimSyncMaster = ICmpOrimDevice;
using CCmpOrimSyncMaster = CCmpOrimDevice<S_CmpOrimSyncMasterRow>;
using ICmpOrimSyncModul = ICmpOrimDevice;
using CCmpOrimSyncModul = CCmpOrimDevice<S_CmpOrimSyncModulRow>;
using ICmpOrimSyncSlave = ICmpOrimDevice;
using CCmpOrimSyncSlave = CCmpOrimDevice<S_CmpOrimSyncSlaveRow>;

CMP_DECLARE_ENTRY(CmpOrimSyncMaster)
CMP_DECLARE_ENTRY(CmpOrimSyncModul)
CMP_DECLARE_ENTRY(CmpOrimSyncSlave)
