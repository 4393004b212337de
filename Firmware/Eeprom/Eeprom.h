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

class CL_Eeprom {
 public:
  static constexpr size_t kTypePlateBytes = sizeof(S_EepromTypePlate);

  CL_Eeprom();
  virtual ~CL_Eeprom() = default;

  // A copy of the plate as last read.
  S_EepromTypePlate GetTypePlate() const;

  // Zero until the plate is read.
  unsigned char m_aucTypePlate[kTypePlateBytes];
};
