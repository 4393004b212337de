#include "CmpOrimSercosDevices.h"

#include "GlobalSeams.h"

volatile RTS_UI32 g_ulKMR48RtpCount = 0;
volatile RTS_UI32 g_ulKMR48RTDataReadRtpCount = 0;
volatile RTS_UI32 g_ulKMR48RTDataWriteRtpCount = 0;
volatile RTS_UI32 g_ulDx9RtpCount = 0;
volatile RTS_UI32 g_ulDx9RTDataReadRtpCount = 0;
volatile RTS_UI32 g_ulDx9RTDataWriteRtpCount = 0;
volatile RTS_UI32 g_ulTVR48PSRtpCount = 0;
volatile RTS_UI32 g_ulTVR48PSRTDataReadRtpCount = 0;
volatile RTS_UI32 g_ulTVR48PSRTDataWriteRtpCount = 0;
volatile RTS_UI32 g_ulSercos3IODeviceRtpCount = 0;
volatile RTS_UI32 g_ulSercos3IODeviceRTDataReadRtpCount = 0;
volatile RTS_UI32 g_ulSercos3IODeviceRTDataWriteRtpCount = 0;
volatile RTS_UI32 g_ulSercos3SafePLCRtpCount = 0;
volatile RTS_UI32 g_ulSercos3SafePLCRTDataReadRtpCount = 0;
volatile RTS_UI32 g_ulSercos3SafePLCRTDataWriteRtpCount = 0;

// The axes' and the supply's modules are in the image: the boot must have
// linked them. The I/O station and the safety controller have no object
// class yet; their components make no instance until it comes.
GLOBAL_SEAM_DEFINE(CL_CmpOrimSercosDeviceNeighbours, m_pfnNewAxisKMR48, "CL_AxisKMR48", 12, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_CmpOrimSercosDeviceNeighbours, m_pfnNewAxisDx9, "CL_AxisDx9", 12, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_CmpOrimSercosDeviceNeighbours, m_pfnNewPSTvr48, "CL_PSTvr48", 11, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_CmpOrimSercosDeviceNeighbours, m_pfnNewSercos3IODevice, "CL_Sercos3IODevice", 24,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimSercosDeviceNeighbours, m_pfnNewSercos3SafePLC, "CL_Sercos3SafePLC", 24,
                   E_SeamNeed::WhenProviderBuilt);

CMP_ORIM_DEVICE_ENTRY(CmpOrimDriveKMR48)
CMP_ORIM_DEVICE_ENTRY(CmpOrimDriveDX9)
CMP_ORIM_DEVICE_ENTRY(CmpOrimTVR48PS)
CMP_ORIM_DEVICE_ENTRY(CmpOrimSercos3IODevice)
CMP_ORIM_DEVICE_ENTRY(CmpOrimSercos3SafePLC)
