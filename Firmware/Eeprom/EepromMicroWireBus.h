#pragma once
// A 93C46-type serial EEPROM (64 words of 16 bits) on a three-wire bus:
// chip select, clock and data in driven, data out read, all bit by bit
// through one register. Every line change is followed by a pause of one
// millisecond of clock ticks; the calling task sleeps meanwhile, so a word
// read takes about 66 ms and a word write through Write about 140 ms. No
// lock: two tasks must not use one bus object at the same time.
//
// Here the register is one byte of memory; the board variants put it
// elsewhere (a 32-bit memory register, an I/O port).

#include <cstdint>

#include "Eeprom.h"

class CL_EepromMicroWireBus : public CL_Eeprom {
 public:
  // Opcodes of the frame.
  static constexpr uint8_t kOpRead = 2;
  static constexpr uint8_t kOpWrite = 1;
  static constexpr uint8_t kOpErase = 3;
  static constexpr uint8_t kOpEnable = 0;  // EWEN and EWDS, told apart by the address field
  static constexpr uint32_t kEnableField = 0x30;
  static constexpr uint32_t kDisableField = 0x00;

  CL_EepromMicroWireBus(uint32_t ulRegister, int32_t lHighestAddress, uint8_t ucChipSelect, uint8_t ucClock,
                        uint8_t ucDataOut, uint8_t ucDataIn);

  // -1052 above the highest address; the second form -1053 for the end.
  int32_t CheckAddress(uint32_t ulStart) override;
  int32_t CheckAddress(uint32_t ulStart, uint32_t ulEnd) override;
  uint16_t ReadEepromWord(uint32_t ulAddress) override;
  // 0, or -1050 when the chip is still busy 10 ms after the word.
  int32_t WriteEepromWord(uint32_t ulAddress, uint16_t uwValue) override;
  int32_t EraseEeprom(uint32_t ulAddress) override;
  void WriteEnable() override;
  void WriteDisable() override;

  // Data in, then the clock raised (and left high).
  virtual void SetDIBit(uint8_t ucBit);
  // One clock; 1 when data out is high. Index 0 lets the clock fall
  // first, index 15 deselects after the read.
  virtual uint8_t GetDOBit(uint8_t ucIndex);

  // Start bit, two opcode bits, six address bits.
  void BitFrame(uint8_t ucOpcode, uint32_t ulAddress);
  // 16 bits, most significant first.
  uint16_t ReadDataWord();
  void WriteDataWord(uint16_t uwValue);
  // ucSample != 0: one clock, 1 when data out is high; 0: deselects.
  uint8_t ReadState(uint8_t ucSample);

  uint32_t m_pucEepromAddress;
  int32_t m_lHighestAddress;
  uint8_t m_ucChipSelectMask;
  uint8_t m_ucClockMask;
  uint8_t m_ucDataOutMask;
  uint8_t m_ucDataInMask;

 protected:
  // The register as lines: written whole, read whole.
  virtual void WriteLines(uint32_t ulPattern);
  virtual uint32_t ReadLines();
  // Register := 0.
  virtual void Deselect();
  // One millisecond of ticks after each line change (below 1000 Hz the
  // change only yields); the ready check's 10 ms, at least one tick.
  static void Pause();
  static void PauseReady();

 private:
  // Deselect, sample, 10 ms, sample again: 0 when ready, else -1050.
  int32_t ReadyCheck();
};
