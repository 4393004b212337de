#pragma once
// A digital output group of an I/O module: "Bit0_7" and "Active0_7" are
// the low bytes of the module's output words, the two diagnosis masks the
// module's whole mask words, handed to the device when written. The
// group tells the module the address of its first output point.

#include <cstdint>

#include "DiagProperties.h"
#include "IOGBase.h"

class CL_IOModule;
class CL_Kel7Uint8Par;
class CL_Kel7Uint16Par;

class CL_IOModuleOutG : public CL_IOGOutGrp, public CL_DiagProperties {
 public:
  static constexpr int32_t kParAnzahl = 8;
  static constexpr int32_t kParBit07 = 1;
  static constexpr int32_t kParOpenloadDiagMsk = 5;
  static constexpr int32_t kParOverloadDiagMsk = 6;
  static constexpr int32_t kParActive07 = 7;

  explicit CL_IOModuleOutG(S_LogicalAddress stLogAdr);
  CL_IOModuleOutG(int32_t lLogAdr, CL_ObjVerwIdContr* pContr);
  ~CL_IOModuleOutG() override;

  void RegisterBaseParameter() override;
  int32_t InitAfterSetFatherObject() override;
  void ResetDiag() override;
  void Show() override;
  // The lowest packed address among the children of type lTyp (type byte
  // << 24), computed once; also the module's output-point base address
  // when the father is a module. 0 when none matches.
  int32_t GetChildMinLogAdr(int32_t lTyp);

  // Write methods of the mask parameters: the value stored (the
  // parameter's own code when refused), then handed to the device; 0
  // whatever the device answers, -1 without module.
  int32_t SetOpenloadDiagMsk(void* pBuffer);
  int32_t SetOverloadDiagMsk(void* pBuffer);

  int32_t m_lChildMinLogAdr = 0;
  CL_IOModule* m_pIOModule = nullptr;
  CL_Kel7Uint8Par* m_pParActive07 = nullptr;
  CL_Kel7Uint8Par* m_pParBit07 = nullptr;
  CL_Kel7Uint16Par* m_pParOpenloadDiagMsk = nullptr;
  CL_Kel7Uint16Par* m_pParOverloadDiagMsk = nullptr;

 private:
  int32_t SetDiagMsk(CL_Kel7Uint16Par* pPar, void* pBuffer, int32_t (CL_IOModule::*pfnWrite)());
};
