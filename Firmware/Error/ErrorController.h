#pragma once
// A module's fixed set of numbered errors (at most 32, one bit each).
// The controller remembers which errors were reported and suppresses
// repeats, errors of lower priority than one already reported, and every
// report while a controller of higher priority holds a blocking error,
// so that one root cause does not flood the diagnosis list. What passes
// becomes a diagnosis message. Its own faults are diagnosis 308.

#include <cstdarg>
#include <cstdint>

#include "Kel7LogicalAddress.h"
#include "UserError.h"

class CL_Error;

class CL_ErrorController {
 public:
  static constexpr unsigned kMaxBit = 31;
  static constexpr int kFormatChars = 65;

  CL_ErrorController(const UserError (&aTable)[32], int lLogAdr);
  ~CL_ErrorController();
  CL_ErrorController(const CL_ErrorController&) = delete;
  CL_ErrorController& operator=(const CL_ErrorController&) = delete;

  // A null pointer is ignored.
  void RegHighPrioErrorController(CL_ErrorController* pHigh);
  // The higher-priority controller goes away: this one no longer reaches it.
  void UnregHighPrioErrorController() { m_pHighErrorController = nullptr; }
  // Clears the reported errors and the actual priority.
  void Reset();
  void SetState(unsigned int ulMask) { m_ulErrorState |= ulMask; }
  void ResetState(unsigned int ulMask) { m_ulErrorState &= ~ulMask; }
  void SetBlockingState(unsigned int ulMask) { m_ulBlockingErrorState |= ulMask; }
  void SetActualPriority(unsigned int ulPriority);
  bool TestState(unsigned int ulBit) const;
  bool TestHigherErrorState(unsigned int ulBit) const;
  bool CheckOwnBlockErrors() const { return (m_ulErrorState & m_ulBlockingErrorState) != 0; }
  // The higher controllers first, then the own blocking errors.
  bool TestBlockingError() const;
  static unsigned int GetBitMask(unsigned int ulBit) { return ulBit > kMaxBit ? 0 : 1u << ulBit; }
  static unsigned int GetIntFromBitMask(unsigned int ulMask);

  // Reports; true when a diagnosis message was queued.
  bool InsertMsg(unsigned int ulBit);
  bool InsertMsg(unsigned int ulBit, int lLogAdr);
  // The formatted text (14 characters) as extended message.
  bool InsertMsg(unsigned int ulBit, const char* pcFormat, ...) __attribute__((format(printf, 3, 4)));
  bool InsertMsg(unsigned int ulBit, int lLogAdr, const char* pcFormat, ...) __attribute__((format(printf, 4, 5)));
  // Reports the bit again even when it was reported before.
  bool InsertMsgNonBlock(unsigned int ulBit, int lLogAdr, const char* pcFormat, ...)
      __attribute__((format(printf, 4, 5)));
  // The formatted text as free text. Self-non-blocking ignores blocking
  // errors, the actual priority and an earlier report of the bit; with
  // wait the caller sleeps 10 ms afterwards.
  bool InsertMsgText(unsigned int ulBit, int lLogAdr, bool bWait, bool bSelfNonBlocking, const char* pcFormat, ...)
      __attribute__((format(printf, 6, 7)));
  bool InsertMsgText(unsigned int ulBit, S_LogicalAddress stLogAdr, bool bWait, bool bSelfNonBlocking,
                     const char* pcFormat, ...) __attribute__((format(printf, 6, 7)));
  bool InsertMsgText(unsigned int ulBit, int lLogAdr, bool bWait, const char* pcFormat, ...)
      __attribute__((format(printf, 5, 6)));
  // A text right after the format would fit the form above and, as a
  // pointer turns into a bool, the self-non-blocking form, which would
  // take the text as its format: here it stays the format's argument.
  template <class... A>
  bool InsertMsgText(unsigned int ulBit, int lLogAdr, bool bWait, const char* pcFormat, const char* pcArg,
                     A... args) {
    return InsertMsgText(ulBit, lLogAdr, bWait, false, pcFormat, pcArg, args...);
  }
  // Queues code with at most 14 formatted characters as extended message.
  static void SendSwError(int lCode, int lLogAdr, const char* pcFormat, ...) __attribute__((format(printf, 3, 4)));
  void ShowErrorController() const;

  CL_Error* GetError(unsigned int ulBit) const { return ulBit > kMaxBit ? nullptr : m_pError[ulBit]; }

  // Links the parameters' reports to a shared controller of this kind,
  // or unlinks them (the controller stays, reports stop).
  static void LinkKel7Par(bool bLink);

  CL_Error* m_pError[32] = {};
  CL_ErrorController* m_pHighErrorController = nullptr;
  uint32_t m_ulErrorState = 0;
  uint32_t m_ulBlockingErrorState = 0;
  uint32_t m_ulActualMsgPriority = 0;
  int32_t m_lLogAdr;
  int32_t m_lNumOfErrors = 0;

 private:
  bool InsertMsgVaList(unsigned int ulBit, int lLogAdr, const char* pcFormat, va_list args,
                       E_ErrorControllerDiagMsgText eText, bool bSelfNonBlocking);
  bool SendMsgToDiag(unsigned int ulBit, int lLogAdr, bool bForce, const char* pcMessage,
                     E_ErrorControllerDiagMsgText eText);
  // Without a format: an unregistered bit is "Error n.exist".
  bool InsertMsgPlain(unsigned int ulBit, int lLogAdr);
  static void Wait10ms();
};
