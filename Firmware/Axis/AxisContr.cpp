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

void CL_AxisContr::SysSetControllerStop(int lLogAdr) {
  ForAxes(lLogAdr, [](CL_Axis* p) {
    if (p->m_pAxisCtrl != nullptr) p->m_pAxisCtrl->SysSetControllerStop();
    return true;
  });
}

void CL_AxisContr::SysResetControllerStop(int lLogAdr) {
  ForAxes(lLogAdr, [](CL_Axis* p) {
    if (p->m_pAxisCtrl != nullptr) p->m_pAxisCtrl->SysResetControllerStop();
    return true;
  });
}

void CL_AxisContr::DiagSetControllerStop(int lLogAdr) {
  ForAxes(lLogAdr, [](CL_Axis* p) {
    if (p->m_pAxisCtrl != nullptr) p->m_pAxisCtrl->DiagSetControllerStop();
    return true;
  });
}

void CL_AxisContr::DiagResetControllerStop(int lLogAdr) {
  ForAxes(lLogAdr, [](CL_Axis* p) {
    if (p->m_pAxisCtrl != nullptr) p->m_pAxisCtrl->DiagResetControllerStop();
    return true;
  });
}

bool CL_AxisContr::TestAxisReady(int lLogAdr) {
  bool bAll = true;
  const bool bFound = ForAxes(lLogAdr, [&](CL_Axis* p) {
    if (p->m_pAxisSm == nullptr || p->m_pAxisSm->GetAxisReady()) return true;
    bAll = false;
    return false;
  });
  return bFound && bAll;
}

bool CL_AxisContr::TestStateLTReady(int lLogAdr) {
  bool bAll = true;
  const bool bFound = ForAxes(lLogAdr, [&](CL_Axis* p) {
    if (p->m_pAxisSm == nullptr || p->m_pAxisSm->TestStateLTReady()) return true;
    bAll = false;
    return false;
  });
  return bFound && bAll;
}

bool CL_AxisContr::TestNotAxisReady(int lLogAdr) {
  bool bNone = true;
  const bool bFound = ForAxes(lLogAdr, [&](CL_Axis* p) {
    if (p->m_pAxisSm == nullptr || !p->m_pAxisSm->GetAxisReady()) return true;
    bNone = false;
    return false;
  });
  return bFound && bNone;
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
