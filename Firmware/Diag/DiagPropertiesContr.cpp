#include "DiagPropertiesContr.h"

#include <algorithm>
#include <cstdio>

#include "Diag.h"
#include "DiagProperties.h"

CL_DiagPropertiesContr* g_pDiagPropertiesContr = nullptr;

CL_DiagPropertiesContr::CL_DiagPropertiesContr() {
  if (g_pDiagPropertiesContr == nullptr) g_pDiagPropertiesContr = this;
  CL_DiagProperties::RegisterCreator();
}

CL_DiagPropertiesContr::~CL_DiagPropertiesContr() {
  if (g_pDiagPropertiesContr == this) g_pDiagPropertiesContr = nullptr;
}

void CL_DiagPropertiesContr::Register(const CL_DiagProperties* pProperties) {
  if (!m_bRegisterEnabled || pProperties == nullptr) return;
  auto* p = const_cast<CL_DiagProperties*>(pProperties);
  if (std::find(m_vecProperties.begin(), m_vecProperties.end(), p) != m_vecProperties.end()) return;
  auto it = std::upper_bound(m_vecProperties.begin(), m_vecProperties.end(), p,
                             [](const CL_DiagProperties* a, const CL_DiagProperties* b) { return a->compareTo(b) < 0; });
  m_vecProperties.insert(it, p);
  if (p->GetSetDiagInfo()) ++m_lNumOfSetDiagObjects;
}

void CL_DiagPropertiesContr::UnRegister(const CL_DiagProperties* pProperties) {
  auto it = std::find(m_vecProperties.begin(), m_vecProperties.end(), pProperties);
  if (it == m_vecProperties.end()) return;
  if ((*it)->GetSetDiagInfo()) --m_lNumOfSetDiagObjects;
  m_vecProperties.erase(it);
}

CL_DiagProperties* CL_DiagPropertiesContr::FindDiagProperties(int lLogAdr) const {
  if (lLogAdr == 0) return nullptr;
  for (auto it = m_vecProperties.rbegin(); it != m_vecProperties.rend(); ++it)
    if ((*it)->GetLogAdr() == lLogAdr) return *it;
  return nullptr;
}

void CL_DiagPropertiesContr::SetDiag(S_DiagMessage* pMsg) {
  if (pMsg == nullptr || g_pDiag == nullptr) return;
  int32_t lClass =
      pMsg->lKind == DIAG_KIND_USER_CLASS ? pMsg->lCode : g_pDiag->ConvertInternalCodeToDiagClass(pMsg->lCode);
  if (lClass < 2) return;
  // A properties object may not leave the register while it is walked:
  // both happen only in the diagnosis task and the boot task's set-up.
  for (size_t i = 0; i < m_vecProperties.size(); ++i) m_vecProperties[i]->SetDiag(pMsg);
}

void CL_DiagPropertiesContr::ResetDiag(S_DiagMessage*) {
  for (size_t i = 0; i < m_vecProperties.size(); ++i) m_vecProperties[i]->ResetDiag();
  for (size_t i = 0; i < m_vecProperties.size(); ++i) m_vecProperties[i]->ResetDiagEnd();
  CL_DiagProperties* p = FindDiagProperties(CL_Diag::kControllerLogAdr);
  if (p != nullptr) p->ResetParInit(CL_Diag::kControllerLogAdr);
}

int32_t CL_DiagPropertiesContr::GetNumOfSetDiagObjects() const {
  return static_cast<int32_t>(std::count_if(m_vecProperties.begin(), m_vecProperties.end(),
                                            [](const CL_DiagProperties* p) { return p->GetSetDiagInfo(); }));
}

void CL_DiagPropertiesContr::ShowAllDiagProperties() const {
  printf(" DiagPropertiesController \n");
  printf("==========================\n");
  for (size_t i = 0; i < m_vecProperties.size(); ++i) {
    printf("DiagProperties Nr: %d\n", static_cast<int>(i));
    m_vecProperties[i]->ShowProperties();
    printf("**************************\n");
  }
  int32_t lCount = GetNumOfSetDiagObjects();
  printf("Number of registered DiagProperties: %d\n", static_cast<int>(m_vecProperties.size()));
  printf("Number of SetDiagObjects : %s\n", lCount == m_lNumOfSetDiagObjects ? "correct " : "not correct ");
  printf("Membervariable m_lNumOfSetDiagObjects : %d\n", m_lNumOfSetDiagObjects);
  printf("CheckMethod : %d\n", lCount);
  fflush(stdout);
}

int ShowDiagProperties(void) {
  if (g_pDiagPropertiesContr == nullptr) return -1;
  g_pDiagPropertiesContr->ShowAllDiagProperties();
  return 0;
}
