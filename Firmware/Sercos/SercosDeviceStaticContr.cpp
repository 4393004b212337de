#include "SercosDeviceStaticContr.h"

#include <cstdio>
#include <new>

#include "DiagNeighbours.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Kel7Identifizierbar.h"
#include "Quorvane.h"
#include "Sercos.h"
#include "SercosDevice.h"
#include "SercosDeviceContr.h"
#include "SercosDeviceLogic.h"
#include "SercosDiag.h"
#include "SercosSlave.h"
#include "Vez2.h"
// Behind the firmware's headers: the runtime's result macros.
#include "CmpIoMgr.h"
#include "Vez2Connector.h"

const S_Sercos3DeviceTypeToSelectionMask g_arrSercos3DeviceTypeToSelectionMask[kSercos3DeviceTypeCount] = {
    {0x10, 0x84000000, 0},       {0x20, 0x97000000, 0},       {0x4, 0x66000000, 0},
    {0x40000, 0x87000000, 0},    {0x10000000, 0x8C000000, 0}, {0x20000000, 0x94000000, 0},
};

const S_LogicalAddress CL_SercosDeviceStaticContr::cstLogicalAddressAllTypes = {0, 0xFFFFFFFF, 0};
CL_SercosDeviceContr* CL_SercosDeviceStaticContr::m_spSercosDeviceContr[SERCOSDEVICE_CONTR_MAXNUMOF_SERCOSDEVICECONTR] =
    {};
int32_t CL_SercosDeviceStaticContr::m_slNumberOfSercosDevice = 0;
CL_SercosDeviceStaticContr* g_pSercosDeviceStaticContr = nullptr;

namespace {

constexpr uint32_t kTypeAll = 0xFFFFFFFFu;
constexpr uint32_t kMakerTypeBit = 0x8000;
// Admission of the registry's operations: one addressed device, or all.
constexpr uint32_t kAdmission = kSercosAdmitOne | kSercosAdmitAll;

S_LogicalAddress Unpacked(int lLogAdr) { return CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr); }

void DebugLine(int lLine, const char* pcFormat, unsigned a, unsigned b) {
  if (!CL_GlobalDebug::m_bGlobalDebug) return;
  CL_GlobalDebug::InsertM(CL_SercosDeviceStaticContr::kDebugModule, CL_SercosDeviceStaticContr::kDebugSubmoduleRegistry,
                          1, 0, lLine, pcFormat, a, b);
}

}  // namespace

// --- the device-type table and the walk ------------------------------------

uint32_t GetSercos3DeviceConnectorType(uint32_t ulEntry) {
  if (ulEntry >= kSercos3DeviceTypeCount) return 0;
  return (g_arrSercos3DeviceTypeToSelectionMask[ulEntry].ulTypeLogAdr >> 24) + kMakerTypeBit;
}

bool TestAccessMaskAndAllowedCall(S_LogicalAddress stLogAdr, uint32_t ulEntry, uint32_t ulAdmission,
                                  uint32_t ulSelection) {
  if (ulEntry >= kSercos3DeviceTypeCount) return false;
  if ((g_arrSercos3DeviceTypeToSelectionMask[ulEntry].ulSelectionMask & ulSelection) == 0) return false;
  if (stLogAdr.ulModuleType != 0) {
    if (stLogAdr.ulModuleType != GetSercos3DeviceConnectorType(ulEntry)) return false;
    return (ulAdmission & (stLogAdr.ulInstance == kTypeAll ? kSercosAdmitType : kSercosAdmitOne)) != 0;
  }
  return stLogAdr.ulInstance == kTypeAll && (ulAdmission & kSercosAdmitAll) != 0;
}

CL_SercosDevice* GetSercosDeviceFromConnector(tagIoConfigConnector* pConnector, S_LogicalAddress stLogAdr,
                                              bool bDebug) {
  CL_Kel7ObjMitPar* pObj = pConnector != nullptr ? CL_Vez2Connector::GetInstanzFromConnector(pConnector) : nullptr;
  if (pObj == nullptr) {
    if (bDebug) DebugLine(__LINE__, "GetSercosDeviceFromConnector: no object (type 0x%x) %u\n", 0, 0);
    return nullptr;
  }
  // An object not yet bound to its connector's parameter data has no
  // address of its own yet.
  if (pObj->m_pConnector == nullptr) {
    if (bDebug)
      DebugLine(__LINE__, "GetSercosDeviceFromConnector: 0x%x not bound %u\n", static_cast<unsigned>(pObj->GibLogAdr()),
                0);
    return nullptr;
  }
  if (stLogAdr.ulInstance != kTypeAll && !pObj->IsEqualToObjectLogicalAddress(stLogAdr)) {
    if (bDebug)
      DebugLine(__LINE__, "GetSercosDeviceFromConnector: 0x%x is not instance %u\n",
                static_cast<unsigned>(pObj->GibLogAdr()), stLogAdr.ulInstance);
    return nullptr;
  }
  auto* pDevice = dynamic_cast<CL_SercosDevice*>(pObj);
  if (bDebug)
    DebugLine(__LINE__, "GetSercosDeviceFromConnector: 0x%x device %u\n", static_cast<unsigned>(pObj->GibLogAdr()),
              pDevice != nullptr ? 1u : 0u);
  return pDevice;
}

int32_t CL_SercosDeviceStaticContr::WalkSercosDevices(S_LogicalAddress stLogAdr, uint32_t ulAdmission,
                                                      uint32_t ulSelection, PFN_VISIT pfnVisit, void* pvContext) {
  ICmpIoMgr* pIoMgr = CL_Vez2::GetICmpIoMgrRef();
  IoConfigConnector* pList = CL_Vez2::GetConnentorList();
  const int nCount = CL_Vez2::GetConnectorCount();
  if (pIoMgr == nullptr || pList == nullptr || nCount <= 0 || pfnVisit == nullptr) return 0;
  int32_t lVisited = 0;
  for (uint32_t e = 0; e < kSercos3DeviceTypeCount; ++e) {
    if (!TestAccessMaskAndAllowedCall(stLogAdr, e, ulAdmission, ulSelection)) continue;
    const auto usType = static_cast<RTS_UI16>(GetSercos3DeviceConnectorType(e));
    int n = nCount;
    for (IoConfigConnector* p = pIoMgr->IIoMgrConfigGetFirstConnector(pList, &n, usType); p != nullptr;
         p = pIoMgr->IIoMgrConfigGetNextConnector(p, &n, usType)) {
      CL_SercosDevice* pDevice = GetSercosDeviceFromConnector(p, stLogAdr, false);
      if (pDevice == nullptr) continue;
      ++lVisited;
      if (!pfnVisit(pDevice, pvContext)) return lVisited;
    }
  }
  return lVisited;
}

int32_t CL_SercosDeviceStaticContr::CallFuncInt32ResNoPar(int32_t (CL_SercosDeviceCtrl::*pfn)(),
                                                          S_LogicalAddress stLogAdr, uint32_t ulAdmission,
                                                          uint32_t ulSelection) {
  int32_t lResult = 0;
  ForEachSercosDevice(stLogAdr, ulAdmission, ulSelection, [&](CL_SercosDevice* p) {
    if (CL_SercosDeviceCtrl* pCtrl = p->GetControllerLogic()) {
      const int32_t l = (pCtrl->*pfn)();
      if (lResult == 0) lResult = l;
    }
    return true;
  });
  return lResult;
}

bool CL_SercosDeviceStaticContr::CallFuncBoolResParInt32(bool (CL_SercosDiag::*pfn)(int32_t), int32_t lPar,
                                                         S_LogicalAddress stLogAdr, uint32_t ulAdmission,
                                                         uint32_t ulSelection) {
  bool bAll = true;
  ForEachSercosDevice(stLogAdr, ulAdmission, ulSelection, [&](CL_SercosDevice* p) {
    if (p->m_pSercosDiag != nullptr && !(p->m_pSercosDiag->*pfn)(lPar)) bAll = false;
    return true;
  });
  return bAll;
}

bool CL_SercosDeviceStaticContr::CallFuncBoolResFirstFalseNoPar(bool (CL_SercosAxisSm::*pfn)(),
                                                                S_LogicalAddress stLogAdr, uint32_t ulAdmission,
                                                                uint32_t ulSelection) {
  bool bResult = true;
  ForEachSercosDevice(stLogAdr, ulAdmission, ulSelection, [&](CL_SercosDevice* p) {
    CL_SercosAxisSm* pSm = p->GetAxisSmRef();
    if (pSm == nullptr || (pSm->*pfn)()) return true;
    bResult = false;
    return false;
  });
  return bResult;
}

bool CL_SercosDeviceStaticContr::CallFuncBoolResFirsttrueAsFalseNoPar(bool (CL_SercosAxisSm::*pfn)(),
                                                                      S_LogicalAddress stLogAdr, uint32_t ulAdmission,
                                                                      uint32_t ulSelection) {
  bool bResult = true;
  ForEachSercosDevice(stLogAdr, ulAdmission, ulSelection, [&](CL_SercosDevice* p) {
    CL_SercosAxisSm* pSm = p->GetAxisSmRef();
    if (pSm == nullptr || !(pSm->*pfn)()) return true;
    bResult = false;
    return false;
  });
  return bResult;
}

// --- registry ------------------------------------------------------------------

CL_SercosDeviceStaticContr::CL_SercosDeviceStaticContr() = default;

void CL_SercosDeviceStaticContr::RegisterSercosDeviceContr(CL_SercosDeviceContr* pContr) {
  if (pContr == nullptr || m_slNumberOfSercosDevice >= SERCOSDEVICE_CONTR_MAXNUMOF_SERCOSDEVICECONTR) return;
  m_spSercosDeviceContr[m_slNumberOfSercosDevice++] = pContr;
}

CL_SercosDeviceContr* CL_SercosDeviceStaticContr::GetSercosDeviceContr(int32_t lSlot) {
  if (lSlot < 0 || lSlot >= m_slNumberOfSercosDevice) return nullptr;
  return m_spSercosDeviceContr[lSlot];
}

CL_SercosDeviceContr* CL_SercosDeviceStaticContr::GetSercosDeviceContrFromType(uint32_t ulTypeByte) {
  for (int32_t i = 0; i < m_slNumberOfSercosDevice; ++i) {
    CL_SercosDeviceContr* p = m_spSercosDeviceContr[i];
    if (p != nullptr && (static_cast<uint32_t>(p->GibLogAdr()) >> 24) == (ulTypeByte & 0xFF)) return p;
  }
  return nullptr;
}

CL_SercosDeviceContr* CL_SercosDeviceStaticContr::GetSercosDeviceContrFromSelection(uint32_t ulSelectionMask) {
  for (int32_t i = 0; i < m_slNumberOfSercosDevice; ++i) {
    CL_SercosDeviceContr* p = m_spSercosDeviceContr[i];
    if (p != nullptr && (p->GetSelectionMask() & ulSelectionMask) != 0) return p;
  }
  return nullptr;
}

// --- look-ups ------------------------------------------------------------------

CL_SercosDevice* CL_SercosDeviceStaticContr::GetSercosDeviceInstanceFromAllSercosDevices(S_LogicalAddress stLogAdr) {
  return dynamic_cast<CL_SercosDevice*>(CL_Vez2Connector::GetInstanzFromLogAddr(stLogAdr, false));
}

CL_SercosDevice* CL_SercosDeviceStaticContr::GetSercosDeviceInstanceFromAllSercosDevices(int lLogAdr) {
  return GetSercosDeviceInstanceFromAllSercosDevices(Unpacked(lLogAdr));
}

namespace {
// The slave part of the device at the address; a slave that is no drive
// answers the delays with 0.0.
CL_SercosSlave* SlaveAt(S_LogicalAddress stLogAdr) {
  CL_SercosDevice* p = CL_SercosDeviceStaticContr::GetSercosDeviceInstanceFromAllSercosDevices(stLogAdr);
  return p != nullptr ? p->GetSercosSlaveRef() : nullptr;
}
}  // namespace

double CL_SercosDeviceStaticContr::GetDrivePosDelayMS(S_LogicalAddress stLogAdr) {
  CL_SercosSlave* pSlave = SlaveAt(stLogAdr);
  return pSlave != nullptr ? pSlave->GetDrivePosDelayMS() : 0.0;
}

double CL_SercosDeviceStaticContr::GetDriveRefPosDelayMS(S_LogicalAddress stLogAdr) {
  CL_SercosSlave* pSlave = SlaveAt(stLogAdr);
  return pSlave != nullptr ? pSlave->GetDriveRefPosDelayMS() : 0.0;
}

int32_t CL_SercosDeviceStaticContr::GetSercosStatusWord(S_LogicalAddress stLogAdr) {
  CL_SercosSlave* pSlave = SlaveAt(stLogAdr);
  return pSlave != nullptr ? pSlave->GetSercosStatusWord() : -1;
}

// --- operations on devices -------------------------------------------------

bool CL_SercosDeviceStaticContr::TestAxisReady(int lLogAdr) {
  return CallFuncBoolResFirstFalseNoPar(&CL_SercosAxisSm::GetAxisReady, Unpacked(lLogAdr), kAdmission,
                                        kSercosSelectAxes);
}

bool CL_SercosDeviceStaticContr::TestStateLTReady(int lLogAdr) {
  return CallFuncBoolResFirstFalseNoPar(&CL_SercosAxisSm::TestStateLTReady, Unpacked(lLogAdr), kAdmission,
                                        kSercosSelectAxes);
}

bool CL_SercosDeviceStaticContr::TestNotAxisReady(int lLogAdr) {
  return CallFuncBoolResFirsttrueAsFalseNoPar(&CL_SercosAxisSm::GetAxisReady, Unpacked(lLogAdr), kAdmission,
                                              kSercosSelectAxes);
}

int32_t CL_SercosDeviceStaticContr::SysSetControllerStop(int lLogAdr) {
  return CallFuncInt32ResNoPar(&CL_SercosDeviceCtrl::SysSetControllerStop, Unpacked(lLogAdr), kAdmission,
                               kSercosSelectAxes);
}
int32_t CL_SercosDeviceStaticContr::SysResetControllerStop(int lLogAdr) {
  return CallFuncInt32ResNoPar(&CL_SercosDeviceCtrl::SysResetControllerStop, Unpacked(lLogAdr), kAdmission,
                               kSercosSelectAxes);
}
int32_t CL_SercosDeviceStaticContr::DiagSetControllerStop(int lLogAdr) {
  return CallFuncInt32ResNoPar(&CL_SercosDeviceCtrl::DiagSetControllerStop, Unpacked(lLogAdr), kAdmission,
                               kSercosSelectAxes);
}
int32_t CL_SercosDeviceStaticContr::DiagResetControllerStop(int lLogAdr) {
  return CallFuncInt32ResNoPar(&CL_SercosDeviceCtrl::DiagResetControllerStop, Unpacked(lLogAdr), kAdmission,
                               kSercosSelectAxes);
}

int32_t CL_SercosDeviceStaticContr::SysSetControllerEnable(S_LogicalAddress stLogAdr) {
  return CallFuncInt32ResNoPar(&CL_SercosDeviceCtrl::SysSetControllerEnable, stLogAdr, kAdmission, kSercosSelectAll);
}
int32_t CL_SercosDeviceStaticContr::SysResetControllerEnable(S_LogicalAddress stLogAdr) {
  return CallFuncInt32ResNoPar(&CL_SercosDeviceCtrl::SysResetControllerEnable, stLogAdr, kAdmission, kSercosSelectAll);
}
int32_t CL_SercosDeviceStaticContr::DiagSetControllerEnable(S_LogicalAddress stLogAdr) {
  return CallFuncInt32ResNoPar(&CL_SercosDeviceCtrl::DiagSetControllerEnable, stLogAdr, kAdmission, kSercosSelectAll);
}
int32_t CL_SercosDeviceStaticContr::DiagResetControllerEnable(S_LogicalAddress stLogAdr) {
  return CallFuncInt32ResNoPar(&CL_SercosDeviceCtrl::DiagResetControllerEnable, stLogAdr, kAdmission, kSercosSelectAll);
}
int32_t CL_SercosDeviceStaticContr::UserSetControllerEnable(S_LogicalAddress stLogAdr) {
  return CallFuncInt32ResNoPar(&CL_SercosDeviceCtrl::UserSetControllerEnable, stLogAdr, kAdmission, kSercosSelectAll);
}
int32_t CL_SercosDeviceStaticContr::UserResetControllerEnable(S_LogicalAddress stLogAdr) {
  return CallFuncInt32ResNoPar(&CL_SercosDeviceCtrl::UserResetControllerEnable, stLogAdr, kAdmission, kSercosSelectAll);
}
int32_t CL_SercosDeviceStaticContr::SercosSetControllerEnable(S_LogicalAddress stLogAdr) {
  return CallFuncInt32ResNoPar(&CL_SercosDeviceCtrl::SercosSetControllerEnable, stLogAdr, kAdmission, kSercosSelectAll);
}
int32_t CL_SercosDeviceStaticContr::SercosResetControllerEnable(S_LogicalAddress stLogAdr) {
  return CallFuncInt32ResNoPar(&CL_SercosDeviceCtrl::SercosResetControllerEnable, stLogAdr, kAdmission,
                               kSercosSelectAll);
}
int32_t CL_SercosDeviceStaticContr::ControllerEnableReset(int lLogAdr) {
  return UserResetControllerEnable(Unpacked(lLogAdr));
}

bool CL_SercosDeviceStaticContr::SetPriority(int32_t lPriority) {
  return CallFuncBoolResParInt32(&CL_SercosDiag::SetPriority, lPriority, cstLogicalAddressAllTypes, kAdmission,
                                 kSercosSelectAxes);
}

namespace {
// One IEC handler on every axis, each with its own record (preset to the
// failure value, as the IEC functions do): the first non-zero result, so
// that a later success does not hide a failure; -1 when no axis answered.
template <class Record, class Call>
int32_t OnAllAxes(Record stRecord, Call fnCall) {
  int32_t lResult = -1;
  bool bFirst = true;
  CL_SercosDeviceStaticContr::ForEachSercosDevice(
      CL_SercosDeviceStaticContr::cstLogicalAddressAllTypes, kAdmission, kSercosSelectAxes,
      [&](CL_SercosDevice* p) {
        Record st = stRecord;
        st.Result = -1;
        fnCall(p, &st);
        if (bFirst || lResult == 0) lResult = st.Result;
        bFirst = false;
        return true;
      });
  return lResult;
}
}  // namespace

int32_t CL_SercosDeviceStaticContr::AxisBufClearAllAxisBoth() {
  AxisBufClear_struct st{cstLogicalAddressAllTypes, -1};
  return OnAllAxes(st, [](CL_SercosDevice* p, AxisBufClear_struct* pst) { p->AxisBufClear(pst); });
}

int32_t CL_SercosDeviceStaticContr::AxisBufSetMaxEntriesTo1AllAxisBoth() {
  AxisBufSetMaxEntries_struct st{cstLogicalAddressAllTypes, 1, -1};
  return OnAllAxes(st, [](CL_SercosDevice* p, AxisBufSetMaxEntries_struct* pst) { p->AxisBufSetMaxEntries(pst); });
}

int32_t CL_SercosDeviceStaticContr::JobClearAllAxis() {
  JobClear_struct st{cstLogicalAddressAllTypes, -1};
  return OnAllAxes(st, [](CL_SercosDevice* p, JobClear_struct* pst) { p->JobClear(pst); });
}

int32_t CL_SercosDeviceStaticContr::OverloadOffAll() {
  OverloadOff_struct st{cstLogicalAddressAllTypes, -1};
  return OnAllAxes(st, [](CL_SercosDevice* p, OverloadOff_struct* pst) { p->OverloadOff(pst); });
}

// --- show ------------------------------------------------------------------------

void CL_SercosDeviceStaticContr::Show() {
  printf("CL_SercosDeviceStaticContr::Show\n");
  printf("SERCOSDEVICE_CONTR_MAXNUMOF_SERCOSDEVICECONTR %d\n", SERCOSDEVICE_CONTR_MAXNUMOF_SERCOSDEVICECONTR);
  for (int i = 0; i < SERCOSDEVICE_CONTR_MAXNUMOF_SERCOSDEVICECONTR; ++i) {
    CL_SercosDeviceContr* p = m_spSercosDeviceContr[i];
    if (p == nullptr) break;
    printf("CL_SercosDeviceStaticContr::m_spSercosDeviceContr[%d] 0x%x\n", i,
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)));
    printf("CL_SercosDeviceStaticContr::m_spSercosDeviceContr[%d]->GibLogAdr() 0x%x\n", i,
           static_cast<unsigned>(p->GibLogAdr()));
    if (p->GetSelectionMask() != 0) p->Show();
  }
}

void CL_SercosDeviceStaticContr::ShowSercosDeviceStaticContr() {
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleLevel(kDebugModule, kDebugSubmoduleRegistry, 0xFF);
  CL_GlobalDebug::InsertM(kDebugModule, kDebugSubmoduleRegistry, 1, 0, __LINE__, "Number of SercosDeviceContr %d\n",
                          static_cast<int>(m_slNumberOfSercosDevice));
  for (int32_t i = 0; i < m_slNumberOfSercosDevice; ++i)
    CL_GlobalDebug::InsertM(kDebugModule, kDebugSubmoduleRegistry, 1, 0, __LINE__,
                            "CL_SercosDeviceStaticContr::m_spSercosDeviceContr[%d]: 0x%x \n", static_cast<int>(i),
                            static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_spSercosDeviceContr[i])));
}

// --- boot ---------------------------------------------------------------------------

void CL_SercosDeviceStaticContr::Create() {
  if (g_pSercosDeviceStaticContr == nullptr) g_pSercosDeviceStaticContr = new (std::nothrow) CL_SercosDeviceStaticContr();
  GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnSysResetControllerEnable,
                   [](S_LogicalAddress st) { SysResetControllerEnable(st); });
  // The Sercos II master's ring preparations withdraw the Sercos enable of all.
  GLOBAL_SEAM_LINK(CL_SercosNeighbours, m_pfnResetControllerEnableAll,
                   [] { SercosResetControllerEnable(cstLogicalAddressAllTypes); });
  GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnSysSetControllerEnable,
                   [](S_LogicalAddress st) { SysSetControllerEnable(st); });
  GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnSysResetControllerStop,
                   [](int l) { return static_cast<int>(SysResetControllerStop(l)); });
  GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnUserResetControllerEnable,
                   [](S_LogicalAddress st) { UserResetControllerEnable(st); });
  GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnJobClearAllAxis, [] { JobClearAllAxis(); });
  GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnOverloadOffAll, [] { OverloadOffAll(); });
  GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnTestStateLTReady, [](int l) { return TestStateLTReady(l); });
  GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnAxisBufSetMaxEntriesTo1AllAxisBoth,
                   [] { AxisBufSetMaxEntriesTo1AllAxisBoth(); });
  GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnNumberOfSercosDevice,
                   [] { return static_cast<int>(m_slNumberOfSercosDevice); });
  GLOBAL_SEAM_LINK(CL_DiagNeighbours, m_pfnDiagResetControllerEnable,
                   [](S_LogicalAddress st) { DiagResetControllerEnable(st); });
  GLOBAL_SEAM_LINK(CL_DiagNeighbours, m_pfnDiagSetControllerEnable,
                   [](S_LogicalAddress st) { DiagSetControllerEnable(st); });
  GLOBAL_SEAM_LINK(CL_DiagNeighbours, m_pfnDiagResetControllerStop, [](int l) { DiagResetControllerStop(l); });
  GLOBAL_SEAM_LINK(CL_DiagNeighbours, m_pfnGetSercosStatusWord, GetSercosStatusWord);
}


// --- shell --------------------------------------------------------------------------

void SercosDeviceContrShow(void) { CL_SercosDeviceStaticContr::Show(); }

void ShowSercosDeviceStaticContr(void) { CL_SercosDeviceStaticContr::ShowSercosDeviceStaticContr(); }

void SercosDeviceDebugNRTIPAddrOn(void) {
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleLevel(CL_SercosDeviceStaticContr::kDebugModule,
                                 CL_SercosDeviceStaticContr::kDebugSubmoduleDevice,
                                 CL_SercosDeviceStaticContr::kDebugLevelDevice);
  CL_GlobalDebug::SetModuleMask(CL_SercosDeviceStaticContr::kDebugModule,
                                CL_SercosDeviceStaticContr::kDebugSubmoduleDevice,
                                CL_SercosDeviceStaticContr::kDebugMaskNRTIPAddr);
}

void SercosDeviceDebugLowOn(void) {
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleLevel(CL_SercosDeviceStaticContr::kDebugModule,
                                 CL_SercosDeviceStaticContr::kDebugSubmoduleDevice,
                                 CL_SercosDeviceStaticContr::kDebugLevelDevice);
}

void SercosDeviceDebugOff(void) {
  CL_GlobalDebug::SetGlobalDebug(false);
  CL_GlobalDebug::SetModuleLevel(CL_SercosDeviceStaticContr::kDebugModule,
                                 CL_SercosDeviceStaticContr::kDebugSubmoduleDevice, 0);
}
