// The board's serial ports on the host: pseudo-terminals, each either an
// SIO channel of its own or the line of a UART on the board. One host
// thread waits for bytes from the other ends and hands them to the tty
// driver, as the UART's receive interrupt would, or to the line's UART;
// sending writes straight to the pseudo-terminal.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernelHost.h"
#include "sioLib.h"
#include "tickLib.h"
#include "ttyDrv.h"
#include "ttyInternal.h"

namespace {

struct PtyChan {
  SIO_CHAN sio;  // first: the tty driver calls back with it
  int master = -1;
  int slaveKeep = -1;
  std::string slavePath;
  std::mutex lock;  // callbacks, settings and the transmit pump
  SIO_TX_CHAR_RTN getTx = nullptr;
  void* txArg = nullptr;
  SIO_RCV_CHAR_RTN putRcv = nullptr;
  void* rcvArg = nullptr;
  int baud = 9600;
  int hwOpts = CLOCAL | CREAD | CS8;
  int mode = SIO_MODE_INT;
  uint64_t lost = 0;  // bytes the other end could not take
  bool dsr = false;   // modem lines: inputs set by the test side
  bool dcd = false;
  bool cts = false;
  bool ri = false;
  bool dtr = false;   // output, its changes kept for the test side
  std::vector<host::TtyLineChange> dtrChanges;
  TyDev* dev = nullptr;
};

std::mutex s_lock;  // the port list
std::vector<std::unique_ptr<PtyChan>> s_ports;
std::thread s_thread;
int s_wake = -1;
std::atomic<bool> s_stop{false};

// The UARTs on the lines kept ready. Their own lock: a sink runs under it
// and takes the chip's, and a chip holding its own lock takes s_lock.
constexpr int kMaxPorts = 16;
struct LineTaker {
  host::TtyLineSink sink = nullptr;
  void* arg = nullptr;
};
std::mutex s_lineLock;
LineTaker s_lineTakers[kMaxPorts];

PtyChan* chanOf(SIO_CHAN* c) { return reinterpret_cast<PtyChan*>(c); }

int ptyIoctl(SIO_CHAN* c, int request, void* arg) {
  PtyChan* p = chanOf(c);
  const intptr_t v = reinterpret_cast<intptr_t>(arg);
  std::lock_guard<std::mutex> l(p->lock);
  switch (request) {
    case SIO_BAUD_SET:
      // Any rate a UART clock could give; the pseudo-terminal has none.
      if (v < 50 || v > 4000000) return SIO_EIO;
      p->baud = static_cast<int>(v);
      return 0;
    case SIO_HW_OPTS_SET:
      p->hwOpts = static_cast<int>(v) & 0xFF;
      return 0;
    case SIO_MODE_SET:
      if (v != SIO_MODE_POLL && v != SIO_MODE_INT) return SIO_EIO;
      p->mode = static_cast<int>(v);
      return 0;
    case SIO_BAUD_GET:
    case SIO_HW_OPTS_GET:
    case SIO_MODE_GET:
    case SIO_AVAIL_MODES_GET:
      if (!arg) return SIO_EIO;
      *static_cast<int*>(arg) = request == SIO_BAUD_GET      ? p->baud
                                : request == SIO_HW_OPTS_GET ? p->hwOpts
                                : request == SIO_MODE_GET    ? p->mode
                                                             : SIO_MODE_POLL | SIO_MODE_INT;
      return 0;
    case SIO_OPEN:
    case SIO_HUP:
      return 0;  // nothing to raise or drop on open and hang-up
    case SIO_DSR_GET:
    case SIO_DCD_GET:
      if (!arg) return SIO_EIO;
      *static_cast<int*>(arg) = (request == SIO_DSR_GET ? p->dsr : p->dcd) ? 1 : 0;
      return 0;
    case SIO_DTR_SET:
    case SIO_DTR_CLEAR: {
      const bool on = request == SIO_DTR_SET;
      if (p->dtr != on) p->dtrChanges.push_back({tickGet(), on});
      p->dtr = on;
      return 0;
    }
    default:
      return SIO_ENOSYS;
  }
}

// Sends everything the tty driver has queued. A full pseudo-terminal (its
// other end not read) loses the bytes instead of stalling the writer.
int ptyTxStartup(SIO_CHAN* c) {
  PtyChan* p = chanOf(c);
  std::lock_guard<std::mutex> l(p->lock);
  if (!p->getTx) return SIO_EIO;
  char buf[256];
  for (;;) {
    size_t n = 0;
    char ch;
    while (n < sizeof buf && p->getTx(p->txArg, &ch) == 0) buf[n++] = ch;
    if (n == 0) return 0;
    ssize_t w = ::write(p->master, buf, n);
    if (w < static_cast<ssize_t>(n)) p->lost += n - (w > 0 ? w : 0);
  }
}

int ptyCallbackInstall(SIO_CHAN* c, int type, void* callback, void* arg) {
  PtyChan* p = chanOf(c);
  std::lock_guard<std::mutex> l(p->lock);
  switch (type) {
    case SIO_CALLBACK_GET_TX_CHAR:
      p->getTx = reinterpret_cast<SIO_TX_CHAR_RTN>(callback);
      p->txArg = arg;
      return 0;
    case SIO_CALLBACK_PUT_RCV_CHAR:
      p->putRcv = reinterpret_cast<SIO_RCV_CHAR_RTN>(callback);
      p->rcvArg = arg;
      return 0;
    default:
      return SIO_ENOSYS;
  }
}

int ptyPollInput(SIO_CHAN* c, char* pc) {
  PtyChan* p = chanOf(c);
  if (!pc) return SIO_EIO;
  return ::read(p->master, pc, 1) == 1 ? 0 : SIO_EAGAIN;
}

int ptyPollOutput(SIO_CHAN* c, char ch) {
  PtyChan* p = chanOf(c);
  return ::write(p->master, &ch, 1) == 1 ? 0 : SIO_EAGAIN;
}

SIO_DRV_FUNCS s_ptyFuncs = {&ptyIoctl, &ptyTxStartup, &ptyCallbackInstall, &ptyPollInput, &ptyPollOutput};

// Receive side of every port; runs no firmware code, so a host thread.
void receiveLoop() {
  host::threadNameSet("tPtyRecv");
  // A host helper, not a task: never the real-time policy of the task that
  // started it.
  sched_param sp{};
  pthread_setschedparam(pthread_self(), SCHED_OTHER, &sp);
  std::vector<PtyChan*> ports;
  {
    std::lock_guard<std::mutex> l(s_lock);
    for (auto& p : s_ports) ports.push_back(p.get());
  }
  std::vector<pollfd> fds(ports.size() + 1);
  while (!s_stop.load()) {
    fds[0] = {s_wake, POLLIN, 0};
    for (size_t i = 0; i < ports.size(); ++i) {
      std::lock_guard<std::mutex> l(ports[i]->lock);
      // In poll mode the driver's poll routine reads the bytes.
      fds[i + 1] = {ports[i]->mode == SIO_MODE_INT ? ports[i]->master : -1, POLLIN, 0};
    }
    // Bounded, so a mode change is seen without a wake-up.
    if (poll(fds.data(), fds.size(), 100) < 0 && errno != EINTR) break;
    for (size_t i = 0; i < ports.size(); ++i) {
      if (!(fds[i + 1].revents & POLLIN)) continue;
      char buf[512];
      ssize_t n = ::read(ports[i]->master, buf, sizeof buf);
      if (n <= 0) continue;
      SIO_RCV_CHAR_RTN put;
      void* arg;
      {
        std::lock_guard<std::mutex> l(ports[i]->lock);
        put = ports[i]->putRcv;
        arg = ports[i]->rcvArg;
      }
      // Outside the channel lock: an echo starts the transmitter.
      if (put) {
        for (ssize_t k = 0; k < n; ++k) put(arg, buf[k]);
        continue;
      }
      // A line kept ready: its UART takes the bytes, or nobody does.
      std::lock_guard<std::mutex> l(s_lineLock);
      const LineTaker& t = s_lineTakers[i];
      if (t.sink) t.sink(t.arg, buf, static_cast<size_t>(n));
    }
  }
}

}  // namespace

namespace host {

bool ttyStart(int count, int devices) {
  if (count < 1 || count > kMaxPorts || ttyDrv() != 0) return false;
  if (devices < 0 || devices > count) devices = count;
  {
    std::lock_guard<std::mutex> l(s_lock);
    if (!s_ports.empty() || s_thread.joinable()) return false;
  }
  std::vector<std::unique_ptr<PtyChan>> ports;
  bool ok = true;
  for (int i = 0; ok && i < count; ++i) {
    auto p = std::make_unique<PtyChan>();
    p->sio.pDrvFuncs = &s_ptyFuncs;
    if (!tty::ptyOpen(&p->master, &p->slaveKeep, &p->slavePath)) {
      std::perror("tty: pseudo-terminal");
      ok = false;
      break;
    }
    if (i >= devices) {
      // Kept ready for a UART on the board.
      ports.push_back(std::move(p));
      continue;
    }
    char name[16];
    std::snprintf(name, sizeof name, "/tyCo/%d", i);
    p->dev = tty::devCreate(name, &p->sio, 512, 512);
    if (!p->dev) {
      std::fprintf(stderr, "tty: %s cannot be created\n", name);
      ok = false;
    }
    ports.push_back(std::move(p));
  }
  const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  {
    std::lock_guard<std::mutex> l(s_lock);
    s_ports = std::move(ports);
    s_wake = wake;
  }
  if (!ok || wake < 0) {
    ttyStop();
    return false;
  }
  s_stop = false;
  s_thread = std::thread(receiveLoop);
  return true;
}

void ttyStop() {
  std::vector<std::unique_ptr<PtyChan>> ports;
  {
    std::lock_guard<std::mutex> l(s_lock);
    ports.swap(s_ports);
  }
  if (s_thread.joinable()) {
    s_stop = true;
    uint64_t one = 1;
    if (::write(s_wake, &one, sizeof one) < 0) {
      // The bounded poll ends the loop anyway.
    }
    s_thread.join();
  }
  if (s_wake >= 0) ::close(s_wake);
  s_wake = -1;
  {
    std::lock_guard<std::mutex> l(s_lineLock);
    for (LineTaker& t : s_lineTakers) t = {};
  }
  for (auto& p : ports) {
    if (p->dev) tty::devShutdown(p->dev);
    if (p->master >= 0) ::close(p->master);
    if (p->slaveKeep >= 0) ::close(p->slaveKeep);
  }
}

}  // namespace host

namespace host {

const char* ttySlavePath(int port) {
  std::lock_guard<std::mutex> l(s_lock);
  if (port < 0 || port >= static_cast<int>(s_ports.size())) return "";
  return s_ports[port]->slavePath.c_str();
}

bool ttyWaitReceived(int port, int bytes, int timeoutMs) {
  TyDev* dev = nullptr;
  {
    std::lock_guard<std::mutex> l(s_lock);
    if (port >= 0 && port < static_cast<int>(s_ports.size())) dev = s_ports[port]->dev;
  }
  return dev && tty::devWaitReceived(dev, bytes, timeoutMs);
}

bool ttyWaitInput(int port, uint64_t chars, int timeoutMs) {
  TyDev* dev = nullptr;
  {
    std::lock_guard<std::mutex> l(s_lock);
    if (port >= 0 && port < static_cast<int>(s_ports.size())) dev = s_ports[port]->dev;
  }
  return dev && tty::devWaitInput(dev, chars, timeoutMs);
}

namespace {

// Runs f on port n's channel under its lock; false when there is no port n.
template <typename F>
bool withChan(int port, F&& f) {
  std::lock_guard<std::mutex> l(s_lock);
  if (port < 0 || port >= static_cast<int>(s_ports.size())) return false;
  std::lock_guard<std::mutex> c(s_ports[port]->lock);
  f(*s_ports[port]);
  return true;
}

}  // namespace

bool ttySetDsr(int port, bool on) {
  return withChan(port, [on](PtyChan& p) { p.dsr = on; });
}

bool ttySetDcd(int port, bool on) {
  return withChan(port, [on](PtyChan& p) { p.dcd = on; });
}

bool ttySetCts(int port, bool on) {
  return withChan(port, [on](PtyChan& p) { p.cts = on; });
}

bool ttySetRi(int port, bool on) {
  return withChan(port, [on](PtyChan& p) { p.ri = on; });
}

std::vector<TtyLineChange> ttyDtrChanges(int port) {
  std::vector<TtyLineChange> v;
  withChan(port, [&v](PtyChan& p) { v = p.dtrChanges; });
  return v;
}

bool ttyLineAttach(int port, TtyLineSink sink, void* arg) {
  if (!sink) return false;
  {
    std::lock_guard<std::mutex> l(s_lock);
    if (port < 0 || port >= static_cast<int>(s_ports.size()) || s_ports[port]->dev != nullptr) return false;
  }
  std::lock_guard<std::mutex> l(s_lineLock);
  LineTaker& t = s_lineTakers[port];
  if (t.sink) return false;
  t = {sink, arg};
  return true;
}

void ttyLineDetach(int port, void* arg) {
  if (port < 0 || port >= kMaxPorts) return;
  std::lock_guard<std::mutex> l(s_lineLock);
  if (s_lineTakers[port].arg == arg) s_lineTakers[port] = {};
}

void ttyLineSend(int port, const char* bytes, size_t n) {
  std::lock_guard<std::mutex> l(s_lock);
  if (port < 0 || port >= static_cast<int>(s_ports.size()) || n == 0) return;
  PtyChan& p = *s_ports[port];
  const ssize_t w = ::write(p.master, bytes, n);
  std::lock_guard<std::mutex> c(p.lock);
  if (w < static_cast<ssize_t>(n)) p.lost += n - (w > 0 ? w : 0);
}

TtyModemInputs ttyLineInputs(int port) {
  TtyModemInputs in{};
  withChan(port, [&in](PtyChan& p) { in = {p.cts, p.dsr, p.ri, p.dcd}; });
  return in;
}

void ttyLineSetDtr(int port, bool on) {
  withChan(port, [on](PtyChan& p) {
    if (p.dtr != on) p.dtrChanges.push_back({tickGet(), on});
    p.dtr = on;
  });
}

}  // namespace host
