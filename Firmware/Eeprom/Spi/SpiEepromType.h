#pragma once
// The configuration DataFlash's command set on the parallel-port SPI:
// identification, status, page read, page write through the flash's SRAM
// buffer 1, page and block erase. The geometry is learnt once, at
// construction, from the identification and status bytes.
//
// Results: 0; -1 for a length beyond a page, a page or block beyond the
// device, or a busy time-out; -2 for a range crossing the page end.

#include <cstdint>

#include "SpiEeprom.h"

class CL_SpiEepromType : public CL_SpiEeprom {
 public:
  static constexpr int32_t EEPROM_ERR_WRONG_SIZE = -1;
  static constexpr int32_t EEPROM_ERR_WRONG_ADDR_SIZE = -2;
  static constexpr int kWaitReadyUs = 5000000;

  static constexpr unsigned char kCmdDeviceId = 0x9F;
  static constexpr unsigned char kCmdStatus = 0xD7;
  static constexpr unsigned char kCmdPageRead = 0xD2;
  static constexpr unsigned char kCmdPageToBuffer1 = 0x53;
  static constexpr unsigned char kCmdPageProgramBuffer1 = 0x82;
  static constexpr unsigned char kCmdAutoRewriteBuffer1 = 0x58;
  static constexpr unsigned char kCmdPageErase = 0x81;
  static constexpr unsigned char kCmdBlockErase = 0x50;
  static constexpr unsigned char kStatusReady = 0x80;

  // Identifies the device.
  CL_SpiEepromType();

  int32_t Init() { return CL_SpiEeprom::Init(); }
  int32_t ManufacturerDeviceRegisterRead(unsigned char* pucId);
  int32_t StatusRegisterRead(unsigned char* pucStatus);
  int32_t StatusRegisterReadRepeat(unsigned char* pucStatus, unsigned char ucCount);
  int32_t ReadEEPROM(unsigned int uiPage, unsigned int uiOffset, unsigned char* pucData, int lLength);
  int32_t ReadEEPROM(int lAddress, unsigned char* pucData, int lLength);
  int32_t WriteEEPROM(unsigned int uiPage, unsigned int uiOffset, unsigned char* pucData, int lLength, int lPreserve);
  int32_t WriteEEPROM(int lAddress, unsigned char* pucData, int lLength, int lPreserve);
  int32_t PageErase(unsigned short uwPage);
  int32_t BlockErase(unsigned short uwBlock);
  int32_t WaitReady();
  int32_t TestAddress(int lOffset, int lLength) const;

  // Fill the transfer buffer for one command.
  void SendEEPROM_Command(unsigned char ucOpcode);
  void SendEEPROM_Command(unsigned char ucOpcode, unsigned char* pucTarget);
  void SendEEPROM_Command(unsigned char ucOpcode, unsigned char* pucTarget, unsigned char ucCount);
  void SendEEPROM_Command(unsigned char ucOpcode, int lAddress, int lCount);
  void SendEEPROM_Command(unsigned char ucOpcode, int lAddress, short wCount);
  void SendEEPROM_Command(unsigned char ucOpcode, int lAddress, unsigned char* pucData, int lCount);

  void Show();

  int32_t m_lManufactureId = 0;
  int32_t m_lFamilyCode = 0;
  int32_t m_lDensityCode = 0;
  int32_t m_lMLCCode = 0;
  int32_t m_lProductVersion = 0;
  int32_t m_lAdditionalByteCount = 0;
  int32_t m_lStatusDensityCode = 0;
  int32_t m_lPageSize = 264;
  unsigned int m_uiNumberOfPages = 0;
  unsigned int m_uiNumberOfBlocks = 0;

 private:
  void Begin(unsigned char ucOpcode);
  void PutAddress(int lAddress);
  void Receive(unsigned char* pucTarget, int32_t lCount);
  void DumpIfDebug();
  int32_t EraseAt(unsigned char ucOpcode, int lAddress);
};
