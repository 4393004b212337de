#include "EepromMicroWireBus.h"

#include <cstdio>

#include "Diag.h"
#include "Kel7ParameterNeighbours.h"
#include "regAccess.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

constexpr uint32_t kTraceSwitch = 0x20;
bool Tracing() { return (g_ulKel7TestSwitch1 & kTraceSwitch) != 0; }

// The controller object's clock rate, or the operating system's before
// that exists.
int ClockRate() {
  const auto pfn = CL_Kel7ParameterNeighbours::m_pfnGetSysClkRate;
  const int l = pfn != nullptr ? pfn() : sysClkRateGet();
  return l > 0 ? l : sysClkRateGet();
}

volatile void* At(uint32_t ulAddress) { return reinterpret_cast<volatile void*>(static_cast<uintptr_t>(ulAddress)); }

}  // namespace

CL_EepromMicroWireBus::CL_EepromMicroWireBus(uint32_t ulRegister, int32_t lHighestAddress, uint8_t ucChipSelect,
                                             uint8_t ucClock, uint8_t ucDataOut, uint8_t ucDataIn)
    : m_pucEepromAddress(ulRegister),
      m_lHighestAddress(lHighestAddress),
      m_ucChipSelectMask(ucChipSelect),
      m_ucClockMask(ucClock),
      m_ucDataOutMask(ucDataOut),
      m_ucDataInMask(ucDataIn) {}

void CL_EepromMicroWireBus::Pause() { taskDelay(ClockRate() / 1000); }

// At least the 10 ms: rounded down, a clock below 100 Hz would not wait
// at all and a chip still programming would be reported not ready.
void CL_EepromMicroWireBus::PauseReady() { taskDelay((ClockRate() + 99) / 100); }

void CL_EepromMicroWireBus::WriteLines(uint32_t ulPattern) {
  regWrite8(At(m_pucEepromAddress), static_cast<uint8_t>(ulPattern));
}

uint32_t CL_EepromMicroWireBus::ReadLines() { return regRead8(At(m_pucEepromAddress)); }

void CL_EepromMicroWireBus::Deselect() { regWrite8(At(m_pucEepromAddress), 0); }

// Signed: a highest address below 0 accepts nothing, a huge address is
// refused rather than wrapped.
int32_t CL_EepromMicroWireBus::CheckAddress(uint32_t ulStart) {
  if (Tracing()) printf("CL_EepromMicroWireBus::CheckAddress %u\n", ulStart);
  return static_cast<int64_t>(ulStart) > m_lHighestAddress ? ERR_EEPROM_STARTADDRESS_INVALID : 0;
}

int32_t CL_EepromMicroWireBus::CheckAddress(uint32_t ulStart, uint32_t ulEnd) {
  if (Tracing()) printf("CL_EepromMicroWireBus::CheckAddress %u %u\n", ulStart, ulEnd);
  if (static_cast<int64_t>(ulStart) > m_lHighestAddress) return ERR_EEPROM_STARTADDRESS_INVALID;
  if (static_cast<int64_t>(ulEnd) > m_lHighestAddress) return ERR_EEPROM_ENDADDRESS_INVALID;
  return 0;
}

void CL_EepromMicroWireBus::SetDIBit(uint8_t ucBit) {
  const uint32_t ul = m_ucChipSelectMask | (ucBit != 0 ? m_ucDataInMask : 0);
  WriteLines(ul);
  Pause();
  WriteLines(ul | m_ucClockMask);
  Pause();
}

uint8_t CL_EepromMicroWireBus::GetDOBit(uint8_t ucIndex) {
  if (ucIndex == 0) {
    WriteLines(m_ucChipSelectMask);
    Pause();
  }
  WriteLines(m_ucChipSelectMask | m_ucClockMask);
  Pause();
  WriteLines(m_ucChipSelectMask);
  Pause();
  const uint32_t ul = ReadLines();
  if (ucIndex == 15) WriteLines(0);
  return (ul & m_ucDataOutMask) != 0 ? 1 : 0;
}

void CL_EepromMicroWireBus::BitFrame(uint8_t ucOpcode, uint32_t ulAddress) {
  if (Tracing()) printf("CL_EepromMicroWireBus::BitFrame %u 0x%x\n", ucOpcode, ulAddress);
  SetDIBit(1);
  SetDIBit(ucOpcode & 2);
  SetDIBit(ucOpcode & 1);
  for (int i = 5; i >= 0; --i) SetDIBit(static_cast<uint8_t>((ulAddress >> i) & 1));
}

uint16_t CL_EepromMicroWireBus::ReadDataWord() {
  uint16_t uw = 0;
  for (uint8_t i = 0; i < 16; ++i) uw = static_cast<uint16_t>(uw << 1 | GetDOBit(i));
  if (Tracing()) printf("CL_EepromMicroWireBus::ReadDataWord 0x%04x\n", uw);
  return uw;
}

void CL_EepromMicroWireBus::WriteDataWord(uint16_t uwValue) {
  if (Tracing()) printf("CL_EepromMicroWireBus::WriteDataWord 0x%04x\n", uwValue);
  for (int i = 15; i >= 0; --i) SetDIBit(static_cast<uint8_t>((uwValue >> i) & 1));
}

uint8_t CL_EepromMicroWireBus::ReadState(uint8_t ucSample) {
  if (ucSample == 0) {
    Deselect();
    return 0;
  }
  // Neither the first nor the last data bit: one clock and the sample.
  return GetDOBit(1);
}

int32_t CL_EepromMicroWireBus::ReadyCheck() {
  Deselect();
  ReadState(1);
  PauseReady();
  return ReadState(1) != 0 ? 0 : ERR_EEPROM_NOT_READY;
}

uint16_t CL_EepromMicroWireBus::ReadEepromWord(uint32_t ulAddress) {
  BitFrame(kOpRead, ulAddress);
  return ReadDataWord();
}

int32_t CL_EepromMicroWireBus::WriteEepromWord(uint32_t ulAddress, uint16_t uwValue) {
  if (Tracing()) printf("CL_EepromMicroWireBus::WriteEepromWord 0x%x 0x%04x\n", ulAddress, uwValue);
  BitFrame(kOpWrite, ulAddress);
  WriteDataWord(uwValue);
  return ReadyCheck();
}

int32_t CL_EepromMicroWireBus::EraseEeprom(uint32_t ulAddress) {
  if (Tracing()) printf("CL_EepromMicroWireBus::EraseEeprom 0x%x\n", ulAddress);
  BitFrame(kOpErase, ulAddress);
  return ReadyCheck();
}

void CL_EepromMicroWireBus::WriteEnable() {
  if (Tracing()) printf("CL_EepromMicroWireBus::WriteEnable\n");
  BitFrame(kOpEnable, kEnableField);
  ReadState(0);
}

void CL_EepromMicroWireBus::WriteDisable() {
  if (Tracing()) printf("CL_EepromMicroWireBus::WriteDisable\n");
  BitFrame(kOpEnable, kDisableField);
  ReadState(0);
}
