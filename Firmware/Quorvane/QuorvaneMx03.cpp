#include "QuorvaneMx03.h"

#include <new>

#include "Bios.h"
#include "Diag.h"
#include "GlobalSeams.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "PIC.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCNeighbours.h"
#include "QuorvanePCOrfbusQk1Serc.h"
#include "QuorvanePCResetWD.h"

CL_QuorvaneMx03* g_pQuorvaneMx03 = nullptr;

namespace {
using PN = CL_QuorvanePCNeighbours;

// The microcontroller's current temperatures; null without it.
int32_t* PicLM75() { return g_pPIC != nullptr ? &g_pPIC->GetCurrentLM75TemperatureRef()->lCurrent : nullptr; }
int32_t* PicBattery() { return g_pPIC != nullptr ? &g_pPIC->GetCurrentBatteryTemperatureRef()->lCurrent : nullptr; }
int32_t* PicCPU() { return g_pPIC != nullptr ? &g_pPIC->GetCurrentCPUTemperatureRef()->lCurrent : nullptr; }
}  // namespace

GLOBAL_SEAM_LINK(CL_QuorvanePCNeighbours, m_pfnPicLM75TemperatureRef, &PicLM75);
GLOBAL_SEAM_LINK(CL_QuorvanePCNeighbours, m_pfnPicBatteryTemperatureRef, &PicBattery);
GLOBAL_SEAM_LINK(CL_QuorvanePCNeighbours, m_pfnPicCPUTemperatureRef, &PicCPU);

CL_QuorvaneMx03::CL_QuorvaneMx03(int32_t lLogAdr)
    : CL_QuorvaneC(lLogAdr, "KZTx00C"), m_pBios(new (std::nothrow) CL_BiosKZTx00C()) {
  g_pQuorvaneMx03 = this;
  // The controller's module type, under which its I/O driver and the
  // power and temperature parameters name it.
  m_stLogicalAddressBaseType = CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(
      static_cast<int32_t>(0x82000000u | (static_cast<uint32_t>(lLogAdr) & 0x00FF0000u)));
}

CL_QuorvaneMx03::~CL_QuorvaneMx03() {
  if (g_pQuorvaneMx03 == this) g_pQuorvaneMx03 = nullptr;
}

int32_t CL_QuorvaneMx03::InitAfterNewObject() {
  const int32_t r = CL_QuorvaneC::InitAfterNewObject();
  Own(new (std::nothrow) CL_Kel7BoolPar(kParPowerOK, "AF", "PowerOK", this,
                                        Kel7Methode(&CL_Quorvane::GetPowerOk_N610M410M610), nullptr, this, nullptr));
  const struct {
    int32_t lLogAdr;
    const char* pcName;
    int32_t* (*pfnRef)();
  } kTemps[] = {
      {kParLM75Temp, "LM75Temp", PN::m_pfnPicLM75TemperatureRef},
      {kParBatteryTemp, "BatteryTemp", PN::m_pfnPicBatteryTemperatureRef},
      {kParCPUTemp, "CPUTemp", PN::m_pfnPicCPUTemperatureRef},
  };
  for (const auto& t : kTemps) {
    int32_t* pl = t.pfnRef != nullptr ? t.pfnRef() : nullptr;
    if (pl != nullptr)
      Own(new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, t.lLogAdr, "AD", t.pcName, this, pl, nullptr,
                                             nullptr, nullptr, nullptr));
    else
      Own(new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, 0, t.lLogAdr, "AD", t.pcName, this, nullptr,
                                             nullptr, nullptr, nullptr));
  }
  return r;
}

const char* CL_QuorvaneMx03::GetTypeName() { return GetHwTypeString(); }

uintptr_t CL_QuorvaneMx03::GetSerconRegBaseAddress() {
  const CL_QuorvanePCOrfbusQk1Serc* p = g_pQuorvanePCOrfbusQk1Serc;
  if (p == nullptr) return 0;
  return reinterpret_cast<uintptr_t>(p->m_pSercosReg != nullptr ? p->m_pSercosReg : p->m_pSercos3Reg);
}

uintptr_t CL_QuorvaneMx03::GetSerconDPMBaseAddress() {
  const CL_QuorvanePCOrfbusQk1Serc* p = g_pQuorvanePCOrfbusQk1Serc;
  if (p == nullptr) return 0;
  return reinterpret_cast<uintptr_t>(p->m_pSercosDpm != nullptr ? p->m_pSercosDpm : p->m_pSercos3Dpm);
}

void CL_QuorvaneMx03::ResetHardware() {
  if (g_pQuorvanePCResetWD != nullptr) g_pQuorvanePCResetWD->ResetQuorvaneM410610();
}

void CL_QuorvaneMx03::ShutDownHardware() {
  if (g_pQuorvanePCResetWD != nullptr) g_pQuorvanePCResetWD->ShutdownM410610();
}

void CL_QuorvaneMx03::SetDiag(S_DiagMessage* pMsg) {
  CL_QuorvaneC::SetDiag(pMsg);
  if (pMsg == nullptr || g_pDiag == nullptr) return;
  const S_LogicalAddress& st = pMsg->stSource;
  if (st.ulModuleType != kModuleType || st.ulInstance != m_stLogicalAddressBaseType.ulInstance ||
      g_pDiag->ConvertInternalCodeToErrorClass(pMsg->lCode) < 2)
    return;
  if (m_pIoDrvConnector != nullptr && CL_QuorvaneNeighbours::m_pfnSetResetDeviceDiagState != nullptr)
    CL_QuorvaneNeighbours::m_pfnSetResetDeviceDiagState(m_pIoDrvConnector, kDeviceDiagFlag, true);
}

CL_QuorvaneMx03* NewQuorvaneMx03(int32_t lLogAdr) {
  try {
    return new CL_QuorvaneMx03(lLogAdr);
  } catch (...) {
    return nullptr;
  }
}
