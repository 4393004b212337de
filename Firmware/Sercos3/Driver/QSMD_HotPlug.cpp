// Slaves joining or leaving a running line: hot plug in CP4 and dropping
// slaves that vanished.

#include "QSMD.h"
#include "QSMD_Internal.h"

bool QSMD_IsHotplugSupported(QSMD_INSTANCE* prInst) { return prInst->rPriv.rHW_Init_Struct.boHotPlug == 1; }

uint32_t QSMD_HotPlug(QSMD_INSTANCE* prInst, QSMD_FUNC_STATE* prState, uint16_t*, uint16_t usCancel) {
  if (!QSMD_IsHotplugSupported(prInst)) return QSMD_HP_NOT_SUPPORTED;
  if (prInst->sQSMD_Phase != 4) return QSMD_WRONG_PHASE;
  if (prInst->usQSMD_Topology == QSMD_TOPOLOGY_RING) return QSMD_HP_NOT_IN_RING;
  prState->usStep = 0;
  prState->ulWaitTime = 0;
  if (usCancel == 1) return QSMD_HP_CANCELLED;
  // Taking a new slave into a running line is not supported yet: no line
  // end is offered to it.
  return QSMD_HP_NO_LINE_END;
}

uint32_t QSMD_HotUnplug(QSMD_INSTANCE* prInst) {
  if (prInst->sQSMD_Phase < 2) return QSMD_WRONG_PHASE;
  QSMD_DEVICE_LIST& d = prInst->rQSMD_DeviceList;
  const uint16_t n = d.usNumConfigDevs < QSMD_MAX_SLAVES ? d.usNumConfigDevs : QSMD_MAX_SLAVES;
  for (uint16_t s = 0; s < n; ++s)
    if (prInst->arDevStatus[s] == 0) d.ausTopologyPosition[s] = 0;
  return QSMD_NO_ERROR;
}

namespace {

// Clears the address word of both ports' hot-plug fields as sent.
uint32_t ClearHotPlugAddress(QSMD_INSTANCE* prInst) {
  uint8_t* img = prInst->rQSMD_HAL.prSERC_TX_Ram;
  if (img == nullptr) return QSMD_NO_ERROR;
  for (int port = 0; port < 2; ++port, img += qsmd::kHotPlugBytes) qsmd::Put16(img, 0);
  return QSMD_NO_ERROR;
}

}  // namespace

uint32_t QSMD_SetHP_Phase0(QSMD_INSTANCE* prInst) { return ClearHotPlugAddress(prInst); }
uint32_t QSMD_SetHP_Phase1(QSMD_INSTANCE* prInst) { return ClearHotPlugAddress(prInst); }
uint32_t QSMD_SetHP_Phase2(QSMD_INSTANCE* prInst) { return ClearHotPlugAddress(prInst); }
