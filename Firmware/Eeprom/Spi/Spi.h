#pragma once
// SPI bit-banged on the board's parallel port: the configuration
// DataFlash (its SI, clock, chip select and program enable on the data
// register, its SO on the status register) and the FPGA's PROG_B (data
// bit 4) and DONE (status bit 3). Every line change is made on a shadow
// of the data register and written whole.
//
// The port is shared by every object on it (the type-plate EEPROM's and
// the FPGA update's DataFlash drivers): a transfer, from chip select to
// deselect, and a PROG_B change hold the port's lock, so they never
// interleave. The lock is recursive: a driver holds it across a command
// sequence that must not be split (CL_SpiPortLock).

#include <cstdint>

#include "SpiBufferLinear.h"

class CL_Spi {
 public:
  static constexpr uint32_t kLptData = 0x378;
  static constexpr uint32_t kLptStatus = 0x379;
  static constexpr uint32_t kLptControl = 0x37A;

  static constexpr uint8_t kDataSi = 0x01;
  static constexpr uint8_t kDataClock = 0x02;
  static constexpr uint8_t kDataChipSelect = 0x04;
  static constexpr uint8_t kDataEnableProg = 0x08;
  static constexpr uint8_t kDataFpgaProgb = 0x10;
  static constexpr uint8_t kStatusFpgaDone = 0x08;
  static constexpr uint8_t kStatusSo = 0x10;
  static constexpr uint8_t kControlDirectionIn = 0x20;
  // Chip select and program enable inactive, PROG_B high, clock and data
  // low.
  static constexpr uint8_t kDataIdle = 0x1C;

  CL_Spi();

  void InitStandard() { m_lStandard = 1; }
  int32_t InitSendBuffer(CL_SpiBufferLinear* pBuffer) {
    m_pSendBuffer = pBuffer;
    return 0;
  }
  int32_t InitReceiveDataArray(unsigned char* pucData, int32_t lCount) {
    m_pucReceive = pucData;
    m_lReceiveCount = lCount;
    return 0;
  }

  unsigned char GetLptStatus();
  unsigned char GetLptContol();
  unsigned char GetLptData();
  void SetLptContol(unsigned char uc);
  void SetLptData(unsigned char uc);
  void SetLptDataBitMask(bool bSet, unsigned char ucMask);
  void SetLptDirectionOut(bool bOut);
  void SetSpiPromSinput(bool b) { SetLptDataBitMask(b, kDataSi); }
  void SetSpiPromSClock(bool b) { SetLptDataBitMask(b, kDataClock); }
  void SetSpiPromChipSelect(bool bSelect) { SetLptDataBitMask(!bSelect, kDataChipSelect); }
  void SetSpiPromEnableProg(bool bEnable) { SetLptDataBitMask(!bEnable, kDataEnableProg); }
  // Drives the port, sets PROG_B and releases the port again.
  void SetFpgaProgb(bool bLevel);
  int GetFpgaDone() { return (GetLptStatus() & kStatusFpgaDone) != 0 ? 1 : 0; }
  int GetSpiPromSoutput() { return (GetLptStatus() & kStatusSo) != 0 ? 1 : 0; }

  int32_t SendByte(unsigned char uc);
  // -1 for a null pointer, nothing clocked.
  int32_t ReceiveByte(unsigned char* puc);
  int32_t ReceiveData();
  // One transfer: the send buffer's bytes out, then the receive count in.
  int32_t SendBuffer();
  // One transfer from memory: chip select, a millisecond's pause, the
  // bytes, then the words high byte first, a pause, deselect.
  int32_t SendBuffer_Direct(char* pcBytes, short wCount, unsigned short* puwWords, short wWordCount);
  // The bytes with a millisecond's pause after each; the lines around
  // them are the caller's.
  int32_t SendBuffer_Direct(char* pcBytes, int lCount);
  void Show();

  // The lock of the one parallel port.
  static void LockPort();
  static void UnlockPort();

  CL_SpiBufferLinear* m_pSendBuffer = nullptr;
  unsigned char* m_pucReceive = nullptr;
  int32_t m_lReceiveCount = 0;
  int32_t m_lStandard = 1;
  unsigned char m_ucDataShadow = kDataIdle;
};

// Holds the port's lock for a scope.
class CL_SpiPortLock {
 public:
  CL_SpiPortLock() { CL_Spi::LockPort(); }
  ~CL_SpiPortLock() { CL_Spi::UnlockPort(); }
  CL_SpiPortLock(const CL_SpiPortLock&) = delete;
  CL_SpiPortLock& operator=(const CL_SpiPortLock&) = delete;
};
