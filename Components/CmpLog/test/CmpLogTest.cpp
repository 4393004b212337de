// Loggers, entries, back-ends and dumping, settings and service group 5.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "Board.h"
#include "CmpBinTagUtil.h"
#include "CmpEventMgr.h"
#include "CmpLog.h"
#include "CmpSettings.h"
#include "CmpStubs.h"
#include "SettgTestEnv.h"
#include "SimCmosRtc.h"
#include "SysInt.h"
#include "SysTime.h"
#include "SysTimeRtc.h"
#include "TestCM.h"

using namespace settgtest;

namespace {

// Time base double: milliseconds the test sets.
struct TimeDouble final : public CmpStubObject<ISysTime, ITFID_ISysTime> {
  // Nothing in the fixture puts this back, so a test that checks stamps sets it before each entry
  // it adds.
  RTS_UI32 ms = 0;
  RTS_UI32 ISysTimeGetMs(void) override { return ms; }
  // Both finer clocks are derived from ms, so the three always agree: 1250 ms reads as 1250000 us.
  // The cast comes before the multiplication, as 32 bits would wrap above 4294967 ms.
  RTS_RESULT ISysTimeGetUs(RTS_UI64* p) override {
    *p = static_cast<RTS_UI64>(ms) * 1000;
    return ERR_OK;
  }
  RTS_RESULT ISysTimeGetNs(RTS_UI64* p) override {
    *p = static_cast<RTS_UI64>(ms) * 1000000;
    return ERR_OK;
  }
};
TimeDouble s_time;
// Hands out the one static double whatever class is asked for, so a test can move the clock the
// logger reads.
IBase* CreateTime(CLASSID, RTS_RESULT*) { return &s_time; }

// A back-end that records what it is given; it can refuse entries.
struct BackendDouble final : public ICmpLogBackend {
  // Texts of accepted entries only, in the order they came; a refused one leaves no trace here.
  std::vector<std::string> texts;
  int created = 0;
  int deleted = 0;
  // A plain count: the doubles live on the stack of a test, so reaching zero frees nothing.
  int refs = 0;
  // The result of each add until the test changes it.
  RTS_RESULT answer = ERR_OK;
  RTS_I32 AddRef(IBase*) override { return ++refs; }
  RTS_I32 Release(IBase*) override { return --refs; }
  // Answers for any interface id and takes a reference, which the receiver has to give back.
  void* QueryInterface(IBase*, ITFID, RTS_RESULT* pResult) override {
    AddRef(this);
    if (pResult != nullptr) *pResult = ERR_OK;
    return this;
  }
  RTS_HANDLE ILogBackendCreate(IBase*, CLASSID, LogOptions*) override {
    created++;
    return this;
  }
  // Drops one reference along with counting the call. The object itself stays usable, so the same
  // back-end can be registered again afterwards.
  RTS_RESULT ILogBackendDelete(void) override {
    deleted++;
    Release(this);
    return ERR_OK;
  }
  // The returned handle is the same for a taken and a refused entry; the refusal shows only in
  // *pResult.
  RTS_HANDLE ILogBackendAdd(LogOptions*, LogEntry* e, RTS_RESULT* pResult) override {
    if (answer == ERR_OK) texts.push_back(e->szInfo);
    *pResult = answer;
    return this;
  }
};

// Builds the options of an enabled logger whose ring holds max entries. The name is copied
// unchecked, so it must fit szName with its terminator.
LogOptions Options(const char* name, RTS_UI32 type, RTS_UI32 filter, int max) {
  LogOptions o;
  // Fields not set below must be zero and not whatever the stack held.
  memset(&o, 0, sizeof(o));
  strcpy(o.szName, name);
  o.bEnable = 1;
  o.uiType = type;
  o.uiFilter = filter;
  o.iMaxEntries = max;
  o.iMaxFileSize = 100000;
  o.iMaxFiles = 3;
  return o;
}

// Collects the texts from the oldest entry to the newest. An empty logger gives an empty vector,
// because the first call already returns -1.
std::vector<std::string> Texts(RTS_HANDLE h) {
  std::vector<std::string> v;
  LogEntry e;
  RTS_RESULT r = 0;
  // Slot 0 is a valid index, so only a negative one ends the walk. The index is handed back to
  // find the next entry and is no count of entries seen.
  for (int i = LogGetFirstEntry(h, &e, &r); i >= 0; i = LogGetNextEntry(h, i, &e, &r))
    v.push_back(e.szInfo);
  return v;
}

// Event manager double: the log event's creation, posts and deletion.
struct EventStub : public CmpStubObject<ICmpEventMgr, ITFID_ICmpEventMgr> {
  CMP_STUBS(CMPEVENTMGR_API)
};
struct EventDouble final : public EventStub {
  RTS_UI32 ulCreated = 0;
  CMPID CmpIdCreated = 0;
  int deleted = 0;
  std::vector<std::string> posts;  // "<kind>.<version> <cmp> <class> <error> <info> <text>"
  // The double serves as its own event handle, which lets the post and the deletion check that
  // they were given the handle created here.
  RTS_HANDLE IEventCreate(RTS_UI32 ulEventId, CMPID CmpId, RTS_RESULT*) override {
    ulCreated = ulEventId;
    CmpIdCreated = CmpId;
    return this;
  }
  RTS_RESULT IEventDelete(RTS_HANDLE h) override {
    if (h == this) deleted++;
    return ERR_OK;
  }
  // The logger posts the format and its argument list, not a finished text, so the double does the
  // formatting before it can compare.
  RTS_RESULT IEventPost2(RTS_HANDLE h, RTS_UI16 usKind, RTS_UI16 usVersion, void* pData) override {
    if (h != this) return ERR_PARAMETER;
    auto* p = static_cast<EVTPARAM_CmpLogAdd*>(pData);
    char text[128];
    va_list args;
    // vsnprintf uses up the list it is given. The list belongs to the caller, so the double works
    // on a copy and leaves the original as it was.
    va_copy(args, *p->pArgList);
    vsnprintf(text, sizeof text, p->pszInfo, args);
    va_end(args);
    char line[256];
    snprintf(line, sizeof line, "%u.%u %u %d %d %d %s", usKind, usVersion, p->CmpId, p->iClassID,
             static_cast<int>(p->iErrorID), p->iInfoID, text);
    posts.push_back(line);
    return ERR_OK;
  }
};
EventDouble s_events;
IBase* CreateEvents(CLASSID, RTS_RESULT*) { return static_cast<ICmpEventMgr*>(&s_events); }

// Interrupt component double: counts the global lock's use.
struct IntDouble final : public CmpStubObject<ISysInt, ITFID_ISysInt> {
  ISysInt* ISysIntOpen(RTS_UI32, SYS_INT_DESCRIPTION*, RTS_RESULT*) override { return nullptr; }
  ISysInt* ISysIntOpenByName(const char*, RTS_RESULT*) override { return nullptr; }
  RTS_RESULT ISysIntClose(void) override { return ERR_OK; }
  RTS_RESULT ISysIntEnable(void) override { return ERR_OK; }
  RTS_RESULT ISysIntDisable(void) override { return ERR_OK; }
  RTS_RESULT ISysIntRegister(RTS_UI32, void*, RTS_UINTPTR) override { return ERR_OK; }
  RTS_RESULT ISysIntUnregister(void*) override { return ERR_OK; }
  RTS_RESULT ISysIntLevel(void) override { return ERR_OK; }
  // Calls are counted apart from the depth: the counts show how often the lock was used, the depth
  // whether it was given back.
  int disabled = 0;
  int enabled = 0;
  int depth = 0;
  // Stores the depth from before the call as the caller's token. Two nested calls hand out 0 and 1
  // and leave the depth at 2.
  RTS_RESULT ISysIntDisableAll(RTS_UI32* p) override {
    disabled++;
    *p = static_cast<RTS_UI32>(depth++);
    return ERR_OK;
  }
  // Goes back to the depth in the token, not one down. Given 1 and then 0, the nested example ends
  // at 0; tokens returned in the wrong order leave another depth.
  RTS_RESULT ISysIntEnableAll(RTS_UI32* p) override {
    enabled++;
    depth = static_cast<int>(*p);
    return ERR_OK;
  }
};
IntDouble s_int;
IBase* CreateInt(CLASSID, RTS_RESULT*) { return static_cast<ISysInt*>(&s_int); }

}  // namespace

// Each test gets a new card and freshly loaded components, but the logger only starts when the
// test calls Start, so entries and further classes can be put in place before that. TearDown sends
// the exit hook again even if the test did so itself; tests with back-ends on their stack must,
// since those are gone by the time TearDown runs.
class Log : public ::testing::Test {
 protected:
  void SetUp() override {
    NewCard();
    testcm::Reset();
    AddDoubles(true);
    testcm::AddClass(CLASSID_CSysTime, CreateTime);
    // A fatal failure in SetUp keeps the test body from running, so no test works on components
    // that did not load.
    ASSERT_EQ(testcm::Load({CmpBinTagUtil__Entry, CmpSettings__Entry, CmpLog__Entry}), ERR_OK);
  }
  void TearDown() override {
    InTask([] { testcm::CallHook(CH_EXIT_SYSTEM); });
  }
  // The component start as far as the logger takes part in it.
  void Start(const std::string& cfg = "[CmpLog]\r\n") {
    // The settings must be on the card before the start reads them. The start goes up to CH_INIT;
    // a test that needs a later hook calls it itself.
    PutFile("QSYSTEM/talo4.cfg", cfg);
    InTask([] {
      testcm::StartUp(SettgSetDatabaseName, CH_INIT);
    });
  }
};

// With 501 entries in a ring of 500 the last one replaces e1, so the walk runs from e2 to e501.
// The filter lets warnings through and so keeps the logger's own options block out of the count.
TEST_F(Log, FullRingKeepsTheNewestEntries) {
  Start();
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  InTask([&] {
    LogOptions o = Options("Ring", LT_NORMAL, LOG_WARNING, 500);
    h = LogCreate(&o, nullptr);
    for (int i = 1; i <= 501; i++) LogAdd(h, 1, LOG_WARNING, 0, 0, "e%d", i);
  });
  auto t = Texts(h);
  ASSERT_EQ(t.size(), 500u);
  EXPECT_EQ(t.front(), "e2");
  EXPECT_EQ(t.back(), "e501");
  LogEntry e;
  RTS_RESULT r = 0;
  // Positions count from the oldest entry, so 499 is the newest of 500. The value returned is the
  // ring index from which the next two calls go on.
  int last = LogGetEntryByIndex(h, 499, &e, &r);
  EXPECT_STREQ(e.szInfo, "e501");
  EXPECT_EQ(LogGetNextEntry(h, last, &e, &r), -1);
  EXPECT_EQ(r, ERR_END_OF_OBJECT);
  EXPECT_EQ(LogGetEntryByQueueIndex(h, last, &e, &r), -1);
  EXPECT_EQ(r, ERR_END_OF_OBJECT);
}

// Tells the reasons for a refusal apart: a class outside the filter gives ERR_PARAMETER, a
// disabled logger ERR_FAILED. A user notification is kept even when the filter refuses its entry.
TEST_F(Log, FilterEnableAndUserNotification) {
  Start();
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  RTS_RESULT r[6];
  LogEntry note;
  RTS_RESULT rn[3];
  InTask([&] {
    LogOptions o = Options("F", LT_NORMAL, 0, 10);
    h = LogCreate(&o, nullptr);
    LogEntry e;
    EXPECT_EQ(LogGetFirstEntry(h, &e, &r[0]), -1);  // empty: the options block was filtered
    // 0xF admits the four lowest class bits; LOG_DEBUG is outside them.
    LogSetFilter(h, 0xF);
    r[0] = LogAdd(h, 1, LOG_WARNING, 0, 0, "kept");
    r[1] = LogAdd(h, 1, LOG_DEBUG, 0, 0, "dropped");
    LogSetFilter(h, 0);
    // The closed filter keeps this out of the ring and the call reports ERR_PARAMETER, yet the
    // formatted text becomes the pending notification.
    r[2] = LogAdd(h, 1, LOG_ERROR | LOG_USER_NOTIFY, 5, 0, "tell %s", "user");
    rn[0] = LogGetUserNotify(&note);
    // Reading takes the notification away, so the second call finds none.
    rn[1] = LogGetUserNotify(&note);
    rn[2] = LogGetUserNotify(nullptr);
    r[3] = LogDisable(h);
    // The filter is opened again first, so that the refusal of "off" can only come from the
    // disabling.
    LogSetFilter(h, 0xF);
    r[4] = LogAdd(h, 1, LOG_INFO, 0, 0, "off");
    r[5] = LogDisable(nullptr);  // the standard logger cannot be switched off
  });
  EXPECT_EQ(r[0], ERR_OK);
  EXPECT_EQ(r[1], ERR_PARAMETER);
  EXPECT_EQ(r[2], ERR_PARAMETER);
  EXPECT_EQ(rn[0], ERR_OK);
  EXPECT_STREQ(note.szInfo, "tell user");
  EXPECT_EQ(note.iErrorId, 5u);
  EXPECT_EQ(rn[1], ERR_NO_OBJECT);
  EXPECT_EQ(rn[2], ERR_PARAMETER);
  EXPECT_EQ(r[3], ERR_OK);
  EXPECT_EQ(r[4], ERR_FAILED);
  EXPECT_EQ(r[5], ERR_FAILED);
  EXPECT_EQ(Texts(h), std::vector<std::string>{"kept"});
}

// The pending notification is the entry as it was added, also once its
// ring slot was reused or the logger is gone.
TEST_F(Log, UserNotificationOutlivesItsRingSlotAndItsLogger) {
  Start();
  LogEntry note;
  RTS_RESULT rn[2];
  InTask([&] {
    // Two slots only, so the third add comes round to the slot of the first.
    LogOptions o = Options("N", LT_NORMAL, 0xF | LOG_USER_NOTIFY, 2);
    RTS_HANDLE h = LogCreate(&o, nullptr);
    LogAdd(h, 1, LOG_ERROR | LOG_USER_NOTIFY, 5, 0, "first");
    LogAdd(h, 1, LOG_INFO, 0, 0, "second");
    LogAdd(h, 1, LOG_INFO, 0, 0, "third");  // takes the notification's slot
    rn[0] = LogGetUserNotify(&note);
    EXPECT_STREQ(note.szInfo, "first");
    LogAdd(h, 1, LOG_ERROR | LOG_USER_NOTIFY, 6, 0, "gone with its logger");
    EXPECT_EQ(LogDelete(h), ERR_OK);
    LogOptions o2 = Options("Other", LT_NORMAL, 0xF, 2);
    RTS_HANDLE h2 = LogCreate(&o2, nullptr);
    LogAdd(h2, 1, LOG_INFO, 0, 0, "reuses the memory");
    // Cleared so that the text checked below can only come from the second read.
    memset(&note, 0, sizeof note);
    rn[1] = LogGetUserNotify(&note);
  });
  EXPECT_EQ(rn[0], ERR_OK);
  EXPECT_EQ(rn[1], ERR_OK);
  EXPECT_STREQ(note.szInfo, "gone with its logger");
  EXPECT_EQ(note.iErrorId, 6u);
}

// From index -1 the next slot is 0, by the ring's modulo.
TEST_F(Log, NextEntryAfterMinusOneIsSlotZero) {
  Start();
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  InTask([&] {
    LogOptions o = Options("M", LT_NORMAL, LOG_WARNING, 4);
    h = LogCreate(&o, nullptr);
    LogAdd(h, 1, LOG_WARNING, 0, 0, "zero");
    LogAdd(h, 1, LOG_WARNING, 0, 0, "one");
  });
  LogEntry e;
  // Starts with a value no check expects, so ERR_OK must have been written by the call.
  RTS_RESULT r = 9;
  EXPECT_EQ(LogGetNextEntry(h, -1, &e, &r), 0);
  EXPECT_EQ(r, ERR_OK);
  EXPECT_STREQ(e.szInfo, "zero");
  EXPECT_EQ(LogGetNextEntry(h, 0, &e, &r), 1);
  // Slots 2 and 3 were never filled: the walk ends at the newest entry, not at the end of the
  // ring.
  EXPECT_EQ(LogGetNextEntry(h, 1, &e, &r), -1);
  EXPECT_EQ(r, ERR_END_OF_OBJECT);
}

// Every stored entry is posted as the log event (provider 19, 0x10001),
// created at CH_INIT2 and deleted at CH_EXIT2; refused entries are not.
TEST_F(Log, EveryStoredEntryIsPostedAsTheLogEvent) {
  // The double is static, so counts and posts of an earlier run are dropped first.
  s_events = EventDouble();
  testcm::AddClass(CLASSID_CCmpEventMgr, CreateEvents);
  Start();
  InTask([] {
    testcm::CallHook(CH_INIT2);
    LogOptions o = Options("E", LT_NORMAL, LOG_ERROR, 10);
    RTS_HANDLE h = LogCreate(&o, nullptr);
    // Drops what was posted up to here, so the comparison covers only the adds that follow.
    s_events.posts.clear();
    LogAdd(h, 77, LOG_ERROR, 3, 4, "lost %d of %s", 2, "axes");
    LogAdd(h, 77, LOG_DEBUG, 0, 0, "filtered");
    testcm::CallHook(CH_EXIT2, 0, 0, true);
    // The event is deleted by now; this entry must not add a second post.
    LogAdd(h, 77, LOG_ERROR, 0, 0, "after the exit");
  });
  EXPECT_EQ(s_events.ulCreated, 0x10001u);
  EXPECT_EQ(s_events.CmpIdCreated, 19u);
  // Kind 1 and version 2, component 77, class 4 (LOG_ERROR), error 3, info 4, then the text with
  // its arguments filled in.
  EXPECT_EQ(s_events.posts, std::vector<std::string>{"1.2 77 4 3 4 lost 2 of axes"});
  EXPECT_EQ(s_events.deleted, 1);
}

// "UseIntDisable" makes the global interrupt lock the log lock.
TEST_F(Log, UseIntDisableTakesTheInterruptLock) {
  // The setting's value is also the expected count: with 0 the entry never touches the interrupt
  // lock, with 1 it takes it exactly once.
  for (int use : {0, 1}) {
    SCOPED_TRACE(use);
    s_int = IntDouble();
    testcm::AddClass(CLASSID_CSysInt, CreateInt);
    Start("[CmpLog]\r\nUseIntDisable=" + std::to_string(use) + "\r\n");
    InTask([] {
      // The start may have used the lock as well, so counting begins here. The depth is left
      // alone: it has to be 0 over the whole run.
      s_int.disabled = s_int.enabled = 0;
      LogAdd(nullptr, 1, LOG_ERROR, 0, 0, "locked");
    });
    EXPECT_EQ(s_int.disabled, use);
    EXPECT_EQ(s_int.enabled, s_int.disabled);
    EXPECT_EQ(s_int.depth, 0);
    // Ends this pass before the next one starts the system with the other setting.
    InTask([] { testcm::CallHook(CH_EXIT_SYSTEM); });
  }
}

TEST_F(Log, OpenCreateAndInvalidHandles) {
  Start("[CmpLog]\r\nLogger.0.Name=Main\r\n");
  RTS_RESULT r = 0;
  RTS_HANDLE hStd = LogOpen("PlcLog", &r);
  EXPECT_EQ(r, ERR_OK);
  // The empty name, the built-in name and the name from the settings all lead to the standard
  // logger. The comparison is exact, so "main" finds nothing.
  EXPECT_EQ(LogOpen("", &r), hStd);
  EXPECT_EQ(LogOpen("Main", &r), hStd);
  EXPECT_EQ(LogOpen("main", &r), RTS_INVALID_HANDLE);
  EXPECT_EQ(r, ERR_FAILED);
  EXPECT_EQ(LogOpen(nullptr, &r), RTS_INVALID_HANDLE);
  EXPECT_EQ(r, ERR_PARAMETER);
  LogOptions o = Options("Main", LT_SAFE, 1, 3);
  // Creating a logger under a name in use returns the existing one and ignores the new options:
  // its ring stays at 500 entries, not the 3 asked for.
  InTask([&] { EXPECT_EQ(LogCreate(&o, &r), hStd); });
  LogOptions* pOpt = nullptr;
  EXPECT_EQ(LogGetOptions(hStd, &pOpt), ERR_OK);
  EXPECT_EQ(pOpt->iMaxEntries, 500);
  EXPECT_EQ(LogAdd(RTS_INVALID_HANDLE, 1, 1, 0, 0, "x"), ERR_PARAMETER);
  // A valid address that is no logger must be refused just like the invalid handle.
  int bogus = 0;
  EXPECT_EQ(LogAdd(&bogus, 1, 1, 0, 0, "x"), ERR_PARAMETER);
  EXPECT_EQ(LogDelete(nullptr), ERR_PARAMETER);
  EXPECT_EQ(LogClose(RTS_INVALID_HANDLE), ERR_PARAMETER);
  EXPECT_EQ(LogClose(hStd), ERR_OK);
}

TEST_F(Log, EntriesBeforeTheStartBecomeTheStandardLoggersFirst) {
  InTask([] {
    for (int i = 1; i <= 501; i++) LogAdd(nullptr, 7, LOG_INFO, 0, 0, "pre%d", i);
  });
  Start();
  // The 501st overwrote the first; the options block of the standard
  // logger (ten lines) then took the oldest places of its 500.
  auto t = Texts(nullptr);
  ASSERT_EQ(t.size(), 500u);
  // 501 adds leave pre2 to pre501. The ten option lines then push out pre2 to pre11, so pre12 is
  // the oldest and pre501 sits at 489, right before the block.
  EXPECT_EQ(t[0], "pre12");
  EXPECT_EQ(t[489], "pre501");
  EXPECT_EQ(t[490], "<logoptions>");
}

TEST_F(Log, SettingsRenameAndGrowTheStandardLoggerKeepingItsEntries) {
  InTask([] { LogAdd(nullptr, 7, LOG_INFO, 0, 0, "early"); });
  Start("[CmpLog]\r\nLogger.0.Name=Main\r\nLogger.0.MaxEntries=1000\r\n"
        "Logger.1.Name=Second\r\nLogger.1.MaxEntries=20\r\n");
  LogOptions* pOpt = nullptr;
  ASSERT_EQ(LogGetOptions(nullptr, &pOpt), ERR_OK);
  EXPECT_STREQ(pOpt->szName, "Main");
  EXPECT_EQ(pOpt->iMaxEntries, 1000);
  auto t = Texts(nullptr);
  // The entry, the options block at creation and the one of the settings
  // (ten lines each: a cyclic dump has no dump line).
  ASSERT_EQ(t.size(), 1u + 10 + 10);
  EXPECT_EQ(t[0], "early");
  EXPECT_EQ(t[11], "<logoptions>");
  // The second block starts at 1 + 10 = 11, and this is its seventh line, at 11 + 6 = 17. It shows
  // the size from the settings, already in force.
  EXPECT_EQ(t[17], "<MaxEntries>1000</MaxEntries>");
  // A logger the settings create gets the defaults, not its other keys.
  RTS_RESULT r = 0;
  RTS_HANDLE h2 = LogOpen("Second", &r);
  ASSERT_NE(h2, RTS_INVALID_HANDLE);
  ASSERT_EQ(LogGetOptions(h2, &pOpt), ERR_OK);
  EXPECT_EQ(pOpt->iMaxEntries, 500);
  EXPECT_EQ(pOpt->uiType, 0x514u);
  EXPECT_EQ(pOpt->uiFilter, 0xFu);
  // The logger walk sees both, the standard logger first.
  EXPECT_EQ(LogGetFirstLogger(&r), LogOpen("", &r));
  // The walk goes by handle: each call takes the logger before, and the last one gives the invalid
  // handle with ERR_NO_OBJECT.
  EXPECT_EQ(LogGetNextLogger(LogGetFirstLogger(&r), &r), h2);
  EXPECT_EQ(LogGetNextLogger(h2, &r), RTS_INVALID_HANDLE);
  EXPECT_EQ(r, ERR_NO_OBJECT);
}

TEST_F(Log, ShrinkingKeepsTheNewestInOrder) {
  // Both options blocks are longer than five lines, so after the cut only the tail of the newest
  // is left, ending with its closing tag.
  Start("[CmpLog]\r\nLogger.0.Name=PlcLog\r\nLogger.0.MaxEntries=5\r\n");
  auto t = Texts(nullptr);
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t.back(), "</logoptions>");
  // One more add shows that the write position fits the smaller ring: the size stays 5 and the new
  // entry comes last.
  InTask([] { LogAdd(nullptr, 7, LOG_INFO, 0, 0, "new"); });
  t = Texts(nullptr);
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t.back(), "new");
}

TEST_F(Log, RelativeTimeEntriesStartWithTheDistance) {
  Start();
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  InTask([&] {
    LogOptions o = Options("T", LT_NORMAL | LT_TIMESTAMP_MS, 0xFF, 8);
    h = LogCreate(&o, nullptr);
    s_time.ms = 1000;
    LogAdd(h, 1, LOG_INFO, 0, 0, "a");
    s_time.ms = 1250;
    // The distance to the entry before, 1250 - 1000 = 250 ms, is put in front of the text, while
    // the entry's own stamp stays the absolute 1250.
    LogAdd(h, 1, LOG_INFO_TIMESTAMP_RELATIVE, 0, 0, "b%d", 2);
  });
  auto t = Texts(h);
  EXPECT_EQ(t.back(), "<TimeRel>250</TimeRel>b2");
  LogEntry e;
  RTS_RESULT r = 0;
  LogGetEntryByIndex(h, static_cast<int>(t.size()) - 1, &e, &r);
  EXPECT_EQ(e.tTimestamp, 1250u);
}

// A logger has three back-end slots, and neither a class id nor a back-end may occur twice in
// them. Unregistering deletes the back-end at once and frees its slot, so b can come back under
// the same class.
TEST_F(Log, BackendRegistrationRules) {
  Start();
  BackendDouble a, b, c, d;
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  InTask([&] {
    LogOptions o = Options("B", LT_NORMAL, 0xF, 8);
    h = LogCreate(&o, nullptr);
  });
  EXPECT_EQ(LogRegisterInterface(h, 100, &a), ERR_OK);
  EXPECT_EQ(LogRegisterInterface(h, 100, &b), ERR_DUPLICATE);  // same class
  EXPECT_EQ(LogRegisterInterface(h, 101, &a), ERR_DUPLICATE);  // same back-end
  EXPECT_EQ(LogRegisterInterface(h, 101, &b), ERR_OK);
  EXPECT_EQ(LogRegisterInterface(h, 102, &c), ERR_OK);
  EXPECT_EQ(LogRegisterInterface(h, 103, &d), ERR_FAILED);  // three slots
  EXPECT_EQ(LogUnregisterInterface(h, &b), ERR_OK);
  EXPECT_EQ(b.deleted, 1);
  EXPECT_EQ(LogUnregisterInterface(h, &b), ERR_FAILED);
  EXPECT_EQ(LogRegisterInterface(h, 101, &b), ERR_OK);
  EXPECT_EQ(LogRegisterInterface(RTS_INVALID_HANDLE, 104, &d), ERR_PARAMETER);
  EXPECT_EQ(a.created, 1);
  // The exit must let go of the back-ends here, before they leave the scope of the test.
  InTask([] { testcm::CallHook(CH_EXIT_SYSTEM); });
}

TEST_F(Log, CyclicDumpPassesFourEntriesPerBackendAndCycle) {
  Start();
  BackendDouble a;
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  InTask([&] {
    LogOptions o = Options("Cyc", LT_NORMAL | LT_DUMP_ASYNC, LOG_WARNING, 50);
    h = LogCreate(&o, nullptr);
    LogRegisterInterface(h, 100, &a);
    for (int i = 0; i < 10; i++) LogAdd(h, 1, LOG_WARNING, 0, 0, "w%d", i);
  });
  std::vector<size_t> seen;
  // Ten entries go out as 4, 4 and 2. The fourth cycle shows that nothing is passed twice.
  for (int cycle = 0; cycle < 4; cycle++) {
    InTask([] { testcm::CallHook(CH_COMM_CYCLE); });
    seen.push_back(a.texts.size());
  }
  EXPECT_EQ(seen, (std::vector<size_t>{4, 8, 10, 10}));
  EXPECT_EQ(a.texts.front(), "w0");
  EXPECT_EQ(a.texts.back(), "w9");
  InTask([] { testcm::CallHook(CH_EXIT_SYSTEM); });
}

// Each back-end has its own place in the ring: b refuses "one" and gets it again ahead of "two",
// while a, which took it, does not see it a second time.
TEST_F(Log, ABackendGetsTheOldEntriesFirstAndARefusedEntryAgain) {
  Start();
  BackendDouble a, b;
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  InTask([&] {
    LogOptions o = Options("Always", LT_NORMAL | LT_DUMP_ALWAYS, LOG_WARNING, 50);
    h = LogCreate(&o, nullptr);
    // Added before any back-end exists; both must still receive it first.
    LogAdd(h, 1, LOG_WARNING, 0, 0, "old");
    LogRegisterInterface(h, 100, &a);
    LogRegisterInterface(h, 101, &b);
    b.answer = ERR_FAILED;
    LogAdd(h, 1, LOG_WARNING, 0, 0, "one");
    b.answer = ERR_OK;
    LogAdd(h, 1, LOG_WARNING, 0, 0, "two");
  });
  EXPECT_EQ(a.texts, (std::vector<std::string>{"old", "one", "two"}));
  EXPECT_EQ(b.texts, (std::vector<std::string>{"old", "one", "two"}));
  InTask([] { testcm::CallHook(CH_EXIT_SYSTEM); });
}

TEST_F(Log, DumpOnCloseAndAtTheExit) {
  Start();
  BackendDouble a, b;
  InTask([&] {
    LogOptions o = Options("Close", LT_NORMAL | LT_DUMP_ON_CLOSE, LOG_WARNING, 8);
    RTS_HANDLE h = LogCreate(&o, nullptr);
    LogRegisterInterface(h, 100, &a);
    LogAdd(h, 1, LOG_WARNING, 0, 0, "c1");
    // This type of logger holds its entries back until it is closed.
    EXPECT_TRUE(a.texts.empty());
    EXPECT_EQ(LogDelete(h), ERR_OK);
    LogOptions o2 = Options("Exit", LT_NORMAL | LT_DUMP_ON_CLOSE, LOG_WARNING, 8);
    RTS_HANDLE h2 = LogCreate(&o2, nullptr);
    LogRegisterInterface(h2, 100, &b);
    LogAdd(h2, 1, LOG_WARNING, 0, 0, "x1");
    // The second logger is never deleted by the test: the exit has to dump it and then delete its
    // back-end.
    testcm::CallHook(CH_EXIT_SYSTEM);
  });
  EXPECT_EQ(a.texts, std::vector<std::string>{"c1"});
  EXPECT_EQ(a.deleted, 1);
  EXPECT_EQ(b.texts, std::vector<std::string>{"x1"});
  EXPECT_EQ(b.deleted, 1);
}

TEST_F(Log, BackendsNamedInTheSettingsAreTakenUpWhenTheyAppear) {
  Start("[CmpLog]\r\nLogger.0.Name=PlcLog\r\nLogger.0.Backend.0.ClassId=500\r\n"
        "Logger.1.Name=Other\r\nLogger.1.Backend.0.ClassId=501\r\n");
  BackendDouble a, console;
  InTask([&] {
    // The hook brings the class id and the instance. 500 matches the key of the standard logger,
    // which takes the back-end up only now.
    testcm::CallHook(CH_ON_REGISTER_INSTANCE, 500, reinterpret_cast<RTS_UINTPTR>(&a));
    // The console only goes to a standard logger that names no back-end.
    testcm::CallHook(CH_ON_REGISTER_INSTANCE, 267, reinterpret_cast<RTS_UINTPTR>(&console));
    LogDumpEntries(LogOpen("", nullptr));
  });
  EXPECT_EQ(a.created, 1);
  EXPECT_EQ(console.created, 0);
  EXPECT_FALSE(a.texts.empty());
  InTask([&] { testcm::CallHook(CH_ON_UNREGISTER_INSTANCE, 500, reinterpret_cast<RTS_UINTPTR>(&a)); });
  EXPECT_EQ(a.deleted, 1);
  InTask([] { testcm::CallHook(CH_EXIT_SYSTEM); });
}

/* ---- service group 5 ---- */

static std::vector<Tag> Svc(RTS_UI16 service, const std::vector<RTS_UI8>& req, RTS_RESULT* pr = nullptr,
                            RTS_UI32 size = 8192) {
  // The size limits the reply, so that a test can force one that runs full.
  Reply rep = CallService(LogServiceHandler, service, req, size);
  if (pr != nullptr) *pr = rep.result;
  return ParseReply(rep.content);
}

TEST_F(Log, ServiceReadsEntriesOfTheServedClasses) {
  Start();
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  InTask([&] {
    LogOptions o = Options("S1", LT_NORMAL | LT_TIMESTAMP_MS, 0xFF, 16);
    h = LogCreate(&o, nullptr);
    LogSetFilter(h, 0);
    LogSetFilter(h, 0xFF);
    s_time.ms = 77;
    LogAdd(h, 19, LOG_ERROR, 5, 6, "err");
    // The open filter lets this into the ring; it is the service that leaves it out of the reply.
    LogAdd(h, 19, LOG_DEBUG, 0, 0, "debug is not served");
    LogAdd(h, 19, LOG_WARNING, 0, 0, "warn");
  });
  auto tags = Svc(1, Request().Text(1, "S1").Done());
  ASSERT_GE(tags.size(), 3u);
  // The options block first, then the two served entries, then the end.
  const Tag& last = tags.back();
  EXPECT_EQ(last.id, 1u);
  EXPECT_EQ(U16At(last.content, 0), ERR_END_OF_OBJECT);
  // Counted from the end: the end mark is last, "warn" before it, "err" third. That way the length
  // of the options block in front does not matter.
  const Tag& err = tags[tags.size() - 3];
  ASSERT_EQ(err.id, 0x82u);
  ASSERT_EQ(err.children.size(), 4u);
  EXPECT_EQ(err.children[1].id, 6u);  // milliseconds
  EXPECT_EQ(U32At(err.children[1].content, 0), 77u);
  EXPECT_EQ(U32At(err.children[2].content, 0), 19u);
  EXPECT_EQ(U32At(err.children[2].content, 4), 4u);
  EXPECT_EQ(U32At(err.children[2].content, 8), 5u);
  EXPECT_EQ(U32At(err.children[2].content, 12), 6u);
  EXPECT_EQ(err.children[3].contentOffset % 4, 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(err.children[3].content.data()), "err");
  EXPECT_STREQ(reinterpret_cast<const char*>(tags[tags.size() - 2].children[3].content.data()),
               "warn");

  // Without tag 1: status 2, then the end.
  tags = Svc(1, Request().U32(4, 3).Done());
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(U16At(tags[0].content, 0), ERR_PARAMETER);
  EXPECT_EQ(U16At(tags[1].content, 0), ERR_END_OF_OBJECT);
  tags = Svc(1, Request().Text(1, "nobody").Done());
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(U16At(tags[0].content, 0), ERR_FAILED);

  // Resuming behind an index whose time stamp moved on: 14 first.
  LogEntry e;
  RTS_RESULT r = 0;
  int second = LogGetEntryByIndex(h, 1, &e, &r);
  // Tag 2 is the index to resume behind, tag 3 the stamp the client remembers for it, tag 4 the
  // number of entries wanted. 12345 does not match, which is reported, and one entry still
  // follows.
  tags = Svc(1, Request().Text(1, "S1").U32(2, second).U32(3, 12345).U32(4, 1).Done());
  ASSERT_EQ(tags.size(), 3u);
  EXPECT_EQ(U16At(tags[0].content, 0), 14);
  EXPECT_EQ(tags[1].id, 0x82u);
  EXPECT_EQ(U32At(tags[1].children[0].content, 0), static_cast<RTS_UI32>(second + 1));
  EXPECT_EQ(U16At(tags[2].content, 0), ERR_END_OF_OBJECT);
}

TEST_F(Log, ServiceStopsBeforeTheReplyIsFullWithoutEndMark) {
  Start();
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  InTask([&] {
    LogOptions o = Options("Big", LT_NORMAL, LOG_INFO, 64);
    h = LogCreate(&o, nullptr);
    for (int i = 0; i < 60; i++) LogAdd(h, 1, LOG_INFO, 0, 0, "entry %d with some text", i);
  });
  auto tags = Svc(1, Request().Text(1, "Big").Done(), nullptr, 1024);
  ASSERT_FALSE(tags.empty());
  // An entry as the last tag, with no end mark, tells the client that there is more to fetch.
  EXPECT_EQ(tags.back().id, 0x82u);
}

TEST_F(Log, ServiceNamesLoggersAndComponents) {
  Start("[CmpLog]\r\nLogger.0.Name=PlcLog\r\nLogger.1.Name=Second\r\n");
  auto tags = Svc(3, Request().Done());
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(tags[0].content.data()), "PlcLog");
  EXPECT_STREQ(reinterpret_cast<const char*>(tags[1].content.data()), "Second");
  tags = Svc(3, Request().U32(2, 0x1234).Done());
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(U16At(tags[0].content, 0), ERR_NO_OBJECT);
  // A reply too small for the second name: 27 and that logger's handle.
  tags = Svc(3, Request().Done(), nullptr, 40);
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(U16At(tags[1].content, 0), 27);
  RTS_RESULT r = 0;
  RTS_HANDLE h2 = LogOpen("Second", &r);
  // The reply carries only the low 32 bits of the handle, so the expected value is cut the same
  // way.
  EXPECT_EQ(U32At(tags[1].content, 2), static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(h2)));
  // The handle from the short reply, sent back in tag 2, continues the list at the logger that did
  // not fit.
  tags = Svc(3, Request().U32(2, static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(h2))).Done());
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(tags[0].content.data()), "Second");

  // Each id gets its own answer, in the order asked: a name for 0, an error for the unknown one,
  // which does not spoil the first.
  tags = Svc(2, Request().U32(5, 0).U32(5, 0xBAD).Done());
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags[0].id, 5u);
  EXPECT_STREQ(reinterpret_cast<const char*>(tags[0].content.data()), "CM");
  EXPECT_EQ(U16At(tags[1].content, 0), ERR_NO_OBJECT);
}

TEST_F(Log, ServiceRefusalsAndUnknownServices) {
  Start();
  RTS_RESULT r = 0;
  Svc(7, Request().Done(), &r);
  EXPECT_EQ(r, ERR_NO_APPLICATION_SERVICE);
  // Missing rights do not fail the call: the service returns ERR_OK and reports the refusal in a
  // single tag 0x7F.
  UserMgr().rightsResult = 0x16;
  auto tags = Svc(1, Request().Text(1, "").Done(), &r);
  EXPECT_EQ(r, ERR_OK);
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].id, 0x7Fu);
  EXPECT_EQ(UserMgr().lastObject, "Device.Logger");
  EXPECT_EQ(UserMgr().lastRights, 1u);
  UserMgr().rightsResult = ERR_OK;
}

TEST_F(Log, IecFunctionsAreOfferedInOrder) {
  RTS_RESULT r = 1;
  auto offers = testcm::Exports(CMPID_CmpLog, &r);
  const char* names[] = {"logadd2", "logadd", "logdelete", "logclose", "logopen", "logcreate"};
  // Must be fatal, as the loop below indexes six offers.
  ASSERT_EQ(offers.size(), 6u);
  for (size_t i = 0; i < 6; i++) EXPECT_EQ(offers[i].name, names[i]);
  Start();
  auto* rec = new logadd2_struct();
  rec->hLogger = 0;
  rec->CmpId = 0x1000;
  rec->iClassID = LOG_WARNING;
  // The percent signs would consume arguments that do not exist if this text were taken as a
  // format.
  rec->pszInfo.set("100% %s text");  // logged as it is, never as a format
  auto fn = reinterpret_cast<void (*)(logadd2_struct*)>(testcm::Export(CMPID_CmpLog, "logadd2"));
  InTask([&] { fn(rec); });
  // The result comes back in the record, as the function itself returns nothing.
  EXPECT_EQ(rec->LogAdd2, ERR_OK);
  EXPECT_EQ(Texts(nullptr).back(), "100% %s text");
  delete rec;
}

// Calendar stamps come through the real-time clock's interface: seconds
// from its time, milliseconds from its high-resolution time, both set
// from the board's clock chip.
TEST_F(Log, RealTimeClockStampsComeFromTheClockComponent) {
  // The process id keeps test runs going on at the same time from sharing the file.
  std::string nvram = ::testing::TempDir() + "log-rtc-nvram-" + std::to_string(getpid());
  std::unique_ptr<Board> board = Board::create(*boardVariant(0), nvram.c_str());
  ASSERT_NE(board, nullptr);
  board->chip<SimCmosRtc>("CMOS clock")->setDate({26, 7, 1, 12, 0, 0, 4});
  // The clock component has to be loaded before the start, whose hooks it takes part in.
  ASSERT_EQ(testcm::Load({SysTimeRtc__Entry}), ERR_OK);
  Start();
  struct tm t = {};
  // struct tm counts years from 1900 and months from 0, so July is 6. timegm reads the date as
  // UTC, whatever time zone the host is set to.
  t.tm_year = 2026 - 1900;
  t.tm_mon = 6;
  t.tm_mday = 1;
  t.tm_hour = 12;
  const RTS_UI64 ulSeconds = static_cast<RTS_UI64>(timegm(&t));
  struct Case {
    RTS_UI32 uiType;
    RTS_UI64 ulStamp;
  };
  for (const Case& c : {Case{LT_NORMAL | LT_TIMESTAMP_RTC, ulSeconds},
                        Case{LT_NORMAL | LT_TIMESTAMP_RTC_HIGHRES, ulSeconds * 1000}}) {
    RTS_HANDLE h = RTS_INVALID_HANDLE;
    InTask([&] {
      // Each case needs a name of its own: LogCreate would return the first case's logger, with
      // its old stamp type, for a name already in use.
      LogOptions o = Options(c.uiType & LT_TIMESTAMP_RTC ? "Rtc" : "RtcHighRes", c.uiType, LOG_INFO, 10);
      h = LogCreate(&o, nullptr);
      LogAdd(h, 1, LOG_INFO, 0, 0, "stamped");
    });
    LogEntry e;
    RTS_RESULT r = ERR_FAILED;
    ASSERT_GE(LogGetFirstEntry(h, &e, &r), 0);
    EXPECT_EQ(c.ulStamp, e.tTimestamp) << std::hex << c.uiType;
  }
  // Whatever the board recorded as a violation fails the test, even if the stamps were right.
  for (const std::string& v : board->takeViolations()) ADD_FAILURE() << v;
  // The board goes before its file is removed.
  board.reset();
  std::remove(nvram.c_str());
}
