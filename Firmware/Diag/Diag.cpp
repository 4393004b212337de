/*
 * Queues diagnostic messages raised by other tasks and lets one task react to them by class. The
 * insert methods build an S_DiagMessage and post it through Send to m_msgQueue; the task started
 * by Init loops in Handler, and HandleMessage reports, logs, stops one axis or stops all axes as
 * the class demands. An acknowledgement travels through the same queue as code kCodeQuit, so it is
 * handled after the messages queued before it. Programs read their copy of the events from a
 * second queue, m_reportQueue. The constructor publishes the manager in g_pDiag, which the free
 * and static entry points test for null, and other subsystems are reached through function
 * pointers that may be unset.
 */
#include "Diag.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "DiagLanguage.h"
#include "DiagNeighbours.h"
#include "DiagProperties.h"
#include "DiagPropertiesContr.h"
#include "ErrorController.h"
#include "Global.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Kel7Identifizierbar.h"
#include "Kel7ObjOhnePar.h"
#include "Kel7Par.h"
#include "TimeConvert.h"
#include "TimeMs.h"
#include "msgQLib.h"
#include "semLib.h"
#include "taskLib.h"
#include "timeLib.h"

// Set by the constructor itself and cleared by the destructor, so it is null whenever no manager
// exists.
CL_Diag* g_pDiag = nullptr;
// Bit 1 turns on the console trace of Quit and reportLogger: the values 2 and 3 enable it, 1 does
// not.
uint32_t g_ulKel7TestSwitch = 0;
uint32_t g_ulKel7TestSwitch1 = 0;

namespace {

// Handed to the controller-enable callbacks in place of a single source, for class 4 and for
// acknowledgements.
constexpr S_LogicalAddress kAllAxes = {0, 0xFFFFFFFF, 0};
constexpr uint32_t kDeviceDiagState = 0x200;
constexpr int kLogTextChars = 60;
constexpr int kNoQuitTextChars = 54;
constexpr int kDebugComponent = 46;
constexpr int kDebugModuleLanguage = 4;

// 0 means not yet known. It lives outside the object, so it can be set before the manager is
// created and outlasts its destruction.
int32_t s_lControllerLogAdr = 0;

bool testSwitch() { return (g_ulKel7TestSwitch & 0x2) != 0; }

// The destination needs lChars + 1 bytes, as the terminator comes on top of the count. The source
// need not be terminated within lChars, a null source counts as empty, and lChars 0 writes just
// the terminator.
void copyBounded(char* pcDest, const char* pcSrc, int lChars) {
  if (pcSrc == nullptr) pcSrc = "";
  size_t n = strnlen(pcSrc, static_cast<size_t>(lChars));
  memcpy(pcDest, pcSrc, n);
  pcDest[n] = '\0';
}

// Zeroing leaves the text empty and the time stamp 0 until Send fills it in. The object class must
// be set to the marker explicitly, because HandleMessage takes any other value as a class to store
// in its table.
S_DiagMessage newMessage(int lCode, S_LogicalAddress stSource, uint32_t eType, int32_t lKind) {
  S_DiagMessage st{};
  st.lCode = lCode;
  st.stSource = stSource;
  st.eMsgType = eType;
  st.lKind = lKind;
  st.lObjectClass = kDiagNoObjectClass;
  return st;
}

// Setting the calendar does not move this clock, so differences between two readings are true
// waiting times. 5 s and 250000000 ns give 5250.
uint64_t monotonicMs() {
  struct timespec ts = {};
  vx::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000ull + static_cast<uint64_t>(ts.tv_nsec) / 1000000ull;
}

// The date a message was raised: the date now less the time it waited.
// Right also for a message raised before the calendar was set.
uint64_t raisedDateMs(const S_DiagMessage* pMsg) {
  const uint64_t udlNow = monotonicMs();
  // A message raised at 2000 and handled at 9000 has waited 7000 ms, which is taken off the date.
  // Both differences are unsigned and would wrap to huge values, hence the two comparisons that
  // yield 0 instead.
  const uint64_t udlAge = udlNow > pMsg->udlRaisedMs ? udlNow - pMsg->udlRaisedMs : 0;
  const uint64_t udlDate = CL_TimeMs().m_udlTimeMs;
  return udlDate > udlAge ? udlDate - udlAge : 0;
}

// Identifies a program by the id of the calling task, so it has to run in the caller's context and
// not later in the manager's task.
S_LogicalAddress iecSource() {
  return {CL_Diag::kIecModuleType, static_cast<uint32_t>(taskIdSelf()), 0};
}

// Raises the debug log's internal software errors from the controller.
// The language of the time texts is the diagnosis language.
int diagLanguage() { return g_pDiag != nullptr ? g_pDiag->GetDiagSprache() : 0; }

int reportSoftwareError(const char* pcText) {
  if (g_pDiag == nullptr || s_lControllerLogAdr == 0) return -1;
  g_pDiag->InsertMsgText(CL_Diag::kCodeSoftwareError, s_lControllerLogAdr, GLOBAL_MSG_TYPE_DEFAULT, pcText);
  return 0;
}

// Objects without parameters report wrong accesses through the manager.
int insertMsgFromObject(int lCode, int32_t lLogAdr, const char* pcExtMsg) {
  return g_pDiag != nullptr ? g_pDiag->InsertMsg(lCode, static_cast<int>(lLogAdr), pcExtMsg) : -1;
}

// Called wherever one of the two conditions can change: in the constructor, the destructor and
// SetControllerLogAdr. The reporter is linked only while both a manager and a controller address
// exist, so the order in which they appear does not matter.
void linkSoftwareErrors() {
  CL_GlobalDebug::SetSoftwareErrorReporter(g_pDiag != nullptr && s_lControllerLogAdr != 0 ? reportSoftwareError
                                                                                          : nullptr);
}

}  // namespace

// A second call returns the existing manager. No assignment to g_pDiag is needed here, since the
// constructor makes it.
CL_Diag* CL_Diag::Create() {
  if (g_pDiag != nullptr) return g_pDiag;
  CL_Diag* p = new (std::nothrow) CL_Diag();
  if (p == nullptr) _assert_suspend("CL_Diag::Create: no memory\n");
  return p;
}

CL_Diag::CL_Diag() {
  g_pDiag = this;
  // Message queues copy their records, so senders can post a message from their own stack and
  // return at once.
  m_msgQueue = msgQCreate(kQueueMessages, sizeof(S_DiagMessage), MSG_Q_FIFO);
  m_reportQueue = msgQCreate(kReportRecords, sizeof(S_DiagReport), MSG_Q_FIFO);
  if (m_msgQueue == nullptr || m_reportQueue == nullptr) _assert_suspend("CL_Diag: message queues not created\n");
  m_pLanguage = new (std::nothrow) CL_DiagLanguage();
  if (m_pLanguage == nullptr) _assert_suspend("CL_Diag: no memory for the language\n");
  // The tables and the text pointer must be filled before the first message is handled; the task
  // that does so starts only in Init.
  SetDefaultTab();
  SetDiagSprache(0);
  ResetNoQuitMsg();
  // Acknowledgements post their event in the order of their tasks' priorities.
  m_semQuit = semBCreate(SEM_Q_PRIORITY, SEM_FULL);
  if (m_semQuit == nullptr) _assert_suspend("CL_Diag: semaphore not created\n");
  // From here on parameters, objects and the debug log report through us.
  GLOBAL_SEAM_LINK(CL_Kel7ObjOhnePar, m_spfnInsertMsg, insertMsgFromObject);
  CL_ErrorController::LinkKel7Par(true);
  CL_TimeConvert::SetLanguageSource(diagLanguage);
  linkSoftwareErrors();
}

// The task goes first, so that nothing is receiving when the queues are deleted. Then the
// reporters are unlinked, so that they no longer post to queues about to vanish.
CL_Diag::~CL_Diag() {
  if (m_tidDiag != TASK_ID_NULL) taskDelete(m_tidDiag);
  if (g_pDiag == this) {
    g_pDiag = nullptr;
    GLOBAL_SEAM_LINK(CL_Kel7ObjOhnePar, m_spfnInsertMsg, nullptr);
    // Without a manager a report would only cost its reporter the wait.
    CL_ErrorController::LinkKel7Par(false);
    CL_TimeConvert::SetLanguageSource(nullptr);
    // g_pDiag is already null here, so this call removes the reporter.
    linkSoftwareErrors();
  }
  msgQDelete(m_msgQueue);
  msgQDelete(m_reportQueue);
  semDelete(m_semQuit);
  delete m_pLanguage;
}

void CL_Diag::SetControllerLogAdr(int32_t lLogAdr) {
  s_lControllerLogAdr = lLogAdr;
  linkSoftwareErrors();
}

// Copies the configurable columns into the object, because the configuration calls change them at
// run time. Calling it again discards those changes.
void CL_Diag::SetDefaultTab() {
  m_pDefaultTab = Konfig;
  for (int i = 0; i < kDiagNumCodes; ++i) {
    m_alClass[i] = Konfig[i].lClass;
    m_alDisplayNumber[i] = Konfig[i].lDisplayNumber;
    m_alObjectClass[i] = Konfig[i].lObjectClass;
    m_alNoQuit[i] = Konfig[i].lNoQuit;
  }
}

int CL_Diag::Init() {
  // The controller's properties are reset before the task starts, so the reset cannot wipe out an
  // error that the task has just recorded. Without a properties container the step is skipped.
  if (g_pDiagPropertiesContr != nullptr) {
    CL_DiagProperties* p = g_pDiagPropertiesContr->FindDiagProperties(kControllerLogAdr);
    if (p != nullptr) p->ResetParInit(kControllerLogAdr);
  }
  // A repeated call does not start a second task but returns the id of the first.
  if (m_tidDiag == TASK_ID_NULL)
    m_tidDiag = taskSpawn("TskDiag", kTaskPriority, VX_FP_TASK, kTaskStack, reinterpret_cast<FUNCPTR>(DiagFunc),
                          reinterpret_cast<_Vx_usr_arg_t>(this));
  return m_tidDiag;
}

// Has no way out of its loop; the task ends when the destructor deletes it.
int DiagFunc(CL_Diag* pDiag) {
  for (;;) pDiag->Handler();
  return 0;
}

// ---- queuing ---------------------------------------------------------

// Stamped here, where it is raised: the manager's task takes it later,
// at boot only after the bus's first run-up.
int CL_Diag::Send(const S_DiagMessage& stMsg, int lTimeout) {
  // Stamps a copy, so the caller's message stays as it was. A remembered message that Quit sends
  // again therefore gets the time of its repetition.
  S_DiagMessage st = stMsg;
  st.udlRaisedMs = monotonicMs();
  // With NO_WAIT a full queue yields -1 and the message is dropped, so the reporting task is not
  // held up.
  return msgQSend(m_msgQueue, reinterpret_cast<const char*>(&st), sizeof st, lTimeout, MSG_PRI_NORMAL) == OK
             ? 0
             : -1;
}

// lTextChars is the limit without the terminator. It differs by kind, because the kind decides how
// acText is laid out and later formatted by reportLogger.
int CL_Diag::SendNew(int lCode, S_LogicalAddress stSource, uint32_t eType, int lKind, const char* pcText,
                     int lTextChars) {
  S_DiagMessage st = newMessage(lCode, stSource, eType, lKind);
  copyBounded(st.acText, pcText, lTextChars);
  return Send(st, NO_WAIT);
}

int CL_Diag::InsertMsg(int lCode, S_LogicalAddress stSource, E_GlobalMsgType eType) {
  return SendNew(lCode, stSource, eType, DIAG_KIND_EXTMSG, "", 0);
}

// An int as third argument selects this overload, an E_GlobalMsgType the one above. The class
// works only for codes whose object class is 1: HandleMessage then writes it into the table, where
// it also governs later messages with that code.
int CL_Diag::InsertMsg(int lCode, S_LogicalAddress stSource, int lObjectClass) {
  S_DiagMessage st = newMessage(lCode, stSource, GLOBAL_MSG_TYPE_DEFAULT, DIAG_KIND_EXTMSG);
  st.lObjectClass = lObjectClass;
  return Send(st, NO_WAIT);
}

int CL_Diag::InsertMsg(int lCode, S_LogicalAddress stSource) {
  return InsertMsg(lCode, stSource, GLOBAL_MSG_TYPE_DEFAULT);
}

int CL_Diag::InsertMsg(int lCode, S_LogicalAddress stSource, E_GlobalMsgType eType, const char* pcExtMsg) {
  return SendNew(lCode, stSource, eType, DIAG_KIND_EXTMSG, pcExtMsg, kDiagExtMsgChars);
}

int CL_Diag::InsertMsg(int lCode, S_LogicalAddress stSource, const char* pcExtMsg) {
  return InsertMsg(lCode, stSource, GLOBAL_MSG_TYPE_DEFAULT, pcExtMsg);
}

// The text takes the place of the table's text in the log, whereas the pcExtMsg overloads add a
// supplement to it.
int CL_Diag::InsertMsgText(int lCode, S_LogicalAddress stSource, E_GlobalMsgType eType, const char* pcText) {
  return SendNew(lCode, stSource, eType, DIAG_KIND_TEXT, pcText, kDiagFreeTextChars);
}

// Here the class itself travels in lCode and the number to display in lUserCode. acText holds two
// strings, the text at its start and the supplement at kDiagKind3ExtOffset, which reportLogger
// picks apart again.
int CL_Diag::InsertMsgText(int lUserCode, int lClass, S_LogicalAddress stSource, E_GlobalMsgType eType,
                           const char* pcText, const char* pcExtMsg) {
  S_DiagMessage st = newMessage(lClass, stSource, eType, DIAG_KIND_USER_CLASS);
  st.lUserCode = lUserCode;
  copyBounded(st.acText, pcText, kDiagKind3TextChars);
  copyBounded(st.acText + kDiagKind3ExtOffset, pcExtMsg, kDiagExtMsgChars);
  return Send(st, NO_WAIT);
}

// Sends two messages with the same code. SendReport leaves out the one of type CALLSTACK, so
// program readers see the event once while the logs get both entries. The second is sent even if
// the first failed, and the first error is the one returned.
int CL_Diag::InsertMsgStackInfo(int lCode, S_LogicalAddress stSource, E_GlobalMsgType eType, const char* pcExtMsg,
                                const char* pcStack) {
  int r = InsertMsg(lCode, stSource, eType, pcExtMsg);
  int r2 = SendNew(lCode, stSource, GLOBAL_MSG_TYPE_CALLSTACK, DIAG_KIND_EXTMSG, pcStack, kDiagKind3TextChars);
  return r != 0 ? r : r2;
}

int CL_Diag::InsertMsgStackInfo(int lCode, S_LogicalAddress stSource, E_GlobalMsgType eType, const char* pcStack) {
  return InsertMsgStackInfo(lCode, stSource, eType, "", pcStack);
}

// The overloads from here on take the address as one integer, unpack it and forward to the version
// with the structure.
int CL_Diag::InsertMsg(int lCode, int lLogAdr, E_GlobalMsgType eType) {
  return InsertMsg(lCode, CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr), eType);
}
int CL_Diag::InsertMsg(int lCode, int lLogAdr, int lObjectClass) {
  return InsertMsg(lCode, CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr), lObjectClass);
}
int CL_Diag::InsertMsg(int lCode, int lLogAdr) {
  return InsertMsg(lCode, CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr));
}
int CL_Diag::InsertMsg(int lCode, int lLogAdr, const char* pcExtMsg) {
  return InsertMsg(lCode, CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr), pcExtMsg);
}
int CL_Diag::InsertMsg(int lCode, int lLogAdr, E_GlobalMsgType eType, const char* pcExtMsg) {
  return InsertMsg(lCode, CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr), eType, pcExtMsg);
}
int CL_Diag::InsertMsgText(int lCode, int lLogAdr, E_GlobalMsgType eType, const char* pcText) {
  return InsertMsgText(lCode, CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr), eType, pcText);
}
int CL_Diag::InsertMsgStackInfo(int lCode, int lLogAdr, E_GlobalMsgType eType, const char* pcExtMsg,
                                const char* pcStack) {
  return InsertMsgStackInfo(lCode, CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr), eType, pcExtMsg,
                            pcStack);
}
int CL_Diag::InsertMsgStackInfo(int lCode, int lLogAdr, E_GlobalMsgType eType, const char* pcStack) {
  return InsertMsgStackInfo(lCode, CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr), eType, pcStack);
}

// A negative class is refused as well: stored or handled it would stop
// every axis.
int CL_Diag::DiagMsgWrite(int lClass, const char* pcExtMsg) {
  if (lClass < 0 || lClass > 4) return -2;
  // Class 3 is sent as code 203, and the reaction follows the class the table holds for that code
  // at handling time. The return value 0 says that the class was accepted, not that the queue had
  // room.
  InsertMsg(200 + lClass, iecSource(), GLOBAL_MSG_TYPE_IEC, pcExtMsg);
  return 0;
}

int CL_Diag::DiagUserMsgWrite(int lClass, int lUserCode, const char* pcText) {
  if (lClass < 0 || lClass > 4) return -2;
  if (lUserCode < kUserCodeMin || lUserCode > kUserCodeMax) return -5;
  // The user code is what readers and logs see as the number, while the code 200 to 204 serves to
  // look up the class.
  S_DiagMessage st = newMessage(200 + lClass, iecSource(), GLOBAL_MSG_TYPE_IEC, DIAG_KIND_IEC_USER);
  st.lUserCode = lUserCode;
  copyBounded(st.acText, pcText, kDiagFreeTextChars);
  Send(st, NO_WAIT);
  return 0;
}

// Must not be called from the manager's own task: that task is the queue's only reader, so on a
// full queue it would wait for itself.
int CL_Diag::ResetDiag(S_LogicalAddress stSource) {
  S_DiagMessage st = newMessage(kCodeQuit, stSource, GLOBAL_MSG_TYPE_DEFAULT, DIAG_KIND_EXTMSG);
  copyBounded(st.acText, "Error Quit", kDiagExtMsgChars);
  // The acknowledgement must never be lost: it waits for room.
  int r = Send(st, WAIT_FOREVER);
  // Runs in the caller's task as soon as the message is queued, so the manager may not have
  // handled the acknowledgement yet.
  if (CL_DiagNeighbours::m_pfnDiagQuitCallback != nullptr) CL_DiagNeighbours::m_pfnDiagQuitCallback(stSource);
  return r;
}

int CL_Diag::ResetDiag(int lLogAdr) { return ResetDiag(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr)); }

int CL_Diag::DiagQuit() {
  ResetDiag(iecSource());
  return 0;
}

// ---- configuration ----------------------------------------------------

int CL_Diag::FindCode(int lDisplayNumber) const {
  // Code 0 is never configurable; unused codes carry display number 0.
  if (lDisplayNumber == 0) return -1;
  // The first match wins if two codes share a display number. A result other than -1 is a valid
  // index into the tables.
  for (int i = 1; i < kDiagNumCodes; ++i)
    if (m_alDisplayNumber[i] == lDisplayNumber) return i;
  return -1;
}

// Applies to the code whatever its source. Messages already waiting are affected too, since the
// class is looked up when they are handled. -2 stands for a bad class, -1 for an unknown number.
int CL_Diag::DiagConfigSet(int lDisplayNumber, int lClass) {
  if (lClass < 0 || lClass > 4) return -2;
  int i = FindCode(lDisplayNumber);
  if (i < 0) return -1;
  m_alClass[i] = lClass;
  return 0;
}

int CL_Diag::DiagConfigRead(int lDisplayNumber) {
  int i = FindCode(lDisplayNumber);
  return i < 0 ? -1 : m_alClass[i];
}

int CL_Diag::DiagNoQuitSet(int lDisplayNumber) {
  int i = FindCode(lDisplayNumber);
  if (i < 0) return -1;
  m_alNoQuit[i] = 1;
  return 0;
}

int CL_Diag::DiagNoQuitReset(int lDisplayNumber) {
  int i = FindCode(lDisplayNumber);
  if (i < 0) return -1;
  m_alNoQuit[i] = 0;
  // Otherwise the next acknowledgement would bring back a message that may now be acknowledged.
  if (m_stNoQuitMsg.lCode == i) ResetNoQuitMsg();
  return 0;
}

int CL_Diag::DiagNoQuitRead(int lDisplayNumber) {
  int i = FindCode(lDisplayNumber);
  return i < 0 ? -1 : m_alNoQuit[i];
}

int CL_Diag::DiagConfigSet2(int lDisplayNumber, int lClass, S_LogicalAddress stObject, int lSubClass) {
  if (lClass < 0 || lClass > 4) return -2;
  int i = FindCode(lDisplayNumber);
  if (i < 0) return -1;
  // Codes without an object class have one class for all sources; for the others the neighbour
  // keeps a subclass for each object.
  if (m_alObjectClass[i] == 0) {
    m_alClass[i] = lClass;
    return 0;
  }
  int lSub = lClass;
  // Class 3 keeps a subclass above 2 and class 4 one above 4; anything lower becomes 5. So class 3
  // with subclass 4 passes 4, class 3 with 1 passes 5, and class 2 passes 2 whatever the subclass.
  if (lClass == 3) lSub = lSubClass > 2 ? lSubClass : 5;
  if (lClass == 4) lSub = lSubClass > 4 ? lSubClass : 5;
  if (CL_DiagNeighbours::m_pfnDiagConfigSubClassSet == nullptr) return -1;
  int r = CL_DiagNeighbours::m_pfnDiagConfigSubClassSet(stObject, lDisplayNumber, lSub);
  // The table is changed only after the neighbour has accepted the subclass, so a refusal leaves
  // both as they were.
  if (r != 0) return r;
  m_alClass[i] = lClass;
  return 0;
}

// Either output pointer may be null. On an error neither output is written, and for codes without
// an object class plSubClass stays untouched.
int CL_Diag::DiagConfigRead2(int lDisplayNumber, S_LogicalAddress stObject, int* plClass, int* plSubClass) {
  int i = FindCode(lDisplayNumber);
  if (i < 0) return -1;
  if (m_alObjectClass[i] == 0) {
    if (plClass != nullptr) *plClass = m_alClass[i];
    return 0;
  }
  int lSub = 0;
  if (CL_DiagNeighbours::m_pfnDiagConfigSubClassRead == nullptr) return -1;
  int r = CL_DiagNeighbours::m_pfnDiagConfigSubClassRead(stObject, lDisplayNumber, &lSub);
  if (r != 0) return r;
  if (plSubClass != nullptr) *plSubClass = lSub;
  // Subclasses 0 to 2 are the class itself; others are given as class 3, so 5 yields class 3 with
  // subclass 5.
  if (plClass != nullptr) *plClass = (lSub >= 0 && lSub <= 2) ? lSub : 3;
  return 0;
}

int CL_Diag::DiagConfigAxisSet(S_LogicalAddress, int, int) { return -1; }

int CL_Diag::ConvertInternalCodeToDiagCode(int lCode) const {
  return lCode < 0 || lCode > kDiagMaxCode ? -1 : m_alDisplayNumber[lCode];
}

int CL_Diag::ConvertInternalCodeToDiagClass(int lCode) const {
  return lCode < 0 || lCode > kDiagMaxCode ? -1 : m_alClass[lCode];
}

int CL_Diag::ConvertInternalCodeToErrorClass(int lCode) const { return ConvertInternalCodeToDiagClass(lCode); }

// Code 0 marks that nothing is remembered; Quit tests for it before sending the message again.
void CL_Diag::ResetNoQuitMsg() {
  m_stNoQuitMsg = S_DiagMessage{};
  m_stNoQuitMsg.stSource = cstLogicalAddressInvalid;
  m_stNoQuitMsg.lObjectClass = kDiagNoObjectClass;
}

// ---- reading ----------------------------------------------------------

int CL_Diag::DiagMsgRead(int lTimeout, int* plDisplayNumber, int* plClass, S_LogicalAddress* pstSource) {
  // 50 waits 50 ticks and -1 returns at once, but 0 and other negative values such as -2 wait
  // until a report arrives.
  int lTicks = lTimeout > 0 ? lTimeout : (lTimeout == -1 ? NO_WAIT : WAIT_FOREVER);
  // These values reach the caller when no report arrives, together with the result -3.
  S_DiagReport st{0, 0, 0, -1};
  // Each reader reads into its own buffer: IEC tasks read concurrently.
  S_DiagReport stRead;
  int r = 0;
  // Receiving removes the report, so two concurrent readers share the events between them rather
  // than each seeing all.
  if (msgQReceive(m_reportQueue, reinterpret_cast<char*>(&stRead), sizeof stRead, lTicks) ==
      static_cast<ssize_t>(sizeof stRead))
    st = stRead;
  else
    r = -3;
  if (plDisplayNumber != nullptr) *plDisplayNumber = st.lDisplayNumber;
  if (plClass != nullptr) *plClass = st.lClass;
  if (pstSource != nullptr)
    *pstSource = {static_cast<uint32_t>(st.lModuleType), static_cast<uint32_t>(st.lInstance), 0};
  return r;
}

// Discards only unread reports; messages still waiting for the manager are handled as usual.
int CL_Diag::DiagFlush() {
  S_DiagReport st;
  while (msgQReceive(m_reportQueue, reinterpret_cast<char*>(&st), sizeof st, NO_WAIT) > 0) {
  }
  return 0;
}

// 1 selects English, any other value German. Only a pointer is switched, so a message queued
// earlier is logged in the language valid when it is handled.
void CL_Diag::SetDiagSprache(int lLanguage) { m_ppcTexte = lLanguage == 1 ? sTexteEnglisch : sTexteDeutsch; }

const char* CL_Diag::GetDiagText(int lCode) const {
  return lCode < 0 || lCode > kDiagMaxCode ? nullptr : m_ppcTexte[lCode];
}

// Asks the recorded state of the controller's properties, not m_lPendingError; without a
// properties object the answer is false.
bool CL_Diag::Error() const {
  if (g_pDiagPropertiesContr == nullptr) return false;
  CL_DiagProperties* p = g_pDiagPropertiesContr->FindDiagProperties(kControllerLogAdr);
  return p != nullptr && p->GetDiagCode() != 0;
}

// ---- handling -----------------------------------------------------------

void CL_Diag::Handler() {
  S_DiagMessage st;
  if (msgQReceive(m_msgQueue, reinterpret_cast<char*>(&st), sizeof st, WAIT_FOREVER) !=
      static_cast<ssize_t>(sizeof st)) {
    // Gives up the processor for a tick, so that a receive that keeps failing does not turn the
    // task into a busy loop.
    taskDelay(1);
    return;
  }
  HandleMessage(&st);
}

// Indexes the table without a check and so relies on HandleMessage having put the code in range.
int32_t CL_Diag::ClassOf(const S_DiagMessage* pMsg) const {
  return pMsg->lKind == DIAG_KIND_USER_CLASS ? pMsg->lCode : m_alClass[pMsg->lCode];
}

void CL_Diag::HandleMessage(S_DiagMessage* pMsg) {
  // The table is indexed only with a code inside it: kind 3 carries its
  // class in the code field, others a code that may be out of range.
  int32_t lCode;
  if (pMsg->lKind == DIAG_KIND_USER_CLASS) {
    // Gives messages that carry a class a code to index with: class 3 becomes 203, and 0 or 1
    // becomes 201. The reaction still follows the class in the message, through ClassOf.
    lCode = pMsg->lCode == 3 ? 203 : pMsg->lCode == 4 ? 204 : pMsg->lCode == 2 ? 202 : 201;
  } else {
    // Corrected in the message itself, because SendReport, reportLogger and StopAxis index with
    // pMsg->lCode later on.
    if (pMsg->lCode < 0 || pMsg->lCode > kDiagMaxCode) pMsg->lCode = kCodeSoftwareError;
    lCode = pMsg->lCode;
  }
  // A sender that names no class leaves the code's class as it is.
  if (m_alObjectClass[lCode] == 1 && pMsg->lObjectClass != kDiagNoObjectClass)
    m_alClass[lCode] = pMsg->lObjectClass;
  // Branches off before the report and the log, since Quit issues both itself after its resets.
  if (pMsg->lKind != DIAG_KIND_IEC_USER && pMsg->lKind != DIAG_KIND_USER_CLASS && lCode == kCodeQuit) {
    Quit(pMsg);
    return;
  }
  // Only the latest such message is kept; it replaces an earlier one even of another code.
  if (m_alNoQuit[lCode] == 1 && pMsg->lKind != DIAG_KIND_USER_CLASS) {
    m_stNoQuitMsg = *pMsg;
    m_stNoQuitMsg.acText[kNoQuitTextChars] = '\0';
  }
  // Sent before the class is examined, so that events of class 0 still reach program readers
  // although nothing else happens.
  SendReport(pMsg);
  int32_t lClass = ClassOf(pMsg);
  if (lClass == 0) return;
  if (lClass == 1) {
    reportLogger(pMsg);
    return;
  }
  // Keeps the code with the highest class, and the earlier one on a tie: after a class 2 error a
  // class 3 error takes over, a second class 3 does not. A value other than 0 also tells Quit that
  // there is something to re-enable.
  if (m_lPendingError == 0 || lClass > m_alClass[m_lPendingError]) m_lPendingError = lCode;
  if (lClass == 2) {
    if (g_pDiagPropertiesContr != nullptr) g_pDiagPropertiesContr->SetDiag(pMsg);
    reportLogger(pMsg);
    return;
  }
  // The stop comes before the LED, the properties and the logs, so that none of them delays it.
  if (lClass == 3)
    StopAxis(pMsg);
  else if (CL_DiagNeighbours::m_pfnDiagResetControllerEnable != nullptr)
    CL_DiagNeighbours::m_pfnDiagResetControllerEnable(kAllAxes);
  if (CL_DiagNeighbours::m_pfnLedErrorOn != nullptr) CL_DiagNeighbours::m_pfnLedErrorOn();
  if (CL_DiagNeighbours::m_pfnSetResetDeviceDiagState != nullptr)
    CL_DiagNeighbours::m_pfnSetResetDeviceDiagState(pMsg->stSource, kDeviceDiagState, true);
  if (g_pDiagPropertiesContr != nullptr) g_pDiagPropertiesContr->SetDiag(pMsg);
  reportLogger(pMsg);
}

void CL_Diag::StopAxis(const S_DiagMessage* pMsg) {
  uint32_t ulType = pMsg->stSource.ulModuleType;
  if (m_alObjectClass[pMsg->lCode] == 1) {
    // A drive that reports the error itself (bit 3 of its status word)
    // has stopped on its own.
    if (ulType != 0x8084 && ulType != 0x8097) return;
    if (CL_DiagNeighbours::m_pfnGetSercosStatusWord == nullptr) return;
    int32_t lStatus = CL_DiagNeighbours::m_pfnGetSercosStatusWord(pMsg->stSource);
    // A negative status is taken as no usable answer and leaves the axis alone. 0x0008 means the
    // drive has stopped itself; 0x0000 goes on to the disable below.
    if (lStatus < 0 || (lStatus & 0x8) != 0) return;
  }
  if (ulType != 0x8084 && ulType != 0x8097 && ulType != 0x8066) return;
  if (CL_DiagNeighbours::m_pfnDiagResetControllerEnable != nullptr)
    CL_DiagNeighbours::m_pfnDiagResetControllerEnable(pMsg->stSource);
}

void CL_Diag::SendReport(const S_DiagMessage* pMsg) {
  // The message that came with the call stack has already been reported.
  if (pMsg->eMsgType == GLOBAL_MSG_TYPE_CALLSTACK) return;
  S_DiagReport st;
  if (pMsg->lKind == DIAG_KIND_IEC_USER) {
    st.lDisplayNumber = pMsg->lUserCode;
    st.lClass = m_alClass[pMsg->lCode];
  } else if (pMsg->lKind == DIAG_KIND_USER_CLASS) {
    st.lDisplayNumber = pMsg->lUserCode;
    st.lClass = pMsg->lCode;
  } else {
    st.lDisplayNumber = m_alDisplayNumber[pMsg->lCode];
    st.lClass = m_alClass[pMsg->lCode];
  }
  st.lModuleType = static_cast<int32_t>(pMsg->stSource.ulModuleType);
  st.lInstance = static_cast<int32_t>(pMsg->stSource.ulInstance);
  // Does not wait, and ignores the result: if no program reads, the queue fills up and new reports
  // are dropped, but the manager keeps working.
  msgQSend(m_reportQueue, reinterpret_cast<const char*>(&st), sizeof st, NO_WAIT, MSG_PRI_NORMAL);
}

void CL_Diag::Quit(S_DiagMessage* pMsg) {
  // Held in a local because it decides both the re-enabling here and the clean-up at the end.
  // Without a pending error the resets, log entry and report still take place.
  bool bPending = m_lPendingError != 0;
  if (bPending) {
    if (CL_DiagNeighbours::m_pfnDiagSetControllerEnable != nullptr)
      CL_DiagNeighbours::m_pfnDiagSetControllerEnable(kAllAxes);
    if (CL_DiagNeighbours::m_pfnDiagResetControllerStop != nullptr)
      CL_DiagNeighbours::m_pfnDiagResetControllerStop(0);
    // A message that cannot be acknowledged shows again afterwards.
    if (m_stNoQuitMsg.lCode != 0) Send(m_stNoQuitMsg, NO_WAIT);
  }
  if (g_pDiagPropertiesContr != nullptr) g_pDiagPropertiesContr->ResetDiag(pMsg);
  struct Step {
    void (*pfn)();
    const char* pcLine;
  };
  // The pointers are read anew on each acknowledgement, so a subsystem may be linked at any time;
  // those not linked are skipped.
  const Step aSteps[] = {
      {CL_DiagNeighbours::m_pfnSercos3AppResetDiag, "CL_Diag:: g_pSercos3App->ResetDiag()"},
      {CL_DiagNeighbours::m_pfnRtpResetDiag, "CL_Diag:: g_pRtp->ResetDiag()"},
      {CL_DiagNeighbours::m_pfnGlobalMemoryResetDiag, "CL_Diag:: g_pGlobalMemory->ResetDiag()"},
      {CL_DiagNeighbours::m_pfnCamSwitchGroupResetDiag, "CL_Diag:: g_pCamSwitchGroupContr->ResetDiag()"},
  };
  for (const Step& s : aSteps) {
    if (s.pfn == nullptr) continue;
    if (testSwitch()) printf("%s\n", s.pcLine);
    s.pfn();
  }
  if (testSwitch()) printf("CL_Diag:: VezTaskResetDiag()\n");
  if (CL_DiagNeighbours::m_pfnVezTaskResetDiag != nullptr) CL_DiagNeighbours::m_pfnVezTaskResetDiag();
  reportLogger(pMsg);
  SendReport(pMsg);
  if (bPending) {
    m_lPendingError = 0;
    if (CL_DiagNeighbours::m_pfnLedErrorOff != nullptr) CL_DiagNeighbours::m_pfnLedErrorOff();
    if (CL_DiagNeighbours::m_pfnSetResetDeviceDiagState != nullptr)
      CL_DiagNeighbours::m_pfnSetResetDeviceDiagState(pMsg->stSource, kDeviceDiagState, false);
  }
  fflush(stdout);
}

// Builds one line of number, supplement and text separated by semicolons. Free and user texts
// leave the middle field empty, as in "1234;;text". The call stack type is tested first, since
// such a message also has an ordinary kind.
void CL_Diag::reportLogger(const S_DiagMessage* pMsg) {
  bool bKind3 = pMsg->lKind == DIAG_KIND_USER_CLASS;
  int32_t lDisplay = bKind3 ? pMsg->lUserCode : m_alDisplayNumber[pMsg->lCode];
  if (testSwitch()) printf("CL_Diag::reportLogger AnwCode: %d\n", lDisplay);
  // Formatted wide, then cut to what the logs take.
  char ac[160];
  if (pMsg->eMsgType == GLOBAL_MSG_TYPE_CALLSTACK) {
    snprintf(ac, sizeof ac, "%d;CallStack;%s", lDisplay, pMsg->acText);
  } else if (pMsg->lKind == DIAG_KIND_TEXT) {
    snprintf(ac, sizeof ac, "%d;;%s", lDisplay, pMsg->acText);
  } else if (pMsg->lKind == DIAG_KIND_IEC_USER) {
    snprintf(ac, sizeof ac, "%d;;%s", pMsg->lUserCode, pMsg->acText);
  } else if (bKind3) {
    snprintf(ac, sizeof ac, "%d;%s;%s", pMsg->lUserCode, pMsg->acText + kDiagKind3ExtOffset, pMsg->acText);
  } else {
    const char* pcText = GetDiagText(pMsg->lCode);
    snprintf(ac, sizeof ac, "%d;%s;%.60s", lDisplay, pMsg->acText, pcText != nullptr ? pcText : "");
  }
  // The limit covers the whole line: a four-digit number and two semicolons take 6 characters and
  // leave 54 for the texts.
  ac[kLogTextChars] = '\0';
  int32_t lClass = ClassOf(pMsg);
  // Passes the date the message was raised, so time spent in the queue does not distort the log.
  if (CL_DiagNeighbours::m_pfnLoggerDiagInsert != nullptr)
    CL_DiagNeighbours::m_pfnLoggerDiagInsert(pMsg->stSource, ac, lClass, raisedDateMs(pMsg));
  if (CL_DiagNeighbours::m_pfnRuntimeLogAdd != nullptr)
    CL_DiagNeighbours::m_pfnRuntimeLogAdd(1, 0, 10, "0x%x 0x%x %s", pMsg->stSource.ulModuleType, pMsg->eMsgType, ac);
  if (testSwitch()) fflush(stdout);
}

// ---- IEC and shell ------------------------------------------------------

namespace {

// Runs the call at once, which keeps the lambdas' captured references valid, and returns -1 if
// there is no manager.
template <class F>
int withDiag(F f) {
  return g_pDiag != nullptr ? f(g_pDiag) : -1;
}

}  // namespace

// Static, so that callers need no object and may call before the manager exists.
int CL_Diag::IecDiagMsgRead(int lTimeout, int* plDisplayNumber, int* plClass, S_LogicalAddress* pstSource) {
  return withDiag([&](CL_Diag* p) { return p->DiagMsgRead(lTimeout, plDisplayNumber, plClass, pstSource); });
}
int CL_Diag::IecDiagMsgWrite(int lClass, char* pcExtMsg) {
  return withDiag([&](CL_Diag* p) { return p->DiagMsgWrite(lClass, pcExtMsg); });
}
int CL_Diag::IecDiagUserMsgWrite(int lClass, int lUserCode, char* pcText) {
  return withDiag([&](CL_Diag* p) { return p->DiagUserMsgWrite(lClass, lUserCode, pcText); });
}
int CL_Diag::IecDiagQuit() {
  return withDiag([](CL_Diag* p) { return p->DiagQuit(); });
}
int CL_Diag::IecDiagFlush() {
  return withDiag([](CL_Diag* p) { return p->DiagFlush(); });
}
// The result -1 covers two cases here: no manager, or an unknown display number.
int CL_Diag::IecDiagConfigRead(int lDisplayNumber) {
  return withDiag([&](CL_Diag* p) { return p->DiagConfigRead(lDisplayNumber); });
}
int CL_Diag::IecDiagConfigSet(int lDisplayNumber, int lClass) {
  return withDiag([&](CL_Diag* p) { return p->DiagConfigSet(lDisplayNumber, lClass); });
}
int CL_Diag::IecDiagNoQuitRead(int lDisplayNumber) {
  return withDiag([&](CL_Diag* p) { return p->DiagNoQuitRead(lDisplayNumber); });
}
int CL_Diag::IecDiagNoQuitSet(int lDisplayNumber) {
  return withDiag([&](CL_Diag* p) { return p->DiagNoQuitSet(lDisplayNumber); });
}
int CL_Diag::IecDiagNoQuitReset(int lDisplayNumber) {
  return withDiag([&](CL_Diag* p) { return p->DiagNoQuitReset(lDisplayNumber); });
}

int DiagMsgReadIec(int lTimeout, int* plDisplayNumber, int* plClass, S_LogicalAddress* pstSource) {
  return CL_Diag::IecDiagMsgRead(lTimeout, plDisplayNumber, plClass, pstSource);
}
// Goes straight to the object through withDiag, as there is no static member for this call.
int DiagConfigRead2Iec(int lDisplayNumber, S_LogicalAddress stObject, int* plClass, int* plSubClass) {
  return withDiag([&](CL_Diag* p) { return p->DiagConfigRead2(lDisplayNumber, stObject, plClass, plSubClass); });
}
int DiagConfigSet2Iec(int lDisplayNumber, int lClass, S_LogicalAddress stObject, int lSubClass) {
  return withDiag([&](CL_Diag* p) { return p->DiagConfigSet2(lDisplayNumber, lClass, stObject, lSubClass); });
}

int ExecTestInsertMsg(void) {
  printf("ExecTestInsertMsg\n");
  if (g_pDiag == nullptr) {
    printf("failure\n");
    fflush(stdout);
    return -1;
  }
  const S_LogicalAddress st = {0x82000000, 1, 0};
  // Supplements of 10, 13, 14 and 21 characters show where the text is cut; InsertMsg keeps at
  // most kDiagExtMsgChars of each.
  for (const char* pc : {"1234567890", "1234567890123", "12345678901234", "123456789012345467890"})
    g_pDiag->InsertMsg(331, st, GLOBAL_MSG_TYPE_1, pc);
  fflush(stdout);
  return 0;
}

int DiagQuit(void) { return CL_Diag::IecDiagQuit(); }

int DiagLanguageDebugOn(void) {
  CL_GlobalDebug::SetGlobalDebug(true);
  CL_GlobalDebug::SetModuleLevel(kDebugComponent, kDebugModuleLanguage, 8);
  return 0;
}

// Clears the global switch as well as this module's level, undoing both steps of
// DiagLanguageDebugOn.
int DiagLanguageDebugOff(void) {
  CL_GlobalDebug::SetGlobalDebug(false);
  CL_GlobalDebug::SetModuleLevel(kDebugComponent, kDebugModuleLanguage, 0);
  return 0;
}
