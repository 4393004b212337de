#pragma once
// The batch jobs of the card's "Q_Batch.ini": numbered tasks, each run at
// its start level of the controller's start-up, strictly in task order.
// After every task the progress goes into the status file "Q_Batch.tmp",
// so a start-up that a reset ends goes on with the next task at the next
// one. At the end of a batch the manager deletes, signals and restarts as
// the batch file says; "restart=count_<N>" counts its restarts in
// "Q_BatMan.tmp". Lines of the log ("Q_Batch.log") are written only with
// "logging=true".
//
// One manager exists per start-up, in g_pBatchManager; the boot, the
// object registry and the boot status call it at their levels, all from
// the boot task.

#include <cstdint>
#include <string>

class CL_BatchManager {
 public:
  // The named start levels; any other value of executionstartlevel is the
  // boot status number it starts with.
  static constexpr int kLevelFirstPossible = 500000;
  static constexpr int kLevelInitAfterNewObject = 500003;
  static constexpr int kLevelInitAfterSetPar = 500004;
  static constexpr int kLevelBeforeIecProgLoaded = 19;
  static constexpr int kLevelInitAfterIecProgLoaded = 500002;
  // The most tasks a batch file may number: a larger count runs none.
  static constexpr int kTasksMax = 1000;
  // Room of one value read from the batch and status files.
  static constexpr int kValueSize = 1024;
  // The waits before a reset and before the console comes back, in ms.
  static constexpr int kRestartWaitMs = 3000;
  static constexpr int kConsoleWaitMs = 5000;
  // The end signal's identify blinking and song.
  static constexpr int kSignalMs = 15000;
  static constexpr const char* kSignalSong = "Signal LowHigh";

  static constexpr const char* kBatchFile = "Q_Batch.ini";
  static constexpr const char* kTempFile = "Q_Batch.tmp";
  static constexpr const char* kLogFile = "Q_Batch.log";
  static constexpr const char* kCounterFile = "Q_BatMan.tmp";

  // Registers itself in g_pBatchManager, then reads the batch (Init).
  CL_BatchManager();
  // Clears g_pBatchManager when it names this manager.
  ~CL_BatchManager();
  CL_BatchManager(const CL_BatchManager&) = delete;
  CL_BatchManager& operator=(const CL_BatchManager&) = delete;

  // A manager of its own for the shell's StartBatch: not registered, so
  // the boot's manager stays the one the start-up calls.
  static CL_BatchManager* CreateUnregistered();

  // Reads the batch file, the status and, with logalsostdout, sends the
  // console into the log file.
  void Init();
  // Runs the pending tasks of one start level, in task order, until a
  // task of another level, a halt, a reset or the end.
  void Run(int lLevel);
  // The end step of the start-up: pending reset, end handling, restart,
  // deletions.
  void DoLastWork();
  // Around the card check: the console back from the log file, and into
  // it again.
  void DoBeforeScandisk();
  void DoAfterScandisk();

  void ReadConfiguration();
  void ReadStatus();
  // 1 when the task fields hold task lNumber, 0 when its entry is missing.
  int ReadTask(int lNumber);
  // 1 when the task read last succeeded, 0 when it failed.
  int OnExecuteTask();
  void OnAfterTask() {}
  void OnAfterFinished();
  void RestartAfterWork();
  // 1 when written, 0 when the file cannot be opened or written.
  int WriteStatus();
  int WriteCounter(const char* pcPath, int lCount);

  void WriteInfoToLog(const char* pcText);
  void WriteWarningToLog(const char* pcText);
  void WriteErrorToLog(const char* pcText);
  // "BatchManager: Task '<name>'" + text.
  std::string ConstructBatchManagerMessage(const char* pcText) const;
  // The file service's root (or "ide0:"), "\" and the name.
  static std::string GetFullPathFilename(const char* pcName);
  // The start level a value of executionstartlevel names.
  static int StartLevel(const char* pcValue);
  void Show() const;

  std::string m_strBatchFilename;
  std::string m_strTempFilename;
  int m_bBatchFileExists = 0;
  int32_t m_lNumberOfTasks = 0;
  std::string m_strLogFilename;
  std::string m_strDeleteModeTempFile = "onsuccess";
  std::string m_strDeleteModeBatchIniFile = "none";
  std::string m_strDeleteModeLogFile = "none";
  int m_bLogging = 0;
  int m_bSignalFinish = 0;
  int m_bSignalFinishAudio = 0;
  std::string m_strDisplayTextOnSuccess = "Success";
  std::string m_strDisplayTextOnFailed = "Failed";
  std::string m_strRestart = "no";
  int m_bLogAlsoStdout = 0;
  int32_t m_lLastTasknumber = -1;
  int32_t m_lNextTasknumber = 0;
  int m_bHaltedOnError = 0;
  int32_t m_lLastErrorTasknumber = -1;
  int m_bOnAfterFinishedWasExecuted = 0;
  int m_bTasksFinished = 0;
  std::string m_strTask_Command = "none";
  int m_bTask_HaltOnError = 1;
  int m_bTask_ResetAfterFinished = 0;
  std::string m_strTask_Name;
  int32_t m_lTask_ExecutionStartLevel = 0;
  int m_bResetPending = 0;
  int32_t m_lTask_Number = -1;

 private:
  struct Unregistered {};
  explicit CL_BatchManager(Unregistered);
  void SetInitialValues();
  // The value of a key of the batch file, in lower case.
  std::string Read(const char* pcSection, const char* pcKey, const char* pcDefault) const;
  void Log(int lType, const char* pcText);
  // The console into the log file (appending), and back.
  void RedirectConsole();
  void EndRedirection();
  // True when a file of this delete mode goes at the end.
  bool DeleteByMode(const std::string& strMode) const;
  // The status written, or the batch halted: a status that is not on the
  // card would run the tasks again at every start-up.
  bool StatusWritten();
  void Reset();
  static void WaitMs(int lMs);

  // This start-up asked for the controller's reset.
  bool m_bResetCalled = false;
  // A status of this start-up could not be written.
  bool m_bStatusLost = false;
};

extern CL_BatchManager* g_pBatchManager;

// The front display and the status LEDs, which come with their own parts
// of the firmware: null until those exist, and the step is skipped.
class CL_BatchManagerNeighbours {
 public:
  // The display's four-line message and its positioned one (length 0:
  // the whole text).
  static void (*m_pfnLcdSetDisplayMessageLines)(char cClearMask, char cWriteMask, const char* pcLine1,
                                                const char* pcLine2, const char* pcLine3, const char* pcLine4);
  static void (*m_pfnLcdSetDisplayMessage)(char cClearMask, const char* pcText, int lLine, int lColumn,
                                           unsigned ulLength);
  // The LEDs' identify blinking for the time given.
  static void (*m_pfnLedNetManageFlashStart)(int32_t lDurationMs);
};

extern "C" {
// Shell: a manager of its own runs the level and its end step; 0.
int StartBatch(int lLevel);
// Shell: CL_BatchManager::Show of the start-up's manager; -1 without one.
int BatchShow(void);
}
