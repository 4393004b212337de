/*
 * Keeps the containers in a doubly linked list that owns them: Add makes them, Rem, RemAll and the
 * destructor delete them. An address occurs once at most, because Add first removes an old
 * container of that address. Offsets and totals are not stored but summed along the chain on each
 * call, so they follow changes of the list at once.
 */
#include "SercosDataContainerList.h"

#include <cstdio>
#include <new>

void CL_SercosDataContainer::Init(uint32_t uAddress, uint16_t uwSize) {
  m_uAddress = uAddress;
  m_uwSize = uwSize;
}

uint32_t CL_SercosDataContainer::GetOffset(uint16_t uwExtra) const {
  // The first container gives 0. With containers of 4 and 6 words before this one and uwExtra 2
  // the sum is (4 + 2) + (6 + 2) = 14.
  uint32_t u = 0;
  for (const CL_SercosDataContainer* p = m_pPrevious; p != nullptr; p = p->m_pPrevious) u += p->m_uwSize + uwExtra;
  return u;
}

void CL_SercosDataContainer::Show() const {
  std::printf("  address %u: %u words\n", static_cast<unsigned>(m_uAddress), static_cast<unsigned>(m_uwSize));
}

CL_SercosDataContainerList::~CL_SercosDataContainerList() { RemAll(); }

CL_SercosDataContainer* CL_SercosDataContainerList::Find(uint32_t uAddress) const {
  for (CL_SercosDataContainer* p = m_pFirst; p != nullptr; p = p->m_pNext)
    if (p->m_uAddress == uAddress) return p;
  return nullptr;
}

int CL_SercosDataContainerList::Count() const {
  int n = 0;
  for (const CL_SercosDataContainer* p = m_pFirst; p != nullptr; p = p->m_pNext) ++n;
  return n;
}

int32_t CL_SercosDataContainerList::Add(uint32_t uAddress, uint16_t uwSize) {
  // Done before the allocation, so after a result of -1 the address is absent from the list.
  Rem(uAddress);
  auto* p = new (std::nothrow) CL_SercosDataContainer;
  if (p == nullptr) return -1;
  p->Init(uAddress, uwSize);
  p->m_pPrevious = m_pLast;
  if (m_pLast != nullptr)
    m_pLast->m_pNext = p;
  else
    m_pFirst = p;
  m_pLast = p;
  return 0;
}

void CL_SercosDataContainerList::Rem(uint32_t uAddress) {
  CL_SercosDataContainer* p = Find(uAddress);
  if (p == nullptr) return;
  if (p->m_pPrevious != nullptr)
    p->m_pPrevious->m_pNext = p->m_pNext;
  else
    m_pFirst = p->m_pNext;
  if (p->m_pNext != nullptr)
    p->m_pNext->m_pPrevious = p->m_pPrevious;
  else
    m_pLast = p->m_pPrevious;
  delete p;
}

void CL_SercosDataContainerList::RemAll() {
  CL_SercosDataContainer* p = m_pFirst;
  while (p != nullptr) {
    // The successor must be fetched before the delete, since p cannot be read afterwards.
    CL_SercosDataContainer* pNext = p->m_pNext;
    delete p;
    p = pNext;
  }
  m_pFirst = m_pLast = nullptr;
}

uint32_t CL_SercosDataContainerList::GetSize(uint32_t uAddress, uint16_t uwExtra) const {
  const CL_SercosDataContainer* p = Find(uAddress);
  return p != nullptr ? p->m_uwSize + uint32_t{uwExtra} : 0;
}

uint32_t CL_SercosDataContainerList::GetTotalSize(uint16_t uwExtra) const {
  uint32_t u = 0;
  for (const CL_SercosDataContainer* p = m_pFirst; p != nullptr; p = p->m_pNext) u += p->m_uwSize + uwExtra;
  return u;
}

uint32_t CL_SercosDataContainerList::GetOffset(uint32_t uAddress, uint16_t uwExtra) const {
  const CL_SercosDataContainer* p = Find(uAddress);
  // For an absent address the total is the offset its container would get if it were appended now.
  return p != nullptr ? p->GetOffset(uwExtra) : GetTotalSize(uwExtra);
}

void CL_SercosDataContainerList::Show() const {
  std::printf(" data containers: %d\n", Count());
  for (const CL_SercosDataContainer* p = m_pFirst; p != nullptr; p = p->m_pNext) p->Show();
}
