#include "CmpOrimTolbus.h"

#include "GlobalSeams.h"
#include "Kel7ObjMitPar.h"
#include "TolbusVQ5Enc1.h"

// Set by the module of each object's class once it is in the image.
GLOBAL_SEAM_DEFINE(CL_CmpOrimTolbusNeighbours, m_pfnNewPhyGeb, "CL_PhyGeb", 14, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimTolbusNeighbours, m_pfnNewTolbusPC, "CL_TolbusPC", 23, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimTolbusNeighbours, m_pfnNewTolbusVq5Dio, "CL_TolbusVq5Dio", 23,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimTolbusNeighbours, m_pfnNewTolbusVQ5Enc1, "CL_TolbusVQ5Enc1", 23,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimTolbusNeighbours, m_pfnNewTolbusVQ5Enc1X2, "CL_TolbusVQ5Enc1X2", 23,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimTolbusNeighbours, m_pfnNewTolbusVQ5Enc1X3, "CL_TolbusVQ5Enc1X3", 23,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_CmpOrimTolbusNeighbours, m_pfnNewTolbusVQ5Enc1X4, "CL_TolbusVQ5Enc1X4", 23,
                   E_SeamNeed::WhenProviderBuilt);

bool S_CmpOrimTolbusVQ5Enc1Row::OwnEventSupported(RTS_UI32 ulEvent) {
  return (ulEvent >= CL_CmpOrimBase::kEvtAxisCycle && ulEvent <= CL_CmpOrimBase::kEvtRTDataWriteCycle) ||
         ulEvent == CL_CmpOrimBase::kEvtWaitOnRealtimeDataReceiviedCycle ||
         ulEvent == CL_CmpOrimBase::kEvtVerifyRealtimeDataCycle;
}

// The terminal's two cycle steps, in the order the cycle posts them. An
// instance without terminal object lets a real-time event pass untraced.
bool S_CmpOrimTolbusVQ5Enc1Row::AfterEvent(EventParam* pEventParam, IoDrvInfo* pInfo) {
  if (pEventParam->ulProvider != kOwnProvider) return true;
  auto* pObj = pInfo != nullptr ? reinterpret_cast<CL_Kel7ObjMitPar*>(static_cast<uintptr_t>(pInfo->hSpecific))
                                : nullptr;
  auto* pTerminal = dynamic_cast<CL_TolbusVQ5Enc1*>(pObj);
  if (pTerminal == nullptr) return false;
  if (pEventParam->ulEvent == CL_CmpOrimBase::kEvtWaitOnRealtimeDataReceiviedCycle)
    (void)pTerminal->WaitOnRealtimeDataReceivied();
  else if (pEventParam->ulEvent == CL_CmpOrimBase::kEvtVerifyRealtimeDataCycle)
    pTerminal->VerifyRealtimeData();
  return true;
}

CMP_ORIM_DEVICE_ENTRY(CmpOrimPhyGeb, S_CmpOrimPhyGebRow)
CMP_ORIM_DEVICE_ENTRY(CmpOrimTolbusPC, S_CmpOrimTolbusPCRow)
CMP_ORIM_DEVICE_ENTRY(CmpOrimTolbusVq5Dio1, S_CmpOrimTolbusVq5Dio1Row)
CMP_ORIM_DEVICE_ENTRY(CmpOrimTolbusVq5DioT, S_CmpOrimTolbusVq5DioTRow)
CMP_ORIM_DEVICE_ENTRY(CmpOrimTolbusVQ5Enc1, S_CmpOrimTolbusVQ5Enc1Row)
CMP_ORIM_DEVICE_ENTRY(CmpOrimTolbusVQ5Enc1X2, S_CmpOrimTolbusVQ5Enc1X2Row)
CMP_ORIM_DEVICE_ENTRY(CmpOrimTolbusVQ5Enc1X3, S_CmpOrimTolbusVQ5Enc1X3Row)
CMP_ORIM_DEVICE_ENTRY(CmpOrimTolbusVQ5Enc1X4, S_CmpOrimTolbusVQ5Enc1X4Row)
