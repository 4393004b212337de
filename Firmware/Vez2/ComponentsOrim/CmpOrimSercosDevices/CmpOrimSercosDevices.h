#pragma once
// The device components of the Sercos III slaves beside the generic
// drive: the integrated servo motor's and the servo drive's axes, the
// drive system's power supply, the I/O station and the safety logic
// controller. Each makes one object per connector of its module type and
// serves it to the I/O manager; its instances hand the master's phase
// steps to their objects and count the real-time events they receive.
// The objects call back the diagnosis operation of their own instance
// (found by class id and their instance), which does nothing.

#include "CmpOrimSercos3ProcessData.h"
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

using N_CmpOrimSercosDevice = CL_CmpOrimSercosDeviceNeighbours;
constexpr auto kCmpOrimSercosDeviceCom = E_CMP_ORIM_DEVICE_LAYOUT::COM;

CMP_ORIM_DEVICE_ROW(DriveKMR48, "IoDrvOrimDriveKMR48", N_CmpOrimSercosDevice::m_pfnNewAxisKMR48,
                    CLASSID_CCmpOrimDriveKMR48, 0x8097, 89,
                    (.eCycleConfig = RTP_CYCLE_CONFIG_AXIS_RTREAD_RTWRITE, .lDebugSubmodule = 19,
                     .eLayout = kCmpOrimSercosDeviceCom, CMP_ORIM_SERCOS_ROW_HOOKS),
                    CMP_ORIM_SERCOS_ROW_COUNTERS(KMR48))
CMP_ORIM_DEVICE_ROW(DriveDX9, "IoDrvOrimDriveDX9", N_CmpOrimSercosDevice::m_pfnNewAxisDx9, CLASSID_CCmpOrimDriveDX9,
                    0x8084, 89,
                    (.eCycleConfig = RTP_CYCLE_CONFIG_AXIS_RTREAD_RTWRITE, .lDebugSubmodule = 8,
                     .eLayout = kCmpOrimSercosDeviceCom, CMP_ORIM_SERCOS_ROW_HOOKS),
                    CMP_ORIM_SERCOS_ROW_COUNTERS(Dx9))
CMP_ORIM_DEVICE_ROW(TVR48PS, "IoDrvOrimTVR48PS", N_CmpOrimSercosDevice::m_pfnNewPSTvr48, CLASSID_CCmpOrimTVR48PS,
                    0x8087, 89,
                    (.eCycleConfig = RTP_CYCLE_CONFIG_RTREAD_RTWRITE, .lDebugSubmodule = 15,
                     .eLayout = kCmpOrimSercosDeviceCom, CMP_ORIM_SERCOS_ROW_HOOKS),
                    CMP_ORIM_SERCOS_ROW_COUNTERS(TVR48PS))
// The I/O station and the safety controller move process data and
// regroup the task maps once their instances exist; the station's
// connectors of type 0x48 take no parameter access by id.
#define CMP_ORIM_SERCOS3_PROCESS_DATA(Copy)                                                                 \
  static RTS_RESULT AfterHook(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {                                  \
    CmpOrimSercos3UpdateMapping(ulHook);                                                                    \
    return ERR_OK;                                                                                          \
  }                                                                                                         \
  static RTS_RESULT ReadInputs(IoConfigConnectorMap* p, int n) { return Copy(p, n, true, kDebugModule); }  \
  static RTS_RESULT WriteOutputs(IoConfigConnectorMap* p, int n) { return Copy(p, n, false, kDebugModule); }
#define CMP_ORIM_SERCOS3_PROCESS_DATA_HOOKS \
  .pfnAfterHook = &AfterHook, .pfnReadInputs = &ReadInputs, .pfnWriteOutputs = &WriteOutputs

CMP_ORIM_DEVICE_ROW(
    Sercos3IODevice, "IoDrvOrimSercos3IODevice", N_CmpOrimSercosDevice::m_pfnNewSercos3IODevice,
    CLASSID_CCmpOrimSercos3IODevice, 0x808C, 109,
    (.eCycleConfig = RTP_CYCLE_CONFIG_RTREAD_RTWRITE, .eLayout = E_CMP_ORIM_DEVICE_LAYOUT::OWN_FIRST_DIAG,
     CMP_ORIM_SERCOS_ROW_HOOKS, CMP_ORIM_SERCOS3_PROCESS_DATA_HOOKS,
     .pfnAfterUpdateConfiguration = &AfterUpdateConfiguration, .pfnRefuseParameterById = &RefuseParameterById),
    CMP_ORIM_SERCOS_ROW_COUNTERS(Sercos3IODevice) CMP_ORIM_SERCOS3_PROCESS_DATA(CmpOrimSercos3IODeviceCopy)
    static void AfterUpdateConfiguration(IoDrvInfo* pInfo, IoConfigConnector* pList, int nCount) {
      CmpOrimSercos3IODeviceUpdateConfiguration(pInfo, pList, nCount);
    }
    static bool RefuseParameterById(IoConfigConnector* pConnector) {
      return pConnector != nullptr && pConnector->wType == 0x48;
    })
CMP_ORIM_DEVICE_ROW(
    Sercos3SafePLC, "IoDrvOrimSercos3SafePLC", N_CmpOrimSercosDevice::m_pfnNewSercos3SafePLC,
    CLASSID_CCmpOrimSercos3SafePLC, 0x8094, 120,
    (.eCycleConfig = RTP_CYCLE_CONFIG_RTREAD_RTWRITE, .eLayout = E_CMP_ORIM_DEVICE_LAYOUT::OWN_FIRST_DIAG,
     CMP_ORIM_SERCOS_ROW_HOOKS, CMP_ORIM_SERCOS3_PROCESS_DATA_HOOKS,
     .pfnAfterUpdateConfiguration = &AfterUpdateConfiguration),
    CMP_ORIM_SERCOS_ROW_COUNTERS(Sercos3SafePLC) CMP_ORIM_SERCOS3_PROCESS_DATA(CmpOrimSercos3SafePLCCopy)
    static void AfterUpdateConfiguration(IoDrvInfo* pInfo, IoConfigConnector* pList, int nCount) {
      CmpOrimSercos3SafePLCUpdateConfiguration(CL_CmpOrimDevice<Self>::pICmpIoMgr, pInfo, pList, nCount);
    })
