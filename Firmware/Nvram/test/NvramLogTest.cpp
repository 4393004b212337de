// The NVRAM log over a byte image: its ring, its checks and its file.
#include "NvramLog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "GlobalDebug.h"
#include "NvramLogTestEnv.h"
#include "NvramSecure.h"
#include "NvramStore.h"
#include "NvramTest.h"
#include "TimeConvert.h"
#include "VirtualTicker.h"
#include "card.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "tickLib.h"

namespace {

using namespace nvramtest;

// Save writes the heading as the caller gives it, so it carries its own line end; the column line
// comes from Save itself. Lines read back have no line end, hence the "\n" appended where they are
// compared.
const char* kHeading = "ABC      MEL 01 00000000 Logging                               \n";
const char* kColumns = "No;Timestamp;Type;Object;Instance;Code;Message1;Message2";

// Formats the expected time with the converter itself, so the tests check which time an entry
// carries and not how a time is written.
std::string TimeText(uint64_t udlMs) {
  char ac[40];
  CL_TimeConvert conv;
  conv.SetTime(static_cast<unsigned long long>(udlMs));
  conv.GetTimeString(ac, sizeof ac);
  return ac;
}

// Starts with a good verdict, so a test has to clear m_bOk before the memory can be the reason for
// a failed check.
class CountingTest : public CL_NvramTest {
 public:
  bool MemTestOk() override {
    m_lCalls++;
    return m_bOk;
  }
  int m_lCalls = 0;
  bool m_bOk = true;
};

class NvramLogFixture : public CardFixture {
 protected:
  // Saves in a layer task, the virtual clock moving; the ticks it took.
  int Save(CL_NvramLog& log, const char* pcPath, uint64_t* pudlTicks = nullptr) {
    // Lives around the whole task: Save waits after each entry, and under the virtual clock such a
    // wait ends only if something moves the time on.
    VirtualTicker ticker;
    int lResult = 0;
    host::runInTaskFn([&] {
      const uint64_t udlStart = tick64Get();
      lResult = log.Save(pcPath, kHeading);
      if (pudlTicks != nullptr) *pudlTicks = tick64Get() - udlStart;
    });
    return lResult;
  }
};

// The capacity is (bytes - 19) / 93 rounded down, and the size is then recomputed from whole
// entries: 46518 gives 499 and 499 * 93 + 19 = 46426. Without room for one entry the size is 0,
// not 19. The upper limit 0x7FFF is the largest value the short indices can hold.
TEST(NvramLog, SizeAndCapacity) {
  const struct {
    int lBytes, lCapacity, lSize;
  } cases[] = {
      {46519, 500, 46519}, {46518, 499, 46426}, {112, 1, 112}, {111, 0, 0},
      {19, 0, 0},          {0, 0, 0},           {-200, 0, 0},  {19 + 93 * 40000, 0x7FFF, 0x7FFF * 93 + 19},
  };
  for (const auto& c : cases) {
    CL_NvramLog log;
    EXPECT_EQ(log.m_lMaxEntries, 0);
    log.SetSize(c.lBytes);
    EXPECT_EQ(log.m_lMaxEntries, c.lCapacity) << c.lBytes;
    EXPECT_EQ(log.GetSize(), c.lSize) << c.lBytes;
  }
}

TEST(NvramLog, FirstAppendAfterReset) {
  Image img(kLogBytes);
  CL_NvramLog& log = img.Log();
  log.Reset();
  EXPECT_TRUE(log.IsOK());
  EXPECT_TRUE(log.IsEmpty());
  EXPECT_EQ(log.GetNumberOfEntries(), 0);
  Add(log, 1);
  EXPECT_EQ(log.GetReadIndex(), 0);
  EXPECT_EQ(log.GetWriteIndex(), 1);
  // Byte 18, the last of the header, is the empty flag, and 0x55 stands for false. It is needed
  // because equal indices occur both in an empty ring and in a full one.
  EXPECT_EQ(img.Start()[18], 0x55);
  EXPECT_EQ(log.GetNumberOfEntries(), 1);
  EXPECT_TRUE(log.IsOneBlock());
  EXPECT_TRUE(log.IsOK());
  // The entry's bytes: check value, time, object, text, type.
  const unsigned char* puc = img.Start() + 19;
  CL_NvramEntry e(puc);
  EXPECT_TRUE(e.IsOK());
  EXPECT_EQ(e.GetTime().m_udlTimeMs, (1ull << 42) | 1);
  uint32_t ul = 0;
  memcpy(&ul, puc + 6, 4);
  EXPECT_EQ(ul, 1u << 10) << "high half of the time";
  memcpy(&ul, puc + 14, 4);
  EXPECT_EQ(ul, 1u) << "instance";
  EXPECT_STREQ(reinterpret_cast<const char*>(puc + 22), "entry 1");
  int32_t l = 0;
  memcpy(&l, puc + 89, 4);
  EXPECT_EQ(l, 1);
  EXPECT_TRUE(img.GuardsIntact());
}

TEST_F(NvramLogFixture, TheFullRingDropsTheOldestAndSavesInOrder) {
  sysClkRateSet(1000);
  Image img(kLogBytes);
  CL_NvramLog& log = img.Log();
  log.Reset();
  // One more than the capacity: entry 501 goes into slot 0 and pushes the read index to 1. Both
  // indices are then 1, and since the empty flag is false this counts as 500 entries, not none.
  for (int n = 1; n <= 501; n++) Add(log, n);
  EXPECT_EQ(log.GetReadIndex(), 1);
  EXPECT_EQ(log.GetWriteIndex(), 1);
  EXPECT_EQ(log.GetNumberOfEntries(), 500);
  EXPECT_FALSE(log.IsOneBlock());
  EXPECT_TRUE(log.IsOK());
  EXPECT_TRUE(img.GuardsIntact());
  ASSERT_EQ(Save(log, "ide0:\\RING.MEL"), 0);
  std::vector<std::string> v = Lines(m_dir + "/RING.MEL");
  ASSERT_EQ(v.size(), 502u);
  EXPECT_EQ(v[0] + "\n", kHeading);
  EXPECT_EQ(v[1], kColumns);
  // Slots 1 to 499 hold entries 2 to 500, slot 0 entry 501.
  for (int i = 1; i <= 500; i++)
    ASSERT_EQ(v[1 + i], std::to_string(i) + ";" + TimeText((1ull << 42) | (i + 1)) + ";1;;;" + Text(i + 1));
}

// Clear only marks the ring as empty, so the old entries stay readable through GetEntry with valid
// check values. The next append must still yield a list of one, without the old entries coming
// back.
TEST(NvramLog, ClearKeepsTheSlots) {
  Image img(kLogBytes);
  CL_NvramLog& log = img.Log();
  log.Reset();
  for (int n = 1; n <= 3; n++) Add(log, n);
  const std::vector<unsigned char> before(img.Start() + 19, img.Start() + 19 + 3 * 93);
  log.Clear();
  EXPECT_EQ(log.GetNumberOfEntries(), 0);
  EXPECT_TRUE(log.IsEmpty());
  EXPECT_TRUE(log.IsOK());
  EXPECT_EQ(std::vector<unsigned char>(img.Start() + 19, img.Start() + 19 + 3 * 93), before);
  for (int i = 0; i < 3; i++) EXPECT_TRUE(log.GetEntry(i).IsOK());
  Add(log, 4);
  EXPECT_EQ(Texts(log), std::vector<std::string>{"entry 4"});
}

// Reset gives each slot a valid check value over whatever it contains. Offset 50 lies in the text,
// so the surviving 0x5A shows that the contents were not wiped. Of the 200 bytes behind the
// header, 186 form the two slots and 14 stay unused.
TEST(NvramLog, ResetMakesEverySlotConsistentWithoutErasing) {
  Image img(200 + 19);  // 2 entries
  CL_NvramLog& log = img.Log();
  memset(img.Start() + 19, 0x5A, 2 * 93);
  log.Reset();
  EXPECT_TRUE(log.IsOK());
  for (int i = 0; i < 2; i++) {
    EXPECT_TRUE(log.GetEntry(i).IsOK());
    EXPECT_EQ(img.Start()[19 + i * 93 + 50], 0x5A) << "bytes kept";
  }
  EXPECT_TRUE(img.GuardsIntact());
}

// A damaged check value counts exactly in the used entries, [r, w)
// wrapped: the newest entry and the last slot included.
TEST(NvramLog, ABrokenCheckValueInAUsedEntryFailsCheckAndRecovery) {
  // With 13 appends into 10 slots both indices stand at 3: slot 2 holds entry 13, the newest, slot
  // 3 entry 4, the oldest, and slot 9 entry 10. With 4 appends, slots 0 to 3 are used, so damage
  // in slot 4 must go unnoticed.
  const struct {
    const char* pcName;
    int lAppends;  // into a ring of 10
    int lSlot;
    bool bUsed;
  } cases[] = {
      {"oldest", 4, 0, true},
      {"newest (w - 1)", 4, 3, true},
      {"behind the newest", 4, 4, false},
      {"last slot of a full ring", 10, 9, true},
      {"newest, wrapped", 13, 2, true},
      {"oldest, wrapped", 13, 3, true},
      {"last slot, wrapped", 13, 9, true},
      {"none used", 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pcName);
    Image img(19 + 10 * 93);
    CL_NvramLog& log = img.Log();
    log.Reset();
    for (int n = 1; n <= c.lAppends; n++) Add(log, n);
    // Flips one bit in the entry's text, so the stored check value no longer matches. Recovery
    // does not drop or mend such an entry; it reports false, and the caller has to reset.
    img.Start()[19 + c.lSlot * 93 + 30] ^= 0x01;
    EXPECT_EQ(log.IsOK(), !c.bUsed);
    EXPECT_EQ(log.Recover(), !c.bUsed);
  }
}

TEST_F(NvramLogFixture, IndicesOutsideTheRingAreRefused) {
  const struct {
    const char* pcName;
    short r, w;
  } cases[] = {{"both -1", -1, -1}, {"read -1", -1, 2}, {"write -1", 0, -1}, {"write at the capacity", 0, 10},
               {"read beyond", 11, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pcName);
    Image img(19 + 10 * 93);
    CL_NvramLog& log = img.Log();
    log.Reset();
    Add(log, 1);
    // A second view of the same header writes the bad indices through the regular setters. The
    // copies then agree, so only the range check, 0 to 9 for this ring, can refuse them.
    CL_NvramSecure header(img.Start());
    header.ReadIndex().Set(c.r);
    header.WriteIndex().Set(c.w);
    ASSERT_TRUE(header.IsOK()) << "the copies agree";
    EXPECT_FALSE(log.IsOK());
    EXPECT_FALSE(log.Recover());
    // Taken after the indices were spoiled, so the comparisons show that neither the append nor
    // the save touches a log it cannot trust, even though Save returns 0.
    const std::vector<unsigned char> before = img.m_vec;
    Add(log, 2);
    EXPECT_EQ(img.m_vec, before) << "nothing stored";
    EXPECT_EQ(Save(log, "ide0:\\X.MEL"), 0);
    EXPECT_EQ(img.m_vec, before);
  }
}

// 111 bytes are one short of a header with one entry. An append must stop before it computes a
// slot, because there is no capacity to wrap the index with.
TEST(NvramLog, ALogWithoutCapacityTakesNothing) {
  Image img(111);
  CL_NvramLog& log = img.Log();
  EXPECT_EQ(log.m_lMaxEntries, 0);
  log.Reset();
  const std::vector<unsigned char> before = img.m_vec;
  Add(log, 1);
  EXPECT_EQ(img.m_vec, before);
  EXPECT_EQ(log.GetNumberOfEntries(), 0);
  EXPECT_TRUE(img.GuardsIntact());
}

TEST(NvramLog, TextsAreCutTo66CharactersAndTerminated) {
  Image img(19 + 2 * 93);
  CL_NvramLog& log = img.Log();
  log.Reset();
  const std::string s80(80, 'x');
  CL_NvramMsg msg(s80.c_str());
  EXPECT_EQ(std::string(msg.m_acMsg), std::string(66, 'x'));
  CL_NvramTime time(0);
  CL_NvramInstance inst;
  log.Append(time, inst, msg, CL_NvramType(1));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(img.Start() + 19 + 22)), std::string(66, 'x'));
  // A text without terminator is read no further than 66 characters.
  char acNoEnd[66];
  memset(acNoEnd, 'y', sizeof acNoEnd);
  EXPECT_EQ(std::string(CL_NvramMsg(acNoEnd).m_acMsg), std::string(66, 'y'));
  // A slot whose text has lost its terminator still gives 66 characters.
  img.Start()[19 + 22 + 66] = 'z';
  EXPECT_EQ(std::string(log.GetEntry(0).GetMsg().m_acMsg), std::string(66, 'x'));
}

// IsOK asks the memory test even when the header has already failed, whereas Recover judges only
// the stored data. A true result from Recover therefore says nothing about the memory, and IsOK
// must be called again afterwards.
TEST(NvramLog, TheMemoryTestIsAskedOncePerCheckAndNeverByTheRecovery) {
  Image img(19 + 10 * 93);
  CL_NvramLog& log = img.Log();
  CountingTest test;
  log.SetNvramTest(&test);
  log.SetNvramTest(nullptr);
  EXPECT_EQ(log.m_pNvramTestLog, &test) << "a null test is not taken";
  EXPECT_FALSE(log.IsOK()) << "zeros: header damaged";
  EXPECT_EQ(test.m_lCalls, 1) << "asked whatever the header";
  log.Reset();
  EXPECT_TRUE(log.IsOK());
  EXPECT_EQ(test.m_lCalls, 2);
  test.m_bOk = false;
  EXPECT_FALSE(log.IsOK());
  EXPECT_EQ(test.m_lCalls, 3);
  EXPECT_TRUE(log.Recover());
  EXPECT_EQ(test.m_lCalls, 3);
}

TEST_F(NvramLogFixture, SavingThreeEntriesWaitsAMillisecondAfterEach) {
  // At 4000 ticks per second a millisecond is 4 ticks, so three entries need at least 12. The
  // bound is a minimum, as the clock may move on further while the task runs.
  sysClkRateSet(4000);
  Image img(kLogBytes);
  CL_NvramLog& log = img.Log();
  log.Reset();
  for (int n = 1; n <= 3; n++) Add(log, n);
  uint64_t udlTicks = 0;
  ASSERT_EQ(Save(log, "ide0:\\THREE.MEL", &udlTicks), 0);
  EXPECT_GE(udlTicks, 12u) << "3 ms at 4000 ticks per second";
  std::vector<std::string> v = Lines(m_dir + "/THREE.MEL");
  ASSERT_EQ(v.size(), 5u);
  EXPECT_EQ(v[1], kColumns);
  EXPECT_EQ(v[2], "1;" + TimeText((1ull << 42) | 1) + ";1;;;entry 1");
  EXPECT_EQ(v[4], "3;" + TimeText((1ull << 42) | 3) + ";1;;;entry 3");
}

TEST_F(NvramLogFixture, AFileThatCannotBeWrittenGivesMinusOneAndLeavesTheLog) {
  Image img(kLogBytes);
  CL_NvramLog& log = img.Log();
  log.Reset();
  for (int n = 1; n <= 10; n++) Add(log, n);
  const std::vector<unsigned char> before = img.m_vec;
  // A directory already has the target's name, so the file cannot be opened; the next path lacks
  // its directory. The limit of 200 bytes lets Save open the file and then fails it while writing:
  // the two opening lines fit, the ten entries do not.
  ASSERT_EQ(mkdir((m_dir + "/DIR.MEL").c_str(), 0777), 0);
  EXPECT_EQ(Save(log, "ide0:\\DIR.MEL"), -1);
  EXPECT_EQ(Save(log, "ide0:\\NO\\X.MEL"), -1);
  EXPECT_EQ(Save(log, "/etc/talo4-never.MEL"), -1) << "outside the card";
  host::cardLimitFileSize(200);
  EXPECT_EQ(Save(log, "ide0:\\FULL.MEL"), -1) << "the card is full";
  // The limit belongs to the host and not to this test, so it is lifted before another test writes
  // to the card.
  host::cardLimitFileSize(-1);
  EXPECT_EQ(img.m_vec, before);
}

// Every prefix of an append, as a power loss would leave it: the start-up
// check accepts the log without a reset, the earlier entries intact.
TEST(NvramLog, EveryCutAppendLeavesAnAcceptedLog) {
  // Static because the step hook is a plain function pointer and its lambda cannot capture. The
  // list starts with the untouched image and gains a copy at each store.
  static std::vector<std::vector<unsigned char>> s_vecCuts;
  static Image* s_pImg = nullptr;
  const struct {
    const char* pcName;
    int lBefore;  // entries in a ring of 5 before the cut append
  } cases[] = {{"empty", 0}, {"two", 2}, {"last slot", 4}, {"full", 5}, {"full, wrapped", 7}};
  for (const auto& c : cases) {
    Image img(19 + 5 * 93);
    CL_NvramLog& log = img.Log();
    log.Reset();
    for (int n = 1; n <= c.lBefore; n++) Add(log, n);
    const std::vector<std::string> vecOld = Texts(log);
    s_vecCuts = {img.m_vec};
    s_pImg = &img;
    NvramSetStepHook([](E_NvramStep) { s_vecCuts.push_back(s_pImg->m_vec); });
    Add(log, c.lBefore + 1);
    // Removed before the cuts are examined: a recovery may store as well, and its steps would be
    // added to the list being walked.
    NvramSetStepHook(nullptr);
    std::vector<std::string> vecNew = vecOld;
    if (vecNew.size() == 5) vecNew.erase(vecNew.begin());
    // A full ring gives up its oldest entry before the new one counts. With 7 appends the old list
    // is 3 to 7, the new one 4 to 8, and a cut in between may leave 4 to 7.
    std::vector<std::string> vecDropped = vecNew;
    vecNew.push_back(Text(c.lBefore + 1));
    for (size_t k = 0; k < s_vecCuts.size(); k++) {
      SCOPED_TRACE(testing::Message() << c.pcName << ", cut after " << k << " stores");
      Image cut(19 + 5 * 93);
      cut.m_vec = s_vecCuts[k];
      CL_NvramLog& l = cut.Log();
      // Assigning the vector may move its storage, so the log is pointed at the image's current
      // start again.
      l.SetStartAddr(reinterpret_cast<char*>(cut.Start()));
      ASSERT_TRUE(l.IsOK() || l.Recover()) << "no reset needed";
      ASSERT_TRUE(l.IsOK());
      const std::vector<std::string> v = Texts(l);
      EXPECT_TRUE(v == vecOld || v == vecNew || (vecOld.size() == 5 && v == vecDropped)) << v.size();
    }
  }
}

TEST(NvramLog, ShowDumpsTheFieldsAndTheHeader) {
  Image img(19 + 2 * 93);
  CL_NvramLog& log = img.Log();
  log.Reset();
  Add(log, 1);
  testing::internal::CaptureStdout();
  log.Show();
  fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("NvramLog::Show()\n", 0), 0u) << out;
  EXPECT_NE(out.find("m_lMaxEntries   = 2\n"), std::string::npos) << out;
  // Read index 0, write index 1 (pair B completed last), empty flag false.
  EXPECT_NE(out.find("m_wValueA1 = 1 at"), std::string::npos) << out;
  EXPECT_NE(out.find("m_ucValue = 0x55"), std::string::npos) << out;
  // Each search resumes one character behind the last match, so every occurrence is counted once.
  size_t ulShows = 0;
  for (size_t p = 0; (p = out.find("CL_NvramSecureBool::Show", p)) != std::string::npos; p++) ulShows++;
  EXPECT_EQ(ulShows, 3u) << "two guards and the empty flag";
}

// The switches act on process-wide state, both the global flag and the level of module 26, so
// switching off last leaves tracing disabled for the tests that follow.
TEST(NvramLog, DebugSwitches) {
  EXPECT_EQ(NvramLogDebugLowOn(), 0);
  EXPECT_TRUE(CL_GlobalDebug::m_bGlobalDebug);
  EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(26, 3), 255);
  EXPECT_EQ(NvramLogDebugLowOff(), 0);
  EXPECT_FALSE(CL_GlobalDebug::m_bGlobalDebug);
  EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(26, 3), 0);
}

}  // namespace
