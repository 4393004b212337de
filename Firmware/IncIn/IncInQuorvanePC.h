#pragma once
// The incremental input as it is built: the master-encoder input of the
// controller board (parent the controller), or one of the three inputs of
// an encoder terminal (parent its connector X2, X3 or X4). It finds and
// binds the counter, switches the hardware's checks and zero track, and
// evaluates track and power errors.

#include <cstdint>

#include "IncIn.h"
#include "semLib.h"

class CL_ErrorController;

// The wait after switching an input on, before its counter is bound.
extern int32_t g_IncInQuorvanePCInitAfterPowerOnDelayMS;

class CL_IncInQuorvanePC : public CL_IncIn {
 public:
  explicit CL_IncInQuorvanePC(S_LogicalAddress stLogAdr);
  ~CL_IncInQuorvanePC() override;

  int32_t InitAfterSetPar() override;
  int32_t SetCheckOff(bool b) override;
  int32_t SetCheckOffZeroTrack(bool b) override;
  int32_t SetZeroTrackStart(bool b) override;
  bool GetZeroTrackDetected() override;
  void ResetDiag() override;
  void ProcessTrackStatusVq5() override;
  void ProcessTrackStatusQuorvane() override;
  void ProcessPowerStatus() override;
  void SetDiagCodeToChildren(int lDiagCode) override;
  void Show() override;

  // The body of the asynchronous re-initialisation after a diagnosis reset.
  void AsyncResetDiagCall();
  bool AsyncResetDiagSaveBegin();
  void AsyncResetDiag() { InitAfterSetPar(); }
  void AsyncResetDiagSaveEnd();

  CL_ErrorController* GetErrorController() const { return m_pErrorController; }

  // 1 once an enabled input has taken the board's master-encoder input.
  static int32_t m_slEncCountOnQuorvaneCon;
  // An incremental output configured on the terminal at this bus address;
  // linked by the incremental outputs.
  static bool (*m_pfnIsIncOutOnVq5Activ)(int32_t lBusAddr);

  int32_t m_lStatus = 0;
  // The board's master-encoder input belongs to another object; this one
  // switched itself off at its start-up and programs nothing there.
  bool m_bBoardOfAnother = false;
  // This input took the board's master-encoder input at its start-up.
  bool m_bHoldsBoardInput = false;
  CL_ErrorController* m_pErrorController = nullptr;
  SEM_ID m_psemAsyncResetDiag = nullptr;

 private:
  void InitBoard();
  void InitTerminal();
  // Board programming: lConfig bits set or cleared under the interrupt lock.
  void ChangeConfig(uint32_t ulMask, bool bSet);
  void SetErrorEnable(uint32_t ulMask, bool bSet);
  bool IncOutOnTerminal() const;
  bool TerminalUsable() const;
  // The ticks of x ms at the controller's clock rate.
  static int TicksOfMs(int32_t lMs);
  static int TickRate();
};
