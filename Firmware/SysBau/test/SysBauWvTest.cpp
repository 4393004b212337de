// Event logging in one call each, on the host layer's call record: the
// order of the operating-system calls, the buffer kept from one start to
// the next, failures that leave logging off, and two tasks starting at
// once.
#include "SysBauWv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "card.h"
#include "kernelHost.h"
#include "semLib.h"
#include "taskLib.h"
#include "wvLib.h"

namespace fs = std::filesystem;

namespace {

// The call record keeps its arguments as long long, so a pointer takes the same form before it is
// compared with one.
long long Num(const void* p) { return static_cast<long long>(reinterpret_cast<uintptr_t>(p)); }

// Reducing the record to names lets one comparison with a full list check the order and also catch
// an extra or a missing call.
std::vector<std::string> Names(const std::vector<host::WvCall>& calls) {
  std::vector<std::string> v;
  for (const auto& c : calls) v.push_back(c.name);
  return v;
}

// The calls of that name.
std::vector<host::WvCall> Only(const char* pcName) {
  std::vector<host::WvCall> v;
  // This reads the record as it stands now, so the last host::wvCallsClear() decides which calls
  // are counted.
  for (const auto& c : host::wvCalls())
    if (c.name == pcName) v.push_back(c);
  return v;
}

// Each test gets its own card folder and an empty call record. The buffer that wvOn1 keeps belongs
// to the process and can outlive a test, so tests other than the first compare buffer counts with
// a count taken after their own start, not with fixed numbers.
class SysBauWv : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/sysbauwvXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    ASSERT_TRUE(host::cardSetRoot(m_dir.c_str()));
    host::wvCallsClear();
  }
  void TearDown() override {
    // The armed failure and the hook go first, so that neither acts on the stop below. The hook's
    // context can be a local of the finished test, which no longer exists here.
    host::wvFailNext(nullptr);
    host::wvCallHookSet(nullptr, nullptr);
    host::runInTaskFn([] { wvEvtLogStop(); });
    fs::remove_all(m_dir);
  }
  std::string HostText(const std::string& rel) {
    // A file that is not there reads as an empty string, so a missing upload shows up as a text
    // that is not found.
    std::ifstream f(m_dir + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  std::string m_dir;
};

// First in this file: the first wvOn1 of the process makes the log list.
TEST_F(SysBauWv, StartCallsTheLayerInItsOrderAndFreesTheEarlierBuffer) {
  host::runInTaskFn([] {
    // With no earlier buffer there is nothing to destroy, and the two zero priorities leave out
    // wvRBuffMgrPrioritySet and wvUploadTaskConfig. The zero size becomes 32768, checked below in
    // args[3] of rBuffCreate.
    ASSERT_EQ(wvOn1(3, 0, 0, 0), 0);
    auto calls = host::wvCalls();
    EXPECT_EQ(Names(calls), (std::vector<std::string>{"wvPartitionSet", "wvLogListCreate", "rBuffCreate",
                                                      "wvLogCreate", "wvEvtClassSet", "wvEvtLogStart"}));
    // Stops the test here when calls are missing, since the indexes below would otherwise run past
    // the end of the vector.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].args[0], Num(memSysPartId));
    EXPECT_EQ(calls[2].args[3], 32768);
    EXPECT_EQ(calls[4].args, (std::vector<long long>{3}));
    const long long first = Num(wvCurrentLogGet());
    ASSERT_NE(first, 0);
    // The second argument of wvLogCreate is the buffer. It is kept to prove that the second start
    // destroys exactly this one.
    const long long firstBuffer = calls[3].args[1];

    host::wvCallsClear();
    // The second start must not create the log list again. It destroys the old buffer before it
    // creates the new one, so two buffers are never held together and the live count stays at 1.
    ASSERT_EQ(wvOn1(3, 4096, 50, 60), 0);
    calls = host::wvCalls();
    EXPECT_EQ(Names(calls),
              (std::vector<std::string>{"wvRBuffMgrPrioritySet", "wvUploadTaskConfig", "rBuffDestroy", "wvPartitionSet",
                                        "rBuffCreate", "wvLogCreate", "wvEvtClassSet", "wvEvtLogStart"}));
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[0].args, (std::vector<long long>{50}));
    // The 60 is the last argument of wvOn1; the 10000 comes from wvOn1 itself.
    EXPECT_EQ(calls[1].args, (std::vector<long long>{10000, 60}));
    EXPECT_EQ(calls[2].args, (std::vector<long long>{firstBuffer}));
    EXPECT_EQ(calls[4].args[3], 4096);
    EXPECT_EQ(host::rBuffLiveCount(), 1);
  });
}

TEST_F(SysBauWv, ConfigSetsTheSettingsAndTheCreationRecord) {
  // Size 0 stands for 32768 and options -1 for 1, while options 0 is kept as a real value. The
  // threshold is half the size, cut toward zero: 9 gives 4 and -6 gives -3. A negative size is
  // taken over here and only fails when a start uses it.
  const struct {
    int size, options;
    int wantSize, wantThresh, wantOptions;
  } kCases[] = {{0, -1, 32768, 16384, 1}, {9, 5, 9, 4, 5}, {4096, 1, 4096, 2048, 1}, {-6, 0, -6, -3, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(wvConfig(c.size, c.options), 0);
    EXPECT_EQ(g_WvDefaultBufSize, c.wantSize);
    EXPECT_EQ(g_WvDefaultBufThresh, c.wantThresh);
    EXPECT_EQ(g_WvDefaultBufOptions, c.wantOptions);
    EXPECT_EQ(g_WvDefaultBufMin, 4);
    EXPECT_EQ(g_WvDefaultBufMax, 10);
    // The creation record repeats the single settings, so both must change together on every
    // wvConfig call.
    const rBuffCreateParamsType& p = g_WvDefaultRBuffParams;
    EXPECT_EQ(p.sourcePartition, memSysPartId);
    EXPECT_EQ(p.minimum, 4);
    EXPECT_EQ(p.maximum, 10);
    EXPECT_EQ(p.buffSize, c.wantSize);
    EXPECT_EQ(p.threshold, c.wantThresh);
    EXPECT_EQ(reinterpret_cast<void*>(p.errorHandler), reinterpret_cast<void*>(&wvRBuffErrorHandler));
    EXPECT_EQ(p.options, c.wantOptions);
  }
  EXPECT_EQ(wvRBuffErrorHandler(), 0);
}

TEST_F(SysBauWv, BufferCreateUsesTheDefaultsInTheRecordsOrder) {
  host::runInTaskFn([] {
    // These values must not appear in the creation below: wvBuffCreate goes back to 32768, 16384
    // and options 1 instead of using 100, 50 and 7.
    wvConfig(100, 7);
    RBUFF_ID r = wvBuffCreate();
    ASSERT_NE(r, nullptr);
    const auto created = Only("rBuffCreate");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].args, (std::vector<long long>{Num(memSysPartId), 4, 10, 32768, 16384,
                                                       Num(reinterpret_cast<void*>(&wvRBuffErrorHandler)), 1}));
    host::wvCallsClear();
    // Destroying a null buffer counts as success and must not reach the layer, which the empty
    // record proves.
    EXPECT_EQ(wvBuffDestroy(nullptr), 0);
    EXPECT_TRUE(host::wvCalls().empty());
    EXPECT_EQ(wvBuffDestroy(r), 0);
    const auto destroyed = Only("rBuffDestroy");
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0].args[0], Num(r));
    EXPECT_EQ(wvDoc(), 0);
    host::wvCallsClear();
    EXPECT_EQ(wvSysBauEvtLogStop(), 0);
    EXPECT_EQ(Names(host::wvCalls()), (std::vector<std::string>{"wvEvtLogStop"}));
  });
}

TEST_F(SysBauWv, StopUploadsOnceDeletesTheLogAndKeepsTheBuffer) {
  host::runInTaskFn([&] {
    ASSERT_EQ(wvOn1(0, 0, 0, 0), 0);
    const int live = host::rBuffLiveCount();
    char abc[] = "abc";
    // The event number is cut to its low 16 bits: 0x12345 is recorded as 0x2345, which the
    // uploaded text shows as decimal 9029.
    ASSERT_EQ(wvEvent(0x12345, static_cast<int>(reinterpret_cast<uintptr_t>(abc)), 3), OK);
    const auto events = Only("wvEvent");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].args, (std::vector<long long>{0x2345, 3}));
    EXPECT_EQ(events[0].text, "abc");
    // A negative length is refused. The check comes after the events were copied, so it does not
    // disturb their count of one.
    EXPECT_EQ(wvEvent(1, static_cast<int>(reinterpret_cast<uintptr_t>(abc)), -1), ERROR);

    host::wvCallsClear();
    ASSERT_EQ(wvOff1("ide0:/A.WVR"), 0);
    const auto calls = host::wvCalls();
    // Logging stops before the upload begins, and the log is deleted last, once its contents are
    // written and the path is closed. rBuffDestroy is absent because the buffer stays for the next
    // start to free.
    EXPECT_EQ(Names(calls), (std::vector<std::string>{"wvEvtLogStop", "wvFileUploadPathCreate", "wvUploadStart",
                                                      "wvUploadStop", "fileUploadPathClose", "wvLogDelete"}));
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[1].args, (std::vector<long long>{0x200}));
    EXPECT_EQ(calls[1].text, "ide0:/A.WVR");
    EXPECT_EQ(calls[2].args[1], 0);  // one pass, not continuous
    EXPECT_EQ(calls[4].args[0], calls[2].args[0]);  // the path uploaded through is closed
    EXPECT_NE(calls[5].args[1], 0);
    EXPECT_EQ(host::rBuffLiveCount(), live);
    EXPECT_EQ(wvCurrentLogGet(), nullptr);
    const std::string text = HostText("A.WVR");
    EXPECT_NE(text.find("event 9029 "), std::string::npos) << text;  // 0x2345
    EXPECT_NE(text.find("len 3 \"abc\""), std::string::npos) << text;

    // The next start frees that buffer first.
    host::wvCallsClear();
    ASSERT_EQ(wvOn1(0, 0, 0, 0), 0);
    EXPECT_EQ(Names(host::wvCalls())[0], "rBuffDestroy");
    // One buffer was freed and one made, so the count is the same as before the stop.
    EXPECT_EQ(host::rBuffLiveCount(), live);
  });
}

TEST_F(SysBauWv, AStartThatFailsReturnsMinusOneWithLoggingOffAndNothingHeld) {
  host::runInTaskFn([] {
    // Three cases inject a failure into a named call. The two with a null name fail through their
    // size alone: -1, and 0x7FFFFFFF, the largest int.
    const struct {
      int size;
      const char* fail;
    } kCases[] = {{0, "rBuffCreate"}, {-1, nullptr}, {0x7FFFFFFF, nullptr}, {0, "wvLogCreate"},
                  {0, "wvEvtLogStart"}};
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.fail != nullptr ? c.fail : std::to_string(c.size).c_str());
      // A good start first, so that the failing one has an earlier buffer to give up.
      ASSERT_EQ(wvOn1(0, 0, 0, 0), 0);
      const int live = host::rBuffLiveCount();
      host::wvCallsClear();
      host::wvFailNext(c.fail);
      EXPECT_EQ(wvOn1(5, c.size, 0, 0), -1);
      host::wvFailNext(nullptr);
      // The earlier buffer went, the new one did not stay.
      EXPECT_EQ(host::rBuffLiveCount(), live - 1);
      EXPECT_EQ(wvCurrentLogGet(), nullptr);
      const auto starts = Only("wvEvtLogStart");
      // When wvEvtLogStart itself is the failing call it is in the record, so only the other cases
      // can demand that it was never reached.
      if (c.fail == nullptr || std::string(c.fail) != "wvEvtLogStart") {
        EXPECT_TRUE(starts.empty());
      }
      char abc[] = "abc";
      host::wvCallsClear();
      // An event sent while logging is off still returns OK; only its empty recorded text shows
      // that it was dropped.
      ASSERT_EQ(wvEvent(7, static_cast<int>(reinterpret_cast<uintptr_t>(abc)), 3), OK);
      EXPECT_TRUE(Only("wvEvent")[0].text.empty());  // not recorded: logging is off
      // Nothing to upload: the stop says so.
      EXPECT_EQ(wvOff1("ide0:/NONE.WVR"), -1);
    }
  });
}

TEST_F(SysBauWv, AStopThatCannotWriteReturnsMinusOneAndARefusedNameKeepsTheLog) {
  host::runInTaskFn([&] {
    ASSERT_EQ(wvOn1(0, 0, 0, 0), 0);
    char abc[] = "abc";
    ASSERT_EQ(wvEvent(7, static_cast<int>(reinterpret_cast<uintptr_t>(abc)), 3), OK);
    // Three names are refused in a row: one outside the card, one in a folder that does not exist,
    // and null. Each must leave the log in place, because the fourth stop still has to find the
    // event "abc" in it.
    EXPECT_EQ(wvOff1("ide0:/../OUT.WVR"), -1);
    EXPECT_EQ(wvOff1("ide0:/NODIR/A.WVR"), -1);
    EXPECT_EQ(wvOff1(nullptr), -1);
    ASSERT_EQ(wvOff1("ide0:/KEPT.WVR"), 0);
    EXPECT_NE(HostText("KEPT.WVR").find("\"abc\""), std::string::npos);

    ASSERT_EQ(wvOn1(0, 0, 0, 0), 0);
    ASSERT_EQ(wvEvent(7, static_cast<int>(reinterpret_cast<uintptr_t>(abc)), 3), OK);
    host::wvFailNext("wvUploadStart");
    EXPECT_EQ(wvOff1("ide0:/B.WVR"), -1);
    // A full card: the file takes fewer bytes than the log has.
    ASSERT_EQ(wvOn1(0, 0, 0, 0), 0);
    ASSERT_EQ(wvEvent(7, static_cast<int>(reinterpret_cast<uintptr_t>(abc)), 3), OK);
    // The limit of 10 bytes is shorter than the log text, so the write breaks off partway and the
    // stop has to report it.
    host::cardLimitFileSize(10);
    const int lResult = wvOff1("ide0:/FULL.WVR");
    // The limit is lifted before the result is checked, since TearDown does not reset it and later
    // tests need whole files.
    host::cardLimitFileSize(-1);
    EXPECT_EQ(lResult, -1);
  });
  // The refused name would have led to the folder above the card root, so that is where a stray
  // file is looked for.
  EXPECT_FALSE(fs::exists(fs::path(m_dir).parent_path() / "OUT.WVR"));
}

// Two tasks start at once: the low one has freed the earlier buffer and
// is making its own when the high one starts. Each buffer is destroyed
// once and one stays: without the lock the high one's buffer would be
// forgotten while still allocated.
TEST_F(SysBauWv, TwoTasksStartingAtOnceFreeEachBufferOnceAndKeepOne) {
  // Both results begin at 1, which is neither success nor -1, so a start that never ran cannot
  // pass for one that did.
  struct Race {
    SEM_ID go;
    SEM_ID done;
    bool fired = false;
    int highResult = 1;
    int lowResult = 1;
  } race;
  // The task entry must be a plain function pointer, so its lambda cannot capture and reaches the
  // shared state through this static.
  static Race* s_pRace;
  s_pRace = &race;
  host::runInTaskFn(
      [&] {
        // Gives the race an earlier buffer, the one the low task frees first.
        ASSERT_EQ(wvOn1(0, 0, 0, 0), 0);
        const int live = host::rBuffLiveCount();
        race.go = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
        race.done = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
        // Higher than this task: runs at once, up to its wait.
        TASK_ID high = taskSpawn("tWvHigh", 50, VX_FP_TASK, 64 * 1024,
                                 reinterpret_cast<FUNCPTR>(+[](_Vx_usr_arg_t) -> int {
                                   semTake(s_pRace->go, WAIT_FOREVER);
                                   s_pRace->highResult = wvOn1(0, 0, 0, 0);
                                   semGive(s_pRace->done);
                                   return 0;
                                 }),
                                 0);
        ASSERT_NE(high, TASK_ID_ERROR);
        host::wvCallHookSet(
            [](const char* pcName, void* ctx) {
              auto* r = static_cast<Race*>(ctx);
              // The high task's own rBuffCreate comes through this hook too; the flag limits the
              // hook to the low task's call, which is the first.
              if (r->fired || std::string(pcName) != "rBuffCreate") return;
              r->fired = true;
              // The low task is now inside wvOn1 with the earlier buffer gone and the new one not
              // yet made. The high task wakes and calls wvOn1 in that gap.
              semGive(r->go);  // the high task takes the processor here
            },
            &race);
        host::wvCallsClear();
        race.lowResult = wvOn1(0, 0, 0, 0);
        host::wvCallHookSet(nullptr, nullptr);
        // If the hook never fired, the high task would wait forever and so would the next line.
        // This gives it a way out, and the check of fired then reports the failure.
        if (!race.fired) semGive(race.go);
        semTake(race.done, WAIT_FOREVER);
        semDelete(race.go);
        semDelete(race.done);

        EXPECT_TRUE(race.fired);
        EXPECT_EQ(race.lowResult, 0);
        EXPECT_EQ(race.highResult, 0);
        // Addresses come again once freed: the results tell a second
        // free of one buffer (ERROR) from two buffers at one address.
        int destroys = 0;
        long long lastCreated = 0;
        for (const auto& c : host::wvCalls()) {
          if (c.name == "rBuffDestroy") {
            ++destroys;
            EXPECT_EQ(c.result, OK) << "a buffer freed twice";
          }
          if (c.name == "rBuffCreate") {
            EXPECT_NE(c.result, 0);
            lastCreated = c.result;
          }
        }
        // The low start frees the original buffer, and the high start frees the one the low start
        // made.
        EXPECT_EQ(destroys, 2);
        EXPECT_EQ(host::rBuffLiveCount(), live);
        // The one kept is the last made, and the next start frees it.
        host::wvCallsClear();
        ASSERT_EQ(wvOn1(0, 0, 0, 0), 0);
        const auto next = Only("rBuffDestroy");
        ASSERT_EQ(next.size(), 1u);
        EXPECT_EQ(next[0].args[0], lastCreated);
        EXPECT_EQ(next[0].result, OK);
        EXPECT_EQ(host::rBuffLiveCount(), live);
      },
      100);
}

TEST_F(SysBauWv, ShellCommandsStartWithTheirSettingsAndWriteTheirFile) {
  host::runInTaskFn([&] {
    ASSERT_EQ(wvEvtLogEnableT(3, "ide0:/EN.WVR", 1024), 0);
    auto calls = host::wvCalls();
    // Only the first two calls are fixed here; whatever is recorded after them is left open.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "wvUploadTaskConfig");
    EXPECT_EQ(calls[0].args, (std::vector<long long>{5000, 255}));
    EXPECT_EQ(calls[1].name, "wvOn");
    EXPECT_EQ(calls[1].args, (std::vector<long long>{3, 1024, 0}));
    EXPECT_EQ(calls[1].text, "ide0:/EN.WVR");
    EXPECT_EQ(wvEvtLogDisableT(), 0);
    // The class 3 given at the start comes back in the file's heading.
    EXPECT_NE(HostText("EN.WVR").find("class 0x00000003"), std::string::npos);
    // Nothing started: nothing written, and the shell hears so.
    EXPECT_EQ(wvEvtLogDisableT(), -1);

    host::wvCallsClear();
    ASSERT_EQ(Dummy(), 0);
    calls = host::wvCalls();
    ASSERT_GE(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "wvOn");
    // Dummy starts with class 0 and size 512, and its file name has no slash after the drive, yet
    // the file lands in the card's root.
    EXPECT_EQ(calls[0].args, (std::vector<long long>{0, 512, 0}));
    EXPECT_EQ(calls[0].text, "ide0:log.wvr");
    EXPECT_EQ(wvEvtLogDisableT(), 0);
    EXPECT_TRUE(fs::exists(m_dir + "/log.wvr"));
  });
}

}  // namespace
