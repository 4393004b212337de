#pragma once
// The board's touch-probe input group "M_ING": the sixteen probe lines as
// two bytes and one word, read from the board FPGA at the moment of the
// read. Its parameters belong to the generic input group's table (type
// byte 0x46), where it is built; it then takes its own type byte, 0x06.

#include <cstddef>
#include <cstdint>

#include "IOGBase.h"

class CL_Kel7Par;
class CL_Kel7ParZugriffe;
struct S_OBJVERW_CONFIGABLE_OBJECT;

class CL_QuorvaneMInGrp : public CL_IOGInGrp {
 public:
  static constexpr int32_t kLogAdrBuild = 0x46010000;
  static constexpr int32_t kTypLogAdr = 0x06000000;
  static constexpr int32_t kParAnzahl = 19;
  static constexpr int32_t kParBit0_7 = 0x46000001;
  static constexpr int32_t kParBit8_15 = 0x46000002;
  static constexpr int32_t kParBit0_15 = 0x46000003;

  // Registers the group's parameters at 0x46010000, then takes the type
  // byte of lTypLogAdr; publishes g_pQuorvaneMInGrp.
  CL_QuorvaneMInGrp(int32_t lTypLogAdr, const char* pcName);
  ~CL_QuorvaneMInGrp() override;

  int32_t InitAfterNewObject() override { return 0; }
  void Cycle() override {}
  void Show() override;
  void ResetDiag() {}

  // Byte 0, byte 1 and the low 16 bits of the probe lines.
  int32_t LeseParBit0_7(void* pBuffer);
  int32_t LeseParBit8_15(void* pBuffer);
  int32_t LeseParBit0_15(void* pBuffer);

  // The registry's factory: nothing on a board without the touch-probe
  // unit (the reason on the console).
  static CL_Kel7ParZugriffe* Neu(const S_OBJVERW_CONFIGABLE_OBJECT& stRow);

  int32_t m_lTypLogAdr;

 private:
  static constexpr int kPars = 3;
  int32_t Lese(int i, const void* pValue, size_t size, void* pBuffer);
  CL_Kel7Par* m_apPar[kPars] = {};
};

extern CL_QuorvaneMInGrp* g_pQuorvaneMInGrp;

extern "C" {
// Shell: the group, or "No g_pQuorvaneMInGrp!".
int ShowQuorvaneMInGrp(void);
}
