#pragma once
// A boolean parameter mirrored into one bit of a 16-bit board FPGA word:
// the value stays in the parameter, so a read answers the last value
// written (also one other than 0 and 1), not the register; a write of 1
// sets the bit, any other value clears it. The default reaches the
// register only with the first write.

#include <cstdint>

#include "Kel7BoolPar.h"

class CL_QuorvaneFInPar : public CL_Kel7BoolPar {
 public:
  CL_QuorvaneFInPar(int32_t lBitNumber, uint16_t* puwRegister, bool bDefault, int32_t lLogAdr, const char* pcAccess,
                    const char* pcName, CL_Kel7ObjMitPar* pOwner);

  // The register's bit, then the value; 0.
  int32_t SchreibPar(void* pBuffer) override;
  void ShowProperties() override;

  int32_t m_lBitNumber;
  uint16_t* m_puwFPGARegister;
};
