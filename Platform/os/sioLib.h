#pragma once
// Serial channel drivers (SIO) under the tty driver: a channel is a
// record whose first member points at the driver's function table. The
// tty driver installs its transmit and receive callbacks into the channel
// and passes every ioctl request to the driver first.

#include <cstdint>

struct SIO_DRV_FUNCS;

struct SIO_CHAN {
  SIO_DRV_FUNCS* pDrvFuncs;
};

// Transmit callback: 0 with the next character to send, nonzero when
// there is none. Receive callback: one received character.
using SIO_TX_CHAR_RTN = int (*)(void* arg, char* pChar);
using SIO_RCV_CHAR_RTN = void (*)(void* arg, char ch);

struct SIO_DRV_FUNCS {
  int (*ioctl)(SIO_CHAN* pChan, int request, void* arg);  // 0 or an error number
  int (*txStartup)(SIO_CHAN* pChan);
  int (*callbackInstall)(SIO_CHAN* pChan, int callbackType, void* callback, void* callbackArg);
  int (*pollInput)(SIO_CHAN* pChan, char* pChar);
  int (*pollOutput)(SIO_CHAN* pChan, char ch);
};

enum : int {
  SIO_CALLBACK_GET_TX_CHAR = 1,
  SIO_CALLBACK_PUT_RCV_CHAR = 2,

  SIO_BAUD_SET = 0x1003,
  SIO_BAUD_GET = 0x1004,
  SIO_HW_OPTS_SET = 0x1005,
  SIO_HW_OPTS_GET = 0x1006,
  SIO_MODE_SET = 0x1007,
  SIO_MODE_GET = 0x1008,
  SIO_AVAIL_MODES_GET = 0x1009,
  SIO_OPEN = 0x100A,
  SIO_HUP = 0x100B,

  // Modem lines: the GETs store 0 or 1 through an int pointer.
  SIO_DCD_GET = 0x2030,
  SIO_DSR_GET = 0x2032,
  SIO_DTR_SET = 0x2035,
  SIO_DTR_CLEAR = 0x2037,

  SIO_MODE_POLL = 1,
  SIO_MODE_INT = 2,

  // Hardware options (SIO_HW_OPTS_SET).
  CLOCAL = 0x01,
  CREAD = 0x02,
  CSIZE = 0x0C,
  CS5 = 0x00,
  CS6 = 0x04,
  CS7 = 0x08,
  CS8 = 0x0C,
  HUPCL = 0x10,
  STOPB = 0x20,
  PARENB = 0x40,
  PARODD = 0x80,

  // Error numbers a driver's ioctl returns; SIO_ENOSYS hands the request
  // to the tty driver.
  SIO_EIO = 5,
  SIO_EAGAIN = 11,
  SIO_ENOSYS = 71,
};
