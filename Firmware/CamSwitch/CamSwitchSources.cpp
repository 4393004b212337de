// The cam tracks' side of the image: where a logical encoder or a drive
// axis publishes its position, and the PLC's memory areas.
#include "Axis.h"
#include "CamSwitchGroupContr.h"
#include "CamTrack.h"
#include "DriveOrim.h"
#include "GlobalSeams.h"
#include "IoDrvOrim.h"
#include "LogGeb.h"
#include "LogGebContr.h"
#include "Sercos3App.h"
#include "SercosDeviceStaticContr.h"

namespace {

CL_Xchg1ToMany<tPOS_VEL_TSC>* LogGebXchg(int32_t lLogAdr) {
  if (g_pLogGebContr == nullptr) return nullptr;
  auto* p = dynamic_cast<CL_LogGeb*>(g_pLogGebContr->ErmittleInstanzVonLogAdr(lLogAdr));
  return p != nullptr ? &p->GetPosVelTscXchg() : nullptr;
}

// An axis may have no drive (yet): then there is nothing to read.
CL_Xchg1ToMany<tPOS_VEL_TSC>* AxisXchg(int32_t lLogAdr) {
  CL_Axis* pAxis = CL_SercosDeviceStaticContr::GetAxisInstanceFromAllSercosDevices(static_cast<int>(lLogAdr));
  if (pAxis == nullptr) return nullptr;
  auto* pDrive = dynamic_cast<CL_DriveOrim*>(pAxis->GetSercosSlaveRef());
  return pDrive != nullptr ? &pDrive->m_PosVelXchg : nullptr;
}

// Stands in for the runtime layer's VezCodeGetIQMAddress until it lands:
// no area is available, so marker and output bits are skipped.
uint8_t* VezCodeGetIQMAddress(int32_t /*lArea*/, uint32_t /*ulOffset*/) { return nullptr; }

uint32_t FirstStartupTime10MS() {
  return g_pSercos3App != nullptr ? g_pSercos3App->GetFirstStartupInProgressTime10MS() : 0;
}

}  // namespace

GLOBAL_SEAM_LINK(CL_CamTrack, m_pfnLogGebXchg, &LogGebXchg);
GLOBAL_SEAM_LINK(CL_CamTrack, m_pfnAxisXchg, &AxisXchg);
GLOBAL_SEAM_LINK(CL_CamTrack, m_pfnIQMAddress, &VezCodeGetIQMAddress);
GLOBAL_SEAM_LINK(CL_CamSwitchGroup, m_pfnFirstStartupTime10MS, &FirstStartupTime10MS);
GLOBAL_SEAM_LINK(CL_IoDrvOrim, m_pfnCamSwitchGroupTicks, &CL_CamSwitchGroupContr::TaskIntervalTicks);
