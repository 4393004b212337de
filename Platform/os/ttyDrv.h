#pragma once
// The tty driver: serial devices "/tyCo/<n>" over SIO channels, with read
// and write ring buffers, the tty options and the FIO requests. On the
// host the board's ports are channels over pseudo-terminals: the device
// side is the firmware's, the other end (the slave path) is where a test
// or a user attaches, as a cable at the connector.
//
// Reads block until data arrives, giving up the processor meanwhile;
// writes block only while the write buffer is full. A pseudo-terminal
// nobody reads never stalls a writer: what its end cannot take is lost,
// as on a line with nothing connected.

#include <cstddef>
#include <cstdint>
#include <vector>

struct SIO_CHAN;

// tty options (FIOSETOPTIONS / FIOGETOPTIONS).
enum : int {
  OPT_RAW = 0x00,
  OPT_ECHO = 0x01,      // echo input
  OPT_CRMOD = 0x02,     // CR in becomes NL, NL out becomes CR NL
  OPT_TANDEM = 0x04,    // XON/XOFF flow control both ways
  OPT_7_BIT = 0x08,     // strip the eighth bit of input
  OPT_MON_TRAP = 0x10,  // accepted, no effect here
  OPT_ABORT = 0x20,     // accepted, no effect here
  OPT_LINE = 0x40,      // line editing: backspace, ^U kill, ^D end of file
  OPT_TERMINAL = 0x7F,
};

extern "C" {

// Stands in for ttyDrv: installs the driver in the I/O system (once);
// 0, or -1 when the driver table is full.
int ttyDrv(void);
// Stands in for ttyDevCreate: a tty device of that name over the channel,
// with read and write buffers of the given sizes; 0 or -1.
int ttyDevCreate(const char* name, SIO_CHAN* pSioChan, int rdBufSize, int wrtBufSize);

}  // extern "C"

namespace host {

// Creates the board's serial ports /tyCo/0 .. /tyCo/<count - 1> over
// pseudo-terminals (buffers of 512 bytes); of these only the first
// devices (all when negative) get their device now, the others are lines
// kept ready for the board's UARTs (ttyLineAttach). False when a
// pseudo-terminal or device cannot be made. Once per ttyStop.
bool ttyStart(int count, int devices = -1);
// Takes the ports out of the I/O system and closes the pseudo-terminals.
// Readers still blocked are released with an error.
void ttyStop();
// Path of the other end of port n ("/dev/pts/7"), "" when none.
const char* ttySlavePath(int port);
// Test side: waits (up to timeoutMs of host time) until port n's read
// buffer holds at least bytes; false on time-out.
bool ttyWaitReceived(int port, int bytes, int timeoutMs);
// Test side: waits until port n's driver has taken at least chars
// characters from the line since it started, kept or dropped.
bool ttyWaitInput(int port, uint64_t chars, int timeoutMs);

// Test side of the modem lines, as at the connector: DSR and DCD are
// inputs the other end drives (false on a port that does not exist);
// DTR is the firmware's output, each change recorded with its tick.
struct TtyLineChange {
  uint64_t tick;
  bool on;
};
bool ttySetDsr(int port, bool on);
bool ttySetDcd(int port, bool on);
bool ttySetCts(int port, bool on);
bool ttySetRi(int port, bool on);
std::vector<TtyLineChange> ttyDtrChanges(int port);

// The line of a port kept ready, for the UART on the board that drives
// it. The sink hears what the other end sends, called from the ports'
// receive thread with no lock of the layer held; one taker per port.
// False when the port does not exist, has a device of its own or a taker
// already. ttyStop detaches every taker.
using TtyLineSink = void (*)(void* arg, const char* bytes, size_t n);
bool ttyLineAttach(int port, TtyLineSink sink, void* arg);
// Detaches the taker arg (nothing when another one holds the port).
void ttyLineDetach(int port, void* arg);
// Puts bytes on the line; what the other end cannot take is lost.
void ttyLineSend(int port, const char* bytes, size_t n);
// The modem inputs at the connector and the DTR output (recorded for
// ttyDtrChanges). Nothing here calls back into a UART.
struct TtyModemInputs {
  bool cts, dsr, ri, dcd;
};
TtyModemInputs ttyLineInputs(int port);
void ttyLineSetDtr(int port, bool on);

}  // namespace host
