#include "Kel7ParZugriffe.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace {

using Children = std::vector<CL_Kel7ParZugriffe*>;

Children* newChildren() { return new (std::nothrow) Children(); }

// The registry's name for a packed address, or "".
const char* registryName(int32_t lLogAdr) {
  if (CL_Kel7Identifizierbar::m_pObjVerwRegistry == nullptr) return "";
  const char* pc = CL_Kel7Identifizierbar::m_pObjVerwRegistry->LeseName(
      CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr));
  return pc != nullptr ? pc : "";
}

}  // namespace

CL_Kel7ParZugriffe::CL_Kel7ParZugriffe(S_LogicalAddress stLogAdr, S_LogicalAddress stLogAdrBaseType)
    : CL_Kel7Identifizierbar(stLogAdr, stLogAdrBaseType), m_prwsetChildren(newChildren()) {}

CL_Kel7ParZugriffe::CL_Kel7ParZugriffe(S_LogicalAddress stLogAdr)
    : CL_Kel7Identifizierbar(stLogAdr), m_prwsetChildren(newChildren()) {}

CL_Kel7ParZugriffe::CL_Kel7ParZugriffe(int32_t lLogAdr)
    : CL_Kel7Identifizierbar(lLogAdr), m_prwsetChildren(newChildren()) {}

CL_Kel7ParZugriffe::~CL_Kel7ParZugriffe() { delete m_prwsetChildren; }

int32_t CL_Kel7ParZugriffe::ErmittleBitnummer(int) const { return 0; }
CL_Kel7ParZugriffe* CL_Kel7ParZugriffe::ErmittleInstanzVonLogAdr(int) { return nullptr; }
int32_t CL_Kel7ParZugriffe::InitAfterNewObject() { return 0; }
int32_t CL_Kel7ParZugriffe::InitAfterSetFatherObject() { return 0; }
int32_t CL_Kel7ParZugriffe::InitAfterSetParFirst() { return 0; }
int32_t CL_Kel7ParZugriffe::InitAfterSetPar() { return 0; }
int32_t CL_Kel7ParZugriffe::InitAfterIecProgLoaded() { return 0; }
void CL_Kel7ParZugriffe::ShowTab() {}
void CL_Kel7ParZugriffe::ShowParTab(int, int) {}
void CL_Kel7ParZugriffe::Cycle() {}
void CL_Kel7ParZugriffe::RTDataReadCycle() {}
void CL_Kel7ParZugriffe::RTDataWriteCycle() {}
void CL_Kel7ParZugriffe::IOMInCycle() {}

void CL_Kel7ParZugriffe::SetDiagCodeToChildren(int lDiagCode) {
  if (!m_bEnableSetDiagCodeToChildren || m_prwsetChildren == nullptr) return;
  for (CL_Kel7ParZugriffe* pChild : *m_prwsetChildren) pChild->SetDiagCodeToChildren(lDiagCode);
}

void CL_Kel7ParZugriffe::SetObjParent(CL_Kel7ParZugriffe* pParent) { m_pkel7parzugrParent = pParent; }

void CL_Kel7ParZugriffe::SetObjChildren(CL_Kel7ParZugriffe* pChild) {
  if (m_prwsetChildren == nullptr || pChild == nullptr) return;
  if (std::find(m_prwsetChildren->begin(), m_prwsetChildren->end(), pChild) == m_prwsetChildren->end())
    m_prwsetChildren->push_back(pChild);
}

int32_t CL_Kel7ParZugriffe::GetObjChildrenCount() const {
  return m_prwsetChildren != nullptr ? static_cast<int32_t>(m_prwsetChildren->size()) : 0;
}

// Writes at most 255 entries, each given by fn of a child; the number of
// children, -1 without a child set.
template <class T, class F>
static int32_t childAddresses(const Children* pChildren, T* pOut, F fn) {
  if (pChildren == nullptr) return -1;
  size_t n = std::min<size_t>(pChildren->size(), CL_Kel7ParZugriffe::kMaxChildrenLogAddr);
  for (size_t i = 0; pOut != nullptr && i < n; ++i) pOut[i] = fn((*pChildren)[i]);
  return static_cast<int32_t>(pChildren->size());
}

int32_t CL_Kel7ParZugriffe::GetObjChildrenLogAddr(int* plLogAdr) const {
  return childAddresses(m_prwsetChildren, plLogAdr, [](CL_Kel7ParZugriffe* p) { return p->GibLogAdr(); });
}

int32_t CL_Kel7ParZugriffe::GetObjChildrenLogAddr(S_LogicalAddress* pstLogAdr) const {
  return childAddresses(m_prwsetChildren, pstLogAdr, [](CL_Kel7ParZugriffe* p) { return p->GibStLogAdr(); });
}

int32_t CL_Kel7ParZugriffe::GetObjChildrenRef(CL_Kel7ParZugriffe** ppChildren, unsigned int ulSizeBytes) const {
  if (m_prwsetChildren == nullptr || ppChildren == nullptr) return -1;
  if (ulSizeBytes / sizeof(CL_Kel7ParZugriffe*) < m_prwsetChildren->size()) return -1;
  std::copy(m_prwsetChildren->begin(), m_prwsetChildren->end(), ppChildren);
  return 0;
}

void CL_Kel7ParZugriffe::ShowParentChildren() {
  printf("CL_Kel7ParZugriffe::Show\n========================\n");
  printf("eigene log Adr =0x%x\n", static_cast<unsigned>(m_lLogAdr));
  printf(" eigener Name  %s\n", registryName(m_lLogAdr));
  printf("m_pkel7parzugrParent =%p\n", static_cast<void*>(m_pkel7parzugrParent));
  printf("m_bEnableSetDiagCodeToChildren =%d\n", m_bEnableSetDiagCodeToChildren ? 1 : 0);
  if (m_pkel7parzugrParent != nullptr) {
    printf("m_pkel7parzugrParent->GibLogAdr() =0x%x\n", static_cast<unsigned>(m_pkel7parzugrParent->GibLogAdr()));
    printf("Name  %s\n", registryName(m_pkel7parzugrParent->GibLogAdr()));
  }
  printf("m_prwsetChildren =%p\n", static_cast<void*>(m_prwsetChildren));
  printf("m_prwsetChildren->entries() =%d\n", GetObjChildrenCount());
  if (m_prwsetChildren == nullptr) return;
  for (CL_Kel7ParZugriffe*& pChild : *m_prwsetChildren) {
    printf("prwcollectableintChildren =%p\n", static_cast<void*>(&pChild));
    printf("prwcollectableintChildren->value() =%p\n", static_cast<void*>(pChild));
    printf("pObj->log Adr =0x%x\n", static_cast<unsigned>(pChild->GibLogAdr()));
    printf("Name  %s\n", registryName(pChild->GibLogAdr()));
  }
}
