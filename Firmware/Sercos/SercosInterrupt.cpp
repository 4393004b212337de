#include "SercosInterrupt.h"

#include <initializer_list>

CL_SercosInterrupt* g_pSercosInterrupt = nullptr;

CL_SercosInterrupt::CL_SercosInterrupt() {
  m_semEndOfMDT = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
  m_semEndOfAT = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
  m_semEndOfCycle = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
}

CL_SercosInterrupt::~CL_SercosInterrupt() {
  for (SEM_ID s : {m_semEndOfMDT, m_semEndOfAT, m_semEndOfCycle})
    if (s != nullptr) semDelete(s);
}
