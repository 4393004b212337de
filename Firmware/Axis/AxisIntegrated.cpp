// The axes of the two integrated drive families: each makes its drive with
// the packed address, its diagnosis under its own type byte, hands them
// their references and registers the axis parameters.
#include <cstdio>

#include "AxisDx9.h"
#include "AxisDx9Diag.h"
#include "AxisKMR48.h"
#include "AxisKMR48Diag.h"
#include "AxisVariant.h"
#include "DriveDx9.h"
#include "DriveKMR48.h"
#include "Sercos3.h"

namespace axisvariant {

void Show(CL_Axis* pAxis, const char* pcClassLine) {
  std::printf("%s\n", pcClassLine);
  std::printf("==================================\n");
  pAxis->ShowParTab(0, 0);
  pAxis->ShowProperties(0);
}

}  // namespace axisvariant

namespace {

// Steps 2 to 4 of a concrete axis's construction: the drive with the
// packed address becomes the axis's drive and Sercos slave, the diagnosis
// its diagnosis object.
template <class Drive, class Diag>
void MakeDriveAndDiag(CL_Axis* pAxis, uint32_t ulType, int lSubmodule) {
  const int lLogAdr = pAxis->GibLogAdr();
  axisvariant::Debug(lSubmodule, __LINE__, "lLogAddr: 0x%X\n", lLogAdr);
  auto* pDrive = new Drive(lLogAdr);
  pAxis->m_pDriveOrim = pDrive;
  pAxis->m_pSercosSlave = pDrive;
  pAxis->m_pSercosDiag = axisvariant::NewDiag<Diag>(ulType, lLogAdr, pAxis, pDrive);
}

template <class Diag>
int32_t InitVariantObjects(CL_Axis* pAxis, int lSubmodule, const char* pcSignature) {
  axisvariant::Debug(lSubmodule, __LINE__, "ENTRY %s\n", pcSignature);
  if (pAxis->m_pDriveOrim != nullptr) pAxis->m_pDriveOrim->Init(pAxis);
  if (auto* pDiag = dynamic_cast<Diag*>(pAxis->m_pSercosDiag)) pDiag->Init();
  return pAxis->CL_Axis::InitObjects();
}

void ReadDriveOnceCoreInitialised(CL_Axis* pAxis) {
  if (g_pSercos3 == nullptr || !g_pSercos3->IsSerconInitialised()) return;
  if (pAxis->m_pDriveOrim != nullptr) pAxis->m_pDriveOrim->CycleRead();
}

void DeleteDiag(CL_Axis* pAxis) {
  delete pAxis->m_pSercosDiag;
  pAxis->m_pSercosDiag = nullptr;
}

}  // namespace

CL_AxisKMR48::CL_AxisKMR48(S_LogicalAddress stLogAdr, CL_ObjVerwIdContr* pObjVerwIdContr)
    : CL_Axis(stLogAdr, kParTableSize, pObjVerwIdContr) {
  axisvariant::Debug(kDebugSubmodule, __LINE__, "ENTRY %s\n",
                     "CL_AxisKMR48::CL_AxisKMR48(S_LogicalAddress, CL_ObjVerwIdContr*)");
  MakeDriveAndDiag<CL_DriveKMR48, CL_AxisKMR48Diag>(this, kTypeByte, kDebugSubmodule);
  InitObjects();
  RegisterParameter(static_cast<int>(kParType));
  axisvariant::Debug(kDebugSubmodule, __LINE__, "EXIT  %s\n", "CL_AxisKMR48");
}

CL_AxisKMR48::~CL_AxisKMR48() { DeleteDiag(this); }

void CL_AxisKMR48::RTDataReadCycle() { ReadDriveOnceCoreInitialised(this); }

void CL_AxisKMR48::Show() { axisvariant::Show(this, "CL_AxisKMR48::Show"); }

int32_t CL_AxisKMR48::InitObjects() {
  return InitVariantObjects<CL_AxisKMR48Diag>(this, kDebugSubmodule, "virtual INT32 CL_AxisKMR48::InitObjects()");
}

CL_AxisDx9::CL_AxisDx9(S_LogicalAddress stLogAdr, CL_ObjVerwIdContr* pObjVerwIdContr)
    : CL_Axis(stLogAdr, kParTableSize, pObjVerwIdContr) {
  axisvariant::Debug(kDebugSubmodule, __LINE__, "ENTRY %s\n",
                     "CL_AxisDx9::CL_AxisDx9(S_LogicalAddress, CL_ObjVerwIdContr*)");
  MakeDriveAndDiag<CL_DriveDx9, CL_AxisDx9Diag>(this, kTypeByte, kDebugSubmodule);
  InitObjects();
  RegisterParameter(static_cast<int>(kParType));
  axisvariant::Debug(kDebugSubmodule, __LINE__, "EXIT  %s\n", "CL_AxisDx9");
}

void CL_AxisDx9::DestroyDiag() { DeleteDiag(this); }

void CL_AxisDx9::ReadDrive() { ReadDriveOnceCoreInitialised(this); }

void CL_AxisDx9::ShowDx9() { axisvariant::Show(this, "CL_AxisDx9::Show"); }

// The drive connects its images to the library's; an axis without its
// integrated drive is not connected.
bool CL_AxisDx9::TakeDriveIecLibBuffers(tagWSMD_Management* pAT, tagWSMD_Management* pMDT) {
  auto* pDrive = dynamic_cast<CL_DriveIntegrated*>(m_pDriveOrim);
  return pDrive != nullptr && pDrive->TakeIecLibBuffers(pAT, pMDT);
}

int32_t CL_AxisDx9::InitDx9Objects() {
  return InitVariantObjects<CL_AxisDx9Diag>(this, kDebugSubmodule, "virtual INT32 CL_AxisDx9::InitObjects()");
}
