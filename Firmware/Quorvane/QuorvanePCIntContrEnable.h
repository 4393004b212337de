#pragma once
// The enable bits of the board FPGA's interrupt sources: one word of the
// FPGA's interrupt block, shared by every source and changed with
// interrupts locked. The flag word uses the same bits.

#include <cstdint>

class CL_QuorvanePCIntContrEnable {
 public:
  static constexpr uint32_t QUORVANEINTCONTR_SERCOS_INT0_INT = 0x0001;
  static constexpr uint32_t QUORVANEINTCONTR_SERCOS_INT1_INT = 0x0002;
  static constexpr uint32_t QUORVANEINTCONTR_NETX_INT_MSK = 0x0004;
  static constexpr uint32_t QUORVANEINTCONTR_ORIM_FIELDBUS0_INT = 0x0010;
  static constexpr uint32_t QUORVANEINTCONTR_ORIM_FIELDBUS1_INT = 0x0020;
  static constexpr uint32_t QUORVANEINTCONTR_SERCOS_DMA_INT = 0x0080;
  static constexpr uint32_t QUORVANEINTCONTR_FAST_DIGIN0_INT = 0x0100;
  static constexpr uint32_t QUORVANEINTCONTR_FAST_DIGIN1_INT = 0x0200;
  static constexpr uint32_t QUORVANEINTCONTR_FAST_DIGIN2_INT = 0x0400;
  static constexpr uint32_t QUORVANEINTCONTR_FAST_DIGIN3_INT = 0x0800;
  static constexpr uint32_t QUORVANEINTCONTR_FAST_ANALOG_INT = 0x1000;
  static constexpr uint32_t QUORVANEINTCONTR_FAST_DIGIN0_3_INT = 0x0F00;
  static constexpr int kFastDigInInts = 4;
  // Fast input n has bit number 8 + n.
  static constexpr int kFastDigIn0BitNumber = 8;

  // Sets (bEnable) or clears the mask's bits in the enable word under
  // intLock; changes nothing without the board FPGA object or its
  // interrupt block. Result 0.
  int EnableInt(uint32_t ulMask, bool bEnable);
  int EnableSercosIIIInt0(bool bEnable) { return EnableInt(QUORVANEINTCONTR_SERCOS_INT0_INT, bEnable); }
  int EnableSercosIIIInt1(bool bEnable) { return EnableInt(QUORVANEINTCONTR_SERCOS_INT1_INT, bEnable); }
  int EnableNetxDpm(bool bEnable) { return EnableInt(QUORVANEINTCONTR_NETX_INT_MSK, bEnable); }
  int EnableOrimFieldBus0(bool bEnable) { return EnableInt(QUORVANEINTCONTR_ORIM_FIELDBUS0_INT, bEnable); }
  int EnableOrimFieldBus1(bool bEnable) { return EnableInt(QUORVANEINTCONTR_ORIM_FIELDBUS1_INT, bEnable); }
  int EnableSercosIIIDMA(bool bEnable) { return EnableInt(QUORVANEINTCONTR_SERCOS_DMA_INT, bEnable); }
  int EnableFastAnalog(bool bEnable) { return EnableInt(QUORVANEINTCONTR_FAST_ANALOG_INT, bEnable); }
  // Fast input n's bit: enabled when the byte is 1, disabled for any
  // other value.
  int EnableFastDigInInt0(const uint8_t* pucValue) { return EnableFastDigIn(0, pucValue); }
  int EnableFastDigInInt1(const uint8_t* pucValue) { return EnableFastDigIn(1, pucValue); }
  int EnableFastDigInInt2(const uint8_t* pucValue) { return EnableFastDigIn(2, pucValue); }
  int EnableFastDigInInt3(const uint8_t* pucValue) { return EnableFastDigIn(3, pucValue); }

  // 8 + n for fast input n (0 to 3), 0 for any other n.
  static int GetEnableFastDigInIntBitNumber(int lInput);
  static int GetEnableFastDigInInt0BitNumber() { return kFastDigIn0BitNumber + 0; }
  static int GetEnableFastDigInInt1BitNumber() { return kFastDigIn0BitNumber + 1; }
  static int GetEnableFastDigInInt2BitNumber() { return kFastDigIn0BitNumber + 2; }
  static int GetEnableFastDigInInt3BitNumber() { return kFastDigIn0BitNumber + 3; }

  // The enable word and each named source's state.
  void ShowInt();

 private:
  int EnableFastDigIn(int lInput, const uint8_t* pucValue);
};
