#include "TolbusVQ5Enc1.h"

#include <climits>
#include <cstdio>
#include <new>

#include "Diag.h"
#include "Kel7BoolPar.h"
#include "Kel7Identifizierbar.h"
#include "Kel7NumPar.h"
#include "ObjVerwObjektContr.h"
#include "Quorvane.h"
#include "QuorvaneHwType.h"
#include "TimeDiff.h"
#include "TolbusPC.h"
#include "Vez2Connector.h"

CL_TolbusVQ5Enc1Contr* g_pTolbusVQ5Enc1Contr = nullptr;

GLOBAL_SEAM_DEFINE(CL_TolbusVQ5Enc1, m_pfnCycleStartClock, "CL_Rtp", 23, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_TolbusVQ5Enc1, m_pfnSercosCycleTimerNs, "CL_Sercos3", 23, E_SeamNeed::WhenProviderBuilt);
uint32_t (*CL_TolbusVQ5Enc1::m_pfnClock)() = &CL_TimeDiff::GetTsc;
double (*CL_TolbusVQ5Enc1::m_pfnNsPerClock)() = &CL_TimeDiff::GetNsPerClock;

namespace {

const Kel7ParMethode kNone = nullptr;

int32_t Packed(S_LogicalAddress st) { return CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(st); }

// The encoder objects that may hang below a connector of the terminal.
constexpr uint32_t kIncInType = 0x8027;
constexpr uint32_t kIncOutType = 0x8028;
constexpr uint32_t kPhyGebType = 0x800C;

}  // namespace

CL_TolbusVQ5Enc1::CL_TolbusVQ5Enc1(S_LogicalAddress stLogAdr)
    : CL_TolbusVQ5(stLogAdr, kParAnzahl, kTelegrams, Packed(stLogAdr)) {
  // Power OK on all three channels until the terminal says otherwise.
  m_ucStatusReg1 = 0xE0;
  RegisterParameter(kTyp);
  RegisterOwnParameter();
}

CL_TolbusVQ5Enc1::~CL_TolbusVQ5Enc1() = default;

void CL_TolbusVQ5Enc1::RegisterOwnParameter() {
  Neu(new (std::nothrow) CL_Kel7BoolPar(false, own(kParEncPowerSupply), "EF", "EncPowerSupply", this,
                                        &m_iecboolPowerSup, kNone,
                                        Kel7Methode(&CL_TolbusVQ5Enc1::SchreibeParEncPowerSupply), nullptr, this));
  Neu(new (std::nothrow) CL_Kel7Uint8Par(0, 255, 0, own(kParTelCounter), "AD", "Enc1TelCounter", this,
                                         &m_ucLastCycleCounter, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Uint8Par(0, 255, 224, own(kParStatus1), "AD", "Enc1Status1", this, &m_ucStatusReg1,
                                         kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Uint8Par(0, 255, 0, own(kParStatus2), "AD", "Enc1Status2", this, &m_ucStatusReg2,
                                         kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Uint16Par(0, 0xFFFF, 0, own(kParStatus3), "AD", "Enc1Status3", this, &m_uwStatusReg3,
                                          kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Uint16Par(0, 0xFFFF, 0, own(kParWaitTime), "AD", "Enc1WaitTime", this,
                                          &m_uwWaitTimeStamp, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, 0, own(kParWaitDiff), "AD", "Enc1WaitDiff", this,
                                         &m_lWaitDiff, kNone, kNone, nullptr, nullptr));
}

int32_t CL_TolbusVQ5Enc1::InitAfterNewObject() {
  if (TestHwType(GLOBAL_HW_TYPE_0)) {
    m_bTolbusFpgaCompatible = true;
    return 0;
  }
  CL_ErrorController* pErr = g_pQuorvane != nullptr ? g_pQuorvane->GetErrorControllerBaseRef() : nullptr;
  if (pErr != nullptr)
    pErr->InsertMsg(kControllerFpgaError, GibLogAdr(), "FPGA not supp.");
  else if (g_pDiag != nullptr)
    g_pDiag->InsertMsg(kCodeFpgaNotSupported, GibStLogAdr(), "FPGA not supp.");
  return 0;
}

bool CL_TolbusVQ5Enc1::TestIsRealBusAddr() { return m_bTolbusFpgaCompatible && CL_TolbusVQ5::TestIsRealBusAddr(); }

void CL_TolbusVQ5Enc1::SetVQModuleTransmitReceiveRegister() {
  if (m_bTolbusFpgaCompatible) CL_TolbusVQ5::SetVQModuleTransmitReceiveRegister();
}

int32_t CL_TolbusVQ5Enc1::TolbusInit() {
  if (!m_bTolbusFpgaCompatible) return 0;
  TolbusInitBase();
  SetVQ5ErrorMask(kErrorMask);
  return 0;
}

int32_t CL_TolbusVQ5Enc1::ConfigureModul() {
  if (m_bTolbusFpgaCompatible) ConfigureVQ5(static_cast<uint8_t>(m_lBusAddr), kType, kLength);
  return 0;
}

int32_t CL_TolbusVQ5Enc1::InitAfterSetParFirst() {
  CL_TolbusPC* pMaster = GetMaster();
  if (pMaster != nullptr && m_bTolbusFpgaCompatible)
    pMaster->ResetEnc1ContrRegIncInIncOut(m_lBusAddr, 0, static_cast<uint16_t>(~kPowerBit), kRegisterTimeOutUs);
  return 0;
}

int32_t CL_TolbusVQ5Enc1::SchreibeParEncPowerSupply(void* pBuffer) {
  if (pBuffer == nullptr) return 0;
  const uint8_t ucValue = *static_cast<const uint8_t*>(pBuffer);
  m_iecboolPowerSup = ucValue;
  if (!CanTalk()) return 0;
  uint16_t uwCopy = 0;
  uint16_t uwMask = 0;
  if (ucValue == 0 || ucValue == 1) uwMask = CL_TolbusProtocol::SetEnc1Power(uwCopy, ucValue);
  GetMaster()->ResetEnc1ContrRegIncInIncOut(m_lBusAddr, uwCopy, uwMask, kRegisterTimeOutUs);
  return 0;
}

void CL_TolbusVQ5Enc1::ResetDiag() {
  if (CanTalk()) {
    CL_TolbusPC* pMaster = GetMaster();
    uint8_t uc = m_ucStatusReg1;
    if (pMaster->GetEnc1StatusReg1(m_lBusAddr, &uc, kRegisterTimeOutUs) == 0) m_ucStatusReg1 = uc;
    uint16_t uw = m_uwStatusReg3;
    if (pMaster->GetEnc1StatusReg3(m_lBusAddr, &uw, kRegisterTimeOutUs) == 0) m_uwStatusReg3 = uw;
  }
  m_bLostTelegram = false;
  CL_TolbusVQ5::ResetDiag();
}

void CL_TolbusVQ5Enc1::DisableRealtime() {
  // A reset's stop is no lost telegram that the next cycle takes up.
  m_bLostTelegram = false;
  CL_TolbusVQ5::DisableRealtime();
}

bool CL_TolbusVQ5Enc1::AnalyzeVQ5Error() {
  const bool bAnalysed = AnalyzeVQ5ErrorBase();
  const bool bRead = bAnalysed && GetMaster() != nullptr && m_bTolbusFpgaCompatible;
  const auto uwError = static_cast<uint16_t>(m_uwVQ5ModuleStatus & 0xFF);
  if (CL_TolbusProtocol::GetEnc1GlobalTrackError(uwError) || CL_TolbusProtocol::GetEnc1GlobalPowerError(uwError)) {
    uint8_t uc = m_ucStatusReg1;
    if (bRead && GetMaster()->GetEnc1StatusReg1(m_lBusAddr, &uc, kRegisterTimeOutUs) == 0) m_ucStatusReg1 = uc;
  } else {
    CL_TolbusProtocol::ClearAllTrackErrors(m_ucStatusReg1);
  }
  if (CL_TolbusProtocol::GetEnc1GlobalStatus3Error(uwError)) {
    uint16_t uw = m_uwStatusReg3;
    if (bRead && GetMaster()->GetEnc1StatusReg3(m_lBusAddr, &uw, kRegisterTimeOutUs) == 0) m_uwStatusReg3 = uw;
  }
  return true;
}

void CL_TolbusVQ5Enc1::SetDiag(S_DiagMessage* pMsg) {
  if (pMsg == nullptr) return;
  SetDiagBase(pMsg);
  const uint32_t ulType = pMsg->stSource.ulModuleType;
  if (ulType == CL_TolbusPC::kModuleType) {
    // The master's bus error takes the terminal down until the
    // acknowledgement; it is no lost telegram of its own.
    if (pMsg->lCode == CL_TolbusPC::kCodeBusError) m_bLostTelegram = false;
    return;
  }
  if (ulType == kIncInType || ulType == kIncOutType || ulType == kPhyGebType) {
    S_LogicalAddress st = pMsg->stSource;
    st.ulParameterId = 0;
    CL_Kel7ObjMitPar* pObj = CL_Vez2Connector::GetInstanzFromLogAddr(st, false);
    // The object's terminal is the parent of its connector, or for a
    // physical encoder its parent itself.
    CL_Kel7ParZugriffe* pParent = pObj != nullptr ? pObj->GetObjParent() : nullptr;
    const bool bOwn = pParent != nullptr && (pParent == this || pParent->GetObjParent() == this);
    if (bOwn) CL_DiagProperties::SetDiag(pMsg, static_cast<int32_t>((ulType & 0xFF) << 24));
    return;
  }
  CL_DiagProperties::SetDiag(pMsg);
}

int32_t CL_TolbusVQ5Enc1::GetMasterBusState() {
  CL_TolbusPC* p = GetMaster();
  return p != nullptr ? p->m_lState : 0;
}

void CL_TolbusVQ5Enc1::GetEnc1SinCosAdwReg(int32_t n, uint8_t* pucSin, uint8_t* pucCos) {
  uint8_t ucA = 0;
  uint8_t ucB = 0;
  if (n == 1 || n == 2) CL_TolbusProtocol::GetEnc1SinCosAdwReg(n, &ucA, &ucB);
  if (pucSin != nullptr) *pucSin = ucA;
  if (pucCos != nullptr) *pucCos = ucB;
}

// ---------------------------------------------------------------------
// The service-channel transactions of the encoder objects.

int32_t CL_TolbusVQ5Enc1::GetEnc1StatusReg1(uint8_t* puc, uint32_t ulTimeoutUs) {
  CL_TolbusPC* p = GetMaster();
  if (p == nullptr || !m_bTolbusFpgaCompatible || puc == nullptr) return -1;
  return p->GetEnc1StatusReg1(m_lBusAddr, puc, ulTimeoutUs);
}

int32_t CL_TolbusVQ5Enc1::GetEnc1ContrRegIncInIncOutSave(uint16_t* puw, uint32_t ulTimeoutUs) {
  CL_TolbusPC* p = GetMaster();
  if (p == nullptr || !m_bTolbusFpgaCompatible || puw == nullptr) return -1;
  return p->GetEnc1ContrRegIncInIncOutSave(m_lBusAddr, puw, ulTimeoutUs);
}

int32_t CL_TolbusVQ5Enc1::ResetEnc1ContrRegIncInIncOut(uint16_t uwBits, uint16_t uwMask, uint32_t ulTimeoutUs) {
  CL_TolbusPC* p = GetMaster();
  if (p == nullptr || !m_bTolbusFpgaCompatible) return -1;
  return p->ResetEnc1ContrRegIncInIncOut(m_lBusAddr, uwBits, uwMask, ulTimeoutUs);
}

int32_t CL_TolbusVQ5Enc1::SetEnc1ContrRegZeroTrackContr(uint8_t ucBits, uint8_t ucMask, uint32_t ulTimeoutUs) {
  CL_TolbusPC* p = GetMaster();
  if (p == nullptr || !m_bTolbusFpgaCompatible) return -1;
  return p->SetEnc1ContrRegZeroTrackContr(m_lBusAddr, ucBits, ucMask, ulTimeoutUs);
}

int32_t CL_TolbusVQ5Enc1::SetEnc1ContrRegPosGathering(uint8_t ucValue, uint32_t ulTimeoutUs) {
  CL_TolbusPC* p = GetMaster();
  if (p == nullptr || !m_bTolbusFpgaCompatible) return -1;
  return p->SetEnc1ContrRegPosGathering(m_lBusAddr, ucValue, ulTimeoutUs);
}

int32_t CL_TolbusVQ5Enc1::SetEnc1IncOutIncPerRev(uint16_t uwIncPerRev, uint32_t ulTimeoutUs) {
  CL_TolbusPC* p = GetMaster();
  if (p == nullptr || !m_bTolbusFpgaCompatible) return -1;
  return p->SetEnc1IncOutIncPerRev(m_lBusAddr, uwIncPerRev, ulTimeoutUs);
}

int32_t CL_TolbusVQ5Enc1::SetEnc1IncOutDivider(uint8_t ucDivider, uint32_t ulTimeoutUs) {
  CL_TolbusPC* p = GetMaster();
  if (p == nullptr || !m_bTolbusFpgaCompatible) return -1;
  return p->SetEnc1IncOutDivider(m_lBusAddr, ucDivider, ulTimeoutUs);
}

int32_t CL_TolbusVQ5Enc1::GetEnc1UartPkData(int32_t n, uint8_t* puc, uint32_t ulTimeoutUs) {
  CL_TolbusPC* p = GetMaster();
  if (p == nullptr || !m_bTolbusFpgaCompatible || puc == nullptr || (n != 1 && n != 2)) return -1;
  return p->GetEnc1UartPkData(m_lBusAddr, n, puc, ulTimeoutUs);
}

int32_t CL_TolbusVQ5Enc1::SetEnc1UartPkData(uint8_t ucByte, int32_t n, uint8_t* pucLsr, uint32_t ulTimeoutUs) {
  CL_TolbusPC* p = GetMaster();
  if (p == nullptr || !m_bTolbusFpgaCompatible || pucLsr == nullptr || (n != 1 && n != 2)) return -1;
  return p->SetEnc1UartPkData(m_lBusAddr, ucByte, n, pucLsr, ulTimeoutUs);
}

int32_t CL_TolbusVQ5Enc1::GetEnc1UartPkGetLineStatus(int32_t n, uint8_t* pucLsr, uint32_t ulTimeoutUs) {
  CL_TolbusPC* p = GetMaster();
  if (p == nullptr || !m_bTolbusFpgaCompatible || pucLsr == nullptr || (n != 1 && n != 2)) return -1;
  return p->GetEnc1UartPkGetLineStatus(m_lBusAddr, n, pucLsr, ulTimeoutUs);
}

// ---------------------------------------------------------------------
// The real-time steps.

int32_t CL_TolbusVQ5Enc1::UsSince(uint32_t ulStart) {
  const uint32_t ulClocks = m_pfnClock() - ulStart;
  const double dNs = static_cast<double>(ulClocks) * m_pfnNsPerClock();
  return static_cast<int32_t>(dNs / 1000.0);
}

void CL_TolbusVQ5Enc1::SpinReadingStatus2(int32_t lUs) {
  const uint32_t ulStart = m_pfnClock();
  while (UsSince(ulStart) < lUs) m_ucStatusReg2 = GetEnc1StatusReg2();
  m_ucStatusReg2 = GetEnc1StatusReg2();
}

int32_t CL_TolbusVQ5Enc1::WaitOnRealtimeDataReceivied() {
  if (!TestIsRealBusAddr()) {
    m_bWaitInADValueActiv = false;
    return kErrNotReal;
  }
  m_ucStatusReg2 = GetEnc1StatusReg2();
  // A telegram the last cycle lost: the terminal runs on from here, if
  // nothing else has taken it down meanwhile.
  if (m_bLostTelegram) {
    m_bLostTelegram = false;
    if (IsModuleActiv() && !GetVQ5Error() && m_lState != VQ_STATE_NOT_OPERATIONAL) m_bTolbusActiv = true;
  }
  if (!IsModuleActiv() || !m_bTolbusActiv) {
    m_bLastTolbusActiv = m_bTolbusActiv;
    m_bWaitInADValueActiv = false;
    return kErrNotActive;
  }
  uint8_t ucCounter = static_cast<uint8_t>(m_ucStatusReg2 & kCounterMask);
  const bool bSync = CL_Quorvane::GetSercosSyncState();
  if (!bSync || !m_bLastTolbusActiv) {
    if (!bSync && m_lState == VQ_STATE_OPERATIONAL) m_lState = VQ_STATE_SYNC;
    m_bLastTolbusActiv = m_bTolbusActiv;
    m_ucLastCycleCounter = ucCounter;
    m_bFirstTolbusActiv = true;
    m_bWaitInADValueActiv = false;
    return 0;
  }
  auto stamp = [this] {
    const uint32_t ulNs = m_pfnSercosCycleTimerNs != nullptr ? m_pfnSercosCycleTimerNs() : 0;
    m_uwWaitTimeStamp = static_cast<uint16_t>(ulNs / 1000u);
  };
  if (m_bFirstTolbusActiv) {
    if (m_lState == VQ_STATE_SYNC) m_lState = VQ_STATE_OPERATIONAL;
    m_bFirstTolbusActiv = false;
    // From the cycle's start: its telegram is there by then. Never longer
    // than that from here, whatever the stamp says.
    if (m_pfnCycleStartClock != nullptr) {
      const uint32_t ulStart = m_pfnCycleStartClock();
      const uint32_t ulHere = m_pfnClock();
      m_lWaitDiff = UsSince(ulStart);
      while (m_lWaitDiff >= 0 && m_lWaitDiff < kFirstWaitUs && UsSince(ulHere) < kFirstWaitUs)
        m_lWaitDiff = UsSince(ulStart);
    }
    m_ucStatusReg2 = GetEnc1StatusReg2();
    m_ucLastCycleCounter = static_cast<uint8_t>(m_ucStatusReg2 & kCounterMask);
    stamp();
    return 0;
  }
  m_bWaitInADValueActiv = true;
  const int32_t lCycleMs = g_pObjVerwObjektContr != nullptr ? CL_ObjVerwObjektContr::s_lSercosCycleTime : 1;
  int32_t lExpected = m_ucLastCycleCounter + lCycleMs;
  if (lExpected >= kCounterModulo) lExpected -= kCounterModulo;
  // The telegram of this cycle is there once the counter has moved on by
  // the cycle time; a pass of the cycle that came late finds it further
  // on by the bus cycles it missed, and its data newer still. Only a
  // counter short of the cycle time is an old telegram.
  const uint8_t ucLast = m_ucLastCycleCounter;
  auto old = [ucLast, lCycleMs](uint8_t uc) { return ((uc - ucLast) & kCounterMask) < lCycleMs; };
  m_lWaitDiff = 0;
  int32_t lResult = 0;
  if (old(ucCounter)) {
    const uint32_t ulStart = m_pfnClock();
    while (m_lWaitDiff <= kMaxWaitUs) {
      m_ucStatusReg2 = GetEnc1StatusReg2();
      ucCounter = static_cast<uint8_t>(m_ucStatusReg2 & kCounterMask);
      if (!old(ucCounter)) break;
      m_lWaitDiff = UsSince(ulStart);
    }
    // The last look after the time is up: the task may have been held
    // between its read and the clock.
    if (old(ucCounter)) {
      m_ucStatusReg2 = GetEnc1StatusReg2();
      ucCounter = static_cast<uint8_t>(m_ucStatusReg2 & kCounterMask);
    }
    if (old(ucCounter)) {
      lResult = kErrMissing;
      if (m_pErrorControllerVq5Main != nullptr && IsModuleActiv()) {
        m_pErrorControllerVq5Main->InsertMsg(kBitCyclic, "M=%d sync", static_cast<int>(m_lBusAddr));
        m_pErrorControllerVq5Main->InsertMsgText(kBitSync, GibLogAdr(), false,
                                                 "VQ5Enc1::WaitOnRealtimeDataReceivied() T=%d C=%d LC=%d",
                                                 static_cast<int>(m_lWaitDiff), static_cast<int>(ucCounter),
                                                 static_cast<int>(lExpected));
      }
      m_bTolbusActiv = false;
      m_bLastTolbusActiv = false;
      m_bWaitInADValueActiv = false;
      m_bLostTelegram = true;
    }
  }
  stamp();
  m_ucLastCycleCounter = ucCounter;
  return lResult;
}

void CL_TolbusVQ5Enc1::VerifyRealtimeData() {
  if (!m_bWaitInADValueActiv) return;
  if (!GetSingleTolbusError(false)) return;
  SpinReadingStatus2(kWarningWaitUs);
  if (!GetSingleTolbusError(true)) return;
  SpinReadingStatus2(kWarningWaitUs);
  if (!GetSingleTolbusError(true)) return;
  if (m_pErrorControllerVq5Main != nullptr)
    m_pErrorControllerVq5Main->InsertMsg(kBitCyclic, "M=%d sync SE", static_cast<int>(m_lBusAddr));
}

void CL_TolbusVQ5Enc1::Show() {
  CL_TolbusVQ5::Show();
  printf("CL_TolbusVQ5Enc1::Show\n");
  printf("m_ucLastCycleCounter = %u\n", static_cast<unsigned>(m_ucLastCycleCounter));
  printf("m_ucStatusReg1 = 0x%x\n", static_cast<unsigned>(m_ucStatusReg1));
  printf("m_ucStatusReg2 = 0x%x\n", static_cast<unsigned>(m_ucStatusReg2));
  printf("m_uwStatusReg3 = 0x%x\n", static_cast<unsigned>(m_uwStatusReg3));
  printf("m_uwWaitTimeStamp = %u\n", static_cast<unsigned>(m_uwWaitTimeStamp));
  printf("m_lWaitDiff = %d\n", static_cast<int>(m_lWaitDiff));
  printf("m_iecboolPowerSup = %u\n", static_cast<unsigned>(m_iecboolPowerSup));
  printf("m_bTolbusActiv = %d\n", m_bTolbusActiv ? 1 : 0);
  printf("m_bTolbusFpgaCompatible = %d\n", m_bTolbusFpgaCompatible ? 1 : 0);
  printf("m_bWaitInADValueActiv = %d\n", m_bWaitInADValueActiv ? 1 : 0);
  printf("m_bFirstTolbusActiv = %d\n", m_bFirstTolbusActiv ? 1 : 0);
  fflush(stdout);
}

// ---------------------------------------------------------------------

CL_TolbusVQ5Enc1Contr::CL_TolbusVQ5Enc1Contr(int32_t lMaxAnzahl)
    : CL_ObjVerwIdContr(CL_TolbusVQ5Enc1::kOwnTyp, lMaxAnzahl) {
  g_pTolbusVQ5Enc1Contr = this;
}

CL_TolbusVQ5Enc1Contr::~CL_TolbusVQ5Enc1Contr() {
  if (g_pTolbusVQ5Enc1Contr == this) g_pTolbusVQ5Enc1Contr = nullptr;
}

CL_TolbusVQ5Enc1* CL_TolbusVQ5Enc1Contr::Terminal(int lIndex) const {
  return dynamic_cast<CL_TolbusVQ5Enc1*>(ErmittleInstanzVonIndexOT(lIndex));
}

bool CL_TolbusVQ5Enc1Contr::GetRealBusAddrExist(int32_t lMasterLogAdr) {
  if (lMasterLogAdr != 0 && (static_cast<uint32_t>(lMasterLogAdr) >> 24) != (CL_TolbusPC::kTyp >> 24)) return false;
  for (int i = 0; i <= GibLetzteObjIndex(); ++i) {
    CL_TolbusVQ5Enc1* p = Terminal(i);
    if (p == nullptr || !p->TestIsRealBusAddr()) continue;
    if (lMasterLogAdr == 0) return true;
    CL_TolbusPC* pMaster = p->GetMaster();
    if (pMaster != nullptr && pMaster->GibLogAdr() == lMasterLogAdr) return true;
  }
  return false;
}

void CL_TolbusVQ5Enc1Contr::CallAllorLogAdrTolbusVQ5Enc1(void (CL_TolbusVQ5Enc1::*pfn)(), int32_t lLogAdr) {
  if (pfn == nullptr) return;
  for (int i = 0; i <= GibLetzteObjIndex(); ++i) {
    CL_TolbusVQ5Enc1* p = Terminal(i);
    if (p == nullptr) continue;
    if (lLogAdr == 0 || p->GibLogAdr() == lLogAdr) (p->*pfn)();
  }
}
