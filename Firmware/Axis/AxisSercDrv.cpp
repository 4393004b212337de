#include "AxisSercDrv.h"

#include "AxisSercDrvDiag.h"
#include "DriveSercDrv.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Sercos3.h"

namespace {

constexpr int kMaskEntry = static_cast<int>(0x80000000u);

#define SERCDRV_AXIS_DEBUG(...)                                                                              \
  do {                                                                                                       \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                      \
      CL_GlobalDebug::InsertM(CL_Axis::kDebugComponent, CL_AxisSercDrv::kDebugSubmodule, 5, kMaskEntry, __LINE__, \
                              __VA_ARGS__);                                                                  \
  } while (0)

// The diagnosis rows in the axis's table, under the axis's own type byte.
constexpr int Row(uint32_t ulId) { return static_cast<int>(CL_AxisSercDrv::kTypeByte << 24 | ulId); }

}  // namespace

GLOBAL_SEAM_DEFINE(CL_AxisSercDrv, m_pfnGone, "generic Sercos drive", 11, E_SeamNeed::WhenProviderBuilt);

CL_AxisSercDrv::CL_AxisSercDrv(S_LogicalAddress stLogAdr, CL_ObjVerwIdContr* pObjVerwIdContr)
    : CL_Axis(stLogAdr, kParTableSize, pObjVerwIdContr) {
  SERCDRV_AXIS_DEBUG("ENTRY %s\n", "CL_AxisSercDrv::CL_AxisSercDrv(S_LogicalAddress, CL_ObjVerwIdContr*)");
  const int lLogAdr = GibLogAdr();
  SERCDRV_AXIS_DEBUG("lLogAddr: 0x%X\n", lLogAdr);
  auto* pDrive = new CL_DriveSercDrv(lLogAdr);
  m_pDriveOrim = pDrive;
  m_pSercosSlave = pDrive;
  const int lDiagAdr = static_cast<int>(kTypeByte << 24 | (static_cast<uint32_t>(lLogAdr) & 0x00FF0000u));
  m_pSercosDiag = new CL_AxisSercDrvDiag(lDiagAdr, this, true, INT32_MIN, INT32_MAX, 0, Row(0xCD), "AD", "DiagClass",
                                         INT32_MIN, INT32_MAX, 0, Row(0x02), "AD", "DiagCode", 40, Row(0x01), "AD",
                                         "DiagMsg", "", 15, Row(0xCF), "AD", "DiagExtMsg", "", Row(0xCE), "AD",
                                         "DiagSource", static_cast<int>(0xFFFF0000u), this, pDrive);
  InitObjects();
  RegisterParameter(static_cast<int>(kParType));
  SERCDRV_AXIS_DEBUG("EXIT  %s\n", "CL_AxisSercDrv");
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
  SERCDRV_AXIS_DEBUG("ENTRY %s\n", "virtual INT32 CL_AxisSercDrv::InitObjects()");
  if (m_pDriveOrim != nullptr) m_pDriveOrim->Init(this);
  if (auto* pDiag = dynamic_cast<CL_AxisSercDrvDiag*>(m_pSercosDiag)) pDiag->Init();
  return CL_Axis::InitObjects();
}
