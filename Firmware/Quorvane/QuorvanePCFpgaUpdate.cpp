// The board FPGA's configuration update from a file on the card: the
// file's data written page by page into the configuration DataFlash,
// each page read back, below the pages that hold the type plate.
#include "QuorvanePCFpga.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Diag.h"
#include "EepromSpiBus.h"
#include "FileSys.h"
#include "FileSysDir.h"
#include "GlobalSeams.h"
#include "ObjVerwBootStatus.h"
#include "QuorvaneHwType.h"
#include "Spi.h"
#include "SpiEepromType.h"
#include "TB6FPGA.h"
#include "TimeOut.h"
#include "card.h"

using Self = CL_QuorvanePCFpga;

GLOBAL_SEAM_DEFINE(CL_QuorvanePCFpgaNeighbours, m_pfnStartQuorvanePCUpdate, "update tools", 20,
                   E_SeamNeed::WhenProviderBuilt);

namespace {

constexpr const char* kPatternAll = "Mx3_....\\.BIN";
constexpr const char* kPatternFallback = "Mx3_F...\\.BIN";
constexpr const char* kMarker = "FPGAKeep";

const char* Root() { return g_pFileSys != nullptr ? g_pFileSys->GibRoot() : "ide0:"; }

void Display(int lMessage, int lValue, const char* pcText) {
  if (CL_ObjVerwBootStatus::m_pfnLcdSetPredefinedDisplayMessages != nullptr)
    CL_ObjVerwBootStatus::m_pfnLcdSetPredefinedDisplayMessages(lMessage, lValue, pcText);
}

void Say(const char* pcFormat, const char* pcName) {
  printf(pcFormat, pcName);
  fflush(stdout);
}

bool Exists(const std::string& sPath) {
  if (g_pFileSys != nullptr) return g_pFileSys->Exists(sPath.c_str());
  FILE* pf = vx::fopen(sPath.c_str(), "rb");
  if (pf == nullptr) return false;
  std::fclose(pf);
  return true;
}

// Another board type: the JTAG player through the board's JTAG block.
int ProgramThroughJtag(const std::string& sPath, const std::string& sName, int lHeaderLength) {
  if (CL_QuorvanePCFpgaNeighbours::m_pfnStartQuorvanePCUpdate == nullptr) {
    Say("FPGA update: no JTAG player, %s not programmed\n", sName.c_str());
    return Self::kErrUpdateFailed;
  }
  if (g_pQuorvanePCFpga->m_pUpdateEepromReg == nullptr) {
    Say("FPGA update: no JTAG port on this board, %s not programmed\n", sName.c_str());
    return Self::kErrUpdateFailed;
  }
  return CL_QuorvanePCFpgaNeighbours::m_pfnStartQuorvanePCUpdate(sPath.c_str(), lHeaderLength);
}

// Writes the data page by page; the stream positioned behind the header.
int WritePages(CL_SpiEepromType& flash, FILE* pf, unsigned uiLastPage) {
  const int lPage = flash.m_lPageSize;
  std::vector<unsigned char> aucData(static_cast<size_t>(lPage)), aucBack(static_cast<size_t>(lPage));
  int lResult = 0;
  // Never beyond the last page the reserved-page check allowed, whatever
  // the file does meanwhile.
  for (unsigned uiPage = 0; uiPage <= uiLastPage; ++uiPage) {
    const int n = static_cast<int>(std::fread(aucData.data(), 1, aucData.size(), pf));
    int lAttempt = 0;
    for (;;) {
      lResult = flash.WriteEEPROM(uiPage, 0u, aucData.data(), n, 1);
      std::memset(aucBack.data(), 0, aucBack.size());
      flash.ReadEEPROM(uiPage, 0u, aucBack.data(), n);
      if (std::memcmp(aucData.data(), aucBack.data(), static_cast<size_t>(n)) == 0) break;
      ++lAttempt;
      printf("FPGA update: page %u read back wrong, attempt %d\n", uiPage, lAttempt);
      fflush(stdout);
      if (lAttempt >= Self::kUpdateAttempts) {
        lResult = Self::kErrUpdateVerify;
        break;
      }
    }
    if (lResult != 0 || std::feof(pf) || std::ferror(pf)) break;
  }
  if (lResult != 0) return Self::kErrUpdateVerify;
  return (!std::feof(pf) || std::ferror(pf)) ? Self::kErrUpdateNoFile : 0;
}

}  // namespace

int CL_QuorvanePCFpga::QuorvaneMx03FPGAUpdate(const char* pcPath, int lHeaderLength) {
  // The type-plate EEPROM and this update share the one parallel port:
  // no plate access may come between the steps.
  CL_SpiPortLock lock;
  CL_SpiEepromType flash;
  CL_Spi& port = *flash.m_pSpi;
  bool bActivate = false;
  if (port.GetFpgaDone() == 0) {
    // The FPGA holds no configuration: keep it in reset until the new one
    // is in the flash.
    port.SetFpgaProgb(false);
    bActivate = true;
  }
  int lResult = kErrUpdateNoFile;
  FILE* pf = pcPath != nullptr ? vx::fopen(pcPath, "rb") : nullptr;
  if (pf != nullptr) {
    long lSize = -1;
    if (std::fseek(pf, 0, SEEK_END) == 0) lSize = std::ftell(pf);
    const long lData = lSize - lHeaderLength;
    if (lHeaderLength < 0 || lSize < 0 || lData <= 0 || flash.m_lPageSize <= 0) {
      // Nothing behind the header: nothing to program, and no success.
      lResult = kErrUpdateNoFile;
    } else if (m_pEeprom == nullptr || flash.m_uiNumberOfPages == 0 ||
               m_pEeprom->GetFirstReservedPageAddr() <= static_cast<unsigned long>(lData / flash.m_lPageSize)) {
      // Without the plate's EEPROM, or with a flash that names no size,
      // the reserved pages are unknown: refused as well, the plate is
      // never written.
      lResult = kErrUpdateTooLarge;
    } else if (std::fseek(pf, lHeaderLength, SEEK_SET) != 0) {
      lResult = kErrUpdateNoFile;
    } else {
      lResult = WritePages(flash, pf, static_cast<unsigned>(lData / flash.m_lPageSize));
    }
    std::fclose(pf);
  }
  if (bActivate) {
    // Releasing the port releases PROG_B: the FPGA loads from the flash.
    port.SetLptDirectionOut(false);
    CL_TimeOut timeOut(kUpdateDoneWaitUs);
    while (port.GetFpgaDone() == 0) {
      if (timeOut.IsTimeOutExpired()) {
        lResult = kErrUpdateFailed;
        break;
      }
    }
  }
  return lResult;
}

int CL_QuorvanePCFpga::SearchAndProgramFpga(const char* pcPattern, int lHeaderLength) {
  const std::string sName = CL_TB6FPGA::NewSearchFpgaFirmware(pcPattern);
  const std::string sPath = std::string(Root()) + sName;
  if (sName.empty() || !Exists(sPath)) return kErrUpdateNoFile;
  Display(kDisplayUpdateStart, 0, sName.c_str());
  int lResult;
  if (g_pQuorvanePCFpga != nullptr && !TestHwType(GLOBAL_HW_TYPE_0))
    lResult = ProgramThroughJtag(sPath, sName, lHeaderLength);
  else
    lResult = QuorvaneMx03FPGAUpdate(sPath.c_str(), lHeaderLength);
  if (lResult != 0) {
    Display(kDisplayUpdateError, lResult, "");
    char ac[16];
    snprintf(ac, sizeof ac, "Update %1d", lResult);
    if (g_pDiag != nullptr) g_pDiag->InsertMsg(kMsgFpgaDownload, kLogAdr, GLOBAL_MSG_TYPE_DEFAULT, ac);
    return kErrUpdateFailed;
  }
  if (g_pDiag != nullptr) g_pDiag->InsertMsg(kMsgFpgaDownload, kLogAdr, GLOBAL_MSG_TYPE_1, sName.c_str());
  m_bResetAfterFPGAUpdateNeeded = true;
  return 0;
}

int CL_QuorvanePCFpga::DeleteFpgaFile(const char* pcPattern) {
  if (Exists(std::string(Root()) + kMarker)) {
    m_bResetAfterFPGAUpdateNeeded = false;
    return 0;
  }
  std::vector<char> acPattern(pcPattern, pcPattern + std::strlen(pcPattern) + 1);
  CL_FileSysDir dir;
  const int lCount = dir.DirRegExp(acPattern.data());
  std::vector<std::string> names;
  for (int i = 1; i <= lCount; ++i) {
    DirListEntrytag st;
    if (CL_FileSysDir::DirListEntryGet(i, &st) != 0) break;
    names.push_back(st.sFileName);
  }
  for (const std::string& s : names) {
    const std::string sPath = std::string(Root()) + s;
    if (g_pFileSys != nullptr)
      g_pFileSys->Remove(sPath.c_str(), 0);
    else
      vx::remove(sPath.c_str());
  }
  return 0;
}

int CL_QuorvanePCFpga::FPGASearchAndUpdate_M410M610N610() {
  const bool bType0 = TestHwType(GLOBAL_HW_TYPE_0);
  char acPattern[32];
  snprintf(acPattern, sizeof acPattern, g_pQuorvanePCFpga != nullptr && !bType0 ? "M6_.%1d..\\.QSV" : "Mx3_.%1d..\\.BIN",
           m_ucPinOutCpld);
  const int r = SearchAndProgramFpga(acPattern, kUpdateHeaderBytes);
  if (r != 0) {
    if (SearchAndProgramFpga(kPatternFallback, kUpdateHeaderBytes) != 0) return 0;
    if (bType0) DeleteFpgaFile(kPatternFallback);
  } else if (bType0) {
    DeleteFpgaFile(kPatternAll);
  }
  Display(kDisplayUpdateEnd, 0, "");
  return 0;
}
