#pragma once
// One digital output point of an I/O module: "Value", "Active" and the
// two diagnosis switches are bits of the module's output-group words,
// "Status" its open-load and overload state. A diagnosis switch goes to
// the device through the module.

#include <cstdint>

#include "DiagProperties.h"
#include "IOGBase.h"

class CL_IOModule;
class CL_Kel7BitPar;
class CL_Kel7Bit16Par;
class CL_Kel7Int32Par;

class CL_IOModuleOut : public CL_IOGOut, public CL_DiagProperties {
 public:
  static constexpr int32_t kParAnzahl = 7;
  static constexpr int32_t kParValue = 1;
  static constexpr int32_t kParStatus = 2;
  static constexpr int32_t kParOpenloadDiagMsg = 4;
  static constexpr int32_t kParOverloadDiagMsg = 5;
  static constexpr int32_t kParActive = 6;

  explicit CL_IOModuleOut(S_LogicalAddress stLogAdr);
  CL_IOModuleOut(int32_t lLogAdr, CL_ObjVerwIdContr* pContr);
  ~CL_IOModuleOut() override;

  void RegisterBaseParameter() override;
  // Binds the bits once the group and its module are known; -1 (unbound
  // for good) without them or for a bit beyond the parameters' byte.
  int32_t InitAfterSetFatherObject() override;
  void ResetDiag() override;
  void Show() override;

  // Read method of "Status": 0..3 into the buffer; without module the
  // buffer stays as it is.
  int32_t GetStatus(void* pBuffer);
  // Write methods of the diagnosis switches: a byte of exactly 1 sets the
  // point's bit, any other clears it; the device transfer's result, -1
  // without module.
  int32_t WriteOpenloadDiagMask(void* pBuffer);
  int32_t WriteOverloadDiagMask(void* pBuffer);

  CL_IOModule* m_pIOModule = nullptr;
  CL_Kel7BitPar* m_pKel7BitParValue = nullptr;
  CL_Kel7BitPar* m_pKel7BitParActive = nullptr;
  CL_Kel7Bit16Par* m_pKel7BitParOpenloadDiagMsg = nullptr;
  CL_Kel7Bit16Par* m_pKel7BitParOverloadDiagMsg = nullptr;
  uint16_t m_uwBitMask = 0;

 private:
  CL_Kel7Int32Par* m_pParStatus = nullptr;
};
