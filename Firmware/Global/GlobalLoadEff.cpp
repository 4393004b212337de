/*
 * Connects its own result and flag fields to the calling task's record, where the switch hook
 * finds them. Init has to come before Enable, which otherwise has no record to activate.
 */
#include "GlobalLoadEff.h"

#include "GlobalTask.h"
#include "taskLib.h"

CL_GlobalLoadEff::CL_GlobalLoadEff()
    : m_udlLoadEff(0), m_udlLoadMaxEff(0), m_bFirstStart(0), m_bRestart(0), m_pTcbOrim(nullptr) {}

void CL_GlobalLoadEff::Init() {
  m_udlLoadEff = 0;
  m_udlLoadMaxEff = 0;
  m_bFirstStart = 0;
  // The switch hook reads the record's pointers: they change only with
  // preemption locked.
  taskCpuLock();
  WIND_TCB* pTcb = taskTcb(0);
  S_TcbOrim* pRec = TcbOrimOf(pTcb);
  if (pRec == nullptr && pTcb != nullptr) {
    TaskCreateHook(pTcb);
    pRec = TcbOrimOf(pTcb);
  }
  m_pTcbOrim = pRec;
  if (pRec != nullptr) {
    // Measuring is switched off before the pointers are exchanged; Enable turns it on.
    pRec->bAktiv = false;
    pRec->pbRestart = &m_bRestart;
    pRec->pbFirstStart = &m_bFirstStart;
    pRec->pudlResult = &m_udlLoadEff;
  }
  taskCpuUnlock();
}

void CL_GlobalLoadEff::Enable(bool bOn) {
  if (bOn) {
    // Set before the record is activated, so the hook already finds the mark.
    m_bFirstStart = 1;
    m_udlLoadEff = 0;
    m_udlLoadMaxEff = 0;
  }
  taskCpuLock();
  if (m_pTcbOrim != nullptr) m_pTcbOrim->bAktiv = bOn;
  taskCpuUnlock();
}

uint32_t CL_GlobalLoadEff::StartNextCycle() {
  m_bRestart = 1;
  if (m_udlLoadEff > m_udlLoadMaxEff) m_udlLoadMaxEff = m_udlLoadEff;
  return static_cast<uint32_t>(m_udlLoadEff);
}
