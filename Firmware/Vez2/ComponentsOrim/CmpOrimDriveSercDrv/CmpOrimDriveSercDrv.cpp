#include "AxisSercDrv.h"
#include "AxisSm.h"
#include "DriveSercDrv.h"
#include "DriveSercDrvContr.h"
#include "ObjVerwObjektContr.h"
// Behind the firmware's headers: the runtime's result macros.
#include "CmpOrimDriveSercDrv.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "GlobalSeams.h"

volatile RTS_UI32 g_ulSercDrvRtpCount = 0;
volatile RTS_UI32 g_ulSercDrvRTDataReadRtpCount = 0;
volatile RTS_UI32 g_ulSercDrvRTDataWriteRtpCount = 0;

namespace {

// The generic axis, entered at its instance into the drives' container
// so the addressed operations and the IEC functions reach it. Made with
// the container, so that the axes after the first share its name table.
CL_Kel7ObjMitPar* NewAxis(S_LogicalAddress stLogAdr) {
  CL_DriveSercDrvContr* pContr = CL_DriveSercDrvContr::Instance();
  auto* pAxis = new CL_AxisSercDrv(stLogAdr, pContr);
  if (pContr != nullptr) pContr->AddDrive(pAxis);
  return pAxis;
}

CL_AxisSercDrv* AxisAt(int iInstance) {
  if (iInstance < 0) return nullptr;
  S_LogicalAddress st{CmpOrimDriveSercDrvRow::kModuleType, static_cast<uint32_t>(iInstance), 0};
  return dynamic_cast<CL_AxisSercDrv*>(CL_CmpOrimBase::GetInstanzFromLogAddr(st, false));
}

CL_DriveSercDrv* DriveOf(CL_AxisSercDrv* pAxis) {
  return pAxis != nullptr ? dynamic_cast<CL_DriveSercDrv*>(pAxis->m_pDriveOrim) : nullptr;
}

int32_t Words(const uint8_t* puc, uint16_t uwOffset) {
  uint16_t auw[2];
  std::memcpy(auw, puc + 2u * uwOffset, sizeof auw);
  return static_cast<int32_t>(static_cast<uint32_t>(auw[1]) << 16 | auw[0]);
}

void ForgetAxis(CL_AxisSercDrv* pAxis) {
  if (CL_DriveSercDrvContr* pContr = CL_DriveSercDrvContr::Existing()) pContr->RemoveDrive(pAxis);
}

}  // namespace

GLOBAL_SEAM_LINK(CL_AxisSercDrv, m_pfnGone, &ForgetAxis);
// The registry enters the axes' container as the type controller of
// their type, so addresses of type 0x66 reach the axes through it.
GLOBAL_SEAM_LINK(CL_ObjVerwObjektContr, m_pfnErzeugeSercDrvContr,
                 [] { return static_cast<CL_Kel7ParZugriffe*>(CL_DriveSercDrvContr::Instance()); });
GLOBAL_SEAM_DEFINE_DEFAULT(CL_CmpOrimDriveSercDrvNeighbours, m_pfnNewDrive, NewAxis, "generic Sercos drive",
                           11);

// The drives' type controller exists with the component, drives or not.
RTS_RESULT CmpOrimDriveSercDrvRow::ExportFunctions(PF_REGISTER_API2) {
  CL_DriveSercDrvContr::Instance();
  return ERR_OK;
}

CMP_ORIM_DEVICE_ENTRY(CmpOrimDriveSercDrv)

int DriveSercDrvSetCommand(int iInstance, int iCommand) {
  CL_DriveSercDrv* p = DriveOf(AxisAt(iInstance));
  if (p == nullptr) return -1;
  p->SetMasterRefPos(iCommand * p->m_dUnitsPerIncrDirection - p->m_dRefOffset);
  return 0;
}

int DriveSercDrvShow(int iInstance) {
  CL_AxisSercDrv* pAxis = AxisAt(iInstance);
  CL_DriveSercDrv* p = DriveOf(pAxis);
  if (p == nullptr) return -1;
  const int iState = pAxis->m_pAxisSm != nullptr ? static_cast<int>(pAxis->m_pAxisSm->m_eState) : -1;
  std::printf("DriveSercDrv %d: command=%d feedback=%d slaveType=%d axisState=%d\n", iInstance,
              static_cast<int>(Words(p->m_SendImage.aucData, p->m_uwPosCommandValOffset)),
              static_cast<int>(Words(p->m_ReceiveImage.aucData, p->m_uwPosFeedbackValOffset)),
              static_cast<int>(p->m_lSlaveType), iState);
  pAxis->ShowIPParams(0);
  return 0;
}
