// The Sercos II master's slave list and telegram chains: the master's
// operations that reach into its slaves, kept with the slave base.
#include "ErrorController.h"
#include "GlobalDebug.h"
#include "Sercos.h"
#include "SercosAddSlaveList.h"
#include "SercosAddrCheck.h"
#include "SercosMaster.h"
#include "SercosAT.h"
#include "SercosMDT.h"
#include "SercosSlave.h"
#include "SercosTelegram.h"
#include "Diag.h"
#include "SercosHAL.h"
#include "SercosInterrupt.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

constexpr uint32_t kMaskAll = 0xFFFFFFFF;
constexpr uint32_t kMaskDrives = 1;

void Insert(CL_ErrorController* p, unsigned ulBit, const char* pcFormat, int l) {
  if (p != nullptr) p->InsertMsgNonBlock(ulBit, 0, pcFormat, l);
}

}  // namespace

int32_t CL_Sercos::AddSlave(CL_SercosSlave* pSlave, uint32_t ulAddress) {
  if (m_lInitError != 0) return m_lInitError;
  if (pSlave == nullptr) return kErrNullSlave;
  if (GetPhase() != 0 || m_pAddSlaveList == nullptr) return kErrSlavePhase;
  if (ulAddress != 0) pSlave->m_ulAddress = ulAddress;
  if (!m_pAddSlaveList->Add(pSlave)) return kErrNullSlave;
  return 0;
}

int32_t CL_Sercos::RemoveSlave(CL_SercosSlave* pSlave) {
  if (pSlave == nullptr) return kErrNullSlave;
  if (GetPhase() != 0) {
    SERC_LOG(1, "Wrong phase: current phase %d - phase 0 expected\n", GetPhase());
    Insert(m_pErrorController, 0, "Err %d", kErrSlavePhase);
    Insert(m_pErrorController, 1, "RemSl,P%d", GetPhase());
    return kErrSlavePhase;
  }
  if (m_pAddSlaveList == nullptr || !m_pAddSlaveList->Remove(pSlave)) return kErrNullSlave;
  SERC_LOG(8, "Removed slave #%d\n", static_cast<int>(pSlave->m_ulAddress));
  return 0;
}

int32_t CL_Sercos::RemoveSlaves() {
  int32_t lResult = 0;
  while (m_pAddSlaveList != nullptr) {
    CL_SercosSlave* p = m_pAddSlaveList->Examine(kMaskAll);
    if (p == nullptr) break;
    lResult = RemoveSlave(p);
    if (lResult != 0) break;
  }
  return lResult;
}

CL_SercosSlave* CL_Sercos::FindSlave(uint32_t ulAddress) {
  return m_pAddSlaveList != nullptr ? m_pAddSlaveList->Find(ulAddress) : nullptr;
}

CL_SercosSlave* CL_Sercos::ExamineSlave(uint32_t ulTypeMask) {
  return m_pAddSlaveList != nullptr ? m_pAddSlaveList->Examine(ulTypeMask) : nullptr;
}

CL_SercosSlave* CL_Sercos::ExNextSlave(uint32_t ulTypeMask, CL_SercosSlave* pPrevious) {
  return m_pAddSlaveList != nullptr ? m_pAddSlaveList->ExNext(ulTypeMask, pPrevious) : nullptr;
}

int32_t CL_Sercos::InitSlave(CL_SercosSlave* pSlave) {
  if (pSlave == nullptr) return kErrNullSlave;
  return pSlave->InitSlave(m_pHAL, m_pErrorController, this);
}

int32_t CL_Sercos::InitSlaves() {
  for (CL_SercosSlave* p = ExamineSlave(0); p != nullptr; p = ExNextSlave(0, p)) {
    SERC_LOG(8, "%s - InitSlave %d\n", "InitSlaves", static_cast<int>(p->m_ulUserAddress));
    const int32_t l = InitSlave(p);
    if (l != 0) {
      SERC_LOG(1, "%s - InitSlave %d error = %d\n", "InitSlaves", static_cast<int>(p->m_ulUserAddress),
               static_cast<int>(l));
      return l;
    }
  }
  return 0;
}

int32_t CL_Sercos::CheckSlaves() {
  CL_SercosAddrCheck check(CL_SercosAddrCheck::kInitialEntries, m_pErrorController, this);
  int16_t n = 0;
  for (CL_SercosSlave* p = ExamineSlave(0); p != nullptr; p = ExNextSlave(0, p)) {
    if (CL_SercosSlave::ComputeSlaveType(p->m_ulAddress) == 1) ++n;
    check.Insert(static_cast<int32_t>(p->m_ulAddress), p->m_lLogAdr);
  }
  const int32_t lResult = check.Check(true) ? 0 : kErrSlaveCheck;
  m_wNumberOfActiveSlaves = n;
  SERC_LOG(8, "SetNumberOfActiveSlaves=%d\n", static_cast<int>(n));
  return lResult;
}

int32_t CL_Sercos::CheckAndInitSlaves() {
  int32_t l = CheckSlaves();
  if (l != 0) {
    SERC_LOG(1, "%s CheckSlaves() error = %d RemoveSlaves()\n", "CheckAndInitSlaves", static_cast<int>(l));
    RemoveSlaves();
    return l;
  }
  l = InitSlaves();
  if (l != 0) {
    SERC_LOG(1, "%s InitSlaves() error = %d RemoveSlaves()\n", "CheckAndInitSlaves", static_cast<int>(l));
    RemoveSlaves();
  }
  return l;
}

int32_t CL_Sercos::PrepareSingleSlaveTelegramProcessing(CL_SercosSlave* pSlave, uint16_t* puwATIndex, bool* pbAT,
                                                        bool* pbMDT, uint16_t* puwMDTIndex) {
  if (pbAT != nullptr) *pbAT = false;
  if (pbMDT != nullptr) *pbMDT = false;
  if (m_pMaster == nullptr || m_pEM == nullptr) return CL_SercosTelegram::kErrNoPreparation;
  int32_t l = 0;
  if (pSlave == nullptr || pSlave->m_ulOwnTelegram != 1) {
    m_pMaster->SetAddress(255);
    l = m_pMaster->PrepareTelegramProcessing(m_pEM, puwATIndex);
    if (l != 0) return l;
    if (pbMDT != nullptr) *pbMDT = true;
  } else {
    l = pSlave->PrepareTelegramProcessing(m_pMaster->GetTelegram(), puwATIndex);
    if (l != 0) return l;
    if (pbAT != nullptr) *pbAT = true;
    m_pMaster->SetAddress(pSlave->m_ulAddress);
    l = m_pMaster->PrepareTelegramProcessing(m_pEM, puwMDTIndex);
    if (l != 0) return l;
    if (pbMDT != nullptr) *pbMDT = true;
  }
  return m_pEM->PrepareTelegramProcessing(nullptr, nullptr);
}

int32_t CL_Sercos::PrepareTelegramProcessing(uint16_t* puwIndex, bool* pbAT, bool* pbMDT) {
  if (pbAT != nullptr) *pbAT = false;
  if (pbMDT != nullptr) *pbMDT = false;
  if (m_pMaster == nullptr || m_pEM == nullptr) return CL_SercosTelegram::kErrNoPreparation;
  CL_SercosSlave* pFirst = ExamineSlave(kMaskDrives);
  if (pFirst == nullptr) return m_pEM->PrepareTelegramProcessing(nullptr, puwIndex);
  for (CL_SercosSlave* p = pFirst; p != nullptr; p = ExNextSlave(kMaskDrives, p)) {
    CL_SercosSlave* pNext = ExNextSlave(kMaskDrives, p);
    CL_SercosTelegram* pNextTelegram =
        pNext != nullptr ? static_cast<CL_SercosTelegram*>(pNext->GetTelegram()) : m_pMaster->GetTelegram();
    const int32_t l = p->PrepareTelegramProcessing(pNextTelegram, p == pFirst ? puwIndex : nullptr);
    if (l != 0) return l;
  }
  if (pbAT != nullptr) *pbAT = true;
  int32_t l = m_pMaster->PrepareTelegramProcessing(m_pEM, nullptr);
  if (l != 0) return l;
  if (pbMDT != nullptr) *pbMDT = true;
  return m_pEM->PrepareTelegramProcessing(nullptr, nullptr);
}

int32_t CL_Sercos::ExecuteAdditionalSlaveTasks(int iPreviousPhase, int iPhase) {
  SERC_LOG(8, "%s iPreviousPhase=%d iPhase=%d\n", "ExecuteAdditionalSlaveTasks", iPreviousPhase, iPhase);
  auto eachInTurn = [&](int iTo, bool bOwnTelegrams) -> int32_t {
    for (CL_SercosSlave* p = ExamineSlave(kMaskAll); p != nullptr; p = ExNextSlave(kMaskAll, p)) {
      const bool bOwn = bOwnTelegrams && p->m_ulTaskTelegram == 1;
      if (bOwn) {
        StopTelegramProcessing();
        uint16_t uwAT = 0, uwMDT = 0;
        bool bAT = false, bMDT = false;
        const int32_t l = PrepareSingleSlaveTelegramProcessing(p, &uwAT, &bAT, &bMDT, &uwMDT);
        if (l != 0) {
          Insert(m_pErrorController, 0, "Err %4d", l);
          Insert(m_pErrorController, 1, "S%dExeTsk", static_cast<int>(p->m_ulUserAddress));
          return l;
        }
        StartTelegramProcessing(uwAT, bAT, bMDT, false, uwMDT);
      }
      p->ExecuteAdditionalTasks(iPreviousPhase, iTo);
      const int32_t l = p->GetTaskResult();
      if (bOwn) StopTelegramProcessing();
      if (l != 0) return l;
    }
    return 0;
  };
  auto invalid = [&](int iShown) {
    Insert(m_pErrorController, 0, "Err %d", kErrTaskPhase);
    Insert(m_pErrorController, 1, "ExeTsk P%d", iShown);
    return kErrAlloc;
  };
  switch (iPhase) {
    case 0:
    case 1:
      return eachInTurn(iPhase, false);
    case 2:
    case 5:
    case 6:
      return eachInTurn(iPhase, true);
    case 3:
    case 4:
      return m_pAddSlaveList != nullptr ? m_pAddSlaveList->ExecuteAdditionalTasksInParallel(iPreviousPhase, iPhase)
                                        : 0;
    case 10:
      switch (iPreviousPhase) {
        case 0:
        case 1:
        case 2:
        case 5:
        case 6:
          return eachInTurn(10, false);
        case 3:
        case 4:
          return m_pAddSlaveList != nullptr ? m_pAddSlaveList->ExecuteAdditionalTasksInParallel(iPreviousPhase, 10)
                                            : 0;
        default:
          SERC_LOG(1, "ERROR: %s - invalid PreviousPhase %d before Phase0\n", "ExecuteAdditionalSlaveTasks",
                   iPreviousPhase);
          return invalid(10);
      }
    default:
      SERC_LOG(1, "ERROR: %s - invalid phase %d\n", "ExecuteAdditionalSlaveTasks", iPhase);
      return invalid(iPhase);
  }
}

int32_t CL_Sercos::EnableRealTimeDataAccess() {
  for (CL_SercosSlave* p = ExamineSlave(kMaskDrives); p != nullptr; p = ExNextSlave(kMaskDrives, p)) {
    const int32_t l = p->EnableRealTimeDataAccess();
    if (l != 0) {
      SERC_LOG(1, "%s error=%d calling EnableRealTimeDataAccess() slave=%d\n", "EnableRealTimeDataAccess",
               static_cast<int>(l), static_cast<int>(p->m_ulUserAddress));
      return l;
    }
  }
  return 0;
}

int32_t CL_Sercos::DisableRealTimeDataAccess() {
  int32_t lResult = 0;
  for (CL_SercosSlave* p = ExamineSlave(kMaskDrives); p != nullptr; p = ExNextSlave(kMaskDrives, p)) {
    lResult = p->DisableRealTimeDataAccess();
    if (lResult != 0)
      SERC_LOG(1, "%s error=%d calling DisableRealTimeDataAccess() slave=%d\n", "DisableRealTimeDataAccess",
               static_cast<int>(lResult), static_cast<int>(p->m_ulUserAddress));
  }
  const int lRate = sysClkRateGet() / 100;
  taskDelay(lRate > 0 ? lRate : 1);
  return lResult;
}

int32_t CL_Sercos::PrepareCheckFIBBR() {
  const int iPhase = GetPhase();
  if (CL_SercosNeighbours::m_pfnResetControllerEnableAll != nullptr) CL_SercosNeighbours::m_pfnResetControllerEnableAll();
  if (CL_SercosNeighbours::m_pfnBusNotSync != nullptr) CL_SercosNeighbours::m_pfnBusNotSync();
  m_bPhase4Reached = false;
  const int32_t lDisable = ServiceChannelDisable();
  if (lDisable != 0)
    SERC_LOG(1, "%s ERROR=%d calling ServiceChannelDisable()\n", "PrepareCheckFIBBR", static_cast<int>(lDisable));
  m_bServiceChannelAllowed = false;
  m_lCP2DetectedCount = 0;
  DisableRealTimeDataAccess();
  m_bCycleCheck = false;
  if (HasChip()) {
    m_pHAL->WriteRegister(SERCON_REG_ATEND, 500);
    if (ProcessingActive()) StopTelegramProcessing();
  }
  ReinitBaudRate(2000000, 1000);
  if (ChangePhase(0, 700) != 0) SERC_LOG(1, "%s ERROR=%d calling ChangePhase()\n", "PrepareCheckFIBBR", -422);
  const int32_t lTasks = ExecuteAdditionalSlaveTasks(iPhase, 0);
  if (lTasks != 0)
    SERC_LOG(1, "%s ERROR=%d calling calling ExecuteAdditionalSlaveTasks()\n", "PrepareCheckFIBBR",
             static_cast<int>(lTasks));
  if (m_pHAL != nullptr) m_pHAL->WriteRegister(SERCON_REG_CYCLE, 0x23);
  if (HasChip() && m_pInterrupt != nullptr) m_pInterrupt->StartCycle();
  if (m_pHAL != nullptr) m_pHAL->SetRegister(SERCON_REG_CONTROL, 0x0100);
  ResetDiagFibreBreak();
  m_bRingCheckPrepared = true;
  return 0;
}

void CL_Sercos::ReconfigSercosDriver4Phase0() {
  if (CL_SercosNeighbours::m_pfnBusNotSync != nullptr) CL_SercosNeighbours::m_pfnBusNotSync();
  DisableRealTimeDataAccess();
  m_bCycleCheck = false;
  if (HasChip()) {
    if (m_pInterrupt != nullptr) m_pInterrupt->StopCycle();
    m_pHAL->WriteRegister(SERCON_REG_ATEND, 15);
    if (ProcessingActive()) StopTelegramProcessing();
  }
  if (m_pHAL != nullptr) m_pHAL->WriteRegister(SERCON_REG_CYCLE, 0x23);
  ReinitSercon();
  SetSercosTimingRegisters();
  InitCycleTime(m_uwCycleTimes[0]);
  if ((g_ulKel7TestSwitch & 0x10) != 0) m_lActiveCycleTimeMs = m_uwCycleTimes[0] / 1000;
  TimerCheckPhase0SetMax();
  if (m_pHAL != nullptr) m_pHAL->SetRegister(SERCON_REG_CONTROL, 0x0100);
  if (HasChip() && m_pInterrupt != nullptr) m_pInterrupt->StartCycle();
}
