#include "CyclePump.h"

#include "QSMD.h"
#include "Sercos3SlaveList.h"
#include "intLib.h"
#include "kernelHost.h"

namespace {
constexpr size_t kStackBytes = 100000;
constexpr uint32_t kInt0Cycle = 0x1;
}  // namespace

CyclePump::CyclePump(QSMD_INSTANCE* prInst, size_t uMaxRecords) : m_prInst(prInst) {
  m_records.reserve(uMaxRecords);
  m_semCycle = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
  m_semDone = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
  m_semRecords = semMCreate(SEM_Q_PRIORITY);
}

CyclePump::~CyclePump() {
  stop();
  semDelete(m_semCycle);
  semDelete(m_semDone);
  semDelete(m_semRecords);
}

void CyclePump::setConnections(uint16_t* const* papusTargets, const uint16_t* const* papusSources) {
  m_papusTargets = papusTargets;
  m_papusSources = papusSources;
}

void CyclePump::setHook(Hook fn, void* pvArg) {
  m_fnHook = fn;
  m_pvHookArg = pvArg;
}

bool CyclePump::start() {
  if (m_tid != TASK_ID_ERROR) return true;
  m_boStop = false;
  // The object lives below 2 GiB like all firmware memory: it fits the argument.
  m_tid = taskSpawn("tS3CyclePump", kPriority, VX_FP_TASK, kStackBytes,
                    reinterpret_cast<FUNCPTR>(reinterpret_cast<void (*)()>(&CyclePump::taskEntry)),
                    static_cast<_Vx_usr_arg_t>(reinterpret_cast<uintptr_t>(this)));
  if (m_tid == TASK_ID_ERROR) return false;
  host::tickHookAdd(&CyclePump::tickHook, this);
  return true;
}

void CyclePump::stop() {
  if (m_tid == TASK_ID_ERROR) return;
  host::tickHookRemove(&CyclePump::tickHook, this);
  m_boStop = true;
  semGive(m_semCycle);
  semTake(m_semDone, WAIT_FOREVER);
  m_tid = TASK_ID_ERROR;
}

std::vector<CyclePump::Record> CyclePump::records() {
  semTake(m_semRecords, WAIT_FOREVER);
  std::vector<Record> v = m_records;
  semGive(m_semRecords);
  return v;
}

// Interrupt context, after the chips' ticks: the core has ended a cycle
// when its cycle bit is up; taking it back makes the next cycle a new one.
void CyclePump::tickHook(uint64_t, void* pvArg) {
  auto* p = static_cast<CyclePump*>(pvArg);
  QSMD_HAL_STRUCT* h = &p->m_prInst->rQSMD_HAL;
  if (QSMD_HAL_GetInterrupt(h, true, false) & kInt0Cycle) {
    QSMD_HAL_ClearInterrupt(h, true, false, kInt0Cycle);
    p->m_ullCycleEnds = p->m_ullCycleEnds + 1;
    semGive(p->m_semCycle);
  }
}

int CyclePump::taskEntry(CyclePump* p) {
  p->run();
  return 0;
}

void CyclePump::run() {
  for (;;) {
    semTake(m_semCycle, WAIT_FOREVER);
    if (m_boStop) break;
    // When the clock catches up several ticks at once, the task may run for
    // all their cycles and still find the wake-up of a later one of them
    // stored: no cycle ended since, and a run would read nothing new (the
    // driver takes that for lost telegrams).
    const int lKey = intLock();
    const uint64_t ullEnds = m_ullCycleEnds;
    intUnlock(lKey);
    if (ullEnds == m_ullCycleEndsRun) continue;
    m_ullCycleEndsRun = ullEnds;
    const uint64_t ullCycle = m_ullCycle++;
    Record r{ullCycle, 0, 0, 0};
    // With the DMA engine the received telegrams reach their host copy by a
    // transfer the cycle interrupt starts and the cycle waits for.
    if (m_prInst->rPriv.boUseDMA && m_prInst->sQSMD_Phase > 2) {
      QSMD_DMA_Read_Rx_Ram(m_prInst);
      while (QSMD_IsBusy_DMA_Transfer(m_prInst)) {
      }
    }
    r.ulReadAT = QSMD_ReadAT(m_prInst, m_papusTargets);
    r.ulTxRxSoftCont = QSMD_TxRxSoftCont(m_prInst);
    r.ulWriteMDT = QSMD_WriteMDT(m_prInst, m_papusSources);
    if (CL_Sercos3SlaveList* pList = m_pSlaveList) pList->ProcessServiceTransfers();
    if (m_fnHook != nullptr) m_fnHook(m_pvHookArg, ullCycle);
    semTake(m_semRecords, WAIT_FOREVER);
    if (m_records.size() < m_records.capacity()) m_records.push_back(r);
    semGive(m_semRecords);
  }
  semGive(m_semDone);
}
