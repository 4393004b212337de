/*
 * Filters trace lines by a level and a suppression mask per component and module, formats them in
 * the calling task and passes them through a message queue to a background task that prints them.
 * The tables, the queue and the task are static, and SetupGlobalDebug has to create the last two
 * before a line is queued. The insert functions do not test the master switch; that is left to the
 * caller. Opening a debug file swaps the global standard output and error, so the print task's
 * lines reach the file without any change to the queue path.
 */
#include "GlobalDebug.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>

#include "card.h"
#include "iosLib.h"
#include "msgQLib.h"
#include "sysLib.h"
#include "taskLib.h"

// Static storage starts at zero, so at first only lines of level 0 pass.
unsigned char CL_GlobalDebug::aDebugLevel[g_ucMAX_COMPONENT_ID + 1][g_ucMAX_MODULE_ID + 1];
// A set bit suppresses. The initial 0 holds back no line that carries at least one mask bit.
uint32_t CL_GlobalDebug::aDebugMask[g_ucMAX_COMPONENT_ID + 1][g_ucMAX_MODULE_ID + 1];
bool CL_GlobalDebug::m_bGlobalDebug = false;
bool CL_GlobalDebug::m_bGlobalDebugLineNumbers = true;
bool CL_GlobalDebug::m_bGlobalDebugOnDisplay = false;
MSG_Q_ID CL_GlobalDebug::m_pMsgQueue = nullptr;
TASK_ID CL_GlobalDebug::m_pServerTask = TASK_ID_NULL;

uint32_t g_ulGlobalDebugFunctionCounter = 0;
uint32_t g_ulGlobalDebugDelayInMs1 = 0;
uint32_t g_ulGlobalDebugDelayInMs2 = 0;
uint32_t g_ulGlobalDebugDelayInMs3 = 0;
uint32_t g_ulGlobalDebugDelayInMs4 = 0;
uint32_t g_ulGlobalDebugDelayInMs5 = 0;

namespace {

CL_GlobalDebug::PFN_SOFTWARE_ERROR s_pfnSoftwareError = nullptr;

// The open debug file (-1: none) and the standard streams it replaced.
int s_HndlGlobalDebug = -1;
// Overwritten with the current handles at each successful open, before restoreStd can use them.
int s_HndlStdOut = STD_OUT;
int s_HndlStdErr = STD_ERR;

bool inTable(unsigned char ucComponentId, unsigned char ucModuleId) {
  return ucComponentId <= g_ucMAX_COMPONENT_ID && ucModuleId <= g_ucMAX_MODULE_ID;
}

void restoreStd() {
  ioGlobalStdSet(STD_OUT, s_HndlStdOut);
  ioGlobalStdSet(STD_ERR, s_HndlStdErr);
}

// Counts the shared counter itself down, so it stands at 0 afterwards and the next call returns at
// once until the counter is set again.
int delayCounter(uint32_t* pulCounter) {
  // One millisecond in ticks of the clock rate.
  _Vx_ticks_t ticks = sysClkRateGet() / 1000;
  while (*pulCounter != 0) {
    --*pulCounter;
    taskDelay(ticks);
  }
  return 0;
}

}  // namespace

// The queue comes first because the print task receives from it as soon as it runs. Whatever
// already exists is kept, so another object adds no second queue or task. A failed spawn leaves
// the task id empty, and the next construction tries again.
CL_GlobalDebug::CL_GlobalDebug() {
  if (m_pMsgQueue == nullptr) m_pMsgQueue = msgQCreate(kQueueRecords, sizeof(S_GlobalDebugMsg), MSG_Q_FIFO);
  if (m_pServerTask == TASK_ID_NULL && m_pMsgQueue != nullptr) {
    TASK_ID tid = taskSpawn("TskDebugServer", kServerPriority, 0, kServerStack, DebugPrintServer);
    if (tid != TASK_ID_ERROR) m_pServerTask = tid;
  }
}

CL_GlobalDebug::~CL_GlobalDebug() {}

int CL_GlobalDebug::SetupGlobalDebug() {
  // Constructing the local object does the work; its destructor is empty, so the queue and the
  // task outlive it. Success is read from the static members.
  CL_GlobalDebug oSetup;
  if (m_pMsgQueue != nullptr && m_pServerTask != TASK_ID_NULL) return 0;
  printf("SetupGlobalDebug: cannot create %s\n", m_pMsgQueue == nullptr ? "DebugMsgQueue" : "TskDebugServer");
  fflush(stdout);
  return -1;
}

void CL_GlobalDebug::SetSoftwareErrorReporter(PFN_SOFTWARE_ERROR pfnReporter) { s_pfnSoftwareError = pfnReporter; }

unsigned char CL_GlobalDebug::GetModuleLevel(unsigned char ucComponentId, unsigned char ucModuleId) {
  // 255 is the highest byte value, so a pair outside the table passes each level test.
  return inTable(ucComponentId, ucModuleId) ? aDebugLevel[ucComponentId][ucModuleId] : 255;
}

uint32_t CL_GlobalDebug::GetModuleMask(unsigned char ucComponentId, unsigned char ucModuleId) {
  return inTable(ucComponentId, ucModuleId) ? aDebugMask[ucComponentId][ucModuleId] : 0;
}

void CL_GlobalDebug::SetModuleLevel(unsigned char ucComponentId, unsigned char ucModuleId, unsigned char ucLevel) {
  if (inTable(ucComponentId, ucModuleId)) aDebugLevel[ucComponentId][ucModuleId] = ucLevel;
}

void CL_GlobalDebug::SetComponentLevel(unsigned char ucComponentId, unsigned char ucLevel) {
  // The byte counter ends because the limit is 49; with a limit of 255 it would wrap to 0 and the
  // loop would not end. The same holds for the loops over components.
  for (unsigned char m = 0; m <= g_ucMAX_MODULE_ID; ++m) SetModuleLevel(ucComponentId, m, ucLevel);
}

void CL_GlobalDebug::SetLevel(unsigned char ucLevel) {
  for (unsigned char c = 0; c <= g_ucMAX_COMPONENT_ID; ++c) SetComponentLevel(c, ucLevel);
}

void CL_GlobalDebug::SetModuleMask(unsigned char ucComponentId, unsigned char ucModuleId, uint32_t ulMask) {
  if (inTable(ucComponentId, ucModuleId)) aDebugMask[ucComponentId][ucModuleId] = ulMask;
}

// With ulMask 0x5 the pair stores 0xFFFFFFFA: a line with mask 0x1 finds its bit clear and passes,
// a line with mask 0x2 finds it set and is dropped.
void CL_GlobalDebug::SetModuleMaskInv(unsigned char ucComponentId, unsigned char ucModuleId, uint32_t ulMask) {
  SetModuleMask(ucComponentId, ucModuleId, ~ulMask);
}

void CL_GlobalDebug::SetComponentMask(unsigned char ucComponentId, uint32_t ulMask) {
  for (unsigned char m = 0; m <= g_ucMAX_MODULE_ID; ++m) SetModuleMask(ucComponentId, m, ulMask);
}

void CL_GlobalDebug::SetMask(uint32_t ulMask) {
  for (unsigned char c = 0; c <= g_ucMAX_COMPONENT_ID; ++c) SetComponentMask(c, ulMask);
}

// The text is formatted here, in the caller's task, so string arguments need not outlive the call.
// Text beyond 255 characters is cut. The caller starts and ends the argument list.
void CL_GlobalDebug::Queue(int lLine, const char* pcFormat, va_list args) {
  S_GlobalDebugMsg msg;
  msg.lLine = lLine;
  vsnprintf(msg.acText, sizeof msg.acText, pcFormat != nullptr ? pcFormat : "", args);
  msg.acText[sizeof msg.acText - 1] = '\0';
  // Never wait: the caller may be the real-time task. A full queue costs
  // the line, said on the caller's own output.
  if (msgQSend(m_pMsgQueue, reinterpret_cast<const char*>(&msg), sizeof msg, NO_WAIT, MSG_PRI_NORMAL) != OK) {
    printf("%d %s DebugMsgQueue FULL \n", lLine, msg.acText);
    fflush(stdout);
  }
}

void CL_GlobalDebug::InsertM(int lComponent, int lModule, int lLevel, int lMask, int lLine, const char* pcFormat,
                             ...) {
  unsigned char ucComponent = static_cast<unsigned char>(lComponent);
  unsigned char ucModule = static_cast<unsigned char>(lModule);
  // Only the low byte of the level counts. With the pair set to 5, a line of level 5 passes and
  // one of level 6 is dropped.
  if (GetModuleLevel(ucComponent, ucModule) < static_cast<unsigned char>(lLevel)) return;
  uint32_t ulMask = static_cast<uint32_t>(lMask);
  // Dropped only when all of the line's bits are suppressed: with a pair mask of 0x1, a line with
  // 0x1 is dropped but one with 0x3 passes. A line mask of 0 meets the condition for each pair and
  // is dropped too.
  if ((GetModuleMask(ucComponent, ucModule) & ulMask) == ulMask) return;
  va_list args;
  va_start(args, pcFormat);
  Queue(lLine, pcFormat, args);
  va_end(args);
}

void CL_GlobalDebug::Insert(int lComponent, int lModule, int lLevel, int lLine, const char* pcFormat, ...) {
  if (GetModuleLevel(static_cast<unsigned char>(lComponent), static_cast<unsigned char>(lModule)) <
      static_cast<unsigned char>(lLevel))
    return;
  va_list args;
  va_start(args, pcFormat);
  Queue(lLine, pcFormat, args);
  va_end(args);
}

int CL_GlobalDebug::DebugPrintServer(...) {
  S_GlobalDebugMsg msg;
  for (;;) {
    if (msgQReceive(m_pMsgQueue, reinterpret_cast<char*>(&msg), sizeof msg, WAIT_FOREVER) == ERROR) {
      // The pause of one tick keeps a repeatedly failing receive from spinning without a break.
      taskDelay(1);
      continue;
    }
    msg.acText[sizeof msg.acText - 1] = '\0';
    // The front display shows the lines too once it exists; until then
    // the switch has nothing to drive.
    if (m_bGlobalDebugLineNumbers && msg.lLine != -1)
      printf("%04d: %s", msg.lLine, msg.acText);
    else
      printf("%s", msg.acText);
    // Flushed per record, so a line does not sit in the stream buffer until later output pushes it
    // out.
    fflush(stdout);
  }
  return 0;
}

// The text lies on this function's stack, so the reporter may use the pointer only during the
// call. It is cut at 255 characters, and each nonzero result of the reporter becomes -1.
int CL_GlobalDebug::InsertMsgInternalSoftwareError(const char* pcFunction, int lLine) {
  if (s_pfnSoftwareError == nullptr || pcFunction == nullptr) return -1;
  char acText[256];
  snprintf(acText, sizeof acText, "%d: %s", lLine, pcFunction);
  return s_pfnSoftwareError(acText) == 0 ? 0 : -1;
}

// Prints a row for each pair, 130 * 50 = 6500 rows, directly from the calling task and not through
// the queue.
void CL_GlobalDebug::Show() {
  printf("ucComponentId ucModuleId aDebugLevel[ucComponentId][ucModuleId]\n");
  for (int c = 0; c <= g_ucMAX_COMPONENT_ID; ++c)
    for (int m = 0; m <= g_ucMAX_MODULE_ID; ++m)
      printf("%d %d Level=%d Mask=0x%x\n", c, m, aDebugLevel[c][m], static_cast<unsigned>(aDebugMask[c][m]));
  printf("m_bGlobalDebug %s\n", m_bGlobalDebug ? "true" : "false");
  printf("m_bGlobalDebugLineNumbers %s\n", m_bGlobalDebugLineNumbers ? "true" : "false");
  printf("m_bGlobalDebugOnDisplay %s\n", m_bGlobalDebugOnDisplay ? "true" : "false");
  printf("g_ucMAX_COMPONENT_ID %d\n", g_ucMAX_COMPONENT_ID);
  printf("g_ucMAX_MODULE_ID %d\n", g_ucMAX_MODULE_ID);
  fflush(stdout);
}

// The arguments are reduced to their low byte before the table test, here and in the setters
// below: -1 becomes 255 and lies outside the table, while 300 becomes 44 and lies inside.
int GetModuleLevel(int lComponent, int lModule) {
  return CL_GlobalDebug::GetModuleLevel(static_cast<unsigned char>(lComponent), static_cast<unsigned char>(lModule));
}

// A mask with bit 31 set comes back as a negative number.
int GetModuleMask(int lComponent, int lModule) {
  return static_cast<int>(
      CL_GlobalDebug::GetModuleMask(static_cast<unsigned char>(lComponent), static_cast<unsigned char>(lModule)));
}

int SetModuleLevel(int lComponent, int lModule, int lLevel) {
  CL_GlobalDebug::SetModuleLevel(static_cast<unsigned char>(lComponent), static_cast<unsigned char>(lModule),
                                 static_cast<unsigned char>(lLevel));
  return 0;
}

int SetComponentLevel(int lComponent, int lLevel) {
  CL_GlobalDebug::SetComponentLevel(static_cast<unsigned char>(lComponent), static_cast<unsigned char>(lLevel));
  return 0;
}

int SetLevel(int lLevel) {
  CL_GlobalDebug::SetLevel(static_cast<unsigned char>(lLevel));
  return 0;
}

int SetModuleMask(int lComponent, int lModule, int lMask) {
  CL_GlobalDebug::SetModuleMask(static_cast<unsigned char>(lComponent), static_cast<unsigned char>(lModule),
                                static_cast<uint32_t>(lMask));
  return 0;
}

int SetModuleMaskInv(int lComponent, int lModule, int lMask) {
  CL_GlobalDebug::SetModuleMaskInv(static_cast<unsigned char>(lComponent), static_cast<unsigned char>(lModule),
                                   static_cast<uint32_t>(lMask));
  return 0;
}

int SetComponentMask(int lComponent, int lMask) {
  CL_GlobalDebug::SetComponentMask(static_cast<unsigned char>(lComponent), static_cast<uint32_t>(lMask));
  return 0;
}

int SetMask(int lMask) {
  CL_GlobalDebug::SetMask(static_cast<uint32_t>(lMask));
  return 0;
}

int GetGlobalDebug(void) { return CL_GlobalDebug::GetGlobalDebug() ? 1 : 0; }

int SetGlobalDebug(int bOn) {
  CL_GlobalDebug::SetGlobalDebug(bOn != 0);
  return 0;
}

int SetGlobalDebugOnDisplay(int bOn) {
  CL_GlobalDebug::m_bGlobalDebugOnDisplay = bOn != 0;
  return 0;
}

int GlobalDebugShow(void) {
  CL_GlobalDebug::Show();
  return 0;
}

int GlobalDebugFileOpenExt(const char* pcFileName, int bAppend) {
  if (CL_GlobalDebug::m_bGlobalDebug) CL_GlobalDebug::Insert(0, 0, 0, __LINE__, "ENTER %s\n", __PRETTY_FUNCTION__);
  // An open debug file is closed first; otherwise its handle would be saved below as the stream to
  // return to, and the console would be lost.
  if (s_HndlGlobalDebug != -1) GlobalDebugFileCloseExC();
  // A new debug file starts empty; an appended one is written at its end.
  int fd = pcFileName != nullptr ? vx::open(pcFileName, O_RDWR | O_CREAT | (bAppend ? 0 : O_TRUNC), 0777) : -1;
  if (fd >= 0 && bAppend && vx::lseek(fd, 0, SEEK_END) < 0) {
    vx::close(fd);
    fd = -1;
  }
  if (fd >= 0) {
    s_HndlStdOut = ioGlobalStdGet(STD_OUT);
    s_HndlStdErr = ioGlobalStdGet(STD_ERR);
    // The first redirection may have succeeded when the second fails, so both streams are put back
    // before the descriptor is closed.
    if (ioGlobalStdSet(STD_OUT, fd) != OK || ioGlobalStdSet(STD_ERR, fd) != OK) {
      restoreStd();
      vx::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) {
    if (CL_GlobalDebug::m_bGlobalDebug)
      CL_GlobalDebug::Insert(0, 0, 0, __LINE__, "%s can't open %s\n", __PRETTY_FUNCTION__,
                             pcFileName != nullptr ? pcFileName : "(null)");
    return -1;
  }
  // Recorded only after both streams are redirected, so a value other than -1 means there is
  // something to restore.
  s_HndlGlobalDebug = fd;
  if (CL_GlobalDebug::m_bGlobalDebug) CL_GlobalDebug::Insert(0, 0, 0, __LINE__, "EXIT %s\n", __PRETTY_FUNCTION__);
  return 0;
}

int GlobalDebugFileOpenExC(const char* pcFileName) { return GlobalDebugFileOpenExt(pcFileName, 0); }

// Lines still queued at this moment are printed to whatever standard output is when the print task
// reaches them, so the last traces may appear on the console instead of in the file.
int GlobalDebugFileCloseExC(void) {
  if (CL_GlobalDebug::m_bGlobalDebug) CL_GlobalDebug::Insert(0, 0, 0, __LINE__, "ENTER %s\n", __PRETTY_FUNCTION__);
  if (s_HndlGlobalDebug == -1) {
    if (CL_GlobalDebug::m_bGlobalDebug)
      CL_GlobalDebug::Insert(0, 0, 0, __LINE__, "EXIT %s not open!!!\n", __PRETTY_FUNCTION__);
    return 1;
  }
  // The console comes back first, so nothing is written to a closed file.
  restoreStd();
  vx::close(s_HndlGlobalDebug);
  s_HndlGlobalDebug = -1;
  if (CL_GlobalDebug::m_bGlobalDebug) CL_GlobalDebug::Insert(0, 0, 0, __LINE__, "EXIT %s\n", __PRETTY_FUNCTION__);
  return 0;
}

int GlobalDebugDelay1(void) { return delayCounter(&g_ulGlobalDebugDelayInMs1); }
int GlobalDebugDelay2(void) { return delayCounter(&g_ulGlobalDebugDelayInMs2); }
int GlobalDebugDelay3(void) { return delayCounter(&g_ulGlobalDebugDelayInMs3); }
int GlobalDebugDelay4(void) { return delayCounter(&g_ulGlobalDebugDelayInMs4); }
int GlobalDebugDelay5(void) { return delayCounter(&g_ulGlobalDebugDelayInMs5); }

// The IEC entries share the shell functions' behaviour: low-byte arguments, pairs outside the
// table ignored, and 0 returned even then.
int SetModuleLevelIec(int lComponent, int lModule, int lLevel) { return SetModuleLevel(lComponent, lModule, lLevel); }
int SetComponentLevelIec(int lComponent, int lLevel) { return SetComponentLevel(lComponent, lLevel); }
int SetLevelIec(int lLevel) { return SetLevel(lLevel); }
int SetModuleMaskIec(int lComponent, int lModule, int lMask) { return SetModuleMask(lComponent, lModule, lMask); }
int SetComponentMaskIec(int lComponent, int lMask) { return SetComponentMask(lComponent, lMask); }
int SetMaskIec(int lMask) { return SetMask(lMask); }
