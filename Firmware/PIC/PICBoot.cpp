// The board microcontroller's driver joined to the boot: made and
// initialised by the controller's start, its step in the registry's
// start-up, its version for the controller object, its link semaphore
// for the reset operations, the controller's timer it reads, its firmware
// update and the cold reset that follows it.
#include <cstring>
#include <new>

#include "GlobalSeams.h"
#include "ObjVerwObjektContr.h"
#include "PIC.h"
#include "Quorvane.h"
#include "QuorvanePCResetWD.h"
#include "QuorvaneStart.h"

namespace {

bool PicCreate() {
  if (g_pPIC_PointerBootloaderAndFwImageMode != nullptr) return true;
  try {
    return new (std::nothrow) CL_PIC() != nullptr;
  } catch (int) {
    return false;
  }
}

void PicInit() {
  if (g_pPIC != nullptr) g_pPIC->Init();
}

int PicVersion(uint8_t* pucVersion, int iSize) {
  if (g_pPIC == nullptr || pucVersion == nullptr || iSize <= 0) return 0;
  char ac[8] = {};
  g_pPIC->GetPICVersion(ac);
  const int n = g_pPIC->IsNewPinOutActive() ? 8 : 5;
  const int lCopy = n < iSize ? n : iSize;
  std::memcpy(pucVersion, ac, static_cast<size_t>(lCopy));
  return lCopy;
}

int PicSemTake(int lTag) {
  return g_pPIC_PointerBootloaderAndFwImageMode != nullptr
             ? g_pPIC_PointerBootloaderAndFwImageMode->SemTakePicCommunication(lTag)
             : -1;
}

int PicSemGive(int lTag) {
  return g_pPIC_PointerBootloaderAndFwImageMode != nullptr
             ? g_pPIC_PointerBootloaderAndFwImageMode->SemGivePicCommunication(lTag)
             : -1;
}

bool PicBootloaderActive() { return CL_PIC::IsBootloaderActive() == 1; }

void PicInitAfterNewObject() {
  if (g_pPIC != nullptr) g_pPIC->InitAfterNewObject();
}

int PicInitShutdownTimerWithoutUsv() {
  if (g_pPIC == nullptr) return 0;
  if (CL_PICNeighbours::m_pfnUsvObjectConfigured != nullptr && CL_PICNeighbours::m_pfnUsvObjectConfigured()) return 0;
  return g_pPIC->InitShutdownTimerWithoutUSV();
}

void PicSearchAndUpdate() {
  if (g_pPIC != nullptr) g_pPIC->PicSearchAndUpdate_M410M610N610();
}

bool PicUpdated() { return CL_PIC::IsPICUpdated(); }

bool ControllerTimer1(uint32_t* pulMs) {
  if (g_pQuorvane == nullptr) return false;
  *pulMs = static_cast<uint32_t>(QuorvaneGetTimer1Iec());
  return true;
}

}  // namespace

GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnPicCreate, &PicCreate);
GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnPicInit, &PicInit);
GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnPicVersion, &PicVersion);
GLOBAL_SEAM_LINK(CL_QuorvanePCResetWDNeighbours, m_pfnPicSemTakeCommunication, &PicSemTake);
GLOBAL_SEAM_LINK(CL_QuorvanePCResetWDNeighbours, m_pfnPicSemGiveCommunication, &PicSemGive);
GLOBAL_SEAM_LINK(CL_QuorvanePCResetWDNeighbours, m_pfnPicIsBootloaderActive, &PicBootloaderActive);
GLOBAL_SEAM_LINK(CL_ObjVerwObjektContr, m_pfnPicInitAfterNewObject, &PicInitAfterNewObject);
GLOBAL_SEAM_LINK(CL_ObjVerwObjektContr, m_pfnPicInitShutdownTimerWithoutUsv, &PicInitShutdownTimerWithoutUsv);
GLOBAL_SEAM_LINK(CL_PICNeighbours, m_pfnControllerTimer1, &ControllerTimer1);
GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnPicSearchAndUpdate, &PicSearchAndUpdate);
GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnPicUpdated, &PicUpdated);
GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnPicColdResetInBootloaderMode, &CL_PIC::ColdResetInBootloaderMode);
GLOBAL_SEAM_LINK(CL_ObjVerwObjektContr, m_pfnPicIsBootloaderActive, &CL_PIC::IsBootloaderActive);
