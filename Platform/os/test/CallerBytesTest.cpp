// A caller's bad bytes never stop the layer: every entry that takes a
// lock of its own and bytes from its caller (a name, a block, a record, a
// result cell) copies or checks them before the lock, or writes them
// after it. Handed an address it cannot use, the entry answers its error
// (or the caller's own task stops at its fault), and the next caller of
// the same lock is answered at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "card.h"
#include "checkedCopy.h"
#include "eventLib.h"
#include "ifLib.h"
#include "iosLib.h"
#include "ipcomSysvar.h"
#include "kernelHost.h"
#include "loadLib.h"
#include "msgQLib.h"
#include "muxLib.h"
#include "remLib.h"
#include "sioLib.h"
#include "symLib.h"
#include "taskLib.h"
#include "ttyDrv.h"
#include "wvLib.h"

namespace {

// Addresses a caller may hand over: the null page, one above all of
// talo4's memory, and a text that runs into a page that cannot be read.
struct BadBytes {
  const char* pcName;
  const char* (*at)();
};

const char* NullPage() { return reinterpret_cast<const char*>(0x10); }
const char* AboveMemory() { return reinterpret_cast<const char*>(0xFFFFF000ul); }
const char* RunsIntoAGuard() {
  static char* s_pcGuard = [] {
    const long lPage = sysconf(_SC_PAGESIZE);
    auto* p = static_cast<char*>(mmap(nullptr, 2 * lPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(p + lPage, lPage, PROT_NONE);
    return p + lPage;
  }();
  // Anew each time: an entry before may have written its result there.
  std::memset(s_pcGuard - 16, 'a', 16);
  return s_pcGuard - 16;
}
const BadBytes kBad[] = {{"NullPage", NullPage}, {"AboveMemory", AboveMemory}, {"RunsIntoAGuard", RunsIntoAGuard}};

int DummyDriver() {
  static const int s_lDrv =
      iosDrvInstall(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return s_lDrv;
}

MSG_Q_ID Queue() {
  static MSG_Q_ID s_q = msgQCreate(4, 64, MSG_Q_FIFO);
  return s_q;
}

// A message longer than the readable bytes of RunsIntoAGuard.
const char kMessage[32] = "a message of thirty-one bytes..";

// A device whose name a caller's name may begin with.
void Device() {
  static DEV_HDR s_hdr{};
  static const int s_l = iosDevAdd(&s_hdr, "/tstbytes", DummyDriver());
  (void)s_l;
}

// A serial port, open, with a byte from the other end waiting in its read
// buffer when asked for: a read then takes bytes at once.
int Port() {
  static const int s_fd = [] {
    if (!host::ttyStart(1)) return -1;
    std::atexit([] { host::ttyStop(); });
    return vx::open("/tyCo/0", O_RDWR);
  }();
  return s_fd;
}
void PortGetsAByte() {
  static const int s_other = ::open(host::ttySlavePath(0), O_RDWR | O_NOCTTY);
  int n = 0;
  if (vx::ioctl(Port(), FIONREAD, reinterpret_cast<intptr_t>(&n)) != 0 || n > 0) return;
  if (::write(s_other, "q", 1) == 1) host::ttyWaitReceived(0, 1, 5000);
}
// A result cell at the first byte the bad address cannot give.
intptr_t Cell(const char* p) { return reinterpret_cast<intptr_t>(p + 16); }
void PortAnswers() {
  int n = 0;
  vx::ioctl(Port(), FIONREAD, reinterpret_cast<intptr_t>(&n));
  vx::write(Port(), "n", 1);
}
void PortChannelAnswers() {
  int lBaud = 0;
  vx::ioctl(Port(), SIO_BAUD_GET, reinterpret_cast<intptr_t>(&lBaud));
}

// Event logging on, so that an event's bytes are copied.
void LogEvents() {
  static bool s_bOn = [] {
    rBuffCreateParamsType params = {memSysPartId, 2, 4, 4096, 2048, nullptr, 1};
    WV_LOG_LIST_ID list = wvLogListCreate();
    WV_LOG_ID log = wvLogCreate(list, rBuffCreate(&params));
    return log != nullptr && wvEvtLogStart() == OK;
  }();
  ASSERT_TRUE(s_bOn);
}

// A record no pool is: a caller's garbage, its would-be lock taken.
const char* NoPool() {
  static char s_ac[512];
  std::memset(s_ac, 0xFF, sizeof s_ac);
  return s_ac;
}

// One entry: the call with the bad address p (true when the entry said it
// failed), and a call by another caller behind the same lock. bMayFault:
// the entry writes a result cell the caller gave, after its lock, so the
// caller's own task may stop there.
struct Case {
  const char* pcEntry;
  bool (*bad)(const char* p);
  void (*next)();
  bool bMayFault = false;
  void (*prepare)() = nullptr;  // before the bad call's task starts
};

const Case kCases[] = {
    {"vx::open", [](const char* p) { return vx::open(p, O_RDONLY) == -1; }, [] { iosDevFind("/none", nullptr); }},
    {"iosDevFind", [](const char* p) { return iosDevFind(p, nullptr) == nullptr; },
     [] { iosDevFind("/none", nullptr); }},
    {"iosDevFind tail",
     [](const char* p) {
       Device();
       return iosDevFind("/tstbytes/x", reinterpret_cast<const char**>(const_cast<char*>(p))) == nullptr;
     },
     [] { iosDevFind("/none", nullptr); }, true},
    {"iosDevAdd name",
     [](const char* p) {
       static DEV_HDR s_hdr{};
       return iosDevAdd(&s_hdr, p, DummyDriver()) == -1;
     },
     [] { iosDevFind("/none", nullptr); }},
    {"iosDevAdd record",
     [](const char* p) { return iosDevAdd(reinterpret_cast<DEV_HDR*>(const_cast<char*>(p)), "/tst/x", DummyDriver()) == -1; },
     [] { iosDevFind("/none", nullptr); }},
    {"symFindByName", [](const char* p) { return symFindByName(sysSymTbl, p, nullptr, nullptr) == ERROR; },
     [] { symFindByName(sysSymTbl, "taskSpawn", nullptr, nullptr); }},
    {"symAdd", [](const char* p) { return symAdd(sysSymTbl, p, nullptr, SYM_GLOBAL | SYM_DATA, 0) == ERROR; },
     [] { symFindByName(sysSymTbl, "taskSpawn", nullptr, nullptr); }},
    {"symRemove", [](const char* p) { return symRemove(sysSymTbl, p, SYM_GLOBAL | SYM_DATA) == ERROR; },
     [] { symFindByName(sysSymTbl, "taskSpawn", nullptr, nullptr); }},
    {"unld", [](const char* p) { return unld(const_cast<char*>(p), 0) == ERROR; }, [] { moduleFindByName("none"); }},
    {"moduleFindByName", [](const char* p) { return moduleFindByName(p) == nullptr; },
     [] { moduleFindByName("none"); }},
    {"hostAdd", [](const char* p) { return hostAdd(p, "10.1.2.3") == ERROR; }, [] { hostGetByName("localhost"); }},
    {"hostDelete", [](const char* p) { return hostDelete(p, "10.1.2.3") == ERROR; }, [] { hostGetByName("localhost"); }},
    {"hostGetByName", [](const char* p) { return hostGetByName(p) == ERROR; }, [] { hostGetByName("localhost"); }},
    {"ipcom_sysvar_set", [](const char* p) { return ipcom_sysvar_set(p, "1", 0) != IPCOM_SUCCESS; },
     [] { ipcom_sysvar_get_as_int0("x", 0); }},
    {"ipcom_sysvar_get_as_int0", [](const char* p) { return ipcom_sysvar_get_as_int0(p, 7) == 7; },
     [] { ipcom_sysvar_get_as_int0("x", 0); }},
    {"remCurIdSet", [](const char* p) { return remCurIdSet(p, "pw") == ERROR; }, [] { remCurIdSet("u", "p"); }},
    {"remCurIdGet",
     [](const char* p) {
       remCurIdGet(const_cast<char*>(p), nullptr);
       return false;
     },
     [] { remCurIdSet("u", "p"); }, true},
    {"taskNameToId", [](const char* p) { return taskNameToId(p) == TASK_ID_ERROR; }, [] { taskNameToId("tNone"); }},
    {"taskPriorityGet",
     [](const char* p) { return taskPriorityGet(0, reinterpret_cast<int*>(const_cast<char*>(p))) == ERROR; },
     [] { taskNameToId("tNone"); }, true},
    {"taskIdListGet",
     [](const char* p) { return taskIdListGet(reinterpret_cast<TASK_ID*>(const_cast<char*>(p)), 4) == 0; },
     [] { taskNameToId("tNone"); }, true},
    {"eventReceive",
     [](const char* p) {
       return eventReceive(1, EVENTS_FETCH, NO_WAIT, reinterpret_cast<UINT32*>(const_cast<char*>(p))) == ERROR;
     },
     [] { taskNameToId("tNone"); }, true},
    {"msgQSend", [](const char* p) { return msgQSend(Queue(), p, sizeof kMessage, NO_WAIT, MSG_PRI_NORMAL) == ERROR; },
     [] { msgQNumMsgs(Queue()); }},
    {"msgQReceive",
     [](const char* p) {
       msgQSend(Queue(), kMessage, sizeof kMessage, NO_WAIT, MSG_PRI_NORMAL);
       const bool bRefused = msgQReceive(Queue(), const_cast<char*>(p), 64, NO_WAIT) == ERROR;
       // The message stays for a receiver that can take it.
       char ac[64];
       return bRefused && msgQReceive(Queue(), ac, sizeof ac, NO_WAIT) == sizeof kMessage &&
              std::strcmp(ac, kMessage) == 0;
     },
     [] { msgQNumMsgs(Queue()); }},
    {"getcwd",
     [](const char* p) { return vx::getcwd(const_cast<char*>(p), 64) == nullptr; },
     [] {
       char ac[PATH_MAX];
       vx::getcwd(ac, sizeof ac);
     },
     true},
    {"wvEvent",
     [](const char* p) {
       LogEvents();
       return wvEvent(7, const_cast<char*>(p), 64) == ERROR;
     },
     [] { wvEvtClassGet(); }},
    {"rBuffCreate",
     [](const char* p) { return rBuffCreate(reinterpret_cast<const rBuffCreateParamsType*>(p)) == nullptr; },
     [] { wvEvtClassGet(); }},
    {"wvFileUploadPathCreate", [](const char* p) { return wvFileUploadPathCreate(p, 0x200) == nullptr; },
     [] { wvEvtClassGet(); }},
    {"wvOn", [](const char* p) { return wvOn(0, p, 512, 0) == ERROR; }, [] { wvEvtClassGet(); }},
    {"tty write", [](const char* p) { return Port() >= 0 && vx::write(Port(), p, 64) == -1; }, PortAnswers},
    {"tty read",
     [](const char* p) {
       const bool bRefused = vx::read(Port(), const_cast<char*>(p), 64) == -1;
       // The byte stays for a reader that can take it.
       char c = 0;
       return bRefused && vx::read(Port(), &c, 1) == 1 && c == 'q';
     },
     PortAnswers, false, PortGetsAByte},
    {"tty FIONREAD",
     [](const char* p) { return Port() >= 0 && vx::ioctl(Port(), FIONREAD, Cell(p)) == -1; },
     PortAnswers},
    {"tty FIONWRITE",
     [](const char* p) { return Port() >= 0 && vx::ioctl(Port(), FIONWRITE, Cell(p)) == -1; },
     PortAnswers},
    {"tty channel SIO_BAUD_GET",
     [](const char* p) { return Port() >= 0 && vx::ioctl(Port(), SIO_BAUD_GET, Cell(p)) == -1; },
     PortChannelAnswers},
    {"tty channel SIO_DSR_GET",
     [](const char* p) { return Port() >= 0 && vx::ioctl(Port(), SIO_DSR_GET, Cell(p)) == -1; },
     PortChannelAnswers},
    {"endFindByName", [](const char* p) { return endFindByName(p, 0) == nullptr; }, [] { endFindByName("fei", 0); }},
    {"muxTkDrvCheck", [](const char* p) { return muxTkDrvCheck(p) == ERROR; }, [] { endFindByName("fei", 0); }},
    {"muxSend",
     [](const char* p) {
       return muxSend(muxTkCookieGet("fei", 0), reinterpret_cast<M_BLK_ID>(const_cast<char*>(p))) == ERROR;
     },
     [] { muxIoctl(muxTkCookieGet("fei", 0), 0, nullptr); }},
    {"muxIoctl",
     [](const char* p) { return muxIoctl(muxTkCookieGet("fei", 0), EIOCGADDR, const_cast<char*>(p)) == ERROR; },
     [] { muxIoctl(muxTkCookieGet("fei", 0), 0, nullptr); }, true},
    {"netTupleGet",
     [](const char*) { return netTupleGet(reinterpret_cast<NET_POOL_ID>(const_cast<char*>(NoPool())), 64, 0, 1, 0) == nullptr; },
     [] { endPoolFreeCount(nullptr); }},
    {"endPoolFreeCount",
     [](const char*) { return endPoolFreeCount(reinterpret_cast<NET_POOL_ID>(const_cast<char*>(NoPool()))) == -1; },
     [] { endPoolFreeCount(nullptr); }},
};

// True when fn comes back within the time: run by a host thread of its
// own, so that a lock left held stops that thread and not the test.
bool Answers(void (*fn)()) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread([fn, done] {
    fn();
    done->store(true);
  }).detach();
  for (int i = 0; i < 5000 && !done->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done->load();
}

struct Outcome {
  bool bRefused = false;
  bool bDone = false;
};

int RunBad(_Vx_usr_arg_t a1, _Vx_usr_arg_t a2, _Vx_usr_arg_t a3) {
  auto* pCase = reinterpret_cast<const Case*>(a1);
  auto* pOut = reinterpret_cast<Outcome*>(a3);
  pOut->bRefused = pCase->bad(reinterpret_cast<const char*>(a2));
  pOut->bDone = true;
  return 0;
}

TEST(CallerBytes, EveryEntryAnswersABadAddressAndItsLockStaysFree) {
  host::runInTaskFn([] {
    for (const Case& c : kCases) {
      for (const BadBytes& b : kBad) {
        if (c.prepare) c.prepare();
        Outcome out;
        // Above the test's task: it runs to its end, or stops at its fault.
        TASK_ID t = taskSpawn("tBadBytes", 50, VX_FP_TASK, 64 * 1024, reinterpret_cast<FUNCPTR>(RunBad),
                              reinterpret_cast<_Vx_usr_arg_t>(&c), reinterpret_cast<_Vx_usr_arg_t>(b.at()),
                              reinterpret_cast<_Vx_usr_arg_t>(&out));
        ASSERT_NE(t, TASK_ID_ERROR);
        const bool bFaulted = !out.bDone && taskIsSuspended(t);
        EXPECT_TRUE(out.bDone || (c.bMayFault && bFaulted)) << c.pcEntry << ", " << b.pcName;
        if (out.bDone && !c.bMayFault) { EXPECT_TRUE(out.bRefused) << c.pcEntry << ", " << b.pcName; }
        EXPECT_TRUE(Answers(c.next)) << c.pcEntry << ", " << b.pcName << ": its lock was left held";
        if (taskIdVerify(t) == OK) taskDelete(t);
      }
    }
  });
}

// A receiver whose buffer cannot be written gets its fault; the message
// stays queued for the next receiver, a sender whose bytes cannot be read
// gets its own fault and queues nothing.
TEST(CallerBytes, AMessageBetweenTasksFaultsOnlyTheSideWithTheBadBuffer) {
  host::runInTaskFn([] {
    MSG_Q_ID q = msgQCreate(2, 16, MSG_Q_FIFO);
    ASSERT_NE(q, nullptr);
    static int s_lGot;
    static int s_lErr;
    s_lGot = 0;
    s_lErr = 0;
    TASK_ID t = taskSpawn("tBadRecv", 50, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(+[](_Vx_usr_arg_t a) {
                            s_lGot = static_cast<int>(
                                msgQReceive(reinterpret_cast<MSG_Q_ID>(a), const_cast<char*>(NullPage()), 8, 100));
                            s_lErr = errno;
                            return 0;
                          }),
                          reinterpret_cast<_Vx_usr_arg_t>(q));
    ASSERT_NE(t, TASK_ID_ERROR);
    EXPECT_EQ(msgQSend(q, NullPage(), 8, NO_WAIT, MSG_PRI_NORMAL), ERROR);
    EXPECT_EQ(errno, EFAULT);
    EXPECT_EQ(msgQNumMsgs(q), 0);
    EXPECT_EQ(msgQSend(q, "kept", 5, NO_WAIT, MSG_PRI_NORMAL), OK);
    EXPECT_EQ(s_lGot, ERROR);
    EXPECT_EQ(s_lErr, EFAULT);
    EXPECT_FALSE(taskIsSuspended(t));
    char ac[16] = {};
    EXPECT_EQ(msgQReceive(q, ac, sizeof ac, NO_WAIT), 5);
    EXPECT_STREQ(ac, "kept");
    msgQDelete(q);
  });
}

TEST(CallerBytes, ACheckedCopyTellsABadAddressFromAGoodOne) {
  char ac[32] = {};
  EXPECT_TRUE(host::copyChecked(ac, "abc", 4));
  EXPECT_STREQ(ac, "abc");
  for (const BadBytes& b : kBad) {
    errno = 0;
    EXPECT_FALSE(host::copyChecked(ac, b.at(), sizeof ac)) << b.pcName;
    EXPECT_EQ(errno, EFAULT) << b.pcName;
    EXPECT_EQ(host::textChecked(ac, sizeof ac, b.at()), -1) << b.pcName;
    EXPECT_EQ(errno, EFAULT) << b.pcName;
  }
  EXPECT_FALSE(host::copyChecked(const_cast<char*>(NullPage()), "abc", 4));
  EXPECT_EQ(host::textChecked(ac, sizeof ac, "name"), 4);
  EXPECT_STREQ(ac, "name");
  // A text longer than the room: cut, and said so.
  EXPECT_EQ(host::textChecked(ac, 4, "longer"), -1);
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_STREQ(ac, "lon");
}

}  // namespace
