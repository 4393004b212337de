#include "AxisContr.h"

#include <cstdio>
#include <type_traits>

#include "Axis.h"
#include "AxisCtrl.h"
#include "AxisSm.h"
#include "Diag.h"
#include "GlobalDebug.h"
#include "SercosDiag.h"

CL_AxisContr::CL_AxisContr(int32_t lTypeLogAdr, int32_t lMaxAnzahl, uint32_t ulSelectionMask)
    : CL_SercosDeviceContr(lTypeLogAdr, lMaxAnzahl, ulSelectionMask) {}

CL_AxisContr::~CL_AxisContr() = default;

template <class F>
bool CL_AxisContr::ForAxes(int lLogAdr, F fn) {
  if (lLogAdr != 0 && (static_cast<uint32_t>(lLogAdr) & 0x00FF0000u) != 0) {
    auto* pAxis = dynamic_cast<CL_Axis*>(GetSercosDevice(lLogAdr));
    if (pAxis == nullptr) return false;
    if constexpr (std::is_invocable_v<F, CL_Axis*, int32_t>)
      fn(pAxis, -1);
    else
      fn(pAxis);
    return true;
  }
  for (int32_t i = 0; i <= GibLetzteObjIndex(); ++i) {
    auto* pAxis = dynamic_cast<CL_Axis*>(GetSercosDeviceAtIndex(i));
    if (pAxis == nullptr) continue;
    bool bGoOn;
    if constexpr (std::is_invocable_v<F, CL_Axis*, int32_t>)
      bGoOn = fn(pAxis, i);
    else
      bGoOn = fn(pAxis);
    if (!bGoOn) break;
  }
  return true;
}

namespace {

constexpr int kComp = CL_AxisContr::kDebugComponent;
constexpr int kMod = CL_AxisContr::kDebugModule;
constexpr int kMask = static_cast<int>(0x80000000u);

#define AXISCONTR_DEBUG(level, ...)                                                    \
  do {                                                                                 \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                \
      CL_GlobalDebug::InsertM(kComp, kMod, level, kMask, __LINE__, __VA_ARGS__);       \
  } while (0)

bool Single(int lLogAdr) { return lLogAdr != 0 && (static_cast<uint32_t>(lLogAdr) & 0x00FF0000u) != 0; }

}  // namespace

void CL_AxisContr::ReportWrongAxisId(const char* pcName) const {
  if (g_pDiag == nullptr) return;
  char acText[64];
  std::snprintf(acText, sizeof acText, "Wrong Axis_ID %s", pcName);
  g_pDiag->InsertMsgText(kDiagWrongAxisId, GibLogAdr(), static_cast<E_GlobalMsgType>(kDiagWrongAxisIdType), acText);
}

void CL_AxisContr::StopBySource(int lLogAdr, int32_t (CL_AxisCtrl::*pfn)(), const char* pcName,
                                const char* pcSignature, bool bDiag) {
  AXISCONTR_DEBUG(8, "ENTRY %s\n", pcSignature);
  AXISCONTR_DEBUG(8, "lAxisId 0x%X\n", static_cast<unsigned>(lLogAdr));
  if (bDiag && !Single(lLogAdr)) AXISCONTR_DEBUG(8, "Alle Achsen \n");
  const bool bFound = ForAxes(lLogAdr, [&](CL_Axis* p, int32_t lSlot) {
    if (p->m_pAxisCtrl != nullptr) (p->m_pAxisCtrl->*pfn)();
    if (bDiag && Single(lLogAdr))
      AXISCONTR_DEBUG(8, "Axis with lAxisId 0x%X was found\n", static_cast<unsigned>(lLogAdr));
    if (bDiag && !Single(lLogAdr))
      AXISCONTR_DEBUG(8, "l: %d gef. Achsen LogAdr: 0x%X\n", static_cast<int>(lSlot),
                      static_cast<unsigned>(p->GibLogAdr()));
    return true;
  });
  if (!bFound) ReportWrongAxisId(pcName);
  if (bDiag) AXISCONTR_DEBUG(8, "EXIT  %s\n", pcName);
}

void CL_AxisContr::SysSetControllerStop(int lLogAdr) {
  StopBySource(lLogAdr, &CL_AxisCtrl::SysSetControllerStop, "SysSetControllerStop",
               "void CL_AxisContr::SysSetControllerStop(int)", false);
}
void CL_AxisContr::SysResetControllerStop(int lLogAdr) {
  StopBySource(lLogAdr, &CL_AxisCtrl::SysResetControllerStop, "SysResetControllerStop",
               "void CL_AxisContr::SysResetControllerStop(int)", false);
}
void CL_AxisContr::DiagSetControllerStop(int lLogAdr) {
  StopBySource(lLogAdr, &CL_AxisCtrl::DiagSetControllerStop, "DiagSetControllerStop",
               "void CL_AxisContr::DiagSetControllerStop(int)", true);
}
void CL_AxisContr::DiagResetControllerStop(int lLogAdr) {
  StopBySource(lLogAdr, &CL_AxisCtrl::DiagResetControllerStop, "DiagResetControllerStop",
               "void CL_AxisContr::DiagResetControllerStop(int)", true);
}

template <class F>
int32_t CL_AxisContr::UserStop(int lLogAdr, F fn) {
  const bool bSingle = Single(lLogAdr);
  int32_t lResult = bSingle ? -1 : 0;
  ForAxes(lLogAdr, [&](CL_Axis* p, int32_t lSlot) {
    const int32_t r = p->m_pAxisCtrl != nullptr ? fn(p->m_pAxisCtrl) : -1;
    if (bSingle) {
      lResult = r;
    } else {
      AXISCONTR_DEBUG(8, "l: %d gef. Achsen LogAdr: 0x%X\n", static_cast<int>(lSlot),
                      static_cast<unsigned>(p->GibLogAdr()));
    }
    return true;
  });
  return lResult;
}

int32_t CL_AxisContr::UserSetControllerStop(int lLogAdr, float fPercent) {
  AXISCONTR_DEBUG(8, "ENTRY %s\n", "INT32 CL_AxisContr::UserSetControllerStop(int, float)");
  AXISCONTR_DEBUG(8, "lAxisId 0x%X\n", static_cast<unsigned>(lLogAdr));
  return UserStop(lLogAdr, [&](CL_AxisCtrl* p) { return p->UserSetControllerStop(fPercent); });
}

int32_t CL_AxisContr::UserSetControllerStop2(int lLogAdr, double dPercent, double dSharePercent) {
  AXISCONTR_DEBUG(8, "ENTRY %s\n", "INT32 CL_AxisContr::UserSetControllerStop2(int, double, double)");
  AXISCONTR_DEBUG(8, "lAxisId 0x%X; %f; %f\n", static_cast<unsigned>(lLogAdr), dPercent, dSharePercent);
  return UserStop(lLogAdr, [&](CL_AxisCtrl* p) { return p->UserSetControllerStop2(dPercent, dSharePercent); });
}

int32_t CL_AxisContr::UserResetControllerStop(int lLogAdr) {
  AXISCONTR_DEBUG(8, "ENTRY %s\n", "INT32 CL_AxisContr::UserResetControllerStop(int)");
  AXISCONTR_DEBUG(8, "lAxisId 0x%X\n", static_cast<unsigned>(lLogAdr));
  return UserStop(lLogAdr, [](CL_AxisCtrl* p) { return p->UserResetControllerStop(); });
}

bool CL_AxisContr::TestControllerEnableNotSet(int lLogAdr) {
  AXISCONTR_DEBUG(5, "ENTRY %s\n", "bool CL_AxisContr::TestControllerEnableNotSet(int)");
  AXISCONTR_DEBUG(5, "lAxisId: 0x%X\n", static_cast<unsigned>(lLogAdr));
  bool bNoneEnabled = true;
  const bool bFound = ForAxes(lLogAdr, [&](CL_Axis* p) {
    uint8_t ucEnabled = 0;
    // The parameter is read where the axis registered it, else its logic
    // is asked directly.
    if (p->LesePar(kParControllerEnable, &ucEnabled) != 0) {
      ucEnabled = 0;
      if (p->m_pAxisCtrl != nullptr) p->m_pAxisCtrl->GetControllerEnable(&ucEnabled);
    }
    if (ucEnabled != 0) bNoneEnabled = false;
    return bNoneEnabled;
  });
  return bFound && bNoneEnabled;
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
