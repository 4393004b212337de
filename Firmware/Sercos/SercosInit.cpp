// The master's initialisation and end, the phase switch of the chip and
// the cycle interface.
#include <cstdio>
#include <new>

#include "Diag.h"
#include "ErrorController.h"
#include "GlobalDebug.h"
#include "Kel7NumPar.h"
#include "QuorvaneHwType.h"
#include "Sercos.h"
#include "SercosDPM.h"
#include "SercosHAL.h"
#include "SercosInterrupt.h"
#include "SercosMaster.h"
#include "SercosTelegram.h"
#include "errnoLib.h"
#include "intLib.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tscLib.h"

uint32_t g_ulSercosCountWOverflow = 0;

namespace {

constexpr int kSimulationPriority = 0;
constexpr int kSimulationStack = 10000;
constexpr int kDiagReadOverrun = 209;
constexpr int kDiagWriteOverrun = 212;

int ClockRate() {
  const int lRate = QuorvaneSysClkRate(0);
  return lRate > 0 ? lRate : sysClkRateGet();
}

SEM_ID NewSem() {
  SEM_ID s = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
  // Caught by Init like a failed allocation: nothing leaves the master.
  if (s == nullptr) throw S_SercosSemaphoreError{errnoGet()};
  return s;
}

}  // namespace

int CL_Sercos::CycleSimulationTask(CL_Sercos* pThis) {
  if (pThis == nullptr) {
    SERC_LOG(1, "ERROR: %s - pSercos==NULL\n", "CycleSimulationTask");
    return 0;
  }
  for (;;) {
    if (CL_SercosNeighbours::m_pfnSercos3IntEnabled == nullptr || !CL_SercosNeighbours::m_pfnSercos3IntEnabled())
      semFlush(pThis->m_pSimulationSem);
    const int iPhase = pThis->GetPhase();
    int lTicks = ClockRate() / 10;
    if (iPhase >= 0 && iPhase <= 4) lTicks = (pThis->m_uwCycleTimes[iPhase] / 1000) * ClockRate() / 1000;
    taskDelay(lTicks > 0 ? lTicks : 1);
  }
}

void CL_Sercos::InitSteps(void* pRegisterBase, void* pDPMBase, int iIrq) {
  if (m_pCycleBeginSem == nullptr) m_pCycleBeginSem = NewSem();
  if (m_pCycleEndSem == nullptr) m_pCycleEndSem = NewSem();
  m_bOwnParts = true;
  m_pHAL = new CL_SercosHAL(static_cast<uint16_t*>(pRegisterBase), static_cast<uint16_t*>(pDPMBase),
                            m_pErrorController);
  m_pMaster = new CL_SercosMaster();
  m_lInitError = m_pMaster->Init(m_pHAL, m_pErrorController, this, kLogicalAddress);
  if (m_lInitError == 0) {
    m_pEM = new CL_SercosEM();
    m_lInitError = m_pEM->Init(m_pHAL, m_pErrorController);
  }
  if (m_lInitError == 0 && CL_SercosListNeighbours::m_pfnNewList != nullptr && m_pAddSlaveList == nullptr)
    m_pAddSlaveList = CL_SercosListNeighbours::m_pfnNewList(m_pErrorController, m_pHAL, &m_lInitError);
  if (m_lInitError == 0) {
    if (HasChip()) {
      m_pInterrupt = new CL_SercosInterrupt(m_pHAL, iIrq, m_pEM, m_uwCycleTimes[0]);
      m_pInterrupt->m_pSercos = this;
      g_pSercosInterrupt = m_pInterrupt;
      CL_Kel7ObjMitPar::Neu(new (std::nothrow) CL_Kel7Uint16Par(0, 65535, 0, kTypLogAdr | 0x20, "AD",
                                                                "ComBlk0IntDelay", this,
                                                                &m_pInterrupt->m_uwCOMBLK0_TCNTLT, nullptr, nullptr,
                                                                nullptr, nullptr));
      const int32_t lReset = Reset();
      if (lReset != 0) {
        m_lInitError = lReset;
        throw static_cast<int>(lReset);
      }
      m_pInterrupt->Enable();
      m_pInterrupt->StartCycle();
      if (m_uwCycleTimes[0] < kErrCycleMinimum) throw static_cast<int>(kErrTiming);
      m_pHAL->WriteRegister(SERCON_REG_ATEND, 500);
      InitCycleTime(m_uwCycleTimes[0]);
      m_lActiveCycleTimeMs = m_uwCycleTimes[0] / 1000;
      InitMSTWindow(0);
      InitATWindow(0);
    } else {
      const TASK_ID tid =
          taskSpawn("TskSerSim", kSimulationPriority, VX_FP_TASK, kSimulationStack,
                    reinterpret_cast<FUNCPTR>(reinterpret_cast<void (*)()>(&CL_Sercos::CycleSimulationTask)),
                    static_cast<_Vx_usr_arg_t>(reinterpret_cast<uintptr_t>(this)));
      if (tid == TASK_ID_ERROR || tid == TASK_ID_NULL) throw static_cast<int>(kErrSpawn);
      m_tidSimulation = tid;
    }
  }
  if (CL_SercosCompanionNeighbours::m_pfnExtDiagInit != nullptr) CL_SercosCompanionNeighbours::m_pfnExtDiagInit(this);
  if (m_lInitError != 0) {
    if (HasChip()) {
      m_pHAL->WriteRegister(SERCON_REG_ATEND, 15);
      InitCycleTime(m_uwCycleTimes[4]);
    }
    throw static_cast<int>(m_lInitError);
  }
}

int CL_Sercos::CycleTask(CL_Sercos* pThis) {
  if (pThis == nullptr) return 0;
  for (;;) {
    pThis->WaitEndOfCycle();
    pThis->CycleBegin(false);
    pThis->CycleEnd(false);
  }
}

bool CL_Sercos::WaitEndOfCycle() {
  const int iPhase = GetPhase();
  const uint32_t ulUs = iPhase >= 0 && iPhase <= 4 ? m_uwCycleTimes[iPhase] : 4000;
  int lTicks = static_cast<int>(2 * static_cast<uint64_t>(ulUs) * static_cast<uint64_t>(ClockRate()) / 1000000u);
  if (lTicks < 1) lTicks = 1;
  if (HasChip() && m_pInterrupt != nullptr) return m_pInterrupt->WaitEndOfCycle(lTicks);
  return m_pSimulationSem != nullptr && semTake(m_pSimulationSem, lTicks) == OK;
}

void CL_Sercos::ClockHook() {
  if (m_pInterrupt != nullptr) m_pInterrupt->ClockHook();
}

int32_t CL_Sercos::Init(void* pRegisterBase, void* pDPMBase, int iIrq) {
  if (m_bInitialized) return m_tidSimulation != TASK_ID_NULL ? kErrSimulation : 0;
  try {
    InitSteps(pRegisterBase, pDPMBase, iIrq);
  } catch (int lCode) {
    if (m_lInitError == 0) m_lInitError = lCode;
    ReportCode(lCode, "%s", "SERC con");
  } catch (const std::bad_alloc& e) {
    if (m_lInitError == 0) m_lInitError = kErrAlloc;
    ReportCode(kErrAlloc, "badAllocInst 0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(&e)));
    SERC_LOG(1, "ERROR: %s - bac alloc\n", "CL_Sercos::Init");
  } catch (const S_SercosSemaphoreError&) {
    // A semaphore that cannot be made ends the initialisation as a failed
    // allocation would; nothing leaves the master.
    if (m_lInitError == 0) m_lInitError = kErrAlloc;
    ReportCode(kErrAlloc, "%s", "SERC con");
  } catch (...) {
    if (m_lInitError == 0) m_lInitError = kErrAlloc;
    ReportCode(kErrAlloc, "%s", "SERC con");
  }
  m_bInitialized = true;
  if (m_tidCycle == TASK_ID_NULL) {
    const TASK_ID tid = taskSpawn("TskSercosCycle", kCycleTaskPriority, VX_FP_TASK, kSimulationStack,
                                  reinterpret_cast<FUNCPTR>(reinterpret_cast<void (*)()>(&CL_Sercos::CycleTask)),
                                  static_cast<_Vx_usr_arg_t>(reinterpret_cast<uintptr_t>(this)));
    if (tid == TASK_ID_ERROR || tid == TASK_ID_NULL) {
      ReportCode(kErrSpawn, "%s", "SERC cyc");
    } else {
      m_tidCycle = tid;
    }
  }
  int32_t l = m_lBaudRateInit;
  WriteBaudRate(&l);
  l = m_lIntensityInit;
  // A chip that did not come out of its reset is not written.
  if (m_lInitError != kErrReset)
    WriteIntensity(&l);
  else
    m_lIntensity = l;
  return m_tidSimulation != TASK_ID_NULL ? kErrSimulation : 0;
}

void CL_Sercos::ReleaseParts() {
  // The cycle task goes first: it uses every part below.
  if (m_tidCycle != TASK_ID_NULL) {
    if (taskIdVerify(m_tidCycle) == OK) taskDelete(m_tidCycle);
    m_tidCycle = TASK_ID_NULL;
  }
  if (m_pInterrupt != nullptr && m_bOwnParts) {
    m_pInterrupt->Disable();
    if (g_pSercosInterrupt == m_pInterrupt) g_pSercosInterrupt = nullptr;
    delete m_pInterrupt;
    m_pInterrupt = nullptr;
  }
  if (m_tidSimulation != TASK_ID_NULL) {
    if (taskIdVerify(m_tidSimulation) == OK) taskDelete(m_tidSimulation);
    m_tidSimulation = TASK_ID_NULL;
  }
  if (!m_bOwnParts) return;
  if (m_pAddSlaveList != nullptr && CL_SercosListNeighbours::m_pfnDeleteList != nullptr)
    CL_SercosListNeighbours::m_pfnDeleteList(m_pAddSlaveList);
  m_pAddSlaveList = nullptr;
  delete m_pMaster;
  m_pMaster = nullptr;
  delete m_pEM;
  m_pEM = nullptr;
  delete m_pHAL;
  m_pHAL = nullptr;
  for (SEM_ID* p : {&m_pCycleBeginSem, &m_pCycleEndSem}) {
    if (*p != nullptr) semDelete(*p);
    *p = nullptr;
  }
}

int32_t CL_Sercos::ChangePhase(int iPhase, uint16_t uwEndTime) {
  SERC_LOG(8, "ENTER %s iPhase=%d uwEndTime=%d\n", "ChangePhase", iPhase, uwEndTime);
  if (m_pMaster == nullptr || m_pEM == nullptr || m_pHAL == nullptr) return CL_SercosTelegram::kErrNoPreparation;
  int32_t lResult = m_pMaster->ChangePhase(iPhase);
  if (lResult != 0) {
    ReportCode(lResult, "MCP P%d", iPhase);
    return lResult;
  }
  lResult = ChangePhase(iPhase);
  if (lResult != 0 && lResult != kErrNoRing) return lResult;
  CL_SercosDPM* pDPM = m_pHAL->m_pDPM;
  auto switchToEM = [&](bool bStart) {
    if (pDPM != nullptr) pDPM->Defragmentation();
    uint16_t uwIndex = 0;
    if (bStart) {
      m_pEM->SetTime(uwEndTime);
      m_pEM->PrepareTelegramProcessing(nullptr, &uwIndex);
    } else {
      uwIndex = m_pEM->GetIndex();
    }
    const int lKey = intLock();
    if (HasChip() && m_pInterrupt != nullptr) {
      semTake(m_pInterrupt->m_pEndOfDPMProcessingSemaphore, NO_WAIT);
      m_pInterrupt->m_uwDPMProcessing = uwIndex;
      m_pInterrupt->m_bDPMProcessingAT = false;
      m_pInterrupt->m_bDPMProcessingMDT = false;
      m_pInterrupt->ResetProcessingDiag();
    }
    if (pDPM != nullptr) pDPM->WriteHeader(0, uwIndex);
    if (bStart) {
      if (HasChip()) {
        StartTelegramProcessing(0, false, false, false, 0);
        m_pHAL->WriteRegister(SERCON_REG_PHASE, static_cast<uint16_t>(iPhase));
      }
      SetPhase(iPhase);
    }
    intUnlock(lKey);
  };
  switch (iPhase) {
    case 0: {
      if (pDPM != nullptr) pDPM->Defragmentation();
      m_pEM->SetTime(uwEndTime);
      if (HasChip() && m_pInterrupt != nullptr) m_pInterrupt->m_bPhase0 = true;
      taskDelay((m_uwCycleTimes[4] / 500) * ClockRate() / 1000 + 1);
      SetPhase(0);
      break;
    }
    case 1:
    case 2:
    case 5:
    case 6:
      switchToEM(true);
      break;
    case 3:
      switchToEM(false);
      break;
    case 4: {
      const int lKey = intLock();
      if (HasChip()) m_pHAL->WriteRegister(SERCON_REG_PHASE, 4);
      SetPhase(4);
      intUnlock(lKey);
      break;
    }
    default:
      break;
  }
  SERC_LOG(8, "%s Changed to phase %d\n", "ChangePhase", iPhase);
  return 0;
}

void CL_Sercos::CycleBegin(bool bMeasure) {
  ++m_ulBeginCount;
  if (!m_bInitialized) return;
  if (m_lInitError == 0) {
    if (HasChip() && ProcessingActive() && m_pHAL->m_pDPM != nullptr) m_pHAL->m_pDPM->DPMToRAM();
    if (bMeasure) m_aulTimeMeasurement[kATDataRead] = 0;
  }
  if (m_pCycleBeginSem != nullptr) semFlush(m_pCycleBeginSem);
}

int32_t CL_Sercos::CycleEnd(bool bMeasure) {
  int32_t lWaited = 0;
  m_aulTimeMeasurement[kMDTReceived] = 0;
  ++m_ulEndCount;
  if (m_bInitialized) {
    if (HasChip() && m_bWaitEndOfMDT && m_pInterrupt != nullptr && m_pInterrupt->m_bDPMProcessingMDT) {
      bool bTimeout = semTake(m_pInterrupt->m_pEndOfMdtTransmitSemaphore, ClockRate() / 20) != OK;
      while (!bTimeout && m_pInterrupt->m_lState == 1)
        bTimeout = semTake(m_pInterrupt->m_pEndOfMdtTransmitSemaphore, ClockRate() / 20) != OK;
      if (bTimeout) {
        ReportCode(kErrTimeOut, "%s", "CycEnd tout");
        SERC_LOG(1, "ERROR: %s - wait end of MDT fail\n", "CycleEnd");
      }
    }
    if (m_pCycleEndSem != nullptr) semFlush(m_pCycleEndSem);
    if (m_lInitError == 0) {
      ProcessServiceTransfers();
      if (bMeasure) m_aulTimeMeasurement[kEndOfSCProcessing] = 0;
      if (HasChip() && ProcessingActive() && m_pHAL->m_pDPM != nullptr) m_pHAL->m_pDPM->RAMToDPM();
      if (bMeasure) m_aulTimeMeasurement[kMDTDataWritten] = 0;
    }
  }
  const uint32_t ulStart = m_aulTimeMeasurement[kTSCStartOfRealTimeCycle];
  if (m_ulLastCycleStartTsc != 0 && ulStart != 0) {
    const uint32_t ulFreq = sysTimestampFreq();
    const int64_t llUs = ulFreq != 0 ? static_cast<int64_t>(ulStart - m_ulLastCycleStartTsc) * 1000000 / ulFreq : 0;
    m_lRealTimeCycleJitter = static_cast<int32_t>(llUs - int64_t(m_lActiveCycleTimeMs) * 1000);
    if (m_lRealTimeCycleJitter > m_lMaxRealTimeCycleJitter) m_lMaxRealTimeCycleJitter = m_lRealTimeCycleJitter;
    if (m_lRealTimeCycleJitter < m_lMinRealTimeCycleJitter) m_lMinRealTimeCycleJitter = m_lRealTimeCycleJitter;
  }
  if (ulStart != 0) m_ulLastCycleStartTsc = ulStart;
  return lWaited;
}

namespace {

int32_t ElapsedUs(uint32_t ulStartTsc) {
  const uint32_t ulFreq = sysTimestampFreq();
  if (ulFreq == 0) return 0;
  const uint32_t ulNow = pentiumTscGet32();
  return static_cast<int32_t>(static_cast<uint64_t>(ulNow - ulStartTsc) * 1000000u / ulFreq);
}

}  // namespace

int32_t CL_Sercos::CycleWriteCheck(uint32_t ulStartTsc) {
  if (!m_bCycleCheck) return 0;
  const int32_t lSlack = int32_t(m_uwCycleTimes[4]) + m_uwT_2 - ElapsedUs(ulStartTsc);
  if (lSlack < 0) {
    ++g_ulSercosCountWOverflow;
    if (!m_bWriteCheckReported) {
      // A diagnosis text holds 15 characters.
      char ac[32];
      std::snprintf(ac, sizeof ac, "W:%d P%d", static_cast<int>(lSlack), GetPhase());
      ac[15] = 0;
      if (g_pDiag != nullptr) g_pDiag->InsertMsgText(kDiagWriteOverrun, kLogicalAddress, GLOBAL_MSG_TYPE_DEFAULT, ac);
      m_bWriteCheckReported = true;
    }
  }
  return lSlack;
}

int32_t CL_Sercos::CycleReadCheck(uint32_t ulStartTsc) {
  if (!m_bCycleCheck) return 0;
  const int32_t lSlack = int32_t(m_uwCycleTimes[4]) - ElapsedUs(ulStartTsc);
  if (lSlack < 0 && !m_bReadCheckReported) {
    // A diagnosis text holds 15 characters.
    char ac[32];
    std::snprintf(ac, sizeof ac, "R:%d P%d", static_cast<int>(lSlack), GetPhase());
    ac[15] = 0;
    if (g_pDiag != nullptr) g_pDiag->InsertMsgText(kDiagReadOverrun, kLogicalAddress, GLOBAL_MSG_TYPE_DEFAULT, ac);
    m_bReadCheckReported = true;
  }
  return lSlack;
}

void CL_Sercos::ResetDiag() {
  m_bReadCheckReported = false;
  m_bWriteCheckReported = false;
  if (m_pErrorController != nullptr) m_pErrorController->Reset();
  if (m_pHAL != nullptr) m_pHAL->ResetDiag();
  if (HasChip() && m_pInterrupt != nullptr) m_pInterrupt->ResetDiag();
  if (m_pMaster != nullptr) m_pMaster->ResetDiag();
  if (m_pExtDiag != nullptr && CL_SercosCompanionNeighbours::m_pfnExtDiagToDiag != nullptr)
    CL_SercosCompanionNeighbours::m_pfnExtDiagToDiag(this, 0);
}

void CL_Sercos::Show() {
  static const char* const s_apcPhase[] = {"PHASE0", "PHASE1", "PHASE2", "PHASE3", "PHASE4", "PHASE5", "PHASE6"};
  const int iPhase = GetPhase();
  std::printf("Phase   : %s\n", iPhase >= 0 && iPhase < kPhases ? s_apcPhase[iPhase] : "unknown");
  std::printf("Counters: Sync %lu, Begin %lu, End %lu\n", static_cast<unsigned long>(m_ulSyncCount),
              static_cast<unsigned long>(m_ulBeginCount), static_cast<unsigned long>(m_ulEndCount));
  std::printf("GetATEndTime()=%d us\n", m_uwT_ATEnd);
  std::printf("GetMDTEndTime()=%d us\n", m_uwT_MDTEnd);
  std::printf("GetTimestamp()=%d us\n", 0);
  std::printf("GetCOMBLK0_TSC()=%d us\n", m_pInterrupt != nullptr ? static_cast<int>(m_pInterrupt->m_ulCOMBLK0_TSC) : 0);
  std::printf("GetDeadTime()=%d us\n", static_cast<int>(m_uwCycleTimes[4]) - m_uwT_ATEnd);
  std::printf("GetCycleTimeP4InMS()=%d ms\n", m_uwCycleTimes[4] / 1000);
  std::printf("m_lCycleTime=%d ms\n", static_cast<int>(m_lCycleTime));
  std::printf("m_lIntensity=%d ms\n", static_cast<int>(m_lIntensity));
  std::printf("m_lBaudRate=%d ms\n", static_cast<int>(m_lBaudRate));
  std::fflush(stdout);
}

int32_t CL_Sercos::MasterShow() {
  if (m_pMaster == nullptr) return -1;
  return m_pMaster->Show();
}

int32_t CL_Sercos::MasterMDTShow() { return m_pMaster != nullptr ? m_pMaster->MDTShow() : -1; }

int32_t CL_Sercos::MasterDCLShow() { return m_pMaster != nullptr ? m_pMaster->DataContainerListShow() : -1; }

int32_t CL_Sercos::DPMShow(bool bFlags) {
  if (m_pHAL == nullptr) return -1;
  m_pHAL->Show(bFlags);
  return 0;
}

int32_t CL_Sercos::InterruptShow() {
  if (m_pInterrupt == nullptr) return -2;
  m_pInterrupt->Show();
  return 0;
}

int32_t CL_Sercos::InterruptShowClear() {
  if (m_pInterrupt == nullptr) return -2;
  m_pInterrupt->ShowClear();
  return 0;
}

void CL_Sercos::BugfixSet() { ulAllowedCommand128Retries = ulAllowedPhase2SlaveDetectRetries = 10; }

void CL_Sercos::BugfixReset() { ulAllowedCommand128Retries = ulAllowedPhase2SlaveDetectRetries = 0; }

int32_t CL_Sercos::BugfixShow() {
  std::printf("INT32 CL_Sercos::BugfixShow()\n");
  std::printf("ulAllowedCommand128Retries             =%d\n", static_cast<int>(ulAllowedCommand128Retries));
  std::printf("ulActualAllowedCommand128Retries       =%d\n", static_cast<int>(ulActualAllowedCommand128Retries));
  std::printf("ulAllowedPhase2SlaveDetectRetries      =%d\n", static_cast<int>(ulAllowedPhase2SlaveDetectRetries));
  std::printf("ulActualAllowedPhase2SlaveDetectRetries=%d\n",
              static_cast<int>(ulActualAllowedPhase2SlaveDetectRetries));
  std::fflush(stdout);
  return 0;
}

void CL_Sercos::ResetRealTimeBusAdrList() {
  for (int32_t& l : m_alRealTimeBusAdrList) l = 0;
}

uint32_t CL_Sercos::FreeDPMSpace() {
  return m_pHAL != nullptr && m_pHAL->m_pDPM != nullptr ? m_pHAL->m_pDPM->FreeSpace() : 0;
}

int32_t CL_Sercos::ConfigInfoSave(const char* pszFile) {
  if (m_pConfigInfo == nullptr || CL_SercosCompanionNeighbours::m_pfnConfigInfoSave == nullptr) return -2;
  return CL_SercosCompanionNeighbours::m_pfnConfigInfoSave(this, pszFile);
}

uint8_t* (*CL_Sercos::m_pfnNewUploadBuffer)(uint16_t uwSize) = [](uint16_t uwSize) {
  return new (std::nothrow) uint8_t[uwSize]();
};

T_UploadDownload* CL_Sercos::InitUploadDownload(const uint16_t*, uint16_t uwCount, uint16_t uwSize) {
  auto* pTable = new (std::nothrow) T_UploadDownload[uwCount]();
  if (pTable == nullptr) return nullptr;
  for (uint16_t i = 0; i < uwCount; ++i) {
    uint8_t* p = m_pfnNewUploadBuffer(uwSize);
    // A buffer the 32-bit field cannot hold counts as not had.
    if (p == nullptr || !pTable[i].pucBuffer.set(p)) {
      delete[] p;
      DoneUploadDownload(i, pTable);
      return nullptr;
    }
  }
  return pTable;
}

void CL_Sercos::DoneUploadDownload(uint32_t ulCount, T_UploadDownload* pTable) {
  if (pTable == nullptr) return;
  for (uint32_t i = 0; i < ulCount; ++i) delete[] pTable[i].pucBuffer.get();
  delete[] pTable;
}
