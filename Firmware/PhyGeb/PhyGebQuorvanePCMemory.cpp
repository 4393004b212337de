#include "PhyGebQuorvanePCMemory.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "Diag.h"
#include "ErrorController.h"
#include "Kel7NumPar.h"
#include "PhyGeb.h"
#include "Quorvane.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCFpga.h"
#include "Sercos3.h"
#include "TolbusProtocol.h"
#include "TolbusVQ5Enc1Itf.h"
#include "intLib.h"
#include "regAccess.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

using Fpga = CL_QuorvanePCFpga;

const Kel7ParMethode kNone = nullptr;
constexpr double kPi = 3.14159265358979323846;
constexpr double kDMin = 2.2e-308, kDMax = 1.7e+308;
constexpr uint32_t kUsService = 8000;
constexpr uint32_t kUsControl = 200;
constexpr int32_t kDelayBehindConClkUs = 30;
constexpr int32_t kWaitConClkTimeOutUs = 250;
constexpr uint32_t kTerminalErrorNoAnswer = 1;

int TickRate() {
  const int lRate = QuorvaneSysClkRate(sysClkRateGet());
  return lRate > 0 ? lRate : sysClkRateGet();
}

int TicksOfMs(int lMs) { return static_cast<int>(static_cast<int64_t>(TickRate()) * lMs / 1000); }

}  // namespace

CL_PhyGebQuorvanePCMemory::CL_PhyGebQuorvanePCMemory(CL_PhyGeb* pPhyGeb) : CL_PhyGebMemory(pPhyGeb) {
  m_vpcSinCos_Sin = &m_aucTmpIncSinCosReg[0];
  m_vpcSinCos_Cos = &m_aucTmpIncSinCosReg[1];
  m_vpuwSinCos_Inc = &m_uwSinCosInc;
  if (pPhyGeb == nullptr) return;
  pPhyGeb->Neu(new (std::nothrow) CL_Kel7DFloatPar(kDMin, kDMax, 0.0, CL_PhyGeb::par(0x1B), "AD", "SinCosIncRest",
                                                   pPhyGeb, &m_dSinCosIncRest, kNone, kNone, nullptr, nullptr));
  pPhyGeb->Neu(new (std::nothrow) CL_Kel7Uint16Par(0, 0xFFFF, 0, CL_PhyGeb::par(0x14), "AD", "SinCosIncremental",
                                                   pPhyGeb, &m_uwSinCosInc, kNone, kNone, nullptr, nullptr));
  pPhyGeb->Neu(new (std::nothrow) CL_Kel7Uint8Par(0, 255, 0, CL_PhyGeb::par(0x17), "AD", "AdwSinus", pPhyGeb,
                                                  &m_aucTmpIncSinCosReg[0], kNone, kNone, nullptr, nullptr));
  pPhyGeb->Neu(new (std::nothrow) CL_Kel7Uint8Par(0, 255, 0, CL_PhyGeb::par(0x18), "AD", "AdwCosinus", pPhyGeb,
                                                  &m_aucTmpIncSinCosReg[1], kNone, kNone, nullptr, nullptr));
  pPhyGeb->m_lADWValueMin = kAdwMin;
  pPhyGeb->m_lADWValueMax = kAdwMax;
  // Through the owner's parameter: its window is computed with these limits.
  int32_t lLimit = pPhyGeb->m_lSignalQualityLimit;
  pPhyGeb->SchreibPar(0x21, &lLimit);
}

CL_PhyGebQuorvanePCMemory::~CL_PhyGebQuorvanePCMemory() = default;

bool CL_PhyGebQuorvanePCMemory::OnBoard() const { return m_pPhyGeb->m_pTolbusVQ5Enc1 == nullptr; }

void CL_PhyGebQuorvanePCMemory::TakeSample() {
  if (OnBoard()) {
    const RegWindow enc(Fpga::GetMasterEncReg());
    const uint32_t ul = enc ? enc.read32(Fpga::kMasterEncSinCos) : 0;
    for (int i = 0; i < 4; i++) m_aucTmpIncSinCosReg[i] = static_cast<uint8_t>(ul >> (8 * i));
  } else {
    CL_TolbusVQ5Enc1Itf* pT = m_pPhyGeb->m_pTolbusVQ5Enc1;
    const uint16_t uw = pT->GetEnc1IncCounter(m_pPhyGeb->m_lEnc1Number);
    m_aucTmpIncSinCosReg[2] = static_cast<uint8_t>(uw);
    m_aucTmpIncSinCosReg[3] = static_cast<uint8_t>(uw >> 8);
    pT->GetEnc1SinCosAdwReg(m_pPhyGeb->m_lEnc1Number, &m_aucTmpIncSinCosReg[0], &m_aucTmpIncSinCosReg[1]);
  }
  m_uwSinCosInc = static_cast<uint16_t>(m_aucTmpIncSinCosReg[2] | m_aucTmpIncSinCosReg[3] << 8);
}

bool CL_PhyGebQuorvanePCMemory::WaitADCoverterReady() {
  if (m_pPhyGeb->m_pQuorvane == nullptr) return true;
  // Without the master no cycle says when the sample is valid.
  if (g_pSercos3 == nullptr) return false;
  return g_pSercos3->WaitAfterConClk(kDelayBehindConClkUs, kWaitConClkTimeOutUs, true, m_pPhyGeb->GibStLogAdr());
}

int32_t CL_PhyGebQuorvanePCMemory::Interpolate(uint16_t uwCounter, uint8_t ucSin, uint8_t ucCos, double* pdRest) {
  int32_t n = static_cast<int16_t>(uwCounter);
  const int32_t s = static_cast<int32_t>(ucSin) - 128;
  const int32_t c = static_cast<int32_t>(ucCos) - 128;
  // On the axes the angle already names the next quarter that the
  // counter has not counted yet.
  if (c == 0 && s > 0) n++;
  if (s == 0 && c < 0) n++;
  const double a = std::atan2(static_cast<double>(s), static_cast<double>(c));
  const double f = std::fmod(a + kPi, kPi / 2) / (kPi / 2) * 256.0;
  if (pdRest != nullptr) *pdRest = f;
  return n * 256 + static_cast<int32_t>(f);
}

int32_t CL_PhyGebQuorvanePCMemory::Position(bool& rbValid) {
  rbValid = false;
  if (m_lStatus == kStatusNoEncoder || !WaitADCoverterReady()) return 0;
  if (!OnBoard()) {
    CL_TolbusVQ5Enc1Itf* pT = m_pPhyGeb->m_pTolbusVQ5Enc1;
    if (!pT->TestIsRealBusAddr() || !pT->GetRealtimeDataReceived() || m_pPhyGeb->m_lState <= 1) return 0;
  }
  TakeSample();
  rbValid = true;
  return Interpolate(m_uwSinCosInc, m_aucTmpIncSinCosReg[0], m_aucTmpIncSinCosReg[1], &m_dSinCosIncRest);
}

bool CL_PhyGebQuorvanePCMemory::Check() {
  if (m_lStatus == kStatusNoEncoder || !CL_Quorvane::GetSercosSyncState() || !WaitADCoverterReady()) return true;
  bool bOk = true;
  if (!OnBoard()) {
    CL_TolbusVQ5Enc1Itf* pT = m_pPhyGeb->m_pTolbusVQ5Enc1;
    if (!pT->TestIsRealBusAddr() || !pT->GetRealtimeDataReceived()) return true;
    TakeSample();
    if (m_pPhyGeb->m_lState <= 1) return true;
  } else {
    TakeSample();
    const RegWindow enc(Fpga::GetMasterEncReg());
    bOk = enc && (enc.read32(Fpga::kMasterEncStatus) & 0x1) != 0;
  }
  const int32_t lSin = m_aucTmpIncSinCosReg[0], lCos = m_aucTmpIncSinCosReg[1];
  m_ulSinCosSquare = static_cast<uint32_t>((lSin - 128) * (lSin - 128) + (lCos - 128) * (lCos - 128));
  if (lSin <= m_pPhyGeb->m_lADWValueMin || lSin >= m_pPhyGeb->m_lADWValueMax) return false;
  if (lCos <= m_pPhyGeb->m_lADWValueMin || lCos >= m_pPhyGeb->m_lADWValueMax) return false;
  const int64_t ll = m_ulSinCosSquare;
  if (ll <= m_pPhyGeb->m_lSignalQualityMinLimitInternal || ll >= m_pPhyGeb->m_lSignalQualityMaxLimitInternal)
    return false;
  return bOk;
}

int32_t CL_PhyGebQuorvanePCMemory::Init() {
  if (m_pPhyGeb->m_pQuorvane != nullptr) return InitBoard();
  if (m_pPhyGeb->m_pTolbusVQ5Enc1 != nullptr) return InitTerminal();
  return 0;
}

int32_t CL_PhyGebQuorvanePCMemory::InitBoard() {
  const RegWindow enc(Fpga::GetMasterEncReg());
  // A board without the block has no encoder to find either.
  if (!enc || (enc.read32(Fpga::kMasterEncStatus) & 0x1) == 0) {
    if (m_pPhyGeb->m_bEnable && g_pDiag != nullptr) g_pDiag->InsertMsg(267, m_pPhyGeb->GibStLogAdr());
    m_lStatus = kStatusNoEncoder;
    return kStatusNoEncoder;
  }
  const int iLock = intLock();
  enc.write32(Fpga::kMasterEncConfig, kConfigSinCos);
  intUnlock(iLock);
  return 0;
}

int32_t CL_PhyGebQuorvanePCMemory::InitTerminal() {
  CL_TolbusVQ5Enc1Itf* pT = m_pPhyGeb->m_pTolbusVQ5Enc1;
  const int32_t n = m_pPhyGeb->m_lEnc1Number;
  int32_t lResult = 0;
  if (pT->HasMaster()) {
    const ULONG ulStart = tickGet();
    const ULONG ulLimit = static_cast<ULONG>(TicksOfMs(150));
    while (pT->GetState() <= 0 && tickGet() - ulStart < ulLimit) taskDelay(1);
  }
  if (!pT->TestIsRealBusAddr() || !pT->HasMaster() || !m_pPhyGeb->m_bEnable) {
    m_lStatus = kStatusNotReady;
    return kStatusNotReady;
  }
  uint8_t ucStatus = 0;
  if (pT->GetEnc1StatusReg1(&ucStatus, kUsService) != 0) {
    if (CL_ErrorController* pErr = pT->GetErrorController())
      pErr->InsertMsg(kTerminalErrorNoAnswer, "M=%d n.res SC", static_cast<int>(pT->GetBusAddr()));
    m_lStatus = kStatusNoEncoder;
    return kStatusNoEncoder;
  }
  pT->m_ucStatusReg1 = ucStatus;
  bool bPower = CL_TolbusProtocol::GetEnc1PowerOk(ucStatus, n);
  {
    const ULONG ulStart = tickGet();
    const ULONG ulLimit = static_cast<ULONG>(TicksOfMs(10));
    while (!pT->IsModuleActiv() && tickGet() - ulStart < ulLimit) taskDelay(1);
  }
  uint16_t uwContr = 0;
  const bool bRead = pT->GetEnc1ContrRegIncInIncOutSave(&uwContr, kUsControl) == 0;
  if (!bRead) uwContr = 0;
  const bool bActive = CL_TolbusProtocol::GetEnc1Activ(uwContr, n);
  if (bPower && bRead && !bActive) {
    // The supply may just be switching: watch it for a while.
    const ULONG ulStart = tickGet();
    const ULONG ulLimit = static_cast<ULONG>(TicksOfMs(10));
    bool bFailed = false;
    while (bPower && !bFailed && tickGet() - ulStart < ulLimit) {
      bFailed = pT->GetEnc1StatusReg1(&ucStatus, kUsService) != 0;
      if (!bFailed) {
        pT->m_ucStatusReg1 = ucStatus;
        bPower = CL_TolbusProtocol::GetEnc1PowerOk(ucStatus, n);
      }
      taskDelay(1);
    }
  }
  if (bPower && !bActive) {
    if (g_pDiag != nullptr) g_pDiag->InsertMsg(272, m_pPhyGeb->GibStLogAdr(), "PEnc<-IncIn");
    m_lStatus = kStatusWiring;
  }
  lResult = pT->GetEnc1StatusReg1(&ucStatus, kUsService);
  if (lResult == 0) pT->m_ucStatusReg1 = ucStatus;
  if (CL_TolbusProtocol::GetEnc1SinCosDetected(pT->m_ucStatusReg1, n)) {
    uint16_t uwReg = 0;
    const uint16_t uwMask = static_cast<uint16_t>(CL_TolbusProtocol::SetEnc1IncActiv(uwReg, true, n) |
                                                  CL_TolbusProtocol::SetEnc1IncType(uwReg, 1, n));
    pT->ResetEnc1ContrRegIncInIncOut(uwReg, uwMask, kUsService);
    taskDelay(TickRate() / 50);
    // Switched on, the channel is powered: the terminal's copy, which the
    // power check of the later error evaluations reads, still holds the
    // power bit read before.
    if (pT->GetEnc1StatusReg1(&ucStatus, kUsService) == 0) pT->m_ucStatusReg1 = ucStatus;
    return lResult;
  }
  if (!m_pPhyGeb->m_bSinCosDetectError) {
    m_pPhyGeb->m_bSinCosDetectError = true;
    if (g_pDiag != nullptr) g_pDiag->InsertMsg(267, m_pPhyGeb->GibStLogAdr());
  }
  m_lStatus = kStatusNoEncoder;
  return kStatusNoEncoder;
}

void CL_PhyGebQuorvanePCMemory::Show() {
  CL_PhyGebMemory::Show();
  printf("CL_PhyGebQuorvanePCMemory::Show\n==================================\n");
  const RegWindow enc(Fpga::GetMasterEncReg());
  if (enc && OnBoard())
    printf("lSinCos 0x%08x\n", enc.read32(Fpga::kMasterEncSinCos));
  else
    printf("lSinCos -\n");
  printf("m_ulTmpIncSinCosReg 0x%02x%02x%02x%02x m_lLastSystemTimeMs %u m_dSinCosIncRest %f m_ulSinCosSquare %u\n",
         m_aucTmpIncSinCosReg[3], m_aucTmpIncSinCosReg[2], m_aucTmpIncSinCosReg[1], m_aucTmpIncSinCosReg[0],
         m_lLastSystemTimeMs, m_dSinCosIncRest, m_ulSinCosSquare);
}
