#include "SercosDataContainerList.h"

#include <cstdio>

int CL_SercosDataContainerList::Add(uint16_t uwWords) {
  if (m_lCount >= kMaxContainers) return kErrFull;
  m_auwWords[m_lCount++] = uwWords;
  return 0;
}

uint32_t CL_SercosDataContainerList::Words() const { return Offset(m_lCount); }

uint32_t CL_SercosDataContainerList::Offset(int i) const {
  if (i < 0 || i > m_lCount) return 0;
  uint32_t ul = 0;
  for (int k = 0; k < i; ++k) ul += m_auwWords[k];
  return ul;
}

void CL_SercosDataContainerList::Show() const {
  printf(" data containers: %d\n", m_lCount);
  for (int i = 0; i < m_lCount; ++i)
    printf("  %2d: offset %u, %u words\n", i, static_cast<unsigned>(Offset(i)), static_cast<unsigned>(m_auwWords[i]));
}
