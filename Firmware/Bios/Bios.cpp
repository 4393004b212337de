#include "Bios.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "GlobalDebug.h"
#include "Kel7ParameterNeighbours.h"
#include "card.h"
#include "regAccess.h"
#include "sysLib.h"
#include "sysOrim.h"
#include "taskLib.h"
#include "tickLib.h"

CL_Bios* g_pBios = nullptr;
void (*CL_BiosM210::m_pfnWriteInfoToLog)(CL_BatchTask* pTask, const char* pcLine) = nullptr;

namespace {

#define BIOS_TRACE(...) CL_GlobalDebug::Insert(CL_Bios::kDebugComponent, CL_Bios::kDebugModule, 8, __LINE__, __VA_ARGS__)

constexpr const char* kSeparator = "*+++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++";

void CopyText(char* pcTo, const unsigned char* pucFrom, size_t n) {
  std::memcpy(pcTo, pucFrom, n);
  pcTo[n] = '\0';
}

int ClockRate() {
  const auto pfn = CL_Kel7ParameterNeighbours::m_pfnGetSysClkRate;
  const int l = pfn != nullptr ? pfn() : sysClkRateGet();
  return l > 0 ? l : sysClkRateGet();
}

// A shell object lives for its call only: the registered one stays.
template <class F>
int WithShellBios(F f) {
  CL_Bios* pRegistered = g_pBios;
  std::unique_ptr<CL_BiosM210> p(new (std::nothrow) CL_BiosM210());
  int r = 0;
  if (p) r = f(*p);
  p.reset();
  g_pBios = pRegistered;
  return r;
}

}  // namespace

CL_Bios::CL_Bios() { g_pBios = this; }

CL_Bios::~CL_Bios() {
  delete[] m_pucImage;
  if (g_pBios == this) g_pBios = nullptr;
}

int CL_Bios::Update() { return 0; }
int CL_Bios::Verify() { return 0; }
void CL_Bios::RefreshEEPromData() {}
void CL_Bios::RefreshUpdateFileData() {}
int CL_Bios::IsOrimBios() { return 0; }

void CL_Bios::SetUpdateFilename(const char* pcName) {
  std::snprintf(m_acUpdateFilename, sizeof m_acUpdateFilename, "%s", pcName != nullptr ? pcName : "");
  m_bLoaded = false;
}

void CL_Bios::ReadIdentity(const unsigned char* pucEnd, char* pcCreation, char* pcDescription, char* pcVersion) {
  CopyText(pcDescription, pucEnd - 32, 4);
  std::snprintf(pcVersion, 6, "%02X.%02X", pucEnd[-27], pucEnd[-28]);
  CopyText(pcCreation, pucEnd - 11, 8);
}

int CL_Bios::ReadFile() {
  m_bLoaded = false;
  m_acUpdateCreationTime[0] = m_acUpdateDescription[0] = m_acUpdateVersion[0] = '\0';
  FILE* f = vx::fopen(m_acUpdateFilename, "rb");
  if (f == nullptr) {
    BIOS_TRACE("ReadFile: %s not opened\n", m_acUpdateFilename);
    return 0;
  }
  long lLength = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) lLength = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  if (lLength <= 0 || static_cast<unsigned long>(lLength) > kImageMax) {
    std::fclose(f);
    BIOS_TRACE("ReadFile: %s has %ld bytes\n", m_acUpdateFilename, lLength);
    return 0;
  }
  delete[] m_pucImage;
  m_ulImageLength = 0;
  m_pucImage = new (std::nothrow) unsigned char[static_cast<size_t>(lLength)];
  if (m_pucImage == nullptr) {
    std::fclose(f);
    return 0;
  }
  const size_t n = std::fread(m_pucImage, 1, static_cast<size_t>(lLength), f);
  std::fclose(f);
  m_ulImageLength = static_cast<uint32_t>(n);
  if (n != static_cast<size_t>(lLength)) {
    BIOS_TRACE("ReadFile: %s: %u of %ld bytes read\n", m_acUpdateFilename, m_ulImageLength, lLength);
    return 0;
  }
  m_bLoaded = true;
  RefreshUpdateFileData();
  return 1;
}

int CL_Bios::UpdateFileExists() {
  FILE* f = vx::fopen(m_acUpdateFilename, "rb");
  if (f == nullptr) return 0;
  std::fclose(f);
  return 1;
}

int CL_Bios::IsUpdateFileVersionHigher() { return std::strcmp(m_acUpdateVersion, m_acVersion) > 0 ? 1 : 0; }

int CL_Bios::DeleteUpdateFile() { return vx::remove(m_acUpdateFilename) == 0 ? 1 : 0; }

int CL_Bios::WriteFile(const char* pcName) {
  if (!m_bLoaded || m_pucImage == nullptr || pcName == nullptr) return 0;
  FILE* f = vx::fopen(pcName, "wb");
  if (f == nullptr) return 0;
  const size_t n = std::fwrite(m_pucImage, 1, m_ulImageLength, f);
  const bool bOk = std::fclose(f) == 0 && n == m_ulImageLength;
  return bOk ? 1 : 0;
}

void CL_Bios::Show() {
  std::printf("########## CL_Bios.Show ####################################\n");
  std::printf("GetCreationTime=%s\n", m_acCreationTime);
  std::printf("GetVersion=%s\n", m_acVersion);
  std::printf("GetDescription=%s\n", m_acDescription);
  std::printf("IsOrimBios=%d\n", IsOrimBios());
  std::printf("UpdateFilename=%s\n", m_acUpdateFilename);
  const bool bExists = UpdateFileExists() != 0;
  std::printf("Update-Datei ist %svorhanden\n", bExists ? "" : "NICHT ");
  if (bExists && ReadFile()) {
    std::printf("Dateigr\xC3\xB6\xC3\x9F" "e=%u Bytes\n", m_ulImageLength);
    RefreshUpdateFileData();
    std::printf("GetUpdateFileCreationTime=%s\n", m_acUpdateCreationTime);
    std::printf("GetUpdateFileVersion=%s\n", m_acUpdateVersion);
    std::printf("GetUpdateFileDescription=%s\n", m_acUpdateDescription);
    std::printf("Verify war %serfolgreich\n", Verify() ? "" : "NICHT ");
    std::printf("Datei '%s' enth\xC3\xA4lt %seine h\xC3\xB6here Version\n", m_acUpdateFilename,
                IsUpdateFileVersionHigher() ? "" : "k");
  }
  std::fflush(stdout);
}

CL_BiosKZTx00C::CL_BiosKZTx00C() {
  const volatile uint8_t* p = static_cast<const volatile uint8_t*>(sysPhysToLocal(kVersionPhys, kVersionBytes));
  if (p == nullptr) return;
  for (uint32_t i = 0; i < kVersionBytes; ++i) m_acVersion[i] = static_cast<char>(regRead8(p + i));
  m_acVersion[kVersionBytes] = '\0';
}

const char* CL_BiosKZTx00C::RegisteredVersion() { return g_pBios != nullptr ? g_pBios->GetVersion() : ""; }

CL_BiosM210::CL_BiosM210() {
  m_pFlash = new (std::nothrow) CL_EepromFlash_SST29EE020();
  SetUpdateFilename("ide0:\\BiosK2");
  m_bFlashAccessible = m_pFlash != nullptr && m_pFlash->IsMemoryRangeUnprotected();
  if (m_bFlashAccessible) RefreshEEPromData();
}

CL_BiosM210::~CL_BiosM210() { delete m_pFlash; }

void CL_BiosM210::RefreshEEPromData() {
  if (!m_bFlashAccessible) return;
  unsigned char auc[kIdentityBytes];
  const uint32_t ulSize = m_pFlash->GetSize();
  m_pFlash->Read(auc, ulSize - kIdentityBytes, kIdentityBytes);
  ReadIdentity(auc + kIdentityBytes, m_acCreationTime, m_acDescription, m_acVersion);
}

void CL_BiosM210::RefreshUpdateFileData() {
  if (!m_bLoaded || m_ulImageLength < kIdentityBytes) return;
  ReadIdentity(m_pucImage + m_ulImageLength, m_acUpdateCreationTime, m_acUpdateDescription, m_acUpdateVersion);
}

bool CL_BiosM210::ImageFits() const { return m_ulImageLength <= m_pFlash->GetSize(); }

int CL_BiosM210::Verify() {
  if (!m_bFlashAccessible || !m_bLoaded) {
    BIOS_TRACE("Verify: no image or no flash\n");
    return 0;
  }
  if (!ImageFits()) return 0;
  return m_pFlash->Verify(m_pucImage, m_pFlash->GetSize() - m_ulImageLength, m_ulImageLength);
}

int CL_BiosM210::WriteEEProm() {
  if (!m_bLoaded || !ImageFits()) return 0;
  return m_pFlash->Write(m_pucImage, m_pFlash->GetSize() - m_ulImageLength, m_ulImageLength);
}

int CL_BiosM210::Update() {
  if (!m_bLoaded || !m_bFlashAccessible || !ImageFits()) return 0;
  m_acCreationTime[0] = m_acDescription[0] = m_acVersion[0] = '\0';
  const int r = WriteEEProm();
  m_pFlash->Enable_Chip_Data_Protection();
  RefreshEEPromData();
  return r;
}

int CL_BiosM210::IsOrimBios() { return std::strcmp(m_acDescription, "ORIM") == 0 ? 1 : 0; }

int CL_BiosM210::OnBatchTaskExecute(CL_BatchTask* pTask) {
  if (m_pfnWriteInfoToLog != nullptr) m_pfnWriteInfoToLog(pTask, "CL_BiosM210::OnBatchTaskExecute wird ausgef\xC3\xBChrt");
  return 1;
}

extern "C" int UpdateBiosM210(char* pcFile) {
  return WithShellBios([&](CL_BiosM210& b) {
    b.SetUpdateFilename(pcFile);
    if (!b.ReadFile()) return 0;
    b.Show();
    std::printf("%s\n", kSeparator);
    const int r = b.Update();
    std::printf("UpdateBiosM210=%d\n", r);
    std::printf("GetMaxTries=%d\n", b.Flash()->GetMaxTries());
    std::printf("%s\n", kSeparator);
    std::fflush(stdout);
    return r;
  });
}

extern "C" int ShowBiosM210(void) {
  return WithShellBios([](CL_BiosM210& b) {
    b.Show();
    return 0;
  });
}

// The M210 board's memory-mapped logic answers at 0xDBEE0 (its event
// register) and 0xDBEF0 (its version): without a mapping there the test
// stops at once instead of polling forever.
extern "C" int MemTest(int lPriority, int lMaxEvents, int lMaxMinutes) {
  std::printf("#### Test_MemoryReadWrite_0: Test Memory-Doppeltzugriffe\n");
  const volatile uint16_t* pVersion = static_cast<const volatile uint16_t*>(sysPhysToLocal(0xDBEF0, 2));
  volatile uint16_t* pEvent = static_cast<volatile uint16_t*>(sysPhysToLocal(0xDBEE0, 2));
  if (pVersion == nullptr || pEvent == nullptr) {
    std::printf("MemTest: no memory-mapped logic at 0xDBEE0 on this board\n");
    std::fflush(stdout);
    return -1;
  }
  std::printf("sFpgaVersion=0x%x\n", regRead16(pVersion));
  int lOld = 0;
  taskPriorityGet(0, &lOld);
  std::printf("Urspr\xC3\xBCngliche Task Priorit\xC3\xA4t=%d\n", lOld);
  if (lPriority > 0) {
    taskPrioritySet(0, lPriority);
    std::printf("         Neue Task Priorit\xC3\xA4t=%d\n", lPriority);
  }
  std::printf("Fehlerauflistung mit Zeiten (s)\n");
  std::printf("Absolut                 Relativ zum letzten Ereignis / nError\n");
  std::printf("----------------------------------------------------------------\n");
  std::fflush(stdout);
  const int lRate = ClockRate();
  taskDelay(lRate * 60 / 1000 > 0 ? lRate * 60 / 1000 : 1);
  regWrite16(pEvent, 1);
  const ULONG ulStart = tickGet();
  ULONG ulLast = ulStart, ulLastDot = ulStart;
  int lEvents = 0, lDots = 0;
  uint16_t uwBefore = regRead16(pEvent);
  while (lEvents < lMaxEvents && (tickGet() - ulStart) / static_cast<ULONG>(lRate) < static_cast<ULONG>(lMaxMinutes) * 60) {
    const uint16_t uw = regRead16(pEvent);
    if (uw == static_cast<uint16_t>(uwBefore + 1)) {
      const ULONG ulNow = tickGet();
      ++lEvents;
      std::printf("%lu\t\t\t%lu\tnError=%d\n", (ulNow - ulStart) / lRate, (ulNow - ulLast) / lRate, lEvents);
      std::fflush(stdout);
      ulLast = ulNow;
      regWrite16(pEvent, 1);
      taskDelay(lRate / 10 > 0 ? lRate / 10 : 1);
    }
    uwBefore = uw;
    if ((tickGet() - ulLastDot) / static_cast<ULONG>(lRate) >= 60) {
      ulLastDot = tickGet();
      std::printf(++lDots % 52 == 0 ? ".\n" : ".");
      std::fflush(stdout);
      taskDelay(lRate / 10 > 0 ? lRate / 10 : 1);
    }
  }
  std::printf("... Ende Memorytest:\n");
  std::fflush(stdout);
  taskPrioritySet(0, lOld);
  return 0;
}
