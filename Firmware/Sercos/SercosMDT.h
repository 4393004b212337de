#pragma once
// The master data telegram (MDT) of the Sercos II ring: one block in the
// chip's dual-port memory holding every slave's data from the slave's
// data offset on, with the drive control word at offset + 5 and the
// service info at offset + 6 (SercosDPMWords.h).

#include <cstdint>

#include "SercosTelegram.h"

class CL_ErrorController;
class CL_SercosHALStandIn;

class CL_SercosMDT : public CL_SercosTelegram {
 public:
  static constexpr int kErrNoChip = -468;

  // Binds the MDT to the chip's MDT block; faults go to pErrorContr.
  // 0, or kErrNoChip without chip access.
  int Init(CL_SercosHALStandIn* pHAL, CL_ErrorController* pErrorContr);

  uint16_t GetControlWord(uint32_t ulOffset) const { return ReadWord(ulOffset + SERCOS_MDT_CONTROL); }
  void SetControlWord(uint32_t ulOffset, uint16_t uw) const { WriteWord(ulOffset + SERCOS_MDT_CONTROL, uw); }
  uint16_t GetServiceInfo(uint32_t ulOffset) const { return ReadWord(ulOffset + SERCOS_MDT_SERVICE_INFO); }
  void SetServiceInfo(uint32_t ulOffset, uint16_t uw) const { WriteWord(ulOffset + SERCOS_MDT_SERVICE_INFO, uw); }
};
