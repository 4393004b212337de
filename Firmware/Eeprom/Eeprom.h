#pragma once
// The board's word-organised EEPROM and its 67-byte type plate: the
// board's identity and constants (axis counts, hardware code, serial
// number, NVRAM sizes). Users copy the plate from the buffer and take the
// field they need.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct S_EepromTypePlate {
  char pcUnicode[19];
  uint16_t w250usAxisCount;
  uint16_t w500usAxisCount;
  uint16_t w1msAxisCount;
  uint16_t w2msAxisCount;
  uint16_t w4msAxisCount;
  char pcHWCode[17];
  char pcSerialNumber[15];
  uint16_t wNVRamPart1;
  uint16_t wNVRamPart2;
  uint16_t wInternalHWCode;
};
#pragma pack(pop)
static_assert(sizeof(S_EepromTypePlate) == 67, "type plate");
static_assert(offsetof(S_EepromTypePlate, w250usAxisCount) == 19 && offsetof(S_EepromTypePlate, pcHWCode) == 29 &&
                  offsetof(S_EepromTypePlate, pcSerialNumber) == 46 && offsetof(S_EepromTypePlate, wNVRamPart1) == 61 &&
                  offsetof(S_EepromTypePlate, wNVRamPart2) == 63 && offsetof(S_EepromTypePlate, wInternalHWCode) == 65,
              "type plate fields");

// Result codes of the EEPROM classes (0: success).
constexpr int32_t ERR_EEPROM_NOT_READY = -1050;
constexpr int32_t ERR_EEPROM_STARTADDRESS_INVALID = -1052;
constexpr int32_t ERR_EEPROM_ENDADDRESS_INVALID = -1053;
constexpr int32_t ERR_EEPROM_CRC_INVALID = -1054;

// A word-addressed EEPROM: 16-bit words, blocks of bytes little-endian in
// consecutive words with a check word behind them, and the type plate as
// such a block at word 0. The device classes fill in the primitives
// (address checks, erase, word read and write, write enable); here they
// do nothing and succeed.
class CL_Eeprom {
 public:
  static constexpr size_t kTypePlateBytes = sizeof(S_EepromTypePlate);
  // Attempts of ReadTypePlate, and of each word's erase in WriteCRC.
  static constexpr int kTypePlateAttempts = 11;
  static constexpr int kEraseAttempts = 10;

  CL_Eeprom();
  virtual ~CL_Eeprom() = default;

  // The value of the word; on a bad address its code, the value unchanged.
  virtual int32_t Read(uint32_t ulAddress, short* pwValue);
  // A block of ulLength bytes and its check word: 0, -1054 on a mismatch
  // (the bytes read kept), or the address check's code (buffer untouched).
  virtual int32_t ReadCRC(uint32_t ulStartAddress, char* pcBuffer, uint32_t ulLength);
  // Enables writing, erases and writes the word, disables writing.
  virtual int32_t Write(uint32_t ulAddress, uint16_t uwValue);
  // The block and its check word; the check word's write decides the
  // result. A word whose erase fails 10 times ends it with that code.
  virtual int32_t WriteCRC(uint32_t ulStartAddress, char* pcBuffer, uint32_t ulLength);
  virtual void Show() {}
  virtual int32_t CheckAddress(uint32_t) { return 0; }
  virtual int32_t CheckAddress(uint32_t, uint32_t) { return 0; }
  virtual uint16_t ReadEepromWord(uint32_t) { return 0; }
  virtual int32_t WriteEepromWord(uint32_t, uint16_t) { return 0; }
  virtual int32_t EraseEeprom(uint32_t) { return 0; }
  virtual void WriteEnable() {}
  virtual void WriteDisable() {}

  // Fills the plate from word 0, up to 11 attempts; the last result.
  int32_t ReadTypePlate();
  // A copy of the plate as last read.
  S_EepromTypePlate GetTypePlate() const;

  // Zero until the plate is read.
  unsigned char m_aucTypePlate[kTypePlateBytes];
};
