#pragma once
// The C family of the PC-based boards: the Sercos III master core's
// interrupt comes through the board FPGA's interrupt controller, and the
// type plate's hardware code and serial number are parameters.

#include <cstdint>

#include "QuorvaneBoardPC.h"

class CL_QuorvaneC : public CL_QuorvanePC {
 public:
  static constexpr int32_t kParHWCode = 0x40;
  static constexpr int32_t kParSerialNumber = 0x41;
  static constexpr int kTypePlateTextLength = 21;

  // Becomes g_pQuorvaneC.
  CL_QuorvaneC(int32_t lLogAdr, const char* pcName);
  ~CL_QuorvaneC() override;

  // With a ready board FPGA: HW_Code and SerialNumber from the type plate;
  // then the board's start-up.
  int32_t InitAfterNewObject() override;
  const char* GetTypeName() override { return "C"; }
  // The Sercos III interrupt-0 bit, then the DMA bit.
  void EnableQuorvanePCSercosInt() override;
  void DisableQuorvanePCSercosInt() override;
  void Show() override;
};

extern CL_QuorvaneC* g_pQuorvaneC;

extern "C" {
// Shell: Show of the C board object, or "No g_pQuorvaneC!".
int QvcShow(void);
// The debug log's self-test of this module.
int DebugTestFuncQuorvaneC(int lValue, int lLevel);
}
