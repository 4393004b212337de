#include "SercosInterrupt.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "Diag.h"
#include "Kel7ParameterNeighbours.h"
#include "ObjVerwObjektContr.h"
#include "QuorvaneHwType.h"
#include "Sercos.h"
#include "SercosDPM.h"
#include "SercosHAL.h"
#include "SercosTelegram.h"
#include "intLib.h"
#include "sysLib.h"
#include "taskLib.h"

CL_SercosInterrupt* g_pSercosInterrupt = nullptr;

namespace {

constexpr uint32_t kTestSwitchNoClockHook = 0x10;
constexpr uint16_t kInten0 = 0x0834;
constexpr uint16_t kInten1 = 0x1300;
constexpr uint16_t kControlIntOut = 0x0002;
constexpr uint16_t kControlBit4 = 0x0010;
constexpr uint16_t kControlCycle = 0x0100;

int ClockRate() {
  const int lRate = QuorvaneSysClkRate(0);
  return lRate > 0 ? lRate : sysClkRateGet();
}

SEM_ID EmptySemaphore() {
  SEM_ID s = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
  if (s == nullptr) throw S_SercosSemaphoreError{errnoGet()};
  return s;
}

const char* ListText(bool bAT, bool bMDT) {
  if (bAT && bMDT) return "AT+MDT";
  if (bAT) return "AT";
  if (bMDT) return "MDT";
  return "none";
}

}  // namespace

CL_SercosInterrupt::CL_SercosInterrupt(CL_SercosHAL* pHAL, int32_t lIrq, CL_SercosEM* pEM, uint16_t uwCycleTimeUs)
    : m_pHAL(pHAL), m_pEM(pEM), m_lIrq(lIrq) {
  const int32_t lCycleMs = g_pObjVerwObjektContr != nullptr ? CL_ObjVerwObjektContr::s_lSercosCycleTime : 1;
  m_lTicksPerCycle = ClockRate() * lCycleMs / 1000;
  m_bClockHookAllowed = (g_ulKel7TestSwitch & kTestSwitchNoClockHook) == 0;
  SetCycleTimeUs(uwCycleTimeUs);
  try {
    m_pEndOfAtTransmitSemaphore = EmptySemaphore();
    m_pEndOfMdtTransmitSemaphore = EmptySemaphore();
    m_pEndOfDPMProcessingSemaphore = EmptySemaphore();
    m_pEndOfCycleSemaphore = EmptySemaphore();
    m_pClockHookSemaphore = EmptySemaphore();
  } catch (...) {
    for (SEM_ID s : {m_pEndOfAtTransmitSemaphore, m_pEndOfMdtTransmitSemaphore, m_pEndOfDPMProcessingSemaphore,
                     m_pEndOfCycleSemaphore, m_pClockHookSemaphore})
      if (s != nullptr) semDelete(s);
    throw;
  }
  if (m_lIrq != kNoLine) {
    VOIDFUNCPTR* pVector = INUM_TO_IVEC(sysVectorIRQ0 + m_lIrq);
    m_pfnSavedVector = intVecGet(pVector);
    const STATUS s =
        intConnect(pVector, reinterpret_cast<VOIDFUNCPTR>(reinterpret_cast<void (*)()>(&Sercos_InterruptHandler)),
                   static_cast<_Vx_usr_arg_t>(reinterpret_cast<uintptr_t>(this)));
    if (s != OK) {
      std::fprintf(stderr, "CL_SercosInterrupt: intConnect of line %d failed\n", static_cast<int>(m_lIrq));
      std::abort();
    }
    sysIntEnablePIC(m_lIrq);
  }
}

CL_SercosInterrupt::~CL_SercosInterrupt() {
  if (g_pSercosInterrupt == this) g_pSercosInterrupt = nullptr;
  if (m_lIrq != kNoLine) {
    sysIntDisablePIC(m_lIrq);
    intDisconnect(INUM_TO_IVEC(sysVectorIRQ0 + m_lIrq),
                  reinterpret_cast<VOIDFUNCPTR>(reinterpret_cast<void (*)()>(&Sercos_InterruptHandler)),
                  static_cast<_Vx_usr_arg_t>(reinterpret_cast<uintptr_t>(this)));
  }
  for (SEM_ID s : {m_pEndOfAtTransmitSemaphore, m_pEndOfMdtTransmitSemaphore, m_pEndOfDPMProcessingSemaphore,
                   m_pEndOfCycleSemaphore, m_pClockHookSemaphore})
    if (s != nullptr) semDelete(s);
}

int CL_SercosInterrupt::Sercos_InterruptHandler(CL_SercosInterrupt* pThis) {
  if (pThis == nullptr || pThis->m_pHAL == nullptr) return -1;
  CL_SercosHAL* pHAL = pThis->m_pHAL;
  const uint16_t uw04 = pHAL->ReadRegister(SERCON_REG_INT04);
  const uint16_t uw05 = pHAL->ReadRegister(SERCON_REG_INT05);
  if (uw04 == 0 && uw05 == 0) return -1;
  if (uw04 != 0) pHAL->WriteRegister(SERCON_REG_INT04, uw04);
  if (uw05 != 0) pHAL->WriteRegister(SERCON_REG_INT05, uw05);
  Counters& c = pThis->m_Counters;
  c.ulInterrupts++;
  struct Source {
    uint16_t uwBit;
    uint32_t Counters::*pCount;
    uint32_t ulFlag;
  };
  static constexpr Source kSources04[] = {
      {kINT04_RDIST, &Counters::ulRDISTR, kRDIST},  {kINT04_FIBBR, &Counters::ulFIBBR, kFIBBR},
      {kINT04_COMBLK0, &Counters::ulCOMBLK0, 0},    {kINT04_COMBLK1, &Counters::ulCOMBLK1, 0},
      {kINT04_COMEND, &Counters::ulCOMEND, 0},      {kINT04_MSTEARLY, &Counters::ulMSTEARLY, kMSTEARLY},
      {kINT04_MSTLATE, &Counters::ulMSTLATE, kMSTLATE}, {kINT04_MSTMISS, &Counters::ulMSTMISS, kMSTMISS},
      {kINT04_TSTART, &Counters::ulTSTART, 0},      {kINT04_TEND, &Counters::ulTEND, 0},
      {kINT04_RWAIT, &Counters::ulRWAIT, 0},        {kINT04_RSTART, &Counters::ulRSTART, 0},
      {kINT04_RERR, &Counters::ulRERR, kRERR},
  };
  static constexpr Source kSources05[] = {
      {kINT05_RMISS, &Counters::ulRMISS, kRMISS},
      {kINT05_TIME0, &Counters::ulTIME0, 0},
      {kINT05_PROGERR, &Counters::ulPROGERR, 0},
  };
  uint32_t ulFlags = 0;
  for (const Source& s : kSources04)
    if (uw04 & s.uwBit) {
      c.*s.pCount += 1;
      ulFlags |= s.ulFlag;
    }
  for (const Source& s : kSources05)
    if (uw05 & s.uwBit) {
      c.*s.pCount += 1;
      ulFlags |= s.ulFlag;
    }
  if (uw05 & kINT05_PROGERR) c.uwPROGERRMask = static_cast<uint16_t>(c.uwPROGERRMask | uw05);
  const uint16_t uwOther04 = static_cast<uint16_t>(uw04 & 0x4060);
  if (uwOther04 != 0) {
    c.ulINT04++;
    c.uwINT04Mask = static_cast<uint16_t>(c.uwINT04Mask | uwOther04);
  }
  const uint16_t uwOther05 = static_cast<uint16_t>(uw05 & 0x3CFF);
  if (uwOther05 != 0) {
    c.ulINT05++;
    c.uwINT05Mask = static_cast<uint16_t>(c.uwINT05Mask | uwOther05);
  }
  pThis->m_ulErrorFlags = pThis->m_ulErrorFlags | ulFlags;
  if (uw04 & kINT04_COMBLK0) pThis->CycleStart((uw04 & kINT04_FIBBR) != 0);
  if (uw05 & kINT05_NEWADDR) {
    pThis->m_wFibreBreakPosition = static_cast<int16_t>(pHAL->ReadRegister(SERCON_REG_ADDRESS) & 0xFF);
    pThis->m_bFibreBreakFound = true;
  }
  if (uw04 & kINT04_TEND) semGive(pThis->m_pEndOfMdtTransmitSemaphore);
  if (uw04 & kINT04_COMEND) {
    semGive(pThis->m_pEndOfAtTransmitSemaphore);
    semGive(pThis->m_pEndOfDPMProcessingSemaphore);
    semGive(pThis->m_pEndOfCycleSemaphore);
  }
  return 0;
}

void CL_SercosInterrupt::CycleStart(bool bOpen) {
  m_bInDPMProcessing = true;
  if (m_bNextDPMProcessingStored) {
    m_bNextDPMProcessingStored = false;
    m_uwDPMProcessing = m_uwNextDPMProcessing;
    m_bDPMProcessingAT = m_bNextDPMProcessingAT;
    m_bDPMProcessingMDT = m_bNextDPMProcessingMDT;
  }
  // Without a list of telegrams the chip walks the end marker alone.
  uint16_t uwFirst = m_uwDPMProcessing;
  if (!m_bDPMProcessingAT && !m_bDPMProcessingMDT && m_pEM != nullptr) uwFirst = m_pEM->GetIndex();
  if (m_pHAL->m_pDPM != nullptr && uwFirst != 0) m_pHAL->m_pDPM->WriteHeader(0, uwFirst);
  m_ulCycleCounter++;
  m_ullCycleTimeStamp = CL_Kel7ParameterNeighbours::m_pfnRtpGibZeitInMs != nullptr
                            ? static_cast<uint64_t>(CL_Kel7ParameterNeighbours::m_pfnRtpGibZeitInMs())
                            : 0;
  if (m_pSercos != nullptr && m_pSercos->GetPhase() == 0) {
    if (bOpen)
      m_pSercos->m_ulTimerCheckPhase0 = m_pSercos->m_ulTimerCheckPhase0Max;
    else if (m_pSercos->m_ulTimerCheckPhase0 > 0)
      m_pSercos->m_ulTimerCheckPhase0--;
  }
  if (bOpen) {
    if (m_uwFibreBreakCount1 > 0) m_uwFibreBreakCount1--;
  } else if (m_uwFibreBreakCount2 > 0) {
    m_uwFibreBreakCount2--;
  }
  m_bInDPMProcessing = false;
}

void CL_SercosInterrupt::Enable() {
  if (m_lDisableCount > 0 && --m_lDisableCount > 0) return;
  if (m_pHAL == nullptr) return;
  m_pHAL->WriteRegister(SERCON_REG_INTEN0, kInten0);
  m_pHAL->WriteRegister(SERCON_REG_INTEN1, kInten1);
  m_pHAL->SetRegister(SERCON_REG_CONTROL, kControlIntOut);
}

void CL_SercosInterrupt::Disable() {
  if (m_pHAL != nullptr) m_pHAL->ClearRegister(SERCON_REG_CONTROL, kControlBit4);
  ++m_lDisableCount;
}

void CL_SercosInterrupt::StartCycle() {
  if (m_pHAL == nullptr) return;
  m_pHAL->SetRegister(SERCON_REG_CONTROL, kControlCycle);
  m_pHAL->SetRegister(SERCON_REG_CYCLE, 0xF000);
  m_pHAL->SetRegister(SERCON_REG_CYCLE, 0x0400);
}

void CL_SercosInterrupt::StopCycle() {
  const uint32_t ulRWAIT = m_Counters.ulRWAIT, ulRSTART = m_Counters.ulRSTART, ulREND = m_Counters.ulREND,
                 ulRERR = m_Counters.ulRERR, ulRMISS = m_Counters.ulRMISS, ulRDISTR = m_Counters.ulRDISTR,
                 ulTSTART = m_Counters.ulTSTART, ulTEND = m_Counters.ulTEND;
  m_Counters = {};
  // Only the counters of the cycle's own interrupts go; the receive side's stay.
  m_Counters.ulRWAIT = ulRWAIT;
  m_Counters.ulRSTART = ulRSTART;
  m_Counters.ulREND = ulREND;
  m_Counters.ulRERR = ulRERR;
  m_Counters.ulRMISS = ulRMISS;
  m_Counters.ulRDISTR = ulRDISTR;
  m_Counters.ulTSTART = ulTSTART;
  m_Counters.ulTEND = ulTEND;
  m_uwTSTARTTimeStamp = 0;
  m_uwTENDTimeStamp = 0;
  m_uwCOMENDTimeStamp = 0;
  if (m_pHAL == nullptr) return;
  m_pHAL->WriteRegister(SERCON_REG_CYCLE, static_cast<uint16_t>(m_pHAL->ReadRegister(SERCON_REG_CYCLE) & 0x0FFF));
  m_pHAL->ClearRegister(SERCON_REG_CONTROL, kControlCycle);
}

void CL_SercosInterrupt::ClockHook() {
  if (!m_bClockHookMode) return;
  if (m_lTickCounter >= m_lTicksPerCycle) {
    m_lTickCounter = 1;
    semGive(m_pClockHookSemaphore);
  } else {
    m_lTickCounter = m_lTickCounter + 1;
  }
}

bool CL_SercosInterrupt::WaitEndOfCycle(int lTimeoutTicks) {
  if ((g_ulKel7TestSwitch & kTestSwitchNoClockHook) != 0) {
    m_bClockHookMode = false;
    return semTake(m_pEndOfCycleSemaphore, lTimeoutTicks) == OK;
  }
  const bool bCame = semTake(m_bClockHookMode ? m_pClockHookSemaphore : m_pEndOfCycleSemaphore, lTimeoutTicks) == OK;
  if (m_bRequestClockHookMode) {
    m_bRequestClockHookMode = false;
    if (m_bClockHookAllowed) {
      m_lTickCounter = 1;
      m_bClockHookMode = true;
    }
  }
  if (m_bRequestInterruptMode) {
    m_bRequestInterruptMode = false;
    m_bClockHookMode = false;
    semTake(m_pEndOfCycleSemaphore, NO_WAIT);
  }
  return bCame;
}

void CL_SercosInterrupt::WaitEndOfDPMProcessing(int lTimeoutTicks, uint32_t* pulValue) {
  for (int i = 0; i < lTimeoutTicks && m_bInDPMProcessing; ++i) taskDelay(1);
  if (pulValue != nullptr) *pulValue = 0;
}

void CL_SercosInterrupt::ShowClear() {
  m_Counters = {};
  m_ulCOMBLK0_TSC = 0;
  m_uwCOMBLK0_TCNTLT = 0;
  m_uwTimerTimeStamp = 0;
  m_uwTSTARTTimeStamp = 0;
  m_uwTENDTimeStamp = 0;
  m_uwCOMENDTimeStamp = 0;
}

void CL_SercosInterrupt::Show() {
  const Counters& c = m_Counters;
  std::printf("%s  WARNING: SERCOS_INTERRUPT_DEBUG is not defined!\n ", "INT32 CL_SercosInterrupt::Show()");
  std::printf("- ther is no suport for the whole debug data set!!!\n");
  std::printf("Interrupts         : %8lu  Cycle counter/state: %u, %u\n", static_cast<unsigned long>(c.ulInterrupts),
              static_cast<unsigned>(m_ulCycleCounter), static_cast<unsigned>(m_lState));
  auto two = [](const char* a, uint32_t ua, const char* b, uint32_t ub) {
    std::printf("%-19s: %8lu  %-11s: %8lu\n", a, static_cast<unsigned long>(ua), b, static_cast<unsigned long>(ub));
  };
  two("FIBBR", c.ulFIBBR, "TEND", c.ulTEND);
  two("COMBLK0", c.ulCOMBLK0, "RWAIT", c.ulRWAIT);
  two("COMBLK1", c.ulCOMBLK1, "RSTART", c.ulRSTART);
  two("COMEND", c.ulCOMEND, "REND", c.ulREND);
  two("MSTEARLY", c.ulMSTEARLY, "RERR", c.ulRERR);
  two("MSTLATE", c.ulMSTLATE, "RMISS", c.ulRMISS);
  two("MSTMISS", c.ulMSTMISS, "TIME0", c.ulTIME0);
  std::printf("%-19s: %8lu  %-11s: %8lu (0x%04x)\n", "TSTART", static_cast<unsigned long>(c.ulTSTART), "PROGERR",
              static_cast<unsigned long>(c.ulPROGERR), c.uwPROGERRMask);
  std::printf("%-19s: %8lu\n", "RDISTR", static_cast<unsigned long>(c.ulRDISTR));
  std::printf("%-19s: %8lu (0x%04x)\n", "INT04", static_cast<unsigned long>(c.ulINT04), c.uwINT04Mask);
  std::printf("%-19s: %8lu (0x%04x)\n", "INT05", static_cast<unsigned long>(c.ulINT05), c.uwINT05Mask);
  std::printf("%-19s: %8lu (0x%04x)\n", "Watchdog", static_cast<unsigned long>(c.ulWatchdog), c.uwWatchdogMask);
  std::printf("COMBLK0_TSC        : %5u    COMBLK0_TCNTLT     : %5uus\n", static_cast<unsigned>(m_ulCOMBLK0_TSC),
              static_cast<unsigned>(m_uwCOMBLK0_TCNTLT));
  const int lATEnd = m_pHAL != nullptr ? m_pHAL->ReadRegister(SERCON_REG_ATEND) : 0;
  std::printf("TIMER timestamp    : %5dus  End-of AT          : %5dus\n", static_cast<int>(m_uwTimerTimeStamp), lATEnd);
  std::printf("TSTART timestamp   : %5dus  TEND timestamp     : %5dus\n", static_cast<int>(m_uwTSTARTTimeStamp),
              static_cast<int>(m_uwTENDTimeStamp));
  std::printf("COMEND timestamp   : %5dus\n", static_cast<int>(m_uwCOMENDTimeStamp));
  std::printf("DPM processing     : 0x%x, (%s) Next: 0x%x, (%s)\n", static_cast<unsigned>(m_uwDPMProcessing),
              ListText(m_bDPMProcessingAT, m_bDPMProcessingMDT), static_cast<unsigned>(m_uwNextDPMProcessing),
              ListText(m_bNextDPMProcessingAT, m_bNextDPMProcessingMDT));
  std::printf("ERROR ErrorFlags = 0x%04x  ", static_cast<unsigned>(m_ulErrorFlags));
  static const struct {
    uint32_t ulBit;
    const char* pcName;
  } s_aFlags[] = {{kRMISS, "RMISS "},     {kMSTMISS, "MSTMISS "},   {kFIBBR, "FIBBR "}, {kRERR, "RERR "},
                  {kMSTLATE, "MSTLATE "}, {kMSTEARLY, "MSTEARLY "}, {kRDIST, "RDIST "}};
  if (m_ulErrorFlags == 0) {
    std::printf("no errors");
  } else {
    for (const auto& f : s_aFlags)
      if ((m_ulErrorFlags & f.ulBit) != 0) std::printf("%s", f.pcName);
  }
  std::printf("\n");
  std::fflush(stdout);
}

extern "C" int SercosIntSemShow() {
  CL_SercosInterrupt* p = g_pSercos != nullptr ? g_pSercos->m_pInterrupt : nullptr;
  if (p == nullptr) return 0;
  const struct {
    const char* pcName;
    SEM_ID s;
  } a[] = {{"m_pInterrupt->m_pEndOfAtTransmitSemaphore\n ", p->m_pEndOfAtTransmitSemaphore},
           {"m_pInterrupt->m_pEndOfMdtTransmitSemaphore\n ", p->m_pEndOfMdtTransmitSemaphore},
           {"m_pInterrupt->m_pEndOfCycleSemaphore\n ", p->m_pEndOfCycleSemaphore},
           {"m_pInterrupt->m_pEndOfDPMProcessingSemaphore\n ", p->m_pEndOfDPMProcessingSemaphore}};
  for (const auto& e : a) {
    std::printf("%s", e.pcName);
    std::fflush(stdout);
    semShow(e.s, 1);
  }
  return 0;
}
