#pragma once
// Memory-mapped page-write flash EEPROMs: the BIOS flash at the top of
// the processor's address space, saved to a file, programmed from a file
// and erased; the 2-Mbit part with its software data protection.
//
// Every access goes through the register layer at the host address of
// the flash's physical window (sysPhysToLocal); a range that leaves the
// device is refused (0) and touches nothing.

#include <cstdint>

class CL_EepromFlash_SST29 {
 public:
  static constexpr uint32_t kBase = 0xFFFC0000u;
  static constexpr int32_t kMaxTries = 5;
  static constexpr int kDebugComponent = 29;
  static constexpr int kDebugModuleFile = 8;
  static constexpr int kDebugModuleWrite = 9;

  CL_EepromFlash_SST29(uint32_t ulSize, uint32_t ulPageSize, uint8_t ucManufacturerId, uint8_t ucDeviceId);
  virtual ~CL_EepromFlash_SST29() = default;
  CL_EepromFlash_SST29(const CL_EepromFlash_SST29&) = delete;
  CL_EepromFlash_SST29& operator=(const CL_EepromFlash_SST29&) = delete;

  // 1 when every page was written and verified, else 0.
  virtual int Write(const unsigned char* pucData, unsigned int ulOffset, unsigned int ulLength) = 0;
  // 1 when the bytes at the offset equal the data (also for length 0).
  virtual int Verify(const unsigned char* pucData, unsigned int ulOffset, unsigned int ulLength) = 0;
  // Copies the bytes at the offset; a range outside the device copies
  // nothing.
  virtual void Read(unsigned char* pucData, unsigned int ulOffset, unsigned int ulLength) = 0;
  // 1 when the whole device went into the file.
  virtual int SaveFlashEeprom(char* pcFile);
  // Writes the whole device with 0xFF: the result of Write.
  virtual int EraseFlashEeprom();
  // The result of Write, or 0 when the file is not of the device's size
  // (then it is not read) or cannot be read.
  virtual int ProgramFlashEeprom(char* pcFile);

  // The software ID reads back the expected manufacturer and device id.
  bool Exists();
  // The first and the last byte of the window can be reached.
  bool IsMemoryRangeUnprotected();
  // The chipset's BIOS write enable (LPC bridge 0:31:0, byte 0xDC, bit
  // 0): non-zero when writes now reach the flash; Enable clears it again
  // (non-zero when it reads back clear).
  int DisableRomWriteProtect();
  int EnableRomWriteProtect();

  uint32_t GetSize() const { return m_ulSize; }
  uint32_t GetPageSize() const { return m_ulPageSize; }
  // The most rewrites a page needed during the last Write.
  int32_t GetMaxTries() const { return m_lMostTries; }

 protected:
  // The host address of byte ulOffset of the window, null outside it.
  volatile uint8_t* At(uint32_t ulOffset, uint32_t ulBytes) const;
  // The range lies within the device.
  bool InDevice(uint32_t ulOffset, uint32_t ulLength) const {
    return ulOffset <= m_ulSize && ulLength <= m_ulSize - ulOffset;
  }
  // Pauses of the controller's clock, at least one tick.
  static void PauseTicks(int lDivisor);
  void CommandSequence(uint8_t ucLast);

  uint32_t m_ulSize;
  uint32_t m_ulBase = kBase;
  uint32_t m_ulPageSize;
  uint8_t m_ucManufacturerId;
  uint8_t m_ucDeviceId;
  int32_t m_lMaxTries = kMaxTries;
  int32_t m_lMostTries = 0;
};

class CL_EepromFlash_SST29EE020 : public CL_EepromFlash_SST29 {
 public:
  CL_EepromFlash_SST29EE020();

  int Write(const unsigned char* pucData, unsigned int ulOffset, unsigned int ulLength) override;
  int Verify(const unsigned char* pucData, unsigned int ulOffset, unsigned int ulLength) override;
  void Read(unsigned char* pucData, unsigned int ulOffset, unsigned int ulLength) override;

  // One protected page write of a page's bytes from pucSource to the
  // page at pucTarget (a page start of the window), then the write time.
  void Write_29EE020(const unsigned char* pucSource, volatile unsigned char* pucTarget);
  void Check_Toggle_Ready(volatile unsigned char* pucAddress);
  void Check_Data_Polling(volatile unsigned char* pucAddress, unsigned char ucValue);
  // The protection sequence alone, then 10 ms.
  void Enable_Chip_Data_Protection();
};

extern "C" {
// Shell: each makes a flash object for the call and returns the member's
// result.
int ProgramFlashEeprom(char* pcFile);
int SaveFlashEeprom(char* pcFile);
int EraseFlashEeprom(void);
}
