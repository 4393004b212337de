#pragma once
// The register of all diagnostic properties, kept in the properties'
// order (flagged objects first, then by packed address). The diagnosis
// task hands it each message of class 2 or higher and each
// acknowledgement.

#include <cstdint>
#include <vector>

#include "DiagMessage.h"

class CL_DiagProperties;

class CL_DiagPropertiesContr {
 public:
  // Becomes g_pDiagPropertiesContr unless there is one already.
  CL_DiagPropertiesContr();
  ~CL_DiagPropertiesContr();
  CL_DiagPropertiesContr(const CL_DiagPropertiesContr&) = delete;
  CL_DiagPropertiesContr& operator=(const CL_DiagPropertiesContr&) = delete;

  // Once per object, while registration is enabled.
  void Register(const CL_DiagProperties* pProperties);
  void UnRegister(const CL_DiagProperties* pProperties);
  // Searched from the end; null for 0 or when none has the address.
  CL_DiagProperties* FindDiagProperties(int lLogAdr) const;
  // Messages of class 2 or higher go to every object in register order.
  void SetDiag(S_DiagMessage* pMsg);
  // All ResetDiag, then all ResetDiagEnd, then the controller's texts.
  void ResetDiag(S_DiagMessage* pMsg);
  // A fresh count of the registered objects with the SetDiag-Info flag.
  int32_t GetNumOfSetDiagObjects() const;
  void ShowAllDiagProperties() const;

  int32_t entries() const { return static_cast<int32_t>(m_vecProperties.size()); }
  CL_DiagProperties* at(int32_t i) const { return m_vecProperties[static_cast<size_t>(i)]; }

  bool m_bRegisterEnabled = true;
  int32_t m_lNumOfSetDiagObjects = 0;

 private:
  std::vector<CL_DiagProperties*> m_vecProperties;
};

extern CL_DiagPropertiesContr* g_pDiagPropertiesContr;

extern "C" {
// Shell: every registered properties object and the counter check.
int ShowDiagProperties(void);
}
