#include "Spi.h"

#include <cstdio>

#include "portIo.h"
#include "semLib.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

SEM_ID PortSem() {
  static SEM_ID s_sem = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE | SEM_DELETE_SAFE);
  return s_sem;
}

// A millisecond of the clock, at least one tick.
void PauseMs() {
  const int lTicks = sysClkRateGet() / 1000;
  taskDelay(lTicks > 0 ? lTicks : 1);
}

const char* TrueFalse(bool b) { return b ? "true" : "false"; }

}  // namespace

void CL_Spi::LockPort() { semTake(PortSem(), WAIT_FOREVER); }
void CL_Spi::UnlockPort() { semGive(PortSem()); }

CL_Spi::CL_Spi() { SetLptData(kDataIdle); }

unsigned char CL_Spi::GetLptStatus() { return sysInByte(kLptStatus); }
unsigned char CL_Spi::GetLptContol() { return sysInByte(kLptControl); }
unsigned char CL_Spi::GetLptData() { return sysInByte(kLptData); }
void CL_Spi::SetLptContol(unsigned char uc) { sysOutByte(kLptControl, uc); }

void CL_Spi::SetLptData(unsigned char uc) {
  m_ucDataShadow = uc;
  sysOutByte(kLptData, uc);
}

void CL_Spi::SetLptDataBitMask(bool bSet, unsigned char ucMask) {
  SetLptData(bSet ? static_cast<unsigned char>(m_ucDataShadow | ucMask)
                  : static_cast<unsigned char>(m_ucDataShadow & ~ucMask));
}

void CL_Spi::SetLptDirectionOut(bool bOut) {
  const unsigned char uc = GetLptContol();
  SetLptContol(bOut ? static_cast<unsigned char>(uc & ~kControlDirectionIn)
                    : static_cast<unsigned char>(uc | kControlDirectionIn));
}

void CL_Spi::SetFpgaProgb(bool bLevel) {
  CL_SpiPortLock lock;
  SetLptDirectionOut(true);
  SetLptDataBitMask(bLevel, kDataFpgaProgb);
  SetLptDirectionOut(false);
}

int32_t CL_Spi::SendByte(unsigned char uc) {
  for (int i = 7; i >= 0; --i) {
    SetSpiPromSClock(false);
    SetSpiPromSinput(((uc >> i) & 1) != 0);
    SetSpiPromSClock(true);
  }
  return 0;
}

int32_t CL_Spi::ReceiveByte(unsigned char* puc) {
  if (puc == nullptr) return -1;
  *puc = 0;
  for (int i = 7; i >= 0; --i) {
    SetSpiPromSClock(false);
    SetSpiPromSClock(true);
    if (GetSpiPromSoutput() != 0) *puc = static_cast<unsigned char>(*puc | (1u << i));
  }
  return 0;
}

int32_t CL_Spi::ReceiveData() {
  SetSpiPromSClock(m_lStandard != 0);
  for (int32_t i = 0; m_pucReceive != nullptr && i < m_lReceiveCount; ++i) ReceiveByte(m_pucReceive + i);
  return 0;
}

int32_t CL_Spi::SendBuffer() {
  CL_SpiPortLock lock;
  SetLptDirectionOut(true);
  SetSpiPromSClock(false);
  SetSpiPromEnableProg(true);
  SetSpiPromChipSelect(true);
  if (m_pSendBuffer != nullptr) {
    unsigned char uc = 0;
    while (m_pSendBuffer->GetData(&uc) == 0) SendByte(uc);
  }
  if (m_pucReceive != nullptr) ReceiveData();
  SetSpiPromChipSelect(false);
  SetSpiPromEnableProg(false);
  SetLptDirectionOut(false);
  return 0;
}

int32_t CL_Spi::SendBuffer_Direct(char* pcBytes, short wCount, unsigned short* puwWords, short wWordCount) {
  CL_SpiPortLock lock;
  SetSpiPromChipSelect(true);
  PauseMs();
  for (short i = 0; pcBytes != nullptr && i < wCount; ++i) SendByte(static_cast<unsigned char>(pcBytes[i]));
  for (short i = 0; puwWords != nullptr && i < wWordCount; ++i) {
    SendByte(static_cast<unsigned char>(puwWords[i] >> 8));
    SendByte(static_cast<unsigned char>(puwWords[i]));
  }
  PauseMs();
  SetSpiPromChipSelect(false);
  return 0;
}

int32_t CL_Spi::SendBuffer_Direct(char* pcBytes, int lCount) {
  CL_SpiPortLock lock;
  for (int i = 0; pcBytes != nullptr && i < lCount; ++i) {
    SendByte(static_cast<unsigned char>(pcBytes[i]));
    PauseMs();
  }
  return 0;
}

void CL_Spi::Show() {
  const unsigned char ucStatus = GetLptStatus();
  const unsigned char ucControl = GetLptContol();
  const unsigned char ucData = GetLptData();
  printf("CL_Spi::Show\n");
  printf("  Status 0x%02x Control 0x%02x Data 0x%02x\n", ucStatus, ucControl, ucData);
  printf("  Direction %s\n", (ucControl & kControlDirectionIn) != 0 ? "Input" : "Output");
  printf("  FPGA DONE %s SPI SO %s\n", TrueFalse(ucStatus & kStatusFpgaDone), TrueFalse(ucStatus & kStatusSo));
  static const char* const kStatusNames[8] = {"Timeout", nullptr, nullptr, "Error",
                                              "Select", "PaperOut", "Ack", "Busy"};
  for (int i = 0; i < 8; ++i)
    if (kStatusNames[i] != nullptr) printf("  Status bit %d %-8s %s\n", i, kStatusNames[i], TrueFalse((ucStatus >> i) & 1));
  static const char* const kControlNames[6] = {"Strobe", "AutoFeed", "Init", "SelectIn", "IrqEnable", "Direction"};
  for (int i = 0; i < 6; ++i) printf("  Control bit %d %-9s %s\n", i, kControlNames[i], TrueFalse((ucControl >> i) & 1));
  fflush(stdout);
}
