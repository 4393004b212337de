#pragma once
// The board FPGA: found on PCI, its 4 KiB register window laid out as one
// pointer per register block (null where the board has no such block),
// the board's type-plate EEPROM and the hardware subtype from it. Every
// register is reached through the register layer (regAccess.h): the
// pointers give addresses, never raw accesses. Without the device the
// window is a zero-filled memory block of the same layout.

#include <cstddef>
#include <cstdint>

#include "QuorvanePCResetWD.h"
#include "TolbusTelegramStruct.h"

class CL_EepromSpiBus;
class CL_PciDevice;

// Register blocks of the KZTx00C board, little-endian, at the window
// offsets of CL_QuorvanePCFpga::kOffset*.
struct S_QuorvanePCFpgaDigOut {
  uint32_t lValue;
  uint16_t uwOpenload, uwOverload, uwEnableOpenloadStatus, uwEnableOverloadStatus;
};
struct S_QuorvanePCFpgaDigIn {
  uint32_t lValue, lFilter;
};
struct S_QuorvanePCFpgaFastDigIn {
  uint32_t lValue, lEdgeConfig, lFilter;
};
struct S_QuorvanePCFpgaDigMessIn {
  uint32_t lValue;
  uint8_t aucReserved[0xCC];
  uint32_t lCaptureCounter[16];
  uint8_t aucReserved2[0x30];
  uint32_t lEdge, lStart, lFlag, lReset;
};
struct S_QuorvanePCFpgaMasterEnc {
  uint32_t lConfig, lStatus, lSinCos, lInc, lUartReceiveTransmit, lLineStatus;
};
struct S_QuorvanePCFpgaAnalogInOut {
  uint32_t lConfig;
  uint32_t alReserved[3];
  uint32_t lInput0, lInput1, lOutput0, lOutput1;
};
constexpr int QUORVANE_PC_FPGA_TOLBUS_NUMOF_TRANSMIT_RECEIVE_MODULS = 5;
constexpr int QUORVANE_PC_FPGA_MAX_NUMOF_VQDIO = 4;
struct S_QuorvanePCFpgaTolbusDataTransmit {
  QUORVANE_P_C_FPGA_TOLBUS_DATA_tag ServiceDataModulDataTransmit[QUORVANE_PC_FPGA_TOLBUS_NUMOF_TRANSMIT_RECEIVE_MODULS];
};
struct S_QuorvanePCFpgaTolbusDataReceive {
  QUORVANE_P_C_FPGA_TOLBUS_DATA_tag
      ServiceDataModulDataTransmitReceive[QUORVANE_PC_FPGA_TOLBUS_NUMOF_TRANSMIT_RECEIVE_MODULS];
};
struct S_QuorvanePCFpgaTolbus {
  uint16_t uwTolbusControl, uwTolbusError, uwServiceControl, uwServiceStatus;
  struct {
    uint16_t uwVqDioConfig, uwVqDioError;
  } VqDioConfigError[QUORVANE_PC_FPGA_MAX_NUMOF_VQDIO];
};
struct S_QuorvanePCFpgaTolbusMessIn {
  uint32_t lCaptureCounter[16];
  uint8_t aucReserved[0x30];
  uint32_t lEdge, lStart, lFlag, lReset;
};
struct S_QuorvanePCFpgaError {
  uint32_t lEnable, lValue;
};
struct S_QuorvanePCFpgaEvent {
  uint32_t lValue;
};
struct S_QuorvanePCFpgaInterrupt {
  uint32_t lEnable, lFlag;
};
struct S_QuorvanePCFpgaPowerLedWatchdogSercSync {
  uint32_t lPower, lLed, lWatchdog, lSercSync;
};
#pragma pack(push, 1)
struct S_QuorvanePCFpgaPIC {
  uint8_t ucTxRx;
  uint16_t uwCtrlState;
  uint8_t ucReserved;
  uint32_t lKeyboard;
  uint8_t ucPICEnvData, ucPICEnvState;
};
#pragma pack(pop)
struct S_QuorvanePCFpgaCanSwitch {
  uint32_t lValue;
};
struct S_QuorvanePCFpgaSercSyncII {
  uint32_t lConClkMin, lConClkMax, lDivClkCycle, lDivClkCount, lSyncIIStatus;
};
struct S_QuorvanePCFpgaUpdateEeprom {
  uint32_t lFpgaUpdate, lEeprom;
};
struct S_QuorvanePCFpgaFirmware {
  uint32_t lValue;
};
struct S_QuorvanePCFpgaBatteryState {
  uint8_t ucBatteryState;
};
// In place of the register set of an older board's CPLD: memory only.
struct S_QuorvanePCFpgaCpld {
  struct {
    uint8_t ucProgram, ucData;
  } FpgaProgramm;
  struct {
    uint8_t ucValue;
  } EepromAccess, Rtc, Firmware, BatteryKeyBoardStatus;
  struct {
    uint8_t ucCmdWrite, ucDataWrite;
  } Lcd;
  uint8_t ucSpare;
};

static_assert(sizeof(S_QuorvanePCFpgaDigOut) == 0xC && offsetof(S_QuorvanePCFpgaDigOut, uwEnableOverloadStatus) == 0xA);
static_assert(offsetof(S_QuorvanePCFpgaDigMessIn, lCaptureCounter) == 0x100 - 0x30 &&
              offsetof(S_QuorvanePCFpgaDigMessIn, lReset) == 0x17C - 0x30);
static_assert(sizeof(S_QuorvanePCFpgaMasterEnc) == 0x18);
static_assert(offsetof(S_QuorvanePCFpgaAnalogInOut, lInput0) == 0x10 && sizeof(S_QuorvanePCFpgaAnalogInOut) == 0x20);
static_assert(sizeof(QUORVANE_P_C_FPGA_TOLBUS_DATA_tag) == 32 && sizeof(S_QuorvanePCFpgaTolbusDataTransmit) == 160 &&
              sizeof(S_QuorvanePCFpgaTolbusDataReceive) == 160);
static_assert(offsetof(S_QuorvanePCFpgaTolbus, uwServiceStatus) == 6 && sizeof(S_QuorvanePCFpgaTolbus) == 0x18);
static_assert(offsetof(S_QuorvanePCFpgaTolbusMessIn, lEdge) == 0x70 && sizeof(S_QuorvanePCFpgaTolbusMessIn) == 128);
static_assert(offsetof(S_QuorvanePCFpgaPowerLedWatchdogSercSync, lWatchdog) == 8);
static_assert(offsetof(S_QuorvanePCFpgaPIC, uwCtrlState) == 1 && offsetof(S_QuorvanePCFpgaPIC, lKeyboard) == 4 &&
              offsetof(S_QuorvanePCFpgaPIC, ucPICEnvState) == 9);
static_assert(sizeof(S_QuorvanePCFpgaSercSyncII) == 0x14 && sizeof(S_QuorvanePCFpgaUpdateEeprom) == 8);
static_assert(offsetof(S_QuorvanePCFpgaCpld, Lcd) == 6);

class CL_QuorvanePCFpga : public CL_QuorvanePCResetWD {
 public:
  static constexpr int kDebugComponent = 9;
  static constexpr int kDebugModule = 1;
  static constexpr int32_t kVendorId = 0x10EE;
  static constexpr int32_t kDeviceType0 = 0x0302;
  static constexpr int32_t kDeviceType1 = 0x0304;
  // The window's base register (BAR1) in the configuration header.
  static constexpr int32_t kBar1Offset = 0x14;
  // The memory block in place of a missing window.
  static constexpr uint32_t kSubstituteBytes = 4095;
  static constexpr int kCpldBytes = 9;
  // Diagnosis of a type plate that names no known board.
  static constexpr int kMsgHwDefect = 269;
  static constexpr int32_t kLogAdr = 0x3A010000;
  static constexpr int kCaptureCounters = 16;
  static constexpr int kTolbusChannels = 2;
  static constexpr int kTolbusMessInModules = 4;

  // Window offsets of the blocks.
  static constexpr uint32_t kOffsetDigOut = 0x000;
  static constexpr uint32_t kOffsetDigIn = 0x010;
  static constexpr uint32_t kOffsetFastDigIn = 0x020;
  static constexpr uint32_t kOffsetDigMessIn = 0x030;
  static constexpr uint32_t kOffsetMasterEnc = 0x200;
  static constexpr uint32_t kOffsetAnalogInOut = 0x300;
  static constexpr uint32_t kOffsetTolbus0DataTransmit = 0x400;
  static constexpr uint32_t kOffsetTolbus0DataReceive = 0x500;
  static constexpr uint32_t kOffsetTolbus0 = 0x600;
  static constexpr uint32_t kOffsetTolbus0MessIn = 0x700;
  static constexpr uint32_t kOffsetTolbus1DataTransmit = 0x900;
  static constexpr uint32_t kOffsetTolbus1DataReceive = 0xA00;
  static constexpr uint32_t kOffsetTolbus1 = 0xB00;
  static constexpr uint32_t kOffsetTolbus1MessIn = 0xC00;
  static constexpr uint32_t kOffsetError = 0xE00;
  static constexpr uint32_t kOffsetEvent = 0xE08;
  static constexpr uint32_t kOffsetInterrupt = 0xE10;
  static constexpr uint32_t kOffsetPowerLedWatchdogSercSync = 0xE20;
  static constexpr uint32_t kOffsetPIC = 0xE30;
  static constexpr uint32_t kOffsetCanSwitch = 0xE50;
  static constexpr uint32_t kOffsetOptionModule = 0xE60;
  static constexpr uint32_t kOffsetSercSyncII = 0xEE0;
  static constexpr uint32_t kOffsetUpdateEeprom = 0xFF0;
  static constexpr uint32_t kOffsetFirmware = 0xFF8;
  static constexpr uint32_t kOffsetBatteryState = 0xFFC;

  // Register offsets the window's users name.
  static constexpr uint32_t kIntEnable = 0xE10;
  static constexpr uint32_t kIntFlag = 0xE14;
  static constexpr uint32_t kWatchdog = 0xE28;
  // Interrupt block (from GetInterruptReg): enable mask and flags.
  static constexpr uint32_t kInterruptEnable = 0x00;
  static constexpr uint32_t kInterruptFlag = 0x04;
  static constexpr uint32_t kMasterEncConfig = 0x00;
  static constexpr uint32_t kMasterEncStatus = 0x04;
  static constexpr uint32_t kMasterEncSinCos = 0x08;
  static constexpr uint32_t kMasterEncInc = 0x0C;
  static constexpr uint32_t kMasterEncUart = 0x10;
  static constexpr uint32_t kMasterEncLineStatus = 0x14;
  static constexpr uint32_t kErrorEnable = 0x00;
  static constexpr uint32_t kErrorValue = 0x04;
  static constexpr uint32_t kErrorMasterEncTrack = 0x400;
  static constexpr uint32_t kEventMasterEncZeroTrack = 0x4;
  static constexpr uint32_t kMasterEncBlock = kOffsetMasterEnc;
  static constexpr uint32_t kAnalogBlock = kOffsetAnalogInOut;
  static constexpr uint32_t kErrorBlock = kOffsetError;
  static constexpr uint32_t kEventBlock = kOffsetEvent;

  // Finds the device of the hardware type, lays out the window, reads the
  // type plate (type 0), the subtype from it, the pin-out, and sets the
  // board up.
  CL_QuorvanePCFpga();
  ~CL_QuorvanePCFpga();

  // The window's base: the device's BAR1 or the substitute block; before
  // the object exists, BAR1 of the board start's search (0 when none).
  static uintptr_t GetBaseAddr();
  // Blocks read by the encoder and analog objects: the object's block
  // pointers (0 where the board has none).
  static uintptr_t GetMasterEncReg();
  static uintptr_t GetErrorReg();
  static uintptr_t GetEventReg();
  static uintptr_t GetAnalogReg();
  static uintptr_t GetInterruptReg();
  static uintptr_t GetDigOutReg();

  // Entry i (0 to 15) of the board's touch-probe capture counters; null
  // for other indices or without the block.
  volatile uint32_t* GetDigMessInCaptureCounter(int32_t lIndex) const;
  int Init() { return 0; }
  bool GetQuorvanePCFpgaReady() const { return m_bReadyForUse; }
  // Plausibility of a Tolbus channel's service-channel registers (a, b)
  // and data areas (c transmit, d receive).
  bool CheckTolbus(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d) const;
  // The hardware subtype from the type plate; diagnosis "no hw detect"
  // when the plate names no known board.
  static void ReSetHWTypeFromEeprom();
  // Switches the chipset's system-management interrupts off.
  static void QuorvanePCLpcDisableSMI();
  static bool ResetAfterFPGAUpdateNeeded() { return m_bResetAfterFPGAUpdateNeeded; }

  // The board FPGA's configuration update from a file on the card
  // (QuorvanePCFpgaUpdate.cpp). Results of the programming.
  static constexpr int32_t kErrUpdateFailed = -1180;
  static constexpr int32_t kErrUpdateNoFile = -1181;
  static constexpr int32_t kErrUpdateTooLarge = -1182;
  static constexpr int32_t kErrUpdateVerify = -1183;
  static constexpr int kUpdateHeaderBytes = 74;
  static constexpr int kUpdateAttempts = 10;
  static constexpr int kUpdateDoneWaitUs = 5000000;
  static constexpr int kMsgFpgaDownload = 46;
  // Display screens: update start, end, failure.
  static constexpr int kDisplayUpdateStart = 10;
  static constexpr int kDisplayUpdateEnd = 11;
  static constexpr int kDisplayUpdateError = 12;
  // The whole update at the boot: 0 always.
  static int FPGASearchAndUpdate_M410M610N610();
  // The best file of the pattern programmed: 0, -1180 failed, -1181 none.
  static int SearchAndProgramFpga(const char* pcPattern, int lHeaderLength);
  // The file's data into the configuration DataFlash from page 0 on,
  // each page read back.
  static int QuorvaneMx03FPGAUpdate(const char* pcPath, int lHeaderLength);
  // Removes the card's files of the pattern unless "FPGAKeep" is there.
  static int DeleteFpgaFile(const char* pcPattern);
  void Show();
  void TolbusShow(int lMode);

  static uint32_t m_pBaseAddr;
  static CL_EepromSpiBus* m_pEeprom;
  static uint8_t m_ucPinOutCpld;
  static bool m_bResetAfterFPGAUpdateNeeded;

  S_QuorvanePCFpgaDigOut* m_pDigOutReg;
  S_QuorvanePCFpgaDigIn* m_pDigInReg;
  S_QuorvanePCFpgaFastDigIn* m_pFastDigInReg;
  S_QuorvanePCFpgaDigMessIn* m_pDigMessInReg;
  S_QuorvanePCFpgaMasterEnc* m_pMasterEncReg;
  S_QuorvanePCFpgaAnalogInOut* m_pAnalogInOutReg;
  S_QuorvanePCFpgaTolbusDataTransmit* m_pTolbus0DataTransmitReg;
  S_QuorvanePCFpgaTolbusDataReceive* m_pTolbus0DataReceiveReg;
  S_QuorvanePCFpgaTolbus* m_pTolbus0Reg;
  S_QuorvanePCFpgaTolbusDataTransmit* m_pTolbus1DataTransmitReg;
  S_QuorvanePCFpgaTolbusDataReceive* m_pTolbus1DataReceiveReg;
  S_QuorvanePCFpgaTolbus* m_pTolbus1Reg;
  S_QuorvanePCFpgaError* m_pErrorReg;
  S_QuorvanePCFpgaEvent* m_pEventReg;
  S_QuorvanePCFpgaInterrupt* m_pInterruptReg;
  S_QuorvanePCFpgaPowerLedWatchdogSercSync* m_pPowerLedWatchdogSercSyncReg;
  S_QuorvanePCFpgaSercSyncII* m_pSercSyncIIReg;
  S_QuorvanePCFpgaPIC* m_pPICReg;
  uint32_t* m_pOptionModuleReg;
  S_QuorvanePCFpgaUpdateEeprom* m_pUpdateEepromReg;
  S_QuorvanePCFpgaBatteryState* m_pBatteryStateReg;
  S_QuorvanePCFpgaFirmware* m_pFirmwareReg;
  S_QuorvanePCFpgaTolbusMessIn* m_pTolbusMessInReg[kTolbusChannels * kTolbusMessInModules];
  S_QuorvanePCFpgaCanSwitch* m_pCanSwitchReg;
  S_QuorvanePCFpgaCpld* m_pCpldReg;
  CL_PciDevice* m_pPciDevice;
  bool m_bReadyForUse;
  uint8_t m_usPinOutActivFpga;

 private:
  void InitRegKZTx00C(uintptr_t ulBase);
  void InitRegKZTx01C(uintptr_t ulBase);
  void ClearBlocks();

  uint8_t* m_pSubstitute = nullptr;
};

extern CL_QuorvanePCFpga* g_pQuorvanePCFpga;

// What the board FPGA's update calls in other parts of the firmware.
class CL_QuorvanePCFpgaNeighbours {
 public:
  // The JTAG player: plays the file from the header length on into the
  // board FPGA through the JTAG port; 0 on success.
  static int (*m_pfnStartQuorvanePCUpdate)(const char* pcPath, int lHeaderLength);
};

// Shell: the object's dump; the Tolbus blocks by mode.
void ShowQuorvanePCFpga();
void TolbusShow(int lMode);
// The boot's board objects of hardware types 0 and 1: the board FPGA
// object (once).
void QuorvanePCFpgaCreate();
// Whether the boot made the board FPGA object.
bool QuorvanePCFpgaExists();
// The controller's shut-down: the board switched off through the
// microcontroller (false without the board FPGA object).
bool QuorvanePCShutdown();
// The board FPGA object as the NVRAM window sees it.
struct S_QuorvanePCFpgaView;
S_QuorvanePCFpgaView QuorvanePCFpgaView();
