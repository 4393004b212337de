#pragma once
// A touch-probe input group of an I/O module: "Bit0_7" and "Active0_7"
// are the low bytes of the module's touch-probe words.

#include <cstdint>

#include "DiagProperties.h"
#include "IOGBase.h"

class CL_Kel7Uint8Par;

class CL_IOModuleMInG : public CL_IOGInGrp, public CL_DiagProperties {
 public:
  static constexpr int32_t kParAnzahl = 19;

  explicit CL_IOModuleMInG(S_LogicalAddress stLogAdr);
  CL_IOModuleMInG(int32_t lLogAdr, CL_ObjVerwIdContr* pContr);
  ~CL_IOModuleMInG() override;

  void RegisterBaseParameter() override;
  int32_t InitAfterSetFatherObject() override;
  void ResetDiag() override;
  void Show() override;
  int32_t GetChildMinLogAdr(int32_t lTyp);

  int32_t m_lChildMinLogAdr = 0;
  CL_Kel7Uint8Par* m_pParActive07 = nullptr;
  CL_Kel7Uint8Par* m_pParBit07 = nullptr;
};
