#include "Sg.h"

#include "Axis.h"
#include "DriveOrim.h"
#include "taskLib.h"

void CL_Sg::Init(CL_Axis* pAxis) { m_pDriveOrim = (pAxis != nullptr) ? pAxis->m_pDriveOrim : nullptr; }

double CL_Sg::PosModeDistance(double dPos, int32_t lPosMode) {
  if (lPosMode == 1) return dPos;
  const double dRef = *m_pDriveOrim->GetRefPositionRef();
  if (lPosMode == 2) return dPos - dRef;
  // No cycle may see the reference between the read and the shift.
  taskLock();
  m_pDriveOrim->SetPosRel(-*m_pDriveOrim->GetRefPositionRef());
  taskUnlock();
  return dPos;
}
