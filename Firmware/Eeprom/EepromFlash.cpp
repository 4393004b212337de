#include "EepromFlash.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "FileSys.h"
#include "FileSysTransfer.h"
#include "GlobalDebug.h"
#include "Kel7ParameterNeighbours.h"
#include "card.h"
#include "PciConfigAccess.h"
#include "regAccess.h"
#include "sysLib.h"
#include "sysOrim.h"
#include "taskLib.h"

namespace {

constexpr uint32_t kCmdAddr1 = 0x5555;
constexpr uint32_t kCmdAddr2 = 0x2AAA;
constexpr uint8_t kCmdId = 0x90;
constexpr uint8_t kCmdIdExit = 0xF0;
constexpr uint8_t kCmdPageWrite = 0xA0;
// The largest page a page write loads.
constexpr uint32_t kMaxPageBytes = 512;
// The chipset's BIOS write enable.
constexpr int kLpcBus = 0, kLpcDevice = 31, kLpcFunction = 0;
constexpr int kBiosControl = 0xDC;
constexpr uint8_t kBiosWriteEnable = 0x01;

#define FLASH_FILE_TRACE(...)                                                                                     \
  CL_GlobalDebug::Insert(CL_EepromFlash_SST29::kDebugComponent, CL_EepromFlash_SST29::kDebugModuleFile, 8, __LINE__, \
                         __VA_ARGS__)

// A name without a device lies in the current directory: the transfer
// takes full paths only.
bool FullPath(const char* pcFile, char* pcPath, size_t ulSize) {
  if (pcFile == nullptr) return false;
  if (std::strchr(pcFile, ':') != nullptr)
    return static_cast<size_t>(std::snprintf(pcPath, ulSize, "%s", pcFile)) < ulSize;
  char acCwd[PATH_MAX];
  if (vx::getcwd(acCwd, sizeof acCwd) == nullptr) return false;
  const size_t n = std::strlen(acCwd);
  const bool bSep = n > 0 && (acCwd[n - 1] == '\\' || acCwd[n - 1] == '/');
  return static_cast<size_t>(std::snprintf(pcPath, ulSize, "%s%s%s", acCwd, bSep ? "" : "\\", pcFile)) < ulSize;
}

int ClockRate() {
  const auto pfn = CL_Kel7ParameterNeighbours::m_pfnGetSysClkRate;
  const int l = pfn != nullptr ? pfn() : sysClkRateGet();
  return l > 0 ? l : sysClkRateGet();
}

}  // namespace

CL_EepromFlash_SST29::CL_EepromFlash_SST29(uint32_t ulSize, uint32_t ulPageSize, uint8_t ucManufacturerId,
                                           uint8_t ucDeviceId)
    : m_ulSize(ulSize), m_ulPageSize(ulPageSize), m_ucManufacturerId(ucManufacturerId), m_ucDeviceId(ucDeviceId) {}

volatile uint8_t* CL_EepromFlash_SST29::At(uint32_t ulOffset, uint32_t ulBytes) const {
  if (!InDevice(ulOffset, ulBytes)) return nullptr;
  return static_cast<volatile uint8_t*>(sysPhysToLocal(m_ulBase + ulOffset, ulBytes ? ulBytes : 1));
}

void CL_EepromFlash_SST29::PauseTicks(int lDivisor) {
  const int lTicks = ClockRate() / lDivisor;
  taskDelay(lTicks > 0 ? lTicks : 1);
}

void CL_EepromFlash_SST29::CommandSequence(uint8_t ucLast) {
  volatile uint8_t* p1 = At(kCmdAddr1, 1);
  volatile uint8_t* p2 = At(kCmdAddr2, 1);
  if (!p1 || !p2) return;
  regWrite8(p1, 0xAA);
  regWrite8(p2, 0x55);
  regWrite8(p1, ucLast);
}

bool CL_EepromFlash_SST29::Exists() {
  volatile uint8_t* p = At(0, 2);
  if (!p) return false;
  // The commands reach the chip only with the chipset's write enable.
  const int lLifted = DisableRomWriteProtect();
  CommandSequence(kCmdId);
  PauseTicks(100);
  const uint8_t ucManufacturer = regRead8(p);
  const uint8_t ucDevice = regRead8(p + 1);
  CommandSequence(kCmdIdExit);
  PauseTicks(100);
  if (lLifted) EnableRomWriteProtect();
  return ucManufacturer == m_ucManufacturerId && ucDevice == m_ucDeviceId;
}

bool CL_EepromFlash_SST29::IsMemoryRangeUnprotected() {
  return m_ulSize != 0 && At(0, 1) != nullptr && At(m_ulSize - 1, 1) != nullptr;
}

int CL_EepromFlash_SST29::DisableRomWriteProtect() {
  const S_PciConfigRoutines& pci = PciConfig();
  uint8_t uc = 0;
  if (pci.pfnInByte(kLpcBus, kLpcDevice, kLpcFunction, kBiosControl, &uc) != 0) return 0;
  if (pci.pfnOutByte(kLpcBus, kLpcDevice, kLpcFunction, kBiosControl, uc | kBiosWriteEnable) != 0) return 0;
  if (pci.pfnInByte(kLpcBus, kLpcDevice, kLpcFunction, kBiosControl, &uc) != 0) return 0;
  return (uc & kBiosWriteEnable) ? 1 : 0;
}

int CL_EepromFlash_SST29::EnableRomWriteProtect() {
  const S_PciConfigRoutines& pci = PciConfig();
  uint8_t uc = 0;
  if (pci.pfnInByte(kLpcBus, kLpcDevice, kLpcFunction, kBiosControl, &uc) != 0) return 0;
  if (pci.pfnOutByte(kLpcBus, kLpcDevice, kLpcFunction, kBiosControl, uc & ~kBiosWriteEnable) != 0) return 0;
  if (pci.pfnInByte(kLpcBus, kLpcDevice, kLpcFunction, kBiosControl, &uc) != 0) return 0;
  return (uc & kBiosWriteEnable) ? 0 : 1;
}

int CL_EepromFlash_SST29::SaveFlashEeprom(char* pcFile) {
  char acPath[PATH_MAX];
  std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[m_ulSize]);
  if (!FullPath(pcFile, acPath, sizeof acPath) || !buf || !IsMemoryRangeUnprotected()) {
    FLASH_FILE_TRACE("SaveFlashEeprom: no buffer or no window\n");
    return 0;
  }
  Read(buf.get(), 0, m_ulSize);
  CL_FileSysTransfer transfer;
  const int r = transfer.SchreibDateiStart(reinterpret_cast<char*>(buf.get()), static_cast<int>(m_ulSize), false,
                                           acPath);
  FLASH_FILE_TRACE("SaveFlashEeprom(%s) %d\n", acPath, r);
  return r == 0 ? 1 : 0;
}

int CL_EepromFlash_SST29::EraseFlashEeprom() {
  std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[m_ulSize]);
  if (!buf) return 0;
  for (uint32_t i = 0; i < m_ulSize; ++i) buf[i] = 0xFF;
  const int r = Write(buf.get(), 0, m_ulSize);
  FLASH_FILE_TRACE("EraseFlashEeprom %d\n", r);
  return r;
}

int CL_EepromFlash_SST29::ProgramFlashEeprom(char* pcFile) {
  char acPath[PATH_MAX];
  if (!FullPath(pcFile, acPath, sizeof acPath) || CL_FileSys::GibFileGroesse(acPath) != static_cast<int>(m_ulSize)) {
    FLASH_FILE_TRACE("ProgramFlashEeprom: %s is not of %u bytes\n", pcFile ? pcFile : "", m_ulSize);
    return 0;
  }
  std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[m_ulSize]);
  if (!buf) return 0;
  CL_FileSysTransfer transfer;
  int lLength = static_cast<int>(m_ulSize);
  bool bMore = false;
  const int r = transfer.LeseDateiStart(reinterpret_cast<char*>(buf.get()), &lLength, &bMore, acPath);
  if (r != 0 || lLength != static_cast<int>(m_ulSize)) {
    FLASH_FILE_TRACE("ProgramFlashEeprom: %s not read (%d, %d bytes)\n", acPath, r, lLength);
    return 0;
  }
  return Write(buf.get(), 0, m_ulSize);
}

CL_EepromFlash_SST29EE020::CL_EepromFlash_SST29EE020() : CL_EepromFlash_SST29(0x40000, 128, 0xBF, 0x10) {}

// Page by page: each page's command and load run with preemption locked,
// the write time and the verification with it released, so the real-time
// cycle goes on between pages. A page is the chip's page: bytes of a
// page outside the range are written back as the flash holds them.
int CL_EepromFlash_SST29EE020::Write(const unsigned char* pucData, unsigned int ulOffset, unsigned int ulLength) {
  m_lMostTries = 0;
  if (!InDevice(ulOffset, ulLength) || (ulLength && !pucData) || !m_ulPageSize || m_ulPageSize > kMaxPageBytes ||
      m_ulSize % m_ulPageSize || !IsMemoryRangeUnprotected())
    return 0;
  if (DisableRomWriteProtect() == 0) return 0;
  int lResult = 1;
  const uint32_t ulEnd = ulOffset + ulLength;
  unsigned char aucPage[kMaxPageBytes];
  for (uint32_t ulPage = ulOffset - ulOffset % m_ulPageSize; ulPage < ulEnd; ulPage += m_ulPageSize) {
    const uint32_t ulFrom = ulPage > ulOffset ? ulPage : ulOffset;
    const uint32_t ulTo = ulPage + m_ulPageSize < ulEnd ? ulPage + m_ulPageSize : ulEnd;
    if (ulFrom != ulPage || ulTo != ulPage + m_ulPageSize) Read(aucPage, ulPage, m_ulPageSize);
    for (uint32_t i = ulFrom; i < ulTo; ++i) aucPage[i - ulPage] = pucData[i - ulOffset];
    volatile unsigned char* pTarget = At(ulPage, m_ulPageSize);
    Write_29EE020(aucPage, pTarget);
    int32_t n = 0;
    while (!Verify(aucPage, ulPage, m_ulPageSize) && n < m_lMaxTries) {
      Write_29EE020(aucPage, pTarget);
      ++n;
    }
    if (n > m_lMostTries) m_lMostTries = n;
    if (!Verify(aucPage, ulPage, m_ulPageSize)) {
      CL_GlobalDebug::Insert(kDebugComponent, kDebugModuleWrite, 8, __LINE__,
                             "Nicht reparabler Schreibfehler: ulOffset=0x%X : %d. Versuch\n", ulFrom - ulOffset,
                             n + 1);
      lResult = 0;
      break;
    }
  }
  EnableRomWriteProtect();
  return lResult;
}

int CL_EepromFlash_SST29EE020::Verify(const unsigned char* pucData, unsigned int ulOffset, unsigned int ulLength) {
  if (ulLength == 0) return 1;
  volatile uint8_t* p = At(ulOffset, ulLength);
  if (!p || !pucData) return 0;
  for (uint32_t i = 0; i < ulLength; ++i)
    if (regRead8(p + i) != pucData[i]) return 0;
  return 1;
}

void CL_EepromFlash_SST29EE020::Read(unsigned char* pucData, unsigned int ulOffset, unsigned int ulLength) {
  if (ulLength == 0 || !pucData) return;
  volatile uint8_t* p = At(ulOffset, ulLength);
  if (!p) return;
  for (uint32_t i = 0; i < ulLength; ++i) pucData[i] = regRead8(p + i);
}

void CL_EepromFlash_SST29EE020::Write_29EE020(const unsigned char* pucSource, volatile unsigned char* pucTarget) {
  if (!pucTarget) return;
  taskCpuLock();
  CommandSequence(kCmdPageWrite);
  for (uint32_t i = 0; i < m_ulPageSize; ++i) regWrite8(pucTarget + i, pucSource[i]);
  taskCpuUnlock();
  PauseTicks(1000);
  Check_Toggle_Ready(pucTarget);
}

// The verification after the write time tells an unfinished write.
void CL_EepromFlash_SST29EE020::Check_Toggle_Ready(volatile unsigned char*) {}

void CL_EepromFlash_SST29EE020::Check_Data_Polling(volatile unsigned char* pucAddress, unsigned char ucValue) {
  if (!pucAddress) return;
  for (int32_t l = 0x7FFFFFE; l >= 0; --l)
    if ((regRead8(pucAddress) & 0x80) == (ucValue & 0x80)) return;
}

void CL_EepromFlash_SST29EE020::Enable_Chip_Data_Protection() {
  const int lLifted = DisableRomWriteProtect();
  CommandSequence(kCmdPageWrite);
  PauseTicks(100);
  if (lLifted) EnableRomWriteProtect();
}

extern "C" int ProgramFlashEeprom(char* pcFile) {
  CL_EepromFlash_SST29EE020 flash;
  return flash.ProgramFlashEeprom(pcFile);
}

extern "C" int SaveFlashEeprom(char* pcFile) {
  CL_EepromFlash_SST29EE020 flash;
  return flash.SaveFlashEeprom(pcFile);
}

extern "C" int EraseFlashEeprom(void) {
  CL_EepromFlash_SST29EE020 flash;
  return flash.EraseFlashEeprom();
}
