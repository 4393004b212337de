#include "CmpOrimQuorvane.h"

#include <climits>
#include <cstdio>

#include "GlobalSeams.h"
#include "Kel7Identifizierbar.h"
#include "Quorvane.h"
#include "Vez2.h"

// Set by the module of each object's class once it is in the image.
GLOBAL_SEAM_DEFINE(CL_CmpOrimQuorvaneNeighbours, m_pfnNewQuorvaneMx03, "CL_QuorvaneMx03", 17,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimQuorvaneNeighbours, m_pfnNewQuorvaneStandIn, "controller stand-in", 8,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimQuorvaneNeighbours, m_pfnVezDynIECDataCreate, "legacy runtime layer", 28,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimQuorvaneNeighbours, m_pfnNewQuorvaneOut, "CL_QuorvaneOut", 17,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimQuorvaneNeighbours, m_pfnNewQuorvaneOutGrp, "CL_QuorvaneOutGrp", 17,
                   E_SeamNeed::WhenProviderBuilt);

PF_CMP_ORIM_DEVICE_NEW& CL_CmpOrimQuorvaneNeighbours::ControllerFactory() {
  return m_pfnNewQuorvaneMx03 != nullptr ? m_pfnNewQuorvaneMx03 : m_pfnNewQuorvaneStandIn;
}

S_LogicalAddress CmpOrimQuorvaneOutGrpRow::Address(int) {
  return CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(kLogAdr);
}

namespace {

// The shell's result before the component manager has answered.
constexpr RTS_RESULT kUnwritten = 99999;

unsigned Low32(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// The component's own record at the component manager; the labels are
// the same for both components.
template <class Row>
void ShowEntry() {
  ICM* pCM = CL_CmpOrimDevice<Row>::pICM;
  const COMPONENT_ENTRY* p = pCM != nullptr ? pCM->ICMGetComponent(CL_CmpOrimDevice<Row>::kCmpId) : nullptr;
  printf("cmpentryOutGrp 0x%x\n", Low32(p));
  if (p == nullptr) return;
  printf("cmpentryOutGrp->bStaticName 0x%x\n", p->bStaticName);
  printf("cmpentryOutGrp->hModule 0x%x\n", Low32(p->hModule));
  printf("cmpentryOutGrp->Id 0x%x\n", p->CmpId);
  printf("cmpentryOutGrp->iState 0x%x\n", p->iState);
  // The record's kind is where it came from.
  printf("cmpentryOutGrp->iType 0x%x\n", p->iOrigin);
  printf("cmpentryOutGrp->pszName %s\n", p->pszName != nullptr ? p->pszName : "");
  printf("cmpentryOutGrp->ulVersion 0x%x\n", p->ulVersion);
}

template <class Row>
IBase* Instance(int iIndex, RTS_RESULT* pResult) {
  ICM* pCM = CL_CmpOrimDevice<Row>::pICM;
  return pCM != nullptr ? pCM->ICMGetInstance(Row::kClassId, static_cast<OBJID>(iIndex), pResult) : nullptr;
}

// The instance's own interface, asked for rather than cast: the
// component's IBase is its I/O driver interface, not its own. Counted;
// the caller releases it.
template <class Row>
CmpOrimDeviceOwnItf<Row>* OwnItf(IBase* pBase) {
  if (pBase == nullptr) return nullptr;
  RTS_RESULT r = ERR_OK;
  return static_cast<CmpOrimDeviceOwnItf<Row>*>(pBase->QueryInterface(pBase, CmpOrimDeviceItfId<Row>(), &r));
}

template <class Row>
int DiagFlags(RTS_UI32 ulFlags, bool bSet) {
  RTS_RESULT r = kUnwritten;
  IBase* pBase = Instance<Row>(0, &r);
  printf("Result 0x%x\n", static_cast<unsigned>(r));
  printf("pibaseOutGrp 0x%x\n", Low32(pBase));
  auto* pOwn = OwnItf<Row>(pBase);
  printf("pIcmpoutgrp 0x%x\n", Low32(pOwn));
  fflush(stdout);
  if (pOwn == nullptr) return 0;
  const RTS_RESULT rCall = pOwn->ISetResetDeviceDiagState(ulFlags, bSet);
  pOwn->Release(pOwn);
  return static_cast<int>(rCall);
}

// One instance's lines and its show; false when there was nothing to
// show or the component manager failed.
template <class Row>
bool ShowInstance(int iIndex, bool bIndexLine) {
  RTS_RESULT r = kUnwritten;
  IBase* pBase = Instance<Row>(iIndex, &r);
  if (bIndexLine) {
    printf("Index %d Result 0x%x pibaseOutGrp 0x%x\n", iIndex, static_cast<unsigned>(r), Low32(pBase));
  } else {
    printf("Result 0x%x\n", static_cast<unsigned>(r));
    printf("pibaseOutGrp 0x%x\n", Low32(pBase));
  }
  auto* pOwn = OwnItf<Row>(pBase);
  printf("pIcmpoutgrp 0x%x\n", Low32(pOwn));
  if (pOwn == nullptr) return false;
  pOwn->IShow();
  pOwn->Release(pOwn);
  return r == ERR_OK;
}

template <class Row>
int Debug(bool bOn) {
  CL_GlobalDebug::m_bGlobalDebug = bOn;
  CL_GlobalDebug::SetModuleLevel(Row::kDebugModule, Row::kDebugSubmodule, bOn ? 255 : 0);
  return 0;
}

}  // namespace

// ---- the controller -------------------------------------------------------------

namespace {

using QuoRow = CmpOrimQuorvaneRow;
using QuoCmp = CL_CmpOrimDevice<QuoRow>;
constexpr RTS_UI32 kEvtAppKnown = 0x10019;

void QuoDebug(int lLine, const char* pcFormat, unsigned ul) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(QuoRow::kDebugModule, QuoRow::kDebugSubmodule, 8, 0x10, lLine, pcFormat, ul);
}

// The controller object's diagnosis reaches its instance: the one of the
// connector's object (a controller connector without address is the
// only instance's).
void SetResetControllerDiagState(tagIoConfigConnector* pConnector, uint32_t ulState, bool bSet) {
  if (pConnector == nullptr) return;
  uint32_t ulIndex = 0;
  if (!CL_Vez2::GetObjIndexFromConnector(pConnector, &ulIndex)) ulIndex = 0;
  RTS_RESULT r = kUnwritten;
  auto* pOwn = OwnItf<QuoRow>(Instance<QuoRow>(static_cast<int>(ulIndex), &r));
  if (pOwn == nullptr) return;
  pOwn->ISetResetDeviceDiagState(ulState, bSet);
  pOwn->Release(pOwn);
}

}  // namespace

bool CmpOrimQuorvaneRow::OwnEventSupported(RTS_UI32 ulEvent) { return ulEvent == kEvtAppKnown; }

// The whole configuration, whatever connector is asked about: the list
// first, then its count.
RTS_RESULT CmpOrimQuorvaneRow::ScanModules(IoDrvInfo*, IoConfigConnector*, IoConfigConnector** ppConnectorList,
                                             int* pnCount) {
  IoConfigConnector* pList = CL_Vez2::GetConnentorList();
  if (ppConnectorList != nullptr) *ppConnectorList = pList;
  QuoDebug(__LINE__, "*ppConnectorList 0x%x\n", Low32(pList));
  const int n = CL_Vez2::GetConnectorCount();
  if (pnCount != nullptr) *pnCount = n;
  QuoDebug(__LINE__, "*pnCount %d\n", static_cast<unsigned>(n));
  return ERR_OK;
}

bool CmpOrimQuorvaneRow::AfterEvent(EventParam* pEventParam, IoDrvInfo*) {
  if (pEventParam->ulProvider == CL_CmpOrimBase::kProviderOrim &&
      pEventParam->ulEvent == CL_CmpOrimBase::kEvtAfterSetParEnd &&
      CL_CmpOrimQuorvaneNeighbours::m_pfnVezDynIECDataCreate != nullptr)
    (void)CL_CmpOrimQuorvaneNeighbours::m_pfnVezDynIECDataCreate();
  return true;
}

// The controller object reaches its instance while the component is
// there.
RTS_RESULT CmpOrimQuorvaneRow::AfterHook(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  if (ulHook == CH_INIT) {
    GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnSetResetDeviceDiagState, &SetResetControllerDiagState);
  } else if (ulHook == CH_EXIT) {
    GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnSetResetDeviceDiagState, nullptr);
  }
  return ERR_OK;
}

extern "C" {

int SetCmpOrimQuorvaneOutDiagFlags(RTS_UI32 ulFlags) { return DiagFlags<CmpOrimQuorvaneOutRow>(ulFlags, true); }
int ResetCmpOrimQuorvaneOutDiagFlags(RTS_UI32 ulFlags) { return DiagFlags<CmpOrimQuorvaneOutRow>(ulFlags, false); }
int SetCmpOrimQuorvaneOutGrpDiagFlags(RTS_UI32 ulFlags) {
  return DiagFlags<CmpOrimQuorvaneOutGrpRow>(ulFlags, true);
}
int ResetCmpOrimQuorvaneOutGrpDiagFlags(RTS_UI32 ulFlags) {
  return DiagFlags<CmpOrimQuorvaneOutGrpRow>(ulFlags, false);
}

int ShowCmpOrimQuorvaneOut(int iIndex) {
  ShowEntry<CmpOrimQuorvaneOutRow>();
  if (iIndex != 0) {
    ShowInstance<CmpOrimQuorvaneOutRow>(iIndex, true);
  } else {
    // Ends at the first missing instance: the instance list is finite.
    for (int i = 0; ShowInstance<CmpOrimQuorvaneOutRow>(i, true) && i < INT_MAX; i++) {
    }
  }
  fflush(stdout);
  return 0;
}

int ShowCmpOrimQuorvaneOutGrp(void) {
  ShowEntry<CmpOrimQuorvaneOutGrpRow>();
  ShowInstance<CmpOrimQuorvaneOutGrpRow>(0, false);
  fflush(stdout);
  return 0;
}

int CmpOrimQuorvaneOutDebugOn(void) { return Debug<CmpOrimQuorvaneOutRow>(true); }
int CmpOrimQuorvaneOutDebugOff(void) { return Debug<CmpOrimQuorvaneOutRow>(false); }
int CmpOrimQuorvaneOutGrpDebugOn(void) { return Debug<CmpOrimQuorvaneOutGrpRow>(true); }
int CmpOrimQuorvaneOutGrpDebugOff(void) { return Debug<CmpOrimQuorvaneOutGrpRow>(false); }

}  // extern "C"

CMP_ORIM_DEVICE_ENTRY(CmpOrimQuorvane)
CMP_ORIM_DEVICE_ENTRY(CmpOrimQuorvaneOut)
CMP_ORIM_DEVICE_ENTRY(CmpOrimQuorvaneOutGrp)
