#pragma once
// The device components of the Sercos III slaves beside the generic
// drive: the integrated servo motor's and the servo drive's axes, the
// drive system's power supply, the I/O station and the safety logic
// controller. Each makes one object per connector of its module type and
// serves it to the I/O manager; its instances hand the master's phase
// steps to their objects and count the real-time events they receive.
// The objects call back the diagnosis operation of their own instance
// (found by class id and their instance), which does nothing.

#include "CmpOrimSercosRow.h"

// The real-time events the instances received: read by name from the
// shell only.
extern volatile RTS_UI32 g_ulKMR48RtpCount;
extern volatile RTS_UI32 g_ulKMR48RTDataReadRtpCount;
extern volatile RTS_UI32 g_ulKMR48RTDataWriteRtpCount;
extern volatile RTS_UI32 g_ulDx9RtpCount;
extern volatile RTS_UI32 g_ulDx9RTDataReadRtpCount;
extern volatile RTS_UI32 g_ulDx9RTDataWriteRtpCount;
// The supply, the I/O station and the safety controller take no axis
// cycle: their first counter stays 0.
extern volatile RTS_UI32 g_ulTVR48PSRtpCount;
extern volatile RTS_UI32 g_ulTVR48PSRTDataReadRtpCount;
extern volatile RTS_UI32 g_ulTVR48PSRTDataWriteRtpCount;
extern volatile RTS_UI32 g_ulSercos3IODeviceRtpCount;
extern volatile RTS_UI32 g_ulSercos3IODeviceRTDataReadRtpCount;
extern volatile RTS_UI32 g_ulSercos3IODeviceRTDataWriteRtpCount;
extern volatile RTS_UI32 g_ulSercos3SafePLCRtpCount;
extern volatile RTS_UI32 g_ulSercos3SafePLCRTDataReadRtpCount;
extern volatile RTS_UI32 g_ulSercos3SafePLCRTDataWriteRtpCount;

// The object factories; set by the module of each object's class. The
// axes are made without type controller: their containers adopt them
// through the component manager.
struct CL_CmpOrimSercosDeviceNeighbours {
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewAxisKMR48;
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewAxisDx9;
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewPSTvr48;
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewSercos3IODevice;
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewSercos3SafePLC;
};

// One row: its names, constants, factory and counters (g_ul<Counters>…).
#define CMP_ORIM_SERCOS_DEVICE_ROW(Name, Counters, Factory_, ClassIdV, ModuleTypeV, CycleV, LayoutV, DebugV, SubV) \
  struct CmpOrim##Name##Row : public S_CmpOrimSercosRow<CmpOrim##Name##Row> {                                   \
    static constexpr CLASSID kClassId = ClassIdV;                                                               \
    static constexpr RTS_UI16 kModuleType = ModuleTypeV;                                                        \
    static constexpr const char* kName = "CmpOrim" #Name;                                                       \
    static constexpr const char* kDriverName = "IoDrvOrim" #Name;                                               \
    static constexpr int kDebugModule = DebugV;                                                                 \
    static constexpr int kDebugSubmodule = SubV;                                                                \
    static constexpr E_CMP_ORIM_BASE_RTP_CYCLE_CONFIG kCycleConfig = CycleV;                                    \
    static constexpr E_CMP_ORIM_DEVICE_LAYOUT kLayout = E_CMP_ORIM_DEVICE_LAYOUT::LayoutV;                      \
    static PF_CMP_ORIM_DEVICE_NEW& Factory() { return CL_CmpOrimSercosDeviceNeighbours::Factory_; }             \
    static constexpr S_CmpOrimSercosCounters kCounters = {&g_ul##Counters##RtpCount,                            \
                                                           &g_ul##Counters##RTDataReadRtpCount,                 \
                                                           &g_ul##Counters##RTDataWriteRtpCount};               \
  };                                                                                                            \
  using ICmpOrim##Name = ICmpOrimDeviceDiag;                                                                    \
  using CCmpOrim##Name = CCmpOrimDevice<CmpOrim##Name##Row>;                                                    \
  CMP_DECLARE_ENTRY(CmpOrim##Name)

#define CMPID_CmpOrimDriveKMR48 0x10032029
#define CLASSID_CCmpOrimDriveKMR48 0x2029
#define CMPID_CmpOrimDriveDX9 0x10032007
#define CLASSID_CCmpOrimDriveDX9 0x2007
#define CMPID_CmpOrimTVR48PS 0x10032015
#define CLASSID_CCmpOrimTVR48PS 0x2015
#define CMPID_CmpOrimSercos3IODevice 0x10032018
#define CLASSID_CCmpOrimSercos3IODevice 0x2018
#define CMPID_CmpOrimSercos3SafePLC 0x10032024
#define CLASSID_CCmpOrimSercos3SafePLC 0x2024

CMP_ORIM_SERCOS_DEVICE_ROW(DriveKMR48, KMR48, m_pfnNewAxisKMR48, CLASSID_CCmpOrimDriveKMR48, 0x8097,
                           RTP_CYCLE_CONFIG_AXIS_RTREAD_RTWRITE, COM, 89, 19)
CMP_ORIM_SERCOS_DEVICE_ROW(DriveDX9, Dx9, m_pfnNewAxisDx9, CLASSID_CCmpOrimDriveDX9, 0x8084,
                           RTP_CYCLE_CONFIG_AXIS_RTREAD_RTWRITE, COM, 89, 8)
CMP_ORIM_SERCOS_DEVICE_ROW(TVR48PS, TVR48PS, m_pfnNewPSTvr48, CLASSID_CCmpOrimTVR48PS, 0x8087,
                           RTP_CYCLE_CONFIG_RTREAD_RTWRITE, COM, 89, 15)
CMP_ORIM_SERCOS_DEVICE_ROW(Sercos3IODevice, Sercos3IODevice, m_pfnNewSercos3IODevice,
                           CLASSID_CCmpOrimSercos3IODevice, 0x808C, RTP_CYCLE_CONFIG_RTREAD_RTWRITE, OWN_FIRST_DIAG,
                           109, 1)
CMP_ORIM_SERCOS_DEVICE_ROW(Sercos3SafePLC, Sercos3SafePLC, m_pfnNewSercos3SafePLC, CLASSID_CCmpOrimSercos3SafePLC,
                           0x8094, RTP_CYCLE_CONFIG_RTREAD_RTWRITE, OWN_FIRST_DIAG, 120, 1)
