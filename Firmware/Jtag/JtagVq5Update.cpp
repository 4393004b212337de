// The bus terminals' firmware update: the bus scanned for terminals,
// each one's firmware word compared with the newest update file of its
// kind, the file played into every outdated terminal, the progress on
// the front display and in the diagnosis; the shell's scan, the direct
// update of one terminal and the search for field-bus flash files.
#include "JtagVq5Update.h"

#include <strings.h>

#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Diag.h"
#include "FileSys.h"
#include "FileSysDir.h"
#include "FileSysHeader.h"
#include "GlobalDebug.h"
#include "Jtag.h"
#include "JtagBusTerminals.h"
#include "JtagInternal.h"
#include "Lcd.h"
#include "ObjVerwObjektContr.h"
#include "PIC.h"
#include "Quorvane.h"
#include "QuorvaneHwType.h"
#include "TB6FPGA.h"
#include "card.h"
#include "seams.h"
#include "sysLib.h"
#include "taskLib.h"

bool m_bVq5UpdateStarted = false;

namespace {

constexpr const char* kPatternAll = "V.1_....\\.QSV";
constexpr const char* kKeepFile = "ide0:VD1_Keep";
constexpr int kHeaderBytes = 74;
constexpr int kMaxModules = 100;
constexpr int kFirstAddress = 1, kLastAddress = 89;
constexpr double kScanTimeOutUs = 4000;
constexpr int kDiagUpdate = 48;
constexpr int32_t kControllerLogAdr = 0x3A010000;
constexpr int kDebugComponent = 62, kDebugModule = 1;

struct S_Module {
  int lTypeCode;
  int lBusInterface;
  int lAddress;
  int lFirmware;
};

void Log(const char* pcFormat, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* pcFormat, ...) {
  if (!CL_GlobalDebug::m_bGlobalDebug) return;
  char ac[256];
  va_list ap;
  va_start(ap, pcFormat);
  std::vsnprintf(ac, sizeof ac, pcFormat, ap);
  va_end(ap);
  CL_GlobalDebug::Insert(kDebugComponent, kDebugModule, 1, __LINE__, "%s", ac);
}

// Global debugging on and module 62/1's level at least 9.
void DebugOn() {
  CL_GlobalDebug::SetGlobalDebug(true);
  if (CL_GlobalDebug::GetModuleLevel(kDebugComponent, kDebugModule) < 9)
    CL_GlobalDebug::SetModuleLevel(kDebugComponent, kDebugModule, 9);
}

class CL_DebugSettings {
 public:
  CL_DebugSettings()
      : m_bGlobal(CL_GlobalDebug::GetGlobalDebug()),
        m_ucLevel(CL_GlobalDebug::GetModuleLevel(kDebugComponent, kDebugModule)) {}
  ~CL_DebugSettings() {
    CL_GlobalDebug::SetGlobalDebug(m_bGlobal);
    CL_GlobalDebug::SetModuleLevel(kDebugComponent, kDebugModule, m_ucLevel);
  }

 private:
  bool m_bGlobal;
  unsigned char m_ucLevel;
};

const char* Root() { return g_pFileSys != nullptr ? g_pFileSys->GibRoot() : "ide0:"; }

bool FileExists(const char* pcPath) {
  if (g_pFileSys != nullptr) return g_pFileSys->Exists(pcPath);
  FILE* pf = vx::fopen(pcPath, "rb");
  if (pf == nullptr) return false;
  std::fclose(pf);
  return true;
}

// The names of the card's root matching the pattern, in listing order.
std::vector<std::string> Matching(const char* pcPattern) {
  std::vector<char> ac(pcPattern, pcPattern + std::strlen(pcPattern) + 1);
  CL_FileSysDir dir;
  const int n = dir.DirRegExp(ac.data());
  std::vector<std::string> v;
  for (int i = 1; i <= n; ++i) {
    DirListEntrytag st;
    if (CL_FileSysDir::DirListEntryGet(i, &st) != 0) continue;
    v.push_back(st.sFileName);
  }
  return v;
}

bool DisplayShown() { return g_GlobalHwType == GLOBAL_HW_TYPE_0 && g_pLcd != nullptr; }

void Progress(long lPercent) { DisplayVQ5UpdateProgress(lPercent); }

IJtagBusTerminals* Terminals() {
  return CL_JtagNeighbours::m_pfnJtagBusTerminals != nullptr ? CL_JtagNeighbours::m_pfnJtagBusTerminals() : nullptr;
}

int32_t AfterBootStatus151() {
  if (g_GlobalHwType != GLOBAL_HW_TYPE_0) return 10;
  return SearchAndUpdateAllVQ5_PC(false);
}

}  // namespace

GLOBAL_SEAM_LINK(CL_ObjVerwObjektContr, m_pfnSearchAndUpdateAllVQ5_PC, &AfterBootStatus151);

/* ---- display ----------------------------------------------------------------------- */

void WaitForEndOfDisplayUpdate() {
  if (g_pPIC == nullptr) return;
  const int lTicks = sysClkRateGet() / 100 > 0 ? sysClkRateGet() / 100 : 1;
  for (int i = 0; i < 400 && g_pPIC->GetDisplayMessageWriteActive(); ++i) taskDelay(lTicks);
}

void DisplayVQ5Update(const char* pcFileName, int lCount, int lIndex) {
  if (!DisplayShown()) return;
  m_bVq5UpdateStarted = true;
  char acModule[8];
  if (lCount >= 0 && lCount <= 99 && lIndex >= 0 && lIndex <= 99)
    std::snprintf(acModule, sizeof acModule, "%.2d/%.2d", lIndex % 100, lCount % 100);
  else
    std::snprintf(acModule, sizeof acModule, "__/__");
  char acFile[64], acLine4[64];
  std::snprintf(acFile, sizeof acFile, "File: %s", pcFileName != nullptr ? pcFileName : "");
  std::snprintf(acLine4, sizeof acLine4, "Module %5s:   0%%", acModule);
  g_pLcd->SetDisplayMessage(0xF, 0xF, "VQ-5 FW-Update", "in process...", acFile, acLine4);
  WaitForEndOfDisplayUpdate();
}

void DisplayVQ5UpdateProgress(long lPercent) {
  if (!m_bVq5UpdateStarted || !DisplayShown()) return;
  char ac[8];
  if (lPercent >= 0 && lPercent <= 9)
    std::snprintf(ac, sizeof ac, "  %.1ld", lPercent);
  else if (lPercent >= 10 && lPercent <= 99)
    std::snprintf(ac, sizeof ac, " %.2ld", lPercent);
  else if (lPercent == 100)
    std::snprintf(ac, sizeof ac, "100");
  else
    std::snprintf(ac, sizeof ac, " __");
  g_pLcd->SetDisplayMessage(0, ac, 4, 15, 3);
  WaitForEndOfDisplayUpdate();
}

void DisplayVQ5UpdateEnd(int lResult) {
  if (m_bVq5UpdateStarted && DisplayShown()) {
    char ac[32];
    if (lResult == 0)
      std::snprintf(ac, sizeof ac, "SUCCESSFULL");
    else
      std::snprintf(ac, sizeof ac, "ERROR #%d", lResult);
    g_pLcd->SetDisplayMessage(0xF, 0xF, "VQ-5 FW-Update", ac, "Please power off and", "restart all hardware");
    WaitForEndOfDisplayUpdate();
    g_pLcd->KeepScreen();
  }
}

/* ---- one terminal -------------------------------------------------------------------- */

bool TestFileNameFromHeader(const char* pcPath, const char* pcHeaderName, const char* pcHeaderType) {
  if (pcPath == nullptr || pcHeaderName == nullptr || pcHeaderType == nullptr) return false;
  char acFile[CL_FileSys::kPathChars];
  CL_FileSys::SeparateFullPath(pcPath, nullptr, nullptr, acFile, nullptr);
  std::string sName = acFile, sExt;
  const size_t nDot = sName.rfind('.');
  if (nDot != std::string::npos) {
    sExt = sName.substr(nDot + 1);
    sName.resize(nDot);
  }
  // The header's fields are padded with blanks.
  auto trim = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  return strcasecmp(sName.c_str(), trim(pcHeaderName).c_str()) == 0 &&
         strcasecmp(sExt.c_str(), trim(pcHeaderType).c_str()) == 0;
}

int startJtagPC(char* pcFile, unsigned char ucAddress, IJtagBusTerminals* pBus, int lCount, int lIndex) {
  if (pBus == nullptr || pBus->BusMaster() == nullptr) return 1;
  base_port = 0;
  m_pTolbusPC = pBus;
  ttTarget = kJtagTolbus;
  ucDestAddr = ucAddress;
  CL_FileSysHeader header;
  const int lHeader = header.LeseHeader(pcFile);
  if (lHeader != 0) {
    Log("Fehler beim Auslesen des Dateiheaders: %d\n", lHeader);
    ttTarget = kJtagNone;
    return 11;
  }
  if (!TestFileNameFromHeader(pcFile, header.m_acDateiname, header.m_acDateiTyp)) {
    Log("Fehler in den Informationen des Dateiheaders (Filename)\n");
    ttTarget = kJtagNone;
    return 11;
  }
  DebugOn();
  // A diagnosis text holds 15 characters.
  char acText[32];
  std::snprintf(acText, sizeof acText, "C:%1d Adr:%d", pBus->BusInterface() - 1, ucAddress);
  acText[15] = 0;
  if (g_pDiag != nullptr) g_pDiag->InsertMsg(kDiagUpdate, kControllerLogAdr, GLOBAL_MSG_TYPE_1, acText);
  const char* pcName = std::strrchr(pcFile, '\\');
  if (pcName != nullptr) {
    ++pcName;
    std::snprintf(acText, sizeof acText, "%s", pcName);
    if (g_pDiag != nullptr) g_pDiag->InsertMsg(kDiagUpdate, kControllerLogAdr, GLOBAL_MSG_TYPE_1, acText);
  }
  DisplayVQ5Update(pcName != nullptr ? pcName : pcFile, lCount, lIndex);
  g_pfnJtagShowProgress = &Progress;
  const int r = startJtag(pcFile, ucAddress, kHeaderBytes);
  g_pfnJtagShowProgress = nullptr;
  if (r != 0) {
    std::snprintf(acText, sizeof acText, "Err:%d", r);
    if (g_pDiag != nullptr) g_pDiag->InsertMsg(kDiagUpdate, kControllerLogAdr, GLOBAL_MSG_TYPE_1, acText);
  }
  return r;
}

int SearchAndUpdateVQ5_PC(int lTypeCode, int lBusInterface, unsigned char ucAddress, int lFirmwareWord, int lCount,
                          int lIndex) {
  (void)lBusInterface;
  const int lWord = lFirmwareWord & 0xFFFF;
  char acPattern[32];
  std::snprintf(acPattern, sizeof acPattern, lTypeCode == 2 ? "VE1_.%1d..\\.QSV" : "VD1_.%1d..\\.QSV",
                (lWord >> 8) & 0xF);
  const std::string sName = CL_TB6FPGA::NewSearchFpgaFirmware(acPattern);
  if (sName.empty()) {
    Log("No FPGA-File to load\n");
    return 0;
  }
  std::string sPath = std::string("ide0:\\") + sName;
  // The word the file holds: the four characters before the first dot.
  const size_t nDot = sName.find('.');
  const std::string sWord = nDot != std::string::npos && nDot >= 4 ? sName.substr(nDot - 4, 4) : "";
  const int lFileWord = static_cast<int>(std::strtol(sWord.c_str(), nullptr, 16));
  if (lFileWord == lWord) {
    Log("VQ-5 Version is equal (Current:%.4x, FW-File:%.4x)\n", lWord, lFileWord);
    return 0;
  }
  Log("VQ-5 Version checked (Current:%.4x, FW-File:%.4x)\n", lWord, lFileWord);
  IJtagBusTerminals* pBus = Terminals();
  if (!FileExists(sPath.c_str()) || pBus == nullptr || pBus->BusMaster() == nullptr) return 0;
  lVq5TargetTypeCode = lTypeCode;
  return startJtagPC(sPath.data(), ucAddress, pBus, lCount, lIndex);
}

void SearchAndDeleteAllVQ5UpdateFiles() {
  if (FileExists(kKeepFile)) return;
  for (const std::string& s : Matching(kPatternAll)) {
    const std::string sPath = std::string(Root()) + s;
    if (g_pFileSys != nullptr)
      g_pFileSys->Remove(sPath.c_str(), 0);
    else
      vx::remove(sPath.c_str());
  }
}

/* ---- all terminals --------------------------------------------------------------------- */

int SearchAndUpdateAllVQ5_PC(bool bReportOnly) {
  if (g_pQuorvane == nullptr) return 1;
  if (g_GlobalHwType != GLOBAL_HW_TYPE_0) return 10;
  CL_DebugSettings restore;
  if (bReportOnly) {
    DebugOn();
  } else if (Matching(kPatternAll).empty()) {
    return 0;
  }
  IJtagBusTerminals* pBus = Terminals();
  if (pBus == nullptr || pBus->BusMaster() == nullptr) return 1;
  std::vector<S_Module> v;
  int32_t lLast = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int a = kFirstAddress; a <= kLastAddress; ++a) {
    uint16_t uw = 0;
    int lType = 1;
    lLast = pBus->GetModulFirmware(a, &uw, 1, kScanTimeOutUs);
    if (lLast != 0) {
      lType = 2;
      lLast = pBus->GetModulFirmware(a, &uw, 2, kScanTimeOutUs);
    }
    if (lLast != 0) continue;
    Log("Modul mit Adresse %d gefunden. FW-Version: %.4x TypeCode: %d\n", a, uw, lType);
    if (bReportOnly) continue;
    if (static_cast<int>(v.size()) >= kMaxModules) {
      Log("Maximale Anzahl programmierbarer Module überschritten!\n");
      continue;
    }
    v.push_back({lType, 99, a, uw});
  }
  Log("Scan time: %.3f ms\n",
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  if (bReportOnly) return 0;
  if (v.empty()) return lLast;
  m_bVq5UpdateStarted = false;
  int r = 0;
  const int n = static_cast<int>(v.size());
  for (int i = 1; i <= n && r == 0; ++i) {
    const S_Module& m = v[static_cast<size_t>(i - 1)];
    r = SearchAndUpdateVQ5_PC(m.lTypeCode, m.lBusInterface, static_cast<unsigned char>(m.lAddress), m.lFirmware, n, i);
  }
  // The files go only once every terminal found is at its file's version:
  // a failed update stays to be tried at the next start.
  if (r == 0) SearchAndDeleteAllVQ5UpdateFiles();
  DisplayVQ5UpdateEnd(r);
  return r;
}

int ScanTolbus() { return SearchAndUpdateAllVQ5_PC(true); }

int StartVQ5AutoUpdate() { return SearchAndUpdateAllVQ5_PC(false); }

int UpdateVqdioModule(int lBusInterface, short sAddress, char* pcFile, int lTypeCode) {
  if (pcFile == nullptr || *pcFile == '\0') return -10;
  // The master is made where none exists, on hardware type 0 only.
  IJtagBusTerminals* pBus = Terminals();
  if (pBus == nullptr || pBus->BusMaster() == nullptr) return g_GlobalHwType != GLOBAL_HW_TYPE_0 ? -11 : -12;
  if (lBusInterface >= 1) return -13;
  if (sAddress < kFirstAddress || sAddress > kLastAddress) return -14;
  lVq5TargetTypeCode = lTypeCode != 0 ? lTypeCode : 1;
  m_bVq5UpdateStarted = false;
  const int r = startJtagPC(pcFile, static_cast<unsigned char>(sAddress), pBus, 1, 1);
  DisplayVQ5UpdateEnd(r);
  return r;
}

int exitsVQDIO(unsigned long, unsigned char) {
  ttTarget = kJtagNone;
  return -1;
}

int SearchFpgaFlashFirmware() {
  CL_FileSysDir dir;
  const std::string sList = dir.Dir(Root(), "BIN");
  std::string sBest;
  size_t nFrom = 0;
  while (nFrom < sList.size()) {
    size_t nEnd = sList.find('\n', nFrom);
    if (nEnd == std::string::npos) nEnd = sList.size();
    const std::string sLine = sList.substr(nFrom, nEnd - nFrom);
    nFrom = nEnd + 1;
    const std::string sName = sLine.substr(0, sLine.find(' '));
    if (sName.find("TQD_") == std::string::npos) continue;
    const std::string sEntry = sName.substr(0, sName.find('.'));
    const int lCmp = std::strcmp(sEntry.c_str(), sBest.substr(0, sBest.find('.')).c_str());
    std::printf("Datei: %s\nEintrag: %s Vergleich mit %s\nVergleichsergebnis: %d\n", sName.c_str(), sEntry.c_str(),
                sBest.c_str(), lCmp);
    if (lCmp <= 0) continue;
    CL_FileSysHeader header;
    const std::string sPath = std::string("ide0:/") + sName;
    std::printf("--> Vor Header-Überprüfung: %s\n", sName.c_str());
    if (header.LeseHeader(sPath.c_str()) != 0) continue;
    std::string sHeader = header.m_acDateiname, sUpper = sEntry;
    while (!sHeader.empty() && sHeader.back() == ' ') sHeader.pop_back();
    for (char& c : sHeader) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : sUpper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (sHeader != sUpper) continue;
    sBest = sName;
    std::printf("--> neuer Rückgabewert: %s\n", sBest.c_str());
  }
  std::fflush(stdout);
  return 0;
}
