/*
 * Takes a bus terminal from slot assignment to error reporting and applies these phases to the
 * configured terminals. A terminal is first bound to an FPGA slot or, with a virtual address, to
 * memory of its own; then its telegrams are configured, its firmware is read through the master's
 * service channel, and it is enabled and checked. Later calls evaluate its error word. m_lState,
 * m_bTolbusActiv and m_bDuplicate carry the outcome from one phase to the next, and faults go to
 * the terminal's own error controller.
 */
#include "TolbusVQ5.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Kel7Bit16Par.h"
#include "Kel7BitPar.h"
#include "Kel7Identifizierbar.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "ObjVerwParNameContr.h"
#include "Quorvane.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCErrorContr.h"
#include "QuorvanePCFpga.h"
#include "TolbusPC.h"
#include "TolbusParBusAddr.h"
#include "Vez2.h"
#include "Vez2Connector.h"
#include "regAccess.h"
#include "sysLib.h"
#include "taskLib.h"

// The row marked END_OF_ERROR_TABLE closes the list, and the rest of the 32 entries are zero. A
// row for a new error bit belongs before it.
const UserError ERROR_JQ_VQ5_MAIN_ERRORS[32] = {
    {CL_TolbusVQ5::kBitType, 271, nullptr, BLOCKING_ERROR, 2, GLOBAL_MSG_TYPE_DEFAULT},
    {CL_TolbusVQ5::kBitCheck, 271, nullptr, BLOCKING_ERROR, 3, GLOBAL_MSG_TYPE_DEFAULT},
    {CL_TolbusVQ5::kBitWarning, 273, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT},
    {CL_TolbusVQ5::kBitCyclic, 246, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT},
    {CL_TolbusVQ5::kBitSync, 246, nullptr, NON_BLOCKING_ERROR, 1, static_cast<E_GlobalMsgType>(0x4000)},
    // A second terminal configured at the bus address of another.
    {CL_TolbusVQ5::kBitTwice, 271, nullptr, BLOCKING_ERROR, 3, GLOBAL_MSG_TYPE_DEFAULT},
    {0, 0, nullptr, END_OF_ERROR_TABLE, 0, GLOBAL_MSG_TYPE_DEFAULT},
};

const uint32_t g_arrTolbusVq5ConnectorTypes[3] = {0x8072, 0x802B, 0x802C};

namespace {

const Kel7ParMethode kNone = nullptr;

// The packed generic address: type byte 0x56, instance + 1 in bits 16-23.
int32_t GenericLogAdr(S_LogicalAddress st) {
  return CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(
      CL_Vez2Connector::CreatExtLogicalAddress(CL_TolbusVQ5::kGenericModuleType, st.ulInstance, 0));
}

// Never below 1, because a delay of 0 ticks would not wait. A rate of 1000 gives 1 tick; a rate of
// 60 gives 60/1000 = 0 and is raised to 1. The controller object's rate goes before the operating
// system's.
int ClockTicksPerMs() {
  const int lRate = g_pQuorvane != nullptr ? g_pQuorvane->GetSysClkRate() : 0;
  const int lTicks = (lRate > 0 ? lRate : sysClkRateGet()) / 1000;
  return lTicks > 0 ? lTicks : 1;
}

// The highest real bus address of a terminal type on a hardware type.
int32_t MaxRealBusAddress(int32_t lLogAdr) {
  if (GetHwType() == GLOBAL_HW_TYPE_0) return 90;
  // The type is the top byte of the logical address: 0x2B000000 gives 0x2B and so 4. The unsigned
  // cast keeps an address with its top bit set from being shifted as a negative number.
  switch (static_cast<uint32_t>(lLogAdr) >> 24) {
    case 0x2B:
      return 4;
    case 0x2C:
      return 1;
    default:
      return 0;
  }
}

}  // namespace

// ---------------------------------------------------------------------

void CL_TolbusVQ5Config::EnableVQ5Module() {
  // Read, changed and written back, so that the error mask bits held in the same word survive.
  if (m_puwVQ5Config != nullptr) regWrite16(m_puwVQ5Config, static_cast<uint16_t>(regRead16(m_puwVQ5Config) | kEnable));
}

void CL_TolbusVQ5Config::DisableVQ5Module() {
  if (m_puwVQ5Config != nullptr)
    regWrite16(m_puwVQ5Config, static_cast<uint16_t>(regRead16(m_puwVQ5Config) & ~kEnable));
}

// Reads the word back from its place instead of remembering the last write, so SetActiveBit can
// tell whether the enable bit has really been taken.
bool CL_TolbusVQ5Config::IsModuleActiv() const {
  return m_puwVQ5Config != nullptr && (regRead16(m_puwVQ5Config) & kEnable) != 0;
}

// Bits are only added. A mask bit set by an earlier call stays set, and bits outside kErrorMask
// are ignored, so the enable bit cannot be touched from here.
void CL_TolbusVQ5Config::SetVQ5ErrorMask(uint16_t uwMask) {
  if (m_puwVQ5Config != nullptr)
    regWrite16(m_puwVQ5Config, static_cast<uint16_t>(regRead16(m_puwVQ5Config) | (uwMask & kErrorMask)));
}

uint16_t CL_TolbusVQ5Config::GetVQ5Config() const {
  return m_puwVQ5Config != nullptr ? regRead16(m_puwVQ5Config) : 0;
}

uint16_t CL_TolbusVQ5Error::GetVQ5ErrorWord() const {
  // Only the defined bits: the rest of a word from the bus means nothing.
  return m_puwVQ5Error != nullptr ? static_cast<uint16_t>(regRead16(m_puwVQ5Error) & kDefined) : 0;
}

// ---------------------------------------------------------------------

CL_Kel7ObjMitPar* CL_TolbusVQ5::OwnNameTable(CL_Kel7ObjMitPar* p, int32_t lParAnzahl) {
  if (p->m_pObjVerwParNameContr == nullptr)
    p->m_pObjVerwParNameContr = new (std::nothrow) CL_ObjVerwParNameContr(lParAnzahl);
  return p;
}

// bDiagOwnAddress selects the address under which diagnosis messages run: the terminal's own
// lLogAdr, or the generic one built from the instance number.
CL_TolbusVQ5::CL_TolbusVQ5(S_LogicalAddress stLogAdr, int32_t lParAnzahl, int32_t lMaxTel, int32_t lLogAdr,
                           bool bDiagOwnAddress)
    : CL_Kel7ObjMitPar(stLogAdr, CL_Vez2Connector::CreatExtLogicalAddress(kGenericModuleType, stLogAdr.ulInstance, 0),
                       lParAnzahl),
      CL_TolbusProtocol(lMaxTel),
      CL_DiagProperties(bDiagOwnAddress ? lLogAdr : GenericLogAdr(stLogAdr), OwnNameTable(this, lParAnzahl), true, 0,
                        0x7FFFFFFF, 0, par(kParDiagClass), "AD", "DiagClass", 0, 0x7FFFFFFF, 0, par(kParDiagCode),
                        "AD", "DiagCode", 40, par(kParDiagMsg), "AD", "DiagMsg", "", 15, par(kParDiagExtMsg), "AD",
                        "DiagExtMsg", "", par(kParDiagSource), "AD", "DiagSource", static_cast<int>(0xFFFF0000u)),
      m_lMaxTel(m_lMaxTelCount) {
  m_lMaxRealBusAddress = MaxRealBusAddress(lLogAdr);
  // A failed allocation leaves null here instead of throwing, so the methods below test the
  // pointer before they report.
  m_pErrorControllerVq5Main = new (std::nothrow) CL_ErrorController(ERROR_JQ_VQ5_MAIN_ERRORS, lLogAdr);
  m_bEnableSetDiagCodeToChildren = true;
}

CL_TolbusVQ5::~CL_TolbusVQ5() {
  FreeVirtual();
  delete m_pErrorControllerVq5Main;
  m_pErrorControllerVq5Main = nullptr;
  delete m_pObjVerwParNameContr;
  // The table pointer belongs to a base class whose destructor runs after this body, so it must
  // not be left pointing at freed memory.
  m_pObjVerwParNameContr = nullptr;
}

// Frees what the terminal allocated for a virtual address. FPGA slot addresses are not kept in
// these arrays, so they cannot be deleted by mistake. Unused entries are null, which delete
// accepts, and a second call returns at once.
void CL_TolbusVQ5::FreeVirtual() {
  if (!m_bVirtualOwned) return;
  for (int j = 0; j < kMaxTelegrams; ++j) {
    delete m_apVirtualTransmit[j];
    delete m_apVirtualReceive[j];
    m_apVirtualTransmit[j] = m_apVirtualReceive[j] = nullptr;
  }
  delete m_puwVirtualConfig;
  delete m_puwVirtualError;
  m_puwVirtualConfig = m_puwVirtualError = nullptr;
  m_bVirtualOwned = false;
}

// Registers the parameters common to the terminal types. The pointers kept beside Neu let
// SetFailSavePar and CheckLastModule reach their parameter without a search. FailSave is written
// through SetFailSavePar, because its bit may have to go into several telegrams.
void CL_TolbusVQ5::RegisterBaseParameter() {
  auto* pFailSave = new (std::nothrow)
      CL_Kel7Bit16Par(kFailSaveBit, false, par(kParFailSave), "EF", "FailSave", this, kNone,
                      Kel7Methode(&CL_TolbusVQ5::SetFailSavePar), nullptr, this);
  Neu(pFailSave);
  m_pFailSave = pFailSave;
  auto* pLast = new (std::nothrow)
      CL_Kel7BitPar(0, false, par(kParLastModule), "AD", "LastModule", this, kNone, kNone, nullptr, nullptr);
  Neu(pLast);
  m_pLastModule = pLast;
  Neu(new (std::nothrow) CL_TolbusParBusAddr(kMinBusAddr, kMaxBusAddr, kDefaultBusAddr, par(kParBusAddr), "ER",
                                             "BusAddr", this, &m_lBusAddr, &m_lMaxRealBusAddress));
  auto* pFw = new (std::nothrow)
      CL_Kel7StringPar(kFwVersionSize, par(kParFwVersion), "AK", "FW_Version", this, m_acFwVersion, kNone, kNone,
                       nullptr, nullptr);
  Neu(pFw);
  m_pKel7StringParFW_Version = pFw;
  Neu(new (std::nothrow) CL_Kel7Uint16Par(0, 0xFFFF, 0, par(kParModulStatus), "AD", "ModulStatus", this,
                                          &m_uwVQ5ModuleStatus, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Int32Par(VQ_STATE_NOT_OPERATIONAL, VQ_STATE_OPERATIONAL, VQ_STATE_NOT_OPERATIONAL,
                                         par(kParState), "AD", "State", this, &m_lState, kNone, kNone, nullptr,
                                         nullptr));
  Neu(new (std::nothrow) CL_Kel7StringPar(kNameSize, par(kParName), "ED", "Name", this, const_cast<char*>(GibName()),
                                          kNone, kNone, nullptr, nullptr));
}

// Decides between bus and memory throughout this class. The limit is a class constant; the smaller
// limit per terminal type in m_lMaxRealBusAddress is passed to the BusAddr parameter.
bool CL_TolbusVQ5::TestIsRealBusAddr() { return m_lBusAddr >= kMinBusAddr && m_lBusAddr <= kMaxRealBusAddr; }

// Null when the parent is missing or is not a bus master, so callers have to test the result.
CL_TolbusPC* CL_TolbusVQ5::GetMaster() const { return dynamic_cast<CL_TolbusPC*>(GetObjParent()); }

CL_ErrorController* CL_TolbusVQ5::GetFatherErrorControllerRef() const {
  CL_TolbusPC* p = GetMaster();
  return p != nullptr ? p->GetTolbusPCErrorControllerRef() : nullptr;
}

// The fail-save bit is part of the type field, in word 1 of the transmit telegram. Telegram 0 is
// the place the parameter normally points to.
volatile uint16_t* CL_TolbusVQ5::GetFailSafeRef() {
  CL_TolbusTelegramStruct* p = m_pTransmitTelegramStruct[0];
  return p != nullptr ? p->GetTypeLengthFieldRef() : nullptr;
}

// Sets the address both on the object and on the parameter instance, where there is one. A
// terminal with a virtual address keeps its parameters where they are, and the answer is 0 all the
// same.
int32_t CL_TolbusVQ5::ReSetParAddr(int lLogAdr, void* pAddr) {
  if (!TestIsRealBusAddr()) return 0;
  SetzeParAdr(lLogAdr, pAddr);
  if (CL_Kel7Par* p = ErmittleParInstanz(lLogAdr)) p->SetParAdr(pAddr);
  return 0;
}

int32_t CL_TolbusVQ5::ReSetBitNumber(int lLogAdr, int lBit) {
  if (CL_Kel7Par* p = ErmittleParInstanz(lLogAdr)) p->SetBitnummer(lBit);
  return 0;
}

// Clears word by word through the register layer, because a plain memory clear could use other
// access widths than the 16 bits the FPGA area allows. 32 bytes take 16 writes; an odd last byte
// would be left alone.
void CL_TolbusVQ5::BZero16Bit(void* pData, int32_t lBytes) {
  if (pData == nullptr) return;
  auto* puw = static_cast<volatile uint16_t*>(pData);
  for (int32_t i = 0; i < lBytes / 2; ++i) regWrite16(puw + i, 0);
}

uint16_t CL_TolbusVQ5::GetVQ5ModuleState(int32_t) const { return GetVQ5ErrorWord(); }

// Both arrays need at least m_lMaxTel entries. Entries may be null, as they are when the master
// has no register area.
void CL_TolbusVQ5::SetModuleTransmitReceiveRef(volatile uint16_t* puwConfig, volatile uint16_t* puwError,
                                               QUORVANE_P_C_FPGA_TOLBUS_DATA_tag** ppTransmit,
                                               QUORVANE_P_C_FPGA_TOLBUS_DATA_tag** ppReceive) {
  SetConfigRef(puwConfig);
  SetErrorRef(puwError);
  for (int32_t j = 0; j < m_lMaxTel; ++j) SetTransmitReceiveTelegramStruct(ppTransmit[j], ppReceive[j], j, j);
}

// Chooses the memory behind the terminal's telegrams and its two status words, clears it, binds
// the views to it and sets the state to INIT. Without a master nothing changes. Slots are handed
// out in calling order, so the order of the terminals fixes which FPGA slot each one gets.
void CL_TolbusVQ5::SetVQModuleTransmitReceiveRegister() {
  CL_TolbusPC* pMaster = GetMaster();
  if (pMaster == nullptr) return;
  QUORVANE_P_C_FPGA_TOLBUS_DATA_tag* apTransmit[kMaxTelegrams] = {};
  QUORVANE_P_C_FPGA_TOLBUS_DATA_tag* apReceive[kMaxTelegrams] = {};
  volatile uint16_t* puwConfig = nullptr;
  volatile uint16_t* puwError = nullptr;
  // Tested before a slot is requested, so a refused duplicate does not use one up.
  if (m_bDuplicate) {
    m_lState = VQ_STATE_NOT_OPERATIONAL;
    return;
  }
  if (TestIsRealBusAddr()) {
    const int32_t lSlot = pMaster->GetNextFreeModulRegisterIndexandIncrease();
    // Slot numbers start at 1 and a lower value means that none is left; the array index i is
    // therefore lSlot - 1.
    if (lSlot < 1) {
      // Without a slot the terminal can only be virtual: its outputs go to
      // memory, which the configuration must hear about.
      const int32_t lAddr = m_lBusAddr;
      m_lBusAddr += kVirtualOffset;
      CL_ErrorController* pErr = g_pQuorvane != nullptr ? g_pQuorvane->GetErrorControllerBaseRef() : nullptr;
      if (pErr != nullptr) pErr->InsertMsg(kControllerConfigError, GibLogAdr(), "M=%d no slot", lAddr);
    } else {
      const int32_t i = lSlot - 1;
      m_lModulIndex = i;
      for (int32_t j = 0; j < m_lMaxTel; ++j) {
        // The first record of the area is left out, and the telegrams of one terminal start 8
        // bytes apart. With i = 2 and j = 1 the offset is 3 * kTelegramBytes + 8.
        const uint32_t ulOff = static_cast<uint32_t>(kTelegramBytes + kTelegramBytes * i + 8 * j);
        if (pMaster->m_pTolbusModulTransmit != nullptr)
          apTransmit[j] = reinterpret_cast<QUORVANE_P_C_FPGA_TOLBUS_DATA_tag*>(
              reinterpret_cast<uint8_t*>(pMaster->m_pTolbusModulTransmit) + ulOff);
        if (pMaster->m_pTolbusModulReceive != nullptr)
          apReceive[j] = reinterpret_cast<QUORVANE_P_C_FPGA_TOLBUS_DATA_tag*>(
              reinterpret_cast<uint8_t*>(pMaster->m_pTolbusModulReceive) + ulOff);
      }
      if (pMaster->m_pTolbusRegister != nullptr) {
        puwConfig = &pMaster->m_pTolbusRegister->VqDioConfigError[i].uwVqDioConfig;
        puwError = &pMaster->m_pTolbusRegister->VqDioConfigError[i].uwVqDioError;
      }
    }
  } else if (m_lBusAddr < kVirtualOffset + kVirtualOffset) {
    // Allocated once and reused when the method runs again, so a repeated start does not leak the
    // earlier blocks.
    if (!m_bVirtualOwned) {
      m_bVirtualOwned = true;
      for (int32_t j = 0; j < m_lMaxTel; ++j) {
        m_apVirtualTransmit[j] = new (std::nothrow) QUORVANE_P_C_FPGA_TOLBUS_DATA_tag();
        m_apVirtualReceive[j] = new (std::nothrow) QUORVANE_P_C_FPGA_TOLBUS_DATA_tag();
      }
      m_puwVirtualConfig = new (std::nothrow) uint16_t(0);
      m_puwVirtualError = new (std::nothrow) uint16_t(0);
    }
    for (int32_t j = 0; j < m_lMaxTel; ++j) {
      apTransmit[j] = m_apVirtualTransmit[j];
      apReceive[j] = m_apVirtualReceive[j];
    }
    puwConfig = m_puwVirtualConfig;
    puwError = m_puwVirtualError;
  }
  // Cleared before the views are bound, so that no telegram left from an earlier run stays in the
  // slot. Null entries are skipped by BZero16Bit.
  for (int32_t j = 0; j < m_lMaxTel; ++j) {
    BZero16Bit(apTransmit[j], kTelegramBytes);
    BZero16Bit(apReceive[j], kTelegramBytes);
  }
  // This also clears the enable bit, so the terminal stays off until SetActiveBit sets it.
  if (puwConfig != nullptr) regWrite16(puwConfig, 0);
  if (puwError != nullptr) regWrite16(puwError, 0);
  SetModuleTransmitReceiveRef(puwConfig, puwError, apTransmit, apReceive);
  m_lState = VQ_STATE_INIT;
}

void CL_TolbusVQ5::RefuseDuplicate() {
  // With three terminals at one address, each belongs to two pairs and is refused twice; this test
  // keeps that to a single message.
  if (m_bDuplicate) return;
  m_bDuplicate = true;
  m_lState = VQ_STATE_NOT_OPERATIONAL;
  m_bTolbusActiv = false;
  if (m_pErrorControllerVq5Main != nullptr)
    m_pErrorControllerVq5Main->InsertMsg(kBitTwice, "M=%d twice", static_cast<int>(m_lBusAddr));
}

// Writes the same header into each telegram that has a slot. lLength is the value of the length
// field, one less than the number of data bytes. It has to be set before the time-out byte, whose
// place depends on it.
void CL_TolbusVQ5::ConfigureVQ5(uint8_t ucDestination, uint8_t ucType, int32_t lLength) {
  for (int32_t j = 0; j < m_lMaxTel; ++j) {
    CL_TolbusTelegramStruct* p = m_pTransmitTelegramStruct[j];
    if (p == nullptr || p->m_pQuorvanePCFpgaTolbusData == nullptr) continue;
    p->SetDestinationAddress(ucDestination);
    p->SetSourceAddress(0);
    p->SetTypeField(ucType);
    p->SetLengthField(lLength);
    // Each telegram carries the index of the one after it, and the last returns to 0. Three
    // telegrams get 1, 2 and 0; a single one gets 0.
    p->SetFrameNumField((j + 1) % m_lMaxTel);
    p->SetTimeOut(CL_TolbusTelegramStruct::kTimeOut);
  }
}

// Answers -1 without a master, a slot or for a refused duplicate, and 0 without asking for a
// virtual address. Otherwise the service channel's result is passed on, and any failure leaves the
// text "unavailable".
int32_t CL_TolbusVQ5::GetFwVersion() {
  CL_TolbusPC* pMaster = GetMaster();
  if (pMaster == nullptr) return -1;
  if (!TestIsRealBusAddr()) return 0;
  CL_TolbusTelegramStruct* p = m_pTransmitTelegramStruct[0];
  if (p == nullptr || p->m_pQuorvanePCFpgaTolbusData == nullptr || m_bDuplicate) {
    std::snprintf(m_acFwVersion, sizeof m_acFwVersion, "unavailable");
    return -1;
  }
  uint8_t ucType = 0;
  // The type is taken from the transmit telegram, so ConfigureVQ5 must have filled it in before
  // the firmware is requested.
  p->GetTypeField(&ucType);
  uint16_t uwIdent = 0;
  const int32_t lResult = pMaster->GetModulFirmware(m_lBusAddr, &uwIdent, ucType, kFwTimeOutUs);
  // The identification is shown in hexadecimal without a prefix, so 0x12 reads as "12".
  if (lResult == 0)
    std::snprintf(m_acFwVersion, sizeof m_acFwVersion, "%x", static_cast<unsigned>(uwIdent));
  else
    std::snprintf(m_acFwVersion, sizeof m_acFwVersion, "unavailable");
  return lResult;
}

int32_t CL_TolbusVQ5::TolbusInitBeforeJqStart() { return GetFwVersion(); }

// Enables the terminal and reads the bit back after the delay; the state becomes OPERATIONAL only
// when the bit is found set. It sleeps, so it has to run in a task and not in an interrupt
// routine.
void CL_TolbusVQ5::SetActiveBit() {
  if (!m_bSetActiveBitNecessary || !TestIsRealBusAddr() || m_bDuplicate) return;
  m_lState = VQ_STATE_INIT;
  EnableVQ5Module();
  taskDelay(ClockTicksPerMs());
  if (IsModuleActiv()) {
    m_lState = VQ_STATE_OPERATIONAL;
    return;
  }
  if (m_pErrorControllerVq5Main != nullptr)
    m_pErrorControllerVq5Main->InsertMsg(kBitCyclic, "M=%d n.res", static_cast<int>(m_lBusAddr));
  m_lState = VQ_STATE_NOT_OPERATIONAL;
}

// Answers true while the error bit is present, whether or not it was reported by this call. A
// warning is reported too but answers false, so the terminal carries on.
bool CL_TolbusVQ5::AnalyzeErrorOrWarning(uint8_t ucStatus, int32_t lBusAddr, unsigned ulErrorBit) {
  CL_ErrorController* pErr = m_pErrorControllerVq5Main;
  if ((ucStatus & kError) != 0) {
    // The fault is reported once, on leaving OPERATIONAL. Later calls with the same error find the
    // bit or the changed state and send no second message.
    if (pErr != nullptr && !pErr->TestState(ulErrorBit) && m_lState == VQ_STATE_OPERATIONAL) {
      SetDiagCodeToChildren(static_cast<int>(ulErrorBit));
      pErr->InsertMsg(ulErrorBit, "M=%d n.res", static_cast<int>(lBusAddr));
      m_lState = VQ_STATE_NOT_OPERATIONAL;
    }
    m_bTolbusActiv = false;
    return true;
  }
  if ((ucStatus & kWarning) != 0 && pErr != nullptr)
    pErr->InsertMsg(kBitWarning, "M=%d n.res", static_cast<int>(lBusAddr));
  return false;
}

void CL_TolbusVQ5::CheckLastModule() {
  const auto ucStatus = static_cast<uint8_t>(GetVQ5ReceivedModuleStatus());
  uint8_t ucLast = ucStatus & 0x01;
  if (m_pLastModule != nullptr) m_pLastModule->SchreibPar(&ucLast);
}

// Compares the type the terminal sent back with the type sent to it. As a side effect the received
// type, sign-extended, replaces m_uwVQ5ModuleStatus: 0x85 becomes 0xFF85, and -123 in
// pwReceivedType. Without both slots the answer is false and nothing is changed.
bool CL_TolbusVQ5::CheckVq5Type(int16_t* pwReceivedType) {
  CL_TolbusTelegramStruct* pR = m_pReceiveTelegramStruct[0];
  CL_TolbusTelegramStruct* pT = m_pTransmitTelegramStruct[0];
  if (pR == nullptr || pT == nullptr || pR->m_pQuorvanePCFpgaTolbusData == nullptr ||
      pT->m_pQuorvanePCFpgaTolbusData == nullptr)
    return false;
  uint8_t ucReceived = 0;
  uint8_t ucSent = 0;
  pR->GetTypeField(&ucReceived);
  pT->GetTypeField(&ucSent);
  m_uwVQ5ModuleStatus = static_cast<uint16_t>(static_cast<int8_t>(ucReceived));
  if (pwReceivedType != nullptr) *pwReceivedType = static_cast<int16_t>(m_uwVQ5ModuleStatus);
  // The fail-safe bit rides in the sent type field.
  return (ucReceived & ~(1u << kFailSaveBit)) == (ucSent & ~(1u << kFailSaveBit));
}

bool CL_TolbusVQ5::CheckModule() {
  if (!TestIsRealBusAddr() || m_bDuplicate) return false;
  m_uwVQ5ModuleStatus = GetVQ5ErrorWord();
  CheckLastModule();
  // Checked before the type, since a terminal that reports an error need not have delivered a
  // valid type.
  if (AnalyzeErrorOrWarning(static_cast<uint8_t>(m_uwVQ5ModuleStatus), m_lBusAddr, kBitCheck)) return false;
  int16_t wType = 0;
  if (CheckVq5Type(&wType)) return true;
  // By now CheckVq5Type has normally replaced the status with the received type, so the message
  // shows its low five bits: 0xFF85 gives 5.
  if (m_pErrorControllerVq5Main != nullptr)
    m_pErrorControllerVq5Main->InsertMsg(kBitType, "Mtype=%d wrong", static_cast<int>(m_uwVQ5ModuleStatus & 31));
  return false;
}

// Moves a bit parameter from its own memory into a telegram word. The value is read before the
// address changes and written again afterwards, as the configured setting would otherwise be lost.
// For a virtual address it is just written back in place.
void CL_TolbusVQ5::MoveBitPar(int lId, volatile uint16_t* puwWord, int lBit) {
  CL_Kel7Par* p = ErmittleParInstanz(par(lId));
  if (p == nullptr) return;
  uint8_t ucValue = 0;
  p->LesePar(&ucValue);
  if (TestIsRealBusAddr() && puwWord != nullptr) {
    // Set before the write at the end, so that SetFailSavePar already treats the bit as one that
    // lives in the telegrams.
    if (lId == kParFailSave) m_bFailSaveMoved = true;
    ReSetParAddr(par(lId), const_cast<uint16_t*>(puwWord));
    ReSetBitNumber(par(lId), lBit);
  }
  SchreibPar(par(lId), &ucValue);
}

// One parameter object serves all the telegrams: its address is pointed at each type word in turn
// and the value written there. Until MoveBitPar has moved the bit, a plain write is enough. The
// first failed write ends the loop and is the answer; telegrams already written keep the new
// value.
int32_t CL_TolbusVQ5::SetFailSavePar(void* pBuffer) {
  CL_Kel7Par* p = m_pFailSave;
  if (p == nullptr) return -101;
  if (!m_bFailSaveMoved) return p->SchreibPar(pBuffer);
  int32_t lResult = 0;
  for (int32_t j = 0; j < m_lMaxTel; ++j) {
    CL_TolbusTelegramStruct* pT = m_pTransmitTelegramStruct[j];
    volatile uint16_t* puw = pT != nullptr ? pT->GetTypeLengthFieldRef() : nullptr;
    if (puw == nullptr) break;
    p->SetParAdr(const_cast<uint16_t*>(puw));
    lResult = p->SchreibPar(pBuffer);
    if (lResult != 0) break;
  }
  // Reached after an early end of the loop as well, so that later reads of the parameter come from
  // telegram 0 again.
  if (volatile uint16_t* puw0 = GetFailSafeRef()) p->SetParAdr(const_cast<uint16_t*>(puw0));
  return lResult;
}

// The terminal is enabled first because AnalyzeErrorOrWarning, called by CheckModule, reports an
// error only in the OPERATIONAL state. The fail-save bit is moved after the check.
void CL_TolbusVQ5::TolbusInitBase() {
  if (m_bDuplicate) return;
  SetActiveBit();
  CheckModule();
  MoveBitPar(kParFailSave, GetFailSafeRef(), kFailSaveBit);
  m_bTolbusActiv = true;
}

// True means that the error word was read, not that it was free of errors; the finding itself goes
// through AnalyzeErrorOrWarning. False means a virtual address or a refused duplicate.
bool CL_TolbusVQ5::AnalyzeVQ5ErrorBase() {
  if (!TestIsRealBusAddr() || m_bDuplicate) return false;
  m_uwVQ5ModuleStatus = GetVQ5ErrorWord();
  AnalyzeErrorOrWarning(static_cast<uint8_t>(m_uwVQ5ModuleStatus), m_lBusAddr, kBitCyclic);
  return true;
}

// A warning already held in the last status is answered without a new read, unless bForce asks for
// one. Otherwise the error word is evaluated again first.
bool CL_TolbusVQ5::GetSingleTolbusError(bool bForce) {
  if (GetVQ5Warning(m_uwVQ5ModuleStatus) && !bForce) return true;
  AnalyzeVQ5Error();
  return GetVQ5Warning(m_uwVQ5ModuleStatus);
}

void CL_TolbusVQ5::SetDiagBase(S_DiagMessage* pMsg) {
  if (pMsg == nullptr) return;
  // Reacts to the bus error of the master alone. Other messages leave the terminal running and are
  // not passed on.
  if (pMsg->stSource.ulModuleType != CL_TolbusPC::kModuleType || pMsg->lCode != CL_TolbusPC::kCodeBusError) return;
  m_bTolbusActiv = false;
  m_lState = VQ_STATE_NOT_OPERATIONAL;
  CL_DiagProperties::SetDiag(pMsg, CL_TolbusPC::kTyp);
}

void CL_TolbusVQ5::SetDiag(S_DiagMessage* pMsg) { SetDiagBase(pMsg); }

void CL_TolbusVQ5::ResetDiag() {
  CL_DiagProperties::ResetDiag();
  m_bSetActiveBitNecessary = false;
  CL_ErrorController* pOwn = m_pErrorControllerVq5Main;
  CL_ErrorController* pFather = GetFatherErrorControllerRef();
  // Looked up before the terminal's own controller is reset below, because the reset would remove
  // the bits that tell whether the terminal has to be enabled again. SetActiveBit uses the flag in
  // ResetDiagEnd.
  if (pOwn != nullptr && pFather != nullptr &&
      (pOwn->TestState(kBitCheck) || pOwn->TestState(kBitCyclic) ||
       pFather->TestState(CL_TolbusPC::kBitClockMiss) || pFather->TestState(CL_TolbusPC::kBitAsynchronous))) {
    m_bSetActiveBitNecessary = true;
    GetFwVersion();
  }
  // A refused duplicate stays refused: its report stays with it.
  if (pOwn != nullptr && !m_bDuplicate) pOwn->Reset();
}

// Second half of the reset: SetActiveBit does nothing unless ResetDiag found a bus fault, but the
// terminal is marked active either way.
void CL_TolbusVQ5::ResetDiagEnd() {
  if (m_bDuplicate) return;
  SetActiveBit();
  m_bTolbusActiv = true;
}

// The link to the master's error controller can be made only now, since GetMaster needs the parent
// to be set.
int32_t CL_TolbusVQ5::InitAfterSetFatherObject() {
  if (m_pErrorControllerVq5Main != nullptr) {
    m_pErrorControllerVq5Main->m_lLogAdr = GibLogAdr();
    m_pErrorControllerVq5Main->RegHighPrioErrorController(GetFatherErrorControllerRef());
  }
  return 0;
}

void CL_TolbusVQ5::Show() {
  printf("CL_TolbusVQ5::Show\n");
  printf("m_lBusAddr: %d\n", static_cast<int>(m_lBusAddr));
  printf("m_pErrorControllerVq5Main: %p\n", static_cast<void*>(m_pErrorControllerVq5Main));
  if (m_pErrorControllerVq5Main != nullptr) m_pErrorControllerVq5Main->ShowErrorController();
  if (CL_TolbusPC* p = GetMaster())
    printf("Parent: 0x%x %s\n", static_cast<unsigned>(p->GibLogAdr()), p->GibName());
  else
    printf("Parent: none\n");
  printf("m_lModulIndex: %d\n", static_cast<int>(m_lModulIndex));
  printf("m_lMaxRealBusAddress: %d\n", static_cast<int>(m_lMaxRealBusAddress));
  printf("m_wVQ5OutputStatus: 0x%x\n", m_wVQ5OutputStatus);
  printf("m_uwVQ5ModuleStatus: 0x%x\n", m_uwVQ5ModuleStatus);
  printf("State: %d FW_Version: %s\n", static_cast<int>(m_lState), m_acFwVersion);
  printf("m_pFailSave: %p m_pLastModule: %p m_pKel7StringParFW_Version: %p\n", static_cast<void*>(m_pFailSave),
         static_cast<void*>(m_pLastModule), static_cast<void*>(m_pKel7StringParFW_Version));
  fflush(stdout);
}

// ---------------------------------------------------------------------

int (*CL_TolbusVQ5ContrStatic::m_pfnCollect)(uint32_t, CL_TolbusVQ5**, int) = nullptr;
GLOBAL_SEAM_DEFINE(CL_TolbusVQ5ContrStatic, m_pfnProcessTrackPowerStatusVq5, "CL_IncInContr", 14,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_TolbusVQ5ContrStatic, m_pfnProcessPowerStatusADConverterStatus, "CL_PhyGebContr", 14,
                   E_SeamNeed::WhenProviderBuilt);

// Fills ppOut with at most lMax terminals of one module type and answers how many there are.
// Objects of another class are passed over without ending the search. When m_pfnCollect is set, it
// replaces the search through the connector list.
int CL_TolbusVQ5ContrStatic::Collect(uint32_t ulModuleType, CL_TolbusVQ5** ppOut, int lMax) {
  if (m_pfnCollect != nullptr) return m_pfnCollect(ulModuleType, ppOut, lMax);
  IoConfigConnector* pConnector = CL_Vez2::GetConnentorList();
  int n = CL_Vez2::GetConnectorCount();
  if (pConnector == nullptr || n <= 0) return 0;
  S_LogicalAddress st = CL_Vez2Connector::CreatExtLogicalAddress(ulModuleType, 0, 0);
  int lFound = 0;
  // Each step moves on by at least one connector; the count bounds it.
  for (int i = 0, nMax = n; i < nMax && lFound < lMax; ++i) {
    CL_Kel7ObjMitPar* pObj = CL_Vez2Connector::GetInstanzFromLogAddr(pConnector, n, st);
    if (pObj == nullptr) break;
    if (auto* p = dynamic_cast<CL_TolbusVQ5*>(pObj)) ppOut[lFound++] = p;
  }
  return lFound;
}

void CL_TolbusVQ5ContrStatic::SetVQModuleTransmitReceiveRegisterS() {
  // Two terminals at one bus address of one channel would both talk to
  // the one terminal there: neither gets a slot.
  constexpr int kMax = 3 * 64;
  CL_TolbusVQ5* ap[kMax];
  int n = 0;
  ForEach([&](CL_TolbusVQ5* p) {
    if (n < kMax) ap[n++] = p;
  });
  // Compares each pair once and marks both partners. Terminals at the same address under different
  // masters are allowed, as they sit on different channels.
  for (int i = 0; i < n; ++i)
    for (int k = i + 1; k < n; ++k)
      if (ap[i]->TestIsRealBusAddr() && ap[i]->m_lBusAddr == ap[k]->m_lBusAddr && ap[i]->GetMaster() != nullptr &&
          ap[i]->GetMaster() == ap[k]->GetMaster()) {
        ap[i]->RefuseDuplicate();
        ap[k]->RefuseDuplicate();
      }
  // A loop of its own, because all duplicates must be marked before the first slot is given away.
  for (int i = 0; i < n; ++i) ap[i]->SetVQModuleTransmitReceiveRegister();
}

// Has to follow the slot assignment, which clears the records and would wipe out a configuration
// written earlier.
void CL_TolbusVQ5ContrStatic::ConfigureModuleS() {
  ForEach([](CL_TolbusVQ5* p) { p->ConfigureModul(); });
}

void CL_TolbusVQ5ContrStatic::TolbusInitBeforeJqStartS() {
  ForEach([](CL_TolbusVQ5* p) { p->TolbusInitBeforeJqStart(); });
}

void CL_TolbusVQ5ContrStatic::TolbusInitS() {
  ForEach([](CL_TolbusVQ5* p) { p->TolbusInit(); });
}

void CL_TolbusVQ5ContrStatic::AnalyzeVQ5ErrorS() {
  ForEach([](CL_TolbusVQ5* p) { p->AnalyzeVQ5Error(); });
  // Called after the loop, when the terminals have evaluated their error words for this pass. Both
  // pointers may be null, and the step is then left out.
  if (m_pfnProcessTrackPowerStatusVq5 != nullptr) m_pfnProcessTrackPowerStatusVq5();
  if (m_pfnProcessPowerStatusADConverterStatus != nullptr) m_pfnProcessPowerStatusADConverterStatus();
}

bool CL_TolbusVQ5ContrStatic::GetRealBusAddrExistS() {
  bool b = false;
  ForEach([&](CL_TolbusVQ5* p) { b = b || p->TestIsRealBusAddr(); });
  return b;
}

// Switches off realtime operation of the encoder terminals, 64 at most.
void CL_TolbusVQ5ContrStatic::Disable() {
  constexpr int kMax = 64;
  CL_TolbusVQ5* ap[kMax];
  const int n = Collect(kEncoderType, ap, kMax);
  for (int i = 0; i < n; ++i) ap[i]->DisableRealtime();
}

void CL_TolbusVQ5ContrStatic::ShowTolbusVQ5ContrS() {
  ForEach([](CL_TolbusVQ5* p) { p->ShowTolbusVQ5Contr(); });
}

int ShowAllVq5Contr(void) {
  printf("Max Num of VQ5Contr %d\n", 3);
  CL_TolbusVQ5ContrStatic::ForEach([](CL_TolbusVQ5* p) {
    printf("0x%x %s\n", static_cast<unsigned>(p->GibLogAdr()), p->GibName());
    p->Show();
  });
  printf("**************************************************************\n");
  fflush(stdout);
  return 0;
}

// ---------------------------------------------------------------------
// The links of the terminals into the master, the board's error
// evaluation and the controller's reset.

namespace {

// The master of a terminal, encoder or I/O object: the first bus master
// up its chain of parents.
CL_TolbusPC* MasterOf(uint8_t, CL_Kel7ParZugriffe* pObj) {
  // Starts with the object itself, so a master is its own answer. Eight levels bound the climb,
  // and a chain of parents that loops cannot hang it.
  for (int i = 0; pObj != nullptr && i < 8; ++i, pObj = pObj->GetObjParent())
    if (auto* p = dynamic_cast<CL_TolbusPC*>(pObj)) return p;
  return nullptr;
}

}  // namespace

GLOBAL_SEAM_LINK(CL_TolbusPC, m_pfnMasterOf, &MasterOf);
GLOBAL_SEAM_LINK(CL_QuorvanePCErrorContrNeighbours, m_pfnAnalyzeVQ5ErrorS, &CL_TolbusVQ5ContrStatic::AnalyzeVQ5ErrorS);
GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnTolbusEncoderDisable, &CL_TolbusVQ5ContrStatic::Disable);
