/*
 * Records how far the start-up has come in a 16-bit state word with a check word, and judges the
 * pair that the previous run left behind. DetectBootState copies both words into members and
 * derives its verdicts from them; it has to run before the first Set, which overwrites the same
 * words. Set is the only writer here, also for SetEnd and SetOutOfMemory, and hands each state on
 * to the display and the batch manager when these are linked. StateWord and CrcWord choose the
 * storage anew on every access: the NVRAM controller's words if there is a controller, otherwise
 * two static words.
 */
#include "ObjVerwBootStatus.h"

#include <cstdio>

#include "BootLine.h"
#include "CRC.h"
#include "GlobalDebug.h"
#include "GlobalMemory.h"
#include "GlobalSeams.h"
#include "Kel7TcpClient.h"
#include "NvramController.h"
#include "sysLib.h"

CL_ObjVerwBootStatus* g_pObjVerwBootStatus = nullptr;
int g_ObjVerwBootStatusPrintFState = 0;

GLOBAL_SEAM_DEFINE(CL_ObjVerwBootStatus, m_pfnLcdSetPredefinedDisplayMessages, "front display", 19,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_ObjVerwBootStatus, m_pfnBatchManagerRun, "batch manager", 20, E_SeamNeed::AtBootEnd);

namespace {

constexpr int kDebugComponent = 44;
constexpr int kDebugModule = 1;
constexpr int kDebugLevel = 7;

// The arguments are evaluated only while global debugging is on, so none may carry a side effect
// the program needs. The do-while makes a call a single statement, usable in an if without braces.
#define BOOTSTATUS_TRACE(...)                                                                               \
  do {                                                                                                      \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                     \
      CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, kDebugLevel, 0x80000000, __LINE__, __VA_ARGS__); \
  } while (0)

// Without an NVRAM controller the words have nowhere to live but here.
uint16_t s_uwNoNvramState = CL_NvramController::kInnerBootState;
// Both fallback words start afresh with the program, so without a controller nothing of the
// previous boot is left to judge.
uint16_t s_uwNoNvramCrc = CL_NvramController::kInnerBootState;

// The words follow the board's segment once it is registered.
uint16_t* StateWord() {
  return g_pNvramController != nullptr ? g_pNvramController->m_pwNvramBootState : &s_uwNoNvramState;
}
uint16_t* CrcWord() {
  return g_pNvramController != nullptr ? g_pNvramController->m_pwNvramBootStateCRC : &s_uwNoNvramCrc;
}

}  // namespace

CL_ObjVerwBootStatus::CL_ObjVerwBootStatus() : m_ptcpClient(new CL_Kel7TcpClient()) {
  g_pObjVerwBootStatus = this;
  if (g_pGlobalMemory == nullptr) new CL_GlobalMemory();
  m_lMemSizeLow = GetMemSizeMb() < kMinMemSizeMb;
  BOOTSTATUS_TRACE("m_lMemSizeLow = %x\n", m_lMemSizeLow ? 1 : 0);
}

CL_ObjVerwBootStatus::~CL_ObjVerwBootStatus() {
  delete m_ptcpClient;
  // A newer instance may have taken over the pointer in its constructor; it must then stay as it
  // is.
  if (g_pObjVerwBootStatus == this) g_pObjVerwBootStatus = nullptr;
}

int CL_ObjVerwBootStatus::GetMemSizeMb() {
  // The division drops a started megabyte and the plus one puts it back. A top at 0x01FFF000 gives
  // 31 + 1 = 32, which is enough for kMinMemSizeMb; a top at 0x01EFF000 gives 30 + 1 = 31 and
  // counts as low.
  return static_cast<int>(reinterpret_cast<uintptr_t>(sysMemTop()) / (1024 * 1024)) + 1;
}

uint16_t CL_ObjVerwBootStatus::Crc(uint16_t uwState) {
  // Splitting by hand fixes the byte order whatever the CPU uses: 0xF000 enters the CRC as 0x00,
  // 0xF0.
  const unsigned char aucState[2] = {static_cast<unsigned char>(uwState & 0xFF),
                                     static_cast<unsigned char>(uwState >> 8)};
  return CL_CRC(aucState, 2).GetCRC();
}

void CL_ObjVerwBootStatus::DetectBootState() {
  m_uwInitStatus = Get();
  m_uwInitStatusCrc = GetCrc();
  const uint16_t uwBerechneterCrc = Crc(m_uwInitStatus);
  const bool bCrcOk = uwBerechneterCrc == m_uwInitStatusCrc;
  // Out of memory is also an unfinished boot: 0xF0F0 with a valid check word sets this flag and,
  // being neither 0xF000 nor 0, leaves m_bBootAbgeschlossen false below, unless the boot line
  // disables the minimal boot.
  m_bOutOfMemory = m_uwInitStatus == kStateOutOfMemory && bCrcOk;
  // State 0 has the check word 0, so a cleared NVRAM would pass as an
  // unfinished boot; no boot ever writes 0, so it counts as finished.
  if (CL_BootLine::IsSetMinBootDisabled())
    m_bBootAbgeschlossen = true;
  else
    m_bBootAbgeschlossen = m_uwInitStatus == kStateEnd || m_uwInitStatus == 0 || !bCrcOk;
  m_bCrcOk = bCrcOk;
  BOOTSTATUS_TRACE("uwBerechneterCrc = %x\n", uwBerechneterCrc);
  BOOTSTATUS_TRACE("m_uwInitStatusCrc = %x\n", m_uwInitStatusCrc);
  BOOTSTATUS_TRACE("m_uwInitStatus = %x\n", m_uwInitStatus);
  BOOTSTATUS_TRACE("m_bOutOfMemory = %x\n", m_bOutOfMemory ? 1 : 0);
  BOOTSTATUS_TRACE("m_bBootAbgeschlossen = %x\n", m_bBootAbgeschlossen ? 1 : 0);
  BOOTSTATUS_TRACE("m_bCrcOk = %x\n", m_bCrcOk ? 1 : 0);
}

void CL_ObjVerwBootStatus::Set(uint16_t uwBootStatus) {
  if (g_ObjVerwBootStatusPrintFState != 0) {
    printf("CL_ObjVerwBootStatus::Set = %d\n", uwBootStatus);
    fflush(stdout);
  }
  BOOTSTATUS_TRACE("CL_ObjVerwBootStatus::Set uwBootStatus = %x\n", uwBootStatus);
  // State first, check word second: a stop between the two leaves a word
  // without valid check word, which counts as a finished boot.
  *StateWord() = uwBootStatus;
  *CrcWord() = Crc(uwBootStatus);
  if (m_pfnLcdSetPredefinedDisplayMessages != nullptr)
    m_pfnLcdSetPredefinedDisplayMessages(kDisplayBootState, uwBootStatus, "");
  // Stored before the batch manager runs, so that jobs started by SetEnd already get true from
  // GetQuorvaneBootState.
  m_ulBootStatus = uwBootStatus;
  if (m_pfnBatchManagerRun != nullptr) m_pfnBatchManagerRun(uwBootStatus);
}

void CL_ObjVerwBootStatus::SetEnd() { Set(kStateEnd); }

void CL_ObjVerwBootStatus::SetOutOfMemory() { Set(kStateOutOfMemory); }

uint16_t CL_ObjVerwBootStatus::Get() const { return *StateWord(); }

uint16_t CL_ObjVerwBootStatus::GetCrc() const { return *CrcWord(); }

// Until DetectBootState has run the answer is false, because m_bBootAbgeschlossen starts as false.
bool CL_ObjVerwBootStatus::MinimalBootNotActive() const { return m_bBootAbgeschlossen && !m_lMemSizeLow; }

// Asks the member that Set fills in this run, not the NVRAM word, where 0xF000 may still stand
// from the previous run.
bool CL_ObjVerwBootStatus::GetQuorvaneBootState() {
  return g_pObjVerwBootStatus != nullptr && g_pObjVerwBootStatus->m_ulBootStatus == kStateEnd;
}

void CL_ObjVerwBootStatus::Show() {
  // Measured on the live object, since offsetof is only conditionally supported for a class with
  // virtual functions.
  auto offset = [this](const void* pField) {
    return static_cast<int>(static_cast<const char*>(pField) - reinterpret_cast<const char*>(this));
  };
  printf("CL_ObjVerwBootStatus::Show\n");
  printf("g_pObjVerwBootStatus =0x%lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(g_pObjVerwBootStatus)));
  printf("m_ptcpClient =0x%lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(m_ptcpClient)));
  printf("m_bBootAbgeschlossen =0x%x\n", m_bBootAbgeschlossen ? 1 : 0);
  printf("m_uwInitStatus =0x%x\n", m_uwInitStatus);
  printf("m_uwInitStatusCrc =0x%x\n", m_uwInitStatusCrc);
  printf("m_bCrcOk =0x%x\n", m_bCrcOk ? 1 : 0);
  printf("m_bOutOfMemory =0x%x\n", m_bOutOfMemory ? 1 : 0);
  printf("&m_bOutOfMemory =0x%lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&m_bOutOfMemory)));
  printf("offset m_bBootAbgeschlossen =%d\n", offset(&m_bBootAbgeschlossen));
  printf("offset m_uwInitStatus =%d\n", offset(&m_uwInitStatus));
  printf("offset m_uwInitStatusCrc =%d\n", offset(&m_uwInitStatusCrc));
  printf("offset m_ptcpClient =%d\n", offset(&m_ptcpClient));
  printf("offset m_bOutOfMemory =%d\n", offset(&m_bOutOfMemory));
  printf("offset m_bCrcOk =%d\n", offset(&m_bCrcOk));
  printf(" GetOutOfMemory() =%d\n", m_bOutOfMemory ? 1 : 0);
  printf(" sizeof(CL_ObjVerwBootStatus) =%d\n", static_cast<int>(sizeof(CL_ObjVerwBootStatus)));
  fflush(stdout);
}

extern "C" int BootStatusShow(void) {
  if (g_pObjVerwBootStatus != nullptr) g_pObjVerwBootStatus->Show();
  return 0;
}
