#pragma once
// The firmware-wide debug log. A line passes when its level is at most
// the level set for its (component, module) pair and not every bit of
// its mask is set in the pair's suppression mask; it is queued without
// blocking and printed to standard output by TskDebugServer at priority
// 254, so tracing never delays the caller. Every trace point tests the
// master switch first:
//
//   if (CL_GlobalDebug::m_bGlobalDebug)
//     CL_GlobalDebug::InsertM(25, 4, 5, 0x80000000, __LINE__, "ENTRY %s\n", __PRETTY_FUNCTION__);
//
// All members are static; one object is made only to run the set-up.

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "vxWorks.h"

constexpr unsigned char g_ucMAX_COMPONENT_ID = 129;
constexpr unsigned char g_ucMAX_MODULE_ID = 49;

// One queued line: the caller's line number (-1 for none) and the text.
struct S_GlobalDebugMsg {
  int32_t lLine;
  char acText[256];
};
static_assert(sizeof(S_GlobalDebugMsg) == 260, "debug record is 260 bytes");
static_assert(offsetof(S_GlobalDebugMsg, acText) == 4, "text behind the line number");

class CL_GlobalDebug {
 public:
  static constexpr int kQueueRecords = 500;
  static constexpr int kServerPriority = 254;
  static constexpr int kServerStack = 10000;

  // Creates the queue and the print task where they are missing.
  CL_GlobalDebug();
  ~CL_GlobalDebug();

  // Queues one formatted line when it passes the level and mask test.
  static void InsertM(int lComponent, int lModule, int lLevel, int lMask, int lLine, const char* pcFormat, ...)
      __attribute__((format(printf, 6, 7)));
  // As InsertM without the mask test.
  static void Insert(int lComponent, int lModule, int lLevel, int lLine, const char* pcFormat, ...)
      __attribute__((format(printf, 5, 6)));

  // 255 and 0 outside the table.
  static unsigned char GetModuleLevel(unsigned char ucComponentId, unsigned char ucModuleId);
  static uint32_t GetModuleMask(unsigned char ucComponentId, unsigned char ucModuleId);
  // Setters ignore a pair outside the table.
  static void SetModuleLevel(unsigned char ucComponentId, unsigned char ucModuleId, unsigned char ucLevel);
  static void SetComponentLevel(unsigned char ucComponentId, unsigned char ucLevel);
  static void SetLevel(unsigned char ucLevel);
  static void SetModuleMask(unsigned char ucComponentId, unsigned char ucModuleId, uint32_t ulMask);
  // Stores the complement: only lines with one of the given bits pass.
  static void SetModuleMaskInv(unsigned char ucComponentId, unsigned char ucModuleId, uint32_t ulMask);
  static void SetComponentMask(unsigned char ucComponentId, uint32_t ulMask);
  static void SetMask(uint32_t ulMask);
  static bool GetGlobalDebug() { return m_bGlobalDebug; }
  static void SetGlobalDebug(bool bOn) { m_bGlobalDebug = bOn; }

  // Called once by the boot sequence before any module traces; 0, or -1
  // when the queue or the print task cannot be made.
  static int SetupGlobalDebug();
  // Reports an internal software error as diagnosis 307 ("<line>: <text>")
  // from the controller; -1 while the diagnosis manager or the controller
  // object is missing, or for a null text.
  static int InsertMsgInternalSoftwareError(const char* pcFunction, int lLine);
  // Prints both tables and the switches to standard output.
  static void Show();

  // Who raises internal software errors as diagnosis messages: set by the
  // diagnosis manager once it and the controller object exist. Returns 0.
  using PFN_SOFTWARE_ERROR = int (*)(const char* pcText);
  static void SetSoftwareErrorReporter(PFN_SOFTWARE_ERROR pfnReporter);

  static unsigned char aDebugLevel[g_ucMAX_COMPONENT_ID + 1][g_ucMAX_MODULE_ID + 1];
  static uint32_t aDebugMask[g_ucMAX_COMPONENT_ID + 1][g_ucMAX_MODULE_ID + 1];
  static bool m_bGlobalDebug;
  static bool m_bGlobalDebugLineNumbers;
  static bool m_bGlobalDebugOnDisplay;
  static MSG_Q_ID m_pMsgQueue;
  static TASK_ID m_pServerTask;

 private:
  static void Queue(int lLine, const char* pcFormat, va_list args);
  static int DebugPrintServer(...);
};

extern "C" {
// Counts the calls of every module's DebugTestFunc shell self-test; they
// share it to yield a tick now and then.
extern uint32_t g_ulGlobalDebugFunctionCounter;

// Delay counters of GlobalDebugDelay1 to 5, set by hand from the shell.
extern uint32_t g_ulGlobalDebugDelayInMs1;
extern uint32_t g_ulGlobalDebugDelayInMs2;
extern uint32_t g_ulGlobalDebugDelayInMs3;
extern uint32_t g_ulGlobalDebugDelayInMs4;
extern uint32_t g_ulGlobalDebugDelayInMs5;

// Shell functions, forwarding to the class.
int GetModuleLevel(int lComponent, int lModule);
int GetModuleMask(int lComponent, int lModule);
int SetModuleLevel(int lComponent, int lModule, int lLevel);
int SetComponentLevel(int lComponent, int lLevel);
int SetLevel(int lLevel);
int SetModuleMask(int lComponent, int lModule, int lMask);
int SetModuleMaskInv(int lComponent, int lModule, int lMask);
int SetComponentMask(int lComponent, int lMask);
int SetMask(int lMask);
int GetGlobalDebug(void);
int SetGlobalDebug(int bOn);
int SetGlobalDebugOnDisplay(int bOn);
int GlobalDebugShow(void);
// Sends standard output and error into the card file: appended to with
// bAppend, else started empty. 0, or -1 with the console restored.
int GlobalDebugFileOpenExt(const char* pcFileName, int bAppend);
int GlobalDebugFileOpenExC(const char* pcFileName);
// Back to the console: 0, or 1 when no debug file is open.
int GlobalDebugFileCloseExC(void);
// Each waits one millisecond per count of its counter until it is 0.
int GlobalDebugDelay1(void);
int GlobalDebugDelay2(void);
int GlobalDebugDelay3(void);
int GlobalDebugDelay4(void);
int GlobalDebugDelay5(void);

// IEC entries of the system library's debug functions; each returns 0.
int SetModuleLevelIec(int lComponent, int lModule, int lLevel);
int SetComponentLevelIec(int lComponent, int lLevel);
int SetLevelIec(int lLevel);
int SetModuleMaskIec(int lComponent, int lModule, int lMask);
int SetComponentMaskIec(int lComponent, int lMask);
int SetMaskIec(int lMask);
}
