#include "Sercos3App.h"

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
