#pragma once
// One analog input of the board ("A_IN", type byte 0x09): "Value" reads
// the raw 32-bit word of its input register in the FPGA's analog block.
// An input without register (another board type, no block) reads 0 and
// touches no memory.

#include <cstdint>

#include "Kel7ObjMitPar.h"

class CL_Kel7Int32Par;
class CL_Kel7StringPar;

class CL_IOAnalogIn : public CL_Kel7ObjMitPar {
 public:
  static constexpr int32_t kTyp = 0x09000000;
  static constexpr int32_t kParAnzahl = 2;
  static constexpr int32_t kParValue = 1;
  static constexpr int32_t kParName = 2;

  // ulRegister: the address of the input register, 0 for none.
  CL_IOAnalogIn(int32_t lLogAdr, CL_ObjVerwIdContr* pContr, uintptr_t ulRegister);
  ~CL_IOAnalogIn() override;

  void RegisterBaseParameter() override;
  void Show() override;
  int32_t LeseParAnalogValue(void* pBuffer);

  uintptr_t m_ulRegister;

 private:
  CL_Kel7Int32Par* m_pValue = nullptr;
  CL_Kel7StringPar* m_pName = nullptr;
};
