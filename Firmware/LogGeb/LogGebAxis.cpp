// The logical encoders' side of the Sercos device registry: an axis
// master found among the configured devices, with its drive and word; and
// of the axes: a cam master job takes a logical encoder as its master.
#include "LogGebBasic.h"

#include "Axis.h"
#include "AxisMJob.h"
#include "DriveOrim.h"
#include "GlobalSeams.h"
#include "LogGeb.h"
#include "LogGebContr.h"
#include "SercosDeviceStaticContr.h"

namespace {

bool FindAxisMaster(int32_t lLogAdr, S_LogGebAxisMaster* pMaster) {
  CL_Axis* pAxis = CL_SercosDeviceStaticContr::GetAxisInstanceFromAllSercosDevices(static_cast<int>(lLogAdr));
  if (pAxis == nullptr) return false;
  pMaster->pDrive = dynamic_cast<CL_DriveOrim*>(pAxis->GetSercosSlaveRef());
  pMaster->pEncSource = pMaster->pDrive;
  pMaster->pdShaftDelay = pMaster->pDrive != nullptr ? &pMaster->pDrive->m_dShaftDelay : nullptr;
  pMaster->plWord =
      CL_LogGebBasic::m_pfnAxisVelocityRef != nullptr ? CL_LogGebBasic::m_pfnAxisVelocityRef(pAxis) : nullptr;
  pMaster->pcName = pAxis->GibName();
  return pMaster->pDrive != nullptr && pMaster->plWord != nullptr;
}

CL_SetposBasis* FindLogGeb(int32_t lLogAdr) {
  if (g_pLogGebContr == nullptr) return nullptr;
  return g_pLogGebContr->GetInstanz(lLogAdr);
}

}  // namespace

GLOBAL_SEAM_LINK(CL_LogGebBasic, m_pfnFindAxisMaster, &FindAxisMaster);
GLOBAL_SEAM_LINK(CL_AxisMJob, m_pfnLogGebFind, &FindLogGeb);
