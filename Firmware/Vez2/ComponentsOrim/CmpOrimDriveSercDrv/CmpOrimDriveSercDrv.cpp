#include "SercDrvStandInDevice.h"
#include "DriveSercDrvContr.h"
// Behind the firmware's headers: the runtime's result macros.
#include "CmpOrimDriveSercDrv.h"

#include <new>

#include "GlobalSeams.h"

volatile RTS_UI32 g_ulSercDrvRtpCount = 0;
volatile RTS_UI32 g_ulSercDrvRTDataReadRtpCount = 0;
volatile RTS_UI32 g_ulSercDrvRTDataWriteRtpCount = 0;

namespace {

// The generic drive, entered at its instance into the drives' container
// so the addressed operations and the IEC functions reach it.
CL_Kel7ObjMitPar* NewStandInDrive(S_LogicalAddress stLogAdr) {
  auto* pDrive = new CL_SercDrvStandInDevice(stLogAdr);
  if (CL_DriveSercDrvContr* pContr = CL_DriveSercDrvContr::Instance()) pContr->AddDrive(pDrive);
  return pDrive;
}

}  // namespace

GLOBAL_SEAM_DEFINE_DEFAULT(CL_CmpOrimDriveSercDrvNeighbours, m_pfnNewDrive, NewStandInDrive, "generic Sercos drive",
                           11);

// The drives' type controller exists with the component, drives or not.
RTS_RESULT CmpOrimDriveSercDrvRow::ExportFunctions(PF_REGISTER_API2) {
  CL_DriveSercDrvContr::Instance();
  return ERR_OK;
}

CMP_ORIM_DEVICE_ENTRY(CmpOrimDriveSercDrv, CmpOrimDriveSercDrvRow)
