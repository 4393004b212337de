#include "Sercos3App.h"

#include <cstdio>
#include <cstring>

CL_Sercos3App* g_pSercos3App = nullptr;

CL_Sercos3App::CL_Sercos3App() { g_pSercos3App = this; }

CL_Sercos3App::~CL_Sercos3App() {
  if (g_pSercos3App == this) g_pSercos3App = nullptr;
}

// Stands in for starting the application task until the task exists.
int32_t CL_Sercos3App::Init() { return 0; }

int32_t CL_Sercos3App::WritePhaseSetPar(void* pBuffer) {
  uint32_t ul = 0;
  std::memcpy(&ul, pBuffer, sizeof(ul));
  if (ul > 4) return -103;
  m_ulPhaseSet = ul;
  return 0;
}

int32_t CL_Sercos3App::ReadApplicationStatePar(void* pBuffer) {
  std::memcpy(pBuffer, &m_eState, sizeof(m_eState));
  return 0;
}

void CL_Sercos3App::Show() {
  std::printf("CL_Sercos3App::Show()\n");
  std::printf("=====================\n");
  std::printf("m_bShutDownRequestForever = %d\n", m_bShutDownRequestForever);
  std::printf("m_bFirstStartupInProgress = %d\n", static_cast<bool>(m_bFirstStartupInProgress));
  std::printf("m_ulFirstStartupInProgressAnfTime = %u\n", m_ulFirstStartupInProgressAnfTime);
  std::printf("m_eState = %u\n", m_eState);
  std::printf("m_ulPhaseSet = %u\n", m_ulPhaseSet);
  std::printf("m_bResetUserPhaseError = %d\n", m_bResetUserPhaseError);
  std::printf("m_pSercos3 = 0x%08X\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_pSercos3)));
  std::printf("m_bErrShutDownRequest = %d\n", static_cast<bool>(m_bErrShutDownRequest));
  std::printf("m_eRingState = %d\n", m_eRingState);
}
