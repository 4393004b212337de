// The JTAG transports: the pins of a Tolbus bus terminal (one service
// telegram per change), of the board FPGA's JTAG register (one clock per
// write) and of the legacy interface card's memory window; and the
// player's reading of its file with the progress it counts.
#include <cstdio>

#include "Jtag.h"
#include "JtagBusTerminals.h"
#include "JtagInternal.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCFpga.h"
#include "regAccess.h"
#include "sysLib.h"
#include "taskLib.h"

int ttTarget = kJtagNone;
int xsvf_iDebugLevel = 0;
unsigned long base_port = 0xDE000;
unsigned long ulTest = 0;
unsigned long ulPacketCounterSend = 0;
unsigned long ulPacketCounterReceive = 0;
unsigned long ulPacketCRCError = 0;
unsigned long ulWrongPacketError = 0;
long fposFileSize = 0;
long fposFilePos = 0;
long lProgressPerCent = 0;
long loldProgressPerCent = 0;
int iJtagError = 0;
int iInitializeJTAG = 0;
unsigned char ucDestAddr = 1;
long lVq5TargetTypeCode = 1;
IJtagBusTerminals* m_pTolbusPC = nullptr;
FILE* g_pXsvfIn = nullptr;
void (*g_pfnJtagShowProgress)(long lPercent) = nullptr;

namespace {

unsigned char out_word = 0;
unsigned char in_word = 0;
unsigned char out_word_QuorvanePC = 0;
unsigned char in_word_QuorvanePC = 0;
unsigned char cTableCRC[256];

constexpr unsigned char kTolbusFirstPins = 0xB2;
constexpr unsigned char kTolbusTck = 0x01, kTolbusTms = 0x02, kTolbusTdo = 0x04, kTolbusTdi = 0x08;
constexpr unsigned char kFpgaFirstPins = 0x06;
constexpr unsigned char kFpgaTdi = 0x01, kFpgaTms = 0x02;

void SetBits(unsigned char* puc, unsigned char ucMask, short sVal) {
  *puc = static_cast<unsigned char>(sVal != 0 ? (*puc | ucMask) : (*puc & ~ucMask));
}

volatile uint32_t* FpgaJtagRegister() {
  if (g_pQuorvanePCFpga == nullptr || g_pQuorvanePCFpga->m_pUpdateEepromReg == nullptr) return nullptr;
  return &g_pQuorvanePCFpga->m_pUpdateEepromReg->lFpgaUpdate;
}

void FpgaClock() {
  volatile uint32_t* p = FpgaJtagRegister();
  if (p == nullptr) return;
  regWrite32(p, out_word_QuorvanePC);
  ++ulTest;
}

// The legacy card's exchange of the current pin byte: 0 or the error.
int LegacyExchange();

}  // namespace

int GetVersion() { return 110; }

bool readByte(unsigned char* pucData) {
  if (g_pXsvfIn == nullptr) return false;
  const int c = std::fgetc(g_pXsvfIn);
  if (c == EOF) return false;
  *pucData = static_cast<unsigned char>(c);
  ++fposFilePos;
  lProgressPerCent = fposFileSize > 0 ? fposFilePos * 1000 / fposFileSize : 0;
  // Steps of 10 per cent, and the end of the file always: the figure
  // reaches 100 whatever the steps before it were.
  const bool bStep = lProgressPerCent - loldProgressPerCent >= 100 ||
                     (lProgressPerCent == 1000 && loldProgressPerCent != 1000);
  if (ttTarget == kJtagTolbus && g_GlobalHwType == GLOBAL_HW_TYPE_0 && bStep) {
    loldProgressPerCent = lProgressPerCent;
    if (g_pfnJtagShowProgress != nullptr) g_pfnJtagShowProgress(lProgressPerCent / 10);
  }
  return true;
}

int TransmitJtagPC(int lModule, unsigned char ucPins, unsigned char ucTypeCode) {
  if (iJtagError != 0) return iJtagError;
  if (m_pTolbusPC == nullptr) {
    iJtagError = XSVF_ERROR_UNKNOWN;
    return iJtagError;
  }
  unsigned char ucBack = 0;
  const int32_t r = m_pTolbusPC->SendJtagSignal(lModule, ucPins, ucTypeCode, &ucBack);
  if (r == 0) {
    in_word = ucBack;
    return 0;
  }
  iJtagError = (r == -1151 || r == -1150) ? XSVF_ERROR_NODATA : XSVF_ERROR_UNKNOWN;
  return iJtagError;
}

void setPort(short sPin, short sVal) {
  switch (ttTarget) {
    case kJtagTolbus:
    case kJtagLegacyCard: {
      if (iInitializeJTAG == 0) {
        iInitializeJTAG = 1;
        out_word = kTolbusFirstPins;
        if (ttTarget == kJtagLegacyCard) InitTBuf();
      }
      if (sPin == kPinTms) {
        SetBits(&out_word, kTolbusTms, sVal);
      } else if (sPin == kPinTdi) {
        SetBits(&out_word, kTolbusTdi, sVal);
      } else if (sPin == kPinTck) {
        SetBits(&out_word, kTolbusTck, sVal);
        if (ttTarget == kJtagTolbus) {
          TransmitJtagPC(ucDestAddr, out_word, static_cast<unsigned char>(lVq5TargetTypeCode));
        } else {
          SetTBuf(out_word);
          TransmitJtag();
        }
      }
      break;
    }
    case kJtagBoardFpga:
      if (iInitializeJTAG == 0) {
        iInitializeJTAG = 1;
        out_word_QuorvanePC = kFpgaFirstPins;
      }
      if (sPin == kPinTms) SetBits(&out_word_QuorvanePC, kFpgaTms, sVal);
      if (sPin == kPinTdi) SetBits(&out_word_QuorvanePC, kFpgaTdi, sVal);
      break;
    default:
      break;
  }
}

void pulseClock() {
  if (ttTarget == kJtagBoardFpga) {
    if (iInitializeJTAG == 0) setPort(kPinTms, (out_word_QuorvanePC & kFpgaTms) != 0);
    FpgaClock();
    return;
  }
  setPort(kPinTck, 0);
  setPort(kPinTck, 1);
  setPort(kPinTck, 0);
}

unsigned char readTDOBit() {
  switch (ttTarget) {
    case kJtagTolbus:
      if (iInitializeJTAG == 0) setPort(kPinTms, 1);
      TransmitJtagPC(ucDestAddr, out_word, static_cast<unsigned char>(lVq5TargetTypeCode));
      return (in_word & kTolbusTdo) != 0 ? 1 : 0;
    case kJtagLegacyCard:
      if (iInitializeJTAG == 0) setPort(kPinTms, 1);
      SetTBuf(out_word);
      TransmitJtag();
      return (in_word & kTolbusTdo) != 0 ? 1 : 0;
    case kJtagBoardFpga: {
      volatile uint32_t* p = FpgaJtagRegister();
      if (p == nullptr) return 0;
      in_word_QuorvanePC = static_cast<unsigned char>(regRead32(p));
      return in_word_QuorvanePC & 1;
    }
    default:
      return 0;
  }
}

void waitTime(int32_t lMicroSec) {
  if (lMicroSec <= 0) return;
  const int lRate = sysClkRateGet() > 0 ? sysClkRateGet() : 1;
  const int32_t lTick = 1000000 / lRate;
  if (lMicroSec <= lTick) {
    for (int32_t i = 0; i < lMicroSec; ++i) pulseClock();
    return;
  }
  pulseClock();
  taskDelay(lMicroSec / (lTick > 0 ? lTick : 1));
}

/* ---- the legacy interface card ------------------------------------------------------- */

unsigned char CalcCRC8(unsigned char* pucData, unsigned int uiLength) {
  unsigned char ucCrc = 0;
  for (unsigned int i = 0; i < uiLength; ++i) {
    ucCrc ^= pucData[i];
    for (int b = 0; b < 8; ++b)
      ucCrc = static_cast<unsigned char>((ucCrc & 0x80) != 0 ? (ucCrc << 1) ^ 0x85 : ucCrc << 1);
  }
  return ucCrc;
}

void CreateCRCTable() {
  for (unsigned char& uc : cTableCRC) uc = 0xFF;
  for (unsigned d = 0; d < 16; ++d) {
    unsigned char auc[5] = {0, ucDestAddr, 1, 0, static_cast<unsigned char>(d)};
    cTableCRC[d] = CalcCRC8(auc, 5);
  }
  std::printf("CRC-Tabelle erstellt\n");
  std::fflush(stdout);
}

void WriteMem(unsigned long ulAddress, unsigned char ucLow, unsigned char ucHigh) {
  regWrite16(reinterpret_cast<volatile void*>(static_cast<uintptr_t>(ulAddress)),
             static_cast<uint16_t>(ucLow | ucHigh << 8));
}

void ReadMem(unsigned long ulAddress, unsigned char* pucLow, unsigned char* pucHigh) {
  const uint16_t uw = regRead16(reinterpret_cast<const volatile void*>(static_cast<uintptr_t>(ulAddress)));
  *pucLow = static_cast<unsigned char>(uw);
  *pucHigh = static_cast<unsigned char>(uw >> 8);
}

void InitTBuf() {
  WriteMem(base_port + 0x300, 5, ucDestAddr);
  WriteMem(base_port + 0x302, 0, 0x21);
  CreateCRCTable();
}

void InitTBufScan() {
  WriteMem(base_port + 0x300, 3, ucDestAddr);
  WriteMem(base_port + 0x302, 0, 0x9F);
}

void SetTBuf(unsigned char ucData) { WriteMem(base_port + 0x304, 0, ucData); }

namespace {

enum class E_Reply { None, Header, Crc, Good };

// One attempt: start, poll up to five times, read the reply's six bytes.
E_Reply LegacyAttempt(unsigned char* aucReply) {
  ++ulPacketCounterSend;
  WriteMem(base_port + 0x3A0, 1, 0);
  WriteMem(base_port + 0x390, 1, 0);
  bool bReady = false;
  for (int i = 0; i < 5 && !bReady; ++i) {
    unsigned char ucLow = 0, ucHigh = 0;
    ReadMem(base_port + 0x3A2, &ucLow, &ucHigh);
    bReady = ucLow == 1;
  }
  if (!bReady) return E_Reply::None;
  for (int i = 0; i < 3; ++i) ReadMem(base_port + 0x340 + 2 * i, &aucReply[2 * i], &aucReply[2 * i + 1]);
  return E_Reply::Good;
}

int LegacyExchange() {
  E_Reply eLast = E_Reply::None;
  for (int lAttempt = 0; lAttempt < 32; ++lAttempt) {
    unsigned char auc[6] = {};
    eLast = LegacyAttempt(auc);
    if (eLast != E_Reply::Good) continue;
    if (auc[0] != 0 || auc[1] != ucDestAddr || auc[2] != 1 || auc[3] != 0) {
      ++ulWrongPacketError;
      eLast = E_Reply::Header;
      continue;
    }
    if (auc[5] != cTableCRC[auc[4]]) {
      ++ulPacketCRCError;
      eLast = E_Reply::Crc;
      continue;
    }
    ++ulPacketCounterReceive;
    in_word = auc[4];
    return 0;
  }
  if (eLast == E_Reply::Crc) return iJtagError = XSVF_ERROR_WRONGCRC;
  std::printf(eLast == E_Reply::None ? "\nFehlercode Frame Received" : "\nFehlercode CRC Error");
  std::fflush(stdout);
  return iJtagError = XSVF_ERROR_NODATA;
}

}  // namespace

int TransmitJtag() {
  if (iJtagError != 0) return iJtagError;
  return LegacyExchange();
}

int TransmitScan(unsigned short* puwIdent) {
  InitTBufScan();
  E_Reply eLast = E_Reply::None;
  for (int lAttempt = 0; lAttempt < 32; ++lAttempt) {
    unsigned char auc[8] = {};
    ++ulPacketCounterSend;
    WriteMem(base_port + 0x3A0, 1, 0);
    WriteMem(base_port + 0x390, 1, 0);
    bool bReady = false;
    for (int i = 0; i < 5 && !bReady; ++i) {
      unsigned char ucLow = 0, ucHigh = 0;
      ReadMem(base_port + 0x3A2, &ucLow, &ucHigh);
      bReady = ucLow == 1;
    }
    if (!bReady) {
      eLast = E_Reply::None;
      continue;
    }
    for (int i = 0; i < 4; ++i) ReadMem(base_port + 0x340 + 2 * i, &auc[2 * i], &auc[2 * i + 1]);
    if (auc[0] != 0 || auc[1] != ucDestAddr || auc[2] != 1 || auc[3] != 1) {
      eLast = E_Reply::Header;
      continue;
    }
    if (auc[6] != CalcCRC8(auc, 6)) {
      eLast = E_Reply::Crc;
      continue;
    }
    if (puwIdent != nullptr) *puwIdent = static_cast<unsigned short>(auc[4] << 8 | auc[5]);
    return 0;
  }
  std::printf(eLast == E_Reply::Header ? "\nTransmitScan: Fehlercode CRC Error"
                                       : "\nTransmitScan: Fehlercode Frame Received");
  std::fflush(stdout);
  return eLast == E_Reply::Crc ? XSVF_ERROR_WRONGCRC : XSVF_ERROR_NODATA;
}
