#include "I8250.h"

#include <fcntl.h>

#include <cstdio>
#include <cstring>

#include "Diag.h"
#include "GlobalDebug.h"
#include "intLib.h"
#include "iosLib.h"
#include "portIo.h"
#include "ttyDrv.h"

I8250_CHAN I8250Channel[4];
SIO_DRV_FUNCS I8250SioDrvFuncs;

uint32_t ErrorInterruptCounter;
uint32_t ReceiveInterruptCounter;
uint32_t TransmitInterruptCounter;
uint32_t StatusInterruptCounter;
uint32_t InterruptCounter;
uint32_t ReceivedByteCounter;
uint32_t TransmitByteCounter;

int32_t s_lComServerPrio = 235;

const S_I8250Baudrate BaudrateTable[18] = {
    {50, 2304},   {75, 1536},   {110, 1047},  {134, 857},   {150, 768},    {300, 384},
    {600, 192},   {1200, 96},   {2000, 58},   {2400, 48},   {3600, 32},    {4800, 24},
    {7200, 16},   {9600, 12},   {19200, 6},   {38400, 3},   {57600, 2},    {115200, 1},
};

namespace {

constexpr int kModule = 56;
constexpr int kSubmodule = 1;
constexpr int kDiagNoUart = 269;
constexpr int32_t kControllerLogAdr = static_cast<int32_t>(0x82010000u);
constexpr int kServerStack = 10000;
constexpr uint8_t kDefaultTrigger = 8;

constexpr uint16_t kDefaultBase[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr uint8_t kDefaultIrq[4] = {4, 3, 4, 3};
constexpr int kDefaultBufSize = 512;

// Register bits.
constexpr uint8_t kLcrDlab = 0x80;
constexpr uint8_t kLsrDr = 0x01;
constexpr uint8_t kLsrThre = 0x20;
constexpr uint8_t kLsrTemt = 0x40;
constexpr uint8_t kMcrDtr = 0x01;
constexpr uint8_t kMcrRts = 0x02;
constexpr uint8_t kMcrOut2 = 0x08;
constexpr uint8_t kMsrDcts = 0x01;
constexpr uint8_t kMsrCts = 0x10;
constexpr uint8_t kMsrDsr = 0x20;
constexpr uint8_t kMsrRi = 0x40;
constexpr uint8_t kMsrDcd = 0x80;
// Received data, line status and modem status; with THR empty. The line
// status source is on so that a line error is counted and its bits read
// before the receive path goes on.
constexpr uint8_t kIerReceive = 0x0D;
constexpr uint8_t kIerTransmit = 0x0F;
constexpr uint8_t kIirNone = 0x01;
constexpr uint8_t kFcrRxReset = 0x02;
constexpr uint8_t kFcrTxReset = 0x04;
constexpr unsigned kFifoDepth = 16;

bool s_bFuncsFilled = false;
int s_iTestFd = -1;
TASK_ID s_tidTest = TASK_ID_ERROR;

I8250_CHAN* Chan(SIO_CHAN* p) { return reinterpret_cast<I8250_CHAN*>(p); }
uint8_t In(I8250_CHAN* c, uint16_t uwPort) { return c->pfnInByte(uwPort); }
void Out(I8250_CHAN* c, uint16_t uwPort, uint8_t by) { c->pfnOutByte(uwPort, by); }

uint8_t TriggerBits(uint8_t byLevel) {
  switch (byLevel) {
    case 8:
      return 0x81;
    case 14:
      return 0xC1;
    case 4:
      return 0x41;
    default:
      return 0x01;
  }
}

void WriteFcr(I8250_CHAN* c, uint8_t by) {
  Out(c, c->uwIid, by);
  c->byFifoOn = 1;
}

// Hands a received byte on, or drops it as the echo of one sent.
void Deliver(I8250_CHAN* c, char ch, bool bSuppressEcho) {
  if (bSuppressEcho && c->ulEchoCount > 0) {
    --c->ulEchoCount;
    return;
  }
  if (c->pfnPutRcvChar != nullptr) c->pfnPutRcvChar(c->pvPutRcvArg, ch);
}

// Every byte the receiver holds, counted; the echo of own bytes dropped
// when asked.
void DrainReceiver(I8250_CHAN* c, bool bSuppressEcho) {
  while (In(c, c->uwLsr) & kLsrDr) {
    const char ch = static_cast<char>(In(c, c->uwData));
    ++ReceivedByteCounter;
    Deliver(c, ch, bSuppressEcho);
  }
}

bool CtsLow(I8250_CHAN* c) { return (In(c, c->uwMsr) & kMsrCts) == 0; }

void RaiseDtrRts(I8250_CHAN* c) {
  Out(c, c->uwMcr, In(c, c->uwMcr) | kMcrDtr);
  Out(c, c->uwMcr, In(c, c->uwMcr) | kMcrRts);
}

// Up to the burst from the transmit callback into THR; true when at least
// one byte went. With the handshake a byte is followed by a CTS check.
int SendBurst(I8250_CHAN* c, bool bHandshake, bool bCountEcho) {
  int n = 0;
  for (int i = 0; i < c->cTxBurst; ++i) {
    char ch;
    if (c->pfnGetTxChar == nullptr || c->pfnGetTxChar(c->pvGetTxArg, &ch) != 0) break;
    Out(c, c->uwData, static_cast<uint8_t>(ch));
    ++TransmitByteCounter;
    ++n;
    if (bCountEcho) ++c->ulEchoCount;
    if (bHandshake && CtsLow(c)) break;
  }
  return n;
}

void Resume(I8250_CHAN* c) {
  if (c->tidServer != TASK_ID_ERROR && c->tidServer != 0) taskResume(c->tidServer);
}

// The bytes of a burst the transmitter takes at once.
int BurstLimit(const I8250_CHAN* c) { return c->byFifoOn ? static_cast<int>(kFifoDepth) : 1; }

void Trace(int iLevel, int iLine, int iRequest, intptr_t lArg) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kModule, kSubmodule, iLevel, 1, iLine, "I8250Ioctl request 0x%x argument 0x%lx\n", iRequest,
                            static_cast<long>(lArg));
}

int StoreResult(void* pvArg, int iValue) {
  if (pvArg == nullptr) return SIO_EIO;
  *static_cast<int*>(pvArg) = iValue;
  return 0;
}

void ServerTask(I8250_CHAN* c);

int ServerEntry(_Vx_usr_arg_t a1, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t,
                _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t) {
  ServerTask(reinterpret_cast<I8250_CHAN*>(a1));
  return 0;
}

// One auto-poll pass: receive, then a burst when the transmitter is free.
void AutoPollPass(I8250_CHAN* c) {
  I8250FlushInput(c);
  const bool bHandshake = c->byProtocolType == I8250_PROTOCOL_RTSCTS;
  if (c->pfnGetTxChar == nullptr || !(In(c, c->uwLsr) & kLsrThre)) return;
  if (bHandshake && CtsLow(c)) return;
  const int k = intCpuLock();
  char ch;
  if (c->pfnGetTxChar(c->pvGetTxArg, &ch) == 0) {
    if (c->byLineType == I8250_LINE_RS485_2WIRE) Out(c, c->uwMcr, In(c, c->uwMcr) & ~kMcrRts);
    int n = 0;
    for (;;) {
      Out(c, c->uwData, static_cast<uint8_t>(ch));
      ++TransmitByteCounter;
      ++n;
      if (n >= c->cTxBurst || (bHandshake && CtsLow(c))) break;
      if (c->pfnGetTxChar(c->pvGetTxArg, &ch) != 0) break;
    }
  }
  if (c->byLineType == I8250_LINE_RS485_2WIRE && (In(c, c->uwLsr) & kLsrTemt))
    Out(c, c->uwMcr, In(c, c->uwMcr) | kMcrRts);
  intCpuUnlock(k);
}

void ServerTask(I8250_CHAN* c) {
  for (;;) {
    const uint8_t byMode = c->byChannelMode;
    if (byMode == SIO_MODE_POLL || byMode == SIO_MODE_INT) {
      if (c->byLineType != I8250_LINE_RS485_2WIRE) {
        I8250FlushInput(c);
        if (c->ulFlushTicks == 0)
          taskSuspend(0);
        else
          taskDelay(static_cast<int>(c->ulFlushTicks));
        continue;
      }
      // Back to receive once the last byte has left the shift register.
      const int k = intCpuLock();
      const bool bEmpty = (In(c, c->uwLsr) & kLsrTemt) != 0;
      if (bEmpty) Out(c, c->uwMcr, In(c, c->uwMcr) | kMcrRts);
      intCpuUnlock(k);
      if (!bEmpty)
        taskDelay(1);
      else if (c->ulFlushTicks == 0)
        taskSuspend(0);
      else
        taskDelay(static_cast<int>(c->ulFlushTicks));
    } else if (byMode == SIO_MODE_AUTOPOLL) {
      AutoPollPass(c);
      taskDelay(1);
    } else {
      taskSuspend(0);
    }
  }
}

}  // namespace

extern "C" {

void I8250FlushInput(I8250_CHAN* c) {
  for (;;) {
    const int k = intCpuLock();
    const bool bData = (In(c, c->uwLsr) & kLsrDr) != 0;
    if (bData) {
      const char ch = static_cast<char>(In(c, c->uwData));
      ++ReceivedByteCounter;
      if (c->pfnPutRcvChar != nullptr) c->pfnPutRcvChar(c->pvPutRcvArg, ch);
    }
    intCpuUnlock(k);
    if (!bData) return;
  }
}

void I8250Interrupt(I8250_CHAN* c) {
  uint8_t byIir = In(c, c->uwIid);
  while (!(byIir & kIirNone)) {
    ++InterruptCounter;
    switch (byIir & 0x06) {
      case 0x06:
        In(c, c->uwLsr);
        ++ErrorInterruptCounter;
        break;
      case 0x04:
        DrainReceiver(c, true);
        ++ReceiveInterruptCounter;
        break;
      case 0x02: {
        const bool bHandshake = c->byProtocolType == I8250_PROTOCOL_RTSCTS;
        if (c->pfnGetTxChar == nullptr) {
          Out(c, c->uwIer, kIerReceive);
          if (c->byLineType == I8250_LINE_RS485_2WIRE) Resume(c);
        } else if (c->byLineType == I8250_LINE_RS232) {
          bool bSend = true;
          if (bHandshake) {
            RaiseDtrRts(c);
            bSend = !CtsLow(c);
          }
          if (bSend) SendBurst(c, bHandshake, false);
        } else if (c->byLineType == I8250_LINE_RS422 || c->byLineType == I8250_LINE_RS485_4WIRE) {
          SendBurst(c, false, false);
        } else if (c->byLineType == I8250_LINE_RS485_2WIRE) {
          DrainReceiver(c, true);
          Out(c, c->uwMcr, In(c, c->uwMcr) & ~kMcrRts);
          SendBurst(c, false, true);
          // Back to receive once the bytes are out.
          Resume(c);
        }
        ++TransmitInterruptCounter;
        break;
      }
      default: {
        const uint8_t byMsr = In(c, c->uwMsr);
        if ((byMsr & kMsrDcts) && (byMsr & kMsrCts) && c->byChannelMode == SIO_MODE_INT) Out(c, c->uwIer, kIerTransmit);
        ++StatusInterruptCounter;
        break;
      }
    }
    byIir = In(c, c->uwIid);
  }
}

int I8250Startup(SIO_CHAN* pSioChan) {
  I8250_CHAN* c = Chan(pSioChan);
  if (CL_GlobalDebug::m_bGlobalDebug && CL_GlobalDebug::GetModuleLevel(kModule, kSubmodule) > 6 &&
      !(CL_GlobalDebug::GetModuleMask(kModule, kSubmodule) & 1)) {
    // A debug aid: the LED task's output would interleave with the trace.
    const TASK_ID tid = taskNameToId("TskLed");
    if (tid != TASK_ID_ERROR) taskSuspend(tid);
  }
  if (c->byProtocolType == I8250_PROTOCOL_RTSCTS) {
    RaiseDtrRts(c);
    if (CtsLow(c)) return 0;  // the modem-status interrupt restarts it when CTS rises
  } else if (c->byProtocolType != I8250_PROTOCOL_NONE) {
    return SIO_EIO;
  }
  if (c->byChannelMode == SIO_MODE_INT) {
    const int k = intCpuLock();
    Out(c, c->uwIer, kIerTransmit);
    intCpuUnlock(k);
  }
  return 0;
}

int I8250CallbackInstall(SIO_CHAN* pSioChan, int iKind, void* pvCallback, void* pvArg) {
  I8250_CHAN* c = Chan(pSioChan);
  switch (iKind) {
    case SIO_CALLBACK_GET_TX_CHAR:
      c->pfnGetTxChar = reinterpret_cast<SIO_TX_CHAR_RTN>(pvCallback);
      c->pvGetTxArg = pvArg;
      return 0;
    case SIO_CALLBACK_PUT_RCV_CHAR:
      c->pfnPutRcvChar = reinterpret_cast<SIO_RCV_CHAR_RTN>(pvCallback);
      c->pvPutRcvArg = pvArg;
      return 0;
    default:
      return SIO_ENOSYS;
  }
}

int I8250PollInput(SIO_CHAN* pSioChan, char* pcChar) {
  I8250_CHAN* c = Chan(pSioChan);
  if (pcChar == nullptr) return SIO_EIO;
  const int k = intCpuLock();
  int r = SIO_EAGAIN;
  if (In(c, c->uwLsr) & kLsrDr) {
    *pcChar = static_cast<char>(In(c, c->uwData));
    r = 0;
  }
  intCpuUnlock(k);
  return r;
}

int I8250PollOutput(SIO_CHAN* pSioChan, char cChar) {
  I8250_CHAN* c = Chan(pSioChan);
  const int k = intCpuLock();
  int r = 0;
  if (!(In(c, c->uwLsr) & kLsrTemt)) {
    r = SIO_EAGAIN;
  } else if (c->byProtocolType == I8250_PROTOCOL_RTSCTS && (RaiseDtrRts(c), CtsLow(c))) {
    r = SIO_EAGAIN;
  } else {
    Out(c, c->uwData, static_cast<uint8_t>(cChar));
  }
  intCpuUnlock(k);
  return r;
}

int I8250Ioctl(SIO_CHAN* pSioChan, int iRequest, void* pvArg) {
  I8250_CHAN* c = Chan(pSioChan);
  const intptr_t lArg = reinterpret_cast<intptr_t>(pvArg);
  Trace(iRequest == SIO_DSR_GET || iRequest == SIO_DTR_SET ? 10 : 8, __LINE__, iRequest, lArg);
  switch (iRequest) {
    case SIO_BAUD_SET: {
      const S_I8250Baudrate* pRow = nullptr;
      for (const S_I8250Baudrate& r : BaudrateTable)
        if (r.lRate == lArg) {
          pRow = &r;
          break;
        }
      if (pRow == nullptr) return SIO_EIO;
      const int k = intCpuLock();
      const uint8_t byLcr = In(c, c->uwLcr);
      Out(c, c->uwLcr, byLcr | kLcrDlab);
      Out(c, c->uwDlm, static_cast<uint8_t>(pRow->uwDivisor >> 8));
      Out(c, c->uwDll, static_cast<uint8_t>(pRow->uwDivisor & 0xFF));
      Out(c, c->uwLcr, byLcr & ~kLcrDlab);
      intCpuUnlock(k);
      return 0;
    }
    case SIO_BAUD_GET: {
      if (pvArg == nullptr) return SIO_EIO;
      const int k = intCpuLock();
      const uint8_t byLcr = In(c, c->uwLcr);
      Out(c, c->uwLcr, byLcr | kLcrDlab);
      const uint16_t uwDiv = static_cast<uint16_t>((In(c, c->uwDlm) << 8) | In(c, c->uwDll));
      Out(c, c->uwLcr, byLcr);
      intCpuUnlock(k);
      for (const S_I8250Baudrate& r : BaudrateTable)
        if (r.uwDivisor == uwDiv) return StoreResult(pvArg, r.lRate);
      return SIO_EIO;
    }
    case SIO_HW_OPTS_SET: {
      const uint32_t ulOpts = static_cast<uint32_t>(lArg);
      c->ulOptions = ulOpts;
      const int k = intCpuLock();
      uint8_t byLcr = In(c, c->uwLcr) & 0xC0;  // break and DLAB kept
      byLcr |= static_cast<uint8_t>((ulOpts & CSIZE) >> 2);  // CS5..CS8 -> 0..3
      if (ulOpts & STOPB) byLcr |= 0x04;
      if (ulOpts & PARENB) {
        byLcr |= 0x08;
        if (!(ulOpts & PARODD)) byLcr |= 0x10;
      }
      Out(c, c->uwLcr, byLcr);
      intCpuUnlock(k);
      return 0;
    }
    case SIO_HW_OPTS_GET:
      return StoreResult(pvArg, static_cast<int>(c->ulOptions));
    case SIO_MODE_SET: {
      if (lArg != SIO_MODE_POLL && lArg != SIO_MODE_INT && lArg != SIO_MODE_AUTOPOLL) return SIO_EIO;
      if (lArg == SIO_MODE_INT && c->byIntLevel == 0) return SIO_EIO;
      const int k = intCpuLock();
      c->byChannelMode = static_cast<uint8_t>(lArg);
      Out(c, c->uwIer, lArg == SIO_MODE_INT ? kIerReceive : 0);
      intCpuUnlock(k);
      if (lArg == SIO_MODE_AUTOPOLL) Resume(c);
      return 0;
    }
    case SIO_MODE_GET:
      return StoreResult(pvArg, c->byChannelMode);
    case SIO_AVAIL_MODES_GET:
      return StoreResult(pvArg, SIO_MODE_POLL | SIO_MODE_INT | SIO_MODE_AUTOPOLL);
    case SIO_OPEN: {
      if (!(c->ulOptions & HUPCL)) return SIO_EIO;
      const int k = intCpuLock();
      if ((In(c, c->uwMcr) & (kMcrDtr | kMcrRts)) != (kMcrDtr | kMcrRts)) Out(c, c->uwMcr, kMcrDtr | kMcrRts | kMcrOut2);
      intCpuUnlock(k);
      return 0;
    }
    case SIO_HUP: {
      if (!(c->ulOptions & HUPCL)) return SIO_EIO;
      const int k = intCpuLock();
      Out(c, c->uwMcr, kMcrOut2);
      intCpuUnlock(k);
      return 0;
    }
    case SIO_RX_FIFO_SET:
      c->byRxTrigger = static_cast<uint8_t>(lArg);
      WriteFcr(c, TriggerBits(c->byRxTrigger));
      return 0;
    case SIO_RX_FIFO_GET:
      return StoreResult(pvArg, c->byRxTrigger);
    case SIO_TX_FIFO_SET:
      // More than the transmitter holds would overrun it.
      if (lArg < 0 || lArg > BurstLimit(c)) return SIO_EIO;
      c->cTxBurst = static_cast<int8_t>(lArg);
      return 0;
    case SIO_TX_FIFO_GET:
      return StoreResult(pvArg, c->cTxBurst);
    case SIO_RX_FIFO_PURGE:
      WriteFcr(c, TriggerBits(c->byRxTrigger) | kFcrRxReset);
      return 0;
    case SIO_TX_FIFO_PURGE:
      WriteFcr(c, TriggerBits(c->byRxTrigger) | kFcrTxReset);
      return 0;
    case SIO_FIFO_FLUSH:
      I8250FlushInput(c);
      return 0;
    case SIO_TYPE_SET: {
      // A type no branch below knows would leave the port sending nothing.
      if (lArg < I8250_LINE_RS232 || lArg > I8250_LINE_RS485_2WIRE) return SIO_EIO;
      c->byLineType = static_cast<uint8_t>(lArg);
      bool bResume = false;
      const int k = intCpuLock();
      WriteFcr(c, TriggerBits(c->byRxTrigger) | kFcrRxReset | kFcrTxReset);
      c->byProtocolType = I8250_PROTOCOL_NONE;
      if (lArg == I8250_LINE_RS485_2WIRE) {
        Out(c, c->uwMcr, In(c, c->uwMcr) | kMcrRts);
        if (c->ulFlushTicks == 0) c->ulFlushTicks = 4;
        bResume = true;
      } else if (lArg != I8250_LINE_RS232) {
        Out(c, c->uwMcr, In(c, c->uwMcr) & ~kMcrRts);
      }
      intCpuUnlock(k);
      if (bResume) Resume(c);
      return 0;
    }
    case SIO_TYPE_GET:
      return StoreResult(pvArg, c->byLineType);
    case SIO_FLUSH_TICKS_SET:
      c->ulFlushTicks = static_cast<uint32_t>(lArg);
      Resume(c);
      return 0;
    case SIO_FLUSH_TICKS_GET:
      return StoreResult(pvArg, static_cast<int>(c->ulFlushTicks));
    case SIO_FIFO_PURGE:
      WriteFcr(c, TriggerBits(c->byRxTrigger) | kFcrRxReset);
      WriteFcr(c, TriggerBits(c->byRxTrigger) | kFcrTxReset);
      c->ulEchoCount = 0;
      return 0;
    case SIO_DCD_GET:
    case SIO_RI_GET:
    case SIO_DSR_GET:
    case SIO_CTS_GET: {
      if (pvArg == nullptr) return SIO_EIO;
      const uint8_t byBit = iRequest == SIO_DCD_GET ? kMsrDcd
                            : iRequest == SIO_RI_GET ? kMsrRi
                            : iRequest == SIO_DSR_GET ? kMsrDsr
                                                      : kMsrCts;
      return StoreResult(pvArg, (In(c, c->uwMsr) & byBit) ? 1 : 0);
    }
    case SIO_RTS_SET:
      Out(c, c->uwMcr, In(c, c->uwMcr) | kMcrRts);
      return 0;
    case SIO_DTR_SET:
      Out(c, c->uwMcr, In(c, c->uwMcr) | kMcrDtr);
      return 0;
    case SIO_RTS_CLEAR:
      Out(c, c->uwMcr, In(c, c->uwMcr) & ~kMcrRts);
      return 0;
    case SIO_DTR_CLEAR:
      Out(c, c->uwMcr, In(c, c->uwMcr) & ~kMcrDtr);
      return 0;
    case SIO_PROTOCOLTYPE_SET:
      if (lArg == I8250_PROTOCOL_NONE) {
        Out(c, c->uwMcr, In(c, c->uwMcr) & ~(kMcrDtr | kMcrRts));
        c->byProtocolType = I8250_PROTOCOL_NONE;
        return 0;
      }
      if (lArg == I8250_PROTOCOL_RTSCTS) {
        if (c->byLineType != I8250_LINE_RS232) return SIO_EPROTONOSUPPORT;
        Out(c, c->uwMcr, In(c, c->uwMcr) | kMcrDtr | kMcrRts);
        c->byProtocolType = I8250_PROTOCOL_RTSCTS;
        return 0;
      }
      return SIO_ENOPROTOOPT;  // XON/XOFF and anything else
    case SIO_PROTOCOLTYPE_GET:
      return StoreResult(pvArg, c->byProtocolType);
    default:
      return SIO_ENOSYS;
  }
}

int I8250HardwareInit(uint8_t byPort, I8250_CHAN* c, uint16_t uwIoBase, uint8_t byIrq) {
  c->sio.pDrvFuncs = &I8250SioDrvFuncs;
  c->pfnInByte = &sysInByte;
  c->pfnOutByte = &sysOutByte;
  c->byIntLevel = byIrq;
  c->byChannelMode = SIO_MODE_INT;
  c->uwLcr = uwIoBase + 3;
  c->uwLsr = uwIoBase + 5;
  c->uwMcr = uwIoBase + 4;
  c->uwMsr = uwIoBase + 6;
  c->uwIer = uwIoBase + 1;
  c->uwIid = uwIoBase + 2;
  c->uwDll = uwIoBase + 0;
  c->uwDlm = uwIoBase + 1;
  c->uwData = uwIoBase + 0;
  c->ulOptions = 0;
  c->byRxTrigger = kDefaultTrigger;
  c->cTxBurst = 1;
  c->byLineType = I8250_LINE_RS232;
  c->byProtocolType = I8250_PROTOCOL_NONE;
  c->ulFlushTicks = 0;
  c->ulEchoCount = 0;
  c->byFifoOn = 0;

  if (In(c, c->uwMcr) == 0xFF) {
    if (g_pDiag != nullptr) {
      char ac[16];
      snprintf(ac, sizeof ac, "COMPort%d", byPort);
      g_pDiag->InsertMsg(kDiagNoUart, kControllerLogAdr, ac);
    }
    return -123;
  }
  if (c->tidServer == 0 || c->tidServer == TASK_ID_ERROR) {
    char acName[16];
    snprintf(acName, sizeof acName, "%s%d", "TskComSrv", byPort);
    c->tidServer = taskSpawn(acName, s_lComServerPrio, VX_FP_TASK, kServerStack, reinterpret_cast<FUNCPTR>(&ServerEntry),
                             reinterpret_cast<_Vx_usr_arg_t>(c), 0, 0, 0, 0, 0, 0, 0, 0, 0);
    if (c->tidServer == TASK_ID_ERROR) return -1;
  }
  Out(c, c->uwIer, 0);
  if (byIrq != 0) {
    // Once per port, though the port is set up again.
    intDisconnect(INUM_TO_IVEC(byIrq + sysVectorIRQ0), reinterpret_cast<VOIDFUNCPTR>(&I8250Interrupt),
                  reinterpret_cast<_Vx_usr_arg_t>(c));
    intConnect(INUM_TO_IVEC(byIrq + sysVectorIRQ0), reinterpret_cast<VOIDFUNCPTR>(&I8250Interrupt),
               reinterpret_cast<_Vx_usr_arg_t>(c));
    sysIntEnablePIC(byIrq);
  }
  return 0;
}

int I8250Init(uint8_t byPort, uint16_t uwIoBase, uint8_t byIrq, int iBufSize) {
  if (byPort < 1 || byPort > 4 || iBufSize < 0) return -1;
  const int i = byPort - 1;
  if (uwIoBase == 0) uwIoBase = kDefaultBase[i];
  if (byIrq == 0) byIrq = kDefaultIrq[i];
  if (iBufSize == 0) iBufSize = kDefaultBufSize;
  if (!s_bFuncsFilled) {
    I8250SioDrvFuncs = {&I8250Ioctl, &I8250Startup, &I8250CallbackInstall, &I8250PollInput, &I8250PollOutput};
    ErrorInterruptCounter = ReceiveInterruptCounter = TransmitInterruptCounter = StatusInterruptCounter = 0;
    InterruptCounter = ReceivedByteCounter = TransmitByteCounter = 0;
    s_bFuncsFilled = true;
  }
  I8250_CHAN* c = &I8250Channel[i];
  if (I8250HardwareInit(byPort, c, uwIoBase, byIrq) != 0) return -1;
  char acName[16];
  snprintf(acName, sizeof acName, "/tyCo/%d", i);
  const char* pcTail = nullptr;
  DEV_HDR* pDev = iosDevFind(acName, &pcTail);
  // Only a device of exactly this name is taken over, not "/tyCo/1" for
  // "/tyCo/10".
  if (pDev != nullptr && pcTail != nullptr && *pcTail == '\0') iosDevDelete(pDev);
  if (ttyDrv() != 0 || ttyDevCreate(acName, &c->sio, iBufSize, iBufSize) != 0) return -1;
  return 0;
}

void I8250SetComServerPrio(int32_t lPriority) {
  s_lComServerPrio = lPriority;
  for (I8250_CHAN& c : I8250Channel)
    if (c.tidServer != 0 && c.tidServer != TASK_ID_ERROR) taskPrioritySet(c.tidServer, lPriority);
}

void I8250Show(void) {
  printf("Error interrupts   : %8u\n", ErrorInterruptCounter);
  printf("Receive interrupts : %8u\n", ReceiveInterruptCounter);
  printf("Transmit interrupts: %8u\n", TransmitInterruptCounter);
  printf("Status interrupts  : %8u\n", StatusInterruptCounter);
  printf("Total interrupts   : %8u\n", InterruptCounter);
  printf("\n");
  printf("Received bytes     : %8u\n", ReceivedByteCounter);
  printf("Transmited bytes   : %8u\n", TransmitByteCounter);
}

void i8250Test(int iFd) {
  char acBuf[6];
  for (;;) {
    const ssize_t n = vx::read(iFd, acBuf, 5);
    if (n < 0) return;  // the descriptor was closed under it
    acBuf[n] = '\0';
  }
}

int i8250StartTest(void) {
  s_iTestFd = vx::open("/tyCo/0", O_RDWR);
  if (s_iTestFd < 0) {
    s_iTestFd = -1;
    return 1;
  }
  s_tidTest = taskSpawn("TEST_SERIAL_TASK", 225, 8, 1000, reinterpret_cast<FUNCPTR>(reinterpret_cast<void (*)()>(&i8250Test)), s_iTestFd, 0, 0, 0,
                        0, 0, 0, 0, 0, 0);
  return s_tidTest == TASK_ID_ERROR ? 2 : 0;
}

void i8250EndTest(void) {
  if (s_tidTest != TASK_ID_ERROR) taskDelete(s_tidTest);
  s_tidTest = TASK_ID_ERROR;
  if (s_iTestFd >= 0) vx::close(s_iTestFd);
  s_iTestFd = -1;
}

}  // extern "C"
