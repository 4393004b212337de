#include "SercosDeviceContr.h"

#include <cstdio>

#include "Diag.h"
#include "GlobalDebug.h"
#include "SercosAT.h"
#include "SercosDPM.h"
#include "SercosDevice.h"
#include "SercosDeviceLogic.h"
#include "SercosDeviceStaticContr.h"
#include "SercosMDT.h"
#include "SercosSlave.h"

namespace {
constexpr unsigned char kLevelMax = 0xFF;
constexpr uint32_t kInstanceByte = 0x00FF0000u;
}  // namespace

CL_SercosDeviceContr::CL_SercosDeviceContr(int32_t lTypeLogAdr, int32_t lMaxAnzahl, uint32_t ulSelectionMask)
    : CL_ObjVerwIdContr(lTypeLogAdr, lMaxAnzahl), m_ulSelectionMask(ulSelectionMask) {
  CL_SercosDeviceStaticContr::RegisterSercosDeviceContr(this);
}

CL_SercosDeviceContr::~CL_SercosDeviceContr() = default;

bool CL_SercosDeviceContr::IsSingleDevice(int lLogAdr) {
  return lLogAdr != 0 && (static_cast<uint32_t>(lLogAdr) & kInstanceByte) != 0;
}

CL_SercosDevice* CL_SercosDeviceContr::GetSercosDevice(int lLogAdr) {
  return dynamic_cast<CL_SercosDevice*>(ErmittleInstanzVonLogAdr(lLogAdr));
}

CL_SercosDevice* CL_SercosDeviceContr::GetSercosDeviceAtIndex(int32_t lIndex) const {
  if (lIndex < 0 || lIndex > m_lLetzteObjIndex) return nullptr;
  return dynamic_cast<CL_SercosDevice*>(ErmittleInstanzVonIndexOT(lIndex));
}

CL_SercosSlave* CL_SercosDeviceContr::SlaveOf(int lLogAdr, bool* pbFound) {
  CL_SercosDevice* pDevice = GetSercosDevice(lLogAdr);
  *pbFound = pDevice != nullptr;
  return pDevice != nullptr ? pDevice->GetSercosSlaveRef() : nullptr;
}

// --- addressed operations ----------------------------------------------

template <class F>
int32_t CL_SercosDeviceContr::OnSlave(int lLogAdr, F fnOnSlave) {
  bool bFound = false;
  CL_SercosSlave* pSlave = SlaveOf(lLogAdr, &bFound);
  return pSlave != nullptr ? fnOnSlave(pSlave) : kNotFound;
}

int32_t CL_SercosDeviceContr::SercosWriteServiceData(int lLogAdr, uint16_t uwIDN, uint16_t uwElement,
                                                     uint16_t* puwData, uint16_t uwLength, int32_t lTimeout) {
  return OnSlave(lLogAdr, [&](CL_SercosSlave* p) {
    return p->ServiceDataExternWrite(uwIDN, uwElement, puwData, uwLength, lTimeout, false);
  });
}

int32_t CL_SercosDeviceContr::SercosReadServiceData(int lLogAdr, uint16_t uwIDN, uint16_t uwElement,
                                                    uint16_t* puwData, uint16_t uwLength, uint16_t* puwActLength,
                                                    uint16_t* puwMaxLength, int32_t lTimeout) {
  return OnSlave(lLogAdr, [&](CL_SercosSlave* p) {
    return p->ServiceDataExternRead(uwIDN, uwElement, puwData, uwLength, puwActLength, puwMaxLength, lTimeout, false);
  });
}

int32_t CL_SercosDeviceContr::SercosStartLog(int lLogAdr, uint16_t uwFirstIdn, uint16_t uwLastIdn, char* pcFileName) {
  return OnSlave(lLogAdr, [&](CL_SercosSlave* p) { return p->SercosStartLog(uwFirstIdn, uwLastIdn, pcFileName); });
}

int32_t CL_SercosDeviceContr::SercosStopLog(int lLogAdr) {
  return OnSlave(lLogAdr, [](CL_SercosSlave* p) { return p->SercosStopLog(); });
}

int32_t CL_SercosDeviceContr::ControllerEnableBySource(int lLogAdr, int32_t (CL_SercosDeviceCtrl::*pfn)()) {
  if (IsSingleDevice(lLogAdr)) {
    CL_SercosDevice* pDevice = GetSercosDevice(lLogAdr);
    if (pDevice == nullptr) return kNotFound;
    // The logic's answer goes back to the caller: a refused request is
    // not reported as taken.
    CL_SercosDeviceCtrl* pCtrl = pDevice->GetControllerLogic();
    return pCtrl != nullptr ? (pCtrl->*pfn)() : 0;
  }
  for (int32_t i = 0; i <= m_lLetzteObjIndex; ++i) {
    CL_SercosDevice* pDevice = GetSercosDeviceAtIndex(i);
    CL_SercosDeviceCtrl* pCtrl = pDevice != nullptr ? pDevice->GetControllerLogic() : nullptr;
    if (pCtrl != nullptr) (pCtrl->*pfn)();
  }
  return 0;
}

int32_t CL_SercosDeviceContr::UserSetControllerEnable(int lLogAdr) {
  return ControllerEnableBySource(lLogAdr, &CL_SercosDeviceCtrl::UserSetControllerEnable);
}
int32_t CL_SercosDeviceContr::UserResetControllerEnable(int lLogAdr) {
  return ControllerEnableBySource(lLogAdr, &CL_SercosDeviceCtrl::UserResetControllerEnable);
}
int32_t CL_SercosDeviceContr::SysSetControllerEnable(int lLogAdr) {
  return ControllerEnableBySource(lLogAdr, &CL_SercosDeviceCtrl::SysSetControllerEnable);
}
int32_t CL_SercosDeviceContr::SysResetControllerEnable(int lLogAdr) {
  return ControllerEnableBySource(lLogAdr, &CL_SercosDeviceCtrl::SysResetControllerEnable);
}
int32_t CL_SercosDeviceContr::DiagSetControllerEnable(int lLogAdr) {
  return ControllerEnableBySource(lLogAdr, &CL_SercosDeviceCtrl::DiagSetControllerEnable);
}
int32_t CL_SercosDeviceContr::DiagResetControllerEnable(int lLogAdr) {
  return ControllerEnableBySource(lLogAdr, &CL_SercosDeviceCtrl::DiagResetControllerEnable);
}
int32_t CL_SercosDeviceContr::SercosSetControllerEnable(int lLogAdr) {
  return ControllerEnableBySource(lLogAdr, &CL_SercosDeviceCtrl::SercosSetControllerEnable);
}
int32_t CL_SercosDeviceContr::SercosResetControllerEnable(int lLogAdr) {
  return ControllerEnableBySource(lLogAdr, &CL_SercosDeviceCtrl::SercosResetControllerEnable);
}

template <class F>
int32_t CL_SercosDeviceContr::SlaveOperation(int lLogAdr, F fnOnSlave) {
  if (IsSingleDevice(lLogAdr)) {
    bool bFound = false;
    CL_SercosSlave* pSlave = SlaveOf(lLogAdr, &bFound);
    if (!bFound) return kNotFound;
    return pSlave != nullptr ? fnOnSlave(pSlave) : 0;
  }
  for (int32_t i = 0; i <= m_lLetzteObjIndex; ++i) {
    CL_SercosDevice* pDevice = GetSercosDeviceAtIndex(i);
    CL_SercosSlave* pSlave = pDevice != nullptr ? pDevice->GetSercosSlaveRef() : nullptr;
    if (pSlave != nullptr) fnOnSlave(pSlave);
  }
  return 0;
}

int32_t CL_SercosDeviceContr::SercosSlaveShutdownModeSet(int lLogAdr, uint16_t uwMode, uint32_t ulParameter) {
  return SlaveOperation(lLogAdr, [&](CL_SercosSlave* p) { return p->ShutdownModeSet(uwMode, ulParameter); });
}

int32_t CL_SercosDeviceContr::SercosSlaveServiceTransferTimeoutSet(int lLogAdr, int32_t lCycles) {
  return SlaveOperation(lLogAdr, [&](CL_SercosSlave* p) { return p->ServiceTransferTimeoutSet(lCycles); });
}

int32_t CL_SercosDeviceContr::SercosSlaveServiceTransferTimeoutGet(int lLogAdr) {
  return SlaveOperation(lLogAdr, [](CL_SercosSlave* p) { return p->ServiceTransferTimeoutGet(); });
}

// --- info words of the Sercos II telegrams --------------------------------

namespace {
// A slave not bound to the ring has no telegram words: reported on its
// error controller, 0 read.
uint16_t NoTelegram(CL_SercosSlave* pSlave) {
  if (CL_ErrorController* p = pSlave->GetErrorController()) {
    p->InsertMsg(0, 0, "Err %d", static_cast<int>(CL_SercosDPM::kErrAccess));
    p->InsertMsgText(1, 0, false, false, "%s", "m_puwDPM == NULL");
  }
  return 0;
}
}  // namespace

uint16_t CL_SercosDeviceContr::SercosReadSlaveInfoWord(int lLogAdr) {
  bool bFound = false;
  CL_SercosSlave* pSlave = SlaveOf(lLogAdr, &bFound);
  if (!bFound) return kInfoWordNotFound;
  if (pSlave == nullptr) return 0;
  // The checked access on the slave's AT block reports a missing block
  // or a word past it and reads 0.
  if (pSlave->m_pAT == nullptr) return NoTelegram(pSlave);
  return pSlave->m_pAT->ReadWord(SERCOS_AT_SERVICE_INFO);
}

uint16_t CL_SercosDeviceContr::SercosReadMasterInfoWord(int lLogAdr) {
  bool bFound = false;
  CL_SercosSlave* pSlave = SlaveOf(lLogAdr, &bFound);
  if (!bFound) return kInfoWordNotFound;
  if (pSlave == nullptr) return 0;
  if (pSlave->m_pMDT == nullptr) return NoTelegram(pSlave);
  return pSlave->m_pMDT->GetServiceInfo(pSlave->m_uwMDTMemoryOffsetAct);
}

// --- reporting defaults ------------------------------------------------------

void CL_SercosDeviceContr::ReportWrongSignature(const char* pcMethod) const {
  if (g_pDiag == nullptr) return;
  char acText[64];
  snprintf(acText, sizeof acText, "Wrong signature. Check method %s", pcMethod);
  g_pDiag->InsertMsgText(kDiagWrongSignature, GibLogAdr(), static_cast<E_GlobalMsgType>(kDiagWrongSignatureType),
                         acText);
}

// An operation the derived container does not implement: reported, then
// its neutral answer.
#define SERCOS_DEVICE_CONTR_DEFAULT(ret, name, value, ...)  \
  ret CL_SercosDeviceContr::name(__VA_ARGS__) {             \
    ReportWrongSignature(#name);                            \
    return value;                                           \
  }
#define SERCOS_DEVICE_CONTR_DEFAULT_VOID(name, ...) \
  void CL_SercosDeviceContr::name(__VA_ARGS__) { ReportWrongSignature(#name); }

SERCOS_DEVICE_CONTR_DEFAULT_VOID(Cycle)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, AxisYOffsetStart, -1, int, double, float, float, float, int32_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, AxisYOffsetStop, -1, int, float)
SERCOS_DEVICE_CONTR_DEFAULT(bool, TestMasterBuffer, false, int)
SERCOS_DEVICE_CONTR_DEFAULT(bool, TestSlaveBuffer, false, int)
SERCOS_DEVICE_CONTR_DEFAULT(double, GetRefPosition, 0.0, int)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, BrakeReleaseSet, -1, int, uint8_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, FanTempSet, -1, int, int32_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, FanTempGet, -1, int)
SERCOS_DEVICE_CONTR_DEFAULT(bool, AxisBufGetFull, false, int, int32_t)
SERCOS_DEVICE_CONTR_DEFAULT(bool, AxisBufGetEmpty, false, int, int32_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, SetMdt3, -1, int, uint16_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, SetReadyOption, -1, int, bool)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, UserSetControllerStop, -1, int, float)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, UserSetControllerStop2, -1, int, double, double)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, JobClear, -1, int, bool, bool)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, CamMasterStart, -1, int, int32_t, int32_t, double, double, double, double, double,
                            double, bool, bool, E_SetPosMode, double, E_SetPosMode, double)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, CamMasterRStart, -1, int, int32_t, int32_t, double, double, double, double,
                            double, double, E_CamLimitMode, E_CamLimitMode, E_SetPosMode, double, E_SetPosMode, double)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, CamMasterStartTest, -1, int, int32_t, int32_t, double, double, double, double,
                            double, double, bool, bool, E_SetPosMode, double, E_SetPosMode, double, int32_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, CamMasterRStartTest, -1, int, int32_t, int32_t, double, double, double, double,
                            double, double, E_CamLimitMode, E_CamLimitMode, E_SetPosMode, double, E_SetPosMode, double,
                            int32_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, CamMasterSlaveStart, -1, int, int32_t, int32_t, double, double, double, double,
                            double, double, bool, bool, E_SetPosMode, double, E_SetPosMode, double, int32_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, CamMasterRSlaveStart, -1, int, int32_t, int32_t, double, double, double, double,
                            double, double, E_CamLimitMode, E_CamLimitMode, E_SetPosMode, double, E_SetPosMode, double,
                            int32_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, CamMasterStartGroup, -1, int, int32_t, int32_t, double, double, double, double,
                            double, double, bool, bool, __EncoderList*, int32_t, __EncoderList*, int32_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, CamMasterRStartGroup, -1, int, int32_t, int32_t, double, double, double, double,
                            double, double, E_CamLimitMode, E_CamLimitMode, __EncoderList*, int32_t, __EncoderList*,
                            int32_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, CamMasterSetXLim, -1, int, double, double, bool, bool)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, CamMasterSetXLim2, -1, int, int32_t, double, double, bool, bool)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, CamMasterRSetXLim, -1, int, double, double, E_CamLimitMode, E_CamLimitMode)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, CamMasterRSetXLim2, -1, int, int32_t, double, double, E_CamLimitMode,
                            E_CamLimitMode)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, CamSlaveSetXLim, -1, int, double, double, bool, bool)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, UserRefGeneratorRemove, -1, int)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, UzkInfluenceSet, -1, int, bool)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, AxisBufSetMaxEntries, -1, int, int32_t, int32_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, AxisBufClear, -1, int, int32_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, OverloadOff, -1, int)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, UserResetControllerStop, -1, int)
SERCOS_DEVICE_CONTR_DEFAULT_VOID(DiagResetControllerStop, int)
SERCOS_DEVICE_CONTR_DEFAULT_VOID(DiagSetControllerStop, int)
SERCOS_DEVICE_CONTR_DEFAULT_VOID(SysSetControllerStop, int)
SERCOS_DEVICE_CONTR_DEFAULT_VOID(SysResetControllerStop, int)
SERCOS_DEVICE_CONTR_DEFAULT(bool, TestStateLTReady, false, int)
SERCOS_DEVICE_CONTR_DEFAULT(bool, TestAxisReady, false, int)
SERCOS_DEVICE_CONTR_DEFAULT(bool, TestNotAxisReady, false, int)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, GetAxisState, -1, int)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, DrvEncPositionGetState, -1, int)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, OverloadOn, -1, int)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, OverloadErrorOn, -1, int)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, OverloadErrorOff, -1, int)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, OverloadState, -1, int)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, TorqueCamGet, -1, int)
SERCOS_DEVICE_CONTR_DEFAULT(double, SetRefPosFromPos, 0.0, int)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, PosStart, -1, int, double, double, double)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, PosStartTest, -1, int, double, double, double, int32_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, PosStartNew, -1, int, double, float, float, float, float, float, int32_t, int32_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, PosStart3, -1, int, double, double, double, double, double, double, double,
                            int32_t, int32_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, PosStart4, -1, int, double, float, float, float, float, float, float, int32_t,
                            int32_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, PosTerminate, -1, int)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, CamSlaveStart, -1, int, int32_t, double, double, double, double, double, double,
                            bool, bool)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, CamSlaveStartTest, -1, int, int32_t, double, double, double, double, double,
                            double, bool, bool, int32_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, CamSlaveCorrect1, -1, int, int32_t, double, double, double, bool, bool)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, CamSlaveCorrect1Test, -1, int, int32_t, double, double, double, bool, bool,
                            int32_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, CoastOptionSet, -1, int, int32_t, int32_t, int32_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, DriveStopModeSet, -1, int, uint16_t, uint16_t, uint16_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, SpeedTorqueCurveSet, -1, int, int32_t, double, double, double, double)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, SpeedTorqueCurve, -1, int, double, double, double, double)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, SpeedTorqueCurveOn, -1, int)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, SpeedTorqueCurveOff, -1, int)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, DrvEncSetPosition, -1, int, double)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, Overload, -1, int, double, double, double, uint16_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, OverloadWithTime, -1, int, double, double, double, uint16_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, OverloadLimit, -1, int, double, double)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, OverloadErrorQuit, -1, int, uint8_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, BrakingJerkLimitSet, -1, int, uint8_t, uint32_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, TorqueCamSet, -1, int, double, double, double)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, AxisBufGetMaxEntries, -1, int, int32_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, AxisBufGetActualEntries, -1, int, int32_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, AxisBufInsert, -1, int, int32_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, AxisBufRemove, -1, int, int32_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, SetMotorNomCurrFactor, -1, int, int32_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, RtDriveDataTypeSet, -1, int, int32_t, int16_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, RtDriveDataTypeGet, -1, int, int32_t, int16_t*)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, RtDriveDataDintGet, -1, int, int32_t, int32_t*)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, BoardTempGet, -1, int, int16_t*)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, PATempGet, -1, int, int16_t*)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, EncoderTempGet, -1, int, int16_t*)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, MotorlessSet, -1, int, uint8_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, SercosSetCtrlBits, -1, int, uint16_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, SercosClearCtrlBits, -1, int, uint16_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, SercosSetOperationMode, -1, int, int32_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, SercosGetOperationMode, -1, int)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, SercosCalculateParams, -1, int)
SERCOS_DEVICE_CONTR_DEFAULT(double, SetMasterRefPos, 0.0, int, double)
SERCOS_DEVICE_CONTR_DEFAULT(double, SetSlaveRefPos, 0.0, int, double)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, TorqueProfileOn, -1, int)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, TorqueProfileState, -1, int)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, TorqueProfile, -1, int, int32_t, DRIVE_ORIM_TORQUE_PROFILE_POINTtag*, double,
                            double)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, TorqueProfileOff, -1, int)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, TorqueProfileLimit, -1, int, double, double)
SERCOS_DEVICE_CONTR_DEFAULT_VOID(ResetIECTasks)
SERCOS_DEVICE_CONTR_DEFAULT_VOID(CycleRead)
SERCOS_DEVICE_CONTR_DEFAULT_VOID(CycleWriteData)
SERCOS_DEVICE_CONTR_DEFAULT(bool, SetPriority, false, int32_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, PosTerminate2, -1, int, int32_t)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, BleederThermalParametersSet, -1, int, float, float, float)
SERCOS_DEVICE_CONTR_DEFAULT(int32_t, BleederThermalParametersGet, -1, int, float*, float*, float*)

#undef SERCOS_DEVICE_CONTR_DEFAULT
#undef SERCOS_DEVICE_CONTR_DEFAULT_VOID

void CL_SercosDeviceContr::Show() {}

void CL_SercosDeviceContr::ShowDevices(const char* pcClass) {
  printf("%s 0x%x: %d devices\n", pcClass, static_cast<unsigned>(GibLogAdr()), static_cast<int>(m_lLetzteObjIndex + 1));
  for (int32_t i = 0; i <= m_lLetzteObjIndex; ++i) {
    CL_SercosDevice* p = GetSercosDeviceAtIndex(i);
    if (p == nullptr) continue;
    const char* pcName = p->GibName();
    printf("  [%d] 0x%x %s\n", static_cast<int>(i), static_cast<unsigned>(p->GibLogAdr()),
           pcName != nullptr ? pcName : "");
  }
}

// --- shell ---------------------------------------------------------------------

void ShowSercosDeviceContr(void) {
  const bool bDebug = CL_GlobalDebug::GetGlobalDebug();
  const unsigned char ucLevel =
      CL_GlobalDebug::GetModuleLevel(CL_SercosDeviceContr::kDebugModule, CL_SercosDeviceContr::kDebugSubmodule);
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleLevel(CL_SercosDeviceContr::kDebugModule, CL_SercosDeviceContr::kDebugSubmodule, kLevelMax);
  CL_GlobalDebug::InsertM(CL_SercosDeviceContr::kDebugModule, CL_SercosDeviceContr::kDebugSubmodule, 1, 0, __LINE__,
                          "ENTRY %s\n", __func__);
  CL_GlobalDebug::InsertM(CL_SercosDeviceContr::kDebugModule, CL_SercosDeviceContr::kDebugSubmodule, 1, 0, __LINE__,
                          "EXIT %s\n", __func__);
  CL_GlobalDebug::SetModuleLevel(CL_SercosDeviceContr::kDebugModule, CL_SercosDeviceContr::kDebugSubmodule, ucLevel);
  CL_GlobalDebug::SetGlobalDebug(bDebug);
}
