// The I/O system: names go to the device with the longest matching prefix,
// descriptors dispatch to their driver, and device, card and host
// descriptors share one number space without collisions.
#include "iosLib.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "card.h"

namespace {

// A driver that records what reaches it; each open gets value 100 + n.
struct Recorder {
  // One line of text per call, in order, so a test can compare the whole history at once.
  std::vector<std::string> calls;
  // Counts opens and creates together. The first descriptor of a test gets value 100 and the
  // second 101, whichever routine made them.
  int opens = 0;
  bool failOpen = false;
};
// The driver routines are plain functions without a context argument, so they share this one
// record. SetUp replaces it before each test.
Recorder s_rec;

intptr_t recCreate(DEV_HDR*, const char* tail, int) {
  s_rec.calls.push_back(std::string("create ") + tail);
  return 100 + s_rec.opens++;
}
int recRemove(DEV_HDR*, const char* tail) {
  s_rec.calls.push_back(std::string("remove ") + tail);
  return 0;
}
// A failing open returns before it records anything or uses up a value. The "|" between device
// name and tail shows where the layer split the path.
intptr_t recOpen(DEV_HDR* dev, const char* tail, int flags, int) {
  if (s_rec.failOpen) {
    errno = EBUSY;
    return -1;
  }
  s_rec.calls.push_back(std::string("open ") + dev->name + "|" + tail + "|" + std::to_string(flags));
  return 100 + s_rec.opens++;
}
int recClose(intptr_t v) {
  s_rec.calls.push_back("close " + std::to_string(v));
  return 0;
}
ssize_t recRead(intptr_t v, char* buf, size_t n) {
  s_rec.calls.push_back("read " + std::to_string(v) + " " + std::to_string(n));
  // Fills exactly n bytes and adds no terminator.
  std::memset(buf, 'r', n);
  return static_cast<ssize_t>(n);
}
ssize_t recWrite(intptr_t v, const char* buf, size_t n) {
  s_rec.calls.push_back("write " + std::to_string(v) + " " + std::string(buf, n));
  return static_cast<ssize_t>(n);
}
int recIoctl(intptr_t v, int fn, intptr_t arg) {
  s_rec.calls.push_back("ioctl " + std::to_string(v) + " " + std::to_string(fn) + " " + std::to_string(arg));
  // Accepts a single function code. For others the comma expression sets errno and yields -1,
  // which must reach the caller unchanged.
  return fn == FIOBAUDRATE ? 0 : (errno = ENOTSUP, -1);
}

class Ios : public ::testing::Test {
 protected:
  void SetUp() override {
    s_rec = Recorder{};
    m_drv = iosDrvInstall(recCreate, recRemove, recOpen, recClose, recRead, recWrite, recIoctl);
    ASSERT_GT(m_drv, 0);
    ASSERT_EQ(iosDevAdd(&m_dev0, "/tst/0", m_drv), 0);
    // The first device's name is a prefix of this one, so a search that stopped at the first match
    // would pick the wrong device.
    ASSERT_EQ(iosDevAdd(&m_dev1, "/tst/01", m_drv), 0);
  }
  // The device table points at m_dev0 and m_dev1, which end with the fixture, so they must leave
  // it here. Forcing also closes descriptors that a failed test left open. If the test already
  // removed the driver, the call fails and its result is ignored.
  void TearDown() override { iosDrvRemove(m_drv, true); }

  int m_drv = -1;
  DEV_HDR m_dev0{};
  DEV_HDR m_dev1{};
};

TEST_F(Ios, LongestPrefixFindsTheDevice) {
  const char* tail = nullptr;
  EXPECT_EQ(iosDevFind("/tst/0", &tail), &m_dev0);
  EXPECT_STREQ(tail, "");
  EXPECT_EQ(iosDevFind("/tst/01", &tail), &m_dev1);
  // "/tst/01" does not match this name but "/tst/0" does, and the rest, "2", becomes the tail.
  EXPECT_EQ(iosDevFind("/tst/02", &tail), &m_dev0);
  EXPECT_STREQ(tail, "2");
  EXPECT_EQ(iosDevFind("/tst", &tail), nullptr);
  EXPECT_EQ(iosDevFind(nullptr, &tail), nullptr);

  // Every attempt to add this header must fail, since it lives only until the end of the test.
  DEV_HDR dup{};
  errno = 0;
  EXPECT_EQ(iosDevAdd(&dup, "/tst/0", m_drv), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(iosDevAdd(&dup, "/tst/9", 31), -1);  // no such driver
  EXPECT_EQ(iosDevAdd(&dup, "/tst/9", -1), -1);
}

TEST_F(Ios, DescriptorsDispatchToTheirDriver) {
  int a = vx::open("/tst/0", O_RDWR, 0);
  int b = vx::open("/tst/01", O_RDONLY, 0);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(a, b);
  // iosFdValue gives what the driver's open returned, not the descriptor number the program sees.
  EXPECT_EQ(iosFdValue(a), 100);
  EXPECT_EQ(iosFdValue(b), 101);

  // Zero filled and longer than the read, so the two bytes from recRead form a terminated string.
  char buf[4] = {};
  EXPECT_EQ(vx::write(a, "hey", 3), 3);
  EXPECT_EQ(vx::read(b, buf, 2), 2);
  EXPECT_EQ(std::string(buf), "rr");
  EXPECT_EQ(vx::ioctl(a, FIOBAUDRATE, 9600), 0);
  EXPECT_EQ(vx::ioctl(a, FIOGETOPTIONS, 0), -1);
  EXPECT_EQ(vx::close(a), 0);
  EXPECT_EQ(vx::close(b), 0);
  std::vector<std::string> want = {
      "open /tst/0||" + std::to_string(O_RDWR), "open /tst/01||" + std::to_string(O_RDONLY),
      "write 100 hey", "read 101 2", "ioctl 100 4 9600", "ioctl 100 19 0", "close 100", "close 101"};
  EXPECT_EQ(s_rec.calls, want);
  // A closed descriptor no longer has a driver value.
  EXPECT_EQ(iosFdValue(a), -1);

  // O_CREAT goes to the create routine.
  int c = vx::open("/tst/0", O_CREAT | O_RDWR, 0);
  ASSERT_GE(c, 0);
  // The path equals the device name, so the tail handed to the driver is empty.
  EXPECT_EQ(s_rec.calls.back(), "create ");
  vx::close(c);

  s_rec.failOpen = true;
  errno = 0;
  EXPECT_EQ(vx::open("/tst/0", O_RDWR, 0), -1);
  EXPECT_EQ(errno, EBUSY);
}

TEST_F(Ios, OneNumberSpaceForDevicesCardFilesAndSockets) {
  // mkdtemp writes the final name into this array, so it must not be a string literal.
  char tmpl[] = "/tmp/iosXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  ASSERT_TRUE(host::cardSetRoot(tmpl));
  int file = vx::open("ide0:/f.bin", O_CREAT | O_RDWR, 0);
  int dev = vx::open("/tst/0", O_RDWR, 0);
  // A host socket has to be registered before the layer answers for its number.
  int sock = iosSocketAdd(socket(AF_INET, SOCK_DGRAM, 0));
  ASSERT_GE(file, 0);
  ASSERT_GE(dev, 0);
  ASSERT_GE(sock, 0);
  EXPECT_NE(file, dev);
  EXPECT_NE(sock, dev);
  // -1 means that no driver stands behind the descriptor, as for card files and sockets.
  EXPECT_EQ(iosFdValue(file), -1);
  EXPECT_EQ(iosFdValue(sock), -1);

  // A host descriptor's calls never reach the driver, and closing the
  // device leaves the card file open.
  size_t before = s_rec.calls.size();
  EXPECT_EQ(vx::write(file, "data", 4), 4);
  // Starts at -1, so the 0 expected below must have been written by the call.
  int waiting = -1;
  EXPECT_EQ(vx::ioctl(sock, FIONREAD, reinterpret_cast<intptr_t>(&waiting)), 0);
  EXPECT_EQ(waiting, 0);
  EXPECT_EQ(s_rec.calls.size(), before);
  EXPECT_EQ(vx::close(dev), 0);
  EXPECT_EQ(vx::write(file, "more", 4), 4);
  EXPECT_EQ(vx::close(file), 0);
  EXPECT_EQ(vx::close(sock), 0);
  // Two writes of four bytes, one before and one after the device was closed.
  EXPECT_EQ(std::filesystem::file_size(std::string(tmpl) + "/f.bin"), 8u);
  std::filesystem::remove_all(tmpl);
}

// The stand-ins answer only what the layer handed out: a host file, a
// socket and a pipe of talo4's own, opened past the layer, are refused
// with EBADF by every call and stay open and as they were; a card file's
// number is refused again once it is closed; the console's streams are
// written but never closed.
TEST_F(Ios, OnlyDescriptorsTheLayerHandedOutAreAnswered) {
  char tmpl[] = "/tmp/iosXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  ASSERT_TRUE(host::cardSetRoot(tmpl));
  // The file lies inside the card's directory on purpose: what counts is who opened it, not where
  // it is.
  const std::string sPrivate = std::string(tmpl) + "/private.bin";
  const int lFile = ::open(sPrivate.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  ASSERT_EQ(::write(lFile, "keep", 4), 4);
  const int lSock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  // Opened after the other host descriptors and closed at once. The host may hand a freed number
  // out again, so an open placed after the close could take it and spoil the "closed card file"
  // case.
  const int lCard = vx::open("ide0:/closed.bin", O_CREAT | O_RDWR, 0);
  ASSERT_GE(lCard, 0);
  ASSERT_EQ(vx::close(lCard), 0);
  struct Refused {
    const char* pcName;
    int fd;
  };
  const Refused kRefused[] = {
      {"host file", lFile}, {"host socket", lSock}, {"host pipe", pipeFds[1]}, {"closed card file", lCard}, {"none", 999}};
  for (const Refused& r : kRefused) {
    char ac[4] = {};
    int lCount = -1;
    struct Call {
      const char* pcName;
      long lResult;
    };
    // The calls run while this array is being filled, in the order written, so close comes last.
    // Had an earlier one got through, the checks after the loop would find the file or the pipe
    // changed.
    const Call kCalls[] = {
        {"write", vx::write(r.fd, "ZZZZ", 4)},
        {"read", vx::read(r.fd, ac, sizeof ac)},
        {"ioctl FIONREAD", vx::ioctl(r.fd, FIONREAD, reinterpret_cast<intptr_t>(&lCount))},
        {"ioctl FIOTRUNC", vx::ioctl(r.fd, FIOTRUNC, 0)},
        {"lseek", static_cast<long>(vx::lseek(r.fd, 0, SEEK_SET))},
        {"ftruncate", vx::ftruncate(r.fd, 0)},
        {"close", vx::close(r.fd)},
    };
    for (const Call& c : kCalls) EXPECT_EQ(c.lResult, -1) << r.pcName << ", " << c.pcName;
    // Cleared so that EBADF is known to come from this close and not from the calls above.
    errno = 0;
    EXPECT_EQ(vx::close(r.fd), -1) << r.pcName;
    EXPECT_EQ(errno, EBADF) << r.pcName;
  }
  // Still open, and as they were.
  EXPECT_EQ(::lseek(lFile, 0, SEEK_END), 4);
  EXPECT_EQ(std::filesystem::file_size(sPrivate), 4u);
  EXPECT_EQ(::write(pipeFds[1], "p", 1), 1);
  // The close-on-exec flag is still there, so the socket is open and its descriptor flags are
  // unchanged.
  EXPECT_EQ(::fcntl(lSock, F_GETFD), FD_CLOEXEC);
  // Added, a socket is the layer's until its close.
  EXPECT_EQ(iosSocketAdd(lFile), -1);
  // Registering keeps the host's number, it does not hand out a new one.
  EXPECT_EQ(iosSocketAdd(lSock), lSock);
  int lWaiting = -1;
  EXPECT_EQ(vx::ioctl(lSock, FIONREAD, reinterpret_cast<intptr_t>(&lWaiting)), 0);
  EXPECT_EQ(vx::close(lSock), 0);
  EXPECT_EQ(vx::close(lSock), -1);
  // The console's streams.
  EXPECT_EQ(vx::write(STD_ERR, "", 0), 0);
  for (int lStd : {STD_IN, STD_OUT, STD_ERR}) {
    EXPECT_EQ(vx::close(lStd), -1) << lStd;
    // F_GETFD fails on a closed descriptor, so a result other than -1 proves that the stream is
    // still open on the host.
    EXPECT_NE(::fcntl(lStd, F_GETFD), -1) << lStd;
  }
  ::close(lFile);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  std::filesystem::remove_all(tmpl);
}

TEST_F(Ios, RemovingADriverWithOpenFiles) {
  int fd = vx::open("/tst/0", O_RDWR, 0);
  ASSERT_GE(fd, 0);
  errno = 0;
  // Without force, an open file blocks the removal and nothing is changed, which is why the forced
  // call below still finds the driver.
  EXPECT_EQ(iosDrvRemove(m_drv, false), -1);
  EXPECT_EQ(errno, EBUSY);
  EXPECT_EQ(iosDrvRemove(m_drv, true), 0);
  // Forcing runs the driver's close routine with the value its open returned, so the driver can
  // release what it holds.
  EXPECT_EQ(s_rec.calls.back(), "close 100");
  EXPECT_EQ(iosDevFind("/tst/0", nullptr), nullptr);
  EXPECT_EQ(iosFdValue(fd), -1);
  EXPECT_EQ(vx::open("/tst/0", O_RDWR, 0), -1);  // the name is gone with its driver
  EXPECT_EQ(iosDrvRemove(m_drv, true), -1);
}

TEST_F(Ios, GlobalStandardOutputGoesToACardFileAndBack) {
  char tmpl[] = "/tmp/iosXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  ASSERT_TRUE(host::cardSetRoot(tmpl));
  int file = vx::open("ide0:/out.txt", O_CREAT | O_RDWR | O_TRUNC, 0);
  int dev = vx::open("/tst/0", O_RDWR, 0);
  ASSERT_GE(file, 0);
  ASSERT_GE(dev, 0);
  EXPECT_EQ(ioGlobalStdGet(STD_OUT), STD_OUT);
  // A device descriptor is a placeholder the host cannot write to.
  EXPECT_EQ(ioGlobalStdSet(STD_OUT, dev), ERROR);
  EXPECT_EQ(ioGlobalStdSet(3, file), ERROR);
  EXPECT_EQ(ioGlobalStdGet(3), -1);
  // Changing the target must also deal with buffered output. The text printed next has no flush of
  // its own, so it has to be pushed to the file before the switch back, or it would come out on
  // the console.
  ASSERT_EQ(ioGlobalStdSet(STD_OUT, file), OK);
  EXPECT_EQ(ioGlobalStdGet(STD_OUT), file);
  printf("to the file\n");
  ASSERT_EQ(ioGlobalStdSet(STD_OUT, STD_OUT), OK);
  printf("to the console\n");
  fflush(stdout);
  EXPECT_EQ(ioGlobalStdGet(STD_OUT), STD_OUT);
  char buf[64] = {};
  EXPECT_EQ(vx::lseek(file, 0, SEEK_SET), 0);
  // Eleven characters and the line end. The second text must not be among them.
  EXPECT_EQ(vx::read(file, buf, sizeof buf - 1), 12);
  EXPECT_STREQ(buf, "to the file\n");
  vx::close(dev);
  vx::close(file);
  std::filesystem::remove_all(tmpl);
}

TEST(IosDriverTable, NullRoutinesFailCleanly) {
  // A driver may leave out routines. The layer then has to answer by itself with ENOTSUP, not call
  // through a null pointer.
  int drv = iosDrvInstall(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_GT(drv, 0);
  DEV_HDR dev{};
  ASSERT_EQ(iosDevAdd(&dev, "/null/0", drv), 0);
  errno = 0;
  EXPECT_EQ(vx::open("/null/0", O_RDWR, 0), -1);
  EXPECT_EQ(errno, ENOTSUP);
  // The header is a local variable, so it has to leave the device table before the test returns.
  iosDevDelete(&dev);
  EXPECT_EQ(iosDevFind("/null/0", nullptr), nullptr);
  EXPECT_EQ(iosDrvRemove(drv, false), 0);
}

}  // namespace
