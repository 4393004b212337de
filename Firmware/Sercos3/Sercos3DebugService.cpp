// The writer of the slaves' service-channel logs: task "TskSerDbg" takes
// the records that the slaves' transfers queue and writes them as lines
// into the slaves' log files.
#include <cstdio>
#include <cstring>

#include "GlobalDebug.h"
#include "Sercos3.h"
#include "Sercos3Slave.h"
#include "Sercos3SvcLogLine.h"
#include "iosLib.h"
#include "msgQLib.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

constexpr int kDebugTaskPriority = 251;
constexpr size_t kDebugTaskStack = 10000;

void DebugLine(const char* pcFormat, const char* pcText) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(90, 1, 2, static_cast<int>(0x80000000u), __LINE__, pcFormat, pcText);
}

int DbgSVCFunc(CL_Sercos3* pThis) {
  pThis->RunDebugServiceTransfer();
  return 0;
}

// One queued record of the slave into its file; a close record or a
// failed write ends the slave's log.
void WriteOneRecord(CL_Sercos3Slave* pSlave) {
  CL_Sercos3Slave::S_SvcLog& rLog = pSlave->m_rSvcLog;
  if (rLog.pcFileName == nullptr || rLog.pMsgQueue == nullptr || msgQNumMsgs(rLog.pMsgQueue) <= 0) return;
  S_Sercos3SvcLogRecord r;
  if (msgQReceive(rLog.pMsgQueue, reinterpret_cast<char*>(&r), sizeof(r), NO_WAIT) != sizeof(r)) return;
  if (r.ulIdn == 0) {
    pSlave->SvcLogClose();
    return;
  }
  if (r.ulIdn < rLog.ulLowestIdn || r.ulIdn > rLog.ulHighestIdn) return;
  char acLine[kSvcLogLineMax + 1];
  const size_t uLength = Sercos3SvcLogLine(acLine, (r.ulIdn & 0x8000u) != 0, r.ulIdn & 0x7FFu,
                                           (r.uwAccess & 1u) != 0, r.uwType, r.uwLength, r.aucData);
  DebugLine("SVC_DBG: %s", acLine);
  const bool bWritten =
      rLog.iFile >= 0 && vx::write(rLog.iFile, acLine, uLength) == static_cast<ssize_t>(uLength);
  if (!bWritten) {
    std::printf("Error during writting into the %s file\n", rLog.pcFileName);
    DebugLine("Error during writting into the %s file\n", rLog.pcFileName);
    pSlave->SvcLogClose();
  }
}

}  // namespace

bool CL_Sercos3::DebugServiceTransferRunning() const {
  return m_tidSerDbg != 0 && taskIdVerify(m_tidSerDbg) == OK;
}

int32_t CL_Sercos3::StartDebugServiceTransfer() {
  if (DebugServiceTransferRunning()) {
    std::printf("Sercos Debug task is already running!\n");
    return -1;
  }
  const TASK_ID tid = taskSpawn("TskSerDbg", kDebugTaskPriority, VX_FP_TASK, kDebugTaskStack,
                                reinterpret_cast<FUNCPTR>(&DbgSVCFunc),
                                static_cast<_Vx_usr_arg_t>(reinterpret_cast<uintptr_t>(this)));
  if (tid == TASK_ID_ERROR || tid == TASK_ID_NULL) {
    m_tidSerDbg = 0;
    std::printf("Cannot create Sercos Debug task\n");
    return -1;
  }
  m_tidSerDbg = tid;
  return 0;
}

int32_t CL_Sercos3::StopDebugServiceTransfer() {
  if (!DebugServiceTransferRunning()) return -1;
  // The writer writes each line deletion-safe, so it ends between records.
  taskDelete(m_tidSerDbg);
  m_tidSerDbg = 0;
  for (CL_Sercos3Slave* p = ExamineSlave(0); p != nullptr; p = ExNextSlave(0, p))
    if (p->m_rSvcLog.pcFileName != nullptr) p->SvcLogClose();
  return 0;
}

void CL_Sercos3::DebugServiceTransferPass() {
  for (CL_Sercos3Slave* p = ExamineSlave(0); p != nullptr; p = ExNextSlave(0, p)) {
    // A deletion waits until the record is done: the writer never ends
    // inside a file write or half way through closing a log.
    taskSafe();
    WriteOneRecord(p);
    taskUnsafe();
  }
}

void CL_Sercos3::RunDebugServiceTransfer() {
  for (;;) {
    const int iTenth = sysClkRateGet() / 10;
    taskDelay(iTenth > 0 ? iTenth : 1);
    DebugServiceTransferPass();
  }
}
