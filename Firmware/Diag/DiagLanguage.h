#pragma once
// The language of the diagnosis texts as a parameter of the controller:
// 0 German (the default), 1 English. Writing it switches the manager's
// texts and, where a front display exists, the display's language.

#include <cstdint>

#include "Kel7NumPar.h"

class CL_DiagLanguage : public CL_Kel7Int32Par {
 public:
  CL_DiagLanguage();
  ~CL_DiagLanguage() override;

  int32_t SchreibPar(void* pBuffer) override;
  // -103 outside 0 to 1; else the display's answer (0 without display).
  int32_t SchreibLanguage(void* pValue);
  int32_t GibLanguage() const { return GibWert(); }
};
