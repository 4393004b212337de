// The driver object, the byte link over the FPGA's UART block, the two
// traffic modes, the command frame and the failure bookkeeping.
#include "PIC.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Diag.h"
#include "GlobalDebug.h"
#include "ObjVerwBootStatus.h"
#include "GlobalSeams.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCFpga.h"
#include "regAccess.h"
#include "sysLib.h"

// Function pointers through which the driver reaches the UPS object, the front display and the
// controller object without calling them directly. They can be null, so the calls made here test
// the pointer first.
GLOBAL_SEAM_DEFINE(CL_PICNeighbours, m_pfnUsvObjectConfigured, "UPS object", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_PICNeighbours, m_pfnUsvSetStateAndFail, "UPS object", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_PICNeighbours, m_pfnUsvShutdownDelayWritten, "UPS object", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_PICNeighbours, m_pfnLcdHexCode, "front display", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_PICNeighbours, m_pfnLcdSetPredefinedDisplayMessages, "front display", 19,
                   E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_PICNeighbours, m_pfnControllerTimer1, "controller object", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_PICNeighbours, m_pfnLcdSetDisplayMessage, "front display", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_PICNeighbours, m_pfnUsvShow, "UPS object", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_PICNeighbours, m_pfnUsvUpdateLimits, "UPS object", 19, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_PICNeighbours, m_pfnLcdDisplayModeSetIec, "front display", 19, E_SeamNeed::AtBootEnd);

// Shared by all objects: the constructor clears it, and Identify() sets it when the answer shows
// the bootloader running.
bool CL_PIC::m_bBootloaderActive = false;

// Identify() sets this pointer only after an answer whose last byte is 1. The second pointer is
// set on every outcome, even without an answer, so it says nothing about a working link.
CL_PIC* g_pPIC = nullptr;
CL_PIC* g_pPIC_PointerBootloaderAndFwImageMode = nullptr;

// The arguments are evaluated only while global debugging is on, so they must have no side
// effects.
#define PIC_DEBUG(...)                                                                                   \
  do {                                                                                                   \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                  \
      CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 5, 0x80000000, __LINE__, __VA_ARGS__);      \
  } while (0)

namespace {

void Delay(int lMs) { taskDelay(CL_PIC::MsToTicks(lMs)); }

}  // namespace

int CL_PIC::MsToTicks(int lMs) {
  // The product is formed in 64 bits and rounded down: at 60 ticks per second 100 ms become 6
  // ticks, but 10 ms become 0, and the delay then merely yields the processor.
  const int64_t llRate = QuorvaneSysClkRate(sysClkRateGet());
  return static_cast<int>(static_cast<int64_t>(lMs) * llRate / 1000);
}

// The other constructor makes the semaphores without touching the link; Identify() then talks to
// the microcontroller. As the delegated constructor has finished by then, an exception from
// Identify() would still run the destructor.
CL_PIC::CL_PIC() : CL_PIC(NoIdentification{}) { Identify(); }

CL_PIC::CL_PIC(NoIdentification) {
  m_pSemPicCommunicationActiv = semBCreate(SEM_Q_PRIORITY, SEM_FULL);
  m_pSemUpsDynamicData = semBCreate(SEM_Q_PRIORITY, SEM_FULL);
  m_pSemUpsStaticData = semBCreate(SEM_Q_PRIORITY, SEM_FULL);
  if (m_pSemPicCommunicationActiv == nullptr || m_pSemUpsDynamicData == nullptr || m_pSemUpsStaticData == nullptr) {
    // Read before the semDelete calls, which could change errno. ENOMEM stands in when no error
    // was set, so the thrown number is never 0.
    const int lError = errnoGet() != 0 ? errnoGet() : ENOMEM;
    // The destructor does not run for a constructor that throws, so the semaphores already made
    // are released here.
    if (m_pSemPicCommunicationActiv != nullptr) semDelete(m_pSemPicCommunicationActiv);
    if (m_pSemUpsDynamicData != nullptr) semDelete(m_pSemUpsDynamicData);
    if (m_pSemUpsStaticData != nullptr) semDelete(m_pSemUpsStaticData);
    throw lError;
  }
  m_PicState = tqPICOff;
  m_bBootloaderActive = false;
  m_bPICUpdated = false;
  m_bResetAfterPICUpdateNeeded = false;
}

void CL_PIC::Identify() {
  // Cyclic traffic stopped for the identification.
  const uintptr_t ulBlock = Block();
  // Without a register block there is nothing to switch. The wait for direct mode is limited to
  // kModeWaits rounds, and identification is tried even if the mode never changes.
  if (ulBlock != 0 && !(CtrlState(ulBlock) & kCtrlDirectMode)) {
    m_lCount = 0;
    RegWindow(ulBlock).write16(kCtrlState, kStopCyclic);
    while (!(CtrlState(ulBlock) & kCtrlDirectMode) && m_lCount < kModeWaits) {
      Delay(10);
      ++m_lCount;
    }
  }
  uint8_t aucInfo[8] = {};
  bool bAnswered = false;
  for (int i = 0; i < kIdentTries && !bAnswered; ++i) {
    // This delay is given in ticks, not in milliseconds as with Delay().
    taskDelay(kIdentWaitTicks);
    bAnswered = FlashMicrocontrollerInformation_InDirectMode(aucInfo) == 0;
  }
  if (!bAnswered) {
    if (g_pDiag != nullptr) {
      // The last three digits are the message code: a display number of 12301 would give 301.
      const int lCode = g_pDiag->m_alDisplayNumber[CL_Diag::kCodeSoftwareError] % 1000;
      // The code's class is saved, set to 1 for this one message and then restored. A negative
      // result is not a class and is not written back.
      const int lClass = g_pDiag->DiagConfigRead(lCode);
      g_pDiag->DiagConfigSet(lCode, 1);
      g_pDiag->InsertMsgText(lCode, kLogAdr, GLOBAL_MSG_TYPE_DEFAULT, "Hardware defect - PIC-Communication failed");
      if (lClass >= 0) g_pDiag->DiagConfigSet(lCode, lClass);
    }
  } else {
    SetPICVersionInteralMember(aucInfo);
    m_bVersionRead = true;
    // The last byte decides the path: 1 starts cyclic traffic and publishes g_pPIC, anything else
    // goes to the bootloader update and leaves g_pPIC as it was.
    if (aucInfo[7] == 1) {
      StartCyclicTraffic();
      g_pPIC = this;
    } else {
      if (g_pDiag != nullptr) g_pDiag->InsertMsg(301, kLogAdr, GLOBAL_MSG_TYPE_DEFAULT, "bootl. active");
      m_bBootloaderActive = true;
      UpdateInBootloader();
    }
  }
  g_pPIC_PointerBootloaderAndFwImageMode = this;
}

CL_PIC::~CL_PIC() {
  // The task ends between two cycles, never inside a frame.
  if (m_tidPicTask != 0 && taskIdVerify(m_tidPicTask) == OK) taskDelete(m_tidPicTask);
  m_tidPicTask = 0;
  // The globals are cleared only if they point to this object; another instance may have taken
  // them over.
  if (g_pPIC == this) g_pPIC = nullptr;
  if (g_pPIC_PointerBootloaderAndFwImageMode == this) g_pPIC_PointerBootloaderAndFwImageMode = nullptr;
  semDelete(m_pSemPicCommunicationActiv);
  semDelete(m_pSemUpsDynamicData);
  semDelete(m_pSemUpsStaticData);
}

// --- Identification --------------------------------------------------------

int CL_PIC::FlashMicrocontrollerInformation_InDirectMode(uint8_t* pucOut) {
  uint8_t aucAnswer[10] = {};
  // Frame type S sends without taking the semaphore or switching modes, so the link must already
  // be in direct mode and free of other users.
  const int r = CommandFrame(E_Frame::S, "FlashMicrocontrollerInformation_InDirectMode", 0x60, nullptr, 0, aucAnswer,
                             sizeof aucAnswer, 0, false);
  if (r == 0) {
    std::memcpy(pucOut, aucAnswer, 8);
    // The last two answer bytes are the image size, high byte first: 0x12, 0x34 gives 0x1234. On
    // failure neither it nor pucOut is changed.
    m_uwImageSize = static_cast<uint16_t>(aucAnswer[8] << 8 | aucAnswer[9]);
  }
  return r;
}

int CL_PIC::FlashMicrocontrollerInformation(uint8_t* pucOut) {
  uint8_t aucAnswer[10] = {};
  // Frame type B brackets the command itself, so this variant can run beside cyclic traffic.
  // Unlike the direct variant it fills pucOut even on failure, with 0 for bytes that did not
  // arrive.
  const int r = CommandFrame(E_Frame::B, "FlashMicrocontrollerInformation", 0x60, nullptr, 0, aucAnswer,
                             sizeof aucAnswer, 0, false);
  std::memcpy(pucOut, aucAnswer, 8);
  if (r == 0) m_uwImageSize = static_cast<uint16_t>(aucAnswer[8] << 8 | aucAnswer[9]);
  return r;
}

int CL_PIC::SetPICVersionInteralMember(const uint8_t* pucInfo) {
  std::memcpy(m_abPICInfo, pucInfo, sizeof m_abPICInfo);
  // Each byte becomes two hex digits: 01 02 03 04 05 06 07 01 gives "0102.0304.0506.07.01", 20
  // characters and the terminator.
  snprintf(m_szPICVersion, sizeof m_szPICVersion, "%02x%02x.%02x%02x.%02x%02x.%02x.%02x", pucInfo[0], pucInfo[1],
           pucInfo[2], pucInfo[3], pucInfo[4], pucInfo[5], pucInfo[6], pucInfo[7]);
  m_cHWIndex = static_cast<int8_t>(pucInfo[0]);
  m_uwHWVersion = static_cast<uint16_t>(pucInfo[0] << 8 | pucInfo[1]);
  m_uwBLVersion = static_cast<uint16_t>(pucInfo[2] << 8 | pucInfo[3]);
  m_uwFIVersion = static_cast<uint16_t>(pucInfo[4] << 8 | pucInfo[5]);
  return 0;
}

int CL_PIC::GetPICVersion(char* pcOut) {
  if (!m_bVersionRead) {
    uint8_t auc[8] = {};
    FlashMicrocontrollerInformation(auc);
    // The caller gets the raw identification bytes, not the text form, and no terminator is added.
    std::memcpy(pcOut, auc, sizeof auc);
    SetPICVersionInteralMember(auc);
    m_bVersionRead = true;
    return 0;
  }
  std::memcpy(pcOut, m_abPICInfo, sizeof m_abPICInfo);
  return 0;
}

int CL_PIC::IsBootloaderActive() {
  if (g_pPIC_PointerBootloaderAndFwImageMode == nullptr) return 0;
  return m_bBootloaderActive ? 1 : 0;
}

// --- Initialisation, task and cycle -----------------------------------------

int CL_PIC::Init() {
  // Stops at the first successful read; after kInitReadTries failures the start-up goes on all the
  // same.
  for (int i = 0; i < kInitReadTries; ++i)
    if (GetInternalEEPROMValues() == 0) break;
  GetMicrocontrollerEnviromentalStatusDataUnload();
  AnalyzeErrorLogger();
  CopyUpsStaticDataFromInternalEEPROMData();
  m_PicState = tqPICInit;
  m_ulPICTaskDelayMS = 100;
  // Started last, so the reads above are finished before the first cycle uses the link.
  StartPICTask();
  return 0;
}

int CL_PIC::InitAfterNewObject() {
  CopyUpsStaticDataFromInternalEEPROMData();
  CopyUpsDynamicDataFromMicEnvStatusData();
  return 0;
}

int CL_PIC::StartPICTask() {
  // The object travels as the first task argument, and the static PICFunc casts it back to call
  // Run().
  const TASK_ID tid = taskSpawn("TskPic", kTaskPriority, VX_FP_TASK, kTaskStack, reinterpret_cast<FUNCPTR>(&PICFunc),
                                reinterpret_cast<_Vx_usr_arg_t>(this));
  // A failed spawn leaves m_tidPicTask alone, so the destructor does not try to delete an invalid
  // task.
  if (tid != TASK_ID_ERROR) m_tidPicTask = tid;
  return 0;
}

int CL_PIC::PICFunc(_Vx_usr_arg_t a1, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t,
                    _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t) {
  reinterpret_cast<CL_PIC*>(a1)->Run();
  return 0;
}

void CL_PIC::Run() {
  for (;;) {
    // Not deleted inside a cycle: it may hold the link.
    taskSafe();
    PICCycleDataReadWrite();
    taskUnsafe();
    Delay(1);
    m_bEnvDataCycleStarted = false;
    // With the 1 ms above, the pause is 100 ms; the cycle's own run time comes on top, so the
    // period is not fixed.
    Delay(99);
  }
}

int CL_PIC::PicUpdateNextCycle() {
  // Only a request: the task carries it out in a later cycle, once the boot state allows it.
  m_bPicUpdateNextCycle = true;
  return 0;
}

int CL_PIC::PICCycleDataReadWrite() {
  // One cycle does at most one job on the link, in falling priority: firmware image mode blocks
  // everything, then the update, a queued display transfer, the EEPROM write and last the
  // environmental data.
  const bool bUsv = CL_PICNeighbours::m_pfnUsvObjectConfigured != nullptr && CL_PICNeighbours::m_pfnUsvObjectConfigured();
  if (m_bShortStatusOutput) {
    // Printed on every 12th cycle, a little over a second apart with the 100 ms pause.
    if (++m_lShortStatusCycles >= 12) {
      m_lShortStatusCycles = 0;
      SetShortStatus();
      printf("\rShortStatus = 0x%X", m_uwShortStatus);
      fflush(stdout);
    }
  } else if (!bUsv) {
    SetShortStatus();
  }
  if (m_bFwImageModeActive) return 0;
  if (m_bPicUpdateNextCycle && CL_ObjVerwBootStatus::GetQuorvaneBootState()) {
    // The request stays set until the update returns 0, so a failed one is tried again in the next
    // cycle.
    if (PicSearchAndUpdate_M410M610N610() == 0) m_bPicUpdateNextCycle = false;
    return 0;
  }
  if (m_cIECDisplayState != 0) {
    QueuedDisplayTransfer();
    return 0;
  }
  if (m_bWriteInternalEEPROMDataNextCycle) {
    // Cleared before the write, so a request that arrives while it runs is kept for the next
    // cycle. A failure sets it again below.
    m_bWriteInternalEEPROMDataNextCycle = false;
    Delay(100);
    const int r = InternalEEPROMMemoryWriteAndApply();
    if (r == 0) {
      if (bUsv && CL_PICNeighbours::m_pfnUsvShutdownDelayWritten != nullptr)
        CL_PICNeighbours::m_pfnUsvShutdownDelayWritten();
      m_lTimerWriteNoDirectMode = 0;
    } else {
      // Only -3 is counted: the first is passed over, the second is reported as a failure. The
      // count returns to 0 after a successful write.
      if (r == -3 && ++m_lTimerWriteNoDirectMode >= 2) PICErrorController(-1, kFailEEPROMWrite);
      m_bWriteInternalEEPROMDataNextCycle = true;
    }
    Delay(100);
    return r;
  }
  const int r = GetCyclicEnviromentalData();
  PICErrorController(r, kFailEnvData);
  return r;
}

// Returns 0 when the FPGA object or its base address is missing. Users must test for that before
// opening a register window.
uintptr_t CL_PIC::Block() {
  if (g_pQuorvanePCFpga == nullptr) return 0;
  const uintptr_t ulBase = CL_QuorvanePCFpga::GetBaseAddr();
  return ulBase != 0 ? ulBase + kBlockOffset : 0;
}

uint16_t CL_PIC::CtrlState(uintptr_t ulBlock) { return RegWindow(ulBlock).read16(kCtrlState); }

// --- Byte level --------------------------------------------------------------

int CL_PIC::WriteByte(char cValue, int lTag) {
  const uintptr_t ulBlock = Block();
  if (ulBlock != 0) RegWindow(ulBlock).write8(kTxRx, static_cast<uint8_t>(cValue));
  // Time for the byte to go out and its echo to come back before the first poll.
  Delay(1);
  if (ulBlock == 0) return -1;
  char cEcho = 0;
  // The echo has to be taken out of the receive FIFO even if nobody needs it, or the next read
  // would take it for an answer byte.
  if (ReadByte(&cEcho, lTag) != 0) return -1;
  if (cEcho != cValue) {
    PIC_DEBUG("WriteByte[%d]: 0x%02X echoed as 0x%02X\n", lTag, static_cast<uint8_t>(cValue),
              static_cast<uint8_t>(cEcho));
    return -1;
  }
  return 0;
}

int CL_PIC::ReadByte(char* pcOut, int lTag) {
  const uintptr_t ulBlock = Block();
  if (ulBlock == 0) return -1;
  // Polls up to kReadPolls times with 1 ms between. On a timeout *pcOut keeps its old value, which
  // callers rely on when they preset it.
  for (int i = 0; i < kReadPolls; ++i) {
    if (!(CtrlState(ulBlock) & kCtrlRxEmpty)) {
      *pcOut = static_cast<char>(RegWindow(ulBlock).read8(kTxRx));
      return 0;
    }
    Delay(1);
  }
  PIC_DEBUG("ReadByte[%d]: nothing received\n", lTag);
  return -1;
}

int CL_PIC::ReadByteDirectFromUART(char* pcOut, int) {
  // Reads the register without testing for received data, so a return of 0 does not mean a byte
  // had arrived.
  const uintptr_t ulBlock = Block();
  if (ulBlock == 0) return -1;
  *pcOut = static_cast<char>(RegWindow(ulBlock).read8(kTxRx));
  return 0;
}

int CL_PIC::FlushRxFIFO() {
  const uintptr_t ulBlock = Block();
  if (ulBlock == 0) return -1;
  int n = 0;
  // The limit ends the loop even if the empty flag never appears. The result is the number of
  // bytes thrown away, or -1 without a register block.
  while (n < kFlushMax && !(CtrlState(ulBlock) & kCtrlRxEmpty)) {
    RegWindow(ulBlock).read8(kTxRx);
    ++n;
  }
  return n;
}

int CL_PIC::WaitForTxFIFOAndUARTEmpty() {
  const uintptr_t ulBlock = Block();
  if (ulBlock == 0) return -1;
  for (int i = 0; i < kTxPolls; ++i) {
    // Waits until everything has been sent, whereas WaitForTxFIFO() is content with room for
    // another byte.
    if (CtrlState(ulBlock) & kCtrlTxEmpty) return 0;
    Delay(40);
  }
  return -1;
}

int CL_PIC::WaitForTxFIFO() {
  const uintptr_t ulBlock = Block();
  if (ulBlock == 0) return -1;
  for (int i = 0; i < kTxPolls; ++i) {
    if (!(CtrlState(ulBlock) & kCtrlTxFull)) return 0;
    Delay(10);
  }
  return -1;
}

int CL_PIC::WaitForRxFIFOIn() {
  const uintptr_t ulBlock = Block();
  if (ulBlock == 0) return -1;
  for (int i = 0; i < kTxPolls; ++i) {
    if (!(CtrlState(ulBlock) & kCtrlRxEmpty)) return 0;
    Delay(1);
  }
  return -1;
}

// --- Traffic modes and the bracket ---------------------------------------

int CL_PIC::InitiateNewCommand() {
  // Leftover bytes must go first, or one of them would be read as the echo of the sync byte.
  FlushRxFIFO();
  if (WriteByte(kSync, -1) == 0) return 0;
  for (int i = 1; i < kSyncAttempts; ++i) {
    Delay(11);
    FlushRxFIFO();
    if (WriteByte(kSync, -1) == 0) return 0;
  }
  PIC_DEBUG("InitiateNewCommand: sync byte not echoed\n");
  return -1;
}

int CL_PIC::StopCyclicTraffic() {
  m_lCount = 0;
  // Pending bytes are given time to leave before the mode changes. A timeout here does not stop
  // the switch but makes the final result -1.
  const int r = WaitForTxFIFOAndUARTEmpty();
  const uintptr_t ulBlock = Block();
  if (ulBlock == 0) return -1;
  if (!(CtrlState(ulBlock) & kCtrlDirectMode)) {
    RegWindow(ulBlock).write16(kCtrlState, kStopCyclic);
    while (!(CtrlState(ulBlock) & kCtrlDirectMode)) {
      if (m_lCount >= kModeWaits) return -1;
      Delay(10);
      ++m_lCount;
    }
  }
  // The sync byte is part of this call, so after a return of 0 the command code can follow at
  // once.
  return InitiateNewCommand() == -1 ? -1 : r;
}

int CL_PIC::StartCyclicTraffic() {
  m_lCount = 0;
  FlushRxFIFO();
  const uintptr_t ulBlock = Block();
  // While activation is disabled the link simply stays in direct mode, and that counts as success.
  if (ulBlock == 0 || !m_bEnableActivatingCyclicTraffic) return 0;
  Delay(100);
  if (CtrlState(ulBlock) & kCtrlDirectMode) {
    RegWindow(ulBlock).write16(kCtrlState, kStartCyclic);
    while ((CtrlState(ulBlock) & kCtrlDirectMode) && m_lCount < kModeWaits) {
      Delay(10);
      ++m_lCount;
    }
  }
  return 0;
}

int CL_PIC::ControlCyclicTrafficFunctionality(bool bEnable) {
  // Set before the call, because StartCyclicTraffic() does nothing while the flag is false.
  m_bEnableActivatingCyclicTraffic = bEnable;
  if (bEnable)
    StartCyclicTraffic();
  else
    StopCyclicTraffic();
  return 0;
}

int CL_PIC::SemTakePicCommunication(int lTag) {
  if (semTake(m_pSemPicCommunicationActiv, MsToTicks(kSemTimeoutMs)) != OK) {
    PIC_DEBUG("SemTakePicCommunication(%d): not obtained\n", lTag);
    return -1;
  }
  // A binary semaphore does not know its owner, so the task id is recorded; EndDirectModeCommand()
  // needs it to recognise the holder.
  m_tidPicCommunication = taskIdSelf();
  return 0;
}

int CL_PIC::SemGivePicCommunication(int) {
  // Cleared before the give: afterwards a waiting task may already have entered its own id, which
  // this would erase.
  m_tidPicCommunication = 0;
  return semGive(m_pSemPicCommunicationActiv) == OK ? 0 : -1;
}

int CL_PIC::BeginDirectModeCommand(int lTag) {
  if (SemTakePicCommunication(lTag) != 0) return -1;
  for (int i = 0; i < kStopAttempts; ++i) {
    // If every attempt fails, -1 is returned with the semaphore still held. The caller must
    // therefore call EndDirectModeCommand() after a failure too.
    if (StopCyclicTraffic() == 0) return 0;
    if (i + 1 < kStopAttempts) Delay(10);
  }
  PIC_DEBUG("BeginDirectModeCommand(%d): direct mode not entered\n", lTag);
  return -1;
}

int CL_PIC::EndDirectModeCommand(int lTag) {
  // A caller refused the semaphore must leave the holder's frame alone.
  if (m_tidPicCommunication == 0 || m_tidPicCommunication != taskIdSelf()) return -1;
  Delay(10);
  // Cyclic traffic resumes before the semaphore is given, so the next holder does not meet a mode
  // change of this task.
  StartCyclicTraffic();
  if (SemGivePicCommunication(lTag) != 0) return -1;
  return 0;
}

int CL_PIC::CommandFrame(E_Frame eOpening, const char* pcName, uint8_t ucCode, const uint8_t* pSend, size_t nSend,
                         uint8_t* pAnswer, size_t nAnswer, int lWaitMs, bool bCodeEcho) {
  PIC_DEBUG("ENTRY %s\n", pcName);
  // B opens and closes the bracket, S does neither, and the remaining kind opens it but leaves
  // direct mode and the semaphore to the caller for further frames. In each case the order is
  // sync, code, data, optional wait, answer, status.
  const bool bBracket = eOpening != E_Frame::S;
  const bool bClose = eOpening == E_Frame::B;
  int lTag = 0;
  if (bBracket) {
    lTag = ++m_lSemCount;
    // The sync byte has already gone out when this succeeds; only S has to send it separately.
    if (BeginDirectModeCommand(lTag) == -1) {
      EndDirectModeCommand(lTag);
      return -1;
    }
  } else if (InitiateNewCommand() != 0) {
    return -1;
  }
  // The code is sent in any case; bCodeEcho decides just whether a missing echo ends the frame
  // with -10.
  if (WriteByte(static_cast<char>(ucCode), -1) != 0 && bCodeEcho) {
    if (bClose) EndDirectModeCommand(lTag);
    return -10;
  }
  // Echo errors of data bytes are not evaluated here; the status byte at the end decides the
  // result.
  for (size_t i = 0; i < nSend; ++i) WriteByte(static_cast<char>(pSend[i]), static_cast<int>(i));
  if (m_bCommandDelay && lWaitMs > 0) Delay(lWaitMs);
  for (size_t i = 0; i < nAnswer; ++i) {
    char c = 0;
    // A byte that does not arrive leaves its place in the answer unchanged, which is why callers
    // zero the buffer first.
    if (ReadByte(&c, static_cast<int>(i)) == 0) pAnswer[i] = static_cast<uint8_t>(c);
  }
  char cStatus = 0;
  ReadByte(&cStatus, -1);
  if (bClose) EndDirectModeCommand(lTag);
  PIC_DEBUG("Status %s = 0x%X\n", pcName, static_cast<uint8_t>(cStatus));
  PIC_DEBUG("EXIT  %s\n", pcName);
  return static_cast<uint8_t>(cStatus) == kStatusOk ? 0 : -1;
}

// --- Failure bookkeeping ---------------------------------------------------

void CL_PIC::SetPICCommunicationFailed(short sCauses) {
  // Each cause has its own bits, so several failures can stand side by side: 1 and 2 together give
  // 3.
  m_sPICCommunicationFailed = static_cast<int16_t>(m_sPICCommunicationFailed | sCauses);
  if (CL_PICNeighbours::m_pfnUsvObjectConfigured != nullptr && CL_PICNeighbours::m_pfnUsvObjectConfigured() &&
      CL_PICNeighbours::m_pfnUsvSetStateAndFail != nullptr)
    CL_PICNeighbours::m_pfnUsvSetStateAndFail(tqPICFail, true);
}

void CL_PIC::ResetPICCommunicationFailed(short sCauses) {
  m_sPICCommunicationFailed = static_cast<int16_t>(m_sPICCommunicationFailed & ~sCauses);
  if (CL_PICNeighbours::m_pfnUsvObjectConfigured != nullptr && CL_PICNeighbours::m_pfnUsvObjectConfigured() &&
      CL_PICNeighbours::m_pfnUsvSetStateAndFail != nullptr)
    CL_PICNeighbours::m_pfnUsvSetStateAndFail(tqWatching, false);
}

void CL_PIC::PICErrorController(int lResult, short sCauses) {
  // Only -1 sets the causes. Any other result clears them, and only if they were all set, so the
  // UPS object is not called on every good cycle.
  if (lResult == -1) {
    SetPICCommunicationFailed(sCauses);
  } else if ((m_sPICCommunicationFailed & sCauses) == sCauses) {
    ResetPICCommunicationFailed(sCauses);
  }
}

// --- Slots of the operations built elsewhere -------------------------------

bool CL_PIC::IsNewPinOutActive() { return true; }
int CL_PIC::GetAkkuTestDelay_MS() { return 1000; }
int CL_PIC::ConfirmPower() {
  // Neither data nor answer bytes belong to this command, so the status byte alone gives the
  // result.
  return CommandFrame(E_Frame::B, "ConfirmPower", 0x22, nullptr, 0, nullptr, 0, 0, false);
}
int CL_PIC::ChassisFansOperatingMode(int) { return 0; }

