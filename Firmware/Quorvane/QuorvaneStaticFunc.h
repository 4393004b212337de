#pragma once
// The board's type-plate EEPROM for IEC programs: each operation takes
// the controller object's EEPROM and maps its result to the IEC
// function's small codes (-2 a bad start address, -3 a bad end address
// or, for the single write, a device not ready, -4 a check-word mismatch
// or, for the checked write, a device not ready); any other failure, and
// a controller without EEPROM, gives -99.

#include <cstdint>

class CL_Eeprom;

class CL_QuorvaneStaticFunc {
 public:
  static constexpr int kErrNoEeprom = -99;

  static int QuorvaneReadEeprom(uint32_t ulWordAddr, int16_t* psValue);
  static int QuorvaneWriteEeprom(uint32_t ulWordAddr, uint16_t uwValue);
  static int QuorvaneReadEepromCRC(uint32_t ulAddr, void* pBuffer, uint32_t ulLength);
  static int QuorvaneWriteEepromCRC(uint32_t ulAddr, void* pBuffer, uint32_t ulLength);

 private:
  // The controller object's EEPROM; null without either.
  static CL_Eeprom* Eeprom();
};
