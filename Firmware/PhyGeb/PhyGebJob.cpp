#include "PhyGebJob.h"

#include <cerrno>
#include <cstdio>

#include "Diag.h"
#include "PhyGeb.h"
#include "PhyGebProtocol.h"
#include "PhyGebSerial.h"
#include "TolbusProtocol.h"
#include "TolbusVQ5Enc1Itf.h"
#include "taskLib.h"

int32_t g_lPhyGebJobMaxRetry = 10;

namespace {

constexpr uint32_t kUsArm = 8000;

bool Tracing() { return (g_ulKel7TestSwitch & CL_PhyGebJob::kTraceBit) != 0; }

}  // namespace

CL_PhyGebJob::CL_PhyGebJob() {
  m_msgQ = msgQCreate(kMaxMsgs, sizeof(S_PhyGebJobMsg), MSG_Q_FIFO);
  if (m_msgQ == nullptr) throw VXWError{errnoGet()};
}

CL_PhyGebJob::~CL_PhyGebJob() {
  // The server waits at the queue: its deletion ends the task, which runs
  // at a higher priority than any deleter and so is gone when this returns.
  if (m_msgQ != nullptr) msgQDelete(m_msgQ);
}

void CL_PhyGebJob::Init(CL_PhyGeb* pPhyGeb) {
  m_pPhyGeb = pPhyGeb;
  if (Tracing()) printf("CL_PhyGebJob::Init(pPhyGeb=0x%lx)\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pPhyGeb)));
  if (m_lTaskId != 0) return;
  const TASK_ID tid = taskSpawn("TskPhyEncJobSrv", m_lPriority, VX_FP_TASK, 10000,
                                reinterpret_cast<FUNCPTR>(&CL_PhyGebJob::PhyGebJobFunc),
                                reinterpret_cast<_Vx_usr_arg_t>(this));
  if (tid == TASK_ID_ERROR) {
    printf("CL_PhyGebJob: no server task\n");
    return;
  }
  m_lTaskId = static_cast<int32_t>(tid);
}

int CL_PhyGebJob::PhyGebJobFunc(_Vx_usr_arg_t a1, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t,
                                _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t) {
  reinterpret_cast<CL_PhyGebJob*>(a1)->DoJob();
  return 0;
}

bool CL_PhyGebJob::SetPriority(int32_t lPriority) {
  if (Tracing()) printf("CL_PhyGebJob::SetPriority(lPriority=%d)\n", static_cast<int>(lPriority));
  if (m_lTaskId == 0) return false;
  m_lPriority = lPriority;
  return taskPrioritySet(static_cast<TASK_ID>(m_lTaskId), lPriority) == OK;
}

bool CL_PhyGebJob::Start(int32_t lCode, uint32_t ulArg, bool bIec) {
  taskLock();
  if (m_ucCmdState == 1) {
    m_ucCmdState = 0;
  } else if (bIec) {
    taskUnlock();
    return false;
  }
  taskUnlock();
  const S_PhyGebJobMsg st = {lCode, ulArg};
  return msgQSend(m_msgQ, reinterpret_cast<const char*>(&st), sizeof st, NO_WAIT, MSG_PRI_NORMAL) == OK;
}

bool CL_PhyGebJob::StartReadPosition(bool bIec) { return Start(kReadPosition, 0, bIec); }

bool CL_PhyGebJob::StartWritePosition(uint32_t ulPosition, bool bIec) {
  if (Tracing()) printf("CL_PhyGebJob::StartWritePosition(ulPosition=%u)\n", ulPosition);
  return Start(kWritePosition, ulPosition, bIec);
}

bool CL_PhyGebJob::StartReadErrorMessage(uint8_t* pucAnswer, bool bIec) {
  const uintptr_t u = reinterpret_cast<uintptr_t>(pucAnswer);
  // The message carries 32 bits: an address above them is refused rather
  // than cut into one the server would write to.
  if (u > UINT32_MAX) return false;
  return Start(kReadErrorMsg, static_cast<uint32_t>(u), bIec);
}

bool CL_PhyGebJob::StartResetEncoder(bool bIec) { return Start(kResetEncoder, 0, bIec); }

bool CL_PhyGebJob::StartGetType(bool bIec) { return Start(kGetType, 0, bIec); }

int32_t CL_PhyGebJob::Pending() const { return msgQNumMsgs(m_msgQ); }

void CL_PhyGebJob::Enter(int32_t lRunning) {
  const int32_t s = m_pPhyGeb->m_lState;
  if (s == 0 || s == 2 || s == 10) m_pPhyGeb->m_lState = lRunning;
}

void CL_PhyGebJob::Leave(int32_t lRunning) {
  if (m_pPhyGeb->m_lState == lRunning) m_pPhyGeb->m_lState = 10;
}

bool CL_PhyGebJob::Attempt(const S_PhyGebJobMsg& st) {
  CL_PhyGeb* p = m_pPhyGeb;
  CL_PhyGebProtocol* pSerial = p->GetSerial();
  if (pSerial == nullptr) return false;
  bool bOk = true;
  switch (st.lCode) {
    case kReadPosition: {
      Enter(11);
      CL_TolbusVQ5Enc1Itf* pT = p->m_pTolbusVQ5Enc1;
      if (pT != nullptr) {
        if (pT->TestIsRealBusAddr() && pT->HasMaster()) {
          // Arms the terminal's zero-track capture and position gathering:
          // the cycle re-bases the initial position at its event.
          uint16_t uwReg = 0;
          uint8_t ucGathering = 0;
          const uint16_t uwMask = CL_TolbusProtocol::SetEnc1IncZeroTrackActiv(uwReg, true, p->m_lEnc1Number);
          CL_TolbusProtocol::SetEnc1PosSync(ucGathering, true, p->m_lEnc1Number);
          pT->ResetEnc1ContrRegIncInIncOut(uwReg, uwMask, kUsArm);
          pT->SetEnc1ContrRegPosGathering(ucGathering, kUsArm);
        }
        bOk = pSerial->ReadInitialPosition();
      } else {
        bOk = pSerial->ReadInitialPosition();
        p->m_lEncoderPositionInkr19Bit = 0;
      }
      Leave(11);
      break;
    }
    case kWritePosition:
      Enter(12);
      // Done only once the new position is read back: until then the
      // initial position is the old one, and clearing the count against
      // it would publish a position the encoder no longer has.
      if (!m_bWriteConfirmed) m_bWriteConfirmed = pSerial->WritePosition(st.ulArg);
      bOk = m_bWriteConfirmed && pSerial->ReadInitialPosition();
      if (bOk) p->m_lEncoderPositionInkr19Bit = 0;
      Leave(12);
      break;
    case kReadErrorMsg: {
      Enter(13);
      uint8_t ucCode = 0xFF;
      bOk = pSerial->ReadErrorMsg(&ucCode);
      if (Tracing()) printf("CL_PhyGebJob::DoJob -> ucErrCode=0x%x\n", ucCode);
      if (bOk && st.ulArg != 0) *reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(st.ulArg)) = ucCode;
      Leave(13);
      break;
    }
    case kResetEncoder:
      Enter(1);
      pSerial->ResetEncoder();
      taskDelay(CL_PhyGebSerial::ClockRate() / 10);
      Leave(1);
      break;
    case kGetType: {
      Enter(3);
      uint8_t ucType = 0;
      bOk = pSerial->ReadSettings(&ucType);
      if (bOk) {
        pSerial->m_cEncoderType = ucType;
        p->m_lEncoderType = ucType;
        p->CalcEncPara(false);
      }
      Leave(3);
      break;
    }
    default:
      break;
  }
  return bOk;
}

void CL_PhyGebJob::Run(const S_PhyGebJobMsg& st) {
  bool bOk = false;
  m_bWriteConfirmed = false;
  for (int32_t i = 0; i < g_lPhyGebJobMaxRetry && !bOk; i++) bOk = Attempt(st);
  if (bOk) return;
  if (Tracing()) printf("CL_PhyGebJob::DoJob(%d) -> false\n", static_cast<int>(st.lCode));
  if (g_pDiag != nullptr) g_pDiag->InsertMsg(223, m_pPhyGeb->GibStLogAdr());
}

void CL_PhyGebJob::DoJob() {
  MSG_Q_ID q = m_msgQ;
  for (;;) {
    m_ucCmdState = 1;
    S_PhyGebJobMsg st = {};
    // An error here is the queue's deletion: the object goes, the task ends
    // without touching it.
    if (msgQReceive(q, reinterpret_cast<char*>(&st), sizeof st, WAIT_FOREVER) != static_cast<ssize_t>(sizeof st))
      return;
    Run(st);
  }
}
