// Event logging: events reach the uploaded file in order with their
// bytes, a full ring drops its oldest block, nothing outlives its buffer,
// and the one-call start and stop write the file.
#include "wvLib.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "card.h"
#include "kernelHost.h"
#include "taskLib.h"

namespace fs = std::filesystem;

namespace {

// Shared by the tests because the handler is a plain function pointer and can capture nothing;
// SetUp sets it back to zero so that counts don't carry over.
int s_dropped = 0;
int CountDrop() {
  ++s_dropped;
  return 0;
}

// Gives each test its own temporary directory as the root of the card, so a file the tests name
// "ide0:/EVT.WVR" is read back on the host as m_dir + "/EVT.WVR". The library's state is reset
// before and after each test, since logs, buffers and the call record are not held in the fixture.
class WvLib : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array and not a literal, because mkdtemp replaces the X's in place with the name
    // it chose.
    char tmpl[] = "/tmp/wvlibXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    ASSERT_TRUE(host::cardSetRoot(m_dir.c_str()));
    host::wvReset();
    host::wvCallsClear();
    s_dropped = 0;
  }
  void TearDown() override {
    host::wvReset();
    fs::remove_all(m_dir);
  }

  // Reads the file through the host's path and not through the card's calls, so it checks what
  // really landed there. A file that is missing reads as an empty string, which then fails the
  // callers' line counts.
  std::string HostText(const std::string& rel) {
    std::ifstream f(m_dir + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // The newline that ends the last line adds no empty entry: "a\nb\n" gives two lines.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
  }
  // A buffer with its log, current and logging.
  static RBUFF_ID StartLog(int blockSize, int minimum, int maximum, FUNCPTR handler = nullptr) {
    // The fields go by position: partition, minimum and maximum number of blocks, block size,
    // threshold, handler, options. The checks of the creation record below rely on the same order.
    rBuffCreateParamsType p = {memSysPartId, minimum, maximum, blockSize, blockSize / 2, handler, 1};
    RBUFF_ID r = rBuffCreate(&p);
    if (r == nullptr) return nullptr;
    WV_LOG_LIST_ID list = wvLogListCreate();
    if (wvLogCreate(list, r) == nullptr || wvEvtLogStart() != OK) return nullptr;
    return r;
  }
  // Uploads the current log in one pass to the card file.
  static STATUS Upload(const char* pcName) {
    UPLOAD_ID path = wvFileUploadPathCreate(pcName, 0x200);
    if (path == nullptr) return ERROR;
    WV_UPLOADTASK_ID u = wvUploadStart(path, FALSE);
    // A start that failed still goes on to close the path, which the caller of the start owns. OK
    // therefore means that the start, the stop and the close all worked.
    const STATUS st = u != nullptr ? wvUploadStop(u) : ERROR;
    return fileUploadPathClose(path) == OK ? st : ERROR;
  }

  std::string m_dir;
};

TEST_F(WvLib, EventsReachTheFileInOrderWithTheirBytesAndNoneWhileOff) {
  // A failed ASSERT inside the lambda returns from the lambda only; whatever the test has after
  // runInTaskFn still runs.
  host::runInTaskFn([&] {
    ASSERT_NE(StartLog(512, 4, 10), nullptr);
    ASSERT_EQ(wvEvtClassSet(WV_CLASS_3), OK);
    EXPECT_EQ(wvEvtClassGet(), static_cast<UINT32>(WV_CLASS_3));
    char abc[] = "abc";
    // Bytes that would break a quoted one-line text if written raw: a NUL, the quote itself, a
    // backslash and a newline. The z shows that a printable byte after an escape stays as it is.
    char odd[] = {'\0', '"', '\\', '\n', 'z'};
    ASSERT_EQ(wvEvent(7, abc, 3), OK);
    host::vclockAdvance(2);
    ASSERT_EQ(wvEvent(0xFFFF, odd, sizeof odd), OK);
    // A null pointer is accepted when the length is zero; with a length of 5 it is refused, as a
    // later test checks.
    ASSERT_EQ(wvEvent(9, nullptr, 0), OK);
    ASSERT_EQ(wvEvtLogStop(), OK);
    ASSERT_EQ(wvEvent(8, abc, 3), OK);  // off: not recorded
    ASSERT_EQ(Upload("ide0:/EVT.WVR"), OK);

    const auto lines = Lines(HostText("EVT.WVR"));
    ASSERT_EQ(lines.size(), 4u) << HostText("EVT.WVR");
    EXPECT_EQ(lines[0], "# event log: class 0x00000007, 3 events, 0 dropped");
    char task[16];
    snprintf(task, sizeof task, "0x%08x", static_cast<unsigned>(taskIdSelf()));
    // The groups are 1 id, 2 tick, 3 tsc, 4 task, 5 length and 6 the quoted bytes. regex_match
    // must cover the whole line, so extra text at either end fails too.
    const std::regex line("event ([0-9]+) tick ([0-9]+) tsc ([0-9]+) task (0x[0-9a-f]{8}) len ([0-9]+) (.*)");
    // The length counts the raw bytes and not the escaped text: the second event has length 5
    // though its bytes take 17 characters between the quotes.
    const struct {
      const char* id;
      const char* len;
      const char* bytes;
    } kWant[] = {{"7", "3", "\"abc\""}, {"65535", "5", "\"\\x00\\x22\\x5c\\x0az\""}, {"9", "0", "\"\""}};
    unsigned long long lastTick = 0, lastTsc = 0;
    for (int i = 0; i < 3; ++i) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(lines[i + 1], m, line)) << lines[i + 1];
      EXPECT_EQ(m[1], kWant[i].id);
      EXPECT_EQ(m[4], task);
      EXPECT_EQ(m[5], kWant[i].len);
      EXPECT_EQ(m[6], kWant[i].bytes);
      const unsigned long long tick = std::stoull(m[2]), tsc = std::stoull(m[3]);
      // Events may share a tick, so equal ticks pass, but the time stamp must grow with each
      // event.
      EXPECT_GE(tick, lastTick);
      EXPECT_GT(tsc, lastTsc);
      lastTick = tick;
      lastTsc = tsc;
    }
    // The clock went on between the first two events.
    std::smatch m0, m1;
    // Both lines already matched in the loop, so the results are used without another check.
    std::regex_match(lines[1], m0, line);
    std::regex_match(lines[2], m1, line);
    EXPECT_GE(std::stoull(m1[2]) - std::stoull(m0[2]), 2u);

    // The upload took the events out: the next one finds none.
    ASSERT_EQ(Upload("ide0:/EVT2.WVR"), OK);
    EXPECT_EQ(HostText("EVT2.WVR"), "# event log: class 0x00000007, 0 events, 0 dropped\n");
  });
}

TEST_F(WvLib, AFullRingDropsItsOldestBlockAndCallsTheHandler) {
  host::runInTaskFn([&] {
    // One event of eight bytes fills a block of 40 bytes (its header is 32).
    ASSERT_NE(StartLog(40, 1, 2, reinterpret_cast<FUNCPTR>(&CountDrop)), nullptr);
    for (char c = '1'; c <= '5'; ++c) {
      char bytes[8] = {c, c, c, c, c, c, c, c};
      ASSERT_EQ(wvEvent(static_cast<event_t>(c), bytes, sizeof bytes), OK);
    }
    ASSERT_EQ(Upload("ide0:/RING.WVR"), OK);
    const auto lines = Lines(HostText("RING.WVR"));
    ASSERT_EQ(lines.size(), 3u) << HostText("RING.WVR");
    EXPECT_EQ(lines[0], "# event log: class 0x00000000, 2 events, 3 dropped");
    // The id is the character's code: '4' is 52 and '5' is 53.
    EXPECT_NE(lines[1].find("event 52 "), std::string::npos);
    EXPECT_NE(lines[1].find("\"44444444\""), std::string::npos);
    EXPECT_NE(lines[2].find("event 53 "), std::string::npos);
    EXPECT_EQ(s_dropped, 3);
  });
}

TEST_F(WvLib, EventsThatDoNotFitABlockOrHaveNoBytesAreRefused) {
  host::runInTaskFn([&] {
    ASSERT_NE(StartLog(64, 1, 1), nullptr);
    char bytes[64] = {};
    EXPECT_EQ(wvEvent(1, bytes, 32), OK);  // header and bytes fill the block exactly
    EXPECT_EQ(wvEvent(2, bytes, 33), ERROR);
    EXPECT_EQ(errno, S_wvLib_EVENT_TOO_BIG);
    // Added to the 32-byte header this length wraps round to 31, which would seem to fit the block
    // of 64; it must be refused all the same.
    EXPECT_EQ(wvEvent(3, bytes, static_cast<size_t>(-1)), ERROR);
    EXPECT_EQ(wvEvent(4, nullptr, 5), ERROR);
    EXPECT_EQ(errno, S_wvLib_BAD_ARGUMENT);
    ASSERT_EQ(Upload("ide0:/BIG.WVR"), OK);
    const auto lines = Lines(HostText("BIG.WVR"));
    // The ring has a single block, so this also shows that the refused events did not push out
    // event 1.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("event 1 ", 0), 0u);
  });
}

TEST_F(WvLib, TheCreationRecordIsCheckedAndRecordedInItsOrder) {
  host::runInTaskFn([&] {
    // An address made up for the test, with no partition behind it.
    static mem_part* const kOther = reinterpret_cast<mem_part*>(0x1000);
    const struct {
      rBuffCreateParamsType p;
      bool bMade;
      int err;
    } kCases[] = {
        {{memSysPartId, 4, 10, 512, 256, nullptr, 1}, true, 0},
        {{memSysPartId, 1, 1, 1, 0, nullptr, 0}, true, 0},
        {{memSysPartId, 4, 10, -1, 0, nullptr, 1}, false, S_rBuffLib_INVALID_PARAMS},
        {{memSysPartId, 4, 10, 0, 0, nullptr, 1}, false, S_rBuffLib_INVALID_PARAMS},
        {{memSysPartId, 0, 10, 512, 0, nullptr, 1}, false, S_rBuffLib_INVALID_PARAMS},
        {{memSysPartId, 5, 4, 512, 0, nullptr, 1}, false, S_rBuffLib_INVALID_PARAMS},
        {{kOther, 4, 10, 512, 0, nullptr, 1}, false, S_rBuffLib_INVALID_PARAMS},
        // Four blocks of 2 GiB never fit the firmware's memory.
        {{memSysPartId, 4, 10, 0x7FFFFFFF, 0, nullptr, 1}, false, ENOMEM},
    };
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.p.buffSize);
      // Buffers made by earlier cases stay alive through the loop, so the count is compared with
      // the one just before the call and not with zero.
      const int before = host::rBuffLiveCount();
      host::wvCallsClear();
      // Several cases in a row expect the same error; without this a value left by the case before
      // could pass for a new one.
      errno = 0;
      RBUFF_ID r = rBuffCreate(&c.p);
      EXPECT_EQ(r != nullptr, c.bMade);
      EXPECT_EQ(host::rBuffLiveCount(), before + (c.bMade ? 1 : 0));
      if (!c.bMade) {
        EXPECT_EQ(errno, c.err);
      }
      const auto calls = host::wvCalls();
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].name, "rBuffCreate");
      // The 0 before the options is the handler, null in each case. Refused calls must be recorded
      // as well, with the arguments as they were given.
      const std::vector<long long> want = {static_cast<long long>(reinterpret_cast<uintptr_t>(c.p.sourcePartition)),
                                           c.p.minimum, c.p.maximum, c.p.buffSize, c.p.threshold, 0, c.p.options};
      EXPECT_EQ(calls[0].args, want);
      // The id goes into 32-bit fields of programs.
      EXPECT_LT(reinterpret_cast<uintptr_t>(r), uintptr_t(1) << 31);
    }
    EXPECT_EQ(rBuffCreate(nullptr), nullptr);
  });
}

TEST_F(WvLib, NothingOutlivesItsBuffer) {
  host::runInTaskFn([&] {
    RBUFF_ID r = StartLog(512, 4, 10);
    ASSERT_NE(r, nullptr);
    WV_LOG_ID log = wvCurrentLogGet();
    ASSERT_NE(log, nullptr);
    ASSERT_EQ(rBuffDestroy(r), OK);
    EXPECT_EQ(host::rBuffLiveCount(), 0);
    EXPECT_EQ(wvCurrentLogGet(), nullptr);
    char abc[] = "abc";
    EXPECT_EQ(wvEvent(7, abc, 3), OK);  // logging stopped with the buffer
    EXPECT_EQ(wvEvtLogStart(), ERROR);
    EXPECT_EQ(errno, S_wvLib_NO_LOG);
    EXPECT_EQ(rBuffDestroy(r), ERROR);
    EXPECT_EQ(errno, S_objLib_OBJ_ID_ERROR);
    UPLOAD_ID path = wvFileUploadPathCreate("ide0:/NONE.WVR", 0x200);
    ASSERT_NE(path, nullptr);
    // The path can be made without a log; it is the start that needs one. After the failed start
    // the path is still the caller's to close.
    EXPECT_EQ(wvUploadStart(path, FALSE), nullptr);
    EXPECT_EQ(errno, S_wvLib_NO_LOG);
    EXPECT_EQ(fileUploadPathClose(path), OK);
    EXPECT_EQ(fileUploadPathClose(path), ERROR);
  });
}

TEST_F(WvLib, TheUploadPathReplacesAnOlderFileAndStaysOnTheCard) {
  // Longer than the new header line, so any old bytes left behind would show. The temporary stream
  // closes at the end of this statement, before the upload opens the file.
  std::ofstream(m_dir + "/OLD.WVR") << std::string(4096, 'x');
  host::runInTaskFn([&] {
    ASSERT_NE(StartLog(512, 4, 10), nullptr);
    ASSERT_EQ(Upload("ide0:/OLD.WVR"), OK);
    EXPECT_EQ(HostText("OLD.WVR"), "# event log: class 0x00000000, 0 events, 0 dropped\n");
    // In turn: a name that climbs out of the root, a directory that does not exist, a good name
    // with one more flag bit than 0x200, and no name.
    const struct {
      const char* name;
      int flags;
    } kRefused[] = {{"ide0:/../OUT.WVR", 0x200}, {"ide0:/NODIR/X.WVR", 0x200}, {"ide0:/X.WVR", 0x1200},
                    {nullptr, 0x200}};
    for (const auto& c : kRefused) {
      SCOPED_TRACE(c.name != nullptr ? c.name : "null");
      EXPECT_EQ(wvFileUploadPathCreate(c.name, c.flags), nullptr);
    }
  });
  EXPECT_FALSE(fs::exists(fs::path(m_dir).parent_path() / "OUT.WVR"));
  EXPECT_FALSE(fs::exists(m_dir + "/X.WVR"));
}

TEST_F(WvLib, AContinuousUploadWritesWhatCameSinceAtItsStop) {
  host::runInTaskFn([&] {
    ASSERT_NE(StartLog(512, 4, 10), nullptr);
    char a[] = "a", b[] = "b";
    ASSERT_EQ(wvEvent(1, a, 1), OK);
    UPLOAD_ID path = wvFileUploadPathCreate("ide0:/CONT.WVR", 0x200);
    ASSERT_NE(path, nullptr);
    // One event is logged before the start and one after it; each must be in the file exactly once
    // when the stop returns.
    WV_UPLOADTASK_ID u = wvUploadStart(path, TRUE);
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(wvEvent(2, b, 1), OK);
    ASSERT_EQ(wvUploadStop(u), OK);
    ASSERT_EQ(fileUploadPathClose(path), OK);
    const auto lines = Lines(HostText("CONT.WVR"));
    ASSERT_EQ(lines.size(), 3u) << HostText("CONT.WVR");
    EXPECT_EQ(lines[1].rfind("event 1 ", 0), 0u);
    EXPECT_EQ(lines[2].rfind("event 2 ", 0), 0u);
    EXPECT_EQ(wvUploadStop(u), ERROR);
  });
}

TEST_F(WvLib, OnAndOffStartAndWriteTheLogInOneCallEach) {
  host::runInTaskFn([&] {
    ASSERT_EQ(wvOn(WV_CLASS_1, "ide0:/ON.WVR", 512, 0), OK);
    EXPECT_EQ(wvOn(WV_CLASS_1, "ide0:/ON2.WVR", 512, 0), ERROR);  // one at a time
    char abc[] = "abc";
    ASSERT_EQ(wvEvent(7, abc, 3), OK);
    ASSERT_EQ(wvOff(), OK);
    const auto lines = Lines(HostText("ON.WVR"));
    ASSERT_EQ(lines.size(), 2u) << HostText("ON.WVR");
    EXPECT_EQ(lines[0], "# event log: class 0x00000001, 1 events, 0 dropped");
    EXPECT_NE(lines[1].find("event 7 "), std::string::npos);
    EXPECT_NE(lines[1].find("\"abc\""), std::string::npos);
    EXPECT_EQ(host::rBuffLiveCount(), 0);
    EXPECT_EQ(wvOff(), ERROR);

    // A failed start leaves nothing behind and the next start works.
    const struct {
      int size;
      const char* file;
      int mode;
      const char* fail;
    } kFailing[] = {{-1, "ide0:/F.WVR", 0, nullptr},       {512, "ide0:/../F.WVR", 0, nullptr},
                    {512, "ide0:/F.WVR", 1, nullptr},      {512, nullptr, 0, nullptr},
                    {512, "ide0:/F.WVR", 0, "wvLogCreate"}, {512, "ide0:/F.WVR", 0, "wvEvtLogStart"}};
    for (const auto& c : kFailing) {
      SCOPED_TRACE(c.size);
      host::wvFailNext(c.fail);
      EXPECT_EQ(wvOn(0, c.file, c.size, c.mode), ERROR);
      // Disarms the forced failure, so one that was not used up cannot hit a later call.
      host::wvFailNext(nullptr);
      EXPECT_EQ(host::rBuffLiveCount(), 0);
      EXPECT_EQ(wvCurrentLogGet(), nullptr);
    }
    ASSERT_EQ(wvOn(0, "ide0:/AGAIN.WVR", 512, 0), OK);
    ASSERT_EQ(wvOff(), OK);
    EXPECT_TRUE(fs::exists(m_dir + "/AGAIN.WVR"));
  });
}

TEST_F(WvLib, TaskSettingsAndInstrumentationCallsAreKept) {
  host::runInTaskFn([&] {
    EXPECT_EQ(wvRBuffMgrPrioritySet(50), OK);
    EXPECT_EQ(wvRBuffMgrPrioritySet(256), ERROR);
    EXPECT_EQ(host::wvRBuffMgrPriorityGet(), 50);
    EXPECT_EQ(wvUploadTaskConfig(10000, 60), OK);
    EXPECT_EQ(wvUploadTaskConfig(0, 60), ERROR);
    EXPECT_EQ(host::wvUploadTaskStackGet(), 10000);
    EXPECT_EQ(host::wvUploadTaskPriorityGet(), 60);
    EXPECT_EQ(wvPartitionSet(memSysPartId), OK);
    EXPECT_EQ(wvObjInstModeSet(1), OK);
    EXPECT_EQ(wvObjInst(3, nullptr, TRUE), OK);
    EXPECT_EQ(wvSigInst(1), OK);
    const auto calls = host::wvCalls();
    // Two priority calls, two task configurations and four single calls; the refused ones count,
    // the host:: getters do not. So index 2 is the first configuration and index 6 is wvObjInst,
    // whose null is recorded as 0 and TRUE as 1.
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[2].name, "wvUploadTaskConfig");
    EXPECT_EQ(calls[2].args, (std::vector<long long>{10000, 60}));
    EXPECT_EQ(calls[6].name, "wvObjInst");
    EXPECT_EQ(calls[6].args, (std::vector<long long>{3, 0, 1}));
  });
}

// A program may log an event every cycle: the record keeps the newest
// calls only, and a call's result still finds its own record.
TEST_F(WvLib, TheCallRecordKeepsTheNewestCalls) {
  host::runInTaskFn([&] {
    // No log has been started, yet each call is recorded. With the refused call below that makes
    // 5001 calls for 4096 places: the oldest 905 go, ids 0 to 904, and the record begins with id
    // 905, which is 5000 - 4095.
    for (int i = 0; i < 5000; ++i) wvEvent(static_cast<event_t>(i), nullptr, 0);
    ASSERT_EQ(wvRBuffMgrPrioritySet(300), ERROR);
    const auto calls = host::wvCalls();
    ASSERT_EQ(calls.size(), 4096u);
    EXPECT_EQ(calls.front().args[0], 5000 - 4095);
    EXPECT_EQ(calls[calls.size() - 2].args[0], 4999);
    EXPECT_EQ(calls.back().name, "wvRBuffMgrPrioritySet");
    EXPECT_EQ(calls.back().result, ERROR);
  });
}

}  // namespace
