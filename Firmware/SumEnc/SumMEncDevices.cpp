// The multi-input sum encoders' sources on the device side: the axes of
// the Sercos device registry with their drives, and the incremental
// inputs of the I/O configuration.
#include "Axis.h"
#include "DriveOrim.h"
#include "GlobalSeams.h"
#include "IncIn.h"
#include "IncInContr.h"
#include "Kel7Identifizierbar.h"
#include "SercosDeviceStaticContr.h"
#include "SumMEnc.h"

namespace {

bool FindAxis(int32_t lLogAdr, S_SumMEncSource* pSource) {
  // The registry hands out whatever device sits at the address: only an
  // axis has the word and the drive the slot will read.
  CL_Axis* pAxis = dynamic_cast<CL_Axis*>(CL_SercosDeviceStaticContr::GetSercosDeviceInstanceFromAllSercosDevices(
      CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr)));
  if (pAxis == nullptr) return false;
  *pSource = {pAxis->GetMechRefVelocity24_8Ref(), pAxis};
  return true;
}

double AxisToUnits(void* pvAxis, int32_t lWord) {
  CL_DriveOrim* pDrive = static_cast<CL_Axis*>(pvAxis)->m_pDriveOrim;
  return pDrive != nullptr ? pDrive->Velocity24_8ToUnitsSecNoDir(lWord) : 0.0;
}

// The input of the address's type and instance bytes.
bool FindIncIn(int32_t lLogAdr, S_SumMEncSource* pSource) {
  const uint32_t ulObj = static_cast<uint32_t>(lLogAdr) & 0xFFFF0000u;
  for (int32_t i = 0; i < CL_IncInContr::Count(); i++) {
    CL_IncIn* p = CL_IncInContr::At(i);
    if (p == nullptr || (static_cast<uint32_t>(p->GibLogAdr()) & 0xFFFF0000u) != ulObj) continue;
    *pSource = {p->GetVelocityRef(), p};
    return true;
  }
  return false;
}

// The input's own velocity reading, on the slot's word.
double IncInToUnits(void* pvIncIn, int32_t lWord) {
  return lWord * static_cast<double>(static_cast<CL_IncIn*>(pvIncIn)->m_fVelocityFactor);
}

}  // namespace

GLOBAL_SEAM_LINK(CL_SumMEnc, m_pfnFindAxis, &FindAxis);
GLOBAL_SEAM_LINK(CL_SumMEnc, m_pfnAxisToUnits, &AxisToUnits);
GLOBAL_SEAM_LINK(CL_SumMEnc, m_pfnFindIncIn, &FindIncIn);
GLOBAL_SEAM_LINK(CL_SumMEnc, m_pfnIncInToUnits, &IncInToUnits);
