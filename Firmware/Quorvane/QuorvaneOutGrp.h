#pragma once
// The board's digital output group "D_OUTG1": its 16-bit group word is
// the board FPGA's digital-output register, which the cam tracks and
// their group switch bit by bit with the group's switching delays.

#include <cstdint>

#include "IOGBase.h"
#include "IOGrpBase.h"

class CL_QuorvaneOutGrp : public CL_IOGOutGrp, public CL_IOGrpBase {
 public:
  static constexpr int32_t kLogAdr = 0x3E010000;
  static constexpr int32_t kParAnzahl = 8;
  // The digital-output register in the board FPGA's window.
  static constexpr uintptr_t kDigOutOffset = 0x000;
  // Switching delays of every output, in us.
  static constexpr uint32_t kDelayUs = 100;

  // Built by the output-group device component; publishes g_pQuorvaneOutGrp.
  CL_QuorvaneOutGrp();
  ~CL_QuorvaneOutGrp() override;

  // The delays, and the group word once the board FPGA was found.
  int32_t InitAfterNewObject() override;
};

extern CL_QuorvaneOutGrp* g_pQuorvaneOutGrp;
