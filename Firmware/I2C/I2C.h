#pragma once
// An I2C bus master in software: the clock line and SDA of one bus are
// two bits of a byte register (bit 0 SDA, released high when written 1,
// read back as the line's level; bit 1 the clock line; bits 2 to 7
// written 0), reached through the register layer. Every register write is
// followed by a sleep of one millisecond of ticks (clock rate / 1000), so
// a transfer runs to its end in the calling task; there is no lock: one
// caller at a time.

#include <cstdint>

constexpr int32_t kI2cErrAddress = -1065;
constexpr int32_t kI2cErrNoAcknowledge = -1066;

class CL_I2C {
 public:
  static constexpr uint8_t kSda = 0x01;
  static constexpr uint8_t kClock = 0x02;

  explicit CL_I2C(volatile uint8_t* pucRegister) : m_pucRegister(pucRegister) {}

  static bool CheckSlaveAddress(uint16_t usAddress) { return usAddress < 128; }
  static uint8_t ConstructSlaveAddress(uint16_t usAddress, uint8_t ucRead) {
    return static_cast<uint8_t>((usAddress * 2) | ucRead);
  }

  void SetSDABit(uint8_t ucBit);
  uint8_t GetSDABit();
  bool GetAcknowledge();
  void SetStartBit();
  void SetStopBit();
  void WriteI2CByte(uint8_t ucByte);
  uint8_t ReadI2CByte();

  // 0, -1065 (address of 128 or more: no bus activity) or -1066 (no
  // acknowledge: a stop condition was sent, nothing more).
  int32_t WriteSequence(uint16_t usAddress, const uint8_t* pucData, uint32_t ulCount);
  int32_t ReadSequence(uint16_t usAddress, uint8_t* pucBuffer, uint32_t ulCount);
  // Writes, then a repeated start without stop, then reads.
  int32_t WriteReadSequence(uint16_t usAddress, const uint8_t* pucData, uint32_t ulWriteCount, uint8_t* pucBuffer,
                            uint32_t ulReadCount);

 private:
  void Out(uint8_t ucValue);
  void Trace(const char* pcWhat, int lValue);
  // The address byte after a start; false (stop sent) without acknowledge.
  bool Address(uint16_t usAddress, uint8_t ucRead);
  bool WriteBytes(const uint8_t* pucData, uint32_t ulCount);
  void ReadBytes(uint8_t* pucBuffer, uint32_t ulCount);

  volatile uint8_t* m_pucRegister;
};
