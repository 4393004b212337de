// The microcontroller's firmware update from the card: the search for a
// firmware file, the decision at every start, the block-wise programming
// through the boot loader, the verify and the image read, and what the
// boot asks afterwards.
//
// A firmware file is "M6N_HHVV.BIN" in the card's root: HH the hardware
// index it is made for (bit 7 does not count), HHVV its version; a header
// line of 74 bytes naming the file itself, then the image. The image goes
// over in 64-byte blocks; a last part block is filled up with 0xFF, and
// the size and check number announced cover exactly what is sent, so the
// microcontroller takes the image only when all of it arrived.
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Diag.h"
#include "FileSys.h"
#include "FileSysDir.h"
#include "FileSysHeader.h"
#include "GlobalDebug.h"
#include "PIC.h"
#include "card.h"
#include "iosLib.h"

bool CL_PIC::m_bPICUpdated = false;
bool CL_PIC::m_bResetAfterPICUpdateNeeded = false;

#define PIC_DEBUG(...)                                                                                   \
  do {                                                                                                   \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                  \
      CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 5, 0x80000000, __LINE__, __VA_ARGS__);      \
  } while (0)

namespace {

constexpr const char* kRoot = "ide0:";
constexpr const char* kRootDir = "ide0:\\";
constexpr const char* kListPattern = "ide0:\\M6N_*.BIN";
constexpr const char* kKeepMarker = "ide0:PICKeep";
constexpr uint8_t kUpdateCode = 0x61, kBlockReadCode = 0x62, kBlockWriteCode = 0x63, kFinalizeCode = 0x64,
                  kColdResetCode = 0x65, kImageOpenCode = 0x71, kImageBlockCode = 0x72, kImageCloseCode = 0x73;
constexpr uint8_t kStatusRefused = 0x22;
constexpr int kBlockWaitMs = 20;
constexpr int kFinalizeWaitMs = 1000;
constexpr int kDisplayPollMs = 200;
constexpr int kDisplayPolls = 50;
// 64 data bytes and the two bytes the microcontroller adds to a block read.
constexpr size_t kBlockAnswer = CL_PIC::kBlockBytes + 2;

void Delay(int lMs) { taskDelay(CL_PIC::MsToTicks(lMs)); }

bool Exists(const std::string& s) {
  struct stat st;
  return vx::stat(s.c_str(), &st) == 0;
}

bool KeepFiles() { return Exists(kKeepMarker); }

void Diag301(const char* pcText) {
  if (g_pDiag != nullptr) g_pDiag->InsertMsg(CL_PIC::kDiagUpdate, CL_PIC::kLogAdr, GLOBAL_MSG_TYPE_DEFAULT, pcText);
}

void RemoveCardFile(const std::string& sPath) {
  if (g_pFileSys != nullptr)
    g_pFileSys->Remove(sPath.c_str(), CL_PIC::kLogAdr);
  else
    vx::remove(sPath.c_str());
}

// The four hexadecimal digits before the first '.', as one number; false
// when there are not four or one is no hexadecimal digit.
bool VersionOfName(const std::string& sName, uint16_t* puwVersion) {
  const size_t ulDot = sName.find('.');
  if (ulDot == std::string::npos || ulDot < 4) return false;
  unsigned u = 0;
  for (size_t i = ulDot - 4; i < ulDot; ++i) {
    const unsigned char c = static_cast<unsigned char>(sName[i]);
    if (!std::isxdigit(c)) return false;
    u = u * 16 + static_cast<unsigned>(std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
  }
  *puwVersion = static_cast<uint16_t>(u);
  return true;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The firmware files the listing finds, by name, directories left out.
std::vector<std::string> ListFirmwareFiles() {
  std::vector<std::string> v;
  const int n = CL_FileSysDir::DirListCreate(kListPattern);
  for (int i = 1; i <= n; ++i) {
    DirListEntrytag e;
    if (CL_FileSysDir::DirListEntryGet(i, &e) == 0 && e.ulIsDirectory == 0) v.emplace_back(e.sFileName);
  }
  return v;
}

// The image of a firmware file padded to whole blocks: 0; -1 the file
// cannot be read; -2 its image is shorter than a block or its padded size
// does not fit the 16-bit code size.
int ReadImage(const char* pcPath, std::vector<uint8_t>* pImage, size_t* pulImageBytes) {
  pImage->clear();
  *pulImageBytes = 0;
  if (pcPath == nullptr) return -1;
  FILE* pFile = vx::fopen(pcPath, "rb");
  if (pFile == nullptr) return -1;
  std::unique_ptr<FILE, int (*)(FILE*)> hold(pFile, &fclose);
  if (fseek(pFile, 0, SEEK_END) != 0) return -1;
  const long lSize = ftell(pFile);
  if (lSize < 0) return -1;
  const long lImage = lSize - CL_PIC::kHeaderBytes;
  if (lImage < CL_PIC::kBlockBytes || lImage > CL_PIC::kMaxImageBytes) return -2;
  if (fseek(pFile, CL_PIC::kHeaderBytes, SEEK_SET) != 0) return -1;
  std::vector<uint8_t> v(static_cast<size_t>(lImage));
  if (fread(v.data(), 1, v.size(), pFile) != v.size()) return -1;
  *pulImageBytes = v.size();
  v.resize((v.size() + CL_PIC::kBlockBytes - 1) / CL_PIC::kBlockBytes * CL_PIC::kBlockBytes, 0xFF);
  pImage->swap(v);
  return 0;
}

uint16_t Sum16(const uint8_t* p, size_t n) {
  uint16_t s = 0;
  for (size_t i = 0; i < n; ++i) s = static_cast<uint16_t>(s + p[i]);
  return s;
}

void ShowOnDisplay(char cClear, char cWrite, const char* pc1, const char* pc2, const char* pc3, const char* pc4) {
  if (CL_PICNeighbours::m_pfnLcdSetDisplayMessage != nullptr)
    CL_PICNeighbours::m_pfnLcdSetDisplayMessage(cClear, cWrite, pc1, pc2, pc3, pc4);
}

}  // namespace

// --- Search and decision ---------------------------------------------------------

std::string CL_PIC::SearchForNewPicFirmware(int* plCount, bool* pbSameVersion) {
  int lDummyCount = 0;
  bool bDummySame = false;
  if (plCount == nullptr) plCount = &lDummyCount;
  if (pbSameVersion == nullptr) pbSameVersion = &bDummySame;
  *plCount = 0;
  *pbSameVersion = false;
  const unsigned uIndex = static_cast<uint8_t>(m_cHWIndex) & 0x7F;
  int lUpdateFiles = 0;
  for (unsigned u : {uIndex, uIndex | 0x80}) {
    char acExpression[32];
    snprintf(acExpression, sizeof acExpression, "M6N_%.2X..\\.BIN", u);
    CL_FileSysDir dir;
    const int n = dir.DirRegExp(kRoot, acExpression);
    if (n > 0) lUpdateFiles += n;
  }
  const std::vector<std::string> names = ListFirmwareFiles();
  *plCount = static_cast<int>(names.size());
  if (lUpdateFiles == 0 && !names.empty()) {
    char ac[32];
    snprintf(ac, sizeof ac, "HWIndex <> %1d", static_cast<int>(static_cast<uint8_t>(m_cHWIndex)));
    Diag301(ac);
  }
  std::string sChosen;
  unsigned uHighest = 0;
  for (const std::string& sName : names) {
    uint16_t uwVersion = 0;
    if (!VersionOfName(sName, &uwVersion)) continue;
    if (uwVersion <= uHighest || ((uwVersion >> 8) & 0x7F) != uIndex) continue;
    const std::string sPath = kRootDir + sName;
    CL_FileSysHeader header;
    if (header.LeseHeader(sPath.c_str()) != 0) {
      Diag301("Header not ok");
      RemoveCardFile(sPath);
      continue;
    }
    char acOwn[CL_FileSysHeader::kNameChars + CL_FileSysHeader::kTypChars + 2];
    snprintf(acOwn, sizeof acOwn, "%s.%s", header.m_acDateiname, header.m_acDateiTyp);
    if (Lower(acOwn) != Lower(sName)) {
      Diag301("File not ok");
      RemoveCardFile(sPath);
      continue;
    }
    sChosen = Lower(sName);
    uHighest = uwVersion;
  }
  // The running version from a copy: the stored text stays whole.
  char acRunning[5] = {};
  std::memcpy(acRunning, m_szPICVersion + 10, 4);
  const unsigned uRunning = static_cast<unsigned>(strtoul(acRunning, nullptr, 16));
  *pbSameVersion = uHighest == uRunning;
  return sChosen;
}

int CL_PIC::DeletePicFile(int lCount) {
  const std::vector<std::string> names = ListFirmwareFiles();
  for (int i = 0; i < lCount && i < static_cast<int>(names.size()); ++i) RemoveCardFile(kRootDir + names[i]);
  return 0;
}

int CL_PIC::PicSearchAndUpdate_M410M610N610() {
  m_bFwImageModeActive = true;
  int lCount = 0;
  bool bSame = false;
  const std::string sName = SearchForNewPicFirmware(&lCount, &bSame);
  const std::string sPath = kRoot + sName;
  if (sName.empty() || !Exists(sPath)) {
    if (!KeepFiles()) DeletePicFile(lCount);
    m_bFwImageModeActive = false;
    return 0;
  }
  m_bUpdateFileFound = true;
  if (bSame && !m_bBootloaderActive) {
    if (!KeepFiles()) DeletePicFile(lCount);
    m_bFwImageModeActive = false;
    return 0;
  }
  if (ProgramPic(sPath.c_str(), 0) != 0) return -1;
  m_bResetAfterPICUpdateNeeded = true;
  m_bPICUpdated = true;
  // Nobody else talks to the microcontroller until the cold reset.
  g_pPIC = nullptr;
  return 0;
}

void CL_PIC::UpdateInBootloader() {
  for (int i = 0; i < kBootloaderTries; ++i) {
    if (PicSearchAndUpdate_M410M610N610() == 0) break;
    if (i + 1 < kBootloaderTries) Delay(kBootloaderRetryMs);
  }
  if (!m_bUpdateFileFound) {
    // A failed attempt may have left direct mode; the message needs it.
    StopCyclicTraffic();
    DisplayMessage(kBootloaderMessageNoFile);
    Diag301("File not found");
  }
}

// --- Programming ---------------------------------------------------------------

int CL_PIC::GetFileInfoForUpdateFW(const char* pcPath, uint16_t* puwCodeSize, uint16_t* puwCheck) {
  *puwCodeSize = 0;
  *puwCheck = 0;
  std::vector<uint8_t> image;
  size_t ulBytes = 0;
  const int r = ReadImage(pcPath, &image, &ulBytes);
  if (r != 0) return -1;
  *puwCodeSize = static_cast<uint16_t>(image.size());
  *puwCheck = Sum16(image.data(), image.size());
  return 0;
}

int CL_PIC::ProgramPic(const char* pcPath, int) {
  std::vector<uint8_t> image;
  size_t ulBytes = 0;
  const int lRead = ReadImage(pcPath, &image, &ulBytes);
  if (lRead == -2) {
    // Nothing the microcontroller could take: the file goes.
    Diag301("File not ok");
    RemoveCardFile(pcPath);
  }
  if (lRead != 0) {
    m_bFwImageModeActive = false;
    return -1;
  }
  const std::string sPath(pcPath);
  const size_t ulSep = sPath.find_last_of(":\\/");
  const std::string sName = ulSep == std::string::npos ? sPath : sPath.substr(ulSep + 1);
  uint16_t uwVersion = 0;
  VersionOfName(sName, &uwVersion);
  const uint16_t uwCodeSize = static_cast<uint16_t>(image.size());
  const uint16_t uwCheck = Sum16(image.data(), image.size());
  // Stops the link for good, on success until the cold reset; any failure
  // gives it back and leaves the microcontroller on its application.
  auto failed = [this](const char* pcStage) {
    PIC_DEBUG("ProgramPic: %s failed\n", pcStage);
    EndDirectModeCommand(0);
    m_bFwImageModeActive = false;
    return -1;
  };
  waitForUserInterrupt("UpdateRequestTrigger");
  if (UpdateRequestTrigger(uwCodeSize, uwVersion, uwCheck) != 0) return failed("UpdateRequestTrigger");
  if (g_pDiag != nullptr)
    g_pDiag->InsertMsg(kDiagProgramming, kLogAdr, GLOBAL_MSG_TYPE_1, Upper(sName).c_str());
  const int lBlocks = static_cast<int>(image.size() / kBlockBytes);
  waitForUserInterrupt("ImageBlockWrite");
  for (int b = 0; b < lBlocks; ++b) {
    std::memcpy(m_abBlockWrite, &image[static_cast<size_t>(b) * kBlockBytes], kBlockBytes);
    int lTries = 0;
    while (ImageBlockWrite(b) != 0)
      if (++lTries >= kBlockTries) return failed("ImageBlockWrite");
  }
  waitForUserInterrupt("FlashMicrocontrollerInformation");
  uint8_t aucInfo[8] = {};
  FlashMicrocontrollerInformation_InDirectMode(aucInfo);
  if (m_lDebugStepMode == 3) {
    waitForUserInterrupt("FWImageRead");
    int lDiffering = 0;
    for (int b = 0; b < lBlocks; ++b)
      if (ImageBlockRead_InDirectMode(b) != 0 ||
          std::memcmp(m_abBlockRead, &image[static_cast<size_t>(b) * kBlockBytes], kBlockBytes) != 0)
        ++lDiffering;
    PIC_DEBUG("ProgramPic: %d of %d blocks read back differ\n", lDiffering, lBlocks);
  }
  waitForUserInterrupt("FinalizeUpdate");
  if (FinalizeUpdate() != 0) return failed("FinalizeUpdate");
  return 0;
}

int CL_PIC::UpdateRequestTrigger(uint16_t uwCodeSize, uint16_t uwVersion, uint16_t uwCheck) {
  const uint8_t auc[8] = {0x22,
                          0x55,
                          static_cast<uint8_t>(uwCodeSize >> 8),
                          static_cast<uint8_t>(uwCodeSize),
                          static_cast<uint8_t>(uwVersion >> 8),
                          static_cast<uint8_t>(uwVersion),
                          static_cast<uint8_t>(uwCheck >> 8),
                          static_cast<uint8_t>(uwCheck)};
  return CommandFrame(E_Frame::C, "UpdateRequestTrigger", kUpdateCode, auc, sizeof auc, nullptr, 0, 0, false);
}

int CL_PIC::ImageBlockWrite(int lBlock) {
  uint8_t auc[2 + kBlockBytes + 2];
  auc[0] = static_cast<uint8_t>(lBlock >> 8);
  auc[1] = static_cast<uint8_t>(lBlock);
  std::memcpy(auc + 2, m_abBlockWrite, kBlockBytes);
  const uint16_t uwSum = Sum16(m_abBlockWrite, kBlockBytes);
  auc[2 + kBlockBytes] = static_cast<uint8_t>(uwSum >> 8);
  auc[3 + kBlockBytes] = static_cast<uint8_t>(uwSum);
  return CommandFrame(E_Frame::S, "ImageBlockWrite", kBlockWriteCode, auc, sizeof auc, nullptr, 0, kBlockWaitMs,
                      false);
}

int CL_PIC::BlockRead(E_Frame eFrame, const char* pcName, uint8_t ucCode, int lBlock) {
  const uint8_t auc[2] = {static_cast<uint8_t>(lBlock >> 8), static_cast<uint8_t>(lBlock)};
  uint8_t aucAnswer[kBlockAnswer] = {};
  const int r = CommandFrame(eFrame, pcName, ucCode, auc, sizeof auc, aucAnswer, sizeof aucAnswer, kBlockWaitMs, false);
  std::memcpy(m_abBlockRead, aucAnswer, kBlockBytes);
  return r;
}

int CL_PIC::ImageBlockRead_InDirectMode(int lBlock) { return BlockRead(E_Frame::S, "ImageBlockRead_InDirectMode", kBlockReadCode, lBlock); }

int CL_PIC::ImageBlockRead(int lBlock) { return BlockRead(E_Frame::B, "ImageBlockRead", kBlockReadCode, lBlock); }

int CL_PIC::ImageBlockRead_InFwImage(int lBlock) { return BlockRead(E_Frame::S, "ImageBlockRead_InFwImage", kImageBlockCode, lBlock); }

int CL_PIC::FinalizeUpdate() {
  const uint8_t auc[2] = {0x22, 0x55};
  return CommandFrame(E_Frame::S, "FinalizeUpdate", kFinalizeCode, auc, sizeof auc, nullptr, 0, kFinalizeWaitMs,
                      false);
}

int CL_PIC::ColdReset() {
  // Also from a reset operation that holds the link already: direct mode
  // is entered here without its semaphore.
  if (StopCyclicTraffic() == -1) return -1;
  return CommandFrame(E_Frame::S, "ColdReset", kColdResetCode, nullptr, 0, nullptr, 0, 0, false);
}

int CL_PIC::ColdResetInBootloaderMode() {
  return g_pPIC_PointerBootloaderAndFwImageMode != nullptr ? g_pPIC_PointerBootloaderAndFwImageMode->ColdReset() : 0;
}

// --- Verify and image read -------------------------------------------------------------

int CL_PIC::VerifyPicFirmware() {
  int lCount = 0;
  bool bSame = false;
  const std::string sName = SearchForNewPicFirmware(&lCount, &bSame);
  if (lCount == 0) {
    ShowOnDisplay(15, 3, "VerifyPicFirmware", "File not found!", "", "");
    return -2;
  }
  const std::string sFileLine = "File: " + sName;
  ShowOnDisplay(15, 15, "VerifyPicFirmware", "in process", "please wait...", sFileLine.c_str());
  // A transfer takes well under a second; one that never ends does not
  // hold the verify for good.
  for (int i = 0; i < kDisplayPolls && GetDisplayMessageWriteActive(); ++i) Delay(kDisplayPollMs);
  m_bFwImageModeActive = true;
  const int lTag = ++m_lSemCount;
  auto leave = [this, lTag](int r) {
    EndDirectModeCommand(lTag);
    m_bFwImageModeActive = false;
    return r;
  };
  if (BeginDirectModeCommand(lTag) != 0) return leave(-1);
  waitForUserInterrupt("InitializeReadRequest");
  if (CommandFrame(E_Frame::S, "InitializeReadRequest", kImageOpenCode, nullptr, 0, nullptr, 0, 0, false) != 0)
    return leave(-1);
  int lDiffering = 0;
  bool bSizeDiffers = false;
  const std::string sPath = kRoot + sName;
  if (!sName.empty() && Exists(sPath)) {
    std::vector<uint8_t> image;
    size_t ulBytes = 0;
    if (ReadImage(sPath.c_str(), &image, &ulBytes) == 0) {
      // The size the microcontroller keeps is the padded one it was sent.
      bSizeDiffers = ulBytes != m_uwImageSize && image.size() != m_uwImageSize;
      const int lBlocks = static_cast<int>(image.size() / kBlockBytes);
      waitForUserInterrupt("ImageBlockRead");
      for (int b = 0; !bSizeDiffers && b < lBlocks; ++b) {
        if (ImageBlockRead_InFwImage(b) != 0 ||
            std::memcmp(m_abBlockRead, &image[static_cast<size_t>(b) * kBlockBytes], kBlockBytes) != 0)
          ++lDiffering;
        if (m_lDebugDelayMS > 0) Delay(m_lDebugDelayMS);
      }
    } else if (Exists(sPath)) {
      // A file too short or too long for an image cannot be the one kept.
      bSizeDiffers = true;
    }
  }
  waitForUserInterrupt("ImageFinalizeRead");
  const int lClose =
      CommandFrame(E_Frame::S, "ImageFinalizeRead", kImageCloseCode, nullptr, 0, nullptr, 0, 0, false);
  if (bSizeDiffers) return leave(-3);
  return leave(lClose != 0 ? -1 : lDiffering);
}

int CL_PIC::ReadFWImage() {
  m_bFwImageModeActive = true;
  const int lTag = ++m_lSemCount;
  auto leave = [this, lTag](int r) {
    EndDirectModeCommand(lTag);
    m_bFwImageModeActive = false;
    return r;
  };
  if (BeginDirectModeCommand(lTag) != 0) return leave(-1);
  waitForUserInterrupt("ReadFWImage");
  // Only a refusal ends the test here; another status reads on.
  char cOpen = 0;
  if (InitiateNewCommand() != 0 || WriteByte(static_cast<char>(kImageOpenCode), -1) != 0 ||
      ReadByte(&cOpen, -1) != 0 || static_cast<uint8_t>(cOpen) == kStatusRefused)
    return leave(-1);
  waitForUserInterrupt("ImageBlockRead");
  for (int b = 0; b < m_uwImageSize / kBlockBytes; ++b) {
    ImageBlockRead_InFwImage(b);
    if (m_lDebugDelayMS > 0) Delay(m_lDebugDelayMS);
  }
  waitForUserInterrupt("ImageFinalizeRead");
  // The closing command without the sync retries.
  int r = -1;
  if (WriteByte(kSync, -1) == 0 && WriteByte(static_cast<char>(kImageCloseCode), -1) == 0) {
    char cStatus = 0;
    if (ReadByte(&cStatus, -1) == 0 && static_cast<uint8_t>(cStatus) == kStatusOk) r = 0;
  }
  return leave(r);
}

// --- Step mode ---------------------------------------------------------------------

void CL_PIC::waitForUserInterrupt(const char* pcStage) {
  if (m_lDebugStepMode <= 0) return;
  printf("Ok for %s - Press return to continue...\n", pcStage);
  fflush(stdout);
  if (m_pfnConsoleFlush != nullptr) m_pfnConsoleFlush();
  char c = 0;
  m_pfnConsoleRead(&c, 1);
  printf("Start %s\n", pcStage);
  fflush(stdout);
}
