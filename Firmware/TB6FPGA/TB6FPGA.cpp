/*
 * Checks a configuration file and clocks it into the FPGA, and picks such files from the card's
 * listing. Programming ends up in WriteTb6FpgaFile, which tests size and header before it touches
 * a register, then clears, starts, sends the bytes and asks for DONE; that order must stay. Its
 * failures pass through Fail, which reports a text and hands the code back. The searches are
 * static and return only a name, while the version and pin queries read the file's header and
 * leave the FPGA alone.
 */
#include "TB6FPGA.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Diag.h"
#include "ErrorController.h"
#include "FileSys.h"
#include "FileSysDir.h"
#include "FileSysHeader.h"
#include "QuorvaneHwType.h"
#include "TimeOut.h"
#include "card.h"
#include "regAccess.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

constexpr const char* kDefaultRoot = "ide0:";

bool Trace() { return (g_ulKel7TestSwitch1 & CL_TB6FPGA::kTraceSwitch) != 0; }

volatile uint8_t* Reg(uint32_t ulAddress) {
  return reinterpret_cast<volatile uint8_t*>(static_cast<uintptr_t>(ulAddress));
}

// Without a file system object the card's own drive name serves as the root.
const char* Root() { return g_pFileSys != nullptr ? g_pFileSys->GibRoot() : kDefaultRoot; }

// The two characters in front of the first dot as a decimal number, the
// leading digits only.
int VersionOf(const char* pcName) {
  const char* pcDot = std::strchr(pcName, '.');
  // A dot within the first two characters would put the start of the number in front of the name,
  // so such names count as version 0, as do names without a dot.
  if (pcDot == nullptr || pcDot - pcName < 2) return 0;
  int lValue = 0;
  // "MX3_A307.BIN" gives 7 from "07"; "MX3_A3X9.BIN" gives 0, since the X ends the number before
  // any digit is read.
  for (const char* p = pcDot - 2; p < pcDot && *p >= '0' && *p <= '9'; ++p) lValue = lValue * 10 + (*p - '0');
  return lValue;
}

}  // namespace

CL_TB6FPGA::CL_TB6FPGA(uint32_t ulProgAddress, uint32_t ulDataAddress, const std::string& sFileName,
                       uint32_t ulFileSize, CL_ErrorController* pErrorController)
    : m_pcTb6FpgaProgAddress(ulProgAddress),
      m_pcTb6FpgaDataAddress(ulDataAddress),
      m_rwcStringTb6FpgaFileName(sFileName),
      m_ulFpgaFileSize(ulFileSize),
      m_pErrorController(pErrorController) {}

std::string CL_TB6FPGA::NewSearchFpgaFirmware(const char* pcPattern) {
  if (pcPattern == nullptr) return {};
  // The listing upper-cases the expression in place: hand it a copy.
  std::vector<char> acPattern(pcPattern, pcPattern + std::strlen(pcPattern) + 1);
  CL_FileSysDir dir;
  const int lCount = dir.DirRegExp(acPattern.data());
  std::string sBest;
  // Starting below zero lets a match with version 0 still be chosen.
  int lBest = -1;
  // The listing's entries are numbered from 1, not from 0.
  for (int i = 1; i <= lCount; ++i) {
    DirListEntrytag st;
    if (CL_FileSysDir::DirListEntryGet(i, &st) != 0) break;
    const int lVersion = VersionOf(st.sFileName);
    if (Trace()) printf("TB6FPGA: %s version %d\n", st.sFileName, lVersion);
    // Strictly greater, so that the first listed stays among equal versions.
    if (lVersion > lBest) {
      lBest = lVersion;
      sBest = st.sFileName;
    }
  }
  return sBest;
}

std::string CL_TB6FPGA::SearchFpgaFirmware(const char* pcText) {
  if (pcText == nullptr) return {};
  CL_FileSysDir dir;
  const std::string sListing = dir.Dir("BIN");
  std::string sChosen;
  size_t ulPos = 0;
  while (ulPos < sListing.size()) {
    size_t ulEnd = sListing.find('\n', ulPos);
    if (ulEnd == std::string::npos) ulEnd = sListing.size();
    const std::string sLine = sListing.substr(ulPos, ulEnd - ulPos);
    // Moved on before the tests below, because their continue would otherwise read the same line
    // forever.
    ulPos = ulEnd + 1;
    const std::string sWord = sLine.substr(0, sLine.find(' '));
    if (sWord.find(pcText) == std::string::npos) continue;
    const std::string sBase = sWord.substr(0, sWord.find('.'));
    // The choice starts empty, so the first match wins. After "A1.BIN" is chosen, a base "A1"
    // loses to it, being shorter, while "XA1" beats it.
    if (std::strcmp(sBase.c_str(), sChosen.c_str()) > 0) sChosen = sWord;
  }
  return sChosen;
}

std::string CL_TB6FPGA::RootPath() const { return std::string(Root()) + "\\" + m_rwcStringTb6FpgaFileName; }

// Returns the code it was given, so a caller can report and leave in one statement. Without an
// error controller the text reaches only the trace.
int CL_TB6FPGA::Fail(int lCode, const char* pcText) {
  if (m_pErrorController != nullptr) m_pErrorController->InsertMsg(kUserErrorBit, "%s", pcText);
  if (Trace()) printf("TB6FPGA: %d %s\n", lCode, pcText);
  return lCode;
}

int CL_TB6FPGA::ProgramFpga() { return WriteTb6FpgaFile(RootPath().c_str()); }

int CL_TB6FPGA::ProgramFpga(const char* pcPath) { return WriteTb6FpgaFile(pcPath); }

int CL_TB6FPGA::WriteTb6FpgaFile(const char* pcPath) {
  if (pcPath == nullptr) return Fail(ERR_TB6FPGA_NO_FILE, "no FPGAfile");
  const int lSize = CL_FileSys::GibFileGroesse(pcPath);
  // A missing file and an empty one both end here, before the size comparison could report them as
  // a wrong size.
  if (lSize == 0) return Fail(ERR_TB6FPGA_NO_FILE, "no FPGAfile");
  // The expected size covers the whole file, its 74 header bytes included.
  if (!CheckTb6FpgaFileSize(lSize)) return Fail(ERR_TB6FPGA_FILE_SIZE, "wr FPGA size");
  CL_FileSysHeader header;
  if (header.LeseHeader(pcPath) != 0) return Fail(ERR_TB6FPGA_HEADER, "def FPGA-head");
  FILE* pf = vx::fopen(pcPath, "rb");
  if (pf == nullptr) return Fail(ERR_TB6FPGA_NO_FILE, "no FPGAfl open");
  int lResult = 0;
  if (std::fseek(pf, kHeaderBytes, SEEK_SET) != 0) {
    lResult = Fail(ERR_TB6FPGA_NO_FILE, "no FPGAfl open");
  } else {
    ClearTb6Fpga();
    lResult = StartProgramFpga();
    if (lResult == 0) {
      // The read that meets the end yields EOF, whose low byte 0xFF the
      // FPGA takes as its closing byte.
      while (!std::ferror(pf) && !std::feof(pf)) WriteDataTb6Fpga(static_cast<uint8_t>(std::fgetc(pf)));
      // DONE is asked for only after the closing byte, since the FPGA may need that byte to
      // finish.
      if (!CheckTb6FpgaState()) lResult = Fail(ERR_TB6FPGA_NOT_DONE, "FPGAprg fail");
    }
  }
  // Every path after the successful open comes through here, failures included, so the file is
  // closed once.
  std::fclose(pf);
  return lResult;
}

void CL_TB6FPGA::ClearTb6Fpga() {
  regWrite8(Reg(m_pcTb6FpgaProgAddress), 0);
  // One millisecond in ticks. Below 1000 ticks a second the division gives 0, and the delay is
  // then raised to one tick.
  const int lTicks = QuorvaneSysClkRate(sysClkRateGet()) / 1000;
  taskDelay(lTicks > 0 ? lTicks : 1);
}

int CL_TB6FPGA::StartProgramFpga() {
  regWrite8(Reg(m_pcTb6FpgaProgAddress), 1);
  CL_TimeOut timeOut(kInitWaitUs);
  for (;;) {
    // The register is read before the time is checked, so an INIT that came while this task was
    // held up past the limit still counts.
    if ((regRead8(Reg(m_pcTb6FpgaProgAddress)) & TB6FPGA_PROG_INIT) != 0) return 0;
    if (timeOut.IsTimeOutExpired()) break;
  }
  return Fail(ERR_TB6FPGA_NO_INIT, "FPGA defect");
}

void CL_TB6FPGA::WriteDataTb6Fpga(uint8_t ucByte) { regWrite8(Reg(m_pcTb6FpgaDataAddress), ucByte); }

bool CL_TB6FPGA::CheckTb6FpgaState() {
  return (regRead8(Reg(m_pcTb6FpgaProgAddress)) & TB6FPGA_PROG_DONE) != 0;
}

unsigned CL_TB6FPGA::GetFirmWareVersion() {
  CL_FileSysHeader header;
  if (header.LeseHeader(RootPath().c_str()) != 0) return 0xFFFF;
  return static_cast<unsigned>(header.m_lFirmwVersion);
}

unsigned CL_TB6FPGA::GetFPGAPinSign() {
  // Without a name the path would be the bare root, so this is reported before any read is tried.
  if (m_rwcStringTb6FpgaFileName.empty()) {
    Fail(ERR_TB6FPGA_NO_FILE, "no FPGAfile");
    return 0;
  }
  CL_FileSysHeader header;
  if (header.LeseHeader(RootPath().c_str()) != 0) return 0;
  return static_cast<unsigned>(header.m_lTypVersion);
}

void CL_TB6FPGA::Show() {
  printf("CL_TB6FPGA::Show\n");
  printf("  m_pcTb6FpgaProgAddress   = 0x%08x\n", m_pcTb6FpgaProgAddress);
  printf("  m_pcTb6FpgaDataAddress   = 0x%08x\n", m_pcTb6FpgaDataAddress);
  printf("  m_rwcStringTb6FpgaFileName = %s\n", m_rwcStringTb6FpgaFileName.c_str());
  printf("  m_ulFpgaFileSize         = %u\n", m_ulFpgaFileSize);
  printf("  m_pErrorController       = %p\n", static_cast<void*>(m_pErrorController));
  // Only the low four bits are printed: a type version of 17 shows as 1. With an empty file name
  // this call also reports "no FPGAfile", so showing the object can raise a message.
  printf("  pin signature            = %u\n", GetFPGAPinSign() & 0xF);
  printf("  firmware version         = %u\n", GetFirmWareVersion());
  fflush(stdout);
}

extern "C" int TB6FPGASearchShow(const char* pcPattern) {
  const std::string s = CL_TB6FPGA::NewSearchFpgaFirmware(pcPattern);
  printf("%s\n", s.empty() ? "(no match)" : s.c_str());
  fflush(stdout);
  return s.empty() ? -1 : 0;
}
