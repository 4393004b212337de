#pragma once
// One on-board fast input "D_FIN1": instance n (k = n - 1) is bit k + 4 of
// the first 16-bit word of the board FPGA's fast-input value, edge and
// filter registers, and interrupt source 0x100 << k. "Counter" is the
// interrupt controller's count of the input's interrupts; "Enable" and
// "Edge" keep the value last written and mirror it into the interrupt
// enable and the edge selection; "Value" and "FastFilter" are the
// register bits themselves.

#include <cstdint>

#include "IOGBase.h"

class CL_Kel7Uint32Par;
class CL_ObjVerwIdContr;
class CL_QuorvaneFInPar;
class CL_QuorvaneRegBit16Par;

class CL_QuorvaneFIn : public CL_IOGIn {
 public:
  static constexpr int32_t kTypLogAdr = 0x45000000;
  static constexpr int32_t kParAnzahl = 25;
  static constexpr int32_t kParValue = 0x45000001;
  static constexpr int32_t kParCounter = 0x4500000C;
  static constexpr int32_t kParEnable = 0x4500000D;
  static constexpr int32_t kParEdge = 0x4500000E;
  static constexpr int32_t kParFastFilter = 0x45000010;
  static constexpr int32_t kFirstBit = 4;

  CL_QuorvaneFIn(int32_t lLogAdr, CL_ObjVerwIdContr* pContr);
  ~CL_QuorvaneFIn() override;

  // Registers the five parameters; 0.
  int32_t InitAfterNewObject() override;
  void Cycle() override {}
  void Show() override;
  void ResetDiag() {}

  // The input's index k: instance - 1.
  int32_t Index() const;

 private:
  CL_QuorvaneRegBit16Par* m_pValue = nullptr;
  CL_Kel7Uint32Par* m_pCounter = nullptr;
  CL_QuorvaneFInPar* m_pEnable = nullptr;
  CL_QuorvaneFInPar* m_pEdge = nullptr;
  CL_QuorvaneRegBit16Par* m_pFastFilter = nullptr;
  // The count without the interrupt controller: no interrupt, none counted.
  uint32_t m_ulNoCounter = 0;
};
