#include "IncInQuorvanePC.h"

#include <cstdio>
#include <new>

#include "Diag.h"
#include "ErrorController.h"
#include "Global.h"
#include "GlobalSeams.h"
#include "IncInContr.h"
#include "Kel7NumPar.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCErrors.h"
#include "QuorvanePCFpga.h"
#include "TolbusProtocol.h"
#include "TolbusVQ5Enc1Itf.h"
#include "intLib.h"
#include "regAccess.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

int32_t g_IncInQuorvanePCInitAfterPowerOnDelayMS = 40;
int32_t CL_IncInQuorvanePC::m_slEncCountOnQuorvaneCon = 0;

GLOBAL_SEAM_DEFINE(CL_IncInQuorvanePC, m_pfnIsIncOutOnVq5Activ, "incremental outputs on terminals", 14,
                   E_SeamNeed::WhenProviderBuilt);

namespace {

using Fpga = CL_QuorvanePCFpga;

constexpr uint32_t kBitTrack = 8;      // error bit: the encoder's signals out of range
constexpr uint32_t kBitPowerFail = 4;  // error bit: the input lost its power
constexpr uint32_t kTerminalNoAnswer = 3;
constexpr uint32_t kUsServiceInit = 8000;
constexpr uint32_t kUsServiceProgram = 200;
constexpr uint32_t kTypPhyGeb = 0x0C;

// Any child of the object's parent is a physical encoder.
bool PhyGebBeside(const CL_Kel7ParZugriffe* pObj) {
  const CL_Kel7ParZugriffe* pParent = pObj->GetObjParent();
  if (pParent == nullptr) return false;
  int alLogAdr[CL_Kel7ParZugriffe::kMaxChildrenLogAddr] = {};
  int32_t n = pParent->GetObjChildrenLogAddr(alLogAdr);
  if (n > CL_Kel7ParZugriffe::kMaxChildrenLogAddr) n = CL_Kel7ParZugriffe::kMaxChildrenLogAddr;
  for (int32_t i = 0; i < n; i++)
    if ((static_cast<uint32_t>(alLogAdr[i]) >> 24) == kTypPhyGeb) return true;
  return false;
}

int AsyncResetDiagEntry(_Vx_usr_arg_t a1) {
  reinterpret_cast<CL_IncInQuorvanePC*>(a1)->AsyncResetDiagCall();
  return 0;
}

}  // namespace

CL_IncInQuorvanePC::CL_IncInQuorvanePC(S_LogicalAddress stLogAdr) : CL_IncIn(stLogAdr) {
  m_pErrorController = new (std::nothrow) CL_ErrorController(ERROR_QUORVANE_PC, GibLogAdr());
  m_psemAsyncResetDiag = semBCreate(SEM_Q_FIFO, SEM_FULL);
  if (m_pErrorController == nullptr || m_psemAsyncResetDiag == nullptr)
    _assert_suspend("CL_IncInQuorvanePC: no memory for the error controller or the semaphore\n");
  m_lStatus = 0;
  if (m_pErrorController != nullptr) m_pErrorController->Reset();
  SchreibName(kTyp, "INC_IN");
  Neu(new (std::nothrow) CL_Kel7Uint8Par(0, 255, 0, par(0x86), "AD", "OldTrackStatus", this, &m_ucOldStatusZeroTrak,
                                         nullptr, nullptr, nullptr, nullptr));
  CL_IncInContr::Enter(this);
}

CL_IncInQuorvanePC::~CL_IncInQuorvanePC() {
  CL_IncInContr::Leave(this);
  // A re-initialisation still running holds the semaphore: wait for it.
  if (m_psemAsyncResetDiag != nullptr) {
    semTake(m_psemAsyncResetDiag, WAIT_FOREVER);
    semDelete(m_psemAsyncResetDiag);
  }
  delete m_pErrorController;
}

int CL_IncInQuorvanePC::TickRate() {
  const int lRate = QuorvaneSysClkRate(sysClkRateGet());
  return lRate > 0 ? lRate : sysClkRateGet();
}

int CL_IncInQuorvanePC::TicksOfMs(int32_t lMs) {
  return static_cast<int>(static_cast<int64_t>(TickRate()) * lMs / 1000);
}

int32_t CL_IncInQuorvanePC::InitAfterSetPar() {
  m_lState = 1;
  // On the board the checks are programmed only once it is settled whose
  // the master-encoder input is.
  if (m_pQuorvane != nullptr) {
    InitBoard();
  } else {
    CL_IncIn::InitAfterSetPar();
    if (m_pTolbusVQ5Enc1 != nullptr) InitTerminal();
  }
  taskDelay(TickRate() / 50);
  m_lState = m_lStatus == 0 ? 3 : 0;
  return 0;
}

void CL_IncInQuorvanePC::InitBoard() {
  const RegWindow enc(Fpga::GetMasterEncReg());
  const bool bSinCos = enc && (enc.read32(Fpga::kMasterEncStatus) & 0x1) != 0;
  // The input is another's when a physical encoder beside this one has
  // its sine/cosine encoder there, or an input before this one took it:
  // this one then switches itself off and leaves the block as the owner
  // set it, or the owner would lose its configuration word and counter.
  m_bBoardOfAnother = !m_bHoldsBoardInput && ((bSinCos && PhyGebBeside(this)) || m_slEncCountOnQuorvaneCon != 0);
  // Without the master-encoder block (hardware type 1 has none) the input
  // is one without module: nothing may be bound to a block that is not there.
  if (enc && !bSinCos) {
    if (!m_bBoardOfAnother) {
      const int iLock = intLock();
      enc.write32(Fpga::kMasterEncConfig, 2);
      intUnlock(iLock);
    }
    taskDelay(TicksOfMs(g_IncInQuorvanePCInitAfterPowerOnDelayMS));
    SetRegisterAddress(reinterpret_cast<volatile uint16_t*>(enc.base() + Fpga::kMasterEncInc));
  } else if (m_bEnable == 1) {
    if (g_pDiag != nullptr) g_pDiag->InsertMsg(236, GibStLogAdr());
    m_lStatus = -1007;
  }
  if (m_bBoardOfAnother) {
    m_bEnable = 0;
  } else if (m_bEnable == 1) {
    m_slEncCountOnQuorvaneCon = 1;
    m_bHoldsBoardInput = true;
  }
  CL_IncIn::InitAfterSetPar();
  if (enc && !m_bBoardOfAnother) enc.write32(Fpga::kMasterEncInc, 0);
  taskDelay(TickRate() / 100);
  const RegWindow err(Fpga::GetErrorReg());
  if (err) (void)err.read32(Fpga::kErrorValue);
  Reset();
}

bool CL_IncInQuorvanePC::IncOutOnTerminal() const {
  return m_pfnIsIncOutOnVq5Activ != nullptr && m_pfnIsIncOutOnVq5Activ(m_pTolbusVQ5Enc1->GetBusAddr());
}

bool CL_IncInQuorvanePC::TerminalUsable() const {
  return m_pTolbusVQ5Enc1 != nullptr && m_pTolbusVQ5Enc1->TestIsRealBusAddr() && m_pTolbusVQ5Enc1->HasMaster();
}

void CL_IncInQuorvanePC::InitTerminal() {
  CL_TolbusVQ5Enc1Itf* pT = m_pTolbusVQ5Enc1;
  const int32_t n = static_cast<int32_t>(m_ulNummer);
  if (pT->HasMaster()) {
    const ULONG ulStart = tickGet();
    const ULONG ulLimit = static_cast<ULONG>(TicksOfMs(149));
    while (pT->GetState() <= 0 && tickGet() - ulStart <= ulLimit) taskDelay(1);
  }
  SetCheckOff(m_bCheckOff != 0);
  SetCheckOffZeroTrack(m_bCheckOffZeroTrack != 0);
  if (!pT->TestIsRealBusAddr() || !pT->HasMaster() || m_bEnable != 1) {
    m_lStatus = -1106;
    return;
  }
  uint8_t ucStatus = 0;
  if (pT->GetEnc1StatusReg1(&ucStatus, kUsServiceInit) != 0) {
    if (CL_ErrorController* pErr = pT->GetErrorController())
      pErr->InsertMsg(kTerminalNoAnswer, "M=%d n.res SC", static_cast<int>(pT->GetBusAddr()));
    if (m_pErrorController != nullptr) m_pErrorController->InsertMsg(kBitTrack);
    m_lStatus = -1007;
    return;
  }
  pT->m_ucStatusReg1 = ucStatus;
  if (CL_TolbusProtocol::GetEnc1SinCosDetected(ucStatus, n)) {
    if (m_bEnable == 1) {
      if (g_pDiag != nullptr) g_pDiag->InsertMsg(272, GibStLogAdr(), "IncIn<-PEnc");
      if (m_pErrorController != nullptr) m_pErrorController->InsertMsg(kBitTrack);
      m_lStatus = -1007;
    }
    if (PhyGebBeside(this)) m_bEnable = 0;
    return;
  }
  bool bPower = CL_TolbusProtocol::GetEnc1PowerOk(ucStatus, n);
  if (IncOutOnTerminal() && n == 3) {
    bPower = false;
  } else {
    const ULONG ulStart = tickGet();
    const ULONG ulLimit = static_cast<ULONG>(TicksOfMs(9));
    bool bFailed = false;
    while (bPower && !bFailed && tickGet() - ulStart <= ulLimit) {
      bFailed = pT->GetEnc1StatusReg1(&ucStatus, kUsServiceInit) != 0;
      if (!bFailed) {
        pT->m_ucStatusReg1 = ucStatus;
        bPower = CL_TolbusProtocol::GetEnc1PowerOk(ucStatus, n);
      }
      taskDelay(1);
    }
  }
  volatile uint16_t* puwCounter = pT->GetEnc1IncCounterRef(n);
  if (bPower) {
    uint16_t uwContr = 0;
    if (pT->GetEnc1ContrRegIncInIncOutSave(&uwContr, kUsServiceInit) == 0 &&
        !CL_TolbusProtocol::GetEnc1Activ(uwContr, n)) {
      if (g_pDiag != nullptr) g_pDiag->InsertMsg(272, GibStLogAdr(), "IncIn<-IncIn");
      if (m_pErrorController != nullptr) m_pErrorController->InsertMsg(kBitTrack);
      m_lStatus = -1107;
    } else {
      // Found already switched on as an incremental input: its counter
      // must be bound too, or the input would run without counting.
      SetRegisterAddress(puwCounter);
    }
    return;
  }
  uint16_t uwContr = 0;
  const uint16_t uwMask = static_cast<uint16_t>(CL_TolbusProtocol::SetEnc1IncActiv(uwContr, true, n) |
                                                CL_TolbusProtocol::SetEnc1IncType(uwContr, 0, n));
  pT->ResetEnc1ContrRegIncInIncOut(uwContr, uwMask, kUsServiceInit);
  taskDelay(TicksOfMs(g_IncInQuorvanePCInitAfterPowerOnDelayMS));
  // Switched on, the channel is powered: the terminal's copy of status
  // register 1 still holds the power bit read before, and the power
  // check of every later error evaluation reads that copy (the terminal
  // refreshes it only with a power or track error of its own). Input 3
  // beside an output has no power check.
  if (!(IncOutOnTerminal() && n == 3) && pT->GetEnc1StatusReg1(&ucStatus, kUsServiceInit) == 0)
    pT->m_ucStatusReg1 = ucStatus;
  SetRegisterAddress(puwCounter);
}

void CL_IncInQuorvanePC::ChangeConfig(uint32_t ulMask, bool bSet) {
  const RegWindow enc(Fpga::GetMasterEncReg());
  if (!enc || m_bBoardOfAnother) return;
  const int iLock = intLock();
  const uint32_t ul = enc.read32(Fpga::kMasterEncConfig);
  enc.write32(Fpga::kMasterEncConfig, bSet ? (ul | ulMask) : (ul & ~ulMask));
  intUnlock(iLock);
}

void CL_IncInQuorvanePC::SetErrorEnable(uint32_t ulMask, bool bSet) {
  const RegWindow err(Fpga::GetErrorReg());
  if (!err || m_bBoardOfAnother) return;
  const int iLock = intLock();
  const uint32_t ul = err.read32(Fpga::kErrorEnable);
  err.write32(Fpga::kErrorEnable, bSet ? (ul | ulMask) : (ul & ~ulMask));
  intUnlock(iLock);
}

int32_t CL_IncInQuorvanePC::SetCheckOff(bool b) {
  m_bCheckOff = b ? 1 : 0;
  if (m_pQuorvane != nullptr) {
    SetErrorEnable(Fpga::kErrorMasterEncTrack, !b);
  } else if (TerminalUsable()) {
    uint16_t uw = 0;
    const uint16_t uwMask =
        CL_TolbusProtocol::SetEnc1IncTrackErrorActiv(uw, !b, static_cast<int32_t>(m_ulNummer));
    m_pTolbusVQ5Enc1->ResetEnc1ContrRegIncInIncOut(uw, uwMask, kUsServiceProgram);
  }
  return 0;
}

int32_t CL_IncInQuorvanePC::SetCheckOffZeroTrack(bool b) {
  m_bCheckOffZeroTrack = b ? 1 : 0;
  if (m_pQuorvane != nullptr) {
    ChangeConfig(0x10, !b);
  } else if (TerminalUsable()) {
    uint8_t uc = 0;
    const uint8_t ucMask = CL_TolbusProtocol::SetEnc1ZeroTrackContr(uc, !b, static_cast<int32_t>(m_ulNummer));
    m_pTolbusVQ5Enc1->SetEnc1ContrRegZeroTrackContr(uc, ucMask, kUsServiceProgram);
  }
  return 0;
}

int32_t CL_IncInQuorvanePC::SetZeroTrackStart(bool b) {
  if (b) {
    m_bZeroTrackStart = 1;
  } else {
    m_bZeroTrackDetected = 0;
    m_bZeroTrackStart = 0;
  }
  if (m_pQuorvane != nullptr) {
    const int iLock = intLock();
    ChangeConfig(0x8, b);
    if (!b) m_ucOldStatusZeroTrak = 0;
    intUnlock(iLock);
  } else if (TerminalUsable()) {
    uint16_t uw = 0;
    const uint16_t uwMask = CL_TolbusProtocol::SetEnc1IncZeroTrackActiv(uw, b, static_cast<int32_t>(m_ulNummer));
    m_pTolbusVQ5Enc1->ResetEnc1ContrRegIncInIncOut(uw, uwMask, kUsServiceProgram);
    if (!b) m_ucOldStatusZeroTrak = 0;
  }
  return 0;
}

bool CL_IncInQuorvanePC::GetZeroTrackDetected() {
  if (m_pTolbusVQ5Enc1 != nullptr) {
    CL_TolbusVQ5Enc1Itf* pT = m_pTolbusVQ5Enc1;
    const int32_t n = static_cast<int32_t>(m_ulNummer);
    if (pT->TestIsRealBusAddr() && CL_TolbusProtocol::GetEnc1ZeroTrack(pT->m_ucStatusReg2, n)) {
      m_bZeroTrackDetected = 1;
      if (pT->HasMaster()) {
        uint16_t uw = 0;
        const uint16_t uwMask = CL_TolbusProtocol::SetEnc1IncZeroTrackActiv(uw, false, n);
        pT->ResetEnc1ContrRegIncInIncOut(uw, uwMask, kUsServiceProgram);
      }
    }
  } else if (m_pQuorvane != nullptr) {
    const RegWindow ev(Fpga::GetEventReg());
    if (ev && (ev.read32(0) & Fpga::kEventMasterEncZeroTrack) != 0) m_bZeroTrackDetected = 1;
  }
  return m_bZeroTrackDetected != 0;
}

void CL_IncInQuorvanePC::ResetDiag() {
  CL_IncIn::ResetDiag();
  if (m_pErrorController != nullptr) m_pErrorController->Reset();
  m_lStatus = 0;
  if (m_pTolbusVQ5Enc1 == nullptr) {
    // An input without counter must not report running.
    if (m_puwCounter != nullptr) m_lState = 3;
    return;
  }
  if (m_lState != 0) {
    m_lState = 3;
    return;
  }
  // Before its first start-up (an Enable written with the parameters) the
  // start-up is still to come: a second one beside it would program the
  // same input twice at once.
  if (m_ucTrackEnable == 0) return;
  if (taskSpawn("IncPhyGeb_Async", 101, VX_FP_TASK, 10000, reinterpret_cast<FUNCPTR>(&AsyncResetDiagEntry),
                reinterpret_cast<_Vx_usr_arg_t>(this)) == TASK_ID_ERROR)
    printf("CL_IncInQuorvanePC 0x%x: no task for the re-initialisation\n", static_cast<unsigned>(GibLogAdr()));
}

bool CL_IncInQuorvanePC::AsyncResetDiagSaveBegin() {
  if (m_psemAsyncResetDiag == nullptr) return false;
  return semTake(m_psemAsyncResetDiag, 10 * TickRate()) == OK;
}

void CL_IncInQuorvanePC::AsyncResetDiagSaveEnd() { semGive(m_psemAsyncResetDiag); }

void CL_IncInQuorvanePC::AsyncResetDiagCall() {
  // One that waited 10 s behind another gives up: the one running
  // re-initialises the same input.
  if (!AsyncResetDiagSaveBegin()) {
    printf("CL_IncInQuorvanePC 0x%x: re-initialisation given up, another still runs\n",
           static_cast<unsigned>(GibLogAdr()));
    return;
  }
  AsyncResetDiag();
  AsyncResetDiagSaveEnd();
}

void CL_IncInQuorvanePC::ProcessTrackStatusQuorvane() {
  if (m_bEnable == 0 || (m_lState != 2 && m_lState != 3) || m_pTolbusVQ5Enc1 != nullptr) return;
  ProcessTrackStatus();
  if (m_pErrorController != nullptr) m_pErrorController->InsertMsg(kBitTrack);
}

void CL_IncInQuorvanePC::ProcessTrackStatusVq5() {
  CL_TolbusVQ5Enc1Itf* pT = m_pTolbusVQ5Enc1;
  if (m_bEnable == 0 || pT == nullptr || pT->GetState() != 3 || (m_lState != 2 && m_lState != 3) ||
      !pT->TestIsRealBusAddr() ||
      !CL_TolbusProtocol::GetEnc1TrackError(pT->m_ucStatusReg1, static_cast<int32_t>(m_ulNummer)))
    return;
  ProcessTrackStatus();
  if (m_pErrorController != nullptr) m_pErrorController->InsertMsg(kBitTrack);
}

void CL_IncInQuorvanePC::ProcessPowerStatus() {
  CL_TolbusVQ5Enc1Itf* pT = m_pTolbusVQ5Enc1;
  if (m_bEnable == 0 || pT == nullptr || !pT->TestIsRealBusAddr() || pT->GetState() != 3 ||
      (m_lState != 2 && m_lState != 3))
    return;
  const int32_t n = static_cast<int32_t>(m_ulNummer);
  const bool bOk = CL_TolbusProtocol::GetEnc1PowerOk(pT->m_ucStatusReg1, n);
  if (IncOutOnTerminal() && n == 3) return;
  if (bOk || !pT->GetTolbusActiv()) return;
  ProcessTrackStatus();
  if (m_pErrorController != nullptr) {
    m_pErrorController->InsertMsg(kBitPowerFail, "PowerFail");
    m_pErrorController->InsertMsg(kBitTrack);
  }
}

void CL_IncInQuorvanePC::SetDiagCodeToChildren(int lDiagCode) {
  if (lDiagCode != 0 && lDiagCode != 1 && lDiagCode != 3) return;
  if (m_pTolbusVQ5Enc1 == nullptr || !m_pTolbusVQ5Enc1->TestIsRealBusAddr()) return;
  m_lState = 0;
  if (m_pErrorController != nullptr) m_pErrorController->InsertMsg(kBitTrack);
  ProcessTrackStatus();
}

void CL_IncInQuorvanePC::Show() {
  CL_IncIn::Show();
  printf("CL_IncInQuorvanePC::Show\n==================================\n");
  const RegWindow enc(Fpga::GetMasterEncReg());
  if (enc)
    printf("lConfig 0x%x lStatus 0x%x lInc 0x%x\n", enc.read32(Fpga::kMasterEncConfig),
           enc.read32(Fpga::kMasterEncStatus), enc.read32(Fpga::kMasterEncInc));
  else
    printf("no master-encoder block\n");
  printf("m_slEncCountOnQuorvaneCon %d m_lStatus %d m_pErrorController %p m_psemAsyncResetDiag %p\n",
         m_slEncCountOnQuorvaneCon, m_lStatus, static_cast<void*>(m_pErrorController),
         static_cast<void*>(m_psemAsyncResetDiag));
}
