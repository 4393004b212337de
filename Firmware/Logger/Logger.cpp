/*
 * Keeps a message log that one task alone appends to, clears and saves, so entries from other
 * tasks need no lock around it. Callers pack their request into a CL_LoggerJob and queue it; the
 * logger task takes jobs in order and runs each on the CL_NvramLog. Appending returns at once,
 * while saving and clearing block until the task signals that the job is done. The IEC functions
 * at the end and the diagnostic hook reach the logger through g_pLogger, so they do nothing useful
 * until one is constructed, and messages are kept only after Init has made the queue.
 */
#include "Logger.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include "DiagNeighbours.h"
#include "FileSys.h"
#include "GlobalSeams.h"
#include "Kel7ObjMitPar.h"
#include "Kel7TcpClient.h"
#include "card.h"
#include "errnoLib.h"
#include "taskLib.h"

// Set by the constructor and reset by the destructor. The logger task and the free functions find
// the object through it.
CL_Logger* g_pLogger = nullptr;
GLOBAL_SEAM_DEFINE(CL_Logger, m_spfnGetLogAddrOfIecTask, "controller object", 8, E_SeamNeed::AtBootEnd);

namespace {

constexpr const char* kTypeName = "MSGLOG";
constexpr const char* kExtension = ".MEL";
constexpr const char* kHeaderFormat = "%-8s MEL 01 00000000 Logging                               \n";
constexpr int kNameCharsMax = 255;
// "ide0:\" + 255 characters + ".MEL" and the terminator.
constexpr int kPathChars = 6 + kNameCharsMax + 4 + 1;
constexpr int kHeaderChars = kNameCharsMax + 64;

// The parameters the controller object had the logger register.
CL_LoggerParMsgFilter* s_pParMsgFilter = nullptr;
CL_LoggerParMsgEntries* s_pParMsgEntries = nullptr;

void LoggerDiagInsert(S_LogicalAddress stSource, const char* pcText, int lType, uint64_t udlTimeMs) {
  if (g_pLogger != nullptr) g_pLogger->DiagInsert(stSource, pcText, lType, udlTimeMs);
}

// The log goes to "<name>.ME_" first and takes the file's place only once
// it is complete: a kill or a full card at any moment leaves the old file
// or the new one, whole.
int SaveAside(CL_NvramLog* pLog, const char* pcPath, const char* pcHeader) {
  char acTemp[kPathChars];
  const size_t n = strlen(pcPath);
  if (n == 0 || n >= sizeof acTemp) return -1;
  memcpy(acTemp, pcPath, n + 1);
  acTemp[n - 1] = '_';
  if (pLog->Save(acTemp, pcHeader) != 0 || host::cardReplace(acTemp, pcPath) != 0) {
    vx::remove(acTemp);
    return -1;
  }
  return 0;
}

}  // namespace

// ---- job and queue ------------------------------------------------------

int CL_LoggerJob::Work(CL_NvramLog* pLog) {
  switch (m_lKind) {
    case kAppend:
      pLog->Append(m_Time, m_Instance, m_Msg, m_Type);
      return 1;
    case kClear:
      pLog->Clear();
      if (m_semDone != nullptr) semGive(m_semDone);
      return 1;
    case kSave: {
      int lResult = SaveAside(pLog, m_pcPath, m_pcHeader);
      if (lResult != 0) {
        // Must be written before semGive, because the waiting caller reads the result, and may
        // leave the stack frame that holds it, as soon as it wakes.
        if (m_plResult != nullptr) *m_plResult = -1;
      } else if (m_bClearAfterSave) {
        // Clears only after the file is in place, so a failed save loses no entries. No append can
        // slip in between, as this task does both.
        pLog->Clear();
      }
      if (m_semDone != nullptr) semGive(m_semDone);
      return 1;
    }
    default:
      return 0;
  }
}

CL_LoggerQueue::CL_LoggerQueue(CL_NvramLog* pLog) : m_pLog(pLog) {
  // As many jobs as the log holds entries; one at least, so that a log
  // without room still takes its clear, save and quit jobs.
  const int lJobs = pLog->m_lMaxEntries > 0 ? pLog->m_lMaxEntries : 1;
  m_msgQ = msgQCreate(lJobs, sizeof(CL_LoggerJob), MSG_Q_FIFO);
  if (m_msgQ == nullptr) throw std::system_error(errnoGet(), std::generic_category(), "msgQCreate");
}

CL_LoggerQueue::~CL_LoggerQueue() {
  if (m_msgQ != nullptr) msgQDelete(m_msgQ);
}

// Does not wait: with a full queue it returns false and the job is dropped. The queue copies the
// job byte by byte, so pointers inside it must stay valid until the job has run.
bool CL_LoggerQueue::Append(CL_LoggerJob& rJob) {
  return msgQSend(m_msgQ, reinterpret_cast<const char*>(&rJob), sizeof rJob, NO_WAIT, MSG_PRI_NORMAL) == OK;
}

// Waits for room, for jobs that must not be lost, such as quit.
bool CL_LoggerQueue::AppendWait(CL_LoggerJob& rJob) {
  return msgQSend(m_msgQ, reinterpret_cast<const char*>(&rJob), sizeof rJob, WAIT_FOREVER, MSG_PRI_NORMAL) == OK;
}

int CL_LoggerQueue::Process() {
  CL_LoggerJob job;
  // A failed or short receive counts as quit, so the task ends instead of spinning on a broken
  // queue.
  if (msgQReceive(m_msgQ, reinterpret_cast<char*>(&job), sizeof job, WAIT_FOREVER) != sizeof job) return 0;
  return job.Work(m_pLog);
}

// ---- logger -------------------------------------------------------------

CL_Logger::CL_Logger() : CL_Kel7ObjOhnePar(kLogAdr) {
  SchreibName(kLogAdr & static_cast<int32_t>(0xFF000000u), kTypeName);
  g_pLogger = this;
  GLOBAL_SEAM_LINK(CL_DiagNeighbours, m_pfnLoggerDiagInsert, LoggerDiagInsert);
}

// The order matters: first the diagnostic hook is unlinked so that it brings no new entries, then
// the task is stopped, and only then are the queue and semaphore it uses deleted. Jobs queued
// ahead of the quit job are still carried out.
CL_Logger::~CL_Logger() {
  GLOBAL_SEAM_LINK(CL_DiagNeighbours, m_pfnLoggerDiagInsert, nullptr);
  if (m_pQueue != nullptr) {
    Quit();
    if (m_semFinished != nullptr) semTake(m_semFinished, WAIT_FOREVER);
    delete m_pQueue;
    m_pQueue = nullptr;
  }
  if (m_semFinished != nullptr) semDelete(m_semFinished);
  if (g_pLogger == this) g_pLogger = nullptr;
  if (m_pTcpClient != nullptr) {
    m_pTcpClient->SendLogout();
    delete m_pTcpClient;
    m_pTcpClient = nullptr;
  }
}

// Without a log, or when a queue already exists, the call changes nothing. The semaphore and queue
// must exist before the task is spawned, since Run uses both without checking them.
void CL_Logger::Init(CL_NvramLog* pLog) {
  if (pLog == nullptr || m_pQueue != nullptr) return;
  m_semFinished = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  if (m_semFinished == nullptr) throw std::system_error(errnoGet(), std::generic_category(), "semBCreate");
  m_pQueue = new CL_LoggerQueue(pLog);
  m_bFinished = false;
  m_tid = taskSpawn("TskLogger", kTaskPriority, 0, kTaskStack, reinterpret_cast<FUNCPTR>(&CL_Logger::LoggerFunc));
}

int CL_Logger::LoggerFunc() {
  if (g_pLogger != nullptr) g_pLogger->Run();
  return 0;
}

void CL_Logger::Run() {
  while (m_pQueue->Process() != 0) {
  }
  m_bFinished = true;
  semGive(m_semFinished);
}

void CL_Logger::Append(CL_NvramInstance& rInstance, CL_NvramMsg& rMsg, CL_NvramType& rType,
                       const CL_NvramTime& rTime) {
  // A type passes if it shares at least one bit with the filter: with filter 0x6, type 0x2 is
  // logged and type 0x1 is not. Filtering here keeps unwanted messages from taking up queue room.
  if (rType.m_lType == 0 || (m_ulFilter & static_cast<uint32_t>(rType.m_lType)) == 0) return;
  if (m_pQueue == nullptr) return;
  CL_LoggerJob job(CL_LoggerJob::kAppend);
  job.m_Time = rTime;
  job.m_Instance = rInstance;
  job.m_Msg = rMsg;
  job.m_Type = rType;
  m_pQueue->Append(job);
}

void CL_Logger::DiagInsert(S_LogicalAddress stSource, const char* pcText, int lType, uint64_t udlTimeMs) {
  CL_NvramInstance instance(stSource);
  CL_NvramMsg msg(pcText);
  CL_NvramType type(lType);
  Append(instance, msg, type, CL_NvramTime(udlTimeMs));
}

// Must not be called from the logger task, which would then wait for itself. The semaphore is
// deleted only after the job has signalled it or was never queued, so the task never touches a
// deleted one.
bool CL_Logger::QueueAndWait(CL_LoggerJob& rJob) {
  if (m_pQueue == nullptr) return false;
  SEM_ID semDone = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  if (semDone == nullptr) return false;
  rJob.m_semDone = semDone;
  bool bQueued = m_pQueue->Append(rJob);
  if (bQueued) semTake(semDone, WAIT_FOREVER);
  semDelete(semDone);
  return bQueued;
}

int CL_Logger::PrepareFileName(const char* pcName, const char* pcExtension, char* pcPath, int lSize) {
  if (pcName == nullptr || pcExtension == nullptr || pcPath == nullptr || lSize <= 0) return -1;
  // Names come from IEC code: longer ones fit no card file name.
  size_t ulLen = strnlen(pcName, kNameCharsMax + 1);
  if (ulLen > kNameCharsMax) return -1;
  // A drive, a folder or a name of dots would reach other card files than
  // the log's own (the settings file, say).
  if (!IsBareName(pcName)) {
    char acShown[64];
    size_t i = 0;
    // The name is shown cut to 63 characters, with unprintable ones as '?', to keep the console
    // line readable.
    for (; pcName[i] != '\0' && i + 1 < sizeof acShown; i++)
      acShown[i] = pcName[i] >= 0x20 && pcName[i] < 0x7F ? pcName[i] : '?';
    acShown[i] = '\0';
    printf("Message log: file name \"%s\" refused: only a name without drive or folder is allowed\n", acShown);
    return -1;
  }
  // A path cut to the buffer would name another file.
  const size_t ulRoot = sizeof "ide0:\\" - 1;
  // With the 266 characters of kPathChars, a name of 255 gives 6 + 255 + 4 = 265 and just fits
  // with its terminator.
  if (ulRoot + ulLen + strlen(pcExtension) >= static_cast<size_t>(lSize)) return -1;
  CL_FileSys::PrepareFileName(pcName, pcExtension, pcPath, lSize);
  return 0;
}

bool CL_Logger::IsBareName(const char* pcName) {
  if (!CL_FileSys::IsStdFileName(pcName)) return false;
  bool bOnlyDots = true;
  for (const char* pc = pcName; *pc != '\0'; pc++) {
    // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative and be
    // refused as control characters.
    if (static_cast<unsigned char>(*pc) < 0x20 || *pc == 0x7F) return false;
    if (*pc != '.') bOnlyDots = false;
  }
  return !bOnlyDots;
}

int CL_Logger::MakeHeader(const char* pcName, char* pcHeader, int lSize) {
  if (pcName == nullptr || pcHeader == nullptr || lSize <= 0) return -1;
  int n = snprintf(pcHeader, static_cast<size_t>(lSize), kHeaderFormat, pcName);
  // snprintf returns the length it needed, so a value of lSize or more means the header was cut.
  return n >= 0 && n < lSize ? 0 : -1;
}

int CL_Logger::Save(const char* pcName, bool bClear) {
  // The name comes from IEC code: a name that fits neither the header nor
  // the path writes and deletes nothing.
  char acPath[kPathChars];
  char acHeader[kHeaderChars];
  if (PrepareFileName(pcName, kExtension, acPath, sizeof acPath) != 0) return -1;
  if (MakeHeader(pcName, acHeader, sizeof acHeader) != 0) return -1;
  if (m_pQueue == nullptr) return -1;
  int32_t lResult = 0;
  CL_LoggerJob job(CL_LoggerJob::kSave);
  // The job points into this stack frame. That holds because QueueAndWait returns only once the
  // job has run or was not queued.
  job.m_pcPath = acPath;
  job.m_pcHeader = acHeader;
  job.m_plResult = &lResult;
  job.m_bClearAfterSave = bClear;
  if (!QueueAndWait(job)) return -1;
  return lResult;
}

int CL_Logger::Clear() {
  CL_LoggerJob job(CL_LoggerJob::kClear);
  return QueueAndWait(job) ? 0 : -1;
}

// Removes the file directly in the caller's task, without the queue. Returns 0 for every accepted
// name, whether or not a file was there.
int CL_Logger::Delete(const char* pcName) {
  char acPath[kPathChars];
  if (PrepareFileName(pcName, kExtension, acPath, sizeof acPath) != 0) return -1;
  vx::remove(acPath);
  return 0;
}

void CL_Logger::Quit() {
  if (m_pQueue == nullptr) return;
  CL_LoggerJob job(CL_LoggerJob::kQuit);
  m_pQueue->AppendWait(job);
}

// Registering again replaces the earlier parameter. If memory runs out the pointer is left null,
// which the next delete accepts.
void CL_Logger::RegisterMsgFilter(CL_Kel7ObjMitPar* pOwner, int lLogAdr) {
  delete s_pParMsgFilter;
  s_pParMsgFilter = new (std::nothrow) CL_LoggerParMsgFilter(lLogAdr, "EF", "MsgFilter", pOwner);
}

void CL_Logger::RegisterMsgEntries(CL_Kel7ObjMitPar* pOwner, int lLogAdr) {
  delete s_pParMsgEntries;
  s_pParMsgEntries = new (std::nothrow) CL_LoggerParMsgEntries(lLogAdr, "AF", "MsgEntries", pOwner);
}

// ---- parameters ---------------------------------------------------------

CL_LoggerParMsgFilter::CL_LoggerParMsgFilter(int lLogAdr, const char* pcAccess, const char* pcName,
                                             CL_Kel7ObjMitPar* pOwner)
    : CL_Kel7Uint32Par(0, 0xFFFF, CL_Logger::kFilterAll, lLogAdr, pcAccess, pcName, pOwner,
                       g_pLogger != nullptr ? &g_pLogger->m_ulFilter : &m_Own, nullptr, nullptr, nullptr, nullptr) {}

CL_LoggerParMsgEntries::CL_LoggerParMsgEntries(int lLogAdr, const char* pcAccess, const char* pcName,
                                               CL_Kel7ObjMitPar* pOwner)
    : CL_Kel7Int32Par(0, 0, 0, lLogAdr, pcAccess, pcName, pOwner, Kel7Methode(&CL_Kel7Par::LesePar), nullptr,
                      nullptr, nullptr) {}

// The count is fetched from the log at each read, and is 0 while there is no logger or log.
int32_t CL_LoggerParMsgEntries::LesePar(void* pBuffer) {
  CL_NvramLog* pLog = g_pLogger != nullptr ? g_pLogger->GetLog() : nullptr;
  int32_t lEntries = pLog != nullptr ? pLog->GetNumberOfEntries() : 0;
  memcpy(pBuffer, &lEntries, sizeof lEntries);
  return 0;
}

// ---- IEC ----------------------------------------------------------------

int MsgLogInsert(char* pcText) {
  if (g_pLogger == nullptr) return -1;
  S_LogicalAddress stSource = CL_Logger::m_spfnGetLogAddrOfIecTask != nullptr
                                  ? CL_Logger::m_spfnGetLogAddrOfIecTask()
                                  : S_LogicalAddress{0, 0, 0};
  char ac[CL_NvramMsg::kChars + 1];
  // The text "Start" is stored as ";;Start". The precision limits how many characters are read,
  // and a null text gives an entry with only the prefix.
  snprintf(ac, sizeof ac, ";;%.*s", CL_Logger::kIecTextChars, pcText != nullptr ? pcText : "");
  CL_NvramInstance instance(stSource);
  CL_NvramMsg msg(ac);
  CL_NvramType type(CL_Logger::kTypeIec);
  g_pLogger->Append(instance, msg, type);
  // Reports 0 even if the filter or a full queue dropped the message; -1 means only that no logger
  // exists.
  return 0;
}

int MsgLogSave(char* pcName, unsigned char ucClear) {
  return g_pLogger != nullptr ? g_pLogger->Save(pcName, ucClear != 0) : -1;
}

int MsgLogReset() { return g_pLogger != nullptr ? g_pLogger->Clear() : -1; }

int MsgLogDelete(char* pcName) { return g_pLogger != nullptr ? g_pLogger->Delete(pcName) : -1; }
