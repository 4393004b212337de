#pragma once
// One analog output of the board ("A_OUT", type byte 0x52): "Value"
// (0 to 4095) goes raw into its output register in the FPGA's analog
// block; at the occasions its reset mode ("IOReset") selects, the I/O-area
// reset sets it to "ResetValue". An output without register keeps
// "Value" only and touches no memory.

#include <cstdint>

#include "IOAreaReset.h"
#include "Kel7ObjMitPar.h"

class CL_Kel7Int32Par;
class CL_Kel7StringPar;

class CL_IOAnalogOutPC : public CL_Kel7ObjMitPar, public CL_IOAreaReset {
 public:
  static constexpr int32_t kTyp = 0x52000000;
  static constexpr int32_t kParAnzahl = 4;
  static constexpr int32_t kParValue = 1;
  static constexpr int32_t kParIOReset = 2;
  static constexpr int32_t kParResetValue = 3;
  static constexpr int32_t kParName = 4;
  static constexpr int32_t kValueMin = 0;
  static constexpr int32_t kValueMax = 4095;
  static constexpr int32_t kValueInit = 2048;

  // ulRegister: the address of the output register, 0 for none.
  CL_IOAnalogOutPC(int32_t lLogAdr, CL_ObjVerwIdContr* pContr, uintptr_t ulRegister);
  ~CL_IOAnalogOutPC() override;

  int32_t InitAfterNewObject() override;
  void Cycle() override;
  void Show() override;
  void RegisterBaseParameter() override;
  // Writes "ResetValue" as a write of "Value" would.
  void ResetIO() override;
  void ResetDiag();
  // The write method of "Value": -103 outside 0 to 4095.
  int32_t SchreibParAnalogOutValue(void* pBuffer);

  uintptr_t m_ulOutputRegister;
  CL_Kel7Int32Par* m_pValuePar = nullptr;
  int32_t m_lResetValue = kValueInit;

 private:
  CL_Kel7Int32Par* m_pResetValuePar = nullptr;
  CL_Kel7StringPar* m_pName = nullptr;
};
