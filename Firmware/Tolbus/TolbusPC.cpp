/*
 * Runs one bus channel: it takes the channel's areas from the board FPGA, starts and stops the
 * bus, and turns the bus-error bit into diagnosis. The constructor enters the master in a table by
 * channel and in g_pTolbusPC; the evaluations linked at the end use the table, while start-up and
 * stop use g_pTolbusPC. m_wTolbusStateRegister is a copy of the error register shared with the
 * service channel, so it is refreshed with interrupts locked. Diagnosis messages from terminals
 * and encoders are taken over only if their object belongs to this master.
 */
#include "TolbusPC.h"

#include <cstdio>
#include <new>

#include "GlobalDebug.h"
#include "Kel7Identifizierbar.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "ObjVerwObjektContr.h"
#include "ObjVerwParNameContr.h"
#include "Quorvane.h"
#include "QuorvanePCErrorContr.h"
#include "QuorvanePCEventContr.h"
#include "QuorvanePCFpga.h"
#include "Tb6IOBasisContr.h"
#include "Tb6OutContr.h"
#include "TimeDiff.h"
#include "TolbusVQ5.h"
#include "Vez2Connector.h"
#include "intLib.h"
#include "regAccess.h"
#include "taskLib.h"

CL_TolbusPC* g_pTolbusPC = nullptr;

// The END_OF_ERROR_TABLE row closes the list; the remaining elements of the 32 are
// zero-initialised. A clock miss is entered as a blocking error, a loss of synchronism as a
// non-blocking one.
const UserError ERROR_TOLBUSPC_MAINERRORS[32] = {
    {CL_TolbusPC::kBitClockMiss, CL_TolbusPC::kCodeBusError, "clock miss", BLOCKING_ERROR, 1,
     GLOBAL_MSG_TYPE_DEFAULT},
    {CL_TolbusPC::kBitAsynchronous, CL_TolbusPC::kCodeBusError, "asynchronous", NON_BLOCKING_ERROR, 1,
     GLOBAL_MSG_TYPE_DEFAULT},
    {0, 0, nullptr, END_OF_ERROR_TABLE, 0, GLOBAL_MSG_TYPE_DEFAULT},
};

// Both pointers are filled in from elsewhere, so they are tested for null before each call in this
// class.
GLOBAL_SEAM_DEFINE(CL_TolbusPC, m_pfnMasterOf, "CL_TolbusVQ5ContrStatic", 23, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_TolbusPC, m_pfnResetDeviceDiagState, "CmpOrimTolbusPC", 15, E_SeamNeed::AtBootEnd);

namespace {

constexpr int kParIOReset = 0x05;
constexpr int kParState = 0x06;
constexpr int kParName = 0x07;
constexpr unsigned kNameSize = 41;
const Kel7ParMethode kNone = nullptr;

// Puts the type byte in front of a parameter number: par(0x77) is 0x53000077.
int par(int lId) { return CL_TolbusPC::kTyp | lId; }

// The master of each channel, the last constructed there.
CL_TolbusPC* s_apChannel[CL_TolbusPC::kChannels] = {};

// The start's stopwatch, for the trace.
CL_TimeDiff s_startWatch;

template <class... A>
void Trace(int lLine, const char* pcFormat, A... args) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(CL_TolbusPC::kDebugModule, 1, 8, static_cast<int>(0x80000000u), lLine, pcFormat,
                            args...);
}

// An object its device component makes has no type controller: the
// names of its parameters go to a table of its own, there before the
// diagnosis properties register theirs.
CL_Kel7ObjMitPar* WithNameTable(CL_Kel7ObjMitPar* p) {
  if (p->m_pObjVerwParNameContr == nullptr)
    p->m_pObjVerwParNameContr = new (std::nothrow) CL_ObjVerwParNameContr(CL_TolbusPC::kParAnzahl);
  return p;
}

// The channel of an instance byte (1 and 2), else -1.
int ChannelOf(S_LogicalAddress stLogAdr) {
  // Instance 0 is byte 1 and thus channel 0, instance 1 is byte 2 and channel 1. An instance of
  // 0xFFFFFFFF wraps to byte 0 and gives -1, like any other value.
  const uint32_t ulByte = stLogAdr.ulInstance + 1;
  return ulByte == 1 || ulByte == 2 ? static_cast<int>(ulByte - 1) : -1;
}

}  // namespace

// The order of the bases matters: CL_Kel7ObjMitPar is built first, so WithNameTable can already
// attach the name table to it while the arguments of CL_DiagProperties are evaluated. The service
// channel gets only the address of m_lState, whose own initialiser runs after the bases.
CL_TolbusPC::CL_TolbusPC(S_LogicalAddress stLogAdr)
    : CL_Kel7ObjMitPar(stLogAdr, kParAnzahl),
      CL_DiagProperties(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr), WithNameTable(this), true, 0,
                        0x7FFFFFFF, 0, par(0x77), "AD", "DiagClass", 0, 0x7FFFFFFF, 0, par(0x01), "AD", "DiagCode",
                        40, par(0x03), "AD", "DiagMsg", "", 15, par(0x79), "AD", "DiagExtMsg", "", par(0x78), "AD",
                        "DiagSource", static_cast<int>(0xFFFF0000u)),
      CL_TolbusServiceChannel(&m_lState),
      m_lChannel(ChannelOf(stLogAdr)) {
  m_pErrorControllerTolbusPC = new (std::nothrow) CL_ErrorController(ERROR_TOLBUSPC_MAINERRORS, GibLogAdr());
  // The master hands a bus error on to the terminals and encoders below it.
  m_bEnableSetDiagCodeToChildren = true;
  if (m_lChannel >= 0 && g_pQuorvanePCFpga != nullptr) {
    const CL_QuorvanePCFpga& f = *g_pQuorvanePCFpga;
    m_pTolbusRegister = m_lChannel == 0 ? f.m_pTolbus0Reg : f.m_pTolbus1Reg;
    m_pTolbusModulTransmit = m_lChannel == 0 ? f.m_pTolbus0DataTransmitReg : f.m_pTolbus1DataTransmitReg;
    m_pTolbusModulReceive = m_lChannel == 0 ? f.m_pTolbus0DataReceiveReg : f.m_pTolbus1DataReceiveReg;
  }
  // All three areas or none: if one is missing, the others are dropped too. This lets the bus
  // operations test m_pTolbusRegister alone.
  if (m_pTolbusRegister == nullptr || m_pTolbusModulTransmit == nullptr || m_pTolbusModulReceive == nullptr) {
    m_pTolbusRegister = nullptr;
    m_pTolbusModulTransmit = nullptr;
    m_pTolbusModulReceive = nullptr;
  }
  // Without the areas the binding fails and says so once.
  SetServiceChannelTransmitReceiveRef(
      m_pTolbusRegister != nullptr ? &m_pTolbusRegister->uwServiceControl : nullptr,
      m_pTolbusRegister != nullptr ? &m_pTolbusRegister->uwServiceStatus : nullptr,
      m_pTolbusModulTransmit != nullptr ? &m_pTolbusModulTransmit->ServiceDataModulDataTransmit[0] : nullptr,
      m_pTolbusModulReceive != nullptr ? &m_pTolbusModulReceive->ServiceDataModulDataTransmitReceive[0] : nullptr,
      this);
  RegisterParameters();
  if (m_lChannel >= 0) s_apChannel[m_lChannel] = this;
  // Set even for a master without a channel, so code that goes through g_pTolbusPC must still
  // expect null areas.
  g_pTolbusPC = this;
}

// The pointers are cleared only if they still name this object; a master constructed later on the
// same channel stays registered.
CL_TolbusPC::~CL_TolbusPC() {
  if (g_pTolbusPC == this) g_pTolbusPC = nullptr;
  if (m_lChannel >= 0 && s_apChannel[m_lChannel] == this) s_apChannel[m_lChannel] = nullptr;
  delete m_pErrorControllerTolbusPC;
  m_pErrorControllerTolbusPC = nullptr;
  delete m_pObjVerwParNameContr;
  m_pObjVerwParNameContr = nullptr;
}

void CL_TolbusPC::RegisterParameters() {
  RegisterIOReset(par(kParIOReset), this);
  Neu(new (std::nothrow) CL_Kel7Int32Par(JQ_STATE_STOPPED, JQ_STATE_RUNNING, JQ_STATE_STOPPED, par(kParState), "AD",
                                         "State", this, &m_lState, kNone, kNone, nullptr, nullptr));
  // The parameter works on the object's own name buffer, which GibName hands out as const; hence
  // the cast.
  Neu(new (std::nothrow) CL_Kel7StringPar(kNameSize, par(kParName), "ED", "Name", this, const_cast<char*>(GibName()),
                                          kNone, kNone, nullptr, nullptr));
}

CL_TolbusPC* CL_TolbusPC::ChannelMaster(int lChannel) {
  return lChannel >= 0 && lChannel < kChannels ? s_apChannel[lChannel] : nullptr;
}

volatile uint16_t* CL_TolbusPC::GetTolbusControlRef() {
  return m_pTolbusRegister != nullptr ? &m_pTolbusRegister->uwTolbusControl : nullptr;
}

volatile uint16_t* CL_TolbusPC::GetTolbusErrorRef() {
  return m_pTolbusRegister != nullptr ? &m_pTolbusRegister->uwTolbusError : nullptr;
}

// Tries up to kStartAttempts times to write the start word and accepts the bus as running once the
// error bit reads 0 after the delay. Without a register area each pass counts as failed with no
// access or delay, so the trace shows 3 failed attempts and the state ends as stopped.
int32_t CL_TolbusPC::StartTolbusBus() {
  m_lState = JQ_STATE_STARTING;
  s_startWatch.m_udlClockBegin = CL_TimeDiff::GetTsc64();
  bool bRunning = false;
  int32_t lFailed = 0;
  for (int i = 0; i < kStartAttempts && !bRunning; ++i) {
    if (m_pTolbusRegister == nullptr) {
      ++lFailed;
      continue;
    }
    regWrite16(&m_pTolbusRegister->uwTolbusControl, kControlStart);
    taskDelay(ClockRate() / 1000);
    if ((regRead16(&m_pTolbusRegister->uwTolbusError) & kErrorBus) == 0)
      bRunning = true;
    else
      ++lFailed;
  }
  s_startWatch.m_udlClockEnd = CL_TimeDiff::GetTsc64();
  Trace(__LINE__, "StartTolbusBus: %d ms, %d failed attempts\n", static_cast<int>(s_startWatch.GetClockDiffInMsINT()),
        static_cast<int>(lFailed));
  // A failed start says nothing here: the bus-error evaluation reports
  // the error the FPGA flags.
  m_lState = bRunning ? JQ_STATE_RUNNING : JQ_STATE_STOPPED;
  // Returned for a failed start as well; the outcome is in m_lState.
  return 0;
}

int32_t CL_TolbusPC::StopTolbusBus() {
  if (m_pTolbusRegister != nullptr) regWrite16(&m_pTolbusRegister->uwTolbusControl, kControlStop);
  return 0;
}

void CL_TolbusPC::AnalyzeTolbusRegisterNoRealModulTest() {
  if (m_pTolbusRegister != nullptr) {
    // The service channel consumes bit 7 of the same copy.
    const int lKey = intLock();
    m_wTolbusStateRegister = regRead16(&m_pTolbusRegister->uwTolbusError);
    intUnlock(lKey);
  }
  // Only the bus-error bit leads on from here; with other bits alone, the copy is refreshed and
  // neither state nor diagnosis changes.
  if (m_pErrorControllerTolbusPC == nullptr || (m_wTolbusStateRegister & kErrorBus) == 0) return;
  // Tested before InsertMsg enters the error, so the children are told when the clock miss is new
  // and not again on each evaluation while it stands.
  if (!m_pErrorControllerTolbusPC->TestState(kBitClockMiss)) SetDiagCodeToChildren(static_cast<int>(kBitClockMiss));
  m_pErrorControllerTolbusPC->InsertMsg(kBitClockMiss);
  m_lState = JQ_STATE_STOPPED;
}

// Without a terminal that has a real bus address, a bus error is not reported. The register copy
// is still refreshed, because the service channel reads it.
void CL_TolbusPC::AnalyzeTolbusRegister() {
  if (m_bRealBusAddrExist) {
    AnalyzeTolbusRegisterNoRealModulTest();
    return;
  }
  if (m_pTolbusRegister == nullptr) return;
  const int lKey = intLock();
  m_wTolbusStateRegister = regRead16(&m_pTolbusRegister->uwTolbusError);
  intUnlock(lKey);
}

void CL_TolbusPC::AnalyzeTolbusSyncToSercos() {
  // The error counts only while the Sercos side reports its sync state and a terminal with a real
  // bus address exists.
  if (CL_Quorvane::GetSercosSyncState() && m_bRealBusAddrExist && m_pErrorControllerTolbusPC != nullptr)
    m_pErrorControllerTolbusPC->InsertMsg(kBitAsynchronous);
}

// Hands out register indexes, not module indexes: the counter starts at 1, so four calls return 1,
// 2, 3 and 4 and leave it at 5. Further calls return -1 and change nothing.
int32_t CL_TolbusPC::GetNextFreeModulRegisterIndexandIncrease() {
  if (m_lTolbusModulTransmitReceiveRegisterIndex > kMaxModulSlots) return -1;
  return m_lTolbusModulTransmitReceiveRegisterIndex++;
}

// Steps the same counter but stops it at kMaxModulSlots: from 3 it goes to 4 and stays there. The
// value returned is the one after the step.
int32_t CL_TolbusPC::IncreaseModulRegisterIndex() {
  if (m_lTolbusModulTransmitReceiveRegisterIndex <= kMaxModulSlots - 1) ++m_lTolbusModulTransmitReceiveRegisterIndex;
  return m_lTolbusModulTransmitReceiveRegisterIndex;
}

int32_t CL_TolbusPC::SetRealBusAddrExist() {
  // Whether a terminal has a bus address of 1 to 99.
  m_bRealBusAddrExist = CL_TolbusVQ5ContrStatic::GetRealBusAddrExistS();
  return 0;
}

// These are the type bytes m_pfnMasterOf is asked about; a byte not listed here is treated in
// SetDiag as a message of the master itself.
bool CL_TolbusPC::Listed(uint8_t ucTypeByte) {
  switch (ucTypeByte) {
    case 0x0C:
    case 0x27:
    case 0x28:
    case 0x2B:
    case 0x2C:
    case 0x31:
    case 0x72:
      return true;
    default:
      return false;
  }
}

// Finds the object first, then asks m_pfnMasterOf for its master and compares that with this one.
// An unlisted type, an unset pointer or an unknown object gives false.
bool CL_TolbusPC::IsOwnVq5OrVqOut(int32_t lLogAdr) {
  const uint8_t ucTypeByte = static_cast<uint8_t>(static_cast<uint32_t>(lLogAdr) >> 24);
  if (!Listed(ucTypeByte) || m_pfnMasterOf == nullptr) return false;
  // The terminals and encoders belong to their device components, the
  // terminals' I/O objects to the registry's type controllers.
  S_LogicalAddress st = CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr);
  CL_Kel7ParZugriffe* pObj = CL_Vez2Connector::GetInstanzFromLogAddr(st, false);
  if (pObj == nullptr && g_pObjVerwObjektContr != nullptr) {
    // Keeping only the type byte gives the address of the type controller: 0x31000005 becomes
    // 0x31000000, the controller of the outputs, which is then asked for the object itself.
    const int32_t lType = static_cast<int32_t>(static_cast<uint32_t>(lLogAdr) & 0xFF000000u);
    if (CL_Kel7ParZugriffe* pContr = g_pObjVerwObjektContr->ErmittleInstanzVonLogAdr(lType))
      pObj = pContr->ErmittleInstanzVonLogAdr(lLogAdr);
  }
  if (pObj == nullptr) return false;
  return m_pfnMasterOf(ucTypeByte, pObj) == this;
}

void CL_TolbusPC::ResetDiagVez2() {
  if (m_pfnResetDeviceDiagState != nullptr)
    m_pfnResetDeviceDiagState(GibStLogAdr().ulInstance, kDeviceDiagState, false);
}

void CL_TolbusPC::ResetDiag() {
  ResetDiagVez2();
  CL_DiagProperties::ResetDiag();
  // A bus that stopped on a clock miss is started again by the reset. The error controller is
  // emptied only in ResetDiagEnd; emptying it ahead of this test would lose the restart.
  if (m_pErrorControllerTolbusPC != nullptr && m_pErrorControllerTolbusPC->TestState(kBitClockMiss)) StartTolbusBus();
}

void CL_TolbusPC::ResetDiagEnd() {
  if (m_pErrorControllerTolbusPC != nullptr) m_pErrorControllerTolbusPC->Reset();
}

// Messages from unlisted types pass straight to the base. For a listed type the base also gets the
// type address, for example 0x31000000 for type byte 0x31; if the object belongs to another
// master, the message is dropped.
void CL_TolbusPC::SetDiag(S_DiagMessage* pMsg) {
  if (pMsg == nullptr) return;
  const int32_t lSource = CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(pMsg->stSource);
  const uint8_t ucTypeByte = static_cast<uint8_t>(static_cast<uint32_t>(lSource) >> 24);
  if (!Listed(ucTypeByte)) {
    CL_DiagProperties::SetDiag(pMsg);
    return;
  }
  // A terminal's or encoder's message shows on its own channel only.
  if (IsOwnVq5OrVqOut(lSource)) CL_DiagProperties::SetDiag(pMsg, static_cast<int>(uint32_t{ucTypeByte} << 24));
}

void CL_TolbusPC::ResetIO() {
  if (g_pTb6OutContr != nullptr) g_pTb6OutContr->ResetIO();
}

int32_t CL_TolbusPC::ScanTolbusBus() {
  Trace(__LINE__, "ScanTolbusBus\n");
  return 0;
}

int32_t CL_TolbusPC::TestModul() {
  Trace(__LINE__, "TestModul channel %d\n", m_lChannel);
  return 0;
}

int32_t CL_TolbusPC::InitAfterNewObject() {
  Trace(__LINE__, "InitAfterNewObject 0x%x\n", static_cast<unsigned>(GibLogAdr()));
  return 0;
}

void CL_TolbusPC::Cycle() {}

void CL_TolbusPC::Show() {
  printf("CL_TolbusPC::Show\n");
  printf("m_bRealBusAddrExist: %s\n", m_bRealBusAddrExist ? "true" : "false");
  printf("m_pTolbusRegister: %p\n", static_cast<void*>(m_pTolbusRegister));
  if (m_pTolbusRegister != nullptr) {
    printf("m_pTolbusRegister->uwTolbusControl: %x\n", regRead16(&m_pTolbusRegister->uwTolbusControl));
    printf("m_pTolbusRegister->uwTolbusError: %x\n", regRead16(&m_pTolbusRegister->uwTolbusError));
    printf("m_pTolbusRegister->uwServiceControl: %x\n", regRead16(&m_pTolbusRegister->uwServiceControl));
    printf("m_pTolbusRegister->uwServiceStatus: %x\n", regRead16(&m_pTolbusRegister->uwServiceStatus));
  }
  printf("m_pTolbusModulTransmit: %p\n", static_cast<void*>(m_pTolbusModulTransmit));
  printf("m_pTolbusModulReceive: %p\n", static_cast<void*>(m_pTolbusModulReceive));
  printf("m_lTolbusModulTransmitReceiveRegisterIndex: %d\n",
         static_cast<int>(m_lTolbusModulTransmitReceiveRegisterIndex));
  // The copy from the last evaluation, which may differ from the live uwTolbusError printed above.
  printf("m_wTolbusStateRegister: %x\n", m_wTolbusStateRegister);
  printf("m_pErrorControllerTolbusPC: %p\n", static_cast<void*>(m_pErrorControllerTolbusPC));
  if (m_pErrorControllerTolbusPC != nullptr) m_pErrorControllerTolbusPC->ShowErrorController();
  fflush(stdout);
  CL_TolbusProtocol::Show();
  SCShow();
}

// ---------------------------------------------------------------------

int32_t CL_TolbusPCContr::InitAfterSetParFirst() {
  int32_t lResult = 0;
  // The terminals' module slots and cyclic transmit telegrams.
  CL_TolbusVQ5ContrStatic::SetVQModuleTransmitReceiveRegisterS();
  CL_TolbusVQ5ContrStatic::ConfigureModuleS();
  // The master in g_pTolbusPC is left out of the loop because the next statement asks it and keeps
  // its result. That also covers one without a channel, which the table does not hold.
  for (int c = 0; c < CL_TolbusPC::kChannels; ++c)
    if (CL_TolbusPC* p = CL_TolbusPC::ChannelMaster(c); p != nullptr && p != g_pTolbusPC) p->SetRealBusAddrExist();
  if (g_pTolbusPC != nullptr) lResult = g_pTolbusPC->SetRealBusAddrExist();
  // The terminals' I/O objects on their telegrams.
  tb6_io::InitControllers();
  // The terminals' firmware identification, then the bus, then enabling
  // and checking the terminals.
  CL_TolbusVQ5ContrStatic::TolbusInitBeforeJqStartS();
  // Must stay between the two terminal steps: the identification runs before the bus starts, the
  // enabling and checking after it.
  if (g_pTolbusPC != nullptr) g_pTolbusPC->StartTolbusBus();
  CL_TolbusVQ5ContrStatic::TolbusInitS();
  return lResult;
}

// ---------------------------------------------------------------------
// The board's evaluations and the controller's reset.

namespace {

// Each channel's bus-error bit goes to the master of that channel: the
// last constructed master may well own the other one.
void AnalyzeTolbusRegisterOfChannels(uint32_t ulBits) {
  // With ulBits 0x40000 only channel 1 is evaluated, with 0x60000 both are. A channel without a
  // master is skipped.
  for (int c = 0; c < CL_TolbusPC::kChannels; ++c)
    if ((ulBits & CL_TolbusPC::kFpgaBusError[c]) != 0)
      if (CL_TolbusPC* p = CL_TolbusPC::ChannelMaster(c)) p->AnalyzeTolbusRegister();
}

// One event bit for both channels: each master looks at its own status.
void TelegrammReceivedOfChannels() {
  for (int c = 0; c < CL_TolbusPC::kChannels; ++c)
    if (CL_TolbusPC* p = CL_TolbusPC::ChannelMaster(c)) p->TelegrammReceived();
}

void TolbusStop() {
  if (g_pTolbusPC != nullptr) g_pTolbusPC->StopTolbusBus();
}

}  // namespace

// These links are how the error and event evaluation, the controller's stop and the object
// registry reach the functions above.
GLOBAL_SEAM_LINK(CL_QuorvanePCErrorContrNeighbours, m_pfnAnalyzeTolbusRegister, &AnalyzeTolbusRegisterOfChannels);
GLOBAL_SEAM_LINK(CL_QuorvanePCEventContrNeighbours, m_pfnTelegrammReceived, &TelegrammReceivedOfChannels);
GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnTolbusStop, &TolbusStop);
GLOBAL_SEAM_LINK(CL_ObjVerwObjektContr, m_pfnTolbusInitAfterSetParFirst, &CL_TolbusPCContr::InitAfterSetParFirst);
