// The position setting's side of the Sercos device registry: the drive of
// an axis found among the configured devices, in the image.
#include "Setpos.h"

#include "DriveOrim.h"
#include "GlobalSeams.h"
#include "Kel7Identifizierbar.h"
#include "SercosDevice.h"
#include "SercosDeviceStaticContr.h"

namespace {

CL_SetposBasis* FindAxisDrive(int32_t lLogAdr) {
  CL_SercosDevice* pDevice = CL_SercosDeviceStaticContr::GetSercosDeviceInstanceFromAllSercosDevices(
      CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr));
  if (pDevice == nullptr) return nullptr;
  // A device of an axis type without a drive sets nothing.
  return dynamic_cast<CL_DriveOrim*>(pDevice->GetSercosSlaveRef());
}

}  // namespace

GLOBAL_SEAM_LINK(CL_Setpos, m_pfnAxisDriveFind, &FindAxisDrive);
