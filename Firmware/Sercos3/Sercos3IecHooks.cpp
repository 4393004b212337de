#include "Sercos3IecHooks.h"

#include <cstdio>

#include "CM.h"
#include "CmpIoMgr.h"
#include "GlobalSeams.h"
#include "Quorvane.h"
#include "Sercos3.h"
#include "Sercos3Interrupt.h"
#include "SercosApp.h"
#include "SercosDevice.h"
#include "Vez2.h"

namespace {

// The I/O drivers of the Dx9 axes and the module type of their connectors.
constexpr CLASSID kClassIdDx9 = 0x2007;
constexpr uint16_t kModuleTypeDx9 = 0x8084;

// The library's states and the application state each phase step needs.
struct S_PhaseStep {
  uint16_t uwState;
  int32_t lRequiredAppState;
  int32_t lPhaseSet;
};
constexpr S_PhaseStep kPhaseSteps[] = {{8, 0, 0}, {9, 1, 1}, {10, 2, 2}, {21, 3, 3}, {31, 4, 4}};
constexpr int32_t kAppStateShutDown = 11;

const S_PhaseStep* PhaseStepOf(uint16_t uwState) {
  for (const S_PhaseStep& r : kPhaseSteps)
    if (r.uwState == uwState) return &r;
  return nullptr;
}

bool NoMaster(const char* pcName) {
  if (g_pSercos3 != nullptr) return false;
  printf("ERROR %s: g_pSercos3==NULL\n", pcName);
  return true;
}


}  // namespace

int32_t CL_Sercos3::WSMD_BeforeInitialize(int32_t lInstance) {
  printf("WSMD_BeforeInitialize: instance %d\n", static_cast<int>(lInstance));
  if (m_pSercos3Interrupt == nullptr) m_pSercos3Interrupt = new CL_Sercos3Interrupt();
  CL_Quorvane::SercosBusNotSync();
  return 0;
}

int32_t CL_Sercos3::WSMD_AfterInitialize() { return 0; }

int32_t CL_Sercos3::WSMD_BeforeSercosDoCycle(uint16_t uwState) {
  uwBeforeSercosDoCycleState = uwState;
  int32_t lAppState = -1;
  if (g_pSercosApp != nullptr) g_pSercosApp->ReadApplicationStatePar(&lAppState);
  if (uwState == 1) {
    if (g_pQuorvane != nullptr) g_pQuorvane->EnableQuorvanePCSercosInt();
    return 0;
  }
  const S_PhaseStep* pStep = PhaseStepOf(uwState);
  if (pStep == nullptr) return 0;
  if (lAppState != pStep->lRequiredAppState)
    return lAppState == kAppStateShutDown ? -static_cast<int32_t>(uwState) : static_cast<int32_t>(uwState);
  if (uwState == 21 && m_pSercos3Interrupt != nullptr) {
    m_pSercos3Interrupt->m_bEnabled = true;
    printf("RTP on Sercos3Interrupt ENABLED\n");
  }
  return 0;
}

int32_t CL_Sercos3::WSMD_AfterSercosDoCycle(uint16_t uwState) {
  if (uwState == uwBeforeSercosDoCycleState) return 0;
  if (uwState == 0 || uwState > 100) {
    CL_Quorvane::SercosBusNotSync();
    return 0;
  }
  if (uwState == 30) {
    CL_Quorvane::SercosBusSyncActivateDiag();
    return 0;
  }
  const S_PhaseStep* pStep = PhaseStepOf(uwState);
  if (pStep == nullptr) return 0;
  if (g_pSercosApp != nullptr) g_pSercosApp->WritePhaseSetPar(pStep->lPhaseSet);
  if (uwState == 21) CL_Quorvane::SercosBusSync();
  return 0;
}

int32_t CL_Sercos3::WSMD_FB_Exit() {
  if (m_pSercos3Interrupt != nullptr && m_pSercos3Interrupt->m_bEnabled) m_pSercos3Interrupt->m_bEnabled = false;
  if (g_pQuorvane != nullptr) g_pQuorvane->DisableQuorvanePCSercosInt();
  CL_Quorvane::SercosBusNotSync();
  return 0;
}

int32_t WSMD_BeforeInitializeIec(int32_t lInstance) {
  if (NoMaster("WSMD_BeforeInitializeIec")) return -1;
  return g_pSercos3->WSMD_BeforeInitialize(lInstance);
}

int32_t WSMD_AfterInitializeIec() {
  if (NoMaster("WSMD_AfterInitializeIec")) return -1;
  return g_pSercos3->WSMD_AfterInitialize();
}

int32_t WSMD_BeforeSercosDoCycleIec(uint16_t uwState) {
  if (NoMaster("WSMD_BeforeSercosDoCycleIec")) return -1;
  return g_pSercos3->WSMD_BeforeSercosDoCycle(uwState);
}

int32_t WSMD_AfterSercosDoCycleIec(uint16_t uwState) {
  if (NoMaster("WSMD_AfterSercosDoCycleIec")) return -1;
  return g_pSercos3->WSMD_AfterSercosDoCycle(uwState);
}

int32_t WSMD_FB_ExitIec() {
  if (NoMaster("WSMD_FB_ExitIec")) return -1;
  return g_pSercos3->WSMD_FB_Exit();
}

CL_Kel7ObjMitPar* WsmdFindDx9DeviceObject(tagIoConfigConnector* pConnector) {
  ICM* pCM = CL_Vez2::GetIComponentManagerRef();
  int lCount = 0;
  if (pCM == nullptr || !CL_Vez2::GetConnectorCountWithType(kModuleTypeDx9, &lCount)) return nullptr;
  for (int i = 0; i < lCount; i++) {
    CL_Kel7ObjMitPar* p = CL_Vez2::GetDriverInstanceObject(pCM, kClassIdDx9, i);
    if (p != nullptr && p->m_pConnector == pConnector) {
      printf("Connector found\n");
      return p;
    }
  }
  return nullptr;
}

GLOBAL_SEAM_DEFINE(CL_Sercos3IecHooksNeighbours, m_pfnWsmdFindDx9DeviceObject, "Dx9 axis driver", 12,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_LINK(CL_Sercos3IecHooksNeighbours, m_pfnWsmdFindDx9DeviceObject, WsmdFindDx9DeviceObject);

int32_t wsmd_configureslaveIec(tagWSMD_ConfigureSlaveStruct* pConfig) {
  if (pConfig == nullptr) return 0;
  CL_Kel7ObjMitPar* pObj = CL_Sercos3IecHooksNeighbours::m_pfnWsmdFindDx9DeviceObject != nullptr
                               ? CL_Sercos3IecHooksNeighbours::m_pfnWsmdFindDx9DeviceObject(pConfig->pConnector.get())
                               : nullptr;
  // The buffers and the mark are the device's own (a Dx9 axis's drive):
  // another device, or an axis without its drive, is not connected.
  auto* pDevice = dynamic_cast<CL_SercosDevice*>(pObj);
  if (pDevice == nullptr || !pConfig->bSlaveActive) return 0;
  tagWSMD_Management* pAT = pConfig->pAtManagement.get();
  tagWSMD_Management* pMDT = pConfig->pMdtManagement.get();
  if (!pDevice->TakeIecLibBuffers(pAT, pMDT)) return 0;
  printf("New connections set: AT 0x%.8x, MDT 0x%.8x\n", static_cast<unsigned>(pAT->pData.raw()),
         static_cast<unsigned>(pMDT->pData.raw()));
  return 0;
}
