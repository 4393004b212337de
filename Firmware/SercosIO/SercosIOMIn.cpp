#include "SercosIOMIn.h"

#include <cstdio>

CL_SercosIOMIn::CL_SercosIOMIn(int32_t lLogAdr, bool bRegister) : m_lLogAdr(lLogAdr), m_bRegister(bRegister) {}

void CL_SercosIOMIn::Show() {
  std::printf("SercosIOMIn LogAdr=0x%x Channel=%d Mode=%d\n", static_cast<unsigned>(m_lLogAdr),
              static_cast<int>(m_lChannel), static_cast<int>(m_lMode));
}

int32_t CL_SercosIOMIn::TPEdge(int32_t, int32_t, int32_t, bool, double, double) { return -1; }
int32_t CL_SercosIOMIn::TPReset(int32_t) { return -1; }
int32_t CL_SercosIOMIn::TPOff(int32_t) { return -1; }
