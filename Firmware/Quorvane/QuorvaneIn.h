#pragma once
// One on-board digital input "D_IN1": instance n is line n of the board
// FPGA's digital-input block, bit (n - 1) mod 16 of 16-bit word
// (n - 1) / 16 of the value (read-only "Value") and of the filter switch
// ("Filter", switched on at creation). The input keeps no state: every
// access reads or writes the register at that moment.

#include <cstdint>

#include "IOGBase.h"

class CL_ObjVerwIdContr;
class CL_QuorvaneRegBit16Par;

class CL_QuorvaneIn : public CL_IOGIn {
 public:
  static constexpr int32_t kTypLogAdr = 0x44000000;
  static constexpr int32_t kParAnzahl = 25;
  static constexpr int32_t kParValue = 0x44000001;
  static constexpr int32_t kParFilter = 0x4400000B;

  CL_QuorvaneIn(int32_t lLogAdr, CL_ObjVerwIdContr* pContr);
  ~CL_QuorvaneIn() override;

  // Registers "Value" and "Filter" on the board FPGA's digital-input
  // block; 0.
  int32_t InitAfterNewObject() override;
  void Cycle() override {}
  void Show() override;
  void ResetDiag() {}

  // The input's index: instance - 1.
  int32_t Index() const;

 private:
  CL_QuorvaneRegBit16Par* m_pValue = nullptr;
  CL_QuorvaneRegBit16Par* m_pFilter = nullptr;
};
