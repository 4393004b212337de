#pragma once
// The 64-word record of an Ethernet controller's serial EEPROM: its MAC
// address in words 4 to 6 (first byte in the low byte of word 4), an 8-bit
// check sum of the address in word 7, the low 16 bits of the CRC-32 of
// words 0 to 62 in word 63, and the controller's set-up words elsewhere.
// The image m_arrwData is read and written whole; two boards' forms of the
// bus follow. Nothing in the firmware makes these objects: programming a
// MAC address from a program or the shell only logs the address.

#include <cstdint>

#include "EepromMicroWireBus.h"

class CL_EepromMacAddress : public CL_EepromMicroWireBus {
 public:
  static constexpr int kWords = 64;
  static constexpr int kAddressWord = 4;
  static constexpr int kCheckSumWord = 7;
  static constexpr int kCrcWord = 63;

  CL_EepromMacAddress(uint32_t ulRegister, int32_t lHighestAddress, uint8_t ucChipSelect, uint8_t ucClock,
                      uint8_t ucDataOut, uint8_t ucDataIn);

  virtual void SetDefaultData() = 0;
  virtual uint16_t CalcEthernetAddrCheckSum() = 0;
  virtual uint16_t CalcCrc() = 0;

  void ClearAllData();
  // Word i of the chip into m_arrwData[i]; the last word's result.
  int32_t LoadAllData();
  // Every word of the image to the chip (each is tried); the first
  // failure, else 0.
  int32_t SaveAllData();
  void SetEthernetAddr(uint8_t uc0, uint8_t uc1, uint8_t uc2, uint8_t uc3, uint8_t uc4, uint8_t uc5);
  void SetEthernetAddrCheckSum(uint16_t uwCheckSum);
  // Default image, the address, its check sum and the CRC word, saved.
  int32_t WriteMacAddressToEeprom(uint8_t uc0, uint8_t uc1, uint8_t uc2, uint8_t uc3, uint8_t uc4, uint8_t uc5);
  void ShowEepromMacAddress();

  // The entry of programs and the shell: logs the address (module 29,
  // submodule 6, level 8) and reports success; touches no chip.
  static int WriteMacAddress(uint8_t uc0, uint8_t uc1, uint8_t uc2, uint8_t uc3, uint8_t uc4, uint8_t uc5);

  // The check sum of the six address bytes: rotate left by one, add.
  static uint16_t AddressCheckSum(const uint8_t* pucAddress);
  // The CRC word of an image: CRC-32 of bytes 0 to 125, low 16 bits.
  static uint16_t ImageCrc(const uint16_t* pwImage);

  uint16_t m_arrwData[kWords];

 protected:
  // Byte 2k is the low byte of word k.
  uint8_t ImageByte(int lIndex) const;
  // The check sum over bytes 8 to 13 of the image.
  uint16_t ImageAddressCheckSum() const;
};

// The record of an Ethernet controller with its EEPROM lines in a 32-bit
// memory register: every line pattern carries 0x6800, data out is bit 3.
class CL_EepromSt : public CL_EepromMacAddress {
 public:
  static constexpr uint32_t kFixedBits = 0x6800;

  CL_EepromSt(uint32_t ulRegister, int32_t lHighestAddress, uint8_t ucChipSelect, uint8_t ucClock, uint8_t ucDataOut,
              uint8_t ucDataIn);

  // The controller's complete image with 00-80-E1-00-11-8F.
  void SetDefaultData() override;
  uint16_t CalcEthernetAddrCheckSum() override;
  uint16_t CalcCrc() override;

 protected:
  void WriteLines(uint32_t ulPattern) override;
  uint32_t ReadLines() override;
};

// The record as the earlier controller generation kept it: the lines are
// the I/O port given to the constructor, read and written as bytes (also
// its deselect); writing is enabled by bit 7 of control register B, the
// port five below. Each bit in and out is traced on the console.
class CL_EepromKel7Mac : public CL_EepromMacAddress {
 public:
  static constexpr uint32_t kControlBOffset = 5;
  static constexpr uint8_t kWriteEnableBit = 0x80;

  // Enables writing.
  CL_EepromKel7Mac(uint32_t ulPort, int32_t lHighestAddress, uint8_t ucChipSelect, uint8_t ucClock,
                   uint8_t ucDataOut, uint8_t ucDataIn);

  void SetDIBit(uint8_t ucBit) override;
  uint8_t GetDOBit(uint8_t ucIndex) override;
  // Leaves the image as it is.
  void SetDefaultData() override {}
  uint16_t CalcEthernetAddrCheckSum() override;
  uint16_t CalcCrc() override;

  // Bit 7 of control register B set or cleared; nothing for ports 0 and 5.
  void EnableEepromToWrite();
  void DisableEepromToWrite();

 protected:
  void WriteLines(uint32_t ulPattern) override;
  uint32_t ReadLines() override;
  void Deselect() override;

 private:
  bool HasControlB() const { return m_pucEepromAddress != 0 && m_pucEepromAddress != kControlBOffset; }
};

extern "C" {
// Shell: switches the debug log on with module 29 at 255, logs the
// address and WriteMacAddress's result, switches the log off; that result.
// The shell passes whole words: each is taken as its low byte.
int SetStEeprom(int l0, int l1, int l2, int l3, int l4, int l5);
}
