#include "I2C.h"

#include <cstdio>

#include "QuorvaneHwType.h"
#include "regAccess.h"
#include "sysLib.h"
#include "taskLib.h"

extern uint32_t g_ulKel7TestSwitch1;

namespace {

constexpr uint32_t kConsoleSwitch = 0x40;

// One millisecond of ticks at the controller's clock rate; below 1000 Hz
// a bare yield.
int StepTicks() {
  const int lRate = QuorvaneSysClkRate(sysClkRateGet());
  return lRate / 1000;
}

}  // namespace

void CL_I2C::Out(uint8_t ucValue) {
  regWrite8(m_pucRegister, static_cast<uint8_t>(ucValue & (kSda | kClock)));
  taskDelay(StepTicks());
}

void CL_I2C::Trace(const char* pcWhat, int lValue) {
  if (g_ulKel7TestSwitch1 & kConsoleSwitch) printf("CL_I2C %s 0x%02x\n", pcWhat, static_cast<unsigned>(lValue));
}

void CL_I2C::SetSDABit(uint8_t ucBit) {
  const uint8_t b = ucBit & kSda;
  Out(b);
  Out(static_cast<uint8_t>(kClock | b));
  Out(b);
}

uint8_t CL_I2C::GetSDABit() {
  Out(kSda);
  Out(kSda | kClock);
  return regRead8(m_pucRegister) & kSda;
}

bool CL_I2C::GetAcknowledge() { return GetSDABit() == 0; }

void CL_I2C::SetStartBit() {
  Out(kSda);
  Out(kSda | kClock);
  Out(kClock);
}

void CL_I2C::SetStopBit() {
  Out(0);
  Out(kClock);
  Out(kSda | kClock);
}

void CL_I2C::WriteI2CByte(uint8_t ucByte) {
  Trace("write", ucByte);
  for (int i = 7; i >= 0; --i) SetSDABit(static_cast<uint8_t>((ucByte >> i) & 1));
}

uint8_t CL_I2C::ReadI2CByte() {
  uint8_t uc = 0;
  for (int i = 0; i < 8; ++i) uc = static_cast<uint8_t>((uc << 1) | GetSDABit());
  Trace("read", uc);
  return uc;
}

bool CL_I2C::Address(uint16_t usAddress, uint8_t ucRead) {
  WriteI2CByte(ConstructSlaveAddress(usAddress, ucRead));
  if (GetAcknowledge()) return true;
  SetStopBit();
  Trace("no acknowledge of address", usAddress);
  return false;
}

bool CL_I2C::WriteBytes(const uint8_t* pucData, uint32_t ulCount) {
  for (uint32_t i = 0; i < ulCount; ++i) {
    WriteI2CByte(pucData[i]);
    if (!GetAcknowledge()) {
      SetStopBit();
      Trace("no acknowledge of byte", static_cast<int>(i));
      return false;
    }
  }
  return true;
}

void CL_I2C::ReadBytes(uint8_t* pucBuffer, uint32_t ulCount) {
  for (uint32_t i = 0; i < ulCount; ++i) {
    pucBuffer[i] = ReadI2CByte();
    // Every byte but the last is acknowledged.
    SetSDABit(i + 1 < ulCount ? 0 : 1);
  }
  SetStopBit();
}

int32_t CL_I2C::WriteSequence(uint16_t usAddress, const uint8_t* pucData, uint32_t ulCount) {
  if (!CheckSlaveAddress(usAddress)) return kI2cErrAddress;
  SetStartBit();
  if (!Address(usAddress, 0) || !WriteBytes(pucData, ulCount)) return kI2cErrNoAcknowledge;
  SetStopBit();
  return 0;
}

int32_t CL_I2C::ReadSequence(uint16_t usAddress, uint8_t* pucBuffer, uint32_t ulCount) {
  if (!CheckSlaveAddress(usAddress)) return kI2cErrAddress;
  SetStartBit();
  if (!Address(usAddress, 1)) return kI2cErrNoAcknowledge;
  ReadBytes(pucBuffer, ulCount);
  return 0;
}

int32_t CL_I2C::WriteReadSequence(uint16_t usAddress, const uint8_t* pucData, uint32_t ulWriteCount,
                                  uint8_t* pucBuffer, uint32_t ulReadCount) {
  if (!CheckSlaveAddress(usAddress)) return kI2cErrAddress;
  SetStartBit();
  if (!Address(usAddress, 0) || !WriteBytes(pucData, ulWriteCount)) return kI2cErrNoAcknowledge;
  SetStartBit();
  if (!Address(usAddress, 1)) return kI2cErrNoAcknowledge;
  ReadBytes(pucBuffer, ulReadCount);
  return 0;
}
