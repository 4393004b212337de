#pragma once
// The type-plate EEPROM of the current board, kept in the configuration
// DataFlash: the first of its four last pages holds the words, word w the
// two bytes at m_ulConfigDataAddrBase + 2w, low byte first. Valid words
// are those whose first byte lies in that page (0 to 131 with 264-byte
// pages, 0 to 127 with 256). A word write keeps the rest of the page.
//
// A DataFlash the driver does not recognise has no pages: the reserved
// area would lie before the device, so every word is refused (-1052) and
// nothing is read from or written to the flash.

#include <cstdint>

#include "Eeprom.h"

class CL_SpiEepromType;

class CL_EepromSpiBus : public CL_Eeprom {
 public:
  static constexpr unsigned kReservedPages = 4;
  static constexpr uint32_t kPageAddressBytes = 512;

  // Identifies the DataFlash.
  CL_EepromSpiBus();
  ~CL_EepromSpiBus() override;
  CL_EepromSpiBus(const CL_EepromSpiBus&) = delete;
  CL_EepromSpiBus& operator=(const CL_EepromSpiBus&) = delete;

  void Show() override;
  int32_t CheckAddress(uint32_t ulStart) override;
  int32_t CheckAddress(uint32_t ulStart, uint32_t ulEnd) override;
  // 0 for a word refused.
  uint16_t ReadEepromWord(uint32_t ulAddress) override;
  // The driver's result; a word refused is not written (-1052).
  int32_t WriteEepromWord(uint32_t ulAddress, uint16_t uwValue) override;

  // The page number of the first reserved page.
  uint32_t GetFirstReservedPageAddr() const { return m_ulConfigDataAddrBase / kPageAddressBytes; }

  CL_SpiEepromType* m_pSpiEepromType = nullptr;
  uint32_t m_ulConfigDataAddrBase = 0;

 private:
  bool InPage(uint32_t ulWord) const;
};

extern "C" {
// Shell: identifies the DataFlash with a temporary object and shows it.
int ShowEepromSpiBus(void);
}
