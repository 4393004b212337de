#pragma once
// The board's digital output group "D_OUTG1": its 16-bit group word is
// the board FPGA's digital-output register, which the cam tracks and
// their group switch bit by bit with the group's switching delays. A
// diagnosis message of the group's type marks its device component's
// instance, and the acknowledgement clears that mark.

#include <cstdint>

#include "DiagProperties.h"
#include "IOGBase.h"
#include "IOGrpBase.h"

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

  // Built by the output-group device component; publishes g_pQuorvaneOutGrp.
  CL_QuorvaneOutGrp();
  ~CL_QuorvaneOutGrp() override;

  // The delays, and the group word once the board FPGA was found.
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

 private:
  static void SetResetDeviceDiagState(bool bSet);
};

extern CL_QuorvaneOutGrp* g_pQuorvaneOutGrp;
