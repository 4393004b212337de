#pragma once
// One touch-probe input "M_IN1" of the board: instance n (k = n - 1) is
// channel k of the board FPGA's touch-probe unit, bit k of its line,
// edge, start, flag and reset words and capture counter k. The generic
// touch-probe base keeps the capture; this class arms and disarms the
// channel and aligns its counter, in 10 us ticks, to the Sercos cycle.

#include <cstdint>

#include "IOMInBase.h"
#include "QuorvanePCTpHwCounter.h"

class CL_ObjVerwIdContr;

class CL_QuorvaneMIn : public CL_IOMInBase, public CL_QuorvanePCTpHwCounter {
 public:
  static constexpr int32_t kTypLogAdr = 0x48000000;
  static constexpr int32_t kParAnzahl = 25;
  static constexpr int32_t kParValue = 0x48000001;
  // The signal path of the board's inputs and the counter's tick.
  static constexpr double kIODelay = 0.00011;
  static constexpr double kCounterResolution = 0.00001;
  static constexpr uint32_t kCounterResolutionUs = 10;

  CL_QuorvaneMIn(int32_t lLogAdr, CL_ObjVerwIdContr* pContr);
  ~CL_QuorvaneMIn() override;

  // Binds "Value" to the channel's line and the counter to its capture
  // counter; 0.
  int32_t InitAfterNewObject() override;
  // The evaluation of a capture the channel flagged.
  void Cycle() override;
  using CL_IOMInBase::Cycle;
  void Show() override;
  void ResetDiag() {}

  // The aligned counter of the capture; 0 without a counter register.
  uint16_t GetCounter() override;
  void SetTPStartReg(uint16_t uwMaske) override;
  void SetResetTPReg(uint16_t uwMaske) override;
  // Arms channel k on the edge (positive: rising); the base's result
  // when it refuses, with no register touched; else 0.
  int32_t TPEdge(int32_t lIndex, int32_t lSourceAdr, int32_t lParVariant, bool bPositiveEdge, double dLowLimit,
                 double dHighLimit);

  // The input's index k: instance - 1.
  int32_t Index() const;
  // "Value": the channel's line, 0 or 1.
  int32_t LeseParValue(void* pBuffer);
};
