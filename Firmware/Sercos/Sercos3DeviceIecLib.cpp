#include "Sercos3DeviceIecLib.h"

#include "Axis.h"
#include "AxisCtrl.h"
#include "AxisSm.h"
#include "CmpOrimBase.h"
#include "DiagNeighbours.h"
#include "GlobalDebug.h"
#include "SercosDevice.h"
#include "SercosDiag.h"
#include "Vez2.h"

const S_Sercos3DeviceTypeToSelectionMask g_arrSercos3DeviceTypeToSelectionMask[SERCOS3_DEVICE_TYPE_COUNT] = {
    {0x10, 0x84000000, 0},        // axes on double or single servo drives
    {0x20, 0x97000000, 0},        // axes of integrated servo motors
    {0x4, 0x66000000, 0},         // axes on generic Sercos drives
    {0x40000, 0x87000000, 0},     // power supplies
    {0x10000000, 0x8C000000, 0},  // Sercos III I/O stations
    {0x20000000, 0x94000000, 0},  // safety logic controllers
};

namespace {

constexpr int kDebugModule = 76;
constexpr int kDebugSubmodule = 4;
constexpr int kDebugLevel = 5;
constexpr uint32_t kInstanceType = 0xFFFFFFFFu;

void Fail(int32_t& r) { r = -1; }
void Fail(uint8_t& r) { r = 0xFF; }
void Fail(uint16_t& r) { r = 0xFFFF; }
void Fail(double& r) { r = -1.0; }

// Calls visit on every device the address and masks name, in table order
// and then connector order, until it returns false.
template <class Visit>
void ForEachSercosDevice(S_LogicalAddress stLogAdr, uint32_t ulAccessMask, uint32_t ulSelectionMask, Visit visit) {
  for (uint32_t ulEntry = 0; ulEntry < SERCOS3_DEVICE_TYPE_COUNT; ulEntry++) {
    if (!TestAccessMaskAndAllowedCall(stLogAdr, ulEntry, ulAccessMask, ulSelectionMask)) continue;
    ICmpIoMgr* pIoMgr = CL_Vez2::GetICmpIoMgrRef();
    if (pIoMgr == nullptr) continue;
    IoConfigConnector* pList = CL_Vez2::GetConnentorList();
    int n = CL_Vez2::GetConnectorCount();
    if (pList == nullptr || n <= 0) continue;
    const auto usType = static_cast<RTS_UI16>(GetSercos3DeviceConnectorType(ulEntry));
    for (IoConfigConnector* p = pIoMgr->IIoMgrConfigGetFirstConnector(pList, &n, usType); p != nullptr;
         p = pIoMgr->IIoMgrConfigGetNextConnector(p, &n, usType)) {
      CL_SercosDevice* pDevice = GetSercosDeviceFromConnector(p, stLogAdr, false);
      if (pDevice != nullptr && !visit(pDevice)) return;
    }
  }
}

// One IEC function: the result preset to the failure value, then the
// handler on every device found. With a group address all devices write
// into the one record; for an error code the first failure stays, so a
// later device's success cannot hide it. Each device's call starts from
// the failure value, so a device that leaves the result untouched counts
// as failed rather than repeating its predecessor's answer.
template <bool bErrorCode, class R>
void IecWalk(R* p, uint32_t ulAccessMask, uint32_t ulSelectionMask,
             void (CL_Sercos3DeviceSystemInterfaceIecItf::*pfn)(R*)) {
  if (p == nullptr) return;
  Fail(p->Result);
  const S_LogicalAddress stLogAdr = p->stLogAdr;
  bool bFirst = true;
  ForEachSercosDevice(stLogAdr, ulAccessMask, ulSelectionMask, [&](CL_SercosDevice* pDevice) {
    CL_Sercos3DeviceSystemInterfaceIecItf* pItf = pDevice;
    if constexpr (bErrorCode) {
      const auto prev = p->Result;
      Fail(p->Result);
      (pItf->*pfn)(p);
      if (!bFirst && prev != 0) p->Result = prev;
      bFirst = false;
    } else {
      (pItf->*pfn)(p);
    }
    return true;
  });
}

bool AxisSmOf(CL_SercosDevice* pDevice, CL_AxisSm** ppSm) {
  auto* pAxis = dynamic_cast<CL_Axis*>(pDevice);
  *ppSm = pAxis != nullptr ? pAxis->m_pAxisSm : nullptr;
  return *ppSm != nullptr;
}

}  // namespace

uint32_t GetSercos3DeviceConnectorType(uint32_t ulEntry) {
  if (ulEntry >= SERCOS3_DEVICE_TYPE_COUNT) return 0;
  return 0x8000u + (g_arrSercos3DeviceTypeToSelectionMask[ulEntry].ulLogAdr >> 24);
}

bool TestAccessMaskAndAllowedCall(S_LogicalAddress stLogAdr, uint32_t ulEntry, uint32_t ulAccessMask,
                                  uint32_t ulSelectionMask) {
  if (ulEntry >= SERCOS3_DEVICE_TYPE_COUNT) return false;
  if ((g_arrSercos3DeviceTypeToSelectionMask[ulEntry].ulSelectionMask & ulSelectionMask) == 0) return false;
  if (stLogAdr.ulModuleType != 0) {
    if (stLogAdr.ulModuleType != GetSercos3DeviceConnectorType(ulEntry)) return false;
    const uint32_t ulKind = stLogAdr.ulInstance != kInstanceType ? SERCOS3_IEC_ACCESS_ONE : SERCOS3_IEC_ACCESS_TYPE;
    return (ulAccessMask & ulKind) != 0;
  }
  return stLogAdr.ulInstance == kInstanceType && (ulAccessMask & SERCOS3_IEC_ACCESS_ALLTYPES) != 0;
}

CL_SercosDevice* GetSercosDeviceFromConnector(tagIoConfigConnector* pConnector, S_LogicalAddress stLogAdr,
                                              bool bDebug) {
  const bool bLog = bDebug && CL_GlobalDebug::m_bGlobalDebug;
  // The driver's information names the object made for the connector.
  CL_Kel7ObjMitPar* pObj = CL_CmpOrimBase::GetInstanzFromConnector(pConnector);
  if (bLog)
    CL_GlobalDebug::Insert(kDebugModule, kDebugSubmodule, kDebugLevel, __LINE__,
                           "GetSercosDeviceFromConnector connector 0x%lx object 0x%lx\n",
                           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pConnector)),
                           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pObj)));
  if (pObj == nullptr || pObj->m_pConnector == nullptr) return nullptr;
  if (stLogAdr.ulInstance != kInstanceType && !pObj->IsEqualToObjectLogicalAddress(stLogAdr)) {
    if (bLog)
      CL_GlobalDebug::Insert(kDebugModule, kDebugSubmodule, kDebugLevel, __LINE__,
                             "GetSercosDeviceFromConnector 0x%x/%u is not 0x%x/%u\n",
                             pObj->GibStLogAdr().ulModuleType, pObj->GibStLogAdr().ulInstance,
                             stLogAdr.ulModuleType, stLogAdr.ulInstance);
    return nullptr;
  }
  auto* pDevice = dynamic_cast<CL_SercosDevice*>(pObj);
  if (bLog)
    CL_GlobalDebug::Insert(kDebugModule, kDebugSubmodule, kDebugLevel, __LINE__,
                           "GetSercosDeviceFromConnector device 0x%lx\n",
                           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pDevice)));
  return pDevice;
}

int32_t CallFuncInt32ResNoPar(int32_t (CL_AxisCtrl::*pfn)(), S_LogicalAddress stLogAdr, uint32_t ulAccessMask,
                              uint32_t ulSelectionMask) {
  int32_t lResult = 0;
  if (pfn == nullptr) return lResult;
  ForEachSercosDevice(stLogAdr, ulAccessMask, ulSelectionMask, [&](CL_SercosDevice* pDevice) {
    if (pDevice->m_pAxisCtrl != nullptr) {
      const int32_t r = (pDevice->m_pAxisCtrl->*pfn)();
      if (lResult == 0) lResult = r;
    }
    return true;
  });
  return lResult;
}

bool CallFuncBoolResParInt32(bool (CL_SercosDiag::*pfn)(int32_t), int32_t lPar, S_LogicalAddress stLogAdr,
                             uint32_t ulAccessMask, uint32_t ulSelectionMask) {
  bool bResult = true;
  if (pfn == nullptr) return bResult;
  ForEachSercosDevice(stLogAdr, ulAccessMask, ulSelectionMask, [&](CL_SercosDevice* pDevice) {
    if (pDevice->m_pSercosDiag != nullptr && !(pDevice->m_pSercosDiag->*pfn)(lPar)) bResult = false;
    return true;
  });
  return bResult;
}

bool CallFuncBoolResFirstFalseNoPar(bool (CL_AxisSm::*pfn)(), S_LogicalAddress stLogAdr, uint32_t ulAccessMask,
                                    uint32_t ulSelectionMask) {
  bool bResult = true;
  if (pfn == nullptr) return bResult;
  ForEachSercosDevice(stLogAdr, ulAccessMask, ulSelectionMask, [&](CL_SercosDevice* pDevice) {
    CL_AxisSm* pSm = nullptr;
    if (AxisSmOf(pDevice, &pSm) && !(pSm->*pfn)()) bResult = false;
    return bResult;
  });
  return bResult;
}

bool CallFuncBoolResFirsttrueAsFalseNoPar(bool (CL_AxisSm::*pfn)(), S_LogicalAddress stLogAdr,
                                          uint32_t ulAccessMask, uint32_t ulSelectionMask) {
  bool bResult = true;
  if (pfn == nullptr) return bResult;
  ForEachSercosDevice(stLogAdr, ulAccessMask, ulSelectionMask, [&](CL_SercosDevice* pDevice) {
    CL_AxisSm* pSm = nullptr;
    if (AxisSmOf(pDevice, &pSm) && (pSm->*pfn)()) bResult = false;
    return bResult;
  });
  return bResult;
}

#define SERCOS3_COMBINE_ERRORCODE true
#define SERCOS3_COMBINE_VALUE false
#define SERCOS3_DEVICE_IEC_DEFINE(Name, Access, Selection, Combine)                          \
  void Name(Name##_struct* p) {                                                            \
    IecWalk<SERCOS3_COMBINE_##Combine>(p, Access, Selection,                               \
                                       &CL_Sercos3DeviceSystemInterfaceIecItf::Name);      \
  }
SERCOS3_DEVICE_IEC_FUNCTIONS(SERCOS3_DEVICE_IEC_DEFINE)
#undef SERCOS3_DEVICE_IEC_DEFINE
#undef SERCOS3_COMBINE_ERRORCODE
#undef SERCOS3_COMBINE_VALUE

int Sercos3DeviceDiagConfigSubClassSet(S_LogicalAddress stLogAdr, int lDisplayNumber, int lSubClass) {
  DiagConfigSubClassSet_struct r{};
  r.stLogAdr = stLogAdr;
  r.uwDiagNumber = static_cast<uint16_t>(lDisplayNumber);
  r.lSubClass = lSubClass;
  DiagConfigSubClassSet(&r);
  return r.Result;
}

int Sercos3DeviceDiagConfigSubClassRead(S_LogicalAddress stLogAdr, int lDisplayNumber, int* plSubClass) {
  int32_t lSubClass = 0;
  DiagConfigSubClassRead_struct r{};
  r.stLogAdr = stLogAdr;
  r.uwDiagNumber = static_cast<uint16_t>(lDisplayNumber);
  // The record holds 32-bit addresses: a caller's value out of reach is
  // refused rather than cut.
  if (!r.plSubClass.set(&lSubClass)) return -1;
  DiagConfigSubClassRead(&r);
  if (r.Result == 0 && plSubClass != nullptr) *plSubClass = lSubClass;
  return r.Result;
}

namespace {

// The diagnosis manager reaches the devices' sub-classes through the walk,
// which needs nothing but the I/O configuration: linked in, it is there.
[[maybe_unused]] const bool s_bDiagSeams = [] {
  CL_DiagNeighbours::m_pfnDiagConfigSubClassSet = Sercos3DeviceDiagConfigSubClassSet;
  CL_DiagNeighbours::m_pfnDiagConfigSubClassRead = Sercos3DeviceDiagConfigSubClassRead;
  return true;
}();

}  // namespace
