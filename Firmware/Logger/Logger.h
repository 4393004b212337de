#pragma once
// The message logger: diagnosis messages of a logged class and texts of
// IEC programs become entries of the NVRAM log; on request the log is
// written to a ".MEL" file on the card or cleared. NVRAM and card are
// slow, so callers only queue jobs; TskLogger carries them out in turn.

#include <cstdint>

#include "GlobalSeams.h"
#include "Kel7NumPar.h"
#include "Kel7ObjOhnePar.h"
#include "NvramLog.h"
#include "msgQLib.h"
#include "semLib.h"

class CL_Kel7TcpClient;
class CL_Kel7ObjMitPar;

// One element of the logger's queue, copied whole into the queue.
class CL_LoggerJob {
 public:
  enum : int32_t { kQuit = 0, kAppend = 1, kClear = 2, kSave = 3 };

  CL_LoggerJob() = default;
  explicit CL_LoggerJob(int32_t lKind) : m_lKind(lKind) {}

  // Carries the job out on the log; 0 after a quit job, else 1.
  int Work(CL_NvramLog* pLog);

  int32_t m_lKind = kQuit;
  CL_NvramTime m_Time{0};
  CL_NvramInstance m_Instance;
  CL_NvramMsg m_Msg;
  CL_NvramType m_Type;
  SEM_ID m_semDone = nullptr;
  // Save: the caller's texts, alive while it waits for the done signal.
  const char* m_pcPath = nullptr;
  const char* m_pcHeader = nullptr;
  int32_t* m_plResult = nullptr;
  bool m_bClearAfterSave = false;
};

// An operating-system message queue of jobs, as long as the log holds
// entries, first in, first out; and the log it works on.
class CL_LoggerQueue {
 public:
  // Raises std::system_error when the queue cannot be created.
  explicit CL_LoggerQueue(CL_NvramLog* pLog);
  ~CL_LoggerQueue();

  // Without waiting: false when the queue is full.
  bool Append(CL_LoggerJob& rJob);
  // Waits until there is room (the quit job must not be lost).
  bool AppendWait(CL_LoggerJob& rJob);
  // Waits for the next job and carries it out; 0 after a quit job or when
  // the queue fails, else 1.
  int Process();

  CL_NvramLog* GetLog() const { return m_pLog; }
  MSG_Q_ID GetMsgQ() const { return m_msgQ; }

 private:
  MSG_Q_ID m_msgQ = nullptr;
  CL_NvramLog* m_pLog;
};

class CL_Logger : public CL_Kel7ObjOhnePar {
 public:
  static constexpr int32_t kLogAdr = 0x11010000;
  static constexpr uint32_t kFilterAll = 0xFFFF;
  static constexpr int kTaskPriority = 235;
  static constexpr int kTaskStack = 10000;
  // IEC texts: ";;" and at most this many characters of the text.
  static constexpr int kIecTextChars = 63;
  static constexpr int32_t kTypeIec = 1;

  CL_Logger();
  ~CL_Logger() override;

  // Creates the queue on the log and starts TskLogger; nothing without a
  // log. Raises std::system_error when the queue cannot be created.
  void Init(CL_NvramLog* pLog);
  static int LoggerFunc();
  void Run();

  // Filtered, stamped (by default with the current time) and queued
  // without waiting; dropped when filtered out, before Init or with the
  // queue full.
  void Append(CL_NvramInstance& rInstance, CL_NvramMsg& rMsg, CL_NvramType& rType,
              const CL_NvramTime& rTime = CL_NvramTime());
  // A diagnosis message with the time it was raised.
  void DiagInsert(S_LogicalAddress stSource, const char* pcText, int lType, uint64_t udlTimeMs);
  // Writes the log to the ".MEL" file of the name (aside, then in place of
  // an existing one) and waits for it; 0, or -1 when the name is too long
  // for header or path, there is no queue, the queue is full or the log
  // could not write the file. With bClear the log is cleared after a
  // successful save only.
  int Save(const char* pcName, bool bClear);
  // Clears the log and waits for it; 0, or -1 when the job could not be
  // queued.
  int Clear();
  // Removes the ".MEL" file of the name; 0, -1 for a name too long.
  int Delete(const char* pcName);
  void Quit();

  // The path of a log file from its name and an extension: "ide0:\" +
  // name + extension. The name comes from IEC code or the shell, so only
  // a bare file name is taken (1 to 255 printable characters, no ':',
  // '\' or '/', not only dots); any other is refused with -1 and a
  // console line, as is a path that does not fit.
  static int PrepareFileName(const char* pcName, const char* pcExtension, char* pcPath, int lSize);
  static bool IsBareName(const char* pcName);
  // The file's first line; -1 when it does not fit.
  static int MakeHeader(const char* pcName, char* pcHeader, int lSize);

  // The controller object's registration of the logger's parameters.
  static void RegisterMsgFilter(CL_Kel7ObjMitPar* pOwner, int lLogAdr);
  static void RegisterMsgEntries(CL_Kel7ObjMitPar* pOwner, int lLogAdr);

  // Set by the controller object while it exists: the logical address of
  // the calling IEC task (all zero while unset).
  static S_LogicalAddress (*m_spfnGetLogAddrOfIecTask)();

  CL_NvramLog* GetLog() const { return m_pQueue != nullptr ? m_pQueue->GetLog() : nullptr; }
  CL_LoggerQueue* GetQueue() const { return m_pQueue; }
  TASK_ID GetTaskId() const { return m_tid; }
  bool IsFinished() const { return m_bFinished; }
  // The logger owns the client: its destructor logs it out and deletes it.
  void SetTcpClient(CL_Kel7TcpClient* pClient) { m_pTcpClient = pClient; }

  uint32_t m_ulFilter = kFilterAll;

 private:
  // Queues the job with a done signal and waits for it; false when it
  // could not be queued.
  bool QueueAndWait(CL_LoggerJob& rJob);

  CL_LoggerQueue* m_pQueue = nullptr;
  volatile bool m_bFinished = false;
  CL_Kel7TcpClient* m_pTcpClient = nullptr;
  TASK_ID m_tid = TASK_ID_NULL;
  SEM_ID m_semFinished = nullptr;
};

extern CL_Logger* g_pLogger;

// MsgFilter: the logger's filter word (the parameter's own value while no
// logger exists).
class CL_LoggerParMsgFilter : public CL_Kel7Uint32Par {
 public:
  CL_LoggerParMsgFilter(int lLogAdr, const char* pcAccess, const char* pcName, CL_Kel7ObjMitPar* pOwner);
};

// MsgEntries: reading gives the log's number of entries, 0 without log.
class CL_LoggerParMsgEntries : public CL_Kel7Int32Par {
 public:
  CL_LoggerParMsgEntries(int lLogAdr, const char* pcAccess, const char* pcName, CL_Kel7ObjMitPar* pOwner);
  int32_t LesePar(void* pBuffer) override;
};

// IEC entries, bound by name; also typed in the shell. Each answers -1
// without logger.
int MsgLogInsert(char* pcText);
int MsgLogSave(char* pcName, unsigned char ucClear);
int MsgLogReset();
int MsgLogDelete(char* pcName);
