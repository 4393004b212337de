#include "AxisCtrl.h"

#include <cmath>
#include <cstring>

#include "Axis.h"
#include "DriveOrim.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "ObjVerwObjektContr.h"
#include "PS.h"
#include "Sercos3Slave.h"
#include "SercosDevice.h"
#include "SercosSlave.h"
#include "TestIecPouCallContr.h"
#include "intLib.h"

namespace {

constexpr int kComp = CL_AxisCtrl::kDebugComponent;
constexpr int kMod = CL_AxisCtrl::kDebugModule;
constexpr int kMaskEntry = static_cast<int>(0x80000000u);
constexpr double kTwoPi = 6.283185307179586;

#define AXISCTRL_DEBUG(level, mask, ...)                                                         \
  do {                                                                                            \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                           \
      CL_GlobalDebug::InsertM(kComp, kMod, level, mask, __LINE__, __VA_ARGS__);                   \
  } while (0)

int32_t WriteStopValue(CL_Sercos3Slave* pSlave, uint32_t ulEidn, uint32_t ulValue, int32_t lTimeout) {
  return pSlave->ServiceDataWriteUser4(ulEidn, ulValue, lTimeout);
}

// The Sercos cycle time in seconds (1 ms without the object registry).
double CycleTimeS() {
  const int32_t lMs = g_pObjVerwObjektContr != nullptr ? CL_ObjVerwObjektContr::s_lSercosCycleTime : 1;
  return (lMs > 0 ? lMs : 1) / 1000.0;
}

}  // namespace

GLOBAL_SEAM_DEFINE_DEFAULT(CL_AxisCtrl, m_pfnWriteStopValue, WriteStopValue, "Sercos III slave service channel", 9);
// The device layer reaches a device's logic through its interface.
GLOBAL_SEAM_LINK(CL_SercosDeviceLogicNeighbours, m_pfnCtrlOf,
                 [](CL_AxisCtrl* p) -> CL_SercosDeviceCtrl* { return p; });

CL_AxisCtrl::CL_AxisCtrl() = default;
CL_AxisCtrl::~CL_AxisCtrl() = default;

void CL_AxisCtrl::Init(CL_Axis* pAxis) {
  if (pAxis == nullptr) return;
  m_pSercosDevice = pAxis->GetSercosDeviceRef();
  m_pSercosSlave = pAxis->GetSercosSlaveRef();
  CL_DriveOrim* pDrive = Drive();
  m_pIntMaxAcc = pDrive != nullptr ? pDrive->GetIntMaxAccRef() : nullptr;
}

void CL_AxisCtrl::Init(CL_PS* pPS) {
  if (pPS == nullptr) return;
  m_pSercosDevice = pPS->GetSercosDeviceRef();
  m_pSercosSlave = pPS->GetSercosSlaveRef();
  m_pIntMaxAcc = nullptr;
}

void CL_AxisCtrl::ReInitObjParMembers() { m_fStopDec = 100.0f; }

CL_DriveOrim* CL_AxisCtrl::Drive() const { return dynamic_cast<CL_DriveOrim*>(m_pSercosSlave); }

void CL_AxisCtrl::Record(const char* pcName, int32_t lResult) {
  if (m_pSercosDevice != nullptr && CL_TestIecPouCallContr::Recording())
    m_pSercosDevice->SetLastIecPou(pcName, &lResult, sizeof lResult);
}

uint16_t CL_AxisCtrl::GetControllerEnableSetBits() const {
  return m_pSercosSlave != nullptr && m_pSercosSlave->IsExpectedDeviceTypeSercDrv() ? 0xE000 : 0x8000;
}

uint16_t CL_AxisCtrl::GetControllerEnableResetBits() const {
  return m_pSercosSlave != nullptr && m_pSercosSlave->IsExpectedDeviceTypeSercDrv() ? 0xA000 : 0x8000;
}

// --- enable ------------------------------------------------------------------

int32_t CL_AxisCtrl::ReleaseEnable(uint32_t ulSource, const char* pcName) {
  const int iKey = intLock();
  m_ulEnable &= ~ulSource;
  if (m_pSercosSlave != nullptr) {
    if (m_ulEnable != 0)
      m_pSercosSlave->ClearCtrlBits(GetControllerEnableResetBits());
    else
      m_pSercosSlave->SetCtrlBits(GetControllerEnableSetBits());
  }
  m_bStopActive = false;
  m_bEnableBlocked = false;
  if (m_ulEnable != 0) {
    m_bStopActive = true;
    m_bEnableBlocked = true;
  } else if (m_ulStop != 0) {
    m_bStopActive = true;
  }
  if (ulSource == AXISCTRL_SRC_USER) m_bUserEnable = true;
  intUnlock(iKey);
  Record(pcName, 0);
  return 0;
}

int32_t CL_AxisCtrl::BlockEnable(uint32_t ulSource, const char* pcName) {
  const int iKey = intLock();
  m_ulEnable |= ulSource;
  if (m_pSercosSlave != nullptr) m_pSercosSlave->ClearCtrlBits(GetControllerEnableResetBits());
  m_bStopActive = true;
  m_bEnableBlocked = true;
  if (ulSource == AXISCTRL_SRC_USER) m_bUserEnable = false;
  intUnlock(iKey);
  Record(pcName, 0);
  return 0;
}

int32_t CL_AxisCtrl::UserSetControllerEnable() {
  ReleaseEnable(AXISCTRL_SRC_USER, "UserSetControllerEnable");
  AXISCTRL_DEBUG(5, kMaskEntry, "%s m_bUserEnable=%s m_ulEnable=0x%04X\n",
                 "INT32 CL_AxisCtrl::UserSetControllerEnable()", m_bUserEnable ? "true" : "false", m_ulEnable);
  return 0;
}

int32_t CL_AxisCtrl::UserResetControllerEnable() {
  AXISCTRL_DEBUG(5, kMaskEntry, "ENTRY %s and EXIT\n", "INT32 CL_AxisCtrl::UserResetControllerEnable()");
  BlockEnable(AXISCTRL_SRC_USER, "UserResetControllerEnable");
  AXISCTRL_DEBUG(5, kMaskEntry, "%s m_bUserEnable=%s m_ulEnable=0x%04X\n",
                 "INT32 CL_AxisCtrl::UserResetControllerEnable()", m_bUserEnable ? "true" : "false", m_ulEnable);
  return 0;
}

int32_t CL_AxisCtrl::SysSetControllerEnable() {
  AXISCTRL_DEBUG(5, kMaskEntry, "ENTRY %s and EXIT\n", "INT32 CL_AxisCtrl::SysSetControllerEnable()");
  return ReleaseEnable(AXISCTRL_SRC_SYS, "SysSetControllerEnable");
}

int32_t CL_AxisCtrl::SysResetControllerEnable() {
  AXISCTRL_DEBUG(5, kMaskEntry, "ENTRY %s and EXIT\n", "INT32 CL_AxisCtrl::SysResetControllerEnable()");
  return BlockEnable(AXISCTRL_SRC_SYS, "SysResetControllerEnable");
}

int32_t CL_AxisCtrl::DiagSetControllerEnable() {
  AXISCTRL_DEBUG(5, kMaskEntry, "ENTRY %s and EXIT\n", "INT32 CL_AxisCtrl::DiagSetControllerEnable()");
  return ReleaseEnable(AXISCTRL_SRC_DIAG, "DiagSetControllerEnable");
}

int32_t CL_AxisCtrl::DiagResetControllerEnable() {
  AXISCTRL_DEBUG(5, kMaskEntry, "ENTRY %s and EXIT\n", "INT32 CL_AxisCtrl::DiagResetControllerEnable()");
  if (m_pSercosSlave != nullptr && m_pSercosSlave->DiagResetControllerEnableBlocked()) {
    AXISCTRL_DEBUG(5, kMaskEntry, "EXIT %s with DiagResetControllerEnableBlocked()\n", "DiagResetControllerEnable");
    return 0;
  }
  return BlockEnable(AXISCTRL_SRC_DIAG, "DiagResetControllerEnable");
}

int32_t CL_AxisCtrl::SercosSetControllerEnable() {
  AXISCTRL_DEBUG(5, kMaskEntry, "ENTRY %s and EXIT\n", "INT32 CL_AxisCtrl::SercosSetControllerEnable()");
  return ReleaseEnable(AXISCTRL_SRC_SERCOS, "SercosSetControllerEnable");
}

int32_t CL_AxisCtrl::SercosResetControllerEnable() {
  AXISCTRL_DEBUG(5, kMaskEntry, "ENTRY %s and EXIT\n", "INT32 CL_AxisCtrl::SercosResetControllerEnable()");
  return BlockEnable(AXISCTRL_SRC_SERCOS, "SercosResetControllerEnable");
}

// --- stop --------------------------------------------------------------------

int32_t CL_AxisCtrl::RequestStop(uint32_t ulSource) {
  const float fDec = m_pIntMaxAcc != nullptr ? m_fStopDec * *m_pIntMaxAcc : 0.0f;
  const int iKey = intLock();
  m_ulStop |= ulSource;
  m_bStopActive = true;
  if (fDec > m_fActStopDec) m_fActStopDec = fDec;
  m_dStopShare = 0.0;
  intUnlock(iKey);
  return 0;
}

int32_t CL_AxisCtrl::WithdrawStop(uint32_t ulSource) {
  const int iKey = intLock();
  m_ulStop &= ~ulSource;
  if (m_ulStop == 0) {
    m_fActStopDec = 0.0f;
    m_bStopActive = m_ulEnable != 0;
  } else {
    m_bStopActive = true;
  }
  intUnlock(iKey);
  return 0;
}

int32_t CL_AxisCtrl::SysSetControllerStop() {
  AXISCTRL_DEBUG(5, kMaskEntry, "ENTRY %s and EXIT\n", "INT32 CL_AxisCtrl::SysSetControllerStop()");
  return RequestStop(AXISCTRL_SRC_SYS);
}

int32_t CL_AxisCtrl::DiagSetControllerStop() {
  AXISCTRL_DEBUG(5, kMaskEntry, "ENTRY %s and EXIT\n", "INT32 CL_AxisCtrl::DiagSetControllerStop()");
  return RequestStop(AXISCTRL_SRC_DIAG);
}

int32_t CL_AxisCtrl::SysResetControllerStop() {
  AXISCTRL_DEBUG(5, kMaskEntry, "ENTRY %s and EXIT\n", "INT32 CL_AxisCtrl::SysResetControllerStop()");
  return WithdrawStop(AXISCTRL_SRC_SYS);
}

int32_t CL_AxisCtrl::DiagResetControllerStop() {
  AXISCTRL_DEBUG(5, kMaskEntry, "ENTRY %s and EXIT\n", "INT32 CL_AxisCtrl::DiagResetControllerStop()");
  return WithdrawStop(AXISCTRL_SRC_DIAG);
}

int32_t CL_AxisCtrl::UserResetControllerStop() {
  AXISCTRL_DEBUG(5, kMaskEntry, "ENTRY %s and EXIT\n", "INT32 CL_AxisCtrl::UserResetControllerStop()");
  WithdrawStop(AXISCTRL_SRC_USER);
  Record("UserResetControllerStop", 0);
  return 0;
}

namespace {

// The user's percentage limited to 0.001..100; -2 when it was.
int32_t LimitPercent(double& rdPercent) {
  if (rdPercent > 100.0) {
    rdPercent = 100.0;
    return CL_AxisCtrl::kErrPercentLimited;
  }
  // NaN is taken as the smallest deceleration, never passed on.
  if (!(rdPercent >= 0.001)) {
    rdPercent = 0.001;
    return CL_AxisCtrl::kErrPercentLimited;
  }
  return 0;
}

}  // namespace

int32_t CL_AxisCtrl::UserSetControllerStop(float fPercent) {
  AXISCTRL_DEBUG(5, kMaskEntry, "ENTRY %s and EXIT\n", "INT32 CL_AxisCtrl::UserSetControllerStop(FLOAT)");
  m_bStopWithJerk = false;
  double dPercent = fPercent;
  const int32_t lResult = LimitPercent(dPercent);
  const float fDec = m_pIntMaxAcc != nullptr ? static_cast<float>(dPercent * *m_pIntMaxAcc) : 0.0f;
  const int iKey = intLock();
  m_ulStop |= AXISCTRL_SRC_USER;
  m_bStopActive = true;
  if (fDec > m_fActStopDec) m_fActStopDec = fDec;
  m_dStopShare = 0.0;
  intUnlock(iKey);
  Record("UserSetControllerStop", lResult);
  return lResult;
}

int32_t CL_AxisCtrl::UserSetControllerStop2(double dPercent, double dSharePercent) {
  AXISCTRL_DEBUG(5, kMaskEntry, "ENTRY %s and EXIT\n", "INT32 CL_AxisCtrl::UserSetControllerStop2(DFLOAT, DFLOAT)");
  m_bStopWithJerk = false;
  const int32_t lResult = LimitPercent(dPercent);
  const float fDec = m_pIntMaxAcc != nullptr ? static_cast<float>(dPercent * *m_pIntMaxAcc) : 0.0f;
  double dShare = dSharePercent / 100.0;
  if (dSharePercent > 100.0) dShare = 1.0;
  // NaN takes no share rather than passing on to the generator.
  if (!(dSharePercent >= 0.0)) dShare = 0.0;
  const int iKey = intLock();
  m_ulStop |= AXISCTRL_SRC_USER;
  m_bStopActive = true;
  if (fDec > m_fActStopDec) m_fActStopDec = fDec;
  m_dStopShare = dShare;
  intUnlock(iKey);
  Record("UserSetControllerStop2", lResult);
  return lResult;
}

int32_t CL_AxisCtrl::UserSetControllerStopJerk() {
  AXISCTRL_DEBUG(5, kMaskEntry, "ENTRY %s and EXIT\n", "INT32 CL_AxisCtrl::UserSetControllerStopJerk()");
  double dDec = m_dControllerStopDec;
  double dJerk = m_dControllerStopJerk;
  if (CL_DriveOrim* pDrive = Drive()) {
    if (dJerk == 0.0) dJerk = 2.0 * pDrive->GetMaxAcc() / CycleTimeS();
    if (dDec == 0.0) dDec = pDrive->GetMaxAcc();
  }
  const float fDec = static_cast<float>(CL_DriveOrim::Acc_UpSS2UpTT(dDec));
  const double dActJerk = CL_DriveOrim::Acc_UpSS2UpTT(CL_DriveOrim::Vel_UpS2UpT(dJerk));
  m_bStopWithJerk = true;
  const int iKey = intLock();
  m_ulStop |= AXISCTRL_SRC_USER;
  m_bStopActive = true;
  // Taken as configured, even below a deceleration already in effect.
  m_fActStopDec = fDec;
  m_dActStopJerk = dActJerk;
  intUnlock(iKey);
  Record("UserSetControllerStopJerk", 0);
  return 0;
}

// --- parameters --------------------------------------------------------------

int32_t CL_AxisCtrl::GetControllerEnable(void* pBuffer) {
  if (pBuffer != nullptr) *static_cast<uint8_t*>(pBuffer) = m_ulEnable == 0 ? 1 : 0;
  return 0;
}

int32_t CL_AxisCtrl::GetControllerStop(void* pBuffer) {
  if (pBuffer != nullptr) *static_cast<uint8_t*>(pBuffer) = m_ulStop != 0 ? 1 : 0;
  return 0;
}

int32_t CL_AxisCtrl::SetControllerEnableSet(void* pBuffer) {
  if (pBuffer != nullptr && *static_cast<const uint8_t*>(pBuffer) == 1)
    UserSetControllerEnable();
  else
    UserResetControllerEnable();
  return 0;
}

int32_t CL_AxisCtrl::SetControllerStopDec(void* pBuffer) { return SetStopValue(pBuffer, false); }
int32_t CL_AxisCtrl::SetControllerStopJerk(void* pBuffer) { return SetStopValue(pBuffer, true); }

int32_t CL_AxisCtrl::SetStopValue(void* pBuffer, bool bJerk) {
  const char* pcSignature =
      bJerk ? "INT32 CL_AxisCtrl::SetControllerStopJerk(void*)" : "INT32 CL_AxisCtrl::SetControllerStopDec(void*)";
  const char* pcName = bJerk ? "SetControllerStopJerk" : "SetControllerStopDec";
  if (pBuffer == nullptr) return ERR_KEL7_PAR_OUT_GRENZEN;
  double dValue;
  std::memcpy(&dValue, pBuffer, sizeof dValue);
  AXISCTRL_DEBUG(5, 2, "ENTRY %s, pBuffer=%f\n", pcSignature, dValue);
  const double dMax = bJerk ? kMaxControllerStopJerk : kMaxControllerStopDec;
  if (!(dValue >= 0.0) || dValue > dMax) {
    AXISCTRL_DEBUG(3, 8, "EXIT -> ERR_KEL7_PAR_OUT_GRENZEN: %s\n", pcSignature);
    return ERR_KEL7_PAR_OUT_GRENZEN;
  }
  double& rdStored = bJerk ? m_dControllerStopJerk : m_dControllerStopDec;
  CL_DriveOrim* pDrive = Drive();
  if (pDrive == nullptr || pDrive->m_ParType < E_PAR_TYPE_CALCULATED) {
    rdStored = dValue;
    AXISCTRL_DEBUG(5, 4, "EXIT  %s\n", pcName);
    return 0;
  }
  const double dA = pDrive->GetMaxAcc();
  const double dV = pDrive->GetMaxVel();
  const int32_t lStopTimeLimMs = pDrive->GetStopTimeLim();
  const double dLimit = bJerk ? 2.0 * dA / CycleTimeS() : dA;
  double dUsed;
  if (dValue == 0.0) {
    rdStored = 0.0;
    dUsed = dLimit;
  } else if (dValue > dLimit) {
    rdStored = dUsed = dLimit;
  } else {
    dUsed = dValue;
    // Raised to what stops within the stop-time limit; a limit of 0 ms
    // sets no floor (it would divide by zero).
    if (lStopTimeLimMs > 0) {
      const double dFloor = (bJerk ? 4.0 * dA : dV) / (0.001 * lStopTimeLimMs);
      if (dFloor > dUsed) dUsed = dFloor;
    }
    rdStored = dUsed;
  }
  const double dFactor = bJerk ? pDrive->m_stJerkConversionFactor.dNormValue
                               : pDrive->m_stAccelerationConversionFactor.dNormValue;
  const double dDrive = std::trunc(dUsed * kTwoPi / (pDrive->m_dIntFeedConstant * dFactor));
  CL_Sercos3Slave* pS3 = pDrive->m_pSercosDevice != nullptr ? pDrive->m_pSercosDevice->m_pSercos3Slave : nullptr;
  // Without the drive's feed constant and factor the value means nothing
  // to the drive: nothing is sent.
  if (pDrive->m_lSlaveType != CL_SercosSlave::SLAVETYPE_ACTIVE || pDrive->m_lFWVersion <= kStopValuesFromFW ||
      pS3 == nullptr || !std::isfinite(dDrive) || std::fabs(dDrive) >= 9.2e18) {
    AXISCTRL_DEBUG(5, 4, "EXIT  %s\n", pcName);
    return 0;
  }
  uint32_t ulDrive = static_cast<uint32_t>(static_cast<int64_t>(dDrive));
  if (ulDrive == 0) ulDrive = 1;
  const int32_t lResult = m_pfnWriteStopValue(pS3, bJerk ? kEidnStopJerk : kEidnStopDec, ulDrive,
                                              CL_SercosDevice::ServiceTimeout());
  if (bJerk)
    AXISCTRL_DEBUG(7, 18, "lResult %d ServiceDataWriteUser4-EIDN(P(1064),0,2) :  ulUserDefinedStopJerk=%d\n", lResult,
                   static_cast<int>(ulDrive));
  else
    AXISCTRL_DEBUG(7, 18,
                   "lResult %d ServiceDataWriteUser4-EIDN(P(1064),0,1) :  ulUserDefinedStopDeceleration=%d\n",
                   lResult, static_cast<int>(ulDrive));
  return lResult;
}

// --- shell -------------------------------------------------------------------

namespace {

int DebugOn(unsigned char ucLevel, uint32_t ulMask) {
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleLevel(kComp, kMod, ucLevel);
  CL_GlobalDebug::SetModuleMaskInv(kComp, kMod, ulMask);
  return 0;
}

}  // namespace

int AxisCtrlDebugCyclicHighOn(void) {
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleLevel(kComp, kMod, 10);
  return 0;
}
int AxisCtrlDebugGdmReadOn(void) { return DebugOn(8, 4); }
int AxisCtrlDebugGdmWriteOn(void) { return DebugOn(8, 2); }
int AxisCtrlDebugGdmDriveReadParOrSercosReadOn(void) { return DebugOn(8, 36); }
int AxisCtrlDebugGdmAxisWriteParOrSercosWriteOn(void) { return DebugOn(8, 18); }
int AxisCtrlDebugGdmSercosReadOn(void) { return DebugOn(8, 32); }
int AxisCtrlDebugGdmSercosWriteOn(void) { return DebugOn(8, 16); }

int AxisCtrlDebugOff(void) {
  CL_GlobalDebug::SetModuleLevel(kComp, kMod, 0);
  CL_GlobalDebug::SetModuleMask(kComp, kMod, 0);
  CL_GlobalDebug::SetGlobalDebug(false);
  return 0;
}
