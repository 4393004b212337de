// The bus master's terminals as the JTAG player's firmware update reaches
// them: the master (one for channel 0 made on hardware type 0 while none
// exists), a terminal's firmware word and the exchange of one pin byte
// over the master's service channel.
#include <new>

#include "GlobalSeams.h"
#include "JtagBusTerminals.h"
#include "QuorvaneHwType.h"
#include "TolbusPC.h"

namespace {

class CL_TolbusJtagTerminals final : public IJtagBusTerminals {
 public:
  CL_TolbusPC* BusMaster() override {
    if (g_pTolbusPC == nullptr && g_GlobalHwType == GLOBAL_HW_TYPE_0) {
      // A failed semaphore or task of the service channel throws: then
      // there is no master.
      try {
        new CL_TolbusPC(S_LogicalAddress{CL_TolbusPC::kModuleType, 0, 0});
      } catch (...) {
      }
    }
    return g_pTolbusPC;
  }
  int BusInterface() override { return g_pTolbusPC != nullptr ? g_pTolbusPC->GetChannel() + 1 : 0; }
  int32_t GetModulFirmware(int32_t lModule, uint16_t* puwFirmware, uint8_t ucTypeCode, double dTimeOutUs) override {
    CL_TolbusPC* p = BusMaster();
    if (p == nullptr) return -1151;
    return p->GetModulFirmware(lModule, puwFirmware, ucTypeCode, dTimeOutUs);
  }
  int32_t SendJtagSignal(int32_t lModule, uint8_t ucPins, uint8_t ucTypeCode, uint8_t* pucReturn) override {
    if (g_pTolbusPC == nullptr) return -1151;
    return g_pTolbusPC->SendJtagSignal(lModule, ucPins, ucTypeCode, pucReturn);
  }
};

IJtagBusTerminals* JtagBusTerminals() {
  static CL_TolbusJtagTerminals s_terminals;
  return &s_terminals;
}

}  // namespace

GLOBAL_SEAM_LINK(CL_JtagNeighbours, m_pfnJtagBusTerminals, &JtagBusTerminals);
