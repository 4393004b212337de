#include "QSMD_HAL.h"

#include <cstring>

#include "QSMD.h"
#include "regAccess.h"

extern "C" {
int g_iQSMD_DMA_collision = 0;
int g_iQSMD_DMA_collision_count = 0;
// Each poll is one register read across the bus: a short, bounded wait.
int g_iQSMD_DMA_collision_max = 100;

int s3DmaCollisionMax(int lMax) {
  constexpr int kLimit = 1000000;
  if (lMax > 0) g_iQSMD_DMA_collision_max = lMax < kLimit ? lMax : kLimit;
  return g_iQSMD_DMA_collision_max;
}
}

namespace {

RegWindow Reg(const QSMD_HAL_STRUCT* p) { return RegWindow(reinterpret_cast<uintptr_t>(p->prSERC_Reg)); }
RegWindow Dma(const QSMD_HAL_STRUCT* p) { return RegWindow(reinterpret_cast<uintptr_t>(p->prSERC_DMA_Reg)); }

void SetBits(const RegWindow& r, uint32_t off, uint32_t mask, bool on) {
  const uint32_t v = r.read32(off);
  r.write32(off, on ? (v | mask) : (v & ~mask));
}

uint32_t Field(uint32_t v, unsigned shift, unsigned bits) { return (v >> shift) & ((1u << bits) - 1); }

// Copies 16-bit words; in 32-bit words when both sides share their 32-bit
// alignment. The core's RAM is memory, so plain copies reach it.
void CopyWords(void* pvDest, const void* pvSrc, uint32_t ulWords) {
  auto* d = static_cast<uint8_t*>(pvDest);
  const auto* s = static_cast<const uint8_t*>(pvSrc);
  const uintptr_t ad = reinterpret_cast<uintptr_t>(d), as = reinterpret_cast<uintptr_t>(s);
  if ((ad & 3) != (as & 3)) {
    for (; ulWords > 0; --ulWords, d += 2, s += 2) std::memcpy(d, s, 2);
    return;
  }
  if ((ad & 2) && ulWords > 0) {
    std::memcpy(d, s, 2);
    d += 2, s += 2, --ulWords;
  }
  for (; ulWords >= 2; ulWords -= 2, d += 4, s += 4) std::memcpy(d, s, 4);
  if (ulWords) std::memcpy(d, s, 2);
}

// The transmit or receive range of a port, as [start, end]; false when the
// port has none.
bool Range(uint16_t usStart, uint16_t usEnd, uint32_t ulOffset) { return usEnd != 0 && ulOffset >= usStart && ulOffset <= usEnd; }

// Checks a segment range against the RAM in use and the RAM's size.
bool SegmentsFit(uint16_t usFirst, uint16_t usLast, uint32_t ulInUse, uint32_t ulSize) {
  const uint32_t ulFirstFree = (ulInUse + QSMD_HAL_IP_RAM_SEG_SIZE - 1) / QSMD_HAL_IP_RAM_SEG_SIZE;
  return usFirst <= usLast && usFirst >= ulFirstFree && usLast < ulSize / QSMD_HAL_IP_RAM_SEG_SIZE;
}

bool KnownPort(uint16_t usPort) { return usPort >= 1 && usPort <= 3; }

}  // namespace

void QSMD_HAL_FillAddresses(QSMD_HAL_ADDR* prAddr, uintptr_t ulSerc3Base, uintptr_t ulFpgaBase) {
  if (prAddr == nullptr) return;
  prAddr->ulSERC_Reg = ulSerc3Base;
  prAddr->ulSERC_SVC_Ram = ulSerc3Base ? ulSerc3Base + 0x4000 : 0;
  prAddr->ulSERC_TX_Ram = ulSerc3Base ? ulSerc3Base + 0x8000 : 0;
  prAddr->ulSERC_RX_Ram = ulSerc3Base ? ulSerc3Base + 0xC000 : 0;
  prAddr->ulSERC_Win1 = ulSerc3Base ? ulSerc3Base + 0xE000 : 0;
  prAddr->ulSERC_Win2 = ulSerc3Base ? ulSerc3Base + 0x18000 : 0;
  prAddr->ulSERC_DMA_Reg = ulFpgaBase ? ulFpgaBase + 0xEA0 : 0;
}

bool QSMD_HAL_CheckVersion(QSMD_HAL_STRUCT* prHal) {
  uint16_t usRelease, usVersion, usTest, usIdent, usBits13_15;
  QSMD_HAL_GetIdentification(prHal, &usRelease, &usVersion, &usTest, &usIdent, &usBits13_15);
  return usIdent == QSMD_CORE_IDENT && usBits13_15 == 0 && usVersion == 3 && usRelease >= 3;
}

void QSMD_HAL_GetIdentification(QSMD_HAL_STRUCT* prHal, uint16_t* pusRelease, uint16_t* pusVersion,
                                uint16_t* pusTest, uint16_t* pusIdent, uint16_t* pusBits13_15) {
  const uint32_t v = Reg(prHal).read32(QSMD_REG_IDENT);
  *pusRelease = static_cast<uint16_t>(Field(v, 0, 5));
  *pusVersion = static_cast<uint16_t>(Field(v, 5, 5));
  *pusTest = static_cast<uint16_t>(Field(v, 10, 3));
  *pusBits13_15 = static_cast<uint16_t>(Field(v, 13, 3));
  *pusIdent = static_cast<uint16_t>(v >> 16);
}

void QSMD_HAL_IntControl(QSMD_HAL_STRUCT* prHal, uint32_t ulMask, bool boInt0, bool boInt1, uint32_t ulOutConfig) {
  const RegWindow r = Reg(prHal);
  if (boInt0) {
    r.write32(QSMD_REG_INT0_OUTCFG, ulOutConfig);
    r.write32(QSMD_REG_INT0_ENABLE, ulMask);
  }
  if (boInt1) {
    r.write32(QSMD_REG_INT1_OUTCFG, ulOutConfig);
    r.write32(QSMD_REG_INT1_ENABLE, ulMask);
  }
}

void QSMD_HAL_GetIntControl(QSMD_HAL_STRUCT* prHal, bool boInt0, uint32_t* pulMask, uint32_t* pulOutConfig) {
  const RegWindow r = Reg(prHal);
  *pulMask = r.read32(boInt0 ? QSMD_REG_INT0_ENABLE : QSMD_REG_INT1_ENABLE);
  *pulOutConfig = r.read32(boInt0 ? QSMD_REG_INT0_OUTCFG : QSMD_REG_INT1_OUTCFG);
}

uint32_t QSMD_HAL_GetInterrupt(QSMD_HAL_STRUCT* prHal, bool boInt0, bool boInt1) {
  if (boInt0) return Reg(prHal).read32(QSMD_REG_INT0_STATUS);
  if (boInt1) return Reg(prHal).read32(QSMD_REG_INT1_STATUS);
  return 0;
}

void QSMD_HAL_ClearInterrupt(QSMD_HAL_STRUCT* prHal, bool boInt0, bool boInt1, uint32_t ulMask) {
  if (boInt0) Reg(prHal).write32(QSMD_REG_INT0_STATUS, ulMask);
  if (boInt1) Reg(prHal).write32(QSMD_REG_INT1_STATUS, ulMask);
}

void QSMD_HAL_GetPhase(QSMD_HAL_STRUCT* prHal, uint16_t* pusPhase, uint16_t* pusSwitch) {
  const uint32_t v = Reg(prHal).read32(QSMD_REG_PHASE);
  *pusPhase = static_cast<uint16_t>(v & 0xF);
  *pusSwitch = static_cast<uint16_t>(Field(v, 7, 1));
}

void QSMD_HAL_CtrlSystemCounter(QSMD_HAL_STRUCT* prHal, bool boOn) {
  SetBits(Reg(prHal), QSMD_REG_TIMER_CTRL, 0x1, boOn);
}

void QSMD_HAL_CtrlCYCCLKInput(QSMD_HAL_STRUCT* prHal, uint16_t usOn) {
  SetBits(Reg(prHal), QSMD_REG_TIMER_CTRL, 0x20, usOn == 1);
}

void QSMD_HAL_ConfigCONCLK(QSMD_HAL_STRUCT* prHal, bool boEnable, bool boOptionA, bool boOptionB) {
  const RegWindow r = Reg(prHal);
  uint32_t v = r.read32(QSMD_REG_TIMER_CTRL) & ~0x700u;
  if (boEnable) v |= 0x100;
  if (boOptionB) v |= 0x200;
  if (boOptionA) v |= 0x400;
  r.write32(QSMD_REG_TIMER_CTRL, v);
}

uint32_t QSMD_HAL_ConfigDIVCLK(QSMD_HAL_STRUCT* prHal, bool boEnable, bool boOptionA, bool boOptionB, bool boOutput,
                               uint32_t ulPulses, uint32_t ulPeriodNs, uint32_t ulStartNs) {
  constexpr uint32_t kMaxNs = 65000000;
  const RegWindow r = Reg(prHal);
  if (!boEnable) {
    SetBits(r, QSMD_REG_TIMER_CTRL, 0x4000, boOutput);
    r.write32(QSMD_REG_TNDIVCLK, 0);
    return QSMD_NO_ERROR;
  }
  if (ulPeriodNs > kMaxNs || ulStartNs > kMaxNs) return QSMD_DIVCLK_TIME_TOO_LONG;
  if (ulPulses > 255) return QSMD_DIVCLK_TOO_MANY_PULSES;
  r.write32(QSMD_REG_DTDIVCLK, ulPeriodNs);
  r.write32(QSMD_REG_TNDIVCLK, (ulPulses << 24) | (ulStartNs & 0xFFFFFF));
  uint32_t v = r.read32(QSMD_REG_TIMER_CTRL) & ~0x7000u;
  if (boOptionA) v |= 0x1000;
  if (boOptionB) v |= 0x2000;
  if (boOutput) v |= 0x4000;
  r.write32(QSMD_REG_TIMER_CTRL, v);
  return QSMD_NO_ERROR;
}

void QSMD_HAL_ConfigCYCCLK(QSMD_HAL_STRUCT* prHal, bool boModeA, bool boModeB, bool boModeC, uint32_t ulValue) {
  const RegWindow r = Reg(prHal);
  r.write32(QSMD_REG_CYCCLK_VALUE, ulValue);
  uint32_t v = r.read32(QSMD_REG_TIMER_CTRL) & ~0x70u;
  if (boModeA) v |= 0x10;
  if (boModeB) v |= 0x20;
  if (boModeC) v |= 0x40;
  r.write32(QSMD_REG_TIMER_CTRL, v);
}

void QSMD_HAL_CtrlDescriptorUnit(QSMD_HAL_STRUCT* prHal, bool boOn, bool boSecond) {
  const RegWindow r = Reg(prHal);
  uint32_t v = r.read32(QSMD_REG_PORT_CTRL) & ~(QSMD_PORT_DESC_UNIT | QSMD_PORT_DESC_UNIT2);
  if (boOn) v |= QSMD_PORT_DESC_UNIT;
  if (boSecond) v |= QSMD_PORT_DESC_UNIT2;
  r.write32(QSMD_REG_PORT_CTRL, v);
}

uint32_t QSMD_HAL_GetTelegramStatus(QSMD_HAL_STRUCT* prHal, uint16_t usPort) {
  if (usPort != 1 && usPort != 2) return 0;
  return Reg(prHal).read32(usPort == 1 ? QSMD_REG_TEL_STATUS_P1 : QSMD_REG_TEL_STATUS_P2);
}

void QSMD_HAL_ClearTelegramStatus(QSMD_HAL_STRUCT* prHal, uint32_t ulMask, uint16_t usPort) {
  if (usPort != 1 && usPort != 2) return;
  Reg(prHal).write32(usPort == 1 ? QSMD_REG_TEL_STATUS_P1 : QSMD_REG_TEL_STATUS_P2, ulMask);
}

uint32_t QSMD_HAL_GetCycleTelegramStatus(QSMD_HAL_STRUCT* prHal, uint16_t usPort) {
  if (usPort != 1 && usPort != 2) return 0;
  return Reg(prHal).read32(usPort == 1 ? QSMD_REG_CYCLE_TEL_STATUS_P1 : QSMD_REG_CYCLE_TEL_STATUS_P2);
}

uint32_t QSMD_HAL_GetRingRuntimeMeasure(QSMD_HAL_STRUCT* prHal, uint16_t usPort) {
  if (usPort != 1 && usPort != 2) return 0;
  return Reg(prHal).read32(usPort == 1 ? QSMD_REG_RING_RUNTIME_P1 : QSMD_REG_RING_RUNTIME_P2);
}

void QSMD_HAL_SetSVCPort(QSMD_HAL_STRUCT* prHal, uint16_t usPort) {
  if (usPort == 1 || usPort == 2) SetBits(Reg(prHal), QSMD_REG_SVC_CTRL, 0x2, usPort == 2);
}

void QSMD_HAL_SwitchBuffer(QSMD_HAL_STRUCT* prHal, uint32_t ulValue) { Reg(prHal).write32(QSMD_REG_BUFFER_CTRL, ulValue); }

bool QSMD_HAL_GetBufferState(QSMD_HAL_STRUCT* prHal, bool boTx, bool boRx, uint16_t usPort) {
  if (usPort != 1 && usPort != 2) return false;
  const uint32_t v = Reg(prHal).read32(QSMD_REG_BUFFER_CTRL);
  const unsigned base = usPort == 1 ? 8 : 10;
  if (boTx) return Field(v, base, 1) != 0;
  if (boRx) return Field(v, base + 1, 1) != 0;
  return false;
}

void QSMD_HAL_ReadBlock(QSMD_HAL_STRUCT*, void* pvDest, const void* pvSrc, uint32_t ulWords) {
  CopyWords(pvDest, pvSrc, ulWords);
}

void QSMD_HAL_WriteBlock(QSMD_HAL_STRUCT*, void* pvDest, const void* pvSrc, uint32_t ulWords) {
  CopyWords(pvDest, pvSrc, ulWords);
}

void QSMD_HAL_SetTxDescriptor(QSMD_HAL_STRUCT* prHal, uint16_t usIndex, uint32_t a, uint32_t b, uint32_t c,
                              uint32_t d, uint32_t e) {
  if (usIndex >= QSMD_NUM_DESCRIPTORS) return;
  Reg(prHal).write32(QSMD_REG_TX_DESC + 4u * usIndex, a + (b << 16) + (c << 22) + (d << 27) + (e << 29));
}

void QSMD_HAL_SetRxDescriptor(QSMD_HAL_STRUCT* prHal, uint16_t usIndex, uint32_t a, uint32_t b, uint32_t c,
                              uint32_t e) {
  if (usIndex >= QSMD_NUM_DESCRIPTORS) return;
  Reg(prHal).write32(QSMD_REG_RX_DESC + 4u * usIndex, a + (b << 16) + (c << 22) + (e << 29));
}

void QSMD_HAL_SetTxRamPointer(QSMD_HAL_STRUCT* prHal, uint16_t usTelegram, uint16_t usPointer, uint32_t ulValue) {
  if (usTelegram >= QSMD_MAX_TEL || usPointer > 3) return;
  Reg(prHal).write32(QSMD_REG_TX_RAM_PTR + 16u * usTelegram + 4u * usPointer, ulValue);
}

void QSMD_HAL_SetRxRamPointer(QSMD_HAL_STRUCT* prHal, uint16_t usTelegram, uint16_t usPointer, uint32_t ulValue) {
  if (usTelegram >= QSMD_MAX_TEL || usPointer > 2) return;
  Reg(prHal).write32(QSMD_REG_RX_RAM_PTR + 16u * usTelegram + 4u * usPointer, ulValue);
}

void QSMD_HAL_GetCommCounter(QSMD_HAL_STRUCT* prHal, uint16_t usPort, QSMD_HAL_COMM_COUNTER* prOut) {
  *prOut = QSMD_HAL_COMM_COUNTER{};
  if (usPort != 1 && usPort != 2) return;
  prOut->usHeader[0] = 16;
  prOut->usHeader[1] = 16;
  uint16_t* pus = &prOut->usFramesRxOK;
  const RegWindow r = Reg(prHal);
  for (uint32_t i = 0; i < 8; ++i) {
    const uint32_t v = r.read32(QSMD_REG_COUNTERS + 4 * i);
    pus[i] = static_cast<uint16_t>(usPort == 1 ? v : v >> 16);
  }
}

#define QSMD_HAL_COUNTER(name, index) \
  uint32_t QSMD_HAL_GetCounter_##name(QSMD_HAL_STRUCT* prHal) { return Reg(prHal).read32(QSMD_REG_COUNTERS + 4 * (index)); }
QSMD_HAL_COUNTER(FramesRxOK, 0)
QSMD_HAL_COUNTER(FramesTxOK, 1)
QSMD_HAL_COUNTER(FCSErrors, 2)
QSMD_HAL_COUNTER(AlignmentErrors, 3)
QSMD_HAL_COUNTER(DiscardResRxBuf, 4)
QSMD_HAL_COUNTER(DiscardColRxBuf, 5)
QSMD_HAL_COUNTER(IPChViolation, 6)
QSMD_HAL_COUNTER(SercosError, 7)
#undef QSMD_HAL_COUNTER

void QSMD_HAL_ResetCounter_SercosError(QSMD_HAL_STRUCT* prHal, uint16_t usPort) {
  // A write clears each half whose written bits are not 0.
  const uint32_t ulMask = usPort == 1 ? 0x0000FFFFu : usPort == 2 ? 0xFFFF0000u : 0xFFFFFFFFu;
  Reg(prHal).write32(QSMD_REG_COUNTERS + 4 * 7, ulMask);
}

// ---- management interface (IEEE 802.3 clause 22, bit by bit) --------------

namespace {

constexpr uint16_t kMdc = 0x1, kMdio = 0x2, kMdioOut = 0x4;

void MiiClock(const RegWindow& r, uint16_t usLine) {
  r.write16(QSMD_REG_MII, usLine);
  r.write16(QSMD_REG_MII, static_cast<uint16_t>(usLine | kMdc));
}

void MiiSend(const RegWindow& r, uint32_t ulBits, unsigned n) {
  for (unsigned i = n; i-- > 0;) MiiClock(r, static_cast<uint16_t>(kMdioOut | (((ulBits >> i) & 1) ? kMdio : 0)));
}

void MiiHeader(const RegWindow& r, unsigned uOp, uint16_t usPhy, uint16_t usReg) {
  MiiSend(r, 0xFFFFFFFFu, 32);  // preamble
  MiiSend(r, (1u << 12) | (uOp << 10) | ((usPhy & 0x1Fu) << 5) | (usReg & 0x1Fu), 14);  // start 01, op, addresses
}

}  // namespace

uint16_t QSMD_HAL_ReadMiiPhy(QSMD_HAL_STRUCT* prHal, uint16_t usPhy, uint16_t usReg) {
  const RegWindow r = Reg(prHal);
  MiiHeader(r, 2, usPhy, usReg);
  MiiClock(r, 0);  // turnaround: the PHY takes the line
  uint16_t usValue = 0;
  for (int i = 0; i < 16; ++i) {
    MiiClock(r, 0);
    usValue = static_cast<uint16_t>((usValue << 1) | ((r.read16(QSMD_REG_MII) & kMdio) ? 1 : 0));
  }
  MiiClock(r, 0);  // idle
  r.write16(QSMD_REG_MII, 0);
  return usValue;
}

void QSMD_HAL_WriteMiiPhy(QSMD_HAL_STRUCT* prHal, uint16_t usPhy, uint16_t usReg, uint16_t usValue) {
  const RegWindow r = Reg(prHal);
  MiiHeader(r, 1, usPhy, usReg);
  MiiSend(r, (2u << 16) | usValue, 18);  // turnaround 10, then the data
  r.write16(QSMD_REG_MII, 0);
}

// ---- IP channel ---------------------------------------------------------------

void QSMD_HAL_SetMacAddress(QSMD_HAL_STRUCT* prHal, const uint8_t* pucMac) {
  const RegWindow r = Reg(prHal);
  r.write32(QSMD_REG_MAC_LOW, pucMac[0] | pucMac[1] << 8 | pucMac[2] << 16 | static_cast<uint32_t>(pucMac[3]) << 24);
  r.write32(QSMD_REG_MAC_HIGH, pucMac[4] | pucMac[5] << 8);
}

void QSMD_HAL_GetMacAddress(QSMD_HAL_STRUCT* prHal, uint8_t* pucMac) {
  const RegWindow r = Reg(prHal);
  const uint32_t lo = r.read32(QSMD_REG_MAC_LOW), hi = r.read32(QSMD_REG_MAC_HIGH);
  for (int i = 0; i < 4; ++i) pucMac[i] = static_cast<uint8_t>(lo >> (8 * i));
  pucMac[4] = static_cast<uint8_t>(hi);
  pucMac[5] = static_cast<uint8_t>(hi >> 8);
}

uint32_t QSMD_HAL_PutIPControlRegister(QSMD_HAL_STRUCT* prHal, uint32_t ulValue, uint16_t usPort) {
  const RegWindow r = Reg(prHal);
  if (usPort == 1 || usPort == 3) r.write16(QSMD_REG_IP_CTRL_P1, static_cast<uint16_t>(ulValue));
  if (usPort == 2) r.write16(QSMD_REG_IP_CTRL_P2, static_cast<uint16_t>(ulValue));
  if (usPort == 3) r.write16(QSMD_REG_IP_CTRL_P2, static_cast<uint16_t>(ulValue >> 16));
  return QSMD_NO_ERROR;
}

uint32_t QSMD_HAL_MaskIPControlRegister(QSMD_HAL_STRUCT* prHal, uint32_t ulMask, bool boSet, uint16_t usPort) {
  const RegWindow r = Reg(prHal);
  auto apply = [&](uint32_t off, uint16_t usMask) {
    const uint16_t v = r.read16(off);
    r.write16(off, static_cast<uint16_t>(boSet ? (v | usMask) : (v & ~usMask)));
  };
  if (usPort == 1 || usPort == 3) apply(QSMD_REG_IP_CTRL_P1, static_cast<uint16_t>(ulMask));
  if (usPort == 2) apply(QSMD_REG_IP_CTRL_P2, static_cast<uint16_t>(ulMask));
  if (usPort == 3) apply(QSMD_REG_IP_CTRL_P2, static_cast<uint16_t>(ulMask >> 16));
  return QSMD_NO_ERROR;
}

uint32_t QSMD_HAL_GetIPStatusRegister(QSMD_HAL_STRUCT* prHal, uint32_t* pulStatus, uint16_t usPort) {
  const RegWindow r = Reg(prHal);
  uint32_t v = 0;
  if (usPort == 1 || usPort == 3) v = r.read16(QSMD_REG_IP_STATUS_P1);
  if (usPort == 2) v = r.read16(QSMD_REG_IP_STATUS_P2);
  if (usPort == 3) v |= static_cast<uint32_t>(r.read16(QSMD_REG_IP_STATUS_P2)) << 16;
  *pulStatus = v;
  return QSMD_NO_ERROR;
}

uint32_t QSMD_HAL_ConfigIPTxDescriptor(QSMD_HAL_STRUCT* prHal, uint16_t usFirst, uint16_t usLast, uint16_t usPort) {
  if (usFirst == 0 && usLast == 0) {
    prHal->usIPTxRamP1Start = prHal->usIPTxRamP1End = prHal->usIPTxRamP2Start = prHal->usIPTxRamP2End = 0;
    return QSMD_NO_ERROR;
  }
  if (!KnownPort(usPort) || !SegmentsFit(usFirst, usLast, prHal->ulTxRamInUse, prHal->ulTxRamSize)) return 1;
  const auto usStart = static_cast<uint16_t>(usFirst * QSMD_HAL_IP_RAM_SEG_SIZE);
  const auto usEnd = static_cast<uint16_t>(usLast * QSMD_HAL_IP_RAM_SEG_SIZE + QSMD_HAL_IP_RAM_SEG_SIZE - 1);
  if (usPort & 1) prHal->usIPTxRamP1Start = usStart, prHal->usIPTxRamP1End = usEnd;
  if (usPort & 2) prHal->usIPTxRamP2Start = usStart, prHal->usIPTxRamP2End = usEnd;
  return QSMD_NO_ERROR;
}

uint32_t QSMD_HAL_ConfigIPRxDescriptor(QSMD_HAL_STRUCT* prHal, uint16_t usFirst, uint16_t usLast, uint16_t usPort) {
  const RegWindow r = Reg(prHal);
  if (usFirst == 0 && usLast == 0) {
    r.write32(QSMD_REG_IP_RXDESC_P1, 0);
    r.write32(QSMD_REG_IP_RXDESC_P2, 0);
    prHal->usIPRxRamP1Start = prHal->usIPRxRamP1End = prHal->usIPRxRamP2Start = prHal->usIPRxRamP2End = 0;
    return QSMD_NO_ERROR;
  }
  if (!KnownPort(usPort) || !SegmentsFit(usFirst, usLast, prHal->ulRxRamInUse, prHal->ulRxRamSize)) return 1;
  const auto usStart = static_cast<uint16_t>(usFirst * QSMD_HAL_IP_RAM_SEG_SIZE);
  const auto usEnd = static_cast<uint16_t>(usLast * QSMD_HAL_IP_RAM_SEG_SIZE + QSMD_HAL_IP_RAM_SEG_SIZE - 1);
  const uint32_t ulDesc = usFirst | static_cast<uint32_t>(usLast) << 16;
  if (usPort & 1) {
    r.write32(QSMD_REG_IP_RXDESC_P1, ulDesc);
    prHal->usIPRxRamP1Start = usStart, prHal->usIPRxRamP1End = usEnd;
  }
  if (usPort & 2) {
    r.write32(QSMD_REG_IP_RXDESC_P2, ulDesc);
    prHal->usIPRxRamP2Start = usStart, prHal->usIPRxRamP2End = usEnd;
  }
  return QSMD_NO_ERROR;
}

void QSMD_HAL_WriteIPTxStack(QSMD_HAL_STRUCT* prHal, uint16_t usOffset, uint16_t usLength, uint16_t usPort) {
  const RegWindow r = Reg(prHal);
  const uint32_t v = usOffset | static_cast<uint32_t>(usLength) << 16;
  if (usPort == 1 || usPort == 3) r.write32(QSMD_REG_IP_TXSTACK_P1, v);
  if (usPort == 2 || usPort == 3) r.write32(QSMD_REG_IP_TXSTACK_P2, v);
}

void QSMD_HAL_ReadIPRxStack(QSMD_HAL_STRUCT* prHal, uint32_t* pulStack, uint16_t usPort) {
  *pulStack = 0;
  if (usPort == 1 || usPort == 2)
    *pulStack = Reg(prHal).read32(usPort == 1 ? QSMD_REG_IP_RXSTACK_P1 : QSMD_REG_IP_RXSTACK_P2);
}

void QSMD_HAL_ClearIPRxStack(QSMD_HAL_STRUCT* prHal, uint16_t usPort) {
  if (usPort == 1 || usPort == 2) Reg(prHal).write32(usPort == 1 ? QSMD_REG_IP_RXSTACK_P1 : QSMD_REG_IP_RXSTACK_P2, 0);
}

uint32_t QSMD_HAL_IPPutPacket(QSMD_HAL_STRUCT* prHal, uint32_t ulOffset, const uint8_t* pucData, uint32_t ulLength) {
  if (pucData == nullptr) return 1;
  // The whole frame must stay inside the port's transmit range: what lies
  // behind it in transmit RAM belongs to the cyclic telegrams.
  uint32_t ulEnd;
  if (Range(prHal->usIPTxRamP1Start, prHal->usIPTxRamP1End, ulOffset))
    ulEnd = prHal->usIPTxRamP1End;
  else if (Range(prHal->usIPTxRamP2Start, prHal->usIPTxRamP2End, ulOffset))
    ulEnd = prHal->usIPTxRamP2End;
  else
    return 1;
  if (ulLength > ulEnd + 1 - ulOffset) return 1;
  std::memcpy(prHal->prSERC_TX_Ram + ulOffset, pucData, ulLength);
  return QSMD_NO_ERROR;
}

uint32_t QSMD_HAL_IPGetPacket(QSMD_HAL_STRUCT* prHal, uint32_t ulOffset, uint8_t* pucDest, uint32_t ulLength) {
  if (pucDest == nullptr) return 1;
  uint32_t ulStart, ulEnd;
  if (Range(prHal->usIPRxRamP1Start, prHal->usIPRxRamP1End, ulOffset)) {
    ulStart = prHal->usIPRxRamP1Start, ulEnd = prHal->usIPRxRamP1End;
  } else if (Range(prHal->usIPRxRamP2Start, prHal->usIPRxRamP2End, ulOffset)) {
    ulStart = prHal->usIPRxRamP2Start, ulEnd = prHal->usIPRxRamP2End;
  } else {
    return 1;
  }
  // A frame never holds more than its range: a longer length would wrap
  // onto itself.
  if (ulLength > ulEnd + 1 - ulStart) return 1;
  const uint32_t ulFirst = ulLength < ulEnd + 1 - ulOffset ? ulLength : ulEnd + 1 - ulOffset;
  std::memcpy(pucDest, prHal->prSERC_RX_Ram + ulOffset, ulFirst);
  std::memcpy(pucDest + ulFirst, prHal->prSERC_RX_Ram + ulStart, ulLength - ulFirst);
  return QSMD_NO_ERROR;
}

void QSMD_HAL_CheckTypes(void) {}

uint32_t QSMD_HAL_InitDriverCB(QSMD_HAL_STRUCT* prHal, void* pvUserArg, const QSMD_DRIVER_CB* prCb) {
  if (prHal == nullptr || prHal->prInstance == nullptr) return QSMD_SYSTEM_ERROR;
  QSMD_PRIV& p = prHal->prInstance->rPriv;
  p.pvUserArg = pvUserArg;
  p.rDriverCB = prCb != nullptr ? *prCb : QSMD_DRIVER_CB{};
  return QSMD_NO_ERROR;
}

uint32_t QSMD_HAL_GetRxTxRamAlloc(QSMD_HAL_STRUCT* prHal, const void* pvKey, QSMD_HAL_RAM_ALLOC* prOut) {
  if (prHal->prInstance == nullptr || pvKey != prHal->prInstance || prOut == nullptr) return 1;
  *prOut = {prHal->ulTxRamInUse, prHal->ulTxRamSize, prHal->ulRxRamInUse, prHal->ulRxRamSize};
  return QSMD_NO_ERROR;
}

void QSMD_HAL_GetConStatus(QSMD_HAL_STRUCT* prHal, QSMD_HAL_CON_STATUS* prOut) {
  *prOut = QSMD_HAL_CON_STATUS{};
  const QSMD_INSTANCE* i = prHal->prInstance;
  if (i == nullptr) return;
  const uint32_t ulPort = Reg(prHal).read32(QSMD_REG_PORT_CTRL);
  prOut->usNumAddrP1 = static_cast<uint16_t>(i->rRecogAddrListP1.usActLength / 2);
  prOut->usNumAddrP2 = static_cast<uint16_t>(i->rRecogAddrListP2.usActLength / 2);
  prOut->usTopology = i->usQSMD_Topology;
  prOut->usLinkP1 = (ulPort & QSMD_PORT_LINK_P1) ? 1 : 0;
  prOut->usLinkP2 = (ulPort & QSMD_PORT_LINK_P2) ? 1 : 0;
  prOut->sPhase = i->sQSMD_Phase;
}

// ---- DMA engine of the board FPGA -------------------------------------------
// Without the engine (a null block) every DMA call does nothing and the
// version check reports "no DMA support".

uint32_t QSMD_HAL_CheckDMA_PCIVersion(QSMD_HAL_STRUCT* prHal) {
  if (prHal->prSERC_DMA_Reg == nullptr) return 1;
  return Dma(prHal).read32(QSMD_DMA_VR) != QSMD_DMA_VERSION ? 1 : 0;
}

void QSMD_HAL_ConfigDMA(QSMD_HAL_STRUCT* prHal, uint32_t ulChannelStart, uint32_t ulDirection, uint32_t ulInterrupt) {
  if (prHal->prSERC_DMA_Reg == nullptr) return;
  const RegWindow d = Dma(prHal);
  if (d.read32(QSMD_DMA_CSR) & 1) {
    ++g_iQSMD_DMA_collision;
    int iPolls = 0;
    while (iPolls < g_iQSMD_DMA_collision_max && (d.read32(QSMD_DMA_CSR) & 1)) ++iPolls;
    if (iPolls > g_iQSMD_DMA_collision_count) g_iQSMD_DMA_collision_count = iPolls;
  }
  d.write32(QSMD_DMA_CSR, ulChannelStart + ulDirection * 16 + ulInterrupt * 256);
}

bool QSMD_HAL_IsBusy_DMA_Transfer(QSMD_HAL_STRUCT* prHal) {
  return prHal->prSERC_DMA_Reg != nullptr && (Dma(prHal).read32(QSMD_DMA_CSR) & 1) != 0;
}

void QSMD_HAL_SelectDMAInt(QSMD_HAL_STRUCT* prHal, uint32_t ulValue) {
  if (prHal->prSERC_DMA_Reg != nullptr) Dma(prHal).write32(QSMD_DMA_ICR, ulValue);
}

void QSMD_HAL_ClearDMAInt(QSMD_HAL_STRUCT* prHal, uint32_t ulMask) {
  if (prHal->prSERC_DMA_Reg != nullptr) Dma(prHal).write32(QSMD_DMA_ISR, ulMask);
}

uint32_t QSMD_HAL_CheckDMAInt(QSMD_HAL_STRUCT* prHal) {
  return prHal->prSERC_DMA_Reg != nullptr ? Dma(prHal).read32(QSMD_DMA_ISR) : 0;
}

namespace {
void SetDmaChannelWord(QSMD_HAL_STRUCT* prHal, uint16_t usChannel, uint32_t ulOff0, uint32_t ulValue) {
  if (prHal->prSERC_DMA_Reg == nullptr || usChannel > 1) return;
  Dma(prHal).write32(ulOff0 + 0x10u * usChannel, ulValue);
}
}  // namespace

void QSMD_HAL_SetDMACounter(QSMD_HAL_STRUCT* prHal, uint16_t usChannel, uint32_t ulValue) {
  SetDmaChannelWord(prHal, usChannel, QSMD_DMA_COUNT0, ulValue);
}
void QSMD_HAL_SetDMALocalAddr(QSMD_HAL_STRUCT* prHal, uint16_t usChannel, uint32_t ulValue) {
  SetDmaChannelWord(prHal, usChannel, QSMD_DMA_LOCAL0, ulValue);
}
void QSMD_HAL_SetDMAPCIAddr(QSMD_HAL_STRUCT* prHal, uint16_t usChannel, uint32_t ulValue) {
  SetDmaChannelWord(prHal, usChannel, QSMD_DMA_PCI0, ulValue);
}
