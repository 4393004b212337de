#pragma once
// The hardware layer of the Sercos III master driver: the only code that
// touches the master core in the board FPGA. Registers go through the
// register layer; the core's RAMs (service channel, transmit, receive) are
// memory and are reached by pointer. Every function is thin, takes no
// lock, allocates nothing and keeps no state but the HAL record and the
// three DMA collision counters.

#include <cstdint>

struct QSMD_INSTANCE;
struct QSMD_SIII_EVENT;

// The core's addresses as the caller gives them at initialisation.
struct QSMD_HAL_ADDR {
  uintptr_t ulSERC_Reg;      // register window
  uintptr_t ulSERC_SVC_Ram;  // register window + 0x4000
  uintptr_t ulSERC_TX_Ram;   // + 0x8000
  uintptr_t ulSERC_RX_Ram;   // + 0xC000
  uintptr_t ulSERC_Win1;     // + 0xE000, kept only
  uintptr_t ulSERC_Win2;     // + 0x18000, kept only
  uintptr_t ulSERC_DMA_Reg;  // board FPGA + 0xEA0; 0 when the board has no DMA engine
};

// Fills the address record of a core at its window base with the DMA block
// of the board FPGA at its base. An FPGA base of 0 means no FPGA and so no
// DMA block: the record holds 0 there, never the bare offset.
void QSMD_HAL_FillAddresses(QSMD_HAL_ADDR* prAddr, uintptr_t ulSerc3Base, uintptr_t ulFpgaBase);

// The IP driver's callbacks.
typedef int32_t (*QSMD_RAM_ALLOC_CB)(void* pvUserArg, uint32_t ulTxRamInUse, uint32_t ulTxRamSize,
                                     uint32_t ulRxRamInUse, uint32_t ulRxRamSize);
typedef int32_t (*QSMD_EVENT_CB)(void* pvUserArg, QSMD_SIII_EVENT* prEvent);
struct QSMD_DRIVER_CB {
  QSMD_RAM_ALLOC_CB fnRamAlloc;
  QSMD_EVENT_CB fnEvent;          // phase and IP-mode events
  QSMD_EVENT_CB fnTopologyEvent;  // ring break / ring closed, from the cycle
};

struct QSMD_HAL_STRUCT {
  volatile uint32_t* prSERC_Reg;  // reached through the register layer only
  uint8_t* prSERC_SVC_Ram;
  uint8_t* prSERC_TX_Ram;
  uint8_t* prSERC_RX_Ram;
  uint8_t* prSERC_Win1;
  uint8_t* prSERC_Win2;
  volatile uint32_t* prSERC_DMA_Reg;  // null without a DMA engine
  QSMD_HAL_ADDR rAddr2;               // the caller's second record
  uint32_t ulTxRamSize;
  uint32_t ulRxRamSize;
  uint32_t ulTxRamInUse;
  uint32_t ulRxRamInUse;
  uint16_t usIPTxRamP1Start;
  uint16_t usIPTxRamP1End;
  uint16_t usIPTxRamP2Start;
  uint16_t usIPTxRamP2End;
  uint16_t usIPRxRamP1Start;
  uint16_t usIPRxRamP1End;
  uint16_t usIPRxRamP2Start;
  uint16_t usIPRxRamP2End;
  // The instance this record belongs to (set by QSMD_Initialize).
  QSMD_INSTANCE* prInstance;
};

// Core registers (byte offsets in the register window).
enum : uint32_t {
  QSMD_REG_IDENT = 0x000,
  QSMD_REG_GCTRL = 0x004,
  QSMD_REG_INT0_ENABLE = 0x008,
  QSMD_REG_INT1_ENABLE = 0x00C,
  QSMD_REG_INT0_OUTCFG = 0x010,
  QSMD_REG_INT1_OUTCFG = 0x014,
  QSMD_REG_INT0_STATUS = 0x018,
  QSMD_REG_INT1_STATUS = 0x01C,
  QSMD_REG_PORT_CTRL = 0x020,
  QSMD_REG_PHASE = 0x024,
  QSMD_REG_TEL_STATUS_P1 = 0x028,
  QSMD_REG_TEL_STATUS_P2 = 0x02C,
  QSMD_REG_BUFFER_CTRL = 0x030,
  QSMD_REG_TCNT = 0x034,
  QSMD_REG_TIMER_CTRL = 0x038,
  QSMD_REG_CYCCLK_VALUE = 0x03C,
  QSMD_REG_TX_OVERHEAD = 0x040,
  QSMD_REG_RING_RUNTIME_P1 = 0x048,
  QSMD_REG_RING_RUNTIME_P2 = 0x04C,
  QSMD_REG_SVC_CTRL = 0x050,
  QSMD_REG_DTDIVCLK = 0x054,
  QSMD_REG_TNDIVCLK = 0x058,
  QSMD_REG_MII = 0x074,
  QSMD_REG_MAC_LOW = 0x080,
  QSMD_REG_MAC_HIGH = 0x084,
  QSMD_REG_IP_CTRL_P1 = 0x090,
  QSMD_REG_IP_STATUS_P1 = 0x092,
  QSMD_REG_IP_CTRL_P2 = 0x094,
  QSMD_REG_IP_STATUS_P2 = 0x096,
  QSMD_REG_IP_RXDESC_P1 = 0x098,
  QSMD_REG_IP_RXDESC_P2 = 0x09C,
  QSMD_REG_IP_RXSTACK_P1 = 0x0A0,
  QSMD_REG_IP_RXSTACK_P2 = 0x0A4,
  QSMD_REG_IP_TXSTACK_P1 = 0x0A8,
  QSMD_REG_IP_TXSTACK_P2 = 0x0AC,
  QSMD_REG_COUNTERS = 0x0C0,
  QSMD_REG_CYCLE_TEL_STATUS_P1 = 0x0E0,
  QSMD_REG_CYCLE_TEL_STATUS_P2 = 0x0E4,
  QSMD_REG_EVENTS = 0x100,
  QSMD_REG_TX_DESC = 0x200,
  QSMD_REG_TX_RAM_PTR = 0x240,
  QSMD_REG_RX_DESC = 0x280,
  QSMD_REG_RX_RAM_PTR = 0x2C0,
};
// DMA register block (byte offsets).
enum : uint32_t {
  QSMD_DMA_VR = 0x00,
  QSMD_DMA_CSR = 0x04,
  QSMD_DMA_ICR = 0x08,
  QSMD_DMA_ISR = 0x0C,
  QSMD_DMA_COUNT0 = 0x20,
  QSMD_DMA_LOCAL0 = 0x24,
  QSMD_DMA_PCI0 = 0x28,
  QSMD_DMA_TCSR0 = 0x2C,
  QSMD_DMA_COUNT1 = 0x30,
  QSMD_DMA_LOCAL1 = 0x34,
  QSMD_DMA_PCI1 = 0x38,
  QSMD_DMA_TCSR1 = 0x3C,
};

constexpr uint16_t QSMD_CORE_IDENT = 0x88CD;
constexpr uint32_t QSMD_DMA_VERSION = 4;
constexpr uint32_t QSMD_HAL_TX_RAM_SIZE = 8192;
constexpr uint32_t QSMD_HAL_RX_RAM_SIZE = 16384;
constexpr uint32_t QSMD_HAL_IP_RAM_SEG_SIZE = 0x100;
constexpr uint32_t QSMD_NUM_DESCRIPTORS = 16;
constexpr uint32_t QSMD_NUM_EVENT_REGS = 32;

// Ports: 1 P1, 2 P2, 3 both (P2's value in the high half).
enum QSMD_HAL_IP_PORT : uint16_t { QSMD_HAL_PORT1 = 1, QSMD_HAL_PORT2 = 2, QSMD_HAL_PORT_BOTH = 3 };

// Port control bits.
constexpr uint32_t QSMD_PORT_MODE_MASK = 0x7;
constexpr uint32_t QSMD_PORT_MODE_NONE = 4;
constexpr uint32_t QSMD_PORT_DESC_UNIT = 0x100;
constexpr uint32_t QSMD_PORT_DESC_UNIT2 = 0x200;
constexpr uint32_t QSMD_PORT_LINK_P1 = 1u << 18;
constexpr uint32_t QSMD_PORT_LINK_P2 = 1u << 19;

// One port's communication counters.
struct QSMD_HAL_COMM_COUNTER {
  uint16_t usHeader[2];  // 16, 16; 0, 0 for an unknown port
  uint16_t usFramesRxOK;
  uint16_t usFramesTxOK;
  uint16_t usFCSErrors;
  uint16_t usAlignmentErrors;
  uint16_t usDiscardResRxBuf;
  uint16_t usDiscardColRxBuf;
  uint16_t usIPChViolation;
  uint16_t usSercosError;
};

struct QSMD_HAL_RAM_ALLOC {
  uint32_t ulTxRamInUse;
  uint32_t ulTxRamSize;
  uint32_t ulRxRamInUse;
  uint32_t ulRxRamSize;
};

struct QSMD_HAL_CON_STATUS {
  uint16_t usNumAddrP1;
  uint16_t usNumAddrP2;
  uint16_t usTopology;
  uint16_t usLinkP1;
  uint16_t usLinkP2;
  int16_t sPhase;
};

extern "C" {
// DMA starts found busy; longest busy wait seen, in polls; the poll limit.
extern int g_iQSMD_DMA_collision;
extern int g_iQSMD_DMA_collision_count;
extern int g_iQSMD_DMA_collision_max;
// Shell: sets the poll limit when lMax is positive (at most 1,000,000
// polls: the wait runs with the caller's interrupt or task held); returns
// the limit in force.
int s3DmaCollisionMax(int lMax);
}

bool QSMD_HAL_CheckVersion(QSMD_HAL_STRUCT* prHal);
void QSMD_HAL_GetIdentification(QSMD_HAL_STRUCT* prHal, uint16_t* pusRelease, uint16_t* pusVersion,
                                uint16_t* pusTest, uint16_t* pusIdent, uint16_t* pusBits13_15);
void QSMD_HAL_IntControl(QSMD_HAL_STRUCT* prHal, uint32_t ulMask, bool boInt0, bool boInt1, uint32_t ulOutConfig);
void QSMD_HAL_GetIntControl(QSMD_HAL_STRUCT* prHal, bool boInt0, uint32_t* pulMask, uint32_t* pulOutConfig);
uint32_t QSMD_HAL_GetInterrupt(QSMD_HAL_STRUCT* prHal, bool boInt0, bool boInt1);
void QSMD_HAL_ClearInterrupt(QSMD_HAL_STRUCT* prHal, bool boInt0, bool boInt1, uint32_t ulMask);
void QSMD_HAL_GetPhase(QSMD_HAL_STRUCT* prHal, uint16_t* pusPhase, uint16_t* pusSwitch);
void QSMD_HAL_CtrlSystemCounter(QSMD_HAL_STRUCT* prHal, bool boOn);
void QSMD_HAL_CtrlCYCCLKInput(QSMD_HAL_STRUCT* prHal, uint16_t usOn);
void QSMD_HAL_ConfigCONCLK(QSMD_HAL_STRUCT* prHal, bool boEnable, bool boOptionA, bool boOptionB);
uint32_t QSMD_HAL_ConfigDIVCLK(QSMD_HAL_STRUCT* prHal, bool boEnable, bool boOptionA, bool boOptionB, bool boOutput,
                               uint32_t ulPulses, uint32_t ulPeriodNs, uint32_t ulStartNs);
void QSMD_HAL_ConfigCYCCLK(QSMD_HAL_STRUCT* prHal, bool boModeA, bool boModeB, bool boModeC, uint32_t ulValue);
void QSMD_HAL_CtrlDescriptorUnit(QSMD_HAL_STRUCT* prHal, bool boOn, bool boSecond);
uint32_t QSMD_HAL_GetTelegramStatus(QSMD_HAL_STRUCT* prHal, uint16_t usPort);
void QSMD_HAL_ClearTelegramStatus(QSMD_HAL_STRUCT* prHal, uint32_t ulMask, uint16_t usPort);
// The telegram status the core latched for its last complete cycle (bits
// 0..15) and that cycle's number (bits 16..31); no reader clears it.
uint32_t QSMD_HAL_GetCycleTelegramStatus(QSMD_HAL_STRUCT* prHal, uint16_t usPort);
uint32_t QSMD_HAL_GetRingRuntimeMeasure(QSMD_HAL_STRUCT* prHal, uint16_t usPort);
void QSMD_HAL_SetSVCPort(QSMD_HAL_STRUCT* prHal, uint16_t usPort);
void QSMD_HAL_SwitchBuffer(QSMD_HAL_STRUCT* prHal, uint32_t ulValue);
bool QSMD_HAL_GetBufferState(QSMD_HAL_STRUCT* prHal, bool boTx, bool boRx, uint16_t usPort);
void QSMD_HAL_ReadBlock(QSMD_HAL_STRUCT* prHal, void* pvDest, const void* pvSrc, uint32_t ulWords);
void QSMD_HAL_WriteBlock(QSMD_HAL_STRUCT* prHal, void* pvDest, const void* pvSrc, uint32_t ulWords);
void QSMD_HAL_SetTxDescriptor(QSMD_HAL_STRUCT* prHal, uint16_t usIndex, uint32_t a, uint32_t b, uint32_t c,
                              uint32_t d, uint32_t e);
void QSMD_HAL_SetRxDescriptor(QSMD_HAL_STRUCT* prHal, uint16_t usIndex, uint32_t a, uint32_t b, uint32_t c,
                              uint32_t e);
void QSMD_HAL_SetTxRamPointer(QSMD_HAL_STRUCT* prHal, uint16_t usTelegram, uint16_t usPointer, uint32_t ulValue);
void QSMD_HAL_SetRxRamPointer(QSMD_HAL_STRUCT* prHal, uint16_t usTelegram, uint16_t usPointer, uint32_t ulValue);
void QSMD_HAL_GetCommCounter(QSMD_HAL_STRUCT* prHal, uint16_t usPort, QSMD_HAL_COMM_COUNTER* prOut);
uint32_t QSMD_HAL_GetCounter_FramesRxOK(QSMD_HAL_STRUCT* prHal);
uint32_t QSMD_HAL_GetCounter_FramesTxOK(QSMD_HAL_STRUCT* prHal);
uint32_t QSMD_HAL_GetCounter_FCSErrors(QSMD_HAL_STRUCT* prHal);
uint32_t QSMD_HAL_GetCounter_AlignmentErrors(QSMD_HAL_STRUCT* prHal);
uint32_t QSMD_HAL_GetCounter_DiscardResRxBuf(QSMD_HAL_STRUCT* prHal);
uint32_t QSMD_HAL_GetCounter_DiscardColRxBuf(QSMD_HAL_STRUCT* prHal);
uint32_t QSMD_HAL_GetCounter_IPChViolation(QSMD_HAL_STRUCT* prHal);
uint32_t QSMD_HAL_GetCounter_SercosError(QSMD_HAL_STRUCT* prHal);
void QSMD_HAL_ResetCounter_SercosError(QSMD_HAL_STRUCT* prHal, uint16_t usPort);
uint16_t QSMD_HAL_ReadMiiPhy(QSMD_HAL_STRUCT* prHal, uint16_t usPhy, uint16_t usReg);
void QSMD_HAL_WriteMiiPhy(QSMD_HAL_STRUCT* prHal, uint16_t usPhy, uint16_t usReg, uint16_t usValue);
void QSMD_HAL_SetMacAddress(QSMD_HAL_STRUCT* prHal, const uint8_t* pucMac);
void QSMD_HAL_GetMacAddress(QSMD_HAL_STRUCT* prHal, uint8_t* pucMac);
uint32_t QSMD_HAL_PutIPControlRegister(QSMD_HAL_STRUCT* prHal, uint32_t ulValue, uint16_t usPort);
uint32_t QSMD_HAL_MaskIPControlRegister(QSMD_HAL_STRUCT* prHal, uint32_t ulMask, bool boSet, uint16_t usPort);
uint32_t QSMD_HAL_GetIPStatusRegister(QSMD_HAL_STRUCT* prHal, uint32_t* pulStatus, uint16_t usPort);
uint32_t QSMD_HAL_ConfigIPTxDescriptor(QSMD_HAL_STRUCT* prHal, uint16_t usFirst, uint16_t usLast, uint16_t usPort);
uint32_t QSMD_HAL_ConfigIPRxDescriptor(QSMD_HAL_STRUCT* prHal, uint16_t usFirst, uint16_t usLast, uint16_t usPort);
void QSMD_HAL_WriteIPTxStack(QSMD_HAL_STRUCT* prHal, uint16_t usOffset, uint16_t usLength, uint16_t usPort);
void QSMD_HAL_ReadIPRxStack(QSMD_HAL_STRUCT* prHal, uint32_t* pulStack, uint16_t usPort);
void QSMD_HAL_ClearIPRxStack(QSMD_HAL_STRUCT* prHal, uint16_t usPort);
uint32_t QSMD_HAL_IPPutPacket(QSMD_HAL_STRUCT* prHal, uint32_t ulOffset, const uint8_t* pucData, uint32_t ulLength);
uint32_t QSMD_HAL_IPGetPacket(QSMD_HAL_STRUCT* prHal, uint32_t ulOffset, uint8_t* pucDest, uint32_t ulLength);
void QSMD_HAL_CheckTypes(void);
uint32_t QSMD_HAL_InitDriverCB(QSMD_HAL_STRUCT* prHal, void* pvUserArg, const QSMD_DRIVER_CB* prCb);
uint32_t QSMD_HAL_GetRxTxRamAlloc(QSMD_HAL_STRUCT* prHal, const void* pvKey, QSMD_HAL_RAM_ALLOC* prOut);
void QSMD_HAL_GetConStatus(QSMD_HAL_STRUCT* prHal, QSMD_HAL_CON_STATUS* prOut);
uint32_t QSMD_HAL_CheckDMA_PCIVersion(QSMD_HAL_STRUCT* prHal);
void QSMD_HAL_ConfigDMA(QSMD_HAL_STRUCT* prHal, uint32_t ulChannelStart, uint32_t ulDirection, uint32_t ulInterrupt);
bool QSMD_HAL_IsBusy_DMA_Transfer(QSMD_HAL_STRUCT* prHal);
void QSMD_HAL_SelectDMAInt(QSMD_HAL_STRUCT* prHal, uint32_t ulValue);
void QSMD_HAL_ClearDMAInt(QSMD_HAL_STRUCT* prHal, uint32_t ulMask);
uint32_t QSMD_HAL_CheckDMAInt(QSMD_HAL_STRUCT* prHal);
void QSMD_HAL_SetDMACounter(QSMD_HAL_STRUCT* prHal, uint16_t usChannel, uint32_t ulValue);
void QSMD_HAL_SetDMALocalAddr(QSMD_HAL_STRUCT* prHal, uint16_t usChannel, uint32_t ulValue);
void QSMD_HAL_SetDMAPCIAddr(QSMD_HAL_STRUCT* prHal, uint16_t usChannel, uint32_t ulValue);
