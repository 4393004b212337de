/*
 * Keeps the one container through which the generic drives are reached by logical address.
 * Instance() makes it on first use, Existing() only looks, and drives enter and leave its pointer
 * table by AddDrive and RemoveDrive.
 */
#include "DriveSercDrvContr.h"

#include <new>

#include "SercosDevice.h"

namespace {
CL_DriveSercDrvContr* s_pInstance = nullptr;
}  // namespace

CL_DriveSercDrvContr::CL_DriveSercDrvContr() : CL_SercosDeviceContr(kTypeLogAdr, kMaxDrives, kSelectionMask) {}

CL_DriveSercDrvContr::~CL_DriveSercDrvContr() {
  // Lets a later Instance() make a new container instead of returning a dangling pointer.
  if (s_pInstance == this) s_pInstance = nullptr;
}

CL_DriveSercDrvContr* CL_DriveSercDrvContr::Instance() {
  // Null when memory runs out, so callers must check.
  if (s_pInstance == nullptr) s_pInstance = new (std::nothrow) CL_DriveSercDrvContr();
  return s_pInstance;
}


CL_DriveSercDrvContr* CL_DriveSercDrvContr::Existing() { return s_pInstance; }

void CL_DriveSercDrvContr::RemoveDrive(const CL_SercosDevice* pDrive) {
  // Slots are emptied, not closed up, so the other drives keep their index.
  for (int32_t i = 0; i <= m_lLetzteObjIndex; ++i)
    if (pDrive != nullptr && m_pZeigerTab[i] == static_cast<const CL_Kel7ParZugriffe*>(pDrive)) m_pZeigerTab[i] = nullptr;
}

bool CL_DriveSercDrvContr::AddDrive(CL_SercosDevice* pDrive) {
  if (pDrive == nullptr) return false;
  const uint32_t ulInstance = pDrive->GibStLogAdr().ulInstance;
  if (ulInstance >= static_cast<uint32_t>(kMaxDrives)) return false;
  // The instance is entered one higher, from bit 16 up: instance 0 gives 0x00010000 and instance 2
  // gives 0x00030000, below the type's top byte.
  const uint32_t ulLogAdr = (static_cast<uint32_t>(kTypeLogAdr) & 0xFF000000u) | ((ulInstance + 1) << 16);
  return AddObjekt(pDrive, ulLogAdr) >= 0;
}

void CL_DriveSercDrvContr::Show() { ShowDevices("CL_DriveSercDrvContr"); }
