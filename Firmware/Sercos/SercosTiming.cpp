// The master's baud rate, the chip's timing registers, the cycle time of
// each phase and the timing of phases 3 and 4.
#include <cmath>
#include <cstdio>

#include "ErrorController.h"
#include "GlobalDebug.h"
#include "Sercos.h"
#include "SercosHAL.h"
#include "SercosInterrupt.h"
#include "SercosMaster.h"
#include "taskLib.h"

namespace {

constexpr uint16_t kMisc0SlowClock = 0x0010;
constexpr uint16_t kMisc0Asymmetric = 0x0020;
constexpr uint16_t kMisc0Symmetric = 0x0800;
constexpr uint16_t kMisc0BaudKeep = 0x7BBF;
constexpr uint32_t kBps2M = 2000000, kBps4M = 4000000, kBps8M = 8000000, kBps16M = 16000000;
constexpr int kMaxDrives = 254;

}  // namespace

bool CL_Sercos::HasChip() const { return m_pHAL != nullptr && m_pHAL->m_lChipType != CL_SercosHAL::kNoChip; }

uint32_t CL_Sercos::BaudRateBps(int32_t lCode) {
  switch (lCode) {
    case 0: return kBps2M;
    case 1: return kBps4M;
    case 2: return kBps8M;
    case 3: return kBps16M;
    default: return 0;
  }
}

double CL_Sercos::GetTBIT() const { return m_ulBaudRateBps != 0 ? 1000000.0 / m_ulBaudRateBps : 0.0; }

double CL_Sercos::CalculateDAT(int iWords1, int iWords2) const {
  return (9.6 * (2 * (iWords1 + iWords2) + 5) + 16) * GetTBIT();
}

bool CL_Sercos::NeuSercosBaudrate() const { return BaudRateBps(m_lBaudRate) != m_ulBaudRateBps; }

int32_t CL_Sercos::SetBaudrate(uint32_t ulBaud) {
  uint16_t uwBits = 0;
  bool bFast = false;
  switch (ulBaud) {
    case kBps2M: uwBits = 0x8440; break;
    case kBps4M: uwBits = 0x8400; break;
    case kBps8M: uwBits = 0x0440; bFast = true; break;
    case kBps16M: uwBits = 0x0400; bFast = true; break;
    default: return kErrBaud;
  }
  if (HasChip()) {
    if (bFast && !m_pHAL->BaudrateAllowed(static_cast<int32_t>(ulBaud / 1000000))) return 0;
    const uint16_t uw = static_cast<uint16_t>((m_pHAL->ReadRegister(SERCON_REG_MISC0) & kMisc0BaudKeep) | uwBits);
    m_pHAL->WriteRegister(SERCON_REG_MISC0, uw);
  }
  m_ulBaudRateBps = ulBaud;
  TimerCheckPhase0SetMax();
  SetSamplingMode();
  SERC_LOG(8, "BR set to=%d\n", static_cast<int>(ulBaud));
  return 0;
}

void CL_Sercos::SetSamplingMode() {
  if (!HasChip()) return;
  uint16_t uw = m_pHAL->ReadRegister(SERCON_REG_MISC0);
  if ((uw & kMisc0Symmetric) != 0 || m_ulBaudRateBps == kBps8M || m_ulBaudRateBps == kBps16M) {
    uw = static_cast<uint16_t>(uw & ~kMisc0Asymmetric);
    SERC_LOG(8, "%s\n", "Symetric sampling mode.");
  } else {
    uw = static_cast<uint16_t>(uw | kMisc0Asymmetric);
    SERC_LOG(8, "%s\n", "Asymetric sampling mode.");
  }
  m_pHAL->WriteRegister(SERCON_REG_MISC0, uw);
  SERC_LOG(8, "SERCON_REG_MISC0=%d\n", uw);
}

int32_t CL_Sercos::WriteBaudRate(void* pValue) {
  if (pValue == nullptr) return kErrParLimits;
  const int32_t lCode = *static_cast<const int32_t*>(pValue);
  if (!m_bInitialized) {
    m_lBaudRateInit = lCode;
    return 0;
  }
  // Only a rate the chip can run is taken: 2 and 4 MBd always, 8 and 16
  // only on a SERCON816 that its clock does not hold to 4 MBd.
  const bool bAllowed = lCode == 0 || lCode == 1 ||
                        ((lCode == 2 || lCode == 3) && m_pHAL != nullptr &&
                         m_pHAL->BaudrateAllowed(static_cast<int32_t>(BaudRateBps(lCode) / 1000000)));
  if (!bAllowed) {
    const int lMBd = lCode >= 0 && lCode < 30 ? 1 << (lCode + 1) : 0;
    Report(12, "BaudRate=%dM", lMBd);
    return kErrParLimits;
  }
  m_lBaudRate = lCode;
  return 0;
}

void CL_Sercos::SetSercosTimingRegisters() {
  if (m_pHAL == nullptr) return;
  uint16_t uwDiv = 31;
  m_ulFmclk = 32;
  if ((m_pHAL->ReadRegister(SERCON_REG_MISC0) & kMisc0SlowClock) != 0) {
    m_ulFmclk = 16;
    uwDiv = 15;
  }
  SERC_LOG(8, "ucMclkDiv=%d\n", uwDiv);
  const double x = 5.5 * GetTBIT() + 3.5 / m_ulFmclk;
  m_uwRegister13 = static_cast<uint16_t>(std::floor(1 + x));
  const auto uwFine = static_cast<uint16_t>(std::lround((m_uwRegister13 - x) * m_ulFmclk));
  m_pHAL->WriteRegister(SERCON_REG_MCLK, static_cast<uint16_t>((uwFine << 8) | uwDiv));
  m_pHAL->WriteRegister(SERCON_REG_TBITDELAY, m_uwRegister13);
}

uint16_t CL_Sercos::GetCycleTime(int iPhase) {
  if (iPhase >= 0 && iPhase < kPhases) return m_uwCycleTimes[iPhase];
  ReportCode(kErrMode, "GetCycTime P%d", iPhase);
  SERC_LOG(1, "ERROR: %s - unknown phase %d\n", "GetCycleTime", iPhase);
  return 0;
}

void CL_Sercos::InitCycleTime(uint16_t uwCycleTime) {
  if (!HasChip()) return;
  m_pHAL->WriteRegister(SERCON_REG_TSCYC0, uwCycleTime);
  if (m_pInterrupt != nullptr) m_pInterrupt->SetCycleTimeUs(uwCycleTime);
  SERC_LOG(8, "CycleTime=%d\n", uwCycleTime);
}

int32_t CL_Sercos::SetTSCYC0(uint16_t uwCycleTime, bool bUpdateMs) {
  taskLock();
  if (HasChip() && GetPhase() == 4) {
    m_pHAL->WriteRegister(SERCON_REG_TSCYC0, uwCycleTime);
    if (bUpdateMs && m_pInterrupt != nullptr) m_pInterrupt->SetCycleTimeUs(uwCycleTime);
  }
  taskUnlock();
  return 0;
}

void CL_Sercos::InitMSTWindow(int) {
  if (!HasChip()) return;
  m_pHAL->WriteRegister(SERCON_REG_MSTWIN1, 0xFFF6);
  m_pHAL->WriteRegister(SERCON_REG_MSTWIN2, 0x000A);
}

void CL_Sercos::CalculateJitterTime(int iPhase, double& dJ1, double& dJ2) const {
  if (static_cast<unsigned>(iPhase) <= 2) {
    dJ1 = 100;
    dJ2 = 450;
  } else if (m_ulBaudRateBps > kBps4M) {
    dJ1 = dJ2 = 1;
  } else {
    const uint16_t uwCycle = iPhase < kPhases ? m_uwCycleTimes[iPhase] : m_uwCycleTimes[kPhases - 1];
    dJ1 = dJ2 = std::fmin(0.005 * uwCycle, 5.0) + 4.0 * GetTBIT();
  }
}

void CL_Sercos::InitATWindow(int iPhase) {
  // A negative phase would index past the cycle times as well.
  if (iPhase < 0 || iPhase >= kPhases) {
    ReportCode(kErrPhase, "IniAT P%d", iPhase);
    SERC_LOG(1, "ERROR: %s - unknown phase %d\n", "InitATWindow", iPhase);
    return;
  }
  if (!HasChip()) return;
  double dJ1 = 0, dJ2 = 0;
  CalculateJitterTime(iPhase, dJ1, dJ2);
  SERC_LOG(8, "dJTscyc1=%f,dJTscyc2=%f\n", dJ1, dJ2);
  const double dTCYCDEL = static_cast<double>(m_pHAL->ReadRegister(SERCON_REG_RINGDELAY)) -
                          static_cast<double>(m_pHAL->ReadRegister(SERCON_REG_TBITDELAY));
  const double dTBIT = GetTBIT();
  const double dTRDELnom = dTCYCDEL + 29.5 * dTBIT + 2.5 / m_ulFmclk;
  const double dT = 0.5 * dTBIT + 0.5 / m_ulFmclk + 1.0;
  SERC_LOG(8, "dTRDELnom=%f,m_ulFmclk=%d,dT=%f\n", dTRDELnom, static_cast<int>(m_ulFmclk), dT);
  const auto uw1 = static_cast<uint16_t>(static_cast<int32_t>(std::floor(dTRDELnom - dJ1 - dT)));
  const auto uw2 = static_cast<uint16_t>(static_cast<int32_t>(std::ceil(dTRDELnom + dJ2 + dT)));
  m_pHAL->WriteRegister(SERCON_REG_JTRDEL1, uw1);
  m_pHAL->WriteRegister(SERCON_REG_JTRDEL2, uw2);
  SERC_LOG(8, "SERCON_REG_JTRDEL1=%x,SERCON_REG_JTRDEL2=%x\n", uw1, uw2);
}

int32_t CL_Sercos::CalculateTimingParameters() {
  const uint16_t uwTScyc = m_uwCycleTimes[3];
  m_uwT_MDTEnd = m_uwT_ATEnd;
  m_uwT_EM = m_uwT_ATEnd = static_cast<uint16_t>(uwTScyc - 100);
  m_uwLoad = 0;
  static S_SercosDriveTiming s_aDrives[kMaxDrives];
  int n = 0;
  if (m_pAddSlaveList != nullptr && CL_SercosListNeighbours::m_pfnDriveTimings != nullptr)
    n = CL_SercosListNeighbours::m_pfnDriveTimings(m_pAddSlaveList, s_aDrives, kMaxDrives);
  if (n <= 0) return 0;
  if (n > kMaxDrives) n = kMaxDrives;
  uint16_t uwMaxMTSY = 0, uwMaxMTSG = 0, uwMaxT5 = 0;
  for (int i = 0; i < n; ++i) {
    uwMaxMTSY = std::max(uwMaxMTSY, s_aDrives[i].t_mtsy);
    uwMaxMTSG = std::max(uwMaxMTSG, s_aDrives[i].t_mtsg);
    uwMaxT5 = std::max(uwMaxT5, s_aDrives[i].t_5);
  }
  const double dTBIT = GetTBIT();
  const double J = m_ulBaudRateBps > kBps4M ? 1.0 : std::fmin(0.005 * m_uwCycleTimes[4], 5.0) + 4.0 * dTBIT;
  SERC_LOG(8, "J=%.1f\n", J);
  static double s_adT1[kMaxDrives], s_adDAT[kMaxDrives];
  long lMDTWords = 0;
  for (int i = 0; i < n; ++i) {
    if (i == 0)
      s_adT1[0] = s_aDrives[0].t_1min;
    else
      s_adT1[i] = std::ceil(s_adT1[i - 1] + s_adDAT[i - 1] + s_aDrives[i - 1].t_atat + 2 * J);
    s_adDAT[i] = CalculateDAT(s_aDrives[i].uwATWords, 1);
    lMDTWords += s_aDrives[i].uwMDTWords;
    SERC_LOG(8, " slave=%2d dT1=%-4.1f dDAT=%.1f MDTRealTimeDataSize=%4d\n", i, s_adT1[i], s_adDAT[i],
             static_cast<int>(s_aDrives[i].uwMDTWords));
  }
  const long W = n + lMDTWords;
  SERC_LOG(8, "lTotalMDTRealTimeDataAndSCSize=%ld WORDS \n", W);
  const double dDMDT = (9.6 * (2 * W + 2 * n + 3) + 16) * dTBIT;
  const double dDMST = 54.4 * dTBIT;
  double dTCYCDEL = 0;
  if (m_pHAL != nullptr && m_pHAL->m_puwRegisterBaseAddress != nullptr)
    dTCYCDEL = static_cast<double>(m_pHAL->ReadRegister(SERCON_REG_RINGDELAY)) -
               static_cast<double>(m_pHAL->ReadRegister(SERCON_REG_TBITDELAY));
  m_dSercosCycleDelay = dTCYCDEL;
  const S_SercosDriveTiming& rLast = s_aDrives[n - 1];
  const double dT2min =
      std::ceil(s_adT1[n - 1] + s_adDAT[n - 1] + std::fmax(static_cast<double>(rLast.t_atmt), dTCYCDEL) + 2 * J);
  const double dT2max = std::floor(uwTScyc - dDMDT - dDMST - uwMaxMTSY - 2 * J);
  if (dT2min > dT2max) {
    SERC_LOG(1, "ERR_SERCOS_INVALID_TIMING t2min=%.1f > t2max=%.1f\n", dT2min, dT2max);
    Report(10, "BUS t=%dus", static_cast<int>(std::ceil(dT2max - dT2min)));
    Report(14, "t2min=%d > t2max=%d", static_cast<int>(std::ceil(dT2min)), static_cast<int>(std::ceil(dT2max)));
    return kErrTiming;
  }
  const auto uwT2 = static_cast<uint16_t>(std::ceil(dT2min));
  m_uwLoad = static_cast<uint16_t>(100 - (100 * (static_cast<long>(dT2max) - uwT2)) / uwTScyc);
  m_uwT_2 = uwT2;
  if (m_pMaster != nullptr) m_pMaster->SetT_2(uwT2);
  m_uwT_3 = static_cast<uint16_t>(std::ceil(uwT2 + dDMDT + uwMaxMTSG));
  m_uwT_EM = static_cast<uint16_t>(std::floor(uwTScyc - dDMST - J));
  const auto uwT4 = static_cast<uint16_t>(uwTScyc - uwMaxT5 - static_cast<int>(std::ceil(2 * J)));
  m_uwT_ATEnd = uwT2;
  m_uwT_MDTEnd = static_cast<uint16_t>(std::ceil(uwT2 + dDMDT));
  SERC_LOG(8, "%s\n", "Adr t1/us    DAT/us  VDR/WORDS");
  for (int i = 0; i < n; ++i) {
    SERC_LOG(8, " %2d %-4d/%-4.1f %.1f %4d\n", i, static_cast<int>(std::floor(s_adT1[i])), s_adT1[i], s_adDAT[i],
             static_cast<int>(s_aDrives[i].uwATWords));
    if (CL_SercosListNeighbours::m_pfnSetDriveTiming != nullptr)
      CL_SercosListNeighbours::m_pfnSetDriveTiming(s_aDrives[i].pSlave,
                                                   static_cast<uint16_t>(std::floor(s_adT1[i])), m_uwT_2, m_uwT_3,
                                                   uwT4);
  }
  return 0;
}

void CL_Sercos::ActivateDivClk() {
  if (!HasChip() || m_ulDivClkPeriod == 0) return;
  uint32_t ulOffset = m_uwT_ATEnd % m_ulDivClkPeriod;
  if (ulOffset < 4) ulOffset += m_ulDivClkPeriod / 2;
  const int iPhase = GetPhase();
  const uint32_t ulCycle = iPhase >= 0 && iPhase < kPhases ? m_uwCycleTimes[iPhase] : 0;
  m_pHAL->WriteRegister(SERCON_REG_DIVCLKSTART, static_cast<uint16_t>(ulOffset));
  m_pHAL->WriteRegister(SERCON_REG_DIVCLKPERIOD, static_cast<uint16_t>(m_ulDivClkPeriod));
  m_pHAL->WriteRegister(SERCON_REG_DIVCLKCOUNT, static_cast<uint16_t>((ulCycle / m_ulDivClkPeriod) & 0xFF));
}

uint32_t CL_Sercos::GetMaximalSercosSynchronizationTime(bool bScanDownloadActive) {
  uint32_t ulMs = 35960;
  if (m_lMaxPhysicalSlaves != 0 && !bScanDownloadActive)
    ulMs = static_cast<uint32_t>(std::ceil(240.0 * m_lMaxPhysicalSlaves + 200));
  else
    SERC_LOG(8, "%s\n", "Unidentified Controller!!!");
  SERC_LOG(8, "%s, bScan_DownloadActive=%d, uwMaxSyncTime=%d\n", "GetMaximalSercosSynchronizationTime",
           bScanDownloadActive ? 1 : 0, static_cast<int>(ulMs));
  return ulMs;
}
