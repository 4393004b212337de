#pragma once
// The job server of a physical encoder: every exchange on its serial
// channel takes milliseconds to seconds, so none runs in the real-time
// cycle or an IEC task. Jobs go through a queue of 100 messages of 8
// bytes, first in first out, to a task of their own that runs each with
// retries and reports 223 when a job keeps failing.

#include <cstddef>
#include <cstdint>

#include "msgQLib.h"

class CL_PhyGeb;

// Attempts of a job before it is given up.
extern int32_t g_lPhyGebJobMaxRetry;

struct S_PhyGebJobMsg {
  int32_t lCode;
  // Write: the position in the 19-bit scale; read error message: the
  // answer byte's address (firmware memory lies below 2 GiB).
  uint32_t ulArg;
};
static_assert(sizeof(S_PhyGebJobMsg) == 8);
static_assert(offsetof(S_PhyGebJobMsg, ulArg) == 4);

// The queue could not be made: the system's error number.
struct VXWError {
  int m_iErrno;
};

class CL_PhyGebJob {
 public:
  enum : int32_t { kReadPosition = 1, kWritePosition = 2, kReadErrorMsg = 3, kResetEncoder = 4, kGetType = 5 };
  static constexpr int kMaxMsgs = 100;
  static constexpr uint32_t kTraceBit = 1u << 26;

  // Throws VXWError when the queue cannot be made.
  CL_PhyGebJob();
  virtual ~CL_PhyGebJob();
  CL_PhyGebJob(const CL_PhyGebJob&) = delete;
  CL_PhyGebJob& operator=(const CL_PhyGebJob&) = delete;

  // Spawns the server task.
  void Init(CL_PhyGeb* pPhyGeb);
  static int PhyGebJobFunc(_Vx_usr_arg_t a1, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t,
                           _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t);
  bool SetPriority(int32_t lPriority);

  // bIec: a caller that queues only while the server is ready.
  bool StartReadPosition(bool bIec);
  bool StartWritePosition(uint32_t ulPosition, bool bIec);
  bool StartReadErrorMessage(uint8_t* pucAnswer, bool bIec);
  bool StartResetEncoder(bool bIec);
  bool StartGetType(bool bIec);

  // One attempt; true on success.
  bool Attempt(const S_PhyGebJobMsg& st);
  // A job with its retries and its report.
  void Run(const S_PhyGebJobMsg& st);
  int32_t Pending() const;

  CL_PhyGeb* m_pPhyGeb = nullptr;
  int32_t m_lPriority = 33;
  int32_t m_lTaskId = 0;
  volatile uint8_t m_ucCmdState = 1;

 private:
  bool Start(int32_t lCode, uint32_t ulArg, bool bIec);
  void DoJob();
  void Enter(int32_t lRunning);
  void Leave(int32_t lRunning);

  MSG_Q_ID m_msgQ = nullptr;
  // The running write job's position was confirmed by the encoder: its
  // further attempts only read it back.
  bool m_bWriteConfirmed = false;
};
