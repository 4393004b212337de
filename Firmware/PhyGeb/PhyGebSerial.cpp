#include "PhyGebSerial.h"

#include "GlobalDebug.h"
#include "PhyGeb.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCFpga.h"
#include "TimeDiff.h"
#include "TolbusVQ5Enc1Itf.h"
#include "intLib.h"
#include "regAccess.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

using Fpga = CL_QuorvanePCFpga;

}  // namespace

CL_PhyGebSerial::CL_PhyGebSerial(CL_PhyGeb* pPhyGeb) : m_pPhyGeb(pPhyGeb) {
  // A terminal's UART may hold a stale error: one read clears it.
  if (OnTerminal()) (void)Inp(kLineStatus);
}

int CL_PhyGebSerial::ClockRate() {
  const int lRate = QuorvaneSysClkRate(sysClkRateGet());
  return lRate > 0 ? lRate : sysClkRateGet();
}

bool CL_PhyGebSerial::OnTerminal() const {
  CL_TolbusVQ5Enc1Itf* pT = m_pPhyGeb != nullptr ? m_pPhyGeb->m_pTolbusVQ5Enc1 : nullptr;
  return pT != nullptr && pT->TestIsRealBusAddr() && pT->HasMaster();
}

uint8_t CL_PhyGebSerial::Inp(uint16_t uwOffset) {
  if (uwOffset != kData && uwOffset != kLineStatus) return 0;
  if (m_pPhyGeb == nullptr) return 0;
  if (m_pPhyGeb->m_pTolbusVQ5Enc1 != nullptr) {
    if (!OnTerminal()) return 0;
    CL_TolbusVQ5Enc1Itf* pT = m_pPhyGeb->m_pTolbusVQ5Enc1;
    uint8_t uc = 0;
    const int32_t lResult = uwOffset == kData
                                ? pT->GetEnc1UartPkData(m_pPhyGeb->m_lEnc1Number, &uc, kServiceTimeoutUs)
                                : pT->GetEnc1UartPkGetLineStatus(m_pPhyGeb->m_lEnc1Number, &uc, kServiceTimeoutUs);
    return lResult == 0 ? uc : 0;
  }
  const RegWindow enc(Fpga::GetMasterEncReg());
  if (!enc) return 0;
  if (uwOffset == kLineStatus) return static_cast<uint8_t>(enc.read32(Fpga::kMasterEncLineStatus));
  // The read takes the byte from the FIFO: it must not be split.
  const int iLock = intLock();
  const uint8_t uc = static_cast<uint8_t>(enc.read32(Fpga::kMasterEncUart));
  intUnlock(iLock);
  return uc;
}

void CL_PhyGebSerial::Outp(uint16_t uwOffset, uint8_t ucByte) {
  if (uwOffset != kData || m_pPhyGeb == nullptr) return;
  if (m_pPhyGeb->m_pTolbusVQ5Enc1 != nullptr) {
    if (!OnTerminal()) return;
    uint8_t ucStatus = 0;
    m_pPhyGeb->m_pTolbusVQ5Enc1->SetEnc1UartPkData(ucByte, m_pPhyGeb->m_lEnc1Number, &ucStatus, kServiceTimeoutUs);
    return;
  }
  const RegWindow enc(Fpga::GetMasterEncReg());
  if (enc) enc.write32(Fpga::kMasterEncUart, ucByte);
}

void CL_PhyGebSerial::SetMask(uint16_t uwOffset, uint8_t ucMask) {
  Outp(uwOffset, static_cast<uint8_t>(Inp(uwOffset) | ucMask));
}

void CL_PhyGebSerial::ResetMask(uint16_t uwOffset, uint8_t ucMask) {
  Outp(uwOffset, static_cast<uint8_t>(Inp(uwOffset) & ~ucMask));
}

bool CL_PhyGebSerial::WaitForStatus(uint8_t ucBit, int lTicks, uint8_t* pucStatus) {
  const ULONG ulStart = tickGet();
  uint8_t uc = Inp(kLineStatus);
  while ((uc & ucBit) == 0 && static_cast<long>(tickGet() - ulStart) < lTicks) {
    taskDelay(1);
    uc = Inp(kLineStatus);
  }
  if (pucStatus != nullptr) *pucStatus = uc;
  return (uc & ucBit) != 0;
}

bool CL_PhyGebSerial::SendPoll() { return WaitForStatus(kLsrThre, ClockRate() / 100, nullptr); }

bool CL_PhyGebSerial::SendFinishPoll() { return WaitForStatus(kLsrTemt, ClockRate() / 100, nullptr); }

bool CL_PhyGebSerial::SendByte(uint8_t ucByte) {
  if (!SendPoll()) return false;
  Outp(kData, ucByte);
  return (Inp(kLineStatus) & kLsrErrors) == 0;
}

bool CL_PhyGebSerial::SendBlock(const uint8_t* pucBytes, int32_t lCount) {
  ResetMask(kModemControl, kMcrDirection);
  bool bOk = true;
  for (int32_t i = 0; i < lCount && pucBytes != nullptr; i++) {
    bOk = SendByte(pucBytes[i]);
    if (!bOk) break;
  }
  (void)SendFinishPoll();
  // The half-duplex line returned every byte sent: throw the echo away
  // before the answer comes. Bounded by the bytes there and by 1 ms.
  CL_TimeDiff t;
  t.m_udlClockBegin = CL_TimeDiff::GetTsc64();
  for (;;) {
    t.m_udlClockEnd = CL_TimeDiff::GetTsc64();
    if (t.GetClockDiffInMsINT() > 1) break;
    if ((Inp(kLineStatus) & kLsrReady) == 0) break;
    (void)Inp(kData);
  }
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(CL_PhyGeb::kDebugModule, kDebugSubmodule, 5, 1, __LINE__, "SendBlock %d bytes: %d\n",
                            static_cast<int>(lCount), bOk ? 1 : 0);
  return bOk;
}

bool CL_PhyGebSerial::RecvByte(uint8_t* pucByte) {
  uint8_t ucStatus = 0;
  const bool bReady = WaitForStatus(kLsrReady, ClockRate() / 4, &ucStatus);
  // Read even after a time-out: the caller stores whatever the register holds.
  const uint8_t uc = Inp(kData);
  if (pucByte != nullptr) *pucByte = uc;
  return bReady && (ucStatus & kLsrErrors) == 0;
}

bool CL_PhyGebSerial::RecvBlock(uint8_t* pucBuffer, int32_t* plCount) {
  SetMask(kModemControl, kMcrDirection);
  if (plCount == nullptr) return false;
  const int32_t lWanted = *plCount;
  *plCount = 0;
  if (lWanted <= 0 || pucBuffer == nullptr) return false;
  int32_t n = 0;
  while (n < lWanted) {
    // A failed byte is stored but not counted.
    if (!RecvByte(&pucBuffer[n])) break;
    n++;
  }
  *plCount = n;
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(CL_PhyGeb::kDebugModule, kDebugSubmodule, 5, 1, __LINE__, "RecvBlock %d of %d\n",
                            static_cast<int>(n), static_cast<int>(lWanted));
  return n > 0;
}

extern "C" {

int PhyGebSerialDebugLowOn(void) {
  CL_GlobalDebug::m_bGlobalDebug = true;
  CL_GlobalDebug::SetModuleLevel(CL_PhyGeb::kDebugModule, CL_PhyGebSerial::kDebugSubmodule, 255);
  return 0;
}

int PhyGebSerialDebugOff(void) {
  CL_GlobalDebug::m_bGlobalDebug = false;
  CL_GlobalDebug::SetModuleLevel(CL_PhyGeb::kDebugModule, CL_PhyGebSerial::kDebugSubmodule, 0);
  return 0;
}

int DebugTestFuncPhyGebSerial(int lValue, int lLevel) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(CL_PhyGeb::kDebugModule, CL_PhyGebSerial::kDebugSubmodule, lLevel, 1, __LINE__, "%c",
                            static_cast<char>(lValue));
  if (++g_ulGlobalDebugFunctionCounter % 3 == 0) taskDelay(1);
  return lValue;
}

}
