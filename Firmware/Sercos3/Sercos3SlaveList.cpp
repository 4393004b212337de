#include "Sercos3SlaveList.h"

#include <algorithm>

bool CL_Sercos3SlaveList::Remove(CL_Sercos3Slave* pSlave) {
  const auto it = std::find(m_apSlaves.begin(), m_apSlaves.end(), pSlave);
  if (it == m_apSlaves.end()) return false;
  m_apSlaves.erase(it);
  return true;
}
