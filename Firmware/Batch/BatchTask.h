#pragma once
// One task of the batch file, made by the manager for its run: what every
// task knows (batch file, name, command, manager) and its log lines,
// "BatchTask '<name>': <text>". The base runs the test commands: "dotrue"
// succeeds, every other command fails.

#include <string>

class CL_BatchManager;

class CL_BatchTask {
 public:
  CL_BatchTask() = default;
  // As Init (the base's ReadTask runs here).
  CL_BatchTask(const char* pcBatchFile, const char* pcTaskName, const char* pcCommand, CL_BatchManager* pManager);
  virtual ~CL_BatchTask() = default;
  CL_BatchTask(const CL_BatchTask&) = delete;
  CL_BatchTask& operator=(const CL_BatchTask&) = delete;

  // 1 success, 0 failure.
  virtual int Execute();
  // Reads the task's own keys of its section.
  virtual void ReadTask() {}

  // Copies the texts and the manager, then reads the task's keys.
  void Init(const char* pcBatchFile, const char* pcTaskName, const char* pcCommand, CL_BatchManager* pManager);

  void WriteInfoToLog(const char* pcText);
  void WriteWarningToLog(const char* pcText);
  void WriteErrorToLog(const char* pcText);
  std::string ConstructTaskMessage(const char* pcText) const;
  static std::string GetFullPathFilename(const char* pcName);

  std::string m_strBatchFilename;
  std::string m_strTaskName;
  CL_BatchManager* m_pBatchManager = nullptr;
  std::string m_strCommand;

 protected:
  // "task." and the task's name.
  std::string Section() const;
  // A key of the task's section, in lower case or (bRaw) as written; the
  // default for a missing or empty value.
  std::string ReadKey(const char* pcKey, const char* pcDefault, bool bRaw = false) const;
};
