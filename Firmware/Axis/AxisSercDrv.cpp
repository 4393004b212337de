#include "AxisSercDrv.h"

#include "AxisSercDrvDiag.h"
#include "AxisVariant.h"
#include "DriveSercDrv.h"
#include "GlobalSeams.h"
#include "Sercos3.h"

GLOBAL_SEAM_DEFINE(CL_AxisSercDrv, m_pfnGone, "generic Sercos drive", 11, E_SeamNeed::WhenProviderBuilt);

CL_AxisSercDrv::CL_AxisSercDrv(S_LogicalAddress stLogAdr, CL_ObjVerwIdContr* pObjVerwIdContr)
    : CL_Axis(stLogAdr, kParTableSize, pObjVerwIdContr) {
  axisvariant::Debug(kDebugSubmodule, __LINE__, "ENTRY %s\n",
                     "CL_AxisSercDrv::CL_AxisSercDrv(S_LogicalAddress, CL_ObjVerwIdContr*)");
  const int lLogAdr = GibLogAdr();
  axisvariant::Debug(kDebugSubmodule, __LINE__, "lLogAddr: 0x%X\n", lLogAdr);
  auto* pDrive = new CL_DriveSercDrv(lLogAdr);
  m_pDriveOrim = pDrive;
  m_pSercosSlave = pDrive;
  m_pSercosDiag = axisvariant::NewDiag<CL_AxisSercDrvDiag>(kTypeByte, lLogAdr, this, pDrive);
  InitObjects();
  RegisterParameter(static_cast<int>(kParType));
  axisvariant::Debug(kDebugSubmodule, __LINE__, "EXIT  %s\n", "CL_AxisSercDrv");
}

CL_AxisSercDrv::~CL_AxisSercDrv() {
  if (m_pfnGone != nullptr) m_pfnGone(this);
  delete m_pSercosDiag;
  m_pSercosDiag = nullptr;
}

void CL_AxisSercDrv::RTDataReadCycle() {
  if (g_pSercos3 == nullptr || !g_pSercos3->IsSerconInitialised()) return;
  if (m_pDriveOrim != nullptr) m_pDriveOrim->CycleRead();
}

int32_t CL_AxisSercDrv::InitObjects() {
  axisvariant::Debug(kDebugSubmodule, __LINE__, "ENTRY %s\n", "virtual INT32 CL_AxisSercDrv::InitObjects()");
  if (m_pDriveOrim != nullptr) m_pDriveOrim->Init(this);
  if (auto* pDiag = dynamic_cast<CL_AxisSercDrvDiag*>(m_pSercosDiag)) pDiag->Init();
  return CL_Axis::InitObjects();
}
