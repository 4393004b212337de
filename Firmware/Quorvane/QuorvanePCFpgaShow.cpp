// The board FPGA object's console dumps: each field with its address, its
// offset from the window base and its value, for the blocks that exist.

#include <cstdio>

#include "EepromSpiBus.h"
#include "PciDevice.h"
#include "QuorvanePCFpga.h"
#include "regAccess.h"

namespace {

struct S_Field {
  const char* pcName;
  uint32_t ulOffset;  // in the block
  unsigned uWidth;    // bytes
  unsigned uCount;    // array entries
};

void Field(const void* pBlock, const S_Field& f) {
  const uintptr_t ulBase = CL_QuorvanePCFpga::m_pBaseAddr;
  for (unsigned i = 0; i < f.uCount; ++i) {
    const auto* p = static_cast<const volatile uint8_t*>(pBlock) + f.ulOffset + i * f.uWidth;
    const uintptr_t ul = reinterpret_cast<uintptr_t>(p);
    const uint32_t v = f.uWidth == 1 ? regRead8(p) : f.uWidth == 2 ? regRead16(p) : regRead32(p);
    char ac[48];
    if (f.uCount > 1)
      snprintf(ac, sizeof ac, "%s[%u]", f.pcName, i);
    else
      snprintf(ac, sizeof ac, "%s", f.pcName);
    printf("    %-28s 0x%08lX (+0x%03lX) = 0x%0*X\n", ac, static_cast<unsigned long>(ul),
           static_cast<unsigned long>(ul - ulBase), static_cast<int>(2 * f.uWidth), v);
  }
}

template <size_t N>
void Block(const char* pcTitle, const void* pBlock, const S_Field (&fields)[N]) {
  if (pBlock == nullptr) return;
  printf("  %s\n", pcTitle);
  for (const S_Field& f : fields) Field(pBlock, f);
}

constexpr S_Field kDigOut[] = {{"lValue", 0, 4, 1}, {"uwOpenload", 4, 2, 1}, {"uwOverload", 6, 2, 1},
                               {"uwEnableOpenloadStatus", 8, 2, 1}, {"uwEnableOverloadStatus", 0xA, 2, 1}};
constexpr S_Field kDigIn[] = {{"lValue", 0, 4, 1}, {"lFilter", 4, 4, 1}};
constexpr S_Field kFastDigIn[] = {{"lValue", 0, 4, 1}, {"lEdgeConfig", 4, 4, 1}, {"lFilter", 8, 4, 1}};
constexpr S_Field kDigMessIn[] = {{"lValue", 0, 4, 1},     {"lCaptureCounter", 0xD0, 4, 16}, {"lEdge", 0x140, 4, 1},
                                  {"lStart", 0x144, 4, 1}, {"lFlag", 0x148, 4, 1},           {"lReset", 0x14C, 4, 1}};
constexpr S_Field kMasterEnc[] = {{"lConfig", 0, 4, 1}, {"lStatus", 4, 4, 1},
                                  {"lSinCos", 8, 4, 1}, {"lInc", 0xC, 4, 1},
                                  {"lUartReceiveTransmit", 0x10, 4, 1}, {"lLineStatus", 0x14, 4, 1}};
constexpr S_Field kAnalog[] = {{"lConfig", 0, 4, 1},     {"lInput0", 0x10, 4, 1}, {"lInput1", 0x14, 4, 1},
                               {"lOutput0", 0x18, 4, 1}, {"lOutput1", 0x1C, 4, 1}};
constexpr S_Field kTolbusSlot[] = {
    {"uwDestAddSourceAdd", 0, 2, 1}, {"uwTypeFieldLengthField", 2, 2, 1}, {"uwDataWord", 4, 2, 14}};
constexpr S_Field kTolbus[] = {{"uwTolbusControl", 0, 2, 1}, {"uwTolbusError", 2, 2, 1},
                               {"uwServiceControl", 4, 2, 1}, {"uwServiceStatus", 6, 2, 1},
                               {"VqDioConfigError", 8, 2, 8}};
constexpr S_Field kMessIn[] = {{"lCaptureCounter", 0, 4, 16}, {"lEdge", 0x70, 4, 1}, {"lStart", 0x74, 4, 1},
                               {"lFlag", 0x78, 4, 1}, {"lReset", 0x7C, 4, 1}};
constexpr S_Field kError[] = {{"lEnable", 0, 4, 1}, {"lValue", 4, 4, 1}};
constexpr S_Field kEvent[] = {{"lValue", 0, 4, 1}};
constexpr S_Field kInterrupt[] = {{"lEnable", 0, 4, 1}, {"lFlag", 4, 4, 1}};
constexpr S_Field kPower[] = {{"lPower", 0, 4, 1}, {"lLed", 4, 4, 1}, {"lWatchdog", 8, 4, 1}, {"lSercSync", 0xC, 4, 1}};
constexpr S_Field kPIC[] = {{"ucTxRx", 0, 1, 1}, {"uwCtrlState", 1, 2, 1}, {"lKeyboard", 4, 4, 1},
                            {"ucPICEnvData", 8, 1, 1}, {"ucPICEnvState", 9, 1, 1}};
constexpr S_Field kValue32[] = {{"lValue", 0, 4, 1}};
constexpr S_Field kSercSyncII[] = {{"lConClkMin", 0, 4, 1}, {"lConClkMax", 4, 4, 1}, {"lDivClkCycle", 8, 4, 1},
                                   {"lDivClkCount", 0xC, 4, 1}, {"lSyncIIStatus", 0x10, 4, 1}};
constexpr S_Field kUpdateEeprom[] = {{"lFpgaUpdate", 0, 4, 1}, {"lEeprom", 4, 4, 1}};
constexpr S_Field kBattery[] = {{"ucBatteryState", 0, 1, 1}};

void Area(const char* pcTitle, const void* pArea) {
  if (pArea == nullptr) return;
  printf("  %s\n", pcTitle);
  for (int i = 0; i < QUORVANE_PC_FPGA_TOLBUS_NUMOF_TRANSMIT_RECEIVE_MODULS; ++i) {
    printf("   slot %d\n", i);
    for (const S_Field& f : kTolbusSlot)
      Field(static_cast<const uint8_t*>(pArea) + i * sizeof(QUORVANE_P_C_FPGA_TOLBUS_DATA_tag), f);
  }
}

void Channel(const CL_QuorvanePCFpga& o, int lChannel) {
  if (lChannel == 0) {
    Area("Tolbus0DataTransmit", o.m_pTolbus0DataTransmitReg);
    Area("Tolbus0DataReceive", o.m_pTolbus0DataReceiveReg);
    Block("Tolbus0", o.m_pTolbus0Reg, kTolbus);
  } else {
    Area("Tolbus1DataTransmit", o.m_pTolbus1DataTransmitReg);
    Area("Tolbus1DataReceive", o.m_pTolbus1DataReceiveReg);
    Block("Tolbus1", o.m_pTolbus1Reg, kTolbus);
  }
}

void MessIn(const CL_QuorvanePCFpga& o, int lIndex) {
  char ac[64];
  snprintf(ac, sizeof ac, "TolbusMessIn channel %d module %d", lIndex / 4, lIndex % 4);
  Block(ac, o.m_pTolbusMessInReg[lIndex], kMessIn);
}

}  // namespace

void CL_QuorvanePCFpga::Show() {
  printf("CL_QuorvanePCFpga::Show\n");
  if (m_pEeprom != nullptr) m_pEeprom->Show();
  printf("  m_pBaseAddr = 0x%08X\n  m_pEeprom = %p\n  m_ucPinOutCpld = 0x%X\n  m_bResetAfterFPGAUpdateNeeded = %d\n",
         m_pBaseAddr, static_cast<void*>(m_pEeprom), m_ucPinOutCpld, m_bResetAfterFPGAUpdateNeeded ? 1 : 0);
  Block("DigOut", m_pDigOutReg, kDigOut);
  Block("DigIn", m_pDigInReg, kDigIn);
  Block("FastDigIn", m_pFastDigInReg, kFastDigIn);
  Block("DigMessIn", m_pDigMessInReg, kDigMessIn);
  Block("MasterEnc", m_pMasterEncReg, kMasterEnc);
  Block("AnalogInOut", m_pAnalogInOutReg, kAnalog);
  Channel(*this, 0);
  Channel(*this, 1);
  for (int i = 0; i < kTolbusChannels * kTolbusMessInModules; ++i) MessIn(*this, i);
  Block("Error", m_pErrorReg, kError);
  Block("Event", m_pEventReg, kEvent);
  Block("Interrupt", m_pInterruptReg, kInterrupt);
  Block("PowerLedWatchdogSercSync", m_pPowerLedWatchdogSercSyncReg, kPower);
  Block("PIC", m_pPICReg, kPIC);
  Block("CanSwitch", m_pCanSwitchReg, kValue32);
  Block("OptionModule", m_pOptionModuleReg, kValue32);
  Block("SercSyncII", m_pSercSyncIIReg, kSercSyncII);
  Block("UpdateEeprom", m_pUpdateEepromReg, kUpdateEeprom);
  Block("Firmware", m_pFirmwareReg, kValue32);
  Block("BatteryState", m_pBatteryStateReg, kBattery);
  if (m_pCpldReg != nullptr) {
    const auto* p = reinterpret_cast<const uint8_t*>(m_pCpldReg);
    printf("  Cpld (memory) %p:", static_cast<const void*>(p));
    for (int i = 0; i < kCpldBytes; ++i) printf(" %02X", p[i]);
    printf("\n");
  }
  printf("  m_pPciDevice = %p\n  m_bReadyForUse = %d\n  m_usPinOutActivFpga = %u\n",
         static_cast<void*>(m_pPciDevice), m_bReadyForUse ? 1 : 0, m_usPinOutActivFpga);
  CL_QuorvanePCResetWD::Show();
}

void CL_QuorvanePCFpga::TolbusShow(int lMode) {
  printf("CL_QuorvanePCFpga::TolbusShow %d\n", lMode);
  const int lModules = kTolbusChannels * kTolbusMessInModules;
  if (lMode == 0) {
    Channel(*this, 0);
    Channel(*this, 1);
    for (int i = 0; i < lModules; ++i) MessIn(*this, i);
  } else if (lMode == 1 || lMode == 2) {
    Channel(*this, lMode - 1);
  } else if (lMode == 3) {
    if (m_pTolbus0DataTransmitReg != nullptr) {
      const auto* p = &m_pTolbus0DataTransmitReg->ServiceDataModulDataTransmit[0];
      const uint16_t uwTypeLength = regRead16(&p->uwTypeFieldLengthField);
      // The type is the word's low byte, the length its bits 8 to 12.
      printf("  service channel: dest/source 0x%04X type %u length %u\n", regRead16(&p->uwDestAddSourceAdd),
             uwTypeLength & 0xFFu, (uwTypeLength >> 8) & 0x1Fu);
      for (const S_Field& f : kTolbusSlot) Field(p, f);
    }
    Block("Tolbus0", m_pTolbus0Reg, kTolbus);
  } else if (lMode >= 11 && lMode <= 14) {
    MessIn(*this, lMode - 11);
  } else if (lMode >= 15 && lMode <= 20) {
    for (int i = 0; i < lModules; ++i) MessIn(*this, i);
  } else if (lMode >= 21 && lMode <= 24) {
    MessIn(*this, kTolbusMessInModules + lMode - 21);
  }
}

void ShowQuorvanePCFpga() {
  if (g_pQuorvanePCFpga != nullptr)
    g_pQuorvanePCFpga->Show();
  else
    printf("no board FPGA object\n");
}

void TolbusShow(int lMode) {
  if (g_pQuorvanePCFpga != nullptr) g_pQuorvanePCFpga->TolbusShow(lMode);
}
