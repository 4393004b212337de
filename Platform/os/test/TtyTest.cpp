// The serial ports /tyCo/<n>: bytes written by the firmware arrive at the
// other end of the pseudo-terminal and the other way round; the tty
// options, the buffers and the FIO requests; the channel driver under the
// tty driver.
#include "ttyDrv.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "iosLib.h"
#include "kernelHost.h"
#include "semLib.h"
#include "sioLib.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

// Exercises the serial ports from both ends: firmware calls run inside host::runInTaskFn, while
// OtherEnd holds the host's side of the pseudo-terminal. Bytes need host time to cross, so a test
// calls host::ttyWaitReceived before it counts, flushes or compares input. The Tty fixture starts
// ports 0 and 1 and stops them after each test; the tests outside it manage the ports themselves.
// Heard takes a port without a device, and FakeChan puts a channel of its own under the tty
// driver, recording requests and characters.
constexpr int kWaitMs = 5000;  // host time for bytes to cross the pseudo-terminal

// The other end, as a test or user attaches to it.
class OtherEnd {
 public:
  // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling terminal. A
  // failed open leaves -1, which ok() reports.
  explicit OtherEnd(int port) : m_fd(::open(host::ttySlavePath(port), O_RDWR | O_NOCTTY)) {}
  ~OtherEnd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  bool ok() const { return m_fd >= 0; }
  // One write has to take the whole string. A failed ASSERT ends only this function, and the test
  // goes on.
  void send(const std::string& s) { ASSERT_EQ(::write(m_fd, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  // Reads until n bytes came or the wait ran out.
  std::string receive(size_t n) {
    std::string out;
    while (out.size() < n) {
      pollfd p{m_fd, POLLIN, 0};
      // The time limit applies to each wait, not to the whole call. A time-out returns what has
      // come so far, so the caller's comparison shows what is missing.
      if (poll(&p, 1, kWaitMs) != 1) break;
      char buf[4096];
      // Asks for no more than is still wanted, so surplus bytes stay queued for the next receive
      // or for idle() to notice.
      ssize_t r = ::read(m_fd, buf, std::min(sizeof buf, n - out.size()));
      if (r <= 0) break;
      out.append(buf, r);
    }
    return out;
  }
  // Looks without waiting: true means that nothing has arrived yet, not that nothing is on its
  // way.
  bool idle() {
    pollfd p{m_fd, POLLIN, 0};
    return poll(&p, 1, 0) == 0;
  }

 private:
  // Owned: opened in the constructor and closed in the destructor.
  int m_fd;
};

class Tty : public ::testing::Test {
 protected:
  // Only ports 0 and 1 exist, so the tests can use 2 and -1 as ports out of range.
  void SetUp() override { ASSERT_TRUE(host::ttyStart(2)); }
  // Needed between tests, since ttyStart refuses while ports are running.
  void TearDown() override { host::ttyStop(); }
};

int nread(int fd) {
  // -1 tells a request that stored nothing from a true count of 0.
  int n = -1;
  EXPECT_EQ(vx::ioctl(fd, FIONREAD, reinterpret_cast<intptr_t>(&n)), 0);
  return n;
}

TEST_F(Tty, PortsOpenByTheirExactNameAndHaveDistinctOtherEnds) {
  const std::string p0 = host::ttySlavePath(0), p1 = host::ttySlavePath(1);
  EXPECT_EQ(p0.rfind("/dev/pts/", 0), 0u) << p0;
  EXPECT_NE(p0, p1);
  // A port that does not exist gives an empty name, not a null pointer.
  EXPECT_STREQ(host::ttySlavePath(2), "");
  EXPECT_STREQ(host::ttySlavePath(-1), "");
  EXPECT_FALSE(host::ttyStart(1));  // running already
  host::runInTaskFn([] {
    int a = vx::open("/tyCo/0", O_RDWR);
    int b = vx::open("/tyCo/1", O_RDWR);
    // A second descriptor on a port already open, closed independently of the first.
    int again = vx::open("/tyCo/0", O_RDWR);
    EXPECT_GE(a, 0);
    EXPECT_GE(b, 0);
    EXPECT_GE(again, 0);
    errno = 0;
    EXPECT_EQ(vx::open("/tyCo/10", O_RDWR), -1);  // not /tyCo/1
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(vx::ioctl(a, FIOISATTY), 1);
    EXPECT_EQ(vx::close(again), 0);
    EXPECT_EQ(vx::close(a), 0);
    EXPECT_EQ(vx::close(b), 0);
  });
}

TEST_F(Tty, BytesWrittenArriveAtTheOtherEndOnly) {
  OtherEnd end0(0), end1(1);
  ASSERT_TRUE(end0.ok());
  host::runInTaskFn([&] {
    int fd = vx::open("/tyCo/0", O_RDWR);
    ASSERT_GE(fd, 0);
    // The length is given because the text contains a NUL, at which the string would otherwise
    // end; 5 + 2 + 2 = 9.
    const std::string msg = std::string("hello\n\r\x00\xFF", 9);
    EXPECT_EQ(vx::write(fd, msg.data(), msg.size()), 9);
    EXPECT_EQ(end0.receive(9), msg);  // raw: as written
    int pending = -1;
    // Asked only after the other end has all 9 bytes, so nothing may be left waiting for output.
    EXPECT_EQ(vx::ioctl(fd, FIONWRITE, reinterpret_cast<intptr_t>(&pending)), 0);
    EXPECT_EQ(pending, 0);
    EXPECT_TRUE(end1.idle());
    vx::close(fd);
  });
}

TEST_F(Tty, BytesFromTheOtherEndAreReadAndCounted) {
  OtherEnd end(1);
  host::runInTaskFn([&] {
    int fd = vx::open("/tyCo/1", O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(nread(fd), 0);
    end.send("abc");
    ASSERT_TRUE(host::ttyWaitReceived(1, 3, kWaitMs));
    EXPECT_EQ(nread(fd), 3);
    int n = -1;
    EXPECT_EQ(vx::ioctl(fd, 1, reinterpret_cast<intptr_t>(&n)), 0);  // the board's FIONREAD
    EXPECT_EQ(n, 3);
    // There is no place for the count, so the request fails.
    EXPECT_EQ(vx::ioctl(fd, FIONREAD, 0), -1);
    char buf[10] = {};
    EXPECT_EQ(vx::read(fd, buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "ab");
    // Asks for 10 and gets the 1 byte left: a read returns what is there and does not wait to fill
    // the buffer.
    EXPECT_EQ(vx::read(fd, buf, sizeof buf), 1);
    EXPECT_EQ(buf[0], 'c');
    EXPECT_EQ(nread(fd), 0);
    // The buffer is empty here, yet a read of no bytes returns at once instead of waiting.
    EXPECT_EQ(vx::read(fd, buf, 0), 0);
    // A blocking read waits for the next bytes.
    end.send("xyz");
    // The read may wake after the first byte, so any count from 1 to 3 is right.
    EXPECT_EQ(vx::read(fd, buf, 3) > 0, true);
    vx::close(fd);
  });
}

TEST_F(Tty, OptionsShapeInputEchoAndOutput) {
  // Each case is one round trip: in is sent from the other end, reads and echo are checked, then
  // write is sent by the firmware and out is expected at the other end. An empty echo or write
  // skips that step.
  struct Case {
    const char* what;
    int options;
    std::string in;
    int completeBytes;          // readable once the input is in
    std::vector<std::string> reads;  // successive reads of up to 100 bytes
    std::string echo;           // what comes back at the other end
    std::string write;          // then written by the firmware
    std::string out;            // as it reaches the other end
  };
  // In line mode editing happens before the bytes count as readable: "ab\bc\n" loses its b, which
  // leaves 3. The echo of an erase is backspace, space, backspace, to blank the character on a
  // screen. A lone \x04 completes an empty line, so the read returns 0. With 7 bits 0xC1 becomes
  // 0x41, 'A', on input only.
  const Case cases[] = {
      {"raw", OPT_RAW, "a\r\n", 3, {"a\r\n"}, "", "x\n", "x\n"},
      {"crmod", OPT_CRMOD, "a\r", 2, {"a\n"}, "", "x\n", "x\r\n"},
      {"echo", OPT_ECHO, "hi", 2, {"hi"}, "hi", "", ""},
      {"echo crmod", OPT_ECHO | OPT_CRMOD, "a\r", 2, {"a\n"}, "a\r\n", "", ""},
      {"7 bit", OPT_7_BIT, "\xC1", 1, {"A"}, "", "\xC1", "\xC1"},
      {"line erase", OPT_LINE, "ab\bc\n", 3, {"ac\n"}, "", "", ""},
      {"line kill", OPT_LINE, "xy\x15z\n", 2, {"z\n"}, "", "", ""},
      {"line eof", OPT_LINE, "\x04", 0, {""}, "", "", ""},
      {"line by line", OPT_LINE, "l1\nl2\n", 6, {"l1\n", "l2\n"}, "", "", ""},
      {"line echo", OPT_LINE | OPT_ECHO, "ab\b\n", 2, {"a\n"}, "ab\b \b\n", "", ""},
  };
  OtherEnd end(0);
  host::runInTaskFn([&] {
    int fd = vx::open("/tyCo/0", O_RDWR);
    ASSERT_GE(fd, 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ASSERT_EQ(vx::ioctl(fd, FIOSETOPTIONS, c.options), 0);
      EXPECT_EQ(vx::ioctl(fd, FIOGETOPTIONS), c.options);
      end.send(c.in);
      // The end-of-file case has no bytes to wait for; its read below waits for the character
      // itself.
      if (c.completeBytes) {
        ASSERT_TRUE(host::ttyWaitReceived(0, c.completeBytes, kWaitMs));
      }
      if (!c.echo.empty()) {
        EXPECT_EQ(end.receive(c.echo.size()), c.echo);
      }
      // The buffer has room for both lines of "line by line", so getting them one at a time shows
      // that a read stops at the end of a line.
      for (const std::string& expect : c.reads) {
        char buf[100];
        ssize_t n = vx::read(fd, buf, sizeof buf);
        ASSERT_GE(n, 0);
        EXPECT_EQ(std::string(buf, n), expect);
      }
      EXPECT_EQ(nread(fd), 0);
      if (!c.write.empty()) {
        EXPECT_EQ(vx::write(fd, c.write.data(), c.write.size()), static_cast<ssize_t>(c.write.size()));
        EXPECT_EQ(end.receive(c.out.size()), c.out);
      }
      // Everything expected has been taken by now, so a byte left here is an echo or output too
      // many.
      EXPECT_TRUE(end.idle());
    }
    vx::close(fd);
  });
}

TEST_F(Tty, AnUnfinishedLineIsNotReadable) {
  OtherEnd end(0);
  host::runInTaskFn([&] {
    int fd = vx::open("/tyCo/0", O_RDWR);
    ASSERT_EQ(vx::ioctl(fd, FIOSETOPTIONS, OPT_LINE), 0);
    end.send("partial");
    end.send("1\n");
    // 7 + 2 bytes: the two pieces count together once the newline has completed the line.
    ASSERT_TRUE(host::ttyWaitReceived(0, 9, kWaitMs));
    char buf[32];
    EXPECT_EQ(vx::read(fd, buf, sizeof buf), 9);
    end.send("more");
    // The wait has to run out, so this costs its full 100 ms of host time.
    EXPECT_FALSE(host::ttyWaitReceived(0, 1, 100));
    EXPECT_EQ(nread(fd), 0);
    // Leaving line mode drops the half line.
    EXPECT_EQ(vx::ioctl(fd, FIOSETOPTIONS, OPT_RAW), 0);
    EXPECT_EQ(nread(fd), 0);
    vx::close(fd);
  });
}

TEST_F(Tty, FlushesEmptyTheBuffers) {
  OtherEnd end(0);
  host::runInTaskFn([&] {
    int fd = vx::open("/tyCo/0", O_RDWR);
    for (int request : {FIORFLUSH, FIOFLUSH}) {
      end.send("xyz");
      // Without this wait the bytes could arrive after the flush and be counted below.
      ASSERT_TRUE(host::ttyWaitReceived(0, 3, kWaitMs));
      EXPECT_EQ(vx::ioctl(fd, request), 0);
      EXPECT_EQ(nread(fd), 0);
    }
    EXPECT_EQ(vx::ioctl(fd, FIOWFLUSH), 0);
    end.send("k");
    ASSERT_TRUE(host::ttyWaitReceived(0, 1, kWaitMs));
    EXPECT_EQ(vx::ioctl(fd, FIOWFLUSH), 0);  // the read side keeps its byte
    EXPECT_EQ(nread(fd), 1);
    vx::close(fd);
  });
}

TEST_F(Tty, AFullReadBufferKeepsTheOldestBytes) {
  OtherEnd end(0);
  host::runInTaskFn([&] {
    int fd = vx::open("/tyCo/0", O_RDWR);
    ASSERT_EQ(vx::ioctl(fd, FIORBUFSET, 8), 0);
    end.send("0123456789ABCDEFGHIJ");
    // The buffer holds 8 of the 20 characters sent, so waiting for more would time out.
    ASSERT_TRUE(host::ttyWaitReceived(0, 8, kWaitMs));
    char buf[32];
    EXPECT_EQ(vx::read(fd, buf, sizeof buf), 8);
    EXPECT_EQ(std::string(buf, 8), "01234567");
    struct Bad {
      int request;
      intptr_t arg;
    };
    // Zero, negative and 2 MiB (1 << 21) are refused for a buffer size.
    for (Bad b : {Bad{FIORBUFSET, 0}, Bad{FIORBUFSET, -1}, Bad{FIOWBUFSET, 0}, Bad{FIOWBUFSET, 1 << 21}}) {
      errno = 0;
      EXPECT_EQ(vx::ioctl(fd, b.request, b.arg), -1);
      EXPECT_EQ(errno, EINVAL);
    }
    vx::close(fd);
  });
}

// What the serial-port component does on every open with settings.
TEST_F(Tty, SerialSettingsSequenceSucceedsAndReachesTheChannel) {
  host::runInTaskFn([] {
    int fd = vx::open("/tyCo/0", O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(vx::ioctl(fd, FIOBAUDRATE, 38400), 0);
    EXPECT_EQ(vx::ioctl(fd, FIORBUFSET, 1024), 0);
    EXPECT_EQ(vx::ioctl(fd, FIOWBUFSET, 1024), 0);
    EXPECT_GE(vx::ioctl(fd, FIOGETOPTIONS), 0);
    EXPECT_EQ(vx::ioctl(fd, FIOSETOPTIONS, OPT_RAW), 0);
    int baud = 0;
    // Reads the rate back from the channel, which shows that FIOBAUDRATE got through the tty
    // driver to it.
    EXPECT_EQ(vx::ioctl(fd, SIO_BAUD_GET, reinterpret_cast<intptr_t>(&baud)), 0);
    EXPECT_EQ(baud, 38400);
    EXPECT_EQ(vx::ioctl(fd, FIOBAUDRATE, 0), -1);
    EXPECT_EQ(vx::ioctl(fd, SIO_HW_OPTS_SET, CS8 | PARENB), 0);
    int opts = 0;
    EXPECT_EQ(vx::ioctl(fd, SIO_HW_OPTS_GET, reinterpret_cast<intptr_t>(&opts)), 0);
    EXPECT_EQ(opts, CS8 | PARENB);
    errno = 0;
    EXPECT_EQ(vx::ioctl(fd, 0x200E), -1);  // a UART's FIFO purge: not this channel's
    EXPECT_EQ(errno, ENOTSUP);
    EXPECT_EQ(vx::ioctl(fd, FIOSELECT, 0), -1);
    vx::close(fd);
  });
}

TEST_F(Tty, XoffFromTheOtherEndHoldsOutputUntilXon) {
  OtherEnd end(0);
  host::runInTaskFn([&] {
    int fd = vx::open("/tyCo/0", O_RDWR);
    ASSERT_EQ(vx::ioctl(fd, FIOSETOPTIONS, OPT_TANDEM), 0);
    // The literal is split because 'a' is a hexadecimal digit and would be read as part of the
    // escape.
    end.send("\x13" "a");
    // XOFF went ahead of the 'a', so once that byte is counted the XOFF has taken effect. The
    // count is 1 because XOFF itself is not stored.
    ASSERT_TRUE(host::ttyWaitReceived(0, 1, kWaitMs));
    // The write succeeds in full although output is held: the bytes wait in the write buffer,
    // where FIONWRITE finds both.
    EXPECT_EQ(vx::write(fd, "zz", 2), 2);
    int pending = 0;
    EXPECT_EQ(vx::ioctl(fd, FIONWRITE, reinterpret_cast<intptr_t>(&pending)), 0);
    EXPECT_EQ(pending, 2);
    EXPECT_TRUE(end.idle());
    end.send("\x11" "b");
    EXPECT_EQ(end.receive(2), "zz");
    char buf[4];
    // The 'a' from before is still unread, so both letters are counted.
    ASSERT_TRUE(host::ttyWaitReceived(0, 2, kWaitMs));
    EXPECT_EQ(vx::read(fd, buf, sizeof buf), 2);
    EXPECT_EQ(std::string(buf, 2), "ab");  // XON and XOFF are not data
    vx::close(fd);
  });
}

TEST_F(Tty, ANearlyFullReadBufferSendsXoffAndDrainingItXon) {
  OtherEnd end(0);
  host::runInTaskFn([&] {
    int fd = vx::open("/tyCo/0", O_RDWR);
    ASSERT_EQ(vx::ioctl(fd, FIORBUFSET, 16), 0);
    ASSERT_EQ(vx::ioctl(fd, FIOSETOPTIONS, OPT_TANDEM), 0);
    // 15 of 16 places: full enough for XOFF, with no byte lost.
    end.send("0123456789ABCDE");
    ASSERT_TRUE(host::ttyWaitReceived(0, 15, kWaitMs));
    EXPECT_EQ(end.receive(1), "\x13");
    char buf[16];
    // Emptying the buffer is what brings the XON below.
    EXPECT_EQ(vx::read(fd, buf, sizeof buf), 15);
    EXPECT_EQ(end.receive(1), "\x11");
    vx::close(fd);
  });
}

TEST_F(Tty, AWriterIsNotStalledByAnOtherEndNobodyReads) {
  host::runInTaskFn([] {
    int fd = vx::open("/tyCo/1", O_RDWR);
    // Far more than a pseudo-terminal usually queues, and no OtherEnd is open on this port to take
    // it; the write must still return the full count.
    std::vector<char> big(256 * 1024, 'x');
    EXPECT_EQ(vx::write(fd, big.data(), big.size()), static_cast<ssize_t>(big.size()));
    vx::close(fd);
  });
}

// Shared between the test and its reader task. It lives on the test's stack, so the test has to
// take done before it returns.
struct Reader {
  int fd;
  SEM_ID done;
  ssize_t got;
  char c;
};

int readerTask(_Vx_usr_arg_t arg) {
  Reader* r = reinterpret_cast<Reader*>(arg);
  // The result is stored before the semaphore is given, so the test may read got and c once it has
  // taken it.
  r->got = vx::read(r->fd, &r->c, 1);
  semGive(r->done);
  return 0;
}

TEST_F(Tty, ABlockedReaderGivesUpTheProcessor) {
  OtherEnd end(0);
  host::runInTaskFn([&] {
    Reader r{vx::open("/tyCo/0", O_RDWR), semBCreate(SEM_Q_PRIORITY, SEM_EMPTY), 0, 0};
    ASSERT_GE(r.fd, 0);
    // Priority 50 is above this task's, so the reader runs at once, up to its blocking read,
    // before taskSpawn returns.
    TASK_ID t = taskSpawn("tTtyReader", 50, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(&readerTask),
                          reinterpret_cast<_Vx_usr_arg_t>(&r));
    ASSERT_NE(t, TASK_ID_ERROR);
    // The reader outranks this task: running here means it waits without
    // holding the processor.
    EXPECT_EQ(r.got, 0);
    end.send("k");
    EXPECT_EQ(semTake(r.done, WAIT_FOREVER), OK);
    EXPECT_EQ(r.got, 1);
    EXPECT_EQ(r.c, 'k');
    semDelete(r.done);
    vx::close(r.fd);
  });
}

TEST_F(Tty, CancelReleasesABlockedReader) {
  // Opened in one task function and used from others and from a host thread: the descriptor
  // belongs to none of them.
  int fd = -1;
  host::runInTaskFn([&] { fd = vx::open("/tyCo/0", O_RDWR); });
  ASSERT_GE(fd, 0);
  ssize_t got = 0;
  int err = 0;
  std::thread reader([&] {
    char c;
    got = vx::read(fd, &c, 1);
    // errno is per thread, so the reader has to save it itself for the test to see it.
    err = errno;
  });
  // The reader may or may not be waiting yet: cancel until it returns.
  while (got == 0) {
    host::runInTaskFn([&] { EXPECT_EQ(vx::ioctl(fd, FIOCANCEL), 0); });
    if (got) break;
    std::this_thread::yield();
  }
  reader.join();
  EXPECT_EQ(got, -1);
  EXPECT_EQ(err, ECANCELED);
  host::runInTaskFn([&] { vx::close(fd); });
}

TEST(TtyStop, OpenDescriptorsFailAfterTheirPortWentAway) {
  ASSERT_TRUE(host::ttyStart(1));
  int fd = -1;
  host::runInTaskFn([&] { fd = vx::open("/tyCo/0", O_RDWR); });
  ASSERT_GE(fd, 0);
  // Stopped with the descriptor still open: input, output and control now fail, but close has to
  // succeed so that the descriptor is released.
  host::ttyStop();
  host::runInTaskFn([&] {
    char c;
    errno = 0;
    EXPECT_EQ(vx::read(fd, &c, 1), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(vx::write(fd, "a", 1), -1);
    EXPECT_EQ(vx::ioctl(fd, FIOFLUSH), -1);
    EXPECT_EQ(vx::close(fd), 0);
    EXPECT_EQ(vx::open("/tyCo/0", O_RDWR), -1);
  });
  // And the ports come back.
  ASSERT_TRUE(host::ttyStart(1));
  host::ttyStop();
}

// A line kept ready has no device: its taker (the UART on the board)
// hears the other end and puts bytes on the line; a port with a device,
// a second taker or a port that does not exist is refused.
struct Heard {
  // Guards bytes, which sink appends to from whichever thread delivers them while the test reads.
  std::mutex lock;
  std::string bytes;
  // Static, to fit a plain function pointer; arg brings the object back. The same pointer tells
  // one taker from another when a line is detached.
  static void sink(void* arg, const char* b, size_t n) {
    Heard* h = static_cast<Heard*>(arg);
    std::lock_guard<std::mutex> l(h->lock);
    h->bytes.append(b, n);
  }
  std::string waitFor(size_t n) {
    // About kWaitMs steps of 1 ms. The bytes are never cleared, so n counts from the start: after
    // "xyz" a single further byte is awaited with 4.
    for (int i = 0; i < kWaitMs; ++i) {
      {
        std::lock_guard<std::mutex> l(lock);
        if (bytes.size() >= n) return bytes;
      }
      // The lock is released before sleeping, or sink could hardly get in.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard<std::mutex> l(lock);
    return bytes;
  }
};

TEST(TtyLine, AKeptReadyLineServesItsOneTaker) {
  // Two ports, one of them kept ready without a device: port 0 has its device and port 1 is the
  // free line.
  ASSERT_TRUE(host::ttyStart(2, 1));
  OtherEnd other(1);
  ASSERT_TRUE(other.ok());
  Heard heard, second;
  EXPECT_FALSE(host::ttyLineAttach(0, &Heard::sink, &second));  // /tyCo/0 has its device
  EXPECT_FALSE(host::ttyLineAttach(2, &Heard::sink, &second));
  EXPECT_FALSE(host::ttyLineAttach(-1, &Heard::sink, &second));
  ASSERT_TRUE(host::ttyLineAttach(1, &Heard::sink, &heard));
  EXPECT_FALSE(host::ttyLineAttach(1, &Heard::sink, &second));
  // Without a device there is no name to open, even though the line itself works.
  host::runInTaskFn([] { EXPECT_EQ(vx::open("/tyCo/1", O_RDWR), -1); });

  other.send("xyz");
  EXPECT_EQ(heard.waitFor(3), "xyz");
  host::ttyLineSend(1, "ab", 2);
  EXPECT_EQ(other.receive(2), "ab");

  EXPECT_TRUE(host::ttySetCts(1, true));
  EXPECT_TRUE(host::ttySetRi(1, true));
  EXPECT_TRUE(host::ttySetDcd(1, true));
  const host::TtyModemInputs in = host::ttyLineInputs(1);
  EXPECT_TRUE(in.cts && in.ri && in.dcd);
  EXPECT_FALSE(in.dsr);
  host::ttyLineSetDtr(1, true);
  // Setting the same level again is not a change, so one entry is recorded.
  host::ttyLineSetDtr(1, true);
  ASSERT_EQ(host::ttyDtrChanges(1).size(), 1u);

  // Same function but another argument: both must match the taker for the line to be given up.
  host::ttyLineDetach(1, &second);  // not the taker: stays
  other.send("q");
  EXPECT_EQ(heard.waitFor(4), "xyzq");
  host::ttyLineDetach(1, &heard);
  // Once its taker has left, the line accepts the one it refused before.
  EXPECT_TRUE(host::ttyLineAttach(1, &Heard::sink, &second));
  host::ttyStop();
  // Stopped, the ports take nobody.
  EXPECT_FALSE(host::ttyLineAttach(1, &Heard::sink, &heard));
}

// A channel driver of its own under the tty driver, as a UART driver
// plugs in: requests go to it first, its error numbers come back, what
// it does not know the tty driver answers.
struct FakeChan {
  // Has to stay the first member: the functions below cast the SIO_CHAN pointer they get straight
  // to FakeChan.
  SIO_CHAN sio;
  // In order of arrival, so a test can compare the whole sequence.
  std::vector<int> requests;
  SIO_TX_CHAR_RTN tx = nullptr;
  void* txArg = nullptr;
  SIO_RCV_CHAR_RTN rcv = nullptr;
  void* rcvArg = nullptr;
  std::string sent;
  int startups = 0;
};

int fakeIoctl(SIO_CHAN* c, int request, void*) {
  FakeChan* f = reinterpret_cast<FakeChan*>(c);
  f->requests.push_back(request);
  if (request == SIO_BAUD_SET || request == SIO_MODE_SET) return 0;
  if (request == 0x2040) return 42;  // refused with the driver's own number
  // Tells the tty driver that the request is unknown here, which makes it answer itself.
  return SIO_ENOSYS;
}
// Draws characters from the tty driver until its callback has none left. This happens within the
// call, so sent is complete as soon as the firmware's write returns.
int fakeStartup(SIO_CHAN* c) {
  FakeChan* f = reinterpret_cast<FakeChan*>(c);
  ++f->startups;
  char ch;
  while (f->tx(f->txArg, &ch) == 0) f->sent += ch;
  return 0;
}
// Keeps the callbacks that the tty driver hands over, each with the argument it must be called
// with. Other types are accepted and ignored.
int fakeInstall(SIO_CHAN* c, int type, void* fn, void* arg) {
  FakeChan* f = reinterpret_cast<FakeChan*>(c);
  if (type == SIO_CALLBACK_GET_TX_CHAR) {
    f->tx = reinterpret_cast<SIO_TX_CHAR_RTN>(fn);
    f->txArg = arg;
  } else if (type == SIO_CALLBACK_PUT_RCV_CHAR) {
    f->rcv = reinterpret_cast<SIO_RCV_CHAR_RTN>(fn);
    f->rcvArg = arg;
  }
  return 0;
}
int fakePoll(SIO_CHAN*, char*) { return SIO_EAGAIN; }
int fakePollOut(SIO_CHAN*, char) { return SIO_EAGAIN; }
SIO_DRV_FUNCS s_fakeFuncs = {&fakeIoctl, &fakeStartup, &fakeInstall, &fakePoll, &fakePollOut};

TEST(TtyChannel, RequestsGoToTheChannelFirstAndCharactersThroughItsCallbacks) {
  static FakeChan chan;  // stays in the I/O system for the process
  chan.sio.pDrvFuncs = &s_fakeFuncs;
  host::runInTaskFn([] {
    ASSERT_EQ(ttyDrv(), 0);
    ASSERT_EQ(ttyDevCreate("/tyFake/0", &chan.sio, 64, 64), 0);
    EXPECT_EQ(ttyDevCreate("/tyFake/0", &chan.sio, 64, 64), -1);  // the name is taken
    EXPECT_EQ(ttyDevCreate("/tyFake/1", &chan.sio, 0, 64), -1);
    ASSERT_NE(chan.tx, nullptr);
    ASSERT_NE(chan.rcv, nullptr);
    // Creating the device sends one request, and the two refused creations send none.
    const std::vector<int> atCreate = {SIO_MODE_SET};
    EXPECT_EQ(chan.requests, atCreate);
    chan.requests.clear();

    int fd = vx::open("/tyFake/0", O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(vx::ioctl(fd, FIOBAUDRATE, 9600), 0);
    // The channel's own number comes back unchanged instead of -1.
    EXPECT_EQ(vx::ioctl(fd, 0x2040, 1), 42);
    // The channel sees this first and does not know it, so the tty driver applies it; from then on
    // '\n' goes out as "\r\n" and '\r' comes in as '\n'.
    EXPECT_EQ(vx::ioctl(fd, FIOSETOPTIONS, OPT_CRMOD), 0);
    EXPECT_EQ(vx::write(fd, "ok\n", 3), 3);
    EXPECT_EQ(chan.sent, "ok\r\n");
    EXPECT_GE(chan.startups, 1);
    // Delivered before the read, which would otherwise block with nobody to wake it.
    chan.rcv(chan.rcvArg, 'q');
    chan.rcv(chan.rcvArg, '\r');
    char buf[8];
    EXPECT_EQ(vx::read(fd, buf, sizeof buf), 2);
    EXPECT_EQ(std::string(buf, 2), "q\n");
    EXPECT_EQ(vx::close(fd), 0);
    // FIOBAUDRATE reaches the channel as SIO_BAUD_SET, and open and close appear as SIO_OPEN and
    // SIO_HUP. Reading and writing add no requests.
    const std::vector<int> seen = {SIO_OPEN, SIO_BAUD_SET, 0x2040, FIOSETOPTIONS, SIO_HUP};
    EXPECT_EQ(chan.requests, seen);
  });
}

}  // namespace

namespace {

// The modem lines: DSR and DCD as the other end drives them, DTR as the
// firmware raises and drops it, each change with its tick.
TEST_F(Tty, ModemLinesFollowTheOtherEndAndDtrChangesAreRecorded) {
  // The lines are driven before the firmware opens the ports, and the level is still there when it
  // asks. A port that does not exist is refused.
  EXPECT_TRUE(host::ttySetDsr(1, true));
  EXPECT_TRUE(host::ttySetDcd(0, true));
  EXPECT_FALSE(host::ttySetDsr(2, true));
  EXPECT_FALSE(host::ttySetDcd(-1, true));
  host::runInTaskFn([] {
    const int fd0 = vx::open("/tyCo/0", O_RDWR), fd1 = vx::open("/tyCo/1", O_RDWR);
    ASSERT_GE(fd0, 0);
    ASSERT_GE(fd1, 0);
    struct Case {
      int fd, request, expect;
    } const cases[] = {
        {fd0, SIO_DSR_GET, 0}, {fd0, SIO_DCD_GET, 1}, {fd1, SIO_DSR_GET, 1}, {fd1, SIO_DCD_GET, 0}};
    for (const Case& c : cases) {
      // -1 is neither level, so a request that stores nothing is noticed.
      int v = -1;
      EXPECT_EQ(vx::ioctl(c.fd, c.request, reinterpret_cast<intptr_t>(&v)), 0);
      EXPECT_EQ(v, c.expect) << c.fd << " " << std::hex << c.request;
      EXPECT_EQ(vx::ioctl(c.fd, c.request, 0), SIO_EIO) << "no place for the line's state";
    }
    // No tick passes inside this function, so both changes must carry this value.
    const ULONG t0 = tickGet();
    EXPECT_EQ(vx::ioctl(fd0, SIO_DTR_SET, 0), 0);
    EXPECT_EQ(vx::ioctl(fd0, SIO_DTR_SET, 0), 0);  // no change, nothing recorded
    EXPECT_EQ(vx::ioctl(fd0, SIO_DTR_CLEAR, 0), 0);
    const auto changes = host::ttyDtrChanges(0);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].tick, t0);
    EXPECT_TRUE(changes[0].on);
    EXPECT_EQ(changes[1].tick, t0);  // the clock stands still here
    EXPECT_FALSE(changes[1].on);
    EXPECT_TRUE(host::ttyDtrChanges(1).empty());
    vx::close(fd0);
    vx::close(fd1);
  });
  EXPECT_TRUE(host::ttyDtrChanges(5).empty());
}

}  // namespace
