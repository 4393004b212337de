#pragma once
// The board's digital output group "D_OUTG1": its 16-bit group word is
// the board FPGA's digital-output register, which the cam tracks and
// their group switch bit by bit with the group's switching delays. A
// diagnosis message of the group's type marks its device component's
// instance, and the acknowledgement clears that mark. Its three masks
// hold the outputs' diagnosis switches; the FPGA's status enables and the
// outputs' supply error follow them.

#include <cstdint>

#include "DiagProperties.h"
#include "IOGBase.h"
#include "IOGrpBase.h"

class CL_Kel7Par;

class CL_QuorvaneOutGrp : public CL_IOGOutGrp, public CL_IOGrpBase, public CL_DiagProperties {
 public:
  static constexpr int32_t kLogAdr = 0x3E010000;
  static constexpr int32_t kParAnzahl = 8;
  // The digital-output register in the board FPGA's window.
  static constexpr uintptr_t kDigOutOffset = 0x000;
  static constexpr uint32_t kModuleType = 0x803E;
  // The group's device component and the state its instance 0 gets.
  static constexpr uint32_t kCmpClassId = 0x2003;
  static constexpr uint32_t kDeviceDiagState = 0x200;
  // Switching delays of every output, in us.
  static constexpr uint32_t kDelayUs = 100;
  static constexpr int32_t kParBit0_15 = 0x3E000003;
  static constexpr int32_t kParDiagMask = 0x3E000004;
  static constexpr int32_t kParOpenloadDiagMsk = 0x3E000005;
  static constexpr int32_t kParOverloadDiagMsk = 0x3E000006;
  static constexpr int kDebugComponent = 9;
  static constexpr int kDebugModuleGrp = 1;
  static constexpr int kDebugModuleOut = 2;

  // Built by the output-group device component; publishes g_pQuorvaneOutGrp.
  CL_QuorvaneOutGrp();
  ~CL_QuorvaneOutGrp() override;

  // The delays, and the group word and the parameters once the board
  // FPGA was found.
  int32_t InitAfterNewObject() override;
  // The name its connector has in the configuration, where the registry
  // could not give it (below).
  int32_t InitAfterSetFatherObject() override;
  // The name and the output word.
  void Show() override;

  // Any message of the group's module type, whatever its address.
  void SetDiag(S_DiagMessage* pMsg) override;
  using CL_DiagProperties::SetDiag;
  void ResetDiag() override;

  // "Bit0_15" on the output word.
  int32_t ReadBit0_15(void* pBuffer);
  int32_t WriteBit0_15(void* pBuffer);
  // The masks' writes: the FPGA's enables become the AND of the diagnosis
  // mask and the fault's mask; the diagnosis mask also switches the
  // outputs' supply error (on unless 0).
  int32_t WriteDiagMask(void* pBuffer);
  int32_t WriteOverloadDiagMask(void* pBuffer);
  int32_t WriteOpenloadDiagMask(void* pBuffer);
  // All outputs off (the board object's reset of the I/O).
  static void ResetDigOut();

  uint16_t m_uwDiagmask = 0;
  uint16_t m_uwOverloadDiagmask = 0;
  uint16_t m_uwOpenloadDiagmask = 0;
  CL_Kel7Par* m_pParDiagMask = nullptr;
  CL_Kel7Par* m_pParOverloadDiagMsk = nullptr;
  CL_Kel7Par* m_pParOpenloadDiagMsk = nullptr;

 private:
  static void SetResetDeviceDiagState(bool bSet);
  CL_Kel7Par* m_pParBit0_15 = nullptr;
};

extern CL_QuorvaneOutGrp* g_pQuorvaneOutGrp;

extern "C" {
// Shell: the group, or "No g_pQuorvaneOutGrp!"; the debug log of the
// outputs and of the group; a raw 32-bit write of the output register.
int ShowQuorvaneOutGrp(void);
int QuorvaneOutDebugOn(void);
int QuorvaneOutDebugOff(void);
int QuorvaneOutGrpDebugOn(void);
int QuorvaneOutGrpDebugOff(void);
int SetOutputGroup(uint32_t ulValue);
}
