// Serial ports over the board's pseudo-terminal ports: opening by number
// and by the settings' device, the open events, settings applied or the
// open refused, reads with a time-out on the system clock that let lower
// tasks run, writes, purge, the port object and the IEC wrappers.
#include "SysCom.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "CmpEventMgr.h"
#include "CmpSettings.h"
#include "CmpStubs.h"
#include "SysTime.h"
#include "TestCM.h"
#include "iosLib.h"
#include "semLib.h"
#include "sioLib.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"
#include "ttyDrv.h"

namespace {

// Runs the component against pseudo-terminals that stand behind the tty devices, with stub
// components for settings, events and time. The fixture starts two ports, and Start, called inside
// a task, registers the stubs, loads the component and runs its two start-up hooks. A test then
// works on one side through the SysCom functions and on the other through OtherEnd. Two kinds of
// time are in play: this limit is host time, whereas read time-outs follow the system ticks, which
// the time-out test advances itself.
constexpr int kWaitMs = 5000;  // host time for bytes to cross a pseudo-terminal

// Gives every method of the interface a stub body, so that the class below overrides just the one
// the component calls.
struct SettingsStub : public CmpStubObject<ICmpSettings, ITFID_ICmpSettings> {
  CMP_STUBS(CMPSETTINGS_API)
};
struct Settings final : public SettingsStub {
  RTS_RESULT ISettgGetStringValue(const char* pszSection, const char* pszKey, char* pszValue, int* piLen,
                                  const char* pszDefault, int) override {
    // Kept as "section|key", so that a test can check which setting was asked for and that refused
    // ports ask for none.
    asked.push_back(std::string(pszSection) + "|" + pszKey);
    auto it = values.find(pszKey);
    const std::string v = it != values.end() ? it->second : pszDefault;
    snprintf(pszValue, static_cast<size_t>(*piLen), "%s", v.c_str());
    // A missing key hands back the default but reports a failure, which checks that SysComOpen
    // goes by the text and not by the result.
    return it != values.end() ? ERR_OK : ERR_FAILED;
  }
  std::map<std::string, std::string> values;
  std::vector<std::string> asked;
};

struct EventStub : public CmpStubObject<ICmpEventMgr, ITFID_ICmpEventMgr> {
  CMP_STUBS(CMPEVENTMGR_API)
};
struct Events final : public EventStub {
  RTS_HANDLE IEventCreate(RTS_UI32 ulEventId, CMPID CmpIdProvider, RTS_RESULT*) override {
    created.push_back({ulEventId, CmpIdProvider});
    // The event number doubles as the handle, so a posted line tells which event it was: 0x10001
    // appears as 65537.
    return reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(ulEventId));
  }
  RTS_RESULT IEventPost2(RTS_HANDLE hEvent, RTS_UI16 usKind, RTS_UI16 usVersion, void* pParam) override {
    auto* p = static_cast<EVTPARAM_SysCom*>(pParam);
    char buf[64];
    // The name is copied into text during the post, because it lies in a local buffer of
    // SysComOpen.
    snprintf(buf, sizeof(buf), "%u %u/%u %s", static_cast<unsigned>(reinterpret_cast<uintptr_t>(hEvent)),
             usKind, usVersion, p->pszDevice.get());
    posted.push_back(buf);
    return ERR_OK;
  }
  std::vector<std::pair<RTS_UI32, RTS_UI32>> created;
  std::vector<std::string> posted;
};

// Milliseconds of the system ticks, as the time base counts them.
struct TimeStub : public CmpStubObject<ISysTime, ITFID_ISysTime> {
  CMP_STUBS(SYSTIME_API)
};
// Follows the system ticks, so a test that advances them also advances the component's time-outs.
struct Time final : public TimeStub {
  RTS_UI32 ISysTimeGetMs(void) override {
    return static_cast<RTS_UI32>(tick64Get() * 1000 / static_cast<UINT64>(sysClkRateGet()));
  }
};

// The creation functions below take no context, so they reach the fixture's stubs through these
// pointers. Start must set them before it loads the component; the objects stay owned by the
// fixture.
Settings* g_settings;
Events* g_events;
Time* g_time;
IBase* CreateSettings(CLASSID, RTS_RESULT*) { return g_settings; }
IBase* CreateEvents(CLASSID, RTS_RESULT*) { return g_events; }
IBase* CreateTime(CLASSID, RTS_RESULT*) { return g_time; }

// The other end of a port, as a test or a user attaches to it.
class OtherEnd {
 public:
  // Counts from 0 like the devices: OtherEnd(0) faces "/tyCo/0", which is port 1 by default.
  // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
  explicit OtherEnd(int port) : m_fd(::open(host::ttySlavePath(port), O_RDWR | O_NOCTTY)) {}
  ~OtherEnd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  void Send(const std::string& s) { ASSERT_EQ(static_cast<ssize_t>(s.size()), ::write(m_fd, s.data(), s.size())); }
  // Collects exactly n bytes and leaves later ones unread. When nothing comes for kWaitMs, or the
  // read fails, it returns what it has, so the comparison in the test shows what is missing.
  std::string Receive(size_t n) {
    std::string out;
    while (out.size() < n) {
      pollfd p{m_fd, POLLIN, 0};
      // The limit starts again for each piece that arrives; it does not cover the whole text.
      if (poll(&p, 1, kWaitMs) != 1) break;
      char buf[4096];
      ssize_t r = ::read(m_fd, buf, std::min(sizeof buf, n - out.size()));
      if (r <= 0) break;
      out.append(buf, static_cast<size_t>(r));
    }
    return out;
  }

 private:
  int m_fd;
};

// Undoes the cast of SysComOSOpenDevice, so that a test can query the driver directly.
int Fd(RTS_HANDLE h) { return static_cast<int>(reinterpret_cast<intptr_t>(h)); }

// Counts the entries of /proc/self/fd without "." and "..". The descriptor opened for the listing
// is counted too, but equally each time, so two counts can be compared.
int OpenDescriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n;
}

class SysComTest : public ::testing::Test {
 protected:
  Settings settings;
  Events events;
  Time time;

  // Two ports give "/tyCo/0" and "/tyCo/1"; port number 3 thus names a device that does not exist.
  void SetUp() override { ASSERT_TRUE(host::ttyStart(2)); }
  void TearDown() override { host::ttyStop(); }

  void Start() {
    g_settings = &settings;
    g_events = &events;
    g_time = &time;
    testcm::Reset();
    // The classes must be known before the hooks run, because the component fetches its interfaces
    // during start-up. No log component is registered, so these tests also show that it works
    // without one.
    testcm::AddClass(CLASSID_CCmpSettings, CreateSettings);
    testcm::AddClass(CLASSID_CCmpEventMgr, CreateEvents);
    testcm::AddClass(CLASSID_CSysTime, CreateTime);
    ASSERT_EQ(ERR_OK, testcm::Load({SysCom__Entry}));
    // The order matters: CH_INIT_SYSTEM fetches the time base for the operating-system part, and
    // CH_INIT2 creates the events.
    testcm::CallHook(CH_INIT_SYSTEM);
    testcm::CallHook(CH_INIT2);
  }
};

TEST_F(SysComTest, PortNumbersCountFromOneAndNameTheDefaultDevice) {
  OtherEnd end0(0), end1(1);
  testcm::InTask([&] {
    Start();
    EXPECT_EQ((std::vector<std::pair<RTS_UI32, RTS_UI32>>{{0x10001, 256}, {0x10002, 256}}), events.created);
    // 77 is a marker that the test expects from no call; if it were still there afterwards, the
    // result was never written.
    RTS_RESULT r = 77;
    EXPECT_EQ(RTS_INVALID_HANDLE, SysComOpen(0, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    EXPECT_EQ(RTS_INVALID_HANDLE, SysComOpen(-3, &r));
    // Port numbers below 1 are refused before the settings are asked or an event is posted.
    EXPECT_TRUE(settings.asked.empty());
    EXPECT_TRUE(events.posted.empty());

    RTS_HANDLE h = SysComOpen(1, &r);
    ASSERT_EQ(ERR_OK, r);
    // Port 1 asks for number 0, one less than the port number.
    EXPECT_EQ(std::vector<std::string>{"SysCom|Com.0.Device"}, settings.asked);
    EXPECT_EQ((std::vector<std::string>{"65537 1/1 /tyCo/0", "65538 1/1 /tyCo/0"}), events.posted);
    const RTS_UI8 msg[] = {'a', 'b', 'c'};
    EXPECT_EQ(3u, SysComWrite(h, msg, 3, 0, &r));
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ("abc", end0.Receive(3));
    EXPECT_EQ(ERR_OK, SysComClose(h));

    // No such device: only the first event.
    events.posted.clear();
    EXPECT_EQ(RTS_INVALID_HANDLE, SysComOpen(3, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    EXPECT_EQ(std::vector<std::string>{"65537 1/1 /tyCo/2"}, events.posted);
  });
}

TEST_F(SysComTest, TheSettingsNameTheDeviceOfAPort) {
  OtherEnd end1(1);
  testcm::InTask([&] {
    Start();
    // Port 1 would normally be "/tyCo/0"; the bytes must now arrive at the other end of "/tyCo/1".
    settings.values["Com.0.Device"] = "/tyCo/1";
    RTS_RESULT r = 77;
    RTS_HANDLE h = SysComOpen(1, &r);
    ASSERT_EQ(ERR_OK, r);
    const RTS_UI8 msg[] = {'x', 'y'};
    EXPECT_EQ(2u, SysComWrite(h, msg, 2, 50, &r));
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ("xy", end1.Receive(2));
    SysComClose(h);
  });
}

TEST_F(SysComTest, OpenWithSettingsLeavesARawPortWithItsRateAndBuffers) {
  OtherEnd end0(0);
  testcm::InTask([&] {
    Start();
    // Left in line mode with echo by an earlier user.
    int fdOld = vx::open("/tyCo/0", O_RDWR);
    // Options belong to the device and outlast the close, so the port is raw later only if the
    // open with settings makes it so.
    ASSERT_EQ(0, vx::ioctl(fdOld, FIOSETOPTIONS, OPT_TERMINAL));
    vx::close(fdOld);
    COM_Settings s{};
    s.sPort = 1;
    s.ulBaudrate = 9600;
    RTS_RESULT r = 77;
    RTS_HANDLE h = SysComOpen2(&s, nullptr, &r);
    ASSERT_EQ(ERR_OK, r);
    int fd = Fd(h);
    int baud = 0;
    // Asks the driver itself, as SysComGetSettings does not report the rate.
    EXPECT_EQ(0, vx::ioctl(fd, SIO_BAUD_GET, reinterpret_cast<intptr_t>(&baud)));
    EXPECT_EQ(9600, baud);
    EXPECT_EQ(OPT_RAW, vx::ioctl(fd, FIOGETOPTIONS));
    // The read buffer holds 1024 bytes; what comes beyond is lost.
    end0.Send(std::string(1100, 'z'));
    // Every character reached the driver, the last 76 finding no room.
    ASSERT_TRUE(host::ttyWaitInput(0, 1100, kWaitMs));
    int waiting = 0;
    EXPECT_EQ(0, vx::ioctl(fd, FIONREAD, reinterpret_cast<intptr_t>(&waiting)));
    EXPECT_EQ(1024, waiting);
    // The purge has to empty a completely full buffer, from 1024 waiting bytes to 0.
    EXPECT_EQ(ERR_OK, SysComPurge(h));
    EXPECT_EQ(0, vx::ioctl(fd, FIONREAD, reinterpret_cast<intptr_t>(&waiting)));
    EXPECT_EQ(0, waiting);
    SysComClose(h);
  });
}

// Settings that cannot be applied fail the open, and the port is closed
// again rather than handed out in an unknown state.
TEST_F(SysComTest, OpenWithSettingsThatCannotBeAppliedFailsAndClosesThePort) {
  testcm::InTask([&] {
    Start();
    // Taken after Start, so that descriptors opened while loading do not count as a leak.
    const int before = OpenDescriptors();
    COM_Settings s{};
    s.sPort = 1;
    s.ulBaudrate = 10;  // no UART clock gives this
    RTS_RESULT r = 77;
    EXPECT_EQ(RTS_INVALID_HANDLE, SysComOpen2(&s, nullptr, &r));
    EXPECT_EQ(ERR_FAILED, r);
    // An equal count shows that SysComOpen2 closed the port it had already opened before the rate
    // was refused.
    EXPECT_EQ(before, OpenDescriptors());
    // Here the open itself fails, and its ERR_PARAMETER must come through in place of the
    // ERR_FAILED of refused settings.
    s.sPort = 0;
    EXPECT_EQ(RTS_INVALID_HANDLE, SysComOpen2(&s, nullptr, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    EXPECT_EQ(RTS_INVALID_HANDLE, SysComOpen2(nullptr, nullptr, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
  });
}

// Shared by the test and its reader task. The handle and semaphore are set before the task starts;
// the buffer, n and r may be looked at once the semaphore has been taken.
struct ReadCtx {
  RTS_HANDLE h;
  RTS_UI8 buf[16];
  RTS_UI32 n = 77;
  RTS_RESULT r = 77;
  SEM_ID done;
};
int TimedReader(_Vx_usr_arg_t a) {
  auto* c = reinterpret_cast<ReadCtx*>(a);
  // Asks for 10 bytes while the test sends 4, so the read can end only by its 100 ms time-out.
  c->n = SysComRead(c->h, c->buf, 10, 100, &c->r);
  semGive(c->done);
  return 0;
}
// Counts the rounds of the low-priority task, which gets the processor only while the tasks above
// it wait.
int g_lowRuns;
int LowTask(_Vx_usr_arg_t) {
  for (;;) {
    g_lowRuns++;
    taskDelay(1);
  }
  return 0;
}

TEST_F(SysComTest, ReadWithTimeOutGivesWhatCameWithResult5AndLetsLowerTasksRun) {
  OtherEnd end0(0);
  testcm::InTask([&] {
    Start();
    ASSERT_EQ(60, sysClkRateGet());  // 100 ms are 6 ticks
    RTS_RESULT r;
    ReadCtx c;
    c.h = SysComOpen(1, &r);
    ASSERT_EQ(ERR_OK, r);
    end0.Send("wxyz");
    // Waits until the bytes are in the driver, so that their way through the pseudo-terminal takes
    // no part in the timed read.
    ASSERT_TRUE(host::ttyWaitReceived(0, 4, kWaitMs));
    c.done = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    g_lowRuns = 0;
    // In VxWorks a lower number is a higher priority: the reader at 120 would starve the task at
    // 150 if it polled without sleeping.
    taskSpawn("tRead", 120, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(TimedReader), reinterpret_cast<_Vx_usr_arg_t>(&c));
    TASK_ID tLow = taskSpawn("tLow", 150, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(LowTask));
    // 5 ticks are 5 * 1000 / 60 = 83 ms, still below 100; the sixth makes exactly 100, which is no
    // longer below the limit and ends the loop.
    host::vclockAdvance(5);
    EXPECT_EQ(ERROR, semTake(c.done, NO_WAIT));  // 83 ms: still waiting
    host::vclockAdvance(1);
    ASSERT_EQ(OK, semTake(c.done, WAIT_FOREVER));
    EXPECT_EQ(4u, c.n);
    EXPECT_EQ(ERR_TIMEOUT, c.r);
    EXPECT_EQ(0, memcmp(c.buf, "wxyz", 4));
    EXPECT_GE(g_lowRuns, 6);  // a tick of sleep between polls
    // The task loops forever, so it has to be deleted here or it would run on into the rest of the
    // test.
    taskDelete(tLow);
    semDelete(c.done);

    // All that was asked for: result 0 at once.
    end0.Send("0123456789");
    ASSERT_TRUE(host::ttyWaitReceived(0, 10, kWaitMs));
    RTS_UI8 buf[16];
    EXPECT_EQ(10u, SysComRead(c.h, buf, 10, 100, &r));
    EXPECT_EQ(ERR_OK, r);
    // Without a time-out: one read of what is there.
    end0.Send("ab");
    ASSERT_TRUE(host::ttyWaitReceived(0, 2, kWaitMs));
    // Asked for 10 and given 2, this is still ERR_OK, whereas the timed read above reported
    // ERR_TIMEOUT for 4 of 10.
    EXPECT_EQ(2u, SysComRead(c.h, buf, 10, 0, &r));
    EXPECT_EQ(ERR_OK, r);
    SysComClose(c.h);
  });
}

TEST_F(SysComTest, BadHandlesAndTheFixedAnswers) {
  testcm::InTask([&] {
    Start();
    RTS_UI8 buf[4] = {};
    RTS_RESULT r = 77;
    EXPECT_EQ(0u, SysComRead(RTS_INVALID_HANDLE, buf, 4, 10, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    r = 77;
    EXPECT_EQ(0u, SysComWrite(RTS_INVALID_HANDLE, buf, 4, 0, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    COM_Settings s{};
    EXPECT_EQ(ERR_FAILED, SysComSetSettings(RTS_INVALID_HANDLE, &s, nullptr));
    EXPECT_EQ(ERR_FAILED, SysComClose(RTS_INVALID_HANDLE));
    RTS_HANDLE h = SysComOpen(2, &r);
    ASSERT_EQ(ERR_OK, r);
    EXPECT_EQ(ERR_NOTIMPLEMENTED, SysComGetSettings(h, &s, nullptr));
    EXPECT_EQ(ERR_NOTIMPLEMENTED, SysComSetTimeout(h, 100));
    r = 77;
    // A null buffer is refused although the handle is good; with size 0 it would pass this check.
    EXPECT_EQ(0u, SysComRead(h, nullptr, 4, 10, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    EXPECT_EQ(ERR_OK, SysComClose(h));
    // Nothing was opened in between, so the descriptor is still unused and the second close fails.
    EXPECT_EQ(ERR_FAILED, SysComClose(h));
  });
}

TEST_F(SysComTest, EachPortIsAnObjectAndTheIecFunctionsAreOffered) {
  OtherEnd end1(1);
  testcm::InTask([&] {
    Start();
    RTS_RESULT r;
    std::vector<testcm::Offer> offers = testcm::Exports(CMPID_SysCom, &r);
    EXPECT_EQ(ERR_OK, r);
    std::vector<std::string> names;
    for (const auto& o : offers) names.push_back(o.name);
    // The order is that of the SYSCOM_EXPORTS list, so adding or moving an entry there means
    // changing this list too.
    EXPECT_EQ((std::vector<std::string>{"syscomopen2", "syscomsetsettings", "syscomgetsettings", "syscomsettimeout",
                                        "syscomopen", "syscomwrite", "syscomclose", "syscomread", "syscompurge"}),
              names);

    ISysCom* pCom = testcm::Get<ISysCom>(CLASSID_CSysCom, ITFID_ISysCom);
    ASSERT_NE(nullptr, pCom);
    // A second request must give a different object, since each one holds the handle of its own
    // port.
    EXPECT_NE(pCom, testcm::Get<ISysCom>(CLASSID_CSysCom, ITFID_ISysCom));
    EXPECT_EQ(pCom, pCom->ISysComOpen(2, &r));
    ASSERT_EQ(ERR_OK, r);
    const RTS_UI8 msg[] = {'o', 'k'};
    EXPECT_EQ(2u, pCom->ISysComWrite(msg, 2, 10, &r));
    EXPECT_EQ("ok", end1.Receive(2));
    EXPECT_EQ(ERR_NOTIMPLEMENTED, pCom->ISysComSetTimeout(5));
    // The extra reference keeps the object alive through ISysComClose, which releases one, so that
    // the count can still be checked afterwards.
    pCom->AddRef(pCom);
    EXPECT_EQ(ERR_OK, pCom->ISysComClose());
    EXPECT_EQ(1, pCom->Release(pCom));  // the close gave one back

    // The IEC form: 16-bit port number, 32-bit handle and pointers.
    static RTS_RESULT res;
    static syscomopen_struct op;
    op.sPort = 2;
    op.pResult.set(&res);
    // The export is found by name and cast by hand, so the compiler cannot check that the record
    // type belongs to the function.
    auto pfOpen = reinterpret_cast<void (*)(syscomopen_struct*)>(testcm::Export(CMPID_SysCom, "syscomopen"));
    pfOpen(&op);
    ASSERT_EQ(ERR_OK, res);
    static RTS_UI8 data[] = {'i', 'e', 'c'};
    static syscomwrite_struct wr;
    // The handle travels through the 32-bit fields of three records, from open to write to close,
    // and must still name the same port.
    wr.hCom = op.SysComOpen;
    wr.pbyBuffer.set(data);
    wr.ulSize = 3;
    wr.ulTimeout = 0;
    wr.pResult.set(&res);
    reinterpret_cast<void (*)(syscomwrite_struct*)>(testcm::Export(CMPID_SysCom, "syscomwrite"))(&wr);
    EXPECT_EQ(3u, wr.SysComWrite);
    EXPECT_EQ("iec", end1.Receive(3));
    static syscomclose_struct cl;
    cl.hCom = op.SysComOpen;
    reinterpret_cast<void (*)(syscomclose_struct*)>(testcm::Export(CMPID_SysCom, "syscomclose"))(&cl);
    EXPECT_EQ(ERR_OK, cl.SysComClose);
  });
}

}  // namespace
