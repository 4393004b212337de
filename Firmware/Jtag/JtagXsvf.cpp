// The XSVF player: the commands of the format, the TAP state machine,
// the shift with its compare, retry and masking rules.
#include <cstdio>
#include <cstring>
#include <memory>

#include "GlobalDebug.h"
#include "Jtag.h"
#include "JtagInternal.h"

const char* const xsvf_pzCommandName[24] = {
    "XCOMPLETE", "XTDOMASK", "XSIR",     "XSDR",     "XRUNTEST", "Reserved5", "Reserved6", "XREPEAT",
    "XSDRSIZE",  "XSDRTDO",  "XSETSDRMASKS", "XSDRINC", "XSDRB", "XSDRC",     "XSDRE",     "XSDRTDOB",
    "XSDRTDOC",  "XSDRTDOE", "XSTATE",   "XENDIR",   "XENDDR",   "XSIR2",     "XCOMMENT",  "XWAIT"};

const char* const xsvf_pzErrorName[10] = {"No error",
                                          "ERROR:  Unknown",
                                          "ERROR:  TDO mismatch",
                                          "ERROR:  TDO mismatch and exceeded max retries",
                                          "ERROR:  Unsupported XSVF command",
                                          "ERROR:  Illegal TAP state",
                                          "ERROR:  Data overflows allocated MAX_LEN buffer size",
                                          "ERROR:  JTAG Transmit Error: No Data received",
                                          "ERROR:  JTAG Transmit Error: Wrong CRC",
                                          "ERROR:  XSVF-file not found"};

const char* const xsvf_pzTapState[16] = {"RESET",   "RUNTEST/IDLE", "DRSELECT", "DRCAPTURE", "DRSHIFT", "DREXIT1",
                                         "DRPAUSE", "DREXIT2",      "DRUPDATE", "IRSELECT",  "IRCAPTURE", "IRSHIFT",
                                         "IREXIT1", "IRPAUSE",      "IREXIT2",  "IRUPDATE"};

namespace {

enum : uint8_t {
  kReset = 0,
  kIdle,
  kSelectDR,
  kCaptureDR,
  kShiftDR,
  kExit1DR,
  kPauseDR,
  kExit2DR,
  kUpdateDR,
  kSelectIR,
  kCaptureIR,
  kShiftIR,
  kExit1IR,
  kPauseIR,
  kExit2IR,
  kUpdateIR
};

// Reads n bytes into the buffer (length n): false at the end of the file.
bool readVal(var_len_byte* plv, int16_t n) {
  plv->len = n;
  for (int i = 0; i < n; ++i)
    if (!readByte(&plv->val[i])) return false;
  return true;
}

// A big-endian number of n bytes; false at the end of the file.
bool readNumber(int n, uint32_t* pul) {
  uint32_t ul = 0;
  for (int i = 0; i < n; ++i) {
    unsigned char uc = 0;
    if (!readByte(&uc)) return false;
    ul = (ul << 8) | uc;
  }
  *pul = ul;
  return true;
}

int ReadFailed(tagSXsvfInfo* p) { return p->iErrorCode = XSVF_ERROR_UNKNOWN; }

// One TMS value and one clock.
void xsvfTmsTransition(short sTms) {
  setPort(kPinTms, sTms);
  pulseClock();
}

}  // namespace

uint32_t value(const var_len_byte* plv) {
  uint32_t ul = 0;
  for (int i = 0; i < plv->len && i < 4; ++i) ul = (ul << 8) | plv->val[i];
  return ul;
}

void initLenVal(var_len_byte* plv, int32_t lValue) {
  plv->len = 1;
  plv->val[0] = static_cast<uint8_t>(lValue);
}

bool EqualLenVal(const var_len_byte* plvTdoExpected, const var_len_byte* plvTdoCaptured,
                 const var_len_byte* plvTdoMask) {
  for (int i = 0; i < plvTdoExpected->len; ++i) {
    uint8_t ucExp = plvTdoExpected->val[i];
    uint8_t ucCap = plvTdoCaptured->val[i];
    // A mask never given compares every bit.
    if (plvTdoMask != nullptr && i < plvTdoMask->len) {
      ucExp &= plvTdoMask->val[i];
      ucCap &= plvTdoMask->val[i];
    }
    if (ucExp != ucCap) return false;
  }
  return true;
}

int RetBit(const var_len_byte* plv, int iByte, int iBit) { return (plv->val[iByte] >> (7 - iBit)) & 1; }

void SetBit(var_len_byte* plv, int iByte, int iBit, int iVal) {
  const uint8_t ucMask = static_cast<uint8_t>(1u << (7 - iBit));
  if (iVal != 0)
    plv->val[iByte] |= ucMask;
  else
    plv->val[iByte] &= static_cast<uint8_t>(~ucMask);
}

void addVal(var_len_byte* plvResVal, const var_len_byte* plvVal1, const var_len_byte* plvVal2) {
  unsigned uiCarry = 0;
  plvResVal->len = plvVal1->len;
  for (int i = plvVal1->len - 1; i >= 0; --i) {
    const unsigned uiSum = plvVal1->val[i] + plvVal2->val[i] + uiCarry;
    uiCarry = uiSum >> 8;
    plvResVal->val[i] = static_cast<uint8_t>(uiSum);
  }
}

int xsvfGetAsNumBytes(int32_t lNumBits) { return (lNumBits + 7) / 8; }

void xsvfPrintLenVal(const var_len_byte* plv) {
  for (int i = 0; plv != nullptr && i < plv->len; ++i) std::printf("%02x", plv->val[i]);
  std::printf("\n");
  std::fflush(stdout);
}

void xsvfInfoCleanup(tagSXsvfInfo*) {}
void xsvfCleanup(tagSXsvfInfo*) {}

void xsvfInfoInit(tagSXsvfInfo* p) {
  std::memset(p, 0, sizeof *p);
  p->ucEndIR = kIdle;
  p->ucEndDR = kIdle;
}

// Takes the TAP to the state; 5 for an unreachable Exit2 state.
int xsvfGotoTapState(uint8_t* pucTapState, uint8_t ucTarget) {
  if (ucTarget == kReset) {
    // Whatever the state: TMS 1 and six clocks.
    xsvfTmsTransition(1);
    for (int i = 0; i < 5; ++i) pulseClock();
    *pucTapState = kReset;
    return XSVF_ERROR_NONE;
  }
  if ((ucTarget == kExit2DR && *pucTapState != kPauseDR && *pucTapState != kExit2DR) ||
      (ucTarget == kExit2IR && *pucTapState != kPauseIR && *pucTapState != kExit2IR))
    return XSVF_ERROR_ILLEGALSTATE;
  if (ucTarget > kUpdateIR) return XSVF_ERROR_ILLEGALSTATE;
  if (ucTarget == *pucTapState && (ucTarget == kPauseDR || ucTarget == kPauseIR)) {
    // Through Exit2 and back.
    xsvfTmsTransition(1);
    xsvfTmsTransition(0);
    return XSVF_ERROR_NONE;
  }
  while (*pucTapState != ucTarget) {
    const uint8_t s = *pucTapState;
    short sTms = 0;
    uint8_t ucNext = s;
    switch (s) {
      case kReset:
        sTms = 0, ucNext = kIdle;
        break;
      case kIdle:
        sTms = 1, ucNext = kSelectDR;
        break;
      case kSelectDR:
        if (ucTarget >= kSelectIR)
          sTms = 1, ucNext = kSelectIR;
        else
          sTms = 0, ucNext = kCaptureDR;
        break;
      case kCaptureDR:
        if (ucTarget == kShiftDR)
          sTms = 0, ucNext = kShiftDR;
        else
          sTms = 1, ucNext = kExit1DR;
        break;
      case kShiftDR:
        sTms = 1, ucNext = kExit1DR;
        break;
      case kExit1DR:
        if (ucTarget == kPauseDR || ucTarget == kExit2DR)
          sTms = 0, ucNext = kPauseDR;
        else
          sTms = 1, ucNext = kUpdateDR;
        break;
      case kPauseDR:
        sTms = 1, ucNext = kExit2DR;
        break;
      case kExit2DR:
        if (ucTarget == kShiftDR)
          sTms = 0, ucNext = kShiftDR;
        else
          sTms = 1, ucNext = kUpdateDR;
        break;
      case kUpdateDR:
      case kUpdateIR:
        if (ucTarget == kIdle)
          sTms = 0, ucNext = kIdle;
        else
          sTms = 1, ucNext = kSelectDR;
        break;
      case kSelectIR:
        sTms = 0, ucNext = kCaptureIR;
        break;
      case kCaptureIR:
        if (ucTarget == kShiftIR)
          sTms = 0, ucNext = kShiftIR;
        else
          sTms = 1, ucNext = kExit1IR;
        break;
      case kShiftIR:
        sTms = 1, ucNext = kExit1IR;
        break;
      case kExit1IR:
        if (ucTarget == kPauseIR || ucTarget == kExit2IR)
          sTms = 0, ucNext = kPauseIR;
        else
          sTms = 1, ucNext = kUpdateIR;
        break;
      case kPauseIR:
        sTms = 1, ucNext = kExit2IR;
        break;
      case kExit2IR:
        if (ucTarget == kShiftIR)
          sTms = 0, ucNext = kShiftIR;
        else
          sTms = 1, ucNext = kUpdateIR;
        break;
      default:
        return XSVF_ERROR_ILLEGALSTATE;
    }
    xsvfTmsTransition(sTms);
    *pucTapState = ucNext;
  }
  return XSVF_ERROR_NONE;
}

// Shifts the bits of the TDI buffer (the last byte's low bit first),
// capturing TDO; TMS 1 on the last bit when the shift exits.
void xsvfShiftOnly(int32_t lNumBits, const var_len_byte* plvTdi, var_len_byte* plvTdoCaptured, bool bExitShift) {
  const int iBytes = xsvfGetAsNumBytes(lNumBits);
  if (plvTdoCaptured != nullptr) plvTdoCaptured->len = static_cast<int16_t>(iBytes);
  int32_t lLeft = lNumBits;
  for (int i = iBytes - 1; i >= 0; --i) {
    uint8_t ucTdi = plvTdi->val[i];
    uint8_t ucTdo = 0;
    for (int b = 0; b < 8 && lLeft > 0; ++b, --lLeft) {
      if (lLeft == 1 && bExitShift) setPort(kPinTms, 1);
      setPort(kPinTdi, static_cast<short>(ucTdi & 1));
      ucTdi >>= 1;
      if (plvTdoCaptured != nullptr) ucTdo = static_cast<uint8_t>(ucTdo | (readTDOBit() << b));
      pulseClock();
    }
    if (plvTdoCaptured != nullptr) plvTdoCaptured->val[i] = ucTdo;
  }
}

// The shift in the start state's register with compare and retries.
int xsvfShift(uint8_t* pucTapState, uint8_t ucStartState, int32_t lNumBits, const var_len_byte* plvTdi,
              var_len_byte* plvTdoCaptured, const var_len_byte* plvTdoExpected, const var_len_byte* plvTdoMask,
              uint8_t ucEndState, int32_t lRunTestTime, uint8_t ucMaxRepeat) {
  const bool bExitShift = ucStartState != ucEndState;
  if (lNumBits == 0) {
    // Only the wait.
    if (lRunTestTime != 0) {
      xsvfGotoTapState(pucTapState, kIdle);
      waitTime(lRunTestTime);
    }
    return XSVF_ERROR_NONE;
  }
  bool bMismatch = false;
  uint8_t ucRepeat = 0;
  do {
    // A retry starts again from wherever the last try left the port.
    const int r = xsvfGotoTapState(pucTapState, ucStartState);
    if (r != XSVF_ERROR_NONE) return r;
    xsvfShiftOnly(lNumBits, plvTdi, plvTdoCaptured, bExitShift);
    bMismatch = plvTdoExpected != nullptr && !EqualLenVal(plvTdoExpected, plvTdoCaptured, plvTdoMask);
    if (bExitShift) {
      ++*pucTapState;  // Shift -> Exit1
      if (bMismatch && lRunTestTime != 0 && ucRepeat < ucMaxRepeat) {
        if (xsvf_iDebugLevel > 2 && CL_GlobalDebug::m_bGlobalDebug)
          CL_GlobalDebug::Insert(62, 1, 3, __LINE__, "   Retry #%d\n", ucRepeat + 1);
        // Through Pause-DR back into Shift-DR (one extra bit), and a
        // quarter more time.
        xsvfGotoTapState(pucTapState, kPauseDR);
        xsvfGotoTapState(pucTapState, kShiftDR);
        lRunTestTime += lRunTestTime / 4;
      } else {
        const int e = xsvfGotoTapState(pucTapState, ucEndState);
        if (e != XSVF_ERROR_NONE) return e;
      }
      if (lRunTestTime != 0) {
        xsvfGotoTapState(pucTapState, kIdle);
        waitTime(lRunTestTime);
      }
    }
  } while (bMismatch && ucRepeat++ < ucMaxRepeat);
  if (bMismatch) return ucMaxRepeat != 0 ? XSVF_ERROR_MAXRETRIES : XSVF_ERROR_TDOMISMATCH;
  return XSVF_ERROR_NONE;
}

int xsvfBasicXSDRTDO(uint8_t* pucTapState, int32_t lShiftLengthBits, int16_t sShiftLengthBytes,
                     const var_len_byte* plvTdi, var_len_byte* plvTdoCaptured, const var_len_byte* plvTdoExpected,
                     const var_len_byte* plvTdoMask, uint8_t ucEndState, int32_t lRunTestTime, uint8_t ucMaxRepeat) {
  (void)sShiftLengthBytes;
  return xsvfShift(pucTapState, kShiftDR, lShiftLengthBits, plvTdi, plvTdoCaptured, plvTdoExpected, plvTdoMask,
                   ucEndState, lRunTestTime, ucMaxRepeat);
}

// Puts the data bits into the TDI buffer where the data mask has ones.
void xsvfDoSDRMasking(var_len_byte* plvTdi, const var_len_byte* plvNextData, const var_len_byte* plvAddressMask,
                      const var_len_byte* plvDataMask) {
  (void)plvAddressMask;
  int iDataByte = plvNextData->len - 1;
  int iDataBit = 7;
  for (int i = plvDataMask->len - 1; i >= 0 && iDataByte >= 0; --i) {
    for (int b = 7; b >= 0 && iDataByte >= 0; --b) {
      if (RetBit(plvDataMask, i, b) == 0) continue;
      SetBit(plvTdi, i, b, RetBit(plvNextData, iDataByte, iDataBit));
      if (--iDataBit < 0) {
        iDataBit = 7;
        --iDataByte;
      }
    }
  }
}

/* ---- the command handlers ------------------------------------------------------------ */

namespace {

// The shift length's bytes as read with the current XSDRSIZE.
bool ReadShiftVal(tagSXsvfInfo* p, var_len_byte* plv) { return readVal(plv, p->sShiftLengthBytes); }

int xsvfDoIllegalCmd(tagSXsvfInfo* p) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::Insert(62, 1, 0, __LINE__, "ERROR:  Encountered unsupported command #%d (%s)\n", p->ucCommand,
                           p->ucCommand < 24 ? xsvf_pzCommandName[p->ucCommand] : "Unknown");
  return p->iErrorCode = XSVF_ERROR_ILLEGALCMD;
}

int xsvfDoXCOMPLETE(tagSXsvfInfo* p) {
  p->ucComplete = 1;
  return XSVF_ERROR_NONE;
}

int xsvfDoXTDOMASK(tagSXsvfInfo* p) {
  if (!ReadShiftVal(p, &p->lvTdoMask)) return ReadFailed(p);
  return XSVF_ERROR_NONE;
}

int DoSir(tagSXsvfInfo* p, int iLengthBytes) {
  uint32_t ulBits = 0;
  if (!readNumber(iLengthBytes, &ulBits)) return ReadFailed(p);
  const int iBytes = xsvfGetAsNumBytes(static_cast<int32_t>(ulBits));
  if (iBytes > kXsvfMaxLen) return p->iErrorCode = XSVF_ERROR_DATAOVERFLOW;
  if (!readVal(&p->lvTdi, static_cast<int16_t>(iBytes))) return ReadFailed(p);
  const int e = xsvfShift(&p->ucTapState, kShiftIR, static_cast<int32_t>(ulBits), &p->lvTdi, nullptr, nullptr,
                          nullptr, p->ucEndIR, 0, 0);
  if (e != XSVF_ERROR_NONE) p->iErrorCode = e;
  // An instruction's run-test wait.
  if (e == XSVF_ERROR_NONE && p->lRunTestTime != 0 && p->ucEndIR == kIdle) waitTime(p->lRunTestTime);
  return e;
}

int xsvfDoXSIR(tagSXsvfInfo* p) { return DoSir(p, 1); }
int xsvfDoXSIR2(tagSXsvfInfo* p) { return DoSir(p, 2); }

int xsvfDoXSDR(tagSXsvfInfo* p) {
  if (!ReadShiftVal(p, &p->lvTdi)) return ReadFailed(p);
  const int e = xsvfBasicXSDRTDO(&p->ucTapState, p->lShiftLengthBits, p->sShiftLengthBytes, &p->lvTdi,
                                 &p->lvTdoCaptured, &p->lvTdoExpected, &p->lvTdoMask, p->ucEndDR, p->lRunTestTime,
                                 p->ucMaxRepeat);
  if (e != XSVF_ERROR_NONE) p->iErrorCode = e;
  return e;
}

int xsvfDoXRUNTEST(tagSXsvfInfo* p) {
  uint32_t ul = 0;
  if (!readNumber(4, &ul)) return ReadFailed(p);
  p->lRunTestTime = static_cast<int32_t>(ul);
  return XSVF_ERROR_NONE;
}

int xsvfDoXREPEAT(tagSXsvfInfo* p) {
  unsigned char uc = 0;
  if (!readByte(&uc)) return ReadFailed(p);
  p->ucMaxRepeat = uc;
  return XSVF_ERROR_NONE;
}

int xsvfDoXSDRSIZE(tagSXsvfInfo* p) {
  uint32_t ul = 0;
  if (!readNumber(4, &ul)) return ReadFailed(p);
  // The length is checked against the buffers before any data is read.
  if (ul > static_cast<uint32_t>(kXsvfMaxLen) * 8) return p->iErrorCode = XSVF_ERROR_DATAOVERFLOW;
  p->lShiftLengthBits = static_cast<int32_t>(ul);
  p->sShiftLengthBytes = static_cast<int16_t>(xsvfGetAsNumBytes(p->lShiftLengthBits));
  return XSVF_ERROR_NONE;
}

int xsvfDoXSDRTDO(tagSXsvfInfo* p) {
  if (!ReadShiftVal(p, &p->lvTdi) || !ReadShiftVal(p, &p->lvTdoExpected)) return ReadFailed(p);
  const int e = xsvfBasicXSDRTDO(&p->ucTapState, p->lShiftLengthBits, p->sShiftLengthBytes, &p->lvTdi,
                                 &p->lvTdoCaptured, &p->lvTdoExpected, &p->lvTdoMask, p->ucEndDR, p->lRunTestTime,
                                 p->ucMaxRepeat);
  if (e != XSVF_ERROR_NONE) p->iErrorCode = e;
  return e;
}

int xsvfDoXSETSDRMASKS(tagSXsvfInfo* p) {
  if (!ReadShiftVal(p, &p->lvAddressMask) || !ReadShiftVal(p, &p->lvDataMask)) return ReadFailed(p);
  return XSVF_ERROR_NONE;
}

int xsvfDoXSDRINC(tagSXsvfInfo* p) {
  if (!ReadShiftVal(p, &p->lvTdi)) return ReadFailed(p);
  int e = xsvfBasicXSDRTDO(&p->ucTapState, p->lShiftLengthBits, p->sShiftLengthBytes, &p->lvTdi, &p->lvTdoCaptured,
                           &p->lvTdoExpected, &p->lvTdoMask, p->ucEndDR, p->lRunTestTime, p->ucMaxRepeat);
  if (e != XSVF_ERROR_NONE) return p->iErrorCode = e;
  unsigned char ucTimes = 0;
  if (!readByte(&ucTimes)) return ReadFailed(p);
  // The data bytes of each step: the ones of the data mask.
  int iDataBits = 0;
  for (int i = 0; i < p->lvDataMask.len; ++i)
    for (int b = 0; b < 8; ++b) iDataBits += RetBit(&p->lvDataMask, i, b);
  const int16_t sDataBytes = static_cast<int16_t>(xsvfGetAsNumBytes(iDataBits));
  for (int i = 0; i < ucTimes; ++i) {
    addVal(&p->lvTdi, &p->lvTdi, &p->lvAddressMask);
    if (!readVal(&p->lvNextData, sDataBytes)) return ReadFailed(p);
    xsvfDoSDRMasking(&p->lvTdi, &p->lvNextData, &p->lvAddressMask, &p->lvDataMask);
    e = xsvfBasicXSDRTDO(&p->ucTapState, p->lShiftLengthBits, p->sShiftLengthBytes, &p->lvTdi, &p->lvTdoCaptured,
                         &p->lvTdoExpected, &p->lvTdoMask, p->ucEndDR, p->lRunTestTime, p->ucMaxRepeat);
    if (e != XSVF_ERROR_NONE) return p->iErrorCode = e;
  }
  return XSVF_ERROR_NONE;
}

// XSDRB, XSDRC: stay in Shift-DR; XSDRE: end in the XENDDR state.
int xsvfDoXSDRBCE(tagSXsvfInfo* p) {
  const uint8_t ucEnd = p->ucCommand == 14 ? p->ucEndDR : static_cast<uint8_t>(kShiftDR);
  if (!ReadShiftVal(p, &p->lvTdi)) return ReadFailed(p);
  const int e = xsvfBasicXSDRTDO(&p->ucTapState, p->lShiftLengthBits, p->sShiftLengthBytes, &p->lvTdi, nullptr,
                                 nullptr, nullptr, ucEnd, 0, 0);
  if (e != XSVF_ERROR_NONE) p->iErrorCode = e;
  return e;
}

int xsvfDoXSDRTDOBCE(tagSXsvfInfo* p) {
  const uint8_t ucEnd = p->ucCommand == 17 ? p->ucEndDR : static_cast<uint8_t>(kShiftDR);
  if (!ReadShiftVal(p, &p->lvTdi) || !ReadShiftVal(p, &p->lvTdoExpected)) return ReadFailed(p);
  const int e = xsvfBasicXSDRTDO(&p->ucTapState, p->lShiftLengthBits, p->sShiftLengthBytes, &p->lvTdi,
                                 &p->lvTdoCaptured, &p->lvTdoExpected, nullptr, ucEnd, 0, 0);
  if (e != XSVF_ERROR_NONE) p->iErrorCode = e;
  return e;
}

int xsvfDoXSTATE(tagSXsvfInfo* p) {
  unsigned char uc = 0;
  if (!readByte(&uc)) return ReadFailed(p);
  const int e = uc > kUpdateIR ? static_cast<int>(XSVF_ERROR_ILLEGALSTATE) : xsvfGotoTapState(&p->ucTapState, uc);
  if (e != XSVF_ERROR_NONE) p->iErrorCode = e;
  return e;
}

int xsvfDoXENDXR(tagSXsvfInfo* p) {
  unsigned char uc = 0;
  if (!readByte(&uc)) return ReadFailed(p);
  if (uc > 1) return p->iErrorCode = XSVF_ERROR_ILLEGALSTATE;
  const bool bIR = p->ucCommand == 19;
  const uint8_t ucState = uc == 0 ? kIdle : (bIR ? kPauseIR : kPauseDR);
  (bIR ? p->ucEndIR : p->ucEndDR) = ucState;
  return XSVF_ERROR_NONE;
}

int xsvfDoXCOMMENT(tagSXsvfInfo* p) {
  for (;;) {
    unsigned char uc = 0;
    if (!readByte(&uc)) return ReadFailed(p);
    if (xsvf_iDebugLevel > 0) {
      if (uc == 0) {
        std::printf("\n");
      } else {
        std::printf("%c", uc);
      }
    }
    if (uc == 0) break;
  }
  if (xsvf_iDebugLevel > 0) std::fflush(stdout);
  return XSVF_ERROR_NONE;
}

int xsvfDoXWAIT(tagSXsvfInfo* p) {
  unsigned char ucWait = 0, ucEnd = 0;
  uint32_t ulTime = 0;
  if (!readByte(&ucWait) || !readByte(&ucEnd) || !readNumber(4, &ulTime)) return ReadFailed(p);
  if (ucWait > kUpdateIR || ucEnd > kUpdateIR) return p->iErrorCode = XSVF_ERROR_ILLEGALSTATE;
  int e = xsvfGotoTapState(&p->ucTapState, ucWait);
  if (e == XSVF_ERROR_NONE) {
    waitTime(static_cast<int32_t>(ulTime));
    e = xsvfGotoTapState(&p->ucTapState, ucEnd);
  }
  if (e != XSVF_ERROR_NONE) p->iErrorCode = e;
  return e;
}

using PFN_XSVF_CMD = int (*)(tagSXsvfInfo*);
const PFN_XSVF_CMD xsvf_pfDoCmd[24] = {
    xsvfDoXCOMPLETE,  xsvfDoXTDOMASK,   xsvfDoXSIR,         xsvfDoXSDR,    xsvfDoXRUNTEST,   xsvfDoIllegalCmd,
    xsvfDoIllegalCmd, xsvfDoXREPEAT,    xsvfDoXSDRSIZE,     xsvfDoXSDRTDO, xsvfDoXSETSDRMASKS, xsvfDoXSDRINC,
    xsvfDoXSDRBCE,    xsvfDoXSDRBCE,    xsvfDoXSDRBCE,      xsvfDoXSDRTDOBCE, xsvfDoXSDRTDOBCE, xsvfDoXSDRTDOBCE,
    xsvfDoXSTATE,     xsvfDoXENDXR,     xsvfDoXENDXR,       xsvfDoXSIR2,   xsvfDoXCOMMENT,   xsvfDoXWAIT};

}  // namespace

int xsvfInitialize(tagSXsvfInfo* p) {
  xsvfInfoInit(p);
  return p->iErrorCode = xsvfGotoTapState(&p->ucTapState, kReset);
}

int xsvfRun(tagSXsvfInfo* p) {
  if (iJtagError >= 1) return p->iErrorCode = iJtagError;
  unsigned char uc = 0;
  // A file without XCOMPLETE ends inside the command stream.
  if (!readByte(&uc)) return ReadFailed(p);
  p->ucCommand = uc;
  ++p->lCommandCount;
  if (uc >= 24) return xsvfDoIllegalCmd(p);
  if (xsvf_iDebugLevel > 1 && CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::Insert(62, 1, 2, __LINE__, "%s\n", xsvf_pzCommandName[uc]);
  xsvf_pfDoCmd[uc](p);
  return p->iErrorCode;
}

int xsvfExecute() {
  auto p = std::make_unique<tagSXsvfInfo>();
  xsvfInitialize(p.get());
  while (p->iErrorCode == XSVF_ERROR_NONE && p->ucComplete == 0) xsvfRun(p.get());
  // A transport error in the last command is the run's result.
  if (p->iErrorCode == XSVF_ERROR_NONE && iJtagError >= 1) p->iErrorCode = iJtagError;
  const int e = p->iErrorCode;
  if (CL_GlobalDebug::m_bGlobalDebug) {
    if (e == XSVF_ERROR_NONE) {
      CL_GlobalDebug::Insert(62, 1, 0, __LINE__, "SUCCESS - Completed XSVF execution.\n");
    } else {
      CL_GlobalDebug::Insert(62, 1, 0, __LINE__, "%s\n", e >= 0 && e < 10 ? xsvf_pzErrorName[e] : "?");
      CL_GlobalDebug::Insert(62, 1, 0, __LINE__,
                             "ERROR at or near XSVF command #%ld.  See line #%ld in the XSVF ASCII file.\n",
                             static_cast<long>(p->lCommandCount), static_cast<long>(p->lCommandCount));
    }
  }
  return e;
}
