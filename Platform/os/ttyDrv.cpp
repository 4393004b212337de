// The tty driver over SIO channels: ring buffers between the callers and
// the channel, the tty options and the FIO requests. A caller's buffer and
// result cells are read and written through the checked copy, outside the
// device's lock and the channel's: a bad address answers EFAULT and never
// stops a task with a port's lock held.
#include "ttyDrv.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "checkedCopy.h"
#include "iosLib.h"
#include "kernelHost.h"
#include "sioLib.h"
#include "ttyInternal.h"

namespace {

constexpr char XON = 0x11;
constexpr char XOFF = 0x13;
constexpr char BACKSPACE = 0x08;
constexpr char LINE_KILL = 0x15;  // ^U
constexpr char END_OF_FILE = 0x04;  // ^D
constexpr int kMaxBuffer = 1 << 20;
constexpr int kBoardFionread = 1;  // FIONREAD as the board numbers it

class Ring {
 public:
  explicit Ring(int size) : m_buf(size) {}
  int size() const { return static_cast<int>(m_buf.size()); }
  int count() const { return m_count; }
  int space() const { return size() - m_count; }
  bool put(char c) {
    if (m_count == size()) return false;
    m_buf[(m_head + m_count) % m_buf.size()] = c;
    ++m_count;
    return true;
  }
  char get() {
    char c = m_buf[m_head];
    m_head = (m_head + 1) % m_buf.size();
    --m_count;
    return c;
  }
  void clear() { m_head = m_count = 0; }

 private:
  std::vector<char> m_buf;
  size_t m_head = 0;
  int m_count = 0;
};

}  // namespace

struct TyDev {
  DEV_HDR hdr;  // first: the I/O system hands this back to open
  SIO_CHAN* chan;
  std::mutex lock;
  std::condition_variable rdCond;  // data, cancel or shutdown
  std::condition_variable wrCond;  // space, cancel or shutdown
  Ring rd, wr;
  int options = 0;
  std::vector<char> line;      // line being edited (line mode)
  std::deque<int> lineLens;    // completed lines in rd, oldest first
  bool txBusy = false;         // the channel is pulling characters
  bool outputStopped = false;  // XOFF received
  bool xoffSent = false;
  int pendingCtl = -1;         // XON/XOFF to send before data
  uint64_t rxTotal = 0;        // characters taken from the channel, kept or dropped
  unsigned cancelGen = 0;
  bool dead = false;
  bool inIos = false;
  int openCount = 0;

  TyDev(int rdSize, int wrSize) : rd(rdSize), wr(wrSize) {}
};

namespace {

std::mutex s_drvLock;
int s_drvNum = -1;

int sioIoctl(SIO_CHAN* c, int request, void* arg) { return c->pDrvFuncs->ioctl(c, request, arg); }
void startTx(TyDev* d) { d->chan->pDrvFuncs->txStartup(d->chan); }

// Marks the transmitter busy; true when the caller must start it (after
// releasing the lock: the channel calls back at once).
bool kick(TyDev* d) {
  if (d->txBusy || d->dead) return false;  // a dead device's channel may be gone
  d->txBusy = true;
  return true;
}

// Echo and flow-control output; lock held.
void echo(TyDev* d, char c) {
  if ((d->options & OPT_CRMOD) && c == '\n') d->wr.put('\r');
  d->wr.put(c);
}

void flushRead(TyDev* d, bool* start) {
  d->rd.clear();
  d->line.clear();
  d->lineLens.clear();
  if (d->xoffSent) {
    d->xoffSent = false;
    d->pendingCtl = XON;
    *start = kick(d);
  }
}

// Receive callback: one character from the channel (interrupt level on
// the board).
void tyIRd(void* arg, char c) {
  TyDev* d = static_cast<TyDev*>(arg);
  bool start = false;
  {
    std::lock_guard<std::mutex> l(d->lock);
    ++d->rxTotal;
    d->rdCond.notify_all();
    if (d->options & OPT_7_BIT) c &= 0x7F;
    if (d->options & OPT_TANDEM) {
      if (c == XOFF) {
        d->outputStopped = true;
        return;
      }
      if (c == XON) {
        d->outputStopped = false;
        if (d->wr.count() || d->pendingCtl >= 0) start = kick(d);
        goto done;
      }
    }
    if ((d->options & OPT_CRMOD) && c == '\r') c = '\n';
    if (d->options & OPT_LINE) {
      if (c == BACKSPACE) {
        if (!d->line.empty()) {
          d->line.pop_back();
          if (d->options & OPT_ECHO) {
            d->wr.put('\b');
            d->wr.put(' ');
            d->wr.put('\b');
          }
        }
      } else if (c == LINE_KILL) {
        if ((d->options & OPT_ECHO) && !d->line.empty()) echo(d, '\n');
        d->line.clear();
      } else if (c == END_OF_FILE) {
        // The line so far completes without the character; alone it
        // makes a read return 0.
        for (char x : d->line) d->rd.put(x);
        d->lineLens.push_back(static_cast<int>(d->line.size()));
        d->line.clear();
        d->rdCond.notify_all();
      } else if (static_cast<int>(d->line.size()) < d->rd.space()) {
        // A line longer than the buffer loses its excess characters, the
        // newline included once the buffer is full.
        d->line.push_back(c);
        if (d->options & OPT_ECHO) echo(d, c);
        if (c == '\n') {
          for (char x : d->line) d->rd.put(x);
          d->lineLens.push_back(static_cast<int>(d->line.size()));
          d->line.clear();
          d->rdCond.notify_all();
        }
      }
    } else {
      if (d->rd.put(c)) {
        if (d->options & OPT_ECHO) echo(d, c);
        d->rdCond.notify_all();
      }
      // A full buffer drops the character, as a UART overrun.
    }
    if ((d->options & OPT_TANDEM) && !d->xoffSent && d->rd.space() <= d->rd.size() / 8) {
      d->xoffSent = true;
      d->pendingCtl = XOFF;
    }
    if (d->wr.count() || d->pendingCtl >= 0) start = kick(d);
  }
done:
  if (start) startTx(d);
}

// Transmit callback: the next character for the channel.
int tyITx(void* arg, char* pc) {
  TyDev* d = static_cast<TyDev*>(arg);
  std::lock_guard<std::mutex> l(d->lock);
  if (d->pendingCtl >= 0) {
    *pc = static_cast<char>(d->pendingCtl);
    d->pendingCtl = -1;
    return 0;
  }
  if (d->outputStopped || d->wr.count() == 0) {
    d->txBusy = false;
    return -1;
  }
  *pc = d->wr.get();
  d->wrCond.notify_all();
  return 0;
}

// Waits on cond until ready() under the lock; gives up the processor
// meanwhile. False when cancelled or shut down (errno set).
template <class Ready>
bool waitFor(TyDev* d, std::unique_lock<std::mutex>& l, std::condition_variable& cond, Ready ready) {
  if (ready()) return true;
  if (d->dead) {
    errno = EIO;
    return false;
  }
  const unsigned gen = d->cancelGen;
  l.unlock();
  host::hostWaitBegin();
  l.lock();
  cond.wait(l, [&] { return ready() || d->cancelGen != gen || d->dead; });
  const bool ok = ready() && d->cancelGen == gen && !d->dead;
  const int err = d->dead ? EIO : ECANCELED;
  l.unlock();
  host::hostWaitEnd();
  l.lock();
  if (!ok) errno = err;
  return ok;
}

intptr_t ttyOpen(DEV_HDR* hdr, const char* tail, int, int) {
  TyDev* d = reinterpret_cast<TyDev*>(hdr);
  // "/tyCo/10" must not open "/tyCo/1".
  if (tail && *tail) {
    errno = ENOENT;
    return -1;
  }
  {
    std::lock_guard<std::mutex> l(d->lock);
    if (d->dead) {
      errno = ENXIO;
      return -1;
    }
    ++d->openCount;
  }
  sioIoctl(d->chan, SIO_OPEN, nullptr);  // drivers without modem control refuse it
  return reinterpret_cast<intptr_t>(d);
}

int ttyClose(intptr_t value) {
  TyDev* d = reinterpret_cast<TyDev*>(value);
  bool last, release;
  {
    std::lock_guard<std::mutex> l(d->lock);
    last = --d->openCount == 0;
    release = last && d->dead;
  }
  if (release) {
    delete d;  // shut down while open: the last close frees it
    return 0;
  }
  if (last) sioIoctl(d->chan, SIO_HUP, nullptr);
  return 0;
}

ssize_t ttyRead(intptr_t value, char* buffer, size_t maxBytes) {
  TyDev* d = reinterpret_cast<TyDev*>(value);
  if (maxBytes == 0) return 0;
  if (!buffer) {
    errno = EINVAL;
    return -1;
  }
  // The caller's buffer is written only outside the lock: proved writable
  // for as much as the buffer can give before the bytes are taken, filled
  // once the lock is given back.
  size_t want;
  {
    std::lock_guard<std::mutex> l(d->lock);
    want = std::min(maxBytes, static_cast<size_t>(d->rd.size()));
  }
  if (!host::copyChecked(buffer, buffer, want)) return -1;
  std::vector<char> taken;
  bool start = false;
  {
    std::unique_lock<std::mutex> l(d->lock);
    const bool line = d->options & OPT_LINE;
    auto ready = [&] { return line ? !d->lineLens.empty() : d->rd.count() > 0; };
    if (!waitFor(d, l, d->rdCond, ready)) return -1;
    taken.reserve(std::min(want, static_cast<size_t>(d->rd.count())));
    // The options may have changed while waiting: the buffer tells.
    if (!d->lineLens.empty()) {
      int& len = d->lineLens.front();
      while (taken.size() < want && len > 0) {
        taken.push_back(d->rd.get());
        --len;
      }
      if (len == 0) d->lineLens.pop_front();
    } else {
      while (taken.size() < want && d->rd.count()) taken.push_back(d->rd.get());
    }
    if (d->xoffSent && d->rd.count() <= d->rd.size() / 2) {
      d->xoffSent = false;
      d->pendingCtl = XON;
      start = kick(d);
    }
  }
  if (start) startTx(d);
  if (!host::copyChecked(buffer, taken.data(), taken.size())) return -1;
  return static_cast<ssize_t>(taken.size());
}

ssize_t ttyWrite(intptr_t value, const char* buffer, size_t nBytes) {
  TyDev* d = reinterpret_cast<TyDev*>(value);
  if (nBytes && !buffer) {
    errno = EINVAL;
    return -1;
  }
  // The caller's bytes are copied a chunk at a time before the lock is
  // taken: a bad address ends the write with EFAULT, never under the lock.
  char chunk[256];
  size_t done = 0;
  while (done < nBytes) {
    const size_t n = std::min(nBytes - done, sizeof chunk);
    if (!host::copyChecked(chunk, buffer + done, n)) return done ? static_cast<ssize_t>(done) : -1;
    size_t used = 0;
    while (used < n) {
      bool start = false;
      {
        std::unique_lock<std::mutex> l(d->lock);
        if (d->dead) {
          errno = EIO;
          return done + used ? static_cast<ssize_t>(done + used) : -1;
        }
        const size_t need = (d->options & OPT_CRMOD) && chunk[used] == '\n' ? 2 : 1;
        if (!waitFor(d, l, d->wrCond, [&] { return d->wr.space() >= static_cast<int>(need); }))
          return done + used ? static_cast<ssize_t>(done + used) : -1;
        while (used < n) {
          const char c = chunk[used];
          const int room = (d->options & OPT_CRMOD) && c == '\n' ? 2 : 1;
          if (d->wr.space() < room) break;
          if (room == 2) d->wr.put('\r');
          d->wr.put(c);
          ++used;
        }
        start = kick(d);
      }
      if (start) startTx(d);
    }
    done += n;
  }
  return static_cast<ssize_t>(done);
}

int tyIoctl(TyDev* d, int request, intptr_t arg) {
  bool start = false;
  int result = 0;
  bool cell = false;  // the count goes to the caller's cell after the lock
  int count = 0;
  {
    std::lock_guard<std::mutex> l(d->lock);
    switch (request) {
      case FIONREAD:
      case kBoardFionread:
      case FIONWRITE:
        if (!arg) {
          errno = EINVAL;
          return -1;
        }
        count = request == FIONWRITE ? d->wr.count() : d->rd.count();
        cell = true;
        break;
      case FIOFLUSH:
        d->wr.clear();
        d->wrCond.notify_all();
        flushRead(d, &start);
        break;
      case FIORFLUSH:
        flushRead(d, &start);
        break;
      case FIOWFLUSH:
        d->wr.clear();
        d->wrCond.notify_all();
        break;
      case FIORBUFSET:
      case FIOWBUFSET:
        if (arg <= 0 || arg > kMaxBuffer) {
          errno = EINVAL;
          return -1;
        }
        // A new buffer: what the old one held is dropped.
        if (request == FIORBUFSET) {
          d->rd = Ring(static_cast<int>(arg));
          flushRead(d, &start);
        } else {
          d->wr = Ring(static_cast<int>(arg));
          d->wrCond.notify_all();
        }
        break;
      case FIOGETOPTIONS:
        result = d->options;
        break;
      case FIOSETOPTIONS: {
        const int old = d->options;
        d->options = static_cast<int>(arg) & OPT_TERMINAL;
        // Bytes read under one mode make no sense under the other.
        if ((old ^ d->options) & OPT_LINE) flushRead(d, &start);
        if (!(d->options & OPT_TANDEM)) {
          d->outputStopped = false;
          d->xoffSent = false;
          if (d->wr.count()) start = kick(d);
        }
        break;
      }
      case FIOISATTY:
        result = 1;
        break;
      case FIOCANCEL:
        ++d->cancelGen;
        d->rdCond.notify_all();
        d->wrCond.notify_all();
        break;
      default:
        errno = ENOTSUP;
        return -1;
    }
  }
  if (start) startTx(d);
  if (cell && !host::copyChecked(reinterpret_cast<int*>(arg), &count, sizeof count)) return -1;
  return result;
}

// The channel requests that answer in a cell of the caller's: the channel
// fills a cell of the driver's, under its own lock, and the caller's is
// written after.
bool channelAnswersInCell(int request) {
  switch (request) {
    case SIO_BAUD_GET:
    case SIO_HW_OPTS_GET:
    case SIO_MODE_GET:
    case SIO_AVAIL_MODES_GET:
    case SIO_DCD_GET:
    case SIO_DSR_GET:
      return true;
    default:
      return false;
  }
}

int ttyIoctl(intptr_t value, int request, intptr_t arg) {
  TyDev* d = reinterpret_cast<TyDev*>(value);
  {
    std::lock_guard<std::mutex> l(d->lock);
    if (d->dead) {
      errno = EIO;
      return -1;
    }
  }
  if (request == FIOBAUDRATE) {
    if (sioIoctl(d->chan, SIO_BAUD_SET, reinterpret_cast<void*>(arg)) == 0) return 0;
    errno = EIO;
    return -1;
  }
  // The channel driver sees every request first; what it does not know
  // is the tty driver's.
  if (arg && channelAnswersInCell(request)) {
    int answer = 0;
    const int st = sioIoctl(d->chan, request, &answer);
    if (st == SIO_ENOSYS || st == ENOSYS) return tyIoctl(d, request, arg);
    if (st == 0 && !host::copyChecked(reinterpret_cast<int*>(arg), &answer, sizeof answer)) return -1;
    return st;
  }
  int st = sioIoctl(d->chan, request, reinterpret_cast<void*>(arg));
  if (st == SIO_ENOSYS || st == ENOSYS) return tyIoctl(d, request, arg);
  return st;
}

}  // namespace

extern "C" {

int ttyDrv(void) {
  host::preemptPoint();
  std::lock_guard<std::mutex> l(s_drvLock);
  if (s_drvNum > 0) return 0;
  s_drvNum = iosDrvInstall(nullptr, nullptr, &ttyOpen, &ttyClose, &ttyRead, &ttyWrite, &ttyIoctl);
  return s_drvNum > 0 ? 0 : -1;
}

int ttyDevCreate(const char* name, SIO_CHAN* pSioChan, int rdBufSize, int wrtBufSize) {
  return tty::devCreate(name, pSioChan, rdBufSize, wrtBufSize) ? 0 : -1;
}

}  // extern "C"

namespace tty {

TyDev* devCreate(const char* name, SIO_CHAN* chan, int rdBufSize, int wrtBufSize) {
  host::preemptPoint();
  if (!name || !chan || !chan->pDrvFuncs || rdBufSize <= 0 || wrtBufSize <= 0 || rdBufSize > kMaxBuffer ||
      wrtBufSize > kMaxBuffer) {
    errno = EINVAL;
    return nullptr;
  }
  int drv;
  {
    std::lock_guard<std::mutex> l(s_drvLock);
    drv = s_drvNum;
  }
  if (drv <= 0) {
    errno = ENXIO;  // ttyDrv first
    return nullptr;
  }
  TyDev* d = new TyDev(rdBufSize, wrtBufSize);
  d->chan = chan;
  if (iosDevAdd(&d->hdr, name, drv) != 0) {
    // Nothing of the channel touched: it may serve another device.
    int e = errno;
    delete d;
    errno = e;
    return nullptr;
  }
  SIO_DRV_FUNCS* f = chan->pDrvFuncs;
  f->callbackInstall(chan, SIO_CALLBACK_GET_TX_CHAR, reinterpret_cast<void*>(&tyITx), d);
  f->callbackInstall(chan, SIO_CALLBACK_PUT_RCV_CHAR, reinterpret_cast<void*>(&tyIRd), d);
  d->inIos = true;
  sioIoctl(chan, SIO_MODE_SET, reinterpret_cast<void*>(static_cast<intptr_t>(SIO_MODE_INT)));
  return d;
}

void devShutdown(TyDev* d) {
  if (d->inIos) iosDevDelete(&d->hdr);
  d->inIos = false;
  bool release;
  {
    std::lock_guard<std::mutex> l(d->lock);
    d->dead = true;
    d->rdCond.notify_all();
    d->wrCond.notify_all();
    release = d->openCount == 0;
  }
  // Open descriptors keep it until their last close.
  if (release) delete d;
}

bool devWaitReceived(TyDev* d, int bytes, int timeoutMs) {
  host::hostWaitBegin();
  bool got;
  {
    std::unique_lock<std::mutex> l(d->lock);
    got = d->rdCond.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return d->rd.count() >= bytes; });
  }
  host::hostWaitEnd();
  return got;
}

bool devWaitInput(TyDev* d, uint64_t chars, int timeoutMs) {
  host::hostWaitBegin();
  bool got;
  {
    std::unique_lock<std::mutex> l(d->lock);
    got = d->rdCond.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return d->rxTotal >= chars; });
  }
  host::hostWaitEnd();
  return got;
}

}  // namespace tty
