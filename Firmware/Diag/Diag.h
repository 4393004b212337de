#pragma once
// The controller's diagnosis manager. Any task queues messages without
// waiting; TskDiag takes them one by one in queue order, classifies each
// by the code table (class 0 report only, 1 logs, 2 properties and logs,
// 3 stop of the reporting axis, 4 stop of all axes; 3 and 4 switch the
// error LED on and mark the source device), and offers a report record
// to IEC programs. Code 1 is the acknowledgement: it resets the
// diagnosis state of the whole controller in a fixed order.

#include <cstdint>

#include "DiagKonfig.h"
#include "DiagMessage.h"
#include "Kel7LogicalAddress.h"
#include "vxWorks.h"

class CL_DiagLanguage;

class CL_Diag {
 public:
  static constexpr int kQueueMessages = 200;
  static constexpr int kReportRecords = 200;
  static constexpr int kTaskPriority = 99;
  static constexpr int kTaskStack = 10000;
  // The controller object's diagnostic properties.
  static constexpr int32_t kControllerLogAdr = 0x3A010000;
  static constexpr int32_t kCodeQuit = 1;
  static constexpr int32_t kCodeSoftwareError = 307;
  static constexpr int32_t kCodeSoftwareErrorFatal = 308;
  // Source module type of IEC programs' messages.
  static constexpr uint32_t kIecModuleType = 0x8013;
  static constexpr int kUserCodeMin = 8849;
  static constexpr int kUserCodeMax = 8899;

  // Makes the manager once; later calls return the one there is.
  static CL_Diag* Create();
  CL_Diag();
  ~CL_Diag();
  CL_Diag(const CL_Diag&) = delete;
  CL_Diag& operator=(const CL_Diag&) = delete;

  // Clears the controller's texts and spawns TskDiag; the task id.
  int Init();
  // Takes the next message, waiting without limit, and handles it.
  void Handler();
  // Handles one message as TskDiag does (the message may be changed:
  // a code outside the table becomes 307).
  void HandleMessage(S_DiagMessage* pMsg);

  // Queuing: bounded copies, never waiting; 0, or -1 when the queue is
  // full (the message is lost).
  int InsertMsg(int lCode, S_LogicalAddress stSource, E_GlobalMsgType eType);
  int InsertMsg(int lCode, S_LogicalAddress stSource, int lObjectClass);
  int InsertMsg(int lCode, S_LogicalAddress stSource);
  int InsertMsg(int lCode, S_LogicalAddress stSource, E_GlobalMsgType eType, const char* pcExtMsg);
  int InsertMsg(int lCode, S_LogicalAddress stSource, const char* pcExtMsg);
  int InsertMsgText(int lCode, S_LogicalAddress stSource, E_GlobalMsgType eType, const char* pcText);
  int InsertMsgText(int lUserCode, int lClass, S_LogicalAddress stSource, E_GlobalMsgType eType,
                    const char* pcText, const char* pcExtMsg);
  int InsertMsgStackInfo(int lCode, S_LogicalAddress stSource, E_GlobalMsgType eType, const char* pcExtMsg,
                         const char* pcStack);
  int InsertMsgStackInfo(int lCode, S_LogicalAddress stSource, E_GlobalMsgType eType, const char* pcStack);
  // The same with the source as a packed address.
  int InsertMsg(int lCode, int lLogAdr, E_GlobalMsgType eType);
  int InsertMsg(int lCode, int lLogAdr, int lObjectClass);
  int InsertMsg(int lCode, int lLogAdr);
  int InsertMsg(int lCode, int lLogAdr, const char* pcExtMsg);
  int InsertMsg(int lCode, int lLogAdr, E_GlobalMsgType eType, const char* pcExtMsg);
  int InsertMsgText(int lCode, int lLogAdr, E_GlobalMsgType eType, const char* pcText);
  int InsertMsgStackInfo(int lCode, int lLogAdr, E_GlobalMsgType eType, const char* pcExtMsg, const char* pcStack);
  int InsertMsgStackInfo(int lCode, int lLogAdr, E_GlobalMsgType eType, const char* pcStack);

  // IEC programs' messages from {0x8013, own task id, 0}: 0, -2 for a
  // class outside 0 to 4, -5 for a user code outside 8849 to 8899.
  int DiagMsgWrite(int lClass, const char* pcExtMsg);
  int DiagUserMsgWrite(int lClass, int lUserCode, const char* pcText);

  // Queues the acknowledgement, the one send that waits for room, then
  // calls the diagnosis component's acknowledge callback.
  int ResetDiag(S_LogicalAddress stSource);
  int ResetDiag(int lLogAdr);
  int DiagQuit();

  // Configuration by display number (codes 1 to 338): -1 for a number not
  // in the table, -2 for a class outside 0 to 4.
  int DiagConfigSet(int lDisplayNumber, int lClass);
  int DiagConfigRead(int lDisplayNumber);
  int DiagNoQuitSet(int lDisplayNumber);
  int DiagNoQuitReset(int lDisplayNumber);
  int DiagNoQuitRead(int lDisplayNumber);
  int DiagConfigSet2(int lDisplayNumber, int lClass, S_LogicalAddress stObject, int lSubClass);
  int DiagConfigRead2(int lDisplayNumber, S_LogicalAddress stObject, int* plClass, int* plSubClass);
  int DiagConfigAxisSet(S_LogicalAddress stAxis, int lDisplayNumber, int lClass);
  // -1 outside 0 to 338.
  int ConvertInternalCodeToDiagCode(int lCode) const;
  int ConvertInternalCodeToDiagClass(int lCode) const;
  int ConvertInternalCodeToErrorClass(int lCode) const;
  void ResetNoQuitMsg();

  // Oldest report record: timeout > 0 ticks, -1 no wait, others for ever.
  // 0, or -3 with {0, 0, 0, -1}.
  int DiagMsgRead(int lTimeout, int* plDisplayNumber, int* plClass, S_LogicalAddress* pstSource);
  int DiagFlush();

  // 1 English, anything else German.
  void SetDiagSprache(int lLanguage);
  // The language of the texts: 1 English, 0 German.
  int GetDiagSprache() const { return m_ppcTexte == sTexteEnglisch ? 1 : 0; }
  // The text of the code in the current language; null outside the table.
  const char* GetDiagText(int lCode) const;
  CL_DiagLanguage* GetLanguageRef() const { return m_pLanguage; }
  // True when the controller object's DiagCode is not 0.
  bool Error() const;
  void SetDefaultTab();
  // Writes the message to the message logger and the runtime log.
  void reportLogger(const S_DiagMessage* pMsg);

  SEM_ID GetQuitSemaphore() const { return m_semQuit; }
  MSG_Q_ID GetMsgQueue() const { return m_msgQueue; }
  MSG_Q_ID GetReportQueue() const { return m_reportQueue; }
  int32_t GetPendingError() const { return m_lPendingError; }
  const S_DiagMessage& GetPendingNoQuitMsg() const { return m_stNoQuitMsg; }
  TASK_ID GetTaskId() const { return m_tidDiag; }

  // The controller object names itself once it exists: internal software
  // errors of the debug log are then raised from its address (0: none).
  static void SetControllerLogAdr(int32_t lLogAdr);

  // IEC entries of the system library.
  static int IecDiagMsgRead(int lTimeout, int* plDisplayNumber, int* plClass, S_LogicalAddress* pstSource);
  static int IecDiagMsgWrite(int lClass, char* pcExtMsg);
  static int IecDiagUserMsgWrite(int lClass, int lUserCode, char* pcText);
  static int IecDiagQuit();
  static int IecDiagFlush();
  static int IecDiagConfigRead(int lDisplayNumber);
  static int IecDiagConfigSet(int lDisplayNumber, int lClass);
  static int IecDiagNoQuitRead(int lDisplayNumber);
  static int IecDiagNoQuitSet(int lDisplayNumber);
  static int IecDiagNoQuitReset(int lDisplayNumber);

  int32_t m_alClass[kDiagNumCodes];
  int32_t m_alDisplayNumber[kDiagNumCodes];
  int32_t m_alObjectClass[kDiagNumCodes];
  int32_t m_alNoQuit[kDiagNumCodes];

 private:
  int Send(const S_DiagMessage& stMsg, int lTimeout);
  int SendNew(int lCode, S_LogicalAddress stSource, uint32_t eType, int lKind, const char* pcText,
              int lTextChars);
  // The code of a display number among codes 1 to 338, or -1.
  int FindCode(int lDisplayNumber) const;
  // The class the message is handled with.
  int32_t ClassOf(const S_DiagMessage* pMsg) const;
  void SendReport(const S_DiagMessage* pMsg);
  void Quit(S_DiagMessage* pMsg);
  void StopAxis(const S_DiagMessage* pMsg);

  MSG_Q_ID m_msgQueue = nullptr;
  MSG_Q_ID m_reportQueue = nullptr;
  TASK_ID m_tidDiag = TASK_ID_NULL;
  int32_t m_lPendingError = 0;
  S_DiagMessage m_stNoQuitMsg{};
  CL_DiagLanguage* m_pLanguage = nullptr;
  const char* const* m_ppcTexte = nullptr;
  const S_DiagKonfig* m_pDefaultTab = nullptr;
  SEM_ID m_semQuit = nullptr;
};

extern CL_Diag* g_pDiag;
// Test switch words of the controller: 0x2 shows the acknowledgement
// steps and the error controllers' reports on the console.
extern uint32_t g_ulKel7TestSwitch;
extern uint32_t g_ulKel7TestSwitch1;

int DiagFunc(CL_Diag* pDiag);

// IEC entries bound by name.
int DiagMsgReadIec(int lTimeout, int* plDisplayNumber, int* plClass, S_LogicalAddress* pstSource);
int DiagConfigRead2Iec(int lDisplayNumber, S_LogicalAddress stObject, int* plClass, int* plSubClass);
int DiagConfigSet2Iec(int lDisplayNumber, int lClass, S_LogicalAddress stObject, int lSubClass);

extern "C" {
// Shell: queues code 331 four times with extended messages of growing
// length; "failure" without a manager.
int ExecTestInsertMsg(void);
// Shell: the debug switch and the language's debug level (46, 4).
int DiagLanguageDebugOn(void);
int DiagLanguageDebugOff(void);
// Shell: the acknowledgement, as the IEC entry gives it; -1 without a
// manager.
int DiagQuit(void);
}
