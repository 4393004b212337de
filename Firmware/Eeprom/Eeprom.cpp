#include "Eeprom.h"

#include <cstdio>
#include <cstring>

#include "CRC.h"
#include "Diag.h"
#include "GlobalDebug.h"

namespace {

constexpr int kDebugComponent = 29;
constexpr int kDebugModule = 17;
constexpr uint32_t kTraceSwitch = 0x20;

bool Tracing() { return (g_ulKel7TestSwitch1 & kTraceSwitch) != 0; }

uint32_t Words(uint32_t ulLength) { return ulLength / 2 + ulLength % 2; }

uint16_t CheckWord(const char* pcBuffer, uint32_t ulLength) {
  return CL_CRC(reinterpret_cast<const unsigned char*>(pcBuffer), ulLength).GetCRC();
}

}  // namespace

CL_Eeprom::CL_Eeprom() { memset(m_aucTypePlate, 0, sizeof m_aucTypePlate); }

S_EepromTypePlate CL_Eeprom::GetTypePlate() const {
  S_EepromTypePlate st;
  memcpy(&st, m_aucTypePlate, sizeof st);
  return st;
}

int32_t CL_Eeprom::Read(uint32_t ulAddress, short* pwValue) {
  const int32_t r = CheckAddress(ulAddress);
  if (r != 0) return r;
  const uint16_t uw = ReadEepromWord(ulAddress);
  if (pwValue != nullptr) *pwValue = static_cast<short>(uw);
  if (Tracing()) printf("CL_Eeprom::Read 0x%x 0x%04x\n", ulAddress, uw);
  return 0;
}

int32_t CL_Eeprom::Write(uint32_t ulAddress, uint16_t uwValue) {
  if (Tracing()) printf("CL_Eeprom::Write 0x%x 0x%04x\n", ulAddress, uwValue);
  int32_t r = CheckAddress(ulAddress);
  if (r != 0) return r;
  WriteEnable();
  r = EraseEeprom(ulAddress);
  if (r == 0) r = WriteEepromWord(ulAddress, uwValue);
  WriteDisable();
  return r;
}

int32_t CL_Eeprom::ReadCRC(uint32_t ulStartAddress, char* pcBuffer, uint32_t ulLength) {
  if (Tracing()) printf("CL_Eeprom::ReadCRC 0x%x %u\n", ulStartAddress, ulLength);
  if (pcBuffer == nullptr && ulLength != 0) return ERR_EEPROM_STARTADDRESS_INVALID;
  const int32_t r = CheckAddress(ulStartAddress, ulStartAddress + Words(ulLength));
  if (r != 0) return r;
  uint32_t a = ulStartAddress;
  uint32_t i = 0;
  for (; i + 1 < ulLength; i += 2, ++a) {
    const uint16_t uw = ReadEepromWord(a);
    pcBuffer[i] = static_cast<char>(uw & 0xFF);
    pcBuffer[i + 1] = static_cast<char>(uw >> 8);
  }
  if (i < ulLength) pcBuffer[i] = static_cast<char>(ReadEepromWord(a++) & 0xFF);
  const uint16_t uwStored = ReadEepromWord(a);
  return uwStored == CheckWord(pcBuffer, ulLength) ? 0 : ERR_EEPROM_CRC_INVALID;
}

int32_t CL_Eeprom::WriteCRC(uint32_t ulStartAddress, char* pcBuffer, uint32_t ulLength) {
  if (Tracing()) printf("CL_Eeprom::WriteCRC 0x%x %u\n", ulStartAddress, ulLength);
  if (pcBuffer == nullptr && ulLength != 0) return ERR_EEPROM_STARTADDRESS_INVALID;
  const uint16_t uwCrc = CheckWord(pcBuffer, ulLength);
  int32_t r = CheckAddress(ulStartAddress, ulStartAddress + Words(ulLength));
  if (r != 0) return r;
  WriteEnable();
  uint32_t a = ulStartAddress;
  uint32_t i = 0;
  for (; i + 1 < ulLength; i += 2, ++a) {
    // A word that will not erase would stall the block for ever: give up
    // after a bound, with the erase's code.
    r = EraseEeprom(a);
    for (int n = 1; r != 0 && n < kEraseAttempts; ++n) r = EraseEeprom(a);
    if (r != 0) {
      WriteDisable();
      return r;
    }
    const auto uc0 = static_cast<unsigned char>(pcBuffer[i]);
    const auto uc1 = static_cast<unsigned char>(pcBuffer[i + 1]);
    WriteEepromWord(a, static_cast<uint16_t>(uc0 | uc1 << 8));
  }
  if (i < ulLength) {
    const auto uc = static_cast<unsigned char>(pcBuffer[i]);
    WriteEepromWord(a++, static_cast<uint16_t>((uc & 0x80) != 0 ? 0xFF00 | uc : uc));
  }
  r = WriteEepromWord(a, uwCrc);
  WriteDisable();
  return r;
}

int32_t CL_Eeprom::ReadTypePlate() {
  char* pc = reinterpret_cast<char*>(m_aucTypePlate);
  int32_t r = ReadCRC(0, pc, kTypePlateBytes);
  int lRepeat = 0;
  while (r != 0 && lRepeat < kTypePlateAttempts - 1) {
    ++lRepeat;
    r = ReadCRC(0, pc, kTypePlateBytes);
  }
  if (CL_GlobalDebug::m_bGlobalDebug) {
    CL_GlobalDebug::Insert(kDebugComponent, kDebugModule, 8, __LINE__, "lRepeat %d\n", lRepeat);
    CL_GlobalDebug::Insert(kDebugComponent, kDebugModule, 8, __LINE__, "lResult %d\n", r);
  }
  return r;
}
