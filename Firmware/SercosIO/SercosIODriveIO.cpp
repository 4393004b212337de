#include "SercosIODriveIO.h"

#include "Diag.h"
#include "DriveIntegrated.h"
#include "Kel7ParameterNeighbours.h"
#include "ObjVerwObjektContr.h"
#include "SercosIOMIn.h"
#include "SercosSlave.h"
#include "sysLib.h"

namespace sercos_io_drive {

namespace {

int32_t SlaveRead(CL_SercosSlave* pSlave, uint16_t uwIdn, uint16_t* puwValue, int32_t lTimeout) {
  return pSlave->ServiceDataReadUser2(uwIdn, puwValue, lTimeout, false);
}

int32_t SlaveWrite(CL_SercosSlave* pSlave, uint16_t uwIdn, uint16_t uwValue, int32_t lTimeout) {
  return pSlave->ServiceDataWriteUser2(uwIdn, uwValue, lTimeout);
}

}  // namespace

int32_t (*CL_SercosIODriveChannel::m_pfnRead)(CL_SercosSlave*, uint16_t, uint16_t*, int32_t) = &SlaveRead;
int32_t (*CL_SercosIODriveChannel::m_pfnWrite)(CL_SercosSlave*, uint16_t, uint16_t, int32_t) = &SlaveWrite;

int32_t ServiceTimeout() {
  const auto pfn = CL_Kel7ParameterNeighbours::m_pfnGetSysClkRate;
  int32_t lRate = pfn != nullptr ? pfn() : 0;
  if (lRate <= 0) lRate = sysClkRateGet();
  const int32_t lCycleMs = g_pObjVerwObjektContr != nullptr ? CL_ObjVerwObjektContr::s_lSercosCycleTime : 1;
  return lRate * (lCycleMs > 0 ? lCycleMs : 1);
}

int32_t Read(CL_SercosSlave* pSlave, uint16_t uwIdn, uint16_t* puwValue) {
  if (pSlave == nullptr) return -1;
  return CL_SercosIODriveChannel::m_pfnRead(pSlave, uwIdn, puwValue, ServiceTimeout());
}

int32_t Write(CL_SercosSlave* pSlave, uint16_t uwIdn, uint16_t uwValue) {
  if (pSlave == nullptr) return -1;
  return CL_SercosIODriveChannel::m_pfnWrite(pSlave, uwIdn, uwValue, ServiceTimeout());
}

void Message(int32_t lCode, int32_t lLogAdr, const char* pcExt) {
  if (g_pDiag == nullptr) return;
  if (pcExt != nullptr)
    g_pDiag->InsertMsg(lCode, lLogAdr, pcExt);
  else
    g_pDiag->InsertMsg(lCode, lLogAdr);
}

void ConfigErrors(uint16_t uwMask, int32_t lLogAdr) {
  if ((uwMask & kErrTooManyTouchProbes) != 0) Message(271, lLogAdr, "too many IM");
  if ((uwMask & kErrVersion) != 0) Message(236, lLogAdr, nullptr);
  if ((uwMask & kErrDriveDisabled) != 0) Message(274, lLogAdr, "drive disabled");
  if ((uwMask & kErrNoDrive) != 0) Message(274, lLogAdr, "int. error -1");
}

void WiringErrors(uint16_t uwFresh, int32_t lChildMinLogAdr, int32_t lChannels) {
  for (int32_t k = 0; k < lChannels; k++)
    if ((uwFresh & (1u << k)) != 0) Message(272, lChildMinLogAdr + (k << 16), "Openload");
  for (int32_t k = 0; k < lChannels; k++)
    if ((uwFresh & (1u << (8 + k))) != 0) Message(272, lChildMinLogAdr + (k << 16), "Overload");
}

void ReleaseTouchProbes(CL_DriveIntegrated* pDrive) {
  for (uint8_t uc = 0; uc < 2; uc++) AssignTouchProbe(pDrive, uc, 0, -1);
}

bool AssignTouchProbe(CL_DriveIntegrated* pDrive, uint8_t ucSlot, int32_t lUserMode, int32_t lChannel) {
  CL_SercosIOMIn* pMIn = pDrive != nullptr ? pDrive->GetSercosMIn(ucSlot) : nullptr;
  if (pMIn == nullptr) return false;
  pMIn->SetUserMode(&lUserMode);
  pMIn->m_lChannel = lChannel;
  return true;
}

}  // namespace sercos_io_drive
