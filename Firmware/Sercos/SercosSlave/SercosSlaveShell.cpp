#include "SercosSlaveShell.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Kel7ParFWVersion.h"
#include "ObjVerwObjektContr.h"
#include "QuorvaneHwType.h"
#include "Sercos.h"
#include "SercosSlave.h"
#include "SercosSlaveSymbolFile.h"
#include "iosLib.h"
#include "sysLib.h"
#include "taskLib.h"
#include "ttyDrv.h"

CL_SercosSlaveShell* g_pSercosSlaveShell = nullptr;

const char CL_SercosSlaveShell::BYE[] = "bye\n";

namespace {

// Debug log: the Sercos slave code, the drive shell.
constexpr int kDbgComponent = 5;
constexpr int kDbgModule = 13;
constexpr int kDbgLevel = 5;
constexpr int kDbgMask = static_cast<int>(0x80000000u);

#define SHELL_DEBUG(...)                                                                              \
  do {                                                                                                \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                               \
      CL_GlobalDebug::InsertM(kDbgComponent, kDbgModule, kDbgLevel, kDbgMask, __LINE__, __VA_ARGS__); \
  } while (0)

constexpr char kBuildTime[] = "11:27:50";
constexpr char kRule[] = "-------------------";
constexpr char kEsc = 0x1B;
constexpr char kBackspace = 0x08;
constexpr char kBell = 0x07;
constexpr char kBellShown = 0x18;
constexpr char kErase = 0x7F;
constexpr int32_t kMinFirmware = 1580;
constexpr int kCursorRight = 8;
// Output the drive still had when a line edit began is read and dropped,
// at most this many times: a drive whose flag never drops cannot hold
// the monitor.
constexpr int kDrainReads = 100;
// Positions of the firmware version text that name the map file
// ("V01.23.45" gives 12345).
constexpr int kVersionPositions[] = {2, 4, 5, 7, 8};

void Out(const char* pcFormat, ...) __attribute__((format(printf, 1, 2)));
void Out(const char* pcFormat, ...) {
  va_list args;
  va_start(args, pcFormat);
  vprintf(pcFormat, args);
  va_end(args);
  fflush(stdout);
}

const char* MapFilePrefix(int32_t lDeviceType) {
  switch (lDeviceType) {
    case 1:
      return "DX7";
    case 2:
      return "VRQ";
    case 3:
      return "QP7";
    case 5:
      return "WBM";
    case 6:
      return "QN8";
    default:
      return nullptr;
  }
}

}  // namespace

CL_SercosSlaveShell::CL_SercosSlaveShell()
    : m_pSymbolFile(new CL_SercosSlaveSymbolFile()),
      m_pSlave(nullptr),
      m_pSlaveList(nullptr),
      m_uwTransferWord(0),
      m_pcCommandBuff(new char[kCommandChars + 1]()),
      m_pcResponseBuff(new char[kResponseChars + 1]()),
      m_pcWritePos(m_pcCommandBuff),
      m_iConsoleChar(0),
      m_iWaitingChars(0),
      m_uwResponseLength(kResponseChars),
      m_lLogAddr(0),
      m_lDevAddr(0),
      m_uwStatusWord(0),
      m_lConnected(0),
      m_lAttempts(0),
      m_acMapFileName(),
      m_lLastServiceError(0),
      m_pcEraseChar(new char[1]{kErase}) {
  memcpy(m_acMapFileName, "XXXXXXXX.MAP", kMapFileNameSize);
  g_pSercosSlaveShell = this;
}

CL_SercosSlaveShell::~CL_SercosSlaveShell() {
  if (g_pSercosSlaveShell == this) g_pSercosSlaveShell = nullptr;
  delete m_pSymbolFile;
  delete[] m_pcCommandBuff;
  delete[] m_pcResponseBuff;
  delete[] m_pcEraseChar;
}

int32_t CL_SercosSlaveShell::ClockRate() const {
  const int32_t lRate = QuorvaneSysClkRate(0);
  return lRate > 0 ? lRate : sysClkRateGet();
}

void CL_SercosSlaveShell::Init() {
  g_pSercosSlaveShell = this;
  memcpy(m_acMapFileName, "XXXXXXXX.MAP", kMapFileNameSize);
  if (m_pSymbolFile->IsOpen()) m_pSymbolFile->CloseFile();
  m_pSlave = nullptr;
  m_iConsoleChar = 0;
  m_iWaitingChars = 0;
  m_lConnected = 0;
  m_lAttempts = 0;
  m_uwResponseLength = kResponseChars;
  m_pcEraseChar[0] = kErase;
  ClearCommandBuff();
  ClearResponseBuff();
}

void CL_SercosSlaveShell::SetDevAddr(int32_t lAddress) {
  const int64_t ll = lAddress < 0 ? -static_cast<int64_t>(lAddress) : lAddress;
  m_lDevAddr = ll > kMaxDevAddr ? 0 : static_cast<int32_t>(ll);
}

void CL_SercosSlaveShell::SetResponseBuffLength(int32_t lLength) {
  m_uwResponseLength = static_cast<uint16_t>(
      lLength >= kMinResponseLength && lLength <= kResponseChars ? lLength : kMinResponseLength);
}

void CL_SercosSlaveShell::ClearCommandBuff() {
  memset(m_pcCommandBuff, 0, kCommandChars + 1);
  m_pcWritePos = m_pcCommandBuff;
}

void CL_SercosSlaveShell::ClearResponseBuff() { memset(m_pcResponseBuff, 0, kResponseChars + 1); }

int32_t CL_SercosSlaveShell::CommandLength() const { return static_cast<int32_t>(m_pcWritePos - m_pcCommandBuff); }

void CL_SercosSlaveShell::SetIOCTLMode() { vx::ioctl(STD_IN, FIOSETOPTIONS, OPT_CRMOD | OPT_7_BIT); }

void CL_SercosSlaveShell::Onit() {
  vx::ioctl(STD_IN, FIOSETOPTIONS, OPT_TERMINAL);
  Out("\n%s\nMONITOR STOPPED.\n", kRule);
}

bool CL_SercosSlaveShell::SercosPhase0k() {
  const int lPhase = g_pSercos != nullptr ? g_pSercos->GetPhase() : -1;
  if (lPhase >= 2 && lPhase <= 4) return true;
  Out("\n\nservicechannel not available.\n");
  return false;
}

int32_t CL_SercosSlaveShell::ServiceDataWrite(uint16_t uwIDN, int32_t lType, uint16_t* puwData, uint16_t uwLength) {
  if (m_pSlave == nullptr) return -1;
  taskSafe();
  m_lLastServiceError = m_pSlave->ServiceDataExternWrite(uwIDN, lType, puwData, uwLength, kServiceTimeout, false);
  taskUnsafe();
  return m_lLastServiceError;
}

int32_t CL_SercosSlaveShell::ServiceDataRead(uint16_t uwIDN, int32_t lType, uint16_t* puwData, uint16_t uwLength) {
  if (m_pSlave == nullptr) return -1;
  uint16_t uwActLength = 0;
  uint16_t uwMaxLength = 0;
  taskSafe();
  m_lLastServiceError = m_pSlave->ServiceDataExternRead(uwIDN, lType, puwData, uwLength, &uwActLength, &uwMaxLength,
                                                       kServiceTimeout, false);
  taskUnsafe();
  return m_lLastServiceError;
}

bool CL_SercosSlaveShell::WriteWord(uint16_t uwIDN, uint16_t uwValue) {
  m_uwTransferWord = uwValue;
  const int32_t lError = ServiceDataWrite(uwIDN, CL_SercosSlave::TYPE_DATA, &m_uwTransferWord, 2);
  if (lError != 0) Out("error - writing sercos %d\n", lError);
  return lError == 0;
}

bool CL_SercosSlaveShell::WriteChar(char c) {
  // One byte of a word, so the transfer never reads past the character.
  uint16_t uw = static_cast<uint8_t>(c);
  const int32_t lError = ServiceDataWrite(kIdnInput, CL_SercosSlave::TYPE_VARIABLE, &uw, 1);
  if (lError != 0) Out("error - writing sercos %d\n", lError);
  return lError == 0;
}

bool CL_SercosSlaveShell::FindLogAddr() {
  m_pSlaveList = g_pSercosApp != nullptr ? &g_pSercosApp->m_RegisteredSlaves : nullptr;
  m_pSlave = nullptr;
  for (int i = 0; m_pSlaveList != nullptr && i < m_pSlaveList->lCount; ++i) {
    CL_SercosSlave* p = (*m_pSlaveList)[i];
    if (p == nullptr || p->m_ulAddress != static_cast<uint32_t>(m_lDevAddr) || p->m_lFWVersion < kMinFirmware ||
        p->m_lType != CL_SercosSlave::SLAVETYPE_ACTIVE)
      continue;
    m_pSlave = p;
    m_lLogAddr = p->m_lLogAdr;
    return true;
  }
  Out("\ndevice %d not available.\n", m_lDevAddr);
  SHELL_DEBUG("EXIT  %s  -  device %d not available\n", "FindLogAddr", m_lDevAddr);
  return false;
}

bool CL_SercosSlaveShell::SlaveHasData() {
  const int lPhase = g_pSercos != nullptr ? g_pSercos->GetPhase() : -1;
  if (lPhase == 4) {
    if (m_pSlave == nullptr) return false;
    m_uwStatusWord = m_pSlave->GetSercosStatusWord();
    return (m_uwStatusWord & kStatusHasData) != 0;
  }
  if (lPhase == 2 || lPhase == 3) {
    uint16_t uwPending = 0;
    const int32_t lError = ServiceDataRead(kIdnPending, CL_SercosSlave::TYPE_DATA, &uwPending, 2);
    if (lError != 0) {
      Out("error - reading sercos %d\n", lError);
      return false;
    }
    return uwPending != 0;
  }
  return false;
}

void CL_SercosSlaveShell::BuildMapFileName() {
  if (m_pSlave == nullptr) return;
  const char* pcPrefix = MapFilePrefix(m_pSlave->m_eDeviceType);
  if (pcPrefix != nullptr) memcpy(m_acMapFileName, pcPrefix, 3);
  // The drive sends its version text: only letters and digits may name
  // the file, so no drive can make the monitor open another path.
  const char* pcVersion = m_pSlave->m_szFW_Version;
  const size_t ulLength = strnlen(pcVersion, sizeof m_pSlave->m_szFW_Version);
  int k = 3;
  for (int lPos : kVersionPositions) {
    const char c = static_cast<size_t>(lPos) < ulLength ? pcVersion[lPos] : '\0';
    m_acMapFileName[k++] = isalnum(static_cast<unsigned char>(c)) ? c : 'X';
  }
  memcpy(m_acMapFileName + 8, ".MAP", 5);
}

void CL_SercosSlaveShell::StartSlaveShell() {
  clearerr(stdin);
  clearerr(stdout);
  clearerr(stderr);
  fflush(stdout);
  fflush(stdin);
  fflush(stderr);
  Out("%c[2J%c[H", kEsc, kEsc);
  Out("version: %s %s\nMONITOR STARTED.\n%s\n", g_szKel7BuildDate, kBuildTime, kRule);
  if (!SercosPhase0k()) {
    SHELL_DEBUG("EXIT  %s  -  wrong phase\n", "StartSlaveShell");
    return;
  }
  if (m_lDevAddr == 0) {
    SHELL_DEBUG("EXIT  %s  -  no device\n", "StartSlaveShell");
    return;
  }
  if (!FindLogAddr()) return;
  Connect();
}

bool CL_SercosSlaveShell::MakeAttempts() {
  for (m_lAttempts = 1; m_lAttempts <= kAttempts; ++m_lAttempts) {
    Out("attempt %d\n", m_lAttempts);
    if (!WriteChar('\n')) return false;
    taskDelay(ClockRate());
    if (SlaveHasData()) {
      m_lConnected = 1;
      return true;
    }
  }
  Out("...connection failed. ");
  SHELL_DEBUG("EXIT  %s  -  connection failed\n", "MakeAttempts");
  return false;
}

void CL_SercosSlaveShell::Connect() {
  if (!SercosPhase0k()) {
    SHELL_DEBUG("EXIT  %s  -  wrong phase\n", "Connect");
    return;
  }
  if (!WriteWord(kIdnStatusSource, kIdnPending) || !WriteWord(kIdnStatusBit, 0)) {
    SHELL_DEBUG("EXIT  %s  -  writing status bit source\n", "Connect");
    return;
  }
  SetIOCTLMode();
  m_lConnected = 0;
  ClearCommandBuff();
  ClearResponseBuff();
  m_uwTransferWord = m_uwResponseLength;
  if (ServiceDataWrite(kIdnResponseLength, CL_SercosSlave::TYPE_DATA, &m_uwTransferWord, 2) == 0) {
    Out("\nconnection speed at %d Byte/Cycle\n", m_uwResponseLength);
  } else {
    Out("\ncould not set connection speed.\nuse default value (128)? y/n\n");
    m_iConsoleChar = SercosConsoleWaitKey();
    if (m_iConsoleChar != 'y') {
      SHELL_DEBUG("EXIT  %s  -  no connection speed\n", "Connect");
      return;
    }
    m_uwResponseLength = kResponseChars;
  }
  BuildMapFileName();
  if (m_pSymbolFile->OpenFile(m_acMapFileName))
    Out("\nmap-file exists.\n");
  else
    Out("\n%s not found.\nlimited symbol handling.\n", m_acMapFileName);
  Out("\nconnecting with device %d...\n", m_lDevAddr);
  if (SlaveHasData()) {
    m_lConnected = 1;
  } else {
    ClearCommandBuff();
    if (!MakeAttempts()) return;
  }
  Out("...connected.\n");
  RunTerminal();
}

void CL_SercosSlaveShell::RunTerminal() {
  ClearCommandBuff();
  bool bLineMode = false;
  for (;;) {
    const E_Step eStep = bLineMode ? LineModePass() : CharacterModePass();
    if (eStep == STEP_END) return;
    if (eStep == STEP_LINE_MODE) bLineMode = true;
    if (eStep == STEP_CHAR_MODE) bLineMode = false;
  }
}

bool CL_SercosSlaveShell::PollOutput() {
  taskDelay(ClockRate() / 10 > 0 ? ClockRate() / 10 : 1);
  if (!SlaveHasData()) return true;
  ClearResponseBuff();
  const int32_t lError = ServiceDataRead(kIdnOutput, CL_SercosSlave::TYPE_VARIABLE,
                                         reinterpret_cast<uint16_t*>(m_pcResponseBuff), m_uwResponseLength);
  if (lError != 0) {
    Out("error - reading sercos %d\n", lError);
    return false;
  }
  for (const char* p = m_pcResponseBuff; *p != '\0'; ++p) {
    if (*p == kBell)
      putchar(kBellShown);
    else if (*p == kEsc)
      printf("%c[", kEsc);
    else
      putchar(*p);
  }
  fflush(stdout);
  return true;
}

CL_SercosSlaveShell::E_Step CL_SercosSlaveShell::CharacterModePass() {
  taskDelay(ClockRate() / 10 > 0 ? ClockRate() / 10 : 1);
  if (!SercosPhase0k()) {
    SHELL_DEBUG("EXIT  %s  -  wrong phase\n", "CharacterMode");
    return STEP_END;
  }
  bool bNew = false;
  m_iWaitingChars = SercosConsoleCharsWaiting();
  if (m_iWaitingChars > 0) {
    unsigned char c = 0;
    if (vx::read(STD_IN, &c, 1) == 1) {
      m_iConsoleChar = c;
      *m_pcWritePos = static_cast<char>(c);
      bNew = true;
    }
  }
  if (strcmp(m_pcCommandBuff, BYE) == 0) {
    m_pcCommandBuff[0] = m_pcEraseChar[0];
    for (int i = 0; i < 3; ++i)
      if (!WriteChar(m_pcEraseChar[0])) return STEP_END;
    SHELL_DEBUG("EXIT  %s  -  bye\n", "CharacterMode");
    return STEP_END;
  }
  if (bNew && (m_iConsoleChar == '/' || strncmp(m_pcCommandBuff, "sd", 2) == 0 ||
               strncmp(m_pcCommandBuff, "switch", 6) == 0)) {
    // From here the line is edited locally: what the drive already got of
    // it is erased there.
    Out("%c", static_cast<char>(m_iConsoleChar));
    ++m_pcWritePos;
    for (int32_t i = CommandLength(); i > 0; --i)
      if (!WriteChar(m_pcEraseChar[0])) return STEP_END;
    taskDelay(ClockRate() / 10 > 0 ? ClockRate() / 10 : 1);
    for (int i = 0; i < kDrainReads && SlaveHasData(); ++i) {
      ClearResponseBuff();
      const int32_t lError = ServiceDataRead(kIdnOutput, CL_SercosSlave::TYPE_VARIABLE,
                                             reinterpret_cast<uint16_t*>(m_pcResponseBuff), m_uwResponseLength);
      if (lError != 0) {
        Out("error - reading sercos %d\n", lError);
        return STEP_END;
      }
    }
    ClearResponseBuff();
    return STEP_LINE_MODE;
  }
  if (bNew) {
    if (!WriteChar(static_cast<char>(m_iConsoleChar))) return STEP_END;
    if (m_iConsoleChar == kBackspace) {
      *m_pcWritePos = '\0';
      if (m_pcWritePos > m_pcCommandBuff) *--m_pcWritePos = '\0';
    } else if (m_iConsoleChar == '\n' || m_iConsoleChar == kEsc) {
      ClearCommandBuff();
    } else {
      ++m_pcWritePos;
    }
    if (CommandLength() >= kCommandChars) {
      if (!WriteChar('\n')) return STEP_END;
      ClearCommandBuff();
    }
  }
  return PollOutput() ? STEP_GO_ON : STEP_END;
}

CL_SercosSlaveShell::E_Step CL_SercosSlaveShell::LineModePass() {
  if (CommandLength() > 0 && m_pcWritePos[-1] == '\n') return CompleteLine();
  taskDelay(ClockRate() / 100 > 0 ? ClockRate() / 100 : 1);
  if (!SercosPhase0k()) {
    SHELL_DEBUG("EXIT  %s  -  wrong phase\n", "LineMode");
    return STEP_END;
  }
  m_iWaitingChars = SercosConsoleCharsWaiting();
  if (m_iWaitingChars <= 0) return STEP_GO_ON;
  unsigned char c = 0;
  if (vx::read(STD_IN, &c, 1) != 1) return STEP_GO_ON;
  m_iConsoleChar = c;
  if (c == kBackspace) {
    if (CommandLength() > 0) {
      Out("%c %c", kBackspace, kBackspace);
      *--m_pcWritePos = '\0';
    }
    return STEP_GO_ON;
  }
  if (c == kEsc) {
    for (int32_t i = CommandLength(); i > 0; --i) Out("%c %c", kBackspace, kBackspace);
    Out("cmdlen: %d\n", CommandLength());
    ClearCommandBuff();
    return CompleteLine();
  }
  // The line end always fits: a line is at most 60 characters with it.
  if (CommandLength() >= kCommandChars || (c != '\n' && CommandLength() >= kCommandChars - 1)) return STEP_GO_ON;
  Out("%c", c);
  *m_pcWritePos++ = static_cast<char>(c);
  return STEP_GO_ON;
}

CL_SercosSlaveShell::E_Step CL_SercosSlaveShell::CompleteLine() {
  if (strcmp(m_pcCommandBuff, BYE) == 0) {
    SHELL_DEBUG("EXIT  %s  -  bye\n", "LineMode");
    return STEP_END;
  }
  if (!m_pSymbolFile->IsOpen()) m_pSymbolFile->OpenFile(m_acMapFileName);
  if (strncmp(m_pcCommandBuff, "sd", 2) == 0 && m_pSymbolFile->IsOpen() && m_pSymbolFile->ShowSymbol(m_pcCommandBuff)) {
    if (!WriteChar('\n')) return STEP_END;
    ClearCommandBuff();
  }
  if (strncmp(m_pcCommandBuff, "switch", 6) == 0) {
    SwitchSlave();
    if (!WriteChar('\n')) return STEP_END;
    ClearCommandBuff();
  }
  if (CommandLength() > 0) {
    Out("%c[A", kEsc);
    for (int i = 0; i < kCursorRight; ++i) Out("%c[C", kEsc);
    if (m_pSlave != nullptr && (m_pSlave->m_eDeviceType == 2 || m_pSlave->m_eDeviceType == 5)) Out("%c[D", kEsc);
    for (const char* p = m_pcCommandBuff; *p != '\0'; ++p)
      if (!WriteChar(*p)) return STEP_END;
  }
  ClearCommandBuff();
  ClearResponseBuff();
  return PollOutput() ? STEP_CHAR_MODE : STEP_END;
}

void CL_SercosSlaveShell::RestoreSlave(int32_t lLogAddr, int32_t lDevAddr) {
  m_lLogAddr = lLogAddr;
  m_lDevAddr = lDevAddr;
  FindLogAddr();
}

void CL_SercosSlaveShell::SwitchSlave() {
  const int32_t lOldLogAddr = m_lLogAddr;
  const int32_t lOldDevAddr = m_lDevAddr;
  m_lConnected = 0;
  m_lAttempts = 0;
  const size_t ulLength = strlen(m_pcCommandBuff);
  if (ulLength > 10) return;
  int32_t lNew = m_lDevAddr;
  if (ulLength <= 8) {
    Out("%c[2J%c[H", kEsc, kEsc);
  } else {
    const char c7 = m_pcCommandBuff[7];
    const char c8 = m_pcCommandBuff[8];
    if (isdigit(static_cast<unsigned char>(c7))) {
      lNew = c7 - '0';
      if (isdigit(static_cast<unsigned char>(c8))) lNew = 10 * lNew + (c8 - '0');
    } else {
      lNew = 0;
      Out("error - not a valid address: %c%c (0x%x,0x%x)\n", c7, c8, static_cast<unsigned char>(c7),
          static_cast<unsigned char>(c8));
    }
  }
  if (lNew == lOldDevAddr) {
    Out("device %d already connected.\n", lNew);
    m_lConnected = 1;
    RestoreSlave(lOldLogAddr, lOldDevAddr);
    return;
  }
  m_lDevAddr = lNew;
  if (!FindLogAddr()) {
    RestoreSlave(lOldLogAddr, lOldDevAddr);
    return;
  }
  WriteWord(kIdnStatusSource, kIdnPending);
  WriteWord(kIdnStatusBit, 0);
  if (SlaveHasData()) {
    m_lConnected = 1;
  } else if (!MakeAttempts()) {
    RestoreSlave(lOldLogAddr, lOldDevAddr);
    return;
  }
  Out("...connected.\n");
  m_pSymbolFile->CloseFile();
  BuildMapFileName();
  if (!m_pSymbolFile->OpenFile(m_acMapFileName)) Out("mapfile '%s' not found.\n", m_acMapFileName);
  WriteWord(kIdnResponseLength, m_uwResponseLength);
  Out("connection speed at %d Byte/Cycle\n", m_uwResponseLength);
}

// ---------------------------------------------------------------------------
// Shell

int diagmon(int lAddress, int lSpeed) {
  CL_SercosSlaveShell* p = g_pSercosSlaveShell;
  if (p == nullptr) {
    Out("g_pSercosSlaveShell ungueltig\n");
    return -1;
  }
  p->Init();
  p->SetDevAddr(lAddress);
  p->SetResponseBuffLength(lSpeed);
  p->StartSlaveShell();
  p->Onit();
  return 0;
}

int diagmonHelp() {
  Out("\n"
      "diagmon [rtb-addr[,speed]]          \n"
      "\n"
      " parameter:      range:     default:\n"
      " rtb-addr        0-99       0       \n"
      " speed           3-128      3       \n"
      "\n"
      "'switch XX' starts new communication with device XX\n"
      "'switch'    shows connected device   \n"
      "'bye'       stops monitoring         \n"
      "\n"
      "map-files can be transferred to ide0: or ram0: per ftp\n"
      "\n");
  return 0;
}

// The registry makes the monitor once at start and deletes it with itself:
// its module cannot name this one.
namespace {
GLOBAL_SEAM_LINK(CL_ObjVerwObjektContr, m_pfnErzeugeSercosSlaveShell, [] {
  if (g_pSercosSlaveShell == nullptr) new (std::nothrow) CL_SercosSlaveShell();
});
GLOBAL_SEAM_LINK(CL_ObjVerwObjektContr, m_pfnLoescheSercosSlaveShell, [] { delete g_pSercosSlaveShell; });
}  // namespace
