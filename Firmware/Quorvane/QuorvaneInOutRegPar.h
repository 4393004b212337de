#pragma once
// A bit parameter on one bit of a 16-bit register of the board FPGA: as
// the framework's bit parameter, but every access goes through the
// register layer, and the write is a read-modify-write of the register
// with interrupts locked. A default is applied to the register at
// creation the same way; a read-only input register is never written.

#include <cstdint>

#include "Kel7Bit16Par.h"

class CL_QuorvaneRegBit16Par : public CL_Kel7Bit16Par {
 public:
  static constexpr int kNoDefault = -1;
  // Registers with the owner; puwRegister the register's address;
  // iDefault 1 sets the bit, 0 clears it, kNoDefault leaves it.
  CL_QuorvaneRegBit16Par(int lBit, int iDefault, int lLogAdr, const char* pcAccess, const char* pcName,
                         CL_Kel7ObjMitPar* pOwner, uint16_t* puwRegister);

  int32_t LesePar(void* pBuffer) override;
  // 1 sets the bit, any other value clears it.
  int32_t SchreibPar(void* pBuffer) override;
  void ShowProperties() override;

 private:
  void WriteBit(bool bSet);
};
