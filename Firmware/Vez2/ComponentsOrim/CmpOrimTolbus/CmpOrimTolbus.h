#pragma once
// The device components of the Tolbus master, its bus terminals and the
// physical encoder: one row each on the device component template.

#include "CmpOrimDevice.h"

// The object factories; set by the module of the object's class.
struct CL_CmpOrimTolbusNeighbours {
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewPhyGeb;
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewTolbusPC;
  // Both digital terminals: one class, 122 parameters.
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewTolbusVq5Dio;
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewTolbusVQ5Enc1;
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewTolbusVQ5Enc1X2;
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewTolbusVQ5Enc1X3;
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewTolbusVQ5Enc1X4;
};

CMP_ORIM_DEVICE_ROW(PhyGeb, "IoDrvOrimPhyGeb", CL_CmpOrimTolbusNeighbours::m_pfnNewPhyGeb,
                    0x200C, 0x800C, 96, (.eCycleConfig = RTP_CYCLE_CONFIG_PENC, .eLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM))
CMP_ORIM_DEVICE_ROW(TolbusPC, "IoDrvOrimTolbusPC", CL_CmpOrimTolbusNeighbours::m_pfnNewTolbusPC,
                    0x200E, 0x8053, 99, (.eLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM))
CMP_ORIM_DEVICE_ROW(TolbusVq5Dio1, "IoDrvOrimTolbusVq5Dio1", CL_CmpOrimTolbusNeighbours::m_pfnNewTolbusVq5Dio,
                    0x2014, 0x802B, 104, (.eLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM))
CMP_ORIM_DEVICE_ROW(TolbusVq5DioT, "IoDrvOrimTolbusVq5DioT", CL_CmpOrimTolbusNeighbours::m_pfnNewTolbusVq5Dio,
                    0x2013, 0x802C, 105, (.eLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM))
// The encoder terminal waits for and checks its real-time data in every
// real-time cycle itself; the base does nothing with those two events.
CMP_ORIM_DEVICE_ROW(TolbusVQ5Enc1, "IoDrvOrimTolbusVQ5Enc1", CL_CmpOrimTolbusNeighbours::m_pfnNewTolbusVQ5Enc1,
                    0x200F, 0x8072, 100,
                    (.eCycleConfig = RTP_CYCLE_CONFIG_VERIFYRT_WAITRT, .eLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM,
                     .ulOwnProvider = CL_CmpOrimBase::kProviderRtp, .pfnAfterEvent = &AfterEvent,
                     .pfnOwnEventSupported = &OwnEventSupported),
                    static bool OwnEventSupported(RTS_UI32 ulEvent);
                    static bool AfterEvent(EventParam* pEventParam, IoDrvInfo* pInfo);)
CMP_ORIM_DEVICE_ROW(TolbusVQ5Enc1X2, "IoDrvOrimTolbusVQ5Enc1X2", CL_CmpOrimTolbusNeighbours::m_pfnNewTolbusVQ5Enc1X2,
                    0x2010, 0x8073, 101, (.eLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM))
CMP_ORIM_DEVICE_ROW(TolbusVQ5Enc1X3, "IoDrvOrimTolbusVQ5Enc1X3", CL_CmpOrimTolbusNeighbours::m_pfnNewTolbusVQ5Enc1X3,
                    0x2011, 0x8074, 102, (.eLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM))
CMP_ORIM_DEVICE_ROW(TolbusVQ5Enc1X4, "IoDrvOrimTolbusVQ5Enc1X4", CL_CmpOrimTolbusNeighbours::m_pfnNewTolbusVQ5Enc1X4,
                    0x2012, 0x8075, 103, (.eLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM))
