#include "AxisContr.h"

#include "Axis.h"
#include "AxisCtrl.h"
#include "AxisSm.h"
#include "SercosDiag.h"

CL_AxisContr::CL_AxisContr(int32_t lTypeLogAdr, int32_t lMaxAnzahl, uint32_t ulSelectionMask)
    : CL_SercosDeviceContr(lTypeLogAdr, lMaxAnzahl, ulSelectionMask) {}

CL_AxisContr::~CL_AxisContr() = default;

template <class F>
bool CL_AxisContr::ForAxes(int lLogAdr, F fn) {
  if (lLogAdr != 0 && (static_cast<uint32_t>(lLogAdr) & 0x00FF0000u) != 0) {
    auto* pAxis = dynamic_cast<CL_Axis*>(GetSercosDevice(lLogAdr));
    if (pAxis == nullptr) return false;
    fn(pAxis);
    return true;
  }
  for (int32_t i = 0; i <= GibLetzteObjIndex(); ++i) {
    auto* pAxis = dynamic_cast<CL_Axis*>(GetSercosDeviceAtIndex(i));
    if (pAxis != nullptr && !fn(pAxis)) break;
  }
  return true;
}

void CL_AxisContr::StopBySource(int lLogAdr, int32_t (CL_AxisCtrl::*pfn)()) {
  ForAxes(lLogAdr, [pfn](CL_Axis* p) {
    if (p->m_pAxisCtrl != nullptr) (p->m_pAxisCtrl->*pfn)();
    return true;
  });
}

void CL_AxisContr::SysSetControllerStop(int lLogAdr) { StopBySource(lLogAdr, &CL_AxisCtrl::SysSetControllerStop); }
void CL_AxisContr::SysResetControllerStop(int lLogAdr) {
  StopBySource(lLogAdr, &CL_AxisCtrl::SysResetControllerStop);
}
void CL_AxisContr::DiagSetControllerStop(int lLogAdr) { StopBySource(lLogAdr, &CL_AxisCtrl::DiagSetControllerStop); }
void CL_AxisContr::DiagResetControllerStop(int lLogAdr) {
  StopBySource(lLogAdr, &CL_AxisCtrl::DiagResetControllerStop);
}

bool CL_AxisContr::EveryAxisAnswers(int lLogAdr, bool (CL_AxisSm::*pfn)(), bool bWanted) {
  bool bAll = true;
  const bool bFound = ForAxes(lLogAdr, [&](CL_Axis* p) {
    if (p->m_pAxisSm == nullptr || (p->m_pAxisSm->*pfn)() == bWanted) return true;
    bAll = false;
    return false;
  });
  return bFound && bAll;
}

bool CL_AxisContr::TestAxisReady(int lLogAdr) { return EveryAxisAnswers(lLogAdr, &CL_AxisSm::GetAxisReady, true); }
bool CL_AxisContr::TestStateLTReady(int lLogAdr) {
  return EveryAxisAnswers(lLogAdr, &CL_AxisSm::TestStateLTReady, true);
}
bool CL_AxisContr::TestNotAxisReady(int lLogAdr) {
  return EveryAxisAnswers(lLogAdr, &CL_AxisSm::GetAxisReady, false);
}

bool CL_AxisContr::SetPriority(int32_t lPriority) {
  bool bAll = true;
  ForAxes(0, [&](CL_Axis* p) {
    if (p->m_pSercosDiag != nullptr && !p->m_pSercosDiag->SetPriority(lPriority)) bAll = false;
    return true;
  });
  return bAll;
}

void CL_AxisContr::Show() { ShowDevices("CL_AxisContr"); }
