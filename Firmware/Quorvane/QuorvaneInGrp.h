#pragma once
// The on-board input group "D_ING1" (0x42010000): the digital inputs and
// the fast inputs as bytes and one word, each read from the board FPGA's
// registers at the moment of the read. The board's error register
// reports the input hardware's faults for this group's address.

#include <cstdint>

#include "IOGBase.h"

class CL_Kel7Par;
class CL_Kel7ParZugriffe;
struct S_OBJVERW_CONFIGABLE_OBJECT;

class CL_QuorvaneInGrp : public CL_IOGInGrp {
 public:
  static constexpr int32_t kLogAdr = 0x42010000;
  static constexpr int32_t kTypLogAdr = 0x42000000;
  static constexpr int32_t kParAnzahl = 19;
  static constexpr int32_t kParBit0_7 = 0x42000001;
  static constexpr int32_t kParBit8_15 = 0x42000002;
  static constexpr int32_t kParBit16_23 = 0x42000011;
  static constexpr int32_t kParBit0_23 = 0x42000004;

  // Publishes g_pQuorvaneInGrp.
  CL_QuorvaneInGrp();
  ~CL_QuorvaneInGrp() override;

  // Registers the four parameters; 0.
  int32_t InitAfterNewObject() override;
  void Cycle() override {}
  void Show() override;
  void ResetDiag() {}

  // Byte 0 and 1 of the digital inputs; byte 2 ORed with byte 0 of the
  // fast inputs; the fast inputs shifted by 16 ORed with the digital
  // inputs (32 bits each).
  int32_t LeseParInput07(void* pBuffer);
  int32_t LeseParInput815(void* pBuffer);
  int32_t LeseParInput1623(void* pBuffer);
  int32_t LeseParInput023(void* pBuffer);

  // The registry's factory: nothing on a board without the input blocks
  // (the reason on the console).
  static CL_Kel7ParZugriffe* Neu(const S_OBJVERW_CONFIGABLE_OBJECT& stRow);

 private:
  static constexpr int kPars = 4;
  CL_Kel7Par* m_apPar[kPars] = {};
};

extern CL_QuorvaneInGrp* g_pQuorvaneInGrp;

extern "C" {
// Shell: the group, or "No g_pQuorvaneInGrp!".
int ShowQuorvaneInGrp(void);
}
