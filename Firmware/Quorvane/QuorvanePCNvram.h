#pragma once
// The board's battery-backed NVRAM behind the board FPGA's third PCI
// window: sized from the type plate's two modules, registered with the
// NVRAM controller as the board's segment and serving as that segment's
// memory test, which fails once after the board reported a power failure
// of the NVRAM.

#include <cstdint>

#include "EepromNvramBase.h"
#include "NvramTest.h"

// What the board FPGA object gives the window: whether it exists and is
// ready, its PCI function (with the third base-address register) and its
// type-plate EEPROM.
struct S_QuorvanePciFunction {
  uint32_t ulBar2;
};
struct S_QuorvanePCFpgaView {
  bool bExists;
  bool bReady;
  const S_QuorvanePciFunction* pPciDevice;
  CL_Eeprom* pEeprom;
};
// The board FPGA object as the window sees it: whether it exists and is
// ready, its PCI function's second window, its type-plate EEPROM (the
// board FPGA object links it). Tests hand in boards of their own.
struct CL_QuorvanePCNvramNeighbours {
  static S_QuorvanePCFpgaView (*m_pfnFpgaView)();
};

// Permitted NVRAM sizes in KB; index 1 is the fallback.
extern const int32_t QUORVANEP_ARRAY_NVRAM_SIZES[4];

class CL_QuorvanePCNvram : public CL_NvramTest, public CL_EepromNvramBase {
 public:
  static constexpr uint32_t kErrorNumber = 7;
  static constexpr int kPriority = 19;
  // Module 0 ends this far into the window; the window's size.
  static constexpr int32_t kModule0EndKb = 512;
  static constexpr uint32_t kWindowBytes = 0x100000;
  static constexpr uint32_t kDefaultOffset = 393216;
  static constexpr const char* kMarkerFile = "ide0:SimQvneP";
  static constexpr uint32_t kBatteryStateReg = 0xFFC;
  static constexpr uint8_t kPowerFail = 0x02;

  // Sizes, places and registers the board's segment.
  explicit CL_QuorvanePCNvram(int32_t lLogAdr);
  ~CL_QuorvanePCNvram() override;
  CL_QuorvanePCNvram(const CL_QuorvanePCNvram&) = delete;
  CL_QuorvanePCNvram& operator=(const CL_QuorvanePCNvram&) = delete;

  int Init() { return 0; }
  static char* GetBaseAddr() { return m_pBaseAddr; }
  void SetPowerFailBitState(bool b) { m_bPowerFailBitState = b; }
  // The board's report from bit 1 of its battery-state byte, read through
  // the register layer at the FPGA's register window (BAR1); none without.
  void TakePowerFailState(uintptr_t ulFpgaRegisters);
  // False without a ready FPGA; otherwise false once after a power
  // failure was reported.
  bool MemTestOk() override;
  CL_Eeprom* GetEepromRef() override;
  // The two modules from the plate; a sum not permitted (or a layout that
  // would leave the window) becomes 128 + 0 KB. 0.
  int32_t GetNvramSizeFromEeprom(CL_Eeprom* pEeprom) override;
  int32_t GetNvramSizeArrayLength() override { return 4; }
  int32_t GetNvramSizeOfIndex(int32_t lIndex) override;
  CL_ErrorController* GetErrorControllerBaseRef() override { return nullptr; }
  void Show();

  // Where module 0 of that size starts in the window.
  static uint32_t WindowOffset(int32_t lModule0Kb);

  uint32_t m_ulNvramSize = 262144;
  const S_QuorvanePciFunction* m_pPciDevice = nullptr;
  bool m_bPowerFailBitState = false;
  uint16_t m_wNvramSizeModule0 = 0;
  uint16_t m_wNvramSizeModule1 = 0;
  static char* m_pBaseAddr;
};

extern CL_QuorvanePCNvram* g_pQuorvanePCNvram;

extern "C" {
int QuorvanePCNvramDebugLowOn(void);
int QuorvanePCNvramDebugLowOff(void);
}
