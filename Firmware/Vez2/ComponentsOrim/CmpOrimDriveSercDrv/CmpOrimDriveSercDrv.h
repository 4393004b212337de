#pragma once
// The generic Sercos drive's device component, a row of the device
// component template: for each I/O-configuration connector of module
// type 0x8066 it makes one drive object and serves it to the I/O manager
// as the driver "IoDrvOrimDriveSercDrv". Its instances run the drives'
// real-time work (axis cycle, read and write of the cyclic data), count
// those events, and hand the Sercos III master's phase steps to their
// drives. Without such a connector it makes nothing.

#include "CmpOrimSercosRow.h"

#define CMPID_CmpOrimDriveSercDrv 0x10032023
#define CLASSID_CCmpOrimDriveSercDrv 0x2023
#define ITFID_ICmpOrimDriveSercDrv 0x2023
#define CMP_VERSION_CmpOrimDriveSercDrv 1

// The real-time events the instances received: read by name from the
// shell only.
extern volatile RTS_UI32 g_ulSercDrvRtpCount;
extern volatile RTS_UI32 g_ulSercDrvRTDataReadRtpCount;
extern volatile RTS_UI32 g_ulSercDrvRTDataWriteRtpCount;

// Makes the object of an instance; the default makes the generic drive
// and enters it into the drives' type controller.
struct CL_CmpOrimDriveSercDrvNeighbours {
  static PF_CMP_ORIM_DEVICE_NEW m_pfnNewDrive;
};

CMP_ORIM_DEVICE_ROW(DriveSercDrv, "IoDrvOrimDriveSercDrv", CL_CmpOrimDriveSercDrvNeighbours::m_pfnNewDrive,
                    CLASSID_CCmpOrimDriveSercDrv, 0x8066, 89,
                    (.eCycleConfig = RTP_CYCLE_CONFIG_AXIS_RTREAD_RTWRITE, .lDebugSubmodule = 17,
                     .eLayout = E_CMP_ORIM_DEVICE_LAYOUT::COM, CMP_ORIM_SERCOS_ROW_HOOKS,
                     .pfnExportFunctions = &ExportFunctions),
                    CMP_ORIM_SERCOS_ROW_COUNTERS(SercDrv)
                    static RTS_RESULT ExportFunctions(PF_REGISTER_API2 pfRegisterAPI2);)

extern "C" {
// Shell: the reference of the generic axis at the instance becomes the
// position of that many increments (it holds while nothing else moves the
// axis: a generator, or the axis following its drive while its controller
// is not enabled); 0, -1 without such an axis.
int DriveSercDrvSetCommand(int iInstance, int iCommand);
// Shell: prints the position command and feedback words of the generic
// axis at the instance, its slave type and axis state, and its IP
// settings; 0, -1 without such an axis.
int DriveSercDrvShow(int iInstance);
}
