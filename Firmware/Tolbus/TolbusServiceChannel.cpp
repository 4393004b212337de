#include "TolbusServiceChannel.h"

#include <cstdio>

#include "ErrorController.h"
#include "GlobalException.h"
#include "GlobalSeams.h"
#include "TimeDiff.h"
#include "errnoLib.h"
#include "intLib.h"
#include "regAccess.h"
#include "sysLib.h"

GLOBAL_SEAM_DEFINE(CL_TolbusServiceChannel, m_pfnCheckTolbus, "board FPGA object", 17, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_TolbusServiceChannel, m_pfnControllerErrorController, "controller object", 8,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_TolbusServiceChannel, m_pfnGetSysClkRate, "controller object", 8, E_SeamNeed::AtBootEnd);

namespace {

constexpr uint8_t kGatheringBits = 0x03;
constexpr uint8_t kZeroTrackWriteMask = 0xFC;

SEM_ID Created(SEM_ID id, const char* pcName) {
  if (id == nullptr) throw CL_GlobalException(-1, "semaphore not created", "CL_TolbusServiceChannel", __LINE__, pcName);
  return id;
}

}  // namespace

// ---------------------------------------------------------------------
// Status and control words.

bool CL_TolbusServiceStatus::GetReceiveServiceCanal() {
  if (m_puwServiceStatus == nullptr) return false;
  const int lKey = intLock();
  const bool b = (regRead16(m_puwServiceStatus) & kReply) != 0;
  intUnlock(lKey);
  return b;
}

void CL_TolbusServiceControl::StartSendServiceCanal() {
  if (m_puwServiceControl == nullptr) return;
  regWrite16(m_puwServiceControl, static_cast<uint16_t>(regRead16(m_puwServiceControl) | kStart));
}

void CL_TolbusServiceControl::SetServiceCanalEventDisable() {
  if (m_puwServiceControl == nullptr) return;
  regWrite16(m_puwServiceControl, static_cast<uint16_t>(regRead16(m_puwServiceControl) & ~kEventEnable));
}

void CL_TolbusServiceControl::SetServiceCanalEventEnable() {
  if (m_puwServiceControl == nullptr) return;
  regWrite16(m_puwServiceControl, static_cast<uint16_t>(regRead16(m_puwServiceControl) | kEventEnable));
}

bool CL_TolbusServiceControl::GetServiceControlTimeout() {
  if (m_pTolbusPC == nullptr) return false;
  volatile uint16_t* puwError = m_pTolbusPC->GetTolbusErrorRef();
  if (puwError == nullptr) return false;
  const int lKey = intLock();
  uint16_t& ruwCopy = m_pTolbusPC->GetTolbusStateRegisterRef();
  if ((ruwCopy & kErrorTimeOut) == 0) ruwCopy = regRead16(puwError);
  const bool b = (ruwCopy & kErrorTimeOut) != 0;
  ruwCopy = static_cast<uint16_t>(ruwCopy & ~kErrorTimeOut);
  intUnlock(lKey);
  return b;
}

// ---------------------------------------------------------------------
// The channel.

CL_TolbusServiceChannel::CL_TolbusServiceChannel(int32_t* pTolbusState)
    : CL_TolbusProtocol(1), m_pTolbusState(pTolbusState) {
  try {
    m_pSemReceiveTel = Created(semBCreate(SEM_Q_PRIORITY, SEM_EMPTY), "m_pSemReceiveTel");
    m_pSemAsyncTransfer = Created(semBCreate(SEM_Q_PRIORITY, SEM_EMPTY), "m_pSemAsyncTransfer");
    m_pSemNormalCall = Created(semBCreate(SEM_Q_PRIORITY, SEM_FULL), "m_pSemNormalCall");
    m_pSemSequenceCall = Created(semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE), "m_pSemSequenceCall");
    m_pSemGatheringRegAccess = Created(semBCreate(SEM_Q_PRIORITY, SEM_FULL), "m_pSemGatheringRegAccess");
    m_pSemTaskEnded = Created(semBCreate(SEM_Q_PRIORITY, SEM_EMPTY), "task end");
  } catch (...) {
    DeleteSemaphores();
    throw;
  }
  m_tidAsync = taskSpawn("TolbusSC_Async", kTaskPriority, VX_FP_TASK, kTaskStack,
                         reinterpret_cast<FUNCPTR>(&CL_TolbusServiceChannel::HandleAsyncSCTransferCall),
                         reinterpret_cast<_Vx_usr_arg_t>(this));
  if (m_tidAsync == TASK_ID_NULL || m_tidAsync == ERROR) {
    m_tidAsync = TASK_ID_NULL;
    DeleteSemaphores();
    throw CL_GlobalException(-1, "task not started", "CL_TolbusServiceChannel", __LINE__, "TolbusSC_Async");
  }
}

CL_TolbusServiceChannel::~CL_TolbusServiceChannel() {
  if (m_tidAsync != TASK_ID_NULL) {
    m_bStop = true;
    semGive(m_pSemAsyncTransfer);
    semTake(m_pSemTaskEnded, WAIT_FOREVER);
  }
  DeleteSemaphores();
}

void CL_TolbusServiceChannel::DeleteSemaphores() {
  for (SEM_ID* p : {&m_pSemReceiveTel, &m_pSemAsyncTransfer, &m_pSemNormalCall, &m_pSemSequenceCall,
                    &m_pSemGatheringRegAccess, &m_pSemTaskEnded}) {
    if (*p != nullptr) semDelete(*p);
    *p = nullptr;
  }
}

int CL_TolbusServiceChannel::ClockRate() {
  const int lRate = m_pfnGetSysClkRate != nullptr ? m_pfnGetSysClkRate() : 0;
  return lRate > 0 ? lRate : sysClkRateGet();
}

void CL_TolbusServiceChannel::ReportSoftware(const char* pcFormat, int lA, int lB, int lC, int lArgs) {
  CL_ErrorController* pErr = m_pfnControllerErrorController != nullptr ? m_pfnControllerErrorController() : nullptr;
  if (pErr == nullptr) return;
  if (lArgs == 0) {
    pErr->InsertMsgText(kBitSoftware, kControllerLogAdr, false, false, "%s", pcFormat);
  } else if (lArgs == 2) {
    pErr->InsertMsg(kBitSoftware, kControllerLogAdr, pcFormat, lA, lB);
  } else {
    pErr->InsertMsg(kBitSoftware, kControllerLogAdr, pcFormat, lA, lB, lC);
  }
}

int32_t CL_TolbusServiceChannel::SetServiceChannelTransmitReceiveRef(volatile uint16_t* puwControl,
                                                                     volatile uint16_t* puwStatus,
                                                                     QUORVANE_P_C_FPGA_TOLBUS_DATA_tag* pTransmit,
                                                                     QUORVANE_P_C_FPGA_TOLBUS_DATA_tag* pReceive,
                                                                     CL_TolbusServiceMaster* pMaster) {
  const bool bOk = m_pfnCheckTolbus != nullptr && puwControl != nullptr && puwStatus != nullptr &&
                   pTransmit != nullptr && pReceive != nullptr &&
                   m_pfnCheckTolbus(reinterpret_cast<uintptr_t>(puwControl), reinterpret_cast<uintptr_t>(puwStatus),
                                    reinterpret_cast<uintptr_t>(pTransmit), reinterpret_cast<uintptr_t>(pReceive));
  if (!bOk) {
    // Unbound, every transfer only waits its time-out: say so once.
    ReportSoftware("SC not bound", 0, 0, 0, 0);
    return 0;
  }
  SetServiceControlRef(puwControl, pMaster);
  SetServiceStatusRef(puwStatus);
  SetTransmitReceiveTelegramStruct(pTransmit, pReceive, 0, 0);
  return 0;
}

bool CL_TolbusServiceChannel::SemTakeSC(int32_t lModule, int32_t lId, bool bPrio) {
  int lPriority = 255;
  if (taskPriorityGet(taskIdSelf(), &lPriority) != OK) lPriority = 255;
  const int lTicks = 4 * ClockRate();
  bool bTaken = false;
  if ((lPriority >= 0 && lPriority <= kPrioPathMax) || bPrio) {
    bTaken = semTake(m_pSemSequenceCall, lTicks) == OK;
    // Only the holder of the lock may select the FPGA slot.
    if (bTaken) m_bPrioAccess = true;
  } else {
    bTaken = semTake(m_pSemNormalCall, lTicks) == OK;
  }
  if (!bTaken) ReportSoftware("%d sem SC %d", lId, lModule, 0, 2);
  return bTaken;
}

void CL_TolbusServiceChannel::SemGiveSC(int32_t lModule, int32_t lId) {
  STATUS s;
  if (m_bPrioAccess) {
    m_bPrioAccess = false;
    s = semGive(m_pSemSequenceCall);
  } else {
    s = semGive(m_pSemNormalCall);
  }
  if (s != OK) ReportSoftware("%d sem SCG %d %d", lId, lModule, errnoGet(), 3);
}

int32_t CL_TolbusServiceChannel::SendServiceChannel(int32_t lModule, double dTimeOutUs, bool bPrio) {
  if (Virtual(lModule)) return 0;
  if (!bPrio && !m_bPrioAccess) {
    // The channel task runs the whole transfer before this caller, whose
    // priority is below it, goes on.
    semGive(m_pSemAsyncTransfer);
    return m_lAsyncResult;
  }
  int32_t lResult = kErrNoReply;
  for (int32_t i = 0; i < kMaxSends; ++i) {
    SetServiceCanalEventDisable();
    StartSendServiceCanal();
    lResult = WaitForDataReceived(dTimeOutUs);
    if (lResult != kErrServiceTimeOut) break;
  }
  if (lResult == kErrServiceTimeOut || lResult == kErrNoReply) {
    CL_ErrorController* pErr = m_pTolbusPC != nullptr ? m_pTolbusPC->GetTolbusPCErrorControllerRef() : nullptr;
    if (pErr != nullptr) {
      volatile uint16_t* puwControl = m_pTolbusPC->GetTolbusControlRef();
      if (puwControl != nullptr && regRead16(puwControl) == 1) m_pTolbusPC->AnalyzeTolbusRegisterNoRealModulTest();
      pErr->InsertMsg(kBitNoReply, "M=%d n.res SC", static_cast<int>(lModule));
    }
  }
  return lResult;
}

int32_t CL_TolbusServiceChannel::WaitForDataReceived(double dTimeOutUs) {
  CL_TimeDiff stopwatch;
  stopwatch.m_udlClockBegin = CL_TimeDiff::GetTsc64();
  // Before the motion cycle calibrates the stopwatch, the counter's own
  // frequency gives the time.
  const double dNsPerClock =
      CL_TimeDiff::m_dNsPerClock > 0.0 ? CL_TimeDiff::m_dNsPerClock : 1e9 / static_cast<double>(sysTimestampFreq());
  double dElapsedUs = 0.0;
  for (;;) {
    if (GetReceiveServiceCanal()) return 0;
    if (GetServiceControlTimeout()) return kErrServiceTimeOut;
    if (!(dTimeOutUs > dElapsedUs)) return kErrNoReply;
    stopwatch.m_udlClockEnd = CL_TimeDiff::GetTsc64();
    dElapsedUs =
        static_cast<double>(stopwatch.m_udlClockEnd - stopwatch.m_udlClockBegin) * dNsPerClock / 1000.0;
  }
}

int CL_TolbusServiceChannel::HandleAsyncSCTransferCall(CL_TolbusServiceChannel* pThis) {
  pThis->HandleAsyncSCTransfer();
  semGive(pThis->m_pSemTaskEnded);
  return 0;
}

void CL_TolbusServiceChannel::HandleAsyncSCTransfer() {
  for (;;) {
    semTake(m_pSemAsyncTransfer, WAIT_FOREVER);
    if (m_bStop) return;
    if (!SemTakeSC(0, -1, false)) {
      m_lAsyncResult = kErrNoReply;
      continue;
    }
    m_pShadowTransmitTelegramStruct[0]->CopyTo(m_pTransmitTelegramStruct[0]);
    uint8_t ucDest = 0;
    m_pShadowTransmitTelegramStruct[0]->GetDestinationAddress(&ucDest);
    m_lAsyncResult = SendServiceChannel(ucDest, kTaskTimeOutUs, true);
    m_pReceiveTelegramStruct[0]->CopyTo(m_pShadowReceiveTelegramStruct[0]);
    SemGiveSC(0, -1);
  }
}

void CL_TolbusServiceChannel::TelegrammReceived() {
  if (GetReceiveServiceCanal()) semGive(m_pSemReceiveTel);
}

// ---------------------------------------------------------------------
// Transactions.

template <class Build, class Read>
int32_t CL_TolbusServiceChannel::Transaction(int32_t lModule, int32_t lId, double dTimeOutUs, Build&& build,
                                             Read&& read) {
  // A terminal without a bus address: nothing is built or sent.
  if (Virtual(lModule)) return 0;
  if (!SemTakeSC(lModule, lId, false)) return kErrNoReply;
  build(static_cast<uint8_t>(lModule));
  int32_t lResult = SendServiceChannel(lModule, dTimeOutUs, false);
  if (lResult == 0) lResult = read();
  SemGiveSC(lModule, lId);
  return lResult;
}

template <class Build>
int32_t CL_TolbusServiceChannel::Write(int32_t lModule, int32_t lId, double dTimeOutUs, Build&& build) {
  return Transaction(lModule, lId, dTimeOutUs, build, [] { return 0; });
}

int32_t CL_TolbusServiceChannel::GetModulFirmware(int32_t lModule, uint16_t* puwIdent, uint8_t ucTypeCode,
                                                  double dTimeOutUs) {
  return Transaction(
      lModule, 1, dTimeOutUs, [&](uint8_t m) { SetModuleIdentRequest(m); },
      [&] { return GetModulFirmwareFromReg(puwIdent, ucTypeCode); });
}

int32_t CL_TolbusServiceChannel::GetEnc1StatusReg1(int32_t lModule, uint8_t* pucValue, double dTimeOutUs) {
  return Transaction(
      lModule, 2, dTimeOutUs, [&](uint8_t m) { SetEnc1StatusReg1Request(m); },
      [&] { return GetEnc1StatusReg1FromTel(pucValue); });
}

int32_t CL_TolbusServiceChannel::GetEnc1StatusReg3(int32_t lModule, uint16_t* puwValue, double dTimeOutUs) {
  return Transaction(
      lModule, 3, dTimeOutUs, [&](uint8_t m) { SetEnc1StatusReg3Request(m); },
      [&] { return GetEnc1StatusReg3FromTel(puwValue); });
}

int32_t CL_TolbusServiceChannel::GetEnc1BoardInfo(int32_t lModule, uint16_t* puwValue, double dTimeOutUs) {
  return Transaction(
      lModule, 4, dTimeOutUs, [&](uint8_t m) { SetEnc1BoardInfoRequest(m); },
      [&] { return GetEnc1BoardInfoFromTel(puwValue); });
}

int32_t CL_TolbusServiceChannel::GetEnc1ContrRegPosGatheringZeroTrackContr(int32_t lModule, uint8_t* pucValue,
                                                                           double dTimeOutUs) {
  return Transaction(
      lModule, 5, dTimeOutUs, [&](uint8_t m) { SetEnc1ContrRegPosGatheringZeroTrackContrRequest(m); },
      [&] { return GetEnc1ContrRegPosGatheringZeroTrackContrFromTel(pucValue); });
}

int32_t CL_TolbusServiceChannel::GetEnc1ContrRegIncInIncOutSave(int32_t lModule, uint16_t* puwValue,
                                                                double dTimeOutUs) {
  return Transaction(
      lModule, 6, dTimeOutUs, [](uint8_t) {},
      [&] { return GetEnc1ContrRegIncInIncOutNotSave(lModule, puwValue, dTimeOutUs); });
}

int32_t CL_TolbusServiceChannel::GetEnc1ContrRegIncInIncOutNotSave(int32_t lModule, uint16_t* puwValue,
                                                                   double dTimeOutUs) {
  if (Virtual(lModule)) return 0;
  SetEnc1ContrRegIncInIncOutRequest(static_cast<uint8_t>(lModule));
  const int32_t lResult = SendServiceChannel(lModule, dTimeOutUs, false);
  return lResult != 0 ? lResult : GetEnc1ContrRegPosIncInIncOutFromTel(puwValue);
}

int32_t CL_TolbusServiceChannel::GetEnc1TrackErrRegIncTrackA(int32_t lModule, int32_t lChannel, uint16_t* puwValue,
                                                             double dTimeOutUs) {
  if (lChannel < 1 || lChannel > 3) return -1;
  return Transaction(
      lModule, 7, dTimeOutUs, [&](uint8_t m) { SetEnc1TrackErrRegIncTrackARequest(m, lChannel); },
      [&] { return GetEnc1TrackErrRegFromTel(puwValue); });
}

int32_t CL_TolbusServiceChannel::GetEnc1TrackErrRegIncTrackB(int32_t lModule, int32_t lChannel, uint16_t* puwValue,
                                                             double dTimeOutUs) {
  if (lChannel < 1 || lChannel > 3) return -1;
  return Transaction(
      lModule, 8, dTimeOutUs, [&](uint8_t m) { SetEnc1TrackErrRegIncTrackBRequest(m, lChannel); },
      [&] { return GetEnc1TrackErrRegFromTel(puwValue); });
}

int32_t CL_TolbusServiceChannel::SetEnc1IncOutIncPerRev(int32_t lModule, uint16_t uwValue, double dTimeOutUs) {
  return Write(lModule, 9, dTimeOutUs, [&](uint8_t m) { SetEnc1IncOutIncPerRevInTel(m, uwValue); });
}

int32_t CL_TolbusServiceChannel::SetEnc1IncOutDivider(int32_t lModule, uint8_t ucDivider, double dTimeOutUs) {
  return Write(lModule, 10, dTimeOutUs, [&](uint8_t m) { SetEnc1IncOutDividerInTel(m, ucDivider); });
}

int32_t CL_TolbusServiceChannel::SetEnc1ContrRegIncInIncOut(int32_t lModule, uint16_t uwValue, double dTimeOutUs) {
  return Write(lModule, 11, dTimeOutUs, [&](uint8_t m) { SetEnc1ContrRegIncInIncOutInTel(m, uwValue); });
}

int32_t CL_TolbusServiceChannel::ResetEnc1ContrRegIncInIncOut(int32_t lModule, uint16_t uwValue,
                                                              uint16_t uwChangeMask, double dTimeOutUs) {
  if (Virtual(lModule)) return 0;
  if (!SemTakeSC(lModule, 12, false)) return kErrNoReply;
  uint16_t uwOld = 0;
  // A failed read writes nothing: the other bits (power, channels,
  // monitoring) are not known.
  int32_t lResult = GetEnc1ContrRegIncInIncOutNotSave(lModule, &uwOld, kTaskTimeOutUs);
  if (lResult == 0) {
    SetEnc1ContrRegIncInIncOutInTel(static_cast<uint8_t>(lModule),
                                    static_cast<uint16_t>((uwOld & ~uwChangeMask) | uwValue));
    lResult = SendServiceChannel(lModule, dTimeOutUs, false);
  }
  SemGiveSC(lModule, 12);
  return lResult;
}

bool CL_TolbusServiceChannel::TakeGathering(int32_t lModule, int32_t lId) {
  if (semTake(m_pSemGatheringRegAccess, 4 * ClockRate()) == OK) return true;
  ReportSoftware("%d sem SC %d", lId, lModule, 0, 2);
  return false;
}

int32_t CL_TolbusServiceChannel::SetEnc1ContrRegZeroTrackContr(int32_t lModule, uint8_t ucValue,
                                                               uint8_t ucChangeMask, double dTimeOutUs) {
  if (Virtual(lModule)) return 0;
  if (!TakeGathering(lModule, 17)) return kErrNoReply;
  uint8_t ucOld = 0;
  int32_t lResult = GetEnc1ContrRegPosGatheringZeroTrackContr(lModule, &ucOld, dTimeOutUs);
  if (lResult == 0) {
    const uint8_t ucNew = static_cast<uint8_t>(((ucOld & ~ucChangeMask) | ucValue) & kZeroTrackWriteMask);
    lResult = Write(lModule, 17, dTimeOutUs,
                    [&](uint8_t m) { SetEnc1ContrRegPosGatheringZeroTrackContrInTel(m, ucNew); });
  }
  semGive(m_pSemGatheringRegAccess);
  return lResult;
}

int32_t CL_TolbusServiceChannel::SetEnc1ContrRegPosGathering(int32_t lModule, uint8_t ucValue, double dTimeOutUs) {
  if (Virtual(lModule)) return 0;
  if (!TakeGathering(lModule, 13)) return kErrNoReply;
  // Both gathering bits are assumed set: bits to clear wait for the
  // terminal, bits to set are written at once.
  uint8_t ucReg = kGatheringBits;
  const int32_t lPolls = static_cast<int32_t>(dTimeOutUs / 1000.0);
  const int lTicks = ClockRate() / 1000 > 0 ? ClockRate() / 1000 : 1;
  int32_t lCount = 0;
  int32_t lResult = 0;
  while ((ucReg & ~ucValue & kGatheringBits) != 0) {
    lResult = GetEnc1ContrRegPosGatheringZeroTrackContr(lModule, &ucReg, dTimeOutUs);
    if (lResult != 0) break;
    if ((ucReg & ~ucValue & kGatheringBits) == 0) break;
    taskDelay(lTicks);
    if (++lCount >= lPolls) {
      lResult = -1;
      break;
    }
  }
  if (lResult == 0)
    lResult = Write(lModule, 13, dTimeOutUs, [&](uint8_t m) { SetEnc1ContrRegPosGatheringZeroTrackContrInTel(m, ucValue); });
  semGive(m_pSemGatheringRegAccess);
  return lResult;
}

int32_t CL_TolbusServiceChannel::SetEnc1UartPkData(int32_t lModule, uint8_t ucData, int32_t lInterface,
                                                   uint8_t* pucLineStatus, double dTimeOutUs) {
  if (lInterface < 1 || lInterface > 2) return -1;
  return Transaction(
      lModule, 14, dTimeOutUs, [&](uint8_t m) { SetEnc1UartPkSetDataRequest(m, ucData, lInterface); },
      [&] { return GetEnc1UartPkLineStatusFromTel(pucLineStatus); });
}

int32_t CL_TolbusServiceChannel::GetEnc1UartPkData(int32_t lModule, int32_t lInterface, uint8_t* pucValue,
                                                   double dTimeOutUs) {
  if (lInterface < 1 || lInterface > 2) return -1;
  return Transaction(
      lModule, 15, dTimeOutUs, [&](uint8_t m) { SetEnc1UartPkGetDataRequest(m, lInterface); },
      [&] { return GetEnc1UartPkDataFromTel(pucValue); });
}

int32_t CL_TolbusServiceChannel::GetEnc1UartPkGetLineStatus(int32_t lModule, int32_t lInterface, uint8_t* pucValue,
                                                            double dTimeOutUs) {
  if (lInterface < 1 || lInterface > 2) return -1;
  return Transaction(
      lModule, 16, dTimeOutUs, [&](uint8_t m) { SetEnc1UartPkGetLineStatusRequest(m, lInterface); },
      [&] { return GetEnc1UartPkLineStatusFromTel(pucValue); });
}

int32_t CL_TolbusServiceChannel::SendJtagSignal(int32_t lModule, uint8_t ucPins, uint8_t ucTargetType,
                                                uint8_t* pucReturn) {
  if (Virtual(lModule)) return 0;
  if (!SemTakeSC(lModule, 15, true)) return kErrNoReply;
  SetJtagSignalPrepareTelegram(static_cast<uint8_t>(lModule), ucTargetType);
  SetJtagSignalSetValue(ucPins);
  int32_t lResult = SendServiceChannel(lModule, kTaskTimeOutUs, true);
  if (lResult == 0) lResult = GetJtagSignalFromReg(pucReturn);
  SemGiveSC(lModule, 15);
  return lResult;
}

void CL_TolbusServiceChannel::SCShow() {
  printf("CL_TolbusServiceChannel::Show\n");
  printf("=========================\n");
  const struct {
    const char* pcName;
    SEM_ID id;
  } aSems[] = {{"m_pSemReceiveTel  = ", m_pSemReceiveTel},
               {"m_pSemSequenceCall  = ", m_pSemSequenceCall},
               {"m_pSemGatheringRegAccess  = ", m_pSemGatheringRegAccess}};
  for (const auto& s : aSems) {
    printf("%s0x%lx\n", s.pcName, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(s.id)));
    fflush(stdout);
    if (s.id != nullptr) semShow(s.id, 1);
  }
  fflush(stdout);
}
