#pragma once
// The board FPGA's communication window and the Sercos III master core as
// one fixed address map: the option slots' field-bus controllers and netX
// dual-port memories in the window of BAR0, the core's registers and
// dual-port memory 64 KiB up in the FPGA's own window (BAR1). No other
// code computes offsets into these windows. Without the FPGA's PCI
// function the same map lies over zeroed memory, so every user still
// finds valid, empty memory. One object, made by the boot right after the
// board FPGA object, kept for the controller's life.

#include <cstdint>

class CL_PciDevice;

class CL_QuorvanePCOrfbusQk1Serc {
 public:
  static constexpr int kDebugComponent = 9;
  static constexpr int kDebugModule = 18;
  static constexpr int32_t kBar0Offset = 0x10;
  static constexpr int32_t kBar1Offset = 0x14;
  // The core above the FPGA's registers in BAR1; its dual-port memory
  // above its registers.
  static constexpr uint32_t kSerc3Offset = 0x10000;
  // A Sercos II ring controller behind the option slots when the
  // communication window is 128 KiB: its registers, its dual-port RAM.
  static constexpr uint32_t kSerconRegOffset = 0x10000;
  static constexpr uint32_t kSerconDpmOffset = 0x11000;
  static constexpr uint32_t kSerconWindowBytes = 0x20000;
  static constexpr uint32_t kSerc3DpmOffset = 0x4000;
  // Option slot 1 in the communication window, by hardware type.
  static constexpr uint32_t kFieldBus1OffsetType0 = 0x8000;
  static constexpr uint32_t kFieldBus1OffsetType1 = 0x20000;
  // The zeroed blocks in place of the windows without a PCI function. On
  // hardware type 1 slot 1 (the FPGA's CAN controller) lies 128 KiB up, so
  // that block covers it and the controller's 32 KiB.
  static constexpr uint32_t kSubstituteBytes = 0x10000;
  static constexpr uint32_t kSubstituteBytesType1 = 0x28000;
  static constexpr uint32_t kSubstituteSerc3Bytes = 0x20000;

  // Clears the map, publishes the object, borrows the board FPGA object's
  // PCI function and lays the map out (Init).
  CL_QuorvanePCOrfbusQk1Serc();
  // Frees the substitute blocks when there was no PCI function.
  ~CL_QuorvanePCOrfbusQk1Serc();
  CL_QuorvanePCOrfbusQk1Serc(const CL_QuorvanePCOrfbusQk1Serc&) = delete;
  CL_QuorvanePCOrfbusQk1Serc& operator=(const CL_QuorvanePCOrfbusQk1Serc&) = delete;

  // The two bases from the PCI function, or the substitutes, then the
  // windows. Result 0.
  int32_t Init();
  // The windows from the bases and the hardware type.
  void InitReg();

  // The communication window's base (0 before the object exists).
  static uintptr_t GetBaseAddr();
  // The Sercos III core's base. Before the object exists (the master's
  // components run alone), the core above the window the board start
  // found on hardware type 0, else 0.
  static uintptr_t GetBaseAddrSerc3();

  void Show();

  uint8_t* m_pOrimFieldBus0Reg;
  uint8_t* m_pOrimFieldBus1Reg;
  uint8_t* m_pQk1Dpm0;
  uint8_t* m_pQk1Dpm1;
  // The Sercos II ring controller's windows, null without the chip, and
  // its interrupt line (-1: none connected).
  uint8_t* m_pSercosDpm;
  uint8_t* m_pSercosReg;
  int32_t m_lSercosIrq = -1;
  uint8_t* m_pNetxDpm0;
  uint8_t* m_pNetxDpm1;
  uint8_t* m_pSercos3Dpm;
  uint8_t* m_pSercos3Reg;
  CL_PciDevice* m_pPciDevice;

  static uint32_t m_pBaseAddr;
  static uint32_t m_pBaseAddrSerc3;

 private:
  // The communication window's size (PCI sizing); 0 without a function.
  uint32_t m_ulBar0Bytes = 0;
  uint8_t* m_pSubstitute = nullptr;
  uint8_t* m_pSubstituteSerc3 = nullptr;
  uint32_t m_ulSubstituteBytes = 0;
};

extern CL_QuorvanePCOrfbusQk1Serc* g_pQuorvanePCOrfbusQk1Serc;

// The boot's step after the board FPGA object: the map (once).
void QuorvanePCOrfbusQk1SercCreate();
// Shell: the map.
void ShowQuorvanePCOrfbusQk1Serc();
// Shell: the module's debug-log self-test; returns lValue.
int32_t DebugTestFuncQuorvanePCOrfbusQk1Serc(int32_t lValue, int32_t lLevel);
// The self-test of a board module (debug component 9, lModule): lValue as
// a character at lLevel while the global debug log is on; every third
// call waits a tick, as all modules' self-tests share their counter.
int32_t QuorvanePCDebugTestFunc(int lModule, int32_t lValue, int32_t lLevel);
