#include "QuorvanePCEventContr.h"

#include <cstdio>

#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "QuorvanePCErrorContr.h"
#include "QuorvanePCFpga.h"
#include "regAccess.h"
#include "taskLib.h"

GLOBAL_SEAM_DEFINE(CL_QuorvanePCEventContrNeighbours, m_pfnTelegrammReceived, "CL_TolbusPC", 23,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvanePCEventContrNeighbours, m_pfnTb6MInReadTpEvent, "CL_Tb6MInContr", 23,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_QuorvanePCEventContrNeighbours, m_pfnMInContrCycle, "CL_QuorvaneMInContr", 17,
                   E_SeamNeed::WhenProviderBuilt);

CL_QuorvanePCEventContr* g_pQuorvanePCEventContr = nullptr;

namespace {
using N = CL_QuorvanePCEventContrNeighbours;
}  // namespace

CL_QuorvanePCEventContr::CL_QuorvanePCEventContr() { g_pQuorvanePCEventContr = this; }

CL_QuorvanePCEventContr::~CL_QuorvanePCEventContr() {
  if (g_pQuorvanePCEventContr == this) g_pQuorvanePCEventContr = nullptr;
}

int CL_QuorvanePCEventContr::Init() {
  m_bActivateEventProcessing = true;
  return 0;
}

void CL_QuorvanePCEventContr::ReadEventRegister() {
  if (!m_bActivateEventProcessing) return;
  const CL_QuorvanePCFpga* pFpga = g_pQuorvanePCFpga;
  if (pFpga == nullptr || pFpga->m_pEventReg == nullptr) {
    m_uwEventFlags = 0;
    return;
  }
  m_uwEventFlags = static_cast<uint16_t>(regRead32(&pFpga->m_pEventReg->lValue));
  if (m_uwEventFlags == 0) return;
  if ((m_uwEventFlags & kEventError) != 0 && g_pQuorvanePCErrorContr != nullptr)
    g_pQuorvanePCErrorContr->ReadErrorRegister();
  if ((m_uwEventFlags & kEventTelegramm) != 0 && N::m_pfnTelegrammReceived != nullptr) N::m_pfnTelegrammReceived();
}

void CL_QuorvanePCEventContr::ReadTpEvent() {
  if (!m_bActivateEventProcessing || m_uwEventFlags == 0) return;
  if ((m_uwEventFlags & kEventTouchProbe) != 0 && N::m_pfnMInContrCycle != nullptr) N::m_pfnMInContrCycle();
  if (N::m_pfnTb6MInReadTpEvent == nullptr) return;
  for (int32_t i = 0; i < 8; ++i)
    if ((m_uwEventFlags & (kEventTb6TpFirst << i)) != 0) N::m_pfnTb6MInReadTpEvent(i / 4, i % 4);
}

void CL_QuorvanePCEventContr::Show() {
  std::printf("CL_QuorvanePCEventContr::Show\n");
  std::printf("=============================\n");
  std::printf("m_uwEventFlags  = 0x%x\n", static_cast<unsigned>(m_uwEventFlags));
  std::printf("m_bActivateEventProcessing  = %s\n", m_bActivateEventProcessing ? "true" : "false");
}

void QuorvanePCEventDisable() {
  if (g_pQuorvanePCEventContr != nullptr) g_pQuorvanePCEventContr->m_bActivateEventProcessing = false;
}

void QuorvanePCEventStep() {
  if (CL_QuorvanePCEventContr* p = g_pQuorvanePCEventContr)
    p->ReadEventRegister();
  else
    QuorvanePCErrorEvent();
}

void QuorvanePCEventTpStep() {
  if (CL_QuorvanePCEventContr* p = g_pQuorvanePCEventContr) p->ReadTpEvent();
}

int ShowQuorvanePCEventContr(void) {
  CL_QuorvanePCEventContr* p = g_pQuorvanePCEventContr;
  if (p == nullptr) return -1;
  p->Show();
  return 0;
}

int DebugTestFuncQuorvanePCEventContr(int lValue, int lLevel) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(CL_QuorvanePCEventContr::kDebugComponent, CL_QuorvanePCEventContr::kDebugModule, lLevel, 1,
                            __LINE__, "%c", static_cast<char>(lValue));
  // A caller in a loop yields a tick every third call.
  if (g_ulGlobalDebugFunctionCounter > 2) {
    taskDelay(1);
    g_ulGlobalDebugFunctionCounter = 0;
  } else {
    g_ulGlobalDebugFunctionCounter++;
  }
  return lValue;
}
