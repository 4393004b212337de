/*
 * Turns the board FPGA's interrupt sources on and off by changing bits in one shared enable word,
 * and prints that word. The word's address is looked up again for each call, so a call made before
 * an interrupt block is known changes nothing and still returns 0. The fast inputs take the same
 * path as the other sources once their number has become a mask.
 */
#include "QuorvanePCIntContrEnable.h"

#include <cstdio>

#include "QuorvanePCFpga.h"
#include "intLib.h"
#include "regAccess.h"

namespace {

// The enable word of the object's interrupt block (before the object, of
// the one the board start found), null without a block.
volatile uint32_t* EnableWord() {
  const uintptr_t ulBlock = CL_QuorvanePCFpga::GetInterruptReg();
  if (ulBlock == 0) return nullptr;
  return &reinterpret_cast<S_QuorvanePCFpgaInterrupt*>(ulBlock)->lEnable;
}

}  // namespace

int CL_QuorvanePCIntContrEnable::EnableInt(uint32_t ulMask, bool bEnable) {
  volatile uint32_t* pEnable = EnableWord();
  if (pEnable == nullptr) return 0;
  // The word is shared with every other source, at task and interrupt level.
  const int lKey = intLock();
  const uint32_t ulEnable = regRead32(pEnable);
  // The read above and this write must stay under one lock: a handler changing another bit in
  // between would have its change overwritten. Clearing 0x0100 in 0x0101 leaves 0x0001.
  regWrite32(pEnable, bEnable ? (ulEnable | ulMask) : (ulEnable & ~ulMask));
  intUnlock(lKey);
  return 0;
}

int CL_QuorvanePCIntContrEnable::EnableFastDigIn(int lInput, const uint8_t* pucValue) {
  // A null pointer disables, like a byte other than 1. lInput must be 0 to 3: 2 gives 0x0100 << 2
  // = 0x0400, while 4 would reach 0x1000, the analog source's bit.
  return EnableInt(QUORVANEINTCONTR_FAST_DIGIN0_INT << lInput, pucValue != nullptr && *pucValue == 1);
}

int CL_QuorvanePCIntContrEnable::GetEnableFastDigInIntBitNumber(int lInput) {
  // Input 2 gives 10, and 1 << 10 is its mask 0x0400. The 0 for other inputs is also the number of
  // bit 0x0001, so the result alone does not tell the two apart.
  return lInput >= 0 && lInput < kFastDigInInts ? kFastDigIn0BitNumber + lInput : 0;
}

void CL_QuorvanePCIntContrEnable::ShowInt() {
  static constexpr struct {
    const char* pcName;
    uint32_t ulMask;
  } kSources[] = {
      {"QUORVANEINTCONTR_SERCOS_INT0_INT", QUORVANEINTCONTR_SERCOS_INT0_INT},
      {"QUORVANEINTCONTR_SERCOS_INT1_INT", QUORVANEINTCONTR_SERCOS_INT1_INT},
      {"QUORVANEINTCONTR_NETX_INT_MSK", QUORVANEINTCONTR_NETX_INT_MSK},
      {"QUORVANEINTCONTR_ORIM_FIELDBUS0_INT", QUORVANEINTCONTR_ORIM_FIELDBUS0_INT},
      {"QUORVANEINTCONTR_ORIM_FIELDBUS1_INT", QUORVANEINTCONTR_ORIM_FIELDBUS1_INT},
      {"QUORVANEINTCONTR_FAST_DIGIN0_INT", QUORVANEINTCONTR_FAST_DIGIN0_INT},
      {"QUORVANEINTCONTR_FAST_DIGIN1_INT", QUORVANEINTCONTR_FAST_DIGIN1_INT},
      {"QUORVANEINTCONTR_FAST_DIGIN2_INT", QUORVANEINTCONTR_FAST_DIGIN2_INT},
      {"QUORVANEINTCONTR_FAST_DIGIN3_INT", QUORVANEINTCONTR_FAST_DIGIN3_INT},
      {"QUORVANEINTCONTR_FAST_ANALOG_INT", QUORVANEINTCONTR_FAST_ANALOG_INT},
  };
  printf("CL_QuorvanePCIntContrEnable::ShowInt()\n");
  const volatile uint32_t* pEnable = EnableWord();
  if (pEnable == nullptr) {
    printf("  lEnable: no interrupt block on this board\n");
    fflush(stdout);
    return;
  }
  // One read serves the whole list, so its lines agree even if a source is switched while
  // printing.
  const uint32_t ulEnable = regRead32(pEnable);
  printf("  lEnable = 0x%08X\n", ulEnable);
  for (const auto& s : kSources) printf("  %-36s %s\n", s.pcName, (ulEnable & s.ulMask) ? "aktiviert" : "deaktiviert");
  fflush(stdout);
}
