#include "CmpOrimTolbus.h"

#include "GlobalSeams.h"
#include "Kel7ObjMitPar.h"
#include "TolbusVQ5Enc1Itf.h"

// Set by the module of each object's class once it is in the image.
GLOBAL_SEAM_DEFINE(CL_CmpOrimTolbusNeighbours, m_pfnNewPhyGeb, "CL_PhyGeb", 14, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimTolbusNeighbours, m_pfnNewTolbusPC, "CL_TolbusPC", 23, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimTolbusNeighbours, m_pfnNewTolbusVq5Dio, "CL_TolbusVq5Dio", 23,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimTolbusNeighbours, m_pfnNewTolbusVQ5Enc1, "CL_TolbusVQ5Enc1Itf", 23,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimTolbusNeighbours, m_pfnNewTolbusVQ5Enc1X2, "CL_TolbusVQ5Enc1X2", 23,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimTolbusNeighbours, m_pfnNewTolbusVQ5Enc1X3, "CL_TolbusVQ5Enc1X3", 23,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimTolbusNeighbours, m_pfnNewTolbusVQ5Enc1X4, "CL_TolbusVQ5Enc1X4", 23,
                   E_SeamNeed::WhenProviderBuilt);

bool CmpOrimTolbusVQ5Enc1Row::OwnEventSupported(RTS_UI32 ulEvent) {
  return (ulEvent >= CL_CmpOrimBase::kEvtAxisCycle && ulEvent <= CL_CmpOrimBase::kEvtRTDataWriteCycle) ||
         ulEvent == CL_CmpOrimBase::kEvtWaitOnRealtimeDataReceiviedCycle ||
         ulEvent == CL_CmpOrimBase::kEvtVerifyRealtimeDataCycle;
}

// The terminal's two cycle steps, in the order the cycle posts them. An
// instance without terminal object lets a real-time event pass untraced.
bool CmpOrimTolbusVQ5Enc1Row::AfterEvent(EventParam* pEventParam, IoDrvInfo* pInfo) {
  if (pEventParam->ulProvider != kHooks.ulOwnProvider) return true;
  auto* pObj = pInfo != nullptr ? reinterpret_cast<CL_Kel7ObjMitPar*>(static_cast<uintptr_t>(pInfo->hSpecific))
                                : nullptr;
  auto* pTerminal = dynamic_cast<CL_TolbusVQ5Enc1Itf*>(pObj);
  if (pTerminal == nullptr) return false;
  if (pEventParam->ulEvent == CL_CmpOrimBase::kEvtWaitOnRealtimeDataReceiviedCycle)
    (void)pTerminal->WaitOnRealtimeDataReceivied();
  else if (pEventParam->ulEvent == CL_CmpOrimBase::kEvtVerifyRealtimeDataCycle)
    pTerminal->VerifyRealtimeData();
  return true;
}

CMP_ORIM_DEVICE_ENTRY(CmpOrimPhyGeb)
CMP_ORIM_DEVICE_ENTRY(CmpOrimTolbusPC)
CMP_ORIM_DEVICE_ENTRY(CmpOrimTolbusVq5Dio1)
CMP_ORIM_DEVICE_ENTRY(CmpOrimTolbusVq5DioT)
CMP_ORIM_DEVICE_ENTRY(CmpOrimTolbusVQ5Enc1)
CMP_ORIM_DEVICE_ENTRY(CmpOrimTolbusVQ5Enc1X2)
CMP_ORIM_DEVICE_ENTRY(CmpOrimTolbusVQ5Enc1X3)
CMP_ORIM_DEVICE_ENTRY(CmpOrimTolbusVQ5Enc1X4)
