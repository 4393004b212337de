#pragma once
// The driver of the board's 8250/16550 UARTs at PC ports, an SIO channel
// under the tty driver: I8250Init makes the port's device "/tyCo/<port -
// 1>". Four line types (RS232; RS422 and RS485 four-wire; RS485 two-wire,
// the bus direction on RTS and the own bytes' echo dropped), the RTS/CTS
// handshake, the FIFO requests, an auto-poll mode served by the port's
// server task, modem-line requests and interrupt and byte counters.

#include <cstdint>

#include "sioLib.h"
#include "taskLib.h"

// The requests beyond the operating system's standard ones.
enum : int {
  SIO_RX_FIFO_SET = 0x200A,
  SIO_RX_FIFO_GET = 0x200B,
  SIO_TX_FIFO_SET = 0x200C,
  SIO_TX_FIFO_GET = 0x200D,
  SIO_RX_FIFO_PURGE = 0x200E,
  SIO_TX_FIFO_PURGE = 0x200F,
  SIO_FIFO_FLUSH = 0x2010,
  SIO_TYPE_SET = 0x2014,
  SIO_TYPE_GET = 0x2015,
  SIO_FLUSH_TICKS_SET = 0x2020,
  SIO_FLUSH_TICKS_GET = 0x2021,
  SIO_FIFO_PURGE = 0x2022,
  SIO_RI_GET = 0x2031,
  SIO_CTS_GET = 0x2033,
  SIO_RTS_SET = 0x2034,
  SIO_RTS_CLEAR = 0x2036,
  SIO_PROTOCOLTYPE_SET = 0x2040,
  SIO_PROTOCOLTYPE_GET = 0x2041,

  SIO_MODE_AUTOPOLL = 4,

  // Error numbers of the requests beyond SIO_EIO, SIO_EAGAIN, SIO_ENOSYS.
  SIO_ENOPROTOOPT = 42,
  SIO_EPROTONOSUPPORT = 43,
};

// Line types (SIO_TYPE_SET) and protocol types (SIO_PROTOCOLTYPE_SET).
enum : uint8_t {
  I8250_LINE_RS232 = 0,
  I8250_LINE_RS422 = 1,
  I8250_LINE_RS485_4WIRE = 2,
  I8250_LINE_RS485_2WIRE = 3,
  I8250_PROTOCOL_NONE = 0,
  I8250_PROTOCOL_XONXOFF = 1,
  I8250_PROTOCOL_RTSCTS = 2,
};

// One port's channel record; the tty driver knows it by its first member.
struct I8250_CHAN {
  SIO_CHAN sio;  // the function table I8250SioDrvFuncs
  SIO_TX_CHAR_RTN pfnGetTxChar;
  void* pvGetTxArg;
  SIO_RCV_CHAR_RTN pfnPutRcvChar;
  void* pvPutRcvArg;
  uint8_t byIntLevel;  // 0: no interrupt
  uint8_t byChannelMode;  // SIO_MODE_POLL, SIO_MODE_INT, SIO_MODE_AUTOPOLL
  uint8_t (*pfnInByte)(uint32_t ulPort);
  void (*pfnOutByte)(uint32_t ulPort, uint8_t byValue);
  uint16_t uwLcr, uwLsr, uwMcr, uwMsr, uwIer, uwIid, uwDll, uwDlm, uwData;
  uint32_t ulOptions;  // the hardware options last set
  uint8_t byRxTrigger;  // receive FIFO trigger in bytes
  int8_t cTxBurst;  // bytes written per transmit opportunity
  uint8_t byLineType;
  uint8_t byProtocolType;
  TASK_ID tidServer;
  uint32_t ulFlushTicks;  // period of the server task's passes; 0: it suspends
  uint32_t ulEchoCount;  // two-wire bytes sent whose echo is still to come
  uint8_t byFifoOn;  // the driver has switched the FIFOs on
};

extern "C" {

extern I8250_CHAN I8250Channel[4];
extern SIO_DRV_FUNCS I8250SioDrvFuncs;

// Counters of all ports, statistics only.
extern uint32_t ErrorInterruptCounter;
extern uint32_t ReceiveInterruptCounter;
extern uint32_t TransmitInterruptCounter;
extern uint32_t StatusInterruptCounter;
extern uint32_t InterruptCounter;
extern uint32_t ReceivedByteCounter;
extern uint32_t TransmitByteCounter;

// Port 1 to 4; base, IRQ and buffer size 0 take the port's defaults
// (0x3F8 / 0x2F8 / 0x3E8 / 0x2E8, IRQ 4 / 3 / 4 / 3, 512 bytes). Makes the
// tty device "/tyCo/<port - 1>", taking over one of that name; 0 or -1.
int I8250Init(uint8_t byPort, uint16_t uwIoBase, uint8_t byIrq, int iBufSize);
// Fills the channel record and sets the port up: -123 without a UART
// (diagnosis 269 "COMPort<n>"), -1 when the server task cannot be made.
int I8250HardwareInit(uint8_t byPort, I8250_CHAN* pChan, uint16_t uwIoBase, uint8_t byIrq);
// The port's interrupt routine.
void I8250Interrupt(I8250_CHAN* pChan);
// Every byte waiting in the receiver goes to the receive callback now.
void I8250FlushInput(I8250_CHAN* pChan);
// The priority of the server tasks, now and for those made later.
void I8250SetComServerPrio(int32_t lPriority);

int I8250Ioctl(SIO_CHAN* pSioChan, int iRequest, void* pvArg);
int I8250Startup(SIO_CHAN* pSioChan);
int I8250CallbackInstall(SIO_CHAN* pSioChan, int iKind, void* pvCallback, void* pvArg);
int I8250PollInput(SIO_CHAN* pSioChan, char* pcChar);
int I8250PollOutput(SIO_CHAN* pSioChan, char cChar);

// Shell: the counters; a read test on "/tyCo/0" in a task of its own.
void I8250Show(void);
int i8250StartTest(void);
void i8250Test(int iFd);
void i8250EndTest(void);

}  // extern "C"

// Rate -> divisor of the 1.8432 MHz clock, searched in this order.
struct S_I8250Baudrate {
  int32_t lRate;
  uint16_t uwDivisor;
};
extern const S_I8250Baudrate BaudrateTable[18];
extern int32_t s_lComServerPrio;
