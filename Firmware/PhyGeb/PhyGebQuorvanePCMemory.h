#pragma once
// The register access of a physical encoder on the board's master-encoder
// input (one 32-bit read of lSinCos, behind the A/D converter's sample
// point of the Sercos III cycle) or on a terminal channel (the counter
// and A/D bytes of this cycle's receive telegram). The sample is copied
// into one word laid out as lSinCos: byte 0 sine, byte 1 cosine, bytes 2
// and 3 the counter, low byte first; the base's pointers point into it.

#include <cstdint>

#include "PhyGebMemory.h"

class CL_PhyGebQuorvanePCMemory : public CL_PhyGebMemory {
 public:
  static constexpr uint32_t kConfigSinCos = 7;
  static constexpr int32_t kAdwMin = 2;
  static constexpr int32_t kAdwMax = 254;

  explicit CL_PhyGebQuorvanePCMemory(CL_PhyGeb* pPhyGeb);
  ~CL_PhyGebQuorvanePCMemory() override;

  void Show() override;
  bool Check() override;
  int32_t Position(bool& rbValid) override;
  int32_t Init() override;
  // True once the board's A/D converter holds this cycle's sample; true
  // at once off the board.
  bool WaitADCoverterReady();

  // The hardware position of a sample in 1/256 of a quarter period:
  // the counter gives the quarter, the phase angle the fraction in it.
  static int32_t Interpolate(uint16_t uwCounter, uint8_t ucSin, uint8_t ucCos, double* pdRest);

  uint8_t m_aucTmpIncSinCosReg[4] = {};
  uint32_t m_lLastSystemTimeMs = 0;
  double m_dSinCosIncRest = 0.0;
  uint8_t m_ucAdwSin = 0;
  uint8_t m_ucAdwCos = 0;
  uint16_t m_uwSinCosInc = 0;

 private:
  void TakeSample();
  bool OnBoard() const;
  int32_t InitBoard();
  int32_t InitTerminal();
};
